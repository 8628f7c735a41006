// Section 11 of a turn report: the forces seen, with their owners,
// fortifications, troops, population, supplies, and the guilds and
// characters in them.

#include <cmath>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "importer/turn_sections.h"

namespace kv {

namespace {

constexpr int kForceTypeCount = 10;
constexpr int kWallTypeCount = 7;
constexpr std::uint16_t kInForce = 4;
constexpr int kTroopGradeFirst = 6;  // "6th rank" is grade 0

// Phrases that keep their own meaning while a description is being captured; parse() sends them to
// act() instead of the capture. 84, 85 and 20 must be here because they store the captured arms,
// and 115, 116 and 125 because they do so through phrase 20 before starting something new.
bool capture_excluded(int phrase) {
    switch (phrase) {
        case 6: case 20: case 71: case 81: case 84: case 85: case 115: case 116: case 118: case 119: case 125:
        case 128: case 129:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Decides who gets the line before its phrase is looked at. State left by earlier lines comes
// first: outstanding unit ratings, the line after a unit, a force's name line, then a running
// capture. Only what none of these takes reaches act(). The order matters, since such lines can be
// recognised as unrelated phrases.
void ForcesParser::parse(ReportReader& reader, int phrase, int) {
    LineReading line(reader);
    TurnParse& p = p_;
    // unit_line() found no ratings on its own line, so this line is used up whatever its phrase;
    // it is read as ratings only when it has exactly three tokens. Setting last to 105 then treats
    // the unit as complete.
    if (unit_continues_) {
        unit_continues_ = false;
        if (line.count() == 3) unit_ratings(line, 0);
        p.last = 105;
        return;
    }
    // One line after a completed unit is passed over unread. Moving last on to 106 limits this to
    // a single line.
    if (p.last == 105) {
        p.last = 106;
        return;
    }
    // For named force types, the line after the 81 line is the force's name unless it is the owner
    // line (82). A name already present is kept, but the line is still used up, and last = 0
    // ensures that only one line is tried.
    if (p.last == 81 && phrase != 82 && p.force_open && is_named_type(p.force.force_type)) {
        const std::string name = line.join_rest(0);
        if (!name.empty() && p.force.name == kNoText) p.force.name = p.ctx.world.text().store_text(name);
        p.last = 0;
        return;
    }
    // Must come before the capture test: 125 is exempt from capture and 5 is not, so without the
    // change a guild's ID line could be swallowed as a line of the previous guild's arms.
    if (p.guild_mode && phrase == 5 && line.index_of("ID#") >= 0) phrase = 125;
    if (p.force_open && !capture_excluded(phrase) && p.capture.take(phrase, line.tokens(), {})) return;
    act(reader, line, phrase);
}

// Applies one phrase to the force, guild or character being built. It calls itself with phrase 20
// wherever a new item begins, so that captured arms are stored while the modes and IDs still
// describe the item they belong to.
void ForcesParser::act(ReportReader& reader, LineReading& line, int phrase) {
    TurnParse& p = p_;
    ImportContext& ctx = p.ctx;
    TokenLine& t = line.tokens();
    const int count = line.count();
    // End of the section: arms still held in the capture are stored first, because
    // complete_force() finishes the force they may belong to.
    if (phrase == 0) {
        act(reader, line, 20);
        p.complete_force(reader);
        return;
    }
    // Starts a new force. The previous one is completed before the new number is checked, so a
    // header with a missing or unusable number still ends it.
    if (phrase == 81 || phrase == 129) {
        act(reader, line, 20);
        p.complete_force(reader);
        const int at = line.w_at(1);
        const std::int32_t id = line.w(1);
        if (at < 1) return;
        if (id < 1 || id > 32767) {
            reader.log_unparsed();
            return;
        }
        p.open_force(reader, static_cast<std::int16_t>(id));
        unit_continues_ = false;
        // An amount left over from the previous force must not be booked as a possession of this
        // one by case 46.
        reader.set_big_number(0);
        // The token just before "ID#:" tells a town apart from the other types. With no marker, or
        // with the marker as first token, k is negative and the type stays as open_force() left
        // it.
        const int k = line.index_of("ID#:") - 1;
        if (k >= 0) {
            const std::string town = ctx.strings.get_string(sid::kForceTypeTown);
            if (line.text(k) == town) {
                p.force.force_type = 1;
            } else {
                // The type is the text up to the marker without its first six characters. The
                // match yields a string ID, so subtracting the first ID gives the type number, 0
                // to 9; without a match the type is left alone.
                std::string type = line.join_n(0, k + 1);
                type = type.size() > 6 ? type.substr(6) : std::string();
                const int m = ctx.symbols.best_string_match(type, sid::kForceTypeFirst, kForceTypeCount);
                if (m >= 0) p.force.force_type = static_cast<std::uint8_t>(m - sid::kForceTypeFirst);
            }
        }
        p.last = phrase;
        return;
    }
    // Everything below writes into the open force, so such lines are dropped when there is none.
    // This also makes the phrase 20 calls above do nothing in that case.
    if (!p.force_open) return;
    ForceRecord& f = p.force;
    switch (phrase) {
        case 82: {
            const std::int32_t owner = line.id_after_marker();
            if (owner < 0 || owner > 32767) break;
            // The pending owner record belongs to the old owner ID, so it is flushed before
            // f.owner changes. Owner 0 is accepted and stored, but gets no name and no record of
            // its own.
            p.flush_owner(reader);
            f.owner = static_cast<std::int16_t>(owner);
            if (owner > 0) {
                const std::string name = line.join_until(2, "ID#");
                if (!name.empty()) p.owner.name = ctx.world.text().store_text(name);
                p.owner_pending = true;
            }
            break;
        }
        case 83:
            // A masked description has no arms lines after it; starting the capture would swallow
            // the next two ordinary lines.
            if (line.text(count - 1) != "{Masked}") p.capture.start();
            break;
        case 84:
        case 85: {
            // Ends the description begun by 83. A negative result means there are no arms to
            // store; otherwise the force and its owner, if it has one, share the same heraldry
            // number, and the owner is flushed at once.
            const int arms = p.captured_arms(p.capture, f.owner);
            if (arms >= 0) {
                f.heraldry = static_cast<std::int16_t>(arms);
                if (f.owner > 0) {
                    p.owner.heraldry = static_cast<std::int16_t>(arms);
                    p.owner_pending = true;
                    p.flush_owner(reader);
                }
            }
            if (phrase == 85) f.force_flags = static_cast<std::uint8_t>(f.force_flags | known::kForceSoldiers);
            break;
        }
        case 89:
            // Accepted only if the first number is this force and the second is a different, valid
            // ID, so a force can't become its own container.
            if (line.w(1) == p.force_id && line.ints() >= 2 && line.w(2) != p.force_id && line.w(2) >= 1 &&
                line.w(2) <= 32767)
                p.force_parts.container = static_cast<std::int16_t>(line.w(2));
            break;
        case 90: {
            if (line.ints() < 2) break;
            // Coordinates are stored one lower than printed. Widening before the subtraction keeps
            // the smallest 32-bit value from overflowing, and clamp16 then limits the result.
            f.x = clamp16(static_cast<long long>(line.w(1)) - 1);
            f.y = clamp16(static_cast<long long>(line.w(2)) - 1);
            // The terrain words start two tokens after the second number and stop before the last
            // three tokens. With 14 tokens and the second number at token 5, from is 7 and the
            // length 4: tokens 7 to 10.
            const int from = line.w_at(2) + 2;
            ctx.symbols.learn_terrain(t, p.province, from, count - from - 3, true);
            break;
        }
        case 91:
            p.province_parts.flags |= KnownParts::kProvinceLand;
            p.fertility_line(line);
            break;
        case 92:
        case 93:
        case 94:
        case 95:
        case 96:
            p.province_parts.flags |= KnownParts::kProvinceSpecials;
            p.resource_line(line, phrase);
            break;
        case 98: {
            // The race words run from the first literal to "Growth", or to the end of the line
            // without it. The race is kept in population_race because the amounts arrive on later
            // 99 lines.
            const int from = t.find_first_literal();
            if (from <= 0 || line.text(from) == "No") break;
            const int growth = line.index_of("Growth", from);
            const int n = (growth < 0 ? count : growth) - from;
            std::int16_t race = 0;
            ctx.symbols.identify_words(t, false, from, n, race, true, WordCategory::Race);
            p.population_race = race;
            break;
        }
        case 99:
            // The amount goes into the first slot whose amount is 0, paired with the race read
            // last. A fifth amount is dropped, and an amount of 0 leaves its slot free for the
            // next line.
            for (int k = 0; k < 4; ++k) {
                if (f.pop_amount[k] != 0) continue;
                f.pop_amount[k] = clamp16(line.w(1));
                f.pop_race[k] = p.population_race;
                break;
            }
            f.force_flags = static_cast<std::uint8_t>(f.force_flags | known::kForcePopulation);
            break;
        case 100:
            // A new possessions list replaces the one gathered so far; the 46 lines that follow
            // add to it.
            p.force_possessions.clear();
            f.force_flags = static_cast<std::uint8_t>(f.force_flags | known::kForcePossessions);
            p.last = 100;
            return;
        case 46:
            // A large amount that stood alone on an earlier line is booked before this line's
            // entry, then cleared so that it counts only once.
            if (reader.big_number() > 0) {
                p.force_possessions.add(409, reader.big_number());
                reader.set_big_number(0);
            }
            p.possession_entry(line, p.force_possessions, false, f.possessions);
            p.last = 46;
            return;
        case 105:
            // A line of eight tokens or fewer is not read as a unit, but last still becomes 105,
            // so the line after it is passed over too.
            if (count > 8) unit_line(reader, line);
            p.last = 105;
            return;
        case 108:
            if (line.ints() >= 1) p.troops.troop_percent = clamp8(line.w(1));
            break;
        case 109: {
            if (count <= 3) break;
            const std::string_view grade = t.text(2);
            // The first digit of the rank picks the slot: "6th" gives 0, "7th" 1 and "8th" 2;
            // anything else is ignored. The grade is stored one lower than printed, with a printed
            // 0 becoming 7.
            const int d = grade.empty() ? -1 : (grade[0] - '0') - kTroopGradeFirst;
            if (d < 0 || d > 2) break;
            p.troops.troop_grades[d] = line.w(1) == 0 ? 7 : clamp8(static_cast<long long>(line.w(1)) - 1);
            break;
        }
        case 110: {
            // Units are printed from 1 and stored from 0, so 1 to 8 are valid. The leader is the
            // ID after the marker, or the line's second number when there is no marker; leader 0
            // is recorded without handing over a character.
            const std::int32_t unit = line.w(1) - 1;
            if (unit < 0 || unit > 7) break;
            const std::int32_t leader = line.index_of("ID#") >= 0 ? line.id_after_marker() : line.w(2);
            if (leader < 0 || leader > 32767) break;
            p.troops.leaders[unit] = static_cast<std::int16_t>(leader);
            if (leader > 0) {
                CharacterRecord c = new_character();
                const std::string name = line.join_until(line.w_at(1) + 1, "ID#");
                if (!name.empty()) c.name = ctx.world.text().store_text(name);
                p.hand_over(reader, static_cast<std::int16_t>(leader), c);
            }
            break;
        }
        case 111: {
            const int colon = line.index_of(":");
            if (colon < 0) break;
            std::int32_t commander = 0;
            int at = -1;
            // Takes the first whole number after the colon, so numbers before it can't be mistaken
            // for the commander. If none follows, the commander stays unchanged; 0 is stored but
            // creates no character.
            for (int i = colon + 1; i < count; ++i)
                if (t.is_integer(i)) {
                    commander = t.int_value(i);
                    at = i;
                    break;
                }
            if (at < 0 || commander < 0 || commander > 32767) break;
            f.commander = static_cast<std::int16_t>(commander);
            if (commander > 0) {
                CharacterRecord c = new_character();
                const std::string name = line.join_until(colon + 1, "ID#");
                if (!name.empty()) c.name = ctx.world.text().store_text(name);
                p.hand_over(reader, static_cast<std::int16_t>(commander), c);
            }
            break;
        }
        case 114:
            p.guild_mode = p.character_mode = false;
            break;
        case 115:
            // Must run before the modes change: phrase 20 chooses between guild and character by
            // them, and arms captured for the last guild would otherwise be lost.
            act(reader, line, 20);
            p.character_mode = true;
            p.guild_mode = false;
            break;
        case 116:
            if (!p.character_mode) break;
            // Stores the previous character's arms before character_line() moves on to the next
            // one.
            act(reader, line, 20);
            p.character_line(reader, line, p.force_id, kInForce);
            break;
        case 117: {
            if (!p.character_mode || count < 4 || line.text(count - 1) == "{Masked}.") break;
            // The coat of arms as written, after "Arms shown as ".
            const std::string raw = line.raw();
            const std::size_t at = raw.find("as ");
            // The first arms line is on this line itself, so slot 0 is filled by hand after
            // clearing old text. Pending 2 means one slot filled, which leaves room for one
            // following line as the second.
            p.capture.reset();
            p.capture.set_slot(0, at == std::string::npos ? line.join_rest(3) : raw.substr(at + 3));
            p.capture.set_pending(2);
            break;
        }
        case 120: {
            f.wall_size = clamp16(std::min<std::int32_t>(line.w(1), 10000));
            f.towers = clamp8(line.w(2));
            f.gatehouse = clamp8(line.w(3));
            // The words between the size and "wall" name the type. The match is turned from a
            // string ID into a number from 0 to 6; without one the old type stays.
            const std::string wall = line.join_until(line.w_at(1) + 1, "wall");
            const int m = ctx.symbols.best_string_match(wall, sid::kWallTypeFirst, kWallTypeCount);
            if (m >= 0) f.wall_type = static_cast<std::uint8_t>(m - sid::kWallTypeFirst);
            f.force_flags = static_cast<std::uint8_t>(f.force_flags | known::kForceFortifications);
            break;
        }
        case 121:
            f.keep_size = clamp8(line.w(1));
            // Packs two values, each limited to 0 to 4, into one byte: the second number in the
            // low four bits, the third in the high four. For 2 and 3 that is 2 + 16 * 3 = 50.
            f.ditch_moat = static_cast<std::uint8_t>(std::clamp(line.w(2), 0, 4) + 16 * std::clamp(line.w(3), 0, 4));
            f.force_flags = static_cast<std::uint8_t>(f.force_flags | known::kForceFortifications);
            break;
        case 124:
            // The arms, character and guild still open are finished under the old modes before
            // guild mode is switched on.
            act(reader, line, 20);
            p.flush_character(reader);
            p.flush_guild(reader);
            p.guild_mode = true;
            p.character_mode = false;
            break;
        case 125:
            if (p.guild_mode) guild_line(reader, line);
            break;
        case 126: {
            // Needs a guild opened by an earlier 125 line. An owner above 0 also becomes the
            // current character, after the previous one is flushed, so that arms captured later go
            // to both the guild and its owner.
            if (!p.guild_mode || count <= 8 || p.guild_id == 0) break;
            const std::int32_t owner = line.id_after_marker();
            if (owner < 0 || owner > 32767) break;
            p.guild.owner = static_cast<std::int16_t>(owner);
            p.guild.strength = clamp16(std::clamp(line.w(2), 0, 1000));
            p.guild_parts.flags |= KnownParts::kGuildStrength;
            if (owner > 0) {
                p.flush_character(reader);
                p.character_id = static_cast<std::int16_t>(owner);
                const int from = t.find_first_literal();
                const std::string name = from > 0 ? line.join_until(from, "ID#") : std::string();
                if (!name.empty()) p.character.name = ctx.world.text().store_text(name);
            }
            break;
        }
        case 127:
            if (p.guild_mode && count > 5) p.capture.start();
            break;
        case 20:
            // Stores captured arms with whatever the current mode is building. In guild mode the
            // guild's owner, if known, gets the same number. With no slot filled, existing
            // heraldry is left untouched.
            if (p.guild_mode && p.guild_id > 0 && p.capture.filled() > 0) {
                const int arms = p.captured_arms(p.capture, p.guild.owner);
                p.guild.heraldry = static_cast<std::int16_t>(arms);
                if (p.character_id > 0) p.character.heraldry = static_cast<std::int16_t>(arms);
            } else if (p.character_mode && p.character_id > 0 && p.capture.filled() > 0) {
                p.character.heraldry = static_cast<std::int16_t>(p.captured_arms(p.capture, p.character_id));
            }
            break;
        default:
            break;
    }
    p.last = phrase;
}

// Fills the three ratings of the unit last read by unit_line(), found through unit_index_. `from`
// is the first rating's token: 0 on a line of its own, count - 3 at the end of a unit line.
void ForcesParser::unit_ratings(LineReading& line, int from) {
    TurnParse& p = p_;
    if (unit_index_ < 0 || unit_index_ > 7) return;
    TroopUnit u = p.troops.units[unit_index_];
    u.unit_rating[0] = clamp16(line.value(from));
    u.unit_rating[1] = clamp16(line.value(from + 1));
    // The last rating is the whole part of its decimal.
    TokenLine& t = line.tokens();
    // Truncation goes toward zero and does not round: 12.9 is stored as 12.
    u.unit_rating[2] = clamp16(static_cast<long long>(std::trunc(t.decimal_value(from + 2))));
    p.troops.units[unit_index_] = u;
}

// Reads one unit into the slot given by its printed number, 1 to 8. Ratings may follow on the same
// line or on the next; in the second case unit_continues_ tells parse() to expect them.
void ForcesParser::unit_line(ReportReader&, LineReading& line) {
    TurnParse& p = p_;
    TokenLine& t = line.tokens();
    const int count = line.count();
    // The first unit read clears all slots, so units from older data don't survive beside the
    // newly reported ones.
    if (p.units == 0) {
        for (TroopUnit& u : p.troops.units) u = TroopUnit{};
    }
    const std::int32_t index = line.w(1) - 1;
    if (index < 0 || index > 7) return;
    unit_index_ = index;
    ++p.units;
    p.force.force_flags = static_cast<std::uint8_t>(p.force.force_flags | known::kForceSoldiers);
    TroopUnit u = p.troops.units[index];
    u.unit_count = clamp16(line.w(2));
    const int from = line.w_at(2) + 1;
    // A decimal as last token means the last three tokens are ratings and not unit words. With 12
    // tokens and the count at token 2, from is 3 and n is 6, leaving tokens 9 to 11 for the
    // ratings.
    const bool ratings = t.is_decimal(count - 1);
    const int n = ratings ? count - 3 - from : count - from;
    p.ctx.symbols.identify_unit_words(t, from, n, u);
    // Has to precede unit_ratings(), which reloads the unit from this slot; storing afterwards
    // would overwrite the ratings.
    p.troops.units[index] = u;
    if (ratings)
        unit_ratings(line, count - 3);
    else
        unit_continues_ = true;
}

// Opens the next guild. The previous guild's arms are stored, then it and the current character
// are flushed, all before the new ID is checked; a bad ID is logged and opens nothing.
void ForcesParser::guild_line(ReportReader& reader, LineReading& line) {
    TurnParse& p = p_;
    act(reader, line, 20);
    p.flush_guild(reader);
    p.flush_character(reader);
    const std::int32_t id = line.id_after_marker();
    if (id < 1 || id > 32767) {
        reader.log_unparsed();
        return;
    }
    p.guild_id = static_cast<std::int16_t>(id);
    p.guild.in_force = p.force_id;
    std::string name = line.join_until(0, "ID#");
    if (!name.empty()) name.erase(0, 1);
    if (!name.empty()) p.guild.name = p.ctx.world.text().store_text(name);
    // The religion is kept in prices[1]. It is passed in with its current value and written back,
    // so it survives if guild_type_of() doesn't set it.
    std::int16_t religion = p.guild.prices[1];
    const int id_at = line.index_of("ID#");
    // The type words begin after the marker and its number: with "ID#" at token 4 they start at
    // token 6. Without the marker they start right after the first whole number.
    const int type = p.ctx.symbols.guild_type_of(line.tokens(), (id_at >= 0 ? id_at + 1 : line.w_at(1)) + 1, religion);
    p.guild.guild_type = clamp_s8(type);
    p.guild.prices[1] = religion;
}

}  // namespace kv
