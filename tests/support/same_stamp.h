#pragma once
// Changing a file's bytes without changing its stamp, to show that a
// load kept with the stamp is taken without reading the file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace kv::test {

// Writes `bytes` (as many as the file holds) over the file at `path` in
// place and puts its modification time back: the same device, inode, size
// and modification time, other bytes.
inline ::testing::AssertionResult rewrite_keeping_stamp(const std::string& path, const std::string& bytes) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) return ::testing::AssertionFailure() << "no file " << path;
    if (static_cast<std::size_t>(before.st_size) != bytes.size())
        return ::testing::AssertionFailure() << path << " holds " << before.st_size << " bytes, not " << bytes.size();
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) return ::testing::AssertionFailure() << "cannot write " << path;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written) return ::testing::AssertionFailure() << "cannot write " << path;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        return ::testing::AssertionFailure() << "cannot set the time of " << path;
    return ::testing::AssertionSuccess();
}

}  // namespace kv::test
