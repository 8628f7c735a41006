// The force editor through the real viewer on the headless host: the demo
// world opened from the menu, forces viewed, created and edited, then
// saved and read back by a new start of the program.

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "editor_fixture.h"
#include "world/datestamp.h"
#include "world/rules.h"
#include "world/troops.h"

namespace kv::test {
namespace {

// Scripts the force editor with keys and clicks, lets the viewer play the script, then checks the
// screens taken on the way and the records left in the world. The calls before run() or
// save_and_reopen() queue steps, so a lambda given to at() sees the world as it stands at its
// place among the keys, and screens_ holds the snapshots in the order of the snap() calls. A form
// left open needs its Esc in the script before the next view command or the save. Coordinates on
// the screen count from 1 and those in the records from 0. The demo opens with kEditDate as the
// edit date, so that value in a record marks an edit and a datestamp still 0 marks a force left
// alone.
constexpr std::int32_t kEditDate = 800000000;  // May '95

class ForceEditorTest : public DemoViewerTest {
protected:
    // Hides the base method of the same name, so a plain open_demo() in these tests cannot pick
    // another date. The qualified call is needed because the unqualified name would find this
    // method, which takes no argument.
    void open_demo() { DemoViewerTest::open_demo(kEditDate); }
    // The view submenu's force command, then the answer to its prompt.
    void view_force(const std::string& answer) { view(45, answer); }
    // Gives the stored record itself and not a copy, so a test can also damage or prepare the
    // world through it. With no record to refer to it throws, which ends the step at once instead
    // of reading through a null pointer.
    static ForceRecord& force(Karvel& k, std::int16_t id) {
        ForceRecord* f = k.world.trees().find<ForceRecord>(id);
        if (!f) throw std::runtime_error("no force " + std::to_string(id));
        return *f;
    }
    // The IDs of a list of forces, as far as the bounded walk goes.
    static std::vector<std::int16_t> chain(Karvel& k, std::int16_t first) {
        std::vector<std::int16_t> ids;
        // The callback returns false to let the walk go on to the next force; the IDs therefore
        // come out in list order, which the tests of first_inside rely on.
        walk_force_chain(k.world.trees(), first, [&](std::int16_t id, ForceRecord&) {
            ids.push_back(id);
            return false;
        });
        return ids;
    }
    // Takes the map's own coordinates, counted from 0: Karth, shown at 23 , 20, is looked up with
    // 22, 19.
    static std::vector<std::int16_t> province_list(Karvel& k, int x, int y) {
        return chain(k, k.world.province_at(x, y).first_force);
    }
    static bool has(const std::vector<std::int16_t>& ids, std::int16_t id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    // at() throws when a snapshot was not taken, so a test that reads a screen without first
    // checking the count still fails cleanly.
    const std::string& screen(std::size_t i) const { return screens_.at(i); }
    // Cuts a field out of a screen row and drops the blanks after it, but not those before it: the
    // column must be the one where the text starts, and an indent shows up in the result. An empty
    // field gives "".
    std::string cells_of(std::size_t i, int row, int col, int width) const {
        return trimmed(row_of(screen(i), row).substr(static_cast<std::size_t>(col), static_cast<std::size_t>(width)));
    }
};

// A city has the fortification panel in rows 4 and 5, which puts the panels under it two rows
// lower than on an army's form: the type stands in row 7 here and in row 5 there.
TEST_F(ForceEditorTest, ShowsEveryPanelOfACity) {
    open_demo();
    view_force("100\r");
    snap();
    host_.push_key_name("Esc");
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_of(0, 2, 3, 33), "Karth #100");
    for (const char* b : {"Sack!", "View", "MoveTo"}) EXPECT_TRUE(contains(row_of(screen(0), 2), b)) << b;
    EXPECT_EQ(cells_of(0, 4, 3, 73), "Fortifications: size 40 earthen walls with 8 towers (480 def).");
    EXPECT_EQ(cells_of(0, 7, 3, 43), "Pop: 5200 Human, 800 Dwarf, 300 Halfling");
    EXPECT_EQ(cells_of(0, 7, 55, 21), "Type: City");
    EXPECT_EQ(cells_of(0, 9, 48, 28), "Location: 23 , 20");
    EXPECT_EQ(cells_of(0, 10, 3, 43), "Soldiers: 1320 (300 bow, 120 mtd) Human.");
    EXPECT_EQ(cells_of(0, 11, 48, 18), "(no possessions)");
    EXPECT_EQ(cells_of(0, 12, 48, 9), "no Detail");
    EXPECT_EQ(cells_of(0, 15, 3, 60), "Owned by Queen Ysolde #1");
    EXPECT_TRUE(contains(row_of(screen(0), 19), "Capital of Aldmark."));
    // Character 7 is inside; guilds 1 and 2 and market 1 stand in Karth;
    // party 105 lodges there.
    const std::string buttons = row_of(screen(0), 22);
    // The count is right-aligned in two cells before its label, so a cut at column 6 starts with a
    // blank for a one-digit count, while the cuts at 42 and 60 start on the digit itself.
    EXPECT_EQ(buttons.substr(6, 10), " 1   Chars");
    EXPECT_EQ(buttons.substr(23, 11), " 2   Guilds");
    EXPECT_EQ(trimmed(buttons.substr(42, 11)), "1   Markets");
    EXPECT_EQ(trimmed(buttons.substr(60, 11)), "1   Parties");
    EXPECT_FALSE(contains(screen(1), "Fortifications"));
}

// Type 12 lies beyond the types 0 to 9 that the window offers. Such a force opens under the plain
// heading "Force" with an empty type text, and opening the type window and leaving it with Esc
// must not replace the value.
TEST_F(ForceEditorTest, PartyInsideATownShowsItsContainerAndUnknownTypesShowNoText) {
    open_demo();
    view_force("105\r");
    snap();
    host_.push_key_name("Esc");
    view_force("142\r");  // a force of type 12
    snap();
    host_.push_text("T");  // the type window
    host_.push_key_name("Esc");
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) { EXPECT_EQ(+force(k, 142).force_type, 12); });
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_of(0, 2, 3, 33), "Party #105");
    EXPECT_TRUE(contains(row_of(screen(0), 2), "View"));
    EXPECT_FALSE(contains(row_of(screen(0), 2), "Sack!"));
    EXPECT_EQ(cells_of(0, 5, 10, 21), "Type: Party");
    EXPECT_EQ(cells_of(0, 5, 48, 28), "Location: 23 , 20");
    EXPECT_EQ(cells_of(0, 6, 49, 27), "in Karth #100");
    EXPECT_FALSE(contains(screen(0), "Pop:"));
    EXPECT_EQ(cells_of(1, 2, 3, 33), "Force #142");
    EXPECT_EQ(cells_of(1, 5, 10, 21), "Type:");
}

