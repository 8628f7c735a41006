// The object update: adding objects, merging them under each conflict
// mode, the side-by-side question, forces moved between lists, and the
// handles of working records.

#include <gtest/gtest.h>

#include "importer/object_update.h"
#include "update_support.h"
#include "world/possessions.h"
#include "world/rules.h"
#include "world/troops.h"

namespace kv::test {
namespace {

// Runs records through the object updater and checks what ends up in the world. A test sets a
// conflict mode, stores a master record, hands an import to update_object or update_province and
// reads the result back; where a question is due, its answer is queued beforehand. Fields are
// settled first by their values, with unknown import values giving way to the master, and the mode
// decides what is left open. The updater also takes over the texts of an object record it is
// given, so some tests count free text entries to see that none is lost or released twice.
constexpr std::int32_t kDay = 86400;
constexpr std::int32_t kMarch95 = 795225600;  // 15 March 1995

class Update : public UpdateFixture {
protected:
    // Stored copies of records (by value: the fields are packed).
    ForceRecord force(std::int16_t id) { return found<ForceRecord>(world.trees(), id); }
    CharacterRecord character(std::int16_t id) { return found<CharacterRecord>(world.trees(), id); }
    GuildRecord guild(std::int16_t id) { return found<GuildRecord>(world.trees(), id); }
    MarketRecord market(std::int16_t id) { return found<MarketRecord>(world.trees(), id); }

    CharacterRecord stored_character(std::int16_t id, std::int16_t race, std::int32_t date) {
        CharacterRecord c = new_character();
        c.race = race;
        c.datestamp = date;
        c.name = texts.store_text("Sir Bors");
        world.trees().insert(id, c);
        return c;
    }
    // The forces of a list in order.
    std::vector<std::int16_t> list_of(std::int16_t first) {
        std::vector<std::int16_t> out;
        // Returning false lets the walk go on, which is why a province with two forces gives back
        // both ids.
        walk_force_chain(world.trees(), first, [&](std::int16_t id, ForceRecord&) {
            out.push_back(id);
            return false;
        });
        return out;
    }
    std::vector<std::int16_t> province_list(int x, int y) { return list_of(world.province_at(x, y).first_force); }
    std::vector<std::int16_t> inside(std::int16_t id) { return list_of(force(id).first_inside); }
    // Goes through update_object, so a new id is linked into a list as an import would be. The
    // place -1, -1 means unknown, and a container of 0 means none is known.
    void add_force(std::int16_t id, int x, int y, std::uint8_t type = 1, std::int16_t container = 0) {
        ForceRecord f = new_force();
        f.x = static_cast<std::int16_t>(x);
        f.y = static_cast<std::int16_t>(y);
        f.force_type = type;
        KnownParts parts;
        parts.container = container;
        update().update_object(id, f, parts);
    }
};

// ------------------------------------------------------------ conflict modes

struct ModeCase {
    ConflictMode mode;
    std::int32_t master_date, import_date;
    bool import_taken;
};

// With equal stamps the import wins in all three modes tried, even KeepMaster. With unequal ones
// KeepMaster refuses the import whether it is older or newer, TakeImport accepts both, and
// TakeNewer goes by which stamp is later.
TEST_F(Update, TheConflictModesAgainstTheDatestamps) {
    // Read as unsigned the value is 2415919104, later than 795225600; as int32 it is -1879048192
    // and would look earlier. The two rows that use it fail under a signed comparison.
    const std::int32_t late = static_cast<std::int32_t>(0x90000000u);  // after 2038, negative as int32
    const ModeCase cases[] = {
        {ConflictMode::KeepMaster, kMarch95, kMarch95, true},
        {ConflictMode::KeepMaster, kMarch95, kMarch95 - kDay, false},
        {ConflictMode::KeepMaster, kMarch95, kMarch95 + kDay, false},
        {ConflictMode::TakeImport, kMarch95, kMarch95, true},
        {ConflictMode::TakeImport, kMarch95, kMarch95 - kDay, true},
        {ConflictMode::TakeImport, kMarch95, kMarch95 + kDay, true},
        {ConflictMode::TakeNewer, kMarch95, kMarch95, true},
        {ConflictMode::TakeNewer, kMarch95, kMarch95 - kDay, false},
        {ConflictMode::TakeNewer, kMarch95, kMarch95 + kDay, true},
        // Unsigned: a stamp past 2038 is later, not earlier.
        {ConflictMode::TakeNewer, late, kMarch95, false},
        {ConflictMode::TakeNewer, kMarch95, late, true},
    };
    std::int16_t id = 20;
    for (const ModeCase& c : cases) {
        modes(static_cast<std::uint8_t>(c.mode));
        stored_character(++id, 201, c.master_date);
        CharacterRecord in = new_character();
        in.race = 204;
        in.datestamp = c.import_date;
        update().update_object(id, in);
        // The unary plus turns the packed field into a plain int value, because EXPECT_EQ takes
        // its arguments by reference.
        EXPECT_EQ(+character(id).race, c.import_taken ? 204 : 201)
            << "mode " << static_cast<int>(c.mode) << " dates " << c.master_date << " " << c.import_date;
        EXPECT_EQ(+character(id).datestamp, c.import_taken ? c.import_date : c.master_date);
    }
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Update, AskUserShowsMasterAndImportSideBySide) {
    modes(3);
    // One id per answer, so the second question still finds race 201 in the master. The stamps are
    // equal, yet mode 3 asks and does not let the import through on that ground.
    for (char answer : {'M', 'I'}) {
        const std::int16_t id = answer == 'M' ? 30 : 31;
        stored_character(id, 201, kMarch95);
        CharacterRecord in = new_character();
        in.race = 204;
        in.datestamp = kMarch95;
        in.name = texts.store_text("Sir Bors");  // the same name: not asked
        dialogs.answer(answer);
        update().update_object(id, in);
        ASSERT_FALSE(dialogs.boxes.empty());
        const std::vector<std::string>& lines = dialogs.boxes.back().lines;
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], "Sir Bors #" + std::to_string(id) + ": Race");
        EXPECT_EQ(lines[1], "Master                               Import");
        EXPECT_EQ(lines[2], std::string(74, '-'));
        EXPECT_EQ(lines[3], "Human                                Dwarf");
        EXPECT_EQ(lines[4], "");
        EXPECT_EQ(lines[5], "Please choose (M)aster or (I)mport:");
        EXPECT_EQ(+character(id).race, answer == 'M' ? 201 : 204);
    }
    EXPECT_EQ(dialogs.boxes.size(), 2u);
}

