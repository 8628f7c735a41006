#include "ui/program_core.h"

#include <sys/stat.h>

namespace kv {

std::optional<FileStamp> file_stamp(const std::string& path, Sys& sys) {
    struct stat st {};
    if (sys.stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    FileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

std::uint8_t ProgramCore::load_strings(const std::string& path) {
    if (!startup_cache) return strings.lis_init(path, messages, sys);
    StartupCache& cache = *startup_cache;
    // The stamp is taken before the file is read: a file changed while it
    // is read gets a stamp of its own, so the load kept is never taken for
    // a file it did not come from.
    const std::optional<FileStamp> stamp = file_stamp(path, sys);
    if (stamp && cache.strings_stamp == stamp && cache.strings.loaded()) return strings.adopt(cache.strings);
    const std::uint8_t result = strings.lis_init(path, messages, sys);
    cache.strings_stamp.reset();
    cache.strings.free_strings();
    if (result == 0 && stamp) {
        cache.strings.adopt(strings);
        cache.strings_stamp = stamp;
    }
    return result;
}

}  // namespace kv
