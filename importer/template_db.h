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
// lookups first probe a hash table of the pool strings; a pool string is
// walked through the tree on its first lookup and the result kept. The
// transitions are indexed likewise. Results are those of the tree walk
// and the chained transitions.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"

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

    // Reads the file (binary). Every failure is fatal. A file whose last
    // object is not followed by the 0 type byte ends there.
    void load_templates(const std::string& path);
    // The same from bytes already in memory.
    void load_templates_from_bytes(std::span<const std::uint8_t> bytes);
    // Releases the loaded objects.
    void free_templates();
    bool loaded() const { return loaded_; }

    // The string id of `word` (case matters, exact), or 0.
    std::uint32_t dictionary_lookup(std::string_view word) const;
    // Hashes of the lookup tables (shared with the loader that fills them).
    static std::uint32_t dictionary_hash(std::string_view w);
    static std::size_t transition_hash(std::uint16_t state, std::int32_t key);
    // True when `id` is the start of a pool string.
    bool valid_string_id(std::uint32_t id) const;
    // The pool string of `id`; empty when the id is not valid (use
    // valid_string_id to tell that apart from an empty pool string).
    std::string_view dictionary_text(std::uint32_t id) const;
    // The target of the transition out of `state` keyed `tag`, or 0.
    std::uint16_t transition(std::uint16_t state, std::int32_t tag) const;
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
    // The transitions again, hashed by (state, key), for the walk of every
    // report line: the first transition of a state's chain with a key is
    // the one kept, as a walk along the chain finds it.
    struct Slot {
        std::int32_t key;
        std::uint16_t state;
        std::uint16_t target;
        bool used;
    };
    std::vector<Slot> index_;
    std::size_t index_mask_ = 0;
    // Most states have one or two transitions: those are kept in chain
    // order in one flat array and searched directly; states with more use
    // the hash table, and states that share a chain with another walk it.
    struct Edge {
        std::int32_t key;
        std::uint16_t target;
    };
    static constexpr std::uint32_t kDirectEdges = 6;
    static constexpr std::uint8_t kDirect = 0, kHashed = 1, kChain = 2;
    std::vector<Edge> edges_;
    std::vector<std::uint32_t> edge_begin_;  // per state, and one past the last
    std::vector<std::uint8_t> lookup_;       // per state: kDirect, kHashed or kChain
    std::vector<PhraseState> phrase_states_;
    // The pool strings, hashed (offset 0 = empty slot), each with what the
    // tree walk finds for it once it has been looked up.
    struct WordSlot {
        std::uint32_t hash = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        mutable std::uint32_t found = 0;
        mutable bool walked = false;
    };
    std::uint32_t walk_pool_string(const WordSlot& slot) const;
    std::vector<WordSlot> words_;
    std::size_t words_mask_ = 0;
};

// Report words are short; their length and three of their characters
// spread them well enough, and each slot keeps the full hash to compare.
inline std::uint32_t TemplateDb::dictionary_hash(std::string_view w) {
    const std::size_t n = w.size();
    std::uint64_t h = n * 0x9E3779B97F4A7C15ull;
    h ^= std::uint64_t{static_cast<std::uint8_t>(w[0])} * 0xC2B2AE3D27D4EB4Full;
    h ^= std::uint64_t{static_cast<std::uint8_t>(w[n - 1])} * 0x165667B19E3779F9ull;
    h ^= std::uint64_t{static_cast<std::uint8_t>(w[n / 2])} * 0xD6E8FEB86659FD93ull;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h);
}

inline std::size_t TemplateDb::transition_hash(std::uint16_t state, std::int32_t key) {
    std::uint64_t h = (std::uint64_t{state} << 32) ^ static_cast<std::uint32_t>(key);
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32);
}

// Both lookups run for every word and line of a report.
inline std::uint32_t TemplateDb::dictionary_lookup(std::string_view word) const {
    if (word.empty() || words_.empty()) return 0;
    const std::uint32_t h = dictionary_hash(word);
    for (std::size_t k = h & words_mask_;; k = (k + 1) & words_mask_) {
        const WordSlot& s = words_[k];
        if (s.offset == 0) return 0;
        if (s.hash == h && s.length == word.size()) {
            const char* p = pool_.data() + s.offset;
            std::size_t i = 0;
            while (i < word.size() && p[i] == word[i]) ++i;
            if (i == word.size()) return s.walked ? s.found : walk_pool_string(s);
        }
    }
}

inline std::uint16_t TemplateDb::transition(std::uint16_t state, std::int32_t tag) const {
    if (state >= lookup_.size()) return 0;
    if (lookup_[state] == kDirect) {
        for (std::uint32_t e = edge_begin_[state], end = edge_begin_[state + 1u]; e < end; ++e)
            if (edges_[e].key == tag) return edges_[e].target;
        return 0;
    }
    if (lookup_[state] == kChain) {
        // Chains were checked to end within the table when loading.
        for (std::uint16_t t = states_[state].first; t != 0; t = transitions_[t].next)
            if (transitions_[t].key == tag) return transitions_[t].target;
        return 0;
    }
    for (std::size_t i = transition_hash(state, tag) & index_mask_;; i = (i + 1) & index_mask_) {
        const Slot& s = index_[i];
        if (!s.used) return 0;
        if (s.state == state && s.key == tag) return s.target;
    }
}

inline PhraseState TemplateDb::phrase_of_state(std::uint16_t state) const {
    return state < phrase_states_.size() ? phrase_states_[state] : PhraseState{};
}

}  // namespace kv