TEST_F(Update, AskUserWithoutLinesDecidesByTheDatestamps) {
    modes(3);
    // Soldiers have no lines: the newer report wins without a question.
    ForceRecord f = new_force();
    f.force_type = 6;
    f.datestamp = kMarch95;
    f.troops = texts.store_text("old");
    world.trees().insert(5, f);
    ForceRecord in = new_force();
    in.force_type = 6;
    // The stamps are equal, which counts for the import as in TakeNewer, so the 300 footmen come
    // in although mode 3 is set.
    in.datestamp = kMarch95;
    in.force_flags = known::kForceSoldiers;
    in.footmen = 300;
    update().update_object(5, in);
    EXPECT_EQ(+force(5).footmen, 300);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Update, ColumnsAreCutAndLongListsEndInOtherChanges) {
    modes(3);
    update().begin_merge(Category::Characters, "Character #9", 0, 0);
    // Each 60-letter name is cut to the column width of 37, which gives a row of 74 characters, as
    // long as the dashed rule.
    FieldValue m{{}, {std::string(60, 'm')}}, i{{}, {std::string(60, 'i')}};
    dialogs.answer('I');
    EXPECT_EQ(update().compare_field("Name", FieldType::Name, m, i), 1);
    EXPECT_EQ(dialogs.boxes.back().lines[3], std::string(37, 'm') + std::string(37, 'i'));

    FieldValue many, none;
    // Thirty pairs of item and amount, 201 to 230 with 10 each, against an empty import. One line
    // per missing item would pass kMaxLines, so the tail is folded into a notice that stands above
    // the blank line and the question, third from the end.
    for (int k = 0; k < 30; ++k) many.nums.insert(many.nums.end(), {201 + k, 10});
    dialogs.answer('M');
    EXPECT_EQ(update().compare_field("Posessions", FieldType::Possessions, many, none), 0);
    const std::vector<std::string>& lines = dialogs.boxes.back().lines;
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(ImportDialogs::kMaxLines));
    EXPECT_EQ(lines[lines.size() - 3], "... other changes ...");
    EXPECT_EQ(lines[3], "10 Human                             gone");
}

