#include "world/file_io.h"

#include "foundation/atomic_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kv {

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out) {
    out.clear();
    // Only a regular file is read: a FIFO or device would block or never end.
    std::FILE* f = open_regular_file(path);
    if (!f) return false;
    // The size is known up front: one buffer of that size, one read (and
    // the buffer's capacity is kept when the caller reuses it).
    struct stat st {};
    bool ok = ::fstat(::fileno(f), &st) == 0;
    if (ok) {
        out.resize(static_cast<std::size_t>(st.st_size));
        const std::size_t n = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
        out.resize(n);
        ok = !std::ferror(f);
        // A file that grew meanwhile is read to its end.
        std::uint8_t buf[4096];
        while (ok && n == static_cast<std::size_t>(st.st_size)) {
            const std::size_t more = std::fread(buf, 1, sizeof buf, f);
            out.insert(out.end(), buf, buf + more);
            if (more < sizeof buf) {
                ok = !std::ferror(f);
                break;
            }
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
