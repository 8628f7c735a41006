// The string file loader and lookup.

#include "foundation/strings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/test_support.h"

namespace kv {
namespace {

using test::RecordingReporter;
using test::ScratchDir;

class StringsTest : public ::testing::Test {
protected:
    // Writes `content` as the string file and loads it.
    int load(const std::string& content) {
        std::string path = dir.file("dbstring");
        test::write_file(path, content);
        return table.lis_init(path, rep);
    }

    ScratchDir dir;
    RecordingReporter rep;
    StringTable table;
};

struct EscapeCase {
    const char* line;  // the whole entry line for string 1
    std::string text;  // what string 1 reads
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << test::plain_name(c.line); }

class StringEscapes : public StringsTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(StringEscapes, DecodeAsWritten) {
    ASSERT_EQ(load(std::string(GetParam().line) + "\n"), 0) << GetParam().line;
    EXPECT_EQ(std::string(table.get_string(1)), GetParam().text) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StringEscapes,
    ::testing::Values(
        EscapeCase{R"(1 "\x41")", "A"},
        EscapeCase{R"(1 "\X0d")", "\r"},
        EscapeCase{R"(1 "\xaF\xFa")", "\xaf\xfa"},
        // A character that is not a hex digit counts as 0; two are consumed.
        EscapeCase{R"(1 "\xg1z")", "\x01z"},
        EscapeCase{R"(1 "say \"hi\" now")", "say \"hi\" now"},
        EscapeCase{R"(1 "a\nb\\c")", "a\\nb\\\\c"},
        // The hex pass runs first, so a quote it makes closes the text.
        EscapeCase{R"(1 "ab\x22cd")", "ab"},
        // A backslash right before a quote always escapes it, even after
        // another backslash.
        EscapeCase{R"(1 "ends\\" tail")", "ends\\\" tail"},
        // Text and the ignored parts around it.
        EscapeCase{"\t  1 junk \"text\" after \"more\"\r", "text"},
        EscapeCase{"1\"\"", ""},
        EscapeCase{"0001 \"leading zeros\"", "leading zeros"}));

// "\x4" followed by the closing quote: the two characters consumed are
// '4' and '"', leaving no closing quote, so the line is skipped.
TEST_F(StringsTest, HexEscapeCanEatTheClosingQuote) {
    ASSERT_EQ(load("1 \"\\x4\"\n1 \"next\"\n"), 0);
    EXPECT_STREQ(table.get_string(1), "next");
}

TEST_F(StringsTest, IgnoredLinesDoNotUseUpNumbers) {
    ASSERT_EQ(load("# comment \"with quotes\"\n"
                   "0 \"zero\"\n"
                   "\n"
                   "1 \"one\"\n"
                   "   \r\n"
                   "2 no quote at all\n"
                   "2 \"no closing quote\n"
                   "-3 \"signed\"\n"
                   "x2 \"no number first\"\n"
                   "#2 \"commented\"\n"
                   "2 \"two\"\n"),
              0);
    EXPECT_TRUE(rep.warnings.empty());
    EXPECT_STREQ(table.get_string(1), "one");
    EXPECT_STREQ(table.get_string(2), "two");
    EXPECT_STREQ(table.get_string(3), "");
}

TEST_F(StringsTest, EmptyAndCommentOnlyFilesLoad) {
    for (const char* content : {"", "# only\n#comments\n"}) {
        StringTable t;
        std::string path = dir.file("dbstring");
        test::write_file(path, content);
        ASSERT_EQ(t.lis_init(path, rep), 0);
        EXPECT_TRUE(t.loaded());
        for (int n : {1, 300, 600}) EXPECT_STREQ(t.get_string(n), "");
    }
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(StringsTest, OutOfRangeNumbersAreEmptyLoadedOrNot) {
    for (int n : {0, 601, -5}) EXPECT_STREQ(table.get_string(n), "");
    ASSERT_EQ(load("1 \"a\"\n"), 0);
    for (int n : {0, 601, -5}) EXPECT_STREQ(table.get_string(n), "");
    EXPECT_STREQ(table.get_string(600), "");
}

TEST_F(StringsTest, GapReportsTheExpectedNumber) {
    EXPECT_EQ(load("1 \"a\"\n2 \"b\"\n4 \"d\"\n"), 1);
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], "lis_init - bad string #3.");
    EXPECT_FALSE(table.loaded());
    EXPECT_STREQ(table.get_string(1), "");
}

