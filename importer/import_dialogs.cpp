/*
 * Draws the importer's question boxes and reads their answers. open_box sets the top row and
 * height that show_line and read_number place their rows by, so it has to come first, and
 * close_box ends the clip window it opened.
 */
#include "importer/import_dialogs.h"

#include <algorithm>

namespace kv {

namespace {

constexpr int kBoxColour = 3;

}  // namespace

void ScreenDialogs::open_box(int lines) {
    lines_ = std::clamp(lines, 1, kMaxLines);
    // Three lines give top row 12 - 1 = 11 and rows 11 to 13; the full 23 lines give rows 1 to 23.
    top_ = kCentreRow - lines_ / 2;
    const ScreenRect box = cells(kRectCells | kRectWide, kFirstCol, kLastCol, top_, top_ + lines_ - 1);
    clips_.clip_open(box);
    display_.draw_framed_box(box, kBoxColour);
}

void ScreenDialogs::show_line(int line, std::string_view text) {
    if (line < 0 || line >= lines_) return;
    display_.set_text_mode(TextMode::Opaque);
    display_.set_text_colours(1, kBoxColour);
    display_.print_at(kFirstCol, top_ + line, text.substr(0, static_cast<std::size_t>(kWidth)));
}

int ScreenDialogs::read_number(int line, std::string_view prompt, int min, int max) {
    const int row = top_ + std::clamp(line, 0, lines_ - 1);
    display_.set_text_mode(TextMode::Opaque);
    display_.set_text_colours(1, kBoxColour);
    // The field needs five columns after the prompt.
    const std::string_view shown = prompt.substr(0, static_cast<std::size_t>(kWidth - 6));
    std::int16_t value = 0;
    fields_.edit_field(kFirstCol, row, shown, value, min, max, field::kShortValue);
    // The field starts at 0, which may lie below min, so the result is clamped again.
    return std::clamp<int>(value, min, max);
}

char ScreenDialogs::read_key(std::string_view keys) {
    for (;;) {
        const std::int8_t k = input_.wait_key_in_set(keys);
        if (k != key::kLeftPress) return static_cast<char>(k);
    }
}

char ScreenDialogs::read_printable() {
    for (;;) {
        const std::int8_t k = input_.read_event();
        if (k > 0x20 && k < 0x7F) return static_cast<char>(k);
    }
}

void ScreenDialogs::close_box() {
    clips_.clip_close();
    // A height of 0 makes show_line ignore every line until the next box opens.
    lines_ = 0;
}

}  // namespace kv
