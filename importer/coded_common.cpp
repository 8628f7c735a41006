// The tagged line copy, the codes every object kind shares and the
// helpers of the coded parsers.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <limits>

#include "importer/coded_sections.h"
#include "importer/heraldry_import.h"
#include "importer/report_date.h"
#include "world/troops.h"

namespace kv {

namespace {

// The leading whole number of a text (an optional sign, then digits);
// false when it starts with none. Held within 32 bits.
bool leading_number(std::string_view t, long long& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    const std::size_t digits = i;
    long long v = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        // Saturating at each digit keeps v small enough that the next v * 10 cannot overflow,
        // however long the digit run: "99999999999" ends as 2147483647.
        v = std::min<long long>(v * 10 + (t[i] - '0'), std::numeric_limits<std::int32_t>::max());
        ++i;
    }
    // A bare sign or a plain word leaves i at digits, so "-" and "abc" both fail and out is not
    // written.
    if (i == digits) return false;
    out = negative ? -v : v;
    return true;
}

}  // namespace

// ---- the line copy ----

void CodedLine::load(const TokenLine& tokens) {
    // The words are copied into owned strings, and text_ and tag_ grow in step so that one index
    // serves both. Loading a new line destroys the old strings, so no view into the former line
    // may be used after this.
    text_.clear();
    tag_.clear();
    for (int i = 0; i < tokens.count(); ++i) {
        text_.emplace_back(tokens.text(i));
        tag_.push_back(tokens.tag(i));
    }
}

bool CodedLine::is_integer(int i) const { return has(i) && tag_[static_cast<std::size_t>(i)] == TAG_INTEGER; }
bool CodedLine::is_decimal(int i) const { return has(i) && tag_[static_cast<std::size_t>(i)] == TAG_DECIMAL; }

long long CodedLine::value(int i) const {
    // Goes through decimal(), so fractions round with halves away from zero: "2.5" gives 3. A word
    // without a number gives 0, which a caller cannot tell from a written 0.
    return std::llround(std::clamp(decimal(i), -2147483648.0, 2147483647.0));
}

double CodedLine::decimal(int i) const {
    const std::string_view t = text(i);
    long long whole = 0;
    // Only the start of the text is tested here; the capped value in whole is not used.
    if (!leading_number(t, whole)) {
        // ".5" and the like.
        if (t.size() < 2 || t[0] != '.' || t[1] < '0' || t[1] > '9') return 0;
    }
    // The number as written: digits, at most one point, more digits.
    std::size_t end = 0;
    // The text is cut to this plain form before strtod sees it, so exponents, hex digits and
    // trailing punctuation have no effect: "1e5" gives 1 and "12.50," gives 12.5.
    if (end < t.size() && (t[end] == '-' || t[end] == '+')) ++end;
    while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
    if (end < t.size() && t[end] == '.') {
        ++end;
        while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
    }
    const std::string number(t.substr(0, end));
    char* stop = nullptr;
    const double d = std::strtod(number.c_str(), &stop);
    // A digit run too long for a double comes back from strtod as infinity and becomes 0.
    return std::isfinite(d) ? d : 0;
}

// The # may stand inside the word and anything after the digits is ignored, so "(#123)." gives
// 123. The result is -1 when there is no # or no number behind it; callers still have to check the
// range.
long long CodedLine::number_after_hash(int i) const {
    const std::string_view t = text(i);
    const std::size_t h = t.find('#');
    long long v = 0;
    if (h == std::string_view::npos || !leading_number(t.substr(h + 1), v)) return -1;
    return v;
}

int CodedLine::find_start(char c, int from) const {
    for (int i = std::max(from, 0); i < count(); ++i)
        if (starts_with(i, c)) return i;
    return -1;
}

int CodedLine::find_end(char c, int from) const {
    for (int i = std::max(from, 0); i < count(); ++i)
        if (ends_with(i, c)) return i;
    return -1;
}

// Compares whole words, case and punctuation included, so looking for "walls" does not find
// "walls,".
int CodedLine::find_text(std::string_view word, int from) const {
    for (int i = std::max(from, 0); i < count(); ++i)
        if (text(i) == word) return i;
    return -1;
}

