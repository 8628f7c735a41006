/*
 * Turns the tokens of report lines into working records and passes finished ones to the object
 * update. A LineReading indexes the whole numbers of one line, and TurnParse holds the force,
 * province, owner, character, guild and troop block being built. Names, possessions and comments
 * are handles into the world's text store, so a record leaves the working state in one of two
 * ways: hand_over gives it to the update, or discard frees its texts. A force that is to be kept
 * needs complete_force before the next open_force, which drops whatever is still being built.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/format.h"
#include "importer/turn_sections.h"
#include "world/troops.h"

namespace kv {

// ---------------------------------------------------------------- small helpers

std::int16_t clamp16(long long v) { return static_cast<std::int16_t>(std::clamp<long long>(v, -32768, 32767)); }
// Values outside the range saturate instead of wrapping: 300 becomes 255 and -5 becomes 0.
std::uint8_t clamp8(long long v) { return static_cast<std::uint8_t>(std::clamp<long long>(v, 0, 255)); }
std::int8_t clamp_s8(long long v) { return static_cast<std::int8_t>(std::clamp<long long>(v, -128, 127)); }

// An entry beyond the capacity of the object kind, or beyond the slots of the list itself, is
// dropped without a report to the caller.
void PossessionBuffer::add(std::int16_t item, std::int32_t amount) {
    if (count_ >= capacity_ || count_ >= kPossessionSlots) return;
    list_[static_cast<std::size_t>(count_)] = PossessionEntry{item, amount};
    ++count_;
}

// Stores the token indices of the whole numbers, not their values, so that w and w_at can answer
// from the same table.
LineReading::LineReading(ReportReader& r) : r_(r), t_(r.tokens()) {
    std::size_t n = 0;
    for (int i = 0; i < t_.count(); ++i)
        if (t_.is_integer(i)) ints_storage_[n++] = i;
    ints_ = std::span<int>(ints_storage_.data(), n);
}

// A missing number and a printed 0 both give 0 here; w_at tells them apart, since it gives -1 for
// the missing one.
std::int32_t LineReading::w(int n) const { return n >= 1 && n <= ints() ? t_.int_value(ints_[static_cast<std::size_t>(n - 1)]) : 0; }
int LineReading::w_at(int n) const { return n >= 1 && n <= ints() ? ints_[static_cast<std::size_t>(n - 1)] : -1; }

std::int32_t LineReading::value(int i) const {
    if (t_.is_integer(i)) return t_.int_value(i);
    // The clamp keeps the rounded value inside 32 bits before the cast.
    if (t_.is_decimal(i)) return static_cast<std::int32_t>(std::clamp(std::lround(t_.decimal_value(i)), -2147483647L, 2147483647L));
    const std::string_view s = t_.text(i);
    std::size_t k = 0;
    if (k < s.size() && (s[k] == '#' || s[k] == '(' || s[k] == '<')) ++k;
    long long v = 0;
    bool any = false;
    // The bound on v stops the loop after at most nine significant digits, so the result fits 32
    // bits: "1234567890," gives 123456789, and "#9." gives 9.
    while (k < s.size() && s[k] >= '0' && s[k] <= '9' && v < 100000000) {
        v = v * 10 + (s[k] - '0');
        ++k;
        any = true;
    }
    return any ? static_cast<std::int32_t>(v) : 0;
}

// When "ID#" is the last token there is no number after it, and the first whole number of the line
// is used instead.
std::int32_t LineReading::id_after_marker() const {
    const int at = index_of("ID#");
    if (at >= 0 && at + 1 < t_.count()) return value(at + 1);
    return w(1);
}

int LineReading::index_of(std::string_view word, int from) const {
    for (int i = std::max(from, 0); i < t_.count(); ++i)
        if (t_.text(i) == word) return i;
    return -1;
}

// A count of 0 must not reach join_tokens, because join_rest passes 0 there to mean the rest of
// the line.
std::string LineReading::join_n(int start, int n) {
    if (n <= 0 || start < 0) return {};
    return std::string(t_.join_tokens(start, 0, n));
}

std::string LineReading::join_rest(int start) {
    if (start < 0 || start >= t_.count()) return {};
    return std::string(t_.join_tokens(start, 0, 0));
}

// When the stop word stands at start itself, the count is 0 and the text is empty; when it is
// absent, the text runs to the end of the line.
std::string LineReading::join_until(int start, std::string_view stop) {
    const int at = index_of(stop, start);
    return at < 0 ? join_rest(start) : join_n(start, at - start);
}

std::string LineReading::raw() const {
    std::string_view s = r_.line_copy();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

// ---------------------------------------------------------------- TurnParse

TurnParse::TurnParse(ImportContext& c) : ctx(c) {}

// The reader gets the addresses of members of this object, so the object has to outlive the
// reading.
void TurnParse::plug_into(ReportReader& reader) {
    reader.set_section_parser(6, &own);
    reader.set_section_parser(11, &forces);
    reader.set_section_parser(16, &guilds);
    reader.set_section_parser(21, &markets);
    reader.set_section_parser(56, &survey);
    reader.set_section_parser(71, &provinces);
}

void TurnParse::release_working_records() {
    own.release();
    discard(force);
    discard(character);
    discard(owner);
    discard(guild);
    discard(province);
    force_open = owner_pending = false;
    force_id = character_id = guild_id = 0;
}

// The record is overwritten without freeing its texts, because the update has taken them over;
// discard is the way for a record that was not handed over. The caller resets the known parts
// itself, as complete_force and flush_guild do.
void TurnParse::hand_over(ReportReader& r, std::int16_t id, ForceRecord& rec, const KnownParts& parts) {
    rec.datestamp = static_cast<std::int32_t>(r.report_date());
    ctx.update.update_object(id, rec, parts);
    rec = new_force();
}

void TurnParse::hand_over(ReportReader& r, std::int16_t id, CharacterRecord& rec) {
    rec.datestamp = static_cast<std::int32_t>(r.report_date());
    ctx.update.update_object(id, rec);
    rec = new_character();
}

void TurnParse::hand_over(ReportReader& r, std::int16_t id, GuildRecord& rec, const KnownParts& parts) {
    rec.datestamp = static_cast<std::int32_t>(r.report_date());
    ctx.update.update_object(id, rec, parts);
    rec = new_guild();
}

void TurnParse::hand_over(ReportReader& r, std::int16_t id, MarketRecord& rec, const KnownParts& parts) {
    rec.datestamp = static_cast<std::int32_t>(r.report_date());
    ctx.update.update_object(id, rec, parts);
    rec = new_marketplace();
}

// Provinces are identified by their coordinates instead of an ID. Unlike the other hand-overs,
// this one also clears the known parts, which belong to the shared province.
void TurnParse::hand_over_province(ReportReader& r, int x, int y) {
    province.datestamp = static_cast<std::int32_t>(r.report_date());
    ctx.update.update_province(x, y, province, province_parts);
    province = blank_province();
    province_parts = {};
}

// Packs the entries that have a positive item and a positive amount to the front of a blank list:
// (12,5), (0,3), (7,2) is written as (12,5), (7,2). The old handle goes along to be replaced, so
// the caller must keep the returned one in its record.
TextHandle TurnParse::store_possessions(PossessionBuffer& b, TextHandle field) {
    PossessionList kept{};
    int n = 0;
    for (int k = 0; k < b.count(); ++k) {
        const PossessionEntry e = b.list()[static_cast<std::size_t>(k)];
        if (e.item > 0 && e.amount > 0) kept[static_cast<std::size_t>(n++)] = e;
    }
    return write_possessions(ctx.world.text(), kept, field);
}

void TurnParse::reload_possessions(PossessionBuffer& b, TextHandle field) {
    b.clear();
    PossessionList stored{};
    read_possessions(ctx.world.text(), field, stored);
    for (const PossessionEntry& e : stored) {
        if (slot_is_empty(e)) continue;
        const std::int16_t item = e.item;
        const std::int32_t amount = e.amount;
        b.add(item, amount);
    }
}

// Reads one entry and also teaches the symbol table the item's name. With reload, the buffer is
// first refilled from the stored list, so the new entry is added to what the record already holds.
void TurnParse::possession_entry(LineReading& line, PossessionBuffer& b, bool reload, TextHandle field) {
    if (line.count() < 4) return;
    if (reload) reload_possessions(b, field);
    const std::int32_t amount = line.w(1);
    const std::int32_t item = line.w(2);
    if (item < 3000 && item >= 1) {
        const int at = line.w_at(2);
        // The name starts after the item number and leaves out the last two tokens. With 6 tokens
        // and the item number at index 1, the count is 6 - 1 - 3 = 2, which takes tokens 2 and 3.
        ctx.symbols.set_item_name(item, line.join_n(at + 1, line.count() - at - 3));
    }
    if (item >= 1 && item <= 32767 && amount > 0) b.add(static_cast<std::int16_t>(item), amount);
}

int TurnParse::captured_arms(DescriptionCapture& c, int position) {
    const ArmsDescription arms = ArmsDescription::from_capture(c);
    // The reset has to follow the copy into arms, and it comes before the empty check so that the
    // next description starts clean on both paths.
    c.reset();
    if (arms.empty()) return -1;
    return ctx.heraldry.heraldry_for(position, arms);
}

std::int8_t TurnParse::learned_sex(std::string_view word) const {
    const std::optional<LearnedSymbol> s = ctx.dst.dst_lookup(word);
    // A sex word is accepted when its learned symbol has the kind Terrain and the value 0 or 1; a
    // word with another kind or value gives -1.
    if (s && s->kind == static_cast<std::uint8_t>(SymbolKind::Terrain) && (s->value == 0 || s->value == 1))
        return static_cast<std::int8_t>(s->value);
    return -1;
}

// Matches one of the two first and looks for the status in the words the race left over. With n =
// 3 and a one-word race at the end, the status is sought in the first two words. The current
// values of c are the starting point, so what is not recognised can stay as it was.
void TurnParse::race_and_status(ReportReader& reader, LineReading& line, int start, int n, bool race_from_end,
                                CharacterRecord& c) {
    if (n <= 0) return;
    std::int16_t race = c.race, status = c.status;
    TokenLine& t = line.tokens();
    int used_race = 0, used_status = 0;
    if (race_from_end) {
        used_race = ctx.symbols.identify_words(t, true, start, n, race, true, WordCategory::Race);
        if (n - used_race > 0)
            used_status = ctx.symbols.identify_words(t, false, start, n - used_race, status, true, WordCategory::Status);
    } else {
        used_race = ctx.symbols.identify_words(t, false, start, n, race, true, WordCategory::Race);
        if (n - used_race > 0)
            used_status = ctx.symbols.identify_words(t, false, start + used_race, n - used_race, status, true,
                                                     WordCategory::Status);
    }
    // A race that uses up the whole range is accepted without a status; words left over with no
    // status found are logged.
    if (used_race == 0 || (used_status == 0 && used_race < n)) reader.log_unparsed();
    // When the two matches do not cover the range exactly, split_race_status gets the whole range
    // to divide.
    if (used_race + used_status != n) ctx.symbols.split_race_status(t, start, n, race, status, nullptr);
    c.race = race;
    c.status = status;
}

// An ID of 0 means that no character is being built. After a hand-over the record is already
// blank, so the discard then has nothing to free.
void TurnParse::flush_character(ReportReader& reader) {
    if (character_id > 0) hand_over(reader, character_id, character);
    discard(character);
    character_id = 0;
}

void TurnParse::flush_guild(ReportReader& reader) {
    if (guild_id > 0) hand_over(reader, guild_id, guild, guild_parts);
    discard(guild);
    guild_parts = {};
    guild_id = 0;
}

// The owner is stored under force.owner, so this must run while the force record is still filled,
// before the force is handed over.
void TurnParse::flush_owner(ReportReader& reader) {
    if (owner_pending && force.owner > 0) hand_over(reader, force.owner, owner);
    discard(owner);
    owner_pending = false;
}

namespace {

void free_handle(TextStore& texts, TextHandle h) {
    if (h != kNoText) texts.free_text(h);
}

// The name, possessions and comments handles the named records share.
template <class R>
void free_named(TextStore& texts, R& r) {
    free_handle(texts, r.name);
    free_handle(texts, r.possessions);
    free_handle(texts, r.comments[0]);
    free_handle(texts, r.comments[1]);
}

}  // namespace

// The force has a troops handle besides those that free_named covers, so it frees its texts one by
// one. Blanking the record afterwards keeps a handle from being freed twice.
void TurnParse::discard(ForceRecord& r) {
    TextStore& t = ctx.world.text();
    free_handle(t, r.name);
    free_handle(t, r.troops);
    free_handle(t, r.possessions);
    free_handle(t, r.comments[0]);
    free_handle(t, r.comments[1]);
    r = new_force();
}

void TurnParse::discard(CharacterRecord& r) {
    free_named(ctx.world.text(), r);
    r = new_character();
}

void TurnParse::discard(GuildRecord& r) {
    free_named(ctx.world.text(), r);
    r = new_guild();
}

void TurnParse::discard(MarketRecord& r) {
    free_named(ctx.world.text(), r);
    r = new_marketplace();
}

void TurnParse::discard(ProvinceRecord& r) {
    TextStore& t = ctx.world.text();
    free_handle(t, r.comments[0]);
    free_handle(t, r.comments[1]);
    r = blank_province();
}

// The previous character is stored first, since a new line ends it. If the ID is out of range,
// character_id stays 0 and a later flush stores nothing.
void TurnParse::character_line(ReportReader& reader, LineReading& line, std::int16_t inside, std::uint16_t kind) {
    flush_character(reader);
    const std::int32_t id = line.id_after_marker();
    if (id < 1 || id > 32767) {
        reader.log_unparsed();
        return;
    }
    character_id = static_cast<std::int16_t>(id);
    const int id_at = line.index_of("ID#");
    // Token 0 is the line's mark, so the name runs from token 1 to just before "ID#", or before
    // the first whole number if there is no marker. In "* Sir Bold ID# 12" the marker is at index
    // 3, and 3 - 1 = 2 tokens are joined.
    const std::string name = line.join_n(1, (id_at < 0 ? line.w_at(1) : id_at) - 1);
    if (!name.empty()) character.name = ctx.world.text().store_text(name);
    character.inside = inside;
    character.char_flags = kind;
    // The description follows the second word that ends with ">".
    int second = -1, seen = 0;
    for (int i = 0; i < line.count(); ++i) {
        const std::string_view w = line.tokens().text(i);
        if (!w.empty() && w.back() == '>' && ++seen == 2) {
            second = i;
            break;
        }
    }
    if (second < 0) return;
    const int from = second + 1;
    int sex_at = -1;
    for (int i = from; i < line.count(); ++i) {
        const std::string_view w = line.tokens().text(i);
        if (w == "Male" || w == "Female") {
            sex_at = i;
            break;
        }
    }
    // Without a sex word the description runs to the end of the line and the sex keeps its blank
    // value.
    const int end = sex_at < 0 ? line.count() : sex_at;
    if (sex_at >= 0) character.sex = learned_sex(line.tokens().text(sex_at));
    race_and_status(reader, line, from, end - from, true, character);
}

// An amount of 0 marks a free slot, which is why amounts of 0 or less are refused. The type is
// stored as the distance from item 417, so item 424 becomes 7. Once four slots are taken, further
// resources are dropped.
void TurnParse::add_special(int item, std::int32_t amount) {
    if (amount <= 0) return;
    for (int k = 0; k < 4; ++k) {
        if (province.special_amount[k] != 0) continue;
        province.special_amount[k] = clamp8(amount);
        province.special_type[k] = clamp8(item - 417);
        return;
    }
}

// Fertility is kept in hundredths, so 1.25 is stored as 125. The next two whole numbers are the
// cleared and lumber values; one that is missing leaves its field unchanged.
void TurnParse::fertility_line(LineReading& line) {
    TokenLine& t = line.tokens();
    const int f = t.find_first_literal();
    if (f <= 0 || !t.is_decimal(f)) return;
    province.fertility = clamp16(std::lround(static_cast<double>(t.decimal_value(f)) * 100.0));
    int k = 0;
    for (int i = f + 1; i < line.count() && k < 2; ++i) {
        if (!t.is_integer(i)) continue;
        const std::int16_t v = clamp16(t.int_value(i));
        if (k++ == 0)
            province.cleared = v;
        else
            province.lumber = v;
    }
}

void TurnParse::resource_line(LineReading& line, int phrase) {
    // The special resources each line names, in its order.
    static constexpr int kFirstItem[] = {424, 427, 418, 421};
    if (phrase == 92) {
        province.stone = clamp16(line.w(1));
        province.iron = clamp16(line.w(2));
        add_special(417, line.w(3));
        return;
    }
    if (phrase < 93 || phrase > 96) return;
    // Phrases 93 to 96 name three consecutive items apiece: 93 covers 424 to 426, and 95 covers
    // 418 to 420. A number missing from the line reads as 0 and add_special skips it.
    const int first = kFirstItem[phrase - 93];
    for (int k = 0; k < 3; ++k) add_special(first + k, line.w(k + 1));
}

// Records still being built are freed here, not stored, so the previous force must be completed
// first. The possession buffer, unit count and modes are reset too, or they would carry over into
// the new force.
void TurnParse::open_force(ReportReader&, std::int16_t id) {
    force_open = true;
    force_id = id;
    discard(force);
    force_parts = {};
    discard(character);
    discard(owner);
    owner_pending = false;
    character_id = 0;
    discard(guild);
    guild_parts = {};
    guild_id = 0;
    discard(province);
    province_parts = {};
    troops = new_troop_block();
    units = 0;
    force_possessions.clear();
    population_race = 0;
    guild_mode = false;
    character_mode = false;
    capture.reset();
}

// Does nothing without an open force, so a second call cannot store the force again. The order
// matters: the province needs force.x and force.y, and the owner needs force.owner, which are gone
// once the force is handed over and blanked.
void TurnParse::complete_force(ReportReader& reader) {
    if (!force_open) return;
    force.possessions = store_possessions(force_possessions, force.possessions);
    if (units > 0) {
        // A report tells each unit's count, kind and ratings; its gear,
        // values, levels and leader stay as the master knows them.
        if (const ForceRecord* stored = ctx.world.trees().find<ForceRecord>(force_id)) {
            if (const std::optional<TroopBlock> old = stored_troop_block(ctx.world.text(), stored->troops)) {
                // Units are paired by slot, so the unit in slot 2 takes the gear and leader of the
                // stored slot 2. With no stored force or troop block, the units stay as they were
                // read.
                for (int k = 0; k < kTroopUnits; ++k) {
                    TroopUnit u = troops.units[k];
                    const TroopUnit o = old->units[k];
                    u.unit_leader = o.unit_leader;
                    std::memcpy(u.unit_gear, o.unit_gear, sizeof u.unit_gear);
                    std::memcpy(u.unit_values, o.unit_values, sizeof u.unit_values);
                    std::memcpy(u.unit_levels, o.unit_levels, sizeof u.unit_levels);
                    troops.units[k] = u;
                }
            }
        }
        force.troops = store_troop_block(ctx.world.text(), force.troops, troops);
    }
    if (ctx.world.in_map(force.x, force.y)) hand_over_province(reader, force.x, force.y);
    // Off the map the province was not handed over, and this frees its comments; otherwise the
    // record is already blank.
    discard(province);
    province_parts = {};
    flush_owner(reader);
    hand_over(reader, force_id, force, force_parts);
    force_parts = {};
    flush_character(reader);
    flush_guild(reader);
    force_open = false;
    force_id = 0;
    units = 0;
    guild_mode = character_mode = false;
}

}  // namespace kv
