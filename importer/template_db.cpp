#include "importer/template_db.h"

#include "importer/fatal.h"
#include "importer/object_source.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace kv {

namespace {

std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace

void TemplateDb::fail(std::string_view msg) {
    free_templates();
    raise_fatal(rep_, msg);
}

void TemplateDb::free_templates() {
    loaded_ = false;
    pool_ = {};
    last_nul_ = 0;
    nodes_ = {};
    states_ = {};
    transitions_ = {};
    phrases_ = {};
    column_of_ = {};
    column_limit_ = 0;
    base_ = {};
    cells_ = {};
    index_ = {};
    index_mask_ = 0;
    index_shift_ = 63;
    slow_ = {};
    fast_walk_ = false;
    phrase_states_ = {};
    words_ = {};
    slots_ = &kNoWords;
    words_mask_ = 0;
    words_shift_ = 63;
}

void TemplateDb::load_templates(const std::string& path, Sys& sys) {
    std::unique_ptr<std::FILE, FileCloser> f(sys.fopen(path.c_str(), "rb"));
    if (!f) fail(kMsgCantOpen);
    FileObjectSource src(f.get());
    load_from(src);
}

void TemplateDb::load_templates_from_bytes(std::span<const std::uint8_t> bytes) {
    MemoryObjectSource src(bytes);
    load_from(src);
}

void TemplateDb::load_from(ObjectSource& src) {
    free_templates();
    try {
        read_objects(src);
    } catch (...) {
        free_templates();  // whatever the reporter throws, nothing stays half loaded
        throw;
    }
}

void TemplateDb::read_objects(ObjectSource& src) {
    std::array<bool, 6> seen{};
    std::vector<std::uint8_t> data;
    for (;;) {
        std::uint8_t type = 0;
        if (!src.read_byte(type) || type == 0) break;
        if (type > 5) fail(kMsgUnknownType);
        std::uint8_t size_bytes[4];
        if (!src.read(size_bytes, 4)) fail(kMsgCantOpen);
        const std::uint32_t size = be32(size_bytes);
        if (size > kMaxObjectBytes) fail(kMsgOutOfMemory);
        if (size > src.remaining()) fail(kMsgCantOpen);  // the file ends inside the object
        try {
            data.assign(size, 0);
        } catch (const std::bad_alloc&) {
            fail(kMsgOutOfMemory);
        }
        if (!src.read(data.data(), size)) fail(kMsgCantOpen);
        try {
            take_object(type, data);
        } catch (const std::bad_alloc&) {
            fail(kMsgOutOfMemory);
        }
        seen[type] = true;
    }
    for (int t = 1; t <= 5; ++t)
        if (!seen[t]) fail(kMsgNotEnough);
    check_machine();
    try {
        index_transitions();
        index_phrase_states();
        index_dictionary();
    } catch (const std::bad_alloc&) {
        fail(kMsgOutOfMemory);
    }
    loaded_ = true;
}

void TemplateDb::take_object(std::uint8_t type, const std::vector<std::uint8_t>& data) {
    const std::uint8_t* p = data.data();
    switch (type) {
        case 1: {
            pool_.assign(data.begin(), data.end());
            last_nul_ = 0;
            for (std::size_t i = pool_.size(); i-- > 0;) {
                if (pool_[i] == 0) {
                    last_nul_ = i;
                    break;
                }
            }
            break;
        }
        case 2: {
            const std::size_t n = data.size() / kNodeBytes;
            nodes_.resize(n);
            for (Node& nd : nodes_) {
                nd.test_index = p[0];
                nd.test_char = p[1];
                nd.child[0] = be16(p + 2);
                nd.child[1] = be16(p + 4);
                nd.string_id[0] = be32(p + 6);
                nd.string_id[1] = be32(p + 10);
                p += kNodeBytes;
            }
            break;
        }
        case 3: {
            const std::size_t n = data.size() / kStateBytes;
            states_.resize(n);
            for (State& st : states_) {
                st.phrase_id = be16(p);
                st.first = be16(p + 2);
                st.complete = p[4];
                p += kStateBytes;
            }
            break;
        }
        case 4: {
            const std::size_t n = data.size() / kTransitionBytes;
            transitions_.resize(n);
            for (Transition& tr : transitions_) {
                tr.key = static_cast<std::int32_t>(be32(p));
                tr.target = be16(p + 4);
                tr.next = be16(p + 6);
                p += kTransitionBytes;
            }
            break;
        }
        case 5:
            phrases_.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(
                                                             data.size() / kPhraseBytes * kPhraseBytes));
            break;
        default:
            break;
    }
}

