#pragma once
// Helpers that tests of every folder share: scratch directories, a guard
// that changes the current directory, whole-file reads and writes.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv::test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, named after
// `prefix`, removed with everything in it at the end (even when a test
// took the write permission away).
class ScratchDir {
public:
    explicit ScratchDir(std::string_view prefix = "kv_test") {
        std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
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

inline void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The record of a live object in the object trees; the test stops when
// there is none.
template <class R, class Trees>
R& found(Trees& trees, int id) {
    R* r = trees.template find<R>(static_cast<std::int16_t>(id));
    if (!r) throw std::runtime_error("object " + std::to_string(id) + " not found");
    return *r;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream whole;
    whole << in.rdbuf();
    return whole.str();
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
    const std::string s = read_file(path);
    return {s.begin(), s.end()};
}

// A scratch directory that is the current directory while it lives: the
// data directory of a test. `write` puts a file into it, making the
// directories its name holds.
class ScratchCwd {
public:
    explicit ScratchCwd(std::string_view prefix = "kv_test") : dir_(prefix), cwd_(dir_.path()) {}
    const fs::path& path() const { return dir_.path(); }
    std::string file(std::string_view name) const { return dir_.file(name); }
    void write(const std::string& name, std::string_view content) const {
        const fs::path p = dir_.path() / name;
        fs::create_directories(p.parent_path());
        write_file(p.string(), content);
    }

private:
    ScratchDir dir_;
    CurrentDir cwd_;
};

}  // namespace kv::test
