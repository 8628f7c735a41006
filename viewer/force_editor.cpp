/*
 * Shows one force on a form and edits its type, fortifications, population, soldiers, location,
 * owner, possessions and comments. force_editor looks up the record, picks one of three layouts by
 * type, counts the member lists and runs the frame, whose zones call the draw methods and
 * commands. These share record_, which has to be looked up again after another editor has run. A
 * change that needs a different form answers Reopen, which force_editor passes on as 1. The static
 * helpers find, check and undo the nesting of forces when a location changes.
 */
#include "viewer/force_editor.h"

#include <algorithm>
#include <array>
#include <string>

#include "foundation/string_ids.h"
#include "viewer/comments.h"
#include "viewer/editor_zones.h"
#include "viewer/date_dialogs.h"
#include "viewer/owner_heraldry.h"
#include "viewer/possession_editor.h"
#include "viewer/troop_editor.h"
#include "viewer/view_other.h"
#include "world/datestamp.h"
#include "world/rules.h"
#include "world/troops.h"

namespace kv {

namespace {

// Types run from 0 to 9, so choose_type can take each of them from a single digit key.
constexpr int kForceTypes = 10;
constexpr int kWallTypes = 7;
// Each of these is a bit of force_flags, set when the dialog for its part of the record is opened,
// whether or not a value is then changed. The soldiers bit is set only on the way to the plain
// number fields, not to the troop editor.
constexpr std::uint8_t kFortsKnown = 0x01;
constexpr std::uint8_t kSoldiersKnown = 0x02;
constexpr std::uint8_t kPopulationKnown = 0x08;


// A text of the string file by its place in a numbered table; "" for an
// index outside the table.
std::string table_text(const StringTable& strings, int first, int index, int count) {
    if (index < 0 || index >= count) return {};
    return strings.get_string(first + index);
}

// hot is the index of the highlighted letter in label and has to agree with the key in the zone
// table: index 5 in Parties is the e, and the key is E.
struct MemberButton {
    std::string_view label;
    int hot;
    int count_offset;  // the count's column left of the button's centre
    bool two_digits;
    ObjectKind listed;
};
// The order is shared with counts_ and with the zone ids from kCharsId upward: draw_member_button
// adds the index to that id, and show_members subtracts it again.
constexpr MemberButton kMemberButtons[4] = {
    {"Chars", 1, 7, true, ObjectKind::Character},
    {"Guilds", 0, 8, true, ObjectKind::Guild},
    {"Markets", 2, 7, false, ObjectKind::Marketplace},
    {"Parties", 5, 7, false, ObjectKind::Force},
};
constexpr int kFirstMemberButton = 13, kMemberButtonStep = 18;

// The panels of fortified types start on row 7, the others on row 5.
constexpr ForceEditor::Layout populated_layout(int r) {
    // Rows are relative to r, so the block moves as a whole. With r = 7 the soldiers take rows 10
    // to 13, the owner 15 to 17 and the comments 19 and 20.
    ForceEditor::Layout l;
    l.type = cells(kRectCells, 55, 75, r, r);
    l.pop = cells(kRectCells, 3, 45, r, r + 1);
    l.soldiers = cells(kRectCells, 3, 45, r + 3, r + 6);
    l.location = cells(kRectCells, 48, 75, r + 2, r + 3);
    l.possessions_col = 48;
    l.possessions_row = r + 4;
    l.detail = cells(kRectCells, 48, 56, r + 5, r + 5);
    l.arms = cells(kRectCells | kRectFrame, 67, 75, r + 5, r + 6);
    l.owner = cells(kRectCells, 3, 75, r + 8, r + 10);
    l.comments = cells(kRectCells, 3, 75, r + 12, r + 13);
    return l;
}

// Leaves pop, soldiers and detail unset, so the methods that draw them must not run with this
// layout; their zones are tied to the populated condition. Without those panels the owner can
// start at r + 4 instead of r + 8.
constexpr ForceEditor::Layout plain_layout(int r) {
    ForceEditor::Layout l;
    l.type = cells(kRectCells, 10, 30, r, r);
    l.location = cells(kRectCells, 48, 75, r, r + 1);
    l.possessions_col = 48;
    l.possessions_row = r + 2;
    l.arms = cells(kRectCells | kRectFrame, 67, 75, r + 2, r + 3);
    l.owner = cells(kRectCells, 3, 75, r + 4, r + 6);
    l.comments = cells(kRectCells, 3, 75, r + 8, r + 9);
    return l;
}

constexpr ForceEditor::Layout kFortifiedLayout = populated_layout(7);
constexpr ForceEditor::Layout kPopulatedLayout = populated_layout(5);
constexpr ForceEditor::Layout kPlainLayout = plain_layout(5);

}  // namespace

// ---------------------------------------------------------------- texts

std::vector<std::string> ForceEditor::wrap_rows(const std::string& text, int width, int rows, int indent) {
    // Splits the text at blanks into at most `rows` lines. The first may use the full width, later
    // ones only width less indent, because draw_panel_rows shifts them right by that much. An
    // empty text gives no lines, and what is left over for the last line is cut to fit.
    std::vector<std::string> out;
    std::string_view rest = text;
    int room = width;
    while (!rest.empty() && static_cast<int>(out.size()) < rows && room > 0) {
        const bool last = static_cast<int>(out.size()) == rows - 1;
        if (static_cast<int>(rest.size()) <= room || last) {
            out.push_back(cut_text(std::string(rest), room));
            break;
        }
        // The last blank at which the row fits; a hard cut when none does.
        std::size_t cut_at = rest.rfind(' ', static_cast<std::size_t>(room));
        // With "ab cd ef" and room for 5, the search starts at index 5 and finds the blank after
        // "cd": the row is "ab cd", and the rest starts at 6, so the blank itself is dropped.
        std::size_t next = cut_at + 1;
        // A blank at index 0 would give an empty row, so it is treated like no blank at all. The
        // hard cut skips no character.
        if (cut_at == std::string_view::npos || cut_at == 0) {
            cut_at = static_cast<std::size_t>(room);
            next = cut_at;
        }
        out.emplace_back(rest.substr(0, cut_at));
        rest.remove_prefix(std::min(next, rest.size()));
        room = width - indent;
    }
    return out;
}

// Names only the parts that are present, and each step picks its opening words by whether
// something already stands before it. Gatehouse 2 and keep 3 without walls give "a strength 2
// gatehouse, size 3 main keep". Walls of size 0 are left out whatever their type.
std::string ForceEditor::fortification_text(const ForceRecord& f, const StringTable& strings) {
    std::string parts;
    const int wall_size = f.wall_size;
    if (wall_size > 0)
        parts = "size " + std::to_string(wall_size) + " " +
                table_text(strings, sid::kWallTypeFirst, f.wall_type, kWallTypes) + " walls with " +
                std::to_string(int{f.towers}) + " towers";
    if (f.gatehouse != 0) {
        if (!parts.empty()) parts += ", ";
        parts += "a strength " + std::to_string(int{f.gatehouse}) + " gatehouse";
    }
    if (f.keep_size != 0) {
        parts += parts.empty() ? "a " : ", ";
        parts += "size " + std::to_string(int{f.keep_size}) + " main keep";
    }
    if (f.ditch_moat != 0) {
        parts += parts.empty() ? "a level " : ", level ";
        // Two levels share the byte: 0x32 reads as ditch level 2 from the low four bits and moat
        // level 3 from the high four.
        parts += std::to_string(f.ditch_moat & 0x0F) + " ditch and a level " + std::to_string(f.ditch_moat >> 4) +
                 " moat";
    }
    if (parts.empty()) return "Fortifications: none";
    const int def = defence(f);
    if (def > 0) parts += " (" + std::to_string(def) + " def).";
    return "Fortifications: " + parts;
}

std::string ForceEditor::type_text(int type) const {
    return table_text(ctx_.strings, sid::kForceTypeFirst, type, kForceTypes);
}

std::string ForceEditor::wall_text(int wall_type) const {
    return table_text(ctx_.strings, sid::kWallTypeFirst, wall_type, kWallTypes);
}

std::string ForceEditor::item(std::int16_t number) const { return ctx_.world.items().item_name(number); }

// The four slots form a list that ends at the first amount of 0 or less. Anything behind it is not
// shown, so an amount must not be left after a gap.
std::string ForceEditor::population_text() const {
    const ForceRecord& f = *record_;
    std::string s = "Pop: ";
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const int amount = f.pop_amount[i];
        if (amount <= 0) break;
        if (any) s += ", ";
        s += std::to_string(amount) + " " + item(f.pop_race[i]);
        any = true;
    }
    if (!any) s += "none";
    return s;
}

