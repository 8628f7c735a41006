// The character editor and the add-characters command through the real
// viewer on the headless host: the demo world opened from the menu,
// characters viewed, created and edited, then saved and read back by a new
// start of the program.

#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "viewer/character_editor.h"
#include "editor_fixture.h"
#include "world/datestamp.h"
#include "world/records.h"

namespace kv::test {
namespace {

constexpr std::int32_t kEditDate = 800000000;  // May '95

class CharacterEditorTest : public DemoViewerTest {
protected:
    void open_demo() { DemoViewerTest::open_demo(kEditDate); }
    // The view submenu's character command, then the answer to its prompt.
    void view_character(const std::string& answer) { view(47, answer); }
    static CharacterRecord& character(Karvel& k, std::int16_t id) {
        CharacterRecord* c = k.world.trees().find<CharacterRecord>(id);
        if (!c) throw std::runtime_error("no character " + std::to_string(id));
        return *c;
    }
    const std::string& screen(std::size_t i) const { return screens_.at(i); }
    std::string cells_of(std::size_t i, int row, int col, int width) const {
        return trimmed(row_of(screen(i), row).substr(static_cast<std::size_t>(col), static_cast<std::size_t>(width)));
    }
};

// The record as saved, byte by byte, against the record as it stood with
// the expected changes made.
void expect_same_bytes(const CharacterRecord& got, const CharacterRecord& want) {
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
}

TEST_F(CharacterEditorTest, ShowsTheTitleAndTurnsTheThreePagesBothWays) {
    open_demo();
    at([](Karvel& k) {
        CharacterRecord& c = character(k, 60);
        c.status = 347;  // Knight
        c.sex = 0;
        c.skill[0] = 1;
        c.skill_level[0] = 7;
        c.attributes[0] = TaggedValue{1, 0, {18, 0, 0, 0, 0, 0}};
        c.attributes[11] = TaggedValue{2, 0, {'h', 'i', 0, 0, 0, 0}};
        c.equipment[0] = 4;  // Sword
    });
    view_character("60\r");
    snap();
    host_.push_key_name("Right");
    snap();
    host_.push_key_name("Right");
    snap();
    host_.push_key_name("Right");
    snap();
    host_.push_key_name("Left");
    snap();
    click_cell(host_, 75, 18);  // the right arrow
    snap();
    click_cell(host_, 4, 18);  // the left arrow
    snap();
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 7u);
    EXPECT_EQ(cells_of(0, 2, 3, 56), "Sir Aldous #60, a Knight Human Male");
    EXPECT_TRUE(contains(row_of(screen(0), 4), "View"));
    EXPECT_TRUE(contains(row_of(screen(0), 4), "MoveTo"));
    EXPECT_EQ(cells_of(0, 4, 58, 18), "(no possessions)");
    EXPECT_EQ(cells_of(0, 6, 3, 17), "Strength : 18");
    EXPECT_EQ(cells_of(0, 6, 55, 21), "Tactics             7");
    EXPECT_EQ(cells_of(0, 11, 3, 60), "Owned by Queen Ysolde #1");
    // Page 0, 1, 2, 0 by the keys, 2 by Left, then 0 and 2 by the arrows.
    const auto page0 = [&](std::size_t i) {
        EXPECT_EQ(cells_of(i, 18, 7, 30), "Location: 23, 20") << i;
        EXPECT_EQ(cells_of(i, 19, 8, 30), "with army #101") << i;
        EXPECT_EQ(cells_of(i, 22, 7, 30), "Faction : The Crown of Aldmark") << i;
        EXPECT_EQ(cells_of(i, 23, 7, 30), "Relation: Friend") << i;
        EXPECT_EQ(cells_of(i, 18, 39, 30), "Marks") << i;
        EXPECT_EQ(cells_of(i, 21, 39, 30), "Titles") << i;
        EXPECT_EQ(cells_of(i, 22, 40, 30), "none") << i;
    };
    const auto page2 = [&](std::size_t i) {
        EXPECT_EQ(cells_of(i, 18, 7, 30), "Combat Stats") << i;
        EXPECT_EQ(cells_of(i, 19, 7, 30), "Attack    : hi") << i;
        EXPECT_EQ(cells_of(i, 22, 39, 30), "Morale    :") << i;
    };
    page0(0);
    EXPECT_EQ(cells_of(1, 18, 7, 30), "Equipment");
    EXPECT_EQ(cells_of(1, 19, 7, 30), "Weapon  : Sword");
    EXPECT_EQ(cells_of(1, 21, 39, 30), "Familiar:");
    page2(2);
    page0(3);
    page2(4);
    page0(5);
    page2(6);
}

// "with" for camps, parties and armies, "in" for the other types and for
// guilds; the location kind unset reads "unknown".
TEST_F(CharacterEditorTest, TheLocationPageNamesWhatTheCharacterIsIn) {
    open_demo();
    at([](Karvel& k) {
        CharacterRecord& c = character(k, 11);  // at a province
        c.inside = 1;
        c.char_flags = static_cast<std::uint16_t>((c.char_flags & ~7u) | 2u);  // in guild 1
        character(k, 9).char_flags = static_cast<std::uint16_t>(character(k, 9).char_flags & ~7u);
    });
    for (const char* id : {"2\r", "12\r", "11\r", "9\r"}) {
        view_character(id);
        snap();
        host_.push_key_name("Esc");
    }
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 4u);
    EXPECT_EQ(cells_of(0, 19, 8, 30), "with camp #103");
    EXPECT_EQ(cells_of(1, 19, 8, 30), "in Millbridge #107");
    EXPECT_EQ(cells_of(2, 18, 7, 30), "Location: 23, 20");
    // A name longer than the left half is cut at its edge.
    EXPECT_EQ(cells_of(2, 19, 8, 31), "in the Lodge of the Silver Han");
    EXPECT_EQ(cells_of(3, 18, 7, 30), "Location");
    EXPECT_EQ(cells_of(3, 19, 8, 30), "unknown");
}

