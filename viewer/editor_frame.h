#pragma once
// The frame every full-screen editor of the viewer runs in: the province
// and terrain editors, and the force, character, guild, marketplace and
// faction editors. The frame owns the run loop; an editor is its table of
// zones and its dialogs.
//
// The run loop: clear the screen frame to the form background (which
// clears the click regions), draw the editor's fixed texts, draw every
// zone that is shown and register its click region, then read events until
// an edit closes the form: a left press goes to the zone whose click region
// holds it, a key to the first shown zone that lists it, any other key to
// the editor's `other_key` (when it has one). Esc always closes. On leaving
// the frame asks the main loop for a full redraw.
//
// Writing an editor on the frame:
//
//   1. Give the editor an EditorContext (by value) instead of the program:
//      it holds the world, display, input, clip windows, field editor,
//      strings, the main loop's hooks (redraws and pending view requests),
//      the display names of objects, the report sink, and the edit date:
//      every stamp is `rec.datestamp = ctx_.edit_stamp();`. On opening, an
//      editor describes its object: ctx_.descriptions->describe_force(id,
//      rec) writes it into the report when one is active.
//
//   2. List its zones in one table, one row per zone, in drawing order:
//
//        const FrameDef<FactionEditor>& FactionEditor::frame_def() {
//            using F = FactionEditor;
//            static constexpr Zone<F> kZones[] = {
//                // id        box        keys  title  draw              edit
//                {kNameId,    kNameBox,  "N",  "",    &F::draw_name,    &F::edit_name},
//                {kRelationId, kRelBox,  "R",  "",    &F::draw_relation, &F::cycle_relation},
//                // a button: drawn by the frame, no box of its own
//                {kViewId, {}, "V", "", nullptr, &F::view_other, &F::interactive,
//                 {"View", 54, 2, 0}},
//            };
//            static constexpr FrameDef<F> kDef{kZones, &F::draw_fixed, nullptr};
//            return kDef;
//        }
//
//      (a static member function has access to the editor's private
//      members). A layout that follows the object (the force editor's
//      panels move down two rows for fortified types) keeps its table in a
//      member std::vector<Zone<F>> built when the editor opens and passes
//      FrameDef<F>{zones_, ...}; the frame keeps only a view of the table.
//      `keys` are upper-case letters or key codes; `title` is a
//      text drawn in a gap of the frame on the row above the box; `draw`
//      draws the box's content (it may be null for buttons); `edit` runs the
//      zone's command on a key or a click and returns what the frame does
//      next; `shown` (null: always) hides a zone, its click region and its
//      keys, as the force editor's type classes and display-only mode need.
//      A zone whose box is empty registers no click region of its own: a
//      button is registered by draw_button, and a zone with a range of
//      click IDs (id to last_id) registers its cells in its draw.
//
//   3. Give the editor a helper
//        EditorFrame<F> frame() { return {ctx_, *this, frame_def()}; }
//      and run it with `frame().run()`. After an edit, redraw a zone with
//      `frame().redraw(kNameId)` (its content and title). An editor that must be built again with another
//      set of zones (the force editor after a change of type class) returns
//      FrameResult::Reopen from the edit; the view dispatch runs it again.
//      An edit that left a pending view request returns Close, and the main
//      loop opens the requested view next: editors never call each other.
//      Display-only mode draws with `frame().draw()` and returns at once.
//
//   4. Plug the editor into the view dispatch (viewer/views.h): one line
//      in Karvel's install_editors() gives the kind its editor, a function
//      of the ID that returns 1 when run() gave Reopen and 0 otherwise.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "foundation/strings.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "viewer/form.h"
#include "viewer/map_view.h"
#include "viewer/descriptions.h"
#include "viewer/report_sink.h"
#include "world/objname.h"
#include "world/database.h"

namespace kv {

// What an editor works with, in place of the program object.
struct EditorContext {
    // The date a changed object is stamped with.
    using StampHook = std::function<std::int32_t()>;

    World& world;
    Display& display;
    Input& input;
    ClipWindows& clip;
    FieldEditor& fields;
    const StringTable& strings;
    // Redraw requests and pending view requests of the main loop.
    MapHooks& hooks;
    // The edit date: the one place every editor takes its stamps from.
    StampHook stamp;
    // Display names of objects; null only for editors that name no object
    // (the province and terrain editors).
    ObjectNames* names = nullptr;
    // The report sink, and the descriptions an editor writes into it each
    // time it opens (they write only while a report file is open or the
    // printer echo is on); null where nothing is described.
    ReportSink* report = nullptr;
    Descriptions* descriptions = nullptr;

