#pragma once
// A file system held in memory, for running a whole program many times in
// one process without touching the disk. It answers every call of Sys as
// Linux does on a local file system for a process running as root: a tree
// of directories and regular files (no symbolic links, FIFOs or devices),
// hard links, descriptors that keep an unlinked file alive, the same
// return values and error numbers.
//
// The root is the current directory: relative and absolute paths both
// resolve from it, and ".." of the root is the root. Descriptors count from
// 1000, so that one handed by mistake to the real kernel fails with EBADF.
// Times come from a clock of the object that starts at 2026-01-01 00:00 UTC
// and advances by 1 ns at each change, so that a run is the same every time.
//
// Streams from fopen and fdopen are real FILE* objects (fopencookie) whose
// reads, writes, seeks and close go to this object; fileno() of one is -1.
// A stream whose descriptor assign() closed, or whose object is gone, fails
// every read and write with EBADF; fclose still frees it.
//
// Copies are cheap: assign() shares every file's bytes with the original
// until one side writes them.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/sys.h"

namespace kv {

class MemorySys final : public Sys {
public:
    MemorySys();
    ~MemorySys() override;

    int open(const char* path, int flags, mode_t mode = 0) override;
    int close(int fd) override;
    ssize_t read(int fd, void* buf, std::size_t n) override;
    ssize_t write(int fd, const void* buf, std::size_t n) override;
    off_t lseek(int fd, off_t offset, int whence) override;
    int ftruncate(int fd, off_t length) override;
    int fstat(int fd, struct stat* st) override;
    int stat(const char* path, struct stat* st) override;
    int lstat(const char* path, struct stat* st) override;
    int set_status_flags(int fd, int flags) override;
    int status_flags(int fd) override;
    int fchmod(int fd, mode_t mode) override;
    int fsync(int fd) override;
    int fdatasync(int fd) override;
    int start_writeback(int fd) override;
    ssize_t getdents64(int fd, void* buf, std::size_t n) override;
    int link(const char* from, const char* to) override;
    int rename(const char* from, const char* to) override;
    int unlink(const char* path) override;
    int mkdir(const char* path, mode_t mode) override;
    int rmdir(const char* path) override;
    // Modes "r", "w", "a", each with "+" and "b" in any order after the
    // first letter; "x" adds O_EXCL and "e" O_CLOEXEC, as in glibc.
    std::FILE* fopen(const char* path, const char* mode) override;
    std::FILE* fdopen(int fd, const char* mode) override;

    // Copies every directory and regular file under a real directory into
    // the root, with their permission bits; the only reader of the real disk.
    // Throws std::filesystem::filesystem_error when the directory cannot be
    // read, std::runtime_error when a file cannot.
    void load_directory(const std::filesystem::path& from);
    // Makes `path` a regular file (bits 0644) holding `bytes`, creating the
    // directories that lead to it. A file already there is replaced by a
    // new one (its other hard links keep the old bytes). Throws
    // std::invalid_argument when a directory is in the way.
    void put_file(std::string_view path, std::string_view bytes);
    // The bytes of the regular file at `path`, if there is one.
    std::optional<std::string> file(std::string_view path) const;
    // Every regular file, as "dir/name", sorted.
    std::vector<std::string> file_paths() const;
    bool is_directory(std::string_view path) const;

    // Makes this file system a copy of `pristine`: the same directories and
    // files, hard links shared as there, the same bytes, bits, inode numbers
    // and times. Descriptors still open here are closed. No file's bytes are
    // copied. Inode numbers and the clock go on from the larger of the two,
    // so that a file made after the copy differs in number and time from
    // every file either object ever had.
    void assign(const MemorySys& pristine);

private:
    struct Node;
    struct Open;
    struct Where;
    struct Stream;
    using NodePtr = std::shared_ptr<Node>;

    Where resolve(std::string_view path) const;
    // As the kernel: a null path is EFAULT.
    Where resolve(const char* path) const;
    int new_descriptor(NodePtr node, int flags);
    Open* descriptor(int fd);
    NodePtr new_node(bool directory, mode_t bits);
    std::int64_t tick();
    void fill_stat(const Node& node, struct stat* st) const;
    int stat_path(const char* path, struct stat* st);
    void touch(Node& dir);
    std::FILE* stream(int fd, const char* mode, bool close_on_failure);

    NodePtr root_;
    // Open descriptors: descriptor 1000 + i is slot i.
    std::vector<std::unique_ptr<Open>> open_;
    ino_t next_ino_ = 2;
    std::int64_t clock_ns_;
    // Tells a descriptor apart from an earlier one with the same number.
    std::uint64_t next_serial_ = 1;
    // This object, for streams to find while it lives.
    std::shared_ptr<MemorySys*> self_;
};

}  // namespace kv
