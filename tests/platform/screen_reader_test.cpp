#include "platform/screen_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/framebuffer.h"
#include "platform/glyph.h"

namespace kv {
namespace {

// Writes text into cells on a uniform background as the text output does.
void write_text(Framebuffer& fb, int col, int row, const std::string& text, std::uint8_t fg, std::uint8_t bg) {
    for (std::size_t i = 0; i < text.size(); ++i)
        fb.draw_char_xor(8 * (col + static_cast<int>(i)), 8 * row, static_cast<std::uint8_t>(text[i]),
                         static_cast<std::uint8_t>(fg ^ bg));
}

// Characters whose glyph the reader can tell apart for sure: not blank,
// not shared with another code and not the inverse of another glyph.
std::vector<int> readable_chars() {
    std::map<std::uint64_t, int> uses;
    for (int ch = 0; ch < 256; ++ch) ++uses[glyph_bits(static_cast<std::uint8_t>(ch))];
    std::vector<int> out;
    for (int ch = 0; ch < 256; ++ch) {
        const std::uint64_t bits = glyph_bits(static_cast<std::uint8_t>(ch));
        if (bits == 0 || bits == ~0ULL || uses[bits] != 1 || uses.count(~bits) != 0) continue;
        out.push_back(ch);
    }
    return out;
}

TEST(ScreenReader, ReadsTextBackInTwoColours) {
    Framebuffer fb;
    fb.fill_rect(0, 0, 639, 199, 3);  // a coloured background
    write_text(fb, 5, 2, "Hello, World! 42", 1, 3);
    const std::string row = read_screen_row(fb, 2);
    ASSERT_EQ(row.size(), 80U);
    EXPECT_EQ(row.substr(5, 16), "Hello, World! 42");
    EXPECT_EQ(row.substr(0, 5), "     ");
    EXPECT_EQ(row.substr(21), std::string(59, ' '));
    // Light text on dark and dark text on light read alike.
    write_text(fb, 0, 3, "Abc", 15, 3);
    fb.fill_rect(0, 32, 639, 39, 15);
    write_text(fb, 0, 4, "xyz", 0, 15);
    EXPECT_EQ(read_screen_row(fb, 3).substr(0, 3), "Abc");
    EXPECT_EQ(read_screen_row(fb, 4).substr(0, 3), "xyz");
}

TEST(ScreenReader, EveryDistinctGlyphReadsAsItsByte) {
    const std::vector<int> chars = readable_chars();
    ASSERT_GT(chars.size(), 150U);  // the printable characters and more
    int high = 0;
    for (const int ch : chars) {
        Framebuffer fb;
        fb.fill_rect(0, 0, 639, 199, 2);
        const std::string s(1, static_cast<char>(ch));
        write_text(fb, 79, 24, s, 14, 2);  // the last cell of the screen
        ASSERT_EQ(static_cast<std::uint8_t>(read_screen_row(fb, 24)[79]), ch) << "char " << ch;
        high += ch > 127;
    }
    EXPECT_GT(high, 0);
}

TEST(ScreenReader, BlankForOneOrThreeColoursOrNoGlyph) {
    Framebuffer fb;
    fb.fill_rect(0, 0, 639, 199, 4);
    write_text(fb, 0, 0, "AB", 1, 4);
    fb.set_pixel(1, 7, 9);  // a third colour in cell 0
    EXPECT_EQ(read_screen_row(fb, 0).substr(0, 3), " B ");
    // A pattern no glyph has: a single pixel in one corner next to its mirror.
    Framebuffer odd;
    odd.set_pixel(0, 0, 1);
    odd.set_pixel(7, 7, 1);
    odd.set_pixel(3, 0, 1);
    const std::uint64_t pattern = (0x90ULL << 56) | 0x01ULL;
    bool is_glyph = false;
    for (int ch = 0; ch < 256; ++ch) {
        const std::uint64_t g = glyph_bits(static_cast<std::uint8_t>(ch));
        is_glyph |= g == pattern || g == ~pattern;
    }
    ASSERT_FALSE(is_glyph);
    EXPECT_EQ(read_screen_row(odd, 0)[0], ' ');
}

TEST(ScreenReader, WholeScreenShape) {
    Framebuffer fb;
    write_text(fb, 0, 24, "end", 7, 0);
    const std::string text = read_screen_text(fb);
    ASSERT_EQ(text.size(), 25U * 81U);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(text[static_cast<std::size_t>(r * 81 + 80)], '\n');
    EXPECT_EQ(text.substr(24 * 81, 3), "end");
    fb.set_height(250);
    EXPECT_EQ(read_screen_text(fb).size(), 31U * 81U);
}

}  // namespace
}  // namespace kv
