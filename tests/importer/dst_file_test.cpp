// The file of learned symbols: the initial entries, learning, the round
// trip through the file and damaged files.

#include <random>

#include "importer/dst_file.h"
#include "importer_support.h"

namespace kv::test {
namespace {

// Checks DstFile, which maps exact names to a value and a kind, by learning, looking up, saving
// and loading. A saved file is a tag byte 1 with a length and the pool of names, then a tag byte 2
// with a length and the tree nodes, then a zero byte. Nodes take 22 bytes: 256 roots picked by
// first character, then the numbered nodes from 0. The damage tests build such files by hand with
// dst_file and nodes_with_m_entry, spoil one thing and compare the fatal message.
constexpr std::string_view kGrowth = "Out of memory while growing storage.";

class Dst : public ::testing::Test {
protected:
    ScratchDir dir;
    RecordingReporter rep;
    DstFile dst{rep, std::string(kGrowth)};
};

// Appends the lowest byte first, the order in which the file stores its lengths.
void le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

TEST_F(Dst, WithoutAFileTheDictionaryHoldsTheSexWords) {
    // A missing file is no error and leaves the built-in entries. An existing but empty file is
    // refused, as the damage cases show.
    dst.load_dst(dir.file("none.dst"));
    const auto male = dst.dst_lookup("Male");
    const auto female = dst.dst_lookup("Female");
    ASSERT_TRUE(male && female);
    EXPECT_EQ(male->value, 0);
    EXPECT_EQ(male->kind, 0);
    EXPECT_EQ(female->value, 1);
    EXPECT_EQ(female->kind, 0);
    // Only the exact name matches: not another case, a prefix, a longer word or the empty string.
    EXPECT_FALSE(dst.dst_lookup("male"));
    EXPECT_FALSE(dst.dst_lookup("Mal"));
    EXPECT_FALSE(dst.dst_lookup("Males"));
    EXPECT_FALSE(dst.dst_lookup(""));

    // Its first save holds both, in the file layout.
    const std::vector<std::uint8_t> bytes = dst.save_dst();
    // Two object heads of five bytes and the end byte make 11, so the fixed reads below stay
    // inside the vector.
    ASSERT_GE(bytes.size(), 11u);
    EXPECT_EQ(bytes[0], 1);
    // The top byte is widened first, since shifting a promoted int by 24 could run into its sign
    // bit.
    const std::uint32_t pool = bytes[1] | (bytes[2] << 8) | (bytes[3] << 16) | (std::uint32_t{bytes[4]} << 24);
    // The length 15 is given because the literal holds zero bytes and would otherwise end at the
    // first one.
    EXPECT_EQ(std::string(bytes.begin() + 5, bytes.begin() + 5 + pool), std::string("\0\0Male\0\0Female\0", 15));
    EXPECT_EQ(bytes[5 + pool], 2);
    const std::size_t nodes_at = 5 + pool + 5;
    // Reads just the low two bytes of the length, which is enough while the nodes stay below 65536
    // bytes. The size check below would fail if they did not.
    const std::uint32_t node_bytes = bytes[6 + pool] | (bytes[7 + pool] << 8);
    EXPECT_EQ(node_bytes % 22, 0u);
    // The 256 roots and node 0 are there even in the smallest tree.
    EXPECT_GE(node_bytes / 22, 257u);
    EXPECT_EQ(bytes.size(), nodes_at + node_bytes + 1);
    EXPECT_EQ(bytes.back(), 0);
    // Node 0 is all zero.
    for (std::size_t i = 0; i < 22; ++i) EXPECT_EQ(bytes[nodes_at + 256 * 22 + i], 0) << i;

    ASSERT_TRUE(dst.save_dst_file(dir.file("db.dst")));
    EXPECT_EQ(read_file(dir.file("db.dst")), std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(dst.save_dst_file(dir.file("no/such/dir/db.dst")));
}

// The first value wins: learning a known name again returns false and changes neither value nor
// kind. This covers the built-in words too.
TEST_F(Dst, LearnedValuesAreNeverReplaced) {
    EXPECT_TRUE(dst.dst_learn("Wood Elf", 220, 3));
    EXPECT_FALSE(dst.dst_learn("Wood Elf", 999, 4));
    const auto s = dst.dst_lookup("Wood Elf");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->value, 220);
    EXPECT_EQ(s->kind, 3);
    EXPECT_FALSE(dst.dst_learn("Male", 5, 0));
    EXPECT_EQ(dst.dst_lookup("Male")->value, 0);
}

TEST_F(Dst, NamesDifferingInCaseOrLengthAreDifferent) {
    // Prefixes, extensions and case variants of each other, in an order
    // that splits leaves and inserts above inner nodes.
    const std::vector<std::string> names = {"elf",  "Elf",   "elves", "el",   "e",  "elfin", "ELF",
                                            "elk",  "Elfin", "el f",  "elf ", "a",  "ab",    "abc",
                                            "abd",  "abcd",  "b",     "__doffset"};
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(dst.dst_learn(names[i], static_cast<std::int32_t>(100 + i), static_cast<std::uint8_t>(i % 6)))
            << names[i];
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto s = dst.dst_lookup(names[i]);
        ASSERT_TRUE(s) << names[i];
        EXPECT_EQ(s->value, static_cast<std::int32_t>(100 + i)) << names[i];
        EXPECT_EQ(s->kind, i % 6) << names[i];
    }
    // These near misses share a path with learned names, so the walk must still compare the whole
    // name at its end.
    for (const char* absent : {"elfi", "elve", "ELf", "abcde", "Eel", "c", "el  f"})
        EXPECT_FALSE(dst.dst_lookup(absent)) << absent;
}

TEST_F(Dst, HundredsOfNamesSurviveSaveAndLoad) {
    // The fixed seed repeats the same names on every run with the same library.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> len(1, 24);
    std::uniform_int_distribution<int> ch(0, 63);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-";
    std::vector<std::pair<std::string, std::int32_t>> learned;
    for (int i = 0; i < 600; ++i) {
        std::string name;
        const int n = len(rng);
        for (int k = 0; k < n; ++k) name += alphabet[static_cast<std::size_t>(ch(rng)) % alphabet.size()];
        // A name drawn twice is refused the second time, so only the first value is expected
        // later. The kind can be worked out again from the value.
        if (dst.dst_learn(name, i, static_cast<std::uint8_t>(i % 6))) learned.emplace_back(name, i);
    }
    // Keeps the test from passing on a handful of names should learning refuse too many.
    ASSERT_GT(learned.size(), 500u);
    ASSERT_TRUE(dst.save_dst_file(dir.file("db.dst")));

    DstFile again(rep, std::string(kGrowth));
    again.load_dst(dir.file("db.dst"));
    for (const auto& [name, value] : learned) {
        const auto s = again.dst_lookup(name);
        ASSERT_TRUE(s) << name;
        EXPECT_EQ(s->value, value) << name;
        EXPECT_EQ(s->kind, value % 6) << name;
    }
    EXPECT_EQ(again.dst_lookup("Female")->value, 1);
    // Learning goes on in the loaded tree, and the file is the same again.
    EXPECT_TRUE(again.dst_learn("one more", 7, 2));
    EXPECT_TRUE(again.dst_lookup("one more"));
    DstFile third(rep, std::string(kGrowth));
    third.load_dst(dir.file("db.dst"));
    // The third tree comes from the file and so lacks "one more", which was learned only in
    // memory. Equal bytes show that loading loses and reorders nothing.
    EXPECT_EQ(third.save_dst(), dst.save_dst());
}

TEST_F(Dst, NamesTheTreeCannotHoldAreRefused) {
    EXPECT_FALSE(dst.dst_learn("", 1, 0));
    EXPECT_FALSE(dst.dst_learn(std::string(DstFile::kMaxName + 1, 'x'), 1, 0));
    EXPECT_TRUE(dst.dst_learn(std::string(DstFile::kMaxName, 'x'), 1, 0));
    // Names in the pool end at a zero byte, so one with a zero inside could not be read back
    // whole.
    EXPECT_FALSE(dst.dst_learn(std::string("a\0b", 3), 1, 0));
}

struct DstDamage {
    // Becomes part of the test name, so it must be unique and a valid name for gtest.
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;  // "" when the file loads
};

// Dst already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DamagedDst : public Dst, public ::testing::WithParamInterface<DstDamage> {};

TEST_P(DamagedDst, GivesItsMessage) {
    write_file(dir.file("db.dst"), GetParam().bytes);
    const std::string msg = fatal_message([&] {
        dst.load_dst(dir.file("db.dst"));
        // Damage to the tree shows only when it is walked, so loading alone would miss it. Male2
        // also makes learning pass through the damaged path of Male.
        dst.dst_lookup("Male");
        dst.dst_learn("Male2", 1, 0);
        dst.dst_lookup("Male2");
    });
    EXPECT_EQ(msg, GetParam().message);
}

std::vector<std::uint8_t> dst_file(const std::vector<std::uint8_t>& pool, const std::vector<std::uint8_t>& nodes,
                                   bool end = true) {
    // The lengths are taken from the vectors, so whatever is wrong in a case lies in the contents
    // or in bytes cut off afterwards.
    std::vector<std::uint8_t> f{1};
    le32(f, static_cast<std::uint32_t>(pool.size()));
    f.insert(f.end(), pool.begin(), pool.end());
    f.push_back(2);
    le32(f, static_cast<std::uint32_t>(nodes.size()));
    f.insert(f.end(), nodes.begin(), nodes.end());
    if (end) f.push_back(0);
    return f;
}

// Roots with 'M' holding entry 1 on its match side.
std::vector<std::uint8_t> nodes_with_m_entry(std::uint32_t entry, std::uint16_t child = 0) {
    // 256 roots and the zero node 0, 5654 bytes in all.
    std::vector<std::uint8_t> n(257 * 22, 0);
    // The root is found by the first character of the name.
    std::uint8_t* m = &n['M' * 22];
    m[1] = 'M';
    // Bytes 4 and 5 hold the number of the child on the match side, and bytes 10 to 13 the offset
    // of the entry in the pool, both with the low byte first.
    m[4] = static_cast<std::uint8_t>(child);
    m[5] = static_cast<std::uint8_t>(child >> 8);
    for (int i = 0; i < 4; ++i) m[10 + i] = static_cast<std::uint8_t>(entry >> (8 * i));
    return n;
}

// The entry starts at offset 1, one byte before its name. Offset 3 therefore falls inside the
// word, and 500 lies beyond these seven bytes.
const std::vector<std::uint8_t> kMalePool = {0, 0, 'M', 'a', 'l', 'e', 0};

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedDst,
    ::testing::Values(
        DstDamage{"Good", dst_file(kMalePool, nodes_with_m_entry(1)), ""},
        DstDamage{"NoEndByte", dst_file(kMalePool, nodes_with_m_entry(1), false), ""},
        DstDamage{"OnlyThePool", {1, 1, 0, 0, 0, 0, 0}, "Not enough objects in dst file."},
        DstDamage{"Empty", {}, "Not enough objects in dst file."},
        DstDamage{"UnknownType", {3, 0, 0, 0, 0}, "Unknown object type in dst file."},
        DstDamage{"HugeObject", {1, 0xFF, 0xFF, 0xFF, 0xFF}, "DST loader - out of memory"},
        DstDamage{"CutShortSecondObject",
                  [] {
                      std::vector<std::uint8_t> f = dst_file(kMalePool, nodes_with_m_entry(1), false);
                      // The node object still announces 5654 bytes, but five of them are gone.
                      f.erase(f.end() - 5, f.end());
                      return f;
                  }(),
                  "Not enough objects in dst file."},
        DstDamage{"EntryNotAnEntryStart", dst_file(kMalePool, nodes_with_m_entry(3)),
                  "(DST) String should have been found!"},
        DstDamage{"EntryOffThePool", dst_file(kMalePool, nodes_with_m_entry(500)),
                  "(DST) String should have been found!"},
        DstDamage{"ChildOffTheNodes", dst_file(kMalePool, nodes_with_m_entry(1, 9)),
                  "(DST) String should have been found!"},
        DstDamage{"ChildCircles",
                  [] {
                      // Node 1 sends every match back to itself.
                      std::vector<std::uint8_t> n = nodes_with_m_entry(0, 1);
                      // Node 1 lies behind the roots and node 0, at index 257. The pointer is
                      // taken after the resize, which may move the storage.
                      n.resize(258 * 22, 0);
                      std::uint8_t* one = &n[257 * 22];
                      one[0] = 1;
                      one[1] = 'a';
                      // Its child is itself, so a walk without a limit would never end; the
                      // expected result is the message.
                      one[4] = 1;
                      return dst_file(kMalePool, n);
                  }(),
                  "(DST) String should have been found!"},
        DstDamage{"FewRootsUnterminatedPool", dst_file({'x', 'y'}, std::vector<std::uint8_t>(22, 0)), ""}),
    [](const ::testing::TestParamInfo<DstDamage>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kv::test
