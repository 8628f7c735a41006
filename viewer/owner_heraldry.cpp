/*
 * Finds where map objects stand, and shows, edits and picks the coats of arms they fly. The
 * placing functions reduce every kind of record to a force or a province and pass the result
 * through one map check. The heraldry functions share the world's editable heraldry table and turn
 * each index into an entry through one range check, so a masked or stray index comes out as no
 * entry. The owner dialog leads into the picker, which may add or reword entries in that table,
 * and the dialog then writes the chosen index and sometimes a new owner or herald position back.
 * The panel and the picture only draw.
 */
#include "viewer/owner_heraldry.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "foundation/format.h"
#include "viewer/form.h"
#include "world/relations.h"

namespace kv {

namespace {

// Location kinds of a character's char_flags.
constexpr std::uint16_t kAtProvince = 0x1, kInGuild = 0x2, kInForce = 0x4;

// Pictures of the coat-of-arms box, and their masks.
constexpr int kMaskedPicture = 41, kArmsPicture = 42, kMaskOffset = 100;
// draw_icon modes: AND the mask, OR the picture.
constexpr int kModeMask = 0x20, kModePicture = 0xE0;
// The highlight colour of hot-key letters.

std::optional<MapPoint> located(World& world, int x, int y) {
    // Each Objxy overload that yields a place ends here, so a MapPoint handed out has passed the
    // map check and callers need not repeat it.
    if (!world.in_map(x, y)) return std::nullopt;
    return MapPoint{x, y};
}

// The place of the force an object is in.
std::optional<MapPoint> in_force(World& world, std::int16_t id) {
    // Zero or a negative id means the object is in no force, so the tree is not searched.
    if (id <= 0) return std::nullopt;
    const ForceRecord* f = world.trees().find<ForceRecord>(id);
    if (!f) return std::nullopt;
    return located(world, f->x, f->y);
}

// Restores the text colours and mode a piece of drawing found.
class TextState {
public:
    // The window's colours and the text mode are captured on construction, so the object must be
    // made before the first change of colour.
    explicit TextState(Display& d) : display_(d), window_(d.window()), mode_(d.text_mode()) {}
    // Restoring in the destructor covers early returns too, such as the one owner_panel takes when
    // there is no heraldry entry.
    ~TextState() { restore(); }
    TextState(const TextState&) = delete;
    TextState& operator=(const TextState&) = delete;
    void restore() {
        display_.set_text_colours(window_.fg, window_.bg);
        display_.set_text_mode(mode_);
    }
    // The foreground found at construction, whatever has been set on the display since.
    int fg() const { return window_.fg; }

private:
    Display& display_;
    TextWindow window_;
    TextMode mode_;
};

}  // namespace

// ---------------------------------------------------------------- where things are

std::optional<MapPoint> Objxy(World& world, const ForceRecord& force) { return located(world, force.x, force.y); }

// The flags decide what `inside` means: a guild id with kInGuild, a force id with kInForce. The
// guild is tested first and needs two steps. A character inside guild 12, whose in_force is 5,
// stands where force 5 stands. If the guild or force cannot be found the answer is none; the
// character's own x and y are used only when neither of those flags is set.
std::optional<MapPoint> Objxy(World& world, const CharacterRecord& character) {
    const std::uint16_t flags = character.char_flags;
    if (flags & kInGuild) {
        const GuildRecord* g = world.trees().find<GuildRecord>(character.inside);
        if (!g) return std::nullopt;
        return in_force(world, g->in_force);
    }
    if (flags & kInForce) return in_force(world, character.inside);
    if (flags & kAtProvince) return located(world, character.x, character.y);
    return std::nullopt;
}

std::optional<MapPoint> Objxy(World& world, const GuildRecord& guild) { return in_force(world, guild.in_force); }

std::optional<MapPoint> Objxy(World& world, const MarketRecord& market) { return in_force(world, market.in_force); }

std::optional<MapPoint> Objxy(World& world, Reporter& rep, int kind, const std::uint8_t* record) {
    // The kind is checked before the record, so a bad kind warns even with a null record, while a
    // null record of a good kind gives none silently.
    if (kind < 0 || kind > kind_index(ObjectKind::Marketplace)) {
        rep.warning("Objxy() called with bad type");
        return std::nullopt;
    }
    if (record) {
        // Records are copied out of the node: the bytes carry no alignment.
        const auto place = [&](auto r) {
            // The type of the empty record passed in selects both how many bytes are copied and
            // which Objxy overload runs, so `record` must hold at least a whole record of that
            // kind.
            std::memcpy(&r, record, sizeof r);
            return Objxy(world, r);
        };
        switch (kind) {
            case kind_index(ObjectKind::Force): return place(ForceRecord{});
            case kind_index(ObjectKind::Character): return place(CharacterRecord{});
            case kind_index(ObjectKind::Guild): return place(GuildRecord{});
            case kind_index(ObjectKind::Marketplace): return place(MarketRecord{});
            default: break;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- colours of owners

HeraldryEntry* heraldry_entry(World& world, int index) {
    std::span<HeraldryEntry> table = editable_heraldry(world);
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return nullptr;
    // The pointer leads into the world's own table, so a write through it, as owner_dialog and
    // enter_lines do, changes the coat of arms for every object that flies it.
    return &table[static_cast<std::size_t>(index)];
}

// Only the owner's own colours count here; unlike owner_colours, no step is made to the owner's
// owner. If the owner flies entry 7 the object changes to 7; if the owner is masked or its index
// lies outside the table, the object keeps what it had.
void follow_owner_colours(World& world, std::int16_t owner, std::int16_t& heraldry) {
    if (owner == 0 || heraldry == -1) return;
    const CharacterRecord* c = world.trees().find<CharacterRecord>(owner);
    if (!c) return;
    const std::int16_t colours = c->heraldry;
    if (heraldry_entry(world, colours)) heraldry = colours;
}

std::int16_t OwnerHeraldry::owner_colours(std::int16_t owner) {
    const CharacterRecord* c = world_.trees().find<CharacterRecord>(owner);
    if (!c) return -1;
    std::int16_t colours = c->heraldry;
    const std::int16_t second = c->owner;
    // Ids up to header().positions are main characters, whose masking is final. With 15 positions,
    // a masked owner 120 who is owned by character 4 yields the colours of 4, while a masked owner
    // 9 yields -1. Only one step is taken, so a chain of masked owners is not followed further.
    if (colours == -1 && second != 0 && owner > world_.header().positions) {
        const CharacterRecord* d = world_.trees().find<CharacterRecord>(second);
        colours = d ? std::int16_t{d->heraldry} : std::int16_t{-1};
    }
    return heraldry_entry(world_, colours) ? colours : std::int16_t{-1};
}

// ---------------------------------------------------------------- drawing

void arms_icon(Display& display, std::int16_t heraldry, const ScreenRect& box) {
    if (!(box.flags & kRectFrame)) return;
    int left = box.x0, right = box.x1, top = box.y0, bottom = box.y1;
    if (box.flags & kRectCells) {
        // The pixels of the cells (y being screen line + 3).
        left = 8 * box.x0;
        // The right and bottom cells are included whole, hence the extra 7 pixels. Columns 10 to
        // 13 give 80 to 111, and rows 2 to 4 give 19 to 42.
        right = 8 * box.x1 + 7;
        top = 8 * box.y0 + 3;
        bottom = 8 * box.y1 + 10;
    }
    // Half of the spare space goes before the picture: with 80 to 111 across and 19 to 42 down, it
    // lands at x 80 and y 25. In a box too small for it the spare space is negative, and max holds
    // the picture at the left or top edge.
    const int x = std::max(left, left + (right - left - 30) / 2);
    const int y = std::max(top, top + (bottom - top - 10) / 2);
    display.draw_framed_box(box, 5);
    const int picture = heraldry == -1 ? kMaskedPicture : kArmsPicture;
    // The mask must come before the picture, because the OR relies on the AND having cleared the
    // pixels beneath. Masked heraldry draws 141 and then 41, any other 142 and then 42.
    display.draw_icon(picture + kMaskOffset, x, y, kModeMask);
    display.draw_icon(picture, x, y, kModePicture);
}

void OwnerHeraldry::owner_panel(const ScreenRect& box, std::int16_t owner, std::int16_t heraldry) {
    TextState text(display_);
    // Both edges belong to the box, so columns 2 to 41 make 40.
    const int width = box.x1 - box.x0 + 1;
    display_.fill_cells(box.x0, box.x1, box.y0, box.y1);
    int col = box.x0;
    if (owner > 0) {
        const std::string label = cut_text("Owned by " + names_.Objname(owner, false, kind_index(ObjectKind::Character)), width);
        display_.print_highlighted(label, col, box.y0, kHotColour, text.fg(), 0);
        // The rest of the panel is to appear in the caller's colours, so they are put back right
        // after the highlighted label.
        text.restore();
        col += static_cast<int>(label.size());
    } else if (owner == 0) {
        display_.print_at(col, box.y0, "Owner unknown");
        // The length of "Owner unknown", so that the text about the colours follows directly.
        col += 13;
    }
    const HeraldryEntry* e = heraldry_entry(world_, heraldry);
    if (!e) {
        // Only a main character, passed as owner -1, gets this word; for other objects without a
        // valid entry the panel ends after the owner.
        if (owner == -1) display_.print_at(box.x0 + 34, box.y0 + 1, "Masked!");
        return;
    }
    // The sentence either starts the row or continues the owner text, as in "Owner unknown, and
    // flying the colors:".
    std::string flying = owner == -1 ? "F" : ", and f";
    flying += "lying the colors";
    const std::int16_t position = e->herald_position;
    // The position flying the colours is named only when the owner text does not already settle
    // it, that is, for an unknown owner or one that is not a main character.
    if ((owner == 0 || owner > world_.header().positions) && position > 0)
        flying += " of " + names_.Objname(position, false, kind_index(ObjectKind::Character)) + ":";
    else
        flying += ":";
    if (owner == -1) col = box.x0;
    // A label that filled the row leaves `col` one past the right edge, which makes the remaining
    // width 0.
    display_.print_at(col, box.y0, cut_text(flying, box.x1 - col + 1));
    for (int i = 0; i < 2; ++i) {
        const TextHandle h = e->colours[i];
        // A line that would fall below the box is skipped: with rows 5 to 6, the first line goes
        // on row 6 and the second is dropped.
        if (h == kNoText || box.y0 + 1 + i > box.y1) continue;
        display_.print_at(box.x0 + 2, box.y0 + 1 + i, cut_text(world_.text().get_text(h), width - 2));
    }
}

// ---------------------------------------------------------------- the owner dialog

char OwnerHeraldry::ask_masked(const ScreenRect& window, int row, std::int16_t heraldry) {
    display_.fill_cells(window.x0, window.x1, row, row);
    display_.print_at(window.x0 + 1, row,
                      format_checked("Masked? %s", {std::string(heraldry == -1 ? "Yes" : "No")}));
    const std::int8_t k = input_.wait_key_in_set("YN\r");
    // Enter gives '\0', which both callers treat as leaving the heraldry as it is.
    return k == 'Y' || k == 'N' ? static_cast<char>(k) : '\0';
}

void OwnerHeraldry::owner_dialog(const ScreenRect& window, std::int16_t& owner, std::int16_t& heraldry,
                                 OwnerMode mode) {
    open_dialog_box(clip_, display_, window);
    const int row = window.y0;
    // A main character is its own owner, so the owner question is skipped for it.
    if (mode != OwnerMode::Position) {
        std::int16_t o = owner;
        fields_.edit_field(window.x0 + 1, row, "Owner: ", o, 0, kMaxTypedId, field::kCharacterId);
        owner = o;
        // With an owner given, the colours follow from that owner. With owner 0 control falls
        // through to the second half, where the choice of colours may supply the owner instead.
        if (owner != 0) {
            const std::int16_t colours = owner_colours(owner);
            switch (ask_masked(window, row + 1, heraldry)) {
                case 'Y': heraldry = -1; break;
                case 'N':
                    heraldry = colours != -1 ? colours
                                             : static_cast<std::int16_t>(Pick_colors(window, row + 1, PickMode::Assign));
                    break;
                default: break;
            }
            // This branch leaves early, so it must close the window itself to match the
            // open_dialog_box above.
            clip_.clip_close();
            return;
        }
    }
    switch (ask_masked(window, row + 1, heraldry)) {
        case 'Y': heraldry = -1; break;
        case 'N': {
            const int pick = Pick_colors(window, row + 1, PickMode::Assign);
            HeraldryEntry* e = heraldry_entry(world_, pick);
            // Leaving the picker with -1 finds no entry, so both owner and heraldry stay
            // unchanged.
            if (!e) break;
            const std::int16_t position = e->herald_position;
            if (mode == OwnerMode::Position && position > 0 && position != owner) {
                // A main character cannot take the colours of another
                // position: that position would lose them.
                display_.fill_cells(window.x0, window.x1, row + 1, row + 1);
                display_.print_at(window.x0 + 1, row + 1,
                                  format_checked("Those colors belong to position %d.", {int{position}}));
                // Waits for an event so that the message can be read before the window closes.
                input_.read_event();
                break;
            }
            heraldry = static_cast<std::int16_t>(pick);
            // Choosing colours that a position flies also names the owner: entry 12 with
            // herald_position 3 makes the owner 3. This is done for characters only; forces,
            // guilds and marketplaces keep owner 0.
            if (position != 0 && mode == OwnerMode::Character) owner = position;
            // A coat of arms nobody flies yet is claimed for this position, which is what makes
            // the check above refuse it to other positions later.
            if (position == 0 && mode == OwnerMode::Position) e->herald_position = owner;
            break;
        }
        default: break;
    }
    clip_.clip_close();
}

// ---------------------------------------------------------------- the picker

void OwnerHeraldry::show_selection(const ScreenRect& window, int row, int selection, bool offer_new) {
    // The outermost columns hold the "<" and ">" marks, so text gets only the columns between
    // them: 49 in a window from 10 to 60.
    const int width = window.x1 - window.x0 - 1;
    display_.fill_cells(window.x0 + 1, window.x1 - 1, row, row + 1);
    if (const HeraldryEntry* e = heraldry_entry(world_, selection)) {
        for (int i = 0; i < 2; ++i) {
            const TextHandle h = e->colours[i];
            if (h != kNoText) display_.print_at(window.x0 + 1, row + i, cut_text(world_.text().get_text(h), width));
        }
    } else if (offer_new) {
        display_.print_at(window.x0 + 1, row, "New coat of arms");
    }
}

// Drawn again after every handled key, which also wipes out a "No match." left on the second help
// row.
void OwnerHeraldry::show_help(const ScreenRect& window, int row, bool assigning) {
    const int r = row + kHelpRow;
    display_.fill_cells(window.x0 + 1, window.x1 - 1, r, r + 1);
    if (assigning) {
        display_.print_at(window.x0 + 1, r, "Use arrow keys to scroll through the list. Hit <Enter>");
        display_.print_at(window.x0 + 1, r + 1, "to select, <F1> to change, or type a pattern.");
    } else {
        display_.print_at(window.x0 + 1, r, "Use arrow keys to scroll through the list.");
        display_.print_at(window.x0 + 1, r + 1, "Hit <Enter> to select, or type a pattern.");
    }
}

int OwnerHeraldry::read_pattern(int col, int row, int first, std::string& pattern) {
    pattern.clear();
    display_.print_at(col, row, "Pattern to find: ");
    // The key that started the search takes the same path as later ones, so it is stored and
    // echoed like them.
    int pending = first;
    for (;;) {
        int c = pending != 0 ? pending : input_.read_event();
        pending = 0;
        if (c >= key::kCompassSW && c <= key::kCompassNE) c += 35;  // the keypad types its digits
        // The arrow test is a range, so it depends on the four arrow codes lying together from kUp
        // to kRight. The ending key is returned for the caller to act on.
        if (c == key::kEnter || c == key::kEsc || (c >= key::kUp && c <= key::kRight)) return c;
        if (c == key::kBackspace) {
            if (!pattern.empty()) {
                pattern.pop_back();
                display_.print_at(0, 0, "\b");
            }
            continue;
        }
        // Once the pattern holds kPatternMax characters, further ones are dropped without an echo.
        if (c >= ' ' && c <= '~' && pattern.size() < static_cast<std::size_t>(kPatternMax)) {
            const char ch = static_cast<char>(c);
            pattern += ch;
            display_.print_at(0, 0, std::string_view(&ch, 1));
        }
    }
}

void OwnerHeraldry::enter_lines(const ScreenRect& window, int row, int index) {
    const int width = window.x1 - window.x0 - 1;
    display_.fill_cells(window.x0 + 1, window.x1 - 1, row + kHelpRow, row + kHelpRow + 1);
    display_.print_at(window.x0 + 1, row + kHelpRow, "Enter new coat of arms");
    display_.fill_cells(window.x0 + 1, window.x1 - 1, row, row + 1);
    for (int i = 0; i < 2; ++i) {
        HeraldryEntry* e = heraldry_entry(world_, index);
        if (!e) return;
        // A stored-text field replaces the line only when a new text is
        // typed; Enter alone keeps it.
        std::int32_t h = e->colours[i];
        // The editor works on a copy of the handle, which is written back to the entry straight
        // after, so a kept line stores the same handle again.
        fields_.edit_field(window.x0 + 1, row + i, "", h, 0, width, field::kStoredText);
        e->colours[i] = h;
    }
}

int OwnerHeraldry::Pick_colors(const ScreenRect& window, int row, PickMode mode) {
    std::span<HeraldryEntry> table = editable_heraldry(world_);
    const int capacity = static_cast<int>(table.size());
    const bool assigning = mode == PickMode::Assign;

    // The used part ends at the end marker (or at the capacity when there
    // is none); deleted entries inside it are skipped.
    int end = capacity;
    // Positions 3, 0, -2, 5, -1 give end 4, used 3 and room true. Either negative mark counts as
    // room, but only -1 stops the scan.
    int used = 0;
    bool room = false;
    for (int i = 0; i < capacity; ++i) {
        const std::int16_t pos = table[static_cast<std::size_t>(i)].herald_position;
        if (pos < 0) room = true;
        if (pos == -1) {
            end = i;
            break;
        }
        if (pos >= 0) ++used;
    }
    const auto is_used = [&](int i) { return table[static_cast<std::size_t>(i)].herald_position >= 0; };
    // Starts after `from`, so next_used(-1) gives the first used entry; that is how Down leaves
    // "New coat of arms".
    const auto next_used = [&](int from) {
        for (int i = from + 1; i < end; ++i)
            if (is_used(i)) return i;
        return -1;
    };
    const auto previous_used = [&](int from) {
        for (int i = from - 1; i >= 0; --i)
            if (is_used(i)) return i;
        return -1;
    };

    // "New coat of arms" is offered only while an entry is free for it.
    const bool offer_new = assigning && room;
    // Selection -1 stands for "New coat of arms" when that is offered, otherwise for nothing to
    // show. Selecting starts at the first used entry; assigning starts on the new one unless the
    // table is full.
    int selection = -1;
    if ((!assigning && used > 0) || (assigning && !room)) selection = next_used(-1);

    for (int i = 0; i < 2; ++i) {
        display_.print_at(window.x0, row + i, "<");
        display_.print_at(window.x1, row + i, ">");
    }
    show_help(window, row, assigning);
    show_selection(window, row, selection, offer_new);

    int pending = 0;
    for (;;) {
        const int k = pending != 0 ? pending : input_.read_event();
        pending = 0;
        int moved = selection;
        if (k == key::kEsc) return -1;
        if (k == key::kEnter) {
            if (selection >= 0) return selection;
            // Reached when there is nothing to choose, for instance when selecting from a table
            // without used entries.
            if (!offer_new) return -1;
            // The entry is taken before its lines are asked, so that a full
            // table asks nothing.
            const int slot = heraldry_take_slot(table);
            if (slot < 0) {
                rep_.warning("Pick_colors - can't find new index.");
                return -1;
            }
            // A reused entry starts with no lines: what it held may belong
            // to other texts by now.
            table[static_cast<std::size_t>(slot)] = HeraldryEntry{0, {kNoText, kNoText}, 0};
            enter_lines(window, row, slot);
            // The entry's position is still 0 here; owner_dialog fills it in when a main character
            // takes the colours.
            return slot;
        }
        if (k == key::kF1) {
            // Changing the lines also chooses the entry and ends the picker. The key does nothing
            // when selecting or while the new coat of arms is shown.
            if (assigning && selection >= 0) {
                enter_lines(window, row, selection);
                return selection;
            }
            continue;
        }
        if (k == key::kUp || k == key::kLeft) {
            // Up from the first used entry goes to the new coat of arms if it is offered, and
            // otherwise stays put. Neither end of the list wraps round.
            const int before = selection >= 0 ? previous_used(selection) : -1;
            if (before >= 0)
                moved = before;
            else if (selection >= 0 && offer_new)
                moved = -1;
        } else if (k == key::kDown || k == key::kRight) {
            const int after = next_used(selection);
            if (after >= 0) moved = after;
        } else if (k >= ' ' && k <= '~') {
            std::string pattern;
            const int col = window.x0 + 1;
            const int ended = read_pattern(col, row + kPatternRow, k, pattern);
            display_.fill_cells(col, window.x1 - 1, row + kPatternRow, row + kPatternRow);
            if (ended == key::kEnter) {
                int found = -1;
                // The search runs from the start of the table, not from the current selection, so
                // the same pattern finds the same first entry each time.
                for (int i = 0; i < end && found < 0; ++i) {
                    if (!is_used(i)) continue;
                    for (int line = 0; line < 2; ++line) {
                        const TextHandle h = table[static_cast<std::size_t>(i)].colours[line];
                        if (h != kNoText && pattern_match(world_.text().get_text(h), pattern)) found = i;
                    }
                }
                if (found < 0) {
                    display_.fill_cells(col, window.x1 - 1, row + kHelpRow + 1, row + kHelpRow + 1);
                    display_.print_at(col, row + kHelpRow + 1, "No match.");
                    // Skips the redrawing below, which would erase the message at once; it stays
                    // until a key is handled.
                    continue;
                }
                moved = found;
            } else if (ended != key::kEsc) {
                // The arrow is replayed on the next round, so it moves the selection as if pressed
                // outside the pattern. Esc only abandons the pattern and leaves the picker open.
                pending = ended;  // an arrow key that ended the pattern
            }
        } else {
            continue;
        }
        selection = moved;
        show_help(window, row, assigning);
        show_selection(window, row, selection, offer_new);
    }
}

}  // namespace kv
