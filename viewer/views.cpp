/*
 * Opens an object's editor, either from a menu command that first asks for the ID or directly for
 * an ID already known. Both paths meet in open(), which looks the object up again and runs the
 * editor set for its kind. The prompts and the repeat rule come from one table, indexed by kind
 * just as the editors are.
 */
#include "viewer/views.h"

#include "world/rules.h"

namespace kv {

namespace {

constexpr ScreenRect kNoticeBox = cells(kRectCells | kRectWide, 16, 64, 16, 16);

// Rows are picked by kind_index, so their order must match it; a swapped row would give one kind
// another's questions and repeat rule.
constexpr Views::Kind kKinds[kObjectKinds] = {
    {"Force to view: ", "New force (y/N)?", true},
    {"Character to view: ", "New character (y/N)?", false},
    {"Guild to view: ", "New guild (y/N)?", true},
    {"Market to view: ", "New market (y/N)?", false},
    {"Faction to view: ", "New faction (y/N)?", false},
};

}  // namespace

void show_not_built(ClipWindows& clip, Display& display, Input& input) {
    clip.clip_open(kNoticeBox);
    display.draw_framed_box(kNoticeBox, 3);
    display.set_text_mode(TextMode::Transparent);
    display.set_text_colours(1, 3);
    display.print_at(kNoticeBox.x0 + 1, kNoticeBox.y0, "This command is not built yet.");
    input.read_event();
    clip.clip_close();
}

const Views::Kind& Views::kind_info(ObjectKind kind) { return kKinds[index(kind)]; }

void Views::view_command(ObjectKind kind) {
    if (!ctx_.world.is_open()) return;
    // Checked before asking, so that no new record is inserted for a kind whose view cannot be
    // shown.
    if (!has_editor(kind)) {
        show_not_built(ctx_.clip, ctx_.display, ctx_.input);
        return;
    }
    const Kind& k = kind_info(kind);
    Display& d = ctx_.display;
    const ScreenRect& pa = d.layout().prompt_area;
    d.fill_rect(pa, 3);
    d.set_text_mode(TextMode::Transparent);
    d.set_text_colours(1, 3);
    std::int16_t id = 0;
    if (ctx_.fields.edit_field(pa.x0, pa.y0, k.prompt, id, 0, kMaxTypedId, field::kForceId + kind_index(kind)) ==
            FieldExit::Escaped ||
        id <= 0)
        return;
    if (!ctx_.world.trees().tree_find(kind, id)) {
        d.print_at(pa.x0, pa.y0 + 1, k.question);
        if (ctx_.input.wait_key_in_set("YN\r") != 'Y') return;
        if (!insert_new_object(ctx_.world.trees(), kind, id)) return;
    }
    open(kind, id);
    ctx_.hooks.request_full_redraw();
}

void Views::open(ObjectKind kind, std::int16_t id) {
    if (!ctx_.world.trees().tree_find(kind, id)) return;
    const Editor& editor = editors_[index(kind)];
    if (!editor) {
        show_not_built(ctx_.clip, ctx_.display, ctx_.input);
        return;
    }
    const bool repeat = kind_info(kind).repeat;
    // An editor that asks to be run again was rebuilt for a new layout; one
    // whose object went away in the meantime is not.
    for (;;) {
        // A guild editor returning 1 and then 0 runs twice; a faction editor returning 1 runs
        // once, because its repeat flag is false.
        if (editor(id) == 0 || !repeat) return;
        if (!ctx_.world.trees().tree_find(kind, id)) return;
    }
}

}  // namespace kv
