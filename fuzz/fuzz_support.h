#pragma once
// What the fuzz targets share: a check that stops the run when a property
// of the code under test does not hold, a reporter that keeps quiet and
// turns a fatal error into kv::ProgramExit, and scratch files and
// directories of the fuzzing process.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/memory_sys.h"
#include "foundation/reporter.h"
#include "world/records.h"
#include "world/trees.h"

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

// Keeps the memory a run frees in the process for the next run. By
// default the allocator hands large blocks (a loaded world's tree chunks,
// a copy of the screen) back to the system when they are freed, so every
// input of a target that runs a whole program pays again for the page
// faults of memory it had a moment before. For LLVMFuzzerInitialize.
inline void keep_freed_memory() {
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the allocator takes
}

// Puts engine flags in front of the command line's own, for
// LLVMFuzzerInitialize: the engine reads its flags after that call and in
// order, so a flag given on the command line still wins. The new argument
// list lives as long as the process.
inline void default_flags(int* argc, char*** argv, std::initializer_list<const char*> flags) {
    static std::vector<char*> args;
    args.assign(*argv, *argv + (*argc > 0 ? 1 : 0));
    for (const char* f : flags) args.push_back(const_cast<char*>(f));
    if (*argc > 1) args.insert(args.end(), *argv + 1, *argv + *argc);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size() - 1);
    *argv = args.data();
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
// on the disk that a test runs a whole program in (the fuzz targets run
// theirs on a MemoryDataDir, below, instead). The copy lies in a scratch
// directory of its own, on the memory file system /dev/shm when the
// machine has one (so the program's writes and syncs never reach a disk).
// restore() puts the copy back as it was before an input: every file and
// directory the input made goes, and every file of the snapshot that is
// not exactly as it was is written again. An input that only looks
// changes nothing, so restoring costs a read of each file.
class DataDirCopy {
public:
    // `extra` files (a path to copy, its name in the copy) join the
    // snapshot.
    DataDirCopy(std::string_view stem, const std::filesystem::path& from,
                std::initializer_list<std::pair<std::filesystem::path, std::string>> extra = {})
        : dir_((base_dir() / ("kv_fuzz_" + std::string(stem) + "_" + std::to_string(::getpid()))).string()) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_);
        dirs_.push_back("");
        for (const auto& e : fs::recursive_directory_iterator(from)) {
            const std::string rel = fs::relative(e.path(), from).generic_string();
            if (e.is_directory()) dirs_.push_back(rel);
            else if (e.is_regular_file()) files_.push_back({rel, read_bytes(e.path())});
        }
        for (const auto& [path, name] : extra) files_.push_back({name, read_bytes(path)});
        for (const std::string& d : dirs_) fs::create_directories(dir_ + "/" + d, ec);
        for (const File& f : files_) write_file(dir_ + "/" + f.rel, f.bytes.data(), f.bytes.size());
    }
    ~DataDirCopy() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    DataDirCopy(const DataDirCopy&) = delete;
    DataDirCopy& operator=(const DataDirCopy&) = delete;

    const std::string& path() const { return dir_; }

    // The snapshot's bytes of a file (nullptr when it has none), and a new
    // content for it, which the next restore() writes.
    std::string* snapshot_file(const std::string& rel) {
        for (File& f : files_)
            if (f.rel == rel) return &f.bytes;
        return nullptr;
    }

    void restore() {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (const std::string& d : dirs_) {
            const std::string at = d.empty() ? dir_ : dir_ + "/" + d;
            if (fs::exists(fs::symlink_status(at, ec)) && !fs::is_directory(fs::symlink_status(at, ec)))
                fs::remove(at, ec);  // a file where the snapshot has a directory
            fs::create_directories(at, ec);
            std::vector<fs::path> extra;
            for (auto it = fs::directory_iterator(at, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
                const std::string name = it->path().filename().string();
                const std::string rel = d.empty() ? name : d + "/" + name;
                const bool dir = it->is_directory(ec);
                if (!(dir ? known_dir(rel) : known_file(rel))) extra.push_back(it->path());
            }
            for (const fs::path& p : extra) fs::remove_all(p, ec);
        }
        for (const File& f : files_) {
            const std::string p = dir_ + "/" + f.rel;
            if (same_bytes(p, f.bytes)) continue;
            fs::remove_all(p, ec);
            write_file(p, f.bytes.data(), f.bytes.size());
        }
    }

private:
    struct File {
        std::string rel;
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
    // Whether the file at `path` is a regular file holding exactly `bytes`.
    bool same_bytes(const std::string& path, const std::string& bytes) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return false;
        buf_.resize(bytes.size() + 1);
        const std::size_t n = std::fread(buf_.data(), 1, buf_.size(), f);
        std::fclose(f);
        return n == bytes.size() && std::memcmp(buf_.data(), bytes.data(), n) == 0;
    }
    bool known_file(const std::string& rel) const {
        for (const File& f : files_)
            if (f.rel == rel) return true;
        return false;
    }
    bool known_dir(const std::string& rel) const {
        for (const std::string& d : dirs_)
            if (d == rel) return true;
        return false;
    }

    std::string dir_;
    std::vector<std::string> dirs_;  // "" is the directory itself
    std::vector<File> files_;
    std::vector<char> buf_;
};