// Footmen appear only in the total: 80 footmen, 30 bowmen and 10 mounted give "120 (30 bow, 10
// mtd)", and with footmen alone the brackets are dropped. Race and status entries of 0 are empty
// slots and are skipped, which is why the separators follow flags and not the index.
std::string ForceEditor::soldiers_text() const {
    const ForceRecord& f = *record_;
    const SoldierFigures s = force_soldiers(ctx_.world.text(), f);
    const int total = s.footmen + s.bowmen + s.mounted;
    std::string t = "Soldiers: ";
    if (total == 0) {
        t += "none";
    } else {
        t += std::to_string(total);
        if (s.bowmen != 0 || s.mounted != 0) {
            t += " (";
            if (s.bowmen != 0) t += std::to_string(s.bowmen) + " bow";
            if (s.mounted != 0) t += (s.bowmen != 0 ? ", " : "") + std::to_string(s.mounted) + " mtd";
            t += ")";
        }
        bool first_race = true;
        for (std::int16_t race : s.race) {
            if (race == 0) continue;
            t += (first_race ? " " : ", ") + item(race);
            first_race = false;
        }
        t += ".";
        bool first_status = true;
        for (std::int16_t status : s.status) {
            if (status == 0) continue;
            t += (first_status ? " Some " : " and ") + item(status);
            first_status = false;
        }
        if (!first_status) t += ".";
    }
    const std::int16_t commander = f.commander;
    if (commander != 0) {
        // A commander is named even when there are no soldiers; the lead-in text then differs, as
        // there is nobody to be led.
        t += ctx_.strings.get_string(total == 0 ? sid::kSoldiersCommanderOnly : sid::kSoldiersLedBy);
        t += ctx_.names->Objname(commander, false, kind_index(ObjectKind::Character));
        t += ".";
    }
    return t;
}

// ---------------------------------------------------------------- where a force stands

std::int16_t ForceEditor::container_of(World& world, std::int16_t id) {
    // Returns the force whose contents include id, or 0 when there is none. The lookup goes from
    // container to content: each candidate's contents are walked until one of them is id, and the
    // candidate is then kept in found.
    ObjectTrees& trees = world.trees();
    const ForceRecord* f = trees.find<ForceRecord>(id);
    if (!f) return 0;
    std::int16_t found = 0;
    const auto holds = [&](std::int16_t cid, ForceRecord& c) {
        // Skips the force itself, so that it cannot be reported as its own container.
        if (cid == id) return false;
        const bool in = walk_forces_inside(trees, c, [&](std::int16_t g, ForceRecord&) { return g == id; });
        if (in) found = cid;
        return in;
    };
    // Trying the force's own province first is only a shortcut. If that finds nothing, or the
    // force is off the map, the walk over all forces decides.
    if (world.in_map(f->x, f->y)) {
        const std::int16_t first = world.province_at(f->x, f->y).first_force;
        if (walk_force_chain(trees, first, holds)) return found;
    }
    trees.walk<ForceRecord>(holds);
    return found;
}

