/*
 * Checks how raw keys and mouse events become the codes that Input returns, how two presses are
 * judged a double click and how click regions are searched. Most tests queue keys, clicks, waits
 * and actions on a scripted host and then read them back, so the queue order is the order in which
 * things happen. Events that should stay silent are followed by an ordinary character: if that
 * comes back next, nothing else was produced.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/keys.h"
#include "tests/ui/ui_fixture.h"

namespace kv {
namespace {

using test::TimedHost;

// Members are initialised in declaration order and the later ones take references to the earlier
// ones, so host must stay before mouse and mouse before input.
struct Rig {
    explicit Rig(bool numlock = true) : host(opts(numlock)) { mouse.mouse_start(); }
    static HeadlessOptions opts(bool numlock) {
        HeadlessOptions o;
        o.numlock = numlock;
        return o;
    }
    TimedHost host;
    Mouse mouse{host};
    Input input{host, mouse};
};

// ------------------------------------------------------------ translation

TEST(TranslateKey, NavigationKeysInBothNumLockColumns) {
    using keys::word;
    struct Case {
        std::uint8_t scan;
        int on, off;
    };
    // The two numbers are the results with NumLock on and off, and 0 means the key is ignored. Up
    // gives 1 or 21, PgUp gives nothing or 22, and F1 gives 11 either way.
    const Case cases[] = {
        {keys::kScanUp, 1, 21},    {keys::kScanDown, 2, 15},  {keys::kScanLeft, 3, 17},
        {keys::kScanRight, 4, 19}, {keys::kScanHome, 5, 20},  {keys::kScanEnd, 6, 14},
        {keys::kScanPgUp, 0, 22},  {keys::kScanPgDn, 0, 16},  {keys::kScanIns, 0, 18},
        {keys::kScanF1, 11, 11},   {keys::kScanDel, 0, 0},    {0x3C /* F2 */, 0, 0},
        {keys::kScanCentre, 0, 0}, {0x10 /* Alt+Q */, 0, 0},
    };
    for (const Case& c : cases) {
        // Keypad keys without NumLock give a character byte of 0, grey keys
        // 0xE0; both translate the same way.
        for (const std::uint8_t ch : {std::uint8_t{0}, keys::kGrey}) {
            EXPECT_EQ(Input::translate_key(word(ch, c.scan), true), c.on) << std::hex << int(c.scan);
            EXPECT_EQ(Input::translate_key(word(ch, c.scan), false), c.off) << std::hex << int(c.scan);
        }
    }
}

TEST(TranslateKey, CharactersAreThemselves) {
    for (const bool nl : {true, false}) {
        EXPECT_EQ(Input::translate_key(keys::word_for_char('a'), nl), 'a');
        EXPECT_EQ(Input::translate_key(keys::word_for_char('8'), nl), '8');
        EXPECT_EQ(Input::translate_key(keys::word_for_char('\r'), nl), 13);
        EXPECT_EQ(Input::translate_key(keys::word_for_char(8), nl), 8);
        EXPECT_EQ(Input::translate_key(keys::word_for_char(27), nl), 27);
        // A character byte with a cursor key's scan code is still the character.
        EXPECT_EQ(Input::translate_key(keys::word('8', keys::kScanUp), nl), '8');
    }
}

// ------------------------------------------------------------ keyboard

TEST(ReadEvent, GreyUpAndKeypadEightFollowNumLock) {
    {
        Rig r(true);
        r.host.push_key_name("Up");
        r.host.push_key_name("KP8");
        EXPECT_EQ(r.input.read_event(), key::kUp);
        EXPECT_EQ(r.input.read_event(), '8');
    }
    {
        Rig r(false);
        r.host.push_key_name("Up");
        r.host.push_key_name("KP8");
        EXPECT_EQ(r.input.read_event(), key::kCompassN);
        EXPECT_EQ(r.input.read_event(), key::kCompassN);
    }
}

// One call has to loop past five keys that translate to 0. ASSERT_TRUE is there because a key that
// was never queued would prove nothing.
TEST(ReadEvent, IgnoredKeysAreConsumedSilently) {
    Rig r(true);
    for (const char* k : {"PgUp", "PgDn", "Ins", "Del", "F2"}) ASSERT_TRUE(r.host.push_key_name(k));
    r.host.push_text("x");
    EXPECT_EQ(r.input.read_event(), 'x');
}

