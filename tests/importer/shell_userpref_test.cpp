/*
 * Checks how the importer's preferences turn into bytes and back, and what a reader gets from a
 * short, odd or missing file. A hand-built byte image serves as the independent reference: the
 * writer's output is compared with it, and the parser is fed variants of it. The image is a
 * 19-byte head (type, two-byte field length, two sets of eight options) followed by four name
 * fields of that length. Tests that touch the disk first make a TempCwd, because they use bare
 * relative file names.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "importer/userpref.h"
#include "shell_support.h"

namespace kv::test::shell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file image with name fields of length `field`.
Bytes image(std::uint8_t type, std::size_t field, const std::array<std::string, 4>& names,
            std::array<std::uint8_t, 8> opt0 = {1, 1, 1, 1, 1, 1, 3, 0},
            std::array<std::uint8_t, 8> opt1 = {1, 1, 1, 1, 1, 1, 3, 0}) {
    // The length goes low byte first: 60 is stored as 60, 0 and 65535 as 255, 255.
    Bytes b{type, static_cast<std::uint8_t>(field & 0xFF), static_cast<std::uint8_t>(field >> 8)};
    b.insert(b.end(), opt0.begin(), opt0.end());
    b.insert(b.end(), opt1.begin(), opt1.end());
    for (const std::string& n : names) {
        Bytes f(field, 0);
        // The field starts as zeros, so a shorter name is terminated by what is left over. A name
        // as long as the field or longer fills it and leaves no terminator, which the tests of
        // unterminated names rely on.
        std::copy_n(n.begin(), std::min(n.size(), field), f.begin());
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

TEST(ShellUserpref, DefaultsAreTurnReportsWithBothFlagsAndTakeImport) {
    const UserPrefs p = default_userpref();
    EXPECT_EQ(p.type, 0);
    for (const ImportProfile& prof : p.profiles) {
        EXPECT_TRUE(prof.master_name.empty());
        EXPECT_TRUE(prof.import_name.empty());
        const std::array<std::uint8_t, 8> expected{1, 1, 1, 1, 1, 1, 3, 0};
        EXPECT_EQ(prof.options, expected);
    }
}

TEST(ShellUserpref, WrittenFileHasTheFixedLayoutAndReadsBackWhole) {
    UserPrefs p = default_userpref();
    // Type and options differ from the defaults and between the profiles, so a load that fell back
    // to the defaults, or swapped the two profiles, would not compare equal below.
    p.type = 1;
    const std::string name49(49, 'N');
    p.profiles[0].master_name = "alpha";
    p.profiles[0].import_name = name49;
    p.profiles[0].options = {0, 1, 2, 3, 0, 1, 2, 0};
    p.profiles[1].master_name = "x y;z";
    p.profiles[1].import_name = "/tmp/turn 12.txt";
    p.profiles[1].options = {3, 3, 3, 3, 3, 1, 1, 0};

    const Bytes b = userpref_bytes(p);
    // 3 + 8 + 8 bytes of head and 4 * 60 bytes of names make 259.
    ASSERT_EQ(b.size(), 259u);
    EXPECT_EQ(b, image(1, 60, {"alpha", name49, "x y;z", "/tmp/turn 12.txt"}, {0, 1, 2, 3, 0, 1, 2, 0},
                       {3, 3, 3, 3, 3, 1, 1, 0}));
    // The 49-character name is followed by its terminator inside its field.
    EXPECT_EQ(b[19 + 60 + 49], 0);

    TempCwd dir("userpref");
    ASSERT_TRUE(save_userpref("userpref", p));
    EXPECT_EQ(read_all("userpref").size(), 259u);
    EXPECT_EQ(load_userpref("userpref"), p);
}

TEST(ShellUserpref, NamesLongerThanTheLimitAreCutWhenWrittenAndRead) {
    UserPrefs p = default_userpref();
    p.profiles[0].master_name = std::string(70, 'a');
    const Bytes b = userpref_bytes(p);
    // The size stays at 259 for a 70-character name, so an overlong name does not push the later
    // fields out of place.
    ASSERT_EQ(b.size(), 259u);
    const auto back = parse_userpref(b);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->profiles[0].master_name, std::string(49, 'a'));

    // A field filled to its end without a terminator gives 49 characters.
    const auto full = parse_userpref(image(0, 60, {std::string(60, 'b'), "", "", ""}));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->profiles[0].master_name, std::string(49, 'b'));
}

struct FieldCase {
    std::size_t field;
    std::array<std::string, 4> names;
    std::array<std::string, 4> expected;
};

class ShellUserprefField : public ::testing::TestWithParam<FieldCase> {};

// Name n starts at 19 + n * field. With fields of 100 the third name is at 219, even though the
// 80-character name before it is cut to 49 on reading.
TEST_P(ShellUserprefField, ReaderStepsThroughTheNamesByTheStoredLength) {
    const FieldCase& c = GetParam();
    const auto p = parse_userpref(image(1, c.field, c.names, {0, 2, 3, 1, 0, 1, 1, 0}));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->type, 1);
    EXPECT_EQ(p->profiles[0].master_name, c.expected[0]);
    EXPECT_EQ(p->profiles[0].import_name, c.expected[1]);
    EXPECT_EQ(p->profiles[1].master_name, c.expected[2]);
    EXPECT_EQ(p->profiles[1].import_name, c.expected[3]);
    const std::array<std::uint8_t, 8> opts{0, 2, 3, 1, 0, 1, 1, 0};
    EXPECT_EQ(p->profiles[0].options, opts);
}

// The generated test names come from the field length, and gtest needs them unique, so a new case
// must use a length not yet listed.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ShellUserprefField,
    ::testing::Values(
        // No room at all: every name is empty.
        FieldCase{0, {"", "", "", ""}, {"", "", "", ""}},
        // Ten bytes, names filling them without a terminator.
        FieldCase{10, {"abcdefghij", "short", "0123456789", "k"}, {"abcdefghij", "short", "0123456789", "k"}},
        // Longer fields than written: names up to 49 characters are kept.
        FieldCase{100,
                  {std::string(49, 'm'), std::string(80, 'i'), "p1", "q"},
                  {std::string(49, 'm'), std::string(49, 'i'), "p1", "q"}}),
    [](const ::testing::TestParamInfo<FieldCase>& p) { return "Field" + std::to_string(p.param.field); });

TEST(ShellUserpref, DamagedFilesGiveTheDefaults) {
    TempCwd dir("userpref_damaged");
    EXPECT_EQ(load_userpref("userpref"), default_userpref()) << "missing file";

    const Bytes whole = image(0, 60, {"m", "i", "", ""});
    // With a field length of 0 the image is the bare 19-byte head. The changed length then
    // promises 4 * 65535 bytes of names, while one follows.
    Bytes huge_field = image(0, 0, {"", "", "", ""});
    huge_field[1] = 0xFF;  // L = 65535, but the names are missing
    huge_field[2] = 0xFF;
    huge_field.push_back('a');
    const std::vector<Bytes> damaged = {
        {},                                     // empty
        Bytes(whole.begin(), whole.begin() + 18),  // shorter than the head
        Bytes(whole.begin(), whole.begin() + 200), // names cut short
        huge_field,
    };
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        write_all("userpref", std::string(damaged[i].begin(), damaged[i].end()));
        EXPECT_EQ(load_userpref("userpref"), default_userpref()) << "case " << i;
    }
}

TEST(ShellUserpref, OutOfRangeValuesReadAsValuesTheMenuCanShow) {
    // Only the values out of range are replaced: type 7 becomes 0, and options 4, 255 and 9 become
    // 1, while the 3 and 0 beside them are kept.
    const auto p = parse_userpref(image(7, 60, {"m", "", "", ""}, {4, 255, 3, 0, 9, 1, 3, 0}));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->type, 0);
    const std::array<std::uint8_t, 8> opts{1, 1, 3, 0, 1, 1, 3, 0};
    EXPECT_EQ(p->profiles[0].options, opts);
    EXPECT_EQ(p->profiles[0].master_name, "m");
}

TEST(ShellUserpref, UnwritableFileLeavesTheOldOneAndReportsFalse) {
    TempCwd dir("userpref_ro");
    UserPrefs p = default_userpref();
    p.profiles[0].master_name = "old";
    ASSERT_TRUE(save_userpref("userpref", p));
    // The temporary the file is written through cannot be created.
    fs::create_directory("userpref.new");
    // A file inside keeps a plain remove from clearing the directory out of the way.
    write_all("userpref.new/x", "x");
    p.profiles[0].master_name = "new";
    EXPECT_FALSE(save_userpref("userpref", p));
    EXPECT_EQ(load_userpref("userpref").profiles[0].master_name, "old");
}

}  // namespace
}  // namespace kv::test::shell
