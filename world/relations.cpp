/*
 * Works out which faction an object belongs to and which relation bits it is shown with, by
 * following ID links through the object trees. The object_faction overloads share one owner walk;
 * the object_relation overloads for forces, characters, guilds and markets fill a RelationStart
 * for one common derivation, while factions answer directly. No result is cached, so a change to
 * an owner, to arms or to a faction shows at the next call.
 */
#include "world/relations.h"

#include <algorithm>

namespace kv {

namespace {

// Follows at most two owner links. When the first owner has an owner itself, only that second
// character counts: with owner 12 owned by 3, the result is the faction of 3, or `start` when 3
// does not exist, not the faction of 12.
std::int16_t faction_via_owner(ObjectTrees& trees, std::int16_t start, std::int16_t owner) {
    if (owner == 0) return start;
    const CharacterRecord* c = trees.find<CharacterRecord>(owner);
    if (c && c->owner != 0) c = trees.find<CharacterRecord>(c->owner);
    return c ? std::int16_t{c->faction} : start;
}

struct RelationStart {
    // -1 means that nothing has set the relation yet; it ends as 0, Neutral.
    int relation = -1;
    std::int16_t faction = 0;
    std::int16_t owner = 0;
    std::int16_t heraldry = -1;
    std::int16_t self = 0;  // the character's own ID; 0 for other kinds
};

// Later sources overwrite earlier ones. The arms are looked at only when the owner ID is not
// positive, so an owner that finds no character leaves the start values standing and does not fall
// back to the arms.
std::uint16_t derive_relation(ObjectTrees& trees, std::span<const HeraldryEntry> heraldry, RelationStart s) {
    int relation = s.relation;
    std::int16_t faction = s.faction;
    const auto is_self = [&](std::int16_t id) { return s.self != 0 && id == s.self; };
    if (s.owner > 0) {
        const CharacterRecord* c = trees.find<CharacterRecord>(s.owner);
        if (c && !is_self(s.owner)) {
            relation = c->char_flags & kRelationMask;
            faction = c->faction;
            const std::int16_t second = c->owner;
            // Here a missing second owner keeps the first owner's values, unlike in
            // faction_via_owner. If 5 is owned by 8 and 8 by 5, the self test makes 5 take its
            // values from 8 instead of getting its own back.
            if (second != 0 && second != s.owner && !is_self(second)) {
                if (const CharacterRecord* d = trees.find<CharacterRecord>(second)) {
                    relation = d->char_flags & kRelationMask;
                    faction = d->faction;
                }
            }
        }
    } else if (s.heraldry >= 0 && static_cast<std::size_t>(s.heraldry) < heraldry.size()) {
        const HeraldryEntry& e = heraldry[static_cast<std::size_t>(s.heraldry)];
        relation = e.herald_flags & kRelationMask;
        const std::int16_t pos = e.herald_position;
        if (pos > 0) {
            if (const CharacterRecord* c = trees.find<CharacterRecord>(pos)) {
                relation = c->char_flags & kRelationMask;
                faction = c->faction;
            }
        }
    }
    // A faction ID without a record keeps the relation found so far.
    if (faction != 0) {
        if (const FactionRecord* f = trees.find<FactionRecord>(faction)) relation = f->faction_flags & kRelationMask;
    }
    return static_cast<std::uint16_t>(relation < 0 ? 0 : relation);
}

}  // namespace

std::span<HeraldryEntry> editable_heraldry(World& world) {
    std::span<HeraldryEntry> t = world.heraldry();
    const auto positions = static_cast<std::size_t>(std::max<int>(0, world.header().positions));
    // first() needs a count no larger than the span, so a position count above the table size is
    // cut to it, and a negative one gives an empty span.
    return t.first(std::min(t.size(), positions));
}

std::span<const HeraldryEntry> bounded_heraldry(World& world) { return editable_heraldry(world); }

std::int16_t object_faction(ObjectTrees& trees, const ForceRecord& r) { return faction_via_owner(trees, 0, r.owner); }
std::int16_t object_faction(ObjectTrees& trees, const CharacterRecord& r) {
    return faction_via_owner(trees, r.faction, r.owner);
}
std::int16_t object_faction(ObjectTrees& trees, const GuildRecord& r) { return faction_via_owner(trees, 0, r.owner); }
std::int16_t object_faction(ObjectTrees& trees, const MarketRecord& r) { return faction_via_owner(trees, 0, r.owner); }
std::int16_t object_faction(ObjectTrees&, const FactionRecord&) { return 0; }

std::uint16_t object_relation(ObjectTrees& trees, std::span<const HeraldryEntry> heraldry, const ForceRecord& r) {
    return derive_relation(trees, heraldry, {-1, 0, r.owner, r.heraldry, 0});
}
std::uint16_t object_relation(ObjectTrees& trees, std::span<const HeraldryEntry> heraldry, const CharacterRecord& r,
                              std::int16_t id) {
    return derive_relation(trees, heraldry, {r.char_flags & kRelationMask, r.faction, r.owner, r.heraldry, id});
}
std::uint16_t object_relation(ObjectTrees& trees, std::span<const HeraldryEntry> heraldry, const GuildRecord& r) {
    return derive_relation(trees, heraldry, {-1, 0, r.owner, r.heraldry, 0});
}
std::uint16_t object_relation(ObjectTrees& trees, std::span<const HeraldryEntry> heraldry, const MarketRecord& r) {
    return derive_relation(trees, heraldry, {-1, 0, r.owner, r.heraldry, 0});
}
std::uint16_t object_relation(ObjectTrees&, std::span<const HeraldryEntry>, const FactionRecord& r) {
    // A faction has no owner and no coat of arms: its own bits.
    return static_cast<std::uint16_t>(r.faction_flags & kRelationMask);
}

std::string_view relation_name(int relation) {
    switch (relation) {
        case 0: return "Neutral";
        case kFriend: return "Friend";
        case kEnemy: return "Enemy";
        default: return {};
    }
}

}  // namespace kv