// Tells whether target lies inside `from`, at any depth. valid_container needs this before a move,
// since a force put into one of its own contents would make the nesting circular.
bool ForceEditor::reaches(World& world, std::int16_t from, std::int16_t target) {
    ObjectTrees& trees = world.trees();
    const ForceRecord* start = trees.find<ForceRecord>(from);
    if (!start) return false;
    // Depth first over the lists of forces inside forces; no sound nesting
    // visits more forces than there are.
    std::vector<std::int16_t> pending{start->first_inside};
    // With 3 forces in the trees, one of them `from`, a sound nesting visits at most 2 and leaves
    // a budget of 1. Only repeated visits can bring it down to 0.
    int budget = trees.node_count(ObjectKind::Force);
    while (!pending.empty() && budget > 0) {
        const std::int16_t first = pending.back();
        pending.pop_back();
        const bool hit = walk_force_chain(trees, first, [&](std::int16_t g, ForceRecord& r) {
            if (g == target) return true;
            if (--budget <= 0) return true;
            if (r.first_inside != 0) pending.push_back(r.first_inside);
            return false;
        });
        // A walk that ran out of steps has looped: count it as reached.
        if (hit) return true;
    }
    return false;
}

// Takes the force off the list that holds it: its province's if it is found there, otherwise its
// container's. The record's x and y lead to the province, so a caller must not change them first.
// A force on neither list is left as it is.
void ForceEditor::take_out(World& world, std::int16_t id) {
    ForceRecord* f = world.trees().find<ForceRecord>(id);
    if (!f) return;
    if (world.in_map(f->x, f->y)) {
        const std::int16_t first = world.province_at(f->x, f->y).first_force;
        const bool listed =
            walk_force_chain(world.trees(), first, [id](std::int16_t g, ForceRecord&) { return g == id; });
        if (listed) {
            world.unplace_force(id, f->x, f->y, 0);
            return;
        }
    }
    // A container's list is found by the container alone; the province
    // given only has to lie inside the map.
    if (const std::int16_t c = container_of(world, id)) world.unplace_force(id, 0, 0, c);
}

// A container has to be another existing force, not a party, with a position that Objxy can give.
// The last test refuses one that already lies inside the party, which would close a circle.
bool ForceEditor::valid_container(World& world, std::int16_t party, std::int16_t container) {
    if (container == party) return false;
    const ForceRecord* c = world.trees().find<ForceRecord>(container);
    if (!c || c->force_type == kPartyType || !Objxy(world, *c)) return false;
    return !reaches(world, party, container);
}

// Only a party is looked up; other types answer 0 without the search, which may walk over all
// forces.
std::int16_t ForceEditor::outer_force() const {
    if (record_->force_type != kPartyType) return 0;
    return container_of(ctx_.world, id_);
}

// The answer decides between the troop editor and the plain number fields in edit_soldiers, and
// between removing and creating the block in toggle_detail.
bool ForceEditor::has_block() const {
    return stored_troop_block(ctx_.world.text(), record_->troops).has_value();
}

// ---------------------------------------------------------------- zones

const FrameDef<ForceEditor>& ForceEditor::frame_def(bool fortified, bool populated) {
    // Builds the same 21 zones for each layout. The title has two: one draws it, the other takes
    // the edit and depends on `named`, so an unnamed type still shows its title. View and MoveTo
    // are listed twice because they stand further right when Sack! is in the row. The conditions
    // sackable and plain_buttons must not hold together, or two buttons would answer the same key.
    constexpr auto make = [](const Layout& l) {
        return std::array<Zone<F>, 21>{{
            // id          box        keys  title draw                   edit
            {0, kTitleBox, "", "", &F::draw_title, nullptr},
            {kTitleId, kTitleBox, "N", "", nullptr, &F::edit_name, &F::named},
            {kDateId, kDateBox, "Z", "", &F::draw_date, &F::edit_date},
            {kSackId, {}, "K", "", nullptr, &F::sack, &F::sackable, {"Sack!", 39, 2, 3}},
            {kViewId, {}, "V", "", nullptr, &F::view_other, &F::sackable, {"View", 48, 2, 0}},
            {kMoveToId, {}, "M", "", nullptr, &F::move_to, &F::sackable, {"MoveTo", 57, 2, 0}},
            {kViewId, {}, "V", "", nullptr, &F::view_other, &F::plain_buttons, {"View", 40, 2, 0}},
            {kMoveToId, {}, "M", "", nullptr, &F::move_to, &F::plain_buttons, {"MoveTo", 52, 2, 0}},
            {kFortId, kFortBox, "F", "", &F::draw_fortifications, &F::edit_fortifications, &F::fortified},
            {kTypeId, l.type, "T", "", &F::draw_type, &F::change_type},
            {kPopId, l.pop, "P", "", &F::draw_population, &F::edit_population, &F::populated},
            {kSoldiersId, l.soldiers, "S", "", &F::draw_soldiers, &F::edit_soldiers, &F::populated},
            {kDetailId, l.detail, "D", "", &F::draw_detail, &F::toggle_detail, &F::populated},
            {kLocationId, l.location, "L", "", &F::draw_location, &F::set_location},
            {kPossessionsId, {}, "Q", "", &F::draw_possessions, &F::edit_possessions},
            {kOwnerId, l.owner, "O", "", &F::draw_owner, &F::edit_owner},
            {kCommentsId, l.comments, "C", "", &F::draw_comments, &F::edit_comments},
            {kCharsId, {}, "H", "", &F::draw_chars, &F::show_members, &F::has_chars},
            {kGuildsId, {}, "G", "", &F::draw_guilds, &F::show_members, &F::has_guilds},
            {kMarketsId, {}, "R", "", &F::draw_markets, &F::show_members, &F::has_markets},
            {kPartiesId, {}, "E", "", &F::draw_parties, &F::show_members, &F::has_parties},
        }};
    };
    // Static, so that def_ can keep the address of the chosen definition after the call. The zones
    // of each must come from the layout that layout_ points to.
    static constexpr auto kFortifiedZones = make(kFortifiedLayout);
    static constexpr auto kPopulatedZones = make(kPopulatedLayout);
    static constexpr auto kPlainZones = make(kPlainLayout);
    static constexpr FrameDef<F> kFortifiedDef{kFortifiedZones};
    static constexpr FrameDef<F> kPopulatedDef{kPopulatedZones};
    static constexpr FrameDef<F> kPlainDef{kPlainZones};
    if (fortified) return kFortifiedDef;
    return populated ? kPopulatedDef : kPlainDef;
}

