#pragma once
// The about box both programs show at start-up: a framed box of centred
// lines that stays until any input event.

#include <span>
#include <string_view>

#include "ui/clip.h"
#include "ui/display.h"
#include "ui/input.h"

namespace kv {

struct AboutLine {
    int row;  // rows below the box's top row
    std::string_view text;
    int colour;
};

// Opens a clip window on the box, draws the lines centred in it on colour
// 3, waits for any input event and closes the window. clear_regions clears
// the click regions while the box shows.
void show_about_box(ClipWindows& clip, Display& display, Input& input, const ScreenRect& box,
                    std::span<const AboutLine> lines, bool clear_regions);

}  // namespace kv
