// Descriptions of forces, characters, guilds and marketplaces as they are
// written into report files, plain and tagged.

#include "viewer/descriptions.h"

#include <cstring>

#include "map_fixture.h"
#include "tests/support/string_file.h"
#include "world/datestamp.h"
#include "world/possessions.h"
#include "world/relations.h"

namespace kv::test {
namespace {

// Checks report text by building records in a small world, writing them through a report sink and
// comparing the lines read back from the file. In the report tests open() comes before the
// describing call, and lines() closes the file, so a second report in one test needs another
// open(). Expected words come from the string table by number and from the item list below, where
// 30 gives "Knight" and 60 gives "Silk". The last two tests open no report and check how relations
// and factions are worked out, following owners from record to record.
constexpr std::string_view kItems =
    "Items\n"
    "3,Elf\n"
    "4,Human\n"
    "12,Horses\n"
    "20,Longsword\n"
    "21,Kite shield\n"
    "30,Knight\n"
    "40,Spider\n"
    "50,Sun god\n"
    "60,Silk\n";

class DescriptionsTest : public MapTest {
protected:
    void SetUp() override {
        // Written before the world is set up, so the list is on disk when item names are needed.
        write_file("mapitems.lst", std::string(kItems));
        new_world(30, 30);
    }
    // Opens the report file; tagged or plain.
    void open(bool tagged) { ASSERT_TRUE(sink.open_file("./r.txt", ReportSink::OpenMode::Write, tagged)); }
    // What was written, the report file closed.
    std::string report() {
        // Closed before reading, so the text read back is the finished file.
        sink.close_file();
        return read_file("r.txt");
    }
    // The lines of the report without their line ends.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        const std::string r = report();
        std::size_t pos = 0;
        while (pos < r.size()) {
            const std::size_t end = r.find("\r\n", pos);
            EXPECT_NE(end, std::string::npos) << "line without CR LF";
            // EXPECT_NE records the failure but does not stop the loop. Without this break, npos +
            // 2 would wrap round to 1 and the scan would start again near the front of the text.
            if (end == std::string::npos) break;
            out.push_back(r.substr(pos, end - pos));
            // Steps over both CR and LF. A report of "a", CR LF, CR LF therefore gives "a" and "",
            // which is why expected lists can end with an empty line.
            pos = end + 2;
        }
        return out;
    }
    TextHandle text(const char* s) { return texts.store_text(s); }
    std::string str(int n) const { return strings.get_string(n); }

    // Declared before desc, which is constructed with it: members are built in declaration order
    // and destroyed in reverse.
    ReportSink sink{host, strings, messages};
    Descriptions desc{world, sink, names, strings, messages};
};

TEST_F(DescriptionsTest, NothingIsWrittenWithoutADestination) {
    ForceRecord f = new_force();
    // No open() comes first, so the sink has no file; the text must not turn up in the host's
    // printed output instead.
    desc.describe_force(1, f);
    EXPECT_EQ(host.printed(), "");
}

TEST_F(DescriptionsTest, AnUnnamedArmyWithItsPlaceFortificationsAndPopulation) {
    // Type 8 at cell 4, 6. The heading shows cells counted from one, hence 5 / 7, and an unnamed
    // force is called by its type, string 435 + 8.
    ForceRecord& f = add_force(40, 8, 4, 6);
    // The low four bits are the ditch level and the next four the moat level: 0x20 gives ditch 0
    // and moat 2. The zero ditch is still mentioned beside the moat.
    f.ditch_moat = 0x20;
    f.pop_amount[0] = 120;
    f.pop_race[0] = 4;
    f.pop_amount[1] = 30;
    f.pop_race[1] = 3;
    f.mounted = 5;
    f.bowmen = 10;
    // The soldier total is the sum of the three kinds: 5 mounted + 10 bowmen + 85 footmen = 100.
    // Footmen are not listed separately.
    f.footmen = 85;
    f.soldier_race[0] = 4;
    f.soldier_race[1] = 3;
    // A status with no count set for it is written as "Some" and the item name.
    f.special_status[1] = 30;
    open(false);
    desc.describe_force(40, f);
    const std::string army = str(435 + 8);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           army + " #40   < 5 / 7 >",
                           "  Has a level 0 ditch and a level 2 moat.",
                           "  120 Human, 30 Elf pop.",
                           "  100 Human, Elf soldiers ( 10 bow, 5 mounted)",
                           "  Some Knight",
                           "",
                       }));
}

