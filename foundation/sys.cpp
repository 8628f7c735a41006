/*
 * Forwards file operations straight to the operating system and C library, so code written against
 * the Sys interface, such as lis_init, reaches real files by default. Results and errno pass
 * through untouched: there is no retry on EINTR and no completion of short reads or writes, so
 * callers handle both.
 */
#include "foundation/sys.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace kv {
namespace {

class PosixSys final : public Sys {
public:
    // The :: matters in these methods: an unqualified call would find the member itself and
    // recurse forever.
    int open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
    int close(int fd) override { return ::close(fd); }
    ssize_t read(int fd, void* buf, std::size_t n) override { return ::read(fd, buf, n); }
    ssize_t write(int fd, const void* buf, std::size_t n) override { return ::write(fd, buf, n); }
    off_t lseek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }
    int ftruncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
    int fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }
    int stat(const char* path, struct stat* st) override { return ::stat(path, st); }
    int lstat(const char* path, struct stat* st) override { return ::lstat(path, st); }
    // F_SETFL replaces the whole set of changeable flags, so to add one, OR it into the result of
    // status_flags.
    int set_status_flags(int fd, int flags) override { return ::fcntl(fd, F_SETFL, flags); }
    int status_flags(int fd) override { return ::fcntl(fd, F_GETFL); }
    int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    int fsync(int fd) override { return ::fsync(fd); }
    int fdatasync(int fd) override { return ::fdatasync(fd); }
    // Offset 0 with length 0 covers the whole file. This starts writing dirty pages but gives no
    // durability; that takes fsync or fdatasync.
    int start_writeback(int fd) override { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }
    ssize_t getdents64(int fd, void* buf, std::size_t n) override { return ::getdents64(fd, buf, n); }
    int link(const char* from, const char* to) override { return ::link(from, to); }
    int rename(const char* from, const char* to) override { return ::rename(from, to); }
    int unlink(const char* path) override { return ::unlink(path); }
    int mkdir(const char* path, mode_t mode) override { return ::mkdir(path, mode); }
    int rmdir(const char* path) override { return ::rmdir(path); }
    std::FILE* fopen(const char* path, const char* mode) override { return std::fopen(path, mode); }
    std::FILE* fdopen(int fd, const char* mode) override { return ::fdopen(fd, mode); }
};

}  // namespace

Sys& posix_sys() {
    // Built on the first call, so it also works during static initialisation elsewhere.
    static PosixSys sys;
    return sys;
}

}  // namespace kv
