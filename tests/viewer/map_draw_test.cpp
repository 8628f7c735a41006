// Drawing the map window: cells with their overlays and force symbols,
// the cursor outline, and cursor moves with and without scrolling.

#include "map_fixture.h"

namespace kv::test {
namespace {

// Checks map drawing against pictures put together independently: drawn_cell draws one province
// onto a cleared screen, and composed builds the expected pixels from a terrain picture and an
// ordered list of overlays. The symbol comes from force_class, where the lowest class in a
// province wins. The window tests rely on the cursor's pixel position: draw_map works out the
// first column and row from it, or centres the view and writes it back when it is 0. Moves and
// clicks start from that position, so these tests call draw_map first.
constexpr int kPlains = 0;     // default terrain entry 0: icon 81
constexpr int kPlainsIcon = 81;

TEST_F(MapTest, CellOutlineAtFourteenEighteenTouchesColumns14To44AndLines15To25) {
    display.fb().clear(0);
    display.draw_cell_outline(14, 18, 1);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool inside = x >= 14 && x <= 44 && y >= 15 && y <= 25;
            const bool border = inside && (x == 14 || x == 44 || y == 15 || y == 25);
            ASSERT_EQ(display.fb().pixel(x, y), border ? 1 : 0) << "x " << x << " line " << y;
        }
    }
}

struct ClassCase {
    const char* what;
    int type;
    // Entries left out of a case are 0, and the first 0 ends the count, so {100, 0, 5000} is a
    // town of 100.
    std::array<int, 4> pop;
    int soldiers;  // footmen
    bool sacked;
    int walls;
    int expected;
};

// Pins the class limits from both sides where the cases allow it: an army changes class between 4
// and 5, 30 and 31, and 399 and 400 soldiers. A town goes by the sum of its population entries, so
// 120 + 80 is classed as 200. Once sacked, a town goes by its walls instead, with 15 as the lowest
// value for class 9.
TEST(MapForceClass, EveryTypeGetsItsClass) {
    const ClassCase cases[] = {
        {"camp", 0, {}, 0, false, 0, 19},
        {"type 10 and above", 12, {}, 0, false, 0, 19},
        {"town of 149", 1, {149}, 0, false, 0, 10},
        {"town of 200", 1, {120, 80}, 0, false, 0, 6},
        {"town of 799", 1, {799}, 0, false, 0, 6},
        {"town of 4999", 1, {4000, 999}, 0, false, 0, 3},
        {"town of 5000", 1, {5000}, 0, false, 0, 1},
        {"population ends at the first 0", 1, {100, 0, 5000}, 0, false, 0, 10},
        {"town sacked, walls 20", 1, {200}, 0, true, 20, 9},
        {"town sacked, walls 15", 1, {200}, 0, true, 15, 9},
        {"town sacked, walls 14", 1, {200}, 0, true, 14, 15},
        {"party", 2, {}, 0, false, 0, 17},
        {"city", 3, {}, 0, false, 0, 0},
        {"city sacked", 3, {}, 0, true, 0, 5},
        {"hamlet", 4, {}, 0, false, 0, 14},
        {"village", 5, {}, 0, false, 0, 13},
        {"army of 4", 6, {}, 4, false, 0, 18},
        {"army of 5", 6, {}, 5, false, 0, 11},
        {"army of 30", 6, {}, 30, false, 0, 11},
        {"army of 31", 6, {}, 31, false, 0, 8},
        {"army of 399", 6, {}, 399, false, 0, 8},
        {"army of 400", 6, {}, 400, false, 0, 4},
        {"fleet", 7, {}, 0, false, 0, 16},
        {"castle", 8, {}, 0, false, 0, 7},
        {"castle sacked", 8, {}, 0, true, 0, 12},
        {"horde", 9, {}, 0, false, 0, 2},
    };
    for (const ClassCase& c : cases) {
        ForceRecord f = new_force();
        f.force_type = static_cast<std::uint8_t>(c.type);
        for (int i = 0; i < 4; ++i) f.pop_amount[i] = static_cast<std::int16_t>(c.pop[static_cast<std::size_t>(i)]);
        f.footmen = static_cast<std::int16_t>(c.soldiers);
        f.wall_size = static_cast<std::int16_t>(c.walls);
        if (c.sacked) f.force_flags = 0x10;
        EXPECT_EQ(MapView::force_class(f), c.expected) << c.what;
    }
}

