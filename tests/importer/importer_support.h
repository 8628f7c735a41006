#pragma once
// Shared helpers of the importer tests: scratch directories, a reporter
// that throws on fatal errors, a screen that records, and the built
// template database.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"
#include "foundation/string_ids.h"
#include "foundation/strings.h"
#include "importer/report_reader.h"
#include "importer/template_db.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/test_support.h"

namespace kv::test {

class RecordingUi final : public ImportUi {
public:
    void status_line(std::string_view text) override { status.emplace_back(text); }
    void log_parse(std::string_view text) override { parse_log.emplace_back(text); }
    std::vector<std::string> status;
    std::vector<std::string> parse_log;
};

inline std::string built_template_path() { return std::string(KV_RUNTIME_DATA_DIR) + "/template.db"; }

// The month list of the shipped string file.
inline std::string shipped_month_names() {
    StringTable strings;
    RecordingReporter rep;
    if (strings.lis_init(std::string(KV_DATA_DIR) + "/dbstring", rep) != 0) return "";
    return strings.get_string(sid::kMonthList);
}

// The template database built from data/phrases.txt, loaded once per test.
class BuiltTemplate : public ::testing::Test {
protected:
    void SetUp() override { db.load_templates(built_template_path()); }
    RecordingReporter rep;
    TemplateDb db{rep};
};

}  // namespace kv::test
