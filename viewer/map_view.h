#pragma once
// The viewer's main screen: a window of 12 by 12 provinces with the map
// cursor, the list panel of what is known about the cursor's province and
// the forces in it, the keypad compass that traces a route and sums its
// travel cost, the go-to command and the map overview.
//
// The cursor and the pixel position of its cell live in the map header,
// so they are saved with the database; everything else here is state of
// the running viewer.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "world/objname.h"
#include "world/database.h"

namespace kv {

// What the map view asks of the program around it.
class MapHooks {
public:
    virtual ~MapHooks() = default;
    virtual void request_full_redraw() = 0;
    virtual void request_map_redraw() = 0;
    virtual void request_panel_redraw() = 0;
    // Leaves a pending view request (kind, ID) for the main loop to open.
    virtual void request_view(int kind, std::int16_t id) = 0;
};

// Asks for a number in a form field: column and row of the label, the
// label, the value (shown or not as the field type says), its range.
// Returns the value stored.
using AskNumber = std::function<int(int col, int row, std::string_view label, int value, int min, int max)>;

// Events of the keypad compass indicator.
enum class CompassEvent {
    NumLockOff,  // the keypad becomes the compass; any trace ends
    NumLockOn,   // the keypad types digits again; any trace ends
    Suspend,     // a command or view runs: the indicator is left alone
    Resume,      // the command is over
    Redraw,      // the screen was redrawn: enable and show the present state
};

class MapView {
public:
    static constexpr int kListSize = 50;
    static constexpr int kMaxRoute = 23;
    // Map window geometry in pixels (y is screen line + 3).
    static constexpr int kCellWidth = 31, kCellHeight = 11;
    static constexpr int kAreaLeft = 14, kAreaRight = 385, kAreaTop = 18, kAreaBottom = 149;
    static constexpr int kWindowCells = 12;
    // The list panel.
    static constexpr int kPanelLeft = 49, kPanelRight = 77, kPanelTop = 2, kPanelBottom = 19;

    // Icon numbers of the map.
    static constexpr int kEmptyPicture = 0;
    static constexpr int kRoadPicture = 1, kRiverPicture = 9, kBarrierPicture = 43;
    static constexpr int kHerdPicture = 17, kPowerPointPicture = 51;
    static constexpr int kMaskOffset = 100;
    // The picture of each force symbol class.
    static constexpr std::array<int, 20> kClassPicture = {20, 29, 28, 24, 37, 33, 21, 27, 26, 32,
                                                          30, 36, 34, 18, 22, 31, 19, 25, 35, 23};

    MapView(World& world, Display& display, Input& input, const StringTable& strings, Reporter& rep,
            MapHooks& hooks, ObjectNames& names);

    // How the go-to command asks for its numbers (the program's form field).
    void set_ask_number(AskNumber ask) { ask_number_ = std::move(ask); }

    // ---- drawing ----
    void draw_map();
    void draw_cell(int x, int y, int px, int py);
    // Redraws the cursor's cell and the cursor outline.
    void redraw_cursor_cell();
    void draw_panel();
    // The title bar: the open database's title, or string 21.
    void draw_status_line();

    // ---- cursor and list ----
    void move_cursor(int dx, int dy);
    void scroll_list(int step);
    void open_selected_force();
    // A compass key code (1-4, 14-17, 19-22).
    void direction_key(int code);
    void compass_key();
    void compass_state(CompassEvent event);
    // Ends any trace (a database was closed or opened).
    void end_trace();

    // ---- clicks of the main loop (pointer x, screen line y) ----
    // A left press in the map area: moves the cursor by the cell offset;
    // a double click on the cursor cell opens the province's first force.
    void map_click(int x, int y, bool double_click);
    // A left press in the list panel: opens the force listed on that row.
    void panel_click(int y);

    // ---- commands ----
    void goto_command();
    void overview_command();

    // A key typed while the left button is held: "1" flips the coastal
    // bit, "2" the power-point bit, a terrain's symbol sets the cursor
    // province's terrain. Returns true when the province changed.
    bool province_key(char key);

    // ---- state, for the program and tests ----
    // The window's first column and row as draw_map placed it.
    int first_column() const { return first_col_; }
    int first_row() const { return first_row_; }
    const std::array<std::int16_t, kListSize>& force_list() const { return list_; }
    int scroll_offset() const { return scroll_; }
    int list_first_row() const { return list_row_; }
    bool compass_active() const { return compass_active_; }
    bool indicator_enabled() const { return indicator_enabled_; }
    bool tracing() const { return tracing_; }
    const std::string& route() const { return route_; }
    std::int16_t trace_cost() const { return cost_; }
    int trace_x() const { return trace_x_; }
    int trace_y() const { return trace_y_; }
    // Overview steps for a map size: column step a and block width, row
    // step b and block height.
    struct OverviewSteps {
        int a = 1, cw = 1, b = 1, rh = 1;
    };
    static OverviewSteps overview_steps(int map_width, int map_height);
    // The overview colour of a terrain icon.
    static int overview_colour(int icon);
    // The direction (0 north, clockwise to 7 north-west) of a compass or
    // cursor key code, or -1.
    static int direction_of_key(int code);
    // The symbol class of one force.
    static int force_class(const ForceRecord& f);
    // The display name of a force as lists show it.
    std::string force_name(std::int16_t id, bool capital);

private:
    void draw_overlay(int picture, int px, int py);
    void draw_list_rows();
    void trace_step(char digit, int dx, int dy);
    void show_trace_line();
    void clear_compass_strip();
    void show_indicator();
    int ask(int col, int row, std::string_view label, int value, int min, int max);
    // Most steps a province list can take without looping.
    int list_step_limit();

    World& world_;
    Display& display_;
    Input& input_;
    const StringTable& strings_;
    Reporter& rep_;
    MapHooks& hooks_;
    ObjectNames& names_;
    AskNumber ask_number_;

    int first_col_ = 0, first_row_ = 0;
    std::array<std::int16_t, kListSize> list_{};
    int scroll_ = 0;
    int list_row_ = kPanelTop + 2;

    bool compass_active_ = false;
    // Enabled by the first full redraw of the screen.
    bool indicator_enabled_ = false;
    bool tracing_ = false;
    int trace_start_x_ = 0, trace_start_y_ = 0;
    int trace_x_ = 0, trace_y_ = 0;
    std::string route_;
    std::int16_t cost_ = 0;
};

}  // namespace kv