// Two separate budgets: span counts the words looked at, limit the commas removed, and 0 switches
// either off. strip_commas(1, 0, 0) therefore covers the whole line after word 0.
void CodedLine::strip_commas(int start, int limit, int span) {
    int removed = 0, looked = 0;
    for (int i = std::max(start, 0); i < count(); ++i) {
        if (span > 0 && looked++ >= span) break;
        std::string& t = text_[static_cast<std::size_t>(i)];
        // Words tagged as numbers keep their comma, but have already used up a place in span.
        if (tag_[static_cast<std::size_t>(i)] == TAG_INTEGER || tag_[static_cast<std::size_t>(i)] == TAG_DECIMAL)
            continue;
        if (t.empty() || t.back() != ',') continue;
        // A word that was only "," stays as an empty word, so the indexes of later words do not
        // move.
        t.pop_back();
        if (limit > 0 && ++removed >= limit) break;
    }
}

// A length of 0 or less gives an empty string and the end is cut at the line's last word, so
// callers can pass computed lengths such as h - 3 unchecked.
std::string CodedLine::join(int start, int k) const {
    std::string out;
    if (k <= 0 || start < 0) return out;
    const int end = std::min(count(), start + k);
    for (int i = start; i < end; ++i) {
        if (!out.empty()) out += ' ';
        out += text(i);
    }
    return out;
}

// ---- shared operations ----

void CodedParse::plug_into(ReportReader& reader) {
    // The reader is given the addresses of members, so this object must stay in place for as long
    // as the reader may call them.
    reader.set_section_parser(10001, &characters);
    reader.set_section_parser(10002, &forces);
    reader.set_section_parser(10003, &guilds);
    reader.set_section_parser(10004, &markets);
    reader.set_section_parser(10005, &provinces);
}

// Returns the id, 0 when no word has the form #n, or -1 when the number is out of range. Only the
// last case is logged. On success at is the index of the id word, from which the head() methods
// work out where the name and the type stand.
std::int16_t CodedParse::head_id(ReportReader& reader, int& at, bool typed) {
    at = -1;
    // A number behind the first word that begins with '<' belongs to the location, not to the
    // object.
    const int stop = line.find_start('<', 1);
    int end = stop < 0 ? line.count() : stop;
    // The search for "- a" runs from the right, so a name that holds the same words stays whole,
    // and a # in the type text is not taken for the id: "The Rose #42 - a temple of religion #7"
    // gives 42.
    if (typed) {
        for (int i = line.count() - 2; i >= 2; --i)
            if (line.text(i) == "-" && (line.text(i + 1) == "a" || line.text(i + 1) == "an")) {
                end = i;
                break;
            }
    }
    // Runs backwards, so when the name itself holds a # word the last one counts. Words such as
    // "#3rd" are passed over because only digits, with one trailing comma at most, are accepted.
    for (int i = end - 1; i >= 1; --i) {
        std::string_view t = line.text(i);
        if (t.size() < 2 || t[0] != '#') continue;
        t.remove_prefix(1);
        if (!t.empty() && t.back() == ',') t.remove_suffix(1);
        if (t.empty() || !std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) continue;
        at = i;
        const long long id = line.number_after_hash(i);
        if (id < 1 || id > kCodedMaxId) {
            reader.log_unparsed();
            return -1;
        }
        return static_cast<std::int16_t>(id);
    }
    return 0;
}

std::uint32_t CodedParse::read_stamp(ReportReader& reader, int start) {
    // "Dec 25 '26"
    const std::uint32_t d = read_date(line.rest(start), "%M %d %y", month_names);
    // A date of 0 means unread; code 15 then leaves the record's datestamp as it was.
    if (d == 0) reader.log_unparsed();
    return d;
}

// Uses up the lines gathered by code 12, so a second call for the same object gives -1.
// store_holding and CodedForces::complete test arms_count first, which keeps that -1 out of the
// heraldry field.
int CodedParse::arms(CodedCommon& c, int position) {
    if (c.arms_count == 0) return -1;
    ArmsDescription a;
    for (int i = 0; i < 2; ++i) a.lines[static_cast<std::size_t>(i)] = c.arms[static_cast<std::size_t>(i)];
    c.arms = {};
    c.arms_count = 0;
    return ctx.heraldry.heraldry_for(position, a);
}

TextHandle CodedParse::store_possessions(CodedCommon& c, TextHandle old) {
    // possessions_seen separates a report that said nothing, where the old handle is returned,
    // from one whose list was empty, which is still written.
    if (!c.possessions_seen) return old;
    const TextHandle h = write_possessions(texts(), c.possessions.list(), old);
    c.possessions.clear();
    c.possessions_seen = false;
    return h;
}

