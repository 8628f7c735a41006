#pragma once
// The possession editor that the object editors open on a force,
// character, guild or marketplace: the list in a window, one entry per
// row, with Add, Xfer (transfer to another object), Clear, Delete and
// Reset; and the possessions indicator those editors show.

#include <cstdint>

#include "ui/screen_rect.h"
#include "viewer/transfer_support.h"
#include "world/possessions.h"

namespace kv {

// Draws the possessions indicator, one row at (col, row): "Possessions: n"
// with the number of entries, or string 23 when the list is empty, with
// the letter at `hot` highlighted (-1 for none), in the current text
// colours; registers a click region `click_id` over it. Returns its
// rectangle (text cells).
ScreenRect possessions_indicator(Display& display, Input& input, const StringTable& strings, TextStore& text,
                                 TextHandle handle, int col, int row, int hot, std::int32_t click_id);

class PossessionEditor {
public:
    enum : std::int32_t {
        kEntryId = 1,
        kAddId = 2,
        kXferId = 3,
        kClearId = 4,
        kDeleteId = 5,
        kResetId = 6,
        kPromptId = 7,
        kDeleteEntryId = 8,
        kMoveEntryId = 9,
    };
    static constexpr int kColumnWidth = 32;
    // The destination dialog, wide enough for an object field after its
    // prompt.
    static constexpr ScreenRect kDialog = cells(kRectCells | kRectWide, 10, 69, 10, 12);

    PossessionEditor(EditorContext ctx, Reporter& rep) : ctx_(ctx), rep_(rep) {}

    // Edits the possessions of object `id` of `kind` in a window placed at
    // `box`. The caller stamps the edited object; a destination whose list
    // a transfer changed is stamped here. Refuses a faction (it holds no possessions) with the error
    // signal and does nothing for a missing object. Lists are written back
    // on leaving when they were changed; returns true when any list was
    // written.
    bool possession_editor(ObjectKind kind, std::int16_t id, const ScreenRect& box);

    // The window for `slots` slots placed from `box`: as many rows as the box
    // has less two (the prompt line and the buttons), in as many columns of
    // 32 characters as the slots need, kept on the screen.
    static ScreenRect window_for(const ScreenRect& box, int slots);

private:
    enum class Mode { Normal, Delete, Transfer };

    struct Destination {
        ObjectKind kind = ObjectKind::Force;
        std::int16_t id = 0;
        PossessionList list{};
        bool changed = false;
    };

    void draw_window();
    void draw_entry(int slot);
    void show_prompt(std::string_view text, bool centred);
    int slot_at_press() const;
    int entry_rows() const { return window_.y1 - window_.y0 - 1; }
    int prompt_row() const { return window_.y1 - 1; }
    // A, X, C, D or R, from a key or a button.
    void command(char c);
    void edit_slot(int slot);
    void add_entries();
    void reset();
    void choose_destination();
    void write_back();
    void write_destination();
    std::string kind_word(ObjectKind k) const;

    EditorContext ctx_;
    Reporter& rep_;
    ObjectKind kind_ = ObjectKind::Force;
    std::int16_t id_ = 0;
    int capacity_ = 0;
    int slots_ = 0;  // slots shown: the capacity, or more when more are stored
    ScreenRect window_{};
    PossessionList list_{};
    bool changed_ = false;
    bool wrote_ = false;
    Mode mode_ = Mode::Normal;
    std::optional<Destination> dest_;
};

}  // namespace kv
