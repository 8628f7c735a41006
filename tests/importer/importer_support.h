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

namespace kv::test {

namespace fs = std::filesystem;

class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (fs::temp_directory_path() / "kv_importer_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(std::string_view name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ThrowingReporter final : public Reporter {
public:
    void warning(std::string_view msg) override { warnings.emplace_back(msg); }
    [[noreturn]] void fatal_error(std::string_view msg) override { throw FatalError(std::string(msg)); }
    std::vector<std::string> warnings;
};

// The message of the fatal error that `f` raises, or "" when it raises none.
template <class F>
std::string fatal_message(F&& f) {
    try {
        f();
    } catch (const FatalError& e) {
        return e.what();
    }
    return "";
}

class RecordingUi final : public ImportUi {
public:
    void status_line(std::string_view text) override { status.emplace_back(text); }
    void log_parse(std::string_view text) override { parse_log.emplace_back(text); }
    std::vector<std::string> status;
    std::vector<std::string> parse_log;
};

inline void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string built_template_path() { return std::string(KV_RUNTIME_DATA_DIR) + "/template.db"; }

// The month list of the shipped string file.
inline std::string shipped_month_names() {
    StringTable strings;
    ThrowingReporter rep;
    if (strings.lis_init(std::string(KV_DATA_DIR) + "/dbstring", rep) != 0) return "";
    return strings.get_string(sid::kMonthList);
}

// The template database built from data/phrases.txt, loaded once per test.
class BuiltTemplate : public ::testing::Test {
protected:
    void SetUp() override { db.load_templates(built_template_path()); }
    ThrowingReporter rep;
    TemplateDb db{rep};
};

}  // namespace kv::test
