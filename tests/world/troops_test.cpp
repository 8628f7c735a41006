/*
 * Builds troop blocks by hand and checks their totals, their storage and the text lines printed
 * from them against exact values. A block starts from new_troop_block, gets units from the
 * fixture's unit(), and then goes either straight to the summary functions or through the text
 * store, whose handle a force record carries in troops. Storing can free the old block and return
 * another handle, so the tests pass on the handle they got last. The fixture loads its own item
 * list, because names of races, statuses and gear appear in the expected lines.
 */
#include "world/troops.h"

#include <gtest/gtest.h>

#include "world/blob.h"
#include "world_support.h"

namespace kv::test {
namespace {

class TroopsTest : public WorldTest {
protected:
    // The WorldTest constructor has already run here and made the scratch directory current, so
    // units.txt lands there.
    TroopsTest() {
        text.load_text_store("./none.stg");
        write_text("units.txt",
                   "Items\n5,Sword\n7,Shield\n10,Human\n11,Giant Spider\n12,Elite\n"
                   "20,Longbowman Archer\n21,Dagger\n22,Mountain Dwarf Warrior\n");
        items.load_item_list("units.txt");
    }
    // The rest of the unit is zero, so gear, ratings, values and levels count as absent until a
    // test sets them.
    static TroopUnit unit(int count, int race, int status = 0, int training = 0) {
        TroopUnit u{};
        u.unit_count = static_cast<std::int16_t>(count);
        u.unit_kind[0] = static_cast<std::int16_t>(race);
        u.unit_kind[1] = static_cast<std::int16_t>(status);
        u.unit_kind[2] = static_cast<std::int16_t>(training);
        return u;
    }
};

TEST_F(TroopsTest, SummaryAddsCountsAndRanksRaces) {
    TroopBlock b = new_troop_block();
    b.units[0] = unit(100, 1);
    b.units[1] = unit(50, 2);
    b.units[4] = unit(80, 1);
    SoldierFigures f = troop_summary(b);
    // 100 + 50 + 80: unit soldiers all count as foot. Race 1 leads with 180 in two separate units
    // against 50.
    EXPECT_EQ(f.footmen, 230);
    EXPECT_EQ(f.mounted, 0);
    EXPECT_EQ(f.bowmen, 0);
    EXPECT_EQ(f.race[0], 1);
    EXPECT_EQ(f.race[1], 2);
}

// Among equal totals the most recently increased comes first; statuses
// tally unit_kind 1 and 2 together; zero kinds, empty and negative units
// are not tallied; the sum does not wrap at 16 bits.
TEST_F(TroopsTest, SummaryTieRuleAndBounds) {
    TroopBlock b = new_troop_block();
    b.units[0] = unit(50, 1, 7);
    b.units[1] = unit(50, 2, 0, 8);
    b.units[2] = unit(-40, 3, 9);
    b.units[3] = unit(50, 0, 9, 8);
    SoldierFigures f = troop_summary(b);
    // Units 0, 1 and 3 give 150; adding the -40 of unit 2 would give 110. Races 1 and 2 tie at 50,
    // and race 2 was raised later.
    EXPECT_EQ(f.footmen, 150);
    EXPECT_EQ(f.race[0], 2);
    EXPECT_EQ(f.race[1], 1);
    // Status 8 gets 50 from unit 1 and 50 from unit 3, each time through the third kind slot.
    EXPECT_EQ(f.status[0], 8);  // 100
    EXPECT_EQ(f.status[1], 9);  // 50, increased after 7
    // 8 * 9999 is 79992, more than 16 bits hold, signed or unsigned.
    for (TroopUnit& u : b.units) u = unit(9999, 1);
    EXPECT_EQ(troop_summary(b).footmen, 8 * 9999);
    EXPECT_EQ(troop_total(b), 8 * 9999);
}

TEST_F(TroopsTest, ForceFiguresComeFromAWholeBlockOnly) {
    ForceRecord force = new_force();
    force.footmen = 12;
    force.mounted = 3;
    force.soldier_race[0] = 10;
    EXPECT_FALSE(force_soldiers(text, force).from_units);
    EXPECT_EQ(force_soldiers(text, force).footmen, 12);

    TroopBlock b = new_troop_block();
    b.units[0] = unit(40, 11);
    Bytes bytes = bytes_of(b);
    // Blocks of any other length and text handles are not troop blocks.
    Bytes longer = bytes;
    longer.push_back(0);
    // One byte short, one byte long, a text instead of a block, and a block number that was not
    // stored: each must fall back to the figures in the record.
    for (TextHandle h : {text.store_block(bytes.data(), 355), text.store_block(longer.data(), 357),
                         text.store_text("x"), TextHandle{kBlockBit | 999}}) {
        force.troops = h;
        EXPECT_FALSE(stored_troop_block(text, h)) << h;
        EXPECT_EQ(force_soldiers(text, force).footmen, 12) << h;
        EXPECT_EQ(+load_troop_block(text, h).troop_percent, 100) << h;
    }
    // Exactly 356 bytes is a troop block. Its figures replace those of the record: 40 foot, not
    // 52, and the 3 mounted are gone.
    force.troops = text.store_block(bytes.data(), 356);
    SoldierFigures f = force_soldiers(text, force);
    EXPECT_TRUE(f.from_units);
    EXPECT_EQ(f.footmen, 40);
    EXPECT_EQ(f.mounted, 0);
    EXPECT_EQ(f.race[0], 11);
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(TroopsTest, StoringKeepsWholeBlocksAndCreatesNoEmptyOne) {
    TroopBlock b = new_troop_block();
    // An empty block without an old handle takes no storage at all.
    EXPECT_EQ(store_troop_block(text, kNoText, b), kNoText);

    b.units[2] = unit(5, 10);
    const TextHandle h = store_troop_block(text, kNoText, b);
    ASSERT_NE(h, kNoText);
    EXPECT_EQ(text.block_length(h), 356);
    EXPECT_EQ(+load_troop_block(text, h).units[2].unit_count, 5);

    // Cleared: a new block, which frees the old one and leaves no block.
    const TextHandle cleared = store_troop_block(text, h, new_troop_block());
    EXPECT_EQ(cleared, kNoText);
    EXPECT_EQ(text.block_length(h), 0);
    // Loading from kNoText gives the values of a fresh block, so callers need no separate case for
    // a force without troops.
    TroopBlock fresh = load_troop_block(text, cleared);
    EXPECT_EQ(+fresh.troop_grades[0], 7);
    EXPECT_EQ(+fresh.troop_grades[2], 7);
    EXPECT_EQ(+fresh.troop_percent, 100);

    // Leaders without units are kept.
    TroopBlock led = new_troop_block();
    led.leaders[3] = 44;
    const TextHandle lh = store_troop_block(text, kNoText, led);
    EXPECT_EQ(+load_troop_block(text, lh).leaders[3], 44);
}

TEST_F(TroopsTest, GradesOutOfRangeShowAsNumbers) {
    // The grade is added to text number 473, so 13 gives 486; 14 is the first grade without a
    // name.
    EXPECT_EQ(troop_grade_name(strings, 0), "S473");
    EXPECT_EQ(troop_grade_name(strings, 13), "S486");
    EXPECT_EQ(troop_grade_name(strings, 14), "14");
    EXPECT_EQ(troop_grade_name(strings, 255), "255");
}

TEST_F(TroopsTest, AbbrevExamples) {
    // Elephant and Halberdier are short enough to stay whole. Longer names lose vowels and word
    // ends: Giant Spider shrinks from 12 characters to 10. Leading, trailing and doubled blanks
    // disappear.
    const std::pair<const char*, const char*> cases[] = {
        {"Giant Spider", "Gnt Spider"},
        {"Mountain Dwarf Warrior", "Mnt Dw Wrr"},
        {"Elephant", "Elephant"},
        {"Longbowman Archer", "Lng Archer"},
        {"Crossbowmen", "Crssbwmn"},
        {"Swordsmaste", "Swrdsmst"},  // 11 letters, 8 consonants
        {"Halberdier", "Halberdier"},
        {"", ""},
        {"  Two  Blanks ", "Tw Blanks"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(Abbrev(in), out) << in;

    // 120 characters go in; the result is cut at 49 with a single warning.
    std::string huge;
    for (int i = 0; i < 30; ++i) huge += "Bcd ";
    EXPECT_EQ(Abbrev(huge, &rep).size(), 49u);
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], "Abbrev - buffer overflow");
}

TEST_F(TroopsTest, UnitLines) {
    TroopUnit u = unit(120, 10, 12);
    u.unit_rating[0] = 5;
    u.unit_rating[2] = -20;
    u.unit_leader = 33;
    u.unit_gear[0] = 11;  // weapon
    u.unit_gear[1] = 7;   // shield
    u.unit_gear[2] = 21;  // sidearm
    u.unit_gear[3] = 99;  // armour, not in the item list
    u.unit_values[1] = 15;
    u.unit_levels[4] = 7;

    // The number, count and names take 17 characters and are padded to column 54. Four columns of
    // width 4 follow: three ratings and the leader. The full form prints a zero rating as 0, the
    // compact form leaves it blank.
    const std::string full1 = unit_line_1(3, u, false, items);
    EXPECT_EQ(full1, std::string("3 120 Human Elite") + std::string(54 - 17, ' ') + "   5   0 -20  33");
    const std::string compact1 = unit_line_1(3, u, true, items);
    EXPECT_EQ(compact1.substr(54), "   5     -20  33");

    EXPECT_EQ(unit_line_2(3, u, false, items, strings), "3 Giant Spider & Dagger, Shield, #99");
    // The compact name part is cut at 30 characters. Value 1 then fills the second column of width
    // 4, and level 4 the fifth column of width 3, after 12 blanks for levels 0 to 3.
    const std::string compact2 = unit_line_2(3, u, true, items, strings);
    EXPECT_EQ(compact2.substr(0, 30), "3 Gnt Spider & Dagger, S130, S");
    EXPECT_EQ(compact2.substr(30), std::string(4, ' ') + "  15" + std::string(16, ' ') + " " +
                                       std::string(12, ' ') + "  7");

    TroopUnit empty = unit(0, 10);
    EXPECT_EQ(unit_line_1(8, empty, true, items), "8 ");
    EXPECT_EQ(unit_line_2(8, empty, false, items, strings), "8 ");
    empty.unit_count = -3;
    EXPECT_EQ(unit_line_1(1, empty, false, items), "1 ");

    // Without a weapon the list must begin with the shield, with no separator before it.
    TroopUnit shield_only{};
    shield_only.unit_count = 1;
    shield_only.unit_gear[1] = 7;
    EXPECT_EQ(unit_line_2(1, shield_only, false, items, strings), "1 Shield");
}

TEST_F(TroopsTest, UnitTableListsTheNonEmptyUnits) {
    ForceRecord force = new_force();
    EXPECT_TRUE(unit_table(text, force, items, strings).empty());
    TroopBlock b = new_troop_block();
    // A leader alone makes the block worth storing, but adds no line to the table.
    b.leaders[0] = 1;
    force.troops = store_troop_block(text, kNoText, b);
    EXPECT_TRUE(unit_table(text, force, items, strings).empty());

    b.units[1] = unit(10, 10);
    b.units[6] = unit(20, 11);
    force.troops = store_troop_block(text, force.troops, b);
    const std::vector<TaggedLine> t = unit_table(text, force, items, strings);
    // A heading and two unit lines for each of the two halves. Units 1 and 6 print as 2 and 7,
    // since the lines count from one.
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].tag, 16);
    EXPECT_EQ(t[0].text, "  S120");
    EXPECT_EQ(t[1].tag, 17);
    EXPECT_EQ(t[1].text.substr(0, 15), "   2  10 Human ");
    EXPECT_EQ(t[2].text.substr(0, 5), "   7 ");
    EXPECT_EQ(t[3].text, "  S121");
    EXPECT_EQ(t[4].tag, 18);
    EXPECT_EQ(t[4].text, "   2 ");
    EXPECT_EQ(t[5].tag, 18);

    GuildRecord g = new_guild();
    EXPECT_TRUE(unit_table(g.guards, items, strings).empty());
    g.guards = unit(7, 22);
    const std::vector<TaggedLine> gt = unit_table(g.guards, items, strings);
    ASSERT_EQ(gt.size(), 4u);
    EXPECT_EQ(gt[1].text.substr(0, 33), "   1   7 Mountain Dwarf Warrior  ");
}

}  // namespace
}  // namespace kv::test
