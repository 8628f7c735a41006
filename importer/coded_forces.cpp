// Forces of a tagged report (codes 201-299).

#include <algorithm>

#include "foundation/string_ids.h"
#include "importer/coded_sections.h"
#include "world/troops.h"

namespace kv {

// Leaves no force open. Everything gathered over several lines is cleared here, including the unit
// bits and the last fortification kind, so nothing passes from one force to the next.
void CodedForces::reset() {
    c_.reset();
    force_ = new_force();
    parts_ = {};
    owner_ = new_character();
    owner_id_ = 0;
    troops_ = new_troop_block();
    units_ = 0;
    units_read_ = 0;
    fort_previous_ = 0;
}

// Runs on code 0 and again from head(), since a new head also ends the force before it. With no
// force open it does nothing.
void CodedForces::complete(ReportReader&) {
    if (c_.id == 0) return;
    ImportContext& ctx = p_.ctx;
    // Waits until the end because the owner, which the heraldry lookup needs, may arrive on a line
    // after the arms.
    if (c_.arms_count > 0) force_.heraldry = static_cast<std::int16_t>(p_.arms(c_, force_.owner));
    force_.possessions = p_.store_possessions(c_, force_.possessions);
    // units_read_ holds unit n at bit n - 1: lines for units 1 and 3 give binary 101. Clearing the
    // other units also removes any gear, values and levels copied into them from the stored block.
    if (units_ > 0) {
        // Units the report did not list are empty.
        for (int u = 0; u < kTroopUnits; ++u)
            if (!(units_read_ & (1u << u))) troops_.units[u] = TroopUnit{};
        force_.troops = store_troop_block(p_.texts(), force_.troops, troops_);
        force_.force_flags = static_cast<std::uint8_t>(force_.force_flags | known::kForceSoldiers);
    }
    ctx.update.update_object(c_.id, force_, parts_);
    reset();
}

// The line is loaded before head() because head() reads it. A head without a usable id leaves no
// force open, so the lines after it are skipped until a good head comes. The shared codes are
// tried before the force's own.
void CodedForces::parse(ReportReader& reader, int code, int) {
    if (code == 0) return complete(reader);
    p_.line.load(reader.tokens());
    if (code == 201) return head(reader);
    if (c_.id == 0) return;
    if (p_.shared_code(reader, code, c_, force_, nullptr)) return;
    CodedLine& l = p_.line;
    switch (code) {
        case 11: p_.owner_line(force_.owner, owner_); break;
        case 17: {
            const long long n = l.value(1);
            // The range check protects both the index and the bit shift by n - 1 below.
            if (n < 1 || n > kTroopUnits || l.count() < 7) {
                reader.log_unparsed();
                break;
            }
            // Done on the first unit line only; repeating it would wipe the units already read.
            if (units_ == 0) {
                // A fresh head and empty units; what a report does not
                // carry (gear, values, levels) stays as the master has it.
                troops_ = new_troop_block();
                if (const ForceRecord* m = p_.ctx.world.trees().find<ForceRecord>(c_.id)) {
                    if (const auto stored = stored_troop_block(p_.texts(), m->troops)) {
                        for (int u = 0; u < kTroopUnits; ++u) {
                            TroopUnit& t = troops_.units[u];
                            const TroopUnit& s = stored->units[u];
                            std::copy(std::begin(s.unit_gear), std::end(s.unit_gear), std::begin(t.unit_gear));
                            std::copy(std::begin(s.unit_values), std::end(s.unit_values), std::begin(t.unit_values));
                            std::copy(std::begin(s.unit_levels), std::end(s.unit_levels), std::begin(t.unit_levels));
                        }
                        std::copy(std::begin(stored->leaders), std::end(stored->leaders), std::begin(troops_.leaders));
                    }
                }
            }
            // Overwrites count, kind, ratings and leader, and leaves the copied gear, values and
            // levels alone.
            p_.unit_line(troops_.units[n - 1]);
            units_read_ = static_cast<std::uint8_t>(units_read_ | (1u << (n - 1)));
            ++units_;
            break;
        }
        case 202: fortifications(); break;
        case 203: population(); break;
        case 204: soldiers(); break;
        case 205: special_statuses(); break;
        default: break;
    }
}

void CodedForces::head(ReportReader& reader) {
    // The previous force must be stored first, because its id and fields are about to be replaced.
    complete(reader);
    CodedLine& l = p_.line;
    ImportContext& ctx = p_.ctx;
    int h = -1;
    const std::int16_t id = p_.head_id(reader, h);
    if (id <= 0) return;
    reset();
    c_.id = id;

    // g is the index of the x coordinate, one past the "<" that follows the id. For words 1 onward
    // "Army #12 < 5 / 7 >", h is 2 and g is 4.
    int g = h + 2;
    const int open = l.find_start('(', h + 1);
    int type = -1;
    // Without a bracket the words before the id are the type. With one they are the name, and the
    // type stands inside the bracket.
    if (open < 0) {
        type = ctx.symbols.best_string_match(l.join(1, h - 1), sid::kForceTypeFirst, 10);
    } else {
        int close = l.find_end(')', open);
        // An unclosed bracket is taken to run to the end of the line.
        if (close < 0) close = l.count() - 1;
        std::string t = l.join(open, close - open + 1);
        if (!t.empty() && t.front() == '(') t.erase(0, 1);
        if (!t.empty() && t.back() == ')') t.pop_back();
        type = ctx.symbols.best_string_match(t, sid::kForceTypeFirst, 10);
        const std::string name = l.join(1, h - 1);
        if (!name.empty()) force_.name = p_.texts().store_text(name);
        // Skips the closing word and the "<" to reach x again.
        g = close + 2;
    }
    // A result below the first type string is no match and leaves the default type.
    if (type >= sid::kForceTypeFirst) force_.force_type = static_cast<std::uint8_t>(type - sid::kForceTypeFirst);
    // "< x / y in F n >"
    if (l.text(g - 1) == "<" && l.has(g + 2)) {
        // The report counts from 1 and the record from 0, so 5 / 7 is stored as 4, 6. A written 0
        // turns into -1 for the map test.
        const long long x = l.value(g) - 1, y = l.value(g + 2) - 1;
        if (ctx.world.in_map(static_cast<int>(std::clamp<long long>(x, -1, 32767)),
                             static_cast<int>(std::clamp<long long>(y, -1, 32767)))) {
            force_.x = static_cast<std::int16_t>(x);
            force_.y = static_cast<std::int16_t>(y);
        }
        // Moves past "x / y in", so g - 1 is the word "in" and g + 1 the container's number.
        g += 4;
        if (l.text(g - 1) == "in" && l.has(g + 1)) {
            const long long in = l.value(g + 1);
            // A force named as its own container is ignored.
            if (in >= 1 && in <= kCodedMaxId && in != id) parts_.container = static_cast<std::int16_t>(in);
        }
    }
}

void CodedForces::fortifications() {
    CodedLine& l = p_.line;
    // The text may go on over a second line: the kind read last carries
    // over.
    for (int i = 1; i < l.count(); ++i) {
        if (!l.is_integer(i)) continue;
        force_.force_flags = static_cast<std::uint8_t>(force_.force_flags | known::kForceFortifications);
        // Each whole number on the line is one measure; the kind found is handed to the next call.
        fort_previous_ = fortification(i, fort_previous_);
    }
}

// a is the index of the number and r the kind read before it, 0 for none. Kinds are 1 wall size, 2
// towers, 3 gatehouse, 4 keep, 5 ditch and 6 moat. The kind is returned so that the next number
// can be told apart.
int CodedForces::fortification(int a, int r) {
    CodedLine& l = p_.line;
    int kind;
    // A number that opens the line has no describing word before it, so the word after it decides.
    if (a < 2) {
        const std::string_view next = l.text(a + 1);
        kind = next == "towers," || next == "towers" ? 2
               : next == "gatehouse," || next == "gatehouse" ? 3
               : next == "main"                           ? 4
               : next == "ditch"                          ? 5
               : next == "moat." || next == "moat"        ? 6
                                                          : 1;
    } else if (l.text(a - 1) != "size") {
        const std::string_view before = l.text(a - 1);
        // "level" is used for ditch and moat alike: the first one gives 5, and the next, seeing r
        // above 4, gives 6.
        kind = before == "level" ? (r > 4 ? 6 : 5) : before == "strength" ? 3 : 2;
    } else {
        // "size" means the walls only if nothing was read before and "main" does not follow;
        // otherwise it is the keep.
        kind = (r == 0 && l.has(a + 1) && l.text(a + 1) != "main") ? 1 : 4;
    }
    const long long v = l.value(a);
    switch (kind) {
        case 1: force_.wall_size = clamp16(std::max<long long>(v, 0)); break;
        case 2: {
            force_.towers = clamp8(v);
            // "size 300 stone walls with 4 towers": the wall type is the
            // words between the wall size and "walls".
            const int w = l.find_text("walls", 1);
            // Walks back from "walls" to the nearest number. In "size 300 stone walls" that is
            // 300, which leaves the one word "stone". Without "walls" w is -1 and the test below
            // fails.
            int s = w - 1;
            while (s > 0 && !l.is_integer(s)) --s;
            if (w > 0 && s > 0 && w > s + 1) {
                const int m = p_.ctx.symbols.best_string_match(l.join(s + 1, w - s - 1), sid::kWallTypeFirst, 7);
                if (m >= sid::kWallTypeFirst) force_.wall_type = static_cast<std::uint8_t>(m - sid::kWallTypeFirst);
            }
            break;
        }
        case 3: force_.gatehouse = clamp8(v); break;
        case 4: force_.keep_size = clamp8(v); break;
        case 5:
            // Ditch and moat share a byte, the ditch in the low four bits and the moat in the high
            // four. Ditch 3 with moat 2 is 0x23; the clamp to 15 keeps one from spilling into the
            // other.
            force_.ditch_moat =
                static_cast<std::uint8_t>((force_.ditch_moat & 0xF0) | std::clamp<long long>(v, 0, 15));
            break;
        case 6:
            force_.ditch_moat =
                static_cast<std::uint8_t>((force_.ditch_moat & 0x0F) | (std::clamp<long long>(v, 0, 15) << 4));
            break;
        default: break;
    }
    return kind;
}

void CodedForces::population() {
    CodedLine& l = p_.line;
    // Commas go first so that race words are looked up bare.
    l.strip_commas(1, 0, 0);
    for (int t = 1; t < l.count();) {
        if (!l.is_integer(t)) return;
        // A group is a number and the words up to the next number: "250 human, 40 elf pop." gives
        // 250 human and 40 elf.
        int next = t + 1;
        while (next < l.count() && !l.is_integer(next)) ++next;
        int end = next;  // one past the group
        if (l.text(end - 1) == "pop.") --end;
        const int n = end - t - 1;
        std::int16_t race = 0;
        if (n > 0) p_.ctx.symbols.identify_words(p_.words_of(t + 1, n), false, 0, n, race, true, WordCategory::Race);
        if (race >= 1) {
            for (int k = 0; k < 4; ++k) {
                // An amount of 0 marks a free slot. The slots fill across lines, and a fifth race
                // is dropped.
                if (force_.pop_amount[k] != 0) continue;
                force_.pop_amount[k] = clamp16(l.value(t));
                force_.pop_race[k] = race;
                force_.force_flags = static_cast<std::uint8_t>(force_.force_flags | known::kForcePopulation);
                break;
            }
        }
        t = next;
    }
}

void CodedForces::soldiers() {
    CodedLine& l = p_.line;
    ImportContext& ctx = p_.ctx;
    force_.force_flags = static_cast<std::uint8_t>(force_.force_flags | known::kForceSoldiers);
    // "  300 human, elf soldiers ( 100 bow, 50 mounted)"
    const int open = l.find_text("(", 1);
    const int m = open < 0 ? -1 : open + 1;  // the bowmen
    // In the example above open is 5, so this is word 4; without a bracket it is negative and
    // neither race branch runs.
    const int soldiers_word = open - 1;      // "soldiers"
    const int comma = l.find_end(',', 2);
    const auto race = [&](int from, int to) {
        std::int16_t r = 0;
        const int n = to - from + 1;
        if (n > 0) ctx.symbols.identify_words(p_.words_of(from, n), false, 0, n, r, true, WordCategory::Race);
        return r;
    };
    // The comma must stand before "soldiers", or the one after "bow" would split the races.
    if (comma >= 0 && comma < soldiers_word) {
        l.strip_comma(comma);
        force_.soldier_race[0] = race(2, comma);
        force_.soldier_race[1] = race(comma + 1, soldiers_word - 1);
    } else if (soldiers_word > 2) {
        force_.soldier_race[0] = race(2, soldiers_word - 1);
    }
    if (m < 0) return;
    const long long total = l.value(1), bow = l.value(m), mounted = l.value(m + 2);
    force_.bowmen = clamp16(bow);
    force_.mounted = clamp16(mounted);
    // Footmen are not written in the report; they are the rest, 300 - 100 - 50 = 150 in the
    // example.
    force_.footmen = clamp16(total - bow - mounted);
}

void CodedForces::special_statuses() {
    CodedLine& l = p_.line;
    ImportContext& ctx = p_.ctx;
    // "  Some knight, priest": the groups as written, in order.
    int slot = 0;
    for (int start = 2; start < l.count() && slot < 2;) {
        int end = l.find_end(',', start);
        // The last group has no comma and runs to the end of the line.
        if (end < 0) end = l.count() - 1;
        l.strip_comma(end);
        const int n = end - start + 1;
        std::int16_t v = 0;
        TokenLine& w = p_.words_of(start, n);
        // Training is tried before Status, then both again with the sixth argument true. The chain
        // stops at the first lookup that gives a value of at least 1.
        if (ctx.symbols.identify_words(w, false, 0, -n, v, false, WordCategory::Training) == 0 || v < 1)
            if (ctx.symbols.identify_words(w, false, 0, -n, v, false, WordCategory::Status) == 0 || v < 1)
                if (ctx.symbols.identify_words(w, false, 0, -n, v, true, WordCategory::Training) == 0 || v < 1)
                    ctx.symbols.identify_words(w, false, 0, -n, v, true, WordCategory::Status);
        // A group that no lookup knows takes up no slot.
        if (v >= 1) force_.special_status[slot++] = v;
        start = end + 1;
    }
}

}  // namespace kv
