#include "ui/program_core.h"

namespace kv {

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
