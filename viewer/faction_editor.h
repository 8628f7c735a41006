#pragma once
// The faction editor: a faction's name, its relation to the user (Neutral,
// Enemy, Friend), its comments, and its members, the main characters of
// positions (and unowned characters) whose faction it is. Membership lives
// in the characters: the members dialog sets or clears their `faction`.

#include <cstdint>
#include <string_view>
#include <utility>

#include "viewer/editor_frame.h"
#include "viewer/member_lists.h"
#include "world/records.h"

namespace kv {

class FactionEditor {
public:
    enum : std::int32_t {
        kNameId = 1,
        kViewId = 2,
        kRelationId = 3,
        kCommentsId = 4,
        kMembersId = 5,
        kAddId = 6,
        kDeleteId = 7,
    };
    static constexpr ScreenRect kNameBox = cells(kRectCells, 3, 49, 2, 2);
    static constexpr ScreenRect kDateBox = cells(kRectCells, 63, 75, 2, 2);
    static constexpr ScreenRect kRelationBox = cells(kRectCells, 3, 30, 4, 4);
    static constexpr ScreenRect kCommentsBox = cells(kRectCells, 3, 75, 8, 9);
    static constexpr ScreenRect kCountBox = cells(kRectCells, 7, 8, 20, 20);
    static constexpr ScreenRect kNameDialog = cells(kRectCells | kRectWide, 4, 38, 3, 3);
    static constexpr ScreenRect kCommentDialog = cells(kRectCells | kRectWide, 4, 74, 10, 11);
    static constexpr ScreenRect kMembersDialog = cells(kRectCells | kRectWide, 4, 74, 4, 18);
    static constexpr int kNameMax = 30;

    // What the members dialog says about one character.
    enum class MemberResult { Ok, NotInDb, NotMainOrUnowned, InOtherFaction, NotInFaction };

    explicit FactionEditor(EditorContext ctx) : ctx_(std::move(ctx)) {}

    // Shows faction `id` and, when interactive, edits it until Esc or a
    // jump to another view; display-only mode draws and returns. Returns 0
    // (a faction's layout never changes). A missing faction opens nothing.
    int faction_editor(std::int16_t id, bool interactive);

    // The next relation of the R key: Neutral, Enemy, Friend, Neutral...
    // Bits 7-8 that name no relation (0x180) count as Neutral.
    static std::uint16_t next_relation(std::uint16_t relation);
    // Adds character `character` to faction `faction` or takes it out,
    // under the membership rule: only main characters of positions (ID at
    // most `positions`) and unowned characters, one faction at a time.
    static MemberResult change_member(ObjectTrees& trees, int positions, std::int16_t faction,
                                      std::int16_t character, bool adding);
    static std::string_view result_text(MemberResult r);

private:
    static const FrameDef<FactionEditor>& frame_def();
    EditorFrame<FactionEditor> frame() { return {ctx_, *this, frame_def()}; }
    FactionRecord& rec() { return *record_; }
    bool interactive() const { return interactive_; }
    void stamp();

    void draw_name();
    void draw_date();
    void draw_relation();
    void draw_comments();
    void draw_count();

    FrameResult edit_name(const ZoneEvent& ev);
    FrameResult cycle_relation(const ZoneEvent& ev);
    FrameResult edit_comments(const ZoneEvent& ev);
    FrameResult add_members(const ZoneEvent& ev);
    FrameResult delete_members(const ZoneEvent& ev);
    FrameResult show_members(const ZoneEvent& ev);
    FrameResult view_other(const ZoneEvent& ev);
    void members_dialog(bool adding);
    // The faction's member list.
    MemberLists members();

    EditorContext ctx_;
    std::int16_t id_ = 0;
    FactionRecord* record_ = nullptr;
    bool interactive_ = true;
};

}  // namespace kv