// ------------------------------------------------------------ sameness rules

struct SameCase {
    FieldType type;
    Category category;
    FieldValue master, import;
    // 'M' settled for the master, 'I' settled for the import, '?' left to
    // the mode.
    char settled;
};

// n makes a value of numbers, t one of texts and c one of two numbers with two texts, which keeps
// the rows of the table short.
FieldValue n(std::initializer_list<std::int32_t> v) { return FieldValue{v, {}}; }
FieldValue t(std::initializer_list<std::string> v) { return FieldValue{{}, v}; }
FieldValue c(std::int32_t a, std::int32_t b, std::string x, std::string y) { return FieldValue{{a, b}, {x, y}}; }

// Each row is compared twice, since one run cannot tell a settled answer from one the mode gave. 0
// in both runs means the values chose the master, 1 in both the import, and 1 then 0 means the
// mode decided.
TEST_F(Update, CompareFieldSettlesWhatTheValuesSay) {
    // What counts as unknown depends on the field. Owner 0 is unknown for forces and characters
    // but a value of its own for guilds; a force at 0, 0 is on a real square while -1, -1 is
    // unknown; a terrain of -1 and an imported mask of 0 give way to the other side. Skills,
    // possessions and soldiers stay open even when both sides are equal. In the population and
    // offer rows an empty first group ends the list, so {0, 0, 7, 201} and {0, 0, 8, 201} count as
    // the same.
    const SameCase cases[] = {
        {FieldType::Name, Category::Forces, t({"A"}), t({"A"}), 'M'},
        {FieldType::Name, Category::Forces, t({""}), t({"A"}), 'I'},
        {FieldType::Name, Category::Forces, t({"A"}), t({""}), 'M'},
        {FieldType::Name, Category::Forces, t({"A"}), t({"B"}), '?'},
        {FieldType::Owner, Category::Forces, n({0}), n({4}), 'I'},
        {FieldType::Owner, Category::Characters, n({4}), n({0}), 'M'},
        {FieldType::Owner, Category::Guilds, n({0}), n({4}), '?'},
        {FieldType::Owner, Category::Guilds, n({4}), n({5}), '?'},
        {FieldType::Item, Category::Characters, n({3}), n({3}), 'M'},
        {FieldType::Item, Category::Characters, n({3}), n({0}), '?'},
        {FieldType::Sex, Category::Characters, n({-1}), n({1}), 'I'},
        {FieldType::Sex, Category::Characters, n({0}), n({-1}), 'M'},
        {FieldType::Heraldry, Category::Forces, n({2}), n({-1}), 'M'},
        {FieldType::Heraldry, Category::Forces, n({2}), n({3}), '?'},
        {FieldType::Attribute, Category::Characters, t({""}), t({""}), 'M'},
        {FieldType::Attribute, Category::Characters, t({"12"}), t({"12"}), 'M'},
        {FieldType::Attribute, Category::Characters, t({"12"}), t({"13"}), '?'},
        {FieldType::Skill, Category::Characters, n({1, 2}), n({1, 2}), '?'},
        {FieldType::Location, Category::Forces, n({3, 3, 0}), n({-1, -1, 0}), 'M'},
        {FieldType::Location, Category::Forces, n({3, 3, 0}), n({0, 0, 0}), '?'},  // column 1, row 1
        {FieldType::Location, Category::Forces, n({3, 3, 0}), n({3, 3, 0}), 'M'},
        {FieldType::Location, Category::Characters, n({1, 0, 3, 3}), n({1, 0, 3, 4}), '?'},
        {FieldType::Location, Category::Characters, n({1, 0, 3, 3}), n({1, 0, 3, 3}), 'M'},
        {FieldType::Location, Category::Characters, n({1, 0, 3, 3}), n({0, 0, -1, -1}), 'M'},
        {FieldType::Location, Category::Characters, n({4, 7, 3, 3}), n({4, 0, 3, 3}), 'M'},
        {FieldType::Location, Category::Characters, n({4, 7, -1, -1}), n({2, 7, -1, -1}), '?'},
        {FieldType::Location, Category::Guilds, n({0}), n({7}), 'I'},
        {FieldType::Location, Category::Guilds, n({7}), n({0}), 'M'},
        {FieldType::Marks, Category::Characters, n({3}), n({3}), 'M'},
        {FieldType::Possessions, Category::Forces, n({}), n({}), '?'},
        {FieldType::Datestamp, Category::Forces, n({5}), n({5}), 'M'},
        {FieldType::ForceType, Category::Forces, n({3}), n({0}), 'M'},
        {FieldType::ForceType, Category::Forces, n({0}), n({3}), 'I'},
        {FieldType::ForceType, Category::Forces, n({1}), n({3}), '?'},
        {FieldType::Fortifications, Category::Forces, n({1, 2, 3, 4, 5, 6}), n({1, 2, 3, 4, 5, 6}), 'M'},
        {FieldType::Fortifications, Category::Forces, n({1, 2, 3, 4, 5, 6}), n({1, 2, 3, 4, 5, 7}), '?'},
        {FieldType::Soldiers, Category::Forces, n({}), n({}), '?'},
        {FieldType::Population, Category::Forces, n({5, 201, 0, 0}), n({5, 201, 0, 0}), 'M'},
        {FieldType::Population, Category::Forces, n({0, 0, 7, 201}), n({0, 0, 8, 201}), 'M'},
        {FieldType::Population, Category::Forces, n({5, 201}), n({6, 201}), '?'},
        {FieldType::Terrain, Category::Provinces, n({2}), n({-1}), 'M'},
        {FieldType::Terrain, Category::Provinces, n({-1}), n({2}), 'I'},
        {FieldType::Fertility, Category::Provinces, n({120}), n({120}), 'M'},
        {FieldType::Comments, Category::Forces, c(1, 0, "a", ""), c(0, 0, "", ""), 'M'},
        {FieldType::Comments, Category::Forces, c(1, 0, "a", ""), c(1, 0, "a", ""), 'M'},
        {FieldType::Comments, Category::Forces, c(0, 0, "", ""), c(0, 1, "", "b"), '?'},
        {FieldType::Herd, Category::Provinces, n({1, 2, 3, 4}), n({1, 2, 3, 4}), 'M'},
        {FieldType::Herd, Category::Provinces, n({1, 2, 3, 4}), n({1, 2, 9, 4}), '?'},
        {FieldType::Mask, Category::Provinces, n({5}), n({0}), 'M'},
        {FieldType::Mask, Category::Provinces, n({5}), n({6}), '?'},
        {FieldType::Number, Category::Provinces, n({5}), n({5}), 'M'},
        {FieldType::GuildType, Category::Guilds, n({-1}), n({3}), 'I'},
        {FieldType::StrengthLevel, Category::Guilds, n({5}), n({6}), '?'},
        {FieldType::EntryFee, Category::Guilds, n({5}), n({5}), 'M'},
        {FieldType::LearnCost, Category::Guilds, n({5}), n({6}), '?'},
        {FieldType::Spell, Category::Guilds, n({5}), n({5}), 'M'},
        {FieldType::SpellPrice, Category::Guilds, n({5}), n({6}), '?'},
        {FieldType::Offers, Category::Marketplaces, n({0, 0, 0, 409, 5, 5}), n({0, 0, 0, 409, 5, 6}), 'M'},
        {FieldType::Offers, Category::Marketplaces, n({409, 5, 5}), n({409, 5, 6}), '?'},
        {FieldType::Specials, Category::Provinces, n({3, 1}), n({3, 2}), '?'},
        {FieldType::Specials, Category::Provinces, n({3, 1, 0, 0}), n({3, 1, 0, 0}), 'M'},
    };
    for (const SameCase& sc : cases) {
        // Take import answers 1 for everything the values leave open;
        // keep master with unequal dates answers 0.
        modes(1);
        update().begin_merge(sc.category, "T", 1, 2);
        const int take = update().compare_field("L", sc.type, sc.master, sc.import);
        modes(0);
        // The stamps 1 and 2 must differ: with equal ones even mode 0 would take the import, and
        // an open field would look settled.
        update().begin_merge(sc.category, "T", 1, 2);
        const int keep = update().compare_field("L", sc.type, sc.master, sc.import);
        const char got = take == 0 && keep == 0 ? 'M' : take == 1 && keep == 1 ? 'I' : take == 1 ? '?' : 'x';
        EXPECT_EQ(got, sc.settled) << "field type " << static_cast<int>(sc.type) << " category "
                                   << static_cast<int>(sc.category);
    }
}

