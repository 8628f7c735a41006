// The parsers of tagged reports over a real master database: lines as
// karvel writes them go through the reading loop and the object update.

#include "importer/coded_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "importer_support.h"
#include "update_support.h"
#include "world/possessions.h"
#include "world/troops.h"

namespace kv::test {
namespace {

// Feeds short tagged reports to the importer and checks the records they leave in the master
// database. The constructor loads the templates, builds a ReportReader on them and plugs the
// CodedParse into it; run then sends one report's text through that reader. World and reader last
// for the whole test, so a second run meets what the first one stored. Results are fetched from
// the world by id or position, while refused lines and unknown words are looked for in the logs of
// the ui. Coordinates count from 1 in a report and from 0 in the records.
class CodedTest : public UpdateFixture {
protected:
    CodedTest() {
        templates.load_templates(built_template_path());
        // Built here and not as a plain member, because members are constructed before this body
        // runs and the templates would not be loaded yet.
        reader = std::make_unique<ReportReader>(templates, ui, shipped_month_names());
        coded.plug_into(*reader);
        modes(1);
        world.install_default_terrain();
    }
    void run(std::string_view text) {
        MemoryLineSource src(text);
        reader->import_report(src, ImportType::Coded);
    }
    // A wider master for the grid tests.
    void wide_world(int width) {
        NewDatabaseParams p;
        p.width = width;
        p.height = 10;
        p.positions = kPositions;
        p.title = "Wide";
        p.item_file = "items.lst";
        // A failed ASSERT returns only from this helper; the calling test would still go on.
        ASSERT_TRUE(world.create_database(p).ok);
        // The constructor installed the terrain for the first database, so the new one gets it
        // again.
        world.install_default_terrain();
    }
    // Null when the tree has no such id. Tests use this both ways: as a guard before a
    // dereference, and as proof that a report created nothing.
    const CharacterRecord* character(std::int16_t id) { return world.trees().find<CharacterRecord>(id); }
    const ForceRecord* force(std::int16_t id) { return world.trees().find<ForceRecord>(id); }
    const GuildRecord* guild(std::int16_t id) { return world.trees().find<GuildRecord>(id); }
    const MarketRecord* market(std::int16_t id) { return world.trees().find<MarketRecord>(id); }
    bool logged(std::string_view text) const {
        // A substring is enough, so tests can look for a tag or an id without fixing the wording
        // of the whole log line.
        for (const std::string& l : ui.parse_log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // Declaration order matters: the reporter must exist before templates is built with it, and
    // the reader, declared last, is destroyed before the templates and the parser it was given.
    RecordingReporter template_rep;
    TemplateDb templates{template_rep};
    CodedParse coded{ctx, shipped_month_names()};
    std::unique_ptr<ReportReader> reader;
};

// One head line touches two records: character 12 gets the place and the number of the force
// around it, and force 40, which no line describes by itself, is created at the same place.
TEST_F(CodedTest, ACharacterInAForceTakesItsPlaceAndMovesTheForce) {
    run("%101 Character #12   <5/7 in F 40>\n");
    const CharacterRecord* c = character(12);
    ASSERT_NE(c, nullptr);
    // The unary plus turns the field into a promoted value, so gtest binds its reference to a
    // temporary and not to the field, and narrow integers print as numbers. The word Character
    // alone does not count as a name.
    EXPECT_EQ(+(c->name), kNoText);
    // 5/7 in the report is stored as 4 and 6.
    EXPECT_EQ(+(c->x), 4);
    EXPECT_EQ(+(c->y), 6);
    EXPECT_EQ(+(c->inside), 40);
    EXPECT_EQ(+(c->char_flags & 7), 4);
    const ForceRecord* f = force(40);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(+(f->x), 4);
    EXPECT_EQ(+(f->y), 6);
}

// Only the last number sign before the first comma gives the id; an earlier one stays part of the
// name, so character 2 must not appear.
TEST_F(CodedTest, TheIdIsTheNumberEndingTheName) {
    run("%101 Fox #2 the Bold #12, Noble Human Male, Black Cat familiar   <3/4>\n"
        "%103   Duke, Earl\n");
    const CharacterRecord* c = character(12);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(character(2), nullptr);
    EXPECT_EQ(text(c->name), "Fox #2 the Bold");
    EXPECT_EQ(+(c->race), 201);
    EXPECT_EQ(+(c->status), 346);
    EXPECT_EQ(+(c->sex), 0);
    EXPECT_EQ(+(c->familiar), 282);
    EXPECT_EQ(+(c->x), 2);
    EXPECT_EQ(+(c->y), 3);
    // The low three bits read 1 for a place given without a force, against 4 for a character
    // inside one.
    EXPECT_EQ(+(c->char_flags & 7), 1);
}

// The words after the name are told apart by what they are, not by where they stand: Noble alone
// is a status with race 0, and Priest Elf gives a status and a race.
TEST_F(CodedTest, AStatusWithoutARaceAndAFamiliar) {
    run("%101 Fox #12, Noble, Black Cat familiar\n%101 Vane #13, Priest Elf, Raven familiar\n");
    ASSERT_NE(character(12), nullptr);
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 12).status), 346);
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 12).race), 0);
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 12).familiar), 282);
    ASSERT_NE(character(13), nullptr);
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 13).status), 349);
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 13).race), 202);
    // With no sex word the field is -1, because 0 already means Male.
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 13).sex), -1);
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 13).familiar), 283);
}

