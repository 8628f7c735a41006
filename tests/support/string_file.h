#pragma once
// String files for tests: every number 1-600 with a text that names it,
// some numbers given texts of their own.

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/strings.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/test_support.h"

namespace kv::test {

// The text of a string file: number n gets texts[n] when given, else
// `prefix` followed by n ("s12"). Texts must not hold double quotes or
// backslashes.
inline std::string make_string_file(const std::map<int, std::string>& texts, std::string_view prefix = "s") {
    std::string out;
    for (int n = 1; n <= StringTable::kEntries; ++n) {
        auto it = texts.find(n);
        out += std::to_string(n);
        out += " \"";
        if (it != texts.end()) {
            out += it->second;
        } else {
            out += prefix;
            out += std::to_string(n);
        }
        out += "\"\n";
    }
    return out;
}

// Writes such a file as `path` and loads it into `table`; throws when the
// table does not load.
inline void load_string_file(StringTable& table, const std::string& path, const std::map<int, std::string>& texts,
                             std::string_view prefix = "s") {
    write_file(path, make_string_file(texts, prefix));
    RecordingReporter rep;
    if (table.lis_init(path, rep) != 0) throw std::runtime_error("string file " + path);
}

}  // namespace kv::test
