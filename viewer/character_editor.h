#pragma once
// The character editor: one character on a full-width form, edited by
// single keys or clicks on its panels: name, status, race and sex;
// attributes; skills; owner and colours; comments; possessions; datestamp;
// and a bottom panel of three pages (location, worship, faction, relation,
// marks and titles; equipment; combat statistics), turned with the cursor
// keys or the arrows at its ends. "View" jumps to any other object,
// "MoveTo" centres the map on the character.
//
// The main character of a position (ID at most the position count) owns
// itself and flies its own colours: on opening, its owner becomes its own
// ID and its coat of arms names it. Any other character takes its owner's
// colours, and the position whose colours it flies becomes its owner.
//
// add_characters enters many characters of one force or guild in a row.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/reporter.h"
#include "viewer/editor_frame.h"
#include "world/records.h"

namespace kv {

class CharacterEditor {
public:
    enum : std::int32_t {
        kTitleId = 1,
        kDateId = 2,
        kViewId = 3,
        kMoveToId = 4,
        kPossessionsId = 5,
        kAttributesId = 6,
        kSkillsId = 7,
        kOwnerId = 8,
        kCommentsId = 9,
        kBottomId = 10,
        kMarkRowFirstId = 20,  // rows of the marks dialog: 20-25
    };

    static constexpr int kPages = 3;
    static constexpr int kNameMax = 20;
    static constexpr int kAttributeCount = 11;    // entries 0-10
    static constexpr int kCombatFirst = 11;       // entries 11-18
    static constexpr int kCombatCount = 8;
    static constexpr int kEquipmentCount = 7;     // six slots and the familiar
    static constexpr int kSkills = 29;
    static constexpr int kMarks = 6;
    static constexpr int kAttributeColumnWidth = 17;
    static constexpr int kBottomHalf = 36;        // first column of the right half

    static constexpr ScreenRect kTitleBox = cells(kRectCells, 3, 58, 2, 2);
    static constexpr ScreenRect kDateBox = cells(kRectCells, 64, 75, 2, 2);
    static constexpr int kButtonRow = 4;
    static constexpr int kPossessionsCol = 58;
    static constexpr ScreenRect kAttributesBox = cells(kRectCells, 3, 52, 6, 9);
    static constexpr ScreenRect kSkillsBox = cells(kRectCells, 55, 75, 6, 8);
    static constexpr ScreenRect kOwnerBox = cells(kRectCells, 3, 64, 11, 13);
    static constexpr ScreenRect kArmsBox = cells(kRectCells | kRectFrame, 67, 75, 11, 12);
    static constexpr ScreenRect kCommentsBox = cells(kRectCells, 3, 75, 15, 16);
    static constexpr ScreenRect kBottomBox = cells(kRectCells, 3, 75, 18, 23);

    static constexpr ScreenRect kNameDialog = cells(kRectCells | kRectWide, 5, 50, 3, 6);
    static constexpr ScreenRect kLocationDialog = cells(kRectCells | kRectWide, 10, 70, 19, 20);
    static constexpr ScreenRect kSkillsWindow = cells(kRectCells | kRectWide, 8, 71, 5, 17);
    static constexpr ScreenRect kMarksWindow = cells(kRectCells | kRectWide, 52, 72, 14, 21);
    static constexpr ScreenRect kTitlesDialog = cells(kRectCells | kRectWide, 30, 74, 20, 21);
    static constexpr ScreenRect kOwnerDialog = cells(kRectCells | kRectWide, 4, 74, 11, 18);
    static constexpr ScreenRect kCommentDialog = cells(kRectCells | kRectWide, 4, 74, 15, 16);
    static constexpr ScreenRect kPossessionBox = cells(kRectCells | kRectWide, 8, 72, 4, 20);
    static constexpr ScreenRect kDateDialog = cells(kRectCells | kRectWide, 30, 74, 3, 3);

    CharacterEditor(EditorContext ctx, Reporter& rep) : ctx_(std::move(ctx)), rep_(rep) {}

    // Shows character `id` and, when interactive, edits it until Esc or a
    // jump to another view or to the map. Display-only mode draws the
    // character and returns at once. Returns 0; a missing character opens
    // nothing.
    int character_editor(std::int16_t id, bool interactive);

