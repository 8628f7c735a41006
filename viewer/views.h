#pragma once
// The views of the five object kinds, in one dispatch table: the menu's
// view commands and the main loop's pending view requests both open an
// object through it.
//
// A view command asks in the prompt area for an ID or a name pattern
// ("Force to view: "); 0 or Esc ends it. A missing object is offered as a
// new one ("New force (y/N)?"), made from the kind's template on Y; when
// it cannot be inserted no editor opens. The editor then runs once, or for
// forces and guilds again for as long as it returns 1 (its layout
// changed); afterwards the main loop redraws the screen in full.
//
// An editor plugs in with one line in Karvel::install_editors():
//     views.set_editor(ObjectKind::Faction, [this](std::int16_t id) { return faction.faction_editor(id, true); });
// A kind without an editor shows the "not built yet" notice instead.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "viewer/editor_frame.h"
#include "world/records.h"

namespace kv {

// The notice of a command that does not exist yet.
void show_not_built(ClipWindows& clip, Display& display, Input& input);

class Views {
public:
    // Runs the editor of an existing object; returns 1 when it must be run
    // again, 0 when it is finished.
    using Editor = std::function<int(std::int16_t id)>;

    struct Kind {
        std::string_view prompt;    // the view command's question
        std::string_view question;  // asked for a missing ID
        bool repeat;                // run again while the editor returns 1
    };
    static const Kind& kind_info(ObjectKind kind);

    explicit Views(const EditorContext& ctx) : ctx_(ctx) {}

    void set_editor(ObjectKind kind, Editor editor) { editors_[index(kind)] = std::move(editor); }
    bool has_editor(ObjectKind kind) const { return static_cast<bool>(editors_[index(kind)]); }

    // The menu's view command of a kind.
    void view_command(ObjectKind kind);
    // Opens the view of an existing object as the main loop does: runs its
    // editor (again while a force or guild editor asks for it), or shows
    // the not-built notice. A missing object opens nothing.
    void open(ObjectKind kind, std::int16_t id);

private:
    static std::size_t index(ObjectKind kind) { return static_cast<std::size_t>(kind_index(kind)); }

    const EditorContext& ctx_;
    std::array<Editor, kObjectKinds> editors_{};
};

}  // namespace kv
