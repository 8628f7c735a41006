/*
 * Converts possession lists between the working array and the packed block in the text store, and
 * moves entries between arrays. An edit reads the block, changes the array and writes it back,
 * which yields a new handle for the caller to keep. Gaps between used slots are allowed in the
 * array and vanish when it is stored.
 */
#include "world/possessions.h"

#include <cstring>

#include "world/blob.h"

namespace kv {

int possession_count(const PossessionList& list) {
    int n = 0;
    for (const PossessionEntry& e : list)
        if (!slot_is_empty(e)) ++n;
    return n;
}

int read_possessions(TextStore& text, TextHandle handle, PossessionList& list) {
    list = {};
    const std::span<const std::uint8_t> bytes = block_bytes(text, handle);
    int n = 0;
    std::size_t at = 0;
    // Two bytes suffice to see the terminator; a full entry needs six. With two entries, the
    // 14-byte block ends the loop at offset 12, on item 0.
    while (n < kPossessionSlots && at + 2 <= bytes.size()) {
        std::int16_t item = 0;
        std::memcpy(&item, bytes.data() + at, 2);
        if (item <= 0 || at + sizeof(PossessionEntry) > bytes.size()) break;
        std::int32_t amount = 0;
        std::memcpy(&amount, bytes.data() + at + 2, 4);
        // Advancing before the amount test keeps a skipped entry from being read again forever.
        at += sizeof(PossessionEntry);
        if (amount <= 0) continue;
        list[static_cast<std::size_t>(n)].item = item;
        list[static_cast<std::size_t>(n)].amount = amount;
        ++n;
    }
    return n;
}

std::vector<std::uint8_t> possession_blob(const PossessionList& list) {
    std::vector<std::uint8_t> out;
    for (const PossessionEntry& e : list) {
        if (slot_is_empty(e)) continue;
        const PossessionEntry copy = e;
        const auto* p = reinterpret_cast<const std::uint8_t*>(&copy);
        out.insert(out.end(), p, p + sizeof copy);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

TextHandle write_possessions(TextStore& text, const PossessionList& list, TextHandle old_handle) {
    release_block(text, old_handle);
    if (possession_count(list) == 0) return kNoText;
    const std::vector<std::uint8_t> blob = possession_blob(list);
    // At most 32 * 6 + 2 = 194 bytes, so the size fits 16 bits.
    return text.store_block(blob.data(), static_cast<std::uint16_t>(blob.size()));
}

std::int32_t possession_amount(TextStore& text, TextHandle handle, std::int16_t item) {
    PossessionList list;
    read_possessions(text, handle, list);
    // Amounts of an item held in several slots are not added up.
    for (const PossessionEntry& e : list)
        if (!slot_is_empty(e) && e.item == item) return e.amount;
    return 0;
}

bool move_possession(PossessionList& from, int slot, PossessionList& to, int capacity) {
    if (slot < 0 || slot >= kPossessionSlots) return false;
    PossessionEntry& src = from[static_cast<std::size_t>(slot)];
    // A target already above its capacity keeps its entries and just accepts no more.
    if (slot_is_empty(src) || possession_count(to) >= capacity) return false;
    for (PossessionEntry& dst : to) {
        if (!slot_is_empty(dst)) continue;
        dst = src;
        src = PossessionEntry{};
        return true;
    }
    return false;
}

int move_possessions(PossessionList& from, PossessionList& to, int capacity) {
    int moved = 0;
    // Once the target is full, later calls fail and those entries stay in their slots: with
    // capacity 7 and 5 held, 2 of 4 entries move.
    for (int i = 0; i < kPossessionSlots; ++i)
        if (move_possession(from, i, to, capacity)) ++moved;
    return moved;
}

}  // namespace kv