TEST_F(CharacterEditorTest, SkillZeroInTheSecondSlotClearsTheLaterSlots) {
    open_demo();
    CharacterRecord want{};
    at([&](Karvel& k) {
        CharacterRecord& c = character(k, 60);
        c.skill[0] = 3;
        c.skill[1] = 5;
        c.skill[2] = 7;
        c.skill_level[0] = 4;
        c.skill_level[1] = 5;
        c.skill_level[2] = 6;
        want = c;
    });
    view_character("60\r");
    host_.push_text("S");
    snap();
    host_.push_text("2\r9\r");  // Tactics at level 9
    host_.push_text("0\r");     // none: the rest is cleared
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([&](Karvel& k) {
        want.skill[0] = 1;
        want.skill_level[0] = 9;
        want.skill[1] = -1;
        want.skill[2] = -1;
        // Opening wrote the relation shown (its owner's, Friend) into the
        // character's own bits.
        want.char_flags = static_cast<std::uint16_t>((want.char_flags & ~kRelationMask) | kFriend | 0x20);
        want.datestamp = kEditDate;
        expect_same_bytes(character(k, 60), want);
    });
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_TRUE(contains(row_of(screen(0), 5), " 1 - Leadership"));
    EXPECT_TRUE(contains(row_of(screen(0), 5), "11 - Seamanship"));
    EXPECT_TRUE(contains(row_of(screen(0), 13), "29 - Hunting"));
    EXPECT_TRUE(contains(row_of(screen(0), 16), "Skill: 4"));
    EXPECT_EQ(cells_of(1, 6, 55, 21), "Tactics             9");
    EXPECT_EQ(cells_of(1, 7, 55, 21), "");
    EXPECT_EQ(cells_of(1, 8, 55, 21), "");
}

// A skill number from the file outside the table shows no text and is kept
// as it is when the field is left as shown.
TEST_F(CharacterEditorTest, ASkillOutsideTheTableShowsNoTextAndIsKept) {
    open_demo();
    CharacterRecord want{};
    at([&](Karvel& k) {
        CharacterRecord& c = character(k, 61);
        c.skill[0] = 50;
        c.skill_level[0] = 3;
        c.skill[1] = -1;
        want = c;
    });
    view_character("61\r");
    snap();
    host_.push_text("S\r\r0\r");
    host_.push_key_name("Esc");
    save_and_reopen([&](Karvel& k) {
        want.char_flags = static_cast<std::uint16_t>((want.char_flags & ~kRelationMask) | kFriend | 0x20);
        want.datestamp = kEditDate;
        expect_same_bytes(character(k, 61), want);
    });
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(row_of(screen(0), 6).substr(55, 21), "                    3");
}

