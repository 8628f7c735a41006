#pragma once
// Small bounded file helpers of the world database.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/sys.h"

namespace kv {

// Reads a whole file; false when it cannot be opened or read.
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out, Sys& sys = posix_sys());
bool file_exists(const std::string& path, Sys& sys = posix_sys());

}  // namespace kv
