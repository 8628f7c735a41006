// The tokeniser against a plain reference: the first, simple version of
// tokenise_line (each word copied out, its unprintable characters dropped,
// classified character by character), kept here unchanged. The two must
// give the same tokens (tag, value, text) for every line of the sample
// report and for many generated lines full of the awkward cases: signs,
// points, separators, unprintable bytes, long words, more than fifty words.

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "importer/tokens.h"
#include "importer_support.h"

namespace kv::test {
namespace {

// Which number field counts depends on the tag: value is filled for TAG_INTEGER and decimal for
// TAG_DECIMAL. Elsewhere they stay 0, so a comparison must look at the tag first.
struct RefToken {
    std::int32_t tag = 0;
    std::int32_t value = 0;
    float decimal = 0;
    std::string text;
};

bool ref_printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// Expects bare digits, the sign already taken off by the caller. The running value is capped at
// 2147483648, one above the 32-bit maximum, so that the lowest negative number can still be
// formed: "2147483648" gives -2147483648 when negative and 2147483647 when not.
std::int32_t ref_read_integer(std::string_view digits, bool negative) {
    std::int64_t v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        // Capping inside the loop, not after it, keeps a very long run of digits from overflowing
        // the 64-bit value as well.
        if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            v = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
        }
    }
    if (negative) return static_cast<std::int32_t>(-v);
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// from_chars reads the longest prefix that is a number and ignores the rest, so "1.2.3" gives 1.2.
// A body it cannot start on, such as "..5", gives 0, and a result out of range becomes the largest
// float before the sign is applied.
float ref_read_decimal(std::string_view body, bool negative) {
    float v = 0;
    const auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range) v = std::numeric_limits<float>::max();
    else if (r.ec != std::errc()) v = 0;
    return negative ? -v : v;
}

std::vector<RefToken> ref_tokenise(std::string_view line, const TemplateDb* db) {
    std::vector<RefToken> out;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    const std::size_t n = line.size();
    std::size_t i = 0;
    std::string scratch;
    // Words beyond kMaxTokens are left unread, not reported.
    while (i < n && out.size() < TokenLine::kMaxTokens) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t b = i;
        bool clean = true;
        while (i < n && line[i] != ' ' && line[i] != '\t') {
            if (!ref_printable(static_cast<unsigned char>(line[i]))) clean = false;
            ++i;
        }
        // Only separators were left at the end of the line, so there is no word to take.
        if (i == b) break;
        std::string_view w = line.substr(b, i - b);
        // From here w may view scratch instead of the line. Scratch is declared outside the loop
        // and refilled only for a later word, so the view holds for the whole of this pass.
        if (!clean) {
            scratch.clear();
            for (char c : w)
                if (ref_printable(static_cast<unsigned char>(c))) scratch.push_back(c);
            // A word of nothing but unprintable bytes makes no token and does not count towards
            // the limit. Skipping it also ensures that w[0] exists below.
            if (scratch.empty()) continue;
            w = scratch;
        }
        RefToken t;
        // Only the kept text is cut. Classification, number reading and dictionary lookup below
        // all use the whole word.
        t.text = std::string(w.substr(0, TokenLine::kMaxText));
        // One sign at most is stepped over: in "+-5" the scan meets '-' and the word is no number.
        std::size_t k = (w[0] == '-' || w[0] == '+') ? 1 : 0;
        const bool negative = w[0] == '-';
        bool digit = false;
        bool whole = true;
        bool number = true;
        for (std::size_t j = k; j < w.size(); ++j) {
            const char c = w[j];
            if (c >= '0' && c <= '9') digit = true;
            else if (c == '.') whole = false;
            else {
                number = false;
                break;
            }
        }
        // The digit test is what turns "-", "+" and "." into words, since none of them clears the
        // number flag.
        if (number && digit) {
            if (whole) {
                t.tag = TAG_INTEGER;
                t.value = ref_read_integer(w.substr(k), negative);
            } else {
                t.tag = TAG_DECIMAL;
                t.decimal = ref_read_decimal(w.substr(k), negative);
            }
        } else {
            // Without a dictionary the id is 0, so each word that is no number becomes TAG_WORD.
            const std::uint32_t id = db ? db->dictionary_lookup(w) : 0;
            t.tag = id ? static_cast<std::int32_t>(id) : TAG_WORD;
            if (id) t.text = std::string(db->dictionary_text(id));
        }
        out.push_back(std::move(t));
    }
    return out;
}

