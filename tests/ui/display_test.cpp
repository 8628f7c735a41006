#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/glyph.h"
#include "tests/ui/ui_fixture.h"

namespace kv {
namespace {

using test::UiEnv;

struct RectCase {
    ScreenRect in;
    ScreenRect out;
};

TEST(RectToPixels, ConvertsCellsAndMargins) {
    const RectCase cases[] = {
        // The message box: text cells with the wide frame.
        {{5, 10, 70, 9, 12}, {0, 68, 579, 67, 114}},
        // Text cells alone still get the 2-pixel margin.
        {{1, 2, 77, 21, 22}, {0, 12, 627, 168, 189}},
        // Pixels with the narrow frame.
        {{2, 14, 385, 18, 149}, {0, 12, 387, 16, 151}},
        // Plain pixels are unchanged.
        {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        // Pixels with only the wide frame: no extra 2-pixel step.
        {{4, 100, 200, 50, 60}, {0, 92, 208, 45, 65}},
    };
    for (const RectCase& c : cases) EXPECT_EQ(test::ints(Display::rect_to_pixels(c.in)), test::ints(c.out));
}

// The colours of the screen inside and just outside a box of screen
// pixels, to check a fill's exact extent.
void expect_filled(const Framebuffer& fb, int x0, int y0, int x1, int y1, int colour, int outside) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) ASSERT_EQ(fb.pixel(x, y), colour) << x << "," << y;
    for (int x = x0; x <= x1; ++x) {
        EXPECT_EQ(fb.pixel(x, y0 - 1), outside);
        EXPECT_EQ(fb.pixel(x, y1 + 1), outside);
    }
    for (int y = y0; y <= y1; ++y) {
        EXPECT_EQ(fb.pixel(x0 - 1, y), outside);
        EXPECT_EQ(fb.pixel(x1 + 1, y), outside);
    }
}

TEST(FillRect, TextCellAndPixelExtents) {
    UiEnv env;
    env.start();
    env.display.fb().clear(0);
    env.display.fill_rect(cells(kRectCells, 2, 3, 4, 5), 7);
    expect_filled(env.fb(), 14, 31, 33, 48, 7, 0);

    env.display.fb().clear(0);
    env.display.fill_rect(ScreenRect{0, 100, 120, 13, 23}, 9);
    expect_filled(env.fb(), 100, 10, 120, 20, 9, 0);
}

TEST(FillRect, ColourFourPaintsTheSameAsColourTwo) {
    UiEnv env;
    env.start();
    const ScreenRect r = cells(kRectCells, 10, 20, 5, 8);
    env.display.fb().clear(0);
    env.display.fill_rect(r, 4);
    const Framebuffer with4 = env.fb();
    env.display.fb().clear(0);
    env.display.fill_rect(r, 2);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(with4.pixel(x, y), env.fb().pixel(x, y));
    EXPECT_EQ(env.fb().pixel(100, 50), 2);
}

TEST(PrintAt, ColumnAndRowZeroContinueAndBackspaceErases) {
    UiEnv env;
    env.start();
    Display& d = env.display;
    d.fb().clear(3);
    d.set_text_colours(1, 3);
    d.print_at(5, 4, "AB");
    d.print_at(0, 0, "CD");
    EXPECT_EQ(env.row_text(4).substr(5, 4), "ABCD");
    EXPECT_EQ(d.window().col, 9);
    EXPECT_EQ(d.window().row, 4);

    // A backspace erases the cell to the left and moves back onto it.
    d.print_at(0, 0, "\bXYZ");
    EXPECT_EQ(env.row_text(4).substr(5, 5), "ABC  ");
    EXPECT_EQ(d.window().col, 8);
    for (int y = 32; y < 40; ++y)
        for (int x = 64; x < 72; ++x) ASSERT_EQ(env.fb().pixel(x, y), 3);
    d.print_at(0, 0, "E");
    EXPECT_EQ(env.row_text(4).substr(5, 4), "ABCE");

    // Only the row is kept when just the row is 0.
    d.print_at(20, 0, "F");
    EXPECT_EQ(env.row_text(4)[20], 'F');
}

// The expected colour of a pixel after printing `ch` at (col,row): the
// glyph's pixels become old XOR s XOR fg, s being the colour of the
// bottom-left pixel of the first cell the text was written to.
void expect_xor_glyph(const Framebuffer& before, const Framebuffer& after, std::uint8_t ch, int col, int row,
                      int fg, int first_col) {
    const int s = before.pixel(8 * first_col, 8 * row + 7);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int x = 8 * col + c, y = 8 * row + r;
            const bool set = (glyph_row(ch, r) & (0x80 >> c)) != 0;
            const int want = set ? (before.pixel(x, y) ^ s ^ fg) : before.pixel(x, y);
            ASSERT_EQ(after.pixel(x, y), want) << "pixel " << c << "," << r;
        }
}

