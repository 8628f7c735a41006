#pragma once
// The force editor: one force on a full-width form, edited by single keys
// or clicks on its panels and buttons: name, type, location (a party may
// be put inside another force), fortifications, population, soldiers and
// the troop detail, owner and colours, comments, possessions, datestamp,
// and sacking. Buttons at the bottom open the member lists (characters,
// guilds, marketplaces, parties); "View" jumps to any other object.
//
// The panels shown depend on the force type's classes: fortified types
// have the fortifications panel, populated types the population and
// soldiers panels, named types a name. A change of type that changes a
// class (or whether the force can be sacked) makes the editor return 1 so
// that the view command builds it again with the new set of panels.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/reporter.h"
#include "viewer/editor_frame.h"
#include "viewer/member_lists.h"
#include "world/records.h"

namespace kv {

class ForceEditor {
public:
    enum : std::int32_t {
        kTitleId = 1,
        kDateId = 2,
        kSackId = 3,
        kViewId = 4,
        kMoveToId = 5,
        kFortId = 6,
        kPopId = 7,
        kSoldiersId = 8,
        kDetailId = 9,
        kTypeId = 10,
        kLocationId = 11,
        kOwnerId = 12,
        kPossessionsId = 13,
        kCommentsId = 14,
        kCharsId = 15,
        kGuildsId = 16,
        kMarketsId = 17,
        kPartiesId = 18,
        // Rows of the type and wall-type windows.
        kTypeRowFirstId = 30,  // types 0-9: 30-39
        kWallRowFirstId = 40,  // wall types 1-7: 40-46
    };

    static constexpr ScreenRect kTitleBox = cells(kRectCells, 3, 35, 2, 2);
    static constexpr ScreenRect kDateBox = cells(kRectCells, 64, 75, 2, 2);
    static constexpr ScreenRect kFortBox = cells(kRectCells, 3, 75, 4, 5);
    static constexpr ScreenRect kNameDialog = cells(kRectCells | kRectWide, 5, 32, 3, 3);
    static constexpr ScreenRect kTypeWindow = cells(kRectCells | kRectWide, 15, 40, 5, 15);
    static constexpr ScreenRect kLocationWindow = cells(kRectCells | kRectWide, 4, 74, 8, 10);
    static constexpr ScreenRect kWallFieldWindow = cells(kRectCells | kRectWide, 8, 45, 5, 11);
    static constexpr ScreenRect kWallMenuWindow = cells(kRectCells | kRectWide, 50, 70, 5, 11);
    static constexpr ScreenRect kPopWindow = cells(kRectCells | kRectWide, 8, 60, 7, 10);
    static constexpr ScreenRect kSoldiersWindow = cells(kRectCells | kRectWide, 8, 60, 8, 15);
    static constexpr ScreenRect kOwnerDialog = cells(kRectCells | kRectWide, 4, 74, 11, 18);
    static constexpr ScreenRect kCommentDialog = cells(kRectCells | kRectWide, 4, 74, 16, 17);
    static constexpr ScreenRect kPossessionBox = cells(kRectCells | kRectWide, 8, 72, 4, 20);
    static constexpr ScreenRect kSackedBox = cells(kRectCells | kRectWide, 34, 44, 11, 11);
    static constexpr ScreenRect kDateDialog = cells(kRectCells | kRectWide, 30, 74, 3, 3);
    static constexpr int kNameMax = 20;
    // The boxes of one set of panels: fortified types (rows from 7),
    // other populated types, or neither (rows from 5).
    struct Layout {
        ScreenRect type, pop, soldiers, detail, location, arms, owner, comments;
        int possessions_col = 0, possessions_row = 0;
    };
    static constexpr int kButtonRow = 22;

    ForceEditor(EditorContext ctx, Reporter& rep) : ctx_(std::move(ctx)), rep_(rep) {}

    // Shows force `id` and, when interactive, edits it until Esc, a jump
    // to another view or a change of layout. Returns 1 when the caller must
    // open it again (the set of panels changed), else 0. Display-only mode
    // draws the force and returns 0 at once. A missing force opens nothing.
    int force_editor(std::int16_t id, bool interactive);

    // ---- the texts of the panels ----
    // The fortification text: "Fortifications: " and the parts present,
    // with the defence value, or "none".
    static std::string fortification_text(const ForceRecord& f, const StringTable& strings);
    // Breaks a text into rows of a panel `width` columns wide: at the last
    // blank that fits (cut hard when there is none), continuation rows
    // `indent` columns in, at most `rows` rows, the last one cut at the
    // edge.
    static std::vector<std::string> wrap_rows(const std::string& text, int width, int rows, int indent);
    // Defence value of a force's fortifications.
    static int defence(const ForceRecord& f) { return f.wall_size * 10 + f.towers * 10 + f.keep_size * 20; }