    std::int32_t edit_stamp() const { return stamp ? stamp() : 0; }
};

// What the frame does after an edit.
enum class FrameResult {
    Stay,    // wait for the next event
    Close,   // leave the editor
    Reopen,  // leave, and let the caller build the editor again
};

// The event a zone's edit runs on.
struct ZoneEvent {
    bool click = false;    // a left press in the zone's click region
    int key = 0;           // otherwise the key (letters in upper case)
    std::int32_t id = 0;   // the click region pressed
    int col = 0, row = 0;  // the pressed cell relative to the zone's box
};

// A button the frame draws for a zone: its label centred on a column, the
// hot letter's position in the label.
struct ZoneButton {
    std::string_view label;
    int centre = 0;
    int row = 0;
    int hot = 0;
};

template <class E>
struct Zone {
    std::int32_t id = 0;     // click region ID; 0 takes no clicks
    ScreenRect box{};        // the zone's text cells; empty: no region of its own
    std::string_view keys;   // hot keys: upper-case letters or key codes
    std::string_view title;  // drawn above the box, "" for none
    void (E::*draw)() = nullptr;
    FrameResult (E::*edit)(const ZoneEvent&) = nullptr;
    bool (E::*shown)() const = nullptr;  // null: always shown
    ZoneButton button{};                 // a label makes the zone a button
    std::int32_t last_id = 0;            // clicks id..last_id reach the zone
};

template <class E>
struct FrameDef {
    std::span<const Zone<E>> zones;
    // Texts of the form that belong to no zone, drawn before the zones.
    void (E::*draw_fixed)() = nullptr;
    // A key that no shown zone lists (never Esc).
    FrameResult (E::*other_key)(int key) = nullptr;
};

// Draws a title on the row just above a box: its cells are cleared over
// the box's edge, so the title stands in a gap of the frame.
inline void draw_box_title(Display& display, const ScreenRect& box, std::string_view title) {
    const int row = box.y0 - 1;
    display.set_text_colours(1, kFormInk);
    display.fill_cells(box.x0, box.x0 + static_cast<int>(title.size()) - 1, row, row);
    display.set_text_mode(TextMode::Transparent);
    display.print_at(box.x0, row, title);
}

// Clears a panel of a form: the form colour inside a sunken edge; ready
// for transparent text 1 on the form colour.
inline void clear_panel(Display& display, const ScreenRect& box) {
    display.fill_rect(box, kFormColour);
    display.draw_bevel(box, 4, 5);
    form_text(display);
}

template <class E>
class EditorFrame {
public:
    EditorFrame(const EditorContext& ctx, E& editor, const FrameDef<E>& def)
        : ctx_(ctx), editor_(editor), def_(def) {}

    // The whole form: background, fixed texts, every shown zone with its
    // click region; ends with transparent text 1 on the form colour.
    void draw() {
        Display& d = ctx_.display;
        draw_form_background(d, ctx_.input);
        form_text(ctx_.display);
        if (def_.draw_fixed) (editor_.*def_.draw_fixed)();
        for (const Zone<E>& z : def_.zones) {
            if (!is_shown(z)) continue;
            draw_zone(z);
            if (!z.button.label.empty()) {
                d.draw_button(z.button.label, z.button.centre, z.button.row, 3, z.id, z.button.hot, ctx_.input);
                form_text(ctx_.display);
            } else if (z.id != 0 && has_box(z)) {
                ctx_.input.add_click_region(z.box, z.id);
            }
        }
        form_text(ctx_.display);
    }

    // Draws one shown zone again: its content, then its title.
    void redraw(std::int32_t id) {
        if (const Zone<E>* z = zone_of_click(id)) draw_zone(*z);
    }

    // Draws the form and runs it until an edit or Esc ends it.
    FrameResult run() {
        draw();
        FrameResult result = FrameResult::Close;
        for (;;) {
            const int k = ctx_.input.read_event();
            FrameResult r = FrameResult::Stay;
            if (k == key::kLeftPress) {
                const std::int32_t id = ctx_.input.find_click_region();
                if (const Zone<E>* z = zone_of_click(id); z && z->edit) {
                    ZoneEvent ev;
                    ev.click = true;
                    ev.id = id;
                    if (has_box(*z)) ctx_.input.click_cell(z->box, ev.col, ev.row);
                    r = (editor_.*z->edit)(ev);
                }
            } else {
                const char c = upper_key(k);
                if (c == key::kEsc) break;
                if (const Zone<E>* z = zone_of_key(c)) {
                    if (z->edit) {
                        ZoneEvent ev;
                        ev.key = c;
                        ev.id = z->id;
                        r = (editor_.*z->edit)(ev);
                    }
                } else if (def_.other_key) {
                    r = (editor_.*def_.other_key)(c);
                }
            }
            if (r != FrameResult::Stay) {
                result = r;
                break;
            }
        }
        ctx_.hooks.request_full_redraw();
        return result;
    }

private:
    bool is_shown(const Zone<E>& z) const { return !z.shown || (editor_.*z.shown)(); }
    static bool has_box(const Zone<E>& z) { return z.box.x1 > z.box.x0 || z.box.y1 > z.box.y0; }

    void draw_zone(const Zone<E>& z) {
        if (z.draw) (editor_.*z.draw)();
        if (!z.title.empty()) draw_box_title(ctx_.display, z.box, z.title);
    }
    const Zone<E>* zone_of_click(std::int32_t id) const {
        if (id == 0) return nullptr;
        for (const Zone<E>& z : def_.zones) {
            const std::int32_t last = z.last_id != 0 ? z.last_id : z.id;
            if (id >= z.id && id <= last && is_shown(z)) return &z;
        }
        return nullptr;
    }
    const Zone<E>* zone_of_key(char c) const {
        if (c == '\0') return nullptr;
        for (const Zone<E>& z : def_.zones)
            if (z.keys.find(c) != std::string_view::npos && is_shown(z)) return &z;
        return nullptr;
    }

    const EditorContext& ctx_;
    E& editor_;
    FrameDef<E> def_;
};

}  // namespace kv
