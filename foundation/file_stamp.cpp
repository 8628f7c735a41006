/*
 * Turns one stat call into a regular file's identity, size and modification time.
 */
#include "foundation/file_stamp.h"

#include <sys/stat.h>

namespace kv {

std::optional<FileStamp> file_stamp(const std::string& path, Sys& sys) {
    struct stat st {};
    // A failed stat and a directory both give nullopt.
    if (sys.stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    FileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    // Widened before multiplying; 2 s and 5 ns give 2000000005.
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

}  // namespace kv
