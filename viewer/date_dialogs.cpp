/*
 * Runs two one-field prompts that turn typed text into a 32-bit date stamp, one in a window of its
 * own and one in the prompt area. Both read into a zeroed local buffer and hand it to parse_date;
 * a result of 0 leaves the caller's stamp as it was.
 */
#include "viewer/date_dialogs.h"

#include <string>

#include "foundation/string_ids.h"
#include "world/datestamp.h"

namespace kv {

namespace {
constexpr int kDatestampChars = 20;
constexpr int kEditDateChars = 40;
}  // namespace

bool edit_datestamp(Display& display, ClipWindows& clip, FieldEditor& fields, const StringTable& strings,
                    std::int32_t& datestamp, const ScreenRect& box) {
    clip.clip_open(box);
    display.draw_framed_box(box, 3);
    display.set_text_mode(TextMode::Transparent);
    display.set_text_colours(1, 3);
    char typed[kDatestampChars + 1] = {};
    fields.edit_field(box.x0, box.y0, strings.get_string(sid::kDatestampPrompt), typed, 0, kDatestampChars,
                      field::kText);
    clip.clip_close();
    const std::int32_t stamp = parse_date(typed, strings);
    if (stamp == 0) return false;
    datestamp = stamp;
    return true;
}

void set_date(Display& display, FieldEditor& fields, const StringTable& strings, std::int32_t& edit_date,
              std::int32_t today) {
    const ScreenRect& p = display.layout().prompt_area;
    display.fill_rect(p, 3);
    display.set_text_colours(1, 3);
    // An edit date of 0 stands for today, so today is shown in its place; edit_date itself stays 0
    // until a typed date parses.
    const std::string shown =
        std::string(strings.get_string(sid::kEditDateLabel)) + format_datestamp(edit_date != 0 ? edit_date : today);
    display.print_at(p.x0, p.y0, shown);
    char typed[kEditDateChars + 1] = {};
    fields.edit_field(p.x0, p.y0 + 1, strings.get_string(sid::kEditDatePrompt), typed, 0, kEditDateChars,
                      field::kText);
    if (const std::int32_t stamp = parse_date(typed, strings)) edit_date = stamp;
}

}  // namespace kv
