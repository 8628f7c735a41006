#pragma once
// The tokens of one report line and the scanners that every section parser
// reads them with.
//
// A line is split at runs of spaces and tabs into at most 50 words; inside a
// word only printable characters (0x20-0x7E) are kept. Each word becomes a
// token: TAG_INTEGER (a whole number, optional leading sign), TAG_DECIMAL
// (digits with one or more points), a dictionary string id when the phrase
// dictionary holds the word, else TAG_WORD. Every token keeps the word as
// read (cut to 39 characters) as its text; a dictionary word's text is the
// dictionary's string.
//
// Scanners return a token index, 0 when nothing is found (so a find at
// index 0 looks like a failure: callers look for values after the first
// word), and move the scan cursor to what they found. The "first" scanners
// start at token 0, the "next" ones after the cursor.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "importer/template_db.h"

namespace kv {

struct Token {
    std::int32_t tag = 0;
    std::int32_t value = 0;  // TAG_INTEGER
    float decimal = 0;       // TAG_DECIMAL
    std::uint32_t offset = 0;  // the word as read: its place in the line's copy
    std::uint8_t length = 0;   // and its length, at most 39
};

class TokenLine {
public:
    static constexpr int kMaxTokens = 50;
    static constexpr int kMaxText = 39;

    // Without a dictionary every non-number is a TAG_WORD.
    explicit TokenLine(const TemplateDb* dictionary = nullptr) : db_(dictionary) {}
    TokenLine(const TokenLine&) = delete;
    TokenLine& operator=(const TokenLine&) = delete;

    void set_dictionary(const TemplateDb* dictionary) { db_ = dictionary; }
    const TemplateDb* dictionary() const { return db_; }

    // Fills the token array from `line`; returns the token count and resets
    // the scan cursor to 0.
    int tokenise_line(std::string_view line);

    int count() const { return count_; }
    int cursor() const { return cursor_; }
    void set_cursor(int i) { cursor_ = i; }

    // Token accessors; an index outside 0..count-1 gives tag 0, empty text
    // and zero values.
    std::int32_t tag(int i) const { return in_range(i) ? tokens_[i].tag : 0; }
    // All count() tokens, for loops that read every one.
    std::span<const Token> all() const { return {tokens_, static_cast<std::size_t>(count_)}; }
    bool is_dictionary_word(int i) const { return tag(i) > 0; }
    bool is_word(int i) const { return tag(i) == TAG_WORD; }
    bool is_integer(int i) const { return tag(i) == TAG_INTEGER; }
    bool is_decimal(int i) const { return tag(i) == TAG_DECIMAL; }
    // Not a dictionary word: a TAG_WORD or a number.
    bool is_literal(int i) const { return in_range(i) && tokens_[i].tag <= 0; }
    std::string_view text(int i) const;
    // A whole number's value; a decimal's value truncated toward zero (and
    // held within 32 bits); 0 for words.
    std::int32_t int_value(int i) const;
    // A decimal's or a whole number's value; 0 for words.
    float decimal_value(int i) const;
    // True when token i is the dictionary word `word`, or (when `word` is
    // no dictionary word) a TAG_WORD with that text.
    bool token_is(int i, std::string_view word) const;
    // Dictionary id of `word` (0 when it is none).
    std::uint32_t word_id(std::string_view word) const;

    int find_first_int();
    int find_next_int();
    int find_first_decimal();
    int find_next_decimal();
    int find_first_literal();
    int find_next_literal();
    int find_word(std::string_view word);
    int find_next_word(std::string_view word);
    int find_word_starting_with(char c);
    int find_next_word_starting_with(char c);
    int find_word_ending_with(char c);
    int find_next_word_ending_with(char c);

    // The text of tokens from `start` on, one space between them, until the
    // line ends, a token tagged `stop_tag` is met (only a dictionary id
    // stops; 0 means no stop) or `word_limit` tokens are taken (0 or less:
    // no limit; decimals are not counted). Dictionary words give their
    // dictionary text, words their text, whole numbers their decimal value;
    // decimals give nothing. A negative start gives "". The result stays
    // valid until the next join.
    std::string_view join_tokens(int start, std::int32_t stop_tag, int word_limit);
    // join_tokens up to the dictionary word `stop` (no stop if it is none).
    std::string_view join_until(int start, std::string_view stop);

private:
    bool in_range(int i) const { return i >= 0 && i < count_; }
    template <class Pred>
    int scan(int from, Pred pred);

    const TemplateDb* db_;
    Token tokens_[kMaxTokens];
    int count_ = 0;
    int cursor_ = 0;
    std::string join_;
    // The line as given, followed by a 0 byte that ends every scan; the
    // words' texts live here (a word that loses unprintable characters is
    // closed up in place). It only grows.
    std::vector<char> line_;
};

}  // namespace kv
