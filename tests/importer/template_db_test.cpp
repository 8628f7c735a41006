// The template database loader and queries, against files written here
// byte by byte (not by the phrase compiler), and damaged files.

#include <functional>

#include "importer/template_db.h"
#include "importer_support.h"

namespace kv::test {
namespace {

void be16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// A small template database, kept as plain fields and laid out in the
// file format on demand.
struct Image {
    struct Node {
        std::uint8_t index = 0, ch = 0;
        std::uint16_t child0 = 0, child1 = 0;
        std::uint32_t id0 = 0, id1 = 0;
    };
    struct State {
        std::uint16_t phrase = 0, first = 0;
        std::uint8_t complete = 0;
    };
    struct Trans {
        std::int32_t key = 0;
        std::uint16_t target = 0, next = 0;
    };
    std::string pool;
    std::vector<Node> nodes;
    std::vector<State> states;
    std::vector<Trans> trans;
    std::vector<std::uint8_t> phrases;

    std::vector<std::uint8_t> object(int type) const {
        std::vector<std::uint8_t> d;
        switch (type) {
            case 1:
                d.assign(pool.begin(), pool.end());
                break;
            case 2:
                for (const Node& n : nodes) {
                    d.push_back(n.index);
                    d.push_back(n.ch);
                    be16(d, n.child0);
                    be16(d, n.child1);
                    be32(d, n.id0);
                    be32(d, n.id1);
                }
                break;
            case 3:
                for (const State& s : states) {
                    be16(d, s.phrase);
                    be16(d, s.first);
                    d.push_back(s.complete);
                    d.push_back(0);
                }
                break;
            case 4:
                for (const Trans& t : trans) {
                    be32(d, static_cast<std::uint32_t>(t.key));
                    be16(d, t.target);
                    be16(d, t.next);
                }
                break;
            case 5:
                d = phrases;
                break;
        }
        return d;
    }
    // The objects in the given order, then the end byte unless told not to.
    std::vector<std::uint8_t> file(std::vector<int> order = {5, 1, 3, 2, 4}, bool end = true) const {
        std::vector<std::uint8_t> f;
        for (int t : order) {
            const std::vector<std::uint8_t> d = object(t);
            f.push_back(static_cast<std::uint8_t>(t));
            be32(f, static_cast<std::uint32_t>(d.size()));
            f.insert(f.end(), d.begin(), d.end());
        }
        if (end) f.push_back(0);
        return f;
    }
};

// Pool "\0a\0car\0cat\0dog\0": a = 1, car = 3, cat = 7, dog = 11.
// Roots: 'a' holds "a" on its match side; 'c' leads to inner node 1, which
// tests position 2 for 't' (cat) against the rest (car); 'd' holds "dog".
// Machine: "cat" -> state 1 (phrase 10), "cat" <int> -> state 2 (phrase
// 11), <word> -> state 3 (phrase 12).
constexpr std::uint32_t kA = 1, kCar = 3, kCat = 7, kDog = 11;

Image small_image() {
    Image im;
    im.pool = std::string("\0a\0car\0cat\0dog\0", 15);
    im.nodes.resize(256 + 2);
    im.nodes['a'] = {0, 'a', 0, 0, 0, kA};
    im.nodes['c'] = {0, 'c', 0, 1, 0, 0};
    im.nodes['d'] = {0, 'd', 0, 0, 0, kDog};
    im.nodes[257] = {2, 't', 0, 0, kCar, kCat};
    im.states = {{0, 1, 0}, {10, 3, 1}, {11, 0, 1}, {12, 0, 1}};
    im.trans = {{0, 0, 0}, {static_cast<std::int32_t>(kCat), 1, 2}, {TAG_WORD, 3, 0}, {TAG_INTEGER, 2, 0}};
    im.phrases.assign(13 * 2, 0);
    im.phrases[10 * 2] = 6;
    im.phrases[11 * 2] = 6;
    im.phrases[11 * 2 + 1] = 1;
    im.phrases[12 * 2 + 1] = 1;
    return im;
}

class TemplateFile : public ::testing::Test {
protected:
    void load(const std::vector<std::uint8_t>& bytes) {
        write_file(dir.file("template.db"), bytes);
        db.load_templates(dir.file("template.db"));
    }
    ScratchDir dir;
    RecordingReporter rep;
    TemplateDb db{rep};
};

TEST_F(TemplateFile, LoadsObjectsInAnyOrderAndAnswersQueries) {
    load(small_image().file());
    ASSERT_TRUE(db.loaded());
    EXPECT_EQ(db.dictionary_lookup("cat"), kCat);
    EXPECT_EQ(db.dictionary_lookup("car"), kCar);
    EXPECT_EQ(db.dictionary_lookup("dog"), kDog);
    EXPECT_EQ(db.dictionary_text(kCar), "car");
    EXPECT_EQ(db.dictionary_text(kCat), "cat");
    // Not the start of a pool string, past the pool, or 0.
    EXPECT_EQ(db.dictionary_text(4), "");
    EXPECT_FALSE(db.valid_string_id(4));
    EXPECT_FALSE(db.valid_string_id(15));
    EXPECT_FALSE(db.valid_string_id(0));

    EXPECT_EQ(db.transition(0, static_cast<std::int32_t>(kCat)), 1);
    EXPECT_EQ(db.transition(0, TAG_WORD), 3);
    EXPECT_EQ(db.transition(0, TAG_INTEGER), 0);
    EXPECT_EQ(db.transition(1, TAG_INTEGER), 2);
    EXPECT_EQ(db.transition(1, TAG_DECIMAL), 0);
    EXPECT_EQ(db.transition(99, TAG_WORD), 0);

    const PhraseState s2 = db.phrase_of_state(2);
    EXPECT_EQ(s2.phrase_id, 11);
    EXPECT_TRUE(s2.complete);
    EXPECT_EQ(s2.section, 6);
    EXPECT_TRUE(s2.continues);
    const PhraseState s1 = db.phrase_of_state(1);
    EXPECT_EQ(s1.phrase_id, 10);
    EXPECT_FALSE(s1.continues);
    EXPECT_EQ(db.phrase_of_state(0).phrase_id, 0);
    EXPECT_EQ(db.phrase_of_state(50).phrase_id, 0);

    db.free_templates();
    EXPECT_FALSE(db.loaded());
    EXPECT_EQ(db.dictionary_lookup("cat"), 0u);
}

TEST_F(TemplateFile, DictionaryFindsOnlyExactWords) {
    load(small_image().file());
    struct Case {
        const char* word;
        std::uint32_t id;
    } cases[] = {
        {"a", kA},     // through its root alone
        {"ab", 0},     // longer than a one-character word
        {"ca", 0},     // shorter: the tree leads to "car", which differs
        {"cats", 0},   // longer: leads to "cat"
        {"c", 0},      // shorter than the inner node's test position
        {"cot", 0},    // leads to "car" through the mismatch side
        {"Cat", 0},    // case matters
        {"dogs", 0},
        {"do", 0},
        {"x", 0},      // an empty root
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(db.dictionary_lookup(c.word), c.id) << c.word;
}

TEST_F(TemplateFile, OnlyWhatTheTreeLeadsToIsFound) {
    Image im = small_image();
    im.nodes['d'] = {};       // "dog" stays in the pool, but no walk reaches it
    im.pool += "cat";         // a second "cat" at 15...
    im.pool += '\0';
    im.nodes[257].id1 = 15;   // ...which is the one the tree leads to
    load(im.file());
    EXPECT_EQ(db.dictionary_lookup("dog"), 0u);
    EXPECT_EQ(db.dictionary_text(kDog), "dog");
    EXPECT_EQ(db.dictionary_lookup("cat"), 15u);
    EXPECT_EQ(db.dictionary_lookup("car"), kCar);
}

TEST_F(TemplateFile, FiveObjectsLoadWithOrWithoutTheEndByte) {
    load(small_image().file({1, 2, 3, 4, 5}, true));
    EXPECT_EQ(db.dictionary_lookup("dog"), kDog);
    load(small_image().file({1, 2, 3, 4, 5}, false));
    EXPECT_EQ(db.dictionary_lookup("dog"), kDog);
    // Bytes after the end byte are not read.
    std::vector<std::uint8_t> f = small_image().file();
    f.push_back(9);
    load(f);
    EXPECT_TRUE(db.loaded());
}

TEST_F(TemplateFile, FirstTransitionOfAChainWithTheKeyIsTaken) {
    // State 1's chain: 3 (<int> -> 2), then `extra` transitions on other
    // keys, then <int> again (-> 3). Short and long chains alike.
    for (int extra : {0, 10}) {
        Image im = small_image();
        std::uint16_t prev = 3;
        for (int k = 0; k < extra; ++k) {
            im.trans.push_back({1000 + k, 3, 0});
            im.trans[prev].next = static_cast<std::uint16_t>(im.trans.size() - 1);
            prev = static_cast<std::uint16_t>(im.trans.size() - 1);
        }
        im.trans.push_back({TAG_INTEGER, 3, 0});
        im.trans[prev].next = static_cast<std::uint16_t>(im.trans.size() - 1);
        load(im.file());
        EXPECT_EQ(db.transition(1, TAG_INTEGER), 2) << extra;
        if (extra) {
            EXPECT_EQ(db.transition(1, 1000 + extra - 1), 3);
        }
        EXPECT_EQ(db.transition(1, TAG_WORD), 0);
        im.trans[3].target = 0;  // a first match that leads nowhere still ends the search
        load(im.file());
        EXPECT_EQ(db.transition(1, TAG_INTEGER), 0) << extra;
    }
}

TEST_F(TemplateFile, StatesMayShareAChain) {
    Image im = small_image();
    im.states[3].first = 2;  // state 3's chain is the tail of state 0's
    load(im.file());
    EXPECT_EQ(db.transition(0, static_cast<std::int32_t>(kCat)), 1);
    EXPECT_EQ(db.transition(0, TAG_WORD), 3);
    EXPECT_EQ(db.transition(3, TAG_WORD), 3);
    EXPECT_EQ(db.transition(3, static_cast<std::int32_t>(kCat)), 0);
}

// Machines of many shapes against a walk along the chains of the file:
// keys of every kind (number tags, dictionary-sized ids, keys no token
// carries), keys repeated in a chain, targets of 0, states sharing chains.
TEST_F(TemplateFile, TransitionsAnswerAsTheChainsDo) {
    const std::int32_t kinds[] = {TAG_WORD, TAG_INTEGER, TAG_DECIMAL, -16, -17, 0, 1, 7, 11, 500,
                                  (1 << 20) - 17, 1 << 20, 0x7FFFFFFF, -0x7FFFFFFF - 1};
    std::uint32_t seed = 12345;
    // kind + d, wrapping round at the ends of the 32-bit range.
    auto plus = [](std::int32_t kind, std::uint32_t d) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(kind) + d);
    };
    auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 40; ++round) {
        Image im = small_image();
        const std::size_t ns = 2 + next(60);
        im.states.assign(ns, {});
        im.trans.assign(1, {});
        for (std::size_t s = 0; s < ns; ++s) {
            if (round % 4 == 3 && s > 0 && next(3) == 0) {
                // Run into a chain laid down before.
                im.states[s].first = static_cast<std::uint16_t>(next(static_cast<std::uint32_t>(im.trans.size())));
                continue;
            }
            const std::size_t n = next(round % 2 ? 30 : 5);
            std::uint16_t prev = 0;
            for (std::size_t k = 0; k < n; ++k) {
                const std::int32_t key = plus(kinds[next(std::size(kinds))], next(2) ? 0 : next(3));
                im.trans.push_back({key, static_cast<std::uint16_t>(next(static_cast<std::uint32_t>(ns))), 0});
                const auto t = static_cast<std::uint16_t>(im.trans.size() - 1);
                if (prev) im.trans[prev].next = t;
                else im.states[s].first = t;
                prev = t;
            }
        }
        load(im.file());
        ASSERT_TRUE(db.loaded()) << round;
        auto by_chain = [&](std::size_t s, std::int32_t tag) -> std::uint16_t {
            for (std::uint16_t t = im.states[s].first; t != 0; t = im.trans[t].next)
                if (im.trans[t].key == tag) return im.trans[t].target;
            return 0;
        };
        for (std::size_t s = 0; s < ns + 2; ++s) {
            for (std::int32_t kind : kinds) {
                for (std::uint32_t d = 0; d < 3; ++d) {
                    const std::int32_t tag = plus(kind, d);
                    const std::uint16_t want = s < ns ? by_chain(s, tag) : 0;
                    ASSERT_EQ(db.transition(static_cast<std::uint16_t>(s), tag), want)
                        << "round " << round << " state " << s << " tag " << tag;
                }
            }
        }
        // The walk of a line follows the same transitions.
        for (int line = 0; line < 50; ++line) {
            std::int32_t tags[6];
            for (std::int32_t& t : tags) t = plus(kinds[next(std::size(kinds))], next(3));
            std::uint16_t state = 0;
            for (std::int32_t t : tags) {
                const std::uint16_t to = by_chain(state, t);
                if (to == 0) break;
                state = to;
            }
            EXPECT_EQ(db.walk_phrase(6, [&](int i) { return tags[i]; }), state) << round;
        }
    }
}

