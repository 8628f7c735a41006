#pragma once
// "View other": the editors' jump to any object by kind and ID. The chosen
// object is left as a pending view request for the main loop; a missing
// one can be created on the spot.

#include "ui/screen_rect.h"
#include "viewer/editor_frame.h"

namespace kv {

// The window the question is asked in.
inline constexpr ScreenRect kViewOtherBox = cells(kRectCells | kRectWide, 10, 70, 10, 11);

// Asks for a kind (F, C, A, G, M) and an ID. An existing object, or a
// missing one the user chooses to create from its kind's template, becomes
// the pending view request (through ctx.hooks) and 1 is returned; 0 when
// nothing was chosen.
int View_other(const EditorContext& ctx);

}  // namespace kv