TEST(PrintAt, TransparentTextOnUniformCellIsForeground) {
    UiEnv env;
    env.start();
    Display& d = env.display;
    d.fb().clear(0);
    d.fill_rect(d.layout().prompt_area, 3);
    d.set_text_mode(TextMode::Transparent);
    d.set_text_colours(1, 0);  // the background colour does not matter here
    const Framebuffer before = env.fb();
    d.print_at(10, 21, "M");
    expect_xor_glyph(before, env.fb(), 'M', 10, 21, 1, 10);
    // Every pixel of the cell is 1 (shape) or 3 (untouched background).
    int ones = 0;
    for (int y = 168; y < 176; ++y)
        for (int x = 80; x < 88; ++x) {
            const int p = env.fb().pixel(x, y);
            ASSERT_TRUE(p == 1 || p == 3);
            ones += p == 1;
        }
    EXPECT_GT(ones, 0);
    EXPECT_EQ(env.row_text(21)[10], 'M');
}

TEST(PrintAt, TransparentTextOnMixedCellMixesColours) {
    UiEnv env;
    env.start();
    Display& d = env.display;
    d.fb().clear(3);
    // The bottom-left pixel of the first cell differs from the rest.
    d.fb().set_pixel(8 * 10, 8 * 5 + 7, 5);
    d.set_text_colours(1, 3);
    const Framebuffer before = env.fb();
    d.print_at(10, 5, "MW");
    expect_xor_glyph(before, env.fb(), 'M', 10, 5, 1, 10);
    expect_xor_glyph(before, env.fb(), 'W', 11, 5, 1, 10);
    // Shape pixels over colour 3 come out as 3^5^1 = 7, not 1, in the
    // second cell too.
    bool seen7 = false;
    for (int y = 40; y < 47; ++y)
        for (int x = 88; x < 96; ++x) seen7 |= env.fb().pixel(x, y) == 7;
    EXPECT_TRUE(seen7);
}

TEST(PrintAt, OpaqueModeFillsCellsWithBackgroundFirst) {
    UiEnv env;
    env.start();
    Display& d = env.display;
    d.fb().clear(3);
    d.fb().set_pixel(8 * 10, 8 * 5 + 7, 5);
    d.fb().set_pixel(8 * 11 + 3, 8 * 5 + 2, 9);
    d.set_text_mode(TextMode::Opaque);
    d.set_text_colours(1, 2);
    d.print_at(10, 5, "MW");
    for (int y = 40; y < 48; ++y)
        for (int x = 80; x < 96; ++x) {
            const int p = env.fb().pixel(x, y);
            ASSERT_TRUE(p == 1 || p == 2) << x << "," << y << " = " << p;
        }
    EXPECT_EQ(env.fb().pixel(96, 44), 3);  // the next cell is untouched
    EXPECT_EQ(env.row_text(5).substr(10, 2), "MW");
}