// The troop editor, the possession editor and the jump to another view may leave the old pointer
// out of date, so it is fetched anew by id. It is null when the force is gone, and callers have to
// test for that before using rec().
void ForceEditor::refresh() { record_ = ctx_.world.trees().find<ForceRecord>(id_); }

void ForceEditor::stamp() {
    rec().datestamp = ctx_.edit_stamp();
    draw_date();
}

// ---------------------------------------------------------------- drawing

void ForceEditor::draw_panel_rows(const ScreenRect& box, const std::vector<std::string>& rows, int indent,
                                  char hot) {
    // The indent must be the one given to wrap_rows, or the shifted rows would run past the box.
    // The first row gets its highlight only if it really starts with the hot letter, and rows
    // below the box are dropped.
    Display& d = ctx_.display;
    clear_panel(d, box);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = box.y0 + static_cast<int>(i);
        if (row > box.y1) break;
        if (i == 0 && hot != '\0' && !rows[0].empty() && rows[0][0] == hot) {
            d.print_highlighted(rows[0], box.x0, row, kHotColour, 1, 0);
            d.set_text_colours(1, kFormInk);
        } else {
            d.print_at(box.x0 + (i == 0 ? 0 : indent), row, rows[i]);
        }
    }
}

void ForceEditor::draw_title() { draw_name_zone(ctx_, kTitleBox, ObjectKind::Force, id_); }

void ForceEditor::draw_date() { draw_datestamp(ctx_.display, kDateBox, rec().datestamp); }

void ForceEditor::draw_fortifications() {
    const int width = width_of(kFortBox);
    draw_panel_rows(kFortBox, wrap_rows(fortification_text(rec(), ctx_.strings), width, 2, 1), 1, 'F');
}

// The height of the box sets the limit for wrapping: rows 5 to 6 allow 6 - 5 + 1 = 2 lines, the
// second shifted by 4 columns.
void ForceEditor::draw_population() {
    const ScreenRect& box = layout_->pop;
    draw_panel_rows(box, wrap_rows(population_text(), width_of(box), box.y1 - box.y0 + 1, 4), 4, 'P');
}

void ForceEditor::draw_soldiers() {
    const ScreenRect& box = layout_->soldiers;
    draw_panel_rows(box, wrap_rows(soldiers_text(), width_of(box), box.y1 - box.y0 + 1, 2), 2, 'S');
    // The commands that end here may have added or removed the detail block, so its label is
    // brought up to date as well.
    draw_detail();
}

void ForceEditor::draw_detail() {
    const ScreenRect& box = layout_->detail;
    Display& d = ctx_.display;
    d.set_text_colours(1, kFormInk);
    d.fill_cells(box.x0, box.x1, box.y0, box.y1);
    d.set_text_mode(TextMode::Transparent);
    // The D is the hot letter in both labels: index 0 in "Detail ON", index 3 in "no Detail".
    if (has_block())
        d.print_highlighted("Detail ON", box.x0, box.y0, kHotColour, 1, 0);
    else
        d.print_highlighted("no Detail", box.x0, box.y0, kHotColour, 1, 3);
    d.set_text_colours(1, kFormInk);
}

void ForceEditor::draw_type() {
    const ScreenRect& box = layout_->type;
    clear_panel(ctx_.display, box);
    const std::string text = "Type: " + type_text(rec().force_type);
    ctx_.display.print_highlighted(cut_text(text, width_of(box)), box.x0, box.y0, kHotColour, 1, 0);
    ctx_.display.set_text_colours(1, kFormInk);
}

void ForceEditor::draw_location() {
    const ScreenRect& box = layout_->location;
    Display& d = ctx_.display;
    clear_panel(d, box);
    std::string text = "Location: ";
    // Positions are stored from 0 and shown from 1, so x 0 and y 4 read "1 , 5".
    if (const std::optional<MapPoint> p = Objxy(ctx_.world, rec()))
        text += std::to_string(p->x + 1) + " , " + std::to_string(p->y + 1);
    else
        text += "unknown";
    d.print_highlighted(cut_text(text, width_of(box)), box.x0, box.y0, kHotColour, 1, 0);
    d.set_text_colours(1, kFormInk);
    // The container's name goes on the second row, so it is drawn only if the box has one. It is
    // indented by a column, which is taken off the width again.
    if (const std::int16_t outer = outer_force(); outer != 0 && box.y1 > box.y0) {
        const std::string in = "in " + ctx_.names->Objname(outer, false, kind_index(ObjectKind::Force));
        d.print_at(box.x0 + 1, box.y0 + 1, cut_text(in, width_of(box) - 1));
    }
}

