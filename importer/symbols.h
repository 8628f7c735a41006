#pragma once
// Symbol learning: the words of a report (races, statuses, training
// types, deities, familiars, terrains, guild types) turned into the
// numbers the database keeps. A word is looked for among the known names
// first, allowing small misspellings, then among the symbols learned in
// earlier runs (the DST file), and only then is the user asked; every
// answer is learned, so each new word is asked about once per database.
//
// Word runs are given as token positions of the current report line;
// starts and counts are clamped to the line's tokens.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "importer/dst_file.h"
#include "importer/import_dialogs.h"
#include "importer/tokens.h"
#include "world/database.h"
#include "world/records.h"

namespace kv {

// Misspelling cost of two texts, without regard to letter case; 0 means
// equal (and is also the cost when either text is empty, so callers that
// match words skip empty texts). Per word pair: a swapped pair of
// neighbouring letters costs 10, a missing, extra or changed letter 30;
// words that disagree are looked for further on at 150 a word passed
// over, else their rest costs 30 a letter averaged over the two (at most
// 150). Words left over when one text ends cost 30 a letter (at most 150)
// for the first and 150 for each further one. The cost saturates at
// 65535.
std::uint16_t word_distance(std::string_view a, std::string_view b);

// The cost divided by the shorter length: below 4 counts as a match.
inline constexpr int kMatchRatio = 4;

// What a quick lower bound of word_distance knows of a text: how many
// characters other than spaces it has, and which kinds of them (a bit for
// each letter, either case, and each digit; other bytes share the rest).
struct TextShape {
    std::uint64_t kinds = 0;
    std::uint32_t letters = 0;
};
TextShape text_shape(std::string_view s);
// At most word_distance(a, b) for two texts of at most 100 bytes with
// these shapes (0 when the shapes cannot tell them apart).
std::uint32_t distance_floor(const TextShape& a, const TextShape& b);

// An inclusive range of item numbers.
struct ItemRange {
    std::int16_t first;
    std::int16_t last;
};

namespace item_ranges {
inline constexpr ItemRange kRace[] = {{201, 280}, {306, 345}, {2000, 9999}};
inline constexpr ItemRange kStatus[] = {{346, 376}, {2000, 9999}};
inline constexpr ItemRange kTraining[] = {{377, 389}, {454, 469}, {1301, 9999}};
inline constexpr ItemRange kFamiliar[] = {{281, 290}, {2000, 9999}};
inline constexpr ItemRange kDeity[] = {{2000, 9999}};
inline constexpr ItemRange kHerdAnimal[] = {{291, 305}};
}  // namespace item_ranges

// The categories identify_words works on.
enum class WordCategory : std::uint8_t { Race, Status, Training };

struct CategoryInfo {
    SymbolKind kind;
    std::span<const ItemRange> ranges;
    std::string_view kind_word;
    int longest_run;
};
const CategoryInfo& category_info(WordCategory c);

// Texts of the questions.
inline constexpr std::string_view kAskIdPrompt = "What is the ID# of \"%s\"? ";
inline constexpr std::string_view kAskIdNote = " ( enter 0 if %s is not a valid %s )";
inline constexpr std::string_view kConfusedBy = "I am confused by:";
inline constexpr std::string_view kRaceWords = "How many words is the race? ";
inline constexpr std::string_view kTrainingWords = "How many words is the training type? ";
inline constexpr std::string_view kRaceId = "I need a race ID# for \"%s\": ";
inline constexpr std::string_view kStatusId = "I need a status ID# for \"%s\": ";
inline constexpr std::string_view kTrainingId = "I need a training ID# for \"%s\": ";
inline constexpr std::string_view kTerrainSymbol = "What is your symbol for \"%s\" ?";
inline constexpr std::string_view kNoGuildType = "Can't find guild type: \"%s\"";
// Longest report word shown inside a question.
inline constexpr std::size_t kShownWords = 40;

class SymbolLearner {
public:
    SymbolLearner(World& world, const StringTable& strings, DstFile& dst, ImportDialogs& dialogs, Reporter& rep)
        : world_(world), items_(world.items()), strings_(strings), dst_(dst), dialogs_(dialogs), rep_(rep) {}

    // The string number among first .. first+count-1 (kept within 1-599)
    // whose text equals `text` or comes closest; -1 when none is close
    // enough. Empty texts never match.
    int best_string_match(std::string_view text, int first, int count) const;
    // The item number within the ranges whose name equals `text` or comes
    // closest; -1 when none is close enough or `text` is empty.
    int find_item(std::string_view text, std::span<const ItemRange> ranges) const;
    // Gives a number 1..32767 that the item list does not name yet the
    // name `text` (cut to 35 characters); names already in the list are
    // never changed, and an empty text names nothing.
    void set_item_name(int number, std::string_view text);
    // Asks for the number of `name` (0 to 9999); the kind word, when given,
    // adds the note that 0 rejects it.
    int ask_id(std::string_view name, std::string_view kind_word);

    // Identifies a race, status or training type from up to `count` words
    // from `start` (a negative count: exactly that many), trying runs from
    // the longest down, from the front or (from_end) from the end of the
    // words; asks the user last when `ask` is set. Returns the words used
    // (0 for none); `result` gets the number (0 for none), except that a
    // learned symbol of another kind leaves it unchanged.
    int identify_words(TokenLine& tokens, bool from_end, int start, int count, std::int16_t& result, bool ask,
                       WordCategory category);
    // Race, status and training type of a troop unit (unit_kind 0, 1, 2)
    // from a run of words; asks about what it cannot tell apart.
    void identify_unit_words(TokenLine& tokens, int start, int count, TroopUnit& unit);
    // The confusion dialog: the user splits the words into race, status
    // and (with a training field) training type and gives their numbers,
    // which are learned. Without a training field and with a start above
    // 0 the status words come first. Opens only for one word or more.
    void split_race_status(TokenLine& tokens, int start, int count, std::int16_t& race, std::int16_t& status,
                           std::int16_t* training);
    // Sets the province's terrain (and its coastal bit) from the words.
    void learn_terrain(TokenLine& tokens, ProvinceRecord& province, int start, int count, bool learn);
    // The same from words already split (a report may wrap the terrain in
    // parentheses, which the caller strips).
    void learn_terrain_words(ProvinceRecord& province, std::vector<std::string> words, bool learn);
    // The guild type named by the words from `start` to the end of the
    // line: 0-11 by the guild type names, or 10 for a deity (whose item
    // number goes into `religion`), or -1 after a warning.
    int guild_type_of(TokenLine& tokens, int start, std::int16_t& religion);

private:
    struct Run {
        int start;
        int count;
    };
    Run clamp_run(const TokenLine& tokens, int start, int count) const;
    std::string words(TokenLine& tokens, int start, int count) const;
    int ask_split_id(int line, std::string_view format, const std::string& words, SymbolKind kind);

    // What find_item needs of each item: its name's shape and length, and
    // all ones for an empty name. Kept with a copy of the list it was made
    // from, and started again whenever the list differs from that copy.
    struct ItemKey {
        static constexpr std::uint32_t kUnshaped = ~std::uint32_t{0};
        TextShape shape;
        std::uint32_t size = kUnshaped;
        std::uint32_t empty = 0;
    };
    std::vector<ItemKey>& item_keys() const;

    World& world_;
    ItemList& items_;
    const StringTable& strings_;
    DstFile& dst_;
    ImportDialogs& dialogs_;
    Reporter& rep_;
    mutable std::vector<ItemRecord> keyed_items_;
    mutable std::vector<ItemKey> item_keys_;
};

}  // namespace kv
