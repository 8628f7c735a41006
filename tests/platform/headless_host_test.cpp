/*
 * Drives a HeadlessHost from a queued script and checks what a polling program gets back. The push
 * calls queue input, idle_wait moves the script on, and the read calls show the result. The script
 * and the reads depend on each other: a delivered key or mouse press holds the script back until
 * the program reads it, or for a key until a stall limit is reached. Time is simulated, so the
 * clock values can be compared exactly. Once the script is used up, the next idle_wait throws
 * HostEnded, which several tests use as their loop exit.
 */
#include "platform/headless_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

// What a polling program sees: one idle_wait, then a look at every input.
struct Poll {
    std::vector<std::uint16_t> keys;
    MouseState mouse;
    bool numlock = false;
};

// Waits first, because queued input becomes visible only through idle_wait. It then drains the
// keys and looks at the mouse, so nothing delivered in this poll holds back the next one.
// HostEnded passes through to the caller.
Poll poll_once(HeadlessHost& host) {
    host.idle_wait();
    Poll p;
    p.numlock = host.numlock();
    while (host.key_waiting()) p.keys.push_back(host.read_key());
    p.mouse = host.mouse_state();
    return p;
}

// Widens to 64 bits before multiplying, so the sum is formed in std::int64_t. The starting time of
// ten hours comes out as 36000000.
std::int64_t now_ms(HeadlessHost& host) {
    const TimeOfDay t = host.time_of_day();
    return std::int64_t{t.seconds} * 1000 + t.millis;
}

// The high byte of a key word is the scan code and the low byte the character. KP8 is 0x4838 with
// NumLock on (0x38 is '8') and 0x4800 with it off, while the separate Up key gives 0x48E0 either
// way. Letter case matters for "a" and "A", but "Enter" and "enter" give the same word.
TEST(HeadlessHost, KeyNamesGivePcKeyWords) {
    struct Case {
        const char* name;
        std::uint16_t numlock_on;
        std::uint16_t numlock_off;
    };
    const Case cases[] = {
        {"Up", 0x48E0, 0x48E0},      {"Down", 0x50E0, 0x50E0},   {"Left", 0x4BE0, 0x4BE0},
        {"Right", 0x4DE0, 0x4DE0},   {"Home", 0x47E0, 0x47E0},   {"End", 0x4FE0, 0x4FE0},
        {"PgUp", 0x49E0, 0x49E0},    {"PgDn", 0x51E0, 0x51E0},   {"Ins", 0x52E0, 0x52E0},
        {"Del", 0x53E0, 0x53E0},     {"F1", 0x3B00, 0x3B00},     {"F10", 0x4400, 0x4400},
        {"Enter", 0x1C0D, 0x1C0D},   {"Esc", 0x011B, 0x011B},    {"Backspace", 0x0E08, 0x0E08},
        {"Tab", 0x0F09, 0x0F09},     {"space", 0x3920, 0x3920},  {"a", 0x1E61, 0x1E61},
        {"A", 0x1E41, 0x1E41},       {"1", 0x0231, 0x0231},      {"?", 0x353F, 0x353F},
        {"KP8", 0x4838, 0x4800},     {"KP2", 0x5032, 0x5000},    {"KP4", 0x4B34, 0x4B00},
        {"KP6", 0x4D36, 0x4D00},     {"KP7", 0x4737, 0x4700},    {"KP1", 0x4F31, 0x4F00},
        {"KP9", 0x4939, 0x4900},     {"KP3", 0x5133, 0x5100},    {"KP0", 0x5230, 0x5200},
        {"KP5", 0x4C35, 0x4C00},     {"enter", 0x1C0D, 0x1C0D},
    };
    for (const bool on : {true, false}) {
        HeadlessOptions opt;
        opt.numlock = on;
        HeadlessHost host(opt);
        // The whole table is queued before the first poll, so the loop below also proves that keys
        // arrive in order and one per poll.
        for (const Case& c : cases) ASSERT_TRUE(host.push_key_name(c.name)) << c.name;
        for (const Case& c : cases) {
            const Poll p = poll_once(host);
            EXPECT_EQ(p.numlock, on);
            ASSERT_EQ(p.keys.size(), 1U) << c.name;
            EXPECT_EQ(p.keys[0], on ? c.numlock_on : c.numlock_off) << c.name << " numlock " << on;
        }
        EXPECT_THROW(host.idle_wait(), HostEnded);
    }
}

TEST(HeadlessHost, UnknownKeyNamesAreRefused) {
    HeadlessHost host;
    for (const char* name : {"", "Foo", "KP10", "KP", "F0", "F13", "F01", "\x01", "Up2"})
        EXPECT_FALSE(host.push_key_name(name)) << name;
    // A refused name must leave nothing in the script, or a typing error would still use up a
    // step.
    EXPECT_EQ(host.steps_left(), 0U);
}

