#pragma once
// The faction and the relation (Friend, Enemy, Neutral) an object is shown
// with, derived from its owner, its coat of arms and the faction of the
// character they lead to.

#include <cstdint>
#include <span>
#include <string_view>

#include "world/database.h"
#include "world/records.h"
#include "world/trees.h"

namespace kv {

// The heraldry table as far as the database's position count reaches: an
// index read from a record is used only inside it.
std::span<const HeraldryEntry> bounded_heraldry(World& world);
// The same part of the table, for the editors that change entries.
std::span<HeraldryEntry> editable_heraldry(World& world);

// The faction of an object: a character's own faction, unless its owner
// (or the owner's owner) is a character that exists, whose faction then
// counts; for the other kinds the faction of that owner character, or 0.
// A faction has no faction (0).
std::int16_t object_faction(ObjectTrees& trees, const ForceRecord& r);
std::int16_t object_faction(ObjectTrees& trees, const CharacterRecord& r);
std::int16_t object_faction(ObjectTrees& trees, const GuildRecord& r);
std::int16_t object_faction(ObjectTrees& trees, const MarketRecord& r);
std::int16_t object_faction(ObjectTrees& trees, const FactionRecord& r);

// The relation an object is shown with (0 Neutral, kFriend, kEnemy): the
// relation bits of its owner's character (two owner levels at most; an
// owner that is the character itself does not count), else those of its
// coat of arms and the character of the arms' position; the faction of the
// character so found, when it exists, overrides both. A character starts
// from its own relation and faction. `id` is the character's own ID.
std::uint16_t object_relation(ObjectTrees& trees, std::span<const HeraldryEntry> heraldry, const ForceRecord& r);
std::uint16_t object_relation(ObjectTrees& trees, std::span<const HeraldryEntry> heraldry,
                              const CharacterRecord& r, std::int16_t id);
std::uint16_t object_relation(ObjectTrees& trees, std::span<const HeraldryEntry> heraldry, const GuildRecord& r);
std::uint16_t object_relation(ObjectTrees& trees, std::span<const HeraldryEntry> heraldry, const MarketRecord& r);
std::uint16_t object_relation(ObjectTrees& trees, std::span<const HeraldryEntry> heraldry, const FactionRecord& r);

// "Neutral", "Friend" or "Enemy"; an empty view for any other value.
std::string_view relation_name(int relation);

}  // namespace kv
