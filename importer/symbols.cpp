#include "importer/symbols.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "foundation/format.h"
#include "foundation/string_ids.h"

namespace kv {

namespace {

constexpr std::uint32_t kSwapCost = 10;
constexpr std::uint32_t kLetterCost = 30;
constexpr std::uint32_t kWordCost = 150;
constexpr std::uint32_t kMaxCost = 65535;
// How much of a text left over after the other ended is looked at.
constexpr std::size_t kRestExamined = 100;
// The string numbers best_string_match may look at.
constexpr int kFirstString = 1;
constexpr int kLastString = 599;
constexpr int kGuildTypeCount = 12;
constexpr std::size_t kItemNameLimit = 35;
constexpr std::size_t kTerrainNameLimit = 24;
constexpr int kAskMax = 9999;
// Item numbers of deities, which a guild type may name instead.
constexpr int kTempleType = 10;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t skip_spaces(std::string_view s, std::size_t i) {
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

std::size_t word_end(std::string_view s, std::size_t i) {
    while (i < s.size() && s[i] != ' ') ++i;
    return i;
}

// The cost so far. It only grows, so a caller that only needs to know
// whether the whole cost stays below a cap may stop once it is reached.
class Cost {
public:
    explicit Cost(std::uint32_t cap) : cap_(cap) {}
    // True once the cost has reached the cap.
    bool add(std::uint64_t c) {
        v_ = std::min<std::uint64_t>(v_ + c, kMaxCost);
        return v_ >= cap_;
    }
    std::uint16_t value() const { return static_cast<std::uint16_t>(v_); }

private:
    std::uint64_t v_ = 0;
    std::uint32_t cap_;
};

// The words of s from i on, left over after the other text ended; true
// once the cost has reached its cap.
bool add_leftover(Cost& cost, std::string_view s, std::size_t i) {
    const std::size_t end = std::min(s.size(), i + kRestExamined);
    bool first = true;
    for (i = skip_spaces(s, i); i < end; i = skip_spaces(s, word_end(s, i))) {
        const std::size_t e = std::min(word_end(s, i), end);
        if (cost.add(first ? std::min<std::uint64_t>(kWordCost, kLetterCost * (e - i)) : kWordCost)) return true;
        first = false;
    }
    return false;
}

// The first word start of s after the word starting at `word` whose first
// two letters (one, for a one-letter word) are those of `other`; `passed`
// counts the words stepped over, the current one included.
bool find_ahead(std::string_view s, std::size_t word, std::string_view other, std::size_t& at, unsigned& passed) {
    const char p0 = lower(other[0]);
    const char p1 = other.size() > 1 ? lower(other[1]) : 0;
    passed = 1;
    for (std::size_t i = skip_spaces(s, word_end(s, word)); i < s.size(); i = skip_spaces(s, word_end(s, i))) {
        const std::size_t e = word_end(s, i);
        const bool second = p1 == 0 ? e == i + 1 : (i + 1 < e && lower(s[i + 1]) == p1);
        if (lower(s[i]) == p0 && second) {
            at = i;
            return true;
        }
        ++passed;
    }
    return false;
}

std::string cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

// word_distance(a, b) when that is below `cap`; otherwise a value of at
// least `cap`, found as soon as the cost so far reaches it.
std::uint16_t distance_below(std::string_view a, std::string_view b, std::uint32_t cap) {
    if (a.empty() || b.empty()) return 0;
    Cost cost(cap);
    std::size_t i = skip_spaces(a, 0);
    std::size_t j = skip_spaces(b, 0);
    while (i < a.size() && j < b.size()) {
        const std::size_t wa = i, wb = j;
        const std::size_t ea = word_end(a, i), eb = word_end(b, j);
        bool jumped = false;
        bool gave_up = false;
        while (i < ea && j < eb) {
            const char ca = lower(a[i]), cb = lower(b[j]);
            // The next letters of both words; 0 past a word's end.
            const char xa = i + 1 < ea ? lower(a[i + 1]) : 0;
            const char xb = j + 1 < eb ? lower(b[j + 1]) : 0;
            if (ca == cb) {
                ++i;
                ++j;
            } else if (xa != 0 && xb != 0 && xa == cb && xb == ca) {  // two letters swapped
                i += 2;
                j += 2;
                if (cost.add(kSwapCost)) return cost.value();
            } else if (xb != 0 && xb == ca) {  // a letter more in b
                ++j;
                if (cost.add(kLetterCost)) return cost.value();
            } else if (xa != 0 && xa == cb) {  // a letter more in a
                ++i;
                if (cost.add(kLetterCost)) return cost.value();
            } else if (xa == xb) {  // one letter changed (the last one, when both are 0)
                i += xa != 0 ? 2 : 1;
                j += xb != 0 ? 2 : 1;
                if (cost.add(kLetterCost)) return cost.value();
            } else {
                // The words disagree: perhaps one text has words the other
                // lacks.
                std::size_t at = 0;
                unsigned passed = 0;
                const std::string_view word_a = a.substr(wa, ea - wa), word_b = b.substr(wb, eb - wb);
                if (find_ahead(a, wa, word_b, at, passed)) {
                    if (cost.add(std::uint64_t{kWordCost} * passed)) return cost.value();
                    i = at;
                    j = wb;
                    jumped = true;
                } else if (find_ahead(b, wb, word_a, at, passed)) {
                    if (cost.add(std::uint64_t{kWordCost} * passed)) return cost.value();
                    j = at;
                    i = wa;
                    jumped = true;
                } else {
                    if (cost.add(std::min<std::uint64_t>(kWordCost, kLetterCost * ((ea - i) + (eb - j)) / 2)))
                        return cost.value();
                    gave_up = true;
                }
                break;
            }
        }
        if (jumped) continue;
        // Letters left in one word after the other ended.
        if (!gave_up && (i < ea || j < eb) &&
            cost.add(std::min<std::uint64_t>(kWordCost, kLetterCost * ((ea - std::min(i, ea)) + (eb - std::min(j, eb))))))
            return cost.value();
        i = skip_spaces(a, ea);
        j = skip_spaces(b, eb);
    }
    if (!add_leftover(cost, a, i)) add_leftover(cost, b, j);
    return cost.value();
}

// The bit of each byte in TextShape::kinds: letters (either case) and
// digits their own, the other bytes sharing the bits left; none for a
// space, which is no character of a word.
constexpr std::array<std::uint64_t, 256> kKindBits = [] {
    std::array<std::uint64_t, 256> bits{};
    for (int c = 0; c < 256; ++c) bits[static_cast<std::size_t>(c)] = std::uint64_t{1} << (36 + c % 28);
    for (int c = 0; c < 26; ++c) {
        bits[static_cast<std::size_t>('a' + c)] = std::uint64_t{1} << c;
        bits[static_cast<std::size_t>('A' + c)] = std::uint64_t{1} << c;
    }
    for (int c = 0; c < 10; ++c) bits[static_cast<std::size_t>('0' + c)] = std::uint64_t{1} << (26 + c);
    bits[static_cast<std::size_t>(' ')] = 0;
    return bits;
}();

// 1 for a space.
constexpr std::array<std::uint8_t, 256> kSpace = [] {
    std::array<std::uint8_t, 256> t{};
    t[static_cast<std::size_t>(' ')] = 1;
    return t;
}();

}  // namespace

std::uint16_t word_distance(std::string_view a, std::string_view b) { return distance_below(a, b, kMaxCost + 1); }

TextShape text_shape(std::string_view s) {
    TextShape shape;
    std::uint32_t spaces = 0;
    for (const char c : s) {
        shape.kinds |= kKindBits[static_cast<std::uint8_t>(c)];
        spaces += kSpace[static_cast<std::uint8_t>(c)];
    }
    shape.letters = static_cast<std::uint32_t>(s.size()) - spaces;
    return shape;
}

// Let H be the sum, over every character (letter case aside), of how much
// the two texts' counts of it differ. Each step of word_distance takes
// characters from both texts (passing over a word gives some back), and
// costs at least 15 for each character by which the counts it takes
// differ, or 150: a swap takes the same two characters from each text
// (cost 10), a changed letter one unlike character from each (30), a
// letter more one character (30); giving up on two words costs 15 a
// character, letters left in a word 30 each, a word passed over or left
// over 150, the first one left over 30 a letter. Those differences add up
// to at least H, so, with no word past the examined rest, the whole cost
// is at least min(150, 15 H). H is at least the difference in length, at
// least the number of kinds that only one text has, and has the parity
// of the two lengths' sum.
std::uint32_t distance_floor(const TextShape& a, const TextShape& b) {
    const std::uint32_t length_gap = a.letters > b.letters ? a.letters - b.letters : b.letters - a.letters;
    std::uint32_t h = std::max<std::uint32_t>(length_gap, static_cast<std::uint32_t>(std::popcount(a.kinds ^ b.kinds)));
    h += (h ^ (a.letters + b.letters)) & 1u;
    return std::min<std::uint32_t>(kWordCost, kLetterCost / 2 * h);
}

const CategoryInfo& category_info(WordCategory c) {
    static constexpr CategoryInfo kInfo[] = {
        {SymbolKind::Race, item_ranges::kRace, "race", 3},
        {SymbolKind::Status, item_ranges::kStatus, "status", 4},
        {SymbolKind::Training, item_ranges::kTraining, "training type", 3},
    };
    return kInfo[static_cast<int>(c)];
}

int SymbolLearner::best_string_match(std::string_view text, int first, int count) const {
    if (text.empty()) return -1;
    const int lo = std::max(first, kFirstString);
    const int hi = std::min(first + count - 1, kLastString);
    const bool floored = text.size() <= kRestExamined;
    const TextShape shape = text_shape(text);
    int best = -1;
    std::size_t best_ratio = kMatchRatio;
    for (int n = lo; n <= hi; ++n) {
        const std::string_view s = strings_.get_string(n);
        if (s.empty()) continue;
        const std::size_t shorter = std::min(text.size(), s.size());
        // A cost from `limit` on can neither beat the best ratio so far
        // nor be the exact match that ends the search.
        const auto limit = static_cast<std::uint32_t>(std::max<std::size_t>(best_ratio * shorter, 1));
        if (floored && s.size() <= kRestExamined && distance_floor(shape, text_shape(s)) >= limit) continue;
        const std::uint16_t c = distance_below(text, s, limit);
        if (c == 0) return n;
        if (c >= limit) continue;
        const std::size_t ratio = c / shorter;
        if (ratio < best_ratio) {
            best_ratio = ratio;
            best = n;
        }
    }
    return best;
}

// Checked against the list on every search (a compare of its bytes); a
// name is shaped the first time a search reaches it.
std::vector<SymbolLearner::ItemKey>& SymbolLearner::item_keys() const {
    const int n = items_.count();
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(ItemRecord);
    if (static_cast<std::size_t>(n) == keyed_items_.size() &&
        (n == 0 || std::memcmp(&items_.at(0), keyed_items_.data(), bytes) == 0))
        return item_keys_;
    const ItemRecord* const first = n > 0 ? &items_.at(0) : nullptr;
    keyed_items_.assign(first, first + n);
    item_keys_.assign(static_cast<std::size_t>(n), ItemKey{});
    return item_keys_;
}

int SymbolLearner::find_item(std::string_view text, std::span<const ItemRange> ranges) const {
    if (text.empty()) return -1;
    std::vector<ItemKey>& keys = item_keys();
    const std::vector<ItemRecord>& items = keyed_items_;
    // The floor holds for texts the matcher looks at whole (item names
    // always are); it is not used for longer ones.
    const std::uint32_t floored = text.size() <= kRestExamined ? ~std::uint32_t{0} : 0;
    const TextShape shape = text_shape(text);
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), kRestExamined + 1));
    // The list is sorted by number.
    auto first_at_least = [&](int number) {
        std::size_t lo = 0, hi = items.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (items[mid].number < number)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    int best = -1;
    std::uint32_t best_ratio = kMatchRatio;
    for (const ItemRange& r : ranges) {
        const std::size_t end = r.last < r.first ? 0 : first_at_least(r.last + 1);
        for (std::size_t k = first_at_least(r.first); k < end; ++k) {
            ItemKey& key = keys[k];
            const ItemRecord& item = items[k];
            if (key.size == ItemKey::kUnshaped) {
                const std::size_t name_size = strnlen(item.name, sizeof item.name);
                key = ItemKey{text_shape(std::string_view(item.name, name_size)),
                              static_cast<std::uint32_t>(name_size), name_size == 0 ? ~std::uint32_t{0} : 0};
            }
            const std::uint32_t shorter = std::min(size, key.size);
            // A cost from `limit` on can neither beat the best ratio so far
            // nor be the exact match that ends the search. An empty name
            // is never taken.
            const std::uint32_t limit = std::max<std::uint32_t>(best_ratio * shorter, 1);
            if (((distance_floor(shape, key.shape) & floored) | key.empty) >= limit) continue;
            const std::uint16_t c = distance_below(text, std::string_view(item.name, key.size), limit);
            if (c == 0) return item.number;
            if (c >= limit) continue;
            const std::uint32_t ratio = c / shorter;
            if (ratio < best_ratio) {
                best_ratio = ratio;
                best = item.number;
            }
        }
    }
    return best;
}

