// The map overview: its sampling steps, the picture, and a click that
// moves the cursor.

#include "map_fixture.h"

namespace kv::test {
namespace {

TEST(MapOverviewSteps, StepsKeepBlocksAtLeastOnePixel) {
    struct Case {
        int w, h, a, cw, b, rh;
    };
    // The last four numbers are the expected column step and block width, then row step and block
    // height. A step grows until its block has a whole pixel: 186 rows fit with step 1, while 187
    // rows give 186/187 = 0 and then 372/187 = 1, so every other row is skipped.
    const Case cases[] = {
        {200, 200, 1, 3, 2, 1},  // 636/200 = 3; 186/200 = 0, 372/200 = 1
        {10, 10, 1, 63, 1, 18},
        {186, 187, 1, 3, 2, 1},
        {100, 186, 1, 6, 1, 1},
        {150, 93, 1, 4, 1, 2},
    };
    for (const Case& c : cases) {
        const auto s = MapView::overview_steps(c.w, c.h);
        EXPECT_EQ(s.a, c.a) << c.w << "x" << c.h;
        EXPECT_EQ(s.cw, c.cw) << c.w << "x" << c.h;
        EXPECT_EQ(s.b, c.b) << c.w << "x" << c.h;
        EXPECT_EQ(s.rh, c.rh) << c.w << "x" << c.h;
    }
}

TEST(MapOverviewSteps, TerrainIconColours) {
    // The argument is an icon number from 81 up, not a terrain index, so this table can't be read
    // by terrain: entry 12 is 7 here, yet terrain 12 in the next test comes out as 11.
    const int expected[] = {7, 8, 6, 6, 9, 12, 9, 4, 13, 11, 5, 13, 7, 4};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(MapView::overview_colour(81 + i), expected[i]) << 81 + i;
}

class OverviewTest : public MapTest {
protected:
    // The picture of a w x h map: left and top pixel (top as a screen line).
    static void placement(int w, int h, int& left, int& top_line) {
        // For 200 x 200 this gives left = 2 + (636 - 600) / 2 = 20 and top = 12 + (186 - 100) / 2
        // - 3 = 52. Taking the steps from MapView keeps the expected position in line with the
        // block sizes tested above.
        const auto s = MapView::overview_steps(w, h);
        left = 2 + (636 - (w / s.a) * s.cw) / 2;
        top_line = 12 + (186 - (h / s.b) * s.rh) / 2 - 3;
    }
};

TEST_F(OverviewTest, TwoHundredSquareMapSamplesEveryColumnAndEveryOtherRow) {
    new_world(200, 200);
    prov(0, 0).terrain = 0;      // plains: 7
    prov(199, 0).terrain = 12;   // sea: 11
    prov(5, 2).terrain = 4;      // mountains: 4
    prov(5, 3).terrain = 2;      // forest, on a row not sampled
    prov(199, 198).terrain = 8;  // desert: 12
    set_cursor(100, 100);
    // The key has to be queued before the call, because the overview takes its closing input from
    // the host's script.
    host.push_key_name("space");
    view.overview_command();
    int left = 0, top = 0;
    placement(200, 200, left, top);
    EXPECT_EQ(left, 20);
    EXPECT_EQ(top, 12 + 43 - 3);
    const Framebuffer& fb = display.fb();
    // The +1 reads the middle of a block three pixels wide. Sampled rows are one pixel high and
    // two map rows apart, so map row 198 is sampled row 99.
    auto block = [&](int col, int sampled_row) { return fb.pixel(left + 3 * col + 1, top + sampled_row); };
    EXPECT_EQ(block(0, 0), 7);
    EXPECT_EQ(fb.pixel(left, top), 7);
    EXPECT_EQ(fb.pixel(left + 2, top), 7);
    EXPECT_EQ(block(199, 0), 11);
    EXPECT_EQ(block(5, 1), 4);
    EXPECT_EQ(block(5, 2), 0) << "row 4 is unknown; row 3 is not sampled";
    EXPECT_EQ(block(199, 99), 12);
    EXPECT_EQ(block(1, 0), 0) << "unknown terrain stays black";
    // The raised edge around the 600 x 100 picture.
    EXPECT_EQ(fb.pixel(left - 2, top - 2), 5);
    EXPECT_EQ(fb.pixel(left + 600 + 1, top + 100 + 1), 4);
    EXPECT_TRUE(hooks.full);
    EXPECT_TRUE(world.tiles().write_back());
    EXPECT_EQ(cursor_x(), 100) << "space leaves the cursor";
}

TEST_F(OverviewTest, ClickInsideThePictureMovesTheCursorThere) {
    new_world(200, 200);
    set_cursor(100, 100);
    view.draw_map();
    int left = 0, top = 0;
    placement(200, 200, left, top);
    // The +2 hits the last pixel of the block, so the column must be rounded down: 173 / 3 = 57.
    host.push_click(left + 3 * 57 + 2, top + 41);  // column 57, sampled row 41 = map row 82
    view.overview_command();
    EXPECT_EQ(cursor_x(), 57);
    EXPECT_EQ(cursor_y(), 82);
    EXPECT_TRUE(hooks.full);
}

TEST_F(OverviewTest, ClickOutsideThePictureEndsWithoutMoving) {
    new_world(200, 200);
    set_cursor(100, 100);
    int left = 0, top = 0;
    placement(200, 200, left, top);
    // One pixel left of the picture, on a line that is inside it, so the column alone has to end
    // the overview.
    host.push_click(left - 1, top + 10);
    view.overview_command();
    EXPECT_EQ(cursor_x(), 100);
    EXPECT_EQ(cursor_y(), 100);
}

TEST_F(OverviewTest, SmallMapDrawsBigBlocks) {
    new_world(10, 10);
    prov(9, 9).terrain = 3;  // steppe: 8
    host.push_key_name("Esc");
    view.overview_command();
    int left = 0, top = 0;
    placement(10, 10, left, top);
    EXPECT_EQ(left, 5);
    const Framebuffer& fb = display.fb();
    EXPECT_EQ(fb.pixel(left + 9 * 63, top + 9 * 18), 8);
    EXPECT_EQ(fb.pixel(left + 10 * 63 - 1, top + 10 * 18 - 1), 8);
    EXPECT_EQ(fb.pixel(left + 9 * 63 - 1, top + 9 * 18), 0);
}

}  // namespace
}  // namespace kv::test