TEST(PrintHighlighted, HotLetterInItsOwnColour) {
    UiEnv env;
    env.start();
    Display& d = env.display;
    d.fb().clear(0);
    d.set_text_mode(TextMode::Opaque);
    d.print_highlighted("Open", 10, 6, 6, 1, 1);
    EXPECT_EQ(env.row_text(6).substr(10, 4), "Open");
    auto colours_in = [&](int col) {
        std::set<int> seen;
        for (int y = 48; y < 56; ++y)
            for (int x = 8 * col; x < 8 * col + 8; ++x) seen.insert(env.fb().pixel(x, y));
        return seen;
    };
    EXPECT_EQ(colours_in(10), (std::set<int>{0, 1}));
    EXPECT_EQ(colours_in(11), (std::set<int>{0, 6}));
    EXPECT_EQ(colours_in(12), (std::set<int>{0, 1}));
    EXPECT_EQ(d.text_mode(), TextMode::Transparent);
}

TEST(DrawButton, FillsPrintsAndRegistersItsRectangle) {
    UiEnv env;
    env.start();
    Display& d = env.display;
    d.fb().clear(0);
    d.set_text_mode(TextMode::Transparent);
    env.input.clear_click_regions();
    // "Go!" centred on column 40: len 3, so columns 38-42.
    d.draw_button("Go!", 40, 10, 4, 77, 0, env.input);
    EXPECT_EQ(env.row_text(10).substr(38, 5), " Go! ");
    EXPECT_EQ(d.text_mode(), TextMode::Opaque);
    ASSERT_EQ(env.input.click_table().count, 1);
    EXPECT_EQ(test::region_id(env.input.click_table(), 0), 77);
    EXPECT_EQ(test::region_rect(env.input.click_table(), 0), (std::array<int, 5>{0, 8 * 38, 8 * 42 + 7, 83, 90}));
    // Panel colour inside, raised edge outside: light top-left, dark
    // bottom-right, 2 pixels out of the fill.
    EXPECT_EQ(env.fb().pixel(8 * 38, 8 * 10), 2);
    EXPECT_EQ(env.fb().pixel(8 * 38 - 4, 8 * 10), 5);
    EXPECT_EQ(env.fb().pixel(8 * 42 + 11, 8 * 10 + 4), 4);
    EXPECT_EQ(env.fb().pixel(8 * 40, 8 * 10 + 10), 4);
}

TEST(DrawFramedBox, RaisedOuterAndSunkenInnerEdge) {
    UiEnv env;
    env.start();
    Display& d = env.display;
    d.fb().clear(0);
    d.draw_framed_box(cells(5, 10, 70, 9, 12), 10);
    // Pixel rectangle 68-579, pixel y 67-114 = screen lines 64-111.
    const Framebuffer& fb = env.fb();
    EXPECT_EQ(fb.pixel(68, 80), 5);   // outer left: light
    EXPECT_EQ(fb.pixel(69, 80), 5);
    EXPECT_EQ(fb.pixel(579, 80), 4);  // outer right: dark
    EXPECT_EQ(fb.pixel(300, 64), 5);  // outer top
    EXPECT_EQ(fb.pixel(300, 111), 4);  // outer bottom
    EXPECT_EQ(fb.pixel(67, 80), 0);   // nothing outside
    EXPECT_EQ(fb.pixel(70, 80), 10);  // box colour between the edges
    // Inner edge 8 in from the sides and 5 from top and bottom, sunken.
    EXPECT_EQ(fb.pixel(76, 80), 4);
    EXPECT_EQ(fb.pixel(571, 80), 5);
    EXPECT_EQ(fb.pixel(300, 69), 4);
    EXPECT_EQ(fb.pixel(300, 106), 5);
    EXPECT_EQ(fb.pixel(300, 80), 10);
}

TEST(DrawScreenFrame, PanelMapAndPromptColours) {
    UiEnv env;
    env.start();
    env.display.draw_screen_frame();
    const Framebuffer& fb = env.fb();
    EXPECT_EQ(fb.pixel(420, 40), 2);    // screen frame: panel colour
    EXPECT_EQ(fb.pixel(100, 60), 0);    // map area: black
    EXPECT_EQ(fb.pixel(12, 60), 4);     // map area's sunken edge, left dark
    EXPECT_EQ(fb.pixel(387, 60), 5);    // right light
    EXPECT_EQ(fb.pixel(300, 175), 3);   // prompt area
    EXPECT_EQ(fb.pixel(0, 60), 5);      // screen frame's raised edge
}

