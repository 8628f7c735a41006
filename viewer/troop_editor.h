#pragma once
// The troop unit editor: a force's troop block (eight units, eight leaders
// and the force's commander as the ninth, three grades and the readiness
// percentage), or the guards unit of a guild or marketplace; with the
// transfer of units between forces, guilds and marketplaces.

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/screen_rect.h"
#include "viewer/transfer_support.h"
#include "world/troops.h"

namespace kv {

class TroopEditor {
public:
    enum : std::int32_t {
        kXferId = 2,
        kEditId = 3,
        kClearId = 4,
        kResetId = 5,
        kLeadersId = 6,
        kOtherId = 7,
        kPromptId = 8,
        kUnitFirstId = 10,    // units 1-8: 10-17
        kLeaderFirstId = 20,  // leaders 1-8 and the commander: 20-28
        kGradeFirstId = 30,   // grades 6, 7, 8: 30-32
        kPercentId = 33,
        kPrevPageId = 40,
        kNextPageId = 41,
        kGuardsLine1Id = 50,
        kGuardsLine2Id = 51,
    };
    // The editor's window: the head box, the unit box, the prompt line and
    // the buttons of a force; the title, two lines, prompt and buttons of
    // guards.
    static constexpr ScreenRect kForceWindow = cells(kRectCells | kRectWide, 3, 76, 2, 20);
    static constexpr ScreenRect kGuardsWindow = cells(kRectCells | kRectWide, 3, 76, 2, 10);
    static constexpr int kUnitTop = 10;      // row of unit 1 (its heading above it)
    static constexpr int kLeaderColumn2 = 28; // second leader column, from the window's left
    static constexpr int kGradeColumn = 52;   // grades, from the window's left
    static constexpr ScreenRect kDialog = cells(kRectCells | kRectWide, 10, 69, 10, 12);
    // The box of the unit, leader and grade fields, wide enough for an object
    // field after its label.
    static constexpr ScreenRect kFieldBox = cells(kRectCells | kRectWide, 14, 69, 3, 19);

    TroopEditor(EditorContext ctx, Reporter& rep) : ctx_(ctx), rep_(rep) {}

    // Edits the troop block and commander of force `id`, or the guards of
    // guild or marketplace `id`. Changes are stored on leaving (and when a
    // transfer ends); the caller stamps the edited object, the other side of
    // a transfer is stamped here. Returns true when anything was stored.
    // Does nothing for a missing object or a faction.
    bool troop_editor(ObjectKind kind, std::int16_t id);

    int page() const { return page_; }

private:
    struct Side {
        ObjectKind kind = ObjectKind::Force;
        std::int16_t id = 0;
        TroopBlock block = new_troop_block();  // a force's
        std::int16_t commander = 0;            // a force's
        TroopUnit guards{};                    // a guild's or marketplace's
        bool is_force() const { return kind == ObjectKind::Force; }
    };

    bool load(Side& s);
    void store(Side& s);
    void draw_window();
    void draw_head();
    void draw_units();
    void draw_guards();
    void show_prompt(std::string_view text, bool centred = false);
    const ScreenRect& window() const { return side_.is_force() ? kForceWindow : kGuardsWindow; }
    int prompt_row() const { return window().y1 - 1; }
    void command(int key);
    void edit_units(int unit);
    int ask_unit();
    void edit_unit_page(TroopUnit& u, int page, std::string_view title);
    void edit_leaders(int only);
    void edit_other(int only);
    void clear();
    void reset();
    void transfer();
    std::optional<Side> choose_destination();
    void run_transfer_mode(Side& dest, bool same);
    void transfer_guards(Side& dest);

    EditorContext ctx_;
    Reporter& rep_;
    Side side_;
    int page_ = 0;
    int marked_ = -1;  // the unit picked first in a swap within one force
    bool changed_ = false;
    bool wrote_ = false;
};

}  // namespace kv
