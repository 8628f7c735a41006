/*
 * Draws the map window, the province panel and a whole-map overview, and turns keys and clicks
 * into cursor moves and view requests. The map header holds the cursor twice, as a cell and as a
 * pixel position; draw_map derives the window's origin from the pair, so code that changes one
 * must shift or reset the other. A move inside the window repaints at once, while other changes go
 * through the redraw requests of the hooks. draw_panel fills the force list that scrolling and
 * clicks read afterwards. The keypad compass lays a traced route with a running cost over ordinary
 * cursor moves.
 */
#include "viewer/map_view.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "viewer/comments.h"
#include "viewer/form.h"
#include "world/rules.h"

namespace kv {

namespace {

// Drawing mode codes of draw_icon.
constexpr int kModeReplace = 0x0F;
constexpr int kModeTerrain = 0xC0;

// Province flag bits.
constexpr std::uint16_t kPowerPoint = 0x10;

// Direction j: offsets, north first and clockwise.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// The index j is also the bit number in a province's river, road and barrier masks and, counted
// from '1', the digit in a traced route, so the order of both tables has to stay as it is.
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Rounds towards minus infinity, where plain division rounds towards zero. A click one pixel left
// of the cursor cell gives floor_div(-1, 8) = -1, the neighbouring cell; plain division would give
// 0, the cursor cell itself.
int floor_div(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The panel colour and the same colour as a text background.
constexpr int kPanelColour = kFormColour;
constexpr int kPanelInk = kFormInk;

}  // namespace

// Arrow keys share the codes of the four straight compass directions. The result indexes kDx and
// kDy, so a caller has to test for -1 first.
int MapView::direction_of_key(int code) {
    switch (code) {
        case key::kUp: case key::kCompassN: return 0;
        case key::kCompassNE: return 1;
        case key::kRight: case key::kCompassE: return 2;
        case key::kCompassSE: return 3;
        case key::kDown: case key::kCompassS: return 4;
        case key::kCompassSW: return 5;
        case key::kLeft: case key::kCompassW: return 6;
        case key::kCompassNW: return 7;
        default: return -1;
    }
}

MapView::MapView(World& world, Display& display, Input& input, const StringTable& strings, Reporter& rep,
                 MapHooks& hooks, ObjectNames& names)
    : world_(world),
      display_(display),
      input_(input),
      strings_(strings),
      rep_(rep),
      hooks_(hooks),
      names_(names) {}

int MapView::list_step_limit() { return world_.trees().node_count(ObjectKind::Force); }

// ---------------------------------------------------------------- force symbols

int MapView::force_class(const ForceRecord& f) {
    const bool sacked = (f.force_flags & kForceSacked) != 0;
    switch (f.force_type) {
        case 1: {
            if (sacked) return f.wall_size >= 15 ? 9 : 15;
            int people = 0;
            for (int i = 0; i < 4; ++i) {
                const int n = f.pop_amount[i];
                // The first empty slot ends the count, so amounts of 100, 0, 900, 0 make 100
                // people and class 10.
                if (n == 0) break;
                people += n;
            }
            if (people < 150) return 10;
            if (people < 800) return 6;
            if (people < 5000) return 3;
            return 1;
        }
        case 2: return 17;
        case 3: return sacked ? 5 : 0;
        case 4: return 14;
        case 5: return 13;
        case 6: {
            // The limits are exclusive: 30 soldiers give class 11, and 31 give class 8.
            const int soldiers = f.mounted + f.bowmen + f.footmen;
            if (soldiers < 5) return 18;
            if (soldiers < 31) return 11;
            if (soldiers < 400) return 8;
            return 4;
        }
        case 7: return 16;
        case 8: return sacked ? 12 : 7;
        case 9: return 2;
        default: return 19;  // 0, and anything from 10 on
    }
}

std::string MapView::force_name(std::int16_t id, bool capital) {
    return names_.Objname(id, capital, kind_index(ObjectKind::Force));
}

// ---------------------------------------------------------------- the map window

// The mask in mode 20 hex and the picture in mode E0 hex, in one pass.
void MapView::draw_overlay(int picture, int px, int py) {
    display_.draw_masked_icon(picture, picture + kMaskOffset, px, py);
}

// Paints one province from the bottom layer up: terrain, then river, road and barrier pieces for
// each direction, then one force symbol, the herd and the power point. It covers any cursor
// outline in the cell, so callers draw the outline afterwards.
void MapView::draw_cell(int x, int y, int px, int py) {
    if (!world_.in_map(x, y)) return;
    // A copy: the tile cache's reference lasts only until the next request.
    const ProvinceRecord p = world_.province_at(x, y);
    const auto terrain = world_.terrain();

    int icon = 0;
    // A terrain number outside the table leaves the icon at 0, which then draws as the empty
    // picture, like any icon below 81.
    if (p.terrain >= 0 && static_cast<std::size_t>(p.terrain) < terrain.size())
        icon = terrain[static_cast<std::size_t>(p.terrain)].icon;
    if (icon >= 81)
        display_.draw_icon(icon, px, py, kModeTerrain);
    else
        display_.draw_icon(kEmptyPicture, px, py, kModeReplace);

    if (p.river != 0 || p.road != 0 || p.barrier != 0) {
        for (int j = 0; j < 8; ++j) {
            const unsigned bit = 1u << j;
            if (p.river & bit) draw_overlay(kRiverPicture + j, px, py);
            if (p.road & bit) draw_overlay(kRoadPicture + j, px, py);
            if (p.barrier & bit) draw_overlay(kBarrierPicture + j, px, py);
        }
    }

    std::int16_t first = p.first_force;
    // A negative list head is reset to 0 in the cached record too, since p is only a copy. The
    // cell then counts as having no force.
    if (first < 0) {
        world_.province_at(x, y).first_force = 0;
        first = 0;
    }
    if (first >= 1) {
        int best = -1;
        const int limit = list_step_limit();
        int steps = 0;
        for (std::int16_t id = first; id != 0; ++steps) {
            const ForceRecord* f = world_.trees().find<ForceRecord>(id);
            // A broken link ends the drawing of this cell after the warning, so the force symbol,
            // herd and power point are left out while the terrain layers stay.
            if (!f) {
                rep_.warning(strings_.get_string(sid::kMissingForceInCell));
                return;
            }
            // A list longer than the number of forces has looped.
            if (steps >= limit) break;
            const int c = force_class(*f);
            // Classes 8, 3 and 11 in one list leave best at 3, whatever their order.
            if (best < 0 || c < best) best = c;
            id = f->next_here;
        }
        if (best >= 0) draw_overlay(kClassPicture[static_cast<std::size_t>(best)], px, py);
    }

    // The herd shows only where the province has no force list.
    if (p.herd_size >= 1 && first == 0) draw_overlay(kHerdPicture, px, py);
    if (p.province_flags & kPowerPoint) draw_overlay(kPowerPointPicture, px, py);
}

void MapView::draw_map() {
    if (!world_.is_open()) return;
    PointerHidden hide(display_.mouse());
    MapHeader& h = world_.header();
    display_.fill_rect(display_.layout().map_area, 0);

    const int cx = h.cursor_x, cy = h.cursor_y;
    const int px = h.cursor_px, py = h.cursor_py;
    // A pixel position outside the map area means the cursor has no usable place in the window, so
    // the window is centred on it. move_cursor leaves such a position behind when a step goes over
    // the edge.
    if (px < kAreaLeft || px > kAreaRight || py < kAreaTop || py > kAreaBottom) {
        first_col_ = cx - kWindowCells / 2;
        first_row_ = cy - kWindowCells / 2;
    } else {
        // Keeps the cursor at its place on the screen: with the cursor in column 20 and its pixel
        // position three cell widths from the left edge, the window starts at column 17.
        first_col_ = cx - (px - kAreaLeft) / kCellWidth;
        first_row_ = cy - (py - kAreaTop) / kCellHeight;
    }
    // Written back from the new origin, which snaps the position to the cell grid; the division
    // above drops any part of a cell. Later moves and clicks count from this value.
    h.cursor_px = static_cast<std::int16_t>(kAreaLeft + kCellWidth * (cx - first_col_));
    h.cursor_py = static_cast<std::int16_t>(kAreaTop + kCellHeight * (cy - first_row_));

    for (int j = 0; j < kWindowCells; ++j) {
        for (int i = 0; i < kWindowCells; ++i) {
            const int x = first_col_ + i, y = first_row_ + j;
            // The window may reach past the map's edge, where the origin can be negative; those
            // places keep the background fill.
            if (world_.in_map(x, y)) draw_cell(x, y, kAreaLeft + kCellWidth * i, kAreaTop + kCellHeight * j);
        }
    }
    display_.draw_cell_outline(h.cursor_px, h.cursor_py, 1);
}

// Relies on the pixel position left by the last draw_map or move_cursor, so it is meant for a
// cursor that is inside the window.
void MapView::redraw_cursor_cell() {
    if (!world_.is_open()) return;
    PointerHidden hide(display_.mouse());
    const MapHeader& h = world_.header();
    draw_cell(h.cursor_x, h.cursor_y, h.cursor_px, h.cursor_py);
    display_.draw_cell_outline(h.cursor_px, h.cursor_py, 1);
}

// Moves by any number of cells, or not at all if the target lies off the map. Keys, map clicks and
// the compass all come through here.
void MapView::move_cursor(int dx, int dy) {
    if (!world_.is_open() || (dx == 0 && dy == 0)) return;
    MapHeader& h = world_.header();
    const int ox = h.cursor_x, oy = h.cursor_y;
    const int opx = h.cursor_px, opy = h.cursor_py;
    if (!world_.in_map(ox + dx, oy + dy)) return;
    hooks_.request_panel_redraw();
    h.cursor_x = static_cast<std::int16_t>(ox + dx);
    h.cursor_y = static_cast<std::int16_t>(oy + dy);
    const int npx = opx + kCellWidth * dx, npy = opy + kCellHeight * dy;
    h.cursor_px = static_cast<std::int16_t>(npx);
    h.cursor_py = static_cast<std::int16_t>(npy);
    // Inside the window, repainting the old cell removes its outline and the new cell only needs
    // one. Otherwise the stored position is now outside the area, and the requested redraw centres
    // the window.
    if (npx >= kAreaLeft && npx <= kAreaRight && npy >= kAreaTop && npy <= kAreaBottom) {
        PointerHidden hide(display_.mouse());
        draw_cell(ox, oy, opx, opy);
        display_.draw_cell_outline(npx, npy, 1);
    } else {
        hooks_.request_map_redraw();
    }
}

void MapView::draw_status_line() {
    if (world_.is_open())
        display_.draw_title("  " + world_.title());
    else
        display_.draw_title(strings_.get_string(sid::kNoDatabaseTitle));
}

// ---------------------------------------------------------------- the list panel

void MapView::draw_panel() {
    // Cleared before the test for an open database, so no entries of an earlier province stay open
    // to clicks. Zero marks the end of the list.
    list_.fill(0);
    scroll_ = 0;
    if (!world_.is_open()) return;
    const MapHeader& h = world_.header();
    const int cx = h.cursor_x, cy = h.cursor_y;
    const ProvinceRecord p = world_.province_at(cx, cy);
    const auto terrain = world_.terrain();
    ItemList& items = world_.items();
    const int width = kPanelRight - kPanelLeft + 1;

    display_.fill_rect(display_.layout().list_panel, kPanelColour);
    display_.set_text_mode(TextMode::Transparent);
    display_.set_text_colours(1, kPanelInk);

    std::string head = std::to_string(cx + 1) + "," + std::to_string(cy + 1);
    if (p.terrain >= 0 && static_cast<std::size_t>(p.terrain) < terrain.size()) {
        head += " - ";
        if (p.province_flags & kProvinceCoastal) head += strings_.get_string(sid::kCoastalWord);
        head += fixed_text(terrain[static_cast<std::size_t>(p.terrain)].terrain_name);
    }
    display_.print_at(kPanelLeft + 1, kPanelTop, cut_text(head, width - 1));

    int row = kPanelTop + 2;
    int last = kPanelTop;
    // Cuts the text at the panel's right edge and notes the row in last, from which the comments
    // and the force list take their place.
    auto put = [&](int col, const std::string& text) {
        display_.print_at(col, row, cut_text(text, kPanelRight - col + 1));
        last = row;
    };

    const std::int16_t extra = p.extra_value;
    // An extra value of 0 is enough to show these lines but adds no text of its own; a negative
    // one does neither.
    if (p.fertility != 0 || p.cleared != 0 || p.lumber != 0 || extra >= 0) {
        std::string line = format_checked(strings_.get_string(sid::kPanelFertilityFormat), {p.fertility * 0.01});
        if (extra >= 1) line += format_checked(strings_.get_string(sid::kPanelExtraFormat), {int{extra}});
        put(kPanelLeft, line);
        ++row;
        put(kPanelLeft,
            format_checked(strings_.get_string(sid::kPanelClearedLumberFormat), {int{p.cleared}, int{p.lumber}}));
        ++row;
    }
    if (p.stone != 0 || p.iron != 0) {
        put(kPanelLeft, format_checked(strings_.get_string(sid::kPanelStoneIronFormat), {int{p.stone}, int{p.iron}}));
        ++row;
    }
    int shown = 0;
    for (int i = 0; i < 4; ++i) {
        const int amount = p.special_amount[i];
        if (amount == 0) continue;
        // Special types are numbered from item 417, so type 3 is item 420 and shows as <420> when
        // that item has no name.
        const int number = 417 + p.special_type[i];
        std::string name = items.item_name(static_cast<std::int16_t>(number));
        name = name.empty() ? '<' + std::to_string(number) + '>' : cut_text(name, 10);
        name += ": " + std::to_string(amount);
        // Two entries share a row, and the row advances after the right-hand one. An odd count
        // leaves the last row half full, which the step after the loop makes up for.
        if (shown % 2 == 0) {
            put(kPanelLeft, name);
        } else {
            put(kPanelLeft + 14, name);
            ++row;
        }
        ++shown;
    }
    if (shown % 2 == 1) ++row;
    if (p.herd_size >= 1) {
        put(kPanelLeft, std::to_string(p.herd_size) + " " + items.item_name(p.herd_animal) + " (H#" +
                            std::to_string(p.herd_number) + ")");
        ++row;
    }
    const std::array<TextHandle, 2> comments = {p.comments[0], p.comments[1]};
    if (comments[0] != kNoText || comments[1] != kNoText) {
        const ScreenRect box = cells(kRectCells, kPanelLeft, kPanelRight, last + 2, kPanelBottom);
        const int used = comments_panel(display_, world_.text(), box, comments);
        // A result above the top of the box leaves last alone, so the list moves up into the space
        // the comments did not use.
        if (used >= box.y0) last = used;
    }

    // One blank row separates the list from what stands above it: with last at 9 the list starts
    // at row 11.
    list_row_ = last + 2;
    int n = 0;
    if (p.first_force > 0)
        walk_force_chain(world_.trees(), p.first_force, [&](std::int16_t id, ForceRecord&) {
            // Returning true ends the walk, here on a negative id or once the list is full, so n
            // never runs past the array.
            if (id < 0) return true;
            list_[static_cast<std::size_t>(n++)] = id;
            return n >= kListSize;
        });
    draw_list_rows();
}

void MapView::draw_list_rows() {
    if (list_row_ > kPanelBottom) return;
    // Clears down to the panel's bottom, because a scrolled list can have fewer rows than the one
    // it replaces.
    display_.fill_rect(cells(kRectCells, kPanelLeft, kPanelRight, list_row_, kPanelBottom), kPanelColour);
    display_.set_text_mode(TextMode::Transparent);
    const int width = kPanelRight - kPanelLeft + 1;
    int row = list_row_;
    for (int i = scroll_; i < kListSize && row <= kPanelBottom; ++i, ++row) {
        const std::int16_t id = list_[static_cast<std::size_t>(i)];
        if (id == 0) break;
        int colour = 1;
        if (const ForceRecord* f = world_.trees().find<ForceRecord>(id))
            colour = relation_colour(force_relation(world_.trees(), world_.heraldry(), *f));
        display_.set_text_colours(colour, kPanelInk);
        display_.print_at(kPanelLeft, row, cut_text(force_name(id, true), width));
    }
    display_.set_text_colours(1, kPanelInk);
}

void MapView::scroll_list(int step) {
    const int offset = scroll_ + step;
    // Refusing an offset without an entry keeps a force in the top row, so the list cannot be
    // scrolled out of sight.
    if (offset < 0 || offset >= kListSize || list_[static_cast<std::size_t>(offset)] == 0) return;
    scroll_ = offset;
    draw_list_rows();
}

// Takes the force in the top visible row. If its record is gone, nothing opens; later entries are
// not tried.
void MapView::open_selected_force() {
    for (int i = scroll_; i < kListSize; ++i) {
        const std::int16_t id = list_[static_cast<std::size_t>(i)];
        if (id == 0) continue;
        if (world_.trees().find<ForceRecord>(id)) hooks_.request_view(kind_index(ObjectKind::Force), id);
        return;
    }
}

// ---------------------------------------------------------------- clicks

void MapView::map_click(int x, int y, bool double_click) {
    if (!world_.is_open()) return;
    const MapHeader& h = world_.header();
    const int dx = floor_div(x - h.cursor_px, kCellWidth);
    // The cursor's pixel y is the screen line plus 3, so the click gets the same 3 before the two
    // are compared.
    const int dy = floor_div(y + 3 - h.cursor_py, kCellHeight);
    if (dx == 0 && dy == 0) {
        if (!double_click) return;
        // A double click on the cursor's cell opens the first force of the whole list, however far
        // the panel is scrolled.
        for (const std::int16_t id : list_) {
            if (id == 0) continue;
            if (world_.trees().find<ForceRecord>(id)) {
                hooks_.request_view(kind_index(ObjectKind::Force), id);
                hooks_.request_full_redraw();
            }
            return;
        }
        return;
    }
    move_cursor(dx, dy);
}

void MapView::panel_click(int y) {
    // Rows above the list (the province's lines) hold no entry, even while
    // the list is scrolled.
    const int row = (y - 3) / 8;
    if (row < list_row_) return;
    const int index = row - list_row_ + scroll_;
    if (index < 0 || index >= kListSize) return;
    const std::int16_t id = list_[static_cast<std::size_t>(index)];
    if (id == 0 || !world_.trees().find<ForceRecord>(id)) return;
    hooks_.request_view(kind_index(ObjectKind::Force), id);
    hooks_.request_full_redraw();
}

// ---------------------------------------------------------------- keypad compass

void MapView::direction_key(int code) {
    const int j = direction_of_key(code);
    if (j < 0) return;
    // The trace goes first because trace_step extends the route only while the cursor still stands
    // at its end. Both calls refuse a step off the map, so they stay together there.
    trace_step(static_cast<char>('1' + j), kDx[j], kDy[j]);
    move_cursor(kDx[j], kDy[j]);
}

void MapView::trace_step(char digit, int dx, int dy) {
    if (!tracing_ || !world_.is_open()) return;
    const MapHeader& h = world_.header();
    // Once the cursor has left the end of the route by other means, keys move it without adding
    // steps until compass_key brings it back.
    if (trace_x_ != h.cursor_x || trace_y_ != h.cursor_y) return;
    if (static_cast<int>(route_.size()) >= kMaxRoute) return;
    const int nx = trace_x_ + dx, ny = trace_y_ + dy;
    if (!world_.in_map(nx, ny)) return;
    // The road byte is copied out before the next province is requested, since that request ends
    // the life of the first reference.
    const std::uint8_t road = world_.province_at(trace_x_, trace_y_).road;
    const ProvinceRecord next = world_.province_at(nx, ny);
    const auto terrain = world_.terrain();

    int step = 0;
    if (next.terrain >= 0 && static_cast<std::size_t>(next.terrain) < terrain.size()) {
        step = terrain[static_cast<std::size_t>(next.terrain)].move_cost;
        if (next.river != 0) step += 4;
        if (next.province_flags & kProvinceCoastal) step += 2;
    }
    // Costs are kept in tenths. Entering terrain of move cost 4 with a river makes 8: a straight
    // step adds 40, shown as 4.0, and a diagonal one 56. A road leaving the old cell in this
    // direction halves it, 56 to 28.
    step *= (dx != 0 && dy != 0) ? 7 : 5;
    const int j = digit - '1';
    if (road & (1u << j)) step /= 2;
    route_ += digit;
    cost_ = static_cast<std::int16_t>(cost_ + step);
    trace_x_ = nx;
    trace_y_ = ny;
    show_trace_line();
}

// The first press starts a trace at the cursor. Later presses return the cursor to the route's end
// or, if it is there already, centre the map on it.
void MapView::compass_key() {
    if (!world_.is_open()) return;
    MapHeader& h = world_.header();
    if (!tracing_) {
        tracing_ = true;
        trace_start_x_ = trace_x_ = h.cursor_x;
        trace_start_y_ = trace_y_ = h.cursor_y;
        route_.clear();
        cost_ = 0;
        show_trace_line();
        return;
    }
    if (trace_x_ == h.cursor_x && trace_y_ == h.cursor_y) {
        h.cursor_px = 0;
        h.cursor_py = 0;
        hooks_.request_map_redraw();
        return;
    }
    move_cursor(trace_x_ - h.cursor_x, trace_y_ - h.cursor_y);
}

// Changes the state only; the strip on the screen keeps its text until it is drawn again.
void MapView::end_trace() {
    tracing_ = false;
    route_.clear();
    cost_ = 0;
}

void MapView::clear_compass_strip() {
    const ScreenRect& pa = display_.layout().prompt_area;
    const int row = pa.y0 - 2;
    display_.fill_rect(cells(kRectCells, pa.x0, pa.x0 + 44, row, row), kPanelColour);
}

void MapView::show_indicator() {
    clear_compass_strip();
    if (!compass_active_) return;
    const ScreenRect& pa = display_.layout().prompt_area;
    display_.set_text_mode(TextMode::Transparent);
    display_.set_text_colours(11, kPanelInk);
    display_.print_at(pa.x0 + 12, pa.y0 - 2, "Keypad compass active");
    display_.set_text_colours(1, kPanelInk);
}

void MapView::show_trace_line() {
    clear_compass_strip();
    const ScreenRect& pa = display_.layout().prompt_area;
    display_.set_text_mode(TextMode::Transparent);
    display_.set_text_colours(1, kPanelInk);
    const std::string from =
        "From " + std::to_string(trace_start_x_ + 1) + "," + std::to_string(trace_start_y_ + 1) + " -> " + route_;
    display_.print_at(pa.x0, pa.y0 - 2, from);
    char cost[32];
    // Five characters, up to 999.9, fill the strip's last columns exactly, from 40 to 44.
    std::snprintf(cost, sizeof cost, "%5.1f", cost_ * 0.1);
    display_.print_at(pa.x0 + 40, pa.y0 - 2, cost);
}

void MapView::compass_state(CompassEvent event) {
    switch (event) {
        case CompassEvent::NumLockOff:
        case CompassEvent::NumLockOn:
            // The compass is active while Num Lock is off. A change either way drops the route,
            // even when the indicator is suspended and nothing is drawn.
            compass_active_ = event == CompassEvent::NumLockOff;
            end_trace();
            if (indicator_enabled_) show_indicator();
            break;
        case CompassEvent::Suspend: indicator_enabled_ = false; break;
        case CompassEvent::Resume: indicator_enabled_ = true; break;
        case CompassEvent::Redraw:
            indicator_enabled_ = true;
            show_indicator();
            break;
    }
}

// ---------------------------------------------------------------- commands

int MapView::ask(int col, int row, std::string_view label, int value, int min, int max) {
    // Without an installed number prompt the answer is 0, which goto_command takes as a cancel.
    if (!ask_number_) return 0;
    return ask_number_(col, row, label, value, min, max);
}

void MapView::goto_command() {
    if (!world_.is_open()) return;
    const ScreenRect& pa = display_.layout().prompt_area;
    display_.fill_rect(pa, 3);
    display_.set_text_colours(1, 3);
    // Both answers are taken before the header is touched, so giving up at the second leaves the
    // cursor in place. Typed numbers count from 1: column 12 is stored as 11.
    const int col = ask(pa.x0, pa.y0, strings_.get_string(sid::kGotoColumnPrompt), 0, 0, world_.map_width());
    if (col < 1) return;
    const int row = ask(pa.x0, pa.y0 + 1, strings_.get_string(sid::kGotoRowPrompt), 0, 0, world_.map_height());
    if (row < 1) return;
    MapHeader& h = world_.header();
    h.cursor_x = static_cast<std::int16_t>(col - 1);
    h.cursor_y = static_cast<std::int16_t>(row - 1);
    // The old pixel position belongs to the old cell; resetting it lets draw_map place the window
    // afresh around the new one.
    h.cursor_px = 0;
    h.cursor_py = 0;
    hooks_.request_map_redraw();
    hooks_.request_panel_redraw();
}

MapView::OverviewSteps MapView::overview_steps(int map_width, int map_height) {
    constexpr int kW = 636, kH = 186;
    OverviewSteps s;
    if (map_width < 1 || map_height < 1) return s;
    // Finds the fewest map columns per block that make a block at least one pixel wide. A width of
    // 100 gives a = 1 and cw = 6; a width of 1000 gives 0 pixels at a = 1, then a = 2 and cw = 1.
    // Rows work the same way.
    for (s.a = 1; (s.cw = kW * s.a / map_width) < 1; ++s.a) {
    }
    for (s.b = 1; (s.rh = kH * s.b / map_height) < 1; ++s.b) {
    }
    return s;
}

int MapView::overview_colour(int icon) {
    static constexpr int kColour[] = {7, 8, 6, 6, 9, 12, 9, 4, 13, 11, 5, 13, 7, 4};
    if (icon >= 81 && icon <= 94) return kColour[icon - 81];
    if (icon == 95) return 11;  // lake: water, as the sea
    return 14;                  // any other picture: a neutral grey
}

void MapView::overview_command() {
    if (!world_.is_open()) return;
    const int w = world_.map_width(), hgt = world_.map_height();
    const OverviewSteps s = overview_steps(w, hgt);
    // Only whole blocks count: 1001 columns at a = 2 and cw = 1 make 500 pixels, and the loops
    // below stop there, leaving out the last column.
    const int pw = (w / s.a) * s.cw, ph = (hgt / s.b) * s.rh;
    const int left = 2 + (636 - pw) / 2;
    const int top = 12 + (186 - ph) / 2;  // pixel y (screen line + 3)

    display_.fill_rect(ScreenRect{0, 0, 639, 10, 199}, 0);
    display_.draw_bevel(ScreenRect{kRectFrame, static_cast<std::int16_t>(left), static_cast<std::int16_t>(left + pw - 1),
                                   static_cast<std::int16_t>(top), static_cast<std::int16_t>(top + ph - 1)},
                        5, 4);

    TileCache& tiles = world_.tiles();
    tiles.set_write_back(false);
    {
        // The colour of each terrain type, or -1 for none drawn.
        const auto terrain = world_.terrain();
        // 128 entries cover every terrain number that is not negative in a signed byte, so the
        // lookup below needs only the test for t < 0.
        std::array<int, 128> colour_of;
        for (std::size_t t = 0; t < colour_of.size(); ++t) {
            const int icon = t < terrain.size() ? terrain[t].icon : 0;
            colour_of[t] = icon == 0 ? -1 : overview_colour(icon);
        }
        // One row of blocks at a time, put on the screen in one pass: a
        // block keeps nothing of the screen and sets its colour, the
        // blocks left out keep the screen as it is.
        std::vector<std::uint8_t> keep(static_cast<std::size_t>(pw)), set(static_cast<std::size_t>(pw));
        PointerHidden hide(display_.mouse());
        for (int row = 0, by = 0; row < hgt && by < ph; row += s.b, by += s.rh) {
            std::fill(keep.begin(), keep.end(), std::uint8_t{0xFF});
            std::fill(set.begin(), set.end(), std::uint8_t{0});
            for (int col = 0, bx = 0; col < w && bx < pw; col += s.a, bx += s.cw) {
                const std::int8_t t = world_.province_at(col, row).terrain;
                if (t < 0) continue;
                const int c = colour_of[static_cast<std::size_t>(t)];
                if (c < 0) continue;
                std::fill_n(keep.begin() + bx, s.cw, std::uint8_t{0});
                std::fill_n(set.begin() + bx, s.cw, static_cast<std::uint8_t>(c & 0x0F));
            }
            display_.fb().blend(left, top - 3 + by, pw, s.rh, keep.data(), set.data(), 0);
        }
    }

    for (;;) {
        const std::int8_t code = input_.read_event();
        if (code == ' ' || code == key::kEsc) break;
        if (code == key::kLeftPress) {
            // Turns the press back into the block's first column: with left = 20, cw = 6 and a =
            // 1, x = 50 gives column 5. Rounding down makes a press left of the picture negative,
            // so in_map rejects it; the overview closes all the same.
            const int col = floor_div(input_.press_x() - left, s.cw) * s.a;
            const int row = floor_div(input_.press_y() + 3 - top, s.rh) * s.b;
            if (world_.in_map(col, row)) {
                MapHeader& h = world_.header();
                const int dx = col - h.cursor_x, dy = row - h.cursor_y;
                h.cursor_x = static_cast<std::int16_t>(col);
                h.cursor_y = static_cast<std::int16_t>(row);
                // Shifted by as many cells as the cursor, so a target within the current window
                // keeps the window where it is, and one beyond it gets centred by draw_map.
                h.cursor_px = static_cast<std::int16_t>(h.cursor_px + kCellWidth * dx);
                h.cursor_py = static_cast<std::int16_t>(h.cursor_py + kCellHeight * dy);
            }
            break;
        }
    }
    tiles.set_write_back(true);
    hooks_.request_full_redraw();
}

// ---------------------------------------------------------------- held-button keys

bool MapView::province_key(char key) {
    if (!world_.is_open()) return false;
    const MapHeader& h = world_.header();
    // A reference, not a copy, so the edits land in the cached record.
    ProvinceRecord& p = world_.province_at(h.cursor_x, h.cursor_y);
    bool changed = false;
    // The digits are tested before the terrain symbols, so a terrain type with '1' or '2' as its
    // symbol cannot be chosen here.
    if (key == '1') {
        p.province_flags = static_cast<std::uint16_t>(p.province_flags ^ kProvinceCoastal);
        changed = true;
    } else if (key == '2') {
        p.province_flags = static_cast<std::uint16_t>(p.province_flags ^ kPowerPoint);
        changed = true;
    } else {
        const auto terrain = world_.terrain();
        for (std::size_t t = 0; t < terrain.size(); ++t) {
            if (terrain[t].symbol != key) continue;
            // Choosing the terrain already there counts as no change, and the first type with a
            // matching symbol ends the search either way. The result tells the caller whether the
            // province was altered.
            if (p.terrain != static_cast<std::int8_t>(t)) {
                p.terrain = static_cast<std::int8_t>(t);
                changed = true;
            }
            break;
        }
    }
    if (changed) hooks_.request_panel_redraw();
    return changed;
}

}  // namespace kv
