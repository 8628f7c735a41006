// The member lists of forces, guilds and factions over a real database on
// the headless host, the list window read back as text.

#include "viewer/member_lists.h"

#include <map>

#include "map_fixture.h"

namespace kv::test {
namespace {

constexpr std::int16_t kFaction = 5;
constexpr int kFirstRow = 4;  // the window's first line row
// Lines of the window are read from this column on, 71 columns wide (see line_of).
constexpr int kTextCol = 5;

// Records go straight into the world, the keys and clicks are queued, and show_members then runs
// the list until Esc or a click in the window ends it. It returns true when a click on a line
// jumped to an object, which hooks.views records, and false otherwise. The lines it built stay
// readable through lines() afterwards, while count_members needs no input.
class MemberListsTest : public MapTest {
protected:
    void SetUp() override {
        new_world(30, 30);
        display.fill_rect(display.layout().screen_frame, 4);
    }

    CharacterRecord& named_character(std::int16_t id, const std::string& name) {
        CharacterRecord& c = add_character(id);
        // The record keeps a handle into the text store, not the characters themselves.
        c.name = texts.store_text(name);
        return c;
    }
    // Main characters 1..n of the faction.
    void faction_members(int n) {
        for (int id = 1; id <= n; ++id)
            named_character(static_cast<std::int16_t>(id), "Member" + std::to_string(id)).faction = kFaction;
    }
    CharacterRecord& in_force(std::int16_t id, std::int16_t force) {
        CharacterRecord& c = add_character(id);
        // The flag tells how `inside` is to be read: with 0x4 it is the id of a force, with 0x2,
        // as in in_guild, that of a guild. Setting `inside` without the matching flag would place
        // the character somewhere else.
        c.char_flags = 0x4;
        c.inside = force;
        return c;
    }
    CharacterRecord& in_guild(std::int16_t id, std::int16_t guild) {
        CharacterRecord& c = add_character(id);
        c.char_flags = 0x2;
        c.inside = guild;
        return c;
    }
    GuildRecord& guild(std::int16_t id, std::int16_t force) {
        GuildRecord g = new_guild();
        g.in_force = force;
        // The reference is to the record in the tree and not to the local g, so a caller that sets
        // guild_type or entry_fee on it changes the world.
        return *world.trees().insert(id, g);
    }
    // A party put inside a container.
    void party(std::int16_t id, std::int16_t container) {
        ForceRecord f = new_force();
        f.force_type = kPartyType;
        // The record must be in the tree before place_force, which is given only its id. A party
        // placed later comes earlier in its container's chain: after 11 and then 12, the list
        // starts with 12.
        world.trees().insert(id, f);
        world.place_force(id, 3, 3, container);
    }

    void snap() {
        host.push_action([this] { screens.push_back(read_screen_text(display.fb())); });
    }
    // Line i of the window as a screen shows it.
    static std::string line_of(const std::string& screen, int i) {
        return trimmed(row_of(screen, kFirstRow + i).substr(kTextCol, 71));
    }
    void click_row(int row) { host.push_click(cell_x(20), cell_line(row)); }
    void key_esc() { ASSERT_TRUE(host.push_key_name("esc")); }
    std::string str(int n) const { return strings.get_string(n); }

