// The fuzzy matcher against the plain one it replaces: the misspelling
// cost, its quick lower bound, and the items and strings chosen for every
// word of the sample turn report, for misspellings of every shipped item
// name and for random words, on the shipped item list and on small lists
// with ties. The plain matcher is kept here as it was: every text is
// compared with every candidate in turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/string_ids.h"
#include "importer/symbols.h"
#include "update_support.h"

namespace kv::test {
namespace {

// ---------------------------------------------------------------- the plain matcher

namespace plain {

// A word's cost is capped at 150, the price of five letters, so one long wrong word cannot cost
// more than five wrong letters. The ceiling of 65535 is the largest value a std::uint16_t holds.
constexpr std::uint32_t kSwapCost = 10;
constexpr std::uint32_t kLetterCost = 30;
constexpr std::uint32_t kWordCost = 150;
constexpr std::uint32_t kMaxCost = 65535;
constexpr std::size_t kRestExamined = 100;

// Only ASCII capitals are folded, whatever the locale; other bytes compare as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only a space parts words here, so a tab counts as a letter. Like word_end, this returns s.size()
// when the text runs out, which the loops below use as their stop.
std::size_t skip_spaces(std::string_view s, std::size_t i) {
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

std::size_t word_end(std::string_view s, std::size_t i) {
    while (i < s.size() && s[i] != ' ') ++i;
    return i;
}

// Sum that sticks at kMaxCost. Adding is done in 64 bits before the limit is applied, so the cast
// in value() loses nothing and a very bad match cannot wrap round to a cheap one.
class Cost {
public:
    void add(std::uint64_t c) { v_ = std::min<std::uint64_t>(v_ + c, kMaxCost); }
    std::uint16_t value() const { return static_cast<std::uint16_t>(v_); }

private:
    std::uint64_t v_ = 0;
};

// Charges the words one text has left once the other has run out. The first costs 30 a letter up
// to 150, each later one a flat 150: "Elf King" costs 90 + 150 = 240.
void add_leftover(Cost& cost, std::string_view s, std::size_t i) {
    // Only the next 100 characters count. A word that crosses this end is charged for the part
    // before it, and anything beyond is free.
    const std::size_t end = std::min(s.size(), i + kRestExamined);
    bool first = true;
    for (i = skip_spaces(s, i); i < end; i = skip_spaces(s, word_end(s, i))) {
        const std::size_t e = std::min(word_end(s, i), end);
        cost.add(first ? std::min<std::uint64_t>(kWordCost, kLetterCost * (e - i)) : kWordCost);
        first = false;
    }
}

// Looks in s, after the word starting at `word`, for a word with the same first two letters as
// `other`, which must not be empty. On success `at` is its start and `passed` the number of words
// skipped, counting the one at `word`; on failure `at` is left alone.
bool find_ahead(std::string_view s, std::size_t word, std::string_view other, std::size_t& at, unsigned& passed) {
    const char p0 = lower(other[0]);
    const char p1 = other.size() > 1 ? lower(other[1]) : 0;
    passed = 1;
    for (std::size_t i = skip_spaces(s, word_end(s, word)); i < s.size(); i = skip_spaces(s, word_end(s, i))) {
        const std::size_t e = word_end(s, i);
        // A one-letter `other` matches only a one-letter word, otherwise "a" would find "axe".
        // Zero means "no second letter", so a NUL byte in second place reads the same way.
        const bool second = p1 == 0 ? e == i + 1 : (i + 1 < e && lower(s[i + 1]) == p1);
        if (lower(s[i]) == p0 && second) {
            at = i;
            return true;
        }
        ++passed;
    }
    return false;
}

// Walks both texts word by word and letter by letter, looking one letter ahead to name each
// misspelling. The result depends on the order of the tests below, so changing their order changes
// costs.
std::uint16_t distance(std::string_view a, std::string_view b) {
    // An empty text costs 0, the same as a perfect match, so callers must sort out empty texts and
    // names themselves.
    if (a.empty() || b.empty()) return 0;
    Cost cost;
    std::size_t i = skip_spaces(a, 0);
    std::size_t j = skip_spaces(b, 0);
    while (i < a.size() && j < b.size()) {
        // The word starts are kept because a jump must compare one of the two words again from its
        // first letter.
        const std::size_t wa = i, wb = j;
        const std::size_t ea = word_end(a, i), eb = word_end(b, j);
        bool jumped = false;
        bool gave_up = false;
        while (i < ea && j < eb) {
            const char ca = lower(a[i]), cb = lower(b[j]);
            // The look ahead stops at the end of the word, with 0 for "no next letter", so a space
            // or the next word is not taken for a misspelt letter.
            const char xa = i + 1 < ea ? lower(a[i + 1]) : 0;
            const char xb = j + 1 < eb ? lower(b[j + 1]) : 0;
            if (ca == cb) {
                ++i;
                ++j;
            } else if (xa != 0 && xb != 0 && xa == cb && xb == ca) {
                // The swap is tested before the extra letter because it passes that test too:
                // "Dwarf" against "Dawrf" would then cost 30 + 30 = 60 instead of 10.
                i += 2;
                j += 2;
                cost.add(kSwapCost);
            } else if (xb != 0 && xb == ca) {
                // The other text has one letter more here: in "Hman" against "Human" the u is
                // skipped and m meets m. The next branch is the mirror case.
                ++j;
                cost.add(kLetterCost);
            } else if (xa != 0 && xa == cb) {
                ++i;
                cost.add(kLetterCost);
            } else if (xa == xb) {
                // A changed letter: the letters after it agree, so both are stepped over at once.
                // When both words end here, as in "Elf" against "Elg", there is only one letter to
                // pass.
                i += xa != 0 ? 2 : 1;
                j += xb != 0 ? 2 : 1;
                cost.add(kLetterCost);
            } else {
                // No single slip explains the difference, so a whole word may have been put in.
                // For "Hill Dwarf" against "Dwarf", find_ahead finds "Dwarf" with one word passed,
                // which costs 150, and the rest then matches for nothing.
                std::size_t at = 0;
                unsigned passed = 0;
                const std::string_view word_a = a.substr(wa, ea - wa), word_b = b.substr(wb, eb - wb);
                if (find_ahead(a, wa, word_b, at, passed)) {
                    cost.add(std::uint64_t{kWordCost} * passed);
                    i = at;
                    // The other word starts again from its first letter, as some of its letters
                    // may already have been used up. Costs charged for them stay. The loop still
                    // ends, because each jump moves one text on by at least a word.
                    j = wb;
                    jumped = true;
                } else if (find_ahead(b, wb, word_a, at, passed)) {
                    cost.add(std::uint64_t{kWordCost} * passed);
                    j = at;
                    i = wa;
                    jumped = true;
                } else {
                    // Half the letters left in both words at 30 each, capped at 150: "Orc" against
                    // "Elf" costs 30 * (3 + 3) / 2 = 90.
                    cost.add(std::min<std::uint64_t>(kWordCost, kLetterCost * ((ea - i) + (eb - j)) / 2));
                    gave_up = true;
                }
                break;
            }
        }
        // After a jump i and j already stand on the words to compare next; going on to the lines
        // below would skip them.
        if (jumped) continue;
        if (!gave_up && (i < ea || j < eb))
            cost.add(std::min<std::uint64_t>(kWordCost, kLetterCost * ((ea - std::min(i, ea)) + (eb - std::min(j, eb)))));
        i = skip_spaces(a, ea);
        j = skip_spaces(b, eb);
    }
    // At least one text is used up here, so at most one of these calls adds anything.
    add_leftover(cost, a, i);
    add_leftover(cost, b, j);
    return cost.value();
}

// Takes the ranges in the order given and the items of each by rising number. The first item with
// cost 0 wins at once; otherwise the lowest ratio below kMatchRatio wins, or -1 if there is none.
int find_item(const ItemList& items, std::string_view text, std::span<const ItemRange> ranges) {
    if (text.empty()) return -1;
    int best = -1;
    std::size_t best_ratio = kMatchRatio;
    for (const ItemRange& r : ranges) {
        // Binary search for the first item numbered r.first or higher; it relies on the list being
        // sorted by number.
        int lo = 0, hi = items.count();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (items.at(mid).number < r.first)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (int k = lo; k < items.count() && items.at(k).number <= r.last; ++k) {
            const ItemRecord& item = items.at(k);
            // strnlen stops at the field's size, so a name that fills it without a terminator is
            // still read correctly.
            const std::string_view name(item.name, strnlen(item.name, sizeof item.name));
            // Without this an unnamed item would cost 0 and be returned as a perfect match.
            if (name.empty()) continue;
            const std::uint16_t c = distance(text, name);
            if (c == 0) return item.number;
            // Whole-number division, so ratio 0 is not yet a perfect match: one swap in "Mountain
            // Elf" gives 10 / 12 = 0. The scan goes on, and a later item with cost 0 still wins.
            const std::size_t ratio = c / std::min(text.size(), name.size());
            // Strictly less, so among equal ratios the first candidate stays.
            if (ratio < best_ratio) {
                best_ratio = ratio;
                best = item.number;
            }
        }
    }
    return best;
}

int best_string_match(const StringTable& strings, std::string_view text, int first, int count) {
    if (text.empty()) return -1;
    // String numbers are held to 1 to 599, so a range that reaches outside is cut rather than
    // refused.
    const int lo = std::max(first, 1);
    const int hi = std::min(first + count - 1, 599);
    int best = -1;
    std::size_t best_ratio = kMatchRatio;
    for (int n = lo; n <= hi; ++n) {
        const std::string s = strings.get_string(n);
        if (s.empty()) continue;
        const std::uint16_t c = distance(text, s);
        if (c == 0) return n;
        const std::size_t ratio = c / std::min(text.size(), s.size());
        if (ratio < best_ratio) {
            best_ratio = ratio;
            best = n;
        }
    }
    return best;
}

}  // namespace plain

// ---------------------------------------------------------------- texts

std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t b = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        // Blanks at the end of a line leave i equal to b, and no empty word is added.
        if (i > b) out.emplace_back(line.substr(b, i - b));
    }
    return out;
}

// Every line of the sample report as it stands, and every run of one to
// four of its words.
std::vector<std::string> sample_texts() {
    std::istringstream in(read_file(std::string(KV_DATA_DIR) + "/sample_turn.txt"));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        // The whole line keeps its own spacing, and a carriage return if it has one, while the
        // runs below are joined by single spaces.
        if (!line.empty()) out.push_back(line);
        const std::vector<std::string> w = split_words(line);
        for (std::size_t i = 0; i < w.size(); ++i) {
            std::string run;
            for (std::size_t n = 0; n < 4 && i + n < w.size(); ++n) {
                if (n > 0) run += ' ';
                run += w[i + n];
                out.push_back(run);
            }
        }
    }
    std::sort(out.begin(), out.end());
    // unique drops only neighbouring duplicates, hence the sort before it.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Misspellings of a name: letters swapped, dropped, doubled, changed,
// case changed, spaces and words added; `rng` picks a few of each.
std::vector<std::string> misspellings(std::string_view name, std::mt19937& rng) {
    // A non-empty name gives 16 texts: itself, two rounds of four random slips, and seven fixed
    // changes. An empty one gives just itself.
    std::vector<std::string> out;
    const std::string n(name);
    out.push_back(n);
    if (n.empty()) return out;
    // Positions are drawn for the unchanged name, so s is set back to n before each slip to keep
    // them valid.
    auto at = [&] { return static_cast<std::size_t>(rng() % n.size()); };
    for (int k = 0; k < 2; ++k) {
        std::string s = n;
        const std::size_t i = at();
        if (i + 1 < s.size()) std::swap(s[i], s[i + 1]);
        out.push_back(s);
        s = n;
        s.erase(at(), 1);
        out.push_back(s);
        s = n;
        s.insert(at(), 1, "aeiorstx "[rng() % 9]);
        out.push_back(s);
        s = n;
        s[at()] = "aeiorstxQ-"[rng() % 10];
        out.push_back(s);
    }
    std::string upper = n;
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.push_back(upper);
    out.push_back("  " + n + "  ");
    out.push_back("Great " + n);
    out.push_back(n + " Lord");
    out.push_back(n + " of the Hills");
    // Half of a one-letter name is the empty string, which tests the early return for empty texts.
    out.push_back(n.substr(0, n.size() / 2));
    std::string spaced = n;
    // Each space becomes three. The search resumes 3 further on, past the original space;
    // otherwise it would find the same gap for ever.
    for (std::size_t i = spaced.find(' '); i != std::string::npos; i = spaced.find(' ', i + 3)) spaced.insert(i, "  ");
    out.push_back(spaced);
    return out;
}

std::string random_text(std::mt19937& rng, std::size_t max_length) {
    // The length is given because the last character is a NUL, where a plain literal would be cut
    // off. It tests the places where 0 stands for "no letter".
    static constexpr std::string_view kAlphabet("aeiourstlnhdwfkgAEHDWK -\0", 25);
    const std::size_t length = 1 + rng() % max_length;
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += kAlphabet[rng() % kAlphabet.size()];
    return s;
}

std::vector<std::string> item_names(const ItemList& items) {
    std::vector<std::string> out;
    for (int k = 0; k < items.count(); ++k) {
        const ItemRecord& item = items.at(k);
        out.emplace_back(item.name, strnlen(item.name, sizeof item.name));
    }
    return out;
}

// ---------------------------------------------------------------- tests

TEST(WordDistanceReference, SameCostsAndTheFloorNeverAbove) {
    // Fixed seeds make a failure repeatable.
    std::mt19937 rng(7);
    std::vector<std::string> texts = sample_texts();
    // Every third text may reach 130 characters, long enough to pass the 100 that add_leftover
    // examines.
    for (int i = 0; i < 600; ++i) texts.push_back(random_text(rng, i % 3 == 0 ? 130 : 16));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t k = 0; k < 40; ++k) {
            const std::string& a = texts[i];
            const std::string& b = texts[(i * 7 + k * 131 + rng() % 17) % texts.size()];
            const std::uint16_t want = plain::distance(a, b);
            ASSERT_EQ(word_distance(a, b), want) << a << " / " << b;
            // The floor is checked only up to 100 characters, since distance may leave the tail of
            // a longer text uncharged. A floor above the true cost would rule out a candidate that
            // ought to win.
            if (a.size() <= 100 && b.size() <= 100) {
                ASSERT_LE(distance_floor(text_shape(a), text_shape(b)), want) << a << " / " << b;
            }
        }
    }
}

