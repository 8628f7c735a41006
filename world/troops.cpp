#include "world/troops.h"

#include <cstring>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "world/blob.h"

namespace kv {

namespace {

// Widths of the text parts of the two unit lines (unit number included).
constexpr std::size_t kLine1TextWidth = 54;
constexpr std::size_t kLine2TextWidth = 30;

// Brings the text to an exact width, so the number columns appended after it start at the same
// place on each line.
void pad_or_cut(std::string& s, std::size_t width) { s.resize(width, ' '); }

std::string number_prefix(int number) { return std::to_string(number) + " "; }

// " %<w>d", or w + 1 blanks for a zero in the compact form.
void append_value(std::string& s, int v, int width, bool compact) {
    if (compact && v == 0) {
        s.append(static_cast<std::size_t>(width) + 1, ' ');
        return;
    }
    // The width is a minimum: a value with more digits is printed whole and pushes the later
    // columns right.
    s += format_checked(width == 3 ? " %3d" : " %2d", {v});
}

// Item totals in the order of the tally rule: an entry whose total grows
// moves in front of every entry whose total is not larger, so the list
// stays ordered by total and, among equal totals, the most recently
// increased comes first. At most `limit` items are kept.
class Tally {
public:
    explicit Tally(std::size_t limit) : limit_(limit) {}
    void add(std::int16_t item, int count) {
        if (item == 0 || count <= 0) return;
        std::size_t i = 0;
        while (i < entries_.size() && entries_[i].item != item) ++i;
        if (i == entries_.size()) {
            // Once the list is full a new item is dropped whatever its count, while items already
            // listed can still grow.
            if (entries_.size() >= limit_) return;
            entries_.push_back({item, 0});
        }
        entries_[i].total += count;
        // The <= puts the latest increase first among equals: with totals 10 and 5, adding 5 to
        // the second makes 10 and 10, and it moves to the front.
        while (i > 0 && entries_[i - 1].total <= entries_[i].total) {
            std::swap(entries_[i - 1], entries_[i]);
            --i;
        }
    }
    // Gives 0, the "no item" value, when fewer than k + 1 items were counted.
    std::int16_t top(std::size_t k) const { return k < entries_.size() ? entries_[k].item : 0; }

private:
    struct Entry {
        std::int16_t item;
        long long total;
    };
    std::size_t limit_;
    std::vector<Entry> entries_;
};

// strchr also finds the terminating zero of its string, so '\0' has to be excluded separately. Y
// counts as a vowel.
bool is_vowel(char c) { return std::strchr("aeiouyAEIOUY", c) != nullptr && c != '\0'; }

}  // namespace

bool every_unit_empty(const TroopBlock& b) {
    for (const TroopUnit& u : b.units)
        if (!unit_is_empty(u)) return false;
    return true;
}

std::optional<TroopBlock> stored_troop_block(TextStore& text, TextHandle handle) {
    const std::span<const std::uint8_t> bytes = block_bytes(text, handle);
    // The size must match before the memcpy, which always reads a whole TroopBlock.
    if (bytes.size() != kTroopBlockSize) return std::nullopt;
    TroopBlock b;
    std::memcpy(&b, bytes.data(), sizeof b);
    return b;
}

TroopBlock load_troop_block(TextStore& text, TextHandle handle) {
    return stored_troop_block(text, handle).value_or(new_troop_block());
}

TextHandle store_troop_block(TextStore& text, TextHandle old_handle, const TroopBlock& block) {
    // The old handle is given up on both paths, so the caller must overwrite it with the result,
    // even when that is kNoText.
    release_block(text, old_handle);
    static constexpr TroopBlock kNew = new_troop_block();
    // Only the bytes in front of `units` are compared. Values left over in units without soldiers
    // therefore don't cause a block to be stored.
    if (every_unit_empty(block) && std::memcmp(&block, &kNew, offsetof(TroopBlock, units)) == 0)
        return kNoText;
    return text.store_block(&block, kTroopBlockSize);
}

int troop_total(const TroopBlock& block) {
    int total = 0;
    for (const TroopUnit& u : block.units)
        if (!unit_is_empty(u)) total += u.unit_count;
    return total;
}

SoldierFigures troop_summary(const TroopBlock& block) {
    SoldierFigures f;
    f.from_units = true;
    f.footmen = troop_total(block);
    // Eight units give at most 8 different first kinds and 16 second and third kinds, so neither
    // tally reaches its limit.
    Tally races(8);
    Tally others(16);
    for (const TroopUnit& u : block.units) {
        if (unit_is_empty(u)) continue;
        races.add(u.unit_kind[0], u.unit_count);
        // A kind that stands in both places of one unit is counted twice: 20 soldiers add 40 to
        // its total.
        others.add(u.unit_kind[1], u.unit_count);
        others.add(u.unit_kind[2], u.unit_count);
    }
    for (std::size_t k = 0; k < 2; ++k) {
        f.race[k] = races.top(k);
        f.status[k] = others.top(k);
    }
    return f;
}

SoldierFigures force_soldiers(TextStore& text, const ForceRecord& force) {
    // A stored block wins even when all its units are empty; the figures are then zero and the
    // record's own fields are not consulted.
    if (std::optional<TroopBlock> b = stored_troop_block(text, force.troops)) return troop_summary(*b);
    SoldierFigures f;
    f.mounted = force.mounted;
    f.bowmen = force.bowmen;
    f.footmen = force.footmen;
    for (int k = 0; k < 2; ++k) {
        f.race[k] = force.soldier_race[k];
        f.status[k] = force.special_status[k];
    }
    return f;
}

std::string unit_item_name(const ItemList& items, std::int16_t item) {
    const char* name = items.item_name(item);
    if (*name) return name;
    return "#" + std::to_string(item);
}

std::string troop_grade_name(const StringTable& strings, int grade) {
    if (grade >= 0 && grade < kTroopGrades) return strings.get_string(sid::kTroopGradeFirst + grade);
    return std::to_string(grade);
}

std::string unit_line_1(int number, const TroopUnit& unit, bool compact, const ItemList& items) {
    std::string s = number_prefix(number);
    if (unit_is_empty(unit)) return s;
    s += format_checked("%3d", {static_cast<int>(unit.unit_count)});
    for (int k = 0; k < 3; ++k) {
        const std::int16_t kind = unit.unit_kind[k];
        if (kind != 0) s += " " + unit_item_name(items, kind);
    }
    // The width includes the number prefix, and long kind names are cut here so that the ratings
    // and the leader keep their columns: 54 + 4 * 4 = 70 characters while each value fits three
    // places.
    pad_or_cut(s, kLine1TextWidth);
    for (int k = 0; k < 3; ++k) append_value(s, unit.unit_rating[k], 3, compact);
    append_value(s, unit.unit_leader, 3, compact);
    return s;
}

std::string unit_line_2(int number, const TroopUnit& unit, bool compact, const ItemList& items,
                        const StringTable& strings, Reporter* rep) {
    std::string s = number_prefix(number);
    if (unit_is_empty(unit)) return s;
    bool written = false;
    // Appends one piece of gear and skips item 0. The separator is written only after an earlier
    // piece, so a unit without a weapon starts directly with its sidearm, not with " & ".
    auto part = [&](std::int16_t item, std::string_view sep, std::string text) {
        if (item == 0) return;
        if (written) s += sep;
        s += text;
        written = true;
    };
    const std::int16_t weapon = unit.unit_gear[0];
    const std::int16_t shield = unit.unit_gear[1];
    const std::int16_t sidearm = unit.unit_gear[2];
    const std::int16_t armour = unit.unit_gear[3];
    if (!compact) {
        // The printed order differs from the stored one: the sidearm (index 2) comes before the
        // shield (index 1).
        part(weapon, "", unit_item_name(items, weapon));
        part(sidearm, " & ", unit_item_name(items, sidearm));
        part(shield, ", ", unit_item_name(items, shield));
        part(armour, ", ", unit_item_name(items, armour));
        return s;
    }
    part(weapon, "", Abbrev(unit_item_name(items, weapon), rep));
    part(sidearm, " & ", Abbrev(unit_item_name(items, sidearm), rep));
    // The compact form shows only that a shield or armour is present, with a fixed text in place
    // of the item's name.
    part(shield, ", ", strings.get_string(sid::kCompactShield));
    part(armour, ", ", strings.get_string(sid::kCompactArmour));
    pad_or_cut(s, kLine2TextWidth);
    for (int k = 0; k < 6; ++k) append_value(s, unit.unit_values[k], 3, true);
    s += ' ';
    for (int k = 0; k < 5; ++k) append_value(s, unit.unit_levels[k], 2, true);
    return s;
}

namespace {

// Lists all first lines, then all second lines, each group under its heading. Units keep their
// slot number, so with slot 2 empty the lines run 1, 3. Headings are written even when no unit
// follows, which is why both callers test for empty units first.
std::vector<TaggedLine> table_of(std::span<const TroopUnit> units, const ItemList& items,
                                 const StringTable& strings) {
    std::vector<TaggedLine> out;
    out.push_back({kUnitHeadingTag, std::string("  ") + strings.get_string(sid::kUnitHeadingLine1)});
    for (std::size_t i = 0; i < units.size(); ++i)
        if (!unit_is_empty(units[i]))
            out.push_back({kUnitLine1Tag, "   " + unit_line_1(static_cast<int>(i) + 1, units[i], false, items)});
    out.push_back({kUnitHeadingTag, std::string("  ") + strings.get_string(sid::kUnitHeadingLine2)});
    for (std::size_t i = 0; i < units.size(); ++i)
        if (!unit_is_empty(units[i]))
            out.push_back(
                {kUnitLine2Tag, "   " + unit_line_2(static_cast<int>(i) + 1, units[i], false, items, strings)});
    return out;
}

}  // namespace

std::vector<TaggedLine> unit_table(TextStore& text, const ForceRecord& force, const ItemList& items,
                                   const StringTable& strings) {
    const std::optional<TroopBlock> b = stored_troop_block(text, force.troops);
    if (!b || every_unit_empty(*b)) return {};
    return table_of(b->units, items, strings);
}

std::vector<TaggedLine> unit_table(const TroopUnit& guards, const ItemList& items,
                                   const StringTable& strings) {
    if (unit_is_empty(guards)) return {};
    // Treats the single unit as a list of one, so it is numbered 1.
    return table_of(std::span<const TroopUnit>(&guards, 1), items, strings);
}

// Shortens word by word, choosing each form by what `used` has already taken of the budget. In
// "Giant Spider", "Giant" has 3 letters to keep and becomes "Gnt", using 4 with its blank;
// "Spider" then fits whole, as 6 + 4 = 10. The budget only steers the choice and doesn't cap the
// length.
std::string Abbrev(std::string_view name, Reporter* rep) {
    constexpr std::size_t kBudget = 10;
    constexpr std::size_t kLimit = 50;
    std::string out;
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < name.size() && name[at] == ' ') ++at;
    while (at < name.size()) {
        std::size_t end = name.find(' ', at);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view word = name.substr(at, end - at);
        std::size_t next = end;
        while (next < name.size() && name[next] == ' ') ++next;
        const bool last = next >= name.size();

        // k is the word's length without vowels; the first letter counts even if it is a vowel.
        std::size_t k = 1;
        for (std::size_t i = 1; i < word.size(); ++i)
            if (!is_vowel(word[i])) ++k;
        const std::size_t w = word.size();

        if (last && w + used <= kBudget) {
            out += word;
            out += ' ';
            break;
        }
        std::string form(1, word[0]);
        // All consonants stay if there are fewer than four, or if this is the last word and they
        // fit the budget: "Crossbowmen" has 11 letters but k = 8, giving "Crssbwmn".
        if (k < 4 || (last && k + used <= kBudget)) {
            for (std::size_t i = 1; i < w; ++i)
                if (!is_vowel(word[i])) form += word[i];
        } else {
            // Otherwise at most three letters remain, ending early at a vowel once two are held:
            // "Leather" gives "Lth", "Crossbow" gives "Cr".
            for (std::size_t i = 1; i < w && form.size() < 3; ++i) {
                if (!is_vowel(word[i])) {
                    form += word[i];
                } else if (form.size() >= 2) {
                    break;
                }
            }
        }
        out += form;
        out += ' ';
        used += form.size() + 1;
        at = next;
    }
    // Each word added a trailing blank; a name that is empty or all blanks added nothing, so there
    // is nothing to remove.
    if (!out.empty()) out.pop_back();
    if (out.size() >= kLimit) {
        if (rep) rep->warning("Abbrev - buffer overflow");
        out.resize(kLimit - 1);
    }
    return out;
}

}  // namespace kv