void ForceEditor::draw_possessions() {
    Display& d = ctx_.display;
    d.set_text_colours(1, kFormInk);
    // Cleared up to the last column left of the coat of arms: its outer
    // frame reaches into the column next but one to its cells.
    d.fill_cells(layout_->possessions_col, layout_->arms.x0 - 3, layout_->possessions_row, layout_->possessions_row);
    d.set_text_mode(TextMode::Transparent);
    // Drawn again, the indicator takes the place of its old click region
    // (its width follows the label).
    ClickTable& table = ctx_.input.click_table();
    // A region added by the indicator lands at index `before`. Its rectangle is moved into the
    // older region with the same id and the count is set back, so repeated drawing does not fill
    // the table. On the first drawing there is no older one and the new region stays.
    const int before = table.count;
    possessions_indicator(d, ctx_.input, ctx_.strings, ctx_.world.text(), rec().possessions, layout_->possessions_col,
                          layout_->possessions_row, -1, kPossessionsId);
    if (table.count == before + 1) {
        for (int i = 0; i < before; ++i) {
            ClickRegion& old = table.regions[i];
            if (old.id != kPossessionsId) continue;
            old.rect = table.regions[before].rect;
            table.count = before;
            break;
        }
    }
    form_text(d);
}

void ForceEditor::draw_owner() {
    draw_owner_zone(ctx_, rep_, layout_->owner, layout_->arms, rec().owner, rec().heraldry);
}

void ForceEditor::draw_comments() {
    draw_comments_zone(ctx_, layout_->comments, rec());
}

// The buttons of the lists that are not empty stand side by side from
// column 13, each with its count to the left.
void ForceEditor::draw_member_button(int which) {
    // Empty lists to the left take up no slot. With counts 3, 0, 2 and 0 the Markets button (which
    // = 2) gets slot 1 and centre 13 + 18 = 31, and its count is printed at column 31 - 7 = 24.
    int slot = 0;
    for (int i = 0; i < which; ++i)
        if (counts_[i] > 0) ++slot;
    const MemberButton& b = kMemberButtons[which];
    const int centre = kFirstMemberButton + kMemberButtonStep * slot;
    Display& d = ctx_.display;
    std::string n = std::to_string(counts_[which]);
    if (b.two_digits && n.size() < 2) n.insert(0, 2 - n.size(), ' ');
    form_text(d);
    d.print_at(centre - b.count_offset, kButtonRow, n);
    d.draw_button(b.label, centre, kButtonRow, 3, kCharsId + which, b.hot, ctx_.input);
    form_text(d);
}

// ---------------------------------------------------------------- commands

FrameResult ForceEditor::edit_date(const ZoneEvent&) {
    // There is no stamp here, since it would overwrite the very date that is being edited.
    if (edit_date_zone(ctx_, kDateDialog, rec())) draw_date();
    return FrameResult::Stay;
}

FrameResult ForceEditor::edit_name(const ZoneEvent&) {
    stamp();
    edit_name_zone(ctx_, kNameDialog, rec(), kNameMax);
    draw_title();
    return FrameResult::Stay;
}

// Types 4 and 5 turn into type 1, and the form is rebuilt because its layout was chosen for the
// old type. Other types keep their number and show a notice until the next event. The flag set
// here lasts until change_type clears it.
FrameResult ForceEditor::sack(const ZoneEvent&) {
    stamp();
    ForceRecord& f = rec();
    f.force_flags = static_cast<std::uint8_t>(f.force_flags | kForceSacked);
    if (f.force_type == 4 || f.force_type == 5) {
        f.force_type = 1;
        return FrameResult::Reopen;
    }
    Display& d = ctx_.display;
    ctx_.clip.clip_open(kSackedBox);
    d.draw_framed_box(kSackedBox, 1);
    d.set_text_mode(TextMode::Opaque);
    d.set_text_colours(10, 1);
    d.fill_cells(kSackedBox.x0, kSackedBox.x1, kSackedBox.y0, kSackedBox.y1);
    d.print_at(kSackedBox.x0 + 2, kSackedBox.y0, "Sacked!");
    ctx_.input.read_event();
    ctx_.clip.clip_close();
    form_text(d);
    return FrameResult::Stay;
}

FrameResult ForceEditor::view_other(const ZoneEvent&) {
    // The callback looks the force up again and reports whether it still exists.
    return view_other_zone(ctx_, [this] {
        refresh();
        return record_ != nullptr;
    });
}

// The map view centres on the force: its cell becomes the cursor's.
FrameResult ForceEditor::move_to(const ZoneEvent&) { return move_to_zone(ctx_, rec()); }

// Keys 1 to 7 stand for wall types 0 to 6, so key 3 gives 2. Enter leaves without a choice, and
// the caller then keeps the present type. Other keys, and clicks beside the rows, are ignored and
// the loop waits on.
std::optional<int> ForceEditor::choose_wall_type() {
    const ScreenRect& w = kWallMenuWindow;
    Display& d = ctx_.display;
    open_dialog_box(ctx_.clip, d, w);
    ctx_.input.clear_click_regions();
    for (int i = 0; i < kWallTypes; ++i) {
        const int row = w.y0 + i;
        d.print_at(w.x0 + 1, row, cut_text(std::to_string(i + 1) + " - " + wall_text(i), width_of(w) - 1));
        // The id carries the row's index, so a click is turned back into a wall type by
        // subtraction.
        ctx_.input.add_click_region(cells(kRectCells, w.x0, w.x1, row, row), kWallRowFirstId + i);
    }
    std::optional<int> chosen;
    for (;;) {
        const int k = ctx_.input.read_event();
        if (k == key::kLeftPress) {
            const std::int32_t id = ctx_.input.find_click_region();
            if (id >= kWallRowFirstId && id < kWallRowFirstId + kWallTypes) {
                chosen = id - kWallRowFirstId;
                break;
            }
        } else if (k >= '1' && k < '1' + kWallTypes) {
            chosen = k - '1';
            break;
        } else if (k == key::kEnter) {
            break;
        }
    }
    ctx_.clip.clip_close();
    return chosen;
}

