#pragma once
// The built-in 8x8 character set, used for all text on the screen and for
// the title characters. mkfont compiles it at build time from the drawing
// in data/font8x8.txt. Byte r of glyph c is pixel row r (top row first);
// bit 7 is the leftmost pixel. 0x00 and 0x20 are blank; every other glyph
// differs from every other in at least 2 pixels and from the inverse of
// every other as well, so text drawn in any two colours reads back uniquely.

#include <cstdint>

namespace kv {

extern const std::uint8_t kFont8x8[256][8];

}  // namespace kv