TEST_F(CodedTest, TitlesAreLookedUpWithoutTheirCommas) {
    // The answer must be waiting before the import starts, since the unknown title is asked about
    // in the middle of the run.
    dialogs.answer(2101);
    run("%101 Character #12, Human\n%103   Duke, Earl\n%101 Character #13\n%103   Margrave\n");
    const CharacterRecord* c = character(12);
    ASSERT_NE(c, nullptr);
    // Slots follow the order written: Duke first, then Earl.
    EXPECT_EQ(+(c->titles[0]), 479);
    EXPECT_EQ(+(c->titles[1]), 478);
    // A title the list does not know is asked for and named.
    ASSERT_NE(character(13), nullptr);
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 13).titles[0]), 2101);
    EXPECT_EQ(std::string(world.items().item_name(2101)), "Margrave");
}

// When nothing stands before the number sign, the record is still created but its name stays
// kNoText.
TEST_F(CodedTest, AHeadLineWithoutANameGetsNone) {
    run("%101 #12, Human\n%301 #6 - a Mage College\n");
    ASSERT_NE(character(12), nullptr);
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 12).name), kNoText);
    ASSERT_NE(guild(6), nullptr);
    EXPECT_EQ(+(found<GuildRecord>(world.trees(), 6).name), kNoText);
}

TEST_F(CodedTest, MarksOfAKnownCharacterMerge) {
    run("%101 Character #12\n%102   Bears marks of Valour, Exile\n");
    run("%101 Character #12\n%102   Bears marks of Learning\n");
    ASSERT_NE(character(12), nullptr);
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 12).marks), 0x08);
    run("%101 Character #12\n%102   Bears marks of Honour\n");
    // An unknown mark is reported in the status messages, not in the parse log where refused lines
    // go.
    EXPECT_NE(std::find(ui.status.begin(), ui.status.end(), "Unknown mark: Honour"), ui.status.end());
}

// Ids are held in 16 signed bits, so 70000 does not fit, and 0 is refused as well. The comment
// line after the refused head has no record to go to and must not create one.
TEST_F(CodedTest, IdsOutsideTheRangeOpenNothingAndAreLogged) {
    run("%101 Character #70000, Human\n%013   ; lost\n%201 Town #0   < 1 / 1 >\n");
    EXPECT_EQ(world.trees().node_count(ObjectKind::Character), 0);
    EXPECT_EQ(world.trees().node_count(ObjectKind::Force), 0);
    EXPECT_TRUE(logged("#70000"));
}