class MatchReference : public UpdateFixture {
protected:
    // The range sets of the parsers, one that takes every item, and ranges
    // given in falling order.
    std::vector<std::vector<ItemRange>> range_sets() const {
        return {
            {std::begin(item_ranges::kRace), std::end(item_ranges::kRace)},
            {std::begin(item_ranges::kStatus), std::end(item_ranges::kStatus)},
            {std::begin(item_ranges::kTraining), std::end(item_ranges::kTraining)},
            {std::begin(item_ranges::kFamiliar), std::end(item_ranges::kFamiliar)},
            {std::begin(item_ranges::kDeity), std::end(item_ranges::kDeity)},
            {std::begin(item_ranges::kHerdAnimal), std::end(item_ranges::kHerdAnimal)},
            {{1, 200}, {261, 280}, {291, 305}, {390, 1300}},
            {{470, 489}, {2000, 9999}},
            {{417, 453}},
            {{-32768, 32767}},
            {{2000, 9999}, {201, 280}, {1, 20}},
        };
    }

    // Compares the chosen item numbers, so a different pick among equal costs fails as well. A
    // failed ASSERT leaves only this helper; the calling test carries on.
    void expect_same_items(const std::vector<std::string>& cases, const std::vector<std::vector<ItemRange>>& sets) {
        for (const std::vector<ItemRange>& ranges : sets) {
            for (const std::string& t : cases) {
                ASSERT_EQ(ctx.symbols.find_item(t, ranges), plain::find_item(items, t, ranges))
                    << '"' << t << "\" from item " << ranges.front().first;
            }
        }
    }
};

