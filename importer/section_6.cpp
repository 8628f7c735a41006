// Section 6 of a turn report: the position's own characters in detail.

#include <cstdlib>
#include <cstring>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "importer/turn_sections.h"

namespace kv {

namespace {

// Reads the detailed lines about the position's own characters and builds one character record at
// a time. Phrase 12 hands over the character before and opens the next; phrase 0 hands over the
// last. In between, act() sorts each line into attributes, skills, equipment, possessions or
// location, with last_ remembering how far the description has come. Location lines also hand over
// records for the forces and the guild they mention, using the coordinates already read for the
// character. Deities and familiars go through the learned symbols, so that a later report line can
// be resolved without asking.
constexpr std::uint16_t kOwnKnown = known::kCharAttributes | known::kCharSkills | known::kCharEquipment |
                                    known::kCharPossessions;
constexpr std::uint16_t kAtSquare = 1, kInGuild = 2, kInForce = 4;
constexpr std::string_view kDeityOffset = "__doffset";

void set_number(CharacterRecord& c, int entry, std::int32_t v) {
    // Entries outside 0 to 19 are ignored.
    if (entry < 0 || entry >= 20) return;
    TaggedValue t{};
    t.kind = kTaggedNumber;
    const std::int16_t n = clamp16(v);
    // The value is clamped to 16 bits and its bytes are copied into the tagged entry; the rest of
    // the entry stays zero from the initialiser.
    std::memcpy(t.data, &n, sizeof n);
    c.attributes[entry] = t;
}

void set_location_kind(CharacterRecord& c, std::uint16_t kind) {
    // Clears the old location bits before setting the new kind, so a character is never marked as
    // being in two kinds of place; the other flags survive.
    c.char_flags = static_cast<std::uint16_t>((c.char_flags & ~known::kCharLocationKind) | kind);
}

}  // namespace

OwnCharactersParser::OwnCharactersParser(TurnParse& p) : p_(p) {}

// Drops both records without handing them over. With open_ false, a later close() does nothing.
void OwnCharactersParser::release() {
    p_.discard(character_);
    p_.discard(guild_);
    open_ = false;
}

void OwnCharactersParser::close(ReportReader& reader) {
    if (!open_) return;
    // The records take the report's own id as owner, since none of the lines handled here sets it.
    character_.owner = reader.header_id();
    p_.hand_over(reader, id_, character_);
    possessions_.clear();
    open_ = false;
    id_ = 0;
}

void OwnCharactersParser::open(ReportReader&, LineReading& line) {
    const std::int32_t id = line.id_after_marker();
    // On either refusal open_ is still false, because parse() called close() first, and the lines
    // up to the next phrase 12 are skipped.
    if (line.w_at(1) < 1) return;
    if (id < 1 || id > 32767) return;
    open_ = true;
    id_ = static_cast<std::int16_t>(id);
    p_.discard(character_);
    p_.discard(guild_);
    character_.char_flags = kOwnKnown;
    possessions_.clear();
    const std::string name = line.join_until(1, "ID#");
    if (!name.empty()) character_.name = p_.ctx.world.text().store_text(name);
    // ints() is the number of whole numbers on the line, so this picks the last one.
    set_number(character_, 8, line.w(line.ints()));
    // Puts the order checks on last_ back to the start for the new character.
    last_ = 12;
}

void OwnCharactersParser::parse(ReportReader& reader, int phrase, int) {
    LineReading line(reader);
    if (phrase == 0 || phrase == 12) {
        close(reader);
        if (phrase == 12) open(reader, line);
        return;
    }
    if (!open_) return;
    if (phrase == 5) {
        const std::string last = line.text(line.count() - 1);
        // Phrase 5 is too general to act on, so the line's ending decides what it is. The tests on
        // last_ keep the order: after 12 a line ending in "Masked" becomes 15, but once 14 or 15
        // has been read only the mark test can still succeed.
        if (last_ < 14 && last == "Unmasked")
            phrase = 14;
        else if (last_ < 14 && last == "Masked")
            phrase = 15;
        else if (last_ < 16 && line.count() > 2 && line.text(line.count() - 3) == "Mark")
            phrase = 16;
        else
            return;
    }
    act(reader, line, phrase);
}

void OwnCharactersParser::act(ReportReader& reader, LineReading& line, int phrase) {
    ImportContext& ctx = p_.ctx;
    TokenLine& t = line.tokens();
    const int count = line.count();
    switch (phrase) {
        case 14:
        case 15: {
            if (last_ >= 14 || count < 3) return;
            // The word before the mask word gives the sex, and the tokens before that give race
            // and status. Masked at index 3 makes k 2, leaving tokens 0 and 1.
            const int k = line.index_of(phrase == 14 ? "Unmasked" : "Masked") - 1;
            if (k < 0) return;
            character_.sex = p_.learned_sex(t.text(k));
            p_.race_and_status(reader, line, 0, k, false, character_);
            last_ = phrase;
            return;
        }
        case 16: {
            // A second phrase 16 line still passes, so several marks can add their bits.
            if (last_ > 16) return;
            std::string mark = line.text(count - 1);
            if (!mark.empty() && mark.back() == '!') mark.pop_back();
            const int j = ctx.symbols.best_string_match(mark, sid::kMarkFirst, 6);
            // The match is a string number; less the first one it is a bit position, so the third
            // mark sets bit 2, value 4.
            if (j >= 0)
                character_.marks = static_cast<std::uint16_t>(character_.marks | (1u << (j - sid::kMarkFirst)));
            else
                reader.status_line(format_checked("Unknown mark: %s", {mark}));
            last_ = 16;
            return;
        }
        case 20:
            // Ends the list that phrase 45 began. It is stored only if at least one entry was
            // read, which last_ being 46 shows.
            if (last_ == 46) character_.possessions = p_.store_possessions(possessions_, character_.possessions);
            last_ = 20;
            return;
        case 21:
        case 22:
        case 23: {
            // The slot, 0 to 2, serves as the index for the attribute, the skill and its level
            // alike.
            const int slot = phrase - 21;
            set_number(character_, slot, line.w(1));
            const int first = t.find_first_literal();
            // The second word on the line names the skill. If it is absent or matches nothing,
            // only the attribute is set.
            const int second = first > 0 ? t.find_next_literal() : 0;
            if (second > 0) {
                const int s = ctx.symbols.best_string_match(t.text(second), sid::kSkillFirst,
                                                            sid::kSkillLast - sid::kSkillFirst + 1);
                if (s >= 0) {
                    character_.skill[slot] = clamp_s8(s - sid::kSkillFirst);
                    // Seven bits keep the level within a signed byte.
                    character_.skill_level[slot] = clamp_s8(line.value(count - 1) & 0x7F);
                }
            }
            return;
        }
        case 24:
            set_number(character_, 3, line.w(1));
            set_number(character_, 11, line.w(2));
            return;
        case 25:
        case 26:
            // Phrase 25 fills entries 4 and 12, phrase 26 entries 5 and 13.
            set_number(character_, phrase - 21, line.w(1));
            set_number(character_, phrase - 13, line.w(3));
            return;
        case 27: {
            const std::string second = line.text(1);
            // When the colon is joined to the figure, as in ":45", that token is a word and not a
            // whole number. The figure is then read from behind the colon, and the other two are
            // the first and second whole numbers instead of the third and fourth.
            if (t.is_word(1) && !second.empty() && second[0] == ':') {
                set_number(character_, 6, line.value(1) == 0 ? std::atoi(second.c_str() + 1) : line.value(1));
                set_number(character_, 16, line.w(1));
                set_number(character_, 17, line.w(2));
            } else {
                set_number(character_, 6, line.w(1));
                set_number(character_, 16, line.w(3));
                set_number(character_, 17, line.w(4));
            }
            return;
        }
        case 28:
            set_number(character_, 7, line.w(1));
            set_number(character_, 14, line.w(2));
            return;
        case 29:
            set_number(character_, 15, line.w(2));
            deity(line);
            return;
        case 30:
        case 31:
        case 32:
        case 33:
        case 34:
        case 35: {
            const int at = line.w_at(1);
            if (at < 1) return;
            // The first two slots are swapped against the phrase order: 30 goes to slot 1 and 31
            // to slot 0, while 32 to 35 go to 2 to 5.
            const int slot = phrase == 30 ? 1 : phrase == 31 ? 0 : phrase - 30;
            character_.equipment[slot] = clamp16(line.w(1));
            ctx.symbols.set_item_name(line.w(1), line.join_until(at + 1, "["));
            return;
        }
        case 45:
            last_ = 45;
            possessions_.clear();
            return;
        case 46:
            // The third argument is true only for the first entry after the heading, since last_
            // becomes 46 right after.
            p_.possession_entry(line, possessions_, last_ == 45, character_.possessions);
            last_ = 46;
            return;
        case 50:
            if (count >= 3) familiar(line);
            return;
        case 62: {
            const int train = line.index_of("train");
            const int at = train < 0 ? -1 : train + 3;
            if (at >= 0 && at < count) ctx.symbols.set_item_name(line.w(1), line.join_until(at, "ID#"));
            return;
        }
        case 70:
            if (line.ints() < 2) return;
            // The report counts squares from 1 and the record from 0, so 12 and 5 become 11 and 4.
            // The wider type keeps the subtraction from overflowing.
            character_.x = clamp16(static_cast<long long>(line.w(1)) - 1);
            character_.y = clamp16(static_cast<long long>(line.w(2)) - 1);
            set_location_kind(character_, kAtSquare);
            return;
        case 71:
        case 73:
        case 75: {
            if (line.index_of("ID#") < 1) return;
            const std::int32_t inside = line.w(1);
            if (inside < 1 || inside > 32767) return;
            character_.inside = static_cast<std::int16_t>(inside);
            set_location_kind(character_, kInForce);
            ForceRecord f = new_force();
            // The force is placed where the character stands, so a phrase 70 line has to come
            // first for the coordinates to be known.
            f.x = character_.x;
            f.y = character_.y;
            if (phrase == 71) {
                const std::int32_t outer = line.w(2);
                // A force cannot contain itself. The character's own location is already stored
                // and stays.
                if (outer < 1 || outer > 32767 || outer == inside) return;
                p_.hand_over(reader, static_cast<std::int16_t>(outer), f);
                // The position is set again rather than trusting hand_over to leave f unchanged.
                // The inner force then goes out as a party with the outer one as its container.
                f.x = character_.x;
                f.y = character_.y;
                f.force_type = kPartyType;
                KnownParts parts;
                parts.container = static_cast<std::int16_t>(outer);
                p_.hand_over(reader, static_cast<std::int16_t>(inside), f, parts);
            } else {
                p_.hand_over(reader, static_cast<std::int16_t>(inside), f);
            }
            return;
        }
        case 72: {
            if (line.index_of("ID#") < 1) return;
            const std::int32_t in_force = line.w(1);
            if (in_force < 1 || in_force > 32767) return;
            ForceRecord f = new_force();
            f.x = character_.x;
            f.y = character_.y;
            p_.hand_over(reader, static_cast<std::int16_t>(in_force), f);
            guild_.in_force = static_cast<std::int16_t>(in_force);
            // Only a character last placed in a guild passes this on: phrase 74 stored the guild's
            // id in inside and its name in guild_, and this line adds the force it stands in.
            if (character_.inside > 0 && (character_.char_flags & known::kCharLocationKind) == kInGuild)
                p_.hand_over(reader, character_.inside, guild_);
            return;
        }
        case 74: {
            const int at = line.w_at(1);
            if (at < 1) return;
            const std::int32_t g = line.w(1);
            if (g < 1 || g > 32767) return;
            character_.inside = static_cast<std::int16_t>(g);
            set_location_kind(character_, kInGuild);
            const int in = line.index_of("inside");
            // The name starts two tokens after "inside" and ends before "Guild".
            const std::string name = in < 0 ? std::string() : line.join_until(in + 2, "Guild");
            // Drops the earlier guild's fields, so they cannot be handed over under the new id.
            p_.discard(guild_);
            if (!name.empty()) guild_.name = ctx.world.text().store_text(name);
            return;
        }
        default:
            return;
    }
}

void OwnCharactersParser::deity(LineReading& line) {
    ImportContext& ctx = p_.ctx;
    const std::int32_t n = line.w(1);
    // The offset between the report's deity numbers and the item numbers is learned once. If
    // number 3 proved to be item 53, the offset is 50, and a later 4 gives 54 without a look at
    // the name.
    if (const std::optional<LearnedSymbol> off = ctx.dst.dst_lookup(kDeityOffset)) {
        character_.religion = clamp16(static_cast<long long>(n) + off->value);
        return;
    }
    // The deity's name runs from the first word after the number up to the
    // word that opens the faith figure ("Religion 3 :Solanna Spec Faith 7").
    const int at = line.w_at(1);
    int from = -1;
    for (int i = at + 1; i < line.count(); ++i)
        if (line.tokens().is_literal(i)) {
            from = i;
            break;
        }
    if (at < 0 || from < 0) return;
    std::string name = line.join_until(from, "Spec");
    // Removes the leading character, the colon in ":Solanna".
    if (!name.empty()) name.erase(0, 1);
    if (name.empty()) return;
    int d = ctx.symbols.find_item(name, item_ranges::kDeity);
    if (d < 1) d = ctx.symbols.ask_id(name, "deity");
    // Without a valid item nothing is learned, so the next such line tries again.
    if (d < 1) return;
    character_.religion = clamp16(d);
    ctx.dst.dst_learn(kDeityOffset, d - n, static_cast<std::uint8_t>(SymbolKind::DeityOffset));
}

void OwnCharactersParser::familiar(LineReading& line) {
    ImportContext& ctx = p_.ctx;
    const int from = line.tokens().find_first_literal();
    // "No" in place of a name means there is no familiar, and the field is left alone.
    if (from <= 0 || line.text(from) == "No") return;
    const std::string name = line.join_until(from, "Current");
    if (name.empty()) return;
    if (const std::optional<LearnedSymbol> s = ctx.dst.dst_lookup(name);
        s && s->kind == static_cast<std::uint8_t>(SymbolKind::Familiar)) {
        character_.familiar = clamp16(s->value);
        return;
    }
    int f = ctx.symbols.find_item(name, item_ranges::kFamiliar);
    if (f < 1) f = ctx.symbols.ask_id(name, "familiar");
    // An answer of 0 is neither stored nor learned, so the same name leads to the question again.
    if (f < 1) return;
    ctx.dst.dst_learn(name, f, static_cast<std::uint8_t>(SymbolKind::Familiar));
    character_.familiar = clamp16(f);
}

}  // namespace kv
