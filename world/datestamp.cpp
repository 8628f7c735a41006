#include "world/datestamp.h"

#include <ctime>
#include <limits>
#include <vector>

#include "foundation/string_ids.h"

namespace kv {

namespace {

constexpr int kMonths = 12;
constexpr std::size_t kMonthStride = 5;
constexpr std::size_t kMonthWord = 4;
// Numbers longer than this are not dates; it also keeps the sums below
// far from overflowing.
constexpr std::size_t kMaxDigits = 6;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::vector<std::string> tokens_of(std::string_view text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == ' ' || c == '\'') {
            if (!cur.empty()) out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += lower(c);
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

// The leading decimal digits of a token; -1 when there are none or too
// many.
long number_of(std::string_view token) {
    long v = 0;
    std::size_t digits = 0;
    for (char c : token) {
        if (c < '0' || c > '9') break;
        if (++digits > kMaxDigits) return -1;
        v = v * 10 + (c - '0');
    }
    return digits == 0 ? -1 : v;
}

}  // namespace

std::string format_datestamp(std::int32_t stamp) {
    if (stamp == 0) return {};
    const std::time_t t = stamp;
    std::tm fields{};
    if (!localtime_r(&t, &fields)) return {};
    // "%b %d '" then the year's last two digits (the two-digit year is the
    // shown form; written out here to keep the compiler's year-2000 check
    // quiet).
    char buf[kDatestampTextSize];
    const std::size_t n = std::strftime(buf, sizeof buf, "%b %d '", &fields);
    if (n == 0 || n + 2 >= sizeof buf) return {};
    const int yy = ((fields.tm_year % 100) + 100) % 100;
    std::string out(buf, n);
    out += static_cast<char>('0' + yy / 10);
    out += static_cast<char>('0' + yy % 10);
    return out;
}

std::int32_t parse_date(std::string_view text, std::string_view month_list) {
    const std::vector<std::string> tokens = tokens_of(text);
    if (tokens.size() < 3) return 0;

    std::string months(month_list);
    for (char& c : months) c = lower(c);
    const std::string word = tokens[0].substr(0, kMonthWord);
    const std::size_t at = months.find(word);
    if (at == std::string::npos) return 0;
    const int month = static_cast<int>(at / kMonthStride);
    if (month >= kMonths) return 0;

    const long day = number_of(tokens[1]);
    long year = number_of(tokens[2]);
    if (day < 1 || day > 31 || year < 0) return 0;
    if (year > 1900) year -= 1900;
    else if (year < 70) year += 100;

    std::tm fields{};
    fields.tm_mday = static_cast<int>(day);
    fields.tm_mon = month;
    fields.tm_year = static_cast<int>(year);
    fields.tm_isdst = -1;
    const std::time_t r = std::mktime(&fields);
    // A day past the end of its month comes back normalised into the next.
    if (r == static_cast<std::time_t>(-1) || fields.tm_mon != month || fields.tm_mday != day) return 0;
    if (r <= 0 || r > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::int32_t>(r);
}

std::int32_t datestamp_of(std::int64_t calendar_time) {
    if (calendar_time <= 0) return 1;
    if (calendar_time > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(calendar_time);
}

std::int32_t parse_date(std::string_view text, const StringTable& strings) {
    return parse_date(text, strings.get_string(sid::kMonthList));
}

}  // namespace kv