// The state machine is walked for every report line, so it is checked once
// here: every link inside its table, every chain of transitions ending, and
// every phrase id inside the phrase table.
void TemplateDb::check_machine() {
    if (nodes_.size() < kRootCount) fail(kMsgCantOpen);
    if (states_.empty() || states_.size() > kMaxStates) fail(kMsgCantOpen);
    const std::size_t nt = transitions_.size();
    const std::size_t phrase_ids = phrases_.size() / kPhraseBytes;
    for (const State& s : states_) {
        if (s.first >= nt && s.first != 0) fail(kMsgCantOpen);
        if (s.phrase_id != 0 && s.phrase_id >= phrase_ids) fail(kMsgCantOpen);
    }
    // Links that always lead to a later transition cannot round in a
    // circle (the compiler writes them so).
    bool forward = true;
    for (std::size_t i = 0; i < nt; ++i) {
        const Transition& t = transitions_[i];
        if (t.target >= states_.size() || t.next >= nt) fail(kMsgCantOpen);
        forward &= t.next == 0 || t.next > i;
    }
    if (forward) return;
    // Each transition's chain of `next` links must reach 0. Mark chains as
    // they are followed: 1 = on the chain being followed, 2 = known to end.
    std::vector<std::uint8_t> mark(nt, 0);
    std::vector<std::uint16_t> path;
    for (std::size_t start = 1; start < nt; ++start) {
        path.clear();
        std::size_t t = start;
        while (t != 0 && mark[t] == 0) {
            mark[t] = 1;
            path.push_back(static_cast<std::uint16_t>(t));
            t = transitions_[t].next;
        }
        if (t != 0 && mark[t] == 1) fail(kMsgCantOpen);
        for (std::uint16_t u : path) mark[u] = 2;
    }
}

namespace {

// A table of at least twice `entries` slots (a power of two, at least 16):
// its size, and the shift that takes a 64-bit hash to a slot number.
std::pair<std::size_t, int> table_size(std::size_t entries) {
    std::size_t size = 16;
    int bits = 4;
    while (size < entries * 2) {
        size *= 2;
        ++bits;
    }
    return {size, 64 - bits};
}

}  // namespace

