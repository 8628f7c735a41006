#include "world/file_io.h"

#include "foundation/atomic_file.h"

namespace kv {

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out, Sys& sys) {
    // Only a regular file is read: a FIFO or device would block or never
    // end. Its size comes from the open's one fstat: one buffer of that
    // size (the caller's capacity is reused), one read.
    return read_regular_file(path, out, nullptr, sys);
}

bool file_exists(const std::string& path, Sys& sys) { return regular_file_exists(path, sys); }

}  // namespace kv
