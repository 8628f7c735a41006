/*
 * Pins the conversion between date text and 32-bit time stamps in both directions, in local time.
 * Expected stamps come from mktime, so they follow the time zone of the machine. Zero stands for
 * no date: parsing gives it on failure, formatting shows it as empty text, and the narrowing from
 * 64 bits avoids producing it.
 */
#include "world/datestamp.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>


namespace kv {
namespace {

// The month list as the string file has it.
constexpr const char* kMonths = "janu febr marc apri may  june july augu sept octo nove dece";

// The month counts from zero, so (1995, 0, 5) is January 5. With tm_isdst at -1, mktime decides
// whether summer time applies on that day; a fixed 0 would shift summer dates by an hour in zones
// that have it.
std::int32_t midnight(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month;
    t.tm_mday = day;
    t.tm_isdst = -1;
    return static_cast<std::int32_t>(std::mktime(&t));
}

TEST(ParseDate, ReadsMonthDayAndYear) {
    const std::int32_t jan5 = midnight(1995, 0, 5);
    struct Case {
        const char* text;
        std::int32_t want;
    };
    // Two-digit years from 70 belong to the 1900s and lower ones to the 2000s: 70 gives 1970, 69
    // gives 2069.
    const Case cases[] = {
        {"jan 5 '95", jan5},
        {"Jan 5 1995", jan5},
        {"JANUARY 05 95", jan5},
        {"may 31 '03", midnight(2003, 4, 31)},
        {"dec 1 69", 0},  // 2069: past what 32 bits hold
        {"Dec 31 '37", midnight(2037, 11, 31)},
        {"mar 7 '00", midnight(2000, 2, 7)},
        {"sep 9 70", midnight(1970, 8, 9)},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_date(c.text, kMonths), c.want) << c.text;
}

TEST(ParseDate, WhatIsNotADateGivesZero) {
    for (const char* text : {"5 jan 95", "", "jan", "jan 5", "'' 5 95", "xyz 5 95", "jan 0 95", "jan 32 95",
                             "feb 30 95", "jan 5 2039", "jan 5 1800", "jan 99999999999999999999 95",
                             "jan 5 99999999999999999999", "jan x 95"}) {
        EXPECT_EQ(parse_date(text, kMonths), 0) << text;
    }
    // A month list longer than twelve names: the thirteenth is no month.
    EXPECT_EQ(parse_date("undi 5 95", "janu febr marc apri may  june july augu sept octo nove dece undi"), 0);
}

TEST(FormatDatestamp, ShowsMonthDayAndYear) {
    EXPECT_EQ(format_datestamp(0), "");
    EXPECT_EQ(format_datestamp(midnight(1995, 2, 7)), "Mar 07 '95");
    EXPECT_EQ(format_datestamp(midnight(2003, 11, 25) + 3600 * 13), "Dec 25 '03");
    EXPECT_EQ(parse_date(format_datestamp(midnight(2011, 5, 9)), kMonths), midnight(2011, 5, 9));
    // Every stamp fits the fixed text size.
    for (std::int32_t s : {1, -1, 0x7fffffff, -0x7fffffff - 1}) {
        EXPECT_LT(format_datestamp(s).size(), kDatestampTextSize) << s;
    }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A bare cast would turn 0x1'0000'0005 into 5, a moment in 1970; the result is held at 0x7fffffff
// instead. Zero and negative times become 1 because 0 means no date.
TEST(DatestampOf, SaturatesInsteadOfWrapping) {
    EXPECT_EQ(datestamp_of(864000000), 864000000);
    EXPECT_EQ(datestamp_of(0x80000000LL), 0x7fffffff);
    EXPECT_EQ(datestamp_of(0x1'0000'0005LL), 0x7fffffff);
    EXPECT_EQ(datestamp_of(0), 1);
    EXPECT_EQ(datestamp_of(-5), 1);
}

}  // namespace
}  // namespace kv