void TemplateDb::index_transitions() {
    const std::size_t ns = states_.size();
    const std::size_t nt = transitions_.size();
    // Chains that no other state's chain runs into are disjoint, so
    // indexing them costs no more than the transition table. States whose
    // chains are shared are indexed while the steps they take stay within
    // a budget of a few times the table.
    std::vector<std::int32_t> owner(nt, -1);
    std::vector<std::uint8_t> shared(ns, 0);
    for (std::size_t s = 0; s < ns; ++s) {
        for (std::uint16_t t = states_[s].first; t != 0; t = transitions_[t].next) {
            if (owner[t] < 0) {
                owner[t] = static_cast<std::int32_t>(s);
                continue;
            }
            shared[s] = 1;
            shared[static_cast<std::size_t>(owner[t])] = 1;
            break;
        }
    }
    std::size_t budget = 4 * nt + 65536;
    for (std::size_t s = 0; s < ns; ++s) {
        if (!shared[s]) continue;
        std::size_t n = 0;
        for (std::uint16_t t = states_[s].first; t != 0 && n <= budget; t = transitions_[t].next) ++n;
        if (n > budget) {
            if (slow_.empty()) slow_.assign(ns, 0);
            slow_[s] = 1;
            budget = 0;
        } else {
            budget -= n;
        }
    }

    // Each state's transitions in chain order, the first of each key only,
    // one row after another.
    Rows rows;
    rows.begin.assign(ns + 1, 0);
    rows.items.reserve(nt);
    std::vector<std::uint64_t> keys;
    std::vector<std::uint16_t> chain;
    for (std::size_t s = 0; s < ns; ++s) {
        const std::size_t from = rows.items.size();
        rows.begin[s] = static_cast<std::uint32_t>(from);
        if (!slow_.empty() && slow_[s]) continue;
        std::size_t n = 0;
        for (std::uint16_t t = states_[s].first; t != 0; t = transitions_[t].next) ++n;
        if (n <= 16) {
            for (std::uint16_t t = states_[s].first; t != 0; t = transitions_[t].next) {
                bool seen = false;
                for (std::size_t i = from; i < rows.items.size() && !seen; ++i)
                    seen = rows.items[i].key == transitions_[t].key;
                if (!seen) rows.items.push_back(transitions_[t]);
            }
            continue;
        }
        // By key, then by place in the chain (transition numbers need not
        // rise along it): each as one number, the key (shifted to sort as
        // signed) above the place.
        chain.clear();
        keys.clear();
        for (std::uint16_t t = states_[s].first; t != 0; t = transitions_[t].next) {
            keys.push_back((std::uint64_t{static_cast<std::uint32_t>(transitions_[t].key) ^ 0x80000000u} << 32) |
                           chain.size());
            chain.push_back(t);
        }
        std::sort(keys.begin(), keys.end());
        std::uint64_t last_key = ~std::uint64_t{0};
        for (const std::uint64_t k : keys) {
            if (k >> 32 == last_key) continue;
            last_key = k >> 32;
            rows.items.push_back(transitions_[chain[static_cast<std::uint32_t>(k)]]);
        }
    }
    rows.begin[ns] = static_cast<std::uint32_t>(rows.items.size());

    // Columns for the keys that fit the dense layout, numbered in key
    // order: marked in place and counted off where the keys lie close
    // together (as a compiler's string ids do), else sorted.
    auto dense = [](std::int32_t key) { return static_cast<std::uint32_t>(key) + 16u < kDenseKeys; };
    std::vector<std::uint32_t> dense_keys;
    std::uint32_t top = 0;
    for (const Transition& tr : rows.items) {
        if (!dense(tr.key)) continue;
        dense_keys.push_back(static_cast<std::uint32_t>(tr.key) + 16u);
        top = std::max(top, dense_keys.back());
    }
    std::size_t columns = 0;
    if (!dense_keys.empty() && top <= 16 * dense_keys.size() + 4096) {
        column_of_.assign(top + 1, 0);
        for (std::uint32_t k : dense_keys) column_of_[k] = 1;
        std::uint32_t c = 0;
        for (std::uint16_t& col : column_of_) {
            c += col;
            col = static_cast<std::uint16_t>(c * col);
        }
        columns = c;
        if (columns >= 0xFFFF) column_of_ = {};
    } else if (!dense_keys.empty()) {
        std::sort(dense_keys.begin(), dense_keys.end());
        dense_keys.erase(std::unique(dense_keys.begin(), dense_keys.end()), dense_keys.end());
        columns = dense_keys.size();
        if (columns < 0xFFFF) {
            column_of_.assign(dense_keys.back() + 1, 0);
            for (std::size_t c = 0; c < columns; ++c) column_of_[dense_keys[c]] = static_cast<std::uint16_t>(c + 1);
        }
    }
    bool laid_out = false;
    if (!column_of_.empty()) {
        laid_out = lay_out_rows(rows, columns);
        if (!laid_out) {
            column_of_ = {};
            base_ = {};
            cells_ = {};
        }
    }
    column_limit_ = static_cast<std::uint32_t>(column_of_.size());
    fast_walk_ = ns > 0 && slow_.empty();

    std::size_t entries = 0;
    for (const Transition& tr : rows.items) entries += laid_out && dense(tr.key) ? 0 : 1;
    if (entries == 0) return;
    const auto [size, shift] = table_size(entries);
    index_.assign(size, kEmptySlot);
    index_mask_ = size - 1;
    index_shift_ = shift;
    for (std::size_t s = 0; s < ns; ++s) {
        for (const Transition& tr : rows.row(s)) {
            if (laid_out && dense(tr.key)) continue;
            const std::uint64_t probe = (std::uint64_t{s} << 32) | static_cast<std::uint32_t>(tr.key);
            std::size_t i = static_cast<std::size_t>((probe * 0x9E3779B97F4A7C15ull) >> index_shift_) & index_mask_;
            while (index_[i] != kEmptySlot) i = (i + 1) & index_mask_;
            index_[i] = (std::uint64_t{tr.target} << 48) | probe;
        }
    }
}

