#pragma once
// Shared helpers of the foundation tests: a string table with known texts,
// on top of the helpers all test folders share.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "foundation/string_ids.h"
#include "foundation/strings.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/string_file.h"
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
inline const std::map<int, std::string>& known_texts() {
    static const std::map<int, std::string> texts = {
        {sid::kFatalLabel, "ERR: "},
        {sid::kLogFileName, "kv.log"},
        {sid::kItemListOrderFormat, "Item list: %d out of order"},
    };
    return texts;
}

// A string table of all 600 numbers, loaded from a file in `dir`.
inline void load_known_strings(StringTable& table, const fs::path& dir) {
    load_string_file(table, (dir / "dbstring").string(), known_texts(), "S");
}

}  // namespace kv::test
