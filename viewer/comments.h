#pragma once
// The two comment lines every object and province carries, as panels show
// them, and the relation colours that lists give object names.

#include <array>
#include <cstdint>
#include <span>

#include "foundation/text_store.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "ui/screen_rect.h"
#include "world/records.h"
#include "world/trees.h"

namespace kv {

// Draws the two comment texts in a text-cell box: each comment starts on a
// new row two columns in, every row used gets a "*" at the box's left and
// right column, and a text wider than the box width less 3 is broken at
// the last blank that fits (cut hard when there is none) and goes on in
// the next rows while the box has rows. With both comments absent, a box
// wider than 60 columns shows the label "no Comment" with its 'C'
// highlighted. Prints in the current text colours and mode.
// Returns the last row written, or box.y0 - 1 when nothing was written.
int comments_panel(Display& display, TextStore& text, const ScreenRect& box,
                   std::array<TextHandle, 2> comments);

// Edits two comments in a dialog window (a text-cell rectangle with the
// wide frame): when a comment exists, a one-row window just above asks
// "Delete comments (y/N)?" and Y releases both; otherwise the window takes
// the two comments in stored-text fields of at most `width` characters.
void comment_editor(Display& display, Input& input, ClipWindows& clip, FieldEditor& fields, TextStore& text,
                    const ScreenRect& window, std::array<TextHandle, 2>& comments, int width);

// The rows a text breaks into at a given width, as comments_panel breaks it.
std::vector<std::string> wrap_comment(std::string_view text, int width);

// The relation an object is shown with: from its owner's main character
// (two owner levels at most), else from its coat of arms' position, and
// the faction of that character overrides both. 0 Neutral, 0x080 Friend,
// 0x100 Enemy (0x180 when the stored bits say so).
std::uint16_t force_relation(ObjectTrees& trees, std::span<const HeraldryEntry> heraldry,
                             const ForceRecord& force);

// The colour a relation is drawn in: Neutral 1, Friend 6, Enemy 10; an
// invalid relation shows as Neutral.
int relation_colour(std::uint16_t relation);

}  // namespace kv
