#include "importer/template_compiler.h"

#include <algorithm>
#include <array>
#include <map>
#include <sstream>

#include "foundation/reporter.h"
#include "importer/template_db.h"
#include "importer/tokens.h"

namespace kv {

namespace {

constexpr std::size_t kMaxWord = 39;                // a token keeps this many characters
constexpr std::size_t kMaxPatternWords = 50;        // tokens of a line
constexpr std::size_t kMaxInnerNodes = 0x10000;     // child numbers are 16-bit, 0 unused
constexpr std::size_t kMaxTransitions = 0x10000;    // links are 16-bit, 0 unused

// The pieces are views into s, so they last only as long as its text. Carriage return counts as a
// blank, which lets lines with CRLF endings pass unchanged.
std::vector<std::string_view> split_words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
        const std::size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') ++i;
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

// Takes unsigned decimal digits only, with no sign. The limit of six digits keeps the value at
// 999999 or less, so v cannot overflow; leading zeros count towards the six. On failure out keeps
// its old value.
bool parse_number(std::string_view s, int& out) {
    if (s.empty() || s.size() > 6) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

bool is_placeholder(std::string_view w) {
    return w == kPlaceholderInt || w == kPlaceholderDecimal || w == kPlaceholderWord;
}

std::int32_t placeholder_tag(std::string_view w) {
    if (w == kPlaceholderInt) return TAG_INTEGER;
    if (w == kPlaceholderDecimal) return TAG_DECIMAL;
    return TAG_WORD;
}

// Why a literal cannot be a dictionary word, or "" when it can.
std::string literal_fault(std::string_view w) {
    if (w.size() > kMaxWord) return "is longer than " + std::to_string(kMaxWord) + " characters";
    for (char c : w) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u > 0x7E) return "holds a character that a report word cannot hold";
    }
    // The tokeniser itself decides: the literal has to come back as exactly one token, and that
    // token has to be a word. A literal split in two or read as a number could not match as a
    // single dictionary word.
    TokenLine probe;
    probe.tokenise_line(w);
    if (probe.count() != 1 || !probe.is_word(0))
        return "reads as a number (use <int> or <dec>)";
    return "";
}

void check_literal(std::string_view w, int line) {
    const std::string fault = literal_fault(w);
    if (!fault.empty()) throw PhraseListError(line, "the word \"" + std::string(w) + "\" " + fault);
}

void put8(std::vector<std::uint8_t>& out, unsigned v) { out.push_back(static_cast<std::uint8_t>(v)); }
// Multi-byte numbers go out with the high byte first, so 0x0102 becomes the bytes 01 02.
void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// An object is one type byte, a four-byte length that counts the data alone, then the data.
void put_object(std::vector<std::uint8_t>& file, std::uint8_t type, const std::vector<std::uint8_t>& data) {
    file.push_back(type);
    put32(file, static_cast<std::uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
}

// ---------------------------------------------------------------- dictionary

struct DictNode {
    std::uint8_t test_index = 0;
    std::uint8_t test_char = 0;
    std::uint16_t child[2] = {0, 0};
    std::uint32_t string_id[2] = {0, 0};
};

// Builds the dictionary tree: one root for each possible first byte, then inner nodes that split
// the words until one remains. The views and the reference to ids are borrowed, so the caller's
// words must last through construction and its map as long as the builder.
class DictionaryBuilder {
public:
    DictionaryBuilder(const std::vector<std::string>& words, const std::map<std::string, std::uint32_t>& ids)
        : ids_(ids) {
        nodes_.resize(TemplateDb::kRootCount + 1);  // roots and the unused inner node 0
        std::array<std::vector<std::string_view>, 256> by_first;
        for (const std::string& w : words) by_first[static_cast<std::uint8_t>(w[0])].push_back(w);
        // Roots are addressed by byte value, so a byte that starts no word leaves its root zeroed.
        // Words hang on the match side of their root, since they all begin with its byte.
        for (int b = 0; b < 256; ++b) {
            if (by_first[b].empty()) continue;
            nodes_[b].test_index = 0;
            nodes_[b].test_char = static_cast<std::uint8_t>(b);
            build(by_first[b], static_cast<std::size_t>(b), 1);
        }
    }
    const std::vector<DictNode>& nodes() const { return nodes_; }

private:
    static std::uint8_t at(std::string_view w, std::size_t i) {
        // Past its end a word reads as 0, which no checked literal contains, so a word differs
        // from any longer word that begins with it.
        return i < w.size() ? static_cast<std::uint8_t>(w[i]) : 0;
    }

    // Gives side `side` of node `parent` the distinct words `set`, all of
    // which agree with the tests on the way there.
    void build(std::vector<std::string_view> set, std::size_t parent, int side) {
        // The last word is stored without testing its remaining characters. The path proves only
        // the tested positions, so reaching an id does not by itself prove that the whole word is
        // equal.
        if (set.size() == 1) {
            nodes_[parent].string_id[side] = ids_.at(std::string(set[0]));
            return;
        }
        // The first position where the words do not all agree exists (they
        // are distinct) and lies within every word (terminator included).
        std::size_t i = 0;
        // Ends only because the words are distinct; two equal words would agree at every position
        // for ever. For "tax" and "taxes" it stops at 3, where one has its terminator and the
        // other "e".
        for (;; ++i) {
            const std::uint8_t c0 = at(set[0], i);
            bool same = true;
            for (std::string_view w : set)
                if (at(w, i) != c0) same = false;
            if (!same) break;
        }
        // Test for the most common character there, so that fewer words go
        // on along the mismatch side.
        std::array<int, 256> freq{};
        for (std::string_view w : set) ++freq[at(w, i)];
        // The strict comparison gives ties to the lowest character value. With "tax" and "taxes"
        // both counts at position 3 are 1, so the node tests for 0: "tax" goes to the match side
        // and "taxes" to the other.
        int best = 0;
        for (int c = 1; c < 256; ++c)
            if (freq[c] > freq[best]) best = c;

        if (nodes_.size() - TemplateDb::kRootCount >= kMaxInnerNodes)
            throw PhraseListError(0, "the dictionary needs more nodes than the file can number");
        // Nodes are addressed by index because push_back may move the vector. The stored child
        // number leaves out the roots, so the first node made here is number 1 and 0 can mean no
        // child.
        const std::size_t me = nodes_.size();
        DictNode n;
        n.test_index = static_cast<std::uint8_t>(i);
        n.test_char = static_cast<std::uint8_t>(best);
        nodes_.push_back(n);
        nodes_[parent].child[side] = static_cast<std::uint16_t>(me - TemplateDb::kRootCount);

        std::vector<std::string_view> match;
        std::vector<std::string_view> differ;
        for (std::string_view w : set) (at(w, i) == best ? match : differ).push_back(w);
        // Neither half is empty, as the words disagree at this position and the chosen character
        // occurs there. Each call therefore gets a smaller set, and the recursion ends.
        build(std::move(match), me, 1);
        build(std::move(differ), me, 0);
    }

    const std::map<std::string, std::uint32_t>& ids_;
    std::vector<DictNode> nodes_;
};

// ---------------------------------------------------------------- machine

struct MachineState {
    int phrase = 0;
    bool complete = false;
    bool own = false;  // completes a pattern of its own
    int line = 0;      // the pattern's line
    // Pairs of token key and target state, in the order the patterns first needed them; a key
    // occurs at most once.
    std::vector<std::pair<std::int32_t, std::size_t>> out;
};

// Makes a load failure of the finished image surface as a PhraseListError. Warnings are dropped.
class ThrowingReporter final : public Reporter {
public:
    void warning(std::string_view) override {}
    [[noreturn]] void fatal_error(std::string_view msg) override {
        throw PhraseListError(0, "the built file does not load: " + std::string(msg));
    }
};

}  // namespace

PhraseList parse_phrase_list(std::string_view text) {
    PhraseList list;
    int line_no = 0;
    std::size_t pos = 0;
    // The comparison includes the end of the text, so empty text and text after a final newline
    // each give one last blank line, which is skipped. pos then lies past the end and the loop
    // stops.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++line_no;
        const std::size_t hash = line.find('#');
        // A '#' opens a comment only at the start of a field.
        if (hash != std::string_view::npos) {
            // The first "#" must also be the first character after the leading blanks; the line is
            // then cut down to those blanks and skipped. A "#" further along stays part of its
            // word.
            std::size_t k = line.find_first_not_of(" \t");
            if (k == hash) line = line.substr(0, hash);
        }
        const std::vector<std::string_view> f = split_words(line);
        if (f.empty()) continue;
        if (f[0] == "words") {
            for (std::size_t i = 1; i < f.size(); ++i) {
                if (is_placeholder(f[i])) throw PhraseListError(line_no, "a placeholder is no dictionary word");
                check_literal(f[i], line_no);
                list.extra_words.emplace_back(f[i]);
            }
            continue;
        }
        // Three leading fields and at least one word, so a parsed pattern is never empty.
        if (f.size() < 4)
            throw PhraseListError(line_no, "expected: ID SECTION start|cont WORDS...");
        PhrasePattern p;
        p.line = line_no;
        if (!parse_number(f[0], p.phrase_id) || p.phrase_id < 1 || p.phrase_id > 0xFFFF)
            throw PhraseListError(line_no, "the phrase id must be a number from 1 to 65535");
        // The section is stored in a single byte of the phrase table, hence the limit of 255.
        if (!parse_number(f[1], p.section) || p.section > 255)
            throw PhraseListError(line_no, "the section must be a number from 0 to 255");
        if (f[2] == "start") p.continues = false;
        else if (f[2] == "cont") p.continues = true;
        else throw PhraseListError(line_no, "the third field must be \"start\" or \"cont\"");
        if (!p.continues && p.section == 0)
            throw PhraseListError(line_no, "a phrase that starts a section needs a section from 1 to 255");
        for (std::size_t i = 3; i < f.size(); ++i) {
            if (!is_placeholder(f[i])) check_literal(f[i], line_no);
            p.words.emplace_back(f[i]);
        }
        if (p.words.size() > kMaxPatternWords)
            throw PhraseListError(line_no, "a pattern may hold at most " + std::to_string(kMaxPatternWords) +
                                               " words, the tokens of a line");
        list.patterns.push_back(std::move(p));
    }
    return list;
}