// The same name is queued on both sides of the NumLock change and yields 0x4838, then 0x4800. The
// word is therefore chosen when the key is delivered, not when it is pushed. The change itself
// takes one poll, which brings no key.
TEST(HeadlessHost, KeypadFollowsNumLockAtDelivery) {
    HeadlessHost host;
    EXPECT_TRUE(host.numlock());
    host.push_key_name("KP8");
    host.push_numlock(false);
    host.push_key_name("KP8");
    host.push_key_name("Up");
    EXPECT_EQ(poll_once(host).keys, std::vector<std::uint16_t>{0x4838});
    const Poll p = poll_once(host);
    EXPECT_FALSE(p.numlock);
    EXPECT_TRUE(p.keys.empty());
    EXPECT_EQ(poll_once(host).keys, std::vector<std::uint16_t>{0x4800});
    EXPECT_EQ(poll_once(host).keys, std::vector<std::uint16_t>{0x48E0});
}

// The newline arrives as the Enter word 0x1C0D. The other characters carry their ASCII code in the
// low byte, such as 0x2348 for 'H' (0x48).
TEST(HeadlessHost, TextIsOneKeyPerCharacter) {
    HeadlessHost host;
    host.push_text("Hi 7\n");
    std::vector<std::uint16_t> got;
    for (int i = 0; i < 5; ++i) {
        const Poll p = poll_once(host);
        got.insert(got.end(), p.keys.begin(), p.keys.end());
    }
    EXPECT_EQ(got, (std::vector<std::uint16_t>{0x2348, 0x1769, 0x3920, 0x0837, 0x1C0D}));
}

// A click takes two idle waits, one for the press and one for the release. Looking again without
// waiting does not release the button, and the position stays at 100 after the release. The third
// argument selects the right button, reported as 2 instead of 1.
TEST(HeadlessHost, ClickIsSeenUntilTheNextIdleWait) {
    HeadlessHost host;
    EXPECT_EQ(host.mouse_reset(), 2);
    host.push_click(100, 50);
    host.push_click(7, 8, true);
    host.idle_wait();
    MouseState m = host.mouse_state();
    EXPECT_EQ(m.buttons, 1);
    EXPECT_EQ(m.x, 100);
    EXPECT_EQ(m.y, 50);
    EXPECT_EQ(host.mouse_state().buttons, 1);  // polled again: still down
    host.idle_wait();
    m = host.mouse_state();
    EXPECT_EQ(m.buttons, 0);
    EXPECT_EQ(m.x, 100);
    host.idle_wait();
    EXPECT_EQ(host.mouse_state().buttons, 2);
    host.idle_wait();
    EXPECT_EQ(host.mouse_state().buttons, 0);
    EXPECT_THROW(host.idle_wait(), HostEnded);
}

// The release is held back until mouse_state has seen the press, so a program that waits several
// times between looks does not lose a click. After that one look, the next idle_wait releases the
// button.
TEST(HeadlessHost, PressWaitsForTheProgramToLook) {
    HeadlessHost host;
    host.push_click(10, 10);
    host.idle_wait();
    for (int i = 0; i < 5; ++i) host.idle_wait();  // the program has not polled the mouse yet
    EXPECT_EQ(host.mouse_state().buttons, 1);
    host.idle_wait();
    EXPECT_EQ(host.mouse_state().buttons, 0);
}

// A press comes 500 ms after the previous input and its release adds no time, which puts the first
// three presses at 500, 1000 and 1500 ms. The second press of the double click follows after 100
// ms, at 1600.
TEST(HeadlessHost, ClockAdvancesPerStep) {
    HeadlessHost host;
    EXPECT_EQ(now_ms(host), 10LL * 3600 * 1000);
    EXPECT_EQ(host.calendar_time(), HeadlessHost::kStartCalendar);
    host.push_click(1, 1);
    host.push_click(2, 2);
    host.push_dclick(3, 3);
    host.push_wait(1234);
    host.push_key_name("x");

    std::vector<std::int64_t> presses;
    std::uint8_t last = 0;
    std::int64_t before_wait = 0;
    for (;;) {
        try {
            host.idle_wait();
        } catch (const HostEnded&) {
            break;
        }
        const MouseState m = host.mouse_state();
        // Counts a press only on the change from up to down, so a button seen down in two polls in
        // a row would not be counted twice.
        if (m.buttons == 1 && last == 0) presses.push_back(now_ms(host));
        last = m.buttons;
        // Four presses are required because x is already 3 at the release between the two halves
        // of the double click. The test for zero keeps the first matching time, so later polls
        // cannot overwrite it.
        if (m.x == 3 && m.buttons == 0 && before_wait == 0 && presses.size() == 4) before_wait = now_ms(host);
        while (host.key_waiting()) {
            host.read_key();
            // The queued wait is added to the key's own 500 ms: 1600 + 1234 + 500 puts the key at
            // 3334 ms after the start.
            EXPECT_EQ(now_ms(host), before_wait + 1234 + 500);
        }
    }
    const std::int64_t t0 = 10LL * 3600 * 1000;
    EXPECT_EQ(presses, (std::vector<std::int64_t>{t0 + 500, t0 + 1000, t0 + 1500, t0 + 1600}));
    EXPECT_EQ(before_wait, t0 + 1600);
    host.sleep_ms(2500);
    EXPECT_EQ(host.elapsed_ms(), 1600 + 1234 + 500 + 2500);
    // The calendar counts whole seconds: 5834 ms have passed, which adds 5.
    EXPECT_EQ(host.calendar_time(), HeadlessHost::kStartCalendar + 5);
}

