#pragma once
// What the fuzz targets share: a check that stops the run when a property
// of the code under test does not hold, a reporter that keeps quiet and
// turns a fatal error into kv::ProgramExit, and scratch files and
// directories of the fuzzing process.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/reporter.h"

// Stops the run when a property of the code under test does not hold.
#define KV_FUZZ_CHECK(cond)                                                               \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            __builtin_trap();                                                             \
        }                                                                                 \
    } while (0)

namespace kv::fuzz {

// Warnings are dropped; a fatal error ends the input with ProgramExit(1),
// which the target catches where the loader may raise it.
class QuietReporter : public Reporter {
public:
    void warning(std::string_view) override {}
    [[noreturn]] void fatal_error(std::string_view) override { throw ProgramExit(1); }
};

// A file name of this process under the temporary directory:
// "<tmp>/kv_fuzz_<stem>_<pid><ext>".
inline std::string scratch_file(std::string_view stem, std::string_view ext) {
    return (std::filesystem::temp_directory_path() /
            ("kv_fuzz_" + std::string(stem) + "_" + std::to_string(::getpid()) + std::string(ext)))
        .string();
}

// Writes the bytes as the whole file; false when it cannot be created.
inline bool write_file(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    if (size) std::fwrite(data, 1, size, f);
    return std::fclose(f) == 0;
}

inline std::vector<std::uint8_t> read_file(const std::string& path) {
    std::vector<std::uint8_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    std::uint8_t buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// A scratch data directory of this process with the given subdirectories,
// removed at its end. A target keeps one for the process's lifetime (a
// function-local static), since the fuzzing engine calls it many times.
class ScratchDir {
public:
    ScratchDir(std::string_view stem, std::initializer_list<const char*> subdirs)
        : dir_(scratch_file(stem, "")) {
        std::filesystem::create_directories(dir_);
        for (const char* sub : subdirs) std::filesystem::create_directories(dir_ / sub);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// Makes a directory the current one for one input: the engine reads and
// writes its corpus by relative names between the calls.
class CurrentDir {
public:
    explicit CurrentDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CurrentDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::filesystem::path old_;
};

// The bytes of one input, taken one at a time; 0 once they are used up.
class InputBytes {
public:
    InputBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    int next() { return at_ < size_ ? data_[at_++] : 0; }
    // A short run of printable text (0 to 7 characters), as names and
    // numbers typed into a form are.
    std::string text() {
        std::string t;
        const int n = next() % 8;
        for (int k = 0; k < n; ++k) t += static_cast<char>(0x20 + next() % 0x5F);
        return t;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The files of a data directory held in memory, and a working copy of them
// that a target runs a whole program in. The copy lies in a scratch
// directory of its own, on the memory file system /dev/shm when the
// machine has one (so the program's writes and syncs never reach a disk).
// restore() puts the copy back as it was before an input: every file the
// input made goes, every file of the snapshot is written again. That is a
// few small writes per input instead of a directory copied afresh.
class DataDirCopy {
public:
    // `extra` files (a path to copy, its name in the copy) join the
    // snapshot.
    DataDirCopy(std::string_view stem, const std::filesystem::path& from,
                std::initializer_list<std::pair<std::filesystem::path, std::filesystem::path>> extra = {})
        : dir_(base_dir() / ("kv_fuzz_" + std::string(stem) + "_" + std::to_string(::getpid()))) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_);
        for (const auto& e : fs::recursive_directory_iterator(from)) {
            const fs::path rel = fs::relative(e.path(), from);
            if (e.is_directory()) dirs_.push_back(rel);
            else if (e.is_regular_file()) files_.push_back({rel, read_bytes(e.path())});
        }
        for (const auto& [path, name] : extra) files_.push_back({name, read_bytes(path)});
        restore();
    }
    ~DataDirCopy() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    DataDirCopy(const DataDirCopy&) = delete;
    DataDirCopy& operator=(const DataDirCopy&) = delete;

    const std::filesystem::path& path() const { return dir_; }

    void restore() {
        namespace fs = std::filesystem;
        std::error_code ec;
        // Whatever is not part of the snapshot goes.
        std::vector<fs::path> extra;
        for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const fs::path rel = fs::relative(it->path(), dir_, ec);
            const bool dir = it->is_directory(ec);
            if (!(dir ? known_dir(rel) : known_file(rel))) {
                extra.push_back(it->path());
                if (dir) it.disable_recursion_pending();
            }
        }
        for (const fs::path& p : extra) fs::remove_all(p, ec);
        for (const fs::path& d : dirs_) fs::create_directories(dir_ / d, ec);
        for (const File& f : files_) {
            const fs::path p = dir_ / f.rel;
            if (fs::is_directory(p, ec)) fs::remove_all(p, ec);
            write_file(p.string(), f.bytes.data(), f.bytes.size());
        }
    }

private:
    struct File {
        std::filesystem::path rel;
        std::string bytes;
    };
    static std::filesystem::path base_dir() {
        std::error_code ec;
        if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
        return std::filesystem::temp_directory_path();
    }
    static std::string read_bytes(const std::filesystem::path& p) {
        const std::vector<std::uint8_t> b = read_file(p.string());
        return std::string(b.begin(), b.end());
    }
    bool known_file(const std::filesystem::path& rel) const {
        for (const File& f : files_)
            if (f.rel == rel) return true;
        return false;
    }
    bool known_dir(const std::filesystem::path& rel) const {
        for (const auto& d : dirs_)
            if (d == rel) return true;
        return false;
    }

    std::filesystem::path dir_;
    std::vector<std::filesystem::path> dirs_;
    std::vector<File> files_;
};

}  // namespace kv::fuzz