TEST_F(CodedTest, SkillGroupsWithAndWithoutLevels) {
    run("%101 Character #3\n%107   Riding, Swordsmanship 3, Sorcery 9\n%101 Character #4\n%107   Swordsmanship 5\n");
    const CharacterRecord* c = character(3);
    ASSERT_NE(c, nullptr);
    // Skills are stored as the item number less 406, so Riding, item 408, becomes 2. A skill
    // written without a level gets level 0.
    EXPECT_EQ(+(c->skill[0]), 408 - 406);
    EXPECT_EQ(+(c->skill_level[0]), 0);
    EXPECT_EQ(+(c->skill[1]), 409 - 406);
    EXPECT_EQ(+(c->skill_level[1]), 3);
    // Sorcery is item 430, stored as 24.
    EXPECT_EQ(+(c->skill[2]), 430 - 406);
    EXPECT_EQ(+(c->skill_level[2]), 9);
    ASSERT_NE(character(4), nullptr);
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 4).skill[0]), 409 - 406);
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 4).skill_level[0]), 5);
}

TEST_F(CodedTest, AttributesEquipmentAndWorship) {
    // The number before an equipment name is its item number, not an amount: 4 is Sword and 1 is
    // Dagger, the same numbers the market test finds by name.
    run("%101 Character #3\n"
        "%104   Str 12, Agi 9, 31 years\n"
        "%105   Att 4\n"
        "%106   4 Sword <W>, 1 Dagger <W>,\n"
        "%106   worships Solanna\n");
    const CharacterRecord* c = character(3);
    ASSERT_NE(c, nullptr);
    // Yields -1 for a slot that is not tagged as a number, so an unset attribute cannot pass for a
    // value. The bytes are copied out with memcpy, which needs no alignment.
    const auto number = [](const TaggedValue& v) {
        std::int16_t n = 0;
        std::memcpy(&n, v.data, sizeof n);
        return v.kind == kTaggedNumber ? int{n} : -1;
    };
    EXPECT_EQ(number(c->attributes[0]), 12);
    EXPECT_EQ(number(c->attributes[1]), 9);
    // The attributes have fixed slots: the age goes to slot 8 and Att to slot 11, whatever was
    // left out in between.
    EXPECT_EQ(number(c->attributes[8]), 31);
    EXPECT_EQ(number(c->attributes[11]), 4);
    EXPECT_EQ(+(c->equipment[0]), 4);
    EXPECT_EQ(+(c->equipment[1]), 1);  // the weapon slot was taken: the next one
    EXPECT_EQ(+(c->religion), 2003);
    EXPECT_NE(+(c->char_flags & known::kCharEquipment), 0);
}

TEST_F(CodedTest, OwnerLinesWithAndWithoutAName) {
    run("%101 Character #12\n%011   Owned by character #9.\n");
    ASSERT_NE(character(12), nullptr);
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 12).owner), 9);
    // The bare word character is no name, so the owner's number is stored but no record is made
    // for the owner. The next report names the owner and thereby creates character 9.
    EXPECT_EQ(character(9), nullptr);
    run("%101 Character #13\n%011   Owned by Lord Fox #9.\n");
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 13).owner), 9);
    ASSERT_NE(character(9), nullptr);
    EXPECT_EQ(text(found<CharacterRecord>(world.trees(), 9).name), "Lord Fox");
    run("%101 Character #14\n%011   Owned by Lord Fox #9 (position 4).\n");
    ASSERT_NE(character(14), nullptr);
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 14).owner), 9);
    run("%201 Town #5   < 2 / 2 >\n%011   Owned by Lady Vane #30 (position 3).\n");
    ASSERT_NE(force(5), nullptr);
    EXPECT_EQ(+(found<ForceRecord>(world.trees(), 5).owner), 30);
    ASSERT_NE(character(30), nullptr);
    EXPECT_EQ(text(found<CharacterRecord>(world.trees(), 30).name), "Lady Vane");
    // The position in brackets belongs to the named owner: the town is owned by character 30, and
    // character 30 in turn by position 3.
    EXPECT_EQ(+(found<CharacterRecord>(world.trees(), 30).owner), 3);
}