// NumLock is looked at again as the script advances, so the same Up key changes its code halfway.
// Three reads give only two notifications, one for each change of state.
TEST(ReadEvent, NumLockChangesNotifyAndSwitchTheColumn) {
    Rig r(true);
    std::vector<bool> seen;
    r.input.set_numlock_notify([&](bool on) { seen.push_back(on); });
    r.host.push_key_name("Up");
    r.host.push_numlock(false);
    r.host.push_key_name("Up");
    r.host.push_key_name("PgUp");
    EXPECT_EQ(r.input.read_event(), key::kUp);  // the first poll sees NumLock on (last seen: off)
    EXPECT_EQ(r.input.read_event(), key::kCompassN);
    EXPECT_EQ(r.input.read_event(), key::kCompassNE);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// NumLock is off, yet Up gives kUp as in the NumLock-on column. PgUp is ignored in that column, so
// the second read already returns End.
TEST(ReadEvent, ImporterIgnoresNumLock) {
    Rig r(false);
    int notified = 0;
    r.input.set_importer_mode(true);
    r.input.set_numlock_notify([&](bool) { ++notified; });
    r.host.push_key_name("Up");
    r.host.push_key_name("PgUp");
    r.host.push_key_name("End");
    EXPECT_EQ(r.input.read_event(), key::kUp);
    EXPECT_EQ(r.input.read_event(), key::kEnd);
    EXPECT_EQ(notified, 0);
}

TEST(ReadEvent, CloseRequestCallsTheHandler) {
    Rig r;
    int closes = 0;
    r.input.set_close_handler([&] { ++closes; });
    r.host.push_close();
    r.host.push_text("q");
    EXPECT_EQ(r.input.read_event(), 'q');
    EXPECT_EQ(closes, 1);
}

// ------------------------------------------------------------ mouse

TEST(ReadEvent, RightPressIsEscOncePerPress) {
    Rig r;
    r.host.push_click(10, 10, true);
    r.host.push_click(10, 10, true);
    r.host.push_text("x");
    EXPECT_EQ(r.input.read_event(), key::kEsc);
    EXPECT_EQ(r.input.read_event(), key::kEsc);
    EXPECT_EQ(r.input.read_event(), 'x');
}

// The right button held over several host waits.
void script_right_hold(TimedHost& host) {
    // No click is queued here. Only the held flag changes, so Esc has to come from the button
    // state seen during the waits.
    host.push_action([&host] { host.right_held = true; });
    host.push_wait(10);
    host.push_wait(10);
    host.push_wait(10);
    host.push_action([&host] { host.right_held = false; });
    host.push_text("x");
}

TEST(ReadEvent, HeldRightButtonGivesOneEsc) {
    Rig r;
    script_right_hold(r.host);
    EXPECT_EQ(r.input.read_event(), key::kEsc);
    EXPECT_EQ(r.input.read_event(), 'x');
}

// The exact number of Escs is left open, but at least two must precede the x. The limit of ten
// reads keeps an endless run of Escs from hanging the test.
TEST(ReadEvent, ImporterRepeatsEscWhileRightButtonHeld) {
    Rig r;
    r.input.set_importer_mode(true);
    script_right_hold(r.host);
    std::vector<int> got;
    for (int i = 0; i < 10; ++i) {
        const int c = r.input.read_event();
        got.push_back(c);
        if (c == 'x') break;
    }
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.back(), 'x');
    for (std::size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], key::kEsc);
}

// button_state is 0 before the first press, 1 while the button is down and 2 once it has been
// released.
TEST(ReadEvent, HeldLeftButtonGivesOnePressAndButtonState) {
    Rig r;
    EXPECT_EQ(r.input.button_state(), 0);
    r.host.push_click(120, 45);
    r.host.push_hold();
    r.host.push_text("a");
    r.host.push_wait(10);
    r.host.push_click(300, 100);  // releases the held button first
    r.host.push_text("b");
    EXPECT_EQ(r.input.read_event(), key::kLeftPress);
    EXPECT_EQ(r.input.press_x(), 120);
    EXPECT_EQ(r.input.press_y(), 45);
    EXPECT_EQ(r.input.button_state(), 1);
    EXPECT_EQ(r.input.read_event(), 'a');  // no second press while held
    EXPECT_EQ(r.input.button_state(), 1);
    EXPECT_EQ(r.input.read_event(), key::kLeftPress);
    EXPECT_EQ(r.input.press_x(), 300);
    EXPECT_EQ(r.input.read_event(), 'b');  // the release gave no event
    EXPECT_EQ(r.input.button_state(), 2);
}

TEST(IsDoubleClick, MillisecondFormula) {
    struct Case {
        TimeOfDay first, second;
        bool dbl;
    };
    // The interval must be under 400 ms, with the seconds counted in: 100.900 to 101.200 is 1000 +
    // 200 - 900 = 300 and passes, 100.500 to 101.600 is 1100 and does not.
    const Case cases[] = {
        {{100, 100}, {100, 400}, true},   // 300 ms
        {{100, 100}, {100, 550}, false},  // 450 ms
        {{100, 100}, {100, 499}, true},   // 399 ms
        {{100, 100}, {100, 500}, false},  // 400 ms
        {{100, 900}, {101, 200}, true},   // 300 ms across one second boundary
        {{100, 100}, {102, 400}, false},  // "300 ms" two seconds on
        {{100, 900}, {102, 100}, false},  // 1200 ms, the millisecond rule alone would say 200
        {{100, 500}, {101, 600}, false},  // 1100 ms
    };
    for (const Case& c : cases) {
        Rig r;
        r.host.press_times = {c.first, c.second};
        r.host.push_click(5, 5);
        r.host.push_click(5, 5);
        EXPECT_EQ(r.input.read_event(), key::kLeftPress);
        EXPECT_EQ(r.input.read_event(), key::kLeftPress);
        EXPECT_EQ(r.input.is_double_click(), c.dbl) << c.first.seconds << "." << c.first.millis << " -> "
                                                    << c.second.seconds << "." << c.second.millis;
    }
}

