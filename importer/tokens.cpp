#include "importer/tokens.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kv {

namespace {

bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// Digits of a whole number (the sign already stepped over), held within
// 32 bits.
std::int32_t read_integer(std::string_view digits, bool negative) {
    std::int64_t v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            v = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
        }
    }
    if (negative) return static_cast<std::int32_t>(-v);
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Digits and points (sign stepped over); reads as far as a number goes, so
// 1.2.3 gives 1.2.
float read_decimal(std::string_view body, bool negative) {
    float v = 0;
    const auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range) v = std::numeric_limits<float>::max();
    else if (r.ec != std::errc()) v = 0;
    return negative ? -v : v;
}

}  // namespace

int TokenLine::tokenise_line(std::string_view line) {
    count_ = 0;
    cursor_ = 0;
    // The line end would be dropped from the last word anyway.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    const std::size_t n = line.size();
    std::size_t i = 0;
    std::string& scratch = scratch_;
    while (i < n && count_ < kMaxTokens) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t b = i;
        bool clean = true;
        while (i < n && line[i] != ' ' && line[i] != '\t') {
            if (!printable(static_cast<unsigned char>(line[i]))) clean = false;
            ++i;
        }
        if (i == b) break;
        std::string_view w = line.substr(b, i - b);
        if (!clean) {
            scratch.clear();
            for (char c : w)
                if (printable(static_cast<unsigned char>(c))) scratch.push_back(c);
            if (scratch.empty()) continue;
            w = scratch;
        }

        Token& t = tokens_[count_++];
        const std::size_t keep = w.size() < std::size_t{kMaxText} ? w.size() : std::size_t{kMaxText};
        std::memcpy(t.text, w.data(), keep);
        t.text[keep] = 0;
        t.length = static_cast<std::uint8_t>(keep);
        t.value = 0;
        t.decimal = 0;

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
        if (number && digit) {
            if (whole) {
                t.tag = TAG_INTEGER;
                t.value = read_integer(w.substr(k), negative);
            } else {
                t.tag = TAG_DECIMAL;
                t.decimal = read_decimal(w.substr(k), negative);
            }
            continue;
        }
        const std::uint32_t id = db_ ? db_->dictionary_lookup(w) : 0;
        t.tag = id ? static_cast<std::int32_t>(id) : TAG_WORD;
    }
    return count_;
}

std::string_view TokenLine::text(int i) const {
    if (!in_range(i)) return {};
    const Token& t = tokens_[i];
    if (t.tag > 0 && db_) return db_->dictionary_text(static_cast<std::uint32_t>(t.tag));
    return std::string_view(t.text, t.length);
}

std::int32_t TokenLine::int_value(int i) const {
    if (!in_range(i)) return 0;
    const Token& t = tokens_[i];
    if (t.tag == TAG_INTEGER) return t.value;
    if (t.tag == TAG_DECIMAL) {
        const float v = std::trunc(t.decimal);
        if (!(v > -2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
        if (!(v < 2147483648.0f)) return std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(v);
    }
    return 0;
}

float TokenLine::decimal_value(int i) const {
    if (!in_range(i)) return 0;
    const Token& t = tokens_[i];
    if (t.tag == TAG_DECIMAL) return t.decimal;
    if (t.tag == TAG_INTEGER) return static_cast<float>(t.value);
    return 0;
}

std::uint32_t TokenLine::word_id(std::string_view word) const {
    return db_ ? db_->dictionary_lookup(word) : 0;
}

bool TokenLine::token_is(int i, std::string_view word) const {
    if (!in_range(i)) return false;
    const std::uint32_t id = word_id(word);
    if (id) return tokens_[i].tag == static_cast<std::int32_t>(id);
    return tokens_[i].tag == TAG_WORD && text(i) == word;
}

template <class Pred>
int TokenLine::scan(int from, Pred pred) {
    if (from < 0) from = 0;
    for (int i = from; i < count_; ++i) {
        if (pred(i)) {
            cursor_ = i;
            return i;
        }
    }
    return 0;
}

int TokenLine::find_first_int() {
    return scan(0, [&](int i) { return tokens_[i].tag == TAG_INTEGER; });
}
int TokenLine::find_next_int() {
    return scan(cursor_ + 1, [&](int i) { return tokens_[i].tag == TAG_INTEGER; });
}
int TokenLine::find_first_decimal() {
    return scan(0, [&](int i) { return tokens_[i].tag == TAG_DECIMAL; });
}
int TokenLine::find_next_decimal() {
    return scan(cursor_ + 1, [&](int i) { return tokens_[i].tag == TAG_DECIMAL; });
}
int TokenLine::find_first_literal() {
    return scan(0, [&](int i) { return tokens_[i].tag <= 0; });
}
int TokenLine::find_next_literal() {
    return scan(cursor_ + 1, [&](int i) { return tokens_[i].tag <= 0; });
}

int TokenLine::find_word(std::string_view word) {
    const std::uint32_t id = word_id(word);
    if (id) return scan(0, [&](int i) { return tokens_[i].tag == static_cast<std::int32_t>(id); });
    return scan(0, [&](int i) { return tokens_[i].tag == TAG_WORD && text(i) == word; });
}

int TokenLine::find_next_word(std::string_view word) {
    const std::uint32_t id = word_id(word);
    if (!id) return 0;
    return scan(cursor_ + 1, [&](int i) { return tokens_[i].tag == static_cast<std::int32_t>(id); });
}

int TokenLine::find_word_starting_with(char c) {
    return scan(0, [&](int i) {
        const std::string_view s = text(i);
        return !s.empty() && s.front() == c;
    });
}
int TokenLine::find_next_word_starting_with(char c) {
    return scan(cursor_ + 1, [&](int i) {
        const std::string_view s = text(i);
        return !s.empty() && s.front() == c;
    });
}
int TokenLine::find_word_ending_with(char c) {
    return scan(0, [&](int i) {
        const std::string_view s = text(i);
        return !s.empty() && s.back() == c;
    });
}
int TokenLine::find_next_word_ending_with(char c) {
    return scan(cursor_ + 1, [&](int i) {
        const std::string_view s = text(i);
        return !s.empty() && s.back() == c;
    });
}

std::string_view TokenLine::join_tokens(int start, std::int32_t stop_tag, int word_limit) {
    join_.clear();
    if (start < 0) return join_;
    int taken = 0;
    for (int i = start; i < count_; ++i) {
        const Token& t = tokens_[i];
        if (stop_tag > 0 && t.tag == stop_tag) break;
        if (word_limit > 0 && taken >= word_limit) break;
        if (t.tag == TAG_DECIMAL) continue;
        ++taken;
        if (t.tag == TAG_INTEGER) {
            char buf[16];
            const auto r = std::to_chars(buf, buf + sizeof buf, t.value);
            join_.append(buf, r.ptr);
        } else {
            join_.append(text(i));
        }
        join_.push_back(' ');
    }
    if (!join_.empty()) join_.pop_back();
    return join_;
}

std::string_view TokenLine::join_until(int start, std::string_view stop) {
    return join_tokens(start, static_cast<std::int32_t>(word_id(stop)), 0);
}

}  // namespace kv