// First fit, the longest rows first: each row goes to the lowest base at
// which none of its columns meets a cell already taken. False when that
// takes too many steps (only a damaged file can need them).
bool TemplateDb::lay_out_rows(Rows& rows, std::size_t columns) {
    const std::size_t ns = rows.begin.size() - 1;
    // The states by falling row length, in state order within a length
    // (a counting sort: lengths are at most the transition count).
    const std::uint32_t* const begin = rows.begin.data();
    const std::uint32_t* const last = begin + ns;
    std::uint32_t longest = 0;
    for (const std::uint32_t* b = begin; b != last; ++b) longest = std::max(longest, b[1] - b[0]);
    std::vector<std::uint32_t> first_of(std::size_t{longest} + 2, 0);
    for (const std::uint32_t* b = begin; b != last; ++b) ++first_of[longest - (b[1] - b[0]) + 1];
    std::uint32_t sum = 0;
    for (std::uint32_t& f : first_of) f = sum += f;
    std::vector<std::uint32_t>& order = rows.scratch;
    order.resize(ns);
    for (const std::uint32_t* b = begin; b != last; ++b)
        order[first_of[longest - (b[1] - b[0])]++] = static_cast<std::uint32_t>(b - begin);
    base_.assign(ns, 0);
    // jump[x] is 0 for a free cell; from a taken cell x it leads (through
    // links shortened on the way) x + jump[x] on, towards the lowest free
    // cell above x. A layout that needs more cells than kMaxCells is given
    // up.
    constexpr std::size_t kMaxCells = std::size_t{1} << 22;
    std::vector<std::uint32_t> jump;
    auto grow = [&](std::size_t size) {
        if (jump.size() < size) jump.resize(std::max(size, std::min(2 * jump.size(), kMaxCells + 2)), 0);
    };
    auto free_from = [&](std::size_t x) {
        grow(x + 1);
        while (jump[x] != 0) {
            const std::size_t y = x + jump[x];
            jump[x] += jump[y];
            x += jump[x];
        }
        return x;
    };
    grow(columns + 2);
    std::vector<std::uint16_t> cols;
    std::size_t steps = 0;
    constexpr std::size_t kMaxSteps = std::size_t{1} << 24;
    for (std::uint32_t s : order) {
        if (rows.row(s).empty()) break;
        cols.clear();
        for (const Transition& tr : rows.row(s)) {
            const std::uint32_t k = static_cast<std::uint32_t>(tr.key) + 16u;
            if (k < column_of_.size() && column_of_[k] != 0) cols.push_back(column_of_[k]);
        }
        if (cols.empty()) continue;
        // Rising columns (a long row is already in key order).
        for (std::size_t i = 1; i < cols.size(); ++i) {
            const std::uint16_t c = cols[i];
            std::size_t j = i;
            for (; j > 0 && cols[j - 1] > c; --j) cols[j] = cols[j - 1];
            cols[j] = c;
        }
        // The lowest column tries each free cell in turn.
        std::size_t base = 0;
        for (std::size_t at = free_from(cols[0]);; at = free_from(at + 1)) {
            base = at - cols[0];
            bool fits = true;
            for (std::uint16_t c : cols) {
                if (++steps > kMaxSteps || base + c >= kMaxCells) return false;
                grow(base + c + 2);
                if (jump[base + c] != 0) {
                    fits = false;
                    break;
                }
            }
            if (fits) break;
        }
        base_[s] = static_cast<std::uint32_t>(base);
        for (std::uint16_t c : cols) jump[base + c] = 1;
    }
    std::size_t size = columns + 1;
    for (std::size_t s = 0; s < ns; ++s) size = std::max<std::size_t>(size, base_[s] + columns + 1);
    cells_.assign(size, kFreeCell);
    for (std::size_t s = 0; s < ns; ++s) {
        for (const Transition& tr : rows.row(s)) {
            const std::uint32_t k = static_cast<std::uint32_t>(tr.key) + 16u;
            if (k >= column_of_.size() || column_of_[k] == 0) continue;
            cells_[base_[s] + column_of_[k]] = (static_cast<std::uint32_t>(s) << 16) | tr.target;
        }
    }
    return true;
}

