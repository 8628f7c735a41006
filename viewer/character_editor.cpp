/*
 * Shows one character record as a form and runs the commands that change it. character_editor()
 * looks the record up, brings its owner, colours and relation into line, and hands over to the
 * frame, which uses the zone table to find the method for a key or click. Commands typically copy
 * a field to a local, let the field editor change it, write it back and redraw the zone. The
 * bottom panel shows one of several pages, chosen by page_. add_characters() works apart from the
 * form and puts a run of characters into one guild or force.
 */
#include "viewer/character_editor.h"

#include <algorithm>
#include <array>
#include <string>

#include "foundation/string_ids.h"
#include "viewer/comments.h"
#include "viewer/editor_zones.h"
#include "viewer/date_dialogs.h"
#include "viewer/faction_editor.h"
#include "viewer/owner_heraldry.h"
#include "viewer/possession_editor.h"
#include "viewer/view_other.h"
#include "world/datestamp.h"
#include "world/relations.h"
#include "world/rules.h"

namespace kv {

namespace {

// The colours of an entry being edited in place: its label stands out.
constexpr int kEditInk = 2, kEditPaper = 3;
// Location kinds in bits 0-2 of char_flags.
constexpr std::uint16_t kLocationBits = 0x7;
// At most one of these should be set: the code that writes a location clears all of kLocationBits
// and then sets one kind. No bit set means the location is unknown.
constexpr std::uint16_t kAtProvince = 0x1, kInGuild = 0x2, kInForce = 0x4;
// Covers the combat stats too, since they are stored in the same attributes array.
constexpr std::uint16_t kAttributesKnown = 0x10;
constexpr std::uint16_t kSkillsKnown = 0x20;
constexpr std::uint16_t kEquipmentKnown = 0x40;
constexpr int kMaxItem = 5000;
constexpr int kMaxAddedItem = 9999;
constexpr int kStatTextMax = 4;
// Colours of the marks 0-5 on the location page.
constexpr int kMarkColour[CharacterEditor::kMarks] = {11, 1, 6, 7, 10, 8};
// The page arrows at both ends of the bottom panel's first row.
constexpr int kPrevArrow = 52, kNextArrow = 53, kArrowMaskOffset = 100, kArrowWidth = 31;
// An arrow is 31 pixels wide, just under four 8-pixel cells, so text beside the left one starts
// kArrowCols + 1 = 4 cells into the panel.
constexpr int kArrowCols = 3;
// Rows of the equipment and combat columns: the left one holds 4 entries.
constexpr int kLeftColumnRows = 4;

// add_characters
constexpr ScreenRect kAddWindow = cells(kRectCells | kRectWide, 3, 76, 3, 22);
// The blocks start at rows 5, 8, 11, 14 and 17, which leaves row 20 for the key prompt, still
// inside the window.
constexpr int kAddFirstRow = 5, kAddBlockRows = 3, kAddBlocks = 5;
constexpr int kAddNameMax = 40;
constexpr std::int16_t kFirstPresetRace = 201;


// The sex as the forms show it: 'M', 'F' or a blank (-1, unknown).
char sex_letter(std::int8_t sex) { return sex == -1 ? ' ' : sex == 0 ? 'M' : 'F'; }

// M sets male, F female, Enter (or Esc) keeps.
void ask_sex(Input& input, std::int8_t& sex) {
    // No key sets -1, so an unknown sex can be kept here but a known one cannot be made unknown
    // again.
    const std::int8_t k = input.wait_key_in_set("MF\r\x1b");
    if (k == 'M') sex = 0;
    if (k == 'F') sex = 1;
}

}  // namespace

// ---------------------------------------------------------------- rules

void CharacterEditor::reconcile_owner(World& world, std::int16_t id, CharacterRecord& c) {
    // Ids up to the header's position count are main characters. For the others the owner's
    // colours are copied first, then the position named by the colours' heraldry entry becomes the
    // owner. With owner 3 using colours 7, the character gets colours 7; if entry 7 names position
    // 5, its owner ends up as 5. An owner without a record or a valid entry leaves the character's
    // own colours to decide.
    const int positions = world.header().positions;
    if (id > positions) {
        if (c.owner >= 1) {
            if (const CharacterRecord* owner = world.trees().find<CharacterRecord>(c.owner)) {
                const std::int16_t colours = owner->heraldry;
                if (heraldry_entry(world, colours)) c.heraldry = colours;
            }
        }
        if (const HeraldryEntry* e = heraldry_entry(world, c.heraldry)) {
            const std::int16_t position = e->herald_position;
            if (position >= 1) c.owner = position;
        }
        return;
    }
    // A main character is its own owner, and the link runs the other way: its colours' entry is
    // made to name it.
    c.owner = id;
    const std::int16_t h = c.heraldry;
    // Only an entry of the used part names a position: the end marker and
    // the entries after it stay as they are.
    if (h >= 0 && h < heraldry_used(bounded_heraldry(world)))
        if (HeraldryEntry* e = heraldry_entry(world, h)) e->herald_position = id;
}

// Joins the name with the parts that are known, putting ", a" before the first of them. Name Bram
// with status Knight, race Elf and sex 1 gives "Bram, a Knight Elf Female"; with the sex alone it
// gives "Bram, a Female". A status or race of 0 or less and a sex of -1 add nothing.
std::string CharacterEditor::title_text(const std::string& name, const CharacterRecord& c, const ItemList& items) {
    std::string text = name;
    bool written = false;
    if (c.status > 0) {
        text += ", a ";
        text += items.item_name(c.status);
        written = true;
    }
    if (c.race > 0) {
        if (!written) text += ", a";
        text += " ";
        text += items.item_name(c.race);
        written = true;
    }
    if (c.sex != -1) {
        if (!written) text += ", a";
        text += c.sex != 0 ? " Female" : " Male";
    }
    return text;
}

// ---------------------------------------------------------------- zones

const FrameDef<CharacterEditor>& CharacterEditor::frame_def() {
    // Ties each zone's id, box and keys to its draw and edit methods, with an optional test for
    // whether the zone applies. The page keys at the end have id 0 and no box, so clicks on the
    // same entries come through bottom_click(): a new page entry needs a place in both. T has no
    // page test and so works whichever page is shown.
    static constexpr Zone<C> kZones[] = {
        // id           box             keys        title         draw                 edit
        {kTitleId, kTitleBox, "N", "", &C::draw_title, &C::edit_name},
        {kDateId, kDateBox, "Z", "", &C::draw_date, &C::edit_date},
        {kViewId, {}, "V", "", nullptr, &C::view_other, &C::interactive, {"View", 24, kButtonRow, 0}},
        {kMoveToId, {}, "M", "", nullptr, &C::move_to, &C::interactive, {"MoveTo", 48, kButtonRow, 0}},
        {kPossessionsId, {}, "P", "", &C::draw_possessions, &C::edit_possessions, &C::interactive},
        {kAttributesId, kAttributesBox, "A", "Attributes", &C::draw_attributes, &C::edit_attributes},
        {kSkillsId, kSkillsBox, "S", "Skills", &C::draw_skills, &C::edit_skills},
        {kOwnerId, kOwnerBox, "O", "", &C::draw_owner, &C::edit_owner},
        {kCommentsId, kCommentsBox, "C", "", &C::draw_comments, &C::edit_comments},
        {kBottomId, kBottomBox, "", "", &C::draw_page, &C::bottom_click},
        // Keys of the pages.
        {0, {}, "L", "", nullptr, &C::set_location, &C::on_page0},
        {0, {}, "W", "", nullptr, &C::edit_religion, &C::on_page0},
        {0, {}, "F", "", nullptr, &C::edit_faction, &C::on_page0},
        {0, {}, "R", "", nullptr, &C::cycle_relation, &C::on_page0},
        {0, {}, "K", "", nullptr, &C::edit_marks, &C::on_page0},
        {0, {}, "T", "", nullptr, &C::edit_titles},
        {0, {}, "E", "", nullptr, &C::edit_equipment, &C::on_page1},
        {0, {}, "B", "", nullptr, &C::edit_combat, &C::on_page2},
        // Right (codes 4 and 19) and Left (codes 3 and 17).
        {0, {}, "\x04\x13", "", nullptr, &C::next_page},
        {0, {}, "\x03\x11", "", nullptr, &C::previous_page},
    };
    static constexpr FrameDef<C> kDef{kZones};
    return kDef;
}

// Leaves record_ null when the id has no record. It is run again after other editors have been
// open, and the caller must then test record_ before using the record.
void CharacterEditor::refresh() { record_ = ctx_.world.trees().find<CharacterRecord>(id_); }

// Dates the record and shows the new date at once. edit_name() calls this before its dialog, so
// opening that dialog counts as an edit, while set_location() and edit_marks() call it after a
// change has been made.
void CharacterEditor::stamp() {
    rec().datestamp = ctx_.edit_stamp();
    draw_date();
}

bool CharacterEditor::is_main() const { return id_ <= ctx_.world.header().positions; }

std::string CharacterEditor::item(std::int16_t number) const { return ctx_.world.items().item_name(number); }

// An index from a record may lie outside its string table; it gives an empty text here, not some
// unrelated string.
std::string CharacterEditor::table_text(int first, int index, int count) const {
    if (index < 0 || index >= count) return {};
    return ctx_.strings.get_string(first + index);
}

// The labels of the attributes and of the combat stats form one run, so a combat entry is passed
// as kCombatFirst + entry.
std::string CharacterEditor::attribute_label(int entry) const {
    return table_text(sid::kAttributeLabelFirst, entry, kAttributeCount + kCombatCount);
}

// Entries 0-10 in three columns of 4, 4 and 3 rows.
CharacterEditor::EntryCell CharacterEditor::attribute_cell(int entry) {
    // Entry 9 falls in column 9 / 4 = 2, row 9 % 4 = 1. The width is cut where the last column
    // would pass the box's right edge.
    const int col = kAttributesBox.x0 + (entry / 4) * kAttributeColumnWidth;
    return {col, kAttributesBox.y0 + entry % 4, std::min(kAttributeColumnWidth, kAttributesBox.x1 - col + 1)};
}

// Two columns of the bottom panel from its second row; the right one
// starts at the fifth entry.
CharacterEditor::EntryCell CharacterEditor::bottom_cell(int entry) {
    // Entry 5 is the second of the right column, on row b.y0 + 2. Left cells end one column before
    // the right half and right cells one column before the panel's edge. bottom_click() does this
    // sum backwards, so the two must change together.
    const ScreenRect& b = kBottomBox;
    const bool right = entry >= kLeftColumnRows;
    const int col = right ? b.x0 + kBottomHalf : b.x0 + kArrowCols + 1;
    const int row = b.y0 + 1 + (right ? entry - kLeftColumnRows : entry);
    return {col, row, right ? b.x1 - col : b.x0 + kBottomHalf - 1 - col};
}

// Entries 0-5 are the equipment array and the one after them is the familiar;
// edit_equipment_entry() writes back by the same split.
std::int16_t CharacterEditor::equipment_number(int entry) const {
    return entry < 6 ? std::int16_t{record_->equipment[entry]} : std::int16_t{record_->familiar};
}

// ---------------------------------------------------------------- drawing

void CharacterEditor::draw_title() {
    Display& d = ctx_.display;
    d.set_text_colours(1, kFormInk);
    // The old title is cleared first, as a shorter new one would leave its end standing.
    d.fill_cells(kTitleBox.x0, kTitleBox.x1, kTitleBox.y0, kTitleBox.y1);
    d.set_text_mode(TextMode::Transparent);
    // The name is copied out of the shared buffer, and printed as text.
    const std::string name = ctx_.names->Objname(id_, true, kind_index(ObjectKind::Character));
    d.print_at(kTitleBox.x0, kTitleBox.y0, cut_text(title_text(name, rec(), ctx_.world.items()), width_of(kTitleBox)));
}

void CharacterEditor::draw_date() { draw_datestamp(ctx_.display, kDateBox, rec().datestamp); }

void CharacterEditor::draw_possessions() {
    Display& d = ctx_.display;
    d.set_text_colours(1, kFormInk);
    d.fill_cells(kPossessionsCol, kDateBox.x1, kButtonRow, kButtonRow);
    d.set_text_mode(TextMode::Transparent);
    const TextHandle h = rec().possessions;
    possessions_indicator(d, ctx_.input, ctx_.strings, ctx_.world.text(), h, kPossessionsCol, kButtonRow,
                          h == kNoText ? -1 : 0, kPossessionsId);
    form_text(d);
}

void CharacterEditor::draw_attributes() {
    clear_panel(ctx_.display, kAttributesBox);
    for (int e = 0; e < kAttributeCount; ++e) draw_attribute(e, false);
}

void CharacterEditor::draw_attribute(int entry, bool highlighted) {
    draw_entry(attribute_cell(entry), attribute_label(entry), format_stat(rec().attributes[entry]), highlighted);
}

void CharacterEditor::draw_skills() {
    Display& d = ctx_.display;
    clear_panel(d, kSkillsBox);
    const int width = width_of(kSkillsBox);
    for (int i = 0; i < 3; ++i) {
        const int skill = rec().skill[i];
        if (skill < 0) continue;
        const int row = kSkillsBox.y0 + i;
        // A skill outside the table shows no text; its level still shows.
        d.print_at(kSkillsBox.x0, row, cut_text(table_text(sid::kSkillFirst, skill, kSkills), width - 3));
        const int level = rec().skill_level[i];
        // The level is aligned to the box's right edge, so 7 becomes " 7". The name above was cut
        // three cells short, which leaves room even for 127, the largest level the dialog accepts.
        // A level of 0 is not shown.
        if (level > 0) {
            std::string n = std::to_string(level);
            if (n.size() < 2) n.insert(0, 1, ' ');
            d.print_at(kSkillsBox.x1 - static_cast<int>(n.size()) + 1, row, n);
        }
    }
}

void CharacterEditor::draw_owner() {
    // A main character shows no owner, only its colours.
    const std::int16_t owner = is_main() ? std::int16_t{-1} : std::int16_t{rec().owner};
    draw_owner_zone(ctx_, rep_, kOwnerBox, kArmsBox, owner, rec().heraldry);
}

void CharacterEditor::draw_comments() {
    draw_comments_zone(ctx_, kCommentsBox, rec());
}

void CharacterEditor::draw_page() {
    clear_panel(ctx_.display, kBottomBox);
    switch (page_) {
        case 0: draw_location_page(); break;
        case 1: draw_equipment_page(); break;
        default: draw_combat_page(); break;
    }
    // The arrows lie inside the panel, so they have to be drawn after it has been cleared.
    draw_arrows();
    form_text(ctx_.display);
}

void CharacterEditor::draw_arrows() {
    // Cells become pixels here: 8 to a cell, plus the 3 that pixel y values carry. The right arrow
    // ends on the last pixel of the panel's last column, 8 * x1 + 7.
    const int y = 8 * kBottomBox.y0 + 3;
    const int left = 8 * kBottomBox.x0, right = 8 * kBottomBox.x1 + 8 - kArrowWidth;
    ctx_.display.draw_masked_icon(kPrevArrow, kPrevArrow + kArrowMaskOffset, left, y);
    ctx_.display.draw_masked_icon(kNextArrow, kNextArrow + kArrowMaskOffset, right, y);
}

void CharacterEditor::draw_location_page() {
    Display& d = ctx_.display;
    World& world = ctx_.world;
    const ScreenRect& b = kBottomBox;
    const int x = b.x0 + kArrowCols + 1;
    // Four cells at the left go to the arrow and its gap, and one stays blank before the right
    // half.
    const int left_width = kBottomHalf - kArrowCols - 2;
    const CharacterRecord& c = rec();
    const std::uint16_t flags = c.char_flags;

    std::string location = "Location";
    // Map positions count from 0 in the record and from 1 on the form: x 11, y 6 shows as "12, 7".
    if (const std::optional<MapPoint> p = Objxy(world, c))
        location += ": " + std::to_string(p->x + 1) + ", " + std::to_string(p->y + 1);
    d.print_highlighted(cut_text(location, left_width), x, b.y0, kHotColour, 1, 0);
    form_text(d);
    std::string where;
    // The guild bit is tested before the force bit. A character placed in a province gets no
    // second line, as the coordinates above already say where it is.
    if (flags & kInGuild) {
        where = "in " + ctx_.names->Objname(c.inside, false, kind_index(ObjectKind::Guild));
    } else if (flags & kInForce) {
        const ForceRecord* f = world.trees().find<ForceRecord>(c.inside);
        // A force without a record gets type -1 and so the word "in".
        const int type = f ? f->force_type : -1;
        const bool with = type == 0 || type == 2 || type == 6;
        where = std::string(with ? "with" : "in") + " " +
                ctx_.names->Objname(c.inside, false, kind_index(ObjectKind::Force));
    } else if ((flags & kLocationBits) == 0) {
        where = "unknown";
    }
    if (!where.empty()) d.print_at(x + 1, b.y0 + 1, cut_text(where, left_width - 1));

    d.print_highlighted(cut_text("Worships: " + item(c.religion), left_width), x, b.y0 + 3, kHotColour, 1, 0);
    form_text(d);
    std::string faction = "Faction : ";
    if (const std::int16_t fid = object_faction(world.trees(), c); fid != 0)
        faction += ctx_.names->Objname(fid, false, kind_index(ObjectKind::Faction));
    d.print_highlighted(cut_text(faction, left_width), x, b.y0 + 4, kHotColour, 1, 0);
    form_text(d);
    d.print_highlighted("Relation: ", x, b.y0 + 5, kHotColour, 1, 0);
    RelationText fen(d, rep_);
    const std::uint16_t relation = object_relation(world.trees(), bounded_heraldry(world), c, id_);
    const std::string name(fen.stringFEN(relation));
    d.set_text_mode(TextMode::Transparent);
    d.print_at(x + 10, b.y0 + 5, name);
    form_text(d);
    draw_marks_and_titles();
}

void CharacterEditor::draw_marks_and_titles() {
    Display& d = ctx_.display;
    const ScreenRect& b = kBottomBox;
    const int x = b.x0 + kBottomHalf;
    const int right_width = b.x1 - kArrowCols - x;
    const CharacterRecord& c = rec();
    d.print_at(x, b.y0, "Marks");
    const std::uint16_t marks = c.marks;
    int shown = 0;
    for (int m = 0; m < kMarks; ++m) {
        if (!(marks & (1u << m))) continue;
        // Set marks are packed without gaps, two to a column and columns 9 cells apart: the third
        // one shown goes to x + 10 on the upper row. Cutting names to 8 cells keeps a blank
        // between columns.
        const int col = x + 1 + 9 * (shown / 2);
        const int room = b.x1 - col + 1;
        d.set_text_colours(kMarkColour[m], kFormInk);
        d.print_at(col, b.y0 + 1 + shown % 2, cut_text(ctx_.strings.get_string(sid::kMarkFirst + m), std::min(8, room)));
        ++shown;
    }
    form_text(d);
    if (shown == 0) d.print_at(x + 1, b.y0 + 1, "none");
    d.print_highlighted("Titles", x, b.y0 + 3, kHotColour, 1, 0);
    form_text(d);
    // A first title of 0 stands for no titles, so the second is not looked at; edit_titles() keeps
    // to this by clearing the second with the first.
    if (c.titles[0] == 0) {
        d.print_at(x + 1, b.y0 + 4, "none");
        return;
    }
    d.print_at(x + 1, b.y0 + 4, cut_text(item(c.titles[0]), right_width));
    d.print_at(x + 1, b.y0 + 5, cut_text(item(c.titles[1]), right_width));
}

void CharacterEditor::draw_equipment_page() {
    Display& d = ctx_.display;
    d.print_highlighted("Equipment", kBottomBox.x0 + kArrowCols + 1, kBottomBox.y0, kHotColour, 1, 0);
    form_text(d);
    for (int e = 0; e < kEquipmentCount; ++e) draw_equipment(e, false);
}

void CharacterEditor::draw_equipment(int entry, bool highlighted) {
    draw_entry(bottom_cell(entry), ctx_.strings.get_string(sid::kEquipmentLabelFirst + entry),
               item(equipment_number(entry)), highlighted);
}

void CharacterEditor::draw_combat_page() {
    Display& d = ctx_.display;
    d.print_at(kBottomBox.x0 + kArrowCols + 1, kBottomBox.y0, "Combat Stats");
    for (int e = 0; e < kCombatCount; ++e) draw_combat(e, false);
}

void CharacterEditor::draw_combat(int entry, bool highlighted) {
    draw_entry(bottom_cell(entry), attribute_label(kCombatFirst + entry),
               format_stat(rec().attributes[kCombatFirst + entry]), highlighted);
}

// A label and its value in a cell, cut at the cell's edge; while the entry
// is edited, only its label, in the editing colours.
void CharacterEditor::draw_entry(const EntryCell& cell, const std::string& label, const std::string& value,
                                 bool highlighted) {
    // The whole cell is cleared first, so a shorter value leaves nothing of the old one. The
    // highlighted form leaves out the value because edit_entry() opens its field there, right
    // after the label.
    Display& d = ctx_.display;
    form_text(d);
    d.fill_cells(cell.col, cell.col + cell.width - 1, cell.row, cell.row);
    if (highlighted) {
        d.set_text_mode(TextMode::Opaque);
        d.set_text_colours(kEditInk, kEditPaper);
        d.print_at(cell.col, cell.row, cut_text(label, cell.width));
        form_text(d);
        return;
    }
    d.print_at(cell.col, cell.row, cut_text(label + value, cell.width));
}

// ---------------------------------------------------------------- commands

FrameResult CharacterEditor::edit_name(const ZoneEvent&) {
    stamp();
    const ScreenRect& w = kNameDialog;
    Display& d = ctx_.display;
    FieldEditor& fe = ctx_.fields;
    open_dialog_box(ctx_.clip, d, w);
    // Each field is edited in a local copy and written back before the next one opens. The exit
    // code is not looked at, so Esc in one field does not undo the fields before it.
    TextHandle name = rec().name;
    fe.edit_field(w.x0, w.y0, "Name  : ", name, 0, kNameMax, field::kStoredText);
    rec().name = name;
    std::int16_t status = rec().status, race = rec().race;
    fe.edit_field(w.x0, w.y0 + 1, "Status: ", status, 0, kMaxItem, field::kItemEdit);
    rec().status = status;
    fe.edit_field(w.x0, w.y0 + 2, "Race  : ", race, 0, kMaxItem, field::kItemEdit);
    rec().race = race;
    std::int8_t sex = rec().sex;
    const char* shown = sex == -1 ? "" : sex == 0 ? "Male" : "Female";
    d.print_at(w.x0, w.y0 + 3, std::string("Sex   : ") + shown);
    ask_sex(ctx_.input, sex);
    rec().sex = sex;
    // The dialog is closed before the redraw, so that the title is drawn on the form and not
    // inside the dialog's window.
    ctx_.clip.clip_close();
    frame().redraw(kTitleId);
    return FrameResult::Stay;
}

FrameResult CharacterEditor::edit_date(const ZoneEvent&) {
    // No stamp() here, since it would overwrite the date just entered.
    if (edit_date_zone(ctx_, kDateDialog, rec())) draw_date();
    return FrameResult::Stay;
}

// Dialogs open in clip windows, which put the form's click regions back
// when they close.
FrameResult CharacterEditor::view_other(const ZoneEvent&) {
    // The callback looks the record up again and reports whether it still exists after another
    // object has been viewed.
    return view_other_zone(ctx_, [this] {
        refresh();
        return record_ != nullptr;
    });
}

// The map view centres on the character's province.
FrameResult CharacterEditor::move_to(const ZoneEvent&) { return move_to_zone(ctx_, rec()); }

FrameResult CharacterEditor::edit_possessions(const ZoneEvent&) {
    PossessionEditor(ctx_, rep_).possession_editor(ObjectKind::Character, id_, kPossessionBox);
    refresh();
    // Without its record the form has nothing left to show or edit, so it closes before anything
    // reads the record.
    if (!record_) return FrameResult::Close;
    // The whole form, so that the indicator's click region is registered
    // once, at its new width.
    frame().draw();
    return FrameResult::Stay;
}

void CharacterEditor::edit_attribute(int entry) {
    draw_attribute(entry, true);
    // The new value must be in the record before the last draw_attribute(), which reads it from
    // there.
    TaggedValue v = rec().attributes[entry];
    edit_entry(attribute_cell(entry), attribute_label(entry), v, kStatTextMax, field::kNumberOrText);
    rec().attributes[entry] = v;
    draw_attribute(entry, false);
}

// By key every entry in turn; by a click the one clicked, when the click
// is on an entry (the third column is one row shorter).
FrameResult CharacterEditor::edit_attributes(const ZoneEvent& ev) {
    int only = -1;
    if (ev.click) {
        // The click position is turned back into an entry number: column 1, row 2 gives entry 6.
        // Column 2, row 3 gives 11, one past the last entry, and is ignored. These tests come
        // before stamp(), so a miss leaves the date alone.
        const int column = ev.col / kAttributeColumnWidth;
        const int entry = column * 4 + ev.row;
        if (column < 0 || column > 2 || ev.row < 0 || ev.row > 3 || entry >= kAttributeCount) return FrameResult::Stay;
        only = entry;
    }
    stamp();
    rec().char_flags = static_cast<std::uint16_t>(rec().char_flags | kAttributesKnown);
    if (only >= 0) {
        edit_attribute(only);
    } else {
        for (int e = 0; e < kAttributeCount; ++e) edit_attribute(e);
    }
    return FrameResult::Stay;
}

FrameResult CharacterEditor::edit_skills(const ZoneEvent&) {
    stamp();
    rec().char_flags = static_cast<std::uint16_t>(rec().char_flags | kSkillsKnown);
    const ScreenRect& w = kSkillsWindow;
    Display& d = ctx_.display;
    open_dialog_box(ctx_.clip, d, w);
    for (int s = 0; s < kSkills; ++s) {
        std::string n = std::to_string(s + 1);
        if (n.size() < 2) n.insert(0, 1, ' ');
        // The list runs down ten rows and then moves 20 cells right: s = 12 is shown as "13 - "
        // and its name, in the second column's third row.
        const int col = w.x0 + 1 + 20 * (s / 10);
        d.print_at(col, w.y0 + s % 10, cut_text(n + " - " + ctx_.strings.get_string(sid::kSkillFirst + s), 19));
    }
    const int row = w.y1 - 1;
    for (int i = 0; i < 3; ++i) {
        d.fill_cells(w.x0, w.x1, row, row);
        // An empty slot, stored as -1, is offered as 0, and a stored 4 as 5.
        const int stored = rec().skill[i];
        // Shown and typed 1-based; a value kept from the file stays as it was.
        std::int16_t number = static_cast<std::int16_t>(stored < 0 ? 0 : stored + 1);
        ctx_.fields.edit_field(w.x0 + 1, row, "Skill: ", number, 0, kSkills, field::kShortEdit);
        if (number <= 0) {
            // Answering 0 empties this slot and those after it, so no gap is left between the
            // skills in use.
            for (int j = i; j < 3; ++j) rec().skill[j] = -1;
            break;
        }
        rec().skill[i] = static_cast<std::int8_t>(number - 1);
        std::int16_t level = rec().skill_level[i];
        // The limit is 127 because the level is stored in a signed byte.
        ctx_.fields.edit_field(w.x0 + 16, row, "Lvl: ", level, 0, 127, field::kShortEdit);
        rec().skill_level[i] = static_cast<std::int8_t>(level);
    }
    ctx_.clip.clip_close();
    frame().redraw(kSkillsId);
    return FrameResult::Stay;
}

FrameResult CharacterEditor::edit_owner(const ZoneEvent&) {
    stamp();
    edit_owner_zone(ctx_, rep_, kOwnerDialog, rec(), is_main() ? OwnerMode::Position : OwnerMode::Character);
    draw_owner();
    return FrameResult::Stay;
}

FrameResult CharacterEditor::edit_comments(const ZoneEvent&) {
    stamp();
    edit_comments_zone(ctx_, kCommentDialog, rec());
    draw_comments();
    return FrameResult::Stay;
}

// A click in the bottom panel: the arrows at both ends of its first row
// turn the page; the rest goes to the command of the entry under it.
FrameResult CharacterEditor::bottom_click(const ZoneEvent& ev) {
    // The position is counted from the panel's top left cell. The arrows are tested first, as they
    // share the first row with the location and marks commands.
    const int width = width_of(kBottomBox);
    if (ev.row == 0 && ev.col < kArrowCols) return previous_page(ev);
    if (ev.row == 0 && ev.col >= width - kArrowCols) return next_page(ev);
    const bool right = ev.col >= kBottomHalf;
    if (page_ == 0) {
        // These rows follow draw_location_page() and draw_marks_and_titles(): location on 0-2,
        // religion on 3, faction on 4, relation below; marks on 0-2 at the right, titles below.
        // Moving a line there means moving it here.
        if (right) return ev.row <= 2 ? edit_marks(ev) : edit_titles(ev);
        if (ev.row <= 2) return set_location(ev);
        if (ev.row == 3) return edit_religion(ev);
        if (ev.row == 4) return edit_faction(ev);
        return cycle_relation(ev);
    }
    if (ev.row < 1) return FrameResult::Stay;
    // Row 2 of the right half gives (2 - 1) + 4 = entry 5.
    const int entry = (ev.row - 1) + (right ? kLeftColumnRows : 0);
    // Row 5 of the left half would also give a number, 4, but that entry is drawn at the right, so
    // a click below the left column's four rows is refused.
    const bool on_entry = right || ev.row - 1 < kLeftColumnRows;
    if (page_ == 1) {
        if (!on_entry || entry >= kEquipmentCount) return FrameResult::Stay;
        stamp();
        edit_equipment_entry(entry);
        return FrameResult::Stay;
    }
    if (!on_entry || entry >= kCombatCount) return FrameResult::Stay;
    stamp();
    rec().char_flags = static_cast<std::uint16_t>(rec().char_flags | kAttributesKnown);
    edit_combat_entry(entry);
    return FrameResult::Stay;
}

void CharacterEditor::turn_page(int step) {
    // Adding kPages keeps the sum from going negative: a step of -1 from page 0 leads to the last
    // page.
    page_ = (page_ + step + kPages) % kPages;
    // The location page shows the relation, so the record's own relation bits are brought up to
    // date before it is drawn.
    if (page_ == 0) write_relation();
    frame().redraw(kBottomId);
}

FrameResult CharacterEditor::next_page(const ZoneEvent&) {
    turn_page(1);
    return FrameResult::Stay;
}

FrameResult CharacterEditor::previous_page(const ZoneEvent&) {
    turn_page(-1);
    return FrameResult::Stay;
}

// The relation shown becomes the character's own.
void CharacterEditor::write_relation() {
    // Just the relation bits of char_flags are replaced; the location and the known flags in the
    // same word stay. This also runs on opening and on turning to page 0, so the record can change
    // without an edit command.
    CharacterRecord& c = rec();
    const std::uint16_t relation = object_relation(ctx_.world.trees(), bounded_heraldry(ctx_.world), c, id_);
    c.char_flags = static_cast<std::uint16_t>((c.char_flags & ~kRelationMask) | (relation & kRelationMask));
}

FrameResult CharacterEditor::set_location(const ZoneEvent&) {
    const ScreenRect& w = kLocationDialog;
    Display& d = ctx_.display;
    FieldEditor& fe = ctx_.fields;
    open_dialog_box(ctx_.clip, d, w);
    d.print_at(w.x0, w.y0, "(G)uild, (F)orce, (P)rovince, or (U)nknown?");
    const std::int8_t k = ctx_.input.wait_key_in_set("GFPU\r");
    std::uint16_t kind = 0;
    bool changed = false;
    // The answers are gathered in locals and stored together at the end, if changed is set. A
    // guild or force answer keeps the old coordinates, a province answer keeps the old inside, and
    // Enter at the question changes nothing.
    std::int16_t inside = rec().inside;
    std::int16_t x = rec().x, y = rec().y;
    if (k == 'G' || k == 'F') {
        // Esc or 0 leaves the location as it was.
        const bool guild = k == 'G';
        std::int16_t answer = rec().inside;
        if (fe.edit_field(w.x0, w.y0 + 1, guild ? "Which guild? " : "Which force? ", answer, 0, kMaxTypedId,
                          guild ? field::kGuildId : field::kForceId) == FieldExit::Entered &&
            answer > 0) {
            inside = answer;
            kind = guild ? kInGuild : kInForce;
            changed = true;
        }
    } else if (k == 'U') {
        inside = 0;
        kind = 0;
        changed = true;
    } else if (k == 'P') {
        const MapHeader& h = ctx_.world.header();
        // The present position is offered, counted from 1; a character outside the map is offered
        // 1, 1.
        const bool located = ctx_.world.in_map(rec().x, rec().y);
        std::int16_t nx = located ? static_cast<std::int16_t>(rec().x + 1) : std::int16_t{1};
        std::int16_t ny = located ? static_cast<std::int16_t>(rec().y + 1) : std::int16_t{1};
        fe.edit_field(w.x0, w.y0 + 1, "New X co'ord: ", nx, 1, h.map_width, field::kShortEdit);
        d.fill_cells(w.x0, w.x1, w.y0 + 1, w.y0 + 1);
        fe.edit_field(w.x0, w.y0 + 1, "New Y co'ord: ", ny, 1, h.map_height, field::kShortEdit);
        // Both numbers must lie on the map before they are used; otherwise the location stays as
        // it was. An answer of 12 is stored as 11.
        if (nx >= 1 && nx <= h.map_width && ny >= 1 && ny <= h.map_height) {
            x = static_cast<std::int16_t>(nx - 1);
            y = static_cast<std::int16_t>(ny - 1);
            kind = kAtProvince;
            changed = true;
        }
    }
    ctx_.clip.clip_close();
    if (changed) {
        stamp();
        CharacterRecord& c = rec();
        c.inside = inside;
        c.x = x;
        c.y = y;
        // The old kind has to be cleared first, or a character moved from a guild to a force would
        // carry both bits and still be shown in the guild.
        c.char_flags = static_cast<std::uint16_t>((c.char_flags & ~kLocationBits) | kind);
        frame().redraw(kBottomId);
    }
    return FrameResult::Stay;
}

// A field of the location page's left column edited in place on its row
// of the bottom panel, in the editing colours.
void CharacterEditor::edit_page_field(int row, std::string_view label, std::int16_t& value, int max, int type) {
    // The row is cleared up to the last column before the right half, so the marks and titles stay
    // untouched. The callers pass the same row and label that draw_location_page() prints, which
    // makes the field appear in place of the shown text.
    Display& d = ctx_.display;
    const int x = kBottomBox.x0 + kArrowCols + 1, y = kBottomBox.y0 + row;
    d.set_text_colours(1, kFormInk);
    d.fill_cells(x, kBottomBox.x0 + kBottomHalf - 2, y, y);
    d.set_text_mode(TextMode::Opaque);
    d.set_text_colours(1, kEditPaper);
    ctx_.fields.edit_field(x, y, label, value, 0, max, type);
}

FrameResult CharacterEditor::edit_religion(const ZoneEvent&) {
    std::int16_t religion = rec().religion;
    edit_page_field(3, "Worships: ", religion, kMaxItem, field::kItemEdit);
    rec().religion = religion;
    frame().redraw(kBottomId);
    return FrameResult::Stay;
}

FrameResult CharacterEditor::edit_faction(const ZoneEvent&) {
    std::int16_t faction = rec().faction;
    edit_page_field(4, "Faction : ", faction, kMaxTypedId, field::kFactionId);
    rec().faction = faction;
    frame().redraw(kBottomId);
    return FrameResult::Stay;
}

// The own relation steps Neutral, Enemy, Friend; then the relation the
// character is shown with (its owner's or faction's, when it has one)
// becomes its own.
FrameResult CharacterEditor::cycle_relation(const ZoneEvent&) {
    CharacterRecord& c = rec();
    const std::uint16_t flags = c.char_flags;
    // The old bits are masked out first, since joining the new relation to the old one could give
    // a third value.
    c.char_flags = static_cast<std::uint16_t>((flags & ~kRelationMask) | FactionEditor::next_relation(flags));
    write_relation();
    frame().redraw(kBottomId);
    return FrameResult::Stay;
}

// Works on a copy of the marks and returns it on Enter, or the marks it was given on Esc. The
// record is not touched: edit_marks() compares the result with the old value and then stores it.
std::uint16_t CharacterEditor::marks_dialog(std::uint16_t marks) {
    const ScreenRect& w = kMarksWindow;
    Display& d = ctx_.display;
    open_dialog_box(ctx_.clip, d, w);
    // The form's own regions are taken out so that a click here can find just the mark rows;
    // closing the clip window puts them back.
    ctx_.input.clear_click_regions();
    const auto show = [&](std::uint16_t now) {
        for (int m = 0; m < kMarks; ++m) {
            const int row = w.y0 + m;
            d.fill_cells(w.x0, w.x1, row, row);
            std::string name = ctx_.strings.get_string(sid::kMarkFirst + m);
            name = cut_text(name, 12);
            // Names are padded to 12 cells so that Yes and No line up.
            name.resize(12, ' ');
            d.print_at(w.x0 + 1, row,
                       cut_text(std::to_string(m + 1) + " " + name + ((now & (1u << m)) ? "Yes" : "No"), width_of(w) - 1));
        }
    };
    for (int m = 0; m < kMarks; ++m)
        ctx_.input.add_click_region(cells(kRectCells, w.x0, w.x1, w.y0 + m, w.y0 + m), kMarkRowFirstId + m);
    d.print_at(w.x0 + 1, w.y1, "ESC-abort  CR-done");
    std::uint16_t now = marks;
    show(now);
    for (;;) {
        const int k = ctx_.input.read_event();
        int toggled = -1;
        if (k == key::kLeftPress) {
            const std::int32_t id = ctx_.input.find_click_region();
            if (id >= kMarkRowFirstId && id < kMarkRowFirstId + kMarks) toggled = id - kMarkRowFirstId;
        } else if (k >= '1' && k < '1' + kMarks) {
            toggled = k - '1';
        } else if (k == key::kEnter) {
            break;
        } else if (k == key::kEsc) {
            now = marks;
            break;
        }
        if (toggled >= 0) {
            // Exclusive or flips the one bit: with marks 5, key 1 gives 4, and pressing it again
            // gives 5.
            now = static_cast<std::uint16_t>(now ^ (1u << toggled));
            show(now);
        }
    }
    ctx_.clip.clip_close();
    return now;
}

FrameResult CharacterEditor::edit_marks(const ZoneEvent&) {
    const std::uint16_t before = rec().marks;
    const std::uint16_t after = marks_dialog(before);
    if (after != before) {
        stamp();
        rec().marks = after;
        frame().redraw(kBottomId);
    }
    return FrameResult::Stay;
}

FrameResult CharacterEditor::edit_titles(const ZoneEvent&) {
    stamp();
    const ScreenRect& w = kTitlesDialog;
    open_dialog_box(ctx_.clip, ctx_.display, w);
    std::int16_t first = rec().titles[0], second = rec().titles[1];
    ctx_.fields.edit_field(w.x0, w.y0, "Title: ", first, 0, kMaxItem, field::kItemEdit);
    // The second title is asked for just when there is a first one; clearing the first clears
    // both.
    if (first != 0)
        ctx_.fields.edit_field(w.x0, w.y0 + 1, "Title: ", second, 0, kMaxItem, field::kItemEdit);
    else
        second = 0;
    rec().titles[0] = first;
    rec().titles[1] = second;
    ctx_.clip.clip_close();
    frame().redraw(kBottomId);
    return FrameResult::Stay;
}

void CharacterEditor::edit_equipment_entry(int entry) {
    draw_equipment(entry, true);
    std::int16_t number = equipment_number(entry);
    edit_entry(bottom_cell(entry), ctx_.strings.get_string(sid::kEquipmentLabelFirst + entry), number, kMaxItem,
               field::kItemEdit);
    if (entry < 6)
        rec().equipment[entry] = number;
    else
        rec().familiar = number;
    draw_equipment(entry, false);
}

void CharacterEditor::edit_combat_entry(int entry) {
    draw_combat(entry, true);
    // Combat entries are counted from 0 on their page but lie from kCombatFirst on in the
    // attributes array.
    TaggedValue v = rec().attributes[kCombatFirst + entry];
    edit_entry(bottom_cell(entry), attribute_label(kCombatFirst + entry), v, kStatTextMax, field::kNumberOrText);
    rec().attributes[kCombatFirst + entry] = v;
    draw_combat(entry, false);
}

// The field of an entry edited in place, right after its label.
template <class T>
void CharacterEditor::edit_entry(const EntryCell& cell, const std::string& label, T& value, int max, int type) {
    // draw_entry() cut the label at the cell's width, so the same limit gives the column where the
    // printed label ends. The field gets an empty label because the real one is already on the
    // screen.
    const int shown = std::min(static_cast<int>(label.size()), cell.width);
    ctx_.display.set_text_mode(TextMode::Opaque);
    ctx_.display.set_text_colours(1, kEditPaper);
    ctx_.fields.edit_field(cell.col + shown, cell.row, "", value, 0, max, type);
}

FrameResult CharacterEditor::edit_equipment(const ZoneEvent&) {
    stamp();
    for (int e = 0; e < kEquipmentCount; ++e) edit_equipment_entry(e);
    return FrameResult::Stay;
}

FrameResult CharacterEditor::edit_combat(const ZoneEvent&) {
    stamp();
    rec().char_flags = static_cast<std::uint16_t>(rec().char_flags | kAttributesKnown);
    for (int e = 0; e < kCombatCount; ++e) edit_combat_entry(e);
    return FrameResult::Stay;
}

// ---------------------------------------------------------------- opening

int CharacterEditor::character_editor(std::int16_t id, bool interactive) {
    id_ = id;
    refresh();
    // An id without a record draws nothing.
    if (!record_) return 0;
    interactive_ = interactive;
    page_ = 0;
    // This comes before the first drawing, so that the form shows the corrected owner and colours,
    // and before write_relation(), since the relation may come from the owner. It runs for a plain
    // display as well, which means that showing a character can change its record.
    reconcile_owner(ctx_.world, id_, rec());
    describe_on_opening(ctx_, id_, rec());
    write_relation();
    if (!interactive) {
        frame().draw();
        return 0;
    }
    frame().run();
    return 0;
}

// ---------------------------------------------------------------- add characters

void CharacterEditor::add_characters() {
    // Asks for a guild or force and then for characters, one block of three rows each, until an id
    // of 0 or less is given. A known id is moved into the container and its fields are offered for
    // change; an unknown id gets a new record. Each answer goes into the record at once, so
    // leaving the loop does not undo earlier ones.
    World& world = ctx_.world;
    if (!world.is_open()) return;
    Display& d = ctx_.display;
    FieldEditor& fe = ctx_.fields;
    const ScreenRect& pa = d.layout().prompt_area;
    d.fill_rect(pa, 3);
    d.set_text_mode(TextMode::Transparent);
    d.set_text_colours(1, 3);
    d.print_at(pa.x0, pa.y0, "Add characters to (F)orce or (G)uild?");
    const std::int8_t k = ctx_.input.wait_key_in_set("FG\x1b");
    d.fill_rect(pa, 3);
    if (k != 'F' && k != 'G') return;
    const bool guild = k == 'G';
    std::int16_t container = 0;
    // Esc or a number of 0 ends the command before the window is opened or a character touched.
    if (fe.edit_field(pa.x0, pa.y0, guild ? "Which guild: " : "Which force? ", container, 0, kMaxTypedId,
                      guild ? field::kGuildId : field::kForceId) == FieldExit::Escaped ||
        container <= 0) {
        d.fill_rect(pa, 3);
        return;
    }
    d.fill_rect(pa, 3);
    const ObjectKind kind = guild ? ObjectKind::Guild : ObjectKind::Force;
    const std::uint16_t location = guild ? kInGuild : kInForce;

    const ScreenRect& w = kAddWindow;
    open_dialog_box(ctx_.clip, d, w);
    ctx_.hooks.request_full_redraw();
    // The container's name is user text: joined, never used as a format.
    const std::string heading = "Adding characters to " + ctx_.names->Objname(container, false, kind_index(kind)) + ":";
    d.print_at(w.x0, w.y0, cut_text(heading, width_of(w)));

    std::int16_t last_race = kFirstPresetRace;
    int block = 0;
    for (;;) {
        const int row = kAddFirstRow + kAddBlockRows * block;
        std::int16_t id = 0;
        fe.edit_field(w.x0, row, "ID: ", id, 0, kMaxTypedId, field::kShortValue);
        if (id <= 0) break;
        CharacterRecord* c = world.trees().find<CharacterRecord>(id);
        if (!c) {
            // When the insertion fails, the loop asks again in the same block, because block is
            // raised at the end of a full round.
            if (!insert_new_object(world.trees(), ObjectKind::Character, id)) continue;
            c = world.trees().find<CharacterRecord>(id);
            if (!c) continue;
            c->heraldry = -1;
        }
        // Location and date are set before the other fields are asked for, so an existing
        // character leaves its former guild or force as soon as its id is entered.
        c->inside = container;
        c->char_flags = static_cast<std::uint16_t>((c->char_flags & ~kLocationBits) | location);
        c->datestamp = ctx_.edit_stamp();

        TextHandle name = c->name;
        fe.edit_field(w.x0, row + 1, "Name: ", name, 0, kAddNameMax, field::kStoredText);
        c->name = name;
        std::int16_t status = c->status;
        fe.edit_field(38, row, "Special Status: ", status, 0, kMaxAddedItem, field::kItemEdit);
        c->status = status;
        std::int16_t race = c->race;
        // A character without a race is offered the last one used. The first is offered 201; if
        // 210 is typed over it, the next one without a race is offered 210.
        if (race == 0) race = last_race;
        fe.edit_field(19, row, "Race: ", race, 0, kMaxAddedItem, field::kItemEdit);
        c->race = race;
        if (race > 0) last_race = race;
        std::int8_t sex = c->sex;
        d.print_at(11, row, std::string("Sex: ") + sex_letter(sex));
        ask_sex(ctx_.input, sex);
        c->sex = sex;
        // "Sex: " starts at column 11 and is five cells long, so the letter stands in column 16.
        d.fill_cells(16, 16, row, row);
        d.print_at(16, row, std::string(1, sex_letter(sex)));
        std::int16_t familiar = c->familiar;
        fe.edit_field(38, row + 2, "Familiar: ", familiar, 0, kMaxAddedItem, field::kItemEdit);
        c->familiar = familiar;
        // A familiar or a special status marks the equipment as known; without either the bit
        // keeps its value.
        if (familiar > 0 || status > 0) c->char_flags = static_cast<std::uint16_t>(c->char_flags | kEquipmentKnown);

        // After the fifth block the window waits for a key, so the entries can be read, then
        // clears rows 5 to 20 and starts again at the top. The heading on row 3 stays.
        if (++block == kAddBlocks) {
            const int bottom = kAddFirstRow + kAddBlockRows * kAddBlocks;
            d.print_at(w.x0, bottom, "<press a key>");
            ctx_.input.read_event();
            d.fill_cells(w.x0, w.x1, kAddFirstRow, bottom);
            block = 0;
        }
    }
    ctx_.clip.clip_close();
    ctx_.hooks.request_full_redraw();
}

}  // namespace kv