TEST_F(DescriptionsTest, ALongFortificationTextIsSplitAtABlankBefore68) {
    ForceRecord& f = add_force(41, 0, 1, 1);
    f.wall_size = 12;
    f.wall_type = 1;
    f.towers = 8;
    f.gatehouse = 3;
    f.keep_size = 2;
    f.ditch_moat = 0x21;
    open(true);
    desc.describe_force(41, f);
    const std::vector<std::string> got = lines();
    ASSERT_GE(got.size(), 3u);
    const std::string whole =
        "size 12 " + str(365) +
        " walls with 8 towers, a strength 3 gatehouse, a size 2 main keep, level 1 ditch and a level 2 moat.";
    // Splitting the expected sentence with the same function leaves the exact break open. What is
    // fixed is that the head has at most 68 characters and that one blank is all that gets lost
    // between the parts.
    const auto [head, rest] = Descriptions::split_fortifications(whole);
    EXPECT_LE(head.size(), 68u);
    EXPECT_EQ(head + " " + rest, whole);
    // The limit of 68 covers the head alone; the tag, the indent and "Has" come on top of it.
    EXPECT_EQ(got[1], "%202   Has " + head);
    EXPECT_EQ(got[2], "%202   " + rest);
    // No blank to break at: cut at 68.
    const std::string solid(80, 'x');
    // With no blank to drop, 80 characters become 68 + 12 and joining the parts directly restores
    // the text.
    EXPECT_EQ(Descriptions::split_fortifications(solid), (std::pair{std::string(68, 'x'), std::string(12, 'x')}));
}

TEST_F(DescriptionsTest, ANamedForceShowsItsTypeAndTheForceItLiesIn) {
    ForceRecord& town = add_force(10, 1, 3, 3);
    town.name = text("Varn");
    ForceRecord party = new_force();
    party.force_type = 2;
    party.x = 3;
    party.y = 3;
    ASSERT_NE(world.trees().insert(11, party), nullptr);
    // The town is looked up again, so the test does not rely on the earlier reference staying good
    // after the insert. This link from town to party is the one the test sets for "in F 10".
    world.trees().find<ForceRecord>(10)->first_inside = 11;
    open(true);
    desc.describe_force(11, *world.trees().find<ForceRecord>(11));
    desc.describe_force(10, *world.trees().find<ForceRecord>(10));
    const std::vector<std::string> got = lines();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], "%201 " + str(437) + " #11   < 4 / 4 in F 10 >");
    // A named force keeps its type in brackets, string 435 + 1 here, while the unnamed party above
    // has its type in place of a name. Index 2 skips the empty line that ends the first
    // description.
    EXPECT_EQ(got[2], "%201 Varn #10 (" + str(436) + ")   < 4 / 4 >");
}

