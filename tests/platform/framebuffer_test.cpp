#include "platform/framebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/glyph.h"

namespace kv {
namespace {

// Every pixel of the screen whose colour differs from `colour`, as a count.
int count_not(const Framebuffer& fb, std::uint8_t colour) {
    int n = 0;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x) n += fb.pixel(x, y) != colour;
    return n;
}

TEST(Framebuffer, FillIsInclusiveAndClipped) {
    struct Case {
        int x0, y0, x1, y1;
        int ex0, ey0, ex1, ey1;  // expected filled area, ex0 > ex1 for none
    };
    const Case cases[] = {
        {10, 20, 12, 21, 10, 20, 12, 21},
        {12, 21, 10, 20, 10, 20, 12, 21},      // corners given the other way round
        {-5, -5, 3, 2, 0, 0, 3, 2},            // off the top-left
        {630, 190, 700, 400, 630, 190, 639, 199},
        {-50, 10, -1, 20, 1, 0, 0, 0},         // wholly off screen
        {640, 0, 700, 10, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Framebuffer fb;
        fb.fill_rect(c.x0, c.y0, c.x1, c.y1, 7);
        int expected = 0;
        if (c.ex0 <= c.ex1) {
            expected = (c.ex1 - c.ex0 + 1) * (c.ey1 - c.ey0 + 1);
            EXPECT_EQ(fb.pixel(c.ex0, c.ey0), 7);
            EXPECT_EQ(fb.pixel(c.ex1, c.ey1), 7);
        }
        EXPECT_EQ(count_not(fb, 0), expected) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

TEST(Framebuffer, PixelOutsideReadsZeroAndWritesNothing) {
    Framebuffer fb;
    fb.clear(5);
    fb.set_pixel(-1, 0, 1);
    fb.set_pixel(640, 0, 1);
    fb.set_pixel(0, 200, 1);
    EXPECT_EQ(count_not(fb, 5), 0);
    EXPECT_EQ(fb.pixel(-1, 0), 0);
    EXPECT_EQ(fb.pixel(0, 200), 0);
    fb.set_pixel(3, 4, 0x1E);  // only the four colour bits count
    EXPECT_EQ(fb.pixel(3, 4), 0x0E);
}

TEST(Framebuffer, LineEndpointsInclusive) {
    Framebuffer fb;
    fb.line(5, 7, 5, 3, 9);
    for (int y = 3; y <= 7; ++y) EXPECT_EQ(fb.pixel(5, y), 9);
    EXPECT_EQ(count_not(fb, 0), 5);
    fb.clear();
    fb.line(0, 0, 4, 4, 2);
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(fb.pixel(i, i), 2);
    EXPECT_EQ(count_not(fb, 0), 5);
}

TEST(Framebuffer, ClippedLineKeepsTheUnclippedPixels) {
    // A line running off the left edge draws exactly the on-screen part of
    // the same line drawn wholly on screen 40 pixels further right.
    Framebuffer clipped, whole;
    clipped.line(-40, 5, 37, 60, 3);
    whole.line(0, 5, 77, 60, 3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint8_t expect = x + 40 < 640 ? whole.pixel(x + 40, y) : 0;
            ASSERT_EQ(clipped.pixel(x, y), expect) << x << "," << y;
        }
    EXPECT_GT(count_not(clipped, 0), 30);
}

TEST(Framebuffer, ImageLayoutOfACellImage) {
    Framebuffer fb;
    fb.set_pixel(100, 50, 5);        // row 0, column 0: planes 0 and 2
    fb.set_pixel(130, 60, 8);        // row 10, column 30: plane 3
    fb.set_pixel(108, 51, 0x0F);     // row 1, column 8: every plane, second byte
    std::vector<std::uint8_t> img;
    fb.get_image(100, 50, 130, 60, img);
    ASSERT_EQ(img.size(), 182U);
    EXPECT_EQ(Framebuffer::image_size(31, 11), 182U);
    const std::vector<std::uint8_t> header(img.begin(), img.begin() + 6);
    EXPECT_EQ(header, (std::vector<std::uint8_t>{31, 0, 11, 0, 0, 0}));
    std::vector<std::uint8_t> expect(182, 0);
    expect[0] = 31;
    expect[2] = 11;
    expect[6 + 0] = 0x80;           // row 0 plane 0
    expect[6 + 8] = 0x80;           // row 0 plane 2
    for (int k = 0; k < 4; ++k) expect[6 + 16 + 4 * k + 1] = 0x80;  // row 1, byte 1 of each plane
    expect[6 + 10 * 16 + 12 + 3] = 0x02;  // row 10 plane 3, column 30
    EXPECT_EQ(img, expect);
}

// Every mode at left and right edges that do not fall on a byte boundary
// of the image: each visible pixel is the source pixel combined with what
// was there, and nothing outside the image's place changes.
TEST(Framebuffer, PutImageModesAtUnalignedEdges) {
    Framebuffer src;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 31; ++x) src.set_pixel(x, y, static_cast<std::uint8_t>((x * 5 + y * 11 + 3) & 15));
    std::vector<std::uint8_t> img;
    src.get_image(0, 0, 30, 10, img);
    const auto before = [](int x, int y) { return static_cast<std::uint8_t>((x * 3 + y) & 15); };
    for (const PutMode mode : {PutMode::Replace, PutMode::And, PutMode::Or}) {
        for (const int at : {-13, -3, 0, 5, 613, 630}) {
            Framebuffer fb;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 640; ++x) fb.set_pixel(x, y, before(x, y));
            fb.put_image(at, 4, img.data(), img.size(), mode);
            for (int y = 0; y < 20; ++y) {
                for (int x = 0; x < 640; ++x) {
                    const int ix = x - at, iy = y - 4;
                    std::uint8_t want = before(x, y);
                    if (ix >= 0 && ix < 31 && iy >= 0 && iy < 11) {
                        const std::uint8_t p = src.pixel(ix, iy);
                        want = mode == PutMode::Replace ? p
                               : mode == PutMode::And   ? static_cast<std::uint8_t>(want & p)
                                                        : static_cast<std::uint8_t>(want | p);
                    }
                    ASSERT_EQ(fb.pixel(x, y), want) << "at " << at << " pixel " << x << "," << y;
                }
            }
        }
    }
}

TEST(Framebuffer, GetPutRoundTripAndClipping) {
    Framebuffer fb;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 31; ++x) fb.set_pixel(200 + x, 80 + y, static_cast<std::uint8_t>((x * 7 + y * 3) & 15));
    std::vector<std::uint8_t> img;
    fb.get_image(200, 80, 230, 90, img);
    fb.put_image(400, 150, img.data(), img.size(), PutMode::Replace);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 31; ++x) ASSERT_EQ(fb.pixel(400 + x, 150 + y), fb.pixel(200 + x, 80 + y));

