#include "importer/tokens.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>


namespace kv {

namespace {

constexpr bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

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

namespace {

// Character classes of the scan. The 0 byte ends the line's copy; inside a
// line it is an unprintable character like any other.
constexpr std::uint8_t kSeparator = 1;  // space, tab
constexpr std::uint8_t kEnd = 2;        // the 0 byte
constexpr std::uint8_t kUnprintable = 4;
constexpr std::uint8_t kDigit = 8;
constexpr std::uint8_t kPoint = 16;
constexpr std::uint8_t kOther = 32;  // every other printable character, the signs among them

constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        if (c == ' ' || c == '\t') t[c] = kSeparator;
        else if (c == 0) t[c] = kEnd | kUnprintable;
        else if (!printable(static_cast<unsigned char>(c))) t[c] = kUnprintable;
        else if (c >= '0' && c <= '9') t[c] = kDigit;
        else if (c == '.') t[c] = kPoint;
        else t[c] = kOther;
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kClass = make_classes();

unsigned classes_of(const unsigned char* s, std::size_t n) {
    unsigned seen = 0;
    for (std::size_t j = 0; j < n; ++j) seen |= kClass[s[j]];
    return seen;
}

// Bit 7 of each byte of the result is set where the byte of x (eight bytes
// of a line, the first in the lowest) is below 0x21 (space, tab, a control
// character, 0) or above 0x7E: the bytes that end a run of printable word
// characters. The low seven bits of each byte are compared by adding to
// them, which never carries into the next byte, so every mark is exact.
std::uint64_t stop_bytes(std::uint64_t x) {
    constexpr std::uint64_t k01 = 0x0101010101010101ull, k7F = k01 * 0x7F, k80 = k01 * 0x80;
    const std::uint64_t y = x & k7F;
    // Bit 7 clear where y < 0x21; set where y == 0x7F; set where x >= 0x80.
    return (~(y + k01 * 0x5F) | (y + k01) | x) & k80;
}

static_assert(std::endian::native == std::endian::little, "stop_bytes reads the first byte from the lowest bits");

// The mask of the bytes below the lowest mark of stop_bytes (not 0).
std::uint64_t bytes_before(std::uint64_t stop) { return (stop ^ (stop - 1)) >> 8; }

// Characters that can start a number: digits, the point, the signs.
constexpr std::array<bool, 256> make_number_starts() {
    std::array<bool, 256> t{};
    for (unsigned c = 0; c < 256; ++c) t[c] = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
    return t;
}
constexpr std::array<bool, 256> kStartsNumber = make_number_starts();

}  // namespace

// The line is copied once (a 0 byte after it); each token is the place of
// its word in the copy. A word's characters are classified as it is
// scanned, which is all that telling a number from a word needs.
int TokenLine::tokenise_line(std::string_view line) {
    count_ = 0;
    // The count lives in a register while the tokens are written.
    int count = 0;
    cursor_ = 0;
    // The line end would be dropped from the last word anyway.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Token offsets are 32-bit; no line comes near that.
    if (line.size() > std::numeric_limits<std::uint32_t>::max()) line = line.substr(0, std::numeric_limits<std::uint32_t>::max());
    const std::size_t n = line.size();
    // A text of these very tokens is moved down within the copy, found
    // again after the copy grows.
    const bool inside =
        !line_.empty() && line.data() >= line_.data() && line.data() < line_.data() + line_.size();
    const std::size_t at = inside ? static_cast<std::size_t>(line.data() - line_.data()) : 0;
    // Room for the 0 byte, and for reading whole 16-byte blocks.
    if (line_.size() < n + 16) line_.resize(n + 16);
    const char* const from = inside ? line_.data() + at : line.data();
    if (n) std::memmove(line_.data(), from, n);
    line_[n] = '\0';
    auto* const s = reinterpret_cast<unsigned char*>(line_.data());

    // The token of the word at b (len bytes, none unprintable); `number`
    // when its characters after one leading sign are digits and points
    // with at least one digit, `whole` when there is no point.
    const auto add = [&](std::size_t b, std::size_t len, bool number, bool whole) {
        const std::string_view w(line_.data() + b, len);
        Token& t = tokens_[count++];
        t.offset = static_cast<std::uint32_t>(b);
        t.length = static_cast<std::uint8_t>(len < std::size_t{kMaxText} ? len : std::size_t{kMaxText});
        t.value = 0;
        t.decimal = 0;
        if (number) {
            const std::size_t k = (w[0] == '-' || w[0] == '+') ? 1 : 0;
            if (whole) {
                t.tag = TAG_INTEGER;
                t.value = read_integer(w.substr(k), w[0] == '-');
            } else {
                t.tag = TAG_DECIMAL;
                t.decimal = read_decimal(w.substr(k), w[0] == '-');
            }
            return;
        }
        // The copy has 16 bytes of room after its last word.
        const std::uint32_t id = db_ ? db_->dictionary_lookup_padded(w) : 0;
        t.tag = id ? static_cast<std::int32_t>(id) : TAG_WORD;
    };

    // The token of the word s[b..e) that starts like a number.
    const auto add_number = [&](std::size_t b, std::size_t e) {
        const bool signed_word = s[b] == '-' || s[b] == '+';
        // Up to nine digits cannot leave 32 bits: read while checking.
        if (const std::size_t k = b + signed_word; e > k && e - k <= 9) {
            std::uint32_t v = 0;
            std::size_t j = k;
            for (; j < e; ++j) {
                const unsigned d = static_cast<unsigned>(s[j]) - '0';
                if (d > 9) break;
                v = v * 10 + d;
            }
            if (j == e) {
                tokens_[count++] = Token{TAG_INTEGER,
                                         s[b] == '-' ? -static_cast<std::int32_t>(v) : static_cast<std::int32_t>(v), 0,
                                         static_cast<std::uint32_t>(b), static_cast<std::uint8_t>(e - b)};
                return;
            }
        }
        const unsigned rest = classes_of(s + b + signed_word, e - b - signed_word);
        const bool number = !(rest & ~unsigned{kDigit | kPoint}) && (rest & kDigit);
        add(b, e - b, number, !(rest & kPoint));
    };

    // Words of printable characters are found eight bytes at a time; a
    // word that can only be a word (its first character starts no number)
    // needs no classifying. The first unprintable character inside a word
    // hands the rest of the line to the scan below.
    // The first 16 bytes of a word, loaded to find its end, are also the
    // dictionary's key.
    std::size_t i = 0;
    while (kClass[s[i]] & kSeparator) ++i;
    while (count < kMaxTokens) {
        if (i >= n) return count_ = count;
        const std::size_t b = i;
        std::uint64_t head;
        std::uint64_t tail = 0;
        std::memcpy(&head, s + b, 8);
        const auto first = static_cast<unsigned char>(head);
        std::uint64_t stop = stop_bytes(head);
        if (stop) {
            i = b + (static_cast<std::size_t>(std::countr_zero(stop)) >> 3);
            head &= bytes_before(stop);
        } else {
            std::memcpy(&tail, s + b + 8, 8);
            stop = stop_bytes(tail);
            if (stop) {
                i = b + 8 + (static_cast<std::size_t>(std::countr_zero(stop)) >> 3);
                tail &= bytes_before(stop);
            } else {
                i = b + 16;
                for (;;) {
                    std::uint64_t x;
                    std::memcpy(&x, s + i, 8);
                    stop = stop_bytes(x);
                    if (stop) {
                        i += static_cast<std::size_t>(std::countr_zero(stop)) >> 3;
                        break;
                    }
                    i += 8;
                }
            }
        }
        // A separator, the line's end, or an unprintable character.
        const bool separated = kClass[s[i]] & kSeparator;
        if (!separated && i < n) {
            i = b;
            break;
        }
        if (!kStartsNumber[first]) {
            const std::size_t len = i - b;
            const std::uint32_t id =
                db_ ? db_->dictionary_lookup_bytes(head, tail, std::string_view(line_.data() + b, len)) : 0;
            tokens_[count++] = Token{id ? static_cast<std::int32_t>(id) : TAG_WORD, 0, 0, static_cast<std::uint32_t>(b),
                                     static_cast<std::uint8_t>(len < std::size_t{kMaxText} ? len : std::size_t{kMaxText})};
        } else {
            add_number(b, i);
        }
        if (!separated) return count_ = count;
        ++i;
        while (kClass[s[i]] & kSeparator) ++i;
    }
    if (count == kMaxTokens) return count_ = count;

    while (count < kMaxTokens) {
        while (kClass[s[i]] & kSeparator) ++i;
        if (i >= n) break;
        const std::size_t b = i;
        unsigned seen = 0;
        for (;;) {
            const unsigned c = kClass[s[i]];
            if ((c & (kSeparator | kEnd)) && ((c & kSeparator) || i >= n)) break;
            seen |= c;
            ++i;
        }
        std::size_t len = i - b;
        if (seen & kUnprintable) {
            // Closed up in place: the word's printable characters only.
            std::size_t k = 0;
            for (std::size_t j = b; j < i; ++j)
                if (printable(s[j])) s[b + k++] = s[j];
            len = k;
            if (len == 0) continue;
            seen = classes_of(s + b, len);
        }
        // One leading sign is stepped over.
        const bool signed_word = s[b] == '-' || s[b] == '+';
        const unsigned rest = signed_word ? classes_of(s + b + 1, len - 1) : seen;
        const bool number = !(rest & ~unsigned{kDigit | kPoint}) && (rest & kDigit);
        add(b, len, number, !(rest & kPoint));
    }
    return count_ = count;
}

std::string_view TokenLine::text(int i) const {
    if (!in_range(i)) return {};
    const Token& t = tokens_[i];
    if (t.tag > 0 && db_) return db_->dictionary_text(static_cast<std::uint32_t>(t.tag));
    return std::string_view(line_.data() + t.offset, t.length);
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
