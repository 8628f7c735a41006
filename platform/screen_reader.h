#pragma once
// Reads the text back off a framebuffer: every 8x8 cell that holds exactly
// two colours forming one of the built-in font's glyphs reads as that
// character. Used by tests and the scripted runner to see what a screen says.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace kv {

class Framebuffer;

class ScreenReader {
public:
    ScreenReader();

    // The character in text cell (col, row); ' ' for a cell of one colour,
    // of three or more colours, or of a pattern that is no glyph.
    std::uint8_t read_cell(const Framebuffer& fb, int col, int row) const;
    // The 80 characters of text row `row` (no line end).
    std::string read_row(const Framebuffer& fb, int row) const;
    // height/8 lines of 80 characters, each followed by '\n'.
    std::string read_screen(const Framebuffer& fb) const;

private:
    std::unordered_map<std::uint64_t, std::uint8_t> glyphs_;
};

std::string read_screen_text(const Framebuffer& fb);
std::string read_screen_row(const Framebuffer& fb, int row);

}  // namespace kv