void SymbolLearner::set_item_name(int number, std::string_view text) {
    if (number < 1 || number > 32767) return;
    text = text.substr(0, kItemNameLimit);
    if (text.empty()) return;
    // An entry of the shared list keeps its name: only a missing number is
    // added.
    if (items_.find_index(static_cast<std::int16_t>(number)) >= 0) return;
    items_.add_item_name(static_cast<std::int16_t>(number), text);
}

int SymbolLearner::ask_id(std::string_view name, std::string_view kind_word) {
    const std::string shown = cut(name, kShownWords);
    dialogs_.open_box(kind_word.empty() ? 1 : 2);
    if (!kind_word.empty()) dialogs_.show_line(1, format_checked(kAskIdNote, {shown, kind_word}));
    const int n = dialogs_.read_number(0, format_checked(kAskIdPrompt, {shown}), 0, kAskMax);
    dialogs_.close_box();
    return n;
}

SymbolLearner::Run SymbolLearner::clamp_run(const TokenLine& tokens, int start, int count) const {
    const int total = tokens.count();
    start = std::clamp(start, 0, total);
    count = std::clamp(count, 0, total - start);
    return {start, count};
}

std::string SymbolLearner::words(TokenLine& tokens, int start, int count) const {
    if (count <= 0) return {};
    return std::string(tokens.join_tokens(start, 0, count));
}