std::uint16_t TemplateDb::hashed_transition(std::uint16_t state, std::int32_t tag) const {
    const std::uint64_t probe = (std::uint64_t{state} << 32) | static_cast<std::uint32_t>(tag);
    for (std::size_t i = static_cast<std::size_t>((probe * 0x9E3779B97F4A7C15ull) >> index_shift_) & index_mask_;;
         i = (i + 1) & index_mask_) {
        const std::uint64_t v = index_[i];
        if ((v & kSlotKeyMask) == probe) return static_cast<std::uint16_t>(v >> 48);
        if (v == kEmptySlot) return 0;
    }
}

// Chains were checked to end within the table when loading.
std::uint16_t TemplateDb::chain_transition(std::uint16_t state, std::int32_t tag) const {
    for (std::uint16_t t = states_[state].first; t != 0; t = transitions_[t].next)
        if (transitions_[t].key == tag) return transitions_[t].target;
    return 0;
}

bool TemplateDb::valid_string_id(std::uint32_t id) const {
    return id > 0 && id <= last_nul_ && pool_[id - 1] == 0;
}

std::string_view TemplateDb::dictionary_text(std::uint32_t id) const {
    if (!valid_string_id(id)) return {};
    return std::string_view(pool_.data() + id);
}

// The critical-character walk: from the root of the word's first byte,
// each node's outcome (the character at its test position equals its test
// character) picks a child, or where there is none a candidate string,
// which is the result only when it equals the word exactly.
std::uint32_t TemplateDb::walk_dictionary(std::string_view word) const {
    if (word.empty() || nodes_.size() < kRootCount) return 0;
    const std::size_t len = word.size();
    auto char_at = [&](std::size_t i) -> std::uint8_t {
        return i < len ? static_cast<std::uint8_t>(word[i]) : 0;
    };
    std::size_t node = static_cast<std::uint8_t>(word[0]);
    std::size_t index = 0;  // a root tests the first character
    // A tree has no cycles, so a walk visits each node at most once.
    for (std::size_t steps = 0; steps <= nodes_.size(); ++steps) {
        const Node& nd = nodes_[node];
        const int outcome = char_at(index) == nd.test_char ? 1 : 0;
        const std::uint16_t child = nd.child[outcome];
        if (child != 0) {
            const std::size_t next = kRootCount + std::size_t{child};
            if (next >= nodes_.size()) raise_fatal(rep_, kMsgStringNotFound);
            node = next;
            index = nodes_[node].test_index;
            if (index > len) return 0;
            continue;
        }
        const std::uint32_t id = nd.string_id[outcome];
        if (id == 0) return 0;
        if (!valid_string_id(id)) raise_fatal(rep_, kMsgStringNotFound);
        return std::string_view(pool_.data() + id) == word ? id : 0;
    }
    raise_fatal(rep_, kMsgStringNotFound);
}

