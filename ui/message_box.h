#pragma once
// The warning and fatal-error boxes that the programs' MessageUi draw: a
// framed box in the middle of the screen, drawn straight onto the screen
// (no save-under), so it stays until the screen is redrawn.

#include <string_view>

#include "platform/host.h"
#include "ui/display.h"
#include "ui/input.h"

namespace kv {

class MessageBoxUi {
public:
    // The box: text cells 10-70, rows 9-12, with the wide frame.
    static constexpr ScreenRect kBox{kRectCells | kRectWide, 10, 70, 9, 12};
    static constexpr int kFatalPauseMs = 2000;

    // Shows "WARNING: " and the message and waits for space (or a left
    // press) to go on, or Esc to end: returns false for Esc. The importer
    // draws its text on colour 10 and leaves the colours 1 on 3 afterwards.
    static bool warning_box(Display& display, Input& input, std::string_view msg, bool importer_colours);
    // Shows the label (the log prefix) and the message, then pauses about
    // two seconds; no key is awaited.
    static void fatal_box(Display& display, Host& host, std::string_view label, std::string_view msg);
};

}  // namespace kv
