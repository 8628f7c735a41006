/*
 * Converts a written date to the calendar time of local midnight. The format drives a single loop:
 * a known conversion cuts a piece of text, sets one field and has all fields so far converted
 * again, so the last one settles the result. Zero stands for no date, and a caller has to test for
 * it before storing the value.
 */
#include "importer/report_date.h"

#include <ctime>
#include <limits>
#include <string>

namespace kv {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The leading signed number of a piece; values are held to a range that
// the calendar conversion can take.
int piece_number(std::string_view s) {
    // Reading stops at the first character that is no digit: "15th" gives 15, and a piece without
    // digits gives 0. The cap inside the loop keeps a long run of digits from overflowing.
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 1000000) v = 1000000;
    }
    return static_cast<int>(negative ? -v : v);
}

std::uint32_t to_calendar(const std::tm& fields) {
    std::tm t = fields;
    t.tm_hour = 0;
    t.tm_min = 0;
    t.tm_sec = 0;
    t.tm_isdst = 0;
    const std::time_t r = std::mktime(&t);
    // mktime returns -1 on failure, and times before 1970 are negative; both become 0, as do times
    // past 32 bits, which the cast would wrap to a wrong date.
    if (r == static_cast<std::time_t>(-1) || r < 0 ||
        static_cast<long long>(r) > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
        return 0;
    }
    return static_cast<std::uint32_t>(r);
}

}  // namespace

std::uint32_t read_date(std::string_view text, std::string_view format, std::string_view month_names) {
    std::string low(text);
    for (char& c : low) c = lower(c);
    std::string months(month_names);
    for (char& c : months) c = lower(c);

    // A zeroed year means 1900, so "03-15-05" under %m-%d-%y still gives 0 after the month and the
    // day; only %y, setting tm_year to 105, yields a time.
    std::tm fields{};
    std::uint32_t result = 0;
    std::size_t pos = 0;
    for (std::size_t f = 0; f < format.size(); ++f) {
        if (format[f] != '%' || f + 1 >= format.size()) continue;
        const char conv = format[++f];
        const char stop = f + 1 < format.size() ? format[f + 1] : '\0';
        while (pos < low.size() && (low[pos] == ' ' || low[pos] == '\'')) ++pos;
        std::size_t end = pos;
        while (end < low.size() && low[end] != stop && low[end] != ' ' && low[end] != '\'') ++end;
        const std::string_view piece = std::string_view(low).substr(pos, end - pos);
        pos = end;
        if (pos < low.size() && stop != '\0' && low[pos] == stop) ++pos;

        switch (conv) {
            case 'd':
                fields.tm_mday = piece_number(piece);
                break;
            case 'm': {
                const int m = piece_number(piece);
                if (m >= 1 && m <= 12) fields.tm_mon = m - 1;
                break;
            }
            case 'y': {
                int y = piece_number(piece);
                if (y > 1900) y -= 1900;
                // Two digits of 00-69 are this century's: a report of
                // 03-15-05 is of 2005, not 1905.
                else if (y >= 0 && y < 70 && !piece.empty() && piece[0] >= '0' && piece[0] <= '9') y += 100;
                fields.tm_year = y;
                break;
            }
            case 'M': {
                const std::string_view name = piece.substr(0, 4);
                if (!name.empty()) {
                    // A match at position 10 gives 10 / 5 = 2, the third month, as tm_mon counts
                    // from 0. A name not found leaves the month unchanged.
                    const std::size_t at = months.find(name);
                    if (at != std::string::npos) fields.tm_mon = static_cast<int>(at / 5);
                }
                break;
            }
            default:
                continue;
        }
        result = to_calendar(fields);
    }
    return result;
}

}  // namespace kv