std::string printable_line(std::string_view line) {
    std::string s;
    for (unsigned char c : line) s += ref_printable(c) ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
    return s;
}

// The reference uses the tokeniser's own dictionary, or none, so both classify by the same words.
// A failed ASSERT leaves only this helper; the caller's loop goes on to the next line.
void expect_same_tokens(TokenLine& t, std::string_view line) {
    // The tokeniser gets its own copy, gone before the tokens are read:
    // the tokens must keep their texts themselves.
    int count = 0;
    {
        const std::string copy(line);
        count = t.tokenise_line(copy);
    }
    const std::vector<RefToken> want = ref_tokenise(line, t.dictionary());
    ASSERT_EQ(count, static_cast<int>(want.size())) << printable_line(line);
    ASSERT_EQ(t.count(), count);
    ASSERT_EQ(t.cursor(), 0);
    for (int i = 0; i < count; ++i) {
        const RefToken& w = want[static_cast<std::size_t>(i)];
        ASSERT_EQ(t.tag(i), w.tag) << i << " of " << printable_line(line);
        ASSERT_EQ(t.text(i), w.text) << i << " of " << printable_line(line);
        if (w.tag == TAG_INTEGER) {
            ASSERT_EQ(t.int_value(i), w.value) << i << " of " << printable_line(line);
        }
        if (w.tag == TAG_DECIMAL) {
            const float got = t.decimal_value(i);
            // NaN never equals itself, so two NaN results have to be accepted explicitly.
            ASSERT_TRUE(got == w.decimal || (std::isnan(got) && std::isnan(w.decimal)))
                << i << " of " << printable_line(line);
        }
    }
}

class TokensAgainstReference : public BuiltTemplate {};

TEST_F(TokensAgainstReference, EveryLineOfTheSampleReport) {
    const std::string report = read_file(std::string(KV_DATA_DIR) + "/sample_turn.txt");
    ASSERT_FALSE(report.empty());
    // Both tokenisers are reused for all lines, so anything left over from an earlier line would
    // show up as a difference.
    TokenLine with(&db), without(nullptr);
    std::size_t from = 0, lines = 0;
    while (from < report.size()) {
        std::size_t nl = report.find('\n', from);
        // The newline stays part of the line, so stripping it is tested too; a last line without
        // one runs to the end of the report.
        nl = nl == std::string::npos ? report.size() : nl + 1;
        const std::string_view line(report.data() + from, nl - from);
        expect_same_tokens(with, line);
        expect_same_tokens(without, line);
        from = nl;
        ++lines;
    }
    EXPECT_GT(lines, 100u);
}

TEST_F(TokensAgainstReference, GeneratedLines) {
    // Pieces that make the awkward words when strung together at random.
    const std::vector<std::string> pieces = {
        "0", "7", "12", "007", "99999999999", "2147483648", "-", "+", ".", "..", "a", "Lord", "of", "the",
        "Elves", "Position", "%", "%101", "e", "x", std::string(1, '\0'), "\x01", "\x7f", "\xff", "\r",
        "\n", std::string(45, 'w'), "1.2.3", "3.", ".5", "1e5", ",", "'", "\"", "(12)", "H#3"};
    // The empty gap glues neighbouring words together, which gives longer and odder ones.
    const std::vector<std::string> gaps = {" ", "  ", "\t", " \t ", ""};
    // The fixed seed repeats the same lines on every run; adding or moving a draw changes all the
    // lines after it.
    std::mt19937 rng(20261225);
    TokenLine with(&db), without(nullptr);
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        // Every tenth round may have up to 69 words, enough to pass the token limit; the others
        // stop at 11.
        const int words = static_cast<int>(rng() % (round % 10 == 0 ? 70 : 12));
        for (int k = 0; k < words; ++k) {
            line += gaps[rng() % gaps.size()];
            const int parts = 1 + static_cast<int>(rng() % 3);
            for (int p = 0; p < parts; ++p) line += pieces[rng() % pieces.size()];
        }
        if (rng() % 2) line += rng() % 2 ? "\n" : "\r\n";
        expect_same_tokens(with, line);
        expect_same_tokens(without, line);
    }
    // Random bytes too.
    for (int round = 0; round < 5000; ++round) {
        std::string line(rng() % 220, '\0');
        // At least about a quarter of the bytes are spaces, so the line breaks into many words
        // instead of one long one.
        for (char& c : line) c = static_cast<char>(rng() % 4 == 0 ? ' ' : rng());
        expect_same_tokens(with, line);
    }
}

}  // namespace
}  // namespace kv::test
