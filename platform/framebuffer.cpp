/*
 * Draws shapes, planar images and font characters into a picture 640 pixels wide that holds one
 * colour index per byte, row after row from the top. Colours are cut to four bits on the way in,
 * so a stored byte stays in 0 to 15. Images travel as four bit planes per row; a spread table
 * turns plane bytes into pixel bytes eight at a time, and the XOR character drawing shares it.
 * Drawing clips to the screen and then raises generation_, which tells a reader that pixels or
 * palette may have changed.
 */
#include "platform/framebuffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cstdlib>
#include <stdexcept>

#include "platform/glyph.h"

namespace kv {

namespace {

// For each plane byte, its eight bits spread over eight bytes in screen
// order (the leftmost pixel, the highest bit, in the lowest byte, as a
// little-endian load puts it first), each byte 0 or 1.
constexpr std::array<std::uint64_t, 256> make_spread() {
    std::array<std::uint64_t, 256> t{};
    // For b = 0x81 the first and last pixels are set, so the entry becomes 0x0100000000000001.
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned i = 0; i < 8; ++i) t[b] |= static_cast<std::uint64_t>((b >> (7 - i)) & 1u) << (8 * i);
    return t;
}
constexpr std::array<std::uint64_t, 256> kSpread = make_spread();
static_assert(std::endian::native == std::endian::little, "the spread table assumes little-endian loads");

// Rounds up to whole bytes: 8 pixels take 1 byte, 9 take 2, and a width of 0 takes none.
int row_bytes(int w) { return (w + 7) / 8; }

// Stores the low 16 bits, low byte first, whatever the machine's byte order; higher bits are
// dropped.
void put_u16(std::uint8_t* p, int v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// The bytes are unsigned, so the result is 0 to 65535 and never negative.
int get_u16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// The upper bound also limits the picture to 640 * 4096 = 2621440 bytes, and refusing negatives
// keeps the later casts to size_t from turning them into huge sizes.
void check_height(int height) {
    if (height <= 0 || height > 4096) throw std::invalid_argument("Framebuffer - bad screen height");
}

}  // namespace

// A new framebuffer starts black and at generation 1, because reset_palette counts as a change.
Framebuffer::Framebuffer(int height) : height_(height) {
    check_height(height);
    pixels_.assign(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(height_), 0);
    reset_palette();
}

void Framebuffer::set_height(int height) {
    // Checked before anything is stored, so a bad height throws with the old picture still in
    // place. The palette survives a height change, but a pointer taken earlier from data() may no
    // longer be valid.
    check_height(height);
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(height_), 0);
    ++generation_;
}

std::uint8_t Framebuffer::pixel(int x, int y) const {
    if (x < 0 || x >= kWidth || y < 0 || y >= height_) return 0;
    // Rows lie back to back without padding: (3, 2) is byte 2 * 640 + 3 = 1283.
    return pixels_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
}

void Framebuffer::set_pixel(int x, int y, std::uint8_t colour) {
    // A point off the screen returns before the generation is raised, since nothing changed.
    if (x < 0 || x >= kWidth || y < 0 || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] =
        static_cast<std::uint8_t>(colour & 0x0F);
    ++generation_;
}

void Framebuffer::fill_rect(int x0, int y0, int x1, int y1, std::uint8_t colour) {
    // The corners may come in either order. They must be sorted before clipping, because the
    // clamps below treat x0 and y0 as the low ends.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, kWidth - 1);
    y1 = std::min(y1, height_ - 1);
    // A rectangle wholly off the screen ends up reversed by the clamps: columns 700 to 710 become
    // 700 to 639. It returns here without raising the generation.
    if (x0 > x1 || y0 > y1) return;
    const auto c = static_cast<std::uint8_t>(colour & 0x0F);
    for (int y = y0; y <= y1; ++y) {
        auto* row = pixels_.data() + static_cast<std::size_t>(y) * kWidth;
        // The right edge is inclusive, hence the + 1 on the end pointer.
        std::fill(row + x0, row + x1 + 1, c);
    }
    ++generation_;
}

