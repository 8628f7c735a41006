#pragma once
// Blocks of the text store as the records use them: possession lists and
// troop blocks. A record's handle is trusted only when it leads to a live
// block entry; anything else (a text entry, a freed or out-of-range slot)
// reads as no block and is never freed through the record, because the
// damaged handle may name another object's text.

#include <cstdint>
#include <span>

#include "foundation/text_store.h"

namespace kv {

// The bytes of a live block entry, bounded by its stored length; empty for
// kNoText, a handle without the block bit, a bad handle and an empty block.
inline std::span<const std::uint8_t> block_bytes(TextStore& text, TextHandle h) {
    if (h == kNoText || h < 0 || !(h & kBlockBit)) return {};
    const std::uint16_t len = text.block_length(h);
    if (len == 0) return {};
    return {reinterpret_cast<const std::uint8_t*>(text.get_text(h)), len};
}

// Frees a record's block when the handle leads to a live block entry.
inline void release_block(TextStore& text, TextHandle h) {
    if (!block_bytes(text, h).empty()) text.free_text(h);
}

}  // namespace kv