// Positions 1-50 are main characters in the demo. Entry 7 is flown by
// position 3 once its main character has been opened.
TEST_F(CharacterEditorTest, OwnersAndColoursAreReconciledOnOpening) {
    open_demo();
    CharacterRecord gorm{}, cade{}, kesh{};
    at([&](Karvel& k) {
        std::span<HeraldryEntry> t = k.world.heraldry();
        ASSERT_GE(t.size(), 10u);
        for (int i = 0; i < 8; ++i) {
            t[static_cast<std::size_t>(i)] = heraldry_end_marker();
            t[static_cast<std::size_t>(i)].herald_position = 0;
        }
        t[7].colours[0] = k.world.text().store_text("Or, a boar sable");
        t[8] = heraldry_end_marker();
        character(k, 3).heraldry = 7;
        character(k, 63).heraldry = -1;  // owner 3
        CharacterRecord& c = character(k, 61);
        c.owner = 0;
        c.heraldry = 7;
        gorm = character(k, 63);
        cade = character(k, 61);
        kesh = character(k, 3);
    });
    view_character("63\r");  // takes its owner's colours
    snap();
    host_.push_key_name("Esc");
    at([](Karvel& k) { EXPECT_EQ(+k.world.heraldry()[7].herald_position, 0); });
    view_character("3\r");  // the main character names its colours
    snap();
    host_.push_key_name("Esc");
    view_character("61\r");  // flies position 3's colours: owned by it
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([&](Karvel& k) {
        gorm.heraldry = 7;
        gorm.char_flags = static_cast<std::uint16_t>((gorm.char_flags & ~kRelationMask) | kEnemy);
        expect_same_bytes(character(k, 63), gorm);
        kesh.owner = 3;
        expect_same_bytes(character(k, 3), kesh);
        cade.owner = 3;
        // The relation bits follow the new owner.
        cade.char_flags = static_cast<std::uint16_t>((cade.char_flags & ~kRelationMask) | kEnemy);
        expect_same_bytes(character(k, 61), cade);
        EXPECT_EQ(+k.world.heraldry()[7].herald_position, 3);
    });
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_EQ(cells_of(0, 11, 3, 62), "Owned by Warlord Kesh #3, and flying the colors:");
    EXPECT_EQ(cells_of(0, 12, 5, 60), "Or, a boar sable");
    EXPECT_EQ(cells_of(1, 11, 3, 62), "Flying the colors:");
    EXPECT_EQ(cells_of(2, 11, 3, 62), "Owned by Warlord Kesh #3, and flying the colors:");
}

// A heraldry index far outside the table is never read or written, and a
// main character's index past the used entries writes no position.
TEST_F(CharacterEditorTest, AHeraldryIndexOutsideTheTableOpensWithoutHarm) {
    open_demo();
    std::vector<HeraldryEntry> before;
    at([&](Karvel& k) {
        k.world.header().positions = 10;
        std::span<HeraldryEntry> t = k.world.heraldry();
        t[0] = heraldry_end_marker();
        t[0].herald_position = 0;
        t[1] = heraldry_end_marker();
        before.assign(t.begin(), t.end());
        character(k, 3).heraldry = 500;
        character(k, 4).heraldry = 9;    // inside the table, past its used entry
        character(k, 1).heraldry = 500;  // the owner of 60
        character(k, 60).heraldry = 500;
    });
    for (const char* id : {"3\r", "4\r", "60\r"}) {
        view_character(id);
        snap();
        host_.push_key_name("Esc");
    }
    at([&](Karvel& k) {
        std::span<HeraldryEntry> t = k.world.heraldry();
        ASSERT_EQ(t.size(), before.size());
        EXPECT_EQ(std::memcmp(t.data(), before.data(), t.size_bytes()), 0);
        EXPECT_EQ(+character(k, 3).heraldry, 500);
        EXPECT_EQ(+character(k, 3).owner, 3);
        EXPECT_EQ(+character(k, 4).heraldry, 9);
        EXPECT_EQ(+character(k, 60).heraldry, 500);
        EXPECT_EQ(+character(k, 60).owner, 1);
    });
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_TRUE(contains(row_of(screen(0), 12), "Masked!"));
    EXPECT_EQ(cells_of(2, 11, 3, 62), "Owned by Queen Ysolde #1");
}

