#pragma once
// The search model: the settings of the six searches, the tests an object
// must pass to match, and the walks that visit the matches in ascending ID
// order. The forms that set the settings and show the matches are the
// viewer's; nothing here draws.
//
// Settings live as long as the program. Opening or creating a database
// calls database_opened(), which resets the ones that name things of the
// old database (items, characters, coats of arms, places) and keeps the
// others (ID ranges, soldier bounds, types, the display choices).

#include <cstdint>
#include <functional>
#include <optional>

#include "world/records.h"
#include "world/trees.h"

namespace kv {

// A province, 0-based, as a search compares it.
struct SearchPoint {
    int x = 0, y = 0;
};

// A circle of provinces around a centre.
struct Proximity {
    bool on = false;
    int x = 0, y = 0;  // 0-based centre
    int radius = 0;
    // Whether a place lies in the circle: radius² ≥ dx² + dy², in wide
    // integers. Always true while the circle is off; never true for an
    // unknown place while it is on.
    bool contains(const std::optional<SearchPoint>& at) const;
};

// Race item numbers: base races 201..220, and four cultures of each at
// 201..220, 221..240, 241..260, 261..280.
inline constexpr int kBaseRaceFirst = 201;
inline constexpr int kBaseRaceLast = 220;
inline constexpr int kCultures = 5;  // 0 (any) and 1..4

// A race and culture to look for.
struct RaceFilter {
    std::int16_t race = 0;
    int culture = 0;  // 0..4

    bool set() const { return race >= 1 || culture >= 1; }
    // A picked item: 201..280 split into base race and culture, anything
    // else kept with culture 0.
    static RaceFilter from_item(std::int16_t item);
    bool matches(std::int16_t race_of_object) const;
};

inline constexpr std::int16_t kTypedIdMin = 1;
inline constexpr std::int16_t kTypedIdMax = 5000;
// The upper soldier bound that the form starts with; it stands for no
// limit, so that a troop block of more than 32000 soldiers is not lost.
inline constexpr std::int32_t kSoldiersNoLimit = 32000;
inline constexpr std::uint8_t kAnyForceType = 255;
inline constexpr std::int8_t kAnyGuildType = 127;
inline constexpr int kSearchSkills = 29;

struct CharacterSearch {
    std::int16_t low = kTypedIdMin, high = kTypedIdMax;
    RaceFilter race;
    std::int16_t religion = 0;  // 0 none
    std::int16_t special = 0;   // 0 none, -1 any status, else the status item
    std::int16_t skill = -1;    // -1 none, else 0..28
    std::int16_t min_level = 0; // 0 finds any level
    bool marked = false, titled = false;
    Proximity near;
    bool display = true;

    bool matches(std::int16_t id, const CharacterRecord& c, const std::optional<SearchPoint>& at) const;
};

struct ForceSearch {
    std::int16_t low = kTypedIdMin, high = kTypedIdMax;
    RaceFilter population;
    std::int32_t soldiers_low = 0, soldiers_high = kSoldiersNoLimit;
    std::uint8_t type = kAnyForceType;
    Proximity near;
    bool display = true;

    // `soldiers` is the force's soldier total (force_soldier_total).
    bool matches(std::int16_t id, const ForceRecord& f, std::int64_t soldiers,
                 const std::optional<SearchPoint>& at) const;
};

struct GuildSearch {
    std::int8_t type = kAnyGuildType;
    Proximity near;
    bool display = true;

    bool matches(const GuildRecord& g, const std::optional<SearchPoint>& at) const;
};

struct MarketSearch {
    Proximity near;
    bool display = true;

    bool matches(const std::optional<SearchPoint>& at) const { return near.contains(at); }
};

// The kinds the owner search walks, in this order.
inline constexpr ObjectKind kOwnerSearchKinds[4] = {ObjectKind::Force, ObjectKind::Character, ObjectKind::Guild,
                                                    ObjectKind::Marketplace};

struct OwnerSearch {
    std::int16_t owner = 0;     // 0 none
    std::int16_t colours = -1;  // heraldry index, -1 none
    bool walk[4] = {false, false, false, false};  // by kOwnerSearchKinds
    Proximity near;
    bool display = false;

    bool matches(std::int16_t owner_of_object, std::int16_t heraldry_of_object,
                 const std::optional<SearchPoint>& at) const;
    // Whether kind k (index into kOwnerSearchKinds) is walked: switched
    // on, and for characters not while the owner set is no main
    // character (an ID above the position count).
    bool walks(int k, int positions) const;
};

struct ResourceSearch {
    std::int16_t resource = 0;
    Proximity near;
};

struct SearchSettings {
    CharacterSearch character;
    ForceSearch force;
    GuildSearch guild;
    MarketSearch market;
    OwnerSearch owner;
    ResourceSearch resource;

    // A database was opened or created.
    void database_opened();
};

// The soldier total a force is searched on: mounted + bowmen + footmen, or
// while it has a troop block, the block's total. `block_total` gives the
// block's total, or nothing when the force has no block.
std::int64_t force_soldier_total(const ForceRecord& f, const std::optional<std::int64_t>& block_total);

// The amount of a resource in a province: the herd's when it matches,
// otherwise that of the last matching special resource (up to the first
// zero amount); nothing when neither matches.
std::optional<int> province_resource_amount(const ProvinceRecord& p, std::int16_t resource);

// The first offer of a marketplace of the item (up to the first empty
// slot): its slot, or nothing.
std::optional<int> market_offer_of(const MarketRecord& m, std::int16_t item);
// A price in crowns: |price| / 10, in wide integers so -32768 stays exact.
double price_in_crowns(std::int16_t price);

// Walks the live objects of a kind in ascending ID order, calling fn(id,
// record) for each; fn returns true to stop. Returns true when fn stopped
// the walk.
template <class R>
bool walk_in_id_order(ObjectTrees& trees, const std::function<bool(std::int16_t, R&)>& fn) {
    bool stopped = false;
    trees.tree_walk(KindOf<R>::value, [&](std::int16_t id, std::uint8_t*) {
        R* r = trees.find<R>(id);
        if (r && fn(id, *r)) {
            stopped = true;
            return 1;
        }
        return 0;
    });
    return stopped;
}

}  // namespace kv