// The three arms are added together: 100 + 150 + 250 = 500 soldiers give class 4, while the 250
// footmen alone would give class 8. Class 4 is lower than the party's 17, so the army's picture is
// the one shown.
TEST_F(MapTest, LargeArmyBesideAPartyShowsPicture37) {
    new_world();
    prov(5, 5).terrain = kPlains;
    add_force(10, 2, 5, 5);
    ForceRecord& army = add_force(11, 6, 5, 5);
    army.mounted = 100;
    army.bowmen = 150;
    army.footmen = 250;
    EXPECT_EQ(drawn_cell(5, 5), composed(kPlainsIcon, {37}));
    // The pictures are real: the symbol changes the cell, and the two
    // classes' pictures differ.
    EXPECT_NE(composed(kPlainsIcon, {37}), composed(kPlainsIcon, {}));
    EXPECT_NE(composed(kPlainsIcon, {37}), composed(kPlainsIcon, {MapView::kClassPicture[17]}));
}

TEST_F(MapTest, TownShowsClassSixAndOnceSackedWithWallsClassNine) {
    new_world();
    prov(3, 3).terrain = kPlains;
    ForceRecord& town = add_force(7, 1, 3, 3);
    town.pop_amount[0] = 200;
    EXPECT_EQ(drawn_cell(3, 3), composed(kPlainsIcon, {MapView::kClassPicture[6]}));
    // The class is worked out afresh at each draw, so changing the record is enough to change the
    // symbol.
    town.force_flags = 0x10;
    town.wall_size = 20;
    EXPECT_EQ(drawn_cell(3, 3), composed(kPlainsIcon, {MapView::kClassPicture[9]}));
}

TEST_F(MapTest, HerdIsHiddenByAForceAndShownWithout) {
    new_world();
    for (int x : {2, 3}) {
        prov(x, 2).terrain = kPlains;
        prov(x, 2).herd_size = 40;
        prov(x, 2).herd_animal = 12;
    }
    // Type 0 is class 19, the last of the classes, so even the weakest symbol hides the herd.
    add_force(3, 0, 3, 2);
    EXPECT_EQ(drawn_cell(2, 2), composed(kPlainsIcon, {17}));
    EXPECT_EQ(drawn_cell(3, 2), composed(kPlainsIcon, {MapView::kClassPicture[19]}));
    // Guards the check above: a herd left beneath the force symbol would give different pixels, so
    // drawing both could not pass unnoticed.
    EXPECT_NE(composed(kPlainsIcon, {17, MapView::kClassPicture[19]}),
              composed(kPlainsIcon, {MapView::kClassPicture[19]}));
}

// Overlays go side by side, not kind by kind, because each mask cuts into what was drawn before
// it. The picture number is a base plus the side: river 9, road 1, barrier 43. East, side 2, thus
// gives river 11 and road 3, and the north-west barrier, side 7, gives 50.
TEST_F(MapTest, OverlaysAreDrawnSideBySideRiverRoadBarrierThenSymbolThenPowerPoint) {
    new_world();
    ProvinceRecord& p = prov(4, 4);
    p.terrain = 2;  // forest, icon 87
    p.river = 0x05;    // north and east
    p.road = 0x04;     // east
    p.barrier = 0x81;  // north and north-west
    p.province_flags = 0x10;
    add_force(5, 9, 4, 4);
    // Side 0: river, barrier; side 2: river, road; side 7: barrier.
    EXPECT_EQ(drawn_cell(4, 4), composed(87, {9, 43, 11, 3, 50, MapView::kClassPicture[2], 51}));
}