// A typed coordinate is stored less one, so x = 0 becomes -1, the mark of a force without
// location. One answer is enough: y is not asked and becomes -1 as well.
TEST_F(ForceEditorTest, XZeroLeavesTheForceWithoutLocationAndOffTheMap) {
    open_demo();
    view_force("104\r");
    host_.push_text("L");
    host_.push_text("0\r");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        const ForceRecord& f = force(k, 104);
        EXPECT_EQ(+f.x, -1);
        EXPECT_EQ(+f.y, -1);
        EXPECT_EQ(+f.datestamp, kEditDate);
        // The old province is searched again after the reload, because taking a force out of a
        // linked list must also keep its neighbours joined: the four others have to be reachable
        // from the head still.
        const std::vector<std::int16_t> here = province_list(k, 22, 19);
        EXPECT_FALSE(has(here, 104));
        for (const std::int16_t id : std::vector<std::int16_t>{100, 101, 102, 103}) EXPECT_TRUE(has(here, id)) << id;
    });
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(cells_of(0, 7, 48, 28), "Location: unknown");
}

// An army or a city is asked for its coordinates straight away, while a party is first asked for a
// container. The answers 30 and 12 are stored as 29 and 11.
TEST_F(ForceEditorTest, NewCoordinatesMoveTheForceAndTheForcesInsideIt) {
    open_demo();
    view_force("100\r");
    host_.push_text("L");
    host_.push_text("30\r12\r");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        EXPECT_FALSE(has(province_list(k, 22, 19), 100));
        EXPECT_TRUE(has(province_list(k, 29, 11), 100));
        // Party 105 is reached through Karth and not through the province list, yet it carries
        // coordinates of its own. They have to follow the container, or the party would claim the
        // old province while its container stands in the new one.
        for (const std::int16_t id : std::vector<std::int16_t>{100, 105}) {
            EXPECT_EQ(+force(k, id).x, 29) << id;
            EXPECT_EQ(+force(k, id).y, 11) << id;
        }
        EXPECT_EQ(chain(k, force(k, 100).first_inside), std::vector<std::int16_t>{105});
    });
    EXPECT_EQ(cells_of(0, 9, 48, 28), "Location: 30 , 12");
}