// The hold withholds the release of the click queued before it and takes no poll of its own. The
// second click must then release the button before it can press again, so it takes three polls
// instead of two and the script six in all.
TEST(HeadlessHost, HoldKeepsTheButtonDownUntilTheNextClick) {
    HeadlessHost host;
    host.push_click(20, 30);
    host.push_hold();
    host.push_key_name("x");
    host.push_move(40, 50);
    host.push_click(60, 70);
    std::vector<int> buttons;
    for (;;) {
        try {
            host.idle_wait();
        } catch (const HostEnded&) {
            break;
        }
        while (host.key_waiting()) host.read_key();
        buttons.push_back(host.mouse_state().buttons);
    }
    // press, key, drag, release before the new click, press, release
    EXPECT_EQ(buttons, (std::vector<int>{1, 1, 1, 0, 1, 0}));
}

// The action runs inside the idle_wait that delivers the following key, so it uses neither a poll
// nor time. Two keys at 500 ms give 1000 ms, and the extra wait on the unread 'a' adds nothing.
TEST(HeadlessHost, ActionsRunInTurnWithoutCostingInput) {
    HeadlessHost host;
    std::vector<std::string> log;
    host.push_key_name("a");
    host.push_action([&] { log.push_back("action"); });
    host.push_key_name("b");
    host.idle_wait();
    EXPECT_TRUE(log.empty());
    host.idle_wait();  // 'a' not read yet: nothing moves on
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(host.read_key(), 0x1E61);
    host.idle_wait();
    EXPECT_EQ(log.size(), 1U);
    EXPECT_EQ(host.read_key(), 0x3062);
    EXPECT_EQ(host.elapsed_ms(), 1000);
    EXPECT_THROW(host.idle_wait(), HostEnded);
}

// A program that never reads the keyboard must not block the script for good. After kStallLimit
// further waits the second key is delivered too, and the unread first key is kept ahead of it.
TEST(HeadlessHost, UnreadKeyIsGivenUpAfterTheStallLimit) {
    HeadlessHost host;
    host.push_key_name("a");
    host.push_key_name("b");
    host.idle_wait();
    for (int i = 0; i < HeadlessHost::kStallLimit; ++i) host.idle_wait();
    EXPECT_EQ(host.read_key(), 0x1E61);  // both keys wait in the keyboard buffer
    EXPECT_EQ(host.read_key(), 0x3062);
    EXPECT_FALSE(host.key_waiting());
}

// The request shows up only after an idle_wait, and taking it clears it.
TEST(HeadlessHost, CloseRequestIsTakenOnce) {
    HeadlessHost host;
    host.push_close();
    EXPECT_FALSE(host.take_close_request());
    host.idle_wait();
    EXPECT_TRUE(host.take_close_request());
    EXPECT_FALSE(host.take_close_request());
}

TEST(HeadlessHost, PrinterAndVideo) {
    HeadlessHost host;
    EXPECT_EQ(host.printer_putc('H'), printer_status::kSelected | printer_status::kNotBusy);
    host.printer_putc('\n');
    host.set_printer_available(false);
    EXPECT_EQ(host.printer_putc('x'), printer_status::kIoError | printer_status::kSelected);
    // The 'x' sent while the printer was unavailable is not recorded.
    EXPECT_EQ(host.printed(), "H\n");

    EXPECT_EQ(host.frame(), nullptr);
    EXPECT_EQ(host.screen_text(), "");
    {
        // The inner scope destroys the framebuffer before the checks that follow it, so those
        // cannot be reading the program's own object.
        Framebuffer fb;
        ASSERT_TRUE(host.set_video(fb, "karvel"));
        EXPECT_EQ(host.frame(), &fb);
        EXPECT_EQ(host.title(), "karvel");
        fb.set_pixel(1, 2, 3);
        host.restore_video();
    }
    ASSERT_NE(host.frame(), nullptr);  // a copy outlives the program's framebuffer
    EXPECT_EQ(host.frame()->pixel(1, 2), 3);
    // 25 rows of 80 characters, each ended by a newline, make 2025.
    EXPECT_EQ(host.screen_text().size(), 25U * 81U);

    HeadlessOptions opt;
    opt.video_ok = false;
    opt.mouse_buttons = 0;
    HeadlessHost dark(opt);
    Framebuffer fb;
    EXPECT_FALSE(dark.set_video(fb, "tarnip"));
    EXPECT_EQ(dark.mouse_reset(), 0);
}

}  // namespace
}  // namespace kv
