/*
 * Shows one guild record as a full-screen form and changes it through dialogs opened by keys or
 * clicks. Opening loads the record, picks one of two zone tables by whether the guild type
 * teaches, counts the member characters and then either draws once or runs the event loop. The
 * zone tables tie keys and boxes to a draw and an edit method, so an edit typically stamps the
 * record, asks for values, stores them and redraws its own zone. A type change that adds or
 * removes the teaching panel ends the loop with a request to open the form again, since the table
 * is chosen only at opening.
 */
#include "viewer/guild_editor.h"

#include <array>
#include <string>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "viewer/comments.h"
#include "viewer/editor_zones.h"
#include "viewer/date_dialogs.h"
#include "viewer/possession_editor.h"
#include "viewer/troop_editor.h"
#include "viewer/view_other.h"
#include "world/datestamp.h"
#include "world/teaching.h"

namespace kv {

namespace {

constexpr int kSkills = sid::kSkillLast - sid::kSkillFirst + 1;  // 0-28


// Packs the arguments into a list of FmtArg values for the checked formatter. Callers widen record
// fields with int{...} so that the argument is a plain int for %d.
template <class... A>
std::string fmt(std::string_view f, const A&... args) {
    return format_checked(f, {FmtArg(args)...});
}

}  // namespace

// ---------------------------------------------------------------- texts

std::string GuildEditor::type_text(const StringTable& strings, int type) {
    // A record can hold type -1 for no type, so a number outside the table gives an empty text
    // instead of reading an unrelated string.
    if (type < 0 || type >= kGuildTypes) return {};
    return std::string(strings.get_string(sid::kGuildTypeFirst + type));
}

std::string GuildEditor::skill_text(const StringTable& strings, int skill) {
    // An unused teaching slot holds -1, which must not reach the string table as an offset.
    if (skill < 0 || skill >= kSkills) return {};
    return std::string(strings.get_string(sid::kSkillFirst + skill));
}

// Skills fill the left column first and go on in the right one; a spell
// guild's spells stand in the right column on the rows of their slots.
std::array<std::string, 6> GuildEditor::teaching_entries(const GuildRecord& g, const StringTable& strings) {
    // Cells 0-2 are the left column and 3-5 the right one, so a fourth skill lands in cell 3, the
    // top of the right column. Cells without an entry stay empty and draw as blanks.
    std::array<std::string, 6> cell{};
    const int type = g.guild_type;
    if (!guild_teaches(type)) return cell;
    const int slots = skill_slots(type);
    int n = 0;
    for (int s = 0; s < slots; ++s) {
        const int skill = g.teaches[s];
        // The first -1 ends the skills; a skill stored after such a gap is not listed.
        if (skill == -1) break;
        cell[static_cast<std::size_t>(n++)] =
            "Learn " + skill_text(strings, skill) + fmt(" for %d cr.", int{g.prices[s]});
    }
    if (type == kSpellGuildType) {
        for (int s = kFirstSpellSlot; s < 6; ++s) {
            const int spell = g.teaches[s];
            // The slot number is the cell number here, unlike the counter used for skills. A spell
            // in slot 4 stays on the middle row of the right column even when slot 3 is empty.
            if (spell > 0)
                cell[static_cast<std::size_t>(s)] = fmt("Learn spell %d for %d cr.", spell, int{g.prices[s]});
        }
    }
    return cell;
}

// ---------------------------------------------------------------- zones

const FrameDef<GuildEditor>& GuildEditor::frame_def(bool teaching) {
    // Builds both tables from one list, so they can differ only in the comments box and in the
    // condition on the teaching zone. A zone added here appears in both and the array size must
    // grow with it.
    constexpr auto make = [](const ScreenRect& comments, bool with_teaching) {
        return std::array<Zone<G>, 14>{{
            // id             box            keys title draw                edit
            {kTitleId, kTitleBox, "N", "", &G::draw_title, &G::edit_name},
            {kDateId, kDateBox, "Z", "", &G::draw_date, &G::edit_date},
            {kViewId, {}, "V", "", nullptr, &G::view_other, &G::interactive, {"View", 38, 2, 0}},
            {kMoveToId, {}, "M", "", nullptr, &G::move_to, &G::interactive, {"MoveTo", 46, 2, 0}},
            {kTypeId, kTypeBox, "T", "", &G::draw_type, &G::change_type},
            {kLocationId, kLocationBox, "L", "", &G::draw_location, &G::edit_location},
            {kOwnerId, kOwnerBox, "O", "", &G::draw_owner, &G::edit_owner},
            {kStrengthId, kStrengthBox, "S", "", &G::draw_strength, &G::edit_strength},
            {kFeeId, kFeeBox, "E", "", &G::draw_fee, &G::edit_fee},
            {kGuardsId, kGuardsBox, "G", "", &G::draw_guards, &G::edit_guards},
            // Without the teaching panel the zone is never shown and K is
            // not accepted.
            {kTeachingId, kTeachingBox, "K", "", &G::draw_teaching, &G::edit_prices,
             with_teaching ? nullptr : &G::never},
            {kCommentsId, comments, "C", "", &G::draw_comments, &G::edit_comments},
            {kCharsId, {}, "H", "", &G::draw_chars, &G::show_members, &G::has_chars,
             {"Chars", kCharsCentre, kButtonRow, 1}},
            {kPossessionsId, {}, "P", "", &G::draw_possessions, &G::edit_possessions},
        }};
    };
    // Static storage keeps the returned reference valid after the call and gives each table one
    // fixed address, which comments_box() relies on to tell which is in use.
    static constexpr auto kTeaching = make(kCommentsTeaching, true);
    static constexpr auto kPlain = make(kCommentsPlain, false);
    static constexpr FrameDef<G> kTeachingDef{kTeaching};
    static constexpr FrameDef<G> kPlainDef{kPlain};
    return teaching ? kTeachingDef : kPlainDef;
}

const ScreenRect& GuildEditor::comments_box() const {
    // Asks which table is in use, not what the record's type is now. After change_type has stored
    // a new type the form still has its old panels until it is opened again, and the comments must
    // match those. def_ has to be set before anything is drawn.
    return def_ == &frame_def(true) ? kCommentsTeaching : kCommentsPlain;
}

// ---------------------------------------------------------------- drawing

void GuildEditor::draw_type() {
    Display& d = ctx_.display;
    clear_panel(d, kTypeBox);
    const int type = rec().guild_type;
    std::string text = "Type: ";
    // With no type only the label is shown.
    if (type != -1) {
        text += type_text(ctx_.strings, type);
        if (type == kTempleGuildType) {
            // For a temple this price slot holds an item number, not a price; an item without a
            // name leaves just the type's text.
            const std::string religion = ctx_.world.items().item_name(rec().prices[kReligionSlot]);
            if (!religion.empty()) text += " of " + religion;
        }
    }
    d.print_highlighted(cut_text(text, width_of(kTypeBox)), kTypeBox.x0, kTypeBox.y0, kHotColour, 1, 0);
    d.set_text_colours(1, kFormInk);
}

void GuildEditor::draw_location() {
    Display& d = ctx_.display;
    const ScreenRect& b = kLocationBox;
    // The panel's edge runs through its first row, broken by the label
    // standing in it: an edge above that row would cross the datestamp
    // on the row above.
    clear_panel(d, cells(kRectCells, b.x0, b.x1, b.y0 + 1, b.y1));
    const int w = width_of(b);
    auto centred = [&](int row, const std::string& text) {
        // Cutting first keeps the offset from going negative. In a panel 21 wide, "unknown" has 7
        // letters and starts (21 - 7) / 2 = 7 columns in.
        const std::string t = cut_text(text, w);
        d.print_at(b.x0 + (w - static_cast<int>(t.size())) / 2, row, t);
    };
    const std::string label = "Location";
    const int label_col = b.x0 + (w - static_cast<int>(label.size())) / 2;
    clear_label(d, cells(kRectCells, label_col, label_col + static_cast<int>(label.size()) - 1, b.y0, b.y0));
    d.print_highlighted(label, label_col, b.y0, kHotColour, 1, 0);
    d.set_text_colours(1, kFormInk);
    const std::int16_t force = rec().in_force;
    // A containing force that does not exist is kept but shows as unknown.
    if (force == 0 || !ctx_.world.trees().find<ForceRecord>(force)) {
        centred(b.y0 + 1, "unknown");
        return;
    }
    // Without a name source the row reads just "in ".
    const std::string name = ctx_.names ? ctx_.names->Objname(force, false, kind_index(ObjectKind::Force)) : "";
    centred(b.y0 + 1, "in " + name);
    // Map points count from 0 and are shown from 1, so x 0, y 4 reads "1 , 5". When no point is
    // found the row stays blank.
    if (const std::optional<MapPoint> p = Objxy(ctx_.world, rec()))
        centred(b.y0 + 2, std::to_string(p->x + 1) + " , " + std::to_string(p->y + 1));
}

void GuildEditor::draw_strength() {
    Display& d = ctx_.display;
    const ScreenRect& b = kStrengthBox;
    clear_panel(d, b);
    std::string text = "Strength: ";
    // Zero or less leaves the value blank after the label; the AA level below follows the same
    // rule.
    if (rec().strength > 0) text += std::to_string(rec().strength);
    d.print_highlighted(text, b.x0, b.y0, kHotColour, 1, 0);
    d.set_text_colours(1, kFormInk);
    // The AA level shares this panel, so redrawing the strength zone refreshes both values and
    // also removes the AA text when the guild stops being a spell guild.
    if (rec().guild_type == kSpellGuildType) {
        std::string aa = "AA level: ";
        if (rec().aa_level > 0) aa += std::to_string(rec().aa_level);
        d.print_at(b.x0 + kAaColumn, b.y0, cut_text(aa, width_of(b) - kAaColumn));
    }
}

void GuildEditor::draw_fee() {
    Display& d = ctx_.display;
    clear_label(d, kFeeBox);
    const std::string text = "Entry Fee: " + fmt("%d crowns", int{rec().entry_fee});
    d.print_highlighted(cut_text(text, width_of(kFeeBox)), kFeeBox.x0, kFeeBox.y0, kHotColour, 1, 0);
    d.set_text_colours(1, kFormInk);
}

void GuildEditor::draw_teaching() {
    Display& d = ctx_.display;
    const ScreenRect& b = kTeachingBox;
    clear_panel(d, b);
    const std::array<std::string, 6> cell = teaching_entries(rec(), ctx_.strings);
    for (int i = 0; i < 6; ++i) {
        const int col = i < 3 ? 0 : kTeachingColumn2;
        // The left column gives up one position so that a long entry cannot touch the right
        // column. Entry 4, for example, goes to the right column on row 4 % 3 = 1.
        const int room = i < 3 ? kTeachingColumn2 - 1 : width_of(b) - kTeachingColumn2;
        d.print_at(b.x0 + col, b.y0 + i % 3, cut_text(cell[static_cast<std::size_t>(i)], room));
    }
}

void GuildEditor::draw_comments() {
    draw_comments_zone(ctx_, comments_box(), rec());
}

void GuildEditor::draw_chars() {
    Display& d = ctx_.display;
    form_text(d);
    // The count is the one taken when the form was opened. Two places are reserved, so 7 prints as
    // " 7" and stays aligned with two-digit counts.
    d.print_at(kCharsCentre - 7, kButtonRow, fmt("%2d", chars_));
}

void GuildEditor::draw_possessions() {
    Display& d = ctx_.display;
    // The whole strip is wiped first so that nothing of the earlier indicator is left when
    // possessions change. The zone has no box in the table, so the position is given here.
    clear_label(d, cells(kRectCells, kPossessionsCol, 75, kButtonRow, kButtonRow));
    possessions_indicator(d, ctx_.input, ctx_.strings, ctx_.world.text(), rec().possessions, kPossessionsCol,
                          kButtonRow, 0, kPossessionsId);
    // Puts back the form's transparent text colours for whatever is drawn next.
    form_text(d);
}

// ---------------------------------------------------------------- commands

std::optional<int> GuildEditor::choose_type() {
    const ScreenRect& w = kTypeWindow;
    Display& d = ctx_.display;
    open_dialog_box(ctx_.clip, d, w);
    // The form's own regions must go first, or a click beside the entries could match a zone
    // underneath the window.
    ctx_.input.clear_click_regions();
    for (int i = 0; i < kGuildTypes; ++i) {
        const int row = w.y0 + i;
        const std::string entry = std::string(1, static_cast<char>('A' + i)) + " - " + type_text(ctx_.strings, i);
        d.print_at(w.x0 + 1, row, cut_text(entry, width_of(w) - 1));
        // Only the rows of entries take clicks.
        ctx_.input.add_click_region(cells(kRectCells, w.x0, w.x1, row, row), kTypeRowFirstId + i);
    }
    std::optional<int> chosen;
    // One event decides: a letter or row of the list chooses, anything else closes the window with
    // no choice. Both ways give the same number, so C and a click on the third row each yield 2.
    const int k = ctx_.input.read_event();
    if (k == key::kLeftPress) {
        const std::int32_t id = ctx_.input.find_click_region();
        if (id >= kTypeRowFirstId && id < kTypeRowFirstId + kGuildTypes) chosen = id - kTypeRowFirstId;
    } else {
        const char c = upper_key(k);
        if (c >= 'A' && c < 'A' + kGuildTypes) chosen = c - 'A';
    }
    ctx_.clip.clip_close();
    return chosen;
}

// A temple keeps its religion in price slot 1.
void GuildEditor::ask_religion(bool as_item) {
    // With as_item the present religion is offered for editing as an item. Without it the question
    // starts from 0, because after a type change the slot does not hold a religion chosen for this
    // guild.
    const ScreenRect& w = kReligionDialog;
    std::int16_t religion = as_item ? rec().prices[kReligionSlot] : std::int16_t{0};
    open_dialog_box(ctx_.clip, ctx_.display, w);
    ctx_.fields.edit_field(w.x0, w.y0, "of religion: ", religion, 0, kMaxTypedId,
                           as_item ? field::kItemEdit : field::kShortValue);
    ctx_.clip.clip_close();
    rec().prices[kReligionSlot] = religion;
}

FrameResult GuildEditor::change_type(const ZoneEvent&) {
    const std::optional<int> chosen = choose_type();
    if (!chosen) return FrameResult::Stay;
    const int old_type = rec().guild_type;
    const int type = *chosen;
    if (type == old_type) {
        // Choosing the present type again matters only for a temple, where it is the way to change
        // the religion. For other types the record is left untouched, without a stamp.
        if (type == kTempleGuildType) {
            stamp();
            ask_religion(true);
            frame().redraw(kTypeId);
        }
        return FrameResult::Stay;
    }
    stamp();
    rec().guild_type = static_cast<std::int8_t>(type);
    // The teaching slots are reset before the religion is asked for, because the religion is
    // stored in one of the price slots and a later reset could overwrite it.
    reset_teaching(rec(), type);
    if (type == kTempleGuildType) ask_religion(false);
    // The panels differ between teaching and other guilds, so redrawing single zones is not
    // enough. Reopen makes guild_editor return 1, and the next opening picks the other table.
    if (guild_teaches(old_type) != guild_teaches(type)) return FrameResult::Reopen;
    // The AA level is shown for a spell guild only.
    frame().redraw(kTypeId);
    frame().redraw(kStrengthId);
    if (guild_teaches(type)) frame().redraw(kTeachingId);
    return FrameResult::Stay;
}

FrameResult GuildEditor::edit_strength(const ZoneEvent&) {
    stamp();
    const ScreenRect& w = kStrengthDialog;
    // Both values are edited in copies and stored after the dialog closes. For a guild without the
    // AA question, aa goes back as it was read.
    std::int16_t strength = rec().strength, aa = rec().aa_level;
    open_dialog_box(ctx_.clip, ctx_.display, w);
    ctx_.fields.edit_field(w.x0, w.y0, "Guild strength: ", strength, 0, 1000, field::kShortEdit);
    if (rec().guild_type == kSpellGuildType)
        ctx_.fields.edit_field(w.x0, w.y0 + 1, "AA research level: ", aa, 0, 1000, field::kShortEdit);
    ctx_.clip.clip_close();
    rec().strength = strength;
    rec().aa_level = aa;
    frame().redraw(kStrengthId);
    return FrameResult::Stay;
}

FrameResult GuildEditor::edit_fee(const ZoneEvent&) {
    stamp();
    const ScreenRect& w = kFeeDialog;
    std::int16_t fee = rec().entry_fee;
    open_dialog_box(ctx_.clip, ctx_.display, w);
    // The upper limit of 32000 stays within the signed 16-bit fee.
    ctx_.fields.edit_field(w.x0, w.y0, "Entry fee: ", fee, 0, 32000, field::kShortEdit);
    ctx_.clip.clip_close();
    rec().entry_fee = fee;
    frame().redraw(kFeeId);
    return FrameResult::Stay;
}

// The prices of the slots the type's table teaches, then for a spell guild
// up to three spells with their prices; a spell of 0 ends them and clears
// the spell slots after it.
FrameResult GuildEditor::edit_prices(const ZoneEvent&) {
    stamp();
    const ScreenRect& w = kPricesDialog;
    Display& d = ctx_.display;
    const int type = rec().guild_type;
    const TeachingRow row = teaching_of(type);
    open_dialog_box(ctx_.clip, d, w);
    int r = w.y0;
    for (int s = 0; s < kTeachingSlots; ++s) {
        // A zero in the type's table marks a slot it does not teach. Such a slot is skipped with
        // its price unchanged and takes no dialog row, since r advances only for questions asked.
        if (row[static_cast<std::size_t>(s)] == 0) continue;
        std::int16_t price = rec().prices[s];
        const std::string label = "Price to learn " + skill_text(ctx_.strings, rec().teaches[s]) + ": ";
        // The label is cut 8 columns short of the window to leave room for the number typed after
        // it.
        ctx_.fields.edit_field(w.x0 + 1, r++, cut_text(label, width_of(w) - 8), price, 0, 50000, field::kShortEdit);
        rec().prices[s] = price;
    }
    if (type == kSpellGuildType) {
        // The spell questions reuse the same window, so the skill prices are wiped and the rows
        // start again from the top.
        d.fill_cells(w.x0, w.x1, w.y0, w.y1);
        r = w.y0;
        // Declared outside the loop because the clearing loop below goes on from the slot where
        // the questions stopped.
        int s = kFirstSpellSlot;
        for (; s < 6; ++s) {
            std::int16_t spell = rec().teaches[s] > 0 ? rec().teaches[s] : std::int16_t{0};
            ctx_.fields.edit_field(w.x0 + 1, r, "Learn spell: ", spell, 0, 50000, field::kShortEdit);
            // Leaves before storing anything, so this slot is cleared along with the later ones.
            // If the first spell is 12 and the second answer is 0, the first slot keeps 12 and its
            // price and the remaining slots become 0. When all slots are filled there is nothing
            // to clear.
            if (spell <= 0) break;
            std::int16_t price = rec().prices[s];
            ctx_.fields.edit_field(w.x0 + 1, r + 1, "For: ", price, 0, 50000, field::kShortEdit);
            rec().teaches[s] = spell;
            rec().prices[s] = price;
            // A spell takes two rows, one for its number and one for its price.
            r += 2;
        }
        for (; s < 6; ++s) {
            rec().teaches[s] = 0;
            rec().prices[s] = 0;
        }
    }
    ctx_.clip.clip_close();
    frame().redraw(kTeachingId);
    return FrameResult::Stay;
}

// A click on a line of the list leaves a view request: the editor ends and
// the main loop opens that character.
FrameResult GuildEditor::show_members(const ZoneEvent&) {
    return MemberLists(ctx_).show_members(id_, ObjectKind::Guild, ObjectKind::Character) ? FrameResult::Close
                                                                                         : FrameResult::Stay;
}

// ---------------------------------------------------------------- opening

int GuildEditor::guild_editor(std::int16_t id, bool interactive) {
    // The id must be set before refresh(), and record_ is tested before anything is drawn or
    // dereferenced, so a guild that is not there returns 0 with the screen untouched.
    id_ = id;
    refresh();
    if (!record_) return 0;
    interactive_ = interactive;
    open_owned_object(ctx_, id_, rec());
    // Table and member count must both be ready before drawing: frame() dereferences def_, and the
    // count decides whether the Chars button is shown.
    def_ = &frame_def(guild_teaches(rec().guild_type));
    chars_ = MemberLists(ctx_).count_members(id_, ObjectKind::Guild, ObjectKind::Character);
    if (!interactive) {
        frame().draw();
        return 0;
    }
    // Only a change of panels returns 1, asking the caller to open the guild again; every other
    // way out of the loop returns 0.
    return frame().run() == FrameResult::Reopen ? 1 : 0;
}

}  // namespace kv