TEST_F(CharacterEditorTest, MarksAndTitlesSurviveSaveAndReopen) {
    open_demo();
    CharacterRecord want{};
    at([&](Karvel& k) { want = character(k, 60); });
    view_character("60\r");
    host_.push_text("K");
    snap();
    host_.push_text("13");
    click_cell(host_, 60, 19);  // the sixth mark's row
    click_cell(host_, 60, 20);  // beside the rows: nothing
    snap();
    host_.push_key_name("Enter");
    snap();
    host_.push_text("K2");
    host_.push_key_name("Esc");  // restores the marks
    host_.push_text("T470\r474\r");  // Lord, Baron
    snap();
    host_.push_key_name("Esc");
    // A first title of 0 clears the second.
    view_character("61\r");
    host_.push_text("T470\r474\r");
    host_.push_text("T0\r");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([&](Karvel& k) {
        want.char_flags = static_cast<std::uint16_t>((want.char_flags & ~kRelationMask) | kFriend);
        want.marks = 0x25;
        want.titles[0] = 470;
        want.titles[1] = 474;
        want.datestamp = kEditDate;
        expect_same_bytes(character(k, 60), want);
        EXPECT_EQ(+character(k, 61).titles[0], 0);
        EXPECT_EQ(+character(k, 61).titles[1], 0);
    });
    ASSERT_EQ(screens_.size(), 5u);
    EXPECT_EQ(cells_of(0, 14, 53, 19), "1 Valour      No");
    EXPECT_EQ(cells_of(0, 21, 53, 19), "ESC-abort  CR-done");
    EXPECT_EQ(cells_of(1, 14, 53, 19), "1 Valour      Yes");
    EXPECT_EQ(cells_of(1, 15, 53, 19), "2 Servitude   No");
    EXPECT_EQ(cells_of(1, 16, 53, 19), "3 Favour      Yes");
    EXPECT_EQ(cells_of(1, 19, 53, 19), "6 Exile       Yes");
    EXPECT_EQ(cells_of(2, 19, 40, 35), "Valour   Exile");
    EXPECT_EQ(cells_of(2, 20, 40, 35), "Favour");
    EXPECT_EQ(cells_of(3, 19, 40, 35), "Valour   Exile");
    EXPECT_EQ(cells_of(3, 22, 40, 35), "Lord");
    EXPECT_EQ(cells_of(3, 23, 40, 35), "Baron");
    EXPECT_EQ(cells_of(4, 22, 40, 35), "none");
}