    // The owner and colours of a character as they are on opening (see
    // the top of this file). Only entries of the heraldry table within the
    // position count are read, and only used ones are written.
    static void reconcile_owner(World& world, std::int16_t id, CharacterRecord& c);

    // The title line: the name, then ", a" with the status, the race and
    // the sex where they are known.
    static std::string title_text(const std::string& name, const CharacterRecord& c, const ItemList& items);

    // The menu's add-characters command.
    void add_characters();

private:
    using C = CharacterEditor;
    static const FrameDef<CharacterEditor>& frame_def();
    EditorFrame<CharacterEditor> frame() { return {ctx_, *this, frame_def()}; }
    CharacterRecord& rec() { return *record_; }
    void refresh();
    void stamp();

    bool interactive() const { return interactive_; }
    bool on_page0() const { return page_ == 0; }
    bool on_page1() const { return page_ == 1; }
    bool on_page2() const { return page_ == 2; }
    bool is_main() const;

    std::string item(std::int16_t number) const;
    // A text of the string file by its place in a numbered table; "" for
    // an index outside it.
    std::string table_text(int first, int index, int count) const;
    std::string attribute_label(int entry) const;
    // The six equipment slots, then the familiar.
    std::int16_t equipment_number(int entry) const;

    // Where an entry of a group is shown: its label's first cell and the
    // columns it may take.
    struct EntryCell {
        int col = 0, row = 0, width = 0;
    };
    static EntryCell attribute_cell(int entry);
    static EntryCell bottom_cell(int entry);
    void draw_entry(const EntryCell& cell, const std::string& label, const std::string& value, bool highlighted);
    template <class T>
    void edit_entry(const EntryCell& cell, const std::string& label, T& value, int max, int type);
    void edit_page_field(int row, std::string_view label, std::int16_t& value, int max, int type);

    void draw_title();
    void draw_date();
    void draw_possessions();
    void draw_attributes();
    void draw_attribute(int entry, bool highlighted);
    void draw_skills();
    void draw_owner();
    void draw_comments();
    void draw_page();
    void draw_arrows();
    void draw_location_page();
    void draw_marks_and_titles();
    void draw_equipment_page();
    void draw_equipment(int entry, bool highlighted);
    void draw_combat_page();
    void draw_combat(int entry, bool highlighted);

    FrameResult edit_name(const ZoneEvent& ev);
    FrameResult edit_date(const ZoneEvent& ev);
    FrameResult view_other(const ZoneEvent& ev);
    FrameResult move_to(const ZoneEvent& ev);
    FrameResult edit_possessions(const ZoneEvent& ev);
    FrameResult edit_attributes(const ZoneEvent& ev);
    FrameResult edit_skills(const ZoneEvent& ev);
    FrameResult edit_owner(const ZoneEvent& ev);
    FrameResult edit_comments(const ZoneEvent& ev);
    FrameResult bottom_click(const ZoneEvent& ev);
    FrameResult next_page(const ZoneEvent& ev);
    FrameResult previous_page(const ZoneEvent& ev);
    FrameResult set_location(const ZoneEvent& ev);
    FrameResult edit_religion(const ZoneEvent& ev);
    FrameResult edit_faction(const ZoneEvent& ev);
    FrameResult cycle_relation(const ZoneEvent& ev);
    FrameResult edit_marks(const ZoneEvent& ev);
    FrameResult edit_titles(const ZoneEvent& ev);
    FrameResult edit_equipment(const ZoneEvent& ev);
    FrameResult edit_combat(const ZoneEvent& ev);

    void turn_page(int step);
    void write_relation();
    void edit_attribute(int entry);
    void edit_equipment_entry(int entry);
    void edit_combat_entry(int entry);
    // The marks after the dialog; the same marks when it was left with Esc.
    std::uint16_t marks_dialog(std::uint16_t marks);

    EditorContext ctx_;
    Reporter& rep_;
    std::int16_t id_ = 0;
    CharacterRecord* record_ = nullptr;
    bool interactive_ = true;
    int page_ = 0;
};

}  // namespace kv
