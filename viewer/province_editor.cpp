/*
 * Edits the province under the map cursor on a form of boxes for its values, flags, herd, special
 * resources, comments, roads, rivers and barriers. province_editor fixes the coordinates and runs
 * the frame, whose zone table in frame_def links the boxes to draw methods and edit handlers. The
 * handlers run dialogs or flip bits, write to the world's record through prov() and redraw what
 * changed. There is no working copy of the province, so leaving the form cannot undo an edit.
 * group_ holds the direction group that the keys act on.
 */
#include "viewer/province_editor.h"

#include <string>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "viewer/comments.h"
#include "viewer/form.h"

namespace kv {

namespace {

// Two bits hold three states: 0x10 is a power point, 0x20 is none, and any other value counts as
// unchecked.
constexpr std::uint16_t kPowerPointMask = 0x30;
constexpr std::uint16_t kPowerPoint = 0x10;
constexpr std::uint16_t kNoPowerPoint = 0x20;

constexpr int kDecimalChars = 6;  // characters a decimal answer may have

// Where direction label j stands in its group box: column 3 * cx, row cy.
constexpr int kCx[8] = {1, 2, 2, 2, 1, 0, 0, 0};
// The labels run clockwise from the top middle: label 0 is at column 3, row 0, label 2 at column
// 6, row 1, and label 6 at column 0, row 1.
constexpr int kCy[8] = {0, 0, 1, 2, 2, 2, 1, 0};
constexpr int kGroupColour[3] = {8, 11, 10};
constexpr int kGroupTitle[3] = {sid::kRoadTitle, sid::kRiverTitle, sid::kBarrierTitle};

std::uint8_t group_mask(const ProvinceRecord& p, int g) {
    switch (g) {
        case ProvinceEditor::kRoad: return p.road;
        case ProvinceEditor::kRiver: return p.river;
        default: return p.barrier;
    }
}

}  // namespace

// Gives the world's own record, so a write through it changes the province at once. x_ and y_ must
// have been set by province_editor.
ProvinceRecord& ProvinceEditor::prov() { return ctx_.world.province_at(x_, y_); }

void ProvinceEditor::stamp() {
    if (ctx_.stamp) prov().datestamp = ctx_.edit_stamp();
}

// ---------------------------------------------------------------- drawing

void ProvinceEditor::clear_box(const ScreenRect& box) { clear_panel(ctx_.display, box); }

// Fertility is kept in hundredths, so 125 is shown from the value 1.25. With all three values at 0
// the box stays blank.
void ProvinceEditor::draw_resources() {
    clear_box(kResourcesBox);
    const ProvinceRecord p = prov();
    if (p.fertility == 0 && p.cleared == 0 && p.lumber == 0) return;
    const int c = kResourcesBox.x0, r = kResourcesBox.y0;
    ctx_.display.print_at(c, r,
                          format_checked(ctx_.strings.get_string(sid::kProvinceFertilityFormat), {p.fertility * 0.01}));
    ctx_.display.print_at(c, r + 1,
                          format_checked(ctx_.strings.get_string(sid::kProvinceClearedFormat), {int{p.cleared}}));
    ctx_.display.print_at(c, r + 2,
                          format_checked(ctx_.strings.get_string(sid::kProvinceLumberFormat), {int{p.lumber}}));
}

void ProvinceEditor::draw_stone() {
    clear_box(kStoneBox);
    const ProvinceRecord p = prov();
    if (p.stone == 0 && p.iron == 0) return;
    const int c = kStoneBox.x0, r = kStoneBox.y0;
    ctx_.display.print_at(c, r, format_checked(ctx_.strings.get_string(sid::kProvinceStoneFormat), {int{p.stone}}));
    ctx_.display.print_at(c, r + 1, format_checked(ctx_.strings.get_string(sid::kProvinceIronFormat), {int{p.iron}}));
    // A negative extra value gets no line. stone_dialog stores 0 or more, so after an edit the
    // line appears if there is stone or iron.
    if (p.extra_value >= 0)
        ctx_.display.print_at(c, r + 2,
                          format_checked(ctx_.strings.get_string(sid::kProvinceExtraFormat), {int{p.extra_value}}));
}

void ProvinceEditor::draw_coastal() {
    clear_box(kCoastalBox);
    const ProvinceRecord p = prov();
    const int c = kCoastalBox.x0, r = kCoastalBox.y0;
    // The last argument places the highlight: 1 and 5 are the "o" of key O, and 0, 3 and 14 below
    // are the "P" of key P.
    if (p.province_flags & kProvinceCoastal)
        ctx_.display.print_highlighted("Coastal", c, r, kHotColour, 11, 1);
    else
        ctx_.display.print_highlighted("non Coastal", c, r, kHotColour, 1, 5);
    switch (p.province_flags & kPowerPointMask) {
        case kPowerPoint: ctx_.display.print_highlighted("Powerpoint!", c, r + 1, kHotColour, 10, 0); break;
        case kNoPowerPoint: ctx_.display.print_highlighted("no Powerpoint", c, r + 1, kHotColour, 1, 3); break;
        default: ctx_.display.print_highlighted("unchecked for PP", c, r + 1, kHotColour, 1, 14); break;
    }
}

void ProvinceEditor::draw_herd() {
    clear_box(kHerdBox);
    const ProvinceRecord p = prov();
    if (p.herd_size < 1) return;
    ctx_.display.print_at(kHerdBox.x0, kHerdBox.y0,
                      '#' + std::to_string(p.herd_number) + " - " + std::to_string(p.herd_size) + " " +
                          ctx_.world.items().item_name(p.herd_animal));
}

void ProvinceEditor::draw_special() {
    clear_box(kSpecialBox);
    const ProvinceRecord p = prov();
    // The first amount of 0 ends the list, so used entries must stay at the front; special_dialog
    // sees to that.
    for (int i = 0; i < 4; ++i) {
        const int amount = p.special_amount[i];
        if (amount == 0) break;
        // The type is an offset from item 417: type 3 is item 420.
        const auto item = static_cast<std::int16_t>(417 + p.special_type[i]);
        ctx_.display.print_at(kSpecialBox.x0, kSpecialBox.y0 + i,
                          std::to_string(amount) + " " + ctx_.world.items().item_name(item));
    }
}

// The title stands two rows above the box, so its row is cleared here. Its colour depends on
// group_, which must be updated before the call. A title of 5 characters over a box 8 wide starts
// (8 - 5) / 2 = 1 column in.
void ProvinceEditor::draw_group_title(int g) {
    const ScreenRect& box = kGroupBox[static_cast<std::size_t>(g)];
    const std::string title = ctx_.strings.get_string(kGroupTitle[g]);
    const int width = box.x1 - box.x0 + 1;
    const int col = box.x0 + (width - static_cast<int>(title.size())) / 2;
    ctx_.display.fill_cells(box.x0, box.x1, box.y0 - 2, box.y0 - 2);
    ctx_.display.set_text_mode(TextMode::Transparent);
    ctx_.display.set_text_colours(g == group_ ? kGroupColour[g] : 1, kFormInk);
    ctx_.display.print_at(col, box.y0 - 2, title);
    ctx_.display.set_text_colours(1, kFormInk);
}

void ProvinceEditor::draw_label(int g, int j) {
    const ScreenRect& box = kGroupBox[static_cast<std::size_t>(g)];
    const int col = box.x0 + 3 * kCx[j], row = box.y0 + kCy[j];
    // Bit j of the group's mask belongs to label j: a mask of 0x05 lights labels 0 and 2.
    const bool set = (group_mask(prov(), g) >> j) & 1u;
    // The cells are cleared first, so a label redraws in its new colour.
    ctx_.display.set_text_colours(1, kFormInk);
    ctx_.display.fill_cells(col, col + 1, row, row);
    ctx_.display.set_text_mode(TextMode::Transparent);
    ctx_.display.set_text_colours(set ? kGroupColour[g] : 1, kFormInk);
    ctx_.display.print_at(col, row, ctx_.strings.get_string(sid::kDirectionFirst + j));
    ctx_.display.set_text_colours(1, kFormInk);
}

void ProvinceEditor::draw_group(int g) {
    clear_box(kGroupBox[static_cast<std::size_t>(g)]);
    draw_group_title(g);
    for (int j = 0; j < 8; ++j) draw_label(g, j);
}

void ProvinceEditor::draw_comments() {
    clear_box(kCommentsBox);
    const ProvinceRecord p = prov();
    comments_panel(ctx_.display, ctx_.world.text(), kCommentsBox, {p.comments[0], p.comments[1]});
}

void ProvinceEditor::draw_fixed() {
    // Coordinates count from 0 in the world and from 1 on the form.
    ctx_.display.print_at(30, 2,
                          format_checked(ctx_.strings.get_string(sid::kProvinceHeadingFormat), {x_ + 1, y_ + 1}));
    ctx_.display.print_at(18, 3, "Resources");
}

// Stone has no key because R goes on to its dialog, and the direction groups share on_group, which
// tells them apart by id. The definition is static because a reference to it is returned.
const FrameDef<ProvinceEditor>& ProvinceEditor::frame_def() {
    using P = ProvinceEditor;
    static constexpr Zone<P> kZones[] = {
        // id        box              keys  title                draw               edit
        {kResourcesId, kResourcesBox, "R", "", &P::draw_resources, &P::on_resources},
        {kStoneId, kStoneBox, "", "", &P::draw_stone, &P::on_stone},
        {kCoastalId, kCoastalBox, "OP", "", &P::draw_coastal, &P::on_coastal},
        {kHerdId, kHerdBox, "H", "Herd", &P::draw_herd, &P::on_herd},
        {kSpecialId, kSpecialBox, "S", "Special resources", &P::draw_special, &P::on_special},
        {kRoadId, kGroupBox[0], "", "", &P::draw_road, &P::on_group},
        {kRiverId, kGroupBox[1], "", "", &P::draw_river, &P::on_group},
        {kBarrierId, kGroupBox[2], "", "", &P::draw_barrier, &P::on_group},
        {kCommentsId, kCommentsBox, "C", "", &P::draw_comments, &P::on_comments},
        {kDoneId, {}, "D", "", nullptr, &P::on_done, nullptr, {"Done", 39, 22, 0}},
    };
    static constexpr FrameDef<P> kDef{kZones, &P::draw_fixed, &P::other_key};
    return kDef;
}

// ---------------------------------------------------------------- commands

void ProvinceEditor::toggle_coastal() {
    ProvinceRecord& p = prov();
    p.province_flags = static_cast<std::uint16_t>(p.province_flags ^ kProvinceCoastal);
    draw_coastal();
}

// Steps from unchecked to none to present and back: 0, 0x20, 0x10, 0. Both bits set also lead to
// 0. The inverted mask keeps the other flags, the coastal one included.
void ProvinceEditor::cycle_power_point() {
    ProvinceRecord& p = prov();
    const std::uint16_t state = p.province_flags & kPowerPointMask;
    const std::uint16_t next = state == 0 ? kNoPowerPoint : state == kNoPowerPoint ? kPowerPoint : 0;
    p.province_flags = static_cast<std::uint16_t>((p.province_flags & ~kPowerPointMask) | next);
    draw_coastal();
}

void ProvinceEditor::open_dialog(const ScreenRect& r) { open_dialog_box(ctx_.clip, ctx_.display, r); }

void ProvinceEditor::edit_comments() {
    stamp();
    const ProvinceRecord p = prov();
    // The comment editor works on this copy of the handles and may replace them, so they have to
    // be stored back afterwards.
    std::array<TextHandle, 2> comments = {p.comments[0], p.comments[1]};
    comment_editor(ctx_.display, ctx_.input, ctx_.clip, ctx_.fields, ctx_.world.text(), kCommentDialog, comments, 70);
    ProvinceRecord& q = prov();
    q.comments[0] = comments[0];
    q.comments[1] = comments[1];
    draw_comments();
}

// Keeps the answers in locals until the dialog has closed. The size decides: 0 removes the herd
// and zeroes its other fields, so a number 7 entered with size 0 is stored as 0.
void ProvinceEditor::herd_dialog() {
    const ProvinceRecord p = prov();
    std::int16_t number = p.herd_number, animal = p.herd_animal, size = p.herd_size;
    open_dialog(kHerdDialog);
    const int c = kHerdDialog.x0, r = kHerdDialog.y0;
    ctx_.fields.edit_field(c, r, ctx_.strings.get_string(sid::kHerdNumberPrompt), number, 0, 5000, field::kShortEdit);
    ctx_.fields.edit_field(c, r + 1, ctx_.strings.get_string(sid::kHerdAnimalPrompt), animal, 0, 5000,
                           field::kItemEdit);
    ctx_.fields.edit_field(c, r + 2, ctx_.strings.get_string(sid::kHerdSizePrompt), size, 0, 32000, field::kShortEdit);
    ctx_.clip.clip_close();
    ProvinceRecord& q = prov();
    q.herd_size = size;
    if (size < 1) {
        q.herd_extra = 0;
        q.herd_number = 0;
        q.herd_animal = 0;
    } else {
        q.herd_number = number;
        q.herd_animal = animal;
        stamp();
    }
    frame().redraw(kHerdId);
}

void ProvinceEditor::resources_dialog() {
    const ProvinceRecord p = prov();
    float fertility = static_cast<float>(p.fertility * 0.01);
    std::int16_t cleared = p.cleared, lumber = p.lumber;
    open_dialog(kValuesDialog);
    const int c = kValuesDialog.x0, r = kValuesDialog.y0;
    // Asks again until the answer lies in 0 to 5, give or take 0.001 for float error. The negated
    // test also refuses a value that is not a number, since it fails both comparisons.
    do {
        fertility = ctx_.fields.edit_decimal(c, r, ctx_.strings.get_string(sid::kFertilityPrompt), fertility, kDecimalChars);
    } while (!(fertility > -0.001f && fertility < 5.001f));
    ctx_.fields.edit_field(c, r + 1, ctx_.strings.get_string(sid::kClearedPrompt), cleared, 0, 32000,
                           field::kShortEdit);
    ctx_.fields.edit_field(c, r + 2, ctx_.strings.get_string(sid::kLumberPrompt), lumber, 0, 32000, field::kShortEdit);
    ctx_.clip.clip_close();
    ProvinceRecord& q = prov();
    // The cast cuts decimals off, so half a hundredth is added first: 1.3 as a float lies just
    // below 1.3 and would give 129 instead of 130. Answers within the margins still end up in 0 to
    // 500.
    q.fertility = static_cast<std::int16_t>((static_cast<double>(fertility) + 0.005) * 100);
    q.cleared = cleared;
    q.lumber = lumber;
    draw_resources();
}

void ProvinceEditor::stone_dialog() {
    const ProvinceRecord p = prov();
    std::int16_t stone = p.stone, iron = p.iron, extra = p.extra_value;
    // A negative value lies outside the field's range of 0 to 999, so the question starts from 0.
    if (extra < 0) extra = 0;
    open_dialog(kValuesDialog);
    const int c = kValuesDialog.x0, r = kValuesDialog.y0;
    ctx_.fields.edit_field(c, r, ctx_.strings.get_string(sid::kStonePrompt), stone, 0, 32000, field::kShortEdit);
    ctx_.fields.edit_field(c, r + 1, ctx_.strings.get_string(sid::kIronPrompt), iron, 0, 32000, field::kShortEdit);
    ctx_.fields.edit_field(c, r + 2, ctx_.strings.get_string(sid::kExtraValuePrompt), extra, 0, 999, field::kShortEdit);
    ctx_.clip.clip_close();
    ProvinceRecord& q = prov();
    q.stone = stone;
    q.iron = iron;
    q.extra_value = extra;
    draw_stone();
}

// Writes each answer into the province as it is given, unlike the other value dialogs. An amount
// of 0 for entry 2 ends the questions and leaves entries 2 and 3 at 0, while 0 and 1 stay.
void ProvinceEditor::special_dialog() {
    open_dialog(kSpecialDialog);
    const int c = kSpecialDialog.x0, r = kSpecialDialog.y0;
    int i = 0;
    for (; i < 4; ++i) {
        const ProvinceRecord p = prov();
        std::uint8_t amount = p.special_amount[i];
        std::int16_t item = static_cast<std::int16_t>(417 + p.special_type[i]);
        ctx_.display.fill_cells(kSpecialDialog.x0, kSpecialDialog.x1, kSpecialDialog.y0, kSpecialDialog.y1);
        ctx_.display.print_at(c + 12, r, std::string("<") + ctx_.world.items().item_name(item) + ">");
        ctx_.fields.edit_field(c, r + 1, ctx_.strings.get_string(sid::kAmountPrompt), amount, 0, 255, field::kByteEdit);
        if (amount == 0) break;
        prov().special_amount[i] = amount;
        ctx_.fields.edit_field(c, r + 2, ctx_.strings.get_string(sid::kResourceTypePrompt), item, 417, 672,
                           field::kItemEdit);
        // The limits are 417 and 417 + 255, so the offset fits a byte; an item outside them would
        // wrap in the cast, and the old type is kept.
        if (item >= 417 && item <= 672) prov().special_type[i] = static_cast<std::uint8_t>(item - 417);
    }
    // Nothing is cleared after a full run, as i is then 4. The types are kept and become the
    // default when an entry is filled again.
    for (; i < 4; ++i) prov().special_amount[i] = 0;
    ctx_.clip.clip_close();
    frame().redraw(kSpecialId);
}

// group_ changes before the titles are drawn, so the old one loses its colour and the new one
// gains it. On the first choice old is negative and there is none to dim.
void ProvinceEditor::select_group(int g) {
    const int old = group_;
    group_ = g;
    if (old >= 0) draw_group_title(old);
    draw_group_title(g);
    stamp();
}

// Checks the range itself because other_key passes on whatever direction_of_key returns. Without a
// current group nothing happens. Direction 3 flips bit 0x08.
void ProvinceEditor::toggle_direction(int j) {
    if (group_ < 0 || j < 0 || j > 7) return;
    stamp();
    ProvinceRecord& p = prov();
    const auto bit = static_cast<std::uint8_t>(1u << j);
    switch (group_) {
        case kRoad: p.road = static_cast<std::uint8_t>(p.road ^ bit); break;
        case kRiver: p.river = static_cast<std::uint8_t>(p.river ^ bit); break;
        default: p.barrier = static_cast<std::uint8_t>(p.barrier ^ bit); break;
    }
    draw_label(group_, j);
}

// ---------------------------------------------------------------- zones

// Key R runs both value dialogs; a click runs the dialog of its box.
FrameResult ProvinceEditor::on_resources(const ZoneEvent& ev) {
    resources_dialog();
    if (!ev.click) stone_dialog();
    return FrameResult::Stay;
}

FrameResult ProvinceEditor::on_stone(const ZoneEvent&) {
    stone_dialog();
    return FrameResult::Stay;
}

// O and the first line toggle the coastal flag, P and the second line
// cycle the power-point state.
FrameResult ProvinceEditor::on_coastal(const ZoneEvent& ev) {
    // A click goes by its row within the box and a key by its letter; other rows do nothing.
    if (ev.click ? ev.row == 0 : ev.key == 'O')
        toggle_coastal();
    else if (ev.click ? ev.row == 1 : ev.key == 'P')
        cycle_power_point();
    return FrameResult::Stay;
}

FrameResult ProvinceEditor::on_herd(const ZoneEvent&) {
    herd_dialog();
    return FrameResult::Stay;
}

FrameResult ProvinceEditor::on_special(const ZoneEvent&) {
    special_dialog();
    return FrameResult::Stay;
}

// A click on a group makes it current and toggles the label under the
// pointer (the centre of the box and its gaps give none).
FrameResult ProvinceEditor::on_group(const ZoneEvent& ev) {
    // Relies on the three zone ids following one another in the order of the group numbers.
    const int g = ev.id - kRoadId;
    // Selecting comes first, because toggle_direction changes the current group.
    if (g != group_) select_group(g);
    // Labels are three columns apart, so column 7 gives 7 / 3 = 2. A negative column needs its own
    // test, since -1 / 3 is 0 and would match the left labels.
    for (int j = 0; j < 8; ++j)
        if (kCx[j] == ev.col / 3 && kCy[j] == ev.row && ev.col >= 0) toggle_direction(j);
    return FrameResult::Stay;
}

FrameResult ProvinceEditor::on_comments(const ZoneEvent&) {
    edit_comments();
    return FrameResult::Stay;
}

FrameResult ProvinceEditor::on_done(const ZoneEvent&) { return FrameResult::Close; }

// 0 and the centre key step from no group to road, river, barrier and road again, never back to
// none. Digits 1 to 8 pick labels 0 to 7, so 1 is the top middle.
FrameResult ProvinceEditor::other_key(int key) {
    if (key == '0' || key == key::kCompassCentre)
        select_group(group_ < 0 ? kRoad : (group_ + 1) % 3);
    else if (key >= '1' && key <= '8')
        toggle_direction(key - '1');
    else if (key != key::kHome && key != key::kEnd)
        toggle_direction(MapView::direction_of_key(key));
    return FrameResult::Stay;
}

// Does nothing unless a world is open. The cursor is read once, so all edits go to one province,
// and group_ starts unset so that a digit flips nothing until a group is chosen.
void ProvinceEditor::province_editor() {
    if (!ctx_.world.is_open()) return;
    x_ = ctx_.world.header().cursor_x;
    y_ = ctx_.world.header().cursor_y;
    group_ = kNoGroup;
    frame().run();
}

}  // namespace kv
