#pragma once
// Builds the template database from a readable phrase list (data/phrases.txt).
//
// The list, one entry a line ('#' starts a comment, blank lines are
// skipped):
//
//   words W1 W2 ...            dictionary words that no pattern needs but the
//                              parsers look for (join stops and the like)
//   ID SECTION start|cont P1 P2 ...
//                              phrase ID of SECTION; "start" opens its
//                              section, "cont" belongs to the open one; the
//                              pattern words P are literal dictionary words
//                              or the placeholders <int> (any whole number),
//                              <dec> (any decimal) and <word> (any word
//                              outside the dictionary)
//
// A phrase id may have several patterns; they must agree on section and
// flag. A line matches the longest pattern that is a prefix of its tokens:
// every state of the machine stands for the last phrase completed on the
// way to it, so words after a phrase's pattern never lose the phrase.
//
// The list is refused, naming its line, when it is ambiguous (two patterns
// with the same word sequence) or when the file cannot represent it: a
// literal that reads as a number or holds characters a report word cannot
// hold, a word longer than a token keeps, a pattern longer than a line's
// tokens, a phrase id or section out of range, or more states, transitions
// or dictionary nodes than the format can number.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct PhraseListError : std::runtime_error {
    PhraseListError(int line_number, const std::string& message)
        : std::runtime_error(message), line(line_number) {}
    int line;  // 0 when the fault lies in the list as a whole
};

struct PhrasePattern {
    int line = 0;
    int phrase_id = 0;
    int section = 0;
    bool continues = false;
    std::vector<std::string> words;  // literals and placeholders
};

struct PhraseList {
    std::vector<std::string> extra_words;
    std::vector<PhrasePattern> patterns;
};

inline constexpr std::string_view kPlaceholderInt = "<int>";
inline constexpr std::string_view kPlaceholderDecimal = "<dec>";
inline constexpr std::string_view kPlaceholderWord = "<word>";

// Reads the list; throws PhraseListError for lines it cannot read.
PhraseList parse_phrase_list(std::string_view text);

// The template database image for the list; throws PhraseListError when
// the list is ambiguous or cannot be represented.
std::vector<std::uint8_t> compile_phrase_list(const PhraseList& list);

// "NAME:LINE: message" (or "NAME: message" for the list as a whole).
std::string describe_error(const PhraseListError& e, std::string_view list_name);

}  // namespace kv
