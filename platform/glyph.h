#pragma once
// Access to the rows of the built-in 8x8 character set. Row 0 is the top
// row; within a row the leftmost pixel is the highest bit.

#include <cstdint>

#include "platform/font8x8.h"

namespace kv {

inline std::uint8_t glyph_row(std::uint8_t ch, int row) {
    return static_cast<std::uint8_t>(kFont8x8[ch][static_cast<unsigned>(row & 7)]);
}

// The whole glyph packed into 64 bits, row 0 in the highest byte.
inline std::uint64_t glyph_bits(std::uint8_t ch) {
    std::uint64_t bits = 0;
    for (int r = 0; r < 8; ++r) bits = (bits << 8) | glyph_row(ch, r);
    return bits;
}

}  // namespace kv