// Follows a party through both kinds of list. It must leave the province list when it enters Karth
// and leave Karth's list when it comes out, so that it is never linked in two places through its
// one next_here field.
TEST_F(ForceEditorTest, APartyIsPutInsideAnotherForceAndBack) {
    open_demo();
    view_force("102\r");
    host_.push_text("L");
    host_.push_text("100\r");
    snap();
    at([](Karvel& k) {
        EXPECT_FALSE(has(province_list(k, 22, 19), 102));
        // The newcomer is put at the head of the list, before party 105 which was there already,
        // so the comparison fixes the order as well as the members.
        EXPECT_EQ(chain(k, force(k, 100).first_inside), (std::vector<std::int16_t>{102, 105}));
    });
    host_.push_text("L");
    host_.push_text("0\r");  // no container: the coordinates are asked
    host_.push_text("\r\r");  // and kept
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        const std::vector<std::int16_t> here = province_list(k, 22, 19);
        EXPECT_TRUE(has(here, 102));
        // Finding the party is not enough here: a second link to the same force would also pass
        // has(), so the entries are counted.
        EXPECT_EQ(std::count(here.begin(), here.end(), 102), 1);
        EXPECT_EQ(chain(k, force(k, 100).first_inside), std::vector<std::int16_t>{105});
        EXPECT_EQ(+force(k, 102).x, 22);
        EXPECT_EQ(+force(k, 102).y, 19);
    });
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_of(0, 6, 49, 27), "in Karth #100");
    EXPECT_EQ(cells_of(1, 5, 48, 28), "Location: 23 , 20");
    EXPECT_EQ(cells_of(1, 6, 49, 27), "");
}

TEST_F(ForceEditorTest, AContainerMustExistStandOnTheMapBeNoPartyAndMakeNoLoop) {
    open_demo();
    at([](Karvel& k) {
        // An army without location, put in so that it fails for its place alone: it exists and is
        // no party. In the same way army 101, which stands on the map, can be turned down just
        // because it is listed inside the party being moved.
        ForceRecord nowhere = new_force();
        nowhere.force_type = 6;
        nowhere.x = nowhere.y = -1;
        k.world.trees().insert(std::int16_t{998}, nowhere);
        // A damaged party with army 101 listed inside it.
        force(k, 102).first_inside = 101;
    });
    view_force("102\r");
    host_.push_text("L");
    // Itself, a party, a missing force, one without location, one inside
    // it: each refused with the two lines, then Esc leaves all as it was.
    for (const char* answer : {"102\r", "105\r", "999\r", "998\r", "101\r"}) {
        // After a refusal the question is asked again, which is why the next number follows
        // without another L.
        host_.push_text(answer);
        snap();
    }
    host_.push_key_name("Esc");
    snap();
    host_.push_key_name("Esc");
    at([](Karvel& k) {
        EXPECT_TRUE(has(province_list(k, 22, 19), 102));
        // The five refusals and the Esc must leave no trace in the record, the stamp included,
        // since a stamp would mark an edit that never took place.
        EXPECT_EQ(+force(k, 102).datestamp, 0) << "Esc changes nothing";
    });
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(cells_of(i, 9, 4, 71), "Sorry, containing force must exist somewhere,") << i;
        EXPECT_EQ(cells_of(i, 10, 4, 71), "and cannot be a party.") << i;
    }
    EXPECT_EQ(cells_of(5, 5, 48, 28), "Location: 23 , 20");
}

// Sacking sets the sacked flag and the stamp on both places. The village also changes to type 1
// and its form is drawn anew, while the town keeps type 1 and shows a notice that waits for a key.
TEST_F(ForceEditorTest, SackingAVillageMakesATownAndSackingATownShowsSacked) {
    open_demo();
    view_force("117\r");  // Welmsford, a village
    host_.push_text("K");
    snap();  // opened again as a town
    host_.push_key_name("Esc");
    view_force("106\r");  // Greenhollow, a town
    host_.push_text("k");
    snap();
    host_.push_key_name("space");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        const ForceRecord& village = force(k, 117);
        EXPECT_EQ(+village.force_type, 1);
        // The mask singles out the sacked bit, so the check holds whatever other flags the force
        // carries.
        EXPECT_EQ(village.force_flags & kForceSacked, kForceSacked);
        EXPECT_EQ(+village.datestamp, kEditDate);
        const ForceRecord& town = force(k, 106);
        EXPECT_EQ(+town.force_type, 1);
        EXPECT_EQ(town.force_flags & kForceSacked, kForceSacked);
        EXPECT_EQ(+town.datestamp, kEditDate);
    });
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_EQ(cells_of(0, 2, 3, 33), "Welmsford #117");
    EXPECT_EQ(cells_of(0, 7, 55, 21), "Type: Town");
    EXPECT_TRUE(contains(row_of(screen(0), 4), "Fortifications:"));
    EXPECT_TRUE(contains(row_of(screen(1), 11), "Sacked!"));
    EXPECT_FALSE(contains(screen(2), "Sacked!"));
}