TEST_F(MatchReference, SampleReportWordsPickTheSameItemsAndStrings) {
    const std::vector<std::string> words_seen = sample_texts();
    expect_same_items(words_seen, range_sets());
    // First string number and count. The last entry spans the full 1 to 599 that the plain matcher
    // allows.
    const struct {
        int first, count;
    } string_ranges[] = {
        {sid::kGuildTypeFirst, 12}, {sid::kSkillFirst, 29}, {sid::kForceTypeFirst, 10}, {sid::kWallTypeFirst, 7},
        {sid::kMarkFirst, 6},       {sid::kDirectionFirst, 8}, {1, 599},
    };
    for (const auto& r : string_ranges)
        for (const std::string& t : words_seen)
            ASSERT_EQ(ctx.symbols.best_string_match(t, r.first, r.count),
                      plain::best_string_match(strings, t, r.first, r.count))
                << '"' << t << "\" from string " << r.first;
}

TEST_F(MatchReference, MisspelledAndRandomWordsPickTheSameItemsAndStrings) {
    std::mt19937 rng(1995);
    std::vector<std::string> cases;
    for (const std::string& name : item_names(items))
        for (std::string& s : misspellings(name, rng)) cases.push_back(std::move(s));
    for (int i = 0; i < 1500; ++i) cases.push_back(random_text(rng, i % 10 == 0 ? 120 : 14));
    expect_same_items(cases, {{{-32768, 32767}}, {std::begin(item_ranges::kRace), std::end(item_ranges::kRace)}});

    // Misspelled skills, guild types and force types among the strings.
    std::vector<std::string> strings_cases;
    for (int n = 350; n < 450; ++n)
        for (std::string& s : misspellings(strings.get_string(n), rng)) strings_cases.push_back(std::move(s));
    for (int i = 0; i < 300; ++i) strings_cases.push_back(random_text(rng, i % 10 == 0 ? 120 : 14));
    for (const auto& [first, count] : {std::pair{sid::kSkillFirst, 29}, {sid::kGuildTypeFirst, 12}, {1, 599}})
        for (const std::string& t : strings_cases)
            ASSERT_EQ(ctx.symbols.best_string_match(t, first, count), plain::best_string_match(strings, t, first, count))
                << '"' << t << "\" from string " << first;
}

