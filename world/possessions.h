#pragma once
// Possession lists: amounts of items held by a force, character, guild or
// marketplace, kept as a block of the text store. The block is a sequence
// of PossessionEntry (int16 item, int32 amount), ended by an int16 0; only
// entries with item > 0 and amount > 0 are stored, and an object without
// possessions has the handle -1.
//
// A list is edited in a working list of 32 slots, where a slot with no
// amount is empty. Reading always takes every stored entry (up to 32, the
// most the importer stores), whatever the kind's capacity: the capacity
// only limits what an edit or a transfer may add, so entries stored beyond
// it are kept.

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/text_store.h"
#include "world/records.h"

namespace kv {

inline constexpr int kPossessionSlots = 32;
using PossessionList = std::array<PossessionEntry, kPossessionSlots>;

// Entries a list of the kind may hold: force 31, character 7, guild 8,
// marketplace 13; 0 for a faction (it has no possessions).
constexpr int possession_capacity(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Force: return 31;
        case ObjectKind::Character: return 7;
        case ObjectKind::Guild: return 8;
        case ObjectKind::Marketplace: return 13;
        case ObjectKind::Faction: return 0;
    }
    return 0;
}

inline bool slot_is_empty(const PossessionEntry& e) { return e.item <= 0 || e.amount <= 0; }

// Number of slots of the list that hold an entry.
int possession_count(const PossessionList& list);

// Fills the list from the block, stopping at the terminator or at the end of
// the block's bytes, whichever comes first; entries with amount <= 0 are
// skipped and every remaining slot is cleared. A handle of -1, a handle
// that does not lead to a block, and a bad handle give an empty list.
// Returns the number of entries read.
int read_possessions(TextStore& text, TextHandle handle, PossessionList& list);

// The block of the list: its entries in slot order, then the terminator.
std::vector<std::uint8_t> possession_blob(const PossessionList& list);

// Releases the old block (when the handle leads to one), stores the list
// as a new block and returns its handle; -1 when the list is empty.
[[nodiscard]] TextHandle write_possessions(TextStore& text, const PossessionList& list,
                                           TextHandle old_handle);

// The amount of the first entry of that item, 0 when there is none.
std::int32_t possession_amount(TextStore& text, TextHandle handle, std::int16_t item);

// Appends every entry of `from` after the entries of `to` while `to` holds
// fewer than `capacity` entries; each entry moved is emptied in `from`.
// Returns the number moved.
int move_possessions(PossessionList& from, PossessionList& to, int capacity);

// Moves one slot into the first empty slot of `to` when it holds fewer than
// `capacity` entries. False (nothing moves) when there is no room or the
// slot is empty.
bool move_possession(PossessionList& from, int slot, PossessionList& to, int capacity);

}  // namespace kv