int SymbolLearner::identify_words(TokenLine& tokens, bool from_end, int start, int count, std::int16_t& result,
                                  bool ask, WordCategory category) {
    if (count == 0) return 0;
    const bool exact = count < 0;
    const Run run = clamp_run(tokens, start, exact ? -count : count);
    if (run.count == 0) return 0;
    const CategoryInfo& info = category_info(category);
    const int longest = exact ? run.count : std::min(run.count, info.longest_run);
    const int shortest = exact ? run.count : 1;
    const auto kind = static_cast<std::uint8_t>(info.kind);

    auto candidate = [&](int m) {
        return words(tokens, from_end ? run.start + run.count - m : run.start, m);
    };
    auto take = [&](int value, int m) {
        result = static_cast<std::int16_t>(value);
        return m;
    };

    for (int m = longest; m >= shortest; --m) {
        const std::string w = candidate(m);
        const int item = find_item(w, info.ranges);
        if (item >= 1) {
            dst_.dst_learn(w, item, kind);
            return take(item, m);
        }
    }
    for (int m = longest; m >= shortest; --m) {
        const std::optional<LearnedSymbol> s = dst_.dst_lookup(candidate(m));
        if (!s) continue;
        if (s->kind != kind) return 0;
        return take(std::clamp<std::int32_t>(s->value, 0, 32767), m);
    }
    if (ask) {
        for (int m = longest; m >= shortest; --m) {
            const std::string w = candidate(m);
            const int n = ask_id(w, info.kind_word);
            if (n >= 1) {
                dst_.dst_learn(w, n, kind);
                return take(n, m);
            }
        }
    }
    result = 0;
    return 0;
}