// ------------------------------------------------------------ adding

TEST_F(Update, NewGuildsGetTheirTypesDefaultSkills) {
    struct Case {
        std::int8_t type;
        std::array<std::int16_t, 6> teaches;
    };
    const Case cases[] = {
        {5, {18, 19, 20, 21, 22, 0}},
        {0, {24, -1, -1, 7, 8, 9}},  // slots 3-5 of a mage college hold spells
        {7, {-1, -1, -1, -1, -1, 9}},  // no defaults: slots 0-4 emptied
        {12, {-1, -1, -1, 7, 8, 9}},  // outside the table: none
    };
    std::int16_t id = 40;
    for (const Case& c : cases) {
        GuildRecord g = new_guild();
        g.guild_type = c.type;
        // Slots 3 to 5 are filled beforehand to show which ones the defaults write: type 0 leaves
        // 7, 8 and 9, type 7 clears the first two and leaves 9, and type 12 touches none.
        if (c.type != 5) {
            g.teaches[3] = 7;
            g.teaches[4] = 8;
            g.teaches[5] = 9;
        }
        update().update_object(++id, g);
        const GuildRecord s = guild(id);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(+s.teaches[k], c.teaches[static_cast<std::size_t>(k)]) << int{c.type} << " " << k;
    }
}