// Thousands of states on one chain: those past the indexing budget walk it.
TEST_F(TemplateFile, ManyStatesOnOneLongChain) {
    Image im = small_image();
    im.trans.assign(1, {});
    for (int k = 0; k < 40; ++k) {
        im.trans.push_back({1000 + k % 20, static_cast<std::uint16_t>(1 + k % 7), 0});
        if (k) im.trans[im.trans.size() - 2].next = static_cast<std::uint16_t>(im.trans.size() - 1);
    }
    im.states.assign(5000, {0, 1, 0});
    load(im.file());
    for (const std::uint16_t s : std::initializer_list<std::uint16_t>{0, 1, 2500, 4999}) {
        EXPECT_EQ(db.transition(s, 1000), 1) << s;
        EXPECT_EQ(db.transition(s, 1019), 6) << s;
        EXPECT_EQ(db.transition(s, 1020), 0) << s;
        const std::int32_t line[] = {1005, 1003, 999};
        EXPECT_EQ(db.walk_phrase(3, [&](int i) { return line[i]; }), 4) << s;
    }
}

// The compiler writes every link to a later record; a file whose links
// lead back (without a circle) loads and answers the same.
TEST_F(TemplateFile, LinksLeadingBackAnswerTheSame) {
    Image im = small_image();
    // 'c' -> node 258 (position 2 't': cat), else node 257 (position 2 'r':
    // car), which lies before its parent.
    im.nodes.resize(256 + 3);
    im.nodes['c'] = {0, 'c', 0, 2, 0, 0};
    im.nodes[258] = {2, 't', 1, 0, 0, kCat};
    im.nodes[257] = {2, 'r', 0, 0, 0, kCar};
    // Transitions in falling order along every chain: 10 chains of 6.
    im.states.assign(11, {});
    im.trans.assign(61, {});
    for (std::uint16_t s = 1; s <= 10; ++s) {
        for (std::uint16_t k = 0; k < 6; ++k) {
            const auto t = static_cast<std::uint16_t>(61 - (s - 1) * 6 - k - 1);
            im.trans[t] = {static_cast<std::int32_t>(k == 5 ? TAG_WORD : 100 * s + k), static_cast<std::uint16_t>(k),
                           static_cast<std::uint16_t>(k == 5 ? 0 : t - 1)};
            if (k == 0) im.states[s].first = t;
        }
    }
    load(im.file());
    ASSERT_TRUE(db.loaded());
    EXPECT_EQ(db.dictionary_lookup("cat"), kCat);
    EXPECT_EQ(db.dictionary_lookup("car"), kCar);
    EXPECT_EQ(db.dictionary_lookup("cab"), 0u);
    for (std::uint16_t s = 1; s <= 10; ++s) {
        for (std::int32_t k = 0; k < 5; ++k) EXPECT_EQ(db.transition(s, 100 * s + k), k) << s;
        EXPECT_EQ(db.transition(s, TAG_WORD), 5) << s;
        EXPECT_EQ(db.transition(s, 100 * s + 5), 0) << s;
    }
}

