// The checked formatter: formats that do not fit their arguments are
// copied, never trusted.

#include "foundation/format.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/test_support.h"

namespace kv {
namespace {

// A plain function pointer lets cases with different argument types and counts share one parameter
// type.
struct Case {
    const char* fmt;
    std::string (*run)(const char*);
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << test::plain_name(c.fmt); }

// The lambda captures nothing, so it converts to the pointer in Case; arguments must therefore be
// constants usable inside it. With no arguments after expected, the braced list is empty.
#define KV_CASE(fmt, expected, ...) \
    Case { fmt, [](const char* f) { return format_checked(f, {__VA_ARGS__}); }, expected }

class Formats : public ::testing::TestWithParam<Case> {};

TEST_P(Formats, Match) {
    EXPECT_EQ(GetParam().run(GetParam().fmt), GetParam().expected) << GetParam().fmt;
}

// With %hd, 70000 wraps to 70000 - 65536 = 4464, and -1 under %hu reads as 65535. In "%-%d" the
// unfinished "%-" is copied and the second percent sign starts a fresh conversion, giving "%-7".
// The literal "a\xff" "b" is split because b is a hex digit and would otherwise join the escape.
INSTANTIATE_TEST_SUITE_P(
    Conversions, Formats,
    ::testing::Values(
        KV_CASE("TG #%d", "TG #3001", 3001),
        KV_CASE("%d%%", "7%", 7),
        KV_CASE("100%% %s", "100% sure", "sure"),
        KV_CASE("[%5d|%-5d|%05d|%+d|% d]", "[   42|42   |00042|+42| 42]", 42, 42, 42, 42, 42),
        KV_CASE("%x %X %#x %o", "ff FF 0xff 10", 255, 255, 255, 8),
        KV_CASE("%u %x", "4294967295 ffffffff", -1, -1),
        KV_CASE("%hd %hu %lld", "4464 65535 5000000000", 70000, -1, 5000000000LL),
        KV_CASE("%c%c", "Ok", 'O', static_cast<int>('k')),
        KV_CASE("[%s|%6s|%-6s|%.2s]", "[abc|   abc|abc   |ab]", "abc", "abc", "abc", "abc"),
        KV_CASE("%.2f %e %g", "3.14 1.500000e+00 0.5", 3.14159, 1.5, 0.5),
        KV_CASE("%s", "a\xff" "b", std::string("a\xff" "b")),
        // Mismatches are literal and leave the argument for the next one.
        KV_CASE("%s", "%s", 5),
        KV_CASE("%s %d", "%s 5", 5),
        KV_CASE("%d", "%d", "text"),
        KV_CASE("%d", "%d", 1.5),
        KV_CASE("%f", "%f", 1),
        KV_CASE("%c", "%c", "x"),
        KV_CASE("%d and %d", "1 and %d", 1),
        KV_CASE("no args %d", "no args %d"),
        // Conversions that are never honoured.
        KV_CASE("%n", "%n", 5),
        KV_CASE("%n %d", "%n 5", 5),
        KV_CASE("%p %d", "%p 5", 5),
        KV_CASE("%*d", "%*d", 3, 5),
        KV_CASE("%5$d %d", "%5$d 1", 1),
        KV_CASE("%Lf", "%Lf", 1.0),
        KV_CASE("end %", "end %", 1),
        KV_CASE("end %-5", "end %-5", 1),
        KV_CASE("%-%d", "%-7", 7),
        // Leftover arguments are ignored.
        KV_CASE("plain", "plain", 1, "x", 2.0)));

TEST(FormatChecked, WidthAndPrecisionAreCapped) {
    // The width has more digits than a 64-bit integer holds, yet must still end at the cap of 200.
    EXPECT_EQ(format_checked("%99999999999999999999d", {1}).size(), 200u);
    EXPECT_EQ(format_checked("%-300s|", {"a"}).size(), 201u);
    std::string real = format_checked("%.500f", {1.0});
    EXPECT_EQ(real, "1." + std::string(200, '0'));
    // The width cap does not bound a conversion's length: sign, 309 integer digits, point and 200
    // decimals make 711 characters.
    std::string huge = format_checked("%200.200f", {-1.7976931348623157e308});
    EXPECT_EQ(huge.substr(0, 4), "-179");
    EXPECT_EQ(huge.size(), 1u + 309u + 1u + 200u);
}

// The limit covers the whole result, literal text included, and may cut inside a conversion: 12345
// at limit 3 leaves "123". The two 200-wide fields stop 50 characters into the second.
TEST(FormatChecked, OutputStaysWithinTheLimit) {
    std::string long_text(10000, 'a');
    EXPECT_EQ(format_checked("%s", {long_text}, 100).size(), 100u);
    EXPECT_EQ(format_checked("%s", {long_text}).size(), kFormatLimit);
    EXPECT_EQ(format_checked(std::string(5000, 'b'), {}).size(), kFormatLimit);
    EXPECT_EQ(format_checked("%200d%200d", {1, 2}, 250).size(), 250u);
    EXPECT_EQ(format_checked("%d", {12345}, 3), "123");
    EXPECT_EQ(format_checked("%d", {1}, 0), "");
}

// Inserted text is not scanned again, so the %d inside the string does not consume the 4.
TEST(FormatChecked, TextInArgumentsIsNotInterpreted) {
    EXPECT_EQ(format_checked("%s|%d", {"%d%s%n", 4}), "%d%s%n|4");
}

}  // namespace
}  // namespace kv