// Unlike a newly added guild of type 0, which has slots 1 and 2 empty, a change of type keeps what
// was there: slot 0 goes from 18 to 24, while 19 and 22 stay from type 5.
TEST_F(Update, AChangeToType0ResetsSlot0Only) {
    GuildRecord g = new_guild();
    g.guild_type = 5;
    update().update_object(50, g);
    GuildRecord in = new_guild();
    in.guild_type = 0;
    update().update_object(50, in);
    const GuildRecord s = guild(50);
    EXPECT_EQ(+s.guild_type, 0);
    EXPECT_EQ(+s.teaches[0], 24);
    EXPECT_EQ(+s.teaches[1], 19);
    EXPECT_EQ(+s.teaches[4], 22);
}

TEST_F(Update, ANewForceGoesToTheHeadOfItsProvinceList) {
    add_force(1, 2, 3);
    add_force(2, 2, 3);
    EXPECT_EQ(province_list(2, 3), (std::vector<std::int16_t>{2, 1}));
    // Column 1, row 1 is a real place.
    add_force(3, 0, 0);
    EXPECT_EQ(province_list(0, 0), (std::vector<std::int16_t>{3}));
    // An unknown place puts it nowhere.
    add_force(4, -1, -1);
    EXPECT_EQ(+force(4).next_here, 0);
    EXPECT_EQ(ui.status.back(), "Adding " + names.Objname(4, true, 0) + " to DB");
}

TEST_F(Update, ANewPartyInAContainer) {
    add_force(5, 4, 4, 1);
    // The party's own place is unknown, so it takes 4, 4 from force 5. It hangs in that force's
    // inside list alone; the province list still holds just 5, or the party would be reached
    // twice.
    add_force(6, -1, -1, kPartyType, 5);
    EXPECT_EQ(inside(5), (std::vector<std::int16_t>{6}));
    EXPECT_EQ(+force(6).x, 4);
    EXPECT_EQ(+force(6).y, 4);
    EXPECT_EQ(+force(6).first_inside, 0);
    EXPECT_EQ(province_list(4, 4), (std::vector<std::int16_t>{5}));
    // A party is no container, nor is the force itself.
    add_force(7, 4, 4, kPartyType, 6);
    // Both refused containers fall back to the place given in the record, so 7 and 8 stand in the
    // province list, the latest first.
    add_force(8, 4, 4, kPartyType, 8);
    EXPECT_EQ(inside(6), (std::vector<std::int16_t>{}));
    EXPECT_EQ(province_list(4, 4), (std::vector<std::int16_t>{8, 7, 5}));
}

