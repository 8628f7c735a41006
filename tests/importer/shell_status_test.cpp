/*
 * Checks how raw text becomes one line of the status window: it is cut to 75 characters, then
 * unprintable characters among the last four turn into '$', except the text's first character. The
 * cases are rows of a table fed to a single parameterised test, and each row's description is
 * printed when it fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "importer/tarnip.h"

namespace kv {
namespace {

struct StatusCase {
    const char* what;
    std::string in;
    std::string out;
};

class ShellStatusText : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ShellStatusText, CutsToTheWindowAndMarksTheLineEnd) {
    EXPECT_EQ(Tarnip::status_text(GetParam().in), GetParam().out) << GetParam().what;
}

const std::string k75 = std::string(70, 'a') + "bcdef";
// Five characters over the limit. The distinct letters before the digits show that the cut keeps
// the 75th character and drops the 76th.
const std::string k80 = k75 + "12345";

INSTANTIATE_TEST_SUITE_P(
    Texts, ShellStatusText,
    ::testing::Values(StatusCase{"75 printable characters are shown whole", k75, k75},
                      StatusCase{"80 characters show their first 75", k80, k75},
                      StatusCase{"a report line's end", "AL: \"Bordure gules\n\"", "AL: \"Bordure gules$\""},
                      StatusCase{"carriage return and line feed", "abcdef\r\n", "abcdef$$"},
                      StatusCase{"only the last four are looked at", "a\tbcdefg\x01", "a\tbcdefg$"},
                      StatusCase{"never the first character", "\n", "\n"},
                      StatusCase{"a short text keeps its first", "\x01\x02\x03", "\x01$$"},
                      StatusCase{"marking follows the cut", std::string(73, 'x') + "\r\n" + "tail",
                                 std::string(73, 'x') + "$$"},
                      StatusCase{"bytes above 0x7E", "name\xe9", "name$"},
                      StatusCase{"empty", "", ""}));

}  // namespace
}  // namespace kv