// Five entries to a page, a race typed once preset for the new characters
// after it (item 201 before any was typed), an existing character's race
// kept.
TEST_F(CharacterEditorTest, AddCharactersToAForcePresetsTheLastRaceTyped) {
    open_demo();
    CharacterRecord cade{};
    at([&](Karvel& k) { cade = character(k, 61); });
    host_.push_text(hot(51));
    snap();
    host_.push_text("F");
    host_.push_text("100\r");
    snap();
    // ID, name, special status, race, sex, familiar.
    host_.push_text("400\r" "Scout One\r" "\r" "\r" "M" "\r");
    host_.push_text("401\r" "Scout Two\r" "\r" "202\r" "F" "\r");
    host_.push_text("402\r" "Scout Three\r" "347\r" "\r" "\r" "\r");
    host_.push_text("61\r" "\r" "\r" "\r" "\r" "\r");
    snap();
    host_.push_text("403\r" "Scout Four\r" "\r" "\r" "\r" "1\r");  // familiar: a Dagger
    snap();  // the page is full
    host_.push_key_name("space");
    snap();
    host_.push_text("0\r");
    save_and_reopen([&](Karvel& k) {
        CharacterRecord want = new_character();
        want.inside = 100;
        want.char_flags = 0x4;
        want.datestamp = kEditDate;
        want.race = 201;
        want.sex = 0;
        CharacterRecord got = character(k, 400);
        want.name = got.name;
        expect_same_bytes(got, want);
        EXPECT_EQ(std::string(k.world.text().get_text(got.name)), "Scout One");
        EXPECT_EQ(+character(k, 401).race, 202);
        EXPECT_EQ(+character(k, 401).sex, 1);
        EXPECT_EQ(+character(k, 402).race, 202);
        EXPECT_EQ(+character(k, 402).status, 347);
        EXPECT_EQ(character(k, 402).char_flags & 0x47, 0x44);
        // The race entered last was character 61's.
        EXPECT_EQ(+character(k, 403).race, 201);
        EXPECT_EQ(+character(k, 403).familiar, 1);
        EXPECT_EQ(character(k, 403).char_flags & 0x47, 0x44);
        // Character 61 was already in force 102: now it is in Karth.
        cade.inside = 100;
        cade.datestamp = kEditDate;
        expect_same_bytes(character(k, 61), cade);
    });
    ASSERT_EQ(screens_.size(), 5u);
    EXPECT_TRUE(contains(row_of(screen(0), 21), "Add characters to (F)orce or (G)uild?"));
    EXPECT_EQ(cells_of(1, 3, 3, 60), "Adding characters to Karth #100:");
    EXPECT_EQ(cells_of(2, 5, 3, 70), "ID: 400 Sex: M  Race: Human        Special Status:");
    EXPECT_EQ(cells_of(2, 6, 3, 70), "Name: Scout One");
    EXPECT_EQ(cells_of(2, 8, 3, 70), "ID: 401 Sex: F  Race: Elf          Special Status:");
    EXPECT_EQ(cells_of(2, 11, 3, 70), "ID: 402 Sex:    Race: Elf          Special Status: Knight");
    EXPECT_EQ(cells_of(2, 14, 19, 19), "Race: Human");
    EXPECT_TRUE(contains(row_of(screen(3), 20), "<press a key>"));
    EXPECT_EQ(cells_of(4, 5, 3, 70), "ID:");
    EXPECT_FALSE(contains(screen(4), "Scout"));
}

TEST_F(CharacterEditorTest, AddCharactersToAGuildAndEscCancelsTheQuestion) {
    open_demo();
    host_.push_text(hot(51));
    host_.push_key_name("Esc");
    snap();
    host_.push_text(hot(51));
    host_.push_text("G");
    host_.push_text("2\r");
    host_.push_text("410\r" "Acolyte\r" "\r" "\r" "F" "\r");
    host_.push_text("0\r");
    snap();
    save_and_reopen([&](Karvel& k) {
        const CharacterRecord& c = character(k, 410);
        EXPECT_EQ(+c.inside, 2);
        EXPECT_EQ(c.char_flags & 0x7, 0x2);
        EXPECT_EQ(+c.race, 201);
        EXPECT_EQ(+c.heraldry, -1);
        EXPECT_EQ(+c.datestamp, kEditDate);
    });
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_FALSE(contains(screen(0), "Which"));
    EXPECT_FALSE(contains(screen(0), "Adding"));
}

// Clicks beside the last entry of a short column edit nothing; a click on
// an entry edits that one alone.
TEST_F(CharacterEditorTest, ClicksReachOnlyTheEntriesShown) {
    open_demo();
    CharacterRecord want{}, held{};
    at([&](Karvel& k) { want = character(k, 60); });
    // A stray click leaves the record as it was, and opens no field that
    // would take the keys meant for the next one.
    const auto hold = [&] { at([&](Karvel& k) { held = character(k, 60); }); };
    const auto unchanged = [&] { at([&](Karvel& k) { expect_same_bytes(character(k, 60), held); }); };
    view_character("60\r");
    hold();
    click_cell(host_, 40, 9);  // beside the third attribute column
    unchanged();
    click_cell(host_, 21, 8);  // Health
    host_.push_text("12\r");
    host_.push_key_name("Right");
    hold();
    click_cell(host_, 41, 22);  // beside the three right equipment rows
    unchanged();
    click_cell(host_, 41, 21);  // the familiar
    host_.push_text("1\r");
    host_.push_key_name("Right");
    hold();
    click_cell(host_, 41, 23);  // below the combat columns
    click_cell(host_, 10, 23);
    unchanged();
    click_cell(host_, 41, 22);  // Morale
    host_.push_text("high\r");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([&](Karvel& k) {
        want.attributes[6] = TaggedValue{1, 0, {12, 0, 0, 0, 0, 0}};
        want.familiar = 1;
        want.attributes[18] = TaggedValue{2, 0, {'h', 'i', 'g', 'h', 0, 0}};
        want.char_flags = static_cast<std::uint16_t>((want.char_flags & ~kRelationMask) | kFriend | 0x10);
        want.datestamp = kEditDate;
        expect_same_bytes(character(k, 60), want);
    });
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(cells_of(0, 8, 20, 17), "Health   : 12");
    EXPECT_EQ(cells_of(0, 22, 39, 30), "Morale    : high");
}


