/*
 * Drives the item pick list through opening, paging, number search and closing, with a list of 40
 * items of which 18 show at a time. The tests call the list's methods directly instead of queuing
 * keys, and check both its state and the text drawn on the screen. The list opens only after its
 * mode has been set to ready; otherwise opening and closing raise a fatal error, which arrives
 * here as an exception.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/item_list.h"
#include "tests/ui/ui_fixture.h"
#include "ui/clip.h"
#include "ui/item_pick_list.h"

namespace kv {
namespace {

using test::UiEnv;

// 40 items numbered 101-140, named "item<n>".
struct PickEnv {
    // Strings 542 and 543 are the two fatal messages that the out-of-turn test compares. The item
    // file has to be written before it is loaded.
    PickEnv() : env({{542, "open out of turn"}, {543, "close out of turn"}}) {
        std::string file = "Items of the test\n";
        for (int n = 101; n <= 140; ++n) file += std::to_string(n) + ",item" + std::to_string(n) + "\r\n";
        env.dir.write("items.lst", file);
        items.load_item_list("items.lst");
        env.start();
        env.display.draw_screen_frame();
        env.display.set_text_colours(1, 3);
    }
    // The text of pick list line i (0-17).
    std::string line(int i) const {
        std::string s = env.row_text(3 + i).substr(55, 24);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    UiEnv env;
    ItemList items{env.strings, env.rep};
    ClipWindows clips{env.display, env.input, env.rep};
    ItemPickList pick{env.display, clips, items, env.strings, env.rep};
};

TEST(ItemPickList, OpenShowsEighteenItemsAndCloseRestoresTheScreen) {
    PickEnv p;
    const Framebuffer before = p.env.fb();
    // Printing an empty text moves the text position without drawing, so the earlier copy of the
    // screen still holds for the comparison after closing.
    p.env.display.print_at(5, 22, "");  // the text position to keep
    p.pick.set_mode(ItemPickList::kReady);
    p.pick.open();
    EXPECT_TRUE(p.pick.is_open());
    EXPECT_EQ(p.line(0), "101 item101");
    EXPECT_EQ(p.line(17), "118 item118");
    EXPECT_EQ(p.env.display.window().col, 5);
    EXPECT_EQ(p.env.display.window().row, 22);
    p.pick.close();
    EXPECT_EQ(p.pick.mode(), ItemPickList::kReady);
    for (int y = 7; y < 197; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(p.env.fb().pixel(x, y), before.pixel(x, y)) << x << "," << y;
}

TEST(ItemPickList, MovePagesWithinTheList) {
    PickEnv p;
    p.pick.set_mode(ItemPickList::kReady);
    p.pick.open();
    struct Step {
        int key;
        int top;
    };
    // A page is 18 items. From 36, a further page would be 54 and is limited to index 39; going
    // back gives 21, 3 and then 0 instead of -15. End goes to 40 - 18 = 22, so that the last page
    // is full.
    const Step steps[] = {
        {key::kDown, 18}, {key::kRight, 36}, {key::kDown, 39},  // limited to the last item
        {key::kUp, 21},   {key::kLeft, 3},   {key::kUp, 0},     {key::kEnd, 22},
        {key::kHome, 0},  {'x', 0},
    };
    for (const Step& s : steps) {
        p.pick.move(s.key);
        EXPECT_EQ(p.pick.top(), s.top) << s.key;
        const std::string n = std::to_string(101 + s.top);
        EXPECT_EQ(p.line(0), n + " item" + n);
    }
    p.pick.move(key::kEnd);
    EXPECT_EQ(p.line(17), "140 item140");
    p.pick.close();
}

TEST(ItemPickList, TypedNumberBringsItsItemToTheTop) {
    PickEnv p;
    p.pick.set_mode(ItemPickList::kReady);
    p.pick.open();
    p.pick.digit('1');
    p.pick.digit('1');
    EXPECT_EQ(p.pick.top(), 0);  // 11: below 100, no search
    p.pick.digit('0');
    EXPECT_EQ(p.pick.top(), 0);  // 110 is already shown
    // This leaves 11, and the 3 makes it 113, which is on the page showing 101-118, so the top
    // stays at 0. Later 135 is off that page and moves the top to 135 - 101 = 34.
    p.pick.take_back();
    p.pick.digit('3');
    p.pick.digit('5');  // 1135: no such item
    EXPECT_EQ(p.pick.top(), 0);
    p.pick.take_back();
    EXPECT_EQ(p.pick.typed(), "113");
    p.pick.take_back();
    p.pick.take_back();
    p.pick.digit('3');
    p.pick.digit('5');
    EXPECT_EQ(p.pick.typed(), "135");
    EXPECT_EQ(p.pick.top(), 34);
    EXPECT_EQ(p.line(0), "135 item135");
    // At most five digits are kept.
    for (int i = 0; i < 4; ++i) p.pick.digit('0');
    EXPECT_EQ(p.pick.typed(), "13500");
    // Opening again clears the typed number.
    p.pick.close();
    p.pick.open();
    EXPECT_EQ(p.pick.typed(), "");
    // Only the typed number is cleared; the list opens again at the place where it was closed.
    EXPECT_EQ(p.pick.top(), 34);
    p.pick.close();
}

TEST(ItemPickList, OpenAndCloseOutOfTurnAreFatal) {
    PickEnv p;
    try {
        // FAIL is reached only if nothing was thrown, and it ends the test there.
        p.pick.open();
        FAIL() << "open without an item field";
    } catch (const test::FatalError& f) {
        EXPECT_EQ(f.message, "open out of turn");
    }
    try {
        p.pick.close();
        FAIL() << "close without an item field";
    } catch (const test::FatalError& f) {
        EXPECT_EQ(f.message, "close out of turn");
    }
    // Closing while the field is ready but the list is shut does nothing.
    p.pick.set_mode(ItemPickList::kReady);
    p.pick.close();
    EXPECT_EQ(p.clips.node_count(), 0);
    p.pick.open();
    EXPECT_THROW(p.pick.open(), test::FatalError);
}

}  // namespace
}  // namespace kv
