#pragma once
// The template database "template.db": the phrase dictionary (every report
// keyword with its string id), the phrase state machine over token tags and
// the phrase table (section and continues flag of each phrase id). The
// importer holds no report wording of its own; it all comes from here.
//
// The file is a sequence of objects {type byte, 4-byte big-endian size,
// data}, ended by a 0 type byte. Numbers inside the data are big-endian and
// are converted to host order once while loading:
//   1 string pool   zero-terminated strings; a string id is the offset of a
//                   string's first character, valid only after a 0 byte
//   2 dictionary    14-byte nodes {test_index, test_char, child[2] (16-bit),
//                   string_id[2] (32-bit)}; the first 256 are the roots, one
//                   per first byte; child n is node 256 + n, 0 = none
//   3 states        6-byte {phrase id, first transition, complete, reserved}
//   4 transitions   8-byte {key (tag, 32-bit signed), target, next}; 0 is
//                   never a link
//   5 phrase table  2 bytes per phrase id {section, continues}
//
// Every damage is fatal and reported through the Reporter (which does not
// return), and all of it is found while loading: a file that cannot be
// opened, is cut short, or whose state machine links lead outside their
// tables or round in a circle gives "Can't open template database!"; an
// object too large to hold gives "Object loader - out of memory"; other
// type bytes "Unknown object type in template file."; fewer than the five
// kinds of object "Not enough objects in template file."; a dictionary
// node whose leaf is no string start or whose child lies outside the node
// table, or children that lead round in a circle, "String should have been
// found!".
//
// A report word that is no pool string cannot be in the dictionary, so
// lookups probe a hash table of the pool strings (keyed by their first 16
// bytes and length); a pool string is walked through the tree on its first
// lookup and the result kept. The transitions are laid out once in a table
// read with one index per step. Results are those of the tree walk and the
// chained transitions; the file format is untouched.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"
#include "foundation/sys.h"

namespace kv {

class ObjectSource;

// Token tags that are not dictionary ids.
inline constexpr std::int32_t TAG_WORD = -15;     // a word outside the dictionary
inline constexpr std::int32_t TAG_INTEGER = -14;  // a whole number
inline constexpr std::int32_t TAG_DECIMAL = -13;  // a number with a decimal point

// What a phrase state stands for.
struct PhraseState {
    std::uint16_t phrase_id = 0;  // 0 = no phrase
    bool complete = false;        // the state completes its phrase
    std::uint8_t section = 0;     // section of the phrase id
    bool continues = false;       // the phrase belongs to the open section
};

class TemplateDb {
public:
    static constexpr int kRootCount = 256;
    static constexpr std::size_t kNodeBytes = 14;
    static constexpr std::size_t kStateBytes = 6;
    static constexpr std::size_t kTransitionBytes = 8;
    static constexpr std::size_t kPhraseBytes = 2;
    // Phrase recognition returns states below 10000; 10000 and above mean
    // a coded line, so a machine may have at most this many states.
    static constexpr std::size_t kMaxStates = 10000;
    // Largest object the loader accepts; anything bigger cannot be a
    // template and is refused as out of memory.
    static constexpr std::uint32_t kMaxObjectBytes = 16u << 20;

    static constexpr std::string_view kMsgCantOpen = "Can't open template database!";
    static constexpr std::string_view kMsgOutOfMemory = "Object loader - out of memory";
    static constexpr std::string_view kMsgUnknownType = "Unknown object type in template file.";
    static constexpr std::string_view kMsgNotEnough = "Not enough objects in template file.";
    static constexpr std::string_view kMsgStringNotFound = "String should have been found!";

    explicit TemplateDb(Reporter& rep) : rep_(rep) {}
    TemplateDb(const TemplateDb&) = delete;
    TemplateDb& operator=(const TemplateDb&) = delete;

    // Reads the file (binary) through sys. Every failure is fatal. A file
    // whose last object is not followed by the 0 type byte ends there.
    void load_templates(const std::string& path, Sys& sys = posix_sys());
    // The same from bytes already in memory.
    void load_templates_from_bytes(std::span<const std::uint8_t> bytes);
    // Releases the loaded objects.
    void free_templates();
    bool loaded() const { return loaded_; }

    // The string id of `word` (case matters, exact), or 0.
    std::uint32_t dictionary_lookup(std::string_view word) const;
    // The same for a word that at least 16 readable bytes start (the bytes
    // after the word are read but play no part), which saves telling the
    // short words apart: the tokeniser's line copy has that room.
    std::uint32_t dictionary_lookup_padded(std::string_view word) const;
    // The same for a word whose bytes 0-7 and 8-15 the caller already
    // holds (`head`, `tail`: first byte lowest, zero past the word's end);
    // only a word longer than 16 bytes is read from `word`.
    std::uint32_t dictionary_lookup_bytes(std::uint64_t head, std::uint64_t tail, std::string_view word) const;
    // True when `id` is the start of a pool string.
    bool valid_string_id(std::uint32_t id) const;
    // The pool string of `id`; empty when the id is not valid (use
    // valid_string_id to tell that apart from an empty pool string).
    std::string_view dictionary_text(std::uint32_t id) const;
    // The target of the transition out of `state` keyed `tag`, or 0.
    std::uint16_t transition(std::uint16_t state, std::int32_t tag) const;
    // The state reached from state 0 by following the transitions of
    // tag_at(0), tag_at(1), ... tag_at(count - 1), up to the first tag
    // that has none (0 when the first has none).
    template <class TagAt>
    [[gnu::always_inline]] std::uint16_t walk_phrase(int count, TagAt tag_at) const;
    // Phrase id and complete flag of a state, with the section and
    // continues flag of that phrase id; all zero for a state out of range.
    PhraseState phrase_of_state(std::uint16_t state) const;