TEST(IsDoubleClick, HostDoubleClickAndTwoOrdinaryClicks) {
    Rig r;
    // One host double click is read as two left presses. The ordinary click after it is a third
    // press and must not pair with the second.
    r.host.push_dclick(5, 5);
    r.host.push_click(5, 5);
    EXPECT_EQ(r.input.read_event(), key::kLeftPress);
    EXPECT_EQ(r.input.read_event(), key::kLeftPress);
    EXPECT_TRUE(r.input.is_double_click());
    EXPECT_EQ(r.input.read_event(), key::kLeftPress);
    EXPECT_FALSE(r.input.is_double_click());
}

TEST(WaitKeyInSet, UpperCasesLettersAndStopsOnLeftPress) {
    Rig r;
    // x and q are passed over before the carriage return, and z before n. The click ends the last
    // wait although it is not in the set.
    r.host.push_text("xq\ry");
    r.host.push_text("zn");
    r.host.push_click(1, 1);
    EXPECT_EQ(r.input.wait_key_in_set("YN\r"), '\r');
    EXPECT_EQ(r.input.wait_key_in_set("YN\r"), 'Y');
    EXPECT_EQ(r.input.wait_key_in_set("YN\r"), 'N');
    EXPECT_EQ(r.input.wait_key_in_set("YN\r"), key::kLeftPress);
}

// ------------------------------------------------------------ regions

// Puts the press position at (x, y) by a click through the host.
void press_at(Rig& r, int x, int y) {
    r.host.push_click(x, y);
    // Earlier events must have been read already, or this read returns one of them. A failed
    // ASSERT_EQ leaves only this helper, and the calling test goes on.
    ASSERT_EQ(r.input.read_event(), key::kLeftPress);
}

TEST(ClickRegions, TextRegionBoundsInScreenLines) {
    Rig r;
    r.input.add_click_region(cells(kRectCells, 2, 77, 21, 21), 5);
    EXPECT_EQ(test::region_rect(r.input.click_table(), 0), (std::array<int, 5>{0, 16, 623, 171, 178}));
    struct Case {
        int x, y;
        int id;
    };
    for (const Case c : {Case{16, 168, 5}, Case{16, 176, 0}, Case{623, 175, 5}, Case{15, 170, 0},
                         Case{624, 170, 0}, Case{100, 167, 0}}) {
        press_at(r, c.x, c.y);
        EXPECT_EQ(r.input.find_click_region(), c.id) << c.x << "," << c.y;
    }
}

TEST(ClickRegions, OverlapGoesToTheFirstRegistered) {
    Rig r;
    r.input.add_click_region(ScreenRect{0, 100, 200, 53, 103}, 1);  // lines 50-100
    r.input.add_click_region(ScreenRect{0, 150, 250, 83, 133}, 2);  // lines 80-130
    // This point lies in both rectangles, (225, 90) in the second alone, and (175, 101) one line
    // below the first. Clearing the table keeps the press position but leaves nothing to find.
    press_at(r, 175, 90);
    EXPECT_EQ(r.input.find_click_region(), 1);
    press_at(r, 225, 90);
    EXPECT_EQ(r.input.find_click_region(), 2);
    press_at(r, 175, 101);
    EXPECT_EQ(r.input.find_click_region(), 2);
    r.input.clear_click_regions();
    EXPECT_EQ(r.input.find_click_region(), 0);
}

TEST(ClickRegions, TableHoldsFiftyAndIgnoresMore) {
    Rig r;
    // All regions cover the same area, so finding id 1 shows that the extra one did not displace
    // the first.
    for (int i = 1; i <= 51; ++i) r.input.add_click_region(ScreenRect{0, 0, 639, 3, 202}, i);
    EXPECT_EQ(r.input.click_table().count, 50);
    press_at(r, 5, 5);
    EXPECT_EQ(r.input.find_click_region(), 1);
}

TEST(ClickRegions, ClickCellOffsets) {
    Rig r;
    press_at(r, 8 * 49 + 20, 8 * 2 + 17);
    int col = -1, row = -1;
    // The press is at (412, 33), which is cell column 412 / 8 = 51 and row 33 / 8 = 4. Less the
    // rectangle's first column 49 and first row 2, both offsets are 2.
    r.input.click_cell(cells(kRectCells, 49, 77, 2, 19), col, row);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 2);
}

}  // namespace
}  // namespace kv
