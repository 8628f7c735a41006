#pragma once
// Shared helpers of the foundation tests: a string table with known texts,
// on top of the helpers all test folders share.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "foundation/string_ids.h"
#include "foundation/strings.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/test_support.h"

namespace kv::test {

// A test parameter's text as a plain name for test listings: letters,
// digits and underscores only.
inline std::string plain_name(std::string_view text) {
    std::string out;
    for (char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += plain ? c : '_';
    }
    return out;
}

// The texts of the known strings; every other number n reads "S<n>".
inline std::string known_text(int n) {
    switch (n) {
        case sid::kFatalLabel: return "ERR: ";
        case sid::kLogFileName: return "kv.log";
        case sid::kItemListOrderFormat: return "Item list: %d out of order";
        default: return "S" + std::to_string(n);
    }
}

// A string table of all 600 numbers, loaded from a file in `dir`.
inline void load_known_strings(StringTable& table, const fs::path& dir) {
    std::string text;
    for (int n = 1; n <= StringTable::kEntries; ++n)
        text += std::to_string(n) + " \"" + known_text(n) + "\"\n";
    std::string path = (dir / "dbstring").string();
    write_file(path, text);
    RecordingReporter rep;
    ASSERT_EQ(table.lis_init(path, rep), 0);
}

}  // namespace kv::test
