/*
 * Draws the terrain table beside a palette of map icons and turns clicks and keys into changes to
 * the world's terrain entries. The zones in frame_def tie this together: the frame paints through
 * their draw methods and passes events to their handlers. selected_ links the steps, since Change
 * and the palette act on the row picked before. Changes go straight into the world's table without
 * a working copy, so closing the editor undoes nothing.
 */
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

// Steps through the cells from left to right and wraps when one would start past pixel 600. The
// first is at 8 * 50 = 400, followed by 443, 486, 529 and 572; the next step gives 615, so cell 5
// goes back to 400 and y moves from 30 to 49.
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

// The box spans rows 2 to 22, which leaves 20 below the headings. Entries past that are neither
// drawn nor selectable, as on_table checks the same limit.
int TerrainEditor::rows_shown() const {
    const int room = kTableBox.y1 - kTableBox.y0;  // the rows below the headings
    return std::min(static_cast<int>(ctx_.world.terrain().size()), room);
}

void TerrainEditor::draw_row(int i) {
    const auto terrain = ctx_.world.terrain();
    if (i < 0 || i >= rows_shown()) return;
    const TerrainType& t = terrain[static_cast<std::size_t>(i)];
    const int left = kTableBox.x0, right = kTableBox.x1, top = kTableBox.y0;
    const int row = top + i + 1;
    ctx_.display.set_text_colours(1, kFormInk);
    ctx_.display.fill_cells(left + 1, right - 10, row, row);
    ctx_.display.set_text_mode(TextMode::Transparent);
    ctx_.display.set_text_colours(i == selected_ ? 11 : 1, kFormInk);
    ctx_.display.print_at(left + 1, row, fixed_text(t.terrain_name));
    const char sym = t.symbol;
    ctx_.display.print_at(right - 15, row, std::string_view(&sym, 1));
    // Costs are stored in tenths, so 15 prints as 1.5; zero or less leaves the column blank.
    if (t.move_cost > 0) {
        char cost[16];
        std::snprintf(cost, sizeof cost, "%.1f", t.move_cost * 0.1);
        ctx_.display.print_at(right - 12, row, cost);
    }
    ctx_.display.set_text_colours(1, kFormInk);
    // Rows are 8 pixels apart while the palette gives an icon 10 lines, so even and odd entries
    // use two columns 35 pixels apart to keep neighbours clear of each other.
    const int x = i % 2 == 0 ? 8 * right - 65 : 8 * right - 30;
    int y = 8 * (top + i) + 10;
    if (i == 0) y += 1;
    if (i == static_cast<int>(terrain.size()) - 1) y -= 2;
    const int icon = t.icon;
    ctx_.display.draw_icon(icon > 80 ? icon : 0, x, y, kModeTerrain);
}

void TerrainEditor::draw_table() {
    ctx_.display.fill_rect(kTableBox, kFormColour);
    ctx_.display.draw_bevel(kTableBox, 4, 5);
    form_text(ctx_.display);
    const int left = kTableBox.x0, right = kTableBox.x1, top = kTableBox.y0;
    ctx_.display.print_at(left + 1, top, ctx_.strings.get_string(sid::kTerrainNameHeading));
    ctx_.display.print_at(right - 16, top, ctx_.strings.get_string(sid::kTerrainSymbolHeading));
    ctx_.display.print_at(right - 12, top, ctx_.strings.get_string(sid::kTerrainCostHeading));
    ctx_.display.print_at(right - 6, top, ctx_.strings.get_string(sid::kTerrainIconHeading));
    for (int i = 0; i < rows_shown(); ++i) draw_row(i);
}

void TerrainEditor::draw_palette() {
    const int n = std::min(static_cast<int>(ctx_.world.terrain().size()), kPaletteIcons);
    for (int i = 0; i < n; ++i) {
        int x = 0, y = 0;
        palette_cell(i, x, y);
        const ScreenRect cell{0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(x + 30),
                              static_cast<std::int16_t>(y), static_cast<std::int16_t>(y + 10)};
        ctx_.display.draw_icon(kFirstTerrainIcon + i, x, y, kModeTerrain);
        ScreenRect edge = cell;
        edge.flags = kRectFrame;
        ctx_.display.draw_bevel(edge, 5, 4);
        ctx_.input.add_click_region(cell, kPaletteFirstId + i);
    }
}

