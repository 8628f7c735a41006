#pragma once
// The identity of a file on disk as stat describes it, so that something
// loaded from a file can be kept and taken again while the file stays as
// it was.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/sys.h"

namespace kv {

// A path whose stamp is the same as before names the same file (device
// and inode), of the same size, last changed at the same moment, and is
// taken to hold the same bytes.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at `path`; nothing when there is none.
std::optional<FileStamp> file_stamp(const std::string& path, Sys& sys = posix_sys());

}  // namespace kv