    std::size_t node_count() const { return nodes_.size(); }
    std::size_t state_count() const { return states_.size(); }
    std::size_t transition_count() const { return transitions_.size(); }
    std::size_t phrase_count() const { return phrases_.size() / kPhraseBytes; }
    std::size_t pool_size() const { return pool_.size(); }

private:
    struct Node {
        std::uint8_t test_index;
        std::uint8_t test_char;
        std::uint16_t child[2];
        std::uint32_t string_id[2];
    };
    struct State {
        std::uint16_t phrase_id;
        std::uint16_t first;
        std::uint8_t complete;
    };
    struct Transition {
        std::int32_t key;
        std::uint16_t target;
        std::uint16_t next;
    };

    void load_from(ObjectSource& src);
    void read_objects(ObjectSource& src);
    void take_object(std::uint8_t type, const std::vector<std::uint8_t>& data);
    void check_machine();
    void index_transitions();
    void index_phrase_states();
    void index_dictionary();
    std::uint32_t walk_dictionary(std::string_view word) const;
    [[noreturn]] void fail(std::string_view msg);

    Reporter& rep_;
    bool loaded_ = false;
    std::vector<char> pool_;
    std::size_t last_nul_ = 0;  // index of the pool's last 0 byte
    std::vector<Node> nodes_;
    std::vector<State> states_;
    std::vector<Transition> transitions_;
    std::vector<std::uint8_t> phrases_;
    // The transitions again, for the walk of every report line. Of the
    // transitions of a state's chain with the same key only the first is
    // kept, as a walk along the chain finds it.
    //
    // Keys from -16 up to kDenseKeys (the number tags and the dictionary
    // ids of any real template) are numbered as columns 1, 2, ...; each
    // state's row of columns is laid into one shared array of cells at the
    // state's base, where no two rows' entries meet. A cell holds state <<
    // 16 | target, so a lookup is one read: the cell at base + column,
    // taken only when it belongs to the state. Column 0 stands for every
    // key that no transition has, and no row has an entry there.
    static constexpr std::uint32_t kDenseKeys = 1u << 20;
    static constexpr std::uint32_t kFreeCell = 0xFFFF0000u;
    std::vector<std::uint16_t> column_of_;  // by key + 16
    std::uint32_t column_limit_ = 0;        // its size
    std::vector<std::uint32_t> base_;       // per state
    std::vector<std::uint32_t> cells_;
    // Other keys, and all of them when laying the rows out would take too
    // long (a damaged file), in an open addressing table of (state, key)
    // -> target, each slot packed as target << 48 | state << 32 | key.
    static constexpr std::uint64_t kEmptySlot = ~std::uint64_t{0};
    static constexpr std::uint64_t kSlotKeyMask = (std::uint64_t{1} << 48) - 1;
    std::vector<std::uint64_t> index_;
    std::size_t index_mask_ = 0;
    int index_shift_ = 63;
    std::uint16_t hashed_transition(std::uint16_t state, std::int32_t tag) const;
    // transition() for a state of the table that is not slow.
    std::uint16_t step(std::uint16_t state, std::int32_t tag) const;
    // Each state's transitions, row after row; `scratch` is work space.
    struct Rows {
        std::vector<Transition> items;
        std::vector<std::uint32_t> begin;  // per state, and one past the last
        std::vector<std::uint32_t> scratch;
        std::span<const Transition> row(std::size_t s) const {
            return std::span<const Transition>(items.data() + begin[s], begin[s + 1] - begin[s]);
        }
    };
    bool lay_out_rows(Rows& rows, std::size_t columns);
    // A state whose chain runs into another state's chain is indexed as
    // well, unless the chains it shares are so long that indexing them
    // would cost more than the whole transition table several times over
    // (a damaged file); such a state is marked slow and its chain walked.
    std::vector<std::uint8_t> slow_;  // per state, empty when no state is slow
    bool fast_walk_ = false;          // states loaded, none of them slow
    std::uint16_t chain_transition(std::uint16_t state, std::int32_t tag) const;
    std::vector<PhraseState> phrase_states_;
    // The pool strings, hashed by their first 8 bytes (zero padded) and
    // length; bytes 8-15 are kept as well, so that only words longer than
    // 16 characters look at the pool.
    // Each slot keeps what the tree walk finds for its string, walked on
    // its first lookup (kUnwalked until then).
    static constexpr std::uint32_t kUnwalked = ~std::uint32_t{0};
    struct WordSlot {
        std::uint64_t head = 0;  // bytes 0-7
        std::uint64_t tail = 0;  // bytes 8-15
        std::uint32_t length = 0;  // 0 = empty slot
        std::uint32_t offset = 0;
        mutable std::uint32_t found = kUnwalked;
    };
    // Masks of the first n bytes of a 64-bit word, n = 0..8.
    static constexpr std::array<std::uint64_t, 9> kByteMasks = {
        0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF, ~std::uint64_t{0}};
    static std::uint64_t word_bytes(const char* p, std::size_t n, std::size_t from);
    std::uint32_t find_word(const char* padded, std::string_view word) const;
    std::size_t word_slot(std::uint64_t head, std::size_t length) const;
    std::uint32_t walk_pool_string(const WordSlot& slot) const;
    std::vector<WordSlot> words_;
    // The table that lookups probe: words_, or while nothing is loaded one
    // empty slot.
    static const WordSlot kNoWords;
    const WordSlot* slots_ = &kNoWords;
    std::size_t words_mask_ = 0;
    int words_shift_ = 63;
};

inline const TemplateDb::WordSlot TemplateDb::kNoWords{};

// A word's bytes from `from` on, at most 8 of them, zero padded; p holds
// at least from + 8 readable bytes.
inline std::uint64_t TemplateDb::word_bytes(const char* p, std::size_t n, std::size_t from) {
    static_assert(std::endian::native == std::endian::little, "word keys hold the first byte lowest");
    std::uint64_t v;
    std::memcpy(&v, p + from, 8);
    const std::size_t left = n > from ? n - from : 0;
    return v & kByteMasks[left < 8 ? left : 8];
}

inline std::size_t TemplateDb::word_slot(std::uint64_t head, std::size_t length) const {
    return static_cast<std::size_t>(((head ^ length) * 0x9E3779B97F4A7C15ull) >> words_shift_) & words_mask_;
}

// A slot's tail is 0 for a word of at most 8 bytes, as the caller's is.
inline std::uint32_t TemplateDb::dictionary_lookup_bytes(std::uint64_t head, std::uint64_t tail,
                                                         std::string_view word) const {
    const std::size_t n = word.size();
    for (std::size_t k = word_slot(head, n);; k = (k + 1) & words_mask_) {
        const WordSlot& s = slots_[k];
        if (s.length == 0) return 0;
        if (s.head != head || s.tail != tail || s.length != n) continue;
        if (n > 16 && std::memcmp(pool_.data() + s.offset + 16, word.data() + 16, n - 16) != 0) continue;
        return s.found != kUnwalked ? s.found : walk_pool_string(s);
    }
}

// `padded` is the word's start with at least 16 readable bytes.
inline std::uint32_t TemplateDb::find_word(const char* padded, std::string_view word) const {
    const std::size_t n = word.size();
    return dictionary_lookup_bytes(word_bytes(padded, n, 0), word_bytes(padded, n, 8), word);
}

// Both lookups run for every word and line of a report.
// An empty word finds no slot of its length; without a loaded table the
// one empty slot answers every lookup.
inline std::uint32_t TemplateDb::dictionary_lookup(std::string_view word) const {
    char bytes[16] = {};
    std::memcpy(bytes, word.data(), word.size() < 16 ? word.size() : 16);
    return find_word(bytes, word);
}

inline std::uint32_t TemplateDb::dictionary_lookup_padded(std::string_view word) const {
    return find_word(word.data(), word);
}

inline std::uint16_t TemplateDb::step(std::uint16_t state, std::int32_t tag) const {
    const std::uint32_t k = static_cast<std::uint32_t>(tag) + 16u;
    if (k < column_limit_) {
        const std::uint32_t cell = cells_[base_[state] + column_of_[k]];
        return (cell >> 16) == state ? static_cast<std::uint16_t>(cell) : 0;
    }
    return index_.empty() ? 0 : hashed_transition(state, tag);
}

inline std::uint16_t TemplateDb::transition(std::uint16_t state, std::int32_t tag) const {
    if (state >= states_.size()) return 0;
    if (!slow_.empty() && slow_[state]) return chain_transition(state, tag);
    return step(state, tag);
}

// Every target lies inside the state table (checked when loading).
template <class TagAt>
inline std::uint16_t TemplateDb::walk_phrase(int count, TagAt tag_at) const {
    std::uint16_t state = 0;
    if (!fast_walk_) {
        for (int i = 0; i < count; ++i) {
            const std::uint16_t next = transition(state, tag_at(i));
            if (next == 0) break;
            state = next;
        }
        return state;
    }
    for (int i = 0; i < count; ++i) {
        const std::uint16_t next = step(state, tag_at(i));
        if (next == 0) break;
        state = next;
    }
    return state;
}

inline PhraseState TemplateDb::phrase_of_state(std::uint16_t state) const {
    return state < phrase_states_.size() ? phrase_states_[state] : PhraseState{};
}

}  // namespace kv