// A change of type decides what the force may keep. As an army, Dunmere loses its name and its
// sacked flag; as a city, Greenhollow goes on with its name because that type is named too.
TEST_F(ForceEditorTest, TypeChangesReleaseTheNameOnlyForUnnamedTypes) {
    open_demo();
    view_force("112\r");  // Dunmere, a sacked city
    host_.push_text("T");
    snap();
    // One digit chooses the type at once; an Enter after it would be a key for the form.
    host_.push_text("6");  // army: not named, not fortified
    snap();
    host_.push_key_name("Esc");
    view_force("106\r");  // Greenhollow, a town
    host_.push_text("T3");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        const ForceRecord& army = force(k, 112);
        EXPECT_EQ(+army.force_type, 6);
        // The handle must be reset along with the type. The heading then falls back to the type's
        // text and the number, "Army #112".
        EXPECT_EQ(+army.name, kNoText);
        EXPECT_EQ(army.force_flags & kForceSacked, 0);
        EXPECT_EQ(+army.datestamp, kEditDate);
        const ForceRecord& city = force(k, 106);
        EXPECT_EQ(+city.force_type, 3);
        EXPECT_STREQ(k.texts.get_text(city.name), "Greenhollow");
    });
    ASSERT_EQ(screens_.size(), 3u);
    // Type t stands in row 5 + t with text 435 + t, so type 3 is in row 8 with text 438 and type 9
    // in row 14, the last row a click can choose.
    for (int t = 0; t < 10; ++t)
        EXPECT_EQ(cells_of(0, 5 + t, 16, 24), std::to_string(t) + " - " + str(435 + t)) << t;
    EXPECT_EQ(cells_of(1, 2, 3, 33), "Army #112");
    EXPECT_FALSE(contains(screen(1), "Fortifications"));
    EXPECT_EQ(cells_of(1, 5, 55, 21), "Type: Army");
    EXPECT_EQ(cells_of(2, 2, 3, 33), "Greenhollow #106");
    EXPECT_EQ(cells_of(2, 7, 55, 21), "Type: City");
}

// Two cases refuse T: a party that is inside a force, and a force that has others inside it.
// Either change could leave a party as a container or another type inside one.
TEST_F(ForceEditorTest, APartyInsideAForceAndAContainerKeepTheirTypes) {
    open_demo();
    view_force("105\r");  // inside Karth
    host_.push_text("T");
    snap();  // no type window
    // Pushed although no window is open: had T been accepted, this key would turn the party into
    // an army and the check of its type would fail.
    host_.push_text("6");
    host_.push_key_name("Esc");
    view_force("100\r");  // holds party 105
    host_.push_text("T2");
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        EXPECT_EQ(+force(k, 105).force_type, 2);
        EXPECT_EQ(+force(k, 105).datestamp, 0);
        EXPECT_EQ(+force(k, 100).force_type, 3);
        EXPECT_EQ(+force(k, 100).datestamp, 0);
    });
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_FALSE(contains(screen(0), "0 - Camp"));
}

TEST_F(ForceEditorTest, ClicksChooseOnlyTheTypesShown) {
    open_demo();
    view_force("104\r");
    click_cell(host_, 60, 5);  // the type panel
    // A click under the last type closes the window and leaves the type as it was, so the next
    // click on the panel opens it afresh.
    click_cell(host_, 20, 15); // the window's row below type 9
    snap();
    click_cell(host_, 60, 5);
    click_cell(host_, 20, 14);  // type 9
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) { EXPECT_EQ(+force(k, 104).force_type, 9); });
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_of(0, 5, 55, 21), "Type: Army");
    EXPECT_FALSE(contains(screen(0), "0 - Camp"));
    EXPECT_EQ(cells_of(1, 5, 55, 21), "Type: Horde");
}