// R steps the character's own relation; the relation shown then becomes its
// own, so a faction's relation holds.
TEST_F(CharacterEditorTest, RelationCyclesBackToItsStartAndAFactionsRelationHolds) {
    open_demo();
    std::uint16_t start = 0;
    at([&](Karvel& k) {
        CharacterRecord& c = character(k, 300);  // of the crowd, unowned here
        c.owner = 0;
        c.heraldry = -1;
        c.faction = 0;
        c.char_flags = static_cast<std::uint16_t>(c.char_flags & ~kRelationMask);
        start = c.char_flags;
    });
    view_character("300\r");
    for (int i = 0; i < 3; ++i) {
        host_.push_text("R");
        snap();
    }
    host_.push_key_name("Esc");
    at([&](Karvel& k) {
        EXPECT_EQ(character(k, 300).char_flags, start);
        EXPECT_EQ(+character(k, 300).datestamp, 0);
    });
    view_character("2\r");  // of the Crown, a Friend
    for (int i = 0; i < 3; ++i) {
        host_.push_text("r");
        snap();
    }
    host_.push_key_name("Esc");
    at([](Karvel& k) { EXPECT_EQ(character(k, 2).char_flags & kRelationMask, kFriend); });
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 6u);
    const char* want[] = {"Relation: Enemy", "Relation: Friend", "Relation: Neutral",
                          "Relation: Friend", "Relation: Friend", "Relation: Friend"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(cells_of(i, 23, 7, 28), want[i]) << i;
}

// L puts the character in a force, in a guild, at a province or nowhere;
// Esc or 0 at the question for the ID leaves the location as it was.
TEST_F(CharacterEditorTest, LocationInAForceAGuildAProvinceOrUnknown) {
    open_demo();
    view_character("60\r");
    host_.push_text("L");
    snap();
    host_.push_text("G");
    host_.push_key_name("Esc");
    host_.push_text("LF0\r");
    at([](Karvel& k) {
        EXPECT_EQ(+character(k, 60).inside, 101);
        EXPECT_EQ(+character(k, 60).datestamp, 0);
    });
    host_.push_text("LF107\r");
    snap();
    host_.push_text("LG3\r");
    snap();
    host_.push_text("LU");
    snap();
    host_.push_text("LP");
    host_.push_text("5\r6\r");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        const CharacterRecord& c = character(k, 60);
        EXPECT_EQ(c.char_flags & 0x7, 0x1);
        EXPECT_EQ(+c.x, 4);
        EXPECT_EQ(+c.y, 5);
        EXPECT_EQ(+c.inside, 0);
        EXPECT_EQ(+c.datestamp, kEditDate);
    });
    ASSERT_EQ(screens_.size(), 5u);
    EXPECT_TRUE(contains(screen(0), "(G)uild, (F)orce, (P)rovince, or (U)nknown?"));
    EXPECT_EQ(cells_of(1, 18, 7, 30), "Location: 27, 22");
    EXPECT_EQ(cells_of(1, 19, 8, 30), "in Millbridge #107");
    EXPECT_EQ(cells_of(2, 18, 7, 30), "Location: 30, 18");
    EXPECT_EQ(cells_of(2, 19, 8, 30), "in the Masons of Orm #3");
    EXPECT_EQ(cells_of(3, 18, 7, 30), "Location");
    EXPECT_EQ(cells_of(3, 19, 8, 30), "unknown");
    EXPECT_EQ(cells_of(4, 18, 7, 30), "Location: 5, 6");
    EXPECT_EQ(cells_of(4, 19, 8, 30), "");
}