TEST(DrawTitle, ClearsBarAndCentresSevenBySevenCharacters) {
    UiEnv env;
    env.start();
    Display& d = env.display;
    d.fb().clear(3);
    d.draw_title("ABCD");
    const Framebuffer& fb = env.fb();
    const int x = (2 + 637 - 8 * 4) / 2;  // 303
    int lit = 0;
    for (int y = 0; y < 7; ++y)
        for (int px = 0; px <= 630; ++px) {
            const int p = fb.pixel(px, y);
            ASSERT_TRUE(p == 0 || p == 1);
            if (p == 1) {
                ++lit;
                ASSERT_GE(px, x);
                ASSERT_LT(px, x + 8 * 4);
                ASSERT_LT((px - x) % 8, 7);  // 7 pixels wide in each 8
            }
        }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(fb.pixel(631, 0), 3);
    EXPECT_EQ(fb.pixel(300, 7), 3);
    EXPECT_EQ(d.title_char_width(), 8);
    EXPECT_EQ(d.title_char_height(), 8);
}

TEST(Drawing, PointerIsHiddenWhileDrawingAndShownAfter) {
    UiEnv env;
    env.start();
    EXPECT_TRUE(env.host.pointer_visible());
    // A frame hook cannot see inside a primitive; instead check that the
    // count is balanced after each primitive and that a hidden pointer
    // stays hidden through them.
    env.display.draw_screen_frame();
    env.display.print_at(3, 3, "x");
    env.display.draw_icon(0, 10, 10, 0x0F);
    EXPECT_EQ(env.mouse.show_counter(), 0);
    EXPECT_TRUE(env.host.pointer_visible());
    env.mouse.mouse_hide();
    env.display.fill_rect(cells(1, 1, 2, 1, 2), 5);
    EXPECT_EQ(env.mouse.show_counter(), -1);
    EXPECT_FALSE(env.host.pointer_visible());
    env.mouse.mouse_show();
    EXPECT_TRUE(env.host.pointer_visible());
}

TEST(Mouse, CountsShowsAndHidesLikeADriver) {
    test::TimedHost host;
    Mouse m(host);
    EXPECT_EQ(m.show_counter(), -1);
    m.mouse_start();
    EXPECT_TRUE(m.present());
    EXPECT_EQ(m.show_counter(), 0);
    EXPECT_TRUE(host.pointer_visible());
    m.mouse_show();  // never above 0
    EXPECT_EQ(m.show_counter(), 0);
    m.mouse_hide();
    m.mouse_hide();
    m.mouse_show();
    EXPECT_FALSE(host.pointer_visible());
    m.mouse_show();
    EXPECT_TRUE(host.pointer_visible());
    m.mouse_stop();
    EXPECT_FALSE(host.pointer_visible());
    EXPECT_EQ(m.show_counter(), -1);
}

// ------------------------------------------------------------ set-up

TEST(InitDisplay, ViewerAllocatesBlankCellImages) {
    UiEnv env;
    env.start();
    EXPECT_EQ(env.display.screen_height(), 200);
    EXPECT_TRUE(env.display.active());
    for (int i = 0; i < Display::kCellImages; ++i) {
        const auto& img = env.display.cell_image(i);
        ASSERT_EQ(img.size(), 182u);
        ASSERT_EQ(img[0], 31);
        ASSERT_EQ(img[2], 11);
        for (std::size_t k = 6; k < img.size(); ++k) ASSERT_EQ(img[k], 0);
    }
    // Neither file exists here: two warnings, the palette stays standard.
    ASSERT_EQ(env.rep.warnings.size(), 2u);
    EXPECT_EQ(env.rep.warnings[0], "s549");
    EXPECT_EQ(env.rep.warnings[1], "Cannot read icon file!");
}