// Three ways to reach the empty picture: a province left as created, a terrain entry whose icon is
// 80, just below the first one drawn, and a terrain number past the end of the table.
TEST_F(MapTest, UnknownTerrainAndIconsOf80OrLessDrawTheEmptyPicture) {
    new_world();
    world.terrain()[3].icon = 80;
    prov(1, 1).terrain = 3;
    prov(2, 1).terrain = 45;  // beyond the terrain table
    const std::vector<std::uint8_t> empty = composed(0, {});
    EXPECT_EQ(drawn_cell(0, 1), empty);
    EXPECT_EQ(drawn_cell(1, 1), empty);
    EXPECT_EQ(drawn_cell(2, 1), empty);
}

// Drawing a cell can write to the world: a negative list head is set to 0 in the record, and the
// province then counts as having no force.
TEST_F(MapTest, NegativeFirstForceIsResetAndLetsTheHerdShow) {
    new_world();
    prov(6, 6).terrain = kPlains;
    prov(6, 6).herd_size = 3;
    prov(6, 6).first_force = -4;
    EXPECT_EQ(drawn_cell(6, 6), composed(kPlainsIcon, {17}));
    EXPECT_EQ(+prov(6, 6).first_force, 0);
}

TEST_F(MapTest, MissingForceWarnsAndEndsTheCell) {
    new_world();
    prov(8, 8).terrain = kPlains;
    prov(8, 8).herd_size = 3;
    prov(8, 8).province_flags = 0x10;
    add_force(20, 8, 8, 8);
    // Broken only after add_force, since placing the force is what sets up its list links.
    found<ForceRecord>(world.trees(), 20).next_here = 99;  // no such force
    // Drawn once and kept, because each further draw of this cell could add another warning to the
    // count below.
    const std::vector<std::uint8_t> drawn = drawn_cell(8, 8);
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], strings.get_string(535));
    // Neither a symbol nor the power point after the warning.
    EXPECT_EQ(drawn, composed(kPlainsIcon, {}));
}