// Each answer goes into the record as soon as its field is done, so leaving a later field does not
// take back earlier ones. The wall type is shown once before the menu and again after it, with the
// choice applied.
FrameResult ForceEditor::edit_fortifications(const ZoneEvent&) {
    stamp();
    rec().force_flags = static_cast<std::uint8_t>(rec().force_flags | kFortsKnown);
    const ScreenRect& w = kWallFieldWindow;
    Display& d = ctx_.display;
    open_dialog_box(ctx_.clip, d, w);
    const auto show_wall_type = [&] {
        d.fill_cells(w.x0, w.x1, w.y0, w.y0);
        d.print_at(w.x0, w.y0, cut_text("Wall type: " + wall_text(rec().wall_type), width_of(w)));
    };
    show_wall_type();
    if (const std::optional<int> t = choose_wall_type()) rec().wall_type = static_cast<std::uint8_t>(*t);
    show_wall_type();
    FieldEditor& fe = ctx_.fields;
    std::int16_t wall_size = rec().wall_size;
    // Wall type 0 sets the size to 0 without asking, and fortification_text then leaves the walls
    // out.
    if (rec().wall_type == 0)
        wall_size = 0;
    else
        fe.edit_field(w.x0, w.y0 + 1, "Wall size: ", wall_size, 0, 10000, field::kShortEdit);
    rec().wall_size = wall_size;
    std::uint8_t towers = rec().towers, gatehouse = rec().gatehouse, keep = rec().keep_size;
    fe.edit_field(w.x0, w.y0 + 2, "# Towers : ", towers, 0, 255, field::kByteEdit);
    rec().towers = towers;
    fe.edit_field(w.x0, w.y0 + 3, "Gatehouse: ", gatehouse, 0, 255, field::kByteEdit);
    rec().gatehouse = gatehouse;
    fe.edit_field(w.x0, w.y0 + 4, "Keep size  : ", keep, 0, 255, field::kByteEdit);
    rec().keep_size = keep;
    // Each level is written into its own half of the byte while the other half is kept: starting
    // from 0x32, a new moat level of 4 gives 0x42.
    auto ditch = static_cast<std::uint8_t>(rec().ditch_moat & 0x0F);
    fe.edit_field(w.x0, w.y0 + 5, "Ditch level : ", ditch, 0, 4, field::kByteEdit);
    rec().ditch_moat = static_cast<std::uint8_t>((rec().ditch_moat & 0xF0) | (ditch & 0x0F));
    auto moat = static_cast<std::uint8_t>(rec().ditch_moat >> 4);
    fe.edit_field(w.x0, w.y0 + 6, "Moat level: ", moat, 0, 4, field::kByteEdit);
    rec().ditch_moat = static_cast<std::uint8_t>((rec().ditch_moat & 0x0F) | ((moat & 0x0F) << 4));
    ctx_.clip.clip_close();
    draw_fortifications();
    return FrameResult::Stay;
}

FrameResult ForceEditor::edit_population(const ZoneEvent&) {
    stamp();
    rec().force_flags = static_cast<std::uint8_t>(rec().force_flags | kPopulationKnown);
    const ScreenRect& w = kPopWindow;
    Display& d = ctx_.display;
    open_dialog_box(ctx_.clip, d, w);
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        const int row = w.y0 + i;
        // After an amount of 0 the remaining slots are cleared without a question, which keeps the
        // list free of gaps for population_text. Their race numbers stay but are no longer read
        // there.
        if (ended) {
            rec().pop_amount[i] = 0;
            continue;
        }
        std::int16_t amount = rec().pop_amount[i];
        // The present race is shown beside the amount as a reminder. It is wiped before the race
        // field is drawn, because that field uses the same columns.
        if (amount > 0) d.print_at(w.x0 + 16, row, cut_text("<" + item(rec().pop_race[i]) + ">", width_of(w) - 16));
        ctx_.fields.edit_field(w.x0, row, "Amount : ", amount, 0, 32000, field::kShortEdit);
        rec().pop_amount[i] = amount;
        if (amount == 0) {
            ended = true;
            continue;
        }
        d.fill_cells(w.x0 + 15, w.x1, row, row);
        std::int16_t race = rec().pop_race[i];
        ctx_.fields.edit_field(w.x0 + 15, row, "Type: ", race, 0, 5000, field::kItemEdit);
        rec().pop_race[i] = race;
    }
    ctx_.clip.clip_close();
    draw_population();
    return FrameResult::Stay;
}

// The troop editor on the force's block; false when the force is gone
// afterwards.
bool ForceEditor::edit_troop_block() {
    TroopEditor(ctx_, rep_).troop_editor(ObjectKind::Force, id_);
    refresh();
    return record_ != nullptr;
}

