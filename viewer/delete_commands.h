#pragma once
// The delete commands (force, character, marketplace, guild, faction) and
// the item number change of the main menu: their prompts, the object
// shown before the question, and the result window that pages the
// clean-up's messages. The rules themselves are world/clean_delete.h and
// world/item_change.h.
//
// Deleting: "Delete which force? " in the prompt area (0 or Esc ends); a
// missing object says "Can't find force #n." until a key; the object is
// drawn by its editor in display-only mode; "Really delete (y/N)? " takes
// only Y as yes (N, Enter, Esc and a click keep the object); then the
// result window shows "Deleting ...", every repair message (cut at the
// window's width, paged with "... press a key" when the window is full)
// and "Done!", until a key.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/reporter.h"
#include "viewer/editor_frame.h"
#include "world/records.h"

namespace kv {

class DeleteCommands {
public:
    // Draws an object in its editor's display-only mode.
    using Show = std::function<void(std::int16_t id)>;

    static constexpr ScreenRect kResultBox = cells(kRectCells | kRectWide, 4, 74, 3, 22);
    static constexpr ScreenRect kConfirmBox = cells(kRectCells | kRectWide, 28, 52, 11, 11);
    // Message rows of the result window: from its top row plus 2 until the
    // row before its last, where "... press a key" pages.
    static constexpr int kFirstMessageLine = 2;
    static constexpr int kPageLine = kResultBox.y1 - kResultBox.y0;

    DeleteCommands(EditorContext ctx, Reporter& rep) : ctx_(std::move(ctx)), rep_(rep) {}

    // The display-only view of a kind.
    void set_show(ObjectKind kind, Show show) { shows_[static_cast<std::size_t>(kind_index(kind))] = std::move(show); }

    // The delete command of a kind letter: F force, C character, M
    // marketplace, G guild, A faction.
    void delete_object(char kind_letter);
    // The item number change command.
    void change_item_number();

    // The kind of a delete command's letter; false for another letter.
    static bool kind_of_letter(char letter, ObjectKind& kind);

private:
    void show_object(ObjectKind kind, std::int16_t id);
    bool confirm();
    // Writes the messages into the open result window, paging as needed,
    // then "Done!" and waits for a key.
    void show_messages(const std::vector<std::string>& messages);
    void page_break();
    void print_line(int line, const std::string& text);
    void press_a_key_in_prompt(int row, int from_right);

    EditorContext ctx_;
    Reporter& rep_;
    std::array<Show, kObjectKinds> shows_{};
    int line_ = kFirstMessageLine;
};

}  // namespace kv