// A missing ID is offered as a new character; only Y makes it, and the
// editor opens on it.
TEST_F(CharacterEditorTest, AMissingCharacterIsMadeOnlyOnYes) {
    open_demo();
    view_character("777\r");
    snap();
    host_.push_key_name("Enter");
    at([](Karvel& k) { EXPECT_EQ(k.world.trees().find<CharacterRecord>(777), nullptr); });
    view_character("777\r");
    host_.push_text("y");
    snap();
    host_.push_text("N");
    host_.push_text("Ferris\r\r202\rF");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        CharacterRecord want = new_character();
        const CharacterRecord& got = character(k, 777);
        want.name = got.name;
        want.race = 202;
        want.sex = 1;
        want.datestamp = kEditDate;
        expect_same_bytes(got, want);
        EXPECT_EQ(std::string(k.world.text().get_text(got.name)), "Ferris");
    });
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_TRUE(contains(screen(0), "New character (y/N)?"));
    EXPECT_EQ(cells_of(1, 2, 3, 56), "Character #777");
    EXPECT_EQ(cells_of(1, 19, 8, 30), "unknown");
    EXPECT_EQ(cells_of(2, 2, 3, 56), "Ferris #777, a Elf Female");
}

// Z takes a typed date; one that is no date (day 32) changes nothing.
TEST_F(CharacterEditorTest, TheDatestampTakesOnlyARealDate) {
    open_demo();
    view_character("60\r");
    host_.push_text("Z");
    host_.push_text("Feb 32 '95\r");
    at([](Karvel& k) { EXPECT_EQ(+character(k, 60).datestamp, 0); });
    host_.push_text("Z");
    host_.push_text("Mar 07 '95\r");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        EXPECT_EQ(format_datestamp(character(k, 60).datestamp), "Mar 07 '95");
    });
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(cells_of(0, 2, 64, 12), "Mar 07 '95");
}

// M centres the map on the character's province and ends the editor; V
// leaves a view request that the main loop opens next.
TEST_F(CharacterEditorTest, MoveToCentresTheMapAndViewJumpsToAnotherObject) {
    open_demo();
    view_character("9\r");  // at 28,15
    host_.push_text("M");
    at([](Karvel& k) {
        EXPECT_EQ(+k.world.header().cursor_x, 27);
        EXPECT_EQ(+k.world.header().cursor_y, 14);
    });
    view_character("9\r");
    host_.push_text("V");
    host_.push_text("C");
    host_.push_text("3\r");
    snap();
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(cells_of(0, 2, 3, 56), "Warlord Kesh #3, a Orc");
}

// Display-only mode (as the delete command shows an object) draws the
// character without View, MoveTo and the possessions and returns at once.
TEST_F(CharacterEditorTest, DisplayOnlyModeDrawsWithoutTheButtons) {
    open_demo();
    int result = -1;
    at([&](Karvel& k) {
        result = CharacterEditor(k.editor_context, k.messages).character_editor(60, false);
    });
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    EXPECT_EQ(result, 0);
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(cells_of(0, 2, 3, 56), "Sir Aldous #60, a Human");
    EXPECT_EQ(cells_of(0, 4, 3, 73), "");
    EXPECT_EQ(cells_of(0, 18, 7, 30), "Location: 23, 20");
}