    EditorContext ctx{world, display, input, clip, fields, strings, hooks, [] { return 0; }, &names};
    std::map<std::int16_t, std::uint16_t> relations;
    // Relations come from the map above, and an id that is not in it counts as neutral. The kind
    // is ignored, so an entry applies to whatever object has that number. ctx is declared before
    // lists because members are built in that order and lists takes it in its constructor.
    MemberLists lists{ctx, [this](ObjectKind, std::int16_t id) {
                          const auto it = relations.find(id);
                          return it == relations.end() ? kNeutral : it->second;
                      }};
    std::vector<std::string> screens;
    std::vector<std::vector<int>> colours;
};

TEST_F(MemberListsTest, NineteenLinesFitOnePageAndTheTwentiethPagesOn) {
    faction_members(19);
    // The script is queued before the call: a snap, an M that must change nothing with 19 lines on
    // a page of 19, a second snap, then Esc. Both screens must therefore look the same.
    snap();
    host.push_text("m");  // nothing more to show
    snap();
    key_esc();
    EXPECT_FALSE(lists.show_members(kFaction, ObjectKind::Faction, ObjectKind::Character));
    ASSERT_EQ(screens.size(), 2u);
    for (const std::string& s : screens) {
        EXPECT_FALSE(contains(row_of(s, 3), "<More>"));
        EXPECT_FALSE(contains(row_of(s, 3), "<Less>"));
        EXPECT_EQ(line_of(s, 18).substr(0, 12), "Member19 #19");
    }

    screens.clear();
    // The list is gathered anew by the next show_members, so the added member is the twentieth
    // line and opens a second page.
    named_character(20, "Member20").faction = kFaction;
    snap();
    host.push_text("M");
    snap();
    host.push_text("ml");  // 'M' on the last page does nothing; 'L' goes back
    snap();
    key_esc();
    EXPECT_FALSE(lists.show_members(kFaction, ObjectKind::Faction, ObjectKind::Character));
    ASSERT_EQ(screens.size(), 3u);
    // Row 3, just above the lines, carries the page marks: <More> at column 65 while lines follow,
    // <Less> at column 9 while lines precede.
    EXPECT_EQ(row_of(screens[0], 3).substr(65, 6), "<More>");
    EXPECT_FALSE(contains(row_of(screens[0], 3), "<Less>"));
    EXPECT_EQ(line_of(screens[1], 0).substr(0, 12), "Member20 #20");
    EXPECT_EQ(line_of(screens[1], 1), "");
    EXPECT_EQ(row_of(screens[1], 3).substr(9, 6), "<Less>");
    EXPECT_FALSE(contains(row_of(screens[1], 3), "<More>"));
    EXPECT_EQ(line_of(screens[2], 0).substr(0, 10), "Member1 #1");
    EXPECT_EQ(lists.count_members(kFaction, ObjectKind::Faction, ObjectKind::Character), 20);
}

TEST_F(MemberListsTest, AFactionListsOnlyTheMainCharactersOfPositions) {
    faction_members(2);
    // In this world 200 is the last id that is a position. 201 has the same faction but is left
    // out, and 3 is a position of another faction, which leaves 1, 2 and 200.
    named_character(200, "Last position").faction = kFaction;
    named_character(201, "Not a position").faction = kFaction;
    named_character(3, "Other faction").faction = kFaction + 1;
    key_esc();
    lists.show_members(kFaction, ObjectKind::Faction, ObjectKind::Character);
    ASSERT_EQ(lists.lines().size(), 3u);
    EXPECT_EQ(lists.lines()[2].object, 200);
    EXPECT_EQ(lists.count_members(kFaction, ObjectKind::Faction, ObjectKind::Character), 3);
}

TEST_F(MemberListsTest, ALongCharacterLineWrapsAndBothLinesJumpToIt) {
    // Objname "Ulfric Stormcloak-Greyhaven #42" (31), two blanks, then the
    // items and the sex: 75 characters in all.
    CharacterRecord& c = named_character(42, "Ulfric Stormcloak-Greyhaven");
    c.faction = kFaction;
    c.sex = 1;
    c.race = 3;       // Elf
    c.status = 12;    // Horses
    c.familiar = 14;  // Wild boar
    // The break falls at a blank: up to "boar" the text has 67 characters, and with " familiar" it
    // would have 76, more than the 71 columns of a line. The rest goes on a second line indented
    // by four blanks.
    const std::string whole = "Ulfric Stormcloak-Greyhaven #42  Horses Elf Female with a Wild boar familiar ";
    ASSERT_EQ(whole.size(), 77u);
    snap();
    // The second row holds only the rest of the wrapped text, yet it must lead to the same
    // character as the first.
    click_row(kFirstRow + 1);
    EXPECT_TRUE(lists.show_members(kFaction, ObjectKind::Faction, ObjectKind::Character));
    ASSERT_EQ(lists.lines().size(), 2u);
    EXPECT_EQ(line_of(screens[0], 0), "Ulfric Stormcloak-Greyhaven #42  Horses Elf Female with a Wild boar");
    EXPECT_EQ(row_of(screens[0], kFirstRow + 1).substr(kTextCol, 13), "    familiar ");
    EXPECT_EQ(hooks.views, (std::vector<std::pair<int, std::int16_t>>{{1, 42}}));

    // The recorded jump is cleared, so that the next check sees only the one made by the second
    // click.
    hooks.clear();
    click_row(kFirstRow);
    EXPECT_TRUE(lists.show_members(kFaction, ObjectKind::Faction, ObjectKind::Character));
    EXPECT_EQ(hooks.views, (std::vector<std::pair<int, std::int16_t>>{{1, 42}}));
}

TEST_F(MemberListsTest, AClickBelowTheLastLineEndsTheListWithoutAJump) {
    faction_members(3);
    // Three members fill rows 4 to 6; row 9 is still inside the window but has no line.
    click_row(kFirstRow + 5);
    EXPECT_FALSE(lists.show_members(kFaction, ObjectKind::Faction, ObjectKind::Character));
    EXPECT_TRUE(hooks.views.empty());
    // A click outside the window is not taken; Esc then ends the list.
    host.push_click(cell_x(1), cell_line(10));
    key_esc();
    EXPECT_FALSE(lists.show_members(kFaction, ObjectKind::Faction, ObjectKind::Character));
    // An empty queue proves that the list was still open after the click outside: had that click
    // ended it, the Esc would be left over.
    EXPECT_EQ(host.steps_left(), 0u);
}

TEST_F(MemberListsTest, AForcesCharactersCarryWhereTheyAreInIt) {
    add_force(10, 1, 3, 3);
    party(11, 10);
    guild(12, 10);
    found<GuildRecord>(world.trees(), 12).name = texts.store_text("Silver Lodge");
    guild(13, 99);  // elsewhere
    // Characters 50, 51 and 52 are in force 10 directly, through party 11 and through guild 12. 53
    // and 54 hang on the missing force 99 and must not be counted.
    in_force(50, 10).name = texts.store_text("Direct");
    in_force(51, 11).name = texts.store_text("Partier");
    in_guild(52, 12).name = texts.store_text("Scholar");
    in_guild(53, 13);
    in_force(54, 99);
    CharacterRecord& province = add_character(55);
    province.char_flags = 0x1;
    // The province is the one where force 10 stands, but flag 0x1 places the character at the
    // province and not in the force, so it is left out.
    province.x = 3;
    province.y = 3;

    EXPECT_EQ(lists.count_members(10, ObjectKind::Force, ObjectKind::Character), 3);
    key_esc();
    lists.show_members(10, ObjectKind::Force, ObjectKind::Character);
    ASSERT_EQ(lists.lines().size(), 3u);
    // The two blanks that part the name from the details stay even when no details follow.
    EXPECT_EQ(lists.lines()[0].text, "Direct #50  ");
    EXPECT_EQ(lists.lines()[1].text, "Partier #51  (with Party #11)");
    EXPECT_EQ(lists.lines()[2].text, "Scholar #52  (in The Silver Lodge #12)");

    EXPECT_EQ(lists.count_members(10, ObjectKind::Force, ObjectKind::Guild), 1);
    EXPECT_EQ(lists.count_members(10, ObjectKind::Force, ObjectKind::Force), 1);
    EXPECT_EQ(lists.count_members(12, ObjectKind::Guild, ObjectKind::Character), 1);
    EXPECT_EQ(lists.count_members(10, ObjectKind::Guild, ObjectKind::Force), 0) << "no such list";
}

TEST_F(MemberListsTest, TheListHoldsTwoHundredLinesWhileTheCountGoesOn) {
    guild(12, 0);
    // Ids 300 to 504 make 205 characters. The list stops after 200 of them, at 300 + 199 = 499,
    // while count_members has no such limit.
    for (int id = 300; id < 505; ++id) in_guild(static_cast<std::int16_t>(id), 12);
    EXPECT_EQ(lists.count_members(12, ObjectKind::Guild, ObjectKind::Character), 205);
    host.push_text(std::string(12, 'M'));  // to the last page and beyond
    snap();
    key_esc();
    lists.show_members(12, ObjectKind::Guild, ObjectKind::Character);
    ASSERT_EQ(lists.lines().size(), 200u);
    EXPECT_EQ(lists.lines().back().object, 499);
    // 200 lines: the last page starts at line 190.
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(line_of(screens[0], 0).substr(0, 15), "Character #490");
    EXPECT_EQ(line_of(screens[0], 9).substr(0, 15), "Character #499");
    EXPECT_EQ(line_of(screens[0], 10), "");
}

TEST_F(MemberListsTest, AGuildTypeBeyondTheTypeTextsShowsItsNumber) {
    add_force(10, 1, 3, 3);
    // Type 10 is named by string 362 and type 11 by 363. Type 100 has no text of its own, so the
    // number itself is shown and no unrelated string is fetched.
    guild(20, 10).guild_type = 11;
    guild(21, 10).guild_type = 100;
    key_esc();
    lists.show_members(10, ObjectKind::Force, ObjectKind::Guild);
    ASSERT_EQ(lists.lines().size(), 2u);
    EXPECT_EQ(lists.lines()[0].text, "Guild #20, a " + str(363));
    EXPECT_EQ(lists.lines()[1].text, "Guild #21, a 100");
}

TEST_F(MemberListsTest, GuildMarketAndPartyLines) {
    add_force(10, 1, 3, 3);
    GuildRecord& temple = guild(20, 10);
    temple.guild_type = 10;
    // For a guild of type 10 this price slot holds an item number, which the line adds as "of
    // Elf"; 3 is also the race number of an elf.
    temple.prices[1] = 3;  // the religion: Elf, as far as the item list goes
    temple.entry_fee = 25;
    guild(21, 10);  // type unknown, no fee
    MarketRecord m = new_marketplace();
    m.in_force = 10;
    world.trees().insert<MarketRecord>(30, m);
    party(11, 10);
    party(12, 10);

    key_esc();
    lists.show_members(10, ObjectKind::Force, ObjectKind::Guild);
    ASSERT_EQ(lists.lines().size(), 2u);
    EXPECT_EQ(lists.lines()[0].text, "Guild #20, a " + str(362) + " of Elf. Enter for 25 crowns.");
    EXPECT_EQ(lists.lines()[1].text, "Guild #21");

    key_esc();
    lists.show_members(10, ObjectKind::Force, ObjectKind::Marketplace);
    ASSERT_EQ(lists.lines().size(), 1u);
    EXPECT_EQ(lists.lines()[0].text, "Market #30");

    // Party 12 was placed last and is listed first, so the second row is party 11. The one jump
    // recorded also shows that the two lists closed with Esc made none.
    click_row(kFirstRow + 1);
    EXPECT_TRUE(lists.show_members(10, ObjectKind::Force, ObjectKind::Force));
    ASSERT_EQ(lists.lines().size(), 2u);
    EXPECT_EQ(lists.lines()[0].text, str(437) + " #12");
    EXPECT_EQ(hooks.views, (std::vector<std::pair<int, std::int16_t>>{{0, 11}}));
}

TEST_F(MemberListsTest, ALoopingPartyChainIsWalkedOnce) {
    add_force(10, 1, 3, 3);
    party(11, 10);
    party(12, 10);
    // The chain ran 12 -> 11, newest first. Pointing 11 back to 12 closes it into a ring, on which
    // a walk that only looks for the end of the chain would never stop.
    found<ForceRecord>(world.trees(), 11).next_here = 12;  // damaged: 12 -> 11 -> 12 ...
    in_force(50, 12);
    // The character sits in one of the looping parties and must be counted a single time, however
    // often the walk could meet that party. For the parties themselves only an upper bound is
    // checked, the number of forces in the tree.
    EXPECT_EQ(lists.count_members(10, ObjectKind::Force, ObjectKind::Character), 1);
    EXPECT_LE(lists.count_members(10, ObjectKind::Force, ObjectKind::Force),
              world.trees().node_count(ObjectKind::Force));
}

TEST_F(MemberListsTest, LinesAreDrawnInTheColourOfTheirRelation) {
    faction_members(3);
    relations[2] = kFriend;
    relations[3] = kEnemy;
    host.push_action([this] {
        // The pixels are collected while the list is open, because the action runs between drawing
        // and Esc.
        for (int i = 0; i < 3; ++i) colours.push_back(ink(kFirstRow + i, kTextCol, kTextCol + 8, 3));
    });
    key_esc();
    lists.show_members(kFaction, ObjectKind::Faction, ObjectKind::Character);
    ASSERT_EQ(colours.size(), 3u);
    // Colour 1 is for member 1, which is not in relations and so neutral, 6 for the friend and 10
    // for the enemy.
    const int expected[] = {1, 6, 10};
    for (int i = 0; i < 3; ++i) {
        // Without this check an empty row would pass, as the loop below would have nothing to
        // compare.
        ASSERT_FALSE(colours[static_cast<std::size_t>(i)].empty()) << i;
        for (const int c : colours[static_cast<std::size_t>(i)]) EXPECT_EQ(c, expected[i]) << i;
    }
}

TEST_F(MemberListsTest, WithoutAHookLinesTakeTheObjectsOwnRelation) {
    guild(12, 0);
    add_character(3).char_flags = kEnemy;  // a main character the user fights
    // Character 50 gets its relation from its owner 3, whose char_flags hold kEnemy. Character 51
    // has no owner set and stays neutral.
    in_guild(50, 12).owner = 3;
    in_guild(51, 12);
    MemberLists plain{ctx};
    key_esc();
    plain.show_members(12, ObjectKind::Guild, ObjectKind::Character);
    ASSERT_EQ(plain.lines().size(), 2u);
    EXPECT_EQ(plain.lines()[0].relation, kEnemy);
    EXPECT_EQ(plain.lines()[1].relation, kNeutral);
}

}  // namespace
}  // namespace kv::test