// The line break falls between "a size 5" and "main keep", so the keep size can only be found when
// both %202 lines are read as one text.
TEST_F(CodedTest, FortificationsOverTwoLines) {
    run("%201 Castle #3   < 2 / 2 >\n"
        "%202   Has size 300 stone walls with 4 towers, a strength 2 gatehouse, a size 5\n"
        "%202   main keep, a level 2 ditch and a level 1 moat.\n");
    const ForceRecord* f = force(3);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(+(f->wall_size), 300);
    // The wall type is stored as an offset from item 364, which makes stone 3.
    EXPECT_EQ(+(f->wall_type), 367 - 364);
    EXPECT_EQ(+(f->towers), 4);
    EXPECT_EQ(+(f->gatehouse), 2);
    EXPECT_EQ(+(f->keep_size), 5);
    // Both levels share one byte: the ditch level 2 is in the low four bits and the moat level 1
    // in the high four.
    EXPECT_EQ(+(f->ditch_moat), 0x12);
    EXPECT_EQ(+(f->x), 1);
    EXPECT_EQ(+(f->y), 1);
}

TEST_F(CodedTest, ValuesAreClampedToTheirFields) {
    run("%201 Castle #3   < 2 / 2 >\n%202   Has size 300 stone walls with 300 towers\n");
    ASSERT_NE(force(3), nullptr);
    // The field ends at 255. Cutting 300 down to eight bits would have left 44, a believable but
    // false number.
    EXPECT_EQ(+(found<ForceRecord>(world.trees(), 3).towers), 255);
}

// The population runs over two lines, and its entries must fill the slots in one sequence. Wood
// Elf has to be found as a race of its own and not as Elf.
TEST_F(CodedTest, SoldiersPopulationAndSpecialStatuses) {
    run("%201 Town #6   < 3 / 3 >\n"
        "%203   100 Elf, 200 Wood Elf,\n"
        "%203   50 Human pop.\n"
        "%204   300 Human soldiers ( 100 bow, 50 mounted)\n"
        "%205   Some Knight, Priest\n");
    const ForceRecord* f = force(6);
    ASSERT_NE(f, nullptr);
    // Footmen are what remains of the total: 300 soldiers less 100 bow and 50 mounted.
    EXPECT_EQ(+(f->footmen), 150);
    EXPECT_EQ(+(f->bowmen), 100);
    EXPECT_EQ(+(f->mounted), 50);
    EXPECT_EQ(+(f->soldier_race[0]), 201);
    EXPECT_EQ(+(f->pop_amount[0]), 100);
    EXPECT_EQ(+(f->pop_race[0]), 202);
    EXPECT_EQ(+(f->pop_amount[1]), 200);
    EXPECT_EQ(+(f->pop_race[1]), 203);
    EXPECT_EQ(+(f->pop_amount[2]), 50);
    EXPECT_EQ(+(f->pop_race[2]), 201);
    // In the order written.
    EXPECT_EQ(+(f->special_status[0]), 347);
    EXPECT_EQ(+(f->special_status[1]), 349);
}

// A report that says nothing of walls or soldiers proves nothing about them, so the stored values
// must survive the update. The force is placed at 1, 1, which is the report's 2 / 2.
TEST_F(CodedTest, AForceSeenWithoutWallsOrTroopsKeepsThem) {
    ForceRecord f = new_force();
    f.force_type = 8;
    f.wall_size = 50;
    f.footmen = 20;
    world.trees().insert(3, f);
    world.place_force(3, 1, 1, 0);
    run("%201 Castle #3   < 2 / 2 >\n");
    ASSERT_NE(force(3), nullptr);
    EXPECT_EQ(+(found<ForceRecord>(world.trees(), 3).wall_size), 50);
    EXPECT_EQ(+(found<ForceRecord>(world.trees(), 3).footmen), 20);
}

