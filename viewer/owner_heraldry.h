#pragma once
// Owners and coats of arms, as every object editor shows and edits them:
// where an object stands on the map, the rule that an owned object flies
// its owner's colours, the owner panel, the coat-of-arms picture, the
// owner-and-colours dialog and the coat-of-arms picker over the heraldry
// table.
//
// The heraldry table has as many entries as the database has positions;
// its used entries come first and an entry of position -1 ends them (-2
// marks a deleted entry, 0 a coat of arms no position flies yet). An index
// read from a record is used only when it lies inside the table.

#include <cstdint>
#include <optional>

#include "foundation/reporter.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "ui/screen_rect.h"
#include "viewer/editor_frame.h"
#include "world/objname.h"
#include "world/database.h"
#include "world/records.h"

namespace kv {

// A province of the map, 0-based.
struct MapPoint {
    int x = 0, y = 0;
    bool operator==(const MapPoint&) const = default;
};

// Where an object stands: a force where it is; a guild or marketplace where
// its containing force is; a character at its own province, with the force
// it is in, or with the guild it is in (that is, the guild's force). None
// when the object or force it depends on is missing, or when the place
// lies outside the map (unknown coordinates are -1).
std::optional<MapPoint> Objxy(World& world, const ForceRecord& force);
std::optional<MapPoint> Objxy(World& world, const CharacterRecord& character);
std::optional<MapPoint> Objxy(World& world, const GuildRecord& guild);
std::optional<MapPoint> Objxy(World& world, const MarketRecord& market);
// The same from a record's bytes (as tree_find gives them; null: none) and
// its kind (0-3); another kind warns "Objxy() called with bad type" and
// gives none.
std::optional<MapPoint> Objxy(World& world, Reporter& rep, int kind, const std::uint8_t* record);

// The heraldry entry of an index, or null when the index does not lie in
// the table (-1, masked, included).
HeraldryEntry* heraldry_entry(World& world, int index);

// On opening a force, guild or marketplace: an object that is not masked
// and has an owner takes the owner's colours, when the owner exists and
// flies some.
void follow_owner_colours(World& world, std::int16_t owner, std::int16_t& heraldry);

// The coat-of-arms picture in an editor's box (a pixel box with the frame
// margin; other boxes get nothing): a framed box of colour 5 with the
// masked picture (heraldry -1) or the coat-of-arms picture centred in it.
void arms_icon(Display& display, std::int16_t heraldry, const ScreenRect& box);

// Which object owner_dialog edits.
enum class OwnerMode {
    Object = 0,    // a force, guild or marketplace
    Position = 1,  // the main character of a position (its owner is itself)
    Character = 2, // any other character
};

// How Pick_colors is used: to choose among the coats of arms (search), or
// to give one to an object, where new coats of arms can be entered and
// existing ones changed.
enum class PickMode { Select, Assign };

class OwnerHeraldry {
public:
    // Text of the picker's window rows, relative to the selection's row.
    static constexpr int kHelpRow = 3, kPatternRow = 6;
    static constexpr int kPatternMax = 40;

    // The editor's context must name objects (ctx.names set); warnings go
    // to `rep`.
    OwnerHeraldry(const EditorContext& ctx, Reporter& rep)
        : world_(ctx.world),
          display_(ctx.display),
          input_(ctx.input),
          clip_(ctx.clip),
          fields_(ctx.fields),
          names_(*ctx.names),
          rep_(rep) {}

    // Draws the owner panel in a text box (three rows): "Owned by ..." (its
    // 'O' highlighted) or "Owner unknown", nothing for owner -1 (a
    // position's main character); then the colours flown with the two lines
    // of the coat of arms below, or "Masked!" for a masked main character.
    // Draws in the current text colours; the box is cleared first.
    void owner_panel(const ScreenRect& box, std::int16_t owner, std::int16_t heraldry);

    // The owner-and-colours dialog in a window (text cells; it is opened
    // and closed here). Objects and other characters are asked for the
    // owner, then whether they are masked; a main character only whether
    // it is masked. Unmasking takes the owner's colours, or the picker's
    // choice when the owner flies none.
    void owner_dialog(const ScreenRect& window, std::int16_t& owner, std::int16_t& heraldry, OwnerMode mode);

    // The coat-of-arms picker on two rows (`row`, `row` + 1) of an open
    // window, with its help rows below: arrow keys step through the used
    // entries, typing starts a pattern search, Enter chooses. When
    // assigning, "New coat of arms" (before the first entry, while the
    // table has room) enters a new one and F1 changes the lines of the one
    // shown. Returns the chosen entry's index, or -1 (Esc, "new" when
    // selecting, or no room for a new entry).
    int Pick_colors(const ScreenRect& window, int row, PickMode mode);

private:
    // The colours an owner flies: its own, or for an owner that is not a
    // main character, those of its own owner; -1 for none.
    std::int16_t owner_colours(std::int16_t owner);
    // Asks "Masked? Yes/No" on a row; returns 'Y', 'N' or 0 (no change).
    char ask_masked(const ScreenRect& window, int row, std::int16_t heraldry);
    void show_selection(const ScreenRect& window, int row, int selection, bool offer_new);
    void show_help(const ScreenRect& window, int row, bool assigning);
    // Reads a pattern that starts with `first`; returns the key that ended
    // it (Enter, Esc or an arrow key 1-4).
    int read_pattern(int col, int row, int first, std::string& pattern);
    // Enters the two lines of entry `index` on the selection rows; a line
    // left empty keeps what it had.
    void enter_lines(const ScreenRect& window, int row, int index);

    World& world_;
    Display& display_;
    Input& input_;
    ClipWindows& clip_;
    FieldEditor& fields_;
    ObjectNames& names_;
    Reporter& rep_;
};

}  // namespace kv