// Word 1 is the unit number, word 2 the count, the last four words are three ratings and the
// leader, and the words between name the kind. With 9 words the kind is words 3 and 4. Callers
// make sure of at least 7 words; with exactly 7 there is no kind, hence the zeroes set first.
void CodedParse::unit_line(TroopUnit& unit) {
    const int n = line.count();
    unit.unit_count = clamp16(line.value(2));
    unit.unit_kind[0] = unit.unit_kind[1] = unit.unit_kind[2] = 0;
    if (n - 7 > 0) ctx.symbols.identify_unit_words(words_of(3, n - 7), 0, n - 7, unit);
    unit.unit_rating[0] = clamp16(line.value(n - 4));
    unit.unit_rating[1] = clamp16(line.value(n - 3));
    unit.unit_rating[2] = clamp16(line.value(n - 2));
    unit.unit_leader = clamp16(line.value(n - 1));
}

// For "Owned by Sir Rowan #12 (position 4)." h is 5, the name is words 3 and 4, and the position
// comes from the last word. What is learned goes to record 12 of the owner, while owner_field only
// receives the id.
void CodedParse::owner_line(std::int16_t& owner_field, CharacterRecord& owner) {
    const int h = line.find_start('#', 1);
    if (h < 0) return;
    const long long id = line.number_after_hash(h);
    if (id < 1 || id > kCodedMaxId) return;
    owner_field = static_cast<std::int16_t>(id);
    bool set = false;
    // " (position %hd)." after the owner's name.
    if (line.has(h + 1)) {
        // A last word that is not a number reads as 0 and fails the range test, so no position is
        // set.
        const long long position = line.value(line.count() - 1);
        if (position >= 1 && position <= kCodedMaxId) {
            owner.owner = static_cast<std::int16_t>(position);
            set = true;
        }
    }
    const std::string_view word = line.text(3);
    // The first letter is left out of the comparison, so "Character" and "character" both mean
    // that no name was given.
    if (h > 3 && !(word.size() > 1 && word.substr(1) == "haracter")) {
        const std::string name = line.join(3, h - 3);
        if (!name.empty()) {
            if (owner.name != kNoText) texts().free_text(owner.name);
            owner.name = texts().store_text(name);
            set = true;
        }
    }
    if (set) ctx.update.update_object(static_cast<std::int16_t>(id), owner);
    // Starts afresh so that this owner's name and position cannot reach the next owner's record.
    owner = new_character();
}

void CodedParse::character_owner_line(CharacterRecord& c) {
    // "  Owned by <name> #n." or, when the character flies another
    // position's colours, "  Owned by <name> #n (position p)."; the owner
    // is the last "#" word either way.
    int h = -1;
    for (int i = line.count() - 1; i >= 3 && h < 0; --i)
        if (line.starts_with(i, '#')) h = i;
    if (h < 0) return;
    const long long id = line.number_after_hash(h);
    if (id < 1 || id > kCodedMaxId) return;
    // Set before the name is looked at, so an owner without a name is still recorded.
    c.owner = static_cast<std::int16_t>(id);
    const std::string_view word = line.text(3);
    if (word.size() > 1 && word.substr(1) == "haracter") return;
    const std::string name = line.join(3, h - 3);
    if (name.empty()) return;
    CharacterRecord owner = new_character();
    owner.name = texts().store_text(name);
    ctx.update.update_object(static_cast<std::int16_t>(id), owner);
}

namespace {


// Where each kind keeps the known-part flag of its possessions, comments
// and guards.
void mark_possessions(CharacterRecord& r, KnownParts*) { r.char_flags |= known::kCharPossessions; }
void mark_possessions(ForceRecord& r, KnownParts*) { r.force_flags |= known::kForcePossessions; }
// Guilds and markets keep these flags in KnownParts instead of the record; with a null pointer the
// mark is dropped.
void mark_possessions(GuildRecord&, KnownParts* p) {
    if (p) p->flags |= KnownParts::kGuildPossessions;
}
void mark_possessions(MarketRecord&, KnownParts* p) {
    if (p) p->flags |= KnownParts::kMarketPossessions;
}
// Characters and forces have no comment flag to set; the empty overloads let shared_code compile
// for all four kinds.
void mark_comments(CharacterRecord&, KnownParts*) {}
void mark_comments(ForceRecord&, KnownParts*) {}
void mark_comments(GuildRecord&, KnownParts* p) {
    if (p) p->flags |= KnownParts::kGuildComments;
}
void mark_comments(MarketRecord&, KnownParts* p) {
    if (p) p->flags |= KnownParts::kMarketComments;
}

}  // namespace