TEST_F(Update, AMoveLeavesTheForceInOneList) {
    add_force(5, 4, 4, 1);
    add_force(6, -1, -1, kPartyType, 5);
    // The import names a square and no container. The party must leave force 5's list as it joins
    // the one at 8, 8: both kinds of list are walked by the same function, and a stale head would
    // still lead to it.
    ForceRecord in = new_force();
    in.force_type = kPartyType;
    in.x = 8;
    in.y = 8;
    update().update_object(6, in);
    EXPECT_EQ(inside(5), (std::vector<std::int16_t>{}));
    EXPECT_EQ(province_list(8, 8), (std::vector<std::int16_t>{6}));
    EXPECT_EQ(province_list(4, 4), (std::vector<std::int16_t>{5}));

    // And back into the container.
    ForceRecord back = new_force();
    back.force_type = kPartyType;
    KnownParts parts;
    parts.container = 5;
    update().update_object(6, back, parts);
    EXPECT_EQ(inside(5), (std::vector<std::int16_t>{6}));
    EXPECT_EQ(province_list(8, 8), (std::vector<std::int16_t>{}));
    EXPECT_EQ(+force(6).x, 4);

    // A container that is inside the force is refused.
    ForceRecord loop = new_force();
    loop.force_type = 1;
    KnownParts into_own_party;
    // Force 6 is inside force 5 at this point. Accepting the move would make each contain the
    // other, and neither could be reached from a province list any more. Force 5 stays linked
    // where it was.
    into_own_party.container = 6;
    update().update_object(5, loop, into_own_party);
    EXPECT_EQ(province_list(4, 4), (std::vector<std::int16_t>{5}));
    EXPECT_EQ(inside(5), (std::vector<std::int16_t>{6}));
}

// Id 3 counts as a main character and 300 does not. The owner of a main character is set to its
// own id both when it is added without one and when a later import names 7; for 300 the given
// owner 2 is stored.
TEST_F(Update, MainCharactersOwnThemselves) {
    CharacterRecord main = new_character();
    update().update_object(3, main);
    EXPECT_EQ(+character(3).owner, 3);
    CharacterRecord other = new_character();
    other.owner = 2;
    update().update_object(300, other);
    EXPECT_EQ(+character(300).owner, 2);
    CharacterRecord again = new_character();
    again.owner = 7;
    update().update_object(3, again);
    EXPECT_EQ(+character(3).owner, 3);
}

// ------------------------------------------------------------ handles

TEST_F(Update, IdZeroIsRefusedAndItsTextsReleased) {
    const std::int32_t free_before = texts.free_count();
    ForceRecord f = new_force();
    f.force_type = 1;
    f.name = texts.store_text("Lost");
    f.comments[0] = texts.store_text("gone");
    // Even a refused record has its texts taken over: the name and the comment are freed, which
    // makes two entries, and the name handle in the record is cleared so that the caller cannot
    // release it again.
    update().update_object(0, f);
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], "Cannot update object ID 0!");
    EXPECT_EQ(texts.free_count(), free_before + 2);
    const TextHandle name = f.name;
    EXPECT_EQ(name, kNoText);
}

// update_object moves the handles into the stored object and leaves kNoText behind. The second
// call thus brings no texts, and a missing name or comment keeps the master's, so the free count
// does not move. Were the handles left in place, the record would own the same entries as the
// stored object.
TEST_F(Update, AWorkingRecordHandedOverTwiceNeverAliases) {
    ForceRecord f = new_force();
    f.force_type = 1;
    f.name = texts.store_text("Varnhold");
    f.comments[0] = texts.store_text("walls of oak");
    update().update_object(10, f);
    const TextHandle n1 = f.name, c1 = f.comments[0];
    EXPECT_EQ(n1, kNoText);
    EXPECT_EQ(c1, kNoText);
    const std::int32_t free_before = texts.free_count();
    update().update_object(10, f);  // the same record again
    EXPECT_EQ(texts.free_count(), free_before);
    EXPECT_EQ(text(force(10).name), "Varnhold");
    EXPECT_EQ(text(force(10).comments[0]), "walls of oak");
    // The stored object is the only owner: a third object's texts are safe.
    update().update_object(11, f);
    EXPECT_EQ(text(force(10).name), "Varnhold");
}

