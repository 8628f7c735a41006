// Guilds of a tagged report (codes 301-399).

#include <algorithm>

#include "foundation/string_ids.h"
#include "importer/coded_sections.h"

namespace kv {

namespace {

constexpr int kGuildTypeTexts = 12;  // strings 352-363
constexpr int kReligionGuild = 10;
constexpr int kSpellGuild = 0;
// A spell guild splits its six slots: 0 to 2 for the prices of code 305, 3 to 5 for the spells of
// code 306. Other guilds use all six for code 305.
constexpr int kFirstSpellSlot = 3;
constexpr int kSlots = 6;

}  // namespace

void CodedGuilds::reset() {
    c_.reset();
    guild_ = new_guild();
    parts_ = {};
    owner_ = new_character();
    // The slot carries over from line to line, so it has to return to 0 for each guild.
    slot_ = 0;
}

void CodedGuilds::complete(ReportReader&) {
    if (c_.id == 0) return;
    p_.store_holding(c_, guild_, parts_);
    reset();
}

// head() must have run before the other codes: it opens the guild, and the type it finds decides
// how codes 305 and 306 use the slots. Lines with no guild open are dropped.
void CodedGuilds::parse(ReportReader& reader, int code, int) {
    if (code == 0) return complete(reader);
    p_.line.load(reader.tokens());
    if (code == 301) return head(reader);
    if (c_.id == 0) return;
    if (p_.shared_code(reader, code, c_, guild_, &parts_)) return;
    CodedLine& l = p_.line;
    switch (code) {
        case 11: p_.owner_line(guild_.owner, owner_); break;
        case 17: p_.guards_line(reader, guild_, parts_, KnownParts::kGuildGuards); break;
        case 302: {
            int at = -1;
            const std::int16_t in = p_.head_id(reader, at);
            if (in > 0) guild_.in_force = in;
            break;
        }
        case 303: {
            int seen = 0;
            for (int i = 1; i < l.count() && seen < 2; ++i) {
                if (!l.is_integer(i)) continue;
                const std::int16_t v = clamp16(l.value(i));
                // On a line whose first word starts with 'G' the first number is the strength and
                // the second the aa_level. On other lines every number read goes to aa_level.
                if (seen == 0 && l.starts_with(1, 'G'))
                    guild_.strength = v;
                else
                    guild_.aa_level = v;
                ++seen;
            }
            if (seen > 0) parts_.flags |= KnownParts::kGuildStrength;
            break;
        }
        case 304:
            for (int i = 1; i < l.count(); ++i)
                if (l.is_integer(i)) {
                    guild_.entry_fee = clamp16(l.value(i));
                    break;
                }
            break;
        case 305: {
            // "  Learn Riding for 10 crowns" twice to a line; a spell
            // guild's slots 3-5 hold its spells.
            const int last = guild_.guild_type == kSpellGuild ? kFirstSpellSlot : kSlots;
            for (int i = 1; i < l.count(); ++i) {
                // Each whole number is taken as a price in the next slot; once the guild's share
                // of slots is full, the rest are ignored.
                if (!l.is_integer(i) || slot_ >= last) continue;
                guild_.prices[slot_++] = clamp16(l.value(i));
                parts_.flags |= KnownParts::kGuildPrices;
            }
            break;
        }
        case 306: {
            if (guild_.guild_type != kSpellGuild) break;
            // Skips unused lesson slots: after two lessons slot_ goes from 2 to 3. A code 305 line
            // coming later then finds no room.
            slot_ = std::max(slot_, kFirstSpellSlot);
            if (slot_ >= kSlots) break;
            int first = -1, second = -1;
            for (int i = 1; i < l.count(); ++i) {
                if (!l.is_integer(i)) continue;
                if (first < 0)
                    first = i;
                else if (second < 0)
                    second = i;
            }
            if (first < 0) break;
            guild_.teaches[slot_] = clamp16(l.value(first));
            // The first number is what is taught and the second its price; a missing price is
            // stored as 0.
            guild_.prices[slot_] = second < 0 ? std::int16_t{0} : clamp16(l.value(second));
            ++slot_;
            parts_.flags |= KnownParts::kGuildSpells;
            break;
        }
        default: break;
    }
}

void CodedGuilds::head(ReportReader& reader) {
    // Stores the guild before this one while its fields are still in place.
    complete(reader);
    CodedLine& l = p_.line;
    SymbolLearner& symbols = p_.ctx.symbols;
    int c = -1;
    const std::int16_t id = p_.head_id(reader, c, true);
    if (id <= 0) return;
    reset();
    c_.id = id;
    // "The <name> #n - a <type>"; an unnamed guild is "Guild #n".
    if (c >= 3) {
        const std::string name = l.join(2, c - 2);
        if (!name.empty()) guild_.name = p_.texts().store_text(name);
    }
    // The dash and the article take c + 1 and c + 2, so the type starts at c + 3.
    if (!l.has(c + 3)) return;
    const std::string temple = p_.strings.get_string(sid::kGuildTypeTemple);
    // Only one word is compared, because a temple's type is followed by its deity, which would
    // disturb a match on the whole rest.
    if (l.text(c + 3) != temple) {
        const int m = symbols.best_string_match(l.rest(c + 3), sid::kGuildTypeFirst, kGuildTypeTexts);
        if (m >= sid::kGuildTypeFirst) guild_.guild_type = static_cast<std::int8_t>(m - sid::kGuildTypeFirst);
        return;
    }
    guild_.guild_type = kReligionGuild;
    // " of <deity>" or " of religion #n" (the item number as stored).
    const int last = l.count() - 1;
    if (l.starts_with(last, '#')) {
        const long long r = l.number_after_hash(last);
        // For a religion guild prices[1] holds the deity's item number, not a price.
        if (r >= 1 && r <= 32767) guild_.prices[1] = static_cast<std::int16_t>(r);
        return;
    }
    // Word c + 4 is "of", so the deity's name runs from c + 5 to the end.
    const std::string deity = l.join(c + 5, l.count() - c - 5);
    if (deity.empty()) return;
    const int r = symbols.find_item(deity, item_ranges::kDeity);
    if (r >= 1) guild_.prices[1] = clamp16(r);
}

}  // namespace kv
