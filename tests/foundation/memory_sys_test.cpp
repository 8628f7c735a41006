// The file system held in memory: the same calls on it and on the real
// system give the same results, errors and files.

#include "foundation/memory_sys.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/atomic_file.h"
#include "tests/foundation/test_support.h"

namespace kv {
namespace {

using test::ScratchDir;
namespace fs = test::fs;

// The kernel reports O_LARGEFILE in F_GETFL on 64-bit systems, where the
// userspace macro is 0; it says nothing about the calls under test.
constexpr int kKernelLargeFile = 0100000;

// Errors are compared as text, so a mismatch between the two systems reads as two names. An error
// without a case here still compares exactly, by its number.
std::string error_name(int err) {
    switch (err) {
        case ENOENT: return "ENOENT";
        case EEXIST: return "EEXIST";
        case ENOTDIR: return "ENOTDIR";
        case EISDIR: return "EISDIR";
        case EBADF: return "EBADF";
        case EINVAL: return "EINVAL";
        case ENOTEMPTY: return "ENOTEMPTY";
        case EPERM: return "EPERM";
        case EBUSY: return "EBUSY";
        case EFBIG: return "EFBIG";
        default: return "errno " + std::to_string(err);
    }
}

// Runs calls on one Sys and writes down each call with what it returned:
// the log of one system is compared with the other's. Descriptors are
// named by the order they were opened in ("fd0", "fd1"), since their
// numbers differ between the systems; fd -1 stands for one never opened.
class Trace {
public:
    // Keeps a reference, so the Sys has to outlive the Trace.
    explicit Trace(Sys& sys) : sys_(sys) {}
    const std::vector<std::string>& log() const { return log_; }

    // An open that succeeds takes the next index and one that fails takes none, so k counts
    // successful opens. In CreateWriteReadSeek the second open of "a" fails with EEXIST, and the
    // O_RDONLY one after it becomes fd1. Clearing errno first makes a failure that sets no error
    // show as "errno 0" instead of an older value.
    void open(const std::string& path, int flags, mode_t mode = 0644) {
        errno = 0;
        const int fd = sys_.open(path.c_str(), flags, mode);
        std::string result;
        if (fd >= 0) {
            result = "fd" + std::to_string(fds_.size());
            fds_.push_back(fd);
        } else {
            result = "-1 " + error_name(errno);
        }
        note_text("open(" + path + ", " + std::to_string(flags) + ")", result);
    }
    // The entry stays in fds_ after the close, so a second close(0) passes the stale number and
    // logs EBADF. Once another open has reused that number, the old index reaches the newly opened
    // file.
    void close(int k) { note("close(fd" + std::to_string(k) + ")", sys_.close(fd(k))); }
    void write(int k, const std::string& bytes) {
        note("write(fd" + std::to_string(k) + ", " + bytes + ")", sys_.write(fd(k), bytes.data(), bytes.size()));
    }
    // The bytes are logged next to the count, cut to what was returned. A result of plain 0 is the
    // end of the file.
    void read(int k, std::size_t n) {
        std::string buf(n, '\0');
        errno = 0;
        const ssize_t got = sys_.read(fd(k), buf.data(), n);
        std::string result = result_of(got);
        if (got > 0) result += " '" + buf.substr(0, static_cast<std::size_t>(got)) + "'";
        note_text("read(fd" + std::to_string(k) + ", " + std::to_string(n) + ")", result);
    }
    void lseek(int k, off_t offset, int whence) {
        note("lseek(fd" + std::to_string(k) + ", " + std::to_string(offset) + ", " + std::to_string(whence) + ")",
             sys_.lseek(fd(k), offset, whence));
    }
    void ftruncate(int k, off_t length) {
        note("ftruncate(fd" + std::to_string(k) + ", " + std::to_string(length) + ")", sys_.ftruncate(fd(k), length));
    }
    void fstat(int k) {
        struct stat st {};
        errno = 0;
        const int r = sys_.fstat(fd(k), &st);
        // st is described only after success, since a failed call need not fill it in.
        note_text("fstat(fd" + std::to_string(k) + ")", result_of(r) + (r == 0 ? " " + describe(st) : ""));
    }
    void stat(const std::string& path) {
        struct stat st {};
        errno = 0;
        const int r = sys_.stat(path.c_str(), &st);
        note_text("stat(" + path + ")", result_of(r) + (r == 0 ? " " + describe(st) : ""));
    }
    void status_flags(int k) {
        errno = 0;
        int r = sys_.status_flags(fd(k));
        // With the kernel's extra bit removed, a plain O_RDONLY descriptor gives 0 on both
        // systems. The test for r > 0 keeps a -1 from being masked like a set of flags.
        if (r > 0) r &= ~kKernelLargeFile;
        note("status_flags(fd" + std::to_string(k) + ")", r);
    }
    void set_status_flags(int k, int flags) {
        note("set_status_flags(fd" + std::to_string(k) + ")", sys_.set_status_flags(fd(k), flags));
    }
    void fchmod(int k, mode_t mode) { note("fchmod(fd" + std::to_string(k) + ")", sys_.fchmod(fd(k), mode)); }
    void syncs(int k) {
        note("fsync(fd" + std::to_string(k) + ")", sys_.fsync(fd(k)));
        note("fdatasync(fd" + std::to_string(k) + ")", sys_.fdatasync(fd(k)));
        note("start_writeback(fd" + std::to_string(k) + ")", sys_.start_writeback(fd(k)));
    }
    // One getdents64 call with a buffer of n bytes; the names it gives
    // are kept for listed(), since real directories list in hash order.
    void getdents(int k, std::size_t n) {
        // The call is told n, not the size of the buffer, so a small n tests how records are split
        // over calls. A result of 0 or -1 skips the loop below.
        std::vector<char> buf(n + 8);
        errno = 0;
        const ssize_t got = sys_.getdents64(fd(k), buf.data(), n);
        note("getdents64(fd" + std::to_string(k) + ", " + std::to_string(n) + ")", got);
        for (ssize_t at = 0; at < got;) {
            const char* rec = buf.data() + at;
            unsigned short length = 0;
            unsigned char type = 0;
            // Fields are copied out with memcpy at their offsets, because the records lie in a
            // plain char buffer.
            std::memcpy(&length, rec + offsetof(struct dirent64, d_reclen), sizeof length);
            std::memcpy(&type, rec + offsetof(struct dirent64, d_type), sizeof type);
            const std::string name(rec + offsetof(struct dirent64, d_name));
            // "." and ".." are directories too and end up as "./" and "../". The set sorts the
            // names and folds repeats, so a name given twice shows in the byte counts logged above
            // and not in listed().
            listed_[k].insert(name + (type == DT_DIR ? "/" : ""));
            // Records must be multiples of 8 bytes long. Stopping at a bad one matters most for
            // length 0, which would never move `at` forward and would loop for ever.
            if (length % 8 != 0 || length == 0) {
                log_.push_back("bad record length " + std::to_string(length));
                break;
            }
            at += length;
        }
    }
    // Logs the names gathered by all getdents() calls on k so far. A k that was never listed gives
    // an empty list.
    void listed(int k) {
        std::string names;
        for (const std::string& name : listed_[k]) names += name + " ";
        log_.push_back("listed(fd" + std::to_string(k) + ") " + names);
    }
    void link(const std::string& from, const std::string& to) {
        note("link(" + from + ", " + to + ")", sys_.link(from.c_str(), to.c_str()));
    }
    void rename(const std::string& from, const std::string& to) {
        note("rename(" + from + ", " + to + ")", sys_.rename(from.c_str(), to.c_str()));
    }
    void unlink(const std::string& path) { note("unlink(" + path + ")", sys_.unlink(path.c_str())); }
    void mkdir(const std::string& path, mode_t mode = 0777) {
        note("mkdir(" + path + ")", sys_.mkdir(path.c_str(), mode));
    }
    void rmdir(const std::string& path) { note("rmdir(" + path + ")", sys_.rmdir(path.c_str())); }

private:
    // An index that was never opened becomes 999, a number just below the 1000 at which a
    // MemorySys starts and one that the test process is not expected to have open. Both systems
    // then answer EBADF.
    int fd(int k) const { return k < 0 || static_cast<std::size_t>(k) >= fds_.size() ? 999 : fds_[k]; }
    // Reads errno for a negative result, so it has to run before another call can change errno.
    static std::string result_of(long long r) { return r < 0 ? "-1 " + error_name(errno) : std::to_string(r); }
    void note(const std::string& call, long long r) { note_text(call, result_of(r)); }
    void note_text(const std::string& call, const std::string& result) { log_.push_back(call + " = " + result); }
    // The size of a directory depends on the file system it is on, so it is logged as 0. Its link
    // count is kept: on the usual Linux file systems that is 2 plus one for each subdirectory, and
    // the held system has to count the same way.
    static std::string describe(const struct stat& st) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %04o size %lld links %lld",
                      S_ISDIR(st.st_mode) ? "dir" : S_ISREG(st.st_mode) ? "file" : "other",
                      static_cast<unsigned>(st.st_mode & 07777),
                      S_ISDIR(st.st_mode) ? 0LL : static_cast<long long>(st.st_size),
                      static_cast<long long>(st.st_nlink));
        return text;
    }