// With a detail block the troop editor takes over and the number fields of the record are left
// alone. Otherwise they are asked one by one and stored as they are answered.
FrameResult ForceEditor::edit_soldiers(const ZoneEvent&) {
    stamp();
    if (has_block()) {
        if (!edit_troop_block()) return FrameResult::Close;
        draw_soldiers();
        return FrameResult::Stay;
    }
    rec().force_flags = static_cast<std::uint8_t>(rec().force_flags | kSoldiersKnown);
    const ScreenRect& w = kSoldiersWindow;
    open_dialog_box(ctx_.clip, ctx_.display, w);
    FieldEditor& fe = ctx_.fields;
    int row = w.y0;
    std::int16_t mounted = rec().mounted, bowmen = rec().bowmen, footmen = rec().footmen;
    fe.edit_field(w.x0, row++, "Mounted soldiers: ", mounted, 0, 10000, field::kShortEdit);
    rec().mounted = mounted;
    fe.edit_field(w.x0, row++, "Bowmen  : ", bowmen, 0, 10000, field::kShortEdit);
    rec().bowmen = bowmen;
    fe.edit_field(w.x0, row++, "Footmen : ", footmen, 0, 10000, field::kShortEdit);
    rec().footmen = footmen;
    // Up to two item numbers; a 0 ends the list and clears the later slot.
    const auto two_items = [&](std::string_view label, std::array<std::int16_t, 2>& slots) {
        for (int i = 0; i < 2; ++i) {
            fe.edit_field(w.x0, row++, label, slots[static_cast<std::size_t>(i)], 0, 9999, field::kItemEdit);
            if (slots[static_cast<std::size_t>(i)] == 0) {
                // When the first answer is 0, the second question is skipped together with its
                // row, so what follows keeps its place: races use the rows 3 and 4 below the top,
                // statuses 5 and 6, whatever was answered.
                if (i == 0) {
                    slots[1] = 0;
                    ++row;
                }
                break;
            }
        }
    };
    std::array<std::int16_t, 2> races = {rec().soldier_race[0], rec().soldier_race[1]};
    two_items("Soldier race: ", races);
    rec().soldier_race[0] = races[0];
    rec().soldier_race[1] = races[1];
    std::array<std::int16_t, 2> statuses = {rec().special_status[0], rec().special_status[1]};
    two_items("Special status: ", statuses);
    rec().special_status[0] = statuses[0];
    rec().special_status[1] = statuses[1];
    std::int16_t commander = rec().commander;
    fe.edit_field(w.x0, w.y1, "Overall cmdr: ", commander, 0, kMaxTypedId, field::kCharacterId);
    rec().commander = commander;
    ctx_.clip.clip_close();
    draw_soldiers();
    return FrameResult::Stay;
}

// Switches the detail block off by deleting its text, or hands over to the troop editor when there
// is none. The label drawn at the end tests the record again, so it shows what the editor actually
// left behind.
FrameResult ForceEditor::toggle_detail(const ZoneEvent&) {
    stamp();
    if (has_block()) {
        ctx_.world.text().free_text(rec().troops);
        // The reference is dropped along with the text; otherwise the record would go on pointing
        // at freed text.
        rec().troops = kNoText;
    } else if (!edit_troop_block()) {
        return FrameResult::Close;
    }
    draw_soldiers();
    return FrameResult::Stay;
}

// Reads a single event, unlike choose_wall_type: a digit or a click on a row picks the type, and
// anything else cancels.
std::optional<int> ForceEditor::choose_type() {
    const ScreenRect& w = kTypeWindow;
    Display& d = ctx_.display;
    open_dialog_box(ctx_.clip, d, w);
    ctx_.input.clear_click_regions();
    for (int t = 0; t < kForceTypes; ++t) {
        const int row = w.y0 + t;
        d.print_at(w.x0 + 1, row, cut_text(std::to_string(t) + " - " + type_text(t), width_of(w) - 1));
        ctx_.input.add_click_region(cells(kRectCells, w.x0, w.x1, row, row), kTypeRowFirstId + t);
    }
    std::optional<int> chosen;
    const int k = ctx_.input.read_event();
    if (k == key::kLeftPress) {
        const std::int32_t id = ctx_.input.find_click_region();
        if (id >= kTypeRowFirstId && id < kTypeRowFirstId + kForceTypes) chosen = id - kTypeRowFirstId;
    } else if (k >= '0' && k <= '9') {
        chosen = k - '0';
    }
    ctx_.clip.clip_close();
    return chosen;
}

FrameResult ForceEditor::change_type(const ZoneEvent&) {
    const int old_type = rec().force_type;
    // A party inside another force must stay a party, because outer_force and set_location look
    // for a container only in that type.
    if (old_type == kPartyType && container_of(ctx_.world, id_) != 0) return FrameResult::Stay;
    const std::optional<int> chosen = choose_type();
    if (!chosen) return FrameResult::Stay;
    const int t = *chosen;
    // The opposite case: a party may not hold forces, so one with contents cannot become a party.
    // Both refusals come before the stamp and leave the record as it was.
    if (t == kPartyType && rec().first_inside != 0) return FrameResult::Stay;
    stamp();
    ForceRecord& f = rec();
    f.force_type = static_cast<std::uint8_t>(t);
    // A type that carries no name gives up its name text, and the text is freed before the
    // reference is cleared, since afterwards nothing here would lead to it.
    if (!is_named_type(t) && f.name != kNoText) {
        ctx_.world.text().free_text(f.name);
        f.name = kNoText;
    }
    f.force_flags = static_cast<std::uint8_t>(f.force_flags & ~kForceSacked);
    // The buttons of row 2 follow whether the force can be sacked, so that
    // change rebuilds the form too.
    if (is_fortified_type(t) != is_fortified_type(old_type) || is_populated_type(t) != is_populated_type(old_type) ||
        is_named_type(t) != is_named_type(old_type) || is_sackable_type(t) != is_sackable_type(old_type))
        return FrameResult::Reopen;
    draw_type();
    draw_title();
    return FrameResult::Stay;
}

std::optional<std::int16_t> ForceEditor::ask_container() {
    const ScreenRect& w = kLocationWindow;
    Display& d = ctx_.display;
    // The present container is offered as the default, and the question repeats until the answer
    // is valid. An empty result means Esc, whereas 0 is a real answer: the party stands in no
    // other force.
    std::int16_t answer = container_of(ctx_.world, id_);
    for (;;) {
        d.fill_cells(w.x0, w.x1, w.y0, w.y0);
        if (ctx_.fields.edit_field(w.x0, w.y0, "Inside which force (0=none)? ", answer, 0, kMaxTypedId,
                                   field::kForceId) == FieldExit::Escaped)
            return std::nullopt;
        if (answer == 0 || valid_container(ctx_.world, id_, answer)) return answer;
        d.fill_cells(w.x0, w.x1, w.y0 + 1, w.y1);
        d.print_at(w.x0, w.y0 + 1, "Sorry, containing force must exist somewhere,");
        d.print_at(w.x0, w.y0 + 2, "and cannot be a party.");
    }
}

