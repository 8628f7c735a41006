/*
 * Shows and edits the two stored comments of an object, and looks up a force's relation and the
 * colour for a relation. Comments are handles into the TextStore, with kNoText for an unused one.
 * The panel fetches each text and wraps it to rows inside its box, while the editor changes the
 * caller's handle pair in place.
 */
#include "viewer/comments.h"

#include <string>
#include <string_view>
#include <vector>

#include "world/relations.h"

namespace kv {

std::vector<std::string> wrap_comment(std::string_view text, int width) {
    std::vector<std::string> rows;
    // A width of 0 would remove nothing per pass and loop forever; a negative one would turn into
    // a huge size.
    if (width < 1) width = 1;
    const auto w = static_cast<std::size_t>(width);
    while (text.size() > w) {
        // The last blank at which the part before it fits.
        std::size_t cut = text.rfind(' ', w);
        // A blank at index w still leaves w characters before it: "red fox ran" at width 7 gives
        // "red fox" and "ran". Without a usable blank the word is split at w.
        if (cut == std::string_view::npos || cut == 0) {
            rows.emplace_back(text.substr(0, w));
            text.remove_prefix(w);
        } else {
            rows.emplace_back(text.substr(0, cut));
            text.remove_prefix(cut + 1);
        }
    }
    // Runs for empty text too, so the result has at least one row.
    rows.emplace_back(text);
    return rows;
}

// Returns the last row drawn, or box.y0 - 1 when nothing was; rows below box.y1 are dropped.
int comments_panel(Display& display, TextStore& text, const ScreenRect& box,
                   std::array<TextHandle, 2> comments) {
    const int left = box.x0, right = box.x1;
    const int width = right - left + 1;
    int row = box.y0;
    int last = box.y0 - 1;
    if (comments[0] == kNoText && comments[1] == kNoText) {
        if (width > 60) {
            const TextWindow saved = display.window();
            const TextMode mode = display.text_mode();
            display.print_highlighted("no Comment", left + 2, row, 6, saved.fg, 3);
            display.set_text_colours(saved.fg, saved.bg);
            display.set_text_mode(mode);
            last = row;
        }
        return last;
    }
    for (const TextHandle h : comments) {
        if (h == kNoText) continue;
        // Text starts at left + 2 and must stop before the right star: columns 3 to 75 leave 70
        // characters, in 5 to 74.
        for (const std::string& line : wrap_comment(text.get_text(h), width - 3)) {
            if (row > box.y1) return last;
            display.print_at(left, row, "*");
            display.print_at(left + 2, row, line);
            display.print_at(right, row, "*");
            last = row++;
        }
    }
    return last;
}

void comment_editor(Display& display, Input& input, ClipWindows& clip, FieldEditor& fields, TextStore& text,
                    const ScreenRect& window, std::array<TextHandle, 2>& comments, int width) {
    const TextWindow saved = display.window();
    const TextMode saved_mode = display.text_mode();
    display.set_text_mode(TextMode::Opaque);
    if (comments[0] != kNoText || comments[1] != kNoText) {
        // The question's frame ends where the dialog's begins.
        ScreenRect ask = window;
        ask.y0 = ask.y1 = static_cast<std::int16_t>(window.y0 - 3);
        clip.clip_open(ask);
        display.draw_framed_box(ask, 3);
        display.set_text_mode(TextMode::Opaque);
        display.set_text_colours(1, 3);
        display.print_at(ask.x0 + 1, ask.y0, "Delete comments (y/N)?");
        const std::int8_t k = input.wait_key_in_set("YN\x1b\r");
        clip.clip_close();
        // N, Esc and Enter all go on to editing with the comments kept.
        if (k == 'Y') {
            for (TextHandle& h : comments) {
                text.free_text(h);
                // Clears the caller's handle so that it doesn't refer to freed text.
                h = kNoText;
            }
            display.window() = saved;
            display.set_text_mode(saved_mode);
            return;
        }
    }
    clip.clip_open(window);
    display.draw_framed_box(window, 3);
    display.set_text_mode(TextMode::Opaque);
    display.set_text_colours(1, 3);
    for (int i = 0; i < 2; ++i) {
        std::int32_t h = comments[static_cast<std::size_t>(i)];
        fields.edit_field(window.x0, window.y0 + i, "", h, 0, width, field::kStoredText);
        // Hands back whatever handle the field left in h.
        comments[static_cast<std::size_t>(i)] = h;
    }
    clip.clip_close();
    display.window() = saved;
    display.set_text_mode(saved_mode);
}

std::uint16_t force_relation(ObjectTrees& trees, std::span<const HeraldryEntry> heraldry,
                             const ForceRecord& force) {
    return object_relation(trees, heraldry, force);
}

int relation_colour(std::uint16_t relation) {
    // Matches whole values, so any other relation gets colour 1.
    switch (relation) {
        case kFriend: return 6;
        case kEnemy: return 10;
        default: return 1;
    }
}

}  // namespace kv
