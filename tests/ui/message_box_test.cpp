/*
 * Checks the warning box, which waits for an answer and returns true to continue or false to quit,
 * and the fatal box, which only pauses. Answers are queued on the scripted host before the box is
 * called, because the call does not return until it has one. Layout is checked through the screen
 * text and single pixels.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/ui/ui_fixture.h"
#include "ui/message_box.h"

namespace kv {
namespace {

using test::UiEnv;

std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(WarningBox, SpaceOrLeftPressContinuesEscQuits) {
    struct Case {
        const char* what;
        bool cont;
    };
    for (const Case c : {Case{"space", true}, Case{"esc", false}, Case{"click", true}, Case{"right", false}}) {
        UiEnv env;
        env.start();
        env.display.draw_screen_frame();
        env.host.push_text("xy\r");  // keys outside the set are passed over
        const std::string w = c.what;
        if (w == "click")
            env.host.push_click(300, 90);
        else if (w == "right")
            env.host.push_click(300, 90, true);
        else
            env.host.push_key_name(w);
        EXPECT_EQ(MessageBoxUi::warning_box(env.display, env.input, "disk full", false), c.cont) << w;
    }
}

TEST(WarningBox, LayoutAndColours) {
    UiEnv env;
    env.start();
    env.host.push_text(" ");
    EXPECT_TRUE(MessageBoxUi::warning_box(env.display, env.input, "disk full", false));
    EXPECT_EQ(trim(env.row_text(9).substr(13, 58)), "WARNING: disk full");
    EXPECT_EQ(env.row_text(10).substr(13, 11), "Esc to quit");
    EXPECT_EQ(env.row_text(10).substr(50, 17), "space to continue");
    // Text in colour 1 on the box colour 10.
    std::set<int> colours;
    for (int y = 72; y < 80; ++y)
        for (int x = 104; x < 112; ++x) colours.insert(env.fb().pixel(x, y));
    EXPECT_EQ(colours, (std::set<int>{1, 10}));
    EXPECT_EQ(env.display.window().fg, 1);
    EXPECT_EQ(env.display.window().bg, 0);
}

TEST(WarningBox, ImporterColoursAreResetAfterTheAnswer) {
    UiEnv env;
    env.start(true);
    env.host.push_text(" ");
    EXPECT_TRUE(MessageBoxUi::warning_box(env.display, env.input, "x", true));
    EXPECT_EQ(env.display.window().fg, 1);
    EXPECT_EQ(env.display.window().bg, 3);
}

TEST(WarningBox, LongMessageIsCutAtTheBoxEdge) {
    UiEnv env;
    env.start();
    // A screen cleared to 0 makes stray drawing right of the box visible. The text area is columns
    // 13-70, 58 in all: 9 for the label and 49 for the message.
    env.display.fb().clear(0);
    env.host.push_text(" ");
    const std::string msg(200, 'Z');
    EXPECT_TRUE(MessageBoxUi::warning_box(env.display, env.input, msg, false));
    const std::string row = env.row_text(9);
    EXPECT_EQ(row.substr(13, 9), "WARNING: ");
    EXPECT_EQ(row.substr(22, 49), std::string(49, 'Z'));  // up to column 70
    EXPECT_EQ(row.substr(71).find('Z'), std::string::npos);
    // Nothing was drawn right of the box.
    for (int y = 72; y < 80; ++y)
        for (int x = 580; x < 640; ++x) ASSERT_EQ(env.fb().pixel(x, y), 0);
}

TEST(FatalBox, ShowsLabelAndMessageAndPausesWithoutReadingKeys) {
    UiEnv env;
    env.start();
    env.host.push_text("   ");
    // The pause is measured as a difference on the host's clock, so time used by the start does
    // not count. The three queued spaces must still be there afterwards.
    const std::int64_t t0 = env.host.elapsed_ms();
    MessageBoxUi::fatal_box(env.display, env.host, "ERR: ", "tree broken");
    EXPECT_EQ(env.host.elapsed_ms() - t0, 2000);
    EXPECT_EQ(env.host.steps_left(), 3u);
    EXPECT_EQ(trim(env.row_text(9).substr(13, 58)), "ERR: tree broken");
}

}  // namespace
}  // namespace kv
