#include "world/file_io.h"

#include "foundation/atomic_file.h"

#include <filesystem>
#include <system_error>

namespace kv {

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out) {
    // Only a regular file is read: a FIFO or device would block or never
    // end. Its size comes from the open's one fstat: one buffer of that
    // size (the caller's capacity is reused), one read.
    return read_regular_file(path, out);
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace kv