TEST(InitDisplay, ImporterHeightFollowsStringTwenty) {
    struct Case {
        const char* s20;
        int height;
    };
    for (const Case c : {Case{"PAL", 250}, Case{"pAl", 250}, Case{"NTSC", 200}, Case{"PAL ", 200}}) {
        UiEnv env({{20, c.s20}});
        env.start(true);
        EXPECT_EQ(env.display.screen_height(), c.height) << c.s20;
        const Layout& l = env.display.layout();
        EXPECT_EQ(test::ints(l.screen_frame), (std::array<int, 5>{2, 2, 637, 12, c.height - 3}));
        EXPECT_EQ(test::ints(l.text_area), (std::array<int, 5>{1, 2, 77, 16, c.height / 8 - 3}));
        // No cell images, no icon file.
        EXPECT_EQ(env.rep.warnings.size(), 1u);
    }
}

TEST(InitDisplay, FailsWhenTheHostHasNoVideo) {
    HeadlessOptions opts;
    opts.video_ok = false;
    UiEnv env({}, opts);
    EXPECT_FALSE(env.display.init_display(false, "t"));
    EXPECT_FALSE(env.display.active());
}

// ------------------------------------------------------------ colour file

TEST(ColourFile, ParsesHexLinesIntoPaletteEntries) {
    UiEnv env;
    std::string file;
    file += "0\r\n";                  // 0: black
    file += "  0x2A0000\n";           // 1: medium blue, leading blanks and 0x
    file += "0X00003f\n";             // 2: red, either case
    file += "0015zz\n";               // 3: reading stops at the first non-digit
    file += "nothing\n";              // 4: no digits: black
    file += "\n";                     // 5: empty: black
    file += "FFFFFFFF\n";             // 6: components keep their 6 bits
    file += std::string(29, '0') + "15\n";  // 7: 29 zeros; the rest is line 8
    for (int i = 9; i < 15; ++i) file += "010101\n";
    file += "3F3F3F";                  // 15: bright white, no line end
    env.dir.write("KRVCOLOR.V4", file);
    env.start();
    const auto& pal = env.fb().palette();
    auto is = [](Rgb6 c, int r, int g, int b) { return c.r == r && c.g == g && c.b == b; };
    EXPECT_TRUE(is(pal[0], 0, 0, 0));
    EXPECT_TRUE(is(pal[1], 0, 0, 0x2A));
    EXPECT_TRUE(is(pal[2], 0x3F, 0, 0));
    EXPECT_TRUE(is(pal[3], 0x15, 0, 0));
    EXPECT_TRUE(is(pal[4], 0, 0, 0));
    EXPECT_TRUE(is(pal[5], 0, 0, 0));
    EXPECT_TRUE(is(pal[6], 0x3F, 0x3F, 0x3F));
    EXPECT_TRUE(is(pal[7], 0, 0, 0));
    EXPECT_TRUE(is(pal[8], 0x15, 0, 0));
    EXPECT_TRUE(is(pal[9], 1, 1, 1));
    EXPECT_TRUE(is(pal[15], 0x3F, 0x3F, 0x3F));
    EXPECT_EQ(env.rep.warnings.size(), 1u);  // only the icon file
}

TEST(ColourFile, ShortFileLeavesTheRestAsTheModeSetThem) {
    UiEnv env;
    env.dir.write("KRVCOLOR.V4", "3F3F3F\n000000\n");
    env.start();
    Framebuffer standard;
    const auto& pal = env.fb().palette();
    EXPECT_EQ(pal[0].r, 0x3F);
    EXPECT_EQ(pal[1].b, 0);
    for (int i = 2; i < 16; ++i) {
        EXPECT_EQ(pal[static_cast<std::size_t>(i)].r, standard.palette()[static_cast<std::size_t>(i)].r);
        EXPECT_EQ(pal[static_cast<std::size_t>(i)].g, standard.palette()[static_cast<std::size_t>(i)].g);
        EXPECT_EQ(pal[static_cast<std::size_t>(i)].b, standard.palette()[static_cast<std::size_t>(i)].b);
    }
}

TEST(ColourFile, MissingFileWarnsAndKeepsThePalette) {
    UiEnv env({{549, "no colour file"}});
    env.start();
    ASSERT_FALSE(env.rep.warnings.empty());
    EXPECT_EQ(env.rep.warnings[0], "no colour file");
    Framebuffer standard;
    EXPECT_EQ(env.fb().palette()[9].b, standard.palette()[9].b);
}

