/*
 * Draws a warning or a fatal message in the fixed box kBox, with draw_box() making the frame and
 * first line for both. A warning then waits for a key and reports whether to go on, while a fatal
 * message is held for kFatalPauseMs and returns.
 */
#include "ui/message_box.h"

#include <string>

namespace kv {

namespace {

constexpr int kTextCol = MessageBoxUi::kBox.x0 + 3;
constexpr int kLastCol = MessageBoxUi::kBox.x1;

// A text printed from column `col` is cut so that it ends at the box's last
// column.
std::string_view fit(std::string_view text, int col) {
    // From kTextCol, column 13, there are 70 - 13 + 1 = 58 cells, of which "WARNING: " takes 9.
    const int room = kLastCol - col + 1;
    if (room <= 0) return {};
    if (static_cast<int>(text.size()) > room) text = text.substr(0, static_cast<std::size_t>(room));
    return text;
}

void draw_box(Display& display, int fg, int bg, std::string_view first_line) {
    display.draw_framed_box(MessageBoxUi::kBox, 10);
    display.set_text_mode(TextMode::Transparent);
    display.set_text_colours(fg, bg);
    display.print_at(kTextCol, MessageBoxUi::kBox.y0, fit(first_line, kTextCol));
}

}  // namespace

bool MessageBoxUi::warning_box(Display& display, Input& input, std::string_view msg, bool importer_colours) {
    std::string line = "WARNING: ";
    line += msg;
    draw_box(display, 1, importer_colours ? 10 : 0, line);
    const int second_row = kBox.y0 + 1;
    display.print_at(kTextCol, second_row, "Esc to quit");
    display.print_at(kBox.x1 - 20, second_row, "space to continue");
    const std::int8_t answer = input.wait_key_in_set(" \x1b");
    if (importer_colours) display.set_text_colours(1, 3);
    return answer != key::kEsc;
}

void MessageBoxUi::fatal_box(Display& display, Host& host, std::string_view label, std::string_view msg) {
    std::string line(label);
    line += msg;
    draw_box(display, 1, 0, line);
    // The box is presented before the sleep so that it can be seen during the pause.
    host.present();
    host.sleep_ms(kFatalPauseMs);
}

}  // namespace kv