TEST_F(Update, TheLosingTextIsReleasedOnce) {
    modes(1);
    ForceRecord f = new_force();
    f.force_type = 1;
    f.name = texts.store_text("Old Name");
    world.trees().insert(12, f);
    ForceRecord in = new_force();
    in.force_type = 1;
    in.name = texts.store_text("New Name");
    // Counted after both names are stored. The new handle moves into the stored record and the old
    // name's entry is freed, so the difference is exactly 1; 0 would mean the old text was lost, 2
    // that both were freed.
    const std::int32_t free_before = texts.free_count();
    update().update_object(12, in);
    EXPECT_EQ(text(force(12).name), "New Name");
    EXPECT_EQ(texts.free_count(), free_before + 1);
    const TextHandle left = in.name;
    EXPECT_EQ(left, kNoText);
}

// ------------------------------------------------------------ nothing lost by default

TEST_F(Update, UnknownImportedValuesKeepTheMasters) {
    // Under mode 1 the import wins whatever the values leave open, so the master's values survive
    // because the import's are unknown, not because of the mode.
    modes(1);
    world.heraldry()[0] = HeraldryEntry{1, {kNoText, kNoText}, 0};
    CharacterRecord m = new_character();
    m.comments[0] = texts.store_text("ally");
    m.attributes[0] = TaggedValue{kTaggedNumber, 0, {14, 0, 0, 0, 0, 0}};
    m.char_flags = 1;
    m.x = 5;
    m.y = 6;
    m.owner = 4;
    m.heraldry = 0;
    m.titles[0] = 370;
    m.faction = 2;
    world.trees().insert(200, m);

    CharacterRecord in = new_character();
    in.char_flags = known::kCharAttributes;  // attributes known, location unknown
    in.marks = 0x09;
    // Slot 1 is filled and slot 0 is not: the new title 371 must join 370 and not displace it.
    in.titles[1] = 371;
    update().update_object(200, in);
    const CharacterRecord s = character(200);
    EXPECT_EQ(text(s.comments[0]), "ally");
    EXPECT_EQ(format_stat(s.attributes[0]), "14");
    // The mask keeps the low three bits, the location part; char_flags also carries known-part
    // bits such as kCharAttributes.
    EXPECT_EQ(+s.char_flags & 7, 1);
    EXPECT_EQ(+s.x, 5);
    EXPECT_EQ(+s.owner, 4);
    EXPECT_EQ(+s.heraldry, 0);
    EXPECT_EQ(+s.titles[0], 370);
    EXPECT_EQ(+s.titles[1], 371);
    EXPECT_EQ(+s.faction, 2);
    // Marks come whenever they are known, wherever the character is.
    EXPECT_EQ(+s.marks, 0x09);

    // A new square is compared by its column and row.
    CharacterRecord moved = new_character();
    moved.char_flags = 1;
    moved.x = 5;
    moved.y = 7;
    update().update_object(200, moved);
    EXPECT_EQ(+character(200).y, 7);
}

TEST_F(Update, ProvincesKeepWhatTheImportDoesNotKnow) {
    modes(1);
    world.install_default_terrain();
    ProvinceRecord p = world.province_at(3, 4);
    p.terrain = 2;
    // An imported mask of 0 says nothing, so the river 0x11 stays in the master while the road
    // 0x04 comes in from the import.
    p.river = 0x11;
    p.comments[0] = texts.store_text("ford here");
    world.province_at(3, 4) = p;

    ProvinceRecord in = blank_province();
    in.road = 0x04;
    in.province_flags = kProvinceCoastal;
    in.fertility = 150;
    KnownParts parts;
    parts.flags = KnownParts::kProvinceLand;
    update().update_province(3, 4, in, parts);
    const ProvinceRecord s = world.province_at(3, 4);
    EXPECT_EQ(+s.terrain, 2);
    EXPECT_EQ(+s.river, 0x11);
    EXPECT_EQ(+s.road, 0x04);
    EXPECT_TRUE(s.province_flags & kProvinceCoastal);
    EXPECT_EQ(+s.fertility, 150);
    EXPECT_EQ(text(s.comments[0]), "ford here");
}