// The stored block differs from the report in head, first unit and second unit, so each check
// below shows which side a value came from.
TEST_F(CodedTest, AUnitLineStartsFromANewHeadAndKeepsTheMastersGear) {
    TroopBlock b = new_troop_block();
    b.troop_grades[0] = 3;
    b.troop_percent = 40;
    b.units[0].unit_count = 5;
    b.units[0].unit_gear[0] = 4;
    b.units[1].unit_count = 9;
    ForceRecord f = new_force();
    f.force_type = 6;
    f.troops = store_troop_block(texts, kNoText, b);
    world.trees().insert(5, f);
    world.place_force(5, 2, 2, 0);
    // After the tag come the unit number, the count, the race and kind, three ratings and the
    // leader. Unit 1 is stored as units[0].
    run("%201 Army #5   < 3 / 3 >\n%017    1 100 Human Swordsmen   5   6   7  12\n");
    ASSERT_NE(force(5), nullptr);
    const std::optional<TroopBlock> got = stored_troop_block(texts, found<ForceRecord>(world.trees(), 5).troops);
    ASSERT_TRUE(got.has_value());
    // The stored 3 and 40 must be gone, because the head is begun afresh and not carried over.
    EXPECT_EQ(+(got->troop_grades[0]), 7);
    EXPECT_EQ(+(got->troop_percent), 100);
    const TroopUnit& u = got->units[0];
    EXPECT_EQ(+(u.unit_count), 100);
    EXPECT_EQ(+(u.unit_kind[0]), 201);
    EXPECT_EQ(+(u.unit_kind[2]), 379);
    EXPECT_EQ(+(u.unit_rating[0]), 5);
    EXPECT_EQ(+(u.unit_rating[2]), 7);
    EXPECT_EQ(+(u.unit_leader), 12);
    // The unit line says nothing of gear, so the master's value stays.
    EXPECT_EQ(+(u.unit_gear[0]), 4);
    EXPECT_EQ(+(got->units[1].unit_count), 0);  // not in the report
}

TEST_F(CodedTest, MarketOffersAreRoundedAndFlagged) {
    // Each %404 line carries two offers side by side, and the slots fill from left to right and
    // then downwards.
    run("%401 The Bazaar #4 - a marketplace\n"
        "%404   Dagger                BUY   2.5     Sword                 10    2.3     \n"
        "%404   TG #3005              2     12.0    \n");
    const MarketRecord* m = market(4);
    ASSERT_NE(m, nullptr);
    // The leading article is dropped from the name.
    EXPECT_EQ(text(m->name), "Bazaar");
    EXPECT_EQ(+(m->item[0]), 1);
    // Prices are kept in tenths, so 2.5 becomes 25, and the minus sign marks an offer to BUY. Such
    // an offer names no amount and gets quantity 1.
    EXPECT_EQ(+(m->price[0]), -25);
    EXPECT_EQ(+(m->quantity[0]), 1);
    EXPECT_EQ(+(m->item[1]), 4);
    // 2.3 has no exact binary form; without rounding, ten times it could be cut to 22.
    EXPECT_EQ(+(m->price[1]), 23);
    EXPECT_EQ(+(m->quantity[1]), 10);
    // An entry written as TG with a number takes that number as its item.
    EXPECT_EQ(+(m->item[2]), 3005);
    EXPECT_EQ(+(m->price[2]), 120);
    EXPECT_EQ(+(m->quantity[2]), 2);
    // A second report's offers replace the stored ones.
    run("%401 The Bazaar #4 - a marketplace\n%404   Dagger                5     1.0     \n");
    EXPECT_EQ(+(found<MarketRecord>(world.trees(), 4).price[0]), 10);
    // Slot 1 held the Sword. The shorter list must clear it, or old offers would stay beside new
    // ones.
    EXPECT_EQ(+(found<MarketRecord>(world.trees(), 4).item[1]), 0);
}