    // Partly off the left and bottom edges: the visible part lands unshifted.
    Framebuffer other;
    other.put_image(-10, 195, img.data(), img.size(), PutMode::Replace);
    for (int y = 0; y < 5; ++y)
        for (int x = 10; x < 31; ++x) ASSERT_EQ(other.pixel(x - 10, 195 + y), fb.pixel(200 + x, 80 + y));

    // A rectangle reaching off the screen reads 0 there.
    fb.get_image(635, 0, 644, 1, img);
    EXPECT_EQ(img.size(), Framebuffer::image_size(10, 2));
    EXPECT_EQ(img[6 + 0 * 4 * 2 + 1], 0);
}

// Saving packs eight pixels at a time; it must give the bits that packing
// pixel by pixel gives, for rectangles of every width and wherever they lie
// (partly or wholly off the screen reads as colour 0).
TEST(Framebuffer, GetImageMatchesPackingPixelByPixel) {
    Framebuffer fb;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 640; ++x) fb.set_pixel(x, y, static_cast<std::uint8_t>((x * 13 + y * 7 + x * y) & 15));
    struct Rect {
        int x0, y0, x1, y1;
    };
    const Rect rects[] = {{0, 0, 0, 0},       {3, 5, 33, 15},      {100, 50, 107, 50},  {101, 50, 109, 52},
                          {-5, 10, 4, 12},    {630, 190, 650, 205}, {-20, -3, -1, 2},    {0, 0, 639, 199},
                          {639, 199, 639, 199}, {200, 198, 270, 203}};
    for (const Rect& r : rects) {
        std::vector<std::uint8_t> img;
        fb.get_image(r.x0, r.y0, r.x1, r.y1, img);
        const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1, rb = (w + 7) / 8;
        std::vector<std::uint8_t> want(6 + static_cast<std::size_t>(h) * 4 * rb, 0);
        want[0] = static_cast<std::uint8_t>(w & 0xFF);
        want[1] = static_cast<std::uint8_t>(w >> 8);
        want[2] = static_cast<std::uint8_t>(h & 0xFF);
        want[3] = static_cast<std::uint8_t>(h >> 8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k)
                    if (fb.pixel(r.x0 + x, r.y0 + y) & (1 << k))
                        want[6 + static_cast<std::size_t>(y) * 4 * rb + k * rb + x / 8] |=
                            static_cast<std::uint8_t>(0x80 >> (x & 7));
        EXPECT_EQ(img, want) << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
    }
}