void SymbolLearner::identify_unit_words(TokenLine& tokens, int start, int count, TroopUnit& unit) {
    const Run run = clamp_run(tokens, start, count);
    std::int16_t race = unit.unit_kind[0];
    std::int16_t status = unit.unit_kind[1];
    std::int16_t training = unit.unit_kind[2];
    auto store = [&] {
        unit.unit_kind[0] = race;
        unit.unit_kind[1] = status;
        unit.unit_kind[2] = training;
    };

    const int n = run.count;
    const int used_race = identify_words(tokens, false, run.start, n, race, true, WordCategory::Race);
    if (used_race == 0 || used_race == n) return store();
    const int s1 = run.start + used_race;
    const int rest = n - used_race;
    int used_status = identify_words(tokens, false, s1, rest, status, false, WordCategory::Status);
    if (used_status == rest) return store();
    int used_training = 0;
    if (used_status == 0) {
        used_training = identify_words(tokens, false, s1, rest, training, false, WordCategory::Training);
        if (used_training == rest) return store();
        training = 0;
        used_status = identify_words(tokens, false, s1, rest, status, true, WordCategory::Status);
        used_training = identify_words(tokens, false, s1 + used_status, rest - used_status, training, true,
                                       WordCategory::Training);
    } else {
        used_training = identify_words(tokens, false, s1 + used_status, rest - used_status, training, true,
                                       WordCategory::Training);
    }
    if (used_race + used_status + used_training != n)
        split_race_status(tokens, run.start, n, race, status, &training);
    store();
}

