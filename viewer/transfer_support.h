#pragma once
// What the possession and troop editors share: the program's parts they
// draw and ask with, records reached by kind and ID, and the error signal
// (a warning whose box is put back from under a save-under window, so the
// screen below stays as it was).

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
#include "viewer/objname.h"
#include "world/database.h"
#include "world/records.h"

namespace kv {

struct EditorTools {
    World& world;
    Display& display;
    Input& input;
    ClipWindows& clip;
    FieldEditor& fields;
    const StringTable& strings;
    Reporter& rep;
    ObjectNames& names;
};

inline void signal_error(EditorTools& t, std::string_view msg) {
    t.clip.clip_open(MessageBoxUi::kBox);
    t.rep.warning(msg);
    t.clip.clip_close();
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

}  // namespace kv
