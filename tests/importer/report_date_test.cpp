// Dates read from report text against a format, with the shipped month
// list.

#include <ctime>

#include "importer/report_date.h"
#include "importer_support.h"

namespace kv::test {
namespace {

std::uint32_t local_midnight(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_isdst = 0;
    return static_cast<std::uint32_t>(std::mktime(&t));
}

TEST(ReportDate, ReadsFormatsAgainstTheText) {
    const std::string months = shipped_month_names();
    ASSERT_FALSE(months.empty());
    struct Case {
        const char* text;
        const char* format;
        std::uint32_t want;
    } cases[] = {
        {"03-15-95", "%m-%d-%y", local_midnight(1995, 3, 15)},
        {"3-15-1995", "%m-%d-%y", local_midnight(1995, 3, 15)},
        {"03-15-05", "%m-%d-%y", local_midnight(2005, 3, 15)},
        {"12-31-69", "%m-%d-%y", local_midnight(2069, 12, 31)},
        {"01-01-70", "%m-%d-%y", local_midnight(1970, 1, 1)},
        {"12-01-96", "%m-%d-%y", local_midnight(1996, 12, 1)},
        {"Jan 5 '95", "%M %d %y", local_midnight(1995, 1, 5)},
        {"jan 5 1995", "%M %d %y", local_midnight(1995, 1, 5)},
        {"MARCH 9 97", "%M %d %y", local_midnight(1997, 3, 9)},
        {"may 30 99", "%M %d %y", local_midnight(1999, 5, 30)},
        {"Sept 2 1999", "%M %d %y", local_midnight(1999, 9, 2)},
        {"dec 31 98", "%M %d %y", local_midnight(1998, 12, 31)},
        // A month out of range stays unset (January).
        {"13-15-95", "%m-%d-%y", local_midnight(1995, 1, 15)},
        // An unknown month name stays unset too.
        {"xyz 5 95", "%M %d %y", local_midnight(1995, 1, 5)},
        // Nothing that gives a time.
        {"", "%m-%d-%y", 0},
        {"soon", "%m-%d-%y", 0},
        {"03-15-95", "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(read_date(c.text, c.format, months), c.want) << c.text;
}

TEST(ReportDate, ResultIsThatOfTheLastConversion) {
    // Only the day: the year stays 1900, before any calendar time.
    EXPECT_EQ(read_date("15", "%d", ""), 0u);
    // Day and year without the month.
    EXPECT_EQ(read_date("15 95", "%d %y", ""), local_midnight(1995, 1, 15));
}

}  // namespace
}  // namespace kv::test
