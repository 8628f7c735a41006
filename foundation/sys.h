#pragma once
// The file system calls of the programs, behind one interface. The real
// system's (posix_sys()) makes exactly the system call of each name; a
// file system held in memory (MemorySys) stands in for it where a whole
// program runs many times in one process and its files need never reach
// the kernel (the fuzz targets).
//
// Each call returns what the system call of that name returns, and sets
// errno as it does. Paths are those the programs use: relative to the
// current directory ("./demo.map", "backup/demo.map") or absolute.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>

namespace kv {

class Sys {
public:
    Sys() = default;
    Sys(const Sys&) = delete;
    Sys& operator=(const Sys&) = delete;
    virtual ~Sys() = default;

    // open(2): O_RDONLY, O_WRONLY, O_RDWR with O_CREAT, O_TRUNC, O_APPEND,
    // O_EXCL, O_NONBLOCK, O_CLOEXEC, O_DIRECTORY, O_NOFOLLOW.
    virtual int open(const char* path, int flags, mode_t mode = 0) = 0;
    virtual int close(int fd) = 0;
    virtual ssize_t read(int fd, void* buf, std::size_t n) = 0;
    virtual ssize_t write(int fd, const void* buf, std::size_t n) = 0;
    virtual off_t lseek(int fd, off_t offset, int whence) = 0;
    virtual int ftruncate(int fd, off_t length) = 0;
    virtual int fstat(int fd, struct stat* st) = 0;
    virtual int stat(const char* path, struct stat* st) = 0;
    virtual int lstat(const char* path, struct stat* st) = 0;
    // fcntl(fd, F_SETFL, flags) and fcntl(fd, F_GETFL).
    virtual int set_status_flags(int fd, int flags) = 0;
    virtual int status_flags(int fd) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fsync(int fd) = 0;
    virtual int fdatasync(int fd) = 0;
    // sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE): starts writing the
    // file's dirty pages back without waiting for them.
    virtual int start_writeback(int fd) = 0;
    // getdents64(2) on a descriptor opened with O_DIRECTORY: records of
    // struct dirent64, "." and ".." among them.
    virtual ssize_t getdents64(int fd, void* buf, std::size_t n) = 0;
    virtual int link(const char* from, const char* to) = 0;
    virtual int rename(const char* from, const char* to) = 0;
    virtual int unlink(const char* path) = 0;
    virtual int mkdir(const char* path, mode_t mode) = 0;
    virtual int rmdir(const char* path) = 0;
    // A stdio stream as std::fopen opens it (modes "r", "rb", "w", "wb",
    // "a", "ab"), and one on a descriptor of this file system, as fdopen(3);
    // nullptr with errno set when it cannot be made. fclose(3) closes it.
    virtual std::FILE* fopen(const char* path, const char* mode) = 0;
    virtual std::FILE* fdopen(int fd, const char* mode) = 0;
};

// The real system's calls. It holds no state.
Sys& posix_sys();

}  // namespace kv
