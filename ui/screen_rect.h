#pragma once
#include <cstddef>
#include <cstdint>

namespace kv {

// A rectangle of the screen: text cells (flags bit 0) or pixels, with
// optional frame margins (bit 1 narrow, bit 2 wide). Pixel y values are
// screen line + 3.
#pragma pack(push, 1)
struct ScreenRect {
    std::int16_t flags = 0;
    std::int16_t x0 = 0;  // left
    std::int16_t x1 = 0;  // right
    std::int16_t y0 = 0;  // top
    std::int16_t y1 = 0;  // bottom
};
#pragma pack(pop)
static_assert(sizeof(ScreenRect) == 10);

inline constexpr std::int16_t kRectCells = 1;
inline constexpr std::int16_t kRectFrame = 2;
inline constexpr std::int16_t kRectWide = 4;

inline constexpr ScreenRect cells(std::int16_t flags, int x0, int x1, int y0, int y1) {
    return ScreenRect{flags, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(x1),
                      static_cast<std::int16_t>(y0), static_cast<std::int16_t>(y1)};
}

}  // namespace kv
