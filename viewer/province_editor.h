#pragma once
// The full-screen form on which the user views and changes the province
// under the map cursor: economic values, special resources, the herd, the
// coastal flag, the power-point state, the road, river and barrier
// directions, and the two comments. It edits the province in place
// through the tile cache; the change reaches the map file at the next
// save.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "viewer/editor_frame.h"
#include "viewer/map_view.h"
#include "world/database.h"

namespace kv {

class ProvinceEditor {
public:
    // The date a changed province is stamped with.
    using StampHook = EditorContext::StampHook;

    // Click-region IDs and rectangles of the form.
    enum : std::int32_t {
        kDoneId = 3,
        kResourcesId = 27,
        kStoneId = 28,
        kRoadId = 29,
        kRiverId = 30,
        kBarrierId = 31,
        kHerdId = 32,
        kCoastalId = 33,
        kCommentsId = 38,
        kSpecialId = 90,
    };
    static constexpr ScreenRect kResourcesBox = cells(kRectCells, 3, 20, 5, 7);
    static constexpr ScreenRect kStoneBox = cells(kRectCells, 24, 39, 5, 7);
    static constexpr ScreenRect kCoastalBox = cells(kRectCells, 50, 67, 5, 6);
    static constexpr ScreenRect kHerdBox = cells(kRectCells, 44, 73, 10, 10);
    static constexpr ScreenRect kSpecialBox = cells(kRectCells, 5, 36, 11, 14);
    static constexpr std::array<ScreenRect, 3> kGroupBox = {
        cells(kRectCells, 41, 49, 14, 16), cells(kRectCells, 54, 62, 14, 16), cells(kRectCells, 67, 75, 14, 16)};
    static constexpr ScreenRect kCommentsBox = cells(kRectCells, 3, 75, 18, 19);
    // Dialogs.
    static constexpr ScreenRect kHerdDialog = cells(kRectCells | kRectWide, 41, 69, 16, 18);
    static constexpr ScreenRect kValuesDialog = cells(kRectCells | kRectWide, 4, 34, 10, 12);
    static constexpr ScreenRect kSpecialDialog = cells(kRectCells | kRectWide, 5, 52, 11, 13);
    static constexpr ScreenRect kCommentDialog = cells(kRectCells | kRectWide, 4, 74, 16, 17);

    // Direction groups: road, river, barrier.
    enum Group { kNoGroup = -1, kRoad = 0, kRiver = 1, kBarrier = 2 };

    explicit ProvinceEditor(EditorContext ctx) : ctx_(std::move(ctx)) {}
    ProvinceEditor(World& world, Display& display, Input& input, ClipWindows& clip, FieldEditor& fields,
                   const StringTable& strings, MapHooks& hooks, StampHook stamp)
        : ProvinceEditor(EditorContext{world, display, input, clip, fields, strings, hooks, std::move(stamp)}) {}

    // Edits the cursor's province until Done, D or Esc; the whole screen
    // is to be redrawn afterwards.
    void province_editor();

    int current_group() const { return group_; }

private:
    static const FrameDef<ProvinceEditor>& frame_def();
    EditorFrame<ProvinceEditor> frame() { return {ctx_, *this, frame_def()}; }

    ProvinceRecord& prov();
    void stamp();
    void draw_fixed();
    void draw_resources();
    void draw_stone();
    void draw_coastal();
    void draw_herd();
    void draw_special();
    void draw_road() { draw_group(kRoad); }
    void draw_river() { draw_group(kRiver); }
    void draw_barrier() { draw_group(kBarrier); }
    void draw_group(int g);
    void draw_group_title(int g);
    void draw_label(int g, int j);
    void draw_comments();
    void clear_box(const ScreenRect& box);

    // Zone edits.
    FrameResult on_resources(const ZoneEvent& ev);
    FrameResult on_stone(const ZoneEvent& ev);
    FrameResult on_coastal(const ZoneEvent& ev);
    FrameResult on_herd(const ZoneEvent& ev);
    FrameResult on_special(const ZoneEvent& ev);
    FrameResult on_group(const ZoneEvent& ev);
    FrameResult on_comments(const ZoneEvent& ev);
    FrameResult on_done(const ZoneEvent& ev);
    // The group keys (0 and the compass centre) and the direction keys.
    FrameResult other_key(int key);

    void toggle_coastal();
    void cycle_power_point();
    void edit_comments();
    void herd_dialog();
    void resources_dialog();
    void stone_dialog();
    void special_dialog();
    void select_group(int g);
    void toggle_direction(int j);
    // Opens a dialog window drawn as a framed box with text 1 on 3.
    void open_dialog(const ScreenRect& r);

    EditorContext ctx_;
    int x_ = 0, y_ = 0;
    int group_ = kNoGroup;
};

}  // namespace kv
