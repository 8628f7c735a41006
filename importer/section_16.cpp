// Section 16 of a turn report: guilds, their teaching, spells, stock and
// the characters in them.

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "importer/turn_sections.h"

namespace kv {

namespace {

// Turns the guild lines of a report into guild records, one guild at a time. A heading (phrase 151
// or 201) first completes the guild before it and then opens a new one; phrase 0 completes the
// last. The lines between fill guild_, collect possessions_ and set flags in parts_ that tell
// which groups of fields were seen. The heraldry capture in the shared TurnParse serves first the
// guild and then its characters, so captured arms must be stored before the next owner's lines
// begin.
constexpr int kGuildTypeCount = 12;
constexpr int kMageType = 0;
constexpr int kTempleType = 10;
constexpr int kReligionSlot = 1;
constexpr int kFirstSpellSlot = 3;
constexpr int kLastSpellSlot = 5;
constexpr int kTaughtSlots = 5;
constexpr std::uint16_t kInGuild = 2;

}  // namespace

// Does nothing when no guild is open, so parse() can call it at any heading, the first included.
void GuildsParser::complete(ReportReader& reader) {
    if (!open_) return;
    TurnParse& p = p_;
    // The list replaces the stored possessions only after a 159 line; a guild without one keeps
    // its field as it was.
    if (parts_.flags & KnownParts::kGuildPossessions)
        guild_.possessions = p.store_possessions(possessions_, guild_.possessions);
    if (p.character_id > 0) {
        if (p.capture.filled() > 0)
            p.character.heraldry = static_cast<std::int16_t>(p.captured_arms(p.capture, p.character_id));
        p.flush_character(reader);
    }
    if (p.capture.filled() > 0) guild_.heraldry = static_cast<std::int16_t>(p.captured_arms(p.capture, guild_.owner));
    p.hand_over(reader, id_, guild_, parts_);
    parts_ = {};
    possessions_.clear();
    p.capture.reset();
    p.character_mode = false;
    open_ = false;
    id_ = 0;
}

void GuildsParser::open(ReportReader& reader, LineReading& line, int phrase) {
    TurnParse& p = p_;
    ImportContext& ctx = p.ctx;
    const std::int32_t id = line.value(line.count() - 1);
    // Ids are stored in 16 bits. A refused heading leaves open_ false, because complete() ran
    // before, and parse() then drops the lines up to the next heading.
    if (id < 1 || id > 32767) {
        reader.log_unparsed();
        return;
    }
    open_ = true;
    id_ = static_cast<std::int16_t>(id);
    p.discard(guild_);
    parts_ = {};
    possessions_.clear();
    slot_ = 0;
    p.discard(p.character);
    p.character_id = 0;
    p.character_mode = p.guild_mode = false;
    p.capture.reset();
    const int count = line.count();
    const int at = phrase == 201 ? line.index_of("of") : line.index_of(":");
    if (at > 0) {
        // Leaves off the last two tokens, the id and the one before it: with 8 tokens and "of" at
        // 3, tokens 4 and 5 are the name.
        std::string name = line.join_n(at + 1, count - at - 3);
        // "of the Silver Hand": the article belongs to the wording.
        if (name.size() > 4 && (name.compare(0, 4, "the ") == 0 || name.compare(0, 4, "The ") == 0)) name.erase(0, 4);
        if (!name.empty()) guild_.name = ctx.world.text().store_text(name);
    }
    if (phrase == 201) {
        // The type runs from token 2 up to "of". With nothing between them the text is empty,
        // which best_string_match answers with -1, so the warning follows.
        const std::string type = at > 2 ? line.join_n(2, at - 2) : std::string();
        const int m = ctx.symbols.best_string_match(type, sid::kGuildTypeFirst, kGuildTypeCount);
        if (m >= 0)
            guild_.guild_type = static_cast<std::int8_t>(m - sid::kGuildTypeFirst);
        else
            ctx.reporter.warning(format_checked("Could not find \"%s\" in DBSTRING", {type}));
    } else {
        guild_.guild_type = kTempleType;
        const std::string deity = line.join_until(4, ":");
        int d = ctx.symbols.find_item(deity, item_ranges::kDeity);
        // An unlisted deity is asked for. With an answer of 0, or no deity on the line, the slot
        // stays as it was.
        if (d < 1 && !deity.empty()) d = ctx.symbols.ask_id(deity, "deity");
        if (d >= 1) guild_.prices[kReligionSlot] = clamp16(d);
    }
}

void GuildsParser::parse(ReportReader& reader, int phrase, int) {
    LineReading line(reader);
    TurnParse& p = p_;
    const int count = line.count();
    if (phrase == 0) return complete(reader);
    if (phrase == 151 || phrase == 201) {
        complete(reader);
        open(reader, line, phrase);
        last_ = phrase;
        return;
    }
    if (!open_) return;
    // A line the capture takes as part of the arms goes no further. Phrases 6, 116 and 155 are not
    // offered to it.
    if (phrase != 6 && phrase != 116 && phrase != 155 && p.capture.take(phrase, line.tokens(), {})) return;
    switch (phrase) {
        case 46:
            p.possession_entry(line, possessions_, false, guild_.possessions);
            break;
        case 159:
            // The flag is set even if no entries follow, so an empty list is stored as empty
            // rather than passed over.
            possessions_.clear();
            parts_.flags |= KnownParts::kGuildPossessions;
            break;
        case 116:
            // Arms captured so far belong to the character already being read, so they are stored
            // before character_line takes up the new one.
            if (p.character_id > 0 && p.capture.filled() > 0)
                p.character.heraldry = static_cast<std::int16_t>(p.captured_arms(p.capture, p.character_id));
            p.character_line(reader, line, id_, kInGuild);
            break;
        case 117: {
            if (count < 4 || line.text(count - 1) == "{Masked}.") break;
            const std::string raw = line.raw();
            const std::size_t at = raw.find("as ");
            p.capture.reset();
            // Slot 0 gets the raw text behind the first "as ": a line ending in "as a red lion"
            // gives "a red lion". Without "as " the tokens from 3 on are used.
            p.capture.set_slot(0, at == std::string::npos ? line.join_rest(3) : raw.substr(at + 3));
            p.capture.set_pending(2);
            break;
        }
        case 152:
            if (count >= 1) {
                const std::int32_t f = line.value(count - 1);
                if (f >= 1 && f <= 32767) guild_.in_force = static_cast<std::int16_t>(f);
            }
            break;
        case 153:
            if (count > 1) {
                const std::int32_t o = line.value(count - 2);
                // Unlike the force id above, an owner of 0 is accepted.
                if (o >= 0 && o <= 32767) guild_.owner = static_cast<std::int16_t>(o);
            }
            break;
        case 154:
            if (line.text(count - 1) != "{Masked}") p.capture.start();
            break;
        case 155:
            if (line.ints() >= 1) {
                guild_.strength = clamp16(std::clamp(line.w(1), 0, 1000));
                parts_.flags |= KnownParts::kGuildStrength;
            }
            break;
        case 157: {
            if (count <= 2) break;
            // A mage college's slots 3-5 hold its spells.
            const int slots = guild_.guild_type == kMageType ? kFirstSpellSlot : kTaughtSlots;
            // Mage guilds fill slots 0 to 2 and other types 0 to 4; further price lines are
            // ignored. The type must be known by now, which the heading sees to.
            if (slot_ < slots) guild_.prices[slot_++] = clamp16(line.value(count - 2));
            parts_.flags |= KnownParts::kGuildPrices;
            break;
        }
        case 158:
            if (count <= 2) break;
            // Spells start at slot 3 however few prices came: after two prices slot_ goes from 2
            // to 3. The same index ties a spell to its price, and lines past slot 5 are dropped.
            slot_ = std::max(slot_, kFirstSpellSlot);
            if (slot_ <= kLastSpellSlot) {
                guild_.teaches[slot_] = clamp16(line.w(1));
                guild_.prices[slot_] = clamp16(line.value(count - 2));
                ++slot_;
            }
            parts_.flags |= KnownParts::kGuildSpells;
            break;
        case 162:
            if (count > 2) guild_.entry_fee = clamp16(std::clamp(line.value(count - 2), 0, 32000));
            break;
        case 163:
            // The guild's own part ends here, so its arms are stored before character lines can
            // use the capture.
            if (p.capture.filled() > 0) guild_.heraldry = static_cast<std::int16_t>(p.captured_arms(p.capture, guild_.owner));
            p.character_mode = true;
            break;
        default:
            break;
    }
    last_ = phrase;
}

}  // namespace kv
