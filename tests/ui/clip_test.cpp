#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"
#include "ui/clip.h"

namespace kv {
namespace {

using test::UiEnv;

// A pixel rectangle of w x h pixels at (x, screen line y).
ScreenRect px(int x, int y, int w, int h) {
    return ScreenRect{0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(x + w - 1),
                      static_cast<std::int16_t>(y + 3), static_cast<std::int16_t>(y + 3 + h - 1)};
}

// Paints every pixel with a colour that depends on its position, so that a
// restored area can be told from any other.
void paint_pattern(Framebuffer& fb) {
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < 640; ++x) fb.set_pixel(x, y, static_cast<std::uint8_t>((x / 3 + y * 7) & 15));
}

bool same_pixels(const Framebuffer& a, const Framebuffer& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < 640; ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

struct ClipEnv {
    explicit ClipEnv(bool importer = false, std::map<int, std::string> texts = {}) : env(std::move(texts)) {
        env.start(importer);
    }
    UiEnv env;
    ClipWindows clips{env.display, env.input, env.rep};
};

TEST(ClipWindows, ReusesAClosedNodeOfTheSameSize) {
    ClipEnv c;
    c.clips.clip_open(px(100, 50, 100, 50));
    const ClipWindow* first = c.clips.head();
    c.clips.clip_close();
    c.clips.clip_open(px(300, 80, 100, 50));
    EXPECT_EQ(c.clips.head(), first);
    EXPECT_EQ(c.clips.node_count(), 1);
    EXPECT_EQ(test::ints(c.clips.head()->rect)[1], 300);
    c.clips.clip_close();
}

TEST(ClipWindows, DoesNotReuseANodeFilledToASixteenth) {
    ClipEnv c;
    c.clips.clip_open(px(0, 10, 400, 160));
    c.clips.clip_close();
    c.clips.clip_open(px(0, 10, 100, 40));
    EXPECT_EQ(c.clips.node_count(), 2);
    EXPECT_EQ(c.clips.head()->alloc_width, 100);
    EXPECT_EQ(c.clips.head()->alloc_height, 40);
    c.clips.clip_close();
}

TEST(ClipWindows, PrefersTheBestFitAndOnEqualRatiosTheNodeNearerTheHead) {
    ClipEnv c;
    // Two equal nodes and a larger one, all closed.
    c.clips.clip_open(px(0, 20, 200, 100));
    const ClipWindow* a = c.clips.head();
    c.clips.clip_open(px(0, 20, 200, 100));
    const ClipWindow* b = c.clips.head();
    c.clips.clip_open(px(0, 20, 300, 150));
    const ClipWindow* big = c.clips.head();
    c.clips.clip_close();  // big
    c.clips.clip_close();  // b
    c.clips.clip_close();  // a
    // The list now holds big, b, a in the order they were closed.
    ASSERT_EQ(c.clips.head(), big);
    ASSERT_EQ(c.clips.head()->next, b);
    // 150 x 80 fills big to 12000/45000 and a and b to 12000/20000.
    c.clips.clip_open(px(0, 20, 150, 80));
    EXPECT_EQ(c.clips.head(), b);
    c.clips.clip_open(px(0, 20, 150, 80));
    EXPECT_EQ(c.clips.head(), a);
    c.clips.clip_open(px(0, 20, 150, 80));
    EXPECT_EQ(c.clips.head(), big);
    EXPECT_EQ(c.clips.node_count(), 3);
}

TEST(ClipWindows, ClampsToTheSavableAreaAndRestoresTheSameArea) {
    ClipEnv c;
    Framebuffer& fb = c.env.display.fb();
    paint_pattern(fb);
    const Framebuffer before = fb;
    c.clips.clip_open(ScreenRect{0, -50, 700, -20, 260});
    EXPECT_EQ(test::ints(c.clips.head()->rect), (std::array<int, 5>{0, 0, 639, 10, 199}));
    fb.clear(14);
    c.clips.clip_close();
    // Screen lines 7 to 196 come back; the lines above and below do not.
    for (int x = 0; x < 640; x += 7) {
        EXPECT_EQ(fb.pixel(x, 6), 14);
        EXPECT_EQ(fb.pixel(x, 7), before.pixel(x, 7));
        EXPECT_EQ(fb.pixel(x, 196), before.pixel(x, 196));
        EXPECT_EQ(fb.pixel(x, 197), 14);
    }
}

TEST(ClipWindows, ImporterScreenClampsToItsHeight) {
    ClipEnv c(true, {{20, "PAL"}});
    ASSERT_EQ(c.env.display.screen_height(), 250);
    c.clips.clip_open(ScreenRect{0, 0, 639, 0, 400});
    EXPECT_EQ(test::ints(c.clips.head()->rect)[4], 249);
    c.clips.clip_close();
}

TEST(ClipWindows, NestedWindowsRestoreScreenAndRegionsStepByStep) {
    ClipEnv c;
    Display& d = c.env.display;
    Input& in = c.env.input;
    paint_pattern(d.fb());
    in.clear_click_regions();
    in.add_click_region(ScreenRect{0, 0, 10, 3, 13}, 100);
    const Framebuffer s0 = d.fb();

    c.clips.clip_open(cells(5, 10, 40, 5, 15));  // A
    d.draw_framed_box(cells(5, 10, 40, 5, 15), 3);
    in.clear_click_regions();
    in.add_click_region(cells(1, 10, 40, 5, 15), 1);
    const Framebuffer s1 = d.fb();

    c.clips.clip_open(cells(5, 30, 60, 8, 18));  // B, overlapping A
    d.draw_framed_box(cells(5, 30, 60, 8, 18), 10);
    in.add_click_region(cells(1, 30, 60, 8, 18), 2);
    const Framebuffer s2 = d.fb();

    c.clips.clip_open(ScreenRect{0, 0, 639, 10, 199});  // C, the whole savable screen
    d.fill_rect(ScreenRect{0, 0, 639, 10, 199}, 7);
    in.clear_click_regions();
    EXPECT_EQ(c.clips.counter(), 3);

    c.clips.clip_close();
    EXPECT_TRUE(same_pixels(d.fb(), s2));
    EXPECT_EQ(in.click_table().count, 2);
    c.clips.clip_close();
    EXPECT_TRUE(same_pixels(d.fb(), s1));
    ASSERT_EQ(in.click_table().count, 1);
    EXPECT_EQ(test::region_id(in.click_table(), 0), 1);
    c.clips.clip_close();
    EXPECT_TRUE(same_pixels(d.fb(), s0));
    ASSERT_EQ(in.click_table().count, 1);
    EXPECT_EQ(test::region_id(in.click_table(), 0), 100);
    EXPECT_EQ(c.clips.node_count(), 3);
    for (const ClipWindow* w = c.clips.head(); w != nullptr; w = w->next) EXPECT_EQ(w->state, -1);
}

TEST(ClipWindows, OpenStatesNumberTheOpens) {
    ClipEnv c;
    c.clips.clip_open(px(0, 20, 50, 50));
    c.clips.clip_open(px(0, 20, 60, 60));
    EXPECT_EQ(c.clips.head()->state, 1);
    EXPECT_EQ(c.clips.head()->next->state, 0);
    c.clips.clip_close();
    c.clips.clip_close();
    // Closing does not count down: the next open gets number 2.
    c.clips.clip_open(px(0, 20, 50, 50));
    EXPECT_EQ(c.clips.head()->state, 2);
    c.clips.clip_close();
    // A close with no window open changes nothing.
    const int n = c.clips.node_count();
    const ClipWindow* head = c.clips.head();
    c.env.display.fb().clear(9);
    c.clips.clip_close();
    EXPECT_EQ(c.clips.node_count(), n);
    EXPECT_EQ(c.clips.head(), head);
    EXPECT_EQ(c.env.fb().pixel(10, 30), 9);
}

TEST(ClipWindows, WindowWithoutPictureLeavesTheScreenAndRestoresRegions) {
    ClipEnv c;
    Display& d = c.env.display;
    Input& in = c.env.input;
    d.fb().clear(0);
    in.clear_click_regions();
    in.add_click_region(px(0, 20, 5, 5), 9);
    c.clips.fail_next_picture();
    c.clips.clip_open(px(100, 50, 100, 50));
    EXPECT_EQ(c.clips.head()->state, -2);
    EXPECT_EQ(c.clips.counter(), 1);
    d.fill_rect(px(100, 50, 100, 50), 6);
    in.clear_click_regions();
    c.clips.clip_close();
    EXPECT_EQ(d.fb().pixel(150, 70), 6);  // the dialog's drawing stays
    EXPECT_EQ(in.click_table().count, 1);
    EXPECT_EQ(c.clips.counter(), 0);
    EXPECT_EQ(c.clips.node_count(), 0);  // the node is released
    // The next window saves its picture as usual.
    c.clips.clip_open(px(100, 50, 100, 50));
    EXPECT_GE(c.clips.head()->state, 0);
    d.fill_rect(px(100, 50, 100, 50), 2);
    c.clips.clip_close();
    EXPECT_EQ(d.fb().pixel(150, 70), 6);
}

}  // namespace
}  // namespace kv