// Level and upright lines take a short way; they must set exactly the
// points between their ends that lie on the screen.
TEST(Framebuffer, LevelAndUprightLinesAreClippedPointByPoint) {
    struct Line {
        int x0, y0, x1, y1;
    };
    const Line lines[] = {{5, 7, 40, 7},   {40, 7, 5, 7},      {-10, 3, 20, 3}, {600, 199, 700, 199},
                          {3, -5, 3, 250}, {639, 10, 639, 0},  {700, 5, 800, 5}, {10, 200, 10, 300},
                          {9, 9, 9, 9}};
    for (const Line& l : lines) {
        Framebuffer fb;
        fb.line(l.x0, l.y0, l.x1, l.y1, 0x1B);
        Framebuffer want;
        for (int y = std::min(l.y0, l.y1); y <= std::max(l.y0, l.y1); ++y)
            for (int x = std::min(l.x0, l.x1); x <= std::max(l.x0, l.x1); ++x) want.set_pixel(x, y, 0x0B);
        EXPECT_EQ(std::vector<std::uint8_t>(fb.data(), fb.data() + 640 * 200),
                  std::vector<std::uint8_t>(want.data(), want.data() + 640 * 200))
            << l.x0 << "," << l.y0 << " " << l.x1 << "," << l.y1;
    }
}

TEST(Framebuffer, ShortBufferDrawsOnlyTheRowsItHolds) {
    Framebuffer fb;
    fb.fill_rect(0, 0, 7, 3, 9);
    std::vector<std::uint8_t> img;
    fb.get_image(0, 0, 7, 3, img);  // 4 rows of 4 bytes
    Framebuffer dst;
    dst.put_image(20, 20, img.data(), 6 + 2 * 4 + 3, PutMode::Replace);  // two whole rows and a bit
    EXPECT_EQ(dst.pixel(20, 21), 9);
    EXPECT_EQ(dst.pixel(20, 22), 0);
    EXPECT_EQ(count_not(dst, 0), 16);
    dst.put_image(0, 0, img.data(), 5, PutMode::Replace);  // not even a header
    EXPECT_EQ(count_not(dst, 0), 16);
}

TEST(Framebuffer, AndOrPutModes) {
    // The two-step transparent drawing: AND with a mask that is all ones
    // where transparent, then OR the picture that is 0 there.
    Framebuffer src;
    src.set_pixel(0, 0, 15);   // mask: transparent
    src.set_pixel(1, 0, 0);    // mask: opaque
    src.set_pixel(0, 1, 0);    // picture: transparent
    src.set_pixel(1, 1, 6);    // picture: colour 6
    std::vector<std::uint8_t> mask, pic;
    src.get_image(0, 0, 1, 0, mask);
    src.get_image(0, 1, 1, 1, pic);

    Framebuffer fb;
    fb.fill_rect(10, 10, 11, 10, 10);
    fb.put_image(10, 10, mask.data(), mask.size(), PutMode::And);
    EXPECT_EQ(fb.pixel(10, 10), 10);
    EXPECT_EQ(fb.pixel(11, 10), 0);
    fb.put_image(10, 10, pic.data(), pic.size(), PutMode::Or);
    EXPECT_EQ(fb.pixel(10, 10), 10);
    EXPECT_EQ(fb.pixel(11, 10), 6);

    // Plain AND and OR of colours.
    src.fill_rect(0, 2, 0, 2, 0b0110);
    std::vector<std::uint8_t> one;
    src.get_image(0, 2, 0, 2, one);
    fb.fill_rect(0, 0, 1, 0, 0b1100);
    fb.put_image(0, 0, one.data(), one.size(), PutMode::And);
    fb.put_image(1, 0, one.data(), one.size(), PutMode::Or);
    EXPECT_EQ(fb.pixel(0, 0), 0b0100);
    EXPECT_EQ(fb.pixel(1, 0), 0b1110);
}

int first_nonblank_char() {
    for (int ch = 'A'; ch < 256; ++ch)
        if (glyph_bits(static_cast<std::uint8_t>(ch)) != 0) return ch;
    return -1;
}

