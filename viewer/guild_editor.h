#pragma once
// The guild editor: one guild on a full-width form, edited by single keys
// or clicks on its panels and buttons: name, type (with the skills its
// type teaches), containing force, strength and research level, entry fee,
// the prices of what it teaches and a spell guild's spells, guards, owner
// and colours, comments, possessions and datestamp. "Chars" lists the
// characters inside the guild; "View" jumps to any other object and
// "MoveTo" centres the map on the guild.
//
// Only a type that teaches has the teaching panel; a change of type into
// or out of teaching makes the editor return 1 so that the view command
// builds it again with or without that panel.
//
// Also here: the pieces the guild and marketplace editors share.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/reporter.h"
#include "viewer/editor_frame.h"
#include "viewer/editor_zones.h"
#include "viewer/member_lists.h"
#include "viewer/owner_heraldry.h"
#include "world/records.h"

namespace kv {

// ---------------------------------------------------------------- guilds

class GuildEditor {
public:
    enum : std::int32_t {
        kTitleId = 1,
        kDateId = 2,
        kViewId = 3,
        kMoveToId = 4,
        kTypeId = 5,
        kLocationId = 6,
        kOwnerId = 7,
        kStrengthId = 8,
        kFeeId = 9,
        kGuardsId = 10,
        kTeachingId = 11,
        kCommentsId = 12,
        kCharsId = 13,
        kPossessionsId = 14,
        // Rows of the type window: types 0-11.
        kTypeRowFirstId = 30,
    };
    static constexpr int kGuildTypes = 12;  // 0-11 can be chosen
    static constexpr int kNameMax = 20;

    static constexpr ScreenRect kTitleBox = cells(kRectCells, 3, 34, 2, 2);
    static constexpr ScreenRect kDateBox = cells(kRectCells, 58, 75, 2, 2);
    static constexpr ScreenRect kArmsBox = cells(kRectCells | kRectFrame, 68, 75, 11, 13);
    static constexpr ScreenRect kTypeBox = cells(kRectCells, 12, 42, 4, 4);
    static constexpr ScreenRect kLocationBox = cells(kRectCells, 50, 75, 3, 5);
    static constexpr ScreenRect kOwnerBox = cells(kRectCells, 3, 75, 7, 9);
    static constexpr ScreenRect kStrengthBox = cells(kRectCells, 3, 65, 11, 11);
    static constexpr ScreenRect kFeeBox = cells(kRectCells, 3, 30, 13, 13);
    static constexpr ScreenRect kGuardsBox = cells(kRectCells, 40, 60, 13, 13);
    static constexpr ScreenRect kTeachingBox = cells(kRectCells, 3, 75, 15, 17);
    static constexpr ScreenRect kCommentsTeaching = cells(kRectCells, 3, 75, 19, 20);
    static constexpr ScreenRect kCommentsPlain = cells(kRectCells, 3, 75, 15, 16);
    static constexpr int kButtonRow = 22;
    static constexpr int kCharsCentre = 13;
    static constexpr int kPossessionsCol = 50;
    // The second column of the teaching panel, from its first.
    static constexpr int kTeachingColumn2 = 35;
    // "AA level: " stands this many columns after "Strength: ".
    static constexpr int kAaColumn = 35;

    static constexpr ScreenRect kNameDialog = cells(kRectCells | kRectWide, 5, 32, 3, 3);
    static constexpr ScreenRect kDateDialog = cells(kRectCells | kRectWide, 30, 74, 3, 3);
    static constexpr ScreenRect kTypeWindow = cells(kRectCells | kRectWide, 14, 44, 5, 16);
    static constexpr ScreenRect kReligionDialog = cells(kRectCells | kRectWide, 12, 69, 5, 5);
    static constexpr ScreenRect kLocationDialog = cells(kRectCells | kRectWide, 14, 69, 6, 6);
    static constexpr ScreenRect kStrengthDialog = cells(kRectCells | kRectWide, 10, 50, 11, 12);
    static constexpr ScreenRect kFeeDialog = cells(kRectCells | kRectWide, 10, 40, 13, 13);
    static constexpr ScreenRect kPricesDialog = cells(kRectCells | kRectWide, 8, 70, 14, 19);
    static constexpr ScreenRect kOwnerDialog = cells(kRectCells | kRectWide, 4, 74, 11, 18);
    static constexpr ScreenRect kCommentDialog = cells(kRectCells | kRectWide, 4, 74, 16, 17);
    static constexpr ScreenRect kPossessionBox = cells(kRectCells | kRectWide, 8, 72, 4, 20);

    GuildEditor(EditorContext ctx, Reporter& rep) : ctx_(std::move(ctx)), rep_(rep) {}

    // Shows guild `id` and, when interactive, edits it until Esc, a jump to
    // another view or a change of layout. Returns 1 when the caller must
    // open it again (the type changed into or out of teaching), else 0.
    // Display-only mode draws the guild and returns 0 at once. A missing
    // guild opens nothing.
    int guild_editor(std::int16_t id, bool interactive);

    // The texts of a guild type (string 352 + type, types 0-11) and of a
    // skill (string 406 + skill, skills 0-28); "" outside those ranges.
    static std::string type_text(const StringTable& strings, int type);
    static std::string skill_text(const StringTable& strings, int skill);
    // The entries of the teaching panel, by cell of its two columns of
    // three rows (0-2 left, 3-5 right); "" where nothing stands.
    static std::array<std::string, 6> teaching_entries(const GuildRecord& g, const StringTable& strings);

private:
    using G = GuildEditor;
    static const FrameDef<GuildEditor>& frame_def(bool teaching);
    EditorFrame<GuildEditor> frame() { return {ctx_, *this, *def_}; }
    GuildRecord& rec() { return *record_; }
    void refresh() { record_ = ctx_.world.trees().find<GuildRecord>(id_); }
    void stamp();

    bool interactive() const { return interactive_; }
    bool never() const { return false; }
    bool has_chars() const { return chars_ > 0; }
    const ScreenRect& comments_box() const;

    void draw_title();
    void draw_date();
    void draw_type();
    void draw_location();
    void draw_owner();
    void draw_strength();
    void draw_fee();
    void draw_guards();
    void draw_teaching();
    void draw_comments();
    void draw_chars();
    void draw_possessions();

    FrameResult edit_name(const ZoneEvent& ev);
    FrameResult edit_date(const ZoneEvent& ev);
    FrameResult view_other(const ZoneEvent& ev);
    FrameResult move_to(const ZoneEvent& ev);
    FrameResult change_type(const ZoneEvent& ev);
    FrameResult edit_location(const ZoneEvent& ev);
    FrameResult edit_owner(const ZoneEvent& ev);
    FrameResult edit_strength(const ZoneEvent& ev);
    FrameResult edit_fee(const ZoneEvent& ev);
    FrameResult edit_guards(const ZoneEvent& ev);
    FrameResult edit_prices(const ZoneEvent& ev);
    FrameResult edit_comments(const ZoneEvent& ev);
    FrameResult show_members(const ZoneEvent& ev);
    FrameResult edit_possessions(const ZoneEvent& ev);

    // The type chosen in the type window, or none.
    std::optional<int> choose_type();
    // Asks a temple's religion: an item field, or a plain number.
    void ask_religion(bool as_item);

    EditorContext ctx_;
    Reporter& rep_;
    const FrameDef<GuildEditor>* def_ = nullptr;
    std::int16_t id_ = 0;
    GuildRecord* record_ = nullptr;
    bool interactive_ = true;
    int chars_ = 0;
};

}  // namespace kv
