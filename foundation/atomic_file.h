#pragma once
// Writing files so that a failure never leaves a half-written file in
// place of a good one: every file goes to a temporary beside its target,
// is flushed to disk, and only then renamed over the target.
//
// A save of several files (a database) is one commit. With a commit record
// the commit survives a process killed at any point and a rename that
// fails:
//   1. every file is written to target + ".new" (the writeback of all of
//      them is started before waiting for any) and synced; each takes the
//      permission bits of the file it replaces;
//   2. every existing target gets a second name, target + ".old" (a hard
//      link, or a synced copy where links are refused);
//   3. the commit record, naming each target with the size and hash of its
//      new bytes, is written, synced and renamed into place, and the
//      directory is synced: from here on the new version is the one;
//   4. the temporaries are renamed over their targets and the directory is
//      synced; the ".old" names and the record are removed.
// A rename that fails turns the record into an undo record and puts every
// replaced file back from its ".old" name. recover_commit, run before a
// database is opened or saved, finishes what a killed process left: it
// completes the renames of a record (or undoes them when one cannot be
// made) and removes the temporaries. A file is only ever renamed or
// removed by recovery when its bytes are those the record names, so a
// stale record can do no harm.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/sys.h"

namespace kv {

// A short reason for an error number, as messages show it ("disk full").
std::string error_text(int err);

// Opens a file for reading in binary mode only when it is a regular file:
// a directory, a FIFO or a device is refused without blocking (EISDIR or
// EINVAL in *err). nullptr with the error number in *err on failure.
std::FILE* open_regular_file(const std::string& path, int* err = nullptr, Sys& sys = posix_sys());
// The same as a descriptor of sys, with what the open's one fstat found in
// *st: -1 with the error number in *err on failure. Reads block as usual.
int open_regular_descriptor(const std::string& path, struct stat* st, int* err = nullptr,
                            Sys& sys = posix_sys());

// A regular file open for reading by its descriptor, refused and opened
// like open_regular_file, with the size and permission bits that the one
// fstat of the open found (no stdio buffer in between). Closed with the
// object.
class RegularFile {
public:
    explicit RegularFile(Sys& sys = posix_sys()) : sys_(&sys) {}
    ~RegularFile() { close(); }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // False with the error number in *err when given.
    bool open(const std::string& path, int* err = nullptr);
    void close();
    bool is_open() const { return fd_ >= 0; }
    // The size and permission bits when the file was opened.
    std::uint64_t size() const { return size_; }
    unsigned mode() const { return mode_; }
    // Reads up to n bytes from the current position, fewer only at the end
    // of the file, into *got; false on a read error.
    bool read(void* data, std::size_t n, std::size_t* got);
    // Reads the rest of the file from the current position (to its end,
    // also when it has grown since the open) into out, reusing its
    // capacity; false on a read error.
    bool read_all(std::vector<std::uint8_t>& out);
    // Moves to a byte offset from the start; false when the file cannot
    // seek there.
    bool seek(std::uint64_t offset);

private:
    Sys* sys_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t pos_ = 0;
    unsigned mode_ = 0;
};

// Reads a whole regular file into out (see RegularFile::read_all): one open,
// one fstat and a read of the size it found. False with the error number in
// *err when the file cannot be opened or read.
bool read_regular_file(const std::string& path, std::vector<std::uint8_t>& out, int* err = nullptr,
                       Sys& sys = posix_sys());
// Calls each(name) for every name in a directory but "." and "..", read
// in large batches straight from the kernel (one open, no stat). 0 once
// the whole directory was read, else the error number (the names seen
// before it may be only some).
int for_each_name(const std::string& dir, const std::function<void(std::string_view)>& each,
                  Sys& sys = posix_sys());

// Whether the path names a regular file (following links).
bool regular_file_exists(const std::string& path, Sys& sys = posix_sys());
// Whether anything at all exists under the name.
bool path_exists(const std::string& path, Sys& sys = posix_sys());

// Collects the files of one save (a database is several files) and writes
// them all or none.
class AtomicSave {
public:
    // A step of a commit: called with "written" once every temporary is
    // synced, "record" once the commit record is in place, "rename N"
    // before the Nth rename (counted from 0) and "done" at the end. Tests
    // stop a commit or disturb its files there.
    using StepHook = std::function<void(std::string_view step)>;

    explicit AtomicSave(Sys& sys = posix_sys()) : sys_(&sys) {}
    // A commit recorded in record_path (in the directory of the files),
    // which makes it recoverable after a kill or a failed rename.
    explicit AtomicSave(std::string record_path, Sys& sys = posix_sys())
        : sys_(&sys), record_(std::move(record_path)) {}

    // Adds a file to the save; adding the same path again replaces its
    // bytes.
    void add(std::string path, std::vector<std::uint8_t> bytes);
    // The same with bytes the caller keeps (alive and unchanged until the
    // commit is over), so that a program can reuse its buffers from one
    // save to the next.
    void add_view(std::string path, std::span<const std::uint8_t> bytes);
    void set_step_hook(StepHook hook) { hook_ = std::move(hook); }
    // Writes every file completely to a temporary (flushed and synced) and
    // only when all of them are written renames each over its target. On a
    // failure every old file is left as it was (a failed rename puts back
    // the files already replaced), the temporaries are removed, the
    // failing path goes to *failed_path (when given), error() holds the
    // error number and the result is false. The collected files stay, so
    // a commit can be tried again.
    bool commit(std::string* failed_path = nullptr);
    int error() const { return error_; }
    void clear() { files_.clear(); }
    std::size_t size() const { return files_.size(); }

private:
    struct File {
        std::string path;
        std::vector<std::uint8_t> owned;
        std::span<const std::uint8_t> bytes;  // the owned bytes or the caller's
    };
    bool fail(const std::string& path, int err, std::string* failed_path);
    void step(std::string_view name) {
        if (hook_) hook_(name);
    }

    Sys* sys_;
    std::string record_;
    std::vector<File> files_;
    StepHook hook_;
    int error_ = 0;
};

// What recover_commit found.
enum class Recovery {
    Clean,     // no record: at most some temporaries were removed
    Finished,  // an interrupted commit was completed: the new version stands
    Undone,    // an interrupted commit was undone: the old version stands
    Failed,    // a record could be neither finished nor undone (*err)
};

// Settles the commit recorded at record_path, if there is one, and then
// removes the temporaries (".new", ".old") of every target a save may have
// left. Only the files named in `targets` are ever touched; a record that
// names any other file, or cannot be read, is dropped.
Recovery recover_commit(const std::string& record_path, std::span<const std::string> targets,
                        int* err = nullptr, Sys& sys = posix_sys());

// One file through path + ".new".
bool write_file_atomic(const std::string& path, const void* data, std::size_t len, Sys& sys = posix_sys());

// One file through a temporary of a given name (in the same directory as
// the target): written, flushed, synced, then renamed over the target. On
// failure the temporary is removed and the target left as it was; the
// error number goes to *err when given.
bool write_file_via(const std::string& temp_path, const std::string& path, const void* data,
                    std::size_t len, int* err = nullptr, Sys& sys = posix_sys());

}  // namespace kv
