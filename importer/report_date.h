#pragma once
// Dates written in reports, read against a small format of conversions:
//   %d day of month, %m month number 1-12 (other values leave the month
//   unset), %y year (a value above 1900 has 1900 taken off, so 95 and 1995
//   are the same year), %M a month name.
// The text is turned to lower case first. Each conversion takes the next
// piece of the text, which ends at the character that follows the
// conversion in the format, at a space or at an apostrophe; spaces and
// apostrophes before a piece are stepped over. A month name is cut to four
// characters and searched for in `month_names` (string 142: the names at
// intervals of 5 characters); its position divided by 5 is the month.
// Time of day is midnight. After each conversion the date so far is turned
// into a calendar time (local time, no daylight saving); the result is that
// of the last conversion, 0 when there is none or it cannot be had.

#include <cstdint>
#include <string_view>

namespace kv {

inline constexpr std::string_view kReportDateFormat = "%m-%d-%y";

std::uint32_t read_date(std::string_view text, std::string_view format, std::string_view month_names);

}  // namespace kv
