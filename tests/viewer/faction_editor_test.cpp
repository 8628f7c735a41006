// The faction editor and the view commands through the real viewer on the
// headless host: the demo world opened from the menu, factions viewed,
// created, edited and their members changed, then saved and read back by
// a new start of the program.

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "editor_fixture.h"
#include "world/datestamp.h"

namespace kv::test {
namespace {

constexpr std::int32_t kEditDate = 800000000;  // May '95

// The result the members dialog wrote on a row (at 20 columns, or 6 for
// "OK", left of its right edge).
std::string result_on(const std::string& row_text) {
    std::string s = trimmed(row_text.substr(54));
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

class FactionEditorTest : public DemoViewerTest {
protected:
    // The view submenu's faction command, then the answer to its prompt.
    void view_faction(const std::string& answer) { view(50, answer); }
    static FactionRecord faction(Karvel& k, std::int16_t id) {
        const FactionRecord* f = k.world.trees().find<FactionRecord>(id);
        EXPECT_NE(f, nullptr) << id;
        return f ? *f : FactionRecord{};
    }
    static std::int16_t faction_of(Karvel& k, std::int16_t character) {
        const CharacterRecord* c = k.world.trees().find<CharacterRecord>(character);
        EXPECT_NE(c, nullptr) << character;
        return c ? c->faction : std::int16_t{-1};
    }
};

TEST_F(FactionEditorTest, ShowsNameRelationCommentsAndMainCharacterMembers) {
    open_demo();
    at([](Karvel& k) {
        // An unowned character beyond the positions in the faction is no
        // member: only main characters are counted.
        CharacterRecord c = new_character();
        c.faction = 1;
        k.world.trees().insert(std::int16_t{250}, c);
    });
    view_faction("1\r");
    snap();
    host_.push_key_name("Esc");
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    const std::string& s = screens_[0];
    EXPECT_EQ(trimmed(row_of(s, 2).substr(3, 47)), "Name: The Crown of Aldmark #1");
    EXPECT_TRUE(contains(row_of(s, 2), "View"));
    EXPECT_EQ(trimmed(row_of(s, 4).substr(3, 28)), "Relation: Friend");
    EXPECT_TRUE(contains(row_of(s, 8), "no Comment"));
    EXPECT_EQ(row_of(s, 20).substr(7, 2), " 3") << "characters 1, 2 and 6";
    EXPECT_TRUE(contains(row_of(s, 20), "Members"));
    EXPECT_TRUE(contains(row_of(s, 20), "Add"));
    EXPECT_TRUE(contains(row_of(s, 20), "Delete"));
    // Esc leaves the editor; the map comes back in full.
    EXPECT_FALSE(contains(screens_[1], "Relation:"));
    EXPECT_TRUE(contains(row_of(screens_[1], 2), "23,20"));
}

TEST_F(FactionEditorTest, RelationCyclesNeutralEnemyFriendAndThreePressesReturn) {
    open_demo();
    view_faction("3\r");  // the League is neutral
    for (int i = 0; i < 3; ++i) {
        host_.push_text(i == 1 ? "r" : "R");
        snap();
    }
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    const char* want[] = {"Relation: Enemy", "Relation: Friend", "Relation: Neutral"};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(trimmed(row_of(screens_[i], 4).substr(3, 28)), want[i]);
    reopen_demo([](Karvel& k) {
        const FactionRecord f = faction(k, 3);
        EXPECT_EQ(+f.faction_flags, 0);
        EXPECT_EQ(+f.datestamp, 0) << "the relation is not stamped";
    });
}

TEST_F(FactionEditorTest, BothRelationBitsReadAsNeutralAndROnlyChangesThoseBits) {
    open_demo();
    at([](Karvel& k) { found<FactionRecord>(k.world.trees(), 2).faction_flags = 0x0181; });
    view_faction("2\r");
    snap();
    host_.push_text("R");
    snap();
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(trimmed(row_of(screens_[0], 4).substr(3, 28)), "Relation: Neutral");
    EXPECT_EQ(trimmed(row_of(screens_[1], 4).substr(3, 28)), "Relation: Enemy");
    reopen_demo([](Karvel& k) { EXPECT_EQ(+faction(k, 2).faction_flags, 0x0101); });
}

TEST_F(FactionEditorTest, MembersAreAddedAndRemovedUnderTheMembershipRule) {
    open_demo();
    at([](Karvel& k) {
        k.world.trees().insert(std::int16_t{250}, new_character());  // unowned, beyond the 50 positions
    });
    view_faction("1\r");
    host_.push_text("A");
    // 60 is owned and no main character, 3 is in the Red Hand, 4 in none,
    // 1 already in this faction, 999 does not exist, 250 is unowned.
    host_.push_text("60\r3\r4\r1\r999\r250\r");
    snap();
    host_.push_key_name("Esc");
    snap();
    host_.push_text("D");
    // 5 belongs to another faction and is taken out all the same; 11 is in
    // none.
    host_.push_text("5\r11\r");
    snap();
    host_.push_key_name("Esc");
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    const std::string& adding = screens_[0];
    EXPECT_TRUE(contains(row_of(adding, 4), "Adding members to The Crown of Aldmark #1:"));
    const char* results[] = {"Not MC or unowned", "In other faction", "OK", "OK", "Not in DB", "OK"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(contains(row_of(adding, 6 + i), "Character: ")) << i;
        EXPECT_EQ(result_on(row_of(adding, 6 + i)), results[i]) << i;
    }
    EXPECT_EQ(row_of(screens_[1], 20).substr(7, 2), " 4") << "4 joined; 250 is no main character";
    const std::string& deleting = screens_[2];
    EXPECT_TRUE(contains(row_of(deleting, 4), "Deleting members from The Crown of Aldmark #1:"));
    EXPECT_EQ(result_on(row_of(deleting, 6)), "OK");
    EXPECT_EQ(result_on(row_of(deleting, 7)), "Not in faction");
    reopen_demo([](Karvel& k) {
        EXPECT_EQ(faction_of(k, 4), 1);
        EXPECT_EQ(faction_of(k, 250), 1);
        EXPECT_EQ(faction_of(k, 3), 2) << "refused: in another faction";
        EXPECT_EQ(faction_of(k, 60), 0) << "refused: owned";
        EXPECT_EQ(faction_of(k, 5), 0);
        EXPECT_EQ(faction_of(k, 1), 1);
        EXPECT_EQ(+faction(k, 1).datestamp, 0) << "member changes stamp nothing";
        EXPECT_EQ(+found<CharacterRecord>(k.world.trees(), 4).datestamp, 0);
    });
}

TEST_F(FactionEditorTest, AFullPageOfEntriesWaitsForAKeyAndStartsAgainAtTheTop) {
    open_demo();
    view_faction("3\r");
    host_.push_text("A");
    for (int i = 0; i < 11; ++i) host_.push_text("999\r");  // rows 6 to 16
    snap();
    host_.push_text("999\r");  // row 17: the page is full
    snap();
    host_.push_key_name("space");
    host_.push_text("7\r");
    snap();
    host_.push_key_name("Esc");
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_FALSE(contains(screens_[0], "press a key"));
    EXPECT_TRUE(contains(row_of(screens_[1], 18), "... press a key"));
    EXPECT_TRUE(contains(row_of(screens_[2], 6), "Character: 7"));
    EXPECT_EQ(result_on(row_of(screens_[2], 6)), "OK");
    EXPECT_TRUE(contains(row_of(screens_[2], 7), "Character:"));
    EXPECT_FALSE(contains(row_of(screens_[2], 8), "Character:"));
}

TEST_F(FactionEditorTest, NameAndCommentsAreStampedWithTheEditDateAndSurviveASave) {
    open_demo();
    at([](Karvel& k) { k.set_edit_date(kEditDate); });
    view_faction("2\r");
    host_.push_text("N");
    host_.push_text("The Black Hand\r");
    snap();
    host_.push_text("C");
    host_.push_text("Sworn enemies.\r\r");
    snap();
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(trimmed(row_of(screens_[0], 2).substr(3, 47)), "Name: The Black Hand #2");
    EXPECT_EQ(trimmed(row_of(screens_[0], 2).substr(63)), format_datestamp(kEditDate));
    EXPECT_TRUE(contains(row_of(screens_[1], 8), "Sworn enemies."));
    reopen_demo([](Karvel& k) {
        const FactionRecord f = faction(k, 2);
        EXPECT_EQ(+f.datestamp, kEditDate);
        EXPECT_EQ(std::string(k.texts.get_text(f.name)), "The Black Hand");
        EXPECT_EQ(std::string(k.texts.get_text(f.comments[0])), "Sworn enemies.");
        EXPECT_EQ(+f.comments[1], -1);
    });
}

// "New faction (y/N)?": N and Enter create nothing and open no editor; Y
// creates the faction from its template and opens it.
TEST_F(FactionEditorTest, AMissingFactionIsCreatedOnlyOnY) {
    open_demo();
    view_faction("9\r");
    snap();
    host_.push_text("N");
    snap();
    view_faction("9\r");
    host_.push_key_name("Enter");
    view_faction("9\r");
    host_.push_text("y");
    snap();
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_TRUE(contains(row_of(screens_[0], 22), "New faction (y/N)?"));
    EXPECT_FALSE(contains(screens_[1], "Relation:"));
    EXPECT_EQ(trimmed(row_of(screens_[2], 2).substr(3, 47)), "Name: Faction #9");
    EXPECT_EQ(trimmed(row_of(screens_[2], 4).substr(3, 28)), "Relation: Neutral");
    reopen_demo([](Karvel& k) {
        const FactionRecord f = faction(k, 9);
        const FactionRecord t = new_faction();
        EXPECT_EQ(std::memcmp(&f, &t, sizeof f), 0) << "the template as it is";
    });
}

TEST_F(FactionEditorTest, EscAndZeroAtTheViewPromptEndTheCommand) {
    open_demo();
    host_.push_text(hot(44));
    host_.push_text(hot(50));
    host_.push_key_name("Esc");
    snap();
    view_faction("0\r");
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    for (const std::string& s : screens_) {
        EXPECT_FALSE(contains(s, "Relation:"));
        EXPECT_FALSE(contains(s, "New faction"));
    }
}

// A view request left while the menu waits is opened by the main loop
// before anything else; a kind without an editor yet shows the notice, and
// the map is drawn in full afterwards.
TEST_F(FactionEditorTest, PendingViewRequestsOpenTheirViewsInTurn) {
    open_demo();
    // A click on the title bar makes the menu return to the main loop.
    auto loop_once = [&] { host_.push_click(300, 1); };
    at([](Karvel& k) { k.request_view(kind_index(ObjectKind::Faction), 2); });
    loop_once();
    snap();
    host_.push_key_name("Esc");
    snap();
    // A kind left without an editor.
    at([](Karvel& k) {
        k.views.set_editor(ObjectKind::Character, {});
        k.request_view(kind_index(ObjectKind::Character), 1);
    });
    loop_once();
    snap();
    host_.push_key_name("space");
    snap();
    at([](Karvel& k) { k.request_view(kind_index(ObjectKind::Faction), 77); });  // no such faction
    loop_once();
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 5u);
    EXPECT_EQ(trimmed(row_of(screens_[0], 2).substr(3, 47)), "Name: The Red Hand #2");
    EXPECT_TRUE(contains(row_of(screens_[1], 2), "23,20"));
    EXPECT_TRUE(contains(screens_[2], "This command is not built yet."));
    EXPECT_FALSE(contains(screens_[3], "not built"));
    EXPECT_TRUE(contains(row_of(screens_[3], 2), "23,20"));
    EXPECT_EQ(screens_[4], screens_[3]) << "a missing object is dropped";
}

// View other and the member list leave a view request and end the editor;
// the main loop opens the requested view at once.
TEST_F(FactionEditorTest, ViewOtherAndTheMemberListJumpThroughPendingViewRequests) {
    open_demo();
    view_faction("1\r");
    host_.push_text("V");
    host_.push_text("A");
    host_.push_text("2\r");  // the Red Hand
    snap();
    host_.push_text("M");
    snap();
    click_cell(host_, 10, 4);  // the first member line
    snap();
    host_.push_key_name("Esc");
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 4u);
    EXPECT_EQ(trimmed(row_of(screens_[0], 2).substr(3, 47)), "Name: The Red Hand #2");
    EXPECT_TRUE(contains(row_of(screens_[1], 4), "Warlord Kesh #3"));
    EXPECT_TRUE(contains(row_of(screens_[1], 5), "Baron Voss #5"));
    // The main loop opened the character editor on the member clicked.
    EXPECT_TRUE(contains(row_of(screens_[2], 2), "Warlord Kesh #3"));
    EXPECT_TRUE(contains(row_of(screens_[3], 2), "23,20"));
}

// The member list's frame lies inside the area it saves: when the list
// closes, the editor's title row (name, View) and the rest of the form are
// as they were, pixel for pixel.
TEST_F(FactionEditorTest, TheFormIsIntactAfterTheMemberListCloses) {
    open_demo();
    view_faction("1\r");
    snap();
    snap_pixels(0, 24);
    host_.push_text("M");
    snap();
    host_.push_key_name("Esc");
    snap();
    snap_pixels(0, 24);
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    ASSERT_EQ(pixels_.size(), 2u);
    EXPECT_NE(row_of(screens_[1], 4), row_of(screens_[0], 4)) << "the list was shown";
    EXPECT_EQ(row_of(screens_[2], 2), row_of(screens_[0], 2));
    EXPECT_EQ(screens_[2], screens_[0]);
    EXPECT_TRUE(pixels_[1] == pixels_[0]) << "the form's pixels changed under the list";
}

// Display-only mode (as the delete command shows an object) draws the
// faction without the View, Add and Delete buttons and returns at once.
TEST_F(FactionEditorTest, DisplayOnlyModeDrawsWithoutTheEditingButtons) {
    open_demo();
    int result = -1;
    at([&](Karvel& k) { result = k.faction.faction_editor(2, false); });
    snap();
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    EXPECT_EQ(result, 0);
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(trimmed(row_of(screens_[0], 2).substr(3, 47)), "Name: The Red Hand #2");
    EXPECT_FALSE(contains(row_of(screens_[0], 2), "View"));
    EXPECT_TRUE(contains(row_of(screens_[0], 20), "Members"));
    EXPECT_FALSE(contains(row_of(screens_[0], 20), "Add"));
    EXPECT_FALSE(contains(row_of(screens_[0], 20), "Delete"));
}

// The map and the list panel open forces through the dispatch table, and
// force and guild views are run again while their editor asks for it; the
// probe editors stand in for the kinds' editors.
TEST_F(FactionEditorTest, MapClicksOpenForcesAndForceAndGuildViewsRunAgainWhileAsked) {
    std::vector<std::pair<int, std::int16_t>> opened;
    int again = 0;  // how many more times a probe asks to be run again
    open_demo();
    at([&](Karvel& k) {
        for (ObjectKind kind : {ObjectKind::Force, ObjectKind::Guild, ObjectKind::Marketplace})
            k.views.set_editor(kind, [&opened, &again, kind](std::int16_t id) {
                opened.emplace_back(kind_index(kind), id);
                return again > 0 ? (--again, 1) : 0;
            });
    });
    host_.push_dclick(205, 85);  // the cursor cell: its first force
    click_cell(host_, 55, 16);   // the second line of the panel's list
    at([&](Karvel&) { again = 2; });
    host_.push_text(hot(44));
    host_.push_text(hot(45));
    host_.push_text("100\r");  // force 100, asking twice to be run again
    at([&](Karvel& k) {
        again = 1;
        k.request_view(kind_index(ObjectKind::Guild), 1);
    });
    host_.push_click(300, 1);
    at([&](Karvel& k) {
        again = 1;
        k.request_view(kind_index(ObjectKind::Marketplace), 1);
    });
    host_.push_click(300, 1);
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    const std::vector<std::pair<int, std::int16_t>> want = {{0, 104}, {0, 103}, {0, 100}, {0, 100}, {0, 100},
                                                            {2, 1},   {2, 1},   {3, 1}};
    EXPECT_EQ(opened, want);
}

// A kind without an editor: its view command says so and asks nothing.
TEST_F(FactionEditorTest, AViewCommandOfAKindWithoutAnEditorShowsTheNotice) {
    open_demo();
    at([](Karvel& k) { k.views.set_editor(ObjectKind::Character, {}); });
    host_.push_text(hot(44));
    host_.push_text(hot(47));  // view a character
    snap();
    host_.push_key_name("space");
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_TRUE(contains(screens_[0], "This command is not built yet."));
    EXPECT_FALSE(contains(screens_[0], "Character to view"));
    EXPECT_FALSE(contains(screens_[1], "not built"));
}

}  // namespace
}  // namespace kv::test