const FrameDef<TerrainEditor>& TerrainEditor::frame_def() {
    using T = TerrainEditor;
    constexpr int right = kTableBox.x1, bottom = kTableBox.y1;
    // The tables are static because the returned reference outlives the call.
    static constexpr Zone<T> kZones[] = {
        // id    box     keys  title  draw  edit  shown  button  last id
        {kTableId, kTableBox, "", "", &T::draw_table, &T::on_table},
        {kPaletteFirstId, {}, "", "", &T::draw_palette, &T::on_palette, nullptr, {},
         kPaletteFirstId + kPaletteIcons - 1},
        {kChangeId, {}, "C\r", "", nullptr, &T::on_change, nullptr, {"Change", right + 8, bottom, 0}},
        {kDefaultId, {}, "E", "", nullptr, &T::on_default, nullptr, {"Default", right + 18, bottom, 1}},
        {kDoneId, {}, "D", "", nullptr, &T::on_done, nullptr, {"Done", right + 28, bottom, 0}},
    };
    static constexpr FrameDef<T> kDef{kZones};
    return kDef;
}

void TerrainEditor::select(int i) {
    const int old = selected_;
    // Set before either row is drawn, because draw_row takes the highlight colour from selected_.
    selected_ = i;
    if (old >= 0) draw_row(old);
    draw_row(i);
}

void TerrainEditor::change_entry() {
    if (selected_ < 0 || selected_ >= static_cast<int>(ctx_.world.terrain().size())) return;
    TerrainType& t = ctx_.world.terrain()[static_cast<std::size_t>(selected_)];
    open_dialog_box(ctx_.clip, ctx_.display, kDialog);
    const int c = kDialog.x0, r = kDialog.y0;

    const std::string name_label = ctx_.strings.get_string(sid::kTerrainNamePrompt);
    // The field starts empty, not with the stored name, so an empty answer keeps that name and it
    // is printed back.
    char name[25] = {};
    ctx_.fields.edit_field(c, r, name_label, name, 0, 24, field::kText);
    if (name[0] != '\0')
        set_fixed_text(t.terrain_name, name);
    else
        ctx_.display.print_at(c + static_cast<int>(name_label.size()), r, fixed_text(t.terrain_name));

    const std::string sym_label = ctx_.strings.get_string(sid::kTerrainSymbolPrompt);
    char sym = t.symbol;
    ctx_.display.print_at(c, r + 1, sym_label);
    ctx_.display.print_at(0, 0, std::string_view(&sym, 1));
    // One printable ASCII key is taken at once, without Enter; Enter or Esc keeps the stored
    // symbol and other events are passed over.
    for (;;) {
        const int k = ctx_.input.read_event();
        if (k == key::kEnter || k == key::kEsc) break;
        if (k >= ' ' && k <= '~') {
            sym = static_cast<char>(k);
            t.symbol = sym;
            ctx_.display.print_at(c + static_cast<int>(sym_label.size()), r + 1, std::string_view(&sym, 1));
            break;
        }
    }

    float cost = static_cast<float>(t.move_cost * 0.1);
    cost = ctx_.fields.edit_decimal(c, r + 2, ctx_.strings.get_string(sid::kTerrainCostPrompt), cost, kDecimalChars);
    double v = std::min(static_cast<double>(cost), 9.9);
    if (v < 0) v = 0;  // a cost is never negative
    // Half a tenth is added before the cut to an integer, which rounds to the nearest tenth: 1.26
    // becomes 13.1 and stores 13, the limit 9.9 becomes 99.5 and stores 99.
    t.move_cost = static_cast<std::int16_t>((v + 0.05) * 10);
    ctx_.clip.clip_close();
    draw_row(selected_);
}

void TerrainEditor::install_default() {
    ctx_.world.install_default_terrain();
    // The old index could point at a different entry of the new set.
    selected_ = -1;
    draw_table();
}

// A click on a row selects its entry; an entry without a name is changed
// at once.
FrameResult TerrainEditor::on_table(const ZoneEvent& ev) {
    // Row 0 holds the headings and gives entry -1, which the range check turns away; row 1 is
    // entry 0, as in draw_row.
    const int entry = ev.row - 1;
    if (entry >= 0 && entry < rows_shown()) {
        select(entry);
        if (ctx_.world.terrain()[static_cast<std::size_t>(entry)].terrain_name[0] == '\0') change_entry();
    }
    return FrameResult::Stay;
}

FrameResult TerrainEditor::on_palette(const ZoneEvent& ev) {
    if (selected_ >= 0) {
        // The palette IDs start at 6, so a click on ID 8 stores icon 81 + 8 - 6 = 83.
        ctx_.world.terrain()[static_cast<std::size_t>(selected_)].icon =
            static_cast<std::int16_t>(kFirstTerrainIcon + ev.id - kPaletteFirstId);
        draw_row(selected_);
    }
    return FrameResult::Stay;
}

FrameResult TerrainEditor::on_change(const ZoneEvent&) {
    change_entry();
    return FrameResult::Stay;
}

FrameResult TerrainEditor::on_default(const ZoneEvent&) {
    install_default();
    return FrameResult::Stay;
}

FrameResult TerrainEditor::on_done(const ZoneEvent&) { return FrameResult::Close; }

void TerrainEditor::terrain_editor() {
    if (!ctx_.world.is_open()) return;
    selected_ = -1;
    frame().run();
}

}  // namespace kv