void Framebuffer::line(int x0, int y0, int x1, int y1, std::uint8_t colour) {
    const auto c = static_cast<std::uint8_t>(colour & 0x0F);
    if (y0 == y1 || x0 == x1) {
        // Level and upright lines, the frames and outlines: the same pixels
        // as the general case below, clipped as a rectangle.
        const int ax = std::max(std::min(x0, x1), 0), bx = std::min(std::max(x0, x1), kWidth - 1);
        const int ay = std::max(std::min(y0, y1), 0), by = std::min(std::max(y0, y1), height_ - 1);
        for (int y = ay; y <= by; ++y) {
            auto* row = pixels_.data() + static_cast<std::size_t>(y) * kWidth;
            // An upright line at x = 700 gives ax = 700 and bx = 639; without this test std::fill
            // would get a reversed range.
            if (ax <= bx) std::fill(row + ax, row + bx + 1, c);
        }
        ++generation_;
        return;
    }
    // Bresenham over the whole line, plotting only the points on the screen,
    // so a clipped line has exactly the pixels of the unclipped one.
    std::int64_t x = x0, y = y0;
    // The work is done in 64 bits because the difference of two int coordinates, and its double
    // below, may not fit in an int.
    const std::int64_t ex = x1, ey = y1;
    const std::int64_t dx = std::llabs(ex - x), dy = -std::llabs(ey - y);
    const std::int64_t sx = x < ex ? 1 : -1, sy = y < ey ? 1 : -1;
    // dy is held negative, so err weighs both axes in one number. From (0, 0) to (3, 1), dx = 3,
    // dy = -1 and err starts at 2; the loop plots (0, 0), (1, 0), (2, 1) and (3, 1).
    std::int64_t err = dx + dy;
    for (;;) {
        if (x >= 0 && x < kWidth && y >= 0 && y < height_)
            pixels_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = c;
        // Tested after plotting, so the end point is drawn and a line always plots both ends if
        // they are on the screen.
        if (x == ex && y == ey) break;
        // Both tests below use this one value, taken before err changes, so a single round can
        // step in x and y together for a diagonal move.
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    ++generation_;
}

void Framebuffer::clear(std::uint8_t colour) {
    std::fill(pixels_.begin(), pixels_.end(), static_cast<std::uint8_t>(colour & 0x0F));
    ++generation_;
}

std::size_t Framebuffer::image_size(int w, int h) {
    if (w <= 0 || h <= 0) return 6;
    // Ten by three pixels need 2 bytes per plane row, so 6 + 3 * 4 * 2 = 30 bytes. An empty size
    // still has its 6-byte header.
    return 6 + static_cast<std::size_t>(h) * 4 * static_cast<std::size_t>(row_bytes(w));
}

void Framebuffer::get_image(int x0, int y0, int x1, int y1, std::vector<std::uint8_t>& out) const {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const int w = x1 - x0 + 1;
    const int h = y1 - y0 + 1;
    // Assigning zeroes the whole buffer and drops what it held, so a caller can reuse one vector
    // for saves of different sizes.
    out.assign(image_size(w, h), 0);
    put_u16(out.data(), w);
    put_u16(out.data() + 2, h);
    put_u16(out.data() + 4, 0);
    const int rb = row_bytes(w);
    // Each row is copied out (0 off the screen, and for the pad pixels of
    // the last byte), then packed eight pixels at a time: bit k of each of
    // eight bytes is gathered by one multiply, the first pixel into the
    // highest bit.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(rb) * 8);
    // Columns c0 up to but not including c1 lie on the screen. With x0 = -3 the first three are
    // skipped; with x0 = 630 and w = 20, c1 is 10.
    const int c0 = std::max(0, -x0), c1 = std::min(w, kWidth - x0);
    for (int r = 0; r < h; ++r) {
        std::uint8_t* row = out.data() + 6 + static_cast<std::size_t>(r) * 4 * rb;
        const int sy = y0 + r;
        std::fill(line.begin(), line.end(), std::uint8_t{0});
        // The column test also protects the copy length: a rectangle beside the screen has c1
        // below c0, and the difference would become a huge size_t.
        if (sy >= 0 && sy < height_ && c0 < c1)
            std::memcpy(line.data() + c0, pixels_.data() + static_cast<std::size_t>(sy) * kWidth + (x0 + c0),
                        static_cast<std::size_t>(c1 - c0));
        for (int b = 0; b < rb; ++b) {
            std::uint64_t eight;
            std::memcpy(&eight, line.data() + 8 * b, 8);
            // The mask leaves bit k of each pixel at the bottom of its byte. The products of the
            // multiply fall on different bits, so nothing carries, and the top byte collects the
            // eight pixels: the first pixel alone gives 0x80, the last alone 0x01.
            for (int k = 0; k < 4; ++k)
                row[k * rb + b] =
                    static_cast<std::uint8_t>((((eight >> k) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
        }
    }
}

void Framebuffer::put_image(int x, int y, const std::uint8_t* img, std::size_t len, PutMode mode) {
    if (img == nullptr || len < 6) return;
    const int w = get_u16(img);
    const int h = get_u16(img + 2);
    if (w <= 0 || h <= 0) return;
    const int rb = row_bytes(w);
    const std::size_t stride = 4 * static_cast<std::size_t>(rb);
    // Only complete rows count. At width 10 a row takes 8 bytes, so 30 bytes hold three rows and
    // 29 hold two; the loop below therefore never reads past len.
    const std::size_t rows_held = (len - 6) / stride;
    const int rows = static_cast<int>(std::min<std::size_t>(rows_held, static_cast<std::size_t>(h)));
    // Only the columns that land on the screen are unpacked: each row's
    // four planes are turned into colour indices once, then combined with
    // the screen in one pass for the mode.
    const int c0 = std::max(0, -x);
    const int c1 = std::min(w, kWidth - x);
    if (c0 < c1) {
        // Unpacked from whole bytes: the first column of the first byte
        // may lie left of c0, and the last byte may reach 7 columns past c1.
        const int g0 = c0 & ~7;
        // The extra 16 bytes cover the overhang at both ends. With x = -5 and w = 650, c1 is 645
        // and 81 whole bytes are unpacked, 648 pixels, of which columns 5 to 644 are used.
        std::array<std::uint8_t, kWidth + 16> line{};
        const auto n = static_cast<std::size_t>(c1 - c0);
        for (int r = 0; r < rows; ++r) {
            const int sy = y + r;
            if (sy < 0 || sy >= height_) continue;
            const std::uint8_t* row = img + 6 + static_cast<std::size_t>(r) * stride;
            for (int b = g0 >> 3; b * 8 < c1; ++b) {
                // Plane k supplies bit k of the colour. Each spread byte is 0 or 1, so a shift of
                // up to 3 stays inside its byte and the planes join without mixing pixels.
                const std::uint64_t eight = kSpread[row[b]] | kSpread[row[rb + b]] << 1 |
                                            kSpread[row[2 * rb + b]] << 2 | kSpread[row[3 * rb + b]] << 3;
                std::memcpy(line.data() + (b * 8 - g0), &eight, 8);
            }
            // Skips the pixels of the first byte that lie left of c0, so src and dst start at the
            // same screen column.
            const std::uint8_t* src = line.data() + (c0 - g0);
            std::uint8_t* dst = pixels_.data() + static_cast<std::size_t>(sy) * kWidth + (x + c0);
            switch (mode) {
                case PutMode::Replace:
                    std::memcpy(dst, src, n);
                    break;
                case PutMode::And:
                    for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(dst[i] & src[i]);
                    break;
                case PutMode::Or:
                    for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(dst[i] | src[i]);
                    break;
            }
        }
    }
    // Raised even when clipping left nothing to draw; only a missing or empty image returns
    // without it.
    ++generation_;
}

// The caller must provide stride bytes for each of the image's rows in out. Rows between the
// image's height and max_rows are not written.
bool Framebuffer::unpack_image(const std::uint8_t* img, std::size_t len, std::size_t stride, int max_rows,
                               std::uint8_t pad, std::uint8_t* out) {
    if (img == nullptr || len < 6) return false;
    const int w = get_u16(img);
    const int h = get_u16(img + 2);
    if (w < 0 || h < 0 || static_cast<std::size_t>(w) > stride || h > max_rows) return false;
    const int rb = row_bytes(w);
    const std::size_t plane_row = 4 * static_cast<std::size_t>(rb);
    // A width of 0 makes plane_row 0, so the division must be avoided; each row then consists of
    // padding alone.
    const std::size_t rows_held = w > 0 ? (len - 6) / plane_row : 0;
    for (int r = 0; r < h; ++r) {
        std::uint8_t* dst = out + static_cast<std::size_t>(r) * stride;
        if (static_cast<std::size_t>(r) < rows_held) {
            const std::uint8_t* row = img + 6 + static_cast<std::size_t>(r) * plane_row;
            int b = 0;
            for (; b * 8 + 8 <= w; ++b) {
                const std::uint64_t eight = kSpread[row[b]] | kSpread[row[rb + b]] << 1 |
                                            kSpread[row[2 * rb + b]] << 2 | kSpread[row[3 * rb + b]] << 3;
                std::memcpy(dst + b * 8, &eight, 8);
            }
            // At width 10 the loop above handles byte 0 and this step copies 2 pixels from byte 1.
            // Copying all eight could run past the row, as stride may be as small as the width. A
            // width that is a multiple of 8 skips this.
            if (b < rb) {  // the last byte holds fewer than eight pixels
                const std::uint64_t eight = kSpread[row[b]] | kSpread[row[rb + b]] << 1 |
                                            kSpread[row[2 * rb + b]] << 2 | kSpread[row[3 * rb + b]] << 3;
                std::memcpy(dst + b * 8, &eight, static_cast<std::size_t>(w - b * 8));
            }
        } else {
            std::memset(dst, 0, static_cast<std::size_t>(w));
        }
        std::memset(dst + w, pad, stride - static_cast<std::size_t>(w));
    }
    return true;
}

void Framebuffer::blend(int x, int y, int w, int h, const std::uint8_t* keep, const std::uint8_t* set,
                        std::size_t stride) {
    if (w <= 0 || h <= 0) return;
    // The four limits are in picture coordinates, so the same indexes serve keep and set, while
    // the screen position comes from adding x and y.
    const int c0 = std::max(0, -x), c1 = std::min(w, kWidth - x);
    const int r0 = std::max(0, -y), r1 = std::min(h, height_ - y);
    if (c0 < c1 && r0 < r1) {
        // The fast paths need each row complete on the screen, since they load and store whole
        // blocks; rows cut off at the top or bottom are already left out by r0 and r1.
        if (c0 == 0 && c1 == w && w % 16 == 0) {
            // Wholly on the screen, rows of whole 16-pixel blocks (a map
            // cell's icon rows): sixteen pixels at a time.
            using Block = std::uint8_t __attribute__((vector_size(16)));
            for (int r = r0; r < r1; ++r) {
                std::uint8_t* dst = pixels_.data() + static_cast<std::size_t>(y + r) * kWidth + x;
                const std::uint8_t* k = keep + static_cast<std::size_t>(r) * stride;
                const std::uint8_t* s = set + static_cast<std::size_t>(r) * stride;
                for (int i = 0; i < w; i += 16) {
                    Block d, kk, ss;
                    std::memcpy(&d, dst + i, 16);
                    std::memcpy(&kk, k + i, 16);
                    std::memcpy(&ss, s + i, 16);
                    // A screen pixel of 7 with keep 0x0F and set 0 stays 7; with keep 0 and set 5
                    // it becomes 5. The final mask removes high bits that set may bring in.
                    d = ((d & kk) | ss) & 0x0F;
                    std::memcpy(dst + i, &d, 16);
                }
            }
        } else if (c0 == 0 && c1 == w && w % 8 == 0) {
            // Wholly on the screen: eight pixels at a time.
            for (int r = r0; r < r1; ++r) {
                std::uint8_t* dst = pixels_.data() + static_cast<std::size_t>(y + r) * kWidth + x;
                const std::uint8_t* k = keep + static_cast<std::size_t>(r) * stride;
                const std::uint8_t* s = set + static_cast<std::size_t>(r) * stride;
                for (int i = 0; i < w; i += 8) {
                    std::uint64_t d, kk, ss;
                    std::memcpy(&d, dst + i, 8);
                    std::memcpy(&kk, k + i, 8);
                    std::memcpy(&ss, s + i, 8);
                    d = ((d & kk) | ss) & 0x0F0F0F0F0F0F0F0Full;
                    std::memcpy(dst + i, &d, 8);
                }
            }
        } else {
            for (int r = r0; r < r1; ++r) {
                std::uint8_t* dst = pixels_.data() + static_cast<std::size_t>(y + r) * kWidth + x;
                const std::uint8_t* k = keep + static_cast<std::size_t>(r) * stride;
                const std::uint8_t* s = set + static_cast<std::size_t>(r) * stride;
                // Takes clipped rows and widths that are not a multiple of 8. The index counts
                // picture columns, so at x = -3 it starts at 3, which is screen column 0.
                for (int i = c0; i < c1; ++i) dst[i] = static_cast<std::uint8_t>(((dst[i] & k[i]) | s[i]) & 0x0F);
            }
        }
    }
    ++generation_;
}

// Drawing the same character twice at one place with the same value restores the picture, since
// XOR undoes itself.
void Framebuffer::draw_char_xor(int x, int y, std::uint8_t ch, std::uint8_t xor_value) {
    const auto xv = static_cast<std::uint8_t>(xor_value & 0x0F);
    // The last position at which all eight columns fit is 640 - 8 = 632; beyond it, or left of 0,
    // the pixels are tested one by one.
    const bool whole_rows = x >= 0 && x <= kWidth - 8;
    for (int r = 0; r < 8; ++r) {
        const int sy = y + r;
        if (sy < 0 || sy >= height_) continue;
        const std::uint8_t bits = glyph_row(ch, r);
        if (bits == 0) continue;
        auto* dst = pixels_.data() + static_cast<std::size_t>(sy) * kWidth;
        if (whole_rows) {
            // The row's eight shape bits spread to bytes of 0 or 1, times
            // the XOR value: eight pixels at once.
            std::uint64_t d;
            std::memcpy(&d, dst + x, 8);
            // xv is at most 15 and the spread bytes are 0 or 1, so the product has no carries
            // between pixels. With bits 0x80 only the lowest byte, the leftmost pixel, is changed.
            d ^= kSpread[bits] * xv;
            std::memcpy(dst + x, &d, 8);
            continue;
        }
        for (int c = 0; c < 8; ++c) {
            const int sx = x + c;
            if (sx < 0 || sx >= kWidth || !(bits & (0x80 >> c))) continue;
            dst[sx] = static_cast<std::uint8_t>(dst[sx] ^ xv);
        }
    }
    ++generation_;
}

void Framebuffer::draw_char_scaled(int x, int y, std::uint8_t ch, int w, int h, std::uint8_t colour) {
    if (w <= 0 || h <= 0) return;
    const auto col = static_cast<std::uint8_t>(colour & 0x0F);
    for (int j = 0; j < h; ++j) {
        const int sy = y + j;
        if (sy < 0 || sy >= height_) continue;
        // Picks the font row by integer scaling. At h = 16 each font row is used twice (j = 5
        // gives row 2); at h = 4 only rows 0, 2, 4 and 6 appear.
        const std::uint8_t bits = glyph_row(ch, j * 8 / h);
        auto* dst = pixels_.data() + static_cast<std::size_t>(sy) * kWidth;
        for (int i = 0; i < w; ++i) {
            const int sx = x + i;
            if (sx < 0 || sx >= kWidth) continue;
            // Columns scale the same way. Clear font bits leave the screen as it was, so the
            // background shows through.
            if (bits & (0x80 >> (i * 8 / w))) dst[sx] = col;
        }
    }
    ++generation_;
}

void Framebuffer::set_palette(int index, Rgb6 colour) {
    if (index < 0 || index >= 16) return;
    // Components keep their low six bits rather than being clamped: 0x3F stays, 0x40 becomes 0.
    palette_[static_cast<std::size_t>(index)] =
        Rgb6{static_cast<std::uint8_t>(colour.r & 0x3F), static_cast<std::uint8_t>(colour.g & 0x3F),
             static_cast<std::uint8_t>(colour.b & 0x3F)};
    ++generation_;
}

// Replaces all 16 entries at once and leaves the pixels alone, so the existing picture takes on
// the new colours.
void Framebuffer::reset_palette() {
    static constexpr std::array<Rgb6, 16> kStandard{{
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
        {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
        {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
        {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
    }};
    palette_ = kStandard;
    ++generation_;
}

}  // namespace kv