TEST_F(MatchReference, TiesGoToTheFirstCandidateInRangeOrder) {
    // Equal costs over the same shorter length, names equal but for case or
    // spacing, one name in two ranges, and near misses of the ratio.
    write_file("ties.lst",
               "Karvel item list\n"
               "1,Mountain Elf\n2,Mountain Elg\n3,Mountain Elh\n4,mountain elf\n5,Hill Dwarf\n6,Hill  Dwarf\n"
               "7,Hlil Dwarf\n8,Dwarf\n9,Dawrf\n10,Orc\n11,Orcs\n12,Ocr\n13,Mountain Elves\n20,Mountain Elf\n"
               "21,Elf\n22,Mountain Orc\n30,\n31,Orc\n");
    // From here on both matchers work on this small list in place of the shipped one.
    items.load_item_list("ties.lst");
    // Items 1, 2 and 3 each differ by one letter, 30 / 12 = 2, so the first one met decides.
    EXPECT_EQ(ctx.symbols.find_item("Mountain Elx", std::vector<ItemRange>{{1, 30}}), 1);
    EXPECT_EQ(ctx.symbols.find_item("Mountain Elx", std::vector<ItemRange>{{2, 30}}), 2);
    // The order of the ranges counts before the item number, so 3 beats 1 and 2.
    EXPECT_EQ(ctx.symbols.find_item("Mountain Elx", std::vector<ItemRange>{{3, 3}, {1, 2}}), 3);
    // Item 2 is met first with ratio 2, but item 4 differs only in case, costs 0 and wins.
    EXPECT_EQ(ctx.symbols.find_item("MOUNTAIN ELF", std::vector<ItemRange>{{2, 30}}), 4);
    EXPECT_EQ(ctx.symbols.find_item("Mountain Elf", std::vector<ItemRange>{{15, 30}, {1, 14}}), 20);

    std::mt19937 rng(3);
    // An empty name is never taken, not even for a text of spaces.
    EXPECT_EQ(ctx.symbols.find_item("   ", std::vector<ItemRange>{{25, 35}}), -1);
    // The explicit lengths keep the NUL bytes inside the texts.
    std::vector<std::string> cases = {"Mountain Elx", "mountain  elf", "Hill Dwarf", "Hil Dwarf", "Dwraf", "Orc",
                                      "Or",           "Orcc",          "Elf",        "Mountain",  "Elves Mountain",
                                      "   ",          std::string("Or\0c", 4), std::string("\0", 1)};
    for (const std::string& name : item_names(items))
        for (std::string& s : misspellings(name, rng)) cases.push_back(std::move(s));
    for (int i = 0; i < 400; ++i) cases.push_back(random_text(rng, 16));
    // These include overlapping ranges, the same range twice, and one beyond the numbers in the
    // file.
    expect_same_items(cases, {{{1, 30}},
                              {{2, 30}},
                              {{15, 30}, {1, 14}},
                              {{1, 5}, {3, 9}},
                              {{20, 22}, {20, 22}},
                              {{8, 12}},
                              {{25, 35}},
                              {{100, 200}}});
}