// Without walls a size has no meaning, so answer 1 stores size 0 in place of 25 and goes straight
// to the towers. The tower count is a value of its own and stays 4, even though the panel then
// reads "none".
TEST_F(ForceEditorTest, WallTypeNoneSetsTheSizeToZeroWithoutAsking) {
    open_demo();
    view_force("109\r");  // Westmarch: size 25 walls with 4 towers
    host_.push_text("F");
    snap();  // the wall-type menu
    host_.push_text("1");
    snap();  // the towers question
    // Five Enters keep the answers from the towers on. When the wall type leaves the size to be
    // asked, the script needs six.
    host_.push_text("\r\r\r\r\r");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        const ForceRecord& f = force(k, 109);
        EXPECT_EQ(+f.wall_type, 0);
        EXPECT_EQ(+f.wall_size, 0);
        EXPECT_EQ(+f.towers, 4);
        EXPECT_EQ(f.force_flags & 0x01, 0x01);
        EXPECT_EQ(+f.datestamp, kEditDate);
    });
    ASSERT_EQ(screens_.size(), 3u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(cells_of(0, 5 + i, 51, 20), std::to_string(i + 1) + " - " + str(364 + i)) << i;
    EXPECT_EQ(cells_of(1, 5, 8, 38), "Wall type: " + str(364));
    EXPECT_EQ(cells_of(1, 6, 8, 38), "") << "no wall size question";
    EXPECT_TRUE(contains(row_of(screen(1), 7), "# Towers : "));
    // The menu has to be wiped when the questions go on, or its lines would stay beside them.
    EXPECT_FALSE(contains(row_of(screen(1), 5), "1 - "));
    EXPECT_EQ(cells_of(2, 4, 3, 73), "Fortifications: none");
}

TEST_F(ForceEditorTest, ALongFortificationTextGoesOnInTheSecondRow) {
    open_demo();
    at([](Karvel& k) {
        ForceRecord& f = force(k, 109);
        f.gatehouse = 3;
        f.keep_size = 5;
        // One byte holds two levels, the ditch in the low four bits and the moat in the high four:
        // 0x21 reads as a level 1 ditch and a level 2 moat.
        f.ditch_moat = 0x21;
    });
    view_force("109\r");
    snap();
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    const std::string first = row_of(screen(0), 4), second = row_of(screen(0), 5);
    const std::string whole =
        "Fortifications: size 25 earthen walls with 4 towers, a strength 3 gatehouse, size 5 main keep, level 1 "
        "ditch and a level 2 moat (390 def).";
    // The panel is 73 cells wide. A text that fitted would make the checks of the second row
    // pointless, so the length is asserted first.
    ASSERT_GT(whole.size(), 73u);
    EXPECT_EQ(second[3], ' ') << "the rest starts one column in";
    EXPECT_NE(second[4], ' ');
    // Joining both rows with one blank must give the whole sentence again, which proves that the
    // break neither lost nor repeated a word.
    EXPECT_EQ(trimmed(first.substr(3)) + " " + trimmed(second.substr(4)), whole);
    // The panel starts in column 3, so the last cell it may fill is column 75 and the row's text
    // can be at most 3 + 73 = 76 long.
    EXPECT_LE(trimmed(first).size(), 76u);
    EXPECT_EQ(whole[trimmed(first.substr(3)).size()], ' ') << "cut at a blank";
}

TEST_F(ForceEditorTest, ALoopingForceListOpensWithoutHarm) {
    open_demo();
    at([](Karvel& k) {
        // The province's list runs back to its head; the list inside Karth
        // holds party 105 twice round.
        const std::int16_t head = k.world.province_at(22, 19).first_force;
        // The list is read while it still ends properly, since its last member is the one whose
        // link is then bent back to the head.
        const std::vector<std::int16_t> ids = province_list(k, 22, 19);
        force(k, ids.back()).next_here = head;
        // Party 105 now names itself as the next force, so a walk inside Karth would meet it for
        // ever without a bound.
        force(k, 105).next_here = 105;
    });
    view_force("102\r");
    snap();
    host_.push_text("L0\r\r\r");  // moved out and back in
    host_.push_key_name("Esc");
    view_force("105\r");
    snap();
    host_.push_text("T");  // inside Karth: no type change
    host_.push_key_name("Esc");
    view_force("100\r");
    snap();
    host_.push_key_name("Esc");
    quit_without_saving();
    // Reaching this result is itself the main check: a walk without a bound in opening, moving or
    // refusing a type change would keep run() from returning.
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_EQ(cells_of(0, 2, 3, 33), "Party #102");
    EXPECT_EQ(cells_of(1, 6, 49, 27), "in Karth #100");
    EXPECT_EQ(cells_of(2, 2, 3, 33), "Karth #100");
}

