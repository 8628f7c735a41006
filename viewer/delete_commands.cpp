/*
 * Runs the commands that delete an object and that renumber an item, from typed number to closing
 * key press. A deletion looks the object up, draws it through the view registered for its kind,
 * asks for a Y, and then lets ObjectDeletion do the work and pages the messages it returns. The
 * paging methods share line_, the next free row of the result window, counted from the window's
 * top row. Both commands end by asking for a full redraw, since they draw over the main screen.
 */
#include "viewer/delete_commands.h"

#include <cstdio>

#include "world/clean_delete.h"
#include "world/item_change.h"

namespace kv {

namespace {

constexpr std::string_view kPressAKey = "... press a key";
constexpr int kWindowWidth = DeleteCommands::kResultBox.x1 - DeleteCommands::kResultBox.x0 + 1;

}  // namespace

// An unknown letter returns false and leaves kind as it was, so callers must test the result
// before they use kind.
bool DeleteCommands::kind_of_letter(char letter, ObjectKind& kind) {
    switch (letter) {
        case 'F': kind = ObjectKind::Force; return true;
        case 'C': kind = ObjectKind::Character; return true;
        case 'M': kind = ObjectKind::Marketplace; return true;
        case 'G': kind = ObjectKind::Guild; return true;
        case 'A': kind = ObjectKind::Faction; return true;
        default: return false;
    }
}

void DeleteCommands::press_a_key_in_prompt(int row, int from_right) {
    ctx_.display.print_at(ctx_.display.layout().prompt_area.x1 - from_right, row, kPressAKey);
    ctx_.input.read_event();
}

void DeleteCommands::delete_object(char kind_letter) {
    ObjectKind kind{};
    if (!kind_of_letter(kind_letter, kind) || !ctx_.world.is_open()) return;
    Display& d = ctx_.display;
    const ScreenRect& pa = d.layout().prompt_area;
    d.fill_rect(pa, 3);
    d.set_text_mode(TextMode::Transparent);
    d.set_text_colours(1, 3);
    const std::string prompt = "Delete which " + std::string(kind_word(kind)) + "? ";
    std::int16_t id = 0;
    // The field code is the force code plus the kind's index, so the id field codes must stay
    // consecutive and in the order of kind_index.
    if (ctx_.fields.edit_field(pa.x0, pa.y0, prompt, id, 0, kMaxTypedId, field::kForceId + kind_index(kind)) ==
            FieldExit::Escaped ||
        id <= 0)
        return;
    ObjectNames& names = *ctx_.names;
    if (!ctx_.world.trees().tree_find(kind, id)) {
        // The key prompt starts at column x1 - 17. This room ends the message at x1 - 19, which
        // leaves one blank column between the two.
        const int room = pa.x1 - 17 - pa.x0 - 1;
        d.print_at(pa.x0, pa.y0 + 1, cut_text("Can't find " + names.Objname(id, false, kind_index(kind)) + ".", room));
        press_a_key_in_prompt(pa.y0 + 1, 17);
        return;
    }

    show_object(kind, id);
    const bool yes = confirm();
    // Asked for before the answer is looked at, because the object's view has covered the screen
    // whether or not it is deleted.
    ctx_.hooks.request_full_redraw();
    if (!yes) return;

    // The name is built before the deletion, while the object can still be looked up.
    const std::string what = names.Objname(id, false, kind_index(kind));
    ctx_.clip.clip_open(kResultBox);
    d.draw_framed_box(kResultBox, 3);
    d.set_text_mode(TextMode::Transparent);
    d.set_text_colours(1, 3);
    print_line(0, "Deleting " + what + "...");
    ObjectDeletion deletion(ctx_.world, names, rep_);
    const std::vector<std::string> messages = deletion.delete_object(kind, id);
    show_messages(messages);
    ctx_.clip.clip_close();
    ctx_.hooks.request_full_redraw();
}

// A kind without a registered view holds an empty std::function, which tests false; the question
// then comes without a drawing.
void DeleteCommands::show_object(ObjectKind kind, std::int16_t id) {
    if (const Show& show = shows_[static_cast<std::size_t>(kind_index(kind))]) show(id);
}

bool DeleteCommands::confirm() {
    Display& d = ctx_.display;
    ctx_.clip.clip_open(kConfirmBox);
    d.draw_framed_box(kConfirmBox, 3);
    d.set_text_mode(TextMode::Transparent);
    d.set_text_colours(1, 3);
    d.print_at(kConfirmBox.x0 + 2, kConfirmBox.y0, "Really delete (y/N)? ");
    // Only Y deletes: N, Enter, Esc and a click all keep the object.
    const std::int8_t k = ctx_.input.wait_key_in_set("YN\r\x1b");
    ctx_.clip.clip_close();
    return k == 'Y';
}

void DeleteCommands::print_line(int line, const std::string& text) {
    ctx_.display.print_at(kResultBox.x0, kResultBox.y0 + line, cut_text(text, kWindowWidth));
}

// Clears from the first message row down, so the "Deleting ..." line at the top stays on every
// page.
void DeleteCommands::page_break() {
    Display& d = ctx_.display;
    d.print_at(kResultBox.x0, kResultBox.y1, kPressAKey);
    ctx_.input.read_event();
    d.fill_cells(kResultBox.x0, kResultBox.x1, kResultBox.y0 + kFirstMessageLine, kResultBox.y1);
    line_ = kFirstMessageLine;
}

void DeleteCommands::show_messages(const std::vector<std::string>& messages) {
    line_ = kFirstMessageLine;
    for (const std::string& m : messages) {
        if (line_ >= kPageLine) page_break();
        print_line(line_++, m);
    }
    // "Done!" one row further down, and still inside the window.
    if (line_ + 1 > kPageLine) page_break();
    ++line_;
    print_line(line_, "Done!");
    ctx_.display.print_at(kResultBox.x1 - 19, kResultBox.y0 + line_, kPressAKey);
    ctx_.input.read_event();
}

void DeleteCommands::change_item_number() {
    if (!ctx_.world.is_open()) return;
    Display& d = ctx_.display;
    const ScreenRect& pa = d.layout().prompt_area;
    d.fill_rect(pa, 3);
    d.set_text_mode(TextMode::Transparent);
    d.set_text_colours(1, 3);
    // Both fields take 0 too, which ends the command.
    std::int16_t from = 0, to = 0;
    if (ctx_.fields.edit_field(pa.x0, pa.y0, "Old ID number: ", from, 0, kMaxTypedId, field::kShortValue) ==
            FieldExit::Escaped ||
        from <= 0)
        return;
    if (ctx_.fields.edit_field(pa.x0, pa.y0 + 1, "New ID number: ", to, 0, kMaxTypedId, field::kShortValue) ==
            FieldExit::Escaped ||
        to <= 0)
        return;
    d.fill_rect(pa, 3);
    d.set_text_mode(TextMode::Transparent);
    d.set_text_colours(1, 3);
    const std::string line = "Changing all #" + std::to_string(from) + " (" + ctx_.world.items().item_name(from) +
                             ") to #" + std::to_string(to) + "....";
    d.print_at(pa.x0, pa.y0, cut_text(line, pa.x1 - pa.x0 + 1));
    // The kv:: is needed: inside the class the plain name finds this member, which takes no
    // arguments.
    kv::change_item_number(ctx_.world, from, to);
    d.print_at(pa.x0, pa.y0 + 1, "Done!");
    press_a_key_in_prompt(pa.y0 + 1, 18);
    ctx_.hooks.request_full_redraw();
}

}  // namespace kv