TEST_F(DescriptionsTest, ACharacterLineByLine) {
    CharacterRecord& c = add_character(300);
    c.name = text("Lord Alaric");
    c.status = 30;
    c.race = 4;
    c.sex = 0;
    c.familiar = 40;
    c.char_flags = 0x01 | kFriend;
    c.x = 2;
    c.y = 9;
    // Each set bit names one mark: bits 0 and 1 give strings 400 and 401.
    c.marks = 0x03;
    c.titles[1] = 30;
    c.attributes[0].kind = kTaggedNumber;
    const std::int16_t strength = 14;
    // A number is kept as two raw bytes in the data array. Copying them with memcpy avoids reading
    // or writing through a wrongly typed pointer.
    std::memcpy(c.attributes[0].data, &strength, 2);
    // A text value is printed as it stands, so "D+" can take the place of a number. Entry 11 below
    // goes on a line of its own kind, tagged %105.
    c.attributes[1] = TaggedValue{kTaggedText, 0, {'D', '+', 0}};
    c.attributes[11] = TaggedValue{kTaggedText, 0, {'9', 0}};
    c.equipment[0] = 20;
    // The slot index picks the letter: slots 0, 2 and 5 show W, A and R. Two items fill a line,
    // and the religion follows the third.
    c.equipment[2] = 21;
    c.equipment[5] = 60;
    c.religion = 50;
    c.skill[0] = 0;
    c.skill_level[0] = 3;
    // An entry of -1 is passed over and does not end the list: the skill after it, 406 + 2, is
    // still written. It has no level set and shows none.
    c.skill[1] = -1;
    c.skill[2] = 2;
    c.datestamp = 864000000;
    // The tab must come out as a blank, so that a comment stays plain text on its line.
    c.comments[1] = text("met at\tthe ford");
    open(true);
    desc.describe_character(300, c);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "%101 Lord Alaric #300, Knight Human Male, Spider familiar   <3/10>",
                           "%102   Bears marks of " + str(400) + ", " + str(401),
                           "%103   Knight",
                           "%104   Str 14, Agi D+",
                           "%105   Att 9",
                           "%106   20 Longsword <W>, 21 Kite shield <A>,",
                           "%106   60 Silk <R>, worships Sun god",
                           "%107   " + str(406) + " 3, " + str(408),
                           "%013   ; met at the ford",
                           "%015   Last edited " + format_datestamp(864000000),
                           "",
                       }));
}

TEST_F(DescriptionsTest, ASlotPastTheLettersOfString515IsAQuestionMark) {
    // The loaded strings are replaced by just two, which makes string 515 two letters long: slot 1
    // still finds S, slot 4 lies past the end.
    strings.free_strings();
    load_string_file(strings, "./short.str", {{515, "WS"}, {498, "Str %d %s"}});
    CharacterRecord& c = add_character(301);
    c.equipment[1] = 20;
    c.equipment[4] = 21;
    // Being text, the value fits %s but not %d, which gives "Str %d 12".
    c.attributes[0] = TaggedValue{kTaggedText, 0, {'1', '2', 0}};
    open(false);
    desc.describe_character(301, c);
    const std::vector<std::string> got = lines();
    ASSERT_GE(got.size(), 3u);
    // A format from the string file whose conversions do not fit is copied
    // as it stands.
    EXPECT_EQ(got[1], "  Str %d 12");
    EXPECT_EQ(got[2], "  20 Longsword <S>, 21 Kite shield <?>");
}

TEST_F(DescriptionsTest, APositionCharacterIsNeverOwnedButShowsItsArms) {
    // With 200 positions, character 7 counts as a position and 250 as an ordinary character.
    world.header().positions = 200;
    HeraldryEntry& e = world.heraldry()[0];
    e.herald_position = 7;
    e.colours[0] = text("Or, a lion gules");
    e.colours[1] = kNoText;
    CharacterRecord& pos = add_character(7);
    pos.owner = 250;
    pos.heraldry = 0;
    CharacterRecord& owned = add_character(250);
    owned.owner = 7;
    owned.heraldry = 0;
    open(true);
    // Owner 250 is passed in but no owner line results, just the arms. The next call, with the two
    // numbers swapped, gives the other three lines.
    desc.owner_lines(7, 250, 0);
    desc.owner_lines(250, 7, 0);
    desc.owner_lines(9999, 0, 0);
    desc.owner_lines(9999, 0, 5000);  // outside the table: nothing
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "%012    Or, a lion gules",
                           "%011   Owned by character #7.",
                           "%011   Flying the colors of position 7:",
                           "%012    Or, a lion gules",
                       }));
}

