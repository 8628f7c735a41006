#pragma once
// Datestamps: seconds since 1 January 1970 in 32 bits, 0 meaning never.
// They are shown as "Mar 07 '95" and typed as a month word, a day and a
// year; both directions use local time.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/strings.h"

namespace kv {

// The longest text format_datestamp gives, terminator included.
inline constexpr std::size_t kDatestampTextSize = 15;

// "%b %d '%y" of the stamp in local time; "" for 0, for a stamp the
// calendar cannot convert, and for a text that would not fit in 14
// characters.
std::string format_datestamp(std::int32_t stamp);

// The stamp of midnight at the start of the day the text names: a month
// word (its first four letters found in `month_list`, one name every five
// characters), the day and the year, separated by blanks or apostrophes,
// in any case. Years above 1900 are full years, 70-99 mean 1970-1999 and
// 0-69 mean 2000-2069. Anything that is not such a date (no month word, a
// day outside the month, a year the 32-bit stamp cannot hold, an
// overflowing number) gives 0.
std::int32_t parse_date(std::string_view text, std::string_view month_list);

// A calendar time as a datestamp: times past what 32 bits hold stay at the
// last one they hold, and times before 1970 (or 0) give 1, so a stamp
// never wraps and never reads as "never".
std::int32_t datestamp_of(std::int64_t calendar_time);

// The same with the month list of the string file.
std::int32_t parse_date(std::string_view text, const StringTable& strings);

}  // namespace kv
