// The search model: race and culture, the circle, the force and character
// filters, the resource amounts of a province, and what opening a
// database resets.

#include "world/search.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv::test {
namespace {

TEST(RaceFilterTest, PickedItemsSplitIntoBaseRaceAndCulture) {
    struct Case {
        std::int16_t item;
        std::int16_t race;
        int culture;
    };
    const Case cases[] = {{243, 203, 3}, {201, 201, 1}, {220, 220, 1}, {221, 201, 2}, {280, 220, 4},
                          {200, 200, 0}, {281, 281, 0}, {0, 0, 0},     {-5, -5, 0}};
    for (const Case& c : cases) {
        const RaceFilter f = RaceFilter::from_item(c.item);
        EXPECT_EQ(f.race, c.race) << c.item;
        EXPECT_EQ(f.culture, c.culture) << c.item;
    }
}

TEST(RaceFilterTest, WhichRacesAFilterFinds) {
    auto found = [](const RaceFilter& f) {
        std::vector<int> races;
        for (int r = 150; r <= 300; ++r)
            if (f.matches(static_cast<std::int16_t>(r))) races.push_back(r);
        return races;
    };
    // Culture 2 and no race: the second culture of every base race.
    const std::vector<int> second = found({0, 2});
    ASSERT_EQ(second.size(), 20u);
    EXPECT_EQ(second.front(), 221);
    EXPECT_EQ(second.back(), 240);
    // Item 243 picked: only 243.
    EXPECT_EQ(found(RaceFilter::from_item(243)), (std::vector<int>{243}));
    // A base race of no culture: all four cultures of it.
    EXPECT_EQ(found({205, 0}), (std::vector<int>{205, 225, 245, 265}));
    // Any other race: itself.
    EXPECT_EQ(found({150, 0}), (std::vector<int>{150}));
    // Nothing set: everything.
    EXPECT_EQ(found({}).size(), 151u);
}

TEST(ProximityTest, RadiusZeroUnknownPlacesAndFarCoordinates) {
    Proximity p;
    EXPECT_TRUE(p.contains(std::nullopt));  // off: anywhere, even unknown
    p.on = true;
    p.x = 5;
    p.y = 7;
    EXPECT_TRUE(p.contains(SearchPoint{5, 7}));
    EXPECT_FALSE(p.contains(SearchPoint{5, 8}));
    EXPECT_FALSE(p.contains(std::nullopt));
    p.radius = 2;
    EXPECT_TRUE(p.contains(SearchPoint{7, 7}));
    EXPECT_FALSE(p.contains(SearchPoint{7, 9}));  // 4 + 4 > 4
    // Squares that would overflow 16 bits, or 32 for the sum.
    p.radius = 400;
    p.x = 0;
    p.y = 0;
    EXPECT_TRUE(p.contains(SearchPoint{240, 320}));
    EXPECT_FALSE(p.contains(SearchPoint{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}));
    EXPECT_FALSE(p.contains(SearchPoint{std::numeric_limits<int>::min(), 0}));
}

TEST(ForceSearchTest, SoldierBoundsAndTheTroopBlockTotal) {
    ForceRecord f = new_force();
    f.mounted = 30000;
    f.bowmen = 30000;
    f.footmen = 30000;
    // The three fields are added in wide integers.
    EXPECT_EQ(force_soldier_total(f, std::nullopt), 90000);
    // A troop block stands in for the fields.
    EXPECT_EQ(force_soldier_total(f, 500), 500);

    ForceSearch s;
    // The default upper bound of 32000 is no limit.
    EXPECT_TRUE(s.matches(1, f, 90000, std::nullopt));
    s.soldiers_high = 31999;
    EXPECT_FALSE(s.matches(1, f, 90000, std::nullopt));
    s.soldiers_low = 500;
    s.soldiers_high = 500;
    EXPECT_TRUE(s.matches(1, f, 500, std::nullopt));
    EXPECT_FALSE(s.matches(1, f, 499, std::nullopt));
    s = {};
    s.low = 10;
    s.high = 20;
    EXPECT_FALSE(s.matches(9, f, 0, std::nullopt));
    EXPECT_TRUE(s.matches(20, f, 0, std::nullopt));
    s = {};
    s.type = 3;
    f.force_type = 3;
    EXPECT_TRUE(s.matches(1, f, 0, std::nullopt));
    f.force_type = 2;
    EXPECT_FALSE(s.matches(1, f, 0, std::nullopt));
}

TEST(ForceSearchTest, PopulationGroupsEndAtTheFirstEmptyOne) {
    ForceRecord f = new_force();
    f.pop_amount[0] = 100;
    f.pop_race[0] = 201;
    f.pop_amount[1] = 0;
    f.pop_race[1] = 222;  // after the end: not looked at
    f.pop_amount[2] = 50;
    f.pop_race[2] = 223;
    ForceSearch s;
    s.population = {0, 2};
    EXPECT_FALSE(s.matches(1, f, 0, std::nullopt));
    f.pop_amount[1] = 7;
    EXPECT_TRUE(s.matches(1, f, 0, std::nullopt));
}

TEST(CharacterSearchTest, SkillsStatusReligionMarksAndTitles) {
    CharacterRecord c = new_character();
    c.skill[0] = 4;
    c.skill_level[0] = 0;
    c.skill[1] = -1;
    c.skill[2] = 7;  // after the first empty slot
    c.skill_level[2] = 50;
    CharacterSearch s;
    s.skill = 4;
    s.min_level = 0;  // any level, 0 included
    EXPECT_TRUE(s.matches(1, c, std::nullopt));
    s.min_level = 1;
    EXPECT_FALSE(s.matches(1, c, std::nullopt));
    c.skill_level[0] = 1;
    EXPECT_TRUE(s.matches(1, c, std::nullopt));
    s.skill = 7;
    s.min_level = 0;
    EXPECT_FALSE(s.matches(1, c, std::nullopt));

    s = {};
    s.special = -1;
    c.status = 0;
    EXPECT_FALSE(s.matches(1, c, std::nullopt));
    c.status = 12;
    EXPECT_TRUE(s.matches(1, c, std::nullopt));
    s.special = 13;
    EXPECT_FALSE(s.matches(1, c, std::nullopt));
    s = {};
    s.religion = 9;
    c.religion = 9;
    EXPECT_TRUE(s.matches(1, c, std::nullopt));
    s.marked = true;
    c.marks = 0;
    EXPECT_FALSE(s.matches(1, c, std::nullopt));
    c.marks = 0x10;
    EXPECT_TRUE(s.matches(1, c, std::nullopt));
    s.titled = true;
    c.titles[0] = 0;
    c.titles[1] = 5;
    EXPECT_FALSE(s.matches(1, c, std::nullopt));
}

TEST(OwnerSearchTest, KindsWalkedAndOwnersAboveThePositions) {
    OwnerSearch s;
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(s.walks(k, 50)) << k;
    for (bool& w : s.walk) w = true;
    s.owner = 51;  // no main character: characters are not walked
    EXPECT_TRUE(s.walks(0, 50));
    EXPECT_FALSE(s.walks(1, 50));
    s.owner = 50;
    EXPECT_TRUE(s.walks(1, 50));
    s.colours = 3;
    EXPECT_TRUE(s.matches(50, 3, std::nullopt));
    EXPECT_FALSE(s.matches(50, 4, std::nullopt));
    EXPECT_FALSE(s.matches(49, 3, std::nullopt));
}

TEST(ResourceSearchTest, TheHerdWinsOverSpecialResources) {
    ProvinceRecord p{};
    p.special_amount[0] = 3;
    p.special_type[0] = 12;  // item 429
    p.special_amount[1] = 5;
    p.special_type[1] = 12;
    p.herd_animal = 429;
    p.herd_size = 40;
    EXPECT_EQ(province_resource_amount(p, 429), 40);
    p.herd_size = 0;
    EXPECT_EQ(province_resource_amount(p, 429), 5);  // the last matching one
    p.special_amount[0] = 0;  // the list ends at the first zero amount
    EXPECT_EQ(province_resource_amount(p, 429), std::nullopt);
    EXPECT_DOUBLE_EQ(price_in_crowns(-32768), 3276.8);
    EXPECT_DOUBLE_EQ(price_in_crowns(125), 12.5);
}

TEST(SearchSettingsTest, OpeningADatabaseResetsWhatNamesItsObjects) {
    SearchSettings s;
    s.character.race = {203, 3};
    s.character.religion = 7;
    s.character.special = -1;
    s.character.skill = 4;
    s.character.low = 100;
    s.character.near = {true, 1, 2, 3};
    s.force.population = {0, 2};
    s.force.soldiers_high = 90;
    s.guild.near = {true, 1, 2, 3};
    s.guild.type = 4;
    s.owner.owner = 5;
    s.owner.colours = 2;
    s.owner.walk[2] = true;
    s.owner.display = true;
    s.resource.resource = 429;
    s.resource.near = {true, 1, 1, 1};
    s.database_opened();
    EXPECT_FALSE(s.character.race.set());
    EXPECT_EQ(s.character.religion, 0);
    EXPECT_EQ(s.character.special, 0);
    EXPECT_FALSE(s.character.near.on);
    EXPECT_FALSE(s.force.population.set());
    EXPECT_EQ(s.owner.owner, 0);
    EXPECT_EQ(s.owner.colours, -1);
    EXPECT_EQ(s.resource.resource, 0);
    EXPECT_FALSE(s.resource.near.on);
    // Kept: skill, ID range, soldier bounds, the guild form's circle, guild
    // type, kinds walked, display.
    EXPECT_EQ(s.character.skill, 4);
    EXPECT_EQ(s.character.low, 100);
    EXPECT_EQ(s.force.soldiers_high, 90);
    EXPECT_TRUE(s.guild.near.on);
    EXPECT_EQ(s.guild.type, 4);
    EXPECT_TRUE(s.owner.walk[2]);
    EXPECT_TRUE(s.owner.display);
}

}  // namespace
}  // namespace kv::test