TEST_F(Update, GuildAndMarketValuesStayWhole) {
    modes(1);
    world.heraldry()[5] = HeraldryEntry{3, {kNoText, kNoText}, 0};
    GuildRecord g = new_guild();
    g.guild_type = 0;
    update().update_object(60, g);
    GuildRecord gi = new_guild();
    gi.guild_type = 0;
    // 600 needs more than a byte; cut to 8 bits it would be stored as 88.
    gi.aa_level = 600;
    gi.entry_fee = 25;
    KnownParts gp;
    gp.flags = KnownParts::kGuildStrength;
    update().update_object(60, gi, gp);
    EXPECT_EQ(+guild(60).aa_level, 600);
    EXPECT_EQ(+guild(60).entry_fee, 25);

    MarketRecord m = new_marketplace();
    m.owner = 3;
    update().update_object(70, m);
    MarketRecord mi = new_marketplace();
    mi.heraldry = 5;
    mi.item[0] = 409;
    mi.price[0] = 25;
    mi.quantity[0] = 100;
    KnownParts mp;
    mp.flags = KnownParts::kMarketItems;
    update().update_object(70, mi, mp);
    EXPECT_EQ(+market(70).heraldry, 5);
    EXPECT_EQ(+market(70).owner, 3);
    EXPECT_EQ(+market(70).item[0], 409);

    // An index beyond the table is no coat of arms.
    MarketRecord bad = new_marketplace();
    bad.heraldry = 0x7FF;
    update().update_object(71, bad);
    EXPECT_EQ(+market(71).heraldry, -1);
}

TEST_F(Update, PossessionsOfAKnownListAreTaken) {
    modes(1);
    PossessionList had{};
    // The second number is the amount. The imported amount replaces it and is not added to it:
    // item 409 ends at 300, not at 550.
    had[0] = PossessionEntry{409, 250};
    ForceRecord f = new_force();
    f.force_type = 6;
    f.possessions = write_possessions(texts, had, kNoText);
    world.trees().insert(80, f);

    PossessionList got{};
    got[0] = PossessionEntry{409, 300};
    ForceRecord in = new_force();
    in.force_type = 6;
    in.force_flags = known::kForcePossessions;
    in.possessions = write_possessions(texts, got, kNoText);
    update().update_object(80, in);
    EXPECT_EQ(possession_amount(texts, force(80).possessions, 409), 300);

    // Unflagged: the import's list is released and the master's stays.
    ForceRecord other = new_force();
    other.force_type = 6;
    other.possessions = write_possessions(texts, had, kNoText);
    // Taken once the unwanted list is stored, so the increase of 1 is that list being freed; its
    // amount of 250 does not reach the master.
    const std::int32_t free_before = texts.free_count();
    update().update_object(80, other);
    EXPECT_EQ(possession_amount(texts, force(80).possessions, 409), 300);
    EXPECT_EQ(texts.free_count(), free_before + 1);
}


// A master record's possession or troop handle that does not lead to a
// live block (damage in its file) names nothing of the record's own: when
// the import's block is taken, whatever that handle names stays.
TEST_F(Update, ADamagedMasterBlockHandleIsNeverReleased) {
    modes(1);
    CharacterRecord c = new_character();
    c.name = texts.store_text("Sir Bors");
    world.trees().insert<CharacterRecord>(60, c);
    ForceRecord f = new_force();
    f.force_type = 6;
    // The handle is shared with character 60, who owns the text. Freeing it as if it were the
    // force's old block would take the name away from Sir Bors, which the last check would show.
    f.possessions = c.name;  // a text entry, not a block
    f.troops = c.name;
    world.trees().insert(81, f);

    PossessionList got{};
    got[0] = PossessionEntry{409, 300};
    ForceRecord in = new_force();
    in.force_type = 6;
    // Both flags are set so that the possession and the troop handle are each replaced, and both
    // times the old handle has to be left alone.
    in.force_flags = known::kForcePossessions | known::kForceSoldiers;
    in.possessions = write_possessions(texts, got, kNoText);
    TroopBlock b = new_troop_block();
    b.units[0].unit_count = 40;
    in.troops = store_troop_block(texts, kNoText, b);
    update().update_object(81, in);
    EXPECT_EQ(possession_amount(texts, force(81).possessions, 409), 300);
    EXPECT_TRUE(stored_troop_block(texts, force(81).troops).has_value());
    EXPECT_EQ(text(character(60).name), "Sir Bors");
}

}  // namespace
}  // namespace kv::test