TEST_F(TemplateFile, MissingFile) {
    EXPECT_EQ(fatal_message([&] { db.load_templates(dir.file("nothing.db")); }),
              "Can't open template database!");
}

// A damaged file and the fatal message it must give, while loading or in
// the first dictionary lookup.
struct Damage {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
    const char* message;
    const char* lookup;  // word looked up after loading, or nullptr
};

class DamagedTemplate : public TemplateFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedTemplate, GivesItsMessage) {
    const Damage& d = GetParam();
    const std::string msg = fatal_message([&] {
        load(d.bytes());
        if (d.lookup) db.dictionary_lookup(d.lookup);
    });
    EXPECT_EQ(msg, d.message);
}

std::vector<std::uint8_t> with(std::function<void(Image&)> change, std::vector<int> order = {1, 2, 3, 4, 5}) {
    Image im = small_image();
    change(im);
    return im.file(order);
}

const Damage kDamages[] = {
    {"FourObjects", [] { return small_image().file({1, 2, 3, 4}); }, "Not enough objects in template file.",
     nullptr},
    {"OneTypeTwice", [] { return small_image().file({1, 2, 3, 4, 4}); }, "Not enough objects in template file.",
     nullptr},
    {"EmptyFile", [] { return std::vector<std::uint8_t>{}; }, "Not enough objects in template file.", nullptr},
    {"UnknownType",
     [] {
         std::vector<std::uint8_t> f = small_image().file({1, 2});
         f.back() = 6;  // the end byte becomes an object type
         return f;
     },
     "Unknown object type in template file.", nullptr},
    {"SizeBeyondTheFile",
     [] {
         std::vector<std::uint8_t> f = small_image().file({1, 2, 3, 4, 5}, false);
         f.erase(f.end() - 3, f.end());
         return f;
     },
     "Can't open template database!", nullptr},
    {"SizeFieldCut", [] { return std::vector<std::uint8_t>{1, 0, 0}; }, "Can't open template database!", nullptr},
    {"HugeSize", [] { return std::vector<std::uint8_t>{1, 0xFF, 0xFF, 0xFF, 0xFF, 0}; },
     "Object loader - out of memory", nullptr},
    {"TooFewRoots", [] { return with([](Image& im) { im.nodes.resize(255); }); },
     "Can't open template database!", nullptr},
    {"TransitionTargetOutside", [] { return with([](Image& im) { im.trans[3].target = 4; }); },
     "Can't open template database!", nullptr},
    {"TransitionNextOutside", [] { return with([](Image& im) { im.trans[2].next = 4; }); },
     "Can't open template database!", nullptr},
    {"TransitionChainCircles", [] { return with([](Image& im) { im.trans[2].next = 1; }); },
     "Can't open template database!", nullptr},
    {"StateFirstOutside", [] { return with([](Image& im) { im.states[2].first = 9; }); },
     "Can't open template database!", nullptr},
    {"PhraseOutsideTable", [] { return with([](Image& im) { im.states[3].phrase = 13; }); },
     "Can't open template database!", nullptr},
    {"NoStates", [] { return with([](Image& im) { im.states.clear(); }); }, "Can't open template database!",
     nullptr},
    {"ChildOutsideNodes", [] { return with([](Image& im) { im.nodes['c'].child1 = 2; }); },
     "String should have been found!", "cat"},
    {"LeafNotAStringStart", [] { return with([](Image& im) { im.nodes[257].id1 = 8; }); },
     "String should have been found!", "cat"},
    {"LeafOffThePool", [] { return with([](Image& im) { im.nodes['d'].id1 = 400; }); },
     "String should have been found!", "dog"},
    {"LeafInUnterminatedTail",
     [] {
         return with([](Image& im) {
             im.pool += "ox";  // "ox" has no terminator
             im.nodes['d'].id1 = 15;
         });
     },
     "String should have been found!", "dog"},
    {"ChildCircles", [] { return with([](Image& im) { im.nodes[257].child1 = 1; }); },
     "String should have been found!", "cat"},
};

INSTANTIATE_TEST_SUITE_P(Files, DamagedTemplate, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

TEST_F(TemplateFile, DamagedFileLeavesNothingLoaded) {
    load(small_image().file());
    EXPECT_FALSE(fatal_message([&] { load(small_image().file({1, 2, 3, 4})); }).empty());
    EXPECT_FALSE(db.loaded());
    EXPECT_EQ(db.dictionary_lookup("cat"), 0u);
    EXPECT_EQ(db.transition(0, TAG_WORD), 0);
}

}  // namespace
}  // namespace kv::test
