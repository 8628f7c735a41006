#include "foundation/atomic_file.h"

#include <algorithm>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace kv {
namespace {

// Writes the whole buffer to a new file and forces it to disk.
bool write_synced(const std::string& path, const void* data, std::size_t len) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = len == 0 || std::fwrite(data, 1, len, f) == len;
    ok = std::fflush(f) == 0 && ok;
    ok = ::fdatasync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Makes the renames themselves durable; a failure here changes nothing
// that a reader could see, so it is not reported.
void sync_directory(const std::string& path) {
    int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

void AtomicSave::add(std::string path, std::vector<std::uint8_t> bytes) {
    for (File& f : files_) {
        if (f.path == path) {
            f.bytes = std::move(bytes);
            return;
        }
    }
    files_.push_back(File{std::move(path), std::move(bytes)});
}

bool AtomicSave::commit(std::string* failed_path) {
    std::size_t written = 0;
    auto fail = [&](const std::string& path) {
        for (std::size_t i = 0; i < written; ++i) std::remove((files_[i].path + ".new").c_str());
        if (failed_path) *failed_path = path;
        return false;
    };

    for (const File& f : files_) {
        // A directory in the target's place would make its rename fail
        // after other files were already replaced; refuse before writing.
        if (f.path.empty() || is_directory(f.path)) return fail(f.path);
        std::string temp = f.path + ".new";
        if (!write_synced(temp, f.bytes.data(), f.bytes.size())) {
            if (!is_directory(temp)) std::remove(temp.c_str());
            return fail(f.path);
        }
        ++written;
    }

    for (std::size_t i = 0; i < files_.size(); ++i) {
        const File& f = files_[i];
        if (std::rename((f.path + ".new").c_str(), f.path.c_str()) != 0) {
            // Only the files not yet renamed still have temporaries.
            for (std::size_t j = i; j < files_.size(); ++j)
                std::remove((files_[j].path + ".new").c_str());
            if (failed_path) *failed_path = f.path;
            return false;
        }
    }
    // The renames are made durable with one sync of each directory
    // involved, after all of them (a database lies in one directory).
    std::vector<std::string> synced;
    for (const File& f : files_) {
        const std::string dir = std::filesystem::path(f.path).parent_path().string();
        if (std::find(synced.begin(), synced.end(), dir) != synced.end()) continue;
        synced.push_back(dir);
        sync_directory(f.path);
    }
    return true;
}

bool write_file_atomic(const std::string& path, const void* data, std::size_t len) {
    return write_file_via(path + ".new", path, data, len);
}

bool write_file_via(const std::string& temp_path, const std::string& path, const void* data,
                    std::size_t len) {
    if (path.empty() || temp_path.empty() || is_directory(path)) return false;
    if (!write_synced(temp_path, data, len)) {
        if (!is_directory(temp_path)) std::remove(temp_path.c_str());
        return false;
    }
    if (std::rename(temp_path.c_str(), path.c_str()) != 0) {
        std::remove(temp_path.c_str());
        return false;
    }
    sync_directory(path);
    return true;
}

}  // namespace kv
