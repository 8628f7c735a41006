// The tokeniser, the token scanners and join_tokens.

#include <cmath>

#include "importer/tokens.h"
#include "importer_support.h"

namespace kv::test {
namespace {

struct TokenCase {
    const char* word;
    std::int32_t tag;
    double value;  // integer or decimal value
};

TEST(Tokeniser, ClassifiesWords) {
    const TokenCase cases[] = {
        {"007", TAG_INTEGER, 7},      {"+5", TAG_INTEGER, 5},   {"-5", TAG_INTEGER, -5},
        {"12", TAG_INTEGER, 12},      {"-0", TAG_INTEGER, 0},   {"3.", TAG_DECIMAL, 3.0},
        {".5", TAG_DECIMAL, 0.5},     {"-2.25", TAG_DECIMAL, -2.25},
        {"1.2.3", TAG_DECIMAL, 1.2},  {"5th", TAG_WORD, 0},     {"-", TAG_WORD, 0},
        {"+", TAG_WORD, 0},           {".", TAG_WORD, 0},       {"12a", TAG_WORD, 0},
        {"+-5", TAG_WORD, 0},         {"1e5", TAG_WORD, 0},     {"#12", TAG_WORD, 0},
        {"12,", TAG_WORD, 0},         {"99999999999", TAG_INTEGER, 2147483647},
        {"-99999999999", TAG_INTEGER, -2147483648.0},
    };
    TokenLine t;
    for (const TokenCase& c : cases) {
        ASSERT_EQ(t.tokenise_line(c.word), 1) << c.word;
        EXPECT_EQ(t.tag(0), c.tag) << c.word;
        EXPECT_EQ(t.text(0), c.word);
        if (c.tag == TAG_INTEGER) {
            EXPECT_EQ(t.int_value(0), static_cast<std::int64_t>(c.value)) << c.word;
        }
        if (c.tag == TAG_DECIMAL) {
            EXPECT_NEAR(t.decimal_value(0), c.value, 1e-6) << c.word;
        }
    }
}

TEST(Tokeniser, SeparatorsAndUnprintableCharacters) {
    TokenLine t;
    EXPECT_EQ(t.tokenise_line("a\tb \t  c\n"), 3);
    EXPECT_EQ(t.text(0), "a");
    EXPECT_EQ(t.text(1), "b");
    EXPECT_EQ(t.text(2), "c");  // the line end is dropped
    EXPECT_EQ(t.tokenise_line("      "), 0);
    EXPECT_EQ(t.tokenise_line("\t\t\r\n"), 0);
    EXPECT_EQ(t.tokenise_line(""), 0);
    // Unprintable characters vanish from inside a word; a word of nothing
    // else is skipped.
    EXPECT_EQ(t.tokenise_line(std::string_view("ab\x01" "c \x02\x7f 1\0" "2", 12)), 2);
    EXPECT_EQ(t.text(0), "abc");
    EXPECT_EQ(t.tag(1), TAG_INTEGER);
    EXPECT_EQ(t.int_value(1), 12);
    // A line end inside a word joins its parts (a coded continuation line).
    EXPECT_EQ(t.tokenise_line("%101 Swords\nmanship\n"), 2);
    EXPECT_EQ(t.text(1), "Swordsmanship");
}

TEST(Tokeniser, KeepsFiftyTokensOfThirtyNineCharacters) {
    std::string line;
    for (int i = 0; i < 60; ++i) line += 'w' + std::to_string(i) + ' ';
    TokenLine t;
    EXPECT_EQ(t.tokenise_line(line), TokenLine::kMaxTokens);
    EXPECT_EQ(t.text(49), "w49");
    EXPECT_EQ(t.tag(50), 0);  // outside the line

    const std::string long_word(60, 'x');
    t.tokenise_line(long_word + " y");
    EXPECT_EQ(t.text(0), std::string(39, 'x'));
    EXPECT_EQ(t.text(1), "y");
}

// A line that lies in the tokeniser's own copy (a text of its tokens, or a
// view from one of them to the line's end) is read as given.
TEST(Tokeniser, ReadsATextOfItsOwnTokens) {
    TokenLine t;
    ASSERT_EQ(t.tokenise_line("  first second 12 third"), 4);
    const std::string_view second = t.text(1);
    const std::string_view rest(second.data(), std::string_view("second 12 third").size());
    ASSERT_EQ(t.tokenise_line(rest), 3);
    EXPECT_EQ(t.text(0), "second");
    EXPECT_EQ(t.int_value(1), 12);
    EXPECT_EQ(t.text(2), "third");
    ASSERT_EQ(t.tokenise_line(t.text(2)), 1);
    EXPECT_EQ(t.text(0), "third");
}

class Scanners : public BuiltTemplate {
protected:
    TokenLine t{&db};
};

TEST_F(Scanners, DictionaryWordsGetTheirId) {
    ASSERT_EQ(t.tokenise_line("Guild Guildz ID# of"), 4);
    EXPECT_EQ(t.tag(0), static_cast<std::int32_t>(db.dictionary_lookup("Guild")));
    EXPECT_GT(t.tag(0), 0);
    EXPECT_EQ(t.tag(1), TAG_WORD);
    EXPECT_TRUE(t.is_dictionary_word(2));
    EXPECT_EQ(t.text(2), "ID#");
    EXPECT_EQ(t.text(3), "of");
    EXPECT_TRUE(t.token_is(0, "Guild"));
    EXPECT_TRUE(t.token_is(1, "Guildz"));
    EXPECT_FALSE(t.token_is(1, "Guild"));
}

TEST_F(Scanners, FindAndMoveTheCursor) {
    // Owned(0) by(1) Lord(2) Fox(3) ID#(4) 12(5) (Friend)(6) 3.5(7) 7(8)
    t.tokenise_line("Owned by Lord Fox ID# 12 (Friend) 3.5 7");
    EXPECT_EQ(t.find_first_int(), 5);
    EXPECT_EQ(t.cursor(), 5);
    EXPECT_EQ(t.find_next_int(), 8);
    EXPECT_EQ(t.find_next_int(), 0);
    EXPECT_EQ(t.cursor(), 8);  // a failed find leaves the cursor
    EXPECT_EQ(t.find_first_decimal(), 7);
    EXPECT_EQ(t.find_next_decimal(), 0);
    EXPECT_EQ(t.find_first_literal(), 2);  // "Owned" and "by" are dictionary words
    EXPECT_EQ(t.find_next_literal(), 3);
    EXPECT_EQ(t.find_word("ID#"), 4);
    EXPECT_EQ(t.find_word("Fox"), 3);  // not a dictionary word: matched by text
    EXPECT_EQ(t.find_next_word("Fox"), 0);
    EXPECT_EQ(t.find_word("Fox!"), 0);
    EXPECT_EQ(t.find_word_starting_with('('), 6);
    EXPECT_EQ(t.find_word_ending_with(')'), 6);
    EXPECT_EQ(t.find_word_starting_with('L'), 2);
    EXPECT_EQ(t.find_next_word_starting_with('F'), 3);
    EXPECT_EQ(t.find_next_word_starting_with('F'), 0);
    EXPECT_EQ(t.find_word_ending_with('#'), 4);
    EXPECT_EQ(t.find_next_word_ending_with('5'), 7);  // a number keeps its text
    EXPECT_EQ(t.find_word_starting_with('O'), 0);   // found at index 0 looks like nothing
}

TEST_F(Scanners, FindNextWordNeedsADictionaryWord) {
    t.tokenise_line("ID# 1 ID# 2 Fox Fox");
    EXPECT_EQ(t.find_word("ID#"), 0);  // index 0
    EXPECT_EQ(t.find_next_word("ID#"), 2);
    EXPECT_EQ(t.find_next_word("ID#"), 0);
    t.set_cursor(0);
    EXPECT_EQ(t.find_next_word("Fox"), 0);
}

TEST_F(Scanners, JoinTokens) {
    // Owned(0) by(1) Lord(2) Fox(3) ID#(4) 012(5) 2.5(6) (Friend)(7) of(8)
    t.tokenise_line("Owned by Lord Fox ID# 012 2.5 (Friend) of");
    const std::int32_t id_tag = static_cast<std::int32_t>(db.dictionary_lookup("ID#"));
    EXPECT_EQ(t.join_tokens(2, id_tag, 0), "Lord Fox");
    EXPECT_EQ(t.join_until(2, "ID#"), "Lord Fox");
    EXPECT_EQ(t.join_tokens(0, 0, 0), "Owned by Lord Fox ID# 12 (Friend) of");
    EXPECT_EQ(t.join_tokens(4, 0, 3), "ID# 12 (Friend)");  // the decimal is not counted
    EXPECT_EQ(t.join_tokens(6, 0, 1), "(Friend)");
    EXPECT_EQ(t.join_tokens(6, 0, 0), "(Friend) of");
    EXPECT_EQ(t.join_tokens(5, 0, 1), "12");
    EXPECT_EQ(t.join_tokens(6, 0, -2), "(Friend) of");  // a limit below 1 is none
    EXPECT_EQ(t.join_tokens(9, 0, 0), "");
    EXPECT_EQ(t.join_tokens(-1, 0, 0), "");
    // Only a dictionary id stops the join.
    EXPECT_EQ(t.join_until(2, "Fox"), "Lord Fox ID# 12 (Friend) of");
    EXPECT_EQ(t.join_tokens(2, TAG_INTEGER, 0), "Lord Fox ID# 12 (Friend) of");
    t.tokenise_line("2.5 1.5");
    EXPECT_EQ(t.join_tokens(0, 0, 0), "");
}

}  // namespace
}  // namespace kv::test
