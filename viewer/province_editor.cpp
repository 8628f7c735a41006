#include "viewer/province_editor.h"

#include <string>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "viewer/comments.h"
#include "viewer/form.h"

namespace kv {

namespace {

constexpr std::uint16_t kCoastal = 0x08;
constexpr std::uint16_t kPowerPointMask = 0x30;
constexpr std::uint16_t kPowerPoint = 0x10;
constexpr std::uint16_t kNoPowerPoint = 0x20;

constexpr int kDecimalChars = 6;  // characters a decimal answer may have

// Where direction label j stands in its group box: column 3 * cx, row cy.
constexpr int kCx[8] = {1, 2, 2, 2, 1, 0, 0, 0};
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

ProvinceEditor::ProvinceEditor(World& world, Display& display, Input& input, ClipWindows& clip, FieldEditor& fields,
                               const StringTable& strings, MapHooks& hooks, StampHook stamp)
    : world_(world),
      display_(display),
      input_(input),
      clip_(clip),
      fields_(fields),
      strings_(strings),
      hooks_(hooks),
      stamp_(std::move(stamp)) {}

ProvinceRecord& ProvinceEditor::prov() { return world_.province_at(x_, y_); }

void ProvinceEditor::stamp() {
    if (stamp_) prov().datestamp = stamp_();
}

// ---------------------------------------------------------------- drawing

void ProvinceEditor::clear_box(const ScreenRect& box) {
    display_.fill_rect(box, kFormColour);
    display_.draw_bevel(box, 4, 5);
    display_.set_text_mode(TextMode::Transparent);
    display_.set_text_colours(1, kFormInk);
}

void ProvinceEditor::draw_resources() {
    clear_box(kResourcesBox);
    const ProvinceRecord p = prov();
    if (p.fertility == 0 && p.cleared == 0 && p.lumber == 0) return;
    const int c = kResourcesBox.x0, r = kResourcesBox.y0;
    display_.print_at(c, r, format_checked(strings_.get_string(sid::kProvinceFertilityFormat), {p.fertility * 0.01}));
    display_.print_at(c, r + 1, format_checked(strings_.get_string(sid::kProvinceClearedFormat), {int{p.cleared}}));
    display_.print_at(c, r + 2, format_checked(strings_.get_string(sid::kProvinceLumberFormat), {int{p.lumber}}));
}

void ProvinceEditor::draw_stone() {
    clear_box(kStoneBox);
    const ProvinceRecord p = prov();
    if (p.stone == 0 && p.iron == 0) return;
    const int c = kStoneBox.x0, r = kStoneBox.y0;
    display_.print_at(c, r, format_checked(strings_.get_string(sid::kProvinceStoneFormat), {int{p.stone}}));
    display_.print_at(c, r + 1, format_checked(strings_.get_string(sid::kProvinceIronFormat), {int{p.iron}}));
    if (p.extra_value >= 0)
        display_.print_at(c, r + 2,
                          format_checked(strings_.get_string(sid::kProvinceExtraFormat), {int{p.extra_value}}));
}

void ProvinceEditor::draw_coastal() {
    clear_box(kCoastalBox);
    const ProvinceRecord p = prov();
    const int c = kCoastalBox.x0, r = kCoastalBox.y0;
    if (p.province_flags & kCoastal)
        display_.print_highlighted("Coastal", c, r, 6, 11, 1);
    else
        display_.print_highlighted("non Coastal", c, r, 6, 1, 5);
    switch (p.province_flags & kPowerPointMask) {
        case kPowerPoint: display_.print_highlighted("Powerpoint!", c, r + 1, 6, 10, 0); break;
        case kNoPowerPoint: display_.print_highlighted("no Powerpoint", c, r + 1, 6, 1, 3); break;
        default: display_.print_highlighted("unchecked for PP", c, r + 1, 6, 1, 14); break;
    }
}

// A title on the row just above a box: its cells are cleared over the
// box's edge, so the title stands in a gap of the frame.
void ProvinceEditor::draw_box_title(const ScreenRect& box, std::string_view title) {
    const int row = box.y0 - 1;
    display_.set_text_colours(1, kFormInk);
    display_.fill_cells(box.x0, box.x0 + static_cast<int>(title.size()) - 1, row, row);
    display_.set_text_mode(TextMode::Transparent);
    display_.print_at(box.x0, row, title);
}

void ProvinceEditor::draw_herd() {
    clear_box(kHerdBox);
    draw_box_title(kHerdBox, "Herd");
    const ProvinceRecord p = prov();
    if (p.herd_size < 1) return;
    display_.print_at(kHerdBox.x0, kHerdBox.y0,
                      "#" + std::to_string(p.herd_number) + " - " + std::to_string(p.herd_size) + " " +
                          world_.items().item_name(p.herd_animal));
}

void ProvinceEditor::draw_special() {
    clear_box(kSpecialBox);
    draw_box_title(kSpecialBox, "Special resources");
    const ProvinceRecord p = prov();
    for (int i = 0; i < 4; ++i) {
        const int amount = p.special_amount[i];
        if (amount == 0) break;
        const auto item = static_cast<std::int16_t>(417 + p.special_type[i]);
        display_.print_at(kSpecialBox.x0, kSpecialBox.y0 + i,
                          std::to_string(amount) + " " + world_.items().item_name(item));
    }
}

void ProvinceEditor::draw_group_title(int g) {
    const ScreenRect& box = kGroupBox[static_cast<std::size_t>(g)];
    const std::string title = strings_.get_string(kGroupTitle[g]);
    const int width = box.x1 - box.x0 + 1;
    const int col = box.x0 + (width - static_cast<int>(title.size())) / 2;
    display_.fill_cells(box.x0, box.x1, box.y0 - 2, box.y0 - 2);
    display_.set_text_mode(TextMode::Transparent);
    display_.set_text_colours(g == group_ ? kGroupColour[g] : 1, kFormInk);
    display_.print_at(col, box.y0 - 2, title);
    display_.set_text_colours(1, kFormInk);
}

void ProvinceEditor::draw_label(int g, int j) {
    const ScreenRect& box = kGroupBox[static_cast<std::size_t>(g)];
    const int col = box.x0 + 3 * kCx[j], row = box.y0 + kCy[j];
    const bool set = (group_mask(prov(), g) >> j) & 1u;
    // The cells are cleared first, so a label redraws in its new colour.
    display_.set_text_colours(1, kFormInk);
    display_.fill_cells(col, col + 1, row, row);
    display_.set_text_mode(TextMode::Transparent);
    display_.set_text_colours(set ? kGroupColour[g] : 1, kFormInk);
    display_.print_at(col, row, strings_.get_string(sid::kDirectionFirst + j));
    display_.set_text_colours(1, kFormInk);
}

void ProvinceEditor::draw_group(int g) {
    clear_box(kGroupBox[static_cast<std::size_t>(g)]);
    draw_group_title(g);
    for (int j = 0; j < 8; ++j) draw_label(g, j);
}

void ProvinceEditor::draw_comments() {
    clear_box(kCommentsBox);
    const ProvinceRecord p = prov();
    comments_panel(display_, world_.text(), kCommentsBox, {p.comments[0], p.comments[1]});
}

void ProvinceEditor::draw_form() {
    draw_form_background(display_, input_);
    display_.set_text_mode(TextMode::Transparent);
    display_.set_text_colours(1, kFormInk);
    display_.print_at(30, 2, format_checked(strings_.get_string(sid::kProvinceHeadingFormat), {x_ + 1, y_ + 1}));
    display_.print_at(18, 3, "Resources");

    draw_resources();
    draw_stone();
    draw_coastal();
    draw_herd();
    draw_special();
    for (int g = 0; g < 3; ++g) draw_group(g);
    draw_comments();
    display_.draw_button("Done", 39, 22, 3, kDoneId, 0, input_);
    display_.set_text_mode(TextMode::Transparent);
    display_.set_text_colours(1, kFormInk);

    input_.add_click_region(kResourcesBox, kResourcesId);
    input_.add_click_region(kStoneBox, kStoneId);
    input_.add_click_region(kCoastalBox, kCoastalId);
    input_.add_click_region(kHerdBox, kHerdId);
    input_.add_click_region(kSpecialBox, kSpecialId);
    input_.add_click_region(kGroupBox[0], kRoadId);
    input_.add_click_region(kGroupBox[1], kRiverId);
    input_.add_click_region(kGroupBox[2], kBarrierId);
    input_.add_click_region(kCommentsBox, kCommentsId);
}

// ---------------------------------------------------------------- commands

void ProvinceEditor::toggle_coastal() {
    ProvinceRecord& p = prov();
    p.province_flags = static_cast<std::uint16_t>(p.province_flags ^ kCoastal);
    draw_coastal();
}

void ProvinceEditor::cycle_power_point() {
    ProvinceRecord& p = prov();
    const std::uint16_t state = p.province_flags & kPowerPointMask;
    const std::uint16_t next = state == 0 ? kNoPowerPoint : state == kNoPowerPoint ? kPowerPoint : 0;
    p.province_flags = static_cast<std::uint16_t>((p.province_flags & ~kPowerPointMask) | next);
    draw_coastal();
}

void ProvinceEditor::open_dialog(const ScreenRect& r) { open_dialog_box(clip_, display_, r); }

void ProvinceEditor::edit_comments() {
    stamp();
    const ProvinceRecord p = prov();
    std::array<TextHandle, 2> comments = {p.comments[0], p.comments[1]};
    comment_editor(display_, input_, clip_, fields_, world_.text(), kCommentDialog, comments, 70);
    ProvinceRecord& q = prov();
    q.comments[0] = comments[0];
    q.comments[1] = comments[1];
    draw_comments();
}

void ProvinceEditor::herd_dialog() {
    const ProvinceRecord p = prov();
    std::int16_t number = p.herd_number, animal = p.herd_animal, size = p.herd_size;
    open_dialog(kHerdDialog);
    const int c = kHerdDialog.x0, r = kHerdDialog.y0;
    fields_.edit_field(c, r, strings_.get_string(sid::kHerdNumberPrompt), number, 0, 5000, field::kShortEdit);
    fields_.edit_field(c, r + 1, strings_.get_string(sid::kHerdAnimalPrompt), animal, 0, 5000, field::kItemEdit);
    fields_.edit_field(c, r + 2, strings_.get_string(sid::kHerdSizePrompt), size, 0, 32000, field::kShortEdit);
    clip_.clip_close();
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
    draw_herd();
}

void ProvinceEditor::resources_dialog() {
    const ProvinceRecord p = prov();
    float fertility = static_cast<float>(p.fertility * 0.01);
    std::int16_t cleared = p.cleared, lumber = p.lumber;
    open_dialog(kValuesDialog);
    const int c = kValuesDialog.x0, r = kValuesDialog.y0;
    do {
        fertility = edit_decimal(fields_, display_, input_, c, r, strings_.get_string(sid::kFertilityPrompt),
                                 fertility, kDecimalChars);
    } while (!(fertility > -0.001f && fertility < 5.001f));
    fields_.edit_field(c, r + 1, strings_.get_string(sid::kClearedPrompt), cleared, 0, 32000, field::kShortEdit);
    fields_.edit_field(c, r + 2, strings_.get_string(sid::kLumberPrompt), lumber, 0, 32000, field::kShortEdit);
    clip_.clip_close();
    ProvinceRecord& q = prov();
    q.fertility = static_cast<std::int16_t>((static_cast<double>(fertility) + 0.005) * 100);
    q.cleared = cleared;
    q.lumber = lumber;
    draw_resources();
}

void ProvinceEditor::stone_dialog() {
    const ProvinceRecord p = prov();
    std::int16_t stone = p.stone, iron = p.iron, extra = p.extra_value;
    if (extra < 0) extra = 0;
    open_dialog(kValuesDialog);
    const int c = kValuesDialog.x0, r = kValuesDialog.y0;
    fields_.edit_field(c, r, strings_.get_string(sid::kStonePrompt), stone, 0, 32000, field::kShortEdit);
    fields_.edit_field(c, r + 1, strings_.get_string(sid::kIronPrompt), iron, 0, 32000, field::kShortEdit);
    fields_.edit_field(c, r + 2, strings_.get_string(sid::kExtraValuePrompt), extra, 0, 999, field::kShortEdit);
    clip_.clip_close();
    ProvinceRecord& q = prov();
    q.stone = stone;
    q.iron = iron;
    q.extra_value = extra;
    draw_stone();
}

void ProvinceEditor::special_dialog() {
    open_dialog(kSpecialDialog);
    const int c = kSpecialDialog.x0, r = kSpecialDialog.y0;
    int i = 0;
    for (; i < 4; ++i) {
        const ProvinceRecord p = prov();
        std::uint8_t amount = p.special_amount[i];
        std::int16_t item = static_cast<std::int16_t>(417 + p.special_type[i]);
        display_.fill_cells(kSpecialDialog.x0, kSpecialDialog.x1, kSpecialDialog.y0, kSpecialDialog.y1);
        display_.print_at(c + 12, r, std::string("<") + world_.items().item_name(item) + ">");
        fields_.edit_field(c, r + 1, strings_.get_string(sid::kAmountPrompt), amount, 0, 255, field::kByteEdit);
        if (amount == 0) break;
        prov().special_amount[i] = amount;
        fields_.edit_field(c, r + 2, strings_.get_string(sid::kResourceTypePrompt), item, 417, 672,
                           field::kItemEdit);
        if (item >= 417 && item <= 672) prov().special_type[i] = static_cast<std::uint8_t>(item - 417);
    }
    for (; i < 4; ++i) prov().special_amount[i] = 0;
    clip_.clip_close();
    draw_special();
}

void ProvinceEditor::select_group(int g) {
    const int old = group_;
    group_ = g;
    if (old >= 0) draw_group_title(old);
    draw_group_title(g);
    stamp();
}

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

void ProvinceEditor::click(std::int32_t id) {
    switch (id) {
        case kResourcesId: resources_dialog(); break;
        case kStoneId: stone_dialog(); break;
        case kHerdId: herd_dialog(); break;
        case kSpecialId: special_dialog(); break;
        case kCommentsId: edit_comments(); break;
        case kCoastalId: {
            int col = 0, row = 0;
            input_.click_cell(kCoastalBox, col, row);
            if (row == 0) toggle_coastal();
            else if (row == 1) cycle_power_point();
            break;
        }
        case kRoadId:
        case kRiverId:
        case kBarrierId: {
            const int g = id - kRoadId;
            if (g != group_) select_group(g);
            int col = 0, row = 0;
            input_.click_cell(kGroupBox[static_cast<std::size_t>(g)], col, row);
            for (int j = 0; j < 8; ++j)
                if (kCx[j] == col / 3 && kCy[j] == row && col >= 0) toggle_direction(j);
            break;
        }
        default: break;
    }
}

void ProvinceEditor::province_editor() {
    if (!world_.is_open()) return;
    x_ = world_.header().cursor_x;
    y_ = world_.header().cursor_y;
    group_ = kNoGroup;
    draw_form();
    for (;;) {
        const int k = input_.read_event();
        if (k == key::kLeftPress) {
            const std::int32_t id = input_.find_click_region();
            if (id == kDoneId) break;
            click(id);
            continue;
        }
        const char c = upper_key(k);
        if (c == 'D' || c == key::kEsc) break;
        switch (c) {
            case 'O': toggle_coastal(); break;
            case 'P': cycle_power_point(); break;
            case 'C': edit_comments(); break;
            case 'H': herd_dialog(); break;
            case 'R':
                resources_dialog();
                stone_dialog();
                break;
            case 'S': special_dialog(); break;
            case '0':
            case key::kCompassCentre: select_group(group_ < 0 ? kRoad : (group_ + 1) % 3); break;
            default:
                if (c >= '1' && c <= '8')
                    toggle_direction(c - '1');
                else if (c != key::kHome && c != key::kEnd)
                    toggle_direction(MapView::direction_of_key(k));
                break;
        }
    }
    hooks_.request_full_redraw();
}

}  // namespace kv