std::vector<std::uint8_t> compile_phrase_list(const PhraseList& list) {
    if (list.patterns.empty()) throw PhraseListError(0, "the list holds no phrase");

    // Phrase ids: one section and flag each.
    std::map<int, const PhrasePattern*> first_of_id;
    int max_id = 0;
    for (const PhrasePattern& p : list.patterns) {
        auto [it, fresh] = first_of_id.emplace(p.phrase_id, &p);
        // Several patterns may share a phrase id, but the phrase table has one entry per id, so
        // they must agree on section and flag. The map points into the caller's list, which stays
        // unchanged throughout.
        if (!fresh && (it->second->section != p.section || it->second->continues != p.continues)) {
            throw PhraseListError(p.line, "phrase " + std::to_string(p.phrase_id) +
                                              " has another section or flag than on line " +
                                              std::to_string(it->second->line));
        }
        max_id = std::max(max_id, p.phrase_id);
    }

    // The dictionary: every literal, sorted, into the pool.
    std::vector<std::string> words = list.extra_words;
    for (const PhrasePattern& p : list.patterns)
        for (const std::string& w : p.words)
            if (!is_placeholder(w)) words.push_back(w);
    std::sort(words.begin(), words.end());
    // Removing duplicates is essential: DictionaryBuilder looks for a position where words differ
    // and would never find one between equal words.
    words.erase(std::unique(words.begin(), words.end()), words.end());
    // The leading zero byte keeps offset 0 free to mean no word. With the words "gold" and "iron",
    // "gold" gets id 1, its terminator lies at 5 and "iron" gets id 6.
    std::vector<std::uint8_t> pool{0};
    std::map<std::string, std::uint32_t> ids;
    for (const std::string& w : words) {
        ids[w] = static_cast<std::uint32_t>(pool.size());
        pool.insert(pool.end(), w.begin(), w.end());
        pool.push_back(0);
    }
    if (pool.size() > TemplateDb::kMaxObjectBytes) throw PhraseListError(0, "the string pool is too large");
    const DictionaryBuilder dict(words, ids);

    // The phrase machine: a tree of states over token tags.
    std::vector<MachineState> states(1);
    // Each pattern is walked from state 0, reusing states while its words match earlier patterns
    // and adding states from there on, so common beginnings are stored once.
    for (const PhrasePattern& p : list.patterns) {
        std::size_t s = 0;
        for (const std::string& w : p.words) {
            const std::int32_t key = is_placeholder(w) ? placeholder_tag(w) : static_cast<std::int32_t>(ids.at(w));
            // Zero can mean not found because no transition leads back to state 0.
            std::size_t next = 0;
            for (const auto& [k, t] : states[s].out)
                if (k == key) next = t;
            if (next == 0) {
                if (states.size() >= TemplateDb::kMaxStates)
                    throw PhraseListError(p.line, "the phrases need more than " +
                                                      std::to_string(TemplateDb::kMaxStates) + " states");
                next = states.size();
                // The link is added before the vector grows, and states are reached by index,
                // since emplace_back may move them.
                states[s].out.emplace_back(key, next);
                states.emplace_back();
            }
            s = next;
        }
        if (s == 0) throw PhraseListError(p.line, "the pattern is empty");
        MachineState& end = states[s];
        // The same word sequence may appear only once in the list, even under the same phrase id.
        if (end.own) {
            throw PhraseListError(p.line, "phrase " + std::to_string(p.phrase_id) +
                                              " has the same words as phrase " + std::to_string(end.phrase) +
                                              " on line " + std::to_string(end.line));
        }
        end.own = true;
        end.phrase = p.phrase_id;
        end.complete = true;
        end.line = p.line;
    }
    // A state without a phrase of its own stands for the phrase completed
    // last on the way to it (children always follow their parent).
    for (std::size_t s = 0; s < states.size(); ++s) {
        for (const auto& [k, t] : states[s].out) {
            // One pass is enough, because a target has a higher number than its source, whose
            // values are final by then. With phrase 5 on "a b" and phrase 6 on "a b c d", the
            // state after "c" takes over phrase 5 as complete, while the state after "a" keeps
            // phrase 0 and incomplete.
            if (!states[t].own) {
                states[t].phrase = states[s].phrase;
                states[t].complete = states[s].complete;
            }
        }
    }

    // Number the transitions from 1, chained per state.
    std::size_t transitions = 1;
    for (const MachineState& st : states) transitions += st.out.size();
    if (transitions > kMaxTransitions)
        throw PhraseListError(0, "the phrases need more transitions than the file can number");

    std::vector<std::uint8_t> file;
    put_object(file, 1, pool);

    std::vector<std::uint8_t> data;
    // Each node takes 14 bytes, roots first. Position alone identifies a node, so the order must
    // stay that of the builder.
    for (const DictNode& n : dict.nodes()) {
        put8(data, n.test_index);
        put8(data, n.test_char);
        put16(data, n.child[0]);
        put16(data, n.child[1]);
        put32(data, n.string_id[0]);
        put32(data, n.string_id[1]);
    }
    put_object(file, 2, data);

    data.clear();
    std::vector<std::uint8_t> trans;
    put32(trans, 0);  // transition 0 is never a link
    put16(trans, 0);
    put16(trans, 0);
    // The numbers must follow the order in which records are appended to trans. If state 0 has two
    // transitions and state 1 has one, state 0 points to 1, record 1 links to 2, record 2 links to
    // 0 as the last, and state 1 points to 3.
    std::size_t next_number = 1;
    for (const MachineState& st : states) {
        put16(data, static_cast<unsigned>(st.phrase));
        put16(data, st.out.empty() ? 0u : static_cast<unsigned>(next_number));
        put8(data, st.complete ? 1 : 0);
        put8(data, 0);
        for (std::size_t i = 0; i < st.out.size(); ++i) {
            const std::size_t me = next_number++;
            put32(trans, static_cast<std::uint32_t>(st.out[i].first));
            put16(trans, static_cast<unsigned>(st.out[i].second));
            put16(trans, i + 1 < st.out.size() ? static_cast<unsigned>(me + 1) : 0u);
        }
    }
    put_object(file, 3, data);
    put_object(file, 4, trans);

    // Two bytes for each id from 0 to the highest used, section then flag. Ids that no pattern
    // uses stay zero, so a single high id makes the whole table long.
    data.assign(static_cast<std::size_t>(max_id + 1) * 2, 0);
    for (const auto& [id, p] : first_of_id) {
        data[static_cast<std::size_t>(id) * 2] = static_cast<std::uint8_t>(p->section);
        data[static_cast<std::size_t>(id) * 2 + 1] = p->continues ? 1 : 0;
    }
    put_object(file, 5, data);
    // A lone zero type byte, with no length after it, closes the image.
    file.push_back(0);

    // Read the image back and walk every pattern through it.
    ThrowingReporter rep;
    // The check goes through TemplateDb's own loading and lookup, so a mismatch between the layout
    // written here and the one it reads stops the build instead of reaching the caller as a file.
    TemplateDb db(rep);
    db.load_templates_from_bytes(file);
    for (const std::string& w : words) {
        if (db.dictionary_lookup(w) != ids.at(w))
            throw PhraseListError(0, "the built dictionary does not find \"" + w + "\"");
    }
    for (const PhrasePattern& p : list.patterns) {
        std::uint16_t s = 0;
        for (const std::string& w : p.words)
            s = db.transition(s, is_placeholder(w) ? placeholder_tag(w) : static_cast<std::int32_t>(ids.at(w)));
        // Reaching a state is not enough: it must report this very phrase as complete, with the
        // section and flag from the phrase table.
        const PhraseState ps = db.phrase_of_state(s);
        if (ps.phrase_id != p.phrase_id || !ps.complete || ps.section != p.section || ps.continues != p.continues)
            throw PhraseListError(p.line, "the built machine does not recognise this phrase");
    }
    return file;
}

std::string describe_error(const PhraseListError& e, std::string_view list_name) {
    std::ostringstream s;
    s << list_name;
    if (e.line > 0) s << ':' << e.line;
    s << ": " << e.what();
    return s.str();
}

}  // namespace kv
