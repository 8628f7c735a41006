/*
 * Recognizes characters by comparing the pixels of a cell with the shapes of the font. The
 * constructor fills a map from 64-bit shapes to character codes, read_cell reduces a cell to such
 * a shape and looks it up, and the row and screen readers are loops over it. The free functions
 * build that map anew on each call, so a kept ScreenReader suits repeated reads better.
 */
#include "platform/screen_reader.h"

#include <array>

#include "platform/framebuffer.h"
#include "platform/glyph.h"

namespace kv {

namespace {

constexpr int kColumns = Framebuffer::kWidth / 8;

void add_glyph(std::unordered_map<std::uint64_t, std::uint8_t>& map, int ch) {
    const std::uint64_t bits = glyph_bits(static_cast<std::uint8_t>(ch));
    // emplace keeps an existing entry, so the first code added for a shape wins. Blank shapes are
    // left out; a cell of one colour reads as a space without a lookup.
    if (bits != 0) map.emplace(bits, static_cast<std::uint8_t>(ch));
}

}  // namespace

ScreenReader::ScreenReader() {
    // Printable ASCII first, so that a shape the font shares between codes
    // reads as its plain character.
    for (int ch = 0x20; ch < 0x7F; ++ch) add_glyph(glyphs_, ch);
    for (int ch = 0; ch < 256; ++ch)
        if (ch < 0x20 || ch >= 0x7F) add_glyph(glyphs_, ch);
}

std::uint8_t ScreenReader::read_cell(const Framebuffer& fb, int col, int row) const {
    const int x0 = col * 8;
    const int y0 = row * 8;
    std::array<std::uint8_t, 64> cell{};
    std::array<int, 16> count{};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const std::uint8_t p = fb.pixel(x0 + c, y0 + r);
            cell[static_cast<std::size_t>(r * 8 + c)] = p;
            // The pixel value is the index here, so it must be within 0-15.
            ++count[p];
        }
    int a = -1, b = -1;
    for (int i = 0; i < 16; ++i) {
        if (count[static_cast<std::size_t>(i)] == 0) continue;
        if (a < 0) {
            a = i;
        } else if (b < 0) {
            b = i;
        } else {
            return ' ';
        }
    }
    if (b < 0) return ' ';
    // The less frequent colour is most likely the writing.
    if (count[static_cast<std::size_t>(b)] < count[static_cast<std::size_t>(a)]) std::swap(a, b);
    // Both colours are tried, as a dense glyph can cover more than half its cell. With 44 pixels
    // of colour 0 and 20 of colour 7, colour 7 is tried first; on a tie the lower number is.
    for (const int fg : {a, b}) {
        std::uint64_t bits = 0;
        // The top-left pixel ends up in bit 63 and the bottom-right one in bit 0; the lookup
        // relies on glyph_bits using the same order.
        for (const std::uint8_t p : cell) bits = (bits << 1) | (p == fg ? 1U : 0U);
        const auto it = glyphs_.find(bits);
        if (it != glyphs_.end()) return it->second;
    }
    return ' ';
}

std::string ScreenReader::read_row(const Framebuffer& fb, int row) const {
    std::string line(kColumns, ' ');
    for (int c = 0; c < kColumns; ++c) line[static_cast<std::size_t>(c)] = static_cast<char>(read_cell(fb, c, row));
    return line;
}

std::string ScreenReader::read_screen(const Framebuffer& fb) const {
    std::string text;
    // Lines beyond the last full cell are not read: a height of 250 gives 31 rows and leaves out 2
    // lines.
    const int rows = fb.height() / 8;
    text.reserve(static_cast<std::size_t>(rows) * (kColumns + 1));
    for (int r = 0; r < rows; ++r) {
        text += read_row(fb, r);
        text += '\n';
    }
    return text;
}

std::string read_screen_text(const Framebuffer& fb) { return ScreenReader().read_screen(fb); }

std::string read_screen_row(const Framebuffer& fb, int row) { return ScreenReader().read_row(fb, row); }

}  // namespace kv