// The character is described as it stands after its owner and colours
// were reconciled, and only while a report file is open.
TEST_F(CharacterEditorTest, OpeningACharacterDescribesItIntoTheOpenReportOnly) {
    open_demo();
    view_character("61\r");
    host_.push_key_name("Esc");
    at([](Karvel& k) { ASSERT_TRUE(k.report.open_file("./chars.txt", ReportSink::OpenMode::Write, false)); });
    view_character("60\r");
    host_.push_key_name("Esc");
    at([](Karvel& k) { k.report.close_file(); });
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    std::ifstream in("chars.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(contains(text.str(), "Sir Aldous #60, Human")) << text.str();
    EXPECT_FALSE(contains(text.str(), "Brother Cade")) << text.str();
}


// The letters of a page act only on it; by key A, E and B edit every entry
// of their group in turn, Enter keeping what an entry holds.
TEST_F(CharacterEditorTest, PageKeysActOnlyOnTheirPageAndEditTheirWholeGroup) {
    open_demo();
    CharacterRecord want{}, held{};
    at([&](Karvel& k) {
        CharacterRecord& c = character(k, 60);
        c.attributes[3] = TaggedValue{1, 0, {40, 0, 0, 0, 0, 0}};
        c.equipment[1] = 1;
        want = c;
    });
    view_character("60\r");
    at([&](Karvel& k) { held = character(k, 60); });
    host_.push_text("EB");  // page 0: nothing
    host_.push_key_name("Right");
    host_.push_text("LWFRKB");  // page 1: nothing but page letters of others
    at([&](Karvel& k) { expect_same_bytes(character(k, 60), held); });
    host_.push_text("E");
    host_.push_text("4\r");
    for (int i = 1; i < 7; ++i) host_.push_text("\r");
    host_.push_key_name("Right");
    host_.push_text("B");
    host_.push_text("9\r");
    for (int i = 1; i < 8; ++i) host_.push_text("\r");
    host_.push_text("A");
    host_.push_text("15\r");
    for (int i = 1; i < 11; ++i) host_.push_text("\r");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([&](Karvel& k) {
        want.equipment[0] = 4;
        want.attributes[11] = TaggedValue{1, 0, {9, 0, 0, 0, 0, 0}};
        want.attributes[0] = TaggedValue{1, 0, {15, 0, 0, 0, 0, 0}};
        want.char_flags = static_cast<std::uint16_t>((want.char_flags & ~kRelationMask) | kFriend | 0x10);
        want.datestamp = kEditDate;
        expect_same_bytes(character(k, 60), want);
    });
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(cells_of(0, 6, 3, 17), "Strength : 15");
    EXPECT_EQ(cells_of(0, 9, 3, 17), "Stamina  : 40");
    EXPECT_EQ(cells_of(0, 19, 7, 30), "Attack    : 9");
}


// O asks another character for its owner, and a main character only
// whether it is masked: it stays its own owner.
TEST_F(CharacterEditorTest, TheOwnerDialogAsksAMainCharacterOnlyForItsMask) {
    open_demo();
    at([](Karvel& k) {
        std::span<HeraldryEntry> t = k.world.heraldry();
        for (int i = 0; i < 8; ++i) {
            t[static_cast<std::size_t>(i)] = heraldry_end_marker();
            t[static_cast<std::size_t>(i)].herald_position = 0;
        }
        t[7].herald_position = 3;
        t[8] = heraldry_end_marker();
        character(k, 3).heraldry = 7;
    });
    view_character("60\r");
    host_.push_text("O");
    host_.push_text("3\r");  // owner: Warlord Kesh
    snap();
    host_.push_text("N");  // not masked: the owner's colours
    host_.push_key_name("Esc");
    view_character("1\r");
    host_.push_text("O");
    snap();
    host_.push_key_name("Enter");
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        EXPECT_EQ(+character(k, 60).owner, 3);
        EXPECT_EQ(+character(k, 60).heraldry, 7);
        EXPECT_EQ(+character(k, 60).datestamp, kEditDate);
        EXPECT_EQ(+character(k, 1).owner, 1);
        EXPECT_EQ(+character(k, 1).heraldry, -1);
    });
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_TRUE(contains(screen(0), "Owner:"));
    EXPECT_TRUE(contains(screen(0), "Masked? Yes"));
    EXPECT_FALSE(contains(screen(1), "Owner:"));
    EXPECT_TRUE(contains(screen(1), "Masked? Yes"));
}


// The dialogs and the possession editor give the form its click regions
// back: the panels still answer to clicks afterwards.
TEST_F(CharacterEditorTest, ClicksReachThePanelsAfterDialogsClose) {
    open_demo();
    view_character("60\r");
    host_.push_text("K");
    host_.push_key_name("Enter");
    host_.push_text("P");
    host_.push_key_name("Esc");
    host_.push_text("V");
    host_.push_key_name("Esc");
    click_cell(host_, 75, 18);  // the right arrow: equipment
    snap();
    click_cell(host_, 60, 4);  // the possessions indicator
    snap();
    host_.push_key_name("Esc");
    click_cell(host_, 4, 6);  // Strength
    host_.push_text("7\r");
    host_.push_key_name("Esc");
    at([](Karvel& k) { EXPECT_EQ(format_stat(character(k, 60).attributes[0]), "7"); });
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_of(0, 18, 7, 30), "Equipment");
    EXPECT_TRUE(contains(screen(1), "Add")) << screen(1);
}

}  // namespace
}  // namespace kv::test
