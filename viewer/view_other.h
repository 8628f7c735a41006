#pragma once
// "View other": the editors' jump to any object by kind and ID. The chosen
// object is left as a pending view request for the main loop; a missing
// one can be created on the spot.

#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "ui/screen_rect.h"
#include "viewer/view_request.h"
#include "world/trees.h"

namespace kv {

// The window the question is asked in.
inline constexpr ScreenRect kViewOtherBox = cells(kRectCells | kRectWide, 10, 70, 10, 11);

// Asks for a kind (F, C, A, G, M) and an ID. An existing object, or a
// missing one the user chooses to create from its kind's template, becomes
// the pending view request and 1 is returned; 0 when nothing was chosen.
int View_other(ObjectTrees& trees, Display& display, Input& input, ClipWindows& clip, FieldEditor& fields,
               const RequestView& request_view);

}  // namespace kv