int SymbolLearner::ask_split_id(int line, std::string_view format, const std::string& w, SymbolKind kind) {
    const int n = dialogs_.read_number(line, format_checked(format, {cut(w, kShownWords)}), 0, kAskMax);
    if (n > 0) {
        dst_.dst_learn(w, n, static_cast<std::uint8_t>(kind));
        set_item_name(n, w);
    }
    return n;
}

void SymbolLearner::split_race_status(TokenLine& tokens, int start, int count, std::int16_t& race,
                                      std::int16_t& status, std::int16_t* training) {
    const Run run = clamp_run(tokens, start, count);
    if (run.count < 1) return;
    const bool status_first = training == nullptr && start != 0;

    dialogs_.open_box(8);
    dialogs_.show_line(0, kConfusedBy);
    dialogs_.show_line(1, words(tokens, run.start, run.count));
    const int race_n = dialogs_.read_number(2, kRaceWords, 1, run.count);
    int training_n = 0;
    if (training && race_n < run.count) training_n = dialogs_.read_number(3, kTrainingWords, 0, run.count - race_n);
    const int status_n = run.count - race_n - training_n;

    const int race_at = status_first ? run.start + status_n : run.start;
    const int status_at = status_first ? run.start : run.start + race_n;
    const int training_at = run.start + race_n + status_n;

    race = static_cast<std::int16_t>(ask_split_id(5, kRaceId, words(tokens, race_at, race_n), SymbolKind::Race));
    if (status_n > 0)
        status = static_cast<std::int16_t>(
            ask_split_id(6, kStatusId, words(tokens, status_at, status_n), SymbolKind::Status));
    if (training && training_n > 0)
        *training = static_cast<std::int16_t>(
            ask_split_id(7, kTrainingId, words(tokens, training_at, training_n), SymbolKind::Training));
    dialogs_.close_box();
}