// ------------------------------------------------------------ icons

// One 31x11 image in the display's format, every pixel `colour` except
// those for which `hole` says true (colour 0 there).
std::vector<std::uint8_t> icon(int colour, bool (*hole)(int x, int y) = nullptr) {
    Framebuffer fb;
    fb.clear(0);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 31; ++x)
            if (!(hole && hole(x, y))) fb.set_pixel(x, y, static_cast<std::uint8_t>(colour));
    std::vector<std::uint8_t> img;
    fb.get_image(0, 0, 30, 10, img);
    return img;
}

std::string as_string(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(Icons, LoadsImagesAndKeepsShortOrDamagedOnesBlank) {
    UiEnv env;
    std::string file = as_string(icon(2)) + as_string(icon(5));
    std::vector<std::uint8_t> damaged = icon(7);
    damaged[0] = 30;  // not 31 wide
    file += as_string(damaged);
    file += as_string(icon(9));
    damaged = icon(7);
    damaged[2] = 12;  // not 11 high
    file += as_string(damaged);
    file += as_string(icon(9)).substr(0, 100);  // a partial sixth image
    env.dir.write("pics/icons.v4", file);
    env.start();
    EXPECT_EQ(env.display.cell_image(0), icon(2));
    EXPECT_EQ(env.display.cell_image(1), icon(5));
    EXPECT_EQ(env.display.cell_image(2), icon(0));
    EXPECT_EQ(env.display.cell_image(3), icon(9));
    EXPECT_EQ(env.display.cell_image(4), icon(0));
    EXPECT_EQ(env.display.cell_image(5), icon(0));
    EXPECT_EQ(env.display.cell_image(153), icon(0));
    EXPECT_EQ(env.rep.warnings.size(), 1u);  // the colour file only
}

bool left_half(int x, int) { return x < 15; }

TEST(Icons, DrawModesAndTransparentPictureInTwoSteps) {
    UiEnv env;
    // Picture 9 is colour 6 on its right half, transparent (0) on its left;
    // mask 109 is all bits set where the picture is transparent.
    std::string file;
    for (int i = 0; i < 154; ++i) {
        if (i == 9)
            file += as_string(icon(6, left_half));
        else if (i == 109)
            file += as_string(icon(15, [](int x, int) { return x >= 15; }));
        else if (i == 20)
            file += as_string(icon(10));  // the "green terrain"
        else
            file += as_string(icon(0));
    }
    env.dir.write("pics/icons.v4", file);
    env.start();
    Display& d = env.display;
    d.fb().clear(0);
    // Terrain in replace mode at pixel (14, 18): screen lines 15-25.
    d.draw_icon(20, 14, 18, 0x0F);
    EXPECT_EQ(env.fb().pixel(14, 15), 10);
    EXPECT_EQ(env.fb().pixel(44, 25), 10);
    EXPECT_EQ(env.fb().pixel(14, 14), 0);
    EXPECT_EQ(env.fb().pixel(45, 20), 0);
    d.draw_icon(109, 14, 18, 0x20);
    d.draw_icon(9, 14, 18, 0xE0);
    EXPECT_EQ(env.fb().pixel(14, 20), 10);  // green where the mask is set
    EXPECT_EQ(env.fb().pixel(28, 20), 10);
    EXPECT_EQ(env.fb().pixel(29, 20), 6);  // the picture elsewhere
    EXPECT_EQ(env.fb().pixel(44, 20), 6);

    // 0xC0 replaces, other codes OR.
    d.draw_icon(9, 14, 18, 0xC0);
    EXPECT_EQ(env.fb().pixel(14, 20), 0);
    d.draw_icon(20, 14, 18, 0x01);
    EXPECT_EQ(env.fb().pixel(14, 20), 10);
    EXPECT_EQ(env.fb().pixel(40, 20), 6 | 10);
    // Out-of-range image numbers draw nothing.
    d.draw_icon(154, 14, 18, 0x0F);
    d.draw_icon(-1, 14, 18, 0x0F);
    EXPECT_EQ(env.fb().pixel(14, 20), 10);
}

// Icons are unpacked once when they are loaded; drawing them must give
// exactly the pixels of putting the stored image in the mode, and a masked
// picture those of its two passes, wherever the cell lands (clipped at
// every edge of the screen, and with its 32nd column on or off it).
TEST(Icons, DrawingUnpackedIconsMatchesPuttingTheStoredImages) {
    UiEnv env;
    std::string file;
    for (int i = 0; i < 154; ++i) {
        Framebuffer fb;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 31; ++x) fb.set_pixel(x, y, static_cast<std::uint8_t>((x * 7 + y * 3 + i * 5) % 16));
        std::vector<std::uint8_t> img;
        fb.get_image(0, 0, 30, 10, img);
        file += as_string(img);
    }
    env.dir.write("pics/icons.v4", file);
    env.start();
    Display& d = env.display;
    const auto background = [](Framebuffer& fb) {
        for (int y = 0; y < fb.height(); ++y)
            for (int x = 0; x < fb.width(); ++x) fb.set_pixel(x, y, static_cast<std::uint8_t>((x ^ y) & 15));
    };
    struct Mode {
        int code;
        PutMode put;
    };
    const Mode modes[] = {{0x0F, PutMode::Replace}, {0xC0, PutMode::Replace}, {0x20, PutMode::And},
                          {0xE0, PutMode::Or}, {0x01, PutMode::Or}};
    for (const int x : {-40, -13, 0, 14, 608, 609, 610, 630, 640}) {
        for (const int y : {-10, 0, 3, 18, 190, 195, 203}) {
            for (const Mode m : modes) {
                Framebuffer want;
                background(want);
                const auto& img = d.cell_image(37);
                want.put_image(x, y - 3, img.data(), img.size(), m.put);
                background(d.fb());
                d.draw_icon(37, x, y, m.code);
                ASSERT_EQ(std::vector<std::uint8_t>(d.fb().data(), d.fb().data() + 640 * 200),
                          std::vector<std::uint8_t>(want.data(), want.data() + 640 * 200))
                    << "mode " << m.code << " at " << x << "," << y;
            }
            Framebuffer want;
            background(want);
            want.put_image(x, y - 3, d.cell_image(112).data(), d.cell_image(112).size(), PutMode::And);
            want.put_image(x, y - 3, d.cell_image(12).data(), d.cell_image(12).size(), PutMode::Or);
            background(d.fb());
            d.draw_masked_icon(12, 112, x, y);
            ASSERT_EQ(std::vector<std::uint8_t>(d.fb().data(), d.fb().data() + 640 * 200),
                      std::vector<std::uint8_t>(want.data(), want.data() + 640 * 200))
                << "masked at " << x << "," << y;
        }
    }
}