// Every word the tree can find is a pool string. So the loader checks the
// tree once (every child inside the node table, every leaf a string start,
// no circle), and keeps the pool strings in a hash table: a report word
// that is no pool string is answered at once, and a pool string is walked
// the first time it is looked up, its result kept for the next time.
void TemplateDb::index_dictionary() {
    const std::size_t n = nodes_.size();
    // Children that always lie after their parent cannot lead round in a
    // circle (the compiler writes them so).
    bool forward = true;
    for (std::size_t i = 0; i < n; ++i) {
        const Node& nd = nodes_[i];
        for (int side = 0; side < 2; ++side) {
            const std::size_t child = kRootCount + std::size_t{nd.child[side]};
            if (nd.child[side] != 0 && child >= n) fail(kMsgStringNotFound);
            if (nd.string_id[side] != 0 && !valid_string_id(nd.string_id[side])) fail(kMsgStringNotFound);
            forward &= nd.child[side] == 0 || child > i;
        }
    }
    // Else depth-first from every node: 1 = on the current path, 2 = done.
    std::vector<std::uint8_t> mark(forward ? 0 : n, 0);
    std::vector<std::pair<std::size_t, int>> stack;
    for (std::size_t start = 0; start < mark.size(); ++start) {
        if (mark[start]) continue;
        stack.assign(1, {start, 0});
        mark[start] = 1;
        while (!stack.empty()) {
            auto& [node, side] = stack.back();
            if (side == 2) {
                mark[node] = 2;
                stack.pop_back();
                continue;
            }
            const std::uint16_t child = nodes_[node].child[side++];
            if (child == 0) continue;
            const std::size_t next = kRootCount + std::size_t{child};
            if (mark[next] == 1) fail(kMsgStringNotFound);
            if (mark[next] == 0) {
                mark[next] = 1;
                stack.push_back({next, 0});
            }
        }
    }

    // The pool strings: each non-empty run after a 0 byte, up to the last
    // one.
    std::vector<std::uint32_t> starts;
    const char* const pool = pool_.data();
    if (!pool_.empty()) {
        const char* z = static_cast<const char*>(std::memchr(pool, 0, last_nul_ + 1));
        while (z != nullptr && static_cast<std::size_t>(z - pool) < last_nul_) {
            const auto i = static_cast<std::uint32_t>(z - pool + 1);
            if (pool[i] != 0) starts.push_back(i);
            z = pool + i + std::strlen(pool + i);
        }
    }
    // A quarter full at most: most report words then meet an empty slot or
    // their own at the first probe.
    const auto [size, shift] = table_size(starts.size() * 2);
    words_.assign(size, WordSlot{});
    words_mask_ = size - 1;
    words_shift_ = shift;
    for (const std::uint32_t i : starts) {
        const std::string_view w(pool + i);
        char bytes[16] = {};
        std::memcpy(bytes, w.data(), std::min<std::size_t>(w.size(), 16));
        const std::uint64_t head = word_bytes(bytes, w.size(), 0);
        std::size_t k = word_slot(head, w.size());
        while (words_[k].length != 0 && dictionary_text(words_[k].offset) != w) k = (k + 1) & words_mask_;
        if (words_[k].length == 0)
            words_[k] = WordSlot{head, word_bytes(bytes, w.size(), 8), static_cast<std::uint32_t>(w.size()),
                                 static_cast<std::uint32_t>(i), kUnwalked};
    }
    slots_ = words_.data();
}

std::uint32_t TemplateDb::walk_pool_string(const WordSlot& slot) const {
    if (slot.found == kUnwalked) slot.found = walk_dictionary(dictionary_text(slot.offset));
    return slot.found;
}

void TemplateDb::index_phrase_states() {
    phrase_states_.assign(states_.size(), PhraseState{});
    PhraseState* next = phrase_states_.data();
    for (const State& s : states_) {
        PhraseState& ps = *next++;
        ps.phrase_id = s.phrase_id;
        ps.complete = s.complete != 0;
        const std::size_t at = std::size_t{s.phrase_id} * kPhraseBytes;
        if (at + 1 < phrases_.size()) {
            ps.section = phrases_[at];
            ps.continues = phrases_[at + 1] != 0;
        }
    }
}

}  // namespace kv