// Covers a loop of two forces and a force linked to itself. The walk has to stop without a warning
// and still choose the lowest class met, here the party's 17 over the army without soldiers.
TEST_F(MapTest, LoopingProvinceListDoesNotHangTheCell) {
    new_world();
    prov(9, 9).terrain = kPlains;
    add_force(30, 6, 9, 9);
    add_force(31, 2, 9, 9);  // list: 31, 30
    found<ForceRecord>(world.trees(), 30).next_here = 31;  // 31 -> 30 -> 31 -> ...
    add_force(40, 7, 2, 2);
    found<ForceRecord>(world.trees(), 40).next_here = 40;  // a force that lists itself
    EXPECT_EQ(drawn_cell(9, 9), composed(kPlainsIcon, {MapView::kClassPicture[17]}));
    EXPECT_EQ(drawn_cell(2, 2), composed(0, {MapView::kClassPicture[16]}));
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(MapTest, DrawMapCentresAnOutsidePixelPositionAndLeavesCellsBeyondTheMapBlack) {
    new_world(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) prov(x, y).terrain = kPlains;
    set_cursor(2, 3);  // pixel position 0: centre the view
    view.draw_map();
    // Centring puts the cursor in window column 6 and row 6: 2 - 6 = -4 and 3 - 6 = -3. Negative
    // values are allowed, and the part of the window outside the map stays black.
    EXPECT_EQ(view.first_column(), -4);
    EXPECT_EQ(view.first_row(), -3);
    EXPECT_EQ(cursor_px(), 14 + 31 * 6);
    EXPECT_EQ(cursor_py(), 18 + 11 * 6);
    const Framebuffer& fb = display.fb();
    // Window column 0 is map column -4: black. Column 4 is map column 0.
    for (std::uint8_t c : cell_pixels(fb, 14, 18 + 11 * 5)) ASSERT_EQ(c, 0);
    EXPECT_EQ(cell_pixels(fb, 14 + 31 * 4, 18 + 11 * 3), composed(kPlainsIcon, {}));
    // The cursor outline in colour 1 around the cursor cell.
    EXPECT_EQ(fb.pixel(cursor_px(), cursor_py() - 3), 1);
    EXPECT_EQ(fb.pixel(cursor_px() + 30, cursor_py() + 7), 1);
}

// A pixel position inside the window is kept: it stands for window column 2 and row 9, so the
// first column is 10 - 2 = 8 and the first row 10 - 9 = 1.
TEST_F(MapTest, DrawMapKeepsTheCursorWhereItsPixelPositionSays) {
    new_world(30, 30);
    set_cursor(10, 10, 14 + 31 * 2, 18 + 11 * 9);
    view.draw_map();
    EXPECT_EQ(view.first_column(), 8);
    EXPECT_EQ(view.first_row(), 1);
    EXPECT_EQ(cursor_px(), 14 + 31 * 2);
}

TEST_F(MapTest, StepInsideTheWindowRedrawsOnlyTheTwoCells) {
    new_world(30, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) prov(x, y).terrain = kPlains;
    prov(11, 10).road = 0x44;  // the new cell differs from its neighbours
    add_force(5, 3, 11, 10);
    set_cursor(10, 10);
    view.draw_map();
    const int opx = cursor_px(), opy = cursor_py();
    // Every pixel of the screen painted over: whatever the step draws shows.
    Framebuffer& fb = display.fb();
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < 640; ++x) fb.set_pixel(x, y, 13);
    hooks.clear();
    view.move_cursor(1, 0);
    EXPECT_EQ(cursor_x(), 11);
    EXPECT_EQ(cursor_px(), opx + 31);
    EXPECT_TRUE(hooks.panel);
    EXPECT_FALSE(hooks.map);
    // The old cell is drawn again without its outline; of the new cell only
    // the outline is drawn. Nothing else changes.
    const int npx = opx + 31;
    int outside = 0, outline = 0;
    for (int y = 0; y < fb.height(); ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool in_old = x >= opx && x <= opx + 30 && y >= opy - 3 && y <= opy + 7;
            const bool on_new = x >= npx && x <= npx + 30 && y >= opy - 3 && y <= opy + 7 &&
                                (x == npx || x == npx + 30 || y == opy - 3 || y == opy + 7);
            // The old cell is left out of both counts and compared as a whole at the end. The
            // inside of the new cell falls under outside, so redrawing more than its outline makes
            // the test fail.
            if (in_old) continue;
            if (on_new) {
                outline += fb.pixel(x, y) == 1;
            } else {
                outside += fb.pixel(x, y) != 13;
            }
        }
    }
    EXPECT_EQ(outside, 0);
    // Top and bottom edges of 31 pixels and two sides of 9 lines between them, 80 in all; the
    // corners count once.
    EXPECT_EQ(outline, 2 * 31 + 2 * 9);
    EXPECT_EQ(cell_pixels(fb, opx, opy), composed(kPlainsIcon, {}));
}

// Window column 11 is the last one, so the step leaves the window. The view then asks for a map
// redraw rather than drawing cells itself.
TEST_F(MapTest, MovingEastFromTheRightMostColumnScrollsAndRecentres) {
    new_world(40, 40);
    set_cursor(20, 20, 14 + 31 * 11, 18 + 11 * 4);
    view.draw_map();
    EXPECT_EQ(view.first_column(), 9);
    hooks.clear();
    view.move_cursor(1, 0);
    EXPECT_TRUE(hooks.map);
    EXPECT_TRUE(hooks.panel);
    // The recording hooks only note the request, so the test has to draw the map itself before the
    // new first column can be read.
    view.draw_map();
    EXPECT_EQ(cursor_x(), 21);
    EXPECT_EQ(view.first_column(), cursor_x() - 6);
    EXPECT_EQ(cursor_px(), 14 + 31 * 6);
}