TEST_F(StringsTest, RepeatedNumberIsOutOfSequence) {
    EXPECT_EQ(load("1 \"a\"\n1 \"a again\"\n"), 1);
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], "lis_init - bad string #2.");
}

TEST_F(StringsTest, MissingFile) {
    EXPECT_EQ(table.lis_init(dir.file("absent"), rep), 1);
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], "lis_init - can't find string file.");
}

// Entries of `len` characters numbered from `first`.
std::string entries(int first, int count, std::size_t len) {
    std::string out;
    for (int n = first; n < first + count; ++n) {
        std::string text(len, static_cast<char>('a' + n % 26));
        out += std::to_string(n) + " \"" + text + "\"\n";
    }
    return out;
}

TEST_F(StringsTest, BlockBoundaryCountsTheTerminators) {
    std::string exact = entries(1, 40, 100) + entries(41, 1, 55);
    ASSERT_EQ(load(exact), 0);
    EXPECT_EQ(table.blocks_in_use(), 1);
    table.free_strings();
    ASSERT_EQ(load(entries(1, 40, 100) + entries(41, 1, 56)), 0);
    EXPECT_EQ(table.blocks_in_use(), 2);
}

TEST_F(StringsTest, EleventhBlockIsOutOfChunks) {
    // 27 texts of 150 characters fit in a block: 270 fill ten blocks.
    ASSERT_EQ(load(entries(1, 270, 150)), 0);
    EXPECT_EQ(table.blocks_in_use(), 10);
    table.free_strings();
    EXPECT_EQ(load(entries(1, 271, 150)), 1);
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], "lis.init - out of chunks");
    EXPECT_FALSE(table.loaded());
}

TEST_F(StringsTest, SixHundredEntriesAndNoMore) {
    ASSERT_EQ(load(entries(1, 600, 2)), 0);
    EXPECT_STREQ(table.get_string(600), std::string(2, static_cast<char>('a' + 600 % 26)).c_str());
    table.free_strings();
    EXPECT_EQ(load(entries(1, 601, 2)), 1);
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], "lis_init - more than 600 strings.");
    EXPECT_FALSE(table.loaded());
}

TEST_F(StringsTest, LongLinesAreReadInPiecesOf158Bytes) {
    // The first piece ends right before "2": the rest is a line of its own.
    std::string line = "1 \"x\"";
    line += std::string(158 - line.size(), 'z');
    ASSERT_EQ(line.size(), 158u);
    ASSERT_EQ(load(line + "2 \"y\"\n"), 0);
    EXPECT_STREQ(table.get_string(1), "x");
    EXPECT_STREQ(table.get_string(2), "y");

    // A text running past the piece has no closing quote in it, and the
    // rest of the line has no number: both are skipped.
    table.free_strings();
    ASSERT_EQ(load("1 \"" + std::string(200, 'q') + "\"\n1 \"next\"\n"), 0);
    EXPECT_STREQ(table.get_string(1), "next");
}

TEST_F(StringsTest, SecondLoadIsRefusedAndChangesNothing) {
    ASSERT_EQ(load("1 \"first\"\n"), 0);
    std::string other = dir.file("other");
    test::write_file(other, "1 \"second\"\n");
    EXPECT_EQ(table.lis_init(other, rep), 1);
    EXPECT_TRUE(rep.warnings.empty());
    EXPECT_TRUE(table.loaded());
    EXPECT_STREQ(table.get_string(1), "first");
}

TEST_F(StringsTest, FreeUnloadsAndAllowsANewLoad) {
    ASSERT_EQ(load("1 \"first\"\n"), 0);
    table.free_strings();
    EXPECT_FALSE(table.loaded());
    EXPECT_STREQ(table.get_string(1), "");
    table.free_strings();  // harmless when unloaded
    ASSERT_EQ(load("1 \"again\"\n"), 0);
    EXPECT_STREQ(table.get_string(1), "again");
}

TEST_F(StringsTest, FailedLoadCanBeRetried) {
    ASSERT_EQ(load("2 \"b\"\n"), 1);
    ASSERT_EQ(load("1 \"a\"\n"), 0);
    EXPECT_STREQ(table.get_string(1), "a");
}

}  // namespace
}  // namespace kv
