/*
 * Edits the troops, leaders and commander of a force, or the single guard unit of a guild or
 * marketplace, in a window with its own event loop. load copies the record into side_, the edit
 * methods change that copy and set changed_, and store writes it back when the window closes or a
 * transfer completes. A transfer loads a second Side, swaps units between the two copies and
 * stores both. Keys and buttons meet in command, while clicks on the displayed text go directly to
 * the edit methods. wrote_ notes that store ran and is the result the caller gets.
 */
#include "viewer/troop_editor.h"

#include <algorithm>
#include <string>
#include <utility>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "viewer/form.h"

namespace kv {

namespace {

// Shared upper bound for soldier counts, item numbers and character IDs.
constexpr int kMaxUnitNumber = 9999;
constexpr int kPrevArrow = 52, kNextArrow = 53, kArrowMaskOffset = 100;
// The order is fixed: entry i gets the click ID kXferId + i, and troop_editor turns that ID into
// the letter at the same place in "XECRLO". Guards show just the first four.
constexpr const char* kForceButtons[] = {"Xfer", "Edit", "Clear", "Reset", "Leaders", "Other"};

void edit_short(FieldEditor& f, int col, int row, std::string_view label, std::int16_t& v, int min, int max,
                int type) {
    f.edit_field(col, row, label, v, min, max, type);
}

}  // namespace

// Fills the copy from the record that s.kind and s.id name, so both must be set first. For a
// missing record or a kind without troops it returns false and leaves s as it was.
bool TroopEditor::load(Side& s) {
    ObjectTrees& trees = ctx_.world.trees();
    switch (s.kind) {
        case ObjectKind::Force:
            if (ForceRecord* f = trees.find<ForceRecord>(s.id)) {
                s.block = load_troop_block(ctx_.world.text(), f->troops);
                s.commander = f->commander;
                return true;
            }
            return false;
        case ObjectKind::Guild:
            if (GuildRecord* g = trees.find<GuildRecord>(s.id)) {
                s.guards = g->guards;
                return true;
            }
            return false;
        case ObjectKind::Marketplace:
            if (MarketRecord* m = trees.find<MarketRecord>(s.id)) {
                s.guards = m->guards;
                return true;
            }
            return false;
        default: return false;
    }
}

void TroopEditor::store(Side& s) {
    ObjectTrees& trees = ctx_.world.trees();
    switch (s.kind) {
        case ObjectKind::Force:
            if (ForceRecord* f = trees.find<ForceRecord>(s.id)) {
                // The block is stored under the old handle and the record takes the handle that
                // comes back, so a copy of the old one must not be relied on after this.
                f->troops = store_troop_block(ctx_.world.text(), f->troops, s.block);
                f->commander = s.commander;
            }
            break;
        case ObjectKind::Guild:
            if (GuildRecord* g = trees.find<GuildRecord>(s.id)) g->guards = s.guards;
            break;
        case ObjectKind::Marketplace:
            if (MarketRecord* m = trees.find<MarketRecord>(s.id)) m->guards = s.guards;
            break;
        default: break;
    }
    wrote_ = true;
}

// ---------------------------------------------------------------- drawing

void TroopEditor::show_prompt(std::string_view text, bool centred) {
    show_window_prompt(ctx_.display, window(), prompt_row(), text, centred);
}

void TroopEditor::draw_head() {
    Display& d = ctx_.display;
    Input& in = ctx_.input;
    const ScreenRect& w = kForceWindow;
    const int x0 = w.x0;
    d.set_text_mode(TextMode::Opaque);
    d.set_text_colours(1, 3);
    d.fill_cells(w.x0, w.x1, w.y0, w.y0 + 5);
    d.print_at(x0 + 1, w.y0, ctx_.strings.get_string(sid::kTroopTitle));
    // Entries 0 to 7 are the block's leaders in two columns of four, and entry 8 is the commander
    // below the first column. Entry 5, for example, goes to the second column, row 1 + 5 % 4 = 2
    // below the title. A leader of 0 means none and leaves the name blank, but the number still
    // gives the click region some text to cover.
    for (int i = 0; i < 9; ++i) {
        const std::int16_t leader = i < 8 ? std::int16_t{side_.block.leaders[i]} : side_.commander;
        const std::string name = leader != 0 ? object_name(ctx_, ObjectKind::Character, leader, true) : std::string();
        const int col = i < 4 || i == 8 ? x0 + 1 : x0 + kLeaderColumn2;
        const int row = i < 8 ? w.y0 + 1 + i % 4 : w.y0 + 5;
        const std::string text = cut_text(format_checked("%d - %s", {i + 1, name}), kLeaderColumn2 - 2);
        d.print_at(col, row, text);
        in.add_click_region(cells(kRectCells, col, col + static_cast<int>(text.size()) - 1, row, row),
                            kLeaderFirstId + i);
    }
    // Grades carry the numbers 6 to 8 on screen, and edit_other uses the same numbers in its
    // labels.
    for (int g = 0; g < 3; ++g) {
        const int grade = side_.block.troop_grades[g];
        const std::string text = cut_text(format_checked(ctx_.strings.get_string(sid::kTroopGradeFormat),
                                                    {g + 6, troop_grade_name(ctx_.strings, grade)}),
                                     static_cast<std::size_t>(w.x1 - (x0 + kGradeColumn) + 1));
        d.print_at(x0 + kGradeColumn, w.y0 + 1 + g, text);
        in.add_click_region(cells(kRectCells, x0 + kGradeColumn, w.x1, w.y0 + 1 + g, w.y0 + 1 + g), kGradeFirstId + g);
    }
    d.print_at(x0 + kGradeColumn, w.y0 + 4,
               format_checked(ctx_.strings.get_string(sid::kTroopReadyFormat), {int{side_.block.troop_percent}}));
    in.add_click_region(cells(kRectCells, x0 + kGradeColumn, w.x1, w.y0 + 4, w.y0 + 4), kPercentId);
}

// Redraws the heading and unit rows for the current page without touching the click regions, so it
// can follow each swap. The unit text starts one column in, which leaves the window's first column
// free for the star of the marked unit.
void TroopEditor::draw_units() {
    Display& d = ctx_.display;
    const ScreenRect& w = kForceWindow;
    d.set_text_mode(TextMode::Opaque);
    d.set_text_colours(1, 3);
    d.fill_cells(w.x0, w.x1, kUnitTop - 1, kUnitTop + 7);
    d.print_at(w.x0 + 1, kUnitTop - 1,
               ctx_.strings.get_string(page_ == 0 ? sid::kUnitHeadingLine1 : sid::kUnitHeadingLine2));
    const ItemList& items = ctx_.world.items();
    for (int i = 0; i < kTroopUnits; ++i) {
        const TroopUnit& u = side_.block.units[i];
        const std::string line = page_ == 0 ? unit_line_1(i + 1, u, true, items)
                                            : unit_line_2(i + 1, u, true, items, ctx_.strings, &rep_);
        if (i == marked_) d.print_at(w.x0, kUnitTop + i, "*");
        d.print_at(w.x0 + 1, kUnitTop + i, cut_text(line, w.x1 - w.x0));
    }
}

// Both halves of the unit are shown together, so page_ plays no part for guards. The text rows, 3
// and 6 below the top, must match the click regions that draw_window adds.
void TroopEditor::draw_guards() {
    Display& d = ctx_.display;
    const ScreenRect& w = kGuardsWindow;
    const ItemList& items = ctx_.world.items();
    const int width = w.x1 - w.x0;
    d.set_text_mode(TextMode::Opaque);
    d.set_text_colours(1, 3);
    d.fill_cells(w.x0, w.x1, w.y0, w.y0 + 6);
    d.print_at(w.x0 + 1, w.y0, ctx_.strings.get_string(sid::kTroopEditGuards));
    d.print_at(w.x0 + 1, w.y0 + 2, ctx_.strings.get_string(sid::kUnitHeadingLine1));
    d.print_at(w.x0 + 1, w.y0 + 3, cut_text(unit_line_1(1, side_.guards, true, items), width));
    d.print_at(w.x0 + 1, w.y0 + 5, ctx_.strings.get_string(sid::kUnitHeadingLine2));
    d.print_at(w.x0 + 1, w.y0 + 6, cut_text(unit_line_2(1, side_.guards, true, items, ctx_.strings, &rep_), width));
}

void TroopEditor::draw_window() {
    Display& d = ctx_.display;
    Input& in = ctx_.input;
    const ScreenRect& w = window();
    // Regions from an earlier drawing would otherwise still answer clicks, so they go before new
    // ones are added.
    in.clear_click_regions();
    d.draw_framed_box(w, 3);
    d.set_text_mode(TextMode::Opaque);
    d.set_text_colours(1, 3);
    const int width = w.x1 - w.x0 + 1;
    const int buttons = side_.is_force() ? 6 : 4;
    if (side_.is_force()) {
        draw_head();
        draw_units();
        for (int i = 0; i < kTroopUnits; ++i)
            in.add_click_region(cells(kRectCells, w.x0, w.x1, kUnitTop + i, kUnitTop + i), kUnitFirstId + i);
        // The page arrows in the unit box's bottom corners.
        const int y = 8 * (kUnitTop + 8) + 3;
        // The arrow is 31 pixels wide, so starting at 8 * x1 + 8 - 31 it ends at 8 * x1 + 7, the
        // last pixel column of the window.
        const int left = 8 * w.x0, right = 8 * w.x1 + 8 - 31;
        d.draw_masked_icon(kPrevArrow, kPrevArrow + kArrowMaskOffset, left, y);
        d.draw_masked_icon(kNextArrow, kNextArrow + kArrowMaskOffset, right, y);
        in.add_click_region(ScreenRect{0, static_cast<std::int16_t>(left), static_cast<std::int16_t>(left + 30),
                                       static_cast<std::int16_t>(y), static_cast<std::int16_t>(y + 10)},
                            kPrevPageId);
        in.add_click_region(ScreenRect{0, static_cast<std::int16_t>(right), static_cast<std::int16_t>(right + 30),
                                       static_cast<std::int16_t>(y), static_cast<std::int16_t>(y + 10)},
                            kNextPageId);
    } else {
        draw_guards();
        in.add_click_region(cells(kRectCells, w.x0, w.x1, w.y0 + 3, w.y0 + 3), kGuardsLine1Id);
        in.add_click_region(cells(kRectCells, w.x0, w.x1, w.y0 + 6, w.y0 + 6), kGuardsLine2Id);
    }
    in.add_click_region(cells(kRectCells, w.x0, w.x1, prompt_row(), prompt_row()), kPromptId);
    // Each button gets an equal share of the width and sits at the middle of it: with 72 columns
    // and 6 buttons the offsets are 6, 18, 30 and so on up to 66.
    for (int i = 0; i < buttons; ++i)
        d.draw_button(kForceButtons[i], w.x0 + width * (2 * i + 1) / (2 * buttons), w.y1, 3, kXferId + i, 0, in);
    d.set_text_mode(TextMode::Opaque);
    d.set_text_colours(1, 3);
}

// ---------------------------------------------------------------- editing

void TroopEditor::edit_unit_page(TroopUnit& u, int page, std::string_view title) {
    FieldEditor& f = ctx_.fields;
    const StringTable& s = ctx_.strings;
    // Answers go into u as they are given; there is no way to take back the whole page here, and
    // changed_ is set at the end even if every value stayed the same.
    open_dialog_box(ctx_.clip, ctx_.display, kFieldBox);
    const int c = kFieldBox.x0;
    int row = kFieldBox.y0;
    ctx_.display.print_at(c, row++, title);
    if (page == 0) {
        std::int16_t count = u.unit_count;
        edit_short(f, c, row++, s.get_string(sid::kUnitCountLabel), count, 0, kMaxUnitNumber, field::kShortEdit);
        u.unit_count = count;
        // A count of 0 ends the page early and leaves the kinds, ratings and leader as they were.
        if (count != 0) {
            for (int k = 0; k < 3; ++k) {
                std::int16_t v = u.unit_kind[k];
                // The label is found by adding k to the first string ID, so the IDs of such a
                // group must stay consecutive.
                edit_short(f, c, row++, s.get_string(sid::kUnitKindLabelFirst + k), v, 0, kMaxUnitNumber,
                           field::kItemEdit);
                u.unit_kind[k] = v;
            }
            for (int k = 0; k < 3; ++k) {
                std::int16_t v = u.unit_rating[k];
                edit_short(f, c, row++, s.get_string(sid::kUnitRatingLabelFirst + k), v, -200, 999,
                           field::kShortEdit);
                u.unit_rating[k] = v;
            }
            std::int16_t leader = u.unit_leader;
            edit_short(f, c, row++, s.get_string(sid::kUnitLeaderLabel), leader, 0, kMaxUnitNumber,
                       field::kCharacterId);
            u.unit_leader = leader;
        }
    } else {
        for (int k = 0; k < 4; ++k) {
            std::int16_t v = u.unit_gear[k];
            edit_short(f, c, row++, s.get_string(sid::kUnitGearLabelFirst + k), v, 0, kMaxUnitNumber,
                       field::kItemEdit);
            u.unit_gear[k] = v;
        }
        for (int k = 0; k < 6; ++k) {
            std::int16_t v = u.unit_values[k];
            edit_short(f, c, row++, s.get_string(sid::kUnitValueLabelFirst + k), v, -999, 999, field::kShortEdit);
            u.unit_values[k] = v;
        }
        for (int k = 0; k < 5; ++k) {
            std::uint8_t v = u.unit_levels[k];
            f.edit_field(c, row++, s.get_string(sid::kUnitLevelLabelFirst + k), v, 0, 255, field::kByteEdit);
            u.unit_levels[k] = v;
        }
    }
    ctx_.clip.clip_close();
    changed_ = true;
}

// Returns a unit index from 0 to 7, kTroopUnits for all units, or -1 when the user gives up. Key 3
// gives 2, A gives all, Enter and Esc give -1, and other keys are passed over.
int TroopEditor::ask_unit() {
    show_prompt(ctx_.strings.get_string(sid::kTroopWhichUnitPrompt));
    int chosen = -1;
    for (;;) {
        const int k = ctx_.input.read_event();
        if (k == key::kLeftPress) {
            const std::int32_t id = ctx_.input.find_click_region();
            if (id >= kUnitFirstId && id < kUnitFirstId + kTroopUnits) chosen = id - kUnitFirstId;
            // A click ends the question wherever it lands; outside the unit rows chosen is still
            // -1.
            break;
        }
        if (k >= '1' && k <= '8') {
            chosen = k - '1';
            break;
        }
        if (upper_key(k) == 'A') {
            chosen = kTroopUnits;  // every unit
            break;
        }
        if (k == key::kEsc || k == key::kEnter) break;
    }
    show_prompt("");
    return chosen;
}

// The argument means different things per side. For a force it is a unit index, with -1 to ask and
// kTroopUnits for all, and the page on display is the one edited. For guards it picks the page: 0
// the first, 1 the second, and -1 passes both tests and edits one after the other.
void TroopEditor::edit_units(int unit) {
    if (!side_.is_force()) {
        std::string title = ctx_.strings.get_string(sid::kTroopEditGuards);
        if (unit != 1) edit_unit_page(side_.guards, 0, title);
        if (unit != 0) edit_unit_page(side_.guards, 1, title);
        draw_guards();
        return;
    }
    if (unit < 0) unit = ask_unit();
    if (unit < 0) return;
    const int first = unit == kTroopUnits ? 0 : unit;
    const int last = unit == kTroopUnits ? kTroopUnits - 1 : unit;
    for (int i = first; i <= last; ++i) {
        TroopUnit u = side_.block.units[i];
        edit_unit_page(u, page_, format_checked(ctx_.strings.get_string(sid::kTroopEditUnitFormat), {i + 1}));
        side_.block.units[i] = u;
    }
    draw_units();
}

// Edits all nine entries when only is -1, otherwise that one. Skipped entries still advance the
// row, so a single field appears on the line it has in the full list. The commander is kept beside
// the block, not in it, hence the separate branch.
void TroopEditor::edit_leaders(int only) {
    FieldEditor& f = ctx_.fields;
    open_dialog_box(ctx_.clip, ctx_.display, kFieldBox);
    const int c = kFieldBox.x0;
    int row = kFieldBox.y0;
    ctx_.display.print_at(c, row++, ctx_.strings.get_string(sid::kTroopLeadersTitle));
    for (int i = 0; i < 9; ++i, ++row) {
        if (only >= 0 && i != only) continue;
        if (i < 8) {
            std::int16_t v = side_.block.leaders[i];
            f.edit_field(c, row, format_checked(ctx_.strings.get_string(sid::kTroopNumberedLabelFormat), {i + 1}), v,
                         0, kMaxUnitNumber, field::kCharacterId);
            side_.block.leaders[i] = v;
        } else {
            f.edit_field(c, row, ctx_.strings.get_string(sid::kTroopCommanderLabel), side_.commander, 0,
                         kMaxUnitNumber, field::kCharacterId);
        }
    }
    ctx_.clip.clip_close();
    changed_ = true;
    draw_head();
}

void TroopEditor::edit_other(int only) {
    FieldEditor& f = ctx_.fields;
    open_dialog_box(ctx_.clip, ctx_.display, kFieldBox);
    const int c = kFieldBox.x0;
    int row = kFieldBox.y0;
    ctx_.display.print_at(c, row++, ctx_.strings.get_string(sid::kTroopOtherTitle));
    for (int g = 0; g < 3; ++g, ++row) {
        if (only >= 0 && g != only) continue;
        // Shown and typed 1..14; a stored value out of range is shown as it
        // is and kept unless a new one is typed.
        const int stored = side_.block.troop_grades[g];
        // Stored grades count from 0: a stored 3 is shown as 4, and typing 5 stores 4. A stored 20
        // shows as 21, and leaving it there writes nothing.
        std::int16_t v = static_cast<std::int16_t>(stored + 1);
        f.edit_field(c, row, format_checked(ctx_.strings.get_string(sid::kTroopNumberedLabelFormat), {g + 6}), v, 1,
                     kTroopGrades, field::kShortEdit);
        if (v != stored + 1 && v >= 1 && v <= kTroopGrades) side_.block.troop_grades[g] = static_cast<std::uint8_t>(v - 1);
    }
    // Here only is 3 for the readiness percentage. The loop has moved past three rows in either
    // case, so the field's place does not depend on only.
    if (only < 0 || only == 3) {
        std::uint8_t p = side_.block.troop_percent;
        f.edit_field(c, row, ctx_.strings.get_string(sid::kTroopReadyLabel), p, 0, 100, field::kByteEdit);
        side_.block.troop_percent = p;
    }
    ctx_.clip.clip_close();
    changed_ = true;
    draw_head();
}

// Empties the working copy and leaves the record alone until the next store, so Reset can still
// bring the old troops back.
void TroopEditor::clear() {
    if (side_.is_force()) {
        side_.block = new_troop_block();
        side_.commander = 0;
    } else {
        side_.guards = TroopUnit{};
    }
    marked_ = -1;
    changed_ = true;
    draw_window();
}

// Goes back to the record as last stored, which is not always how it was when the editor opened: a
// completed transfer has already written its result.
void TroopEditor::reset() {
    load(side_);
    marked_ = -1;
    changed_ = false;
    draw_window();
}

// ---------------------------------------------------------------- transfers

std::optional<TroopEditor::Side> TroopEditor::choose_destination() {
    Display& d = ctx_.display;
    const int c = kDialog.x0, r = kDialog.y0;
    open_dialog_box(ctx_.clip, d, kDialog);
    d.print_at(c, r, "Transfer to (F)orce, (G)uild, or (M)arket?");
    Side dest;
    switch (ctx_.input.wait_key_in_set("FGM\r\x1b")) {
        case 'F': dest.kind = ObjectKind::Force; break;
        case 'G': dest.kind = ObjectKind::Guild; break;
        case 'M': dest.kind = ObjectKind::Marketplace; break;
        default: ctx_.clip.clip_close(); return std::nullopt;
    }
    const std::string word(kind_word(dest.kind));
    ObjectTrees& trees = ctx_.world.trees();
    // Repeats until an existing object is named or the user gives up. An empty answer leaves id at
    // 0, which cancels; answering N to the creation question asks for another ID.
    for (;;) {
        d.fill_cells(kDialog.x0, kDialog.x1, kDialog.y0, kDialog.y1);
        std::int16_t id = 0;
        // New objects are made only with the IDs a user may type.
        ctx_.fields.edit_field(c, r, format_checked(ctx_.strings.get_string(sid::kTransferWhichFormat), {word}), id, 0,
                               kMaxTypedId, field::kForceId + kind_index(dest.kind));
        if (id <= 0 || id > kMaxTypedId) {
            ctx_.clip.clip_close();
            return std::nullopt;
        }
        dest.id = id;
        if (object_exists(trees, dest.kind, id)) break;
        d.print_at(c, r + 1, ctx_.strings.get_string(sid::kTransferCreateQuestion));
        if (ctx_.input.wait_key_in_set("YN") != 'Y') continue;
        // The new object goes into the tree right away, before any unit moves, and stays there if
        // the transfer is then given up.
        switch (dest.kind) {
            case ObjectKind::Force: trees.insert<ForceRecord>(id, new_force()); break;
            case ObjectKind::Guild: trees.insert<GuildRecord>(id, new_guild()); break;
            default: trees.insert<MarketRecord>(id, new_marketplace()); break;
        }
        if (object_exists(trees, dest.kind, id)) break;
    }
    ctx_.clip.clip_close();

    if (dest.kind == ObjectKind::Force) {
        const ForceRecord* f = trees.find<ForceRecord>(dest.id);
        if (f == nullptr || !is_populated_type(f->force_type)) {
            signal_error(ctx_.clip, rep_, format_checked("%s holds no soldiers.", {object_name(ctx_, dest.kind, dest.id, true)}));
            return std::nullopt;
        }
    }
    // Two copies of one guard unit have nothing to exchange. A force may name itself, though, and
    // transfer then rearranges its own units.
    if (!side_.is_force() && dest.kind == side_.kind && dest.id == side_.id) {
        signal_error(ctx_.clip, rep_, "The guards cannot be exchanged with themselves.");
        return std::nullopt;
    }
    // Reads the stored record, so when a force names itself dest lacks the edits not yet stored in
    // side_; run_transfer_mode leaves dest alone in that case.
    load(dest);
    return dest;
}

// Moves the guards into the first empty unit of a force, taking the empty unit in return, or
// exchanges them with the other object's guards. A force without an empty unit is refused before
// anything changes.
void TroopEditor::transfer_guards(Side& dest) {
    if (dest.is_force()) {
        TroopUnit* empty = nullptr;
        for (TroopUnit& u : dest.block.units)
            if (unit_is_empty(u)) {
                empty = &u;
                break;
            }
        if (!empty) {
            signal_error(ctx_.clip, rep_,
                         format_checked("%s has no empty unit.", {object_name(ctx_, dest.kind, dest.id, true)}));
            return;
        }
        std::swap(*empty, side_.guards);
    } else {
        std::swap(dest.guards, side_.guards);
    }
    // Both sides are stored at once, so that a later Reset cannot leave the
    // unit on both.
    store(dest);
    stamp_object(ctx_, dest.kind, dest.id);
    store(side_);
    // store has just written the whole of side_, earlier edits included, so nothing is left to
    // save on closing.
    changed_ = false;
    draw_window();
}

// Swaps units on each pick until Esc, which ends the mode but undoes nothing. Within one force the
// first pick marks a unit and the second swaps with it; picking the marked unit again just clears
// the mark. Between forces, unit n changes places with unit n. With guards, each pick swaps
// against what they hold by then: picking 1 and then 2 puts the old guards in unit 1, old unit 1
// in unit 2, and old unit 2 in the guards.
void TroopEditor::run_transfer_mode(Side& dest, bool same) {
    const std::string prompt =
        same ? std::string(ctx_.strings.get_string(sid::kTroopSwapPrompt))
             : format_checked(ctx_.strings.get_string(sid::kTroopTransferFormat), {object_name(ctx_, dest.kind, dest.id)});
    show_prompt(prompt, true);
    marked_ = -1;
    bool moved = false;
    for (;;) {
        const int k = ctx_.input.read_event();
        int unit = -1;
        if (k == key::kEsc) break;
        if (k == key::kLeftPress) {
            const std::int32_t id = ctx_.input.find_click_region();
            if (id >= kUnitFirstId && id < kUnitFirstId + kTroopUnits) unit = id - kUnitFirstId;
        } else if (k >= '1' && k <= '8') {
            unit = k - '1';
        }
        if (unit < 0) continue;
        if (same) {
            if (marked_ < 0) {
                marked_ = unit;
            } else {
                if (marked_ != unit) std::swap(side_.block.units[marked_], side_.block.units[unit]);
                marked_ = -1;
                moved = true;
            }
        } else if (dest.is_force()) {
            std::swap(side_.block.units[unit], dest.block.units[unit]);
            moved = true;
        } else {
            std::swap(side_.block.units[unit], dest.guards);
            moved = true;
        }
        draw_units();
    }
    marked_ = -1;
    // Edits made before the transfer are stored too, even if no unit moved, because the load that
    // follows would throw them away.
    if (moved || changed_) {
        if (!same && moved) {
            store(dest);
            stamp_object(ctx_, dest.kind, dest.id);
        }
        store(side_);
        changed_ = false;
    }
    // The commander and the head may have changed with the stored block.
    load(side_);
    draw_window();
}

void TroopEditor::transfer() {
    std::optional<Side> dest = choose_destination();
    // Drawn again before the picking starts, which relies on the unit click regions set up there.
    draw_window();
    if (!dest) return;
    if (!side_.is_force()) {
        transfer_guards(*dest);
        return;
    }
    run_transfer_mode(*dest, dest->kind == side_.kind && dest->id == side_.id);
}

// Takes typed keys as well as the letters troop_editor derives from buttons. Leaders, Other, the
// page keys and the digits do nothing for guards.
void TroopEditor::command(int k) {
    const char c = upper_key(k);
    const bool force = side_.is_force();
    if (c == 'X') transfer();
    else if (c == 'E') edit_units(-1);
    else if (c == 'C') clear();
    else if (c == 'R') reset();
    else if (c == 'L' && force) edit_leaders(-1);
    else if (c == 'O' && force) edit_other(-1);
    else if ((k == key::kLeft || k == key::kRight) && force) {
        // With two pages, either direction leads to the other one: 0 becomes 1 and 1 becomes 0.
        page_ = 1 - page_;
        draw_units();
    } else if (k >= '1' && k <= '8' && force) {
        edit_units(k - '1');
    }
}

// Runs the editor on one object and returns whether anything was stored. A kind without troops or
// a missing record returns false before the screen is touched.
bool TroopEditor::troop_editor(ObjectKind kind, std::int16_t id) {
    if (kind != ObjectKind::Force && kind != ObjectKind::Guild && kind != ObjectKind::Marketplace) return false;
    side_ = Side{};
    side_.kind = kind;
    side_.id = id;
    if (!load(side_)) return false;
    page_ = 0;
    marked_ = -1;
    changed_ = false;
    wrote_ = false;

    const TextWindow saved = ctx_.display.window();
    const TextMode saved_mode = ctx_.display.text_mode();
    ctx_.clip.clip_open(window());
    draw_window();
    for (;;) {
        const int k = ctx_.input.read_event();
        if (k == key::kEsc) break;
        if (k != key::kLeftPress) {
            command(k);
            continue;
        }
        const std::int32_t region = ctx_.input.find_click_region();
        // A click outside all regions closes the editor just as Esc does.
        if (region == 0) break;
        if (region >= kXferId && region <= kOtherId) {
            command("XECRLO"[region - kXferId]);
        } else if (region >= kUnitFirstId && region < kUnitFirstId + kTroopUnits) {
            edit_units(region - kUnitFirstId);
        } else if (region >= kLeaderFirstId && region < kLeaderFirstId + 9) {
            edit_leaders(region - kLeaderFirstId);
        } else if (region >= kGradeFirstId && region <= kPercentId) {
            // Grades pass 0 to 2. The percentage must arrive as 3, so kPercentId has to follow
            // directly after the three grade IDs.
            edit_other(region - kGradeFirstId);
        } else if (region == kPrevPageId || region == kNextPageId) {
            page_ = 1 - page_;
            draw_units();
        } else if (region == kGuardsLine1Id || region == kGuardsLine2Id) {
            edit_units(region - kGuardsLine1Id);
        }
    }
    ctx_.clip.clip_close();
    ctx_.display.window() = saved;
    ctx_.display.set_text_mode(saved_mode);
    // Leaving saves: Esc does not discard edits, and Reset is the way to drop them before closing.
    if (changed_) store(side_);
    return wrote_;
}

}  // namespace kv
