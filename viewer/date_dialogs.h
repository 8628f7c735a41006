#pragma once
// The two small date dialogs: a datestamp typed into an object, and the
// edit date that every edit is stamped with.

#include <cstdint>

#include "foundation/strings.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/screen_rect.h"

namespace kv {

// Where edit_datestamp asks when its caller names no place: one row in
// the middle of the screen.
inline constexpr ScreenRect kDatestampBox = cells(kRectCells | kRectWide, 18, 62, 12, 12);

// Asks string 141 in a window with a text field of up to 20 characters; a
// date that parses becomes the datestamp. Returns whether it changed.
bool edit_datestamp(Display& display, ClipWindows& clip, FieldEditor& fields, const StringTable& strings,
                    std::int32_t& datestamp, const ScreenRect& box = kDatestampBox);

// The set-date command: the prompt area shows string 143 and the edit date
// (today's when it is 0), the row below asks string 144 with a text field
// of up to 40 characters; a date that parses becomes the edit date.
void set_date(Display& display, FieldEditor& fields, const StringTable& strings, std::int32_t& edit_date,
              std::int32_t today);

}  // namespace kv