// Skills and spells share the same arrays: skills fill slots 0 to 2 and spells begin at slot 3.
// Four of each are given, one more than fits in either range checked here.
TEST_F(CodedTest, GuildsTemplesAndBoundedSpellSlots) {
    run("%301 The Tower #6 - a Mage College\n"
        "%303   Guild strength: 4                   AA level: 3\n"
        "%304   Enter for 25 crowns.\n"
        "%305   Learn Sorcery for 10 crowns       Learn Lore for 11 crowns\n"
        "%305   Learn Alchemy for 12 crowns       Learn Riding for 13 crowns\n"
        "%306   Learn spell 7 for 100 crowns\n%306   Learn spell 8 for 110 crowns\n"
        "%306   Learn spell 9 for 120 crowns\n%306   Learn spell 10 for 130 crowns\n"
        "%301 Guild #7 - a Temple of religion #2003\n"
        "%301 Guild #8 - a Temple of Solanna\n");
    const GuildRecord* g = guild(6);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(text(g->name), "Tower");
    EXPECT_EQ(+(g->guild_type), 0);
    EXPECT_EQ(+(g->strength), 4);
    EXPECT_EQ(+(g->aa_level), 3);
    EXPECT_EQ(+(g->entry_fee), 25);
    EXPECT_EQ(+(g->prices[0]), 10);
    EXPECT_EQ(+(g->prices[2]), 12);
    EXPECT_EQ(+(g->teaches[3]), 7);
    // Still the price of spell 7, so the fourth skill at 13 crowns has not stayed in the first
    // spell slot.
    EXPECT_EQ(+(g->prices[3]), 100);
    EXPECT_EQ(+(g->teaches[5]), 9);
    // Spell 9 is the third; a fourth spell must not replace it.
    EXPECT_EQ(+(g->prices[5]), 120);
    ASSERT_NE(guild(7), nullptr);
    EXPECT_EQ(+(found<GuildRecord>(world.trees(), 7).guild_type), 10);
    // A temple keeps its religion in prices[1], here given by number and in guild 8 by name; both
    // must lead to 2003.
    EXPECT_EQ(+(found<GuildRecord>(world.trees(), 7).prices[1]), 2003);
    ASSERT_NE(guild(8), nullptr);
    EXPECT_EQ(+(found<GuildRecord>(world.trees(), 8).prices[1]), 2003);
}

TEST_F(CodedTest, CommentsPossessionsDatesAndArms) {
    // The %011 tag also carries owner lines, so the wording after it decides that this one begins
    // a coat of arms, whose text follows under %012.
    run("%401 The Bazaar #4 - a marketplace\n"
        "%010      Amt   Itm  Posession\n"
        "%014      500     4  Sword\n"
        "%014       20     1  Dagger\n"
        "%011   Flying the colors of position 3:\n"
        "%012    Argent, a lion rampant\n"
        "%013   ; two  spaces, kept\n"
        "%015   Last edited Mar 04 '05\n");
    const MarketRecord* m = market(4);
    ASSERT_NE(m, nullptr);
    // The semicolon and the blank after it are dropped, but the double blank inside the comment
    // stays.
    EXPECT_EQ(text(m->comments[0]), "two  spaces, kept");
    PossessionList list{};
    EXPECT_EQ(read_possessions(texts, m->possessions, list), 2);
    // The amount comes before the item here, unlike in the equipment lines.
    EXPECT_EQ(+(list[0].item), 4);
    EXPECT_EQ(+(list[0].amount), 500);
    // Must hold before the cast below, as a negative index would turn into a huge one.
    ASSERT_GE(+(m->heraldry), 0);
    EXPECT_EQ(text(world.heraldry()[static_cast<std::size_t>(m->heraldry)].colours[0]), "Argent, a lion rampant");
    // Copied to a time_t of its own because localtime_r wants a pointer to that type.
    const std::time_t t = m->datestamp;
    std::tm tm{};
    localtime_r(&t, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2005);
    // tm_mon counts from 0, so March is 2.
    EXPECT_EQ(tm.tm_mon, 2);
    EXPECT_EQ(tm.tm_mday, 4);
}

TEST_F(CodedTest, TheNarrowChunkAtColumn101) {
    wide_world(120);
    // The two ruler lines are read downwards, giving columns 01 to 10 only; the hundred is not in
    // them and has to come from the tags. Each cell is one character wide.
    run("%510 p Plains              M Mountains\n"
        "%504     0000000001x\n%505     1234567890x\n"
        "%507 1   pp&&&&&&&M  1  \n");
    EXPECT_EQ(+(world.province_at(100, 0).terrain), 0);
    EXPECT_EQ(+(world.province_at(101, 0).terrain), 0);
    // An ampersand marks a cell without known terrain, so it stays -1. Two p cells and seven
    // ampersands put the M at x 109.
    EXPECT_EQ(+(world.province_at(102, 0).terrain), -1);
    EXPECT_EQ(+(world.province_at(109, 0).terrain), 4);
}

