#include "world/file_io.h"

#include "foundation/atomic_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kv {

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out) {
    out.clear();
    // Only a regular file is read: a FIFO or device would block or never end.
    std::FILE* f = open_regular_file(path);
    if (!f) return false;
    std::uint8_t buf[65536];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        out.insert(out.end(), buf, buf + n);
        if (n < sizeof buf) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    return ok;
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace kv