    // ---- where a force stands ----
    // The force whose list of forces inside it holds `id`: first among the
    // forces of its own province, then among all forces; 0 when none.
    static std::int16_t container_of(World& world, std::int16_t id);
    // Whether `target` is reachable through the forces inside `from`, at
    // any depth (every walk bounded).
    static bool reaches(World& world, std::int16_t from, std::int16_t target);
    // Takes force `id` out of the list that holds it: its province's, else
    // its container's.
    static void take_out(World& world, std::int16_t id);
    // Whether `container` may hold party `party`: it exists, is not the
    // party, stands inside the map, is no party and is not reachable from
    // the party's own forces (no loop).
    static bool valid_container(World& world, std::int16_t party, std::int16_t container);

private:
    using F = ForceEditor;
    static const FrameDef<ForceEditor>& frame_def(bool fortified, bool populated);
    EditorFrame<ForceEditor> frame() { return {ctx_, *this, *def_}; }
    ForceRecord& rec() { return *record_; }
    void refresh();
    void stamp();

    bool interactive() const { return interactive_; }
    bool named() const { return is_named_type(record_->force_type); }
    bool sackable() const { return interactive_ && is_sackable_type(record_->force_type); }
    bool plain_buttons() const { return interactive_ && !is_sackable_type(record_->force_type); }
    bool fortified() const { return is_fortified_type(record_->force_type); }
    bool populated() const { return is_populated_type(record_->force_type); }
    bool not_populated() const { return !populated(); }
    bool has_chars() const { return counts_[0] > 0; }
    bool has_guilds() const { return counts_[1] > 0; }
    bool has_markets() const { return counts_[2] > 0; }
    bool has_parties() const { return counts_[3] > 0; }
    bool has_block() const;
    bool edit_troop_block();

    // The type's text (string 435 + type), "" for a type outside 0-9.
    std::string type_text(int type) const;
    std::string wall_text(int wall_type) const;
    std::string item(std::int16_t number) const;
    std::string population_text() const;
    std::string soldiers_text() const;
    std::int16_t outer_force() const;

    void draw_title();
    void draw_date();
    void draw_sack_buttons();
    void draw_view_buttons();
    void draw_fortifications();
    void draw_population();
    void draw_soldiers();
    void draw_detail();
    void draw_type();
    void draw_location();
    void draw_possessions();
    void draw_owner();
    void draw_comments();
    void draw_member_button(int which);
    void draw_chars() { draw_member_button(0); }
    void draw_guilds() { draw_member_button(1); }
    void draw_markets() { draw_member_button(2); }
    void draw_parties() { draw_member_button(3); }
    void draw_panel_rows(const ScreenRect& box, const std::vector<std::string>& rows, int indent, char hot);

    FrameResult edit_date(const ZoneEvent& ev);
    FrameResult edit_name(const ZoneEvent& ev);
    FrameResult sack(const ZoneEvent& ev);
    FrameResult view_other(const ZoneEvent& ev);
    FrameResult move_to(const ZoneEvent& ev);
    FrameResult edit_fortifications(const ZoneEvent& ev);
    FrameResult edit_population(const ZoneEvent& ev);
    FrameResult edit_soldiers(const ZoneEvent& ev);
    FrameResult toggle_detail(const ZoneEvent& ev);
    FrameResult change_type(const ZoneEvent& ev);
    FrameResult set_location(const ZoneEvent& ev);
    FrameResult edit_owner(const ZoneEvent& ev);
    FrameResult edit_possessions(const ZoneEvent& ev);
    FrameResult edit_comments(const ZoneEvent& ev);
    FrameResult show_members(const ZoneEvent& ev);

    // The type chosen in the type window, or none.
    std::optional<int> choose_type();
    // The wall type chosen in the wall-type menu (0-6), or none (Enter).
    std::optional<int> choose_wall_type();
    // Asks for the container of a party; none when the question was left
    // with Esc, 0 for no container.
    std::optional<std::int16_t> ask_container();
    MemberLists members();
    void count_all_members();

    EditorContext ctx_;
    Reporter& rep_;
    const FrameDef<ForceEditor>* def_ = nullptr;
    const Layout* layout_ = nullptr;
    std::int16_t id_ = 0;
    ForceRecord* record_ = nullptr;
    bool interactive_ = true;
    int counts_[4] = {0, 0, 0, 0};
};

}  // namespace kv
