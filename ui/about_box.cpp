/*
 * Draws a framed box inside a clip window, prints each line centred in it and blocks on one input
 * event before closing the window again.
 */
#include "ui/about_box.h"

namespace kv {

void show_about_box(ClipWindows& clip, Display& display, Input& input, const ScreenRect& box,
                    std::span<const AboutLine> lines, bool clear_regions) {
    clip.clip_open(box);
    // Has to follow clip_open, which saves the click regions that clip_close puts back.
    if (clear_regions) input.clear_click_regions();
    display.draw_framed_box(box, 3);
    display.set_text_mode(TextMode::Transparent);
    const int width = box.x1 - box.x0 + 1;
    for (const AboutLine& line : lines) {
        const int col = box.x0 + (width - static_cast<int>(line.text.size())) / 2;
        display.set_text_colours(line.colour, 3);
        display.print_at(col, box.y0 + line.row, line.text);
    }
    display.set_text_colours(1, 3);
    input.read_event();
    clip.clip_close();
}

}  // namespace kv
