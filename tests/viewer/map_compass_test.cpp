// The keypad compass: tracing a route with its travel cost, the trace
// line and the indicator; and the go-to command.

#include <deque>

#include "map_fixture.h"

namespace kv::test {
namespace {

// Exercises two ways of moving the map cursor: the keypad compass, which records a route and its
// cost, and the go-to command, which asks for a column and a row. Both fixtures build a world and
// draw the map first, which gives the cursor a pixel position inside the window. The compass key
// starts a trace, direction keys extend it, and a Num Lock event ends it. The indicator and the
// trace line share text row 19, which the tests read back from the framebuffer.
class CompassTest : public MapTest {
protected:
    void SetUp() override {
        new_world(30, 30);
        set_cursor(4, 4);  // shown as 5,5
        view.draw_map();
        view.compass_state(CompassEvent::Redraw);
        view.compass_state(CompassEvent::NumLockOff);
    }
};

struct CostCase {
    const char* what;
    int code;          // compass key
    int terrain;       // of the province entered; -1 unknown
    std::uint8_t river;
    std::uint16_t flags;
    std::uint8_t road;  // of the province left
    int cost;
};

// A step costs 5 times the terrain cost, or 7 times on a diagonal. A river adds 20 and a coast 10,
// and a road on the side taken halves the sum last: (50 + 20 + 10) / 2 = 40. Unknown terrain costs
// 0 whatever else the province holds.
TEST_F(CompassTest, StepCostsFollowTerrainRiverCoastDiagonalAndRoad) {
    const CostCase cases[] = {
        {"east onto cost 10", key::kCompassE, 0, 0, 0, 0, 50},
        {"diagonal onto cost 10", key::kCompassNE, 0, 0, 0, 0, 70},
        {"east along a road", key::kCompassE, 0, 0, 0, 0x04, 25},
        {"a road to another side does not help", key::kCompassE, 0, 0, 0, 0x01, 50},
        {"onto a river", key::kCompassE, 0, 0x10, 0, 0, 70},
        {"onto a coast", key::kCompassE, 0, 0, 0x08, 0, 60},
        {"river, coast and road", key::kCompassE, 0, 0x01, 0x08, 0x04, 40},
        {"diagonal along a road", key::kCompassNE, 0, 0, 0, 0x02, 35},
        {"halving rounds down", key::kCompassE, 1, 0, 0, 0x04, 32},
        {"unknown terrain is free", key::kCompassE, -1, 0x01, 0x08, 0, 0},
        {"south-west onto swamp", key::kCompassSW, 6, 0, 0, 0, 224},
    };
    for (const CostCase& c : cases) {
        view.compass_state(CompassEvent::NumLockOff);  // ends the last trace
        set_cursor(4, 4, cursor_px(), cursor_py());
        prov(4, 4).road = c.road;
        // Sides count clockwise from north at 0, and the route stores side plus 1, so east is '3'.
        // Any key but east and north-east is taken for south-west here; a case in a new direction
        // needs this line and the next extended.
        const int j = c.code == key::kCompassE ? 2 : c.code == key::kCompassNE ? 1 : 5;
        const int nx = 4 + (j == 5 ? -1 : 1), ny = 4 + (j == 2 ? 0 : j == 1 ? -1 : 1);
        ProvinceRecord& n = prov(nx, ny);
        n.terrain = static_cast<std::int8_t>(c.terrain);
        n.river = c.river;
        n.province_flags = c.flags;
        view.compass_key();
        view.direction_key(c.code);
        EXPECT_EQ(view.trace_cost(), c.cost) << c.what;
        EXPECT_EQ(view.route(), std::string(1, static_cast<char>('1' + j))) << c.what;
        EXPECT_EQ(cursor_x(), nx) << c.what;
        n = blank_province();
    }
}

TEST_F(CompassTest, TraceLineShowsStartRouteAndCost) {
    prov(5, 4).terrain = 0;
    prov(6, 4).terrain = 0;
    view.compass_key();
    EXPECT_EQ(row_text(19).substr(2, 12), "From 5,5 -> ");
    EXPECT_EQ(row_text(19).substr(42, 5), "  0.0");
    view.direction_key(key::kCompassE);
    view.direction_key(key::kCompassE);
    EXPECT_EQ(row_text(19).substr(2, 14), "From 5,5 -> 33");
    // The cost is kept in tenths: two steps of 50 make 100, shown as 10.0.
    EXPECT_EQ(row_text(19).substr(42, 5), " 10.0");
    for (int c : ink(19, 2, 46)) ASSERT_EQ(c, 1);
}

// A route holds 23 steps. The 24th moves the cursor to column 24 but leaves the trace point at 23
// and adds no cost, so the total stays 23 * 30 = 690.
TEST_F(CompassTest, TheTwentyFourthStepIsIgnoredButTheCursorStillMoves) {
    for (int x = 0; x < 30; ++x) prov(x, 4).terrain = 12;  // sea, cost 6
    set_cursor(0, 4, cursor_px(), cursor_py());
    view.draw_map();
    view.compass_key();
    for (int i = 0; i < 24; ++i) view.direction_key(key::kCompassE);
    EXPECT_EQ(view.route(), std::string(23, '3'));
    EXPECT_EQ(view.trace_cost(), 23 * 30);
    EXPECT_EQ(view.trace_x(), 23);
    EXPECT_EQ(cursor_x(), 24);
    // Back to the end of the route, then on: the route stays full.
    view.compass_key();
    EXPECT_EQ(cursor_x(), 23);
    view.direction_key(key::kCompassE);
    EXPECT_EQ(view.route().size(), 23u);
}

TEST_F(CompassTest, StepsBeyondTheEdgeAndStepsAwayFromTheTracePointAreIgnored) {
    set_cursor(0, 0, cursor_px(), cursor_py());
    view.draw_map();
    view.compass_key();
    view.direction_key(key::kCompassNW);
    EXPECT_EQ(view.route(), "");
    EXPECT_EQ(cursor_x(), 0);
    // The mouse moves the cursor away: steps from there are not traced.
    view.move_cursor(3, 3);
    view.direction_key(key::kCompassE);
    EXPECT_EQ(view.route(), "");
    EXPECT_EQ(cursor_x(), 4);
}

// What the compass key does depends on the cursor: away from the trace point it brings the cursor
// back, and on the trace point it zeroes the pixel position so that the next draw centres the
// view. Neither press changes the route.
TEST_F(CompassTest, CompassKeyReturnsToTheTracePointThenRecentresThere) {
    view.compass_key();
    view.direction_key(key::kCompassS);
    EXPECT_EQ(view.trace_y(), 5);
    view.move_cursor(2, 1);  // as a mouse click would
    hooks.clear();
    view.compass_key();
    EXPECT_EQ(cursor_x(), 4);
    EXPECT_EQ(cursor_y(), 5);
    EXPECT_TRUE(view.tracing());
    hooks.clear();
    view.compass_key();
    EXPECT_EQ(cursor_px(), 0);
    EXPECT_EQ(cursor_py(), 0);
    EXPECT_TRUE(hooks.map);
    EXPECT_EQ(view.route(), "5");
}

TEST_F(CompassTest, NumLockShowsAndClearsTheIndicatorAndEndsTheTrace) {
    EXPECT_TRUE(view.compass_active());
    EXPECT_EQ(trimmed(row_text(19).substr(2)), "            Keypad compass active");
    // The 12 blanks after column 2 put the 21 characters of the text in columns 14 to 34.
    for (int c : ink(19, 14, 34)) ASSERT_EQ(c, 11);
    view.compass_key();
    EXPECT_TRUE(view.tracing());
    view.compass_state(CompassEvent::NumLockOn);
    EXPECT_FALSE(view.compass_active());
    EXPECT_FALSE(view.tracing());
    EXPECT_EQ(trimmed(row_text(19)), "");

    // While a command runs, changes are noted but not drawn.
    view.compass_state(CompassEvent::Suspend);
    view.compass_state(CompassEvent::NumLockOff);
    EXPECT_TRUE(view.compass_active());
    EXPECT_EQ(trimmed(row_text(19)), "");
    view.compass_state(CompassEvent::Resume);
    EXPECT_EQ(trimmed(row_text(19)), "");
    // A full redraw shows the present state without ending a trace.
    view.compass_key();
    view.compass_state(CompassEvent::Redraw);
    EXPECT_TRUE(view.tracing());
    EXPECT_EQ(trimmed(row_text(19).substr(2)), "            Keypad compass active");
}

// Replaces the number prompt with a function that logs each question and takes the next value from
// answers. An empty queue answers 0, which cancels, so an unexpected question ends the command
// instead of waiting for input.
class GotoTest : public MapTest {
protected:
    void SetUp() override {
        new_world(40, 30);
        set_cursor(7, 8);
        view.draw_map();
        view.set_ask_number([this](int col, int row, std::string_view label, int, int min, int max) {
            asked.push_back({col, row, std::string(label), min, max});
            const int v = answers.empty() ? 0 : answers.front();
            if (!answers.empty()) answers.pop_front();
            return v;
        });
        hooks.clear();
    }
    struct Asked {
        int col, row;
        std::string label;
        int min, max;
    };
    std::deque<int> answers;
    std::vector<Asked> asked;
};

TEST_F(GotoTest, ColumnZeroCancelsWithoutAskingTheRow) {
    const int px = cursor_px();
    answers = {0};
    view.goto_command();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].label, strings.get_string(45));
    EXPECT_EQ(asked[0].col, 2);
    EXPECT_EQ(asked[0].row, 21);
    EXPECT_EQ(asked[0].max, 40);
    EXPECT_EQ(cursor_x(), 7);
    EXPECT_EQ(cursor_y(), 8);
    EXPECT_EQ(cursor_px(), px);
    EXPECT_FALSE(hooks.map || hooks.panel);
}

TEST_F(GotoTest, RowZeroCancelsToo) {
    answers = {3, 0};
    view.goto_command();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].label, strings.get_string(46));
    EXPECT_EQ(asked[1].max, 30);
    EXPECT_EQ(cursor_x(), 7);
    EXPECT_FALSE(hooks.map);
}

// Answers count from 1, so 40 and 1 become column 39 and row 0. Centring puts the cursor in window
// cell 6,6, which gives first column 39 - 6 = 33 and first row 0 - 6 = -6, beyond the map's edge.
TEST_F(GotoTest, BothGivenPutTheCursorThereAndRecentre) {
    answers = {40, 1};
    view.goto_command();
    EXPECT_EQ(cursor_x(), 39);
    EXPECT_EQ(cursor_y(), 0);
    EXPECT_EQ(cursor_px(), 0);
    EXPECT_EQ(cursor_py(), 0);
    EXPECT_TRUE(hooks.map);
    EXPECT_TRUE(hooks.panel);
    view.draw_map();
    EXPECT_EQ(view.first_column(), 33);
    EXPECT_EQ(view.first_row(), -6);
}

}  // namespace
}  // namespace kv::test
