// Characters of a tagged report (codes 101-199).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/string_ids.h"
#include "importer/coded_sections.h"

namespace kv {

namespace {

// Item numbers a title may resolve to; titles() searches both ranges before it asks for the ID.
constexpr ItemRange kTitles[] = {{470, 489}, {2000, 9999}};
constexpr int kFormats = 17;  // attribute formats, strings 498-514

}  // namespace

// Starts a blank character together with a blank force and guild, so nothing of one character
// reaches the next. last_format_ is not touched: the search in attributes() goes on from where the
// last character left it.
void CodedCharacters::reset() {
    c_.reset();
    character_ = new_character();
    owner_ = new_character();
    force_id_ = 0;
    force_ = new_force();
    guild_id_ = 0;
    guild_ = new_guild();
}

// Stores the collected character. It runs on code 0 and at each new 101 line, because arms,
// possessions and owner arrive on separate lines after the head. With no character open it does
// nothing.
void CodedCharacters::complete(ReportReader&) {
    if (c_.id == 0) return;
    ImportContext& ctx = p_.ctx;
    const std::int16_t id = c_.id;
    // IDs up to the header's position count stand for the position itself; a higher ID takes its
    // position from the owner. With 10 positions, ID 7 gives 7, and ID 25 owned by 3 gives 3. The
    // owner line must have been read by now.
    const int position = id > ctx.world.header().positions ? character_.owner : id;
    if (c_.arms_count > 0) character_.heraldry = static_cast<std::int16_t>(p_.arms(c_, position));
    character_.possessions = p_.store_possessions(c_, character_.possessions);
    ctx.update.update_object(id, character_);
    // The two IDs are above zero only if the head line placed the character in a force or guild.
    if (force_id_ > 0) ctx.update.update_object(force_id_, force_);
    if (guild_id_ > 0) ctx.update.update_object(guild_id_, guild_);
    reset();
}

// Every handler reads p_.line, so the tokens are loaded before any is called. Code 101 goes ahead
// of the ID check because it is the line that opens a character; other lines are dropped while
// none is open. The switch only sees codes that shared_code did not take.
void CodedCharacters::parse(ReportReader& reader, int code, int) {
    if (code == 0) return complete(reader);
    p_.line.load(reader.tokens());
    if (code == 101) return head(reader);
    if (c_.id == 0) return;
    if (p_.shared_code(reader, code, c_, character_, nullptr)) return;
    CodedLine& l = p_.line;
    switch (code) {
        case 11: p_.character_owner_line(character_); break;
        case 102: marks(reader); break;
        case 103: titles(); break;
        case 104:
        case 105: attributes(); break;
        case 106: equipment(); break;
        case 107: skills(); break;
        case 109: {
            // The faction is the last token and must start with "#": "#12" gives 12. Anything
            // else, or a number out of range, leaves the faction as it was.
            const int last = l.count() - 1;
            const long long f = l.number_after_hash(last);
            if (l.starts_with(last, '#') && f >= 1 && f <= kCodedMaxId) character_.faction = static_cast<std::int16_t>(f);
            break;
        }
        default: break;
    }
}

void CodedCharacters::head(ReportReader& reader) {
    // The previous character must be stored first, since the reset below would discard it.
    complete(reader);
    CodedLine& l = p_.line;
    ImportContext& ctx = p_.ctx;
    // Becomes the token index of the ID, from which the rest of the line is measured. With the ID
    // at token 3, the name is tokens 1 and 2.
    int p = -1;
    const std::int16_t id = p_.head_id(reader, p);
    if (id <= 0) return;
    reset();
    c_.id = id;

    const std::string name = l.join(1, p - 1);
    // The bare word "Character" counts as no name.
    if (!name.empty() && name != "Character") character_.name = p_.texts().store_text(name);

    // The race group: status, race and sex words after the ID, up to the
    // next "," or the location.
    const int where = l.find_start('<', p + 1);
    // One past the last token that may belong to the race group, while b is the group's last
    // token. A comma found only inside or after the location does not end the group.
    const int end = where < 0 ? l.count() : where;
    int b = l.find_end(',', p + 1);
    if (b < 0 || b >= end) b = end - 1;
    // Kept apart from b, which moves back when the sex word is taken off; the familiar's name
    // starts after this token.
    const int group_end = b;
    l.strip_comma(b);
    if (b > p) {
        // Sex words are held in the symbol table under the Terrain kind with values 0 and 1. A
        // word with another terrain value stays in the group.
        if (const auto s = p_.dst.dst_lookup(l.text(b));
            s && s->kind == static_cast<std::uint8_t>(SymbolKind::Terrain) && (s->value == 0 || s->value == 1)) {
            character_.sex = static_cast<std::int8_t>(s->value);
            --b;
        }
    }
    const int n = b - p;
    if (n > 0) {
        std::int16_t race = 0, status = 0;
        SymbolLearner& sym = ctx.symbols;
        // A known race first; a group that is a known status alone (karvel
        // writes the status of a character without a race) asks nothing.
        int used = sym.identify_words(p_.words_of(p + 1, n), true, 0, n, race, false, WordCategory::Race);
        if (used == 0) {
            // The status must cover all n words to count. The -1 then skips the race step below.
            if (sym.identify_words(p_.words_of(p + 1, n), false, 0, -n, status, false, WordCategory::Status) == n &&
                status >= 1) {
                character_.status = status;
                used = -1;
            } else {
                // Only now is the user asked; asking earlier would question a word that is a known
                // status.
                used = sym.identify_words(p_.words_of(p + 1, n), true, 0, n, race, true, WordCategory::Race);
            }
        }
        // The race takes its words from the end of the group and the status is what stands before
        // it: of 3 words with 2 used, the first is the status.
        if (used > 0) {
            character_.race = race;
            if (n - used > 0 &&
                ctx.symbols.identify_words(p_.words_of(p + 1, n - used), false, 0, n - used, status, true,
                                           WordCategory::Status) > 0)
                character_.status = status;
        }
    }

    // ", <name> familiar" after the race group.
    const int fam = l.find_text("familiar", group_end + 1);
    // At least one word must stand between the group and "familiar", and the word must come before
    // the location. With the group ending at token 5 and "familiar" at 8, the name is tokens 6 and
    // 7.
    if (fam > group_end + 1 && (where < 0 || fam < where)) {
        const std::string familiar = l.join(group_end + 1, fam - group_end - 1);
        int value = 0;
        if (const auto s = p_.dst.dst_lookup(familiar); s && s->kind == static_cast<std::uint8_t>(SymbolKind::Familiar))
            value = s->value;
        if (value < 1) value = ctx.symbols.find_item(familiar, item_ranges::kFamiliar);
        if (value < 1) value = ctx.symbols.ask_id(familiar, "familiar");
        if (value >= 1) {
            // Learned so that the next lookup of the same words finds the value without asking.
            p_.dst.dst_learn(familiar, value, static_cast<std::uint8_t>(SymbolKind::Familiar));
            character_.familiar = clamp16(value);
        }
    }

    // "<x/y in F n>", "<x/y>", "< in G n>".
    if (where < 0) return;
    const std::string_view q = l.text(where);
    std::uint16_t kind = 0;
    if (const std::size_t slash = q.find('/'); slash != std::string_view::npos) {
        CodedLine xy;
        long long x = 0, y = 0;
        // The left part skips the "<", and atoll stops at a closing ">". "<12/7>" gives 12 and 7,
        // stored as 11 and 6 because the report counts from 1 and the map from 0.
        const std::string left(q.substr(1, slash - 1)), right(q.substr(slash + 1));
        x = std::atoll(left.c_str());
        y = std::atoll(right.c_str());
        if (x >= 1 && y >= 1 && ctx.world.in_map(static_cast<int>(x - 1), static_cast<int>(y - 1))) {
            character_.x = static_cast<std::int16_t>(x - 1);
            character_.y = static_cast<std::int16_t>(y - 1);
            kind = 1;
        }
    }
    // Both forms keep the same distances: in "<12/7 in F 33>" and "< in G 5>" the holder's letter
    // is two tokens after the "<" token and its number three.
    if (l.has(where + 3)) {
        const std::string_view holder = l.text(where + 2);
        const long long in = l.value(where + 3);
        if (in >= 1 && in <= kCodedMaxId && !holder.empty() && (holder[0] == 'G' || holder[0] == 'F')) {
            character_.inside = static_cast<std::int16_t>(in);
            if (holder[0] == 'G') {
                guild_id_ = static_cast<std::int16_t>(in);
                kind = 2;
            } else {
                force_id_ = static_cast<std::int16_t>(in);
                kind = 4;
                // Only a character line with a place moves its force.
                force_.x = character_.x;
                force_.y = character_.y;
            }
        }
    }
    // Replaces the old location bits: 1 for a map place, 2 for a guild, 4 for a force, 0 if
    // nothing was usable. A guild or force overrides the 1, though x and y stay set.
    character_.char_flags = static_cast<std::uint16_t>((character_.char_flags & ~known::kCharLocationKind) | kind);
}

void CodedCharacters::marks(ReportReader& reader) {
    CodedLine& l = p_.line;
    // The object update takes marks with the attributes; attributes the
    // report leaves empty keep the master's.
    character_.char_flags = static_cast<std::uint16_t>(character_.char_flags | known::kCharAttributes);
    // Marks begin at the first token that ends in a comma, so the words before it are passed over;
    // without a comma only the last token is tried. From there each token is one mark.
    int from = l.find_end(',', 1);
    if (from < 0) from = l.count() - 1;
    for (int i = from; i < l.count(); ++i) {
        l.strip_comma(i);
        // The six mark strings map to bits in order, so the third one sets bit value 4. Bits are
        // added to those already set.
        const int m = p_.ctx.symbols.best_string_match(l.text(i), sid::kMarkFirst, 6);
        if (m >= sid::kMarkFirst)
            character_.marks = static_cast<std::uint16_t>(character_.marks | (1u << (m - sid::kMarkFirst)));
        else
            reader.status_line("Unknown mark: " + std::string(l.text(i)));
    }
}

// Splits the line at commas. The first title goes to slot 0 and each later one to slot 1, so of
// three titles the last replaces the second. An unresolved title still uses up its turn, an empty
// run does not.
void CodedCharacters::titles() {
    CodedLine& l = p_.line;
    int slot = 0;
    for (int start = 1; start < l.count();) {
        int end = l.find_end(',', start);
        if (end < 0) end = l.count() - 1;
        l.strip_comma(end);
        const std::string run = l.join(start, end - start + 1);
        start = end + 1;
        if (run.empty()) continue;
        int t = p_.ctx.symbols.find_item(run, kTitles);
        if (t < 1) t = p_.ctx.symbols.ask_id(run, "title");
        if (t >= 1) {
            character_.titles[slot] = clamp16(t);
            p_.ctx.symbols.set_item_name(t, run);
        }
        slot = 1;
    }
}

void CodedCharacters::attributes() {
    CodedLine& l = p_.line;
    character_.char_flags = static_cast<std::uint16_t>(character_.char_flags | known::kCharAttributes);
    const StringTable& strings = p_.strings;
    for (int a = 1; a < l.count();) {
        int b = l.find_end(',', a);
        if (b < 0) b = l.count() - 1;
        l.strip_comma(b);
        for (int tries = 0; tries < kFormats; ++tries) {
            // The search starts after the format matched last and wraps around (after 16 comes 0).
            // Attributes listed in format order match at once, and formats that share a first word
            // are told apart by their order.
            const int i = (last_format_ + 1 + tries) % kFormats;
            const std::string format = strings.get_string(sid::kAttributeFormatFirst + i);
            // "%s years" names its attribute after the value, the others
            // before it.
            std::string value;
            bool match = false;
            if (!format.empty() && format[0] == '%') {
                // The text after "%s " must equal the group's last token: "34 years" gives the
                // value "34".
                match = format.size() > 3 && l.text(b) == std::string_view(format).substr(3) && b > a;
                if (match) value = l.join(a, b - a);
            } else {
                const std::string word = format.substr(0, format.find(' '));
                match = !word.empty() && l.text(a) == word && b > a;
                if (match) value = l.join(a + 1, b - a);
            }
            if (!match) continue;
            last_format_ = i;
            TaggedValue v{};
            // A value starting with a digit is rounded to a whole number, so "12.6" becomes 13;
            // other text keeps only its first four bytes.
            if (!value.empty() && value[0] >= '0' && value[0] <= '9') {
                v.kind = kTaggedNumber;
                const std::int16_t n = clamp16(std::llround(std::atof(value.c_str())));
                std::memcpy(v.data, &n, sizeof n);
            } else if (!value.empty()) {
                v.kind = kTaggedText;
                std::memcpy(v.data, value.data(), std::min<std::size_t>(value.size(), 4));
            }
            // Formats 0 to 8 use the slots of the same number and 9 to 16 use slots 11 to 18;
            // slots 9 and 10 are not filled here.
            character_.attributes[i < 9 ? i : i + 2] = v;
            break;
        }
        a = b + 1;
    }
}

void CodedCharacters::equipment() {
    CodedLine& l = p_.line;
    ImportContext& ctx = p_.ctx;
    // The position of a letter in this string is its equipment slot.
    const std::string letters = p_.strings.get_string(sid::kEquipmentSlotLetters);
    for (int i = 1; i < l.count();) {
        // An integer opens an item: its number, its name, then a token such as "<x>" whose middle
        // letter names the slot.
        if (l.is_integer(i)) {
            const long long item = l.value(i);
            int g = l.find_start('<', i + 1);
            while (g >= 0 && !(l.text(g).size() >= 3 && l.text(g)[2] == '>')) g = l.find_start('<', g + 1);
            // An item without its slot ends the line.
            if (g < 0) return;
            const std::size_t slot0 = letters.find(l.text(g)[1]);
            if (slot0 != std::string::npos && item >= 1 && item <= 32767) {
                std::size_t slot = slot0;
                // A second item with the same letter goes one slot further: 2 becomes 3. From slot
                // 5 it would reach 6, past the last one, and is dropped.
                if (slot < 6 && character_.equipment[slot] != 0) ++slot;
                if (slot < 6) {
                    character_.char_flags = static_cast<std::uint16_t>(character_.char_flags | known::kCharEquipment);
                    character_.equipment[slot] = static_cast<std::int16_t>(item);
                    const std::string name = l.join(i + 1, g - i - 1);
                    if (!name.empty()) ctx.symbols.set_item_name(static_cast<int>(item), name);
                }
            }
            i = g + 1;
            continue;
        }
        // "worships <deity>" up to the next "," or the line's end.
        int h = l.find_end(',', i + 1);
        if (h < 0) h = l.count() - 1;
        l.strip_comma(h);
        // Token i, the verb, is skipped without being checked, so any run that does not start with
        // an integer is read as a deity.
        const std::string deity = l.join(i + 1, h - i);
        if (!deity.empty()) {
            int r = ctx.symbols.find_item(deity, item_ranges::kDeity);
            if (r < 1) r = ctx.symbols.ask_id(deity, "religion");
            if (r >= 1) character_.religion = clamp16(r);
        }
        i = h + 1;
    }
}

void CodedCharacters::skills() {
    CodedLine& l = p_.line;
    character_.char_flags = static_cast<std::uint16_t>(character_.char_flags | known::kCharSkills);
    int k = 0;
    // k counts the runs on the line, not the skills recognised: an unknown skill leaves its own
    // slot unchanged and the next run still goes to the slot after it.
    for (int start = 1; start < l.count() && k < 3; ++k) {
        int o = l.find_end(',', start);
        if (o < 0) o = l.count() - 1;
        l.strip_comma(o);
        std::string skill;
        long long level = 0;
        const std::string_view last = l.text(o);
        // A last token starting with a digit is the level, provided a name stands before it.
        // Otherwise the whole run is the name and the level is 0.
        if (o > start && !last.empty() && last[0] >= '0' && last[0] <= '9') {
            skill = l.join(start, o - start);
            level = l.value(o);
        } else {
            skill = l.join(start, o - start + 1);
        }
        const int s = p_.ctx.symbols.best_string_match(skill, sid::kSkillFirst, 29);
        if (s >= sid::kSkillFirst) {
            // Stored as the offset from the first skill string, 0 to 28.
            character_.skill[k] = static_cast<std::int8_t>(s - sid::kSkillFirst);
            character_.skill_level[k] = clamp_s8(level);
        }
        start = o + 1;
    }
}

}  // namespace kv