TEST(Icons, CellOutlineTouchesItsCellBorder) {
    UiEnv env;
    env.start();
    Display& d = env.display;
    d.fb().clear(0);
    d.draw_cell_outline(14, 18, 7);
    const Framebuffer& fb = env.fb();
    for (int x = 14; x <= 44; ++x) {
        EXPECT_EQ(fb.pixel(x, 15), 7);
        EXPECT_EQ(fb.pixel(x, 25), 7);
    }
    for (int y = 15; y <= 25; ++y) {
        EXPECT_EQ(fb.pixel(14, y), 7);
        EXPECT_EQ(fb.pixel(44, y), 7);
    }
    EXPECT_EQ(fb.pixel(13, 20), 0);
    EXPECT_EQ(fb.pixel(45, 20), 0);
    EXPECT_EQ(fb.pixel(20, 14), 0);
    EXPECT_EQ(fb.pixel(20, 26), 0);
    EXPECT_EQ(fb.pixel(20, 20), 0);
}

TEST(RestoreDisplay, ReleasesImagesAndTheVideo) {
    UiEnv env;
    env.start();
    env.display.restore_display();
    EXPECT_FALSE(env.display.active());
    env.display.restore_display();  // safe twice
    EXPECT_FALSE(env.display.active());
}

}  // namespace
}  // namespace kv
