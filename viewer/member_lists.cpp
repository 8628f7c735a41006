/*
 * Counts or lists what belongs to a force, guild or faction, and lets the user open a listed
 * object from a paged window. Both uses go through walk_members, which starts by emptying the
 * shared lists, gathers the guilds and parties of a force where the question needs them, and then
 * tests records against those lists. When listing, accepted records become text lines that carry a
 * relation and an object ID. show_members builds the lines once, pages over them with first_ and
 * turns a click back into an ID for the hooks. Counting empties the lines as well, so they last
 * only until the next walk.
 */
#include "viewer/member_lists.h"

#include <algorithm>

#include "foundation/string_ids.h"
#include "viewer/comments.h"
#include "viewer/form.h"
#include "viewer/transfer_support.h"
#include "world/relations.h"
#include "world/rules.h"
#include "world/teaching.h"

namespace kv {

namespace {

// Location kinds of a character's char_flags.
constexpr std::uint16_t kInGuild = 0x2, kInForce = 0x4;
constexpr int kWindowColour = 3;

}  // namespace

// ---------------------------------------------------------------- preparation

void MemberLists::remember_guilds(std::int16_t target) {
    // Returning true ends the walk, so it stops as soon as the list is full. Characters in guilds
    // past the limit are then not found by place_in_force.
    world_.trees().walk<GuildRecord>([&](std::int16_t id, GuildRecord& g) {
        if (g.in_force == target) guilds_.push_back(id);
        return guilds_.size() >= static_cast<std::size_t>(kMaxRemembered);
    });
}

// A force that does not exist leaves the list empty, so its parties count as 0 and no character is
// placed through one.
void MemberLists::remember_parties(std::int16_t target) {
    const ForceRecord* f = world_.trees().find<ForceRecord>(target);
    if (!f) return;
    // The whole chain is walked; only the first ones are remembered.
    walk_forces_inside(world_.trees(), *f, [&](std::int16_t id, ForceRecord&) {
        if (parties_.size() < static_cast<std::size_t>(kMaxRemembered)) parties_.push_back(id);
        return false;
    });
}

bool MemberLists::is_remembered(const std::vector<std::int16_t>& ids, std::int16_t id) const {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Needs guilds_ and parties_ filled for the same target beforehand. The inside field is a bare
// number whose kind is told by the flags: 12 with kInForce means force 12, with kInGuild guild 12,
// so the flag must be tested before the number is compared. The first match wins, which gives a
// character one place and counts it once.
MemberLists::Place MemberLists::place_in_force(std::int16_t target, const CharacterRecord& c) const {
    const std::uint16_t flags = c.char_flags;
    const std::int16_t inside = c.inside;
    if (flags & kInForce) {
        if (inside == target) return Place::Direct;
        if (is_remembered(parties_, inside)) return Place::Party;
    }
    if ((flags & kInGuild) && is_remembered(guilds_, inside)) return Place::Guild;
    return Place::None;
}

// ---------------------------------------------------------------- lines

std::uint16_t MemberLists::relation(ObjectKind kind, std::int16_t id) {
    // A relation_of_ that has been set replaces the computation below entirely.
    if (relation_of_) return relation_of_(kind, id);
    ObjectTrees& trees = world_.trees();
    const std::span<const HeraldryEntry> heraldry = bounded_heraldry(world_);
    return with_record(trees, kind, id, [&](const auto* r) -> std::uint16_t {
        // An ID without a record still gets a line, in the neutral relation.
        if (!r) return kNeutral;
        // A character's own relation needs its ID.
        if constexpr (requires { object_relation(trees, heraldry, *r, id); })
            return object_relation(trees, heraldry, *r, id);
        else
            return object_relation(trees, heraldry, *r);
    });
}

// Lines past kMaxLines are dropped silently, while the callers' counts go on; the number of lines
// can therefore differ from the number of members.
void MemberLists::add_line(std::string text, ObjectKind kind, std::int16_t id) {
    if (lines_.size() >= static_cast<std::size_t>(kMaxLines)) return;
    lines_.push_back(Line{std::move(text), relation(kind, id), id});
}

void MemberLists::character_line(std::int16_t id, const CharacterRecord& c, const std::string& suffix) {
    std::string text = names_.Objname(id, true, kind_index(ObjectKind::Character));
    text += "  ";
    const std::int16_t status = c.status, race = c.race, familiar = c.familiar;
    // A zero status, race or familiar means there is nothing to name, so its words are left out. A
    // negative sex likewise adds no word.
    if (status != 0) text += std::string(world_.items().item_name(status)) + " ";
    if (race != 0) text += std::string(world_.items().item_name(race)) + " ";
    if (c.sex == 0)
        text += "Male ";
    else if (c.sex > 0)
        text += "Female ";
    if (familiar != 0) text += "with a " + std::string(world_.items().item_name(familiar)) + " familiar ";
    text += suffix;

    // Text of exactly kWrapWidth characters still fits on one line.
    if (text.size() <= static_cast<std::size_t>(kWrapWidth)) {
        add_line(std::move(text), ObjectKind::Character, id);
        return;
    }
    // Cut at the last blank at or before the wrap width; the rest goes on
    // an indented second line of the same character.
    std::size_t cut = text.rfind(' ', static_cast<std::size_t>(kWrapWidth));
    // The blank at the cut belongs to neither line: with the last blank at index 40, the first
    // line takes characters 0 to 39 and the second starts at 41. Without a usable blank both
    // positions become kWrapWidth, so the text is split there and no character is lost. That case
    // also replaces the meaningless sum made from npos.
    std::size_t rest = cut + 1;
    if (cut == std::string::npos || cut == 0) cut = rest = static_cast<std::size_t>(kWrapWidth);
    add_line(text.substr(0, cut), ObjectKind::Character, id);
    // Both halves carry the same ID, so a click on either opens the same character.
    add_line("    " + text.substr(rest), ObjectKind::Character, id);
}

void MemberLists::guild_line(std::int16_t id, const GuildRecord& g) {
    std::string text = names_.Objname(id, true, kind_index(ObjectKind::Guild));
    const std::int8_t type = g.guild_type;
    // A type beyond the guild type texts (damage) is shown as its number,
    // never as whatever string follows them.
    if (type >= 0)
        text += ", a " + (sid::kGuildTypeFirst + type <= sid::kGuildTypeLast
                              ? std::string(strings_.get_string(sid::kGuildTypeFirst + type))
                              : std::to_string(type));
    // This slot of the price array is read as a religion's item number, and only for the temple
    // type; for other types the value is ignored.
    const std::int16_t religion = g.prices[kReligionSlot];
    if (type == kTempleGuildType && religion >= 1) text += " of " + std::string(world_.items().item_name(religion));
    const std::int16_t fee = g.entry_fee;
    if (fee >= 1) text += ". Enter for " + std::to_string(fee) + " crowns.";
    add_line(std::move(text), ObjectKind::Guild, id);
}

// ---------------------------------------------------------------- counting and listing

int MemberLists::walk_members(std::int16_t target, ObjectKind container, ObjectKind listed, Use use) {
    // The lists are members that outlive the call. Without clearing them, the results of an
    // earlier target would mix with this one.
    target_ = target;
    lines_.clear();
    guilds_.clear();
    parties_.clear();
    const bool listing = use == Use::List;
    ObjectTrees& trees = world_.trees();

    // These must come before the character walk, because place_in_force recognises indirect
    // members only by the remembered IDs.
    if (container == ObjectKind::Force && listed == ObjectKind::Character) remember_guilds(target);
    if (container == ObjectKind::Force && (listed == ObjectKind::Character || listed == ObjectKind::Force))
        remember_parties(target);

    int count = 0;
    switch (container) {
        case ObjectKind::Force:
            switch (listed) {
                case ObjectKind::Force:
                    if (listing)
                        for (const std::int16_t id : parties_)
                            add_line(names_.Objname(id, true, kind_index(ObjectKind::Force)), ObjectKind::Force, id);
                    // This is the number of remembered parties, so unlike the other counts it
                    // stops at kMaxRemembered.
                    return static_cast<int>(parties_.size());
                case ObjectKind::Character:
                    trees.walk<CharacterRecord>([&](std::int16_t id, CharacterRecord& c) {
                        // Counting and listing share this test, so both agree on who is a member:
                        // those directly in the force, in one of its parties, or in one of its
                        // guilds.
                        const Place place = place_in_force(target, c);
                        if (place == Place::None) return false;
                        ++count;
                        if (listing) {
                            const std::int16_t inside = c.inside;
                            std::string suffix;
                            if (place == Place::Party) suffix = "(with Party #" + std::to_string(inside) + ")";
                            // The guild's name is held in a string of its own before
                            // character_line asks names_ for the character's name.
                            if (place == Place::Guild)
                                suffix = "(in " + names_.Objname(inside, true, kind_index(ObjectKind::Guild)) + ")";
                            character_line(id, c, suffix);
                        }
                        // False keeps the walk going through all the characters.
                        return false;
                    });
                    return count;
                case ObjectKind::Guild:
                    trees.walk<GuildRecord>([&](std::int16_t id, GuildRecord& g) {
                        if (g.in_force != target) return false;
                        ++count;
                        if (listing) guild_line(id, g);
                        return false;
                    });
                    return count;
                case ObjectKind::Marketplace:
                    trees.walk<MarketRecord>([&](std::int16_t id, MarketRecord& m) {
                        if (m.in_force != target) return false;
                        ++count;
                        if (listing)
                            add_line(names_.Objname(id, true, kind_index(ObjectKind::Marketplace)),
                                     ObjectKind::Marketplace, id);
                        return false;
                    });
                    return count;
                default: return 0;
            }
        case ObjectKind::Guild:
        case ObjectKind::Faction: {
            if (listed != ObjectKind::Character) return 0;
            const bool guild = container == ObjectKind::Guild;
            const int positions = world_.header().positions;
            trees.walk<CharacterRecord>([&](std::int16_t id, CharacterRecord& c) {
                // Guild membership is read from the location, faction membership from the faction
                // field. The latter counts only for IDs up to the header's positions; a character
                // with a higher ID is passed over whatever its faction field holds.
                const bool member = guild ? (c.char_flags & kInGuild) && c.inside == target
                                          : id <= positions && c.faction == target;
                if (!member) return false;
                ++count;
                if (listing) character_line(id, c, "");
                return false;
            });
            return count;
        }
        default: return 0;
    }
}

// Clears lines_ on the way, so calling it while the list window is open would take away the lines
// being shown.
int MemberLists::count_members(std::int16_t target, ObjectKind container, ObjectKind listed) {
    return walk_members(target, container, listed, Use::Count);
}

// ---------------------------------------------------------------- the list window

void MemberLists::draw_page() {
    // Row y0 of the window is kept for the paging labels, so the lines start one row below it.
    const ScreenRect& w = kWindow;
    display_.draw_framed_box(w, kWindowColour);
    display_.set_text_mode(TextMode::Transparent);
    const int count = static_cast<int>(lines_.size());
    for (int r = 1; r <= kPageLines; ++r) {
        const int i = first_ + r - 1;
        if (i >= count) break;
        const Line& line = lines_[static_cast<std::size_t>(i)];
        display_.set_text_colours(relation_colour(line.relation), kWindowColour);
        display_.print_at(w.x0 + 1, w.y0 + r, line.text.substr(0, static_cast<std::size_t>(kLineWidth)));
    }
    if (first_ > 0) display_.print_highlighted("<Less>", w.x0 + 5, w.y0, kHotColour, 1, 1);
    // Uses the same condition as the 'M' key, so the label shows exactly when a further page
    // exists; <Less> matches 'L' in the same way.
    if (first_ + kPageLines < count) display_.print_highlighted("<More>", w.x1 - 10, w.y0, kHotColour, 1, 1);
    display_.set_text_colours(1, kWindowColour);
}

bool MemberLists::show_members(std::int16_t target, ObjectKind container, ObjectKind listed) {
    walk_members(target, container, listed, Use::List);
    first_ = 0;
    // The window and text mode are the caller's; draw_page changes the mode, so both are kept here
    // and put back at the end.
    const TextWindow saved = display_.window();
    const TextMode saved_mode = display_.text_mode();
    clip_.clip_open(kWindow);
    // Regions left from the screen below would otherwise still answer clicks; from here on only
    // the list window does.
    input_.clear_click_regions();
    input_.add_click_region(kWindow, kWindowId);
    draw_page();

    bool requested = false;
    const int count = static_cast<int>(lines_.size());
    for (bool done = false; !done;) {
        const std::int8_t k = input_.read_event();
        if (k == key::kLeftPress) {
            // A press outside the window is ignored and the list stays open.
            if (input_.find_click_region() != kWindowId) continue;
            // Converts pixels to text rows of 8 pixels, then to a line index. With first_ at 0, a
            // press on the third row below y0 gives (y0 + 3) - y0 - 1 + 0 = 2, the third line.
            const int i = input_.press_y() / 8 - kWindow.y0 - 1 + first_;
            if (i >= 0 && i < count) {
                const std::int16_t id = lines_[static_cast<std::size_t>(i)].object;
                if (id > 0) {
                    // The listed kind of the parties is the force.
                    hooks_.request_view(kind_index(listed), id);
                    // The hook only leaves the request pending, so the window can still be closed
                    // in order below; the result tells the caller that a view is waiting.
                    requested = true;
                }
            }
            // A press inside the window closes it even when it hits no line; in that case nothing
            // is requested.
            done = true;
            continue;
        }
        switch (upper_key(k)) {
            case 'L':
                if (first_ > 0) {
                    // first_ starts at 0 and moves by whole pages, so going back lands on the same
                    // page starts as going forward; the lower bound keeps it from becoming
                    // negative.
                    first_ = std::max(0, first_ - kPageLines);
                    draw_page();
                }
                break;
            case 'M':
                // Moves on only if at least one line lies beyond this page, so an empty page is
                // never shown after a full one.
                if (first_ + kPageLines < count) {
                    first_ += kPageLines;
                    draw_page();
                }
                break;
            case key::kEsc: done = true; break;
            default: break;  // 'D' and everything else change nothing
        }
    }
    clip_.clip_close();
    // Restored after the clip is closed, so the caller gets its own text window and mode back
    // whichever way the loop ended.
    display_.window() = saved;
    display_.set_text_mode(saved_mode);
    return requested;
}

}  // namespace kv
