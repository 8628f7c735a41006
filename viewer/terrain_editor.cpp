#include "viewer/terrain_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/string_ids.h"
#include "viewer/form.h"

namespace kv {

namespace {

constexpr int kModeTerrain = 0xC0;
constexpr int kDecimalChars = 6;  // characters a cost answer may have

}  // namespace

TerrainEditor::TerrainEditor(World& world, Display& display, Input& input, ClipWindows& clip, FieldEditor& fields,
                             const StringTable& strings, MapHooks& hooks)
    : world_(world), display_(display), input_(input), clip_(clip), fields_(fields), strings_(strings), hooks_(hooks) {}

void TerrainEditor::palette_cell(int i, int& x, int& y) {
    x = 8 * (kTableBox.x1 + 4);
    y = 8 * (kTableBox.y0 + 1) + 6;
    for (int k = 0; k < i; ++k) {
        x += 43;
        // The next cell starts a new row once it would reach the screen's
        // right part.
        if (x > 640 - 40) {
            x = 8 * (kTableBox.x1 + 4);
            y += 19;
        }
    }
}

int TerrainEditor::rows_shown() const {
    const int room = kTableBox.y1 - kTableBox.y0;  // the rows below the headings
    return std::min(static_cast<int>(world_.terrain().size()), room);
}

void TerrainEditor::draw_row(int i) {
    const auto terrain = world_.terrain();
    if (i < 0 || i >= rows_shown()) return;
    const TerrainType& t = terrain[static_cast<std::size_t>(i)];
    const int left = kTableBox.x0, right = kTableBox.x1, top = kTableBox.y0;
    const int row = top + i + 1;
    display_.set_text_colours(1, kFormInk);
    display_.fill_cells(left + 1, right - 10, row, row);
    display_.set_text_mode(TextMode::Transparent);
    display_.set_text_colours(i == selected_ ? 11 : 1, kFormInk);
    display_.print_at(left + 1, row, fixed_text(t.terrain_name));
    const char sym = t.symbol;
    display_.print_at(right - 15, row, std::string_view(&sym, 1));
    if (t.move_cost > 0) {
        char cost[16];
        std::snprintf(cost, sizeof cost, "%.1f", t.move_cost * 0.1);
        display_.print_at(right - 12, row, cost);
    }
    display_.set_text_colours(1, kFormInk);
    const int x = i % 2 == 0 ? 8 * right - 65 : 8 * right - 30;
    int y = 8 * (top + i) + 10;
    if (i == 0) y += 1;
    if (i == static_cast<int>(terrain.size()) - 1) y -= 2;
    const int icon = t.icon;
    display_.draw_icon(icon > 80 ? icon : 0, x, y, kModeTerrain);
}

void TerrainEditor::draw_table() {
    display_.fill_rect(kTableBox, kFormColour);
    display_.draw_bevel(kTableBox, 4, 5);
    display_.set_text_mode(TextMode::Transparent);
    display_.set_text_colours(1, kFormInk);
    const int left = kTableBox.x0, right = kTableBox.x1, top = kTableBox.y0;
    display_.print_at(left + 1, top, strings_.get_string(sid::kTerrainNameHeading));
    display_.print_at(right - 16, top, strings_.get_string(sid::kTerrainSymbolHeading));
    display_.print_at(right - 12, top, strings_.get_string(sid::kTerrainCostHeading));
    display_.print_at(right - 6, top, strings_.get_string(sid::kTerrainIconHeading));
    for (int i = 0; i < rows_shown(); ++i) draw_row(i);
}

void TerrainEditor::draw_palette() {
    const int n = std::min(static_cast<int>(world_.terrain().size()), kPaletteIcons);
    for (int i = 0; i < n; ++i) {
        int x = 0, y = 0;
        palette_cell(i, x, y);
        const ScreenRect cell{0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(x + 30),
                              static_cast<std::int16_t>(y), static_cast<std::int16_t>(y + 10)};
        display_.draw_icon(kFirstTerrainIcon + i, x, y, kModeTerrain);
        ScreenRect edge = cell;
        edge.flags = kRectFrame;
        display_.draw_bevel(edge, 5, 4);
        input_.add_click_region(cell, kPaletteFirstId + i);
    }
}

void TerrainEditor::draw_form() {
    draw_form_background(display_, input_);
    draw_table();
    draw_palette();
    const int right = kTableBox.x1, bottom = kTableBox.y1;
    display_.draw_button("Change", right + 8, bottom, 3, kChangeId, 0, input_);
    display_.draw_button("Default", right + 18, bottom, 3, kDefaultId, 1, input_);
    display_.draw_button("Done", right + 28, bottom, 3, kDoneId, 0, input_);
    input_.add_click_region(kTableBox, kTableId);
    display_.set_text_mode(TextMode::Transparent);
    display_.set_text_colours(1, kFormInk);
}

void TerrainEditor::select(int i) {
    const int old = selected_;
    selected_ = i;
    if (old >= 0) draw_row(old);
    draw_row(i);
}

void TerrainEditor::change_entry() {
    if (selected_ < 0 || selected_ >= static_cast<int>(world_.terrain().size())) return;
    TerrainType& t = world_.terrain()[static_cast<std::size_t>(selected_)];
    open_dialog_box(clip_, display_, kDialog);
    const int c = kDialog.x0, r = kDialog.y0;

    const std::string name_label = strings_.get_string(sid::kTerrainNamePrompt);
    char name[25] = {};
    fields_.edit_field(c, r, name_label, name, 0, 24, field::kText);
    if (name[0] != '\0')
        set_fixed_text(t.terrain_name, name);
    else
        display_.print_at(c + static_cast<int>(name_label.size()), r, fixed_text(t.terrain_name));

    const std::string sym_label = strings_.get_string(sid::kTerrainSymbolPrompt);
    char sym = t.symbol;
    display_.print_at(c, r + 1, sym_label);
    display_.print_at(0, 0, std::string_view(&sym, 1));
    for (;;) {
        const int k = input_.read_event();
        if (k == key::kEnter || k == key::kEsc) break;
        if (k >= ' ' && k <= '~') {
            sym = static_cast<char>(k);
            t.symbol = sym;
            display_.print_at(c + static_cast<int>(sym_label.size()), r + 1, std::string_view(&sym, 1));
            break;
        }
    }

    float cost = static_cast<float>(t.move_cost * 0.1);
    cost = edit_decimal(fields_, display_, input_, c, r + 2, strings_.get_string(sid::kTerrainCostPrompt), cost,
                        kDecimalChars);
    double v = std::min(static_cast<double>(cost), 9.9);
    if (v < 0) v = 0;  // a cost is never negative
    t.move_cost = static_cast<std::int16_t>((v + 0.05) * 10);
    clip_.clip_close();
    draw_row(selected_);
}

void TerrainEditor::install_default() {
    world_.install_default_terrain();
    selected_ = -1;
    draw_table();
}

void TerrainEditor::terrain_editor() {
    if (!world_.is_open()) return;
    selected_ = -1;
    draw_form();
    for (;;) {
        const int k = input_.read_event();
        if (k == key::kLeftPress) {
            const std::int32_t id = input_.find_click_region();
            if (id == kDoneId) break;
            if (id == kChangeId) {
                change_entry();
            } else if (id == kDefaultId) {
                install_default();
            } else if (id == kTableId) {
                int col = 0, row = 0;
                input_.click_cell(kTableBox, col, row);
                const int entry = row - 1;
                if (entry >= 0 && entry < rows_shown()) {
                    select(entry);
                    if (world_.terrain()[static_cast<std::size_t>(entry)].terrain_name[0] == '\0') change_entry();
                }
            } else if (id >= kPaletteFirstId && id < kPaletteFirstId + kPaletteIcons && selected_ >= 0) {
                world_.terrain()[static_cast<std::size_t>(selected_)].icon =
                    static_cast<std::int16_t>(kFirstTerrainIcon + id - kPaletteFirstId);
                draw_row(selected_);
            }
            continue;
        }
        const char c = upper_key(k);
        if (c == 'D' || c == key::kEsc) break;
        if (c == 'C' || c == key::kEnter) change_entry();
        else if (c == 'E') install_default();
    }
    hooks_.request_full_redraw();
}

}  // namespace kv
