#pragma once
// Renumbering one item across every record that holds item numbers: the
// soldier races, special statuses and population races of forces; the
// equipment, familiar, status, religion, race and titles of characters;
// the offers of marketplaces (only when both numbers are at most 3000:
// higher numbers are trade goods, never items); the possession lists of
// all four kinds; and the unit kinds and gear of troop units (a force's
// troop block, the guards of guilds and marketplaces). The item list
// itself is not changed.

#include <cstdint>

#include "world/database.h"

namespace kv {

// Highest item number of a marketplace offer that names an item of the
// list; offers above it are trade goods.
inline constexpr std::int16_t kLastListedItem = 3000;

// Replaces item number `from` by `to` everywhere; returns the number of
// fields changed. Nothing changes when `from` is 0 or equals `to`.
int change_item_number(World& world, std::int16_t from, std::int16_t to);

}  // namespace kv