void SymbolLearner::learn_terrain(TokenLine& tokens, ProvinceRecord& province, int start, int count, bool learn) {
    const Run run = clamp_run(tokens, start, count);
    std::vector<std::string> w;
    for (int i = run.start; i < run.start + run.count; ++i)
        if (!tokens.is_decimal(i)) w.emplace_back(tokens.join_tokens(i, 0, 1));
    learn_terrain_words(province, std::move(w), learn);
}

void SymbolLearner::learn_terrain_words(ProvinceRecord& province, std::vector<std::string> w, bool learn) {
    std::size_t first = 0;
    if (first < w.size() && w[first] == "Coastal") {
        province.province_flags = static_cast<std::uint16_t>(province.province_flags | kProvinceCoastal);
        ++first;
    }
    if (first < w.size() && w[first] == "River") ++first;
    std::string name;
    for (std::size_t i = first; i < w.size(); ++i) {
        if (w[i].empty()) continue;
        if (!name.empty()) name += ' ';
        name += w[i];
    }
    if (name.empty()) return;

    std::span<TerrainType> table = world_.terrain();
    auto named = [&](std::size_t i) { return i < table.size() && table[i].terrain_name[0] != '\0'; };
    auto store = [&](std::size_t i) {
        if (learn) dst_.dst_learn(name, static_cast<std::int32_t>(i), static_cast<std::uint8_t>(SymbolKind::Terrain));
        province.terrain = static_cast<std::int8_t>(i);
    };

    if (learn) {
        const std::optional<LearnedSymbol> s = dst_.dst_lookup(name);
        // A learned value counts only while it names an entry of the table.
        if (s && s->kind == static_cast<std::uint8_t>(SymbolKind::Terrain) && s->value >= 0 &&
            named(static_cast<std::size_t>(s->value))) {
            province.terrain = static_cast<std::int8_t>(s->value);
            return;
        }
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!named(i)) continue;
        const std::string_view tn(table[i].terrain_name, strnlen(table[i].terrain_name, sizeof table[i].terrain_name));
        if (word_distance(name, tn) == 0) return store(i);
    }

    dialogs_.open_box(1);
    dialogs_.show_line(0, format_checked(kTerrainSymbol, {cut(name, kShownWords)}));
    const char symbol = dialogs_.read_printable();
    dialogs_.close_box();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (named(i) && table[i].symbol == symbol) return store(i);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (named(i)) continue;
        TerrainType& t = table[i];
        std::memset(t.terrain_name, 0, sizeof t.terrain_name);
        const std::string_view kept = std::string_view(name).substr(0, kTerrainNameLimit);
        std::memcpy(t.terrain_name, kept.data(), kept.size());
        t.symbol = symbol;
        return store(i);
    }
    // Every entry is named and none has the symbol: the table does not grow.
}

int SymbolLearner::guild_type_of(TokenLine& tokens, int start, std::int16_t& religion) {
    const Run run = clamp_run(tokens, start, tokens.count());
    const std::string name = words(tokens, run.start, run.count);
    const int match = best_string_match(name, sid::kGuildTypeFirst, kGuildTypeCount);
    if (match >= 0) return match - sid::kGuildTypeFirst;
    const int deity = find_item(name, item_ranges::kDeity);
    if (deity >= 1) {
        religion = static_cast<std::int16_t>(deity);
        return kTempleType;
    }
    rep_.warning(format_checked(kNoGuildType, {cut(name, kShownWords)}));
    return -1;
}

}  // namespace kv
