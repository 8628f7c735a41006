#pragma once
// Writing files so that a failure never leaves a half-written file in
// place of a good one: every file goes to a temporary beside its target,
// is flushed to disk, and only then renamed over the target.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// Collects the files of one save (a database is several files) and writes
// them all or none.
class AtomicSave {
public:
    // Adds a file to the save; adding the same path again replaces its
    // bytes.
    void add(std::string path, std::vector<std::uint8_t> bytes);
    // Writes every file completely to path + ".new" (flushed and synced),
    // and only when all of them are written renames each over its target.
    // On a failure the temporaries are removed, every old file is left as
    // it was, the failing path goes to *failed_path (when given) and the
    // result is false. The collected files stay, so a commit can be tried
    // again.
    bool commit(std::string* failed_path = nullptr);
    void clear() { files_.clear(); }
    std::size_t size() const { return files_.size(); }

private:
    struct File {
        std::string path;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<File> files_;
};

// One file through path + ".new".
bool write_file_atomic(const std::string& path, const void* data, std::size_t len);

// One file through a temporary of a given name (in the same directory as
// the target): written, flushed, synced, then renamed over the target. On
// failure the temporary is removed and the target left as it was.
bool write_file_via(const std::string& temp_path, const std::string& path, const void* data,
                    std::size_t len);

}  // namespace kv
