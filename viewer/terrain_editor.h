#pragma once
// The terrain table editor: shows the database's terrain types with their
// symbols, movement costs and map icons, and lets the user rename a type,
// give it a symbol, a cost and an icon from the palette, or install the
// default set of twenty types.

#include <cstdint>
#include <utility>

#include "foundation/strings.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "viewer/editor_frame.h"
#include "viewer/map_view.h"
#include "world/database.h"

namespace kv {

class TerrainEditor {
public:
    enum : std::int32_t { kDoneId = 3, kDefaultId = 4, kTableId = 5, kPaletteFirstId = 6, kChangeId = 26 };
    static constexpr ScreenRect kTableBox = cells(kRectCells, 2, 46, 2, 22);
    static constexpr ScreenRect kDialog = cells(kRectCells | kRectWide, 39, 77, 12, 14);
    static constexpr int kPaletteIcons = 15;
    static constexpr int kFirstTerrainIcon = 81;

    explicit TerrainEditor(EditorContext ctx) : ctx_(std::move(ctx)) {}
    TerrainEditor(World& world, Display& display, Input& input, ClipWindows& clip, FieldEditor& fields,
                  const StringTable& strings, MapHooks& hooks)
        : TerrainEditor(EditorContext{world, display, input, clip, fields, strings, hooks, {}}) {}

    // Runs until Done, D or Esc; the whole screen is to be redrawn afterwards.
    void terrain_editor();

    int selected() const { return selected_; }
    // Pixel position (left, y = screen line + 3) of palette cell i.
    static void palette_cell(int i, int& x, int& y);
    // Entries the table box has rows for.
    int rows_shown() const;

private:
    static const FrameDef<TerrainEditor>& frame_def();
    EditorFrame<TerrainEditor> frame() { return {ctx_, *this, frame_def()}; }

    void draw_table();
    void draw_row(int i);
    void draw_palette();
    void change_entry();
    void install_default();
    void select(int i);

    FrameResult on_table(const ZoneEvent& ev);
    FrameResult on_palette(const ZoneEvent& ev);
    FrameResult on_change(const ZoneEvent& ev);
    FrameResult on_default(const ZoneEvent& ev);
    FrameResult on_done(const ZoneEvent& ev);

    EditorContext ctx_;
    int selected_ = -1;
};

}  // namespace kv
