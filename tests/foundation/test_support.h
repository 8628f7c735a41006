#pragma once
// Shared helpers of the foundation tests: a scratch directory per test, a
// reporter that records, and a string table with known texts.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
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

namespace kv::test {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (fs::temp_directory_path() / "kv_foundation_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Makes a directory the current one for the guard's lifetime.
class CurrentDir {
public:
    explicit CurrentDir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~CurrentDir() {
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    fs::path old_;
};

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

struct FatalError {
    std::string message;
};

// Records warnings; a fatal error throws FatalError.
class RecordingReporter : public Reporter {
public:
    void warning(std::string_view msg) override { warnings.emplace_back(msg); }
    [[noreturn]] void fatal_error(std::string_view msg) override {
        fatals.emplace_back(msg);
        throw FatalError{std::string(msg)};
    }
    std::vector<std::string> warnings;
    std::vector<std::string> fatals;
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

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::string s = read_file(path);
    return {s.begin(), s.end()};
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