    Sys& sys_;
    std::vector<int> fds_;
    std::vector<std::string> log_;
    std::map<int, std::set<std::string>> listed_;
};

// Everything under `dir` as seen through `sys`: each path with its kind,
// bits, link count and bytes, and which names are hard links of one file.
std::vector<std::string> tree(Sys& sys, const std::string& dir = ".") {
    std::vector<std::string> out;
    // Inode numbers differ between the systems, so they never reach the output. They serve here to
    // find the path under which the same file was met first.
    std::map<ino_t, std::string> first_name;
    std::function<void(const std::string&)> walk = [&](const std::string& d) {
        const int fd = sys.open(d.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) {
            out.push_back("cannot open " + d);
            return;
        }
        std::vector<std::string> names;
        alignas(8) char buf[4096];
        for (;;) {
            const ssize_t n = sys.getdents64(fd, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                unsigned short length = 0;
                std::memcpy(&length, buf + at + offsetof(struct dirent64, d_reclen), sizeof length);
                const std::string name(buf + at + offsetof(struct dirent64, d_name));
                if (name != "." && name != "..") names.push_back(name);
                at += length;
            }
        }
        // Closed before the walk goes down, so one directory is open at a time however deep the
        // tree is.
        sys.close(fd);
        // Sorting makes the lines comparable, since real directories list in hash order. It also
        // decides which name of a hard-linked file comes first and which ones are reported as
        // "same file as" it.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = d == "." ? name : d + "/" + name;
            struct stat st {};
            if (sys.stat(path.c_str(), &st) != 0) {
                out.push_back("cannot stat " + path);
                continue;
            }
            char text[64];
            std::snprintf(text, sizeof text, " %04o links %lld", static_cast<unsigned>(st.st_mode & 07777),
                          static_cast<long long>(st.st_nlink));
            if (S_ISDIR(st.st_mode)) {
                out.push_back(path + "/" + text);
                walk(path);
                continue;
            }
            std::string line = path + text;
            // emplace leaves an existing entry alone, so for a later name of the same inode `it`
            // still points at the first path.
            const auto [it, first] = first_name.emplace(st.st_ino, path);
            if (!first) line += " same file as " + it->second;
            std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
            const int file = sys.open(path.c_str(), O_RDONLY);
            // The read has to return exactly st_size bytes, so a short read counts as unreadable.
            // An empty file asks for 0 bytes, gets 0 and is shown as ''.
            if (file >= 0 && sys.read(file, bytes.data(), bytes.size()) == st.st_size)
                line += " '" + bytes + "'";
            else
                line += " unreadable";
            if (file >= 0) sys.close(file);
            out.push_back(line);
        }
    };
    walk(dir);
    return out;
}

// `name` becomes the suffix of the test's name, so it has to be unique and made of letters, digits
// and underscores.
struct Story {
    const char* name;
    std::function<void(Trace&)> run;
};