TEST(Framebuffer, DrawCharXorTogglesTheShapePixels) {
    const int ch = first_nonblank_char();
    ASSERT_GE(ch, 0);
    const auto c = static_cast<std::uint8_t>(ch);
    Framebuffer fb;
    fb.fill_rect(0, 0, 639, 199, 3);
    fb.draw_char_xor(16, 24, c, 3 ^ 1);
    for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 8; ++col) {
            const bool set = (glyph_row(c, r) & (0x80 >> col)) != 0;
            ASSERT_EQ(fb.pixel(16 + col, 24 + r), set ? 1 : 3);
        }
    fb.draw_char_xor(16, 24, c, 3 ^ 1);
    EXPECT_EQ(count_not(fb, 3), 0);
    fb.draw_char_xor(-4, -4, c, 7);  // clipped, must not write outside
    fb.draw_char_xor(636, 196, c, 7);
}

TEST(Framebuffer, DrawCharScaledSamplesTheShape) {
    const int ch = first_nonblank_char();
    const auto c = static_cast<std::uint8_t>(ch);
    Framebuffer fb;
    fb.draw_char_scaled(40, 40, c, 16, 16, 12);
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            const bool set = (glyph_row(c, j / 2) & (0x80 >> (i / 2))) != 0;
            ASSERT_EQ(fb.pixel(40 + i, 40 + j), set ? 12 : 0);
        }
    Framebuffer small;
    small.draw_char_scaled(0, 0, c, 7, 7, 1);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const bool set = i < 7 && j < 7 && (glyph_row(c, j * 8 / 7) & (0x80 >> (i * 8 / 7))) != 0;
            ASSERT_EQ(small.pixel(i, j), set ? 1 : 0) << i << "," << j;
        }
}

TEST(Framebuffer, StandardPaletteAndGeneration) {
    Framebuffer fb;
    EXPECT_EQ(fb.palette()[0].r + fb.palette()[0].g + fb.palette()[0].b, 0);
    EXPECT_EQ(fb.palette()[1].b, 42);
    EXPECT_EQ(fb.palette()[6].r, 42);
    EXPECT_EQ(fb.palette()[6].g, 21);
    EXPECT_EQ(fb.palette()[6].b, 0);
    EXPECT_EQ(fb.palette()[15].g, 63);
    std::uint64_t g = fb.generation();
    fb.set_palette(15, Rgb6{1, 2, 3});
    EXPECT_NE(fb.generation(), g);
    EXPECT_EQ(fb.palette()[15].b, 3);
    g = fb.generation();
    fb.set_pixel(1, 1, 1);
    EXPECT_NE(fb.generation(), g);
    fb.reset_palette();
    EXPECT_EQ(fb.palette()[15].r, 63);
    fb.set_height(250);
    EXPECT_EQ(fb.height(), 250);
    EXPECT_EQ(count_not(fb, 0), 0);
    fb.set_pixel(0, 249, 4);
    EXPECT_EQ(fb.pixel(0, 249), 4);
}

// Every width and place a blend takes (whole 16- and 8-pixel blocks, other
// widths, cut at each edge) gives each pixel ((old & keep) | set) & 15,
// and leaves every pixel outside the rectangle as it was.
TEST(Framebuffer, BlendMatchesThePixelRuleAtEveryWidthAndEdge) {
    struct Case {
        int x, y, w, h;
    };
    const Case cases[] = {
        {100, 50, 32, 11}, {101, 50, 16, 3}, {7, 9, 48, 2},   {8, 9, 24, 4},  {200, 3, 31, 11},
        {-5, 10, 32, 11},  {620, 10, 32, 11}, {30, -4, 32, 11}, {30, 195, 32, 11}, {0, 0, 1, 1},
    };
    std::uint32_t seed = 2026;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    for (const Case& c : cases) {
        const std::size_t stride = static_cast<std::size_t>(c.w) + 3;
        std::vector<std::uint8_t> keep(stride * static_cast<std::size_t>(c.h)), set(keep.size());
        for (std::size_t i = 0; i < keep.size(); ++i) {
            keep[i] = next();
            set[i] = next();
        }
        Framebuffer fb;
        for (int y = 0; y < fb.height(); ++y)
            for (int x = 0; x < fb.width(); ++x) fb.set_pixel(x, y, static_cast<std::uint8_t>((x * 7 + y * 3) & 15));
        Framebuffer before = fb;
        fb.blend(c.x, c.y, c.w, c.h, keep.data(), set.data(), stride);
        int wrong = 0;
        for (int y = 0; y < fb.height(); ++y)
            for (int x = 0; x < fb.width(); ++x) {
                const int r = y - c.y, col = x - c.x;
                std::uint8_t want = before.pixel(x, y);
                if (r >= 0 && r < c.h && col >= 0 && col < c.w) {
                    const std::size_t i = static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(col);
                    want = static_cast<std::uint8_t>(((want & keep[i]) | set[i]) & 15);
                }
                wrong += fb.pixel(x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace kv