TEST_F(ForceEditorTest, MoveToCentresTheMapOnTheForceOnlyWhenItHasALocation) {
    open_demo();
    // The x alone is set to -1 and y keeps its value: a negative x is enough to count as having no
    // location.
    at([](Karvel& k) { force(k, 122).x = -1; });
    view_force("122\r");
    host_.push_text("M");
    snap();  // nothing happened
    host_.push_key_name("Esc");
    view_force("121\r");  // at 36,20
    // M closes the form by itself when it works, so no Esc follows here, unlike for force 122
    // whose form stays open.
    host_.push_text("M");
    at([](Karvel& k) {
        EXPECT_EQ(+k.world.header().cursor_x, 35);
        EXPECT_EQ(+k.world.header().cursor_y, 19);
    });
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_TRUE(contains(row_of(screen(0), 2), "MoveTo"));
    EXPECT_FALSE(contains(row_of(screen(1), 2), "MoveTo"));
    EXPECT_TRUE(contains(row_of(screen(1), 2), "36,20"));
}

TEST_F(ForceEditorTest, AMissingForceIsCreatedOnlyOnYes) {
    open_demo();
    view_force("999\r");
    snap();
    // No Esc follows the N, because no editor opens and the map is back at once for the second
    // command.
    host_.push_text("N");
    view_force("999\r");
    host_.push_text("Y");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) { EXPECT_NE(k.world.trees().find<ForceRecord>(999), nullptr); });
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_TRUE(contains(screen(0), "New force (y/N)?"));
    EXPECT_TRUE(contains(cells_of(1, 2, 3, 33), "#999"));
}

// The typed date takes the place of the usual stamp, so the edit must not write kEditDate over it.
// The refused date leaves the stamp at 0, which is drawn as an empty field.
TEST_F(ForceEditorTest, ADateTypedWithZBecomesTheDatestampAndABadOneChangesNothing) {
    open_demo();
    view_force("104\r");
    host_.push_text("Z");
    host_.push_text("Mar 40 95\r");  // no such day
    snap();
    host_.push_text("z");
    host_.push_text("Mar 07 95\r");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        const ForceRecord& f = force(k, 104);
        EXPECT_EQ(format_datestamp(f.datestamp), "Mar 07 '95");
    });
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_of(0, 2, 64, 12), "");
    EXPECT_EQ(cells_of(1, 2, 64, 12), "Mar 07 '95");
}

TEST_F(ForceEditorTest, OpeningAForceDescribesItIntoTheOpenReportOnly) {
    open_demo();
    view_force("100\r");  // no report open: nothing written anywhere
    host_.push_key_name("Esc");
    // A failed ASSERT leaves just this lambda, and the script goes on with its next step; the
    // checks of the file's text then fail as well.
    at([](Karvel& k) { ASSERT_TRUE(k.report.open_file("./forces.txt", ReportSink::OpenMode::Write, false)); });
    view_force("106\r");
    host_.push_key_name("Esc");
    // Closed inside the script, so that the text is written out before the test opens the file to
    // read it.
    at([](Karvel& k) { k.report.close_file(); });
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    std::ifstream in("forces.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(contains(text.str(), "Greenhollow #106")) << text.str();
    EXPECT_FALSE(contains(text.str(), "Karth #100")) << text.str();
}

// The questions run in pairs, an amount and then its race. The first group becomes 300 with its
// race 206 kept by Enter; the 0 as second amount stops the questions and clears the remaining
// groups, so the old 150 Human must not survive.
TEST_F(ForceEditorTest, APopulationCountOfZeroEndsTheGroups) {
    open_demo();
    view_force("107\r");  // Millbridge: 250 Halfling, 150 Human
    host_.push_text("P");
    snap();
    host_.push_text("300\r");  // the first count
    host_.push_text("\r0\r");  // its race kept; the second count ends it
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        const ForceRecord& f = force(k, 107);
        EXPECT_EQ(+f.pop_amount[0], 300);
        EXPECT_EQ(+f.pop_race[0], 206);
        for (int i = 1; i < 4; ++i) EXPECT_EQ(+f.pop_amount[i], 0) << i;
        EXPECT_EQ(f.force_flags & 0x08, 0x08);
        EXPECT_EQ(+f.datestamp, kEditDate);
    });
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_TRUE(contains(row_of(screen(0), 7), "Amount : 250"));
    EXPECT_EQ(cells_of(0, 7, 24, 12), "<Halfling>");
    EXPECT_EQ(cells_of(1, 7, 3, 43), "Pop: 300 Halfling");
}