constexpr int kCreate = O_CREAT | O_EXCL;

// The numbers in the calls are indexes of successful opens. Adding or removing an open in a story
// shifts the index of each later one in it.
const Story kStories[] = {
    {"CreateWriteReadSeek",
     [](Trace& t) {
         t.open("a", O_RDWR | kCreate, 0640);
         t.write(0, "hello");
         t.lseek(0, 0, SEEK_SET);
         t.read(0, 10);
         t.read(0, 10);
         t.lseek(0, -2, SEEK_END);
         t.read(0, 10);
         // The position is 5 after the read, so going back 10 would land before the start: EINVAL,
         // and the position stays.
         t.lseek(0, -10, SEEK_CUR);
         // Three past the end of "hello" is 8, so the one-byte write makes a file of 9 bytes. The
         // read that follows has to show three NUL bytes in the gap.
         t.lseek(0, 3, SEEK_END);
         t.write(0, "x");
         t.lseek(0, 0, SEEK_SET);
         t.read(0, 20);
         t.lseek(0, 0, 7);
         t.fstat(0);
         t.write(0, "");
         t.close(0);
         t.close(0);
         t.read(0, 1);
         t.write(-1, "z");
         t.fstat(-1);
         t.open("a", O_RDWR | kCreate);
         t.open("a", O_RDONLY | O_CREAT);
         // fd1 was opened read-only, so this write fails with EBADF. The read on the write-only
         // fd2 below is the same case turned round.
         t.write(1, "no");
         t.read(1, 3);
         t.open("a", O_WRONLY);
         t.read(2, 3);
         t.write(2, "HE");
         t.open("./a", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
         t.read(3, 10);
         t.open("", O_RDONLY);
         t.open("missing", O_RDONLY);
         // Cuts the file to "HEl". Growing it to 12 afterwards has to fill with NUL bytes and must
         // not bring the cut bytes back.
         t.ftruncate(2, 3);
         t.ftruncate(2, 12);
         t.lseek(3, 0, SEEK_SET);
         t.read(3, 20);
         t.ftruncate(2, -1);
         // On Linux, truncating through a read-only descriptor is EINVAL, not EBADF as for a
         // write. The closed-descriptor case on the next line does give EBADF.
         t.ftruncate(3, 1);
         t.ftruncate(-1, 1);
         t.ftruncate(2, 4);
     }},
    {"AppendTruncateAndStatusFlags",
     [](Trace& t) {
         t.open("log", O_WRONLY | O_CREAT | O_APPEND, 0666);
         t.write(0, "ab");
         t.lseek(0, 0, SEEK_SET);
         // O_APPEND moves to the end before each write, so the seek to 0 has no effect on it: the
         // file becomes "abcd" and the position 4.
         t.write(0, "cd");
         t.lseek(0, 0, SEEK_CUR);
         t.status_flags(0);
         // Changing the status flags leaves the access mode alone and ignores O_CREAT, so fd0
         // stays write-only. O_APPEND is not in the new set and is therefore dropped, which lets
         // the "X" below land at offset 1 and give "aXcd".
         t.set_status_flags(0, O_NONBLOCK | O_RDWR | O_CREAT);
         t.status_flags(0);
         t.lseek(0, 1, SEEK_SET);
         t.write(0, "X");
         t.set_status_flags(0, O_APPEND);
         t.status_flags(0);
         t.write(0, "e");
         t.open("log", O_RDONLY | O_NONBLOCK);
         t.status_flags(1);
         t.read(1, 20);
         t.open("log", O_RDWR | O_TRUNC);
         t.status_flags(2);
         t.fstat(1);
         // fd1 still stands at 5 while the file has just been cut to 0 bytes, so the read returns
         // 0 instead of failing.
         t.read(1, 20);
         t.write(2, "new");
         // Linux empties the file here even though the descriptor is read-only. The fstat of fd2
         // shows it: the size goes from 3 to 0.
         t.open("log", O_RDONLY | O_TRUNC);
         t.fstat(2);
         t.status_flags(-1);
         t.set_status_flags(-1, 0);
         t.syncs(0);
         t.syncs(-1);
     }},
    {"DirectoriesAndPathErrors",
     [](Trace& t) {
         t.mkdir("d");
         t.mkdir("d");
         t.mkdir("d/e/f");
         t.mkdir("d/e/", 0700);
         t.open("d/e/x", O_WRONLY | kCreate, 0600);
         t.write(0, "x");
         t.rmdir("d");
         t.rmdir("d/e/x");
         t.unlink("d/e");
         t.unlink("d/e/x/");
         t.unlink("d/e/");
         t.open("d/e/x/y", O_WRONLY | O_CREAT);
         t.open("missing/y", O_WRONLY | O_CREAT);
         t.open("d/new/", O_WRONLY | O_CREAT);
         t.open("d/e/x/", O_RDONLY);
         t.stat("d/e/x/");
         t.stat("d/../d/./e//x");
         t.stat("./d/e/");
         // x is a file, so stepping through it to ".." is ENOTDIR. Paths therefore have to be
         // resolved one component at a time. Collapsing "x/.." as text would wrongly find d/e.
         t.stat("d/e/x/..");
         t.stat("");
         t.stat("nothing");
         t.stat("nothing/x");
         t.stat("d");
         t.stat(".");
         // This open gives fd1. Of the opens that follow, the one of "./d/" succeeds as well, and
         // the others each ask a directory for something it refuses or ask for a directory where x
         // is a file.
         t.open("d", O_RDONLY);
         t.read(1, 4);
         t.write(1, "no");
         t.open("d", O_WRONLY);
         t.open("d", O_RDWR | O_DIRECTORY);
         t.open("d", O_RDONLY | O_TRUNC);
         t.open("d", O_RDONLY | O_CREAT);
         t.open("d", O_RDONLY | kCreate);
         t.open("d/e/x", O_RDONLY | O_DIRECTORY);
         t.open("./d/", O_RDONLY | O_DIRECTORY);
         t.rmdir(".");
         t.rmdir("d/..");
         t.rmdir("missing");
         t.mkdir(".");
         t.mkdir("d/e/x");
         t.mkdir("d/e/x/");
         t.unlink(".");
         t.unlink("missing");
         t.rmdir("d/e/");
         t.unlink("d/e/x");
         // The file has lost its last name but is still open as fd0, so fstat works and reports 0
         // links.
         t.fstat(0);
         t.rmdir("d/e/");
         t.mkdir("d/e2");
         t.mkdir("d/e3");
         // d/e is gone and two directories were made, so the link count of d has to have gone down
         // once and up twice.
         t.stat("d");
     }},
    {"HardLinks",
     [](Trace& t) {
         t.open("a", O_RDWR | kCreate);
         t.write(0, "one");
         t.mkdir("d");
         t.link("a", "d/b");
         t.link("a", "d/b");
         t.link("a", "a");
         t.link("d", "e");
         // The target exists, and Linux checks that first: EEXIST. The line before, with a free
         // target name, gets EPERM because its source is a directory.
         t.link("d", "a");
         t.link("missing", "c");
         t.link("a/", "c");
         t.link("a", "missing/c");
         t.link("a", "c/");
         t.fstat(0);
         t.link("d/b", "c");
         t.unlink("a");
         // Three names minus the removed "a" leave 2 links. The write below goes through fd0,
         // whose own name is gone, and has to be readable as "one two" through "c".
         t.fstat(0);
         t.write(0, " two");
         t.open("c", O_RDONLY);
         t.read(1, 20);
         t.stat("d/b");
     }},
    {"Rename",
     [](Trace& t) {
         t.open("f", O_WRONLY | kCreate);
         t.write(0, "f");
         t.open("g", O_WRONLY | kCreate);
         t.write(1, "g");
         t.mkdir("d");
         t.mkdir("empty");
         t.mkdir("full");
         t.open("full/x", O_WRONLY | kCreate);
         t.rename("f", "g");
         // fd1 is the file that "g" named before the rename replaced it. It stays open with 0
         // links.
         t.fstat(1);
         t.rename("missing", "g");
         t.rename("g", "missing/g");
         t.rename("g", "d");
         t.rename("d", "g");
         t.rename("d", "full");
         // A directory cannot be moved into itself, which is EINVAL. The move of "moved" to
         // "moved/sub/deeper" below is the same case two levels down.
         t.rename("d", "d/inner");
         t.rename("d", "d");
         t.rename("full/x", "full");
         t.rename(".", "x");
         t.rename("g", ".");
         t.rename("g", "g/");
         t.rename("g/", "h");
         t.rename("d", "empty");
         t.rename("empty/", "moved/");
         t.mkdir("moved/sub");
         t.rename("moved", "moved/sub/deeper");
         t.rename("moved/sub", "up");
         t.link("g", "h");
         // Both names belong to one file, so the rename succeeds and does nothing: "g" and "h"
         // both remain. That is why full/x still has 2 links at the end, after "h" has been moved
         // over it.
         t.rename("g", "h");
         t.rename("g", "g");
         t.rename("h", "full/x");
         t.stat("full/x");
     }},
    {"UnlinkedFileStaysOpen",
     [](Trace& t) {
         t.open("tmp", O_RDWR | kCreate);
         t.write(0, "kept");
         t.unlink("tmp");
         t.fstat(0);
         t.lseek(0, 0, SEEK_SET);
         t.read(0, 10);
         t.stat("tmp");
         // The name is free again, so the exclusive open succeeds and makes a second file. fd0
         // must go on reading "kept" from the first.
         t.open("tmp", O_RDWR | kCreate);
         t.write(1, "new");
         t.lseek(0, 0, SEEK_SET);
         t.read(0, 10);
         t.close(0);
     }},
    {"GetdentsInPieces",
     [](Trace& t) {
         t.mkdir("g");
         for (const char* name : {"g/f1", "g/f2", "g/f3", "g/f4"}) t.open(name, O_WRONLY | kCreate);
         t.mkdir("g/d1");
         t.open("g", O_RDONLY | O_DIRECTORY);
         // A record is 19 bytes plus the name and its NUL, rounded up to 8, so 24 for each name
         // here. 16 bytes fit none and give EINVAL, 24 fit one, and 50 fit two. The seven entries,
         // with "." and "..", take one call of 24 and three of 50, and the last two calls return
         // 0. Keep the names in g to four characters: a longer one takes 32 bytes, and the counts
         // would then depend on the listing order.
         t.getdents(4, 16);
         t.getdents(4, 24);
         t.getdents(4, 50);
         t.getdents(4, 50);
         t.getdents(4, 50);
         t.getdents(4, 50);
         t.getdents(4, 50);
         t.listed(4);
         t.getdents(0, 100);
         t.getdents(-1, 100);
         t.open("g", O_RDONLY);
         t.getdents(5, 4096);
         t.getdents(5, 4096);
         t.listed(5);
         // Rewinding a directory starts its listing again, so the next call gives all 168 bytes
         // once more.
         t.lseek(5, 0, SEEK_SET);
         t.getdents(5, 4096);
         t.rmdir("g/d1");
         t.open("g/d1x", O_RDONLY | O_CREAT);
         t.rmdir("g/d1x");
     }},
    {"PermissionBits",
     [](Trace& t) {
         t.open("a", O_WRONLY | kCreate, 0600);
         t.open("b", O_WRONLY | kCreate, 0777);
         t.open("c", O_WRONLY | kCreate, 0444);
         // Permission bits are checked when a file is opened. This descriptor was open for writing
         // from the moment the file was made, so the 0444 does not stop it.
         t.write(2, "read only bits, written by the descriptor");
         t.fchmod(0, 0640);
         // fchmod sets the bits as given, without the umask that cut the 0777 above to 0755, and
         // the set-user-ID bit is kept.
         t.fchmod(1, 04755);
         t.fchmod(-1, 0600);
         t.mkdir("d", 0700);
         t.open("d", O_RDONLY);
         t.fchmod(3, 0750);
         t.fstat(1);
         t.fstat(3);
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Story.
// Without it a failing test would print the parameter as raw bytes.
void PrintTo(const Story& story, std::ostream* out) { *out << story.name; }

class MemorySysAgreesWithLinux : public ::testing::TestWithParam<Story> {};

TEST_P(MemorySysAgreesWithLinux, SameResultsAndFiles) {
    // The logs and trees contain the permission bits of new files, so the real run needs a known
    // mask. It is put back before the memory run, whose bits therefore have to match a mask of 022
    // whatever the process uses.
    const mode_t old_umask = ::umask(022);
    std::vector<std::string> real_log, real_tree;
    {
        test::ScratchCwd dir("kv_memsys");
        // A temporary directory is made 0700; the root of a MemorySys has
        // the usual 0755.
        fs::permissions(dir.path(), fs::perms(0755));
        Trace real(posix_sys());
        GetParam().run(real);
        real_log = real.log();
        // Taken while `dir` is still in scope, since the walk starts from the current directory.
        real_tree = tree(posix_sys());
    }
    ::umask(old_umask);
    MemorySys memory;
    Trace held(memory);
    GetParam().run(held);
    EXPECT_EQ(held.log(), real_log);
    EXPECT_EQ(tree(memory), real_tree);
}

INSTANTIATE_TEST_SUITE_P(Stories, MemorySysAgreesWithLinux, ::testing::ValuesIn(kStories),
                         [](const ::testing::TestParamInfo<Story>& story) { return std::string(story.param.name); });

// Streams: what a program reads and writes through stdio, logged the same
// way on both systems.
std::vector<std::string> stream_story(Sys& sys) {
    std::vector<std::string> log;
    auto note = [&log](const std::string& what) { log.push_back(what); };
    // A file of lines, and a file of 16-byte tiles.
    {
        std::FILE* f = sys.fopen("lines.txt", "wb");
        note(f ? "opened wb" : "no wb " + error_name(errno));
        if (!f) return log;
        std::fputs("first line\nsecond\n\nlast without end", f);
        note("close " + std::to_string(std::fclose(f)));
        std::FILE* tiles = sys.fopen("tiles.bin", "w+b");
        // Each tile is exactly 16 bytes: "tile " is 5, the number 3, the space 1, the dashes 6 and
        // the line end 1. 300 of them put ftell at 4800, and tile i starts at 16 * i.
        for (int i = 0; i < 300; ++i) std::fprintf(tiles, "tile %03d ------\n", i);
        note("tell " + std::to_string(std::ftell(tiles)));
        // A stream open for update needs a seek or flush between writing and reading. The seek
        // goes to byte 80, where "tile 005" starts.
        std::fseek(tiles, 16 * 5, SEEK_SET);
        char tile[17] = {};
        note("read back " + std::to_string(std::fread(tile, 1, 16, tiles)) + " " + tile);
        std::fclose(tiles);
    }
    {
        std::FILE* f = sys.fopen("lines.txt", "rb");
        std::vector<char> buffer(64 * 1024);
        // setvbuf has to come before any other use of the stream, and the buffer has to live until
        // fclose. Hence the close at the end of the block, ahead of the vector's destruction.
        note("setvbuf " + std::to_string(std::setvbuf(f, buffer.data(), _IOFBF, buffer.size())));
        // Pieces hold 7 characters at most, so "first line" arrives as "first l" and "ine" with
        // its line end, while "second" and its line end fill one piece exactly. The last line has
        // no end and stops at end of file.
        char line[8];
        while (std::fgets(line, sizeof line, f)) note(std::string("line '") + line + "'");
        note("eof " + std::to_string(std::feof(f) != 0) + " error " + std::to_string(std::ferror(f) != 0));
        std::fclose(f);
    }
    {
        std::FILE* f = sys.fopen("tiles.bin", "rb");
        std::vector<char> buffer(64 * 1024);
        std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
        // Jumps to the last tile, back, to the start and to the middle. The buffer is larger than
        // the whole file, so a seek may be served from it, and the logged ftell shows that
        // position and data still agree: 4800, 128, 16 and 2416.
        for (const long at : {16L * 299, 16L * 7, 0L, 16L * 150}) {
            char tile[17] = {};
            std::fseek(f, at, SEEK_SET);
            const std::size_t got = std::fread(tile, 1, 16, f);
            note("tile at " + std::to_string(at) + ": " + std::to_string(got) + " " + tile + " tell " +
                 std::to_string(std::ftell(f)));
        }
        // Seeking past the end is allowed and the read after it returns 0. A position before the
        // start is refused.
        note("seek past end " + std::to_string(std::fseek(f, 100000, SEEK_SET)));
        char c = 0;
        note("read past end " + std::to_string(std::fread(&c, 1, 1, f)));
        note("seek before start " + std::to_string(std::fseek(f, -5, SEEK_SET)));
        std::fclose(f);
    }
    for (const char* text : {"one\n", "two\n", "three\n"}) {
        std::FILE* f = sys.fopen("kv.log", "ab");
        // The C standard leaves open whether an append stream starts at the beginning or the end,
        // so the log holds the memory system to what the real one reports.
        note("ab starts at " + std::to_string(std::ftell(f)));
        std::fputs(text, f);
        note("ab after a line " + std::to_string(std::ftell(f)));
        std::fclose(f);
    }
    {
        std::FILE* f = sys.fopen("kv.log", "a+");
        note("a+ starts at " + std::to_string(std::ftell(f)));
        std::fputs("four\n", f);
        // Moves the reading position to the first line. The stream is still in append mode, so
        // "five" goes to the end of the file all the same.
        std::fseek(f, 0, SEEK_SET);
        char line[16] = {};
        note(std::string("a+ first line ") + (std::fgets(line, sizeof line, f) ? line : "none"));
        std::fputs("five\n", f);
        std::fclose(f);
    }
    {
        // "r+" does not truncate: "ONE" overwrites the first three bytes and the rest of the log
        // stays.
        std::FILE* f = sys.fopen("kv.log", "r+");
        std::fputs("ONE", f);
        std::fclose(f);
        f = sys.fopen("kv.log", "r");
        note("write to r stream " + std::to_string(std::fputs("x", f) >= 0) + " flush " +
             std::to_string(std::fflush(f)));
        std::fclose(f);
    }
    errno = 0;
    note(std::string("missing ") + (sys.fopen("missing", "rb") ? "opened" : error_name(errno)));
    errno = 0;
    note(std::string("bad mode ") + (sys.fopen("kv.log", "z") ? "opened" : error_name(errno)));
    errno = 0;
    note(std::string("directory for writing ") + (sys.fopen(".", "w") ? "opened" : error_name(errno)));
    {
        const int fd = sys.open("kv.log", O_RDONLY);
        errno = 0;
        // The refused fdopen must leave the descriptor open and usable, because the next line
        // makes a reading stream of the same fd.
        note(std::string("fdopen wb on read-only ") + (sys.fdopen(fd, "wb") ? "opened" : error_name(errno)));
        std::FILE* f = sys.fdopen(fd, "rb");
        char word[4] = {};
        note("fdopen rb read " + std::to_string(std::fread(word, 1, 3, f)) + " " + word);
        note("fclose " + std::to_string(std::fclose(f)));
        errno = 0;
        // fclose has closed the descriptor too, so closing it again gives -1 and EBADF.
        note("descriptor closed with it " + std::to_string(sys.close(fd)) + " " + error_name(errno));
    }
    {
        const int fd = sys.open("kv.log", O_WRONLY);
        std::FILE* f = sys.fdopen(fd, "ab");
        // The descriptor was opened without O_APPEND and fdopen has to add the flag. Without it
        // "six" would overwrite the start of the log.
        note("fdopen ab sets append " + std::to_string((sys.status_flags(fd) & O_APPEND) != 0) + " at " +
             std::to_string(std::ftell(f)));
        std::fputs("six\n", f);
        std::fclose(f);
    }
    errno = 0;
    note(std::string("fdopen bad descriptor ") + (sys.fdopen(999, "rb") ? "opened" : error_name(errno)));
    return log;
}

TEST(MemorySysStreams, BehaveAsStdioOnRealFiles) {
    std::vector<std::string> real_log, real_tree;
    {
        test::ScratchCwd dir("kv_memsys");
        real_log = stream_story(posix_sys());
        real_tree = tree(posix_sys());
    }
    MemorySys memory;
    EXPECT_EQ(stream_story(memory), real_log);
    EXPECT_EQ(tree(memory), real_tree);
    // Checks against fixed text as well, which would catch a mistake that both runs share.
    EXPECT_EQ(memory.file("kv.log"), "ONE\ntwo\nthree\nfour\nfive\nsix\n");
}

// A recorded save of three files, stopped at each of its steps as a killed
// process stops and then recovered, written down as it goes: the save code
// itself makes the calls.
std::vector<std::string> save_story(Sys& sys) {
    struct Stop {};
    std::vector<std::string> log;
    const std::vector<std::string> targets = {"save/db.map", "save/db.loc", "save/db.stg"};
    auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    sys.mkdir("save", 0777);
    // Each round stops at the step it is named after. A name that matches no step lets commit()
    // run to its end.
    for (const char* stop : {"written", "record", "rename 0", "rename 1", "rename 2", "done", "nowhere"}) {
        log.push_back(std::string("stop at ") + stop);
        log.push_back(std::string("old written ") +
                      (write_file_atomic("save/db.map", "old map", 7, sys) &&
                               write_file_atomic("./save/db.loc", "old loc", 7, sys)
                           ? "yes"
                           : "no"));
        const int fd = sys.open("save/db.map", O_RDONLY);
        // Gives one old file bits of its own, so the trees logged later show what the save and the
        // recovery do to them.
        sys.fchmod(fd, 0600);
        sys.close(fd);
        AtomicSave save("save/db.cmt", sys);
        save.add(targets[0], bytes("new map, longer"));
        save.add(targets[1], bytes("new loc"));
        save.add(targets[2], bytes("new stg"));
        save.set_step_hook([&](std::string_view step) {
            // Throwing from the hook leaves commit() in the middle of its work. `save` is declared
            // outside the try block, so its destructor does not run between the stop and the
            // recovery.
            if (step == stop) throw Stop{};
        });
        try {
            log.push_back(std::string("commit ") + (save.commit() ? "done" : "failed"));
        } catch (const Stop&) {
            log.push_back("stopped");
        }
        // Logs what the stop left behind. The same walk after recover_commit then shows what the
        // recovery changed.
        for (const std::string& line : tree(sys, "save")) log.push_back(line);
        int err = 0;
        const Recovery recovery = recover_commit("save/db.cmt", targets, &err, sys);
        log.push_back("recovery " + std::to_string(static_cast<int>(recovery)) + " " + std::to_string(err));
        for (const std::string& line : tree(sys, "save")) log.push_back(line);
        std::vector<std::uint8_t> map;
        const bool read = read_regular_file("save/db.map", map, &err, sys);
        log.push_back(std::string("map read ") + (read ? "yes " : "no ") + std::string(map.begin(), map.end()));
        std::vector<std::string> names;
        // The names are collected first and unlinked after the listing, so the directory does not
        // change under it. They are not logged, since their order may differ between the systems.
        // Removing them gives the next round an empty save/.
        log.push_back("listing " + std::to_string(for_each_name(
                                       "save", [&](std::string_view name) { names.emplace_back(name); }, sys)));
        for (const std::string& name : names) sys.unlink(("save/" + name).c_str());
    }
    return log;
}

TEST(MemorySysRunsTheSaveCode, AsOnDisk) {
    const mode_t old_umask = ::umask(022);
    std::vector<std::string> real_log;
    {
        test::ScratchCwd dir("kv_memsys");
        real_log = save_story(posix_sys());
    }
    ::umask(old_umask);
    MemorySys memory;
    EXPECT_EQ(save_story(memory), real_log);
}

struct Identity {
    ino_t ino;
    std::int64_t mtime;
    bool operator==(const Identity&) const = default;
};

// Number and time of last change together identify the contents of a file. In nanoseconds the time
// is about 1.8e18, which still fits in 64 bits. If stat fails the expectation is recorded and the
// test goes on with zeros.
Identity identity(Sys& sys, const char* path) {
    struct stat st {};
    EXPECT_EQ(sys.stat(path, &st), 0) << path;
    return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

TEST(MemorySysAssign, CopiesShareNothingVisibleAndKeepNumbersFresh) {
    MemorySys pristine;
    pristine.put_file("demo.map", "map bytes");
    pristine.put_file("backup/demo.loc", "loc bytes");
    ASSERT_EQ(pristine.link("demo.map", "backup/demo.map"), 0);
    ASSERT_EQ(pristine.mkdir("mtemp", 0777), 0);
    const Identity map = identity(pristine, "demo.map");
    const Identity loc = identity(pristine, "backup/demo.loc");

    MemorySys run;
    // `seen` and `latest` are carried over all rounds, so each new number and time is checked
    // against the earlier rounds too.
    std::set<ino_t> seen = {map.ino, loc.ino};
    std::int64_t latest = std::max(map.mtime, loc.mtime);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        run.assign(pristine);
        EXPECT_EQ(run.file_paths(), (std::vector<std::string>{"backup/demo.loc", "backup/demo.map", "demo.map"}));
        EXPECT_TRUE(run.is_directory("mtemp"));
        // The copy has the numbers and times of the pristine in each round, although `run` had
        // gone on to later ones before the assign.
        EXPECT_EQ(identity(run, "demo.map"), map);
        EXPECT_EQ(identity(run, "backup/demo.loc"), loc);
        struct stat st {};
        ASSERT_EQ(run.stat("backup/demo.map", &st), 0);
        EXPECT_EQ(st.st_nlink, 2u);

        // A write through one name shows through the other, and not in the
        // pristine.
        const int fd = run.open("demo.map", O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 1000);
        ASSERT_EQ(run.write(fd, "+", 1), 1);
        EXPECT_EQ(run.file("backup/demo.map"), "map bytes+");
        EXPECT_EQ(pristine.file("demo.map"), "map bytes");
        EXPECT_EQ(pristine.file("backup/demo.map"), "map bytes");
        const Identity changed = identity(run, "demo.map");
        EXPECT_EQ(changed.ino, map.ino);
        // The clock of `run` must not go back when it is assigned to. Otherwise a changed file
        // could get the number and time of a different version from an earlier round, and a cache
        // keyed on them would return the old contents.
        EXPECT_GT(changed.mtime, latest);
        latest = changed.mtime;

        // A file made in this round has a number and a time no earlier
        // file had.
        const int made = run.open("mtemp/new", O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(made, 1000);
        const Identity fresh = identity(run, "mtemp/new");
        EXPECT_TRUE(seen.insert(fresh.ino).second);
        EXPECT_GT(fresh.mtime, latest);
        latest = fresh.mtime;
        ASSERT_EQ(run.unlink("backup/demo.loc"), 0);
        // The stream and its descriptor are left open on purpose, to outlive the assign below.
        std::FILE* stream = run.fdopen(made, "wb");
        ASSERT_NE(stream, nullptr);

        // The next round starts from the pristine again: the descriptors
        // are gone, and a stream left open writes nowhere.
        run.assign(pristine);
        EXPECT_EQ(run.write(fd, "x", 1), -1);
        EXPECT_EQ(errno, EBADF);
        EXPECT_FALSE(run.file("mtemp/new"));
        EXPECT_EQ(run.file("demo.map"), "map bytes");
        EXPECT_EQ(run.file("backup/demo.loc"), "loc bytes");
        const int reused = run.open("demo.map", O_RDONLY);
        // The assign freed all descriptors, so the first open gets the same number as the first
        // one of this round. An old number can thus become valid again for another file.
        EXPECT_EQ(reused, fd);
        // fputs only fills the stream's buffer, so the failure shows at the flush. Neither the
        // write nor the close may touch demo.map or the reopened descriptor.
        std::fputs("late", stream);
        EXPECT_NE(std::fflush(stream), 0);
        std::fclose(stream);
        EXPECT_EQ(run.close(reused), 0);
        EXPECT_EQ(run.file("demo.map"), "map bytes");
    }
    // A stream that outlives its file system fails instead of reaching it.
    std::FILE* orphan = nullptr;
    {
        MemorySys gone;
        gone.put_file("f", "bytes");
        orphan = gone.fopen("f", "rb");
        ASSERT_NE(orphan, nullptr);
    }
    char c = 0;
    // Nothing was read before, so the stream's buffer is empty and this read has to go to the file
    // system that no longer exists.
    EXPECT_EQ(std::fread(&c, 1, 1, orphan), 0u);
    EXPECT_TRUE(std::ferror(orphan));
    std::fclose(orphan);

    // The pristine goes on with numbers of its own, independent of the copy.
    pristine.put_file("demo.map", "replaced");
    // put_file gives the name a new file instead of writing into the one it shared. The other hard
    // link therefore keeps the old bytes.
    EXPECT_EQ(pristine.file("backup/demo.map"), "map bytes");
    EXPECT_EQ(run.file("demo.map"), "map bytes");
}

TEST(MemorySys, PathsResolveFromTheRoot) {
    MemorySys sys;
    sys.put_file("./a/b/c.txt", "c");
    struct stat st {};
    // put_file has made the parents a and a/b. ".." at the root stays at the root, so the paths
    // that climb above it still find the file.
    for (const char* path : {"/a/b/c.txt", "a/b/c.txt", "./a//b/./c.txt", "../a/b/c.txt", "/../../a/b/../b/c.txt"}) {
        EXPECT_EQ(sys.stat(path, &st), 0) << path;
        EXPECT_EQ(st.st_mode, S_IFREG | 0644u) << path;
    }
    for (const char* path : {"/", ".", "..", "a/..", "/a/b/"}) {
        EXPECT_EQ(sys.stat(path, &st), 0) << path;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << path;
    }
    EXPECT_EQ(sys.rmdir("/"), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(sys.open("/", O_RDONLY | O_CREAT, 0644), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(sys.open(nullptr, O_RDONLY), -1);
    EXPECT_EQ(errno, EFAULT);
    // One path component may have at most 255 bytes on Linux, so 300 is too long.
    EXPECT_EQ(sys.stat(std::string(300, 'n').c_str(), &st), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(sys.file_paths(), std::vector<std::string>{"a/b/c.txt"});
    EXPECT_TRUE(sys.is_directory("a/b"));
    EXPECT_FALSE(sys.is_directory("a/b/c.txt"));
    EXPECT_THROW(sys.put_file("a/b/c.txt/d", "x"), std::invalid_argument);
    EXPECT_THROW(sys.put_file("a/b", "x"), std::invalid_argument);
}

TEST(MemorySys, ClockStartsAtAFixedDateAndMovesAtEachChange) {
    MemorySys sys;
    const int fd = sys.open("f", O_RDWR | O_CREAT, 0644);
    struct stat st {};
    ASSERT_EQ(sys.fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1767225600);  // 2026-01-01 00:00:00 UTC
    struct stat root {};
    ASSERT_EQ(sys.stat(".", &root), 0);
    EXPECT_EQ(st.st_dev, root.st_dev);
    std::int64_t last = st.st_mtim.tv_nsec;
    // Tells whether the time moved since the last call and then takes the new time as the base. It
    // compares the nanoseconds alone, which works as long as the few changes made here stay within
    // one second.
    auto moved = [&] {
        sys.fstat(fd, &st);
        const bool later = st.st_mtim.tv_nsec > last;
        last = st.st_mtim.tv_nsec;
        return later;
    };
    sys.write(fd, "abc", 3);
    EXPECT_TRUE(moved());
    char c;
    sys.read(fd, &c, 1);
    sys.lseek(fd, 0, SEEK_SET);
    // Reading and seeking are not changes and must leave the time alone.
    EXPECT_FALSE(moved());
    sys.write(fd, "d", 1);
    EXPECT_TRUE(moved());
    ASSERT_EQ(sys.ftruncate(fd, 2), 0);
    EXPECT_TRUE(moved());
    EXPECT_EQ(st.st_size, 2);
    // Opened and closed through a second descriptor. The emptied size and the later time are then
    // seen through the first one.
    sys.close(sys.open("f", O_WRONLY | O_TRUNC));
    EXPECT_TRUE(moved());
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_ctim.tv_nsec, st.st_mtim.tv_nsec);
    EXPECT_EQ(st.st_blksize, 4096);

    MemorySys other;
    other.put_file("f", "x");
    EXPECT_EQ(other.file("f"), "x");
    EXPECT_EQ(sys.file("f"), "");
}

TEST(MemorySys, LoadsARealDirectory) {
    ScratchDir dir("kv_memsys_load");
    test::write_file(dir.file("dbstring"), "strings");
    fs::create_directories(dir.path() / "pics");
    fs::create_directories(dir.path() / "mtemp");
    // The length has to be given, since the first byte is a NUL and would end the string.
    test::write_file(dir.file("pics/icons.v4"), std::string("\0\1\2", 3));
    fs::permissions(dir.file("dbstring"), fs::perms(0600));
    MemorySys sys;
    sys.load_directory(dir.path());
    EXPECT_EQ(sys.file_paths(), (std::vector<std::string>{"dbstring", "pics/icons.v4"}));
    EXPECT_EQ(sys.file("pics/icons.v4"), std::string("\0\1\2", 3));
    EXPECT_TRUE(sys.is_directory("mtemp"));
    struct stat st {};
    ASSERT_EQ(sys.stat("dbstring", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(MemorySys, DescriptorsCountFromAThousandAndAreReused) {
    MemorySys sys;
    sys.put_file("f", "");
    const int a = sys.open("f", O_RDONLY);
    const int b = sys.open("f", O_RDONLY);
    EXPECT_EQ(a, 1000);
    EXPECT_EQ(b, 1001);
    sys.close(a);
    // The lowest free number is handed out first, as the kernel does, so 1000 comes back while
    // 1001 is still open.
    EXPECT_EQ(sys.open("f", O_RDONLY), 1000);
    for (int fd : {0, 1, 2, 999, 1002, -1}) {
        struct stat st {};
        EXPECT_EQ(sys.fstat(fd, &st), -1) << fd;
        EXPECT_EQ(errno, EBADF);
    }
    // As a process's descriptor limit: a program that leaks descriptors
    // fails as it would under the kernel's default limit.
    int last = -1;
    while ((last = sys.open("f", O_RDONLY)) >= 0) ASSERT_LT(last, 1000 + 1024);
    // The loop ends at the first failed open, and its bound makes the test fail if no limit is
    // reached within 1024 descriptors. Afterwards 1500 is the one free number, so the next open
    // has to return it.
    EXPECT_EQ(errno, EMFILE);
    sys.close(1500);
    EXPECT_EQ(sys.open("f", O_RDONLY), 1500);
}

// A write far beyond the end fails as beyond the largest file of a disk,
// instead of trying to hold gigabytes.
TEST(MemorySys, RefusesHugeFiles) {
    MemorySys sys;
    const int fd = sys.open("f", O_RDWR | O_CREAT, 0644);
    // A seek alone changes nothing and may go to 1 TiB. It is the write or the ftruncate that
    // would have to grow the file, and those are refused.
    ASSERT_EQ(sys.lseek(fd, off_t{1} << 40, SEEK_SET), off_t{1} << 40);
    EXPECT_EQ(sys.write(fd, "x", 1), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(sys.ftruncate(fd, off_t{1} << 40), -1);
    EXPECT_EQ(errno, EFBIG);
    ASSERT_EQ(sys.lseek(fd, 1 << 20, SEEK_SET), 1 << 20);
    EXPECT_EQ(sys.write(fd, "x", 1), 1);
    struct stat st {};
    ASSERT_EQ(sys.fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, (1 << 20) + 1);
    // The byte written at 1 MiB is the first that is not NUL, so the whole gap before it reads as
    // zeros.
    EXPECT_EQ(sys.file("f")->find_first_not_of('\0'), std::size_t{1} << 20);
}

}  // namespace
}  // namespace kv