// A party may go inside another force or straight onto the map; other types are asked for
// coordinates at once. On both paths the force leaves its old list before it is put on a new one,
// so that it is never linked twice.
FrameResult ForceEditor::set_location(const ZoneEvent&) {
    const ScreenRect& w = kLocationWindow;
    Display& d = ctx_.display;
    World& world = ctx_.world;
    open_dialog_box(ctx_.clip, d, w);
    const auto done = [&] {
        ctx_.clip.clip_close();
        // The panel's edge reaches into the indicator's row below it and
        // over the top of the coat of arms: both are drawn again over it.
        draw_location();
        draw_possessions();
        draw_owner();
        return FrameResult::Stay;
    };
    if (rec().force_type == kPartyType) {
        const std::optional<std::int16_t> container = ask_container();
        if (!container) return done();
        if (*container != 0) {
            // ask_container took only a force that exists.
            const ForceRecord* c = world.trees().find<ForceRecord>(*container);
            if (!c) return done();
            // The party takes over the position of its container but joins the container's list,
            // not the province's.
            const std::int16_t cx = c->x, cy = c->y;
            stamp();
            take_out(world, id_);
            world.place_force(id_, cx, cy, *container);
            return done();
        }
        // The answer was 0: the window is cleared because the same rows now serve for the
        // coordinates.
        d.fill_cells(w.x0, w.x1, w.y0, w.y1);
    }
    stamp();
    const MapHeader& h = world.header();
    const bool located = world.in_map(rec().x, rec().y);
    // Coordinates are typed from 1, which leaves 0 free to mean no location: 12 and 7 are stored
    // as 11 and 6. A force without a place is offered 0 here and 1 for Y.
    std::int16_t x = located ? static_cast<std::int16_t>(rec().x + 1) : std::int16_t{0};
    ctx_.fields.edit_field(w.x0, w.y0, "New X co'ord: ", x, 0, h.map_width, field::kShortEdit);
    if (x == 0) {
        // No location: off every list, and the forces inside it go with it.
        take_out(world, id_);
        ForceRecord& f = rec();
        // The position is cleared only after take_out, which needs the old one to find the
        // province's list.
        f.x = -1;
        f.y = -1;
        walk_forces_inside(world.trees(), f, [](std::int16_t, ForceRecord& g) {
            g.x = -1;
            g.y = -1;
            // False lets the walk go on to the next force; true would end it early.
            return false;
        });
        return done();
    }
    std::int16_t y = located ? static_cast<std::int16_t>(rec().y + 1) : std::int16_t{1};
    ctx_.fields.edit_field(w.x0, w.y0 + 1, "New Y co'ord: ", y, 1, h.map_height, field::kShortEdit);
    take_out(world, id_);
    world.place_force(id_, x - 1, y - 1, 0);
    return done();
}

FrameResult ForceEditor::edit_owner(const ZoneEvent&) {
    stamp();
    edit_owner_zone(ctx_, rep_, kOwnerDialog, rec(), OwnerMode::Object);
    draw_owner();
    return FrameResult::Stay;
}

FrameResult ForceEditor::edit_possessions(const ZoneEvent&) {
    PossessionEditor(ctx_, rep_).possession_editor(ObjectKind::Force, id_, kPossessionBox);
    // The force may be gone after the possession editor, so the record is fetched again and tested
    // before anything is redrawn from it.
    refresh();
    if (!record_) return FrameResult::Close;
    draw_possessions();
    return FrameResult::Stay;
}

FrameResult ForceEditor::edit_comments(const ZoneEvent&) {
    stamp();
    edit_comments_zone(ctx_, kCommentDialog, rec());
    draw_comments();
    return FrameResult::Stay;
}

// A member list ends the editor when a click on a line left a view
// request: the main loop opens it next.
FrameResult ForceEditor::show_members(const ZoneEvent& ev) {
    const int which = ev.id - kCharsId;
    // Ids outside the four lists are ignored, and so is a list that was empty when the form was
    // opened.
    if (which < 0 || which >= 4 || counts_[which] == 0) return FrameResult::Stay;
    bool jumped = false;
    {
            jumped = members().show_members(id_, ObjectKind::Force, kMemberButtons[which].listed);
    }
    return jumped ? FrameResult::Close : FrameResult::Stay;
}

// Lines are drawn in the colours of the shared relation rules.
MemberLists ForceEditor::members() { return MemberLists(ctx_); }

// Runs once per opening, before the frame is drawn: the buttons take both their numbers and their
// places from counts_.
void ForceEditor::count_all_members() {
    MemberLists lists = members();
    for (int i = 0; i < 4; ++i) counts_[i] = lists.count_members(id_, ObjectKind::Force, kMemberButtons[i].listed);
}

// ---------------------------------------------------------------- opening

int ForceEditor::force_editor(std::int16_t id, bool interactive) {
    id_ = id;
    refresh();
    if (!record_) return 0;
    interactive_ = interactive;
    open_owned_object(ctx_, id_, rec());
    const int type = rec().force_type;
    // layout_ and def_ rest on the same two tests and have to agree, since the frame goes by the
    // boxes in def_ while the draw methods go by layout_. Fortified is tested first and so wins
    // over populated.
    layout_ = is_fortified_type(type) ? &kFortifiedLayout : is_populated_type(type) ? &kPopulatedLayout : &kPlainLayout;
    def_ = &frame_def(is_fortified_type(type), is_populated_type(type));
    count_all_members();
    if (!interactive) {
        frame().draw();
        return 0;
    }
    // 1 tells the caller that the same force should be opened again, now with the form for its new
    // type. Any other ending gives 0.
    return frame().run() == FrameResult::Reopen ? 1 : 0;
}

}  // namespace kv
