#pragma once
// In-memory 16-colour indexed framebuffer and the drawing primitives that
// every screen is built from. Both hosts present the same pixels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

// One palette entry, each component 0-63 as the colour file stores it.
struct Rgb6 {
    std::uint8_t r = 0, g = 0, b = 0;
};

enum class PutMode { Replace, And, Or };

class Framebuffer {
public:
    static constexpr int kWidth = 640;

    explicit Framebuffer(int height = 200);

    int width() const { return kWidth; }
    int height() const { return height_; }
    // Changes the screen height (200 or 250 lines) and clears the picture.
    void set_height(int height);

    // All coordinates here are screen coordinates: x 0..639, y = screen
    // line 0..height-1. Everything is clipped to the screen.
    std::uint8_t pixel(int x, int y) const;          // 0 outside the screen
    void set_pixel(int x, int y, std::uint8_t colour);
    void fill_rect(int x0, int y0, int x1, int y1, std::uint8_t colour);  // inclusive
    void line(int x0, int y0, int x1, int y1, std::uint8_t colour);
    void clear(std::uint8_t colour = 0);

    // Image buffers, the same layout as the icon file's images:
    // 16-bit LE width, 16-bit LE height, 16-bit 0, then for each row four
    // bit planes of ceil(width/8) bytes each (plane k holds bit k of the
    // colour index, leftmost pixel in the highest bit).
    static std::size_t image_size(int w, int h);
    // Saves the inclusive rectangle; the buffer is resized to fit.
    void get_image(int x0, int y0, int x1, int y1, std::vector<std::uint8_t>& out) const;
    // Puts an image with its top-left corner at (x, y). A buffer shorter
    // than its header claims draws only the rows it holds.
    void put_image(int x, int y, const std::uint8_t* img, std::size_t len, PutMode mode);
    // Turns an image buffer into one colour index per byte: rows of
    // `stride` bytes (at least the image's width), the bytes right of the
    // image filled with `pad`. Rows the buffer does not hold come out as
    // colour 0. False (and `out` untouched) for a buffer without a whole
    // header, a width above `stride` or a height above `max_rows`.
    static bool unpack_image(const std::uint8_t* img, std::size_t len, std::size_t stride, int max_rows,
                             std::uint8_t pad, std::uint8_t* out);
    // Combines a rectangle of unpacked pixels (w by h, rows `stride` bytes
    // apart) with the screen, clipped to it: each pixel becomes
    // ((pixel AND keep) OR set) AND 0x0F.
    // A keep of 0 replaces, a set of 0 is an AND, a keep of 0x0F an OR; a
    // mask as keep and its picture as set draw a transparent picture in one
    // pass.
    void blend(int x, int y, int w, int h, const std::uint8_t* keep, const std::uint8_t* set, std::size_t stride);

    // Draws one 8x8 character of the built-in font with its top-left corner
    // at (x, y): every set pixel of the shape becomes pixel XOR xor_value.
    void draw_char_xor(int x, int y, std::uint8_t ch, std::uint8_t xor_value);
    // Draws the character's shape scaled to w x h pixels in one colour.
    void draw_char_scaled(int x, int y, std::uint8_t ch, int w, int h, std::uint8_t colour);

    const std::array<Rgb6, 16>& palette() const { return palette_; }
    void set_palette(int index, Rgb6 colour);
    void reset_palette();  // the standard 16-colour mode palette

    const std::uint8_t* data() const { return pixels_.data(); }
    // Bumped by every change of pixels or palette, so a host can skip
    // presenting a frame that did not change.
    std::uint64_t generation() const { return generation_; }

private:
    int height_;
    std::vector<std::uint8_t> pixels_;
    std::array<Rgb6, 16> palette_{};
    std::uint64_t generation_ = 0;
};

}  // namespace kv
