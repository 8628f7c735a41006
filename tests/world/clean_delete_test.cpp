// The deletion model on a small new world: the coat-of-arms guard, forces
// without a place, records that must not be cleaned against themselves,
// and a guild's members when its force is gone.

#include "tests/support/test_support.h"
#include "tests/world/world_support.h"
#include "world/clean_delete.h"
#include "world/item_change.h"
#include "world/troops.h"

namespace kv::test {
namespace {

class CleanDeleteTest : public WorldTest {
protected:
    void SetUp() override {
        new_world(10, 10, 20);
        names = std::make_unique<ObjectNames>(world->trees(), text, strings, rep);
    }
    std::vector<std::string> remove(ObjectKind kind, int id) {
        return ObjectDeletion(*world, *names, rep).delete_object(kind, static_cast<std::int16_t>(id));
    }
    CharacterRecord& character(int id, int owner) {
        CharacterRecord c = new_character();
        c.owner = static_cast<std::int16_t>(owner);
        return *world->trees().insert(static_cast<std::int16_t>(id), c);
    }
    ForceRecord& force(int id) { return *world->trees().insert(static_cast<std::int16_t>(id), new_force()); }
    std::unique_ptr<ObjectNames> names;
};

TEST_F(CleanDeleteTest, ArmsAreFreedOnlyWhenTheyAreTheCharactersOwnOrNobodys) {
    struct Case {
        std::int16_t position;  // of entry 1
        std::int16_t index;     // the character's heraldry
        bool freed;
    };
    static constexpr Case kCases[] = {
        {5, 1, true},    // its own
        {0, 1, true},    // nobody's
        {3, 1, false},   // another position's
        {5, 2, false},   // the end marker
        {5, 20, false},  // past the table
        {5, -1, false},  // masked
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.position << " " << c.index);
        std::span<HeraldryEntry> table = world->heraldry();
        const TextHandle line = text.store_text("Or, a lion");
        table[0] = {1, {kNoText, kNoText}, 0};
        table[1] = {c.position, {line, kNoText}, 0};
        table[2] = heraldry_end_marker();
        character(5, 5).heraldry = c.index;
        ForceRecord& other = force(9);  // someone else flying entry 1
        other.owner = 1;
        other.heraldry = 1;
        remove(ObjectKind::Character, 5);
        EXPECT_EQ(+table[1].herald_position, c.freed ? -2 : c.position);
        EXPECT_EQ(+table[1].colours[0], c.freed ? kNoText : line);
        EXPECT_EQ(+world->trees().find<ForceRecord>(9)->heraldry, c.freed ? -1 : 1);
        EXPECT_EQ(+table[2].herald_position, -1);
        if (!c.freed) text.free_text(line);
        world->trees().remove<ForceRecord>(9);
    }
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(CleanDeleteTest, ACharacterAboveThePositionsOwningItselfIsNotItsOwnMaster) {
    character(30, 30);
    character(31, 30);
    character(3, 30);  // a main character owned by 30 keeps its owner
    const std::vector<std::string> said = remove(ObjectKind::Character, 30);
    EXPECT_EQ(said, std::vector<std::string>{"Character #31 is now masterless!"});
    EXPECT_EQ(+world->trees().find<CharacterRecord>(3)->owner, 30);
}

TEST_F(CleanDeleteTest, AForceOffTheMapIsUnlinkedFromWhateverPointsAtIt) {
    // Force 1 stands outside the 10 by 10 map, first inside 2 and before
    // 3; a damaged link of 3 points back at it.
    ForceRecord& a = force(1);
    a.x = 40;
    a.y = 3;
    a.next_here = 3;
    force(2).first_inside = 1;
    force(3).next_here = 1;
    CharacterRecord& ch = character(40, 0);
    ch.char_flags = 0x4;
    ch.inside = 1;
    force(4).commander = 40;
    const std::vector<std::string> said = remove(ObjectKind::Force, 1);
    EXPECT_EQ(said, std::vector<std::string>{"Character #40 is now in limbo."});
    EXPECT_EQ(+world->trees().find<ForceRecord>(2)->first_inside, 3);
    EXPECT_EQ(+world->trees().find<ForceRecord>(3)->next_here, 0);  // not 3 itself
    remove(ObjectKind::Character, 40);
    EXPECT_EQ(+world->trees().find<ForceRecord>(4)->commander, 0);
}

TEST_F(CleanDeleteTest, ADeletedCharacterLeadsNoTroops) {
    character(40, 0);
    TroopBlock block = load_troop_block(text, kNoText);
    block.leaders[2] = 40;
    block.leaders[3] = 41;
    block.units[5].unit_count = 30;
    block.units[5].unit_leader = 40;
    ForceRecord& f = force(1);
    f.troops = store_troop_block(text, kNoText, block);
    GuildRecord g = new_guild();
    g.guards.unit_count = 4;
    g.guards.unit_leader = 40;
    world->trees().insert(std::int16_t{2}, g);
    EXPECT_TRUE(remove(ObjectKind::Character, 40).empty());
    const std::optional<TroopBlock> after = stored_troop_block(text, found<ForceRecord>(world->trees(), 1).troops);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(+after->leaders[2], 0);
    EXPECT_EQ(+after->leaders[3], 41);
    EXPECT_EQ(+after->units[5].unit_leader, 0);
    EXPECT_EQ(+after->units[5].unit_count, 30);
    EXPECT_EQ(+found<GuildRecord>(world->trees(), 2).guards.unit_leader, 0);
}

// A damaged possessions or troops handle that names another object's text
// must not free that text with the deleted force.
TEST_F(CleanDeleteTest, ADamagedBlockHandleFreesNoOtherText) {
    CharacterRecord& c = character(7, 0);
    c.name = text.store_text("Lady Wren");
    ForceRecord& f = force(3);
    f.possessions = c.name;
    f.troops = c.name;
    remove(ObjectKind::Force, 3);
    EXPECT_EQ(std::string(text.get_text(found<CharacterRecord>(world->trees(), 7).name)), "Lady Wren");
}

TEST_F(CleanDeleteTest, MembersOfAGuildWhoseForceIsGoneGoToLimbo) {
    GuildRecord g = new_guild();
    g.in_force = 7;  // no such force
    world->trees().insert(std::int16_t{2}, g);
    CharacterRecord& ch = character(40, 0);
    ch.char_flags = 0x2 | 0x80;
    ch.inside = 2;
    EXPECT_EQ(remove(ObjectKind::Guild, 2), std::vector<std::string>{"Character #40 is now in limbo."});
    EXPECT_EQ(+ch.char_flags, 0x80);
    EXPECT_EQ(+ch.inside, 0);
}

TEST_F(CleanDeleteTest, ItemChangeLeavesTradeGoodsAndOtherNumbersAlone) {
    MarketRecord m = new_marketplace();
    m.item[0] = 3120;
    m.item[1] = 120;
    world->trees().insert(std::int16_t{1}, m);
    EXPECT_EQ(change_item_number(*world, 3120, 3130), 0);
    EXPECT_EQ(change_item_number(*world, 120, 3130), 0);  // a trade good number is no item
    EXPECT_EQ(change_item_number(*world, 120, 130), 1);
    const MarketRecord& r = found<MarketRecord>(world->trees(), 1);
    EXPECT_EQ(+r.item[0], 3120);
    EXPECT_EQ(+r.item[1], 130);
}

}  // namespace
}  // namespace kv::test
