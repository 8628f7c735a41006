/*
 * Shows one faction on a form and lets the user rename it, turn its relation, comment on it and
 * manage its members. faction_editor finds the record and keeps it in record_ and id_, which the
 * draw and edit methods share, so it has to run before them. The zone table ties boxes and buttons
 * to keys, draw methods and commands; the frame runs it, and a command answers whether the form
 * stays open or closes. Members are not stored in the faction: the dialog changes the faction
 * number in character records, and the count is taken from those.
 */
#include "viewer/faction_editor.h"

#include <array>
#include <string>
#include <utility>

#include "viewer/comments.h"
#include "viewer/editor_zones.h"
#include "viewer/member_lists.h"
#include "viewer/view_other.h"
#include "world/datestamp.h"
#include "world/relations.h"

namespace kv {

namespace {

constexpr std::string_view kNameLabel = "Name: ";
constexpr std::string_view kRelationLabel = "Relation: ";
constexpr std::string_view kCharacterPrompt = "Character: ";
constexpr std::string_view kPressAKey = "... press a key";


// A text cut at the right edge of a box that it starts `offset` columns in.
std::string cut_to(std::string text, const ScreenRect& box, int offset = 0) {
    return cut_text(std::move(text), width_of(box) - offset);
}

}  // namespace

// ---------------------------------------------------------------- rules

std::uint16_t FactionEditor::next_relation(std::uint16_t relation) {
    // The other bits are masked off here, so a caller may pass a whole flags word, as
    // cycle_relation does.
    switch (relation & kRelationMask) {
        case kEnemy: return kFriend;
        case kFriend: return kNeutral;
        default: return kEnemy;  // Neutral, and 0x180 read as Neutral
    }
}

// Nothing is written until the checks have passed. With 10 positions, character 7 qualifies
// whatever its owner, character 12 with owner 0 qualifies too, and character 12 with owner 3 is
// refused. Faction number 0 means the character belongs to none.
FactionEditor::MemberResult FactionEditor::change_member(ObjectTrees& trees, int positions, std::int16_t faction,
                                                         std::int16_t character, bool adding) {
    CharacterRecord* c = trees.find<CharacterRecord>(character);
    if (!c) return MemberResult::NotInDb;
    if (character > positions && c->owner > 0) return MemberResult::NotMainOrUnowned;
    const std::int16_t now = c->faction;
    if (adding) {
        // Adding a character that is already in this faction passes the test and stores the same
        // number again, so a repeat reports OK.
        if (now != 0 && now != faction) return MemberResult::InOtherFaction;
        c->faction = faction;
    } else {
        if (now == 0) return MemberResult::NotInFaction;
        c->faction = 0;
    }
    return MemberResult::Ok;
}

std::string_view FactionEditor::result_text(MemberResult r) {
    switch (r) {
        case MemberResult::Ok: return "OK";
        case MemberResult::NotInDb: return "Not in DB";
        case MemberResult::NotMainOrUnowned: return "Not MC or unowned";
        case MemberResult::InOtherFaction: return "In other faction";
        case MemberResult::NotInFaction: return "Not in faction";
    }
    return "";
}

// ---------------------------------------------------------------- zones

const FrameDef<FactionEditor>& FactionEditor::frame_def() {
    using F = FactionEditor;
    // Zones with id 0 are drawn but have no key and no command. View, Add and Delete depend on
    // interactive(), while Members carries no such condition.
    static constexpr Zone<F> kZones[] = {
        // id        box            keys  title  draw               edit
        {kNameId, kNameBox, "N", "", &F::draw_name, &F::edit_name},
        {0, kDateBox, "", "", &F::draw_date, nullptr},
        {kViewId, {}, "V", "", nullptr, &F::view_other, &F::interactive, {"View", 54, 2, 0}},
        {kRelationId, kRelationBox, "R", "", &F::draw_relation, &F::cycle_relation},
        {kCommentsId, kCommentsBox, "C", "", &F::draw_comments, &F::edit_comments},
        {0, kCountBox, "", "", &F::draw_count, nullptr},
        {kMembersId, {}, "M", "", nullptr, &F::show_members, nullptr, {"Members", 15, 20, 0}},
        {kAddId, {}, "A", "", nullptr, &F::add_members, &F::interactive, {"Add", 29, 20, 0}},
        {kDeleteId, {}, "D", "", nullptr, &F::delete_members, &F::interactive, {"Delete", 44, 20, 0}},
    };
    // Static, so the returned reference stays valid after the call.
    static constexpr FrameDef<F> kDef{kZones};
    return kDef;
}

// The name and comments commands call this before their dialog opens, so the date changes even if
// the text is then left as it was.
void FactionEditor::stamp() {
    rec().datestamp = ctx_.edit_stamp();
    draw_date();
}

// The name starts right after the label, so cut_to gets the label's 6 columns as offset and trims
// the name to what is left of the box. Without a name source in ctx_ only the label appears.
void FactionEditor::draw_name() {
    clear_panel(ctx_.display, kNameBox);
    Display& d = ctx_.display;
    d.print_highlighted(kNameLabel, kNameBox.x0, kNameBox.y0, kHotColour, 1, 0);
    const std::string name = ctx_.names ? ctx_.names->Objname(id_, true, kind_index(ObjectKind::Faction)) : "";
    d.set_text_colours(1, kFormInk);
    d.print_at(kNameBox.x0 + static_cast<int>(kNameLabel.size()), kNameBox.y0,
               cut_to(name, kNameBox, static_cast<int>(kNameLabel.size())));
}

void FactionEditor::draw_date() { draw_datestamp(ctx_.display, kDateBox, rec().datestamp); }

void FactionEditor::draw_relation() {
    clear_panel(ctx_.display, kRelationBox);
    Display& d = ctx_.display;
    d.print_highlighted(kRelationLabel, kRelationBox.x0, kRelationBox.y0, kHotColour, 1, 0);
    // Both relation bits set name no relation: shown as Neutral.
    auto relation = static_cast<std::uint16_t>(rec().faction_flags & kRelationMask);
    if (relation == kRelationMask) relation = kNeutral;
    // The colour is meant for the relation's name alone; the form's ink is put back after it so
    // that later text does not inherit it.
    d.set_text_colours(relation_colour(relation), kFormInk);
    d.print_at(kRelationBox.x0 + static_cast<int>(kRelationLabel.size()), kRelationBox.y0, relation_name(relation));
    d.set_text_colours(1, kFormInk);
}

void FactionEditor::draw_comments() {
    draw_comments_zone(ctx_, kCommentsBox, rec());
}

void FactionEditor::draw_count() {
    Display& d = ctx_.display;
    d.set_text_colours(1, kFormInk);
    d.fill_cells(kCountBox.x0, kCountBox.x1, kCountBox.y0, kCountBox.y1);
    d.set_text_mode(TextMode::Transparent);
    std::string n = std::to_string(members().count_members(id_, ObjectKind::Faction, ObjectKind::Character));
    // Pads to two columns so that single digits line up on the right: 5 is printed as " 5".
    if (n.size() < 2) n.insert(0, 2 - n.size(), ' ');
    d.print_at(kCountBox.x0, kCountBox.y0, cut_to(n, kCountBox));
}

// ---------------------------------------------------------------- commands

FrameResult FactionEditor::edit_name(const ZoneEvent&) {
    stamp();
    edit_name_zone(ctx_, kNameDialog, rec(), kNameMax);
    frame().redraw(kNameId);
    return FrameResult::Stay;
}

// Neutral, Enemy, Friend, Neutral: only bits 7-8 change, and the faction
// is not stamped.
FrameResult FactionEditor::cycle_relation(const ZoneEvent&) {
    const std::uint16_t flags = rec().faction_flags;
    rec().faction_flags = static_cast<std::uint16_t>((flags & ~kRelationMask) | next_relation(flags));
    frame().redraw(kRelationId);
    return FrameResult::Stay;
}

FrameResult FactionEditor::edit_comments(const ZoneEvent&) {
    stamp();
    edit_comments_zone(ctx_, kCommentDialog, rec());
    frame().redraw(kCommentsId);
    return FrameResult::Stay;
}

FrameResult FactionEditor::add_members(const ZoneEvent&) {
    members_dialog(true);
    return FrameResult::Stay;
}

FrameResult FactionEditor::delete_members(const ZoneEvent&) {
    members_dialog(false);
    return FrameResult::Stay;
}

// The member list and the jump to another object end the editor when they
// left a view request: the main loop opens it next.
FrameResult FactionEditor::show_members(const ZoneEvent&) {
    return members().show_members(id_, ObjectKind::Faction, ObjectKind::Character) ? FrameResult::Close
                                                                                     : FrameResult::Stay;
}

FrameResult FactionEditor::view_other(const ZoneEvent&) {
    return view_other_zone(ctx_, [] { return true; });
}

// Members are drawn in the relation each character is shown with.
MemberLists FactionEditor::members() {
    // The lambda holds this, so the list must not outlive the editor; the callers here use it as a
    // temporary. A character that is not in the trees counts as neutral.
    return MemberLists(ctx_, [this](ObjectKind, std::int16_t id) -> std::uint16_t {
        const CharacterRecord* c = ctx_.world.trees().find<CharacterRecord>(id);
        return c ? object_relation(ctx_.world.trees(), bounded_heraldry(ctx_.world), *c, id) : kNeutral;
    });
}

// Asks for one character after another, hands each to change_member and prints the outcome on the
// same row. Changes are written at once, so Esc ends the questions without undoing earlier
// answers. A number of 0 or less ends them too, and each question starts from 0.
void FactionEditor::members_dialog(bool adding) {
    const ScreenRect& w = kMembersDialog;
    Display& d = ctx_.display;
    open_dialog_box(ctx_.clip, d, w);
    // The faction's name is user text: it is joined, never used as a format.
    std::string heading = adding ? "Adding members to " : "Deleting members from ";
    if (ctx_.names) heading += ctx_.names->Objname(id_, false, kind_index(ObjectKind::Faction));
    heading += ":";
    d.print_at(w.x0 + 10, w.y0, cut_to(heading, w, 10));

    const int first_row = w.y0 + 2;
    const int positions = ctx_.world.header().positions;
    int row = first_row;
    for (;;) {
        std::int16_t character = 0;
        if (ctx_.fields.edit_field(w.x0, row, kCharacterPrompt, character, 0, kMaxTypedId, field::kCharacterId) ==
                FieldExit::Escaped ||
            character <= 0)
            break;
        const MemberResult r = change_member(ctx_.world.trees(), positions, id_, character, adding);
        const std::string_view text = result_text(r);
        d.fill_cells(w.x1 - 20, w.x1, row, row);
        // OK is short and sits near the right edge; the longer reasons need the full width of the
        // area just cleared.
        d.print_at(r == MemberResult::Ok ? w.x1 - 6 : w.x1 - 20, row, text);
        // The bottom row is kept for the key prompt. When the next question would land on it, the
        // dialog waits for an event so that the results can be read, then clears the rows and
        // starts again at the top.
        if (++row >= w.y1) {
            d.print_at(w.x0 + 10, w.y1, kPressAKey);
            ctx_.input.read_event();
            d.fill_cells(w.x0, w.x1, first_row, w.y1);
            row = first_row;
        }
    }
    // The count stands on the form itself, so the dialog is closed before it is redrawn.
    ctx_.clip.clip_close();
    draw_count();
}

// The other methods use record_ without testing it, which is why a failed lookup returns before
// the frame is built.
int FactionEditor::faction_editor(std::int16_t id, bool interactive) {
    record_ = ctx_.world.trees().find<FactionRecord>(id);
    if (!record_) return 0;
    id_ = id;
    interactive_ = interactive;
    if (!interactive) {
        frame().draw();
        return 0;
    }
    frame().run();
    return 0;
}

}  // namespace kv
