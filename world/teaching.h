#pragma once
// What each guild type teaches: for types 0-10 five skills, each stored as
// the skill number plus one (0: the slot teaches nothing). A guild type
// outside 0-10 (the choosable type 11, or a damaged value from a file)
// teaches nothing; the table is never read past its end.
//
// A guild's `teaches` slots 0-4 hold skill numbers (-1 empty, a -1 ends
// the list); a spell guild (type 0) keeps its spells in slots 3-5, so its
// skills are slots 0-2 only. For the temple (type 10) price slot 1 holds
// the religion's item number instead of a price.

#include <array>
#include <cstdint>

#include "world/records.h"

namespace kv {

inline constexpr int kTeachingSlots = 5;
inline constexpr int kSpellGuildType = 0;
inline constexpr int kTempleGuildType = 10;
// The slot of `prices` that holds a temple's religion.
inline constexpr int kReligionSlot = 1;
// The first of a spell guild's three spell slots.
inline constexpr int kFirstSpellSlot = 3;

using TeachingRow = std::array<std::uint8_t, kTeachingSlots>;

inline constexpr TeachingRow kTeachingTable[] = {
    {25, 0, 0, 0, 0},     // 0
    {12, 14, 0, 0, 0},    // 1
    {15, 13, 14, 0, 0},   // 2
    {16, 0, 0, 0, 0},     // 3
    {24, 14, 0, 0, 0},    // 4
    {19, 20, 21, 22, 23}, // 5
    {11, 18, 0, 0, 0},    // 6
    {0, 0, 0, 0, 0},      // 7
    {0, 0, 0, 0, 0},      // 8
    {0, 0, 0, 0, 0},      // 9
    {10, 0, 0, 0, 0},     // 10
};
inline constexpr int kTaughtGuildTypes = static_cast<int>(std::size(kTeachingTable));

// The row of a guild type; all zero for a type outside the table.
inline constexpr TeachingRow teaching_of(int guild_type) {
    if (guild_type < 0 || guild_type >= kTaughtGuildTypes) return {};
    return kTeachingTable[guild_type];
}

// A type teaches when its first slot does.
inline constexpr bool guild_teaches(int guild_type) { return teaching_of(guild_type)[0] != 0; }

// How many of the `teaches` slots hold skills: 3 for a spell guild, 6
// otherwise.
inline constexpr int skill_slots(int guild_type) { return guild_type == kSpellGuildType ? kFirstSpellSlot : 6; }

// Gives a guild the skills of a type: slots 0-4 from the table (-1 where
// it teaches nothing), slot 5 -1, every price 0.
inline void reset_teaching(GuildRecord& g, int guild_type) {
    const TeachingRow row = teaching_of(guild_type);
    for (int s = 0; s < kTeachingSlots; ++s) {
        g.teaches[s] = static_cast<std::int16_t>(row[static_cast<std::size_t>(s)] - 1);
        g.prices[s] = 0;
    }
    g.teaches[5] = -1;
    g.prices[5] = 0;
}

}  // namespace kv
