/*
 * Edits one object's possessions in a framed window, working on a copy that is stored when the
 * editor closes or a new transfer target is chosen. possession_editor loads the list and runs the
 * event loop, which turns keys and clicks into command letters or slot numbers according to the
 * mode. A transfer keeps a second list in dest_ beside list_, and each has a changed flag that
 * decides whether it is written. A free function draws a clickable count of a list.
 */
#include "viewer/possession_editor.h"

#include <algorithm>
#include <string>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "viewer/form.h"

namespace kv {

namespace {

constexpr std::int32_t kMaxAmount = 2000000000;
constexpr std::int16_t kMaxItem = 5000;
// Button i gets click id kAddId + i and, in the event loop, letter i of "AXCDR", so these three
// orders must change together.
constexpr const char* kButtons[] = {"Add", "Xfer", "Clear", "Delete", "Reset"};
// The window's text cells stay within these so that its frame fits.
constexpr int kLeftmost = 2, kRightmost = 77, kTopmost = 1, kBottommost = 23;
// Width of the box that asks for an amount and an item.
constexpr int kAskWidth = 48;

// An item without a name shows its number instead, as in "12 of item 431". Longer text would run
// into the second column, so it is cut.
std::string entry_text(const ItemList& items, const PossessionEntry& e) {
    const std::int32_t amount = e.amount;
    const std::int16_t item = e.item;
    const char* name = items.item_name(item);
    return cut_text(*name ? format_checked(" %4d %s", {amount, name}) : format_checked(" %4d of item %hd", {amount, item}),
                    PossessionEditor::kColumnWidth);
}

}  // namespace

// Puts the text colours and mode back for the caller. The click region is as wide as the label:
// "Possessions: 3" at column 10 covers columns 10 to 23.
ScreenRect possessions_indicator(Display& display, Input& input, const StringTable& strings, TextStore& text,
                                 TextHandle handle, int col, int row, int hot, std::int32_t click_id) {
    PossessionList list;
    const int n = read_possessions(text, handle, list);
    const std::string label =
        n == 0 ? std::string(strings.get_string(sid::kNoPossessions)) : "Possessions: " + std::to_string(n);
    const TextWindow saved = display.window();
    const TextMode mode = display.text_mode();
    display.print_highlighted(label, col, row, 6, saved.fg, hot);
    display.set_text_colours(saved.fg, saved.bg);
    display.set_text_mode(mode);
    const ScreenRect r = cells(kRectCells, col, col + static_cast<int>(label.size()) - 1, row, row);
    input.add_click_region(r, click_id);
    return r;
}

// Takes the rows inside the box, adds a second column if the slots need it, then more rows if two
// columns are still too few. A box from row 5 to 15 has 9 rows; 12 slots need (12 + 8) / 9 = 2
// columns, so the window is 64 wide and 11 high.
ScreenRect PossessionEditor::window_for(const ScreenRect& box, int slots) {
    slots = std::clamp(slots, 1, kPossessionSlots);
    int rows = std::max(1, box.y1 - box.y0 - 1);
    int cols = std::clamp((slots + rows - 1) / rows, 1, 2);
    rows = std::max(rows, (slots + cols - 1) / cols);
    // At most 21 rows, which with the prompt and button lines fill the 23 rows allowed and keep
    // the clamp of y0 valid.
    rows = std::min(rows, kBottommost - kTopmost - 1);
    const int height = rows + 2;
    const int width = kColumnWidth * cols;
    int y0 = std::clamp(static_cast<int>(box.y0), kTopmost, kBottommost - height + 1);
    int x0 = std::clamp(static_cast<int>(box.x0), kLeftmost, kRightmost - width + 1);
    return cells(kRectCells | kRectWide, x0, x0 + width - 1, y0, y0 + height - 1);
}

std::string PossessionEditor::kind_word(ObjectKind k) const {
    return k == ObjectKind::Marketplace ? std::string("market") : std::string(kv::kind_word(k));
}

// Slots run down the first column, then down the second, as in draw_entry. With 9 rows, a press at
// column 40, row 3 is slot 1 * 9 + 3 = 12. A miss gives -1.
int PossessionEditor::slot_at_press() const {
    int col = 0, row = 0;
    ctx_.input.click_cell(window_, col, row);
    if (col < 0 || row < 0 || row >= entry_rows()) return -1;
    const int slot = (col / kColumnWidth) * entry_rows() + row;
    return slot < slots_ ? slot : -1;
}

// Clears the full column width first, so a removed entry or the tail of a longer text disappears.
// The slot must be valid, as it indexes list_ unchecked.
void PossessionEditor::draw_entry(int slot) {
    const int rows = entry_rows();
    const int col = window_.x0 + kColumnWidth * (slot / rows);
    const int row = window_.y0 + slot % rows;
    ctx_.display.set_text_mode(TextMode::Opaque);
    ctx_.display.set_text_colours(1, 3);
    ctx_.display.fill_cells(col, col + kColumnWidth - 1, row, row);
    const PossessionEntry& e = list_[static_cast<std::size_t>(slot)];
    if (!slot_is_empty(e)) ctx_.display.print_at(col, row, entry_text(ctx_.world.items(), e));
}

void PossessionEditor::show_prompt(std::string_view text, bool centred) {
    show_window_prompt(ctx_.display, window_, prompt_row(), text, centred);
}

// Registers the click regions anew, with a list id that depends on mode_. So mode_ must be set
// before the call, and a prompt shown after it, because the frame is drawn over the prompt line.
void PossessionEditor::draw_window() {
    Display& d = ctx_.display;
    Input& in = ctx_.input;
    in.clear_click_regions();
    d.draw_framed_box(window_, 3);
    d.set_text_mode(TextMode::Opaque);
    d.set_text_colours(1, 3);
    for (int i = 0; i < slots_; ++i) draw_entry(i);
    if (possession_count(list_) == 0) d.print_at(window_.x0 + 1, window_.y0, ctx_.strings.get_string(sid::kNoPossessions));
    const int rows = entry_rows();
    const std::int32_t list_id = mode_ == Mode::Normal ? kEntryId : mode_ == Mode::Delete ? kDeleteEntryId : kMoveEntryId;
    in.add_click_region(cells(kRectCells, window_.x0, window_.x1, window_.y0, window_.y0 + rows - 1), list_id);
    in.add_click_region(cells(kRectCells, window_.x0, window_.x1, prompt_row(), prompt_row()), kPromptId);
    const int width = window_.x1 - window_.x0 + 1;
    for (int i = 0; i < 5; ++i) {
        const int centre = window_.x0 + width * (2 * i + 1) / 10;
        d.draw_button(kButtons[i], centre, window_.y1, 3, kAddId + i, 0, in);
    }
    d.set_text_mode(TextMode::Opaque);
    d.set_text_colours(1, 3);
}

// Asks for the amount, then the item, and marks the list changed only if the pair differs. A slot
// of -1, a miss from slot_at_press, is ignored.
void PossessionEditor::edit_slot(int slot) {
    if (slot < 0 || slot >= slots_) return;
    const PossessionEntry old = list_[static_cast<std::size_t>(slot)];
    const bool was_empty = slot_is_empty(old);
    // The capacity limits additions only.
    if (was_empty && possession_count(list_) >= capacity_) return;
    // The answers are asked in a box of their own on the prompt line, wide
    // enough for an item's name however narrow the window is.
    const int left = std::min(static_cast<int>(window_.x0), kRightmost - kAskWidth + 1);
    // left is at most 77 - 48 + 1 = 30, so a window starting at column 46 gets its box at columns
    // 30 to 77.
    const ScreenRect ask = cells(kRectCells | kRectWide, left, left + kAskWidth - 1, prompt_row(), prompt_row());
    open_dialog_box(ctx_.clip, ctx_.display, ask);
    std::int32_t amount = was_empty ? 0 : old.amount;
    ctx_.fields.edit_field(ask.x0, ask.y0, ctx_.strings.get_string(sid::kAmountPrompt), amount, 0, kMaxAmount,
                           field::kLongEdit);
    std::int16_t item = was_empty ? 0 : old.item;
    if (amount > 0) {
        ctx_.display.fill_cells(ask.x0, ask.x1, ask.y0, ask.y0);
        ctx_.fields.edit_field(ask.x0, ask.y0, ctx_.strings.get_string(sid::kItemPrompt), item, 0, kMaxItem,
                               field::kItemEdit);
    }
    ctx_.clip.clip_close();
    // Both values must be positive; otherwise the slot is emptied, so an edit never stores an
    // amount without an item.
    PossessionEntry now{};
    if (amount > 0 && item > 0) now = PossessionEntry{item, amount};
    if (now.item != old.item || now.amount != old.amount) {
        list_[static_cast<std::size_t>(slot)] = now;
        changed_ = true;
    }
    draw_window();
}

// Asks for entries in the empty slots from the first on, including gaps left by Delete. Leaving
// one empty ends the run, as does reaching the capacity.
void PossessionEditor::add_entries() {
    for (int i = 0; i < slots_; ++i) {
        if (!slot_is_empty(list_[static_cast<std::size_t>(i)])) continue;
        if (possession_count(list_) >= capacity_) break;
        edit_slot(i);
        if (slot_is_empty(list_[static_cast<std::size_t>(i)])) break;
    }
}

// Returns to the last stored lists, not those the editor opened with: choose_destination may
// already have written changes, which cannot be undone here. wrote_ stays set, so the caller still
// learns of that write.
void PossessionEditor::reset() {
    // Both sides go back to what is stored, so that nothing moved since is
    // left on both or on neither.
    read_possessions(ctx_.world.text(), possessions_of(ctx_.world.trees(), kind_, id_).value_or(kNoText), list_);
    changed_ = false;
    if (dest_) {
        read_possessions(ctx_.world.text(), possessions_of(ctx_.world.trees(), dest_->kind, dest_->id).value_or(kNoText),
                         dest_->list);
        dest_->changed = false;
    }
    mode_ = Mode::Normal;
    draw_window();
}

// Stores the handle that write_possessions returns in place of the old one. If the object is gone,
// nothing is written and changed_ stays set.
void PossessionEditor::write_back() {
    if (!changed_) return;
    ObjectTrees& trees = ctx_.world.trees();
    const std::optional<TextHandle> old = possessions_of(trees, kind_, id_);
    if (!old) return;
    set_possessions_of(trees, kind_, id_, write_possessions(ctx_.world.text(), list_, *old));
    changed_ = false;
    wrote_ = true;
}

// Also stamps the target, since the caller learns only that something was written, not to which
// object.
void PossessionEditor::write_destination() {
    if (!dest_ || !dest_->changed) return;
    ObjectTrees& trees = ctx_.world.trees();
    const std::optional<TextHandle> old = possessions_of(trees, dest_->kind, dest_->id);
    if (!old) return;
    set_possessions_of(trees, dest_->kind, dest_->id, write_possessions(ctx_.world.text(), dest_->list, *old));
    stamp_object(ctx_, dest_->kind, dest_->id);
    dest_->changed = false;
    wrote_ = true;
}

// Asks for kind and number, checks them, then looks at the target's room. Cancelling either
// question leaves both lists as they were; once the checks pass, pending changes are stored even
// if the target turns out to be full.
void PossessionEditor::choose_destination() {
    Display& d = ctx_.display;
    const int c = kDialog.x0, r = kDialog.y0;
    open_dialog_box(ctx_.clip, d, kDialog);
    d.print_at(c, r, "Transfer to (F)orce, (C)haracter,");
    d.print_at(c, r + 1, "            (G)uild, or (M)arket?");
    ObjectKind kind{};
    switch (ctx_.input.wait_key_in_set("FCGM\x1b\r")) {
        case 'F': kind = ObjectKind::Force; break;
        case 'C': kind = ObjectKind::Character; break;
        case 'G': kind = ObjectKind::Guild; break;
        case 'M': kind = ObjectKind::Marketplace; break;
        default: ctx_.clip.clip_close(); return;
    }
    const std::string word = kind_word(kind);
    std::int16_t id = 0;
    for (;;) {
        // Clears only the question line, so a refusal on the line below stays readable until the
        // next number is entered.
        d.fill_cells(kDialog.x0, kDialog.x1, kDialog.y0, kDialog.y0);
        id = 0;
        ctx_.fields.edit_field(c, r, format_checked("Which %s? ", {word}), id, 0, kMaxTypedId,
                             field::kForceId + kind_index(kind));
        if (id <= 0) {
            ctx_.clip.clip_close();
            return;
        }
        d.fill_cells(kDialog.x0, kDialog.x1, r + 1, kDialog.y1);
        if (!object_exists(ctx_.world.trees(), kind, id)) {
            d.print_at(c, r + 1, format_checked("The %s must be in the database.", {word}));
            continue;
        }
        // Source and target each have their own copy of a list, so on one object the later write
        // would replace the earlier.
        if (kind == kind_ && id == id_) {
            signal_error(ctx_.clip, rep_, format_checked("The %s is the one being edited.", {word}));
            continue;
        }
        break;
    }

    // The lists of an earlier destination are settled first.
    write_back();
    // Must run before dest_ is dropped: the source was just stored without the moved entries,
    // which would otherwise be lost from both objects.
    write_destination();
    dest_.reset();

    const std::optional<TextHandle> handle = possessions_of(ctx_.world.trees(), kind, id);
    const int room = possession_capacity(kind);
    if (!handle || room <= 0) {
        ctx_.clip.clip_close();
        signal_error(ctx_.clip, rep_, format_checked("A %s holds no possessions.", {word}));
        return;
    }
    Destination dest;
    dest.kind = kind;
    dest.id = id;
    const int held = read_possessions(ctx_.world.text(), *handle, dest.list);
    d.fill_cells(kDialog.x0, kDialog.x1, kDialog.y0, kDialog.y1);
    if (held >= room) {
        d.print_at(c, r, ctx_.strings.get_string(sid::kPossessionTargetFull));
        ctx_.input.read_event();
        ctx_.clip.clip_close();
        return;
    }
    const std::string name = object_name(ctx_, kind, id);
    dest_ = dest;
    // The whole list is offered only if it fits: with room for 10, a target holding 5 can take 4
    // entries but not 6. Any answer but yes leads to moving single entries.
    if (held + possession_count(list_) <= room) {
        d.print_at(c, r, format_checked(ctx_.strings.get_string(sid::kPossessionMoveAllQuestion), {name}));
        const std::int8_t k = ctx_.input.wait_key_in_set(ctx_.strings.get_string(sid::kNameItemKeys));
        if (k == upper_key(ctx_.strings.get_string(sid::kYesAnswer)[0])) {
            if (move_possessions(list_, dest_->list, room) > 0) {
                changed_ = true;
                dest_->changed = true;
            }
            ctx_.clip.clip_close();
            draw_window();
            return;
        }
    }
    ctx_.clip.clip_close();
    mode_ = Mode::Transfer;
    draw_window();
    show_prompt(format_checked(ctx_.strings.get_string(sid::kPossessionMovePrompt), {name}), true);
}

void PossessionEditor::command(char c) {
    switch (c) {
        case 'A': add_entries(); break;
        case 'X': choose_destination(); break;
        case 'C':
            list_ = {};
            changed_ = true;
            draw_window();
            break;
        case 'D':
            mode_ = Mode::Delete;
            draw_window();
            show_prompt(ctx_.strings.get_string(sid::kPossessionDeletePrompt), false);
            break;
        case 'R': reset(); break;
        default: break;
    }
}

// Clears the state of an earlier run, then loops until Esc or a click outside every region. Both
// ways out store the changes; Reset is what discards them.
bool PossessionEditor::possession_editor(ObjectKind kind, std::int16_t id, const ScreenRect& box) {
    if (kind_index(kind) < 0 || kind_index(kind) >= kObjectKinds) return false;
    if (possession_capacity(kind) == 0) {
        signal_error(ctx_.clip, rep_, "A faction holds no possessions.");
        return false;
    }
    const std::optional<TextHandle> handle = possessions_of(ctx_.world.trees(), kind, id);
    if (!handle) return false;
    kind_ = kind;
    id_ = id;
    capacity_ = possession_capacity(kind);
    changed_ = false;
    wrote_ = false;
    mode_ = Mode::Normal;
    dest_.reset();
    const int stored = read_possessions(ctx_.world.text(), *handle, list_);
    // With 12 entries stored and a capacity of 10, all 12 are shown and editable, but none can be
    // added until fewer than 10 remain.
    slots_ = std::max(capacity_, stored);
    window_ = window_for(box, slots_);

    const TextWindow saved = ctx_.display.window();
    const TextMode saved_mode = ctx_.display.text_mode();
    ctx_.clip.clip_open(window_);
    draw_window();
    for (;;) {
        const int k = ctx_.input.read_event();
        if (k == key::kLeftPress) {
            const std::int32_t region = ctx_.input.find_click_region();
            if (region == 0) break;
            // Here a click on the list acts on one entry and keeps the mode, and a click on the
            // prompt line returns to Normal. The buttons do nothing meanwhile.
            if (mode_ != Mode::Normal) {
                if (region == kPromptId) {
                    mode_ = Mode::Normal;
                    draw_window();
                } else if (region == kDeleteEntryId) {
                    const int slot = slot_at_press();
                    if (slot >= 0 && !slot_is_empty(list_[static_cast<std::size_t>(slot)])) {
                        // Leaves a gap, so the other entries keep their places for the next click.
                        list_[static_cast<std::size_t>(slot)] = PossessionEntry{};
                        changed_ = true;
                        draw_entry(slot);
                    }
                } else if (region == kMoveEntryId && dest_) {
                    const int slot = slot_at_press();
                    // A successful move marks both lists, as both must be written for the entry to
                    // end up in one place.
                    if (move_possession(list_, slot, dest_->list, possession_capacity(dest_->kind))) {
                        changed_ = true;
                        dest_->changed = true;
                        draw_entry(slot);
                    }
                }
                continue;
            }
            if (region == kEntryId) {
                edit_slot(slot_at_press());
            } else if (region >= kAddId && region <= kResetId) {
                command("AXCDR"[region - kAddId]);
            }
            continue;
        }
        if (k == key::kEsc) break;
        if (mode_ != Mode::Normal) continue;
        command(upper_key(k));
    }
    ctx_.clip.clip_close();
    ctx_.display.window() = saved;
    ctx_.display.set_text_mode(saved_mode);
    write_back();
    write_destination();
    return wrote_;
}

}  // namespace kv
