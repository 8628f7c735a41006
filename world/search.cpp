/*
 * Tests single records against search settings and reads out the values those tests and the result
 * lists need. Each matches method rejects on the first condition that fails and leaves the circle
 * test for last; a setting at its "none" value skips its condition. The caller supplies what a
 * record does not tell by itself, such as its place or soldier total.
 */
#include "world/search.h"

#include <cstdlib>

namespace kv {

bool Proximity::contains(const std::optional<SearchPoint>& at) const {
    if (!on) return true;
    if (!at) return false;
    // Widening before the subtraction keeps far-apart coordinates from overflowing. The edge
    // belongs to the circle: with radius 5, an offset of 3 and 4 gives 25 >= 25 and matches.
    const std::int64_t dx = std::int64_t{x} - at->x, dy = std::int64_t{y} - at->y;
    const std::int64_t r = radius;
    return r * r >= dx * dx + dy * dy;
}

RaceFilter RaceFilter::from_item(std::int16_t item) {
    RaceFilter f;
    if (item >= kBaseRaceFirst && item <= kBaseRaceFirst + 79) {
        // Starting 20 below the first race makes the quotient a culture from 1 to 4. Item 245
        // gives n = 64, so race 205 and culture 3; item 280 gives 99, so race 220 and culture 4.
        const int n = item - (kBaseRaceFirst - 20);
        f.race = static_cast<std::int16_t>(kBaseRaceFirst + n % 20);
        f.culture = n / 20;
    } else {
        f.race = item;
    }
    return f;
}

bool RaceFilter::matches(std::int16_t c) const {
    if (!set()) return true;
    if (race >= kBaseRaceFirst && race <= kBaseRaceLast) {
        // The reverse of from_item: race 205 with culture 3 is 205 + 40 = 245.
        if (culture >= 1) return c == race + 20 * (culture - 1);
        return c == race || c == race + 20 || c == race + 40 || c == race + 60;
    }
    // No race but a culture, since set() was true: culture 2 accepts the whole block 221 to 240.
    if (race == 0) return c >= 20 * culture + 181 && c <= 20 * culture + 200;
    return c == race;
}

bool CharacterSearch::matches(std::int16_t id, const CharacterRecord& c,
                              const std::optional<SearchPoint>& at) const {
    if (id < low || id > high) return false;
    if (!race.matches(c.race)) return false;
    if (skill >= 0) {
        bool found = false;
        // The first -1 ends the skill list. A slot with the right skill but too low a level does
        // not end the search, as a later slot may still qualify.
        for (int i = 0; i < 3 && c.skill[i] != -1; ++i) {
            if (c.skill[i] == skill && c.skill_level[i] >= min_level) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    if (special == -1 && c.status < 1) return false;
    if (special > 0 && c.status != special) return false;
    if (religion != 0 && c.religion != religion) return false;
    if (marked && c.marks == 0) return false;
    if (titled && c.titles[0] == 0) return false;
    return near.contains(at);
}

bool ForceSearch::matches(std::int16_t id, const ForceRecord& f, std::int64_t soldiers,
                          const std::optional<SearchPoint>& at) const {
    if (id < low || id > high) return false;
    if (type != kAnyForceType && f.force_type != type) return false;
    if (population.set()) {
        bool found = false;
        // The first amount of 0 ends the population list, so races stored after it are not seen.
        for (int i = 0; i < 4 && f.pop_amount[i] != 0; ++i) {
            if (population.matches(f.pop_race[i])) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    if (soldiers < soldiers_low) return false;
    // Both bounds are inclusive. An upper bound equal to kSoldiersNoLimit is not compared, so a
    // force of 40000 still matches.
    if (soldiers_high != kSoldiersNoLimit && soldiers > soldiers_high) return false;
    return near.contains(at);
}

bool GuildSearch::matches(const GuildRecord& g, const std::optional<SearchPoint>& at) const {
    if (type != kAnyGuildType && g.guild_type != type) return false;
    return near.contains(at);
}

bool OwnerSearch::matches(std::int16_t owner_of_object, std::int16_t heraldry_of_object,
                          const std::optional<SearchPoint>& at) const {
    if (owner != 0 && owner_of_object != owner) return false;
    if (colours != -1 && heraldry_of_object != colours) return false;
    return near.contains(at);
}

bool OwnerSearch::walks(int k, int positions) const {
    // The range of k is tested first because it indexes walk and kOwnerSearchKinds.
    if (k < 0 || k >= 4 || !walk[k]) return false;
    if (kOwnerSearchKinds[k] == ObjectKind::Character && owner > positions) return false;
    return true;
}

// Assigning {} to a circle also switches it off, so the next search is not limited to a place on
// the old map.
void SearchSettings::database_opened() {
    resource.resource = 0;
    resource.near = {};
    character.near = {};
    character.race = {};
    character.religion = 0;
    character.special = 0;
    force.near = {};
    force.population = {};
    market.near = {};
    owner.near = {};
    owner.owner = 0;
    owner.colours = -1;
    // The guild form keeps its circle.
}

std::int64_t force_soldier_total(const ForceRecord& f, const std::optional<std::int64_t>& block_total) {
    // A block total of 0 is still used: the test is whether a total was given, not its value.
    if (block_total) return *block_total;
    return std::int64_t{f.mounted} + f.bowmen + f.footmen;
}

std::optional<int> province_resource_amount(const ProvinceRecord& p, std::int16_t resource) {
    if (p.herd_size >= 1 && p.herd_animal == resource) return int{p.herd_size};
    std::optional<int> amount;
    // There is no break, so a later match replaces an earlier one: for resource 420, two slots of
    // type 3 with amounts 10 and 40 give 40.
    for (int i = 0; i < 4 && p.special_amount[i] != 0; ++i)
        if (417 + int{p.special_type[i]} == resource) amount = p.special_amount[i];
    return amount;
}

std::optional<int> market_offer_of(const MarketRecord& m, std::int16_t item) {
    // An item number of 0 is never found, since the walk ends at the first 0.
    for (int i = 0; i < 12 && m.item[i] != 0; ++i)
        if (m.item[i] == item) return i;
    return std::nullopt;
}

double price_in_crowns(std::int16_t price) { return static_cast<double>(std::llabs(std::int64_t{price})) * 0.1; }

}  // namespace kv
