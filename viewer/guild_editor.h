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

#include "foundation/format.h"
#include "foundation/reporter.h"
#include "viewer/editor_frame.h"
#include "viewer/editor_zones.h"
#include "viewer/member_lists.h"
#include "viewer/owner_heraldry.h"
#include "viewer/possession_editor.h"
#include "viewer/troop_editor.h"
#include "world/records.h"

namespace kv {

// ---------------------------------------------------------------- shared

// What the guild and marketplace editors (E, on records R) have alike: the
// object, display-only mode, the datestamp, and the zones drawn and edited
// the same way on both forms (name, date, View, MoveTo, containing force,
// guards, owner, comments, possessions). E gives the boxes, dialogs and
// zone IDs these use, and its frame().
template <class E, class R>
class GuildOrMarketEditor {
protected:
    GuildOrMarketEditor(EditorContext ctx, Reporter& rep) : ctx_(std::move(ctx)), rep_(rep) {}

    static constexpr ObjectKind kKind = KindOf<R>::value;

    E& self() { return static_cast<E&>(*this); }
    R& rec() { return *record_; }
    void refresh() { record_ = ctx_.world.trees().find<R>(id_); }
    bool interactive() const { return interactive_; }

    void stamp() {
        rec().datestamp = ctx_.edit_stamp();
        draw_date();
    }

    void draw_title() { draw_name_zone(ctx_, E::kTitleBox, kKind, id_); }
    void draw_date() { draw_datestamp(ctx_.display, E::kDateBox, rec().datestamp); }
    void draw_owner() { draw_owner_zone(ctx_, rep_, E::kOwnerBox, E::kArmsBox, rec().owner, rec().heraldry); }
    void draw_guards() {
        Display& d = ctx_.display;
        const ScreenRect& b = E::kGuardsBox;
        clear_label(d, b);
        const std::string text = format_checked("Guards: %d", {int{rec().guards.unit_count}});
        d.print_highlighted(cut_text(text, width_of(b)), b.x0, b.y0, kHotColour, 1, 0);
        d.set_text_colours(1, kFormInk);
    }

    FrameResult edit_name(const ZoneEvent&) {
        stamp();
        edit_name_zone(ctx_, E::kNameDialog, rec(), E::kNameMax);
        self().frame().redraw(E::kTitleId);
        return FrameResult::Stay;
    }
    FrameResult edit_date(const ZoneEvent&) {
        if (edit_date_zone(ctx_, E::kDateDialog, rec())) draw_date();
        return FrameResult::Stay;
    }
    FrameResult view_other(const ZoneEvent&) {
        return view_other_zone(ctx_, [this] {
            refresh();
            return record_ != nullptr;
        });
    }
    FrameResult move_to(const ZoneEvent&) { return move_to_zone(ctx_, rec()); }
    FrameResult edit_location(const ZoneEvent&) {
        stamp();
        const ScreenRect& w = E::kLocationDialog;
        std::int16_t force = rec().in_force;
        open_dialog_box(ctx_.clip, ctx_.display, w);
        // Esc keeps the containing force.
        ctx_.fields.edit_field(w.x0, w.y0, "In force: ", force, 0, kMaxTypedId, field::kForceId);
        ctx_.clip.clip_close();
        rec().in_force = force;
        self().frame().redraw(E::kLocationId);
        return FrameResult::Stay;
    }
    FrameResult edit_guards(const ZoneEvent&) {
        TroopEditor(ctx_, rep_).troop_editor(kKind, id_);
        refresh();
        if (!record_) return FrameResult::Close;
        self().frame().redraw(E::kGuardsId);
        return FrameResult::Stay;
    }
    FrameResult edit_owner(const ZoneEvent&) {
        stamp();
        edit_owner_zone(ctx_, rep_, E::kOwnerDialog, rec(), OwnerMode::Object);
        self().frame().redraw(E::kOwnerId);
        return FrameResult::Stay;
    }
    FrameResult edit_comments(const ZoneEvent&) {
        stamp();
        edit_comments_zone(ctx_, E::kCommentDialog, rec());
        self().frame().redraw(E::kCommentsId);
        return FrameResult::Stay;
    }
    FrameResult edit_possessions(const ZoneEvent&) {
        PossessionEditor(ctx_, rep_).possession_editor(kKind, id_, E::kPossessionBox);
        refresh();
        if (!record_) return FrameResult::Close;
        // The whole form, so that the indicator's click region is
        // registered once, at its new width.
        self().frame().draw();
        return FrameResult::Stay;
    }

    EditorContext ctx_;
    Reporter& rep_;
    std::int16_t id_ = 0;
    R* record_ = nullptr;
    bool interactive_ = true;
};

// ---------------------------------------------------------------- guilds

class GuildEditor : GuildOrMarketEditor<GuildEditor, GuildRecord> {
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

    GuildEditor(EditorContext ctx, Reporter& rep) : GuildOrMarketEditor(std::move(ctx), rep) {}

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
    friend GuildOrMarketEditor;
    static const FrameDef<GuildEditor>& frame_def(bool teaching);
    EditorFrame<GuildEditor> frame() { return {ctx_, *this, *def_}; }

    bool never() const { return false; }
    bool has_chars() const { return chars_ > 0; }
    const ScreenRect& comments_box() const;

    void draw_type();
    void draw_location();
    void draw_strength();
    void draw_fee();
    void draw_teaching();
    void draw_comments();
    void draw_chars();
    void draw_possessions();

    FrameResult change_type(const ZoneEvent& ev);
    FrameResult edit_strength(const ZoneEvent& ev);
    FrameResult edit_fee(const ZoneEvent& ev);
    FrameResult edit_prices(const ZoneEvent& ev);
    FrameResult show_members(const ZoneEvent& ev);

    // The type chosen in the type window, or none.
    std::optional<int> choose_type();
    // Asks a temple's religion: an item field, or a plain number.
    void ask_religion(bool as_item);

    const FrameDef<GuildEditor>* def_ = nullptr;
    int chars_ = 0;
};

}  // namespace kv
