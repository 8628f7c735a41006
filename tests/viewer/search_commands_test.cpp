// The search commands through the real viewer on the headless host: the
// demo world opened from the menu, objects of our own added to it, the
// forms typed at, the matches read back from the screen, from the
// search's walks and from the report file.

#include <functional>
#include <vector>

#include "tests/support/test_support.h"
#include "editor_fixture.h"
#include "world/possessions.h"
#include "world/troops.h"

namespace kv::test {
namespace {

// Drives the viewer's search commands as a user would and checks which objects they find. Each
// test queues its whole script first: menu keys, form answers, snapshots, and code run inside the
// program that adds records or reads settings. finish() then plays the script in order, so a
// record must be queued before the search that is to find it. Results are checked in two places:
// queued code repeats the walks with the settings the form left behind, and the screens and report
// files are read once the run is over.
class SearchTest : public DemoViewerTest {
protected:
    // The search submenu's command of a menu record (38-43).
    void search(int record) {
        // In the calls below, 38 opens the form for characters, 39 for forces, 40 for guilds, 42
        // for a resource and 43 for an owner's objects.
        host_.push_text(hot(37));
        host_.push_text(hot(record));
    }
    void esc() { host_.push_key_name("esc"); }
    // Queue this before the search that is to write, and close_report_file() after it. The file
    // name is the answer to the menu entry's prompt.
    void report_file(const std::string& name) {
        host_.push_text(hot(1));
        host_.push_text(hot(9));
        host_.push_text(name + "\r");
        host_.push_text("N");  // plain
    }
    // The same menu entry closes a report that is open, so no name follows. With no report open,
    // the entry would ask for a name and take the script's next keys as the answer.
    void close_report_file() {
        host_.push_text(hot(1));
        host_.push_text(hot(9));
    }
    // Call this last. Nothing queued has happened until run(), so checks on screens_ or on a
    // report file belong after it. A failing ASSERT leaves this helper but not the test that
    // called it.
    void finish() {
        quit_without_saving();
        ASSERT_EQ(run(), std::optional<int>(0));
    }