// The entries of a tree file (each a 16-bit ID and a record of
// `record_size` bytes, after `prefix` bytes, ended by ID 0) put in the
// order that loads as a balanced tree: sorted by ID, the middle entry of
// every range before its two halves. The loader inserts entries one by one
// into an unbalanced search tree, so a file in ascending order (as a
// database built in order is saved) loads as a list, in time that grows
// with the square of its size; the same entries in this order load in
// n log n. Anything after the end marker is kept. A file that does not
// parse is left as it is.
inline void balance_tree_file(std::string& bytes, std::size_t record_size, std::size_t prefix) {
    struct Entry {
        std::int16_t id;
        std::size_t at;
    };
    std::vector<Entry> entries;
    std::size_t pos = prefix;
    for (;;) {
        if (pos + 2 > bytes.size()) return;
        std::int16_t id = 0;
        std::memcpy(&id, bytes.data() + pos, 2);
        if (id == 0) break;
        if (pos + 2 + record_size > bytes.size()) return;
        entries.push_back({id, pos});
        pos += 2 + record_size;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    std::string out = bytes.substr(0, prefix);
    struct Range {
        std::ptrdiff_t lo, hi;
    };
    std::vector<Range> stack{{0, static_cast<std::ptrdiff_t>(entries.size()) - 1}};
    while (!stack.empty()) {
        const Range r = stack.back();
        stack.pop_back();
        if (r.lo > r.hi) continue;
        const std::ptrdiff_t mid = r.lo + (r.hi - r.lo) / 2;
        out.append(bytes, entries[static_cast<std::size_t>(mid)].at, 2 + record_size);
        stack.push_back({mid + 1, r.hi});
        stack.push_back({r.lo, mid - 1});
    }
    out.append(bytes, pos, std::string::npos);
    bytes = std::move(out);
}

// The tree files of database `db` balanced (the character file after the
// heraldry table, whose length the map header gives), in the runtime data
// directory held in memory.
inline void balance_world_trees(MemorySys& files, const std::string& db) {
    const std::optional<std::string> map = files.file(db + ".map");
    constexpr std::size_t at = offsetof(MapHeader, positions);
    if (!map || map->size() < at + 2) return;
    std::int16_t positions = 0;
    std::memcpy(&positions, map->data() + at, 2);
    if (positions < 0) return;
    for (int k = 0; k < kObjectKinds; ++k) {
        const std::string name = db + std::string(kTreeExtension[k]);
        std::optional<std::string> tree = files.file(name);
        if (!tree) continue;
        const std::size_t prefix =
            k == static_cast<int>(ObjectKind::Character) ? static_cast<std::size_t>(positions) * sizeof(HeraldryEntry) : 0;
        balance_tree_file(*tree, static_cast<std::size_t>(kRecordSize[k]), prefix);
        files.put_file(name, *tree);
    }
}

// The runtime data directory of a target that runs a whole program, held
// in memory: read from the disk once, with the demo world's tree files
// balanced, and handed to each input as a fresh copy. The program runs on
// the copy through its file layer, so no input reads or writes the disk,
// and putting the files back costs no copy of their bytes (they are shared
// until written). The program's current directory is an empty scratch
// directory meanwhile, which must stay empty: a file the program made
// there would be one that went past its file layer.
class MemoryDataDir {
public:
    MemoryDataDir(std::string_view stem, const std::filesystem::path& from, const std::string& db)
        : scratch_(stem, {}) {
        pristine_.load_directory(from);
        balance_world_trees(pristine_, db);
    }

    // The files as they were read, for one input.
    MemorySys& fresh() {
        work_.assign(pristine_);
        return work_;
    }
    const std::filesystem::path& scratch() const { return scratch_.path(); }
    // Whether the scratch directory is still empty.
    bool untouched() const {
        std::error_code ec;
        return std::filesystem::is_empty(scratch_.path(), ec) && !ec;
    }

private:
    ScratchDir scratch_;
    MemorySys pristine_;
    MemorySys work_;
};

}  // namespace kv::fuzz