// The cursor starts in the south-west corner, so west, south and the diagonal all leave the map.
// An ignored move must not ask for a redraw either.
TEST_F(MapTest, MovesBeyondTheMapEdgeAndZeroMovesAreIgnored) {
    new_world(20, 20);
    set_cursor(0, 19);
    view.draw_map();
    hooks.clear();
    const int px = cursor_px();
    view.move_cursor(-1, 0);
    view.move_cursor(0, 1);
    view.move_cursor(-1, 1);
    view.move_cursor(0, 0);
    EXPECT_EQ(cursor_x(), 0);
    EXPECT_EQ(cursor_y(), 19);
    EXPECT_EQ(cursor_px(), px);
    EXPECT_FALSE(hooks.panel || hooks.map);
}

// The offset from the cursor cell is divided by 31 across and 11 down, rounding towards minus
// infinity. One pixel to the left is -1 / 31, which must give -1; plain integer division would
// give 0 and leave the cursor in place. At the other end, 67 / 31 gives 2 cells east.
TEST_F(MapTest, ClickInTheMapMovesByTheCellOffsetRoundedDown) {
    new_world(30, 30);
    set_cursor(10, 10);
    view.draw_map();
    const int px = cursor_px(), py = cursor_py();  // py is screen line + 3
    struct Case {
        int x, line, dx, dy;
    };
    const Case cases[] = {
        {px + 31, py - 3, 1, 0},      // top-left pixel of the next cell east
        {px - 1, py - 3, -1, 0},      // one pixel left of the cursor cell
        {px + 30, py - 4, 0, -1},     // the line above the cell
        {px + 62 + 5, py + 8, 2, 1},  // two east, one south
    };
    for (const Case& c : cases) {
        // Restores the pixel position as well as the cell, because the previous click moved both
        // and the case coordinates were computed from the first position.
        set_cursor(10, 10, px, py);
        view.map_click(c.x, c.line, false);
        EXPECT_EQ(cursor_x(), 10 + c.dx) << c.x << "," << c.line;
        EXPECT_EQ(cursor_y(), 10 + c.dy) << c.x << "," << c.line;
    }
}

TEST_F(MapTest, DoubleClickOnTheCursorCellOpensTheFirstForceOnly) {
    new_world(30, 30);
    set_cursor(4, 4);
    view.draw_map();
    view.draw_panel();
    hooks.clear();
    view.map_click(cursor_px() + 3, cursor_py(), true);
    EXPECT_TRUE(hooks.views.empty()) << "no force in the province";
    EXPECT_FALSE(hooks.full);

    add_force(15, 6, 4, 4);
    add_force(16, 0, 4, 4);  // list: 16, 15
    view.draw_panel();
    view.map_click(cursor_px() + 3, cursor_py(), false);
    EXPECT_TRUE(hooks.views.empty()) << "a single click on the cursor cell";
    view.map_click(cursor_px() + 3, cursor_py(), true);
    ASSERT_EQ(hooks.views.size(), 1u);
    // New forces go to the head of the province list, so the first force is 16, the one added
    // last. The request carries kind 0 with its number.
    EXPECT_EQ(hooks.views[0], std::make_pair(0, std::int16_t{16}));
    EXPECT_TRUE(hooks.full);
    EXPECT_EQ(cursor_x(), 4);
}

// The return value tells whether the key changed the province: choosing the terrain it already has
// gives false, just as an unknown key does. The flag keys build on each other, 0x08 and then 0x08
// + 0x10 = 0x18, so the second must keep the first one's bit.
TEST_F(MapTest, HeldButtonKeysEditTheCursorProvince) {
    new_world(20, 20);
    set_cursor(3, 3);
    hooks.clear();
    EXPECT_TRUE(view.province_key('1'));
    EXPECT_EQ(+prov(3, 3).province_flags, 0x08);
    EXPECT_TRUE(view.province_key('2'));
    EXPECT_EQ(+prov(3, 3).province_flags, 0x18);
    EXPECT_TRUE(hooks.panel);
    // The symbol of default entry 2 sets that terrain; again it changes nothing.
    const char forest = world.terrain()[2].symbol;
    EXPECT_TRUE(view.province_key(forest));
    EXPECT_EQ(+prov(3, 3).terrain, 2);
    EXPECT_FALSE(view.province_key(forest));
    EXPECT_FALSE(view.province_key('#'));
}

}  // namespace
}  // namespace kv::test
