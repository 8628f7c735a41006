/*
 * Runs the menu over a nine-entry table, from linking the entries into a tree to choosing commands
 * with scripted keys and clicks. build_menu must come first, since menu_select walks the links,
 * labels and hot keys it fills in. menu_select then reads events until a command, a mouse press or
 * a province key ends it, and the tests compare its result, the pending entry and the prompt. Fake
 * hooks decide whether a database is open and record what the menu passes on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/ui_fixture.h"
#include "ui/menu.h"

namespace kv {
namespace {

using test::UiEnv;

// Each key offered to province_key is recorded, but only 1, 2 and g are reported as having changed
// something. That lets a test tell keys that end menu_select from keys that are merely swallowed.
class FakeHooks : public MenuHooks {
public:
    bool db = false, echo = false, file = false;
    std::vector<char> province_keys;
    int started = 0;
    bool database_open() const override { return db; }
    bool report_echo_on() const override { return echo; }
    bool report_file_open() const override { return file; }
    bool province_key(char k) override {
        province_keys.push_back(k);
        return k == '1' || k == '2' || k == 'g';
    }
    void select_started() override { ++started; }
};

// A small menu:
//   0 root (help 1)
//   1   File, free submenu
//   2     New, free
//   3     Save
//   4   Move, bound to the Up key code
//   5   View submenu
//   6     first "A"
//   7     second "A"
//   8   a leaf whose hot-key string is empty
std::vector<MenuItem> small_table(int root_children = 4) {
    // The command does nothing, because the tests look at pending() to see which entry was chosen.
    // A hot key of 0 is to be filled from the strings by build_menu.
    auto leaf = [](char hot, std::uint16_t flags = 0) {
        MenuItem m;
        m.hot_key = hot;
        m.flags = flags;
        m.command = [] {};
        return m;
    };
    auto sub = [](int children, std::uint16_t flags = 0, std::int16_t help = 0) {
        MenuItem m;
        m.child_count = static_cast<std::int8_t>(children);
        m.flags = flags;
        m.help = help;
        return m;
    };
    // Entries stand in depth-first order and each child count tells how many of the following
    // subtrees belong to the entry. File takes entries 2 and 3, so the root's second child is
    // entry 4. Another root_children value gives a table whose counts do not add up.
    return {sub(root_children, 0, 1), sub(2, kMenuFree), leaf(0, kMenuFree), leaf(0), leaf(key::kUp), sub(2),
            leaf(0), leaf(0), leaf(0)};
}

std::map<int, std::string> menu_texts() {
    // Entry i has its label at 201 + i and its hot key at 253 + i: File is entry 1, with 202 and
    // 254. Entry 4 has Q here but keeps its fixed key code, and of Vx only the V counts. The
    // root's help 1 shows strings 305 and 306.
    return {{15, "ECHO"}, {16, "FILE"},                                                          // indicators
            {201, "Root"}, {202, "File"}, {203, "New"}, {204, "Save"}, {205, "Move"}, {206, "View"},  // labels
            {254, "F"}, {255, "N"}, {256, "S"}, {257, "Q"}, {258, "Vx"}, {259, "A"}, {260, "A"},
            {261, ""},                                                                           // hot keys
            {305, "help one"}, {306, "help two"}};
}

struct MenuEnv {
    // The menu refers to table and hooks, so both are declared before it. After build_menu the
    // entries point at each other inside table, so the vector must not be resized or its entries
    // moved.
    explicit MenuEnv(std::vector<MenuItem> t = small_table(), std::map<int, std::string> texts = menu_texts())
        : env(std::move(texts)), table(std::move(t)) {
        env.start();
        env.display.draw_screen_frame();
        built = menu.build_menu(0, nullptr);
    }
    std::string prompt_row(int line = 0) const { return env.row_text(21 + line).substr(2, 70); }
    UiEnv env;
    std::vector<MenuItem> table;
    FakeHooks hooks;
    Menu menu{table, env.strings, env.display, env.input, hooks};
    int built = 0;
};

std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(BuildMenu, LinksTheTreeAndFillsLabelsAndHotKeys) {
    MenuEnv m;
    const auto& t = m.table;
    EXPECT_EQ(m.built, 9);
    EXPECT_EQ(t[0].parent, nullptr);
    EXPECT_EQ(t[0].first_child, &t[1]);
    EXPECT_EQ(t[1].next, &t[4]);
    EXPECT_EQ(t[4].next, &t[5]);
    EXPECT_EQ(t[5].next, &t[8]);
    EXPECT_EQ(t[8].next, nullptr);
    EXPECT_EQ(t[1].first_child, &t[2]);
    EXPECT_EQ(t[2].next, &t[3]);
    EXPECT_EQ(t[3].next, nullptr);
    EXPECT_EQ(t[6].parent, &t[5]);
    EXPECT_EQ(t[3].parent, &t[1]);
    EXPECT_EQ(t[4].first_child, nullptr);
    EXPECT_STREQ(t[1].label, "File");
    EXPECT_EQ(t[1].hot_key, 'F');
    EXPECT_EQ(t[2].hot_key, 'N');
    EXPECT_EQ(t[4].hot_key, key::kUp);  // a fixed key code is kept
    EXPECT_EQ(t[5].hot_key, 'V');
    EXPECT_EQ(t[8].hot_key, 0);  // an empty string gives no hot key
}

TEST(BuildMenu, ChildCountsThatDoNotAddUpGiveAnotherCount) {
    // Too few children: the build ends early.
    MenuEnv few(small_table(2));
    // The root takes File with its two children and then Move, which makes entries 0-4.
    EXPECT_EQ(few.built, 5);
    // Too many: the build runs past the end without touching memory there.
    MenuEnv many(small_table(6));
    // After the nine real entries the root still wants two children, and these are counted as
    // well: 9 + 2 = 11.
    EXPECT_EQ(many.built, 11);
    EXPECT_EQ(many.table[8].next, nullptr);
}

TEST(MenuSelect, WithoutDatabaseOnlyFreeEntriesRespond) {
    MenuEnv m;
    // Move (not free), Save inside the free File menu (not free), then New.
    m.env.host.push_key_name("Up");
    m.env.host.push_text("fsn");
    EXPECT_EQ(m.menu.menu_select(), Menu::kCommand);
    EXPECT_EQ(m.menu.pending(), &m.table[2]);
    EXPECT_EQ(m.menu.prompt_line(), "> File ");
    EXPECT_EQ(m.hooks.started, 1);
}

TEST(MenuSelect, WithDatabaseCommandsAndSubmenus) {
    MenuEnv m;
    m.hooks.db = true;
    // Save is not free and responds only because the database is open. The prompt keeps showing
    // File after the return, until the next call resets it to the root.
    m.env.host.push_text("fs");
    m.env.host.push_key_name("Up");
    EXPECT_EQ(m.menu.menu_select(), Menu::kCommand);
    EXPECT_EQ(m.menu.pending(), &m.table[3]);
    EXPECT_EQ(trim(m.prompt_row()), "> File");
    // The next selection starts at the root again.
    EXPECT_EQ(m.menu.menu_select(), Menu::kCommand);
    EXPECT_EQ(m.menu.pending(), &m.table[4]);
    EXPECT_EQ(trim(m.prompt_row()), ">");
}

TEST(MenuSelect, EscReturnsToTheRootAndDoesNothingThere) {
    MenuEnv m;
    m.hooks.db = true;
    m.env.host.push_key_name("Esc");  // at the root: nothing
    m.env.host.push_text("v");
    // Actions placed between keys run while menu_select is still waiting, so the checks see the
    // prompt as the preceding key left it.
    m.env.host.push_action([&] {
        EXPECT_EQ(m.menu.prompt_line(), "> View ");
        EXPECT_EQ(trim(m.prompt_row()), "> View");
    });
    m.env.host.push_key_name("Esc");
    m.env.host.push_action([&] {
        EXPECT_EQ(m.menu.prompt_line(), "> ");
        EXPECT_EQ(trim(m.prompt_row()), ">");
    });
    m.env.host.push_text("a");  // no root entry has A
    m.env.host.push_key_name("Up");
    EXPECT_EQ(m.menu.menu_select(), Menu::kCommand);
    EXPECT_EQ(m.menu.pending(), &m.table[4]);
}

TEST(MenuSelect, HelpShownByQuestionMarkUntilTheNextKey) {
    MenuEnv m;
    // The second question mark must leave the help as it is. Only a different key, here f, removes
    // both lines.
    m.env.host.push_text("??");
    m.env.host.push_action([&] {
        // One column after the end of "> ".
        EXPECT_EQ(trim(m.prompt_row()), "> help one");
        EXPECT_EQ(trim(m.prompt_row(1)), "  help two");
    });
    m.env.host.push_text("f");
    m.env.host.push_action([&] {
        EXPECT_EQ(trim(m.prompt_row()), "> File");
        EXPECT_EQ(trim(m.prompt_row(1)), "");
    });
    m.env.host.push_text("?");  // File has no help
    m.env.host.push_action([&] { EXPECT_EQ(trim(m.prompt_row(1)), ""); });
    m.env.host.push_text("n");
    EXPECT_EQ(m.menu.menu_select(), Menu::kCommand);
    EXPECT_EQ(m.menu.pending(), &m.table[2]);
}

TEST(MenuSelect, DuplicateHotKeysFirstWins) {
    MenuEnv m;
    m.hooks.db = true;
    m.env.host.push_text("va");
    EXPECT_EQ(m.menu.menu_select(), Menu::kCommand);
    EXPECT_EQ(m.menu.pending(), &m.table[6]);
}

TEST(MenuSelect, LeftPressReturnsAtOnce) {
    MenuEnv m;
    m.env.host.push_text("f");
    m.env.host.push_click(200, 60);
    EXPECT_EQ(m.menu.menu_select(), Menu::kMouse);
    EXPECT_EQ(m.env.input.press_x(), 200);
}

TEST(MenuSelect, HeldLeftButtonKeysEditTheProvince) {
    MenuEnv m;
    m.hooks.db = true;
    m.env.host.push_click(100, 50);
    m.env.host.push_hold();
    // The click itself gives kMouse. With the button held and a database open, the keys then go to
    // province_key in the case they were typed: 1 ends the second call, while x and F are passed
    // over until 2 ends the third.
    m.env.host.push_text("1xF2");
    EXPECT_EQ(m.menu.menu_select(), Menu::kMouse);
    EXPECT_EQ(m.menu.menu_select(), Menu::kProvince);
    // "x" and "F" change nothing and are swallowed, not taken by the menu.
    EXPECT_EQ(m.menu.menu_select(), Menu::kProvince);
    EXPECT_EQ(m.hooks.province_keys, (std::vector<char>{'1', 'x', 'F', '2'}));
    EXPECT_EQ(m.menu.prompt_line(), "> ");
    // Once the button is released, keys go to the menu again.
    m.env.host.push_click(5, 5);
    m.env.host.push_text("fs");
    EXPECT_EQ(m.menu.menu_select(), Menu::kMouse);
    EXPECT_EQ(m.menu.menu_select(), Menu::kCommand);
    EXPECT_EQ(m.menu.pending(), &m.table[3]);
    EXPECT_EQ(m.hooks.province_keys.size(), 4u);
}

TEST(MenuSelect, HeldLeftButtonWithoutDatabaseUsesTheMenu) {
    MenuEnv m;
    m.env.host.push_click(100, 50);
    m.env.host.push_hold();
    // The button is held as in the test above, but with no database the keys stay with the menu,
    // and f and n reach the free entry New.
    m.env.host.push_text("fn");
    EXPECT_EQ(m.menu.menu_select(), Menu::kMouse);
    EXPECT_EQ(m.menu.menu_select(), Menu::kCommand);
    EXPECT_TRUE(m.hooks.province_keys.empty());
}

TEST(MenuSelect, ReportIndicators) {
    struct Case {
        bool echo, file;
        std::string row0, row1;
    };
    // The indicators fill the rows from the top, so FILE moves up to the first row when ECHO is
    // not shown.
    const Case cases[] = {
        {true, true, "ECHO", "FILE"},
        {false, true, "FILE", ""},
        {true, false, "ECHO", ""},
    };
    for (const Case& c : cases) {
        MenuEnv m;
        m.hooks.echo = c.echo;
        m.hooks.file = c.file;
        m.env.host.push_action([&] {
            EXPECT_EQ(trim(m.env.row_text(21).substr(72, 6)), c.row0);
            EXPECT_EQ(trim(m.env.row_text(22).substr(72, 6)), c.row1);
        });
        m.env.host.push_text("fn");
        EXPECT_EQ(m.menu.menu_select(), Menu::kCommand);
    }
}

TEST(MenuSelect, LongLabelsAreCutToThePromptBuffer) {
    auto texts = menu_texts();
    texts[202] = std::string(70, 'L');
    texts[305] = std::string(90, 'H');
    MenuEnv m(small_table(), texts);
    m.env.host.push_text("?");
    m.env.host.push_action([&] {
        // The help line ends at the prompt area's last column.
        EXPECT_EQ(m.env.row_text(21).substr(4, 74), std::string(74, 'H'));
        // The help text starts at column 4 after the prompt, and 74 characters take it to column
        // 77. The other 16 of the 90 are dropped.
        EXPECT_EQ(m.env.row_text(21)[78], ' ');
    });
    m.env.host.push_text("f");
    // Uncut, the prompt would be 73 characters long: the leading "> ", 70 letters and a space.
    m.env.host.push_action([&] { EXPECT_EQ(m.menu.prompt_line().size(), 59u); });
    m.env.host.push_text("n");
    EXPECT_EQ(m.menu.menu_select(), Menu::kCommand);
}

}  // namespace
}  // namespace kv