TEST_F(ForceEditorTest, SoldierFieldsARaceOfZeroClearsTheSecondAndEscKeepsTheCommander) {
    open_demo();
    at([](Karvel& k) {
        // Both values are set so that their fate can be seen: the commander must outlive the Esc,
        // and the second race must vanish with the first. Without them the fields could pass by
        // holding nothing from the start.
        force(k, 119).commander = 2;
        force(k, 119).soldier_race[1] = 202;
    });
    view_force("119\r");  // the bridge watch: 4 mounted, 6 bow, 10 foot
    host_.push_text("S");
    host_.push_text("1\r\r\r");  // mounted 1, the others kept
    host_.push_text("0\r");        // no soldier race
    host_.push_text("0\r");        // no special status
    // Esc answers this question alone; the counts and races entered before it stay changed.
    host_.push_key_name("Esc");     // the commander stays
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        const ForceRecord& f = force(k, 119);
        EXPECT_EQ(+f.mounted, 1);
        EXPECT_EQ(+f.bowmen, 6);
        EXPECT_EQ(+f.footmen, 10);
        EXPECT_EQ(+f.soldier_race[0], 0);
        EXPECT_EQ(+f.soldier_race[1], 0);
        EXPECT_EQ(+f.commander, 2);
        EXPECT_EQ(f.force_flags & 0x02, 0x02);
    });
    ASSERT_EQ(screens_.size(), 1u);
    // The text goes on in the next row, two columns in.
    EXPECT_EQ(cells_of(0, 8, 3, 43), "Soldiers: 17 (6 bow, 1 mtd). Led by Duke");
    EXPECT_EQ(cells_of(0, 9, 3, 43), "  Harrow #2.");
}

// While a troop block is attached, the soldiers line is worked out from the block and not from the
// record's counts. Force 119 therefore reads 50 Dwarf at first, and 4 + 6 + 10 = 20 once D has
// released the block.
TEST_F(ForceEditorTest, TheTroopDetailIsShownFromAWholeBlockAndReleasedByD) {
    open_demo();
    at([](Karvel& k) {
        TroopBlock b = new_troop_block();
        b.units[0].unit_count = 50;
        b.units[0].unit_kind[0] = 204;
        force(k, 119).troops = store_troop_block(k.texts, kNoText, b);
        // A handle that leads to a plain text is no troop block.
        force(k, 120).troops = k.texts.store_text("not a troop block");
    });
    view_force("119\r");
    snap();
    host_.push_text("D");
    snap();
    host_.push_key_name("Esc");
    view_force("120\r");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        EXPECT_EQ(+force(k, 119).troops, kNoText);
        EXPECT_EQ(+force(k, 119).datestamp, kEditDate);
    });
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_EQ(cells_of(0, 10, 48, 9), "Detail ON");
    EXPECT_EQ(cells_of(0, 8, 3, 43), "Soldiers: 50 Dwarf.");
    EXPECT_EQ(cells_of(1, 10, 48, 9), "no Detail");
    EXPECT_EQ(cells_of(1, 8, 3, 43), "Soldiers: 20 (6 bow, 4 mtd) Human.");
    // The handle of force 120 is valid but holds no block, so the form shows no detail and falls
    // back to the record's own counts instead of reading the text as troops.
    EXPECT_EQ(cells_of(2, 10, 48, 9), "no Detail");
    EXPECT_EQ(cells_of(2, 8, 3, 43), "Soldiers: 150 (50 bow, 40 mtd) Human.");
}

TEST_F(ForceEditorTest, TheMapOpensForcesAndTheMemberListJumpsToAParty) {
    open_demo();
    host_.push_dclick(205, 85);  // the cursor cell: its first force
    snap();
    host_.push_key_name("Esc");
    view_force("100\r");
    host_.push_text("E");  // the parties
    snap();
    // The jump replaces Karth's form and does not open on top of it, so the single Esc further
    // down is enough to get back to the map.
    click_cell(host_, 10, 4);  // the first line
    snap();
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_EQ(cells_of(0, 2, 3, 33), "Army #104");
    EXPECT_TRUE(contains(row_of(screen(1), 4), "Party #105"));
    EXPECT_EQ(cells_of(2, 2, 3, 33), "Party #105");
}

// Each member list leaves the form as it found it when it closes: the
// title row (name, View, MoveTo) above the list window above all.
TEST_F(ForceEditorTest, TheFormIsIntactAfterEachMemberListCloses) {
    open_demo();
    view_force("100\r");
    snap();
    snap_pixels(0, 24);
    // The four lists are opened one after another on the same form, so damage left by one would
    // also show in the snapshots that follow.
    for (const char* list : {"H", "G", "R", "E"}) {
        host_.push_text(list);
        host_.push_key_name("Esc");
        snap();
        snap_pixels(0, 24);
    }
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 5u);
    ASSERT_EQ(pixels_.size(), 5u);
    for (std::size_t i = 1; i < screens_.size(); ++i) {
        EXPECT_EQ(row_of(screen(i), 2), row_of(screen(0), 2)) << i;
        EXPECT_EQ(screen(i), screen(0)) << i;
        // Pixels are compared besides the text because a damaged frame or colour leaves the
        // characters the same. EXPECT_TRUE keeps a failure from printing both images.
        EXPECT_TRUE(pixels_[i] == pixels_[0]) << "the form's pixels changed under list " << i;
    }
}