TEST_F(MatchReference, ANameAddedToTheListIsFound) {
    const std::vector<ItemRange> races(std::begin(item_ranges::kRace), std::end(item_ranges::kRace));
    // Searching before the name is added makes sure that anything the matcher keeps from the old
    // list has to be renewed.
    EXPECT_EQ(ctx.symbols.find_item("Frostborn Giant", races), -1);
    ctx.symbols.set_item_name(2500, "Frostborn Giant");
    EXPECT_EQ(ctx.symbols.find_item("Frostborn Giant", races), 2500);
    EXPECT_EQ(ctx.symbols.find_item("Frostbron Giant", races), 2500);
    // The list read again from another file, of the same length.
    std::string relisted = read_file("items.lst");
    const std::size_t at = relisted.find("Frostborn Giant");
    // Stops the test if the added name is not in items.lst; replace would throw on npos.
    ASSERT_NE(at, std::string::npos);
    // Both names have 15 characters, so neither the file's size nor the number of items gives the
    // change away; only the names differ.
    relisted.replace(at, 15, "Emberkin Titan!");
    write_file("other.lst", relisted);
    items.load_item_list("other.lst");
    EXPECT_EQ(ctx.symbols.find_item("Frostborn Giant", races), -1);
    EXPECT_EQ(ctx.symbols.find_item("Emberkin Titan!", races), 2500);
    // "Emberkin Titan" lacks the last character: 30 / 14 = 2, a near match on the new list.
    expect_same_items({"Frostborn Giant", "Emberkin Titan", "Emberkin Titan!"}, {races});
}

}  // namespace
}  // namespace kv::test