TEST_F(DescriptionsTest, MarketOffersTwoToALine) {
    MarketRecord m = new_marketplace();
    m.name = text("Varn Bazaar");
    m.item[0] = 60;
    // A negative price marks an offer to buy: BUY replaces the quantity and the amount loses its
    // sign. Prices are in tenths, so -25 shows as 2.5 and 125 as 12.5.
    m.price[0] = -25;
    // This number is not in the item list, so the offer appears as "TG #3005".
    m.item[1] = 3005;
    m.quantity[1] = 3;
    m.price[1] = 125;
    // Slot 2 is left empty and takes no room: the three offers fill one line and the left half of
    // the next.
    m.item[3] = 12;
    m.quantity[3] = 1;
    m.price[3] = 0;
    ASSERT_NE(world.trees().insert(7, m), nullptr);
    open(true);
    desc.describe_market(7, m);
    const std::vector<std::string> got = lines();
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], "%401 The Varn Bazaar #7 - a marketplace");
    EXPECT_EQ(got[1], "%403    Item                 Qty  Price       Item                 Qty  Price    ");
    EXPECT_EQ(got[2], "%404   Silk                  BUY   2.5       TG #3005              3     12.5    ");
    EXPECT_EQ(got[3], "%404   Horses                1     0.0     ");
}

TEST_F(DescriptionsTest, AMarketWithAnEmptyFirstSlotStillHasItsHeading) {
    MarketRecord m = new_marketplace();
    m.item[4] = 12;
    m.quantity[4] = 2;
    m.price[4] = 10;
    open(true);
    // A negative number is shown without its sign. With a single offer the heading has one group
    // of columns instead of two.
    desc.describe_market(-9, m);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "%401 Market #9",
                           "%403    Item                 Qty  Price    ",
                           "%404   Horses                2     1.0     ",
                       }));
}

TEST_F(DescriptionsTest, GuildTeachingListsZeroPricesOnlyWhenTagged) {
    GuildRecord g = new_guild();
    g.guild_type = 1;
    g.teaches[0] = 0;
    g.prices[0] = 40;
    g.teaches[1] = 1;
    // Skill 1 costs nothing: the plain report drops it and pairs skills 0 and 2, while the tagged
    // report lists it and pushes skill 2 to a second line.
    g.prices[1] = 0;
    g.teaches[2] = 2;
    g.prices[2] = 15;
    g.teaches[3] = -1;
    g.teaches[4] = 3;  // after the -1: not listed
    g.prices[4] = 9;
    const auto learn = [&](int skill, int price) {
        std::string e = "  Learn " + str(406 + skill) + " for " + std::to_string(price) + " crowns";
        // Pads to 34 so the second column lines up. The max keeps a longer entry whole, since
        // resize would otherwise cut it.
        e.resize(std::max<std::size_t>(e.size(), 34), ' ');
        return e;
    };
    open(false);
    desc.describe_guild(-12, g);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Guild #12 - an " + str(353),
                                                 learn(0, 40) + "  " + learn(2, 15)}));
    // lines() closed the first report. Opening for writing starts the file afresh, so the earlier
    // lines are not in the second comparison.
    open(true);
    desc.describe_guild(-12, g);
    EXPECT_EQ(lines(), (std::vector<std::string>{"%301 Guild #12 - an " + str(353),
                                                 "%305 " + learn(0, 40) + "  " + learn(1, 0),
                                                 "%305 " + learn(2, 15) + "  "}));
}

TEST_F(DescriptionsTest, ASpellGuildTeachesThreeSkillsThenItsSpells) {
    GuildRecord g = new_guild();
    g.name = text("Silver Lodge");
    g.guild_type = 0;
    g.strength = 4;
    g.aa_level = 7;
    for (int s = 0; s < 6; ++s) {
        g.teaches[s] = static_cast<std::int16_t>(s + 1);
        g.prices[s] = static_cast<std::int16_t>(10 * (s + 1));
    }
    ASSERT_NE(world.trees().insert(12, g), nullptr);
    open(true);
    desc.describe_guild(-12, g);
    const std::vector<std::string> got = lines();
    // Seven lines: the heading, the strength line, two lines for three skills at two a line, and
    // one line for each of the three spells.
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0], "%301 The Silver Lodge #12 - a " + str(352));
    EXPECT_EQ(got[1], "%303   Guild strength: 4                   AA level: 7");
    EXPECT_EQ(got[3].substr(0, 5), "%305 ");  // skills 1-3: two lines
    EXPECT_EQ(got[4], "%306   Learn spell 4 for 40 crowns");
    EXPECT_EQ(got[6], "%306   Learn spell 6 for 60 crowns");
}