TEST_F(ForceEditorTest, DisplayOnlyModeDrawsWithoutButtonsAndReturns) {
    open_demo();
    // Called straight from the script and without an Esc after it: in this mode the editor waits
    // for no key, and the drawing stays on the screen for the snapshot.
    at([](Karvel& k) { EXPECT_EQ(k.force.force_editor(100, false), 0); });
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(cells_of(0, 2, 3, 33), "Karth #100");
    EXPECT_FALSE(contains(row_of(screen(0), 2), "View"));
    EXPECT_FALSE(contains(row_of(screen(0), 2), "Sack!"));
    EXPECT_TRUE(contains(row_of(screen(0), 22), "Parties"));
}

// The wall texts cover types 0 to 6. A value of 9 must give an empty text and not one from beyond
// them, and Enter must keep the 9 rather than bring it into range.
TEST_F(ForceEditorTest, AWallTypeOutOfRangeShowsNoTextAndIsKeptByEnter) {
    open_demo();
    at([](Karvel& k) { force(k, 109).wall_type = 9; });
    view_force("109\r");
    snap();
    host_.push_text("F");
    host_.push_text("\r");  // the wall type kept
    snap();                  // the wall size is asked
    host_.push_text("\r\r\r\r\r\r");
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        EXPECT_EQ(+force(k, 109).wall_type, 9);
        EXPECT_EQ(+force(k, 109).wall_size, 25);
    });
    ASSERT_EQ(screens_.size(), 2u);
    // The two blanks after 25 are the places on either side of the empty wall text.
    EXPECT_EQ(cells_of(0, 4, 3, 73), "Fortifications: size 25  walls with 4 towers (290 def).");
    EXPECT_EQ(cells_of(1, 5, 8, 38), "Wall type:");
    EXPECT_TRUE(contains(row_of(screen(1), 6), "Wall size: "));
}

TEST_F(ForceEditorTest, NameOwnerAndCommentsAreEditedAndStamped) {
    open_demo();
    view_force("104\r");  // an army: no name to edit
    // An army's type carries no name, so N asks nothing; the Esc then closes the form itself, and
    // the datestamp of 0 confirms that nothing was stored.
    host_.push_text("N");
    snap();
    host_.push_key_name("Esc");
    view_force("106\r");
    host_.push_text("N");
    host_.push_text("Greenvale\r");
    host_.push_text("O");
    host_.push_text("2\r\r");  // owner 2, masking left as it is
    host_.push_text("C");
    // The first Enter ends the comment's line and the second, on an empty line, ends the entry.
    host_.push_text("Timber town\r\r");
    snap();
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) {
        const ForceRecord& f = force(k, 106);
        EXPECT_STREQ(k.texts.get_text(f.name), "Greenvale");
        EXPECT_EQ(+f.owner, 2);
        EXPECT_STREQ(k.texts.get_text(f.comments[0]), "Timber town");
        EXPECT_EQ(+f.datestamp, kEditDate);
        EXPECT_EQ(+force(k, 104).datestamp, 0);
    });
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_of(0, 2, 3, 33), "Army #104");
    EXPECT_EQ(cells_of(1, 2, 3, 33), "Greenvale #106");
    EXPECT_TRUE(contains(row_of(screen(1), 15), "Owned by Duke Harrow #2"));
    EXPECT_TRUE(contains(row_of(screen(1), 19), "Timber town"));
}

// The possession editor registers click regions of its own; the form's are
// back when it closes.
TEST_F(ForceEditorTest, ClicksStillReachThePanelsAfterThePossessionEditor) {
    open_demo();
    view_force("104\r");
    // The indicator of an army stands in row 9, two rows above its place on a city's form.
    click_cell(host_, 50, 9);  // the possessions indicator
    snap();
    host_.push_key_name("Esc");
    // The same cell opened the type window before any other editor ran, so this click fails if the
    // possession editor's regions are still in force or the form's were not put back.
    click_cell(host_, 60, 5);  // the type panel
    snap();
    host_.push_text("9");
    host_.push_key_name("Esc");
    save_and_reopen([](Karvel& k) { EXPECT_EQ(+force(k, 104).force_type, 9); });
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_TRUE(contains(screen(0), "Add"));
    EXPECT_TRUE(contains(screen(0), "Xfer"));
    EXPECT_TRUE(contains(row_of(screen(1), 5), "0 - Camp"));
}

}  // namespace
}  // namespace kv::test
