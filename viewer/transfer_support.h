#pragma once
// What the possession and troop editors share: records reached by kind
// and ID, their display names, and the error signal (a warning whose box
// is put back from under a save-under window, so the screen below stays as
// it was).

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "ui/message_box.h"
#include "viewer/editor_frame.h"
#include "world/objname.h"
#include "world/database.h"
#include "world/records.h"

namespace kv {

inline void signal_error(ClipWindows& clip, Reporter& rep, std::string_view msg) {
    clip.clip_open(MessageBoxUi::kBox);
    rep.warning(msg);
    clip.clip_close();
}

// A prompt on the prompt row of an editor's window: the row cleared to
// text 1 on 3 (opaque), then the text cut to the window's width, at its
// left edge or centred.
inline void show_window_prompt(Display& display, const ScreenRect& window, int row, std::string_view text,
                               bool centred) {
    const int width = window.x1 - window.x0 + 1;
    display.set_text_mode(TextMode::Opaque);
    display.set_text_colours(1, 3);
    display.fill_cells(window.x0, window.x1, row, row);
    if (text.size() > static_cast<std::size_t>(width)) text = text.substr(0, static_cast<std::size_t>(width));
    if (text.empty()) return;
    const int col = centred ? window.x0 + (width - static_cast<int>(text.size())) / 2 : window.x0;
    display.print_at(col, row, text);
}

// The display name of an object (a copy: the shared buffer is overwritten
// by the next name).
inline std::string object_name(const EditorContext& ctx, ObjectKind kind, std::int16_t id, bool capital = false) {
    if (ctx.names) return ctx.names->Objname(id, capital, kind_index(kind));
    return std::string(kind_word(kind)) + " #" + std::to_string(id);
}

// Calls f with the record of object `id` of `kind` (a pointer, null when
// there is none) and returns what f returns.
template <class F>
decltype(auto) with_record(ObjectTrees& trees, ObjectKind kind, std::int16_t id, F&& f) {
    switch (kind) {
        case ObjectKind::Force: return f(trees.find<ForceRecord>(id));
        case ObjectKind::Character: return f(trees.find<CharacterRecord>(id));
        case ObjectKind::Guild: return f(trees.find<GuildRecord>(id));
        case ObjectKind::Marketplace: return f(trees.find<MarketRecord>(id));
        case ObjectKind::Faction: break;
    }
    return f(trees.find<FactionRecord>(id));
}

inline bool object_exists(ObjectTrees& trees, ObjectKind kind, std::int16_t id) {
    return with_record(trees, kind, id, [](auto* r) { return r != nullptr; });
}

// The possessions handle of an object; nullopt when it does not exist or
// its kind has no possessions.
inline std::optional<TextHandle> possessions_of(ObjectTrees& trees, ObjectKind kind, std::int16_t id) {
    return with_record(trees, kind, id, [](auto* r) -> std::optional<TextHandle> {
        if constexpr (requires { r->possessions; }) {
            if (r) return TextHandle{r->possessions};
        }
        return std::nullopt;
    });
}

inline void set_possessions_of(ObjectTrees& trees, ObjectKind kind, std::int16_t id, TextHandle h) {
    with_record(trees, kind, id, [h](auto* r) {
        if constexpr (requires { r->possessions; }) {
            if (r) r->possessions = h;
        }
    });
}

// Stamps an object changed as the other side of a transfer with the edit
// date (no stamp when the program gives none).
inline void stamp_object(const EditorContext& ctx, ObjectKind kind, std::int16_t id) {
    const std::int32_t stamp = ctx.edit_stamp();
    if (stamp == 0) return;
    with_record(ctx.world.trees(), kind, id, [stamp](auto* r) {
        if (r) r->datestamp = stamp;
    });
}

}  // namespace kv