    // Gives back the record as stored in the tree, so that a caller can set further fields on it.
    // A refused insert throws with the ID instead of handing on a null pointer.
    static CharacterRecord& add_character(Karvel& k, std::int16_t id, std::int16_t race) {
        CharacterRecord c = new_character();
        c.race = race;
        CharacterRecord* r = k.world.trees().insert(id, c);
        if (!r) throw std::runtime_error("no character " + std::to_string(id));
        return *r;
    }
    // x and y count from 0, while forms, editors and reports count from 1: a force put at 9, 9 is
    // reported at 10 / 10. Callers finish with one returned reference before they insert the next
    // force.
    static ForceRecord& add_force(Karvel& k, std::int16_t id, int x, int y) {
        ForceRecord f = new_force();
        f.x = static_cast<std::int16_t>(x);
        f.y = static_cast<std::int16_t>(y);
        ForceRecord* r = k.world.trees().insert(id, f);
        if (!r) throw std::runtime_error("no force " + std::to_string(id));
        return *r;
    }
    // Loading with kNoText supplies a starting block, in which the first units get the given
    // counts; storing it yields the handle for a force's troops field. counts must have no more
    // entries than the block has units.
    static TextHandle troop_block(Karvel& k, std::vector<std::int16_t> counts) {
        TroopBlock b = load_troop_block(k.world.text(), kNoText);
        for (std::size_t i = 0; i < counts.size(); ++i) b.units[i].unit_count = counts[i];
        return store_troop_block(k.world.text(), kNoText, b);
    }
    // Uses whatever k.search_settings holds at that moment, so a test can change one setting in
    // code and search again without the form. Returning true lets the walk go on. The IDs keep the
    // order of the walk, and the tests compare that order too.
    static std::vector<int> characters_found(Karvel& k) {
        std::vector<int> ids;
        k.searches.each_character([&](std::int16_t id, CharacterRecord&) {
            ids.push_back(id);
            return true;
        });
        return ids;
    }
    static std::vector<int> forces_found(Karvel& k) {
        std::vector<int> ids;
        k.searches.each_force([&](std::int16_t id, ForceRecord&) {
            ids.push_back(id);
            return true;
        });
        return ids;
    }
};

TEST_F(SearchTest, CultureTwoFindsRaces221To240EachShownInItsEditor) {
    open_demo();
    at([](Karvel& k) {
        // The races lie on both sides of each edge: 220 and 241 just outside, 221 and 240 just
        // inside, 230 in the middle, and 0 for none. Three of the six may match.
        for (auto [id, race] : {std::pair{4001, 220}, {4002, 221}, {4003, 240}, {4004, 241}, {4005, 230}, {4006, 0}})
            add_character(k, static_cast<std::int16_t>(id), static_cast<std::int16_t>(race));
    });
    search(38);
    host_.push_text("I4001\r4010\r");
    // Each press moves the culture on by one, so two presses lead from any to culture 2, shown as
    // Southern.
    host_.push_text("cC");  // either case
    snap();
    host_.push_text("D");
    snap();
    host_.push_text(" ");
    snap();
    click_cell(host_, 40, 12);  // a click is taken as space
    snap();
    host_.push_text(" ");  // past the last match: the search ends
    snap();
    // The form's settings outlast the search, so the same walk can be made again here and must
    // give the three characters just seen in the editor.
    at([](Karvel& k) {
        EXPECT_EQ(characters_found(k), (std::vector<int>{4002, 4003, 4005}));
        EXPECT_EQ(k.search_settings.character.race.culture, 2);
        EXPECT_EQ(k.search_settings.character.low, 4001);
        EXPECT_EQ(k.search_settings.character.high, 4010);
    });
    finish();
    ASSERT_EQ(screens_.size(), 5u);
    EXPECT_TRUE(contains(screens_[0], "Culture:            Southern")) << screens_[0];
    EXPECT_TRUE(contains(screens_[0], "ID range:           4001 - 4010")) << screens_[0];
    EXPECT_TRUE(contains(screens_[1], "#4002")) << screens_[1];
    EXPECT_TRUE(contains(screens_[2], "#4003")) << screens_[2];
    EXPECT_TRUE(contains(screens_[3], "#4005")) << screens_[3];
    EXPECT_FALSE(contains(screens_[4], "#400")) << screens_[4];
}

TEST_F(SearchTest, PickingRace243FindsOnlyRace243AndAnotherItemHasNoCulture) {
    open_demo();
    at([](Karvel& k) {
        // 203, 223 and 243 are one base race in three cultures, 20 apart. A search that compared
        // the base race alone would find all three; 150 lies outside the cultures.
        for (auto [id, race] : {std::pair{4001, 203}, {4002, 243}, {4003, 223}, {4004, 150}})
            add_character(k, static_cast<std::int16_t>(id), static_cast<std::int16_t>(race));
    });
    search(38);
    host_.push_text("I4001\r4010\rR243\r");
    snap();
    esc();
    at([](Karvel& k) {
        // The item picked is split in two for storage: 243 is base race 203 plus two steps of 20,
        // which makes culture 3.
        EXPECT_EQ(k.search_settings.character.race.race, 203);
        EXPECT_EQ(k.search_settings.character.race.culture, 3);
        EXPECT_EQ(characters_found(k), (std::vector<int>{4002}));
    });
    // R clears the race; a race item outside the cultures is kept whole.
    search(38);
    host_.push_text("RR150\r");
    esc();
    at([](Karvel& k) {
        EXPECT_EQ(k.search_settings.character.race.race, 150);
        // The earlier pick had left culture 3. It must be gone now, because race 150 has none and
        // the pair would match nothing.
        EXPECT_EQ(k.search_settings.character.race.culture, 0);
        EXPECT_EQ(characters_found(k), (std::vector<int>{4004}));
    });
    finish();
    EXPECT_TRUE(contains(screens_[0], "Culture:            " + str(448))) << screens_[0];
}

TEST_F(SearchTest, AForceWithATroopBlockIsSearchedOnTheBlockTotal) {
    open_demo();
    at([](Karvel& k) {
        // The block holds 500; the force's own fields say 10.
        ForceRecord& a = add_force(k, 4001, 5, 5);
        a.footmen = 10;
        a.troops = troop_block(k, {300, 200});
        add_force(k, 4002, 5, 5).footmen = 10;
        // 40000 soldiers: more than the form's upper bound, which means
        // no limit.
        add_force(k, 4003, 5, 5).troops = troop_block(k, {20000, 20000});
        ForceRecord& d = add_force(k, 4004, 5, 5);
        // A 16-bit sum would wrap to 90000 - 65536 = 24464. That would still pass the first
        // search, but it would also pass the one with an upper bound of 31999, where this force
        // must be absent.
        d.mounted = d.bowmen = d.footmen = 30000;  // 90000, added wide
    });
    search(39);
    host_.push_text("I4001\r4010\r");
    host_.push_text("S450\r32000\r");
    snap();
    esc();
    at([](Karvel& k) {
        // Totals are 500, 10, 40000 and 90000. With 450 to 32000 only the 10 drops out, as 32000
        // sets no upper limit.
        EXPECT_EQ(forces_found(k), (std::vector<int>{4001, 4003, 4004}));
        k.search_settings.force.soldiers_high = 31999;
        // One below 32000 is a real limit again, so 40000 and 90000 drop out and the 500 stays.
        EXPECT_EQ(forces_found(k), (std::vector<int>{4001}));
        k.search_settings.force.soldiers_low = 0;
        k.search_settings.force.soldiers_high = 10;
        // Both bounds are inclusive, so a total of 10 matches. Force 4001 also has 10 footmen of
        // its own but stays out, because its block counts in their place.
        EXPECT_EQ(forces_found(k), (std::vector<int>{4002}));
    });
    finish();
    EXPECT_TRUE(contains(screens_[0], "Soldiers:             450 - 32000")) << screens_[0];
}

TEST_F(SearchTest, RadiusZeroFindsOnlyThatProvinceAndNeverAnUnknownPlace) {
    open_demo();
    at([](Karvel& k) {
        add_force(k, 4001, 9, 9);
        add_force(k, 4002, 9, 10);
        add_force(k, 4003, -1, -1);
        add_force(k, 4004, 10, 9);
    });
    search(39);
    host_.push_text("I4001\r4010\r");
    // The form counts from 1: 10 and 10 mean the province at 9, 9, where force 4001 stands. The
    // third answer is the radius.
    host_.push_text("P10\r10\r0\r");
    snap();
    esc();
    at([](Karvel& k) {
        EXPECT_EQ(forces_found(k), (std::vector<int>{4001}));
        k.search_settings.force.near.radius = 1;
        // Forces 4002 and 4004 stand one step away and come in with radius 1. The force at -1, -1
        // has no place on the map and appears only once the circle is off.
        EXPECT_EQ(forces_found(k), (std::vector<int>{4001, 4002, 4004}));
        k.search_settings.force.near.on = false;
        EXPECT_EQ(forces_found(k), (std::vector<int>{4001, 4002, 4003, 4004}));
    });
    // P again switches the circle off; a row of 0 leaves it off.
    search(39);
    host_.push_text("P");
    host_.push_text("P10\r0\r");
    snap();
    esc();
    finish();
    EXPECT_TRUE(contains(screens_[0], "Proximity:          radius 0 around 10,10")) << screens_[0];
    EXPECT_TRUE(contains(screens_[1], "Proximity:          anywhere")) << screens_[1];
}

TEST_F(SearchTest, TheOwnerSearchWithAllKindsOffFindsNothing) {
    open_demo();
    // A search with display No needs an open report; without one it stops at a message, as the
    // next test shows.
    report_file("owner.txt");
    search(43);
    host_.push_text("O1\r");
    snap();
    host_.push_text("D");  // display No, every kind off
    at([](Karvel& k) {
        EXPECT_EQ(k.search_settings.owner.owner, 1);
        // Position 1 does own forces in the demo, so the count of 0 comes from the kinds being off
        // and not from a lack of objects.
        EXPECT_EQ(k.searches.each_owned([](ObjectKind, std::int16_t) { return true; }), 0);
    });
    close_report_file();
    finish();
    EXPECT_TRUE(contains(screens_[0], "Owner:              Queen Ysolde #1")) << screens_[0];
    EXPECT_EQ(read_file("owner.txt"), "");
}

TEST_F(SearchTest, DisplayNoWithoutAReportSaysSoAndWritesNothing) {
    open_demo();
    search(43);
    // F switches the forces on, so it is the missing report that stops this search and not an
    // empty choice of kinds.
    host_.push_text("FD");
    snap();
    host_.push_text(" ");
    snap();
    finish();
    EXPECT_TRUE(contains(screens_[0], str(568))) << screens_[0];
    EXPECT_FALSE(contains(screens_[0], str(13))) << screens_[0];
    EXPECT_FALSE(contains(screens_[1], str(568))) << screens_[1];
}

TEST_F(SearchTest, EscEndsADisplayedOwnerSearchWithTheKindsNotYetWalked) {
    open_demo();
    search(43);
    host_.push_text("O1\rFHY");  // forces and characters of position 1, shown
    host_.push_text("D");
    snap();
    host_.push_text(" ");
    snap();
    // Esc arrives while forces are still being shown. If it ended just the walk over forces, the
    // characters would follow and the third screen would show one instead of the map.
    esc();
    snap();
    finish();
    ASSERT_EQ(screens_.size(), 3u);
    // Position 1's first forces in ID order: the capital Karth #100, then
    // #101.
    EXPECT_TRUE(contains(screens_[0], "#100")) << screens_[0];
    EXPECT_TRUE(contains(screens_[1], "#101")) << screens_[1];
    // Back on the map: no character of position 1 was shown.
    EXPECT_TRUE(contains(screens_[2], "23,20 - Farmland")) << screens_[2];
    EXPECT_FALSE(contains(screens_[2], "Attributes")) << screens_[2];
}

TEST_F(SearchTest, DisplayNoDescribesEveryMatchIntoTheReport) {
    open_demo();
    at([](Karvel& k) {
        ForceRecord& a = add_force(k, 4001, 9, 9);
        a.footmen = 40;
        a.force_type = 2;
        ForceRecord& b = add_force(k, 4002, 9, 9);
        b.force_type = 2;
        b.bowmen = 5;
        add_force(k, 4003, 9, 9).force_type = 2;  // no soldiers: not found
    });
    report_file("found.txt");
    search(39);
    // A lower bound of 1 drops the force without soldiers. Y flips the display setting: here from
    // Yes to No, in the owner search from No to Yes.
    host_.push_text("I4001\r4010\rS1\r32000\rY");
    snap();
    host_.push_text("D");
    close_report_file();
    finish();
    EXPECT_TRUE(contains(screens_[0], "Display:            No")) << screens_[0];
    // Matches are written in ID order, each line followed by an empty one, with CR LF line ends.
    // The place 9, 9 appears as 10 / 10.
    EXPECT_EQ(read_file("found.txt"), "Party #4001   < 10 / 10 >\r\n\r\nParty #4002   < 10 / 10 >\r\n\r\n");
}

TEST_F(SearchTest, SettingsLastBetweenSearchesAndOpeningADatabaseResetsSome) {
    open_demo();
    search(38);
    host_.push_text("I4001\r4010\rCCE12\rM");
    esc();
    search(38);
    snap();
    esc();
    search(42);
    host_.push_text("R429\rO");  // provinces excluded: not kept
    esc();
    search(42);
    snap();
    esc();
    // Open the demo again without saving.
    host_.push_text(hot(1));
    host_.push_text(hot(3));
    host_.push_text("N");
    host_.push_text("demo\r");
    search(38);
    snap();
    esc();
    search(42);
    snap();
    esc();
    finish();
    ASSERT_EQ(screens_.size(), 4u);
    const std::string religion = "Religion:           ";
    EXPECT_TRUE(contains(screens_[0], "ID range:           4001 - 4010")) << screens_[0];
    EXPECT_TRUE(contains(screens_[0], "Culture:            Southern")) << screens_[0];
    EXPECT_TRUE(contains(screens_[0], "Marked:             Yes")) << screens_[0];
    EXPECT_FALSE(contains(screens_[0], trimmed(religion) + "\n")) << screens_[0];
    EXPECT_TRUE(contains(screens_[1], "Resource:           Dyes")) << screens_[1];
    EXPECT_TRUE(contains(screens_[1], "Province:           Include")) << screens_[1];
    // After opening: ID range and marks kept, culture and religion reset.
    EXPECT_TRUE(contains(screens_[2], "ID range:           4001 - 4010")) << screens_[2];
    EXPECT_TRUE(contains(screens_[2], "Marked:             Yes")) << screens_[2];
    EXPECT_TRUE(contains(screens_[2], "Culture:            any")) << screens_[2];
    // A field that is not set shows its bare label. trimmed() leaves the indent in place, hence
    // the leading blanks in the expected text.
    EXPECT_EQ(trimmed(row_of(screens_[2], 8)), "      Religion:") << screens_[2];
    // Opening the database drops the chosen resource as well.
    EXPECT_EQ(trimmed(row_of(screens_[3], 5)), "      Resource:") << screens_[3];
}

TEST_F(SearchTest, TheResourceSearchListsProvincesMarketplacesAndPossessions) {
    open_demo();
    at([](Karvel& k) {
        ProvinceRecord& p = k.world.province_at(2, 3);
        p.special_amount[0] = 3;
        // special_type holds an offset from item 417, so item 429 is stored as 12. herd_animal
        // below holds the item number itself.
        p.special_type[0] = 429 - 417;
        p.herd_animal = 429;
        p.herd_size = 40;
        p.herd_number = 1;
        PossessionList list{};
        list[0] = PossessionEntry{429, 5};
        add_character(k, 4001, 201).possessions = write_possessions(k.world.text(), list, kNoText);
        add_force(k, 4001, 2, 3).possessions = write_possessions(k.world.text(), list, kNoText);
        MarketRecord m = new_marketplace();
        m.item[0] = 12;
        m.item[1] = 429;
        // A negative price means that the market buys, and prices are in tenths: -125 with a
        // quantity of 7 reads "buys 7 at 12.5 crowns".
        m.price[1] = -125;
        m.quantity[1] = 7;
        m.item[2] = 429;  // only the first offer counts
        // ID 4001 now stands for a character, a force and a marketplace at once. IDs are separate
        // for each kind, and the record type selects the tree.
        k.world.trees().insert<MarketRecord>(4001, m);
    });
    search(42);
    host_.push_text("R429\rD");
    snap();
    host_.push_text(" ");
    snap();
    at([](Karvel& k) {
        // Without provinces the tile cache is not asked.
        k.world.tiles().reset_stats();
        // The counters were cleared just before this call because the province edit and the search
        // above had used the tiles. Zeros afterwards therefore speak for this call alone.
        const std::vector<std::string> lines = k.searches.resource_lines(false, false, true);
        EXPECT_EQ(k.world.tiles().stats().map_loads, 0);
        EXPECT_EQ(k.world.tiles().stats().tile_file_reads, 0);
        EXPECT_EQ(lines.front(), "Where to find Dyes:");
    });
    finish();
    const std::string& s = screens_[0];
    EXPECT_TRUE(contains(s, "     Where to find Dyes:")) << s;
    EXPECT_TRUE(contains(s, "       40 in province 3,4")) << s;
    EXPECT_TRUE(contains(s, " buys 7 at 12.5 crowns")) << s;
    EXPECT_TRUE(contains(s, "     Held by characters:")) << s;
    EXPECT_TRUE(contains(s, " holds 5")) << s;
    EXPECT_TRUE(contains(s, "     Finished.")) << s;
    EXPECT_TRUE(contains(s, str(28))) << s;
    EXPECT_FALSE(contains(screens_[1], "Where to find")) << screens_[1];
}

TEST_F(SearchTest, SkillAndTypeListsAndAColoursIndexOutsideTheTable) {
    open_demo();
    search(38);
    host_.push_text("K5\r0\r");  // Tactics... the fifth skill, any level
    snap();
    esc();
    search(39);
    host_.push_text("T");
    snap();
    host_.push_text("3");
    esc();
    search(40);
    host_.push_text("T");
    // The list's third row, type C.
    click_cell(host_, SearchCommands::kTypeBox.x0 + 3, SearchCommands::kTypeBox.y0 + 3);
    esc();
    at([](Karvel& k) {
        // Skills and guild types are stored counting from 0: the fifth skill is 4 and the third
        // guild row is 2. A force type keeps the number typed, 3.
        EXPECT_EQ(k.search_settings.character.skill, 4);
        EXPECT_EQ(k.search_settings.character.min_level, 0);
        EXPECT_EQ(k.search_settings.force.type, 3);
        EXPECT_EQ(k.search_settings.guild.type, 2);
        k.search_settings.owner.colours = 9999;
    });
    search(43);
    snap();
    esc();
    // Nothing but opening and leaving the owner form lies between the 9999 and this check, so the
    // form itself turns an index outside the table into -1, meaning no colours.
    at([](Karvel& k) { EXPECT_EQ(k.search_settings.owner.colours, -1); });
    finish();
    EXPECT_TRUE(contains(screens_[0], "Skill:              " + str(410) + " 0+")) << screens_[0];
    EXPECT_TRUE(contains(screens_[1], "3 - " + str(438))) << screens_[1];
    EXPECT_EQ(trimmed(row_of(screens_[2], 6)), "      Colours:") << screens_[2];
}

TEST_F(SearchTest, ColoursPickedFindWhatFliesThemAndAreResetOnOpening) {
    open_demo();
    at([](Karvel& k) {
        // A negative result means that no slot was free. The index is what the forces below carry
        // in their heraldry field, with -1 for a force without arms.
        const int i = heraldry_take_slot(k.world.heraldry());
        ASSERT_GE(i, 0);
        HeraldryEntry& e = k.world.heraldry()[static_cast<std::size_t>(i)];
        e.herald_position = 1;
        e.colours[0] = k.world.text().store_text("Azure, a lion Or");
        e.colours[1] = k.world.text().store_text("crowned Argent");
        add_force(k, 4001, 9, 9).heraldry = static_cast<std::int16_t>(i);
        add_force(k, 4002, 9, 9).heraldry = -1;
        add_force(k, 4003, 9, 9).heraldry = static_cast<std::int16_t>(i);
    });
    report_file("arms.txt");
    search(43);
    host_.push_text("C\r");  // the first coat of arms
    // No owner is typed, so the colours alone decide among the forces. The display stays at No,
    // which sends the matches to the report.
    host_.push_text("F");
    snap();
    host_.push_text("D");
    close_report_file();
    at([](Karvel& k) { EXPECT_GE(k.search_settings.owner.colours, 0); });
    host_.push_text(hot(1));
    host_.push_text(hot(3));
    host_.push_text("N");
    host_.push_text("demo\r");
    at([](Karvel& k) {
        // The setting is an index into the heraldry of the database that was open. After another
        // is opened, the same number could mean different arms, so it must not carry over, while
        // the kinds to walk may.
        EXPECT_EQ(k.search_settings.owner.colours, -1);
        EXPECT_TRUE(k.search_settings.owner.walk[0]);  // kept
    });
    finish();
    EXPECT_TRUE(contains(screens_[0], "Colours:            Azure, a lion Or")) << screens_[0];
    EXPECT_TRUE(contains(screens_[0], "                    crowned Argent")) << screens_[0];
    const std::string r = read_file("arms.txt");
    EXPECT_TRUE(contains(r, "#4001")) << r;
    EXPECT_FALSE(contains(r, "#4002")) << r;
    EXPECT_TRUE(contains(r, "#4003")) << r;
}

TEST_F(SearchTest, ClicksOnFieldsAndTheButtonAndAResultsWindowThatPages) {
    open_demo();
    at([](Karvel& k) {
        // 25 provinces with the herd: more than one window of lines.
        for (int x = 0; x < 25; ++x) {
            // The herd size numbers the lines: x = 0 gives "100 in province 1,40" and x = 24 gives
            // "124 in province 25,40", so the page checks can tell exactly which line stands
            // where.
            ProvinceRecord& p = k.world.province_at(x, 39);
            p.herd_animal = 429;
            p.herd_size = static_cast<std::int16_t>(100 + x);
        }
    });
    search(42);
    host_.push_text("R429\r");
    click_cell(host_, 30, 6);  // Province: Exclude
    click_cell(host_, 30, 6);  // and Include again
    // With marketplaces left out, the section on characters comes straight after the provinces,
    // which the second page relies on below.
    click_cell(host_, 30, 7);  // Marketplace: Exclude
    snap();
    click_cell(host_, 38, 20);  // Do it
    snap();
    host_.push_text(" ");
    snap();
    host_.push_text(" ");
    finish();
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_TRUE(contains(screens_[0], "Province:           Include")) << screens_[0];
    EXPECT_TRUE(contains(screens_[0], "Marketplace:        Exclude")) << screens_[0];
    const ScreenRect& b = SearchCommands::kResultsBox;
    // The first page: the heading, then lines down to the row above the
    // prompt.
    EXPECT_EQ(trimmed(row_of(screens_[1], b.y0)), "     Where to find Dyes:") << screens_[1];
    EXPECT_EQ(trimmed(row_of(screens_[1], b.y0 + 1)), "       100 in province 1,40") << screens_[1];
    // The heading takes the first row and the prompt the last, which leaves room for 17 provinces,
    // 100 to 116. A change to the height of kResultsBox moves this number and those of the second
    // page.
    EXPECT_EQ(trimmed(row_of(screens_[1], b.y1 - 1)), "       116 in province 17,40") << screens_[1];
    EXPECT_TRUE(contains(row_of(screens_[1], b.y1), str(28))) << screens_[1];
    // The second page goes on from the second row.
    EXPECT_EQ(trimmed(row_of(screens_[2], b.y0)), "     Where to find Dyes:") << screens_[2];
    EXPECT_EQ(trimmed(row_of(screens_[2], b.y0 + 1)), "       117 in province 18,40") << screens_[2];
    // 25 provinces less the 17 already shown leave 8, so the last one stands 8 rows below the
    // heading.
    EXPECT_EQ(trimmed(row_of(screens_[2], b.y0 + 8)), "       124 in province 25,40") << screens_[2];
    EXPECT_EQ(trimmed(row_of(screens_[2], b.y0 + 9)), "     Held by characters:") << screens_[2];
    // On the first page this row held the province with 113. It must be blank now, which shows
    // that a shorter page wipes the one before it.
    EXPECT_EQ(trimmed(row_of(screens_[2], b.y0 + 14)), "") << screens_[2];
}

}  // namespace
}  // namespace kv::test