// True means the code belongs to the shared set, even if its line held nothing usable. Only on
// false does the caller go on to its own codes.
template <class R>
bool CodedParse::shared_code(ReportReader& reader, int code, CodedCommon& c, R& rec, KnownParts* parts) {
    switch (code) {
        case 10:
            c.possessions.clear();
            return true;
        case 12:
            if (c.arms_count < 2) {
                // The coat-of-arms text as written, after the tag and its
                // indent.
                std::string_view raw = reader.line_copy();
                while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.remove_suffix(1);
                // The min keeps a line shorter than five characters from being cut past its end.
                raw.remove_prefix(std::min<std::size_t>(raw.size(), 5));
                while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
                c.arms[static_cast<std::size_t>(c.arms_count++)] = std::string(raw.substr(0, 79));
            }
            return true;
        case 13: {
            // "  ; " and the comment as written.
            std::string_view raw = reader.line_copy();
            while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.remove_suffix(1);
            // Only the first "; " separates, so "; Gone; see map" keeps "Gone; see map".
            const std::size_t semi = raw.find("; ");
            if (semi == std::string_view::npos) return true;
            const std::string text(raw.substr(semi + 2));
            if (text.empty()) return true;
            // The text goes to the first free of two slots; a third comment is dropped before any
            // text is stored for it.
            for (int k = 0; k < 2; ++k) {
                if (rec.comments[k] != kNoText) continue;
                rec.comments[k] = texts().store_text(text);
                mark_comments(rec, parts);
                break;
            }
            return true;
        }
        case 14: {
            // Set before the line is checked, so a line without an item still marks the
            // possessions as reported.
            c.possessions_seen = true;
            mark_possessions(rec, parts);
            if (line.count() < 3) return true;
            const long long amount = line.value(1), item = line.value(2);
            if (item < 1 || item > 32767 || amount < 1) return true;
            // Once the list is full, further items are dropped and their names are not learned
            // either.
            if (c.possessions.count() >= c.possessions.capacity()) return true;
            c.possessions.add(static_cast<std::int16_t>(item),
                              static_cast<std::int32_t>(std::min<long long>(amount, std::numeric_limits<std::int32_t>::max())));
            const std::string name = line.rest(3);
            if (!name.empty()) ctx.symbols.set_item_name(static_cast<int>(item), name);
            return true;
        }
        case 15: {
            const std::uint32_t d = read_stamp(reader, 3);
            if (d != 0) rec.datestamp = static_cast<std::int32_t>(d);
            return true;
        }
        default:
            return false;
    }
}

// The template body lives in this file, so each record kind that uses it needs an instantiation
// here.
template bool CodedParse::shared_code(ReportReader&, int, CodedCommon&, CharacterRecord&, KnownParts*);
template bool CodedParse::shared_code(ReportReader&, int, CodedCommon&, ForceRecord&, KnownParts*);
template bool CodedParse::shared_code(ReportReader&, int, CodedCommon&, GuildRecord&, KnownParts*);
template bool CodedParse::shared_code(ReportReader&, int, CodedCommon&, MarketRecord&, KnownParts*);

template <class R>
void CodedParse::store_holding(CodedCommon& c, R& rec, const KnownParts& parts) {
    // Heraldry is looked up with rec.owner, and both handles must be in the record before
    // update_object receives it.
    if (c.arms_count > 0) rec.heraldry = static_cast<std::int16_t>(arms(c, rec.owner));
    rec.possessions = store_possessions(c, rec.possessions);
    ctx.update.update_object(c.id, rec, parts);
}

template void CodedParse::store_holding(CodedCommon&, GuildRecord&, const KnownParts&);
template void CodedParse::store_holding(CodedCommon&, MarketRecord&, const KnownParts&);

template <class R>
void CodedParse::guards_line(ReportReader& reader, R& rec, KnownParts& parts, std::uint16_t known) {
    const long long n = line.value(1);
    // The unit number is only checked, not used as an index; unit_line needs the seven words. Of
    // several such lines the last one stays.
    if (n < 1 || n > 8 || line.count() < 7) {
        reader.log_unparsed();
        return;
    }
    TroopUnit guards = rec.guards;  // a packed field: read into a copy
    unit_line(guards);
    rec.guards = guards;
    parts.flags |= known;
}

template void CodedParse::guards_line(ReportReader&, GuildRecord&, KnownParts&, std::uint16_t);
template void CodedParse::guards_line(ReportReader&, MarketRecord&, KnownParts&, std::uint16_t);

}  // namespace kv