TEST_F(DescriptionsTest, PossessionsFactionAndTheGuildsOfAForce) {
    ForceRecord& f = add_force(5, 1, 0, 0);
    PossessionList list{};
    list[0] = {12, 5};
    // Seven digits are one more than the amount column holds, so the rest of this line moves one
    // place right and no digit is cut.
    list[1] = {60, 1000000};
    f.possessions = write_possessions(texts, list, kNoText);
    f.owner = 250;
    CharacterRecord& owner = add_character(250);
    // The force names its owner, not a faction; the "property of" line is reached through the
    // owner's record.
    owner.faction = 3;
    FactionRecord fac = new_faction();
    fac.name = text("Order of the Tower");
    ASSERT_NE(world.trees().insert(3, fac), nullptr);
    GuildRecord g = new_guild();
    // The guild points at the force and the test sets no link the other way, yet it is listed
    // under force 5.
    g.in_force = 5;
    ASSERT_NE(world.trees().insert(2, g), nullptr);
    open(false);
    desc.describe_force(5, *world.trees().find<ForceRecord>(5));
    const std::vector<std::string> got = lines();
    EXPECT_EQ(got, (std::vector<std::string>{
                       str(436) + " #5   < 1 / 1 >",
                       "     Amt   Itm  Posession",
                       "       5    12  Horses",
                       "  1000000    60  Silk",
                       "  property of Order of the Tower #3",
                       "  Owned by character #250.",
                       "Guild #2",
                       "",
                   }));
}

TEST_F(DescriptionsTest, StringFenWarnsOncePerDrawingPass) {
    RelationText fen{display, messages};
    EXPECT_EQ(fen.stringFEN(kFriend), "Friend");
    EXPECT_EQ(fen.stringFEN(kEnemy), "Enemy");
    EXPECT_EQ(fen.stringFEN(0), "Neutral");
    EXPECT_EQ(fen.stringFEN(0x180), "Neutral");
    EXPECT_EQ(fen.stringFEN(7), "Neutral");
    // The five calls leave one warning between them. After begin_pass the same bad value warns
    // again, so the silence lasts for one pass.
    EXPECT_EQ(rep.warnings, std::vector<std::string>{"stringFEN - bad paramter"});
    fen.begin_pass();
    fen.stringFEN(7);
    EXPECT_EQ(rep.warnings.size(), 2u);
}

TEST_F(DescriptionsTest, FactionAndRelationOfObjects) {
    world.header().positions = 200;
    CharacterRecord& lord = add_character(7);
    lord.char_flags = kEnemy;
    lord.faction = 0;
    CharacterRecord& vassal = add_character(250);
    vassal.owner = 7;
    vassal.faction = 4;
    vassal.char_flags = kFriend;
    FactionRecord fac = new_faction();
    fac.faction_flags = kFriend;
    ASSERT_NE(world.trees().insert(4, fac), nullptr);
    ObjectTrees& t = world.trees();
    const auto heraldry = bounded_heraldry(world);

    // A faction record has no faction of its own here: the result is 0, not its number 4.
    EXPECT_EQ(object_faction(t, *t.find<FactionRecord>(4)), 0);
    EXPECT_EQ(object_faction(t, *t.find<CharacterRecord>(250)), 0);  // its owner's faction
    ForceRecord f = new_force();
    f.owner = 250;
    EXPECT_EQ(object_faction(t, f), 0);  // two levels: the lord's
    // The chain runs from the force to 250 and on to 7, whose flags decide. The friendly flag of
    // 250 in between is not used.
    EXPECT_EQ(object_relation(t, heraldry, f), kEnemy);
    // A character that owns itself keeps its own relation and faction.
    CharacterRecord self = found<CharacterRecord>(t, 250);
    self.owner = 250;
    EXPECT_EQ(object_relation(t, heraldry, self, 250), kFriend);
    // A heraldry index outside the table is not used.
    f.owner = 0;
    f.heraldry = 4000;
    EXPECT_EQ(object_relation(t, heraldry, f), kNeutral);
}

}  // namespace
}  // namespace kv::test
