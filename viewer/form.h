#pragma once
// Pieces the viewer's full-screen forms share: the form colours, the
// background of a form, a dialog box over it, and letter keys in either
// case.

#include "ui/clip.h"
#include "ui/display.h"
#include "ui/input.h"

namespace kv {

// The background of forms and of the list panel, as a fill colour.
inline constexpr int kFormColour = 4;
// The same colour as a text background (fills of text cells take it as it is).
inline constexpr int kFormInk = 2;

// The colour of a label's hot letter (its key) on the forms.
inline constexpr int kHotColour = 6;

// Transparent text 1 on the form colour, in which a form's texts stand.
inline void form_text(Display& display) {
    display.set_text_mode(TextMode::Transparent);
    display.set_text_colours(1, kFormInk);
}

// A key code with a lower-case letter turned into upper case.
inline char upper_key(int code) {
    return (code >= 'a' && code <= 'z') ? static_cast<char>(code - 'a' + 'A') : static_cast<char>(code);
}

// Clears the screen frame for a form: the form colour inside a raised
// edge, and no click regions yet.
inline void draw_form_background(Display& display, Input& input) {
    const Layout& layout = display.layout();
    display.fill_rect(layout.screen_frame, kFormColour);
    display.draw_bevel(layout.screen_frame, 5, 4);
    input.clear_click_regions();
}

// Opens a clip window on `r` and draws a framed dialog box there, ready
// for opaque text 1 on 3. The caller closes the clip window.
inline void open_dialog_box(ClipWindows& clip, Display& display, const ScreenRect& r) {
    clip.clip_open(r);
    display.draw_framed_box(r, 3);
    display.set_text_mode(TextMode::Opaque);
    display.set_text_colours(1, 3);
}

}  // namespace kv