TEST_F(CodedTest, WideChunksAtColumns100And200AndLongRows) {
    wide_world(200);
    // Cells are three characters wide with the terrain in the middle. The heading 00 stands for
    // column 100 under %501 and for column 200 under %502, stored as x 99 and 199.
    run("%510 p Plains              M Mountains\n"
        "%501      00\n%506 1   &p&\n"
        "%502      00\n%506 2   &M&\n"
        "%501      01 02 03 04 05 06 07 08 09 10 11 12 13 14 15\n"
        "%506 3   &p&&p&&p&&p&&p&&p&&p&&p&&p&&p&&p&&p&&p&&p&&M&\n");
    EXPECT_EQ(+(world.province_at(99, 0).terrain), 0);
    EXPECT_EQ(+(world.province_at(199, 1).terrain), 4);
    EXPECT_EQ(+(world.province_at(13, 2).terrain), 0);
    // The fifteenth and last cell of the long row, showing that the row is read to its end.
    EXPECT_EQ(+(world.province_at(14, 2).terrain), 4);
}

TEST_F(CodedTest, ResourceHerdAndGridLines) {
    // The first comment comes before any province is open and must not turn up in the one opened
    // by %513 later.
    run("%510 p Plains              M Mountains\n"
        "%013   ; no province open\n"
        "%000            Fert Clrd Lmbr Stne Iron  Rv Rd Br  Spec\n"
        "%513   2 / 3    0.53   10 xxxx   30 xxxx  13 x  2x   5 Gems, 3 Salt\n"
        "%514            Herd #3 with 40 Sheep.\n"
        "%013   ; a ford\n"
        "%015            Last edited Jan 02 '99\n"
        "%501      01 02\n%506 3   &p&&M&\n");
    const ProvinceRecord p = world.province_at(1, 2);
    EXPECT_EQ(+(p.fertility), 53);
    EXPECT_EQ(+(p.cleared), 10);
    // A run of x stands for nothing known or present and is stored as 0.
    EXPECT_EQ(+(p.lumber), 0);
    EXPECT_EQ(+(p.stone), 30);
    // The digits are numbers of sides, each setting one bit: 1 gives 0x01 and 3 gives 0x04,
    // together 0x05. In the same way the 2 under Br gives 0x02.
    EXPECT_EQ(+(p.river), 0x05);
    EXPECT_EQ(+(p.road), 0);
    EXPECT_EQ(+(p.barrier), 0x02);
    EXPECT_EQ(+(p.special_amount[0]), 5);
    EXPECT_EQ(+(p.special_type[0]), 0);
    EXPECT_EQ(+(p.special_amount[1]), 3);
    EXPECT_EQ(+(p.special_type[1]), 1);
    EXPECT_EQ(+(p.herd_number), 3);
    EXPECT_EQ(+(p.herd_size), 40);
    EXPECT_EQ(+(p.herd_animal), 293);
    EXPECT_EQ(text(p.comments[0]), "a ford");
    EXPECT_NE(+(p.datestamp), 0);
    // The grid cell gave only the terrain.
    EXPECT_EQ(+(p.terrain), 4);
    EXPECT_EQ(+(world.province_at(0, 2).terrain), 0);
    // The neighbour appears only in the grid, so it must not inherit anything from the province
    // described just before.
    EXPECT_EQ(+(world.province_at(0, 2).fertility), 0);
    EXPECT_EQ(+(world.province_at(0, 2).comments[0]), kNoText);
}

TEST_F(CodedTest, UnreadableLinesGoToTheParseLog) {
    // The question mark leaves the first line without a usable column. The army is opened so that
    // the unit line after it has a force to belong to.
    run("%513   ? / 3\n%201 Army #5   < 3 / 3 >\n%017    9 100 Human\n");
    EXPECT_TRUE(logged("%513"));
    EXPECT_TRUE(logged("%017"));
}

}  // namespace
}  // namespace kv::test
