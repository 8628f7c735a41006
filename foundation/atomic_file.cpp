#include "foundation/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

namespace kv {
namespace {

constexpr std::string_view kRecordMagic = "kv-commit 1";
constexpr std::string_view kForward = "forward";
constexpr std::string_view kUndo = "undo";
// A commit record names a handful of files; anything longer is not one.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

std::string temp_of(const std::string& path) { return path + ".new"; }
std::string old_of(const std::string& path) { return path + ".old"; }

// 0, or the error number of the first write that failed.
int write_all(Sys& sys, int fd, const void* data, std::size_t len) {
    const auto* p = static_cast<const char*>(data);
    while (len > 0) {
        const ssize_t n = sys.write(fd, p, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        p += n;
        len -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Opens a file for reading without blocking and keeps it only when it is
// a regular file: the descriptor, with what fstat found in st, or -1 with
// the error number in err.
int open_regular_fd(Sys& sys, const std::string& path, struct stat& st, int& err) {
    if (path.empty()) {
        err = ENOENT;
        return -1;
    }
    // Opening without blocking: a FIFO with no writer would otherwise wait
    // for ever.
    const int fd = sys.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (sys.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        sys.close(fd);
        return -1;
    }
    // Reads block as usual again. O_NONBLOCK is the only status flag the
    // open set, so setting none clears it.
    (void)sys.set_status_flags(fd, 0);
    return fd;
}

// Writes a whole new file and syncs it; 0 or the error number. The file
// gets `mode` when one is given (the bits of the file it is to replace).
int write_synced(Sys& sys, const std::string& path, const void* data, std::size_t len, const mode_t* mode) {
    const int fd = sys.open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int err = write_all(sys, fd, data, len);
    if (!err && mode && sys.fchmod(fd, *mode) != 0) err = errno;
    if (!err && sys.fdatasync(fd) != 0) err = errno;
    if (sys.close(fd) != 0 && !err) err = errno;
    return err;
}

// Removes a file left by a save (when there is one); never a directory,
// which unlink refuses (EISDIR).
void remove_file(Sys& sys, const std::string& path) { (void)sys.unlink(path.c_str()); }

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Makes the renames and removals in a directory durable; 0 or the error.
int sync_directory_of(Sys& sys, const std::string& path) {
    const int fd = sys.open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = sys.fsync(fd) == 0 ? 0 : errno;
    sys.close(fd);
    return err;
}

// The directory syncs of one commit or recovery: each directory is opened
// once and synced as often as the protocol needs.
class DirectorySyncs {
public:
    explicit DirectorySyncs(Sys& sys) : sys_(&sys) {}
    DirectorySyncs(const DirectorySyncs&) = delete;
    DirectorySyncs& operator=(const DirectorySyncs&) = delete;
    ~DirectorySyncs() {
        for (const Dir& d : dirs_) sys_->close(d.fd);
    }

    // Makes the renames and removals in the directory of path durable; 0 or
    // the error number.
    int sync_of(const std::string& path) {
        std::string dir = directory_of(path);
        int fd = -1;
        for (const Dir& d : dirs_)
            if (d.path == dir) fd = d.fd;
        if (fd < 0) {
            fd = sys_->open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return errno;
            dirs_.push_back(Dir{std::move(dir), fd});
        }
        return sys_->fsync(fd) == 0 ? 0 : errno;
    }

    // One sync of each directory that holds one of the paths; the first
    // error number.
    int sync_all(const std::vector<std::string>& paths) {
        std::vector<std::string> done;
        int err = 0;
        for (const std::string& p : paths) {
            std::string dir = directory_of(p);
            if (std::find(done.begin(), done.end(), dir) != done.end()) continue;
            if (const int e = sync_of(p); e && !err) err = e;
            done.push_back(std::move(dir));
        }
        return err;
    }

private:
    struct Dir {
        std::string path;
        int fd;
    };
    Sys* sys_;
    std::vector<Dir> dirs_;
};

}  // namespace

int for_each_name(const std::string& dir, const std::function<void(std::string_view)>& each,
                  Sys& sys) {
    const int fd = sys.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    alignas(alignof(struct dirent64)) char buf[32768];
    constexpr std::size_t kNameAt = offsetof(struct dirent64, d_name);
    constexpr std::size_t kLengthAt = offsetof(struct dirent64, d_reclen);
    int err = 0;
    for (;;) {
        const ssize_t n = sys.getdents64(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
        std::size_t at = 0;
        while (at + kNameAt < static_cast<std::size_t>(n)) {
            unsigned short length = 0;
            std::memcpy(&length, buf + at + kLengthAt, sizeof length);
            if (length <= kNameAt || at + length > static_cast<std::size_t>(n)) {
                err = EIO;  // never from a sound kernel; stop rather than guess
                break;
            }
            const char* name = buf + at + kNameAt;
            const std::string_view entry(name, ::strnlen(name, length - kNameAt));
            if (entry != "." && entry != "..") each(entry);
            at += length;
        }
        if (err) break;
    }
    sys.close(fd);
    return err;
}

namespace {

bool ascii_only(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Which of the paths may name something (a file, a directory, anything)
// now, bit i for paths[i], found with one read of the directory they lie
// in instead of a stat of each. A path is ruled out only when that
// directory was read whole and holds no entry that could be reached by
// its name: a file system may ignore case, or fold and normalise names
// beyond ASCII, so an entry that differs from the name in ASCII case only,
// and any entry or name beyond ASCII, counts as a possible match. Paths in
// different directories are all kept. What may exist is then looked at by
// its exact name.
std::uint64_t may_exist(Sys& sys, const std::vector<std::string>& paths) {
    constexpr std::uint64_t kAll = ~std::uint64_t{0};
    if (paths.empty() || paths.size() > 64) return kAll;
    const std::size_t cut = paths[0].rfind('/') + 1;  // 0 without a slash
    const std::string_view prefix = std::string_view(paths[0]).substr(0, cut);
    std::uint64_t found = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string_view name = std::string_view(paths[i]).substr(cut);
        if (paths[i].compare(0, cut, prefix) != 0 || name.find('/') != std::string_view::npos) return kAll;
        if (name.empty() || name == "." || name == ".." || !ascii_only(name)) found |= std::uint64_t{1} << i;
    }
    auto see = [&](std::string_view entry) {
        if (!ascii_only(entry)) found = kAll;
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (entry.size() + cut == paths[i].size() &&
                ::strncasecmp(entry.data(), paths[i].data() + cut, entry.size()) == 0)
                found |= std::uint64_t{1} << i;
    };
    const int err = for_each_name(directory_of(paths[0]), see, sys);
    return err ? kAll : found;
}

// A 64-bit hash of a file's bytes, to tell the bytes of one save from
// those of another. Four independent lanes of 8 bytes keep the multiplier
// busy, so hashing costs a fraction of writing the bytes.
std::uint64_t content_hash(const std::uint8_t* p, std::size_t n) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    std::uint64_t h[4] = {n ^ 0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL,
                          0x082EFA98EC4E6C89ULL};
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (int k = 0; k < 4; ++k) {
            std::uint64_t w;
            std::memcpy(&w, p + i + 8 * static_cast<std::size_t>(k), 8);
            h[k] = (h[k] ^ w) * kMul;
            h[k] ^= h[k] >> 31;
        }
    }
    std::uint64_t r = h[0] ^ (h[1] * 3) ^ (h[2] * 5) ^ (h[3] * 7);
    for (; i < n; ++i) r = (r ^ p[i]) * 0x100000001B3ULL;
    r ^= r >> 29;
    r *= kMul;
    r ^= r >> 32;
    return r;
}

// Whether a regular file holds exactly `size` bytes of the given hash.
bool file_matches(Sys& sys, const std::string& path, std::uint64_t size, std::uint64_t hash) {
    RegularFile f(sys);
    if (!f.open(path) || f.size() != size) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    return f.read(bytes.data(), bytes.size(), &got) && got == bytes.size() &&
           content_hash(bytes.data(), bytes.size()) == hash;
}

// Copies a file to a new synced file (where a second name cannot be made
// with a link); 0 or the error number.
int copy_synced(Sys& sys, const std::string& from, const std::string& to) {
    int err = 0;
    RegularFile f(sys);
    if (!f.open(from, &err)) return err;
    std::vector<std::uint8_t> bytes;
    if (!f.read_all(bytes)) return EIO;
    const mode_t mode = f.mode();
    f.close();
    return write_synced(sys, to, bytes.data(), bytes.size(), &mode);
}

// Gives a file its second name, target + ".old": a hard link, replacing a
// name left from before, or a synced copy where links are refused; 0 or
// the error number.
int make_second_name(Sys& sys, const std::string& target, const std::string& old) {
    if (sys.link(target.c_str(), old.c_str()) == 0) return 0;
    if (errno == EEXIST) {
        remove_file(sys, old);
        if (sys.link(target.c_str(), old.c_str()) == 0) return 0;
    }
    return copy_synced(sys, target, old);
}

struct Entry {
    std::string target;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool had_old = false;
};

// How the record names a file: by its name alone when it lies in the
// record's directory (so that recovery finds it however the directory is
// spelled), else by its path.
std::string record_name(const std::string& record, const std::string& target) {
    if (directory_of(target) == directory_of(record) && target.find('/') != std::string::npos)
        return target.substr(target.rfind('/') + 1);
    return target;
}

// The path of a file the record names.
std::string resolve_name(const std::string& record, const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const std::size_t slash = record.rfind('/');
    return slash == std::string::npos ? name : record.substr(0, slash + 1) + name;
}

std::string record_text(const std::string& record, std::string_view state, const std::vector<Entry>& entries) {
    std::string t(kRecordMagic);
    t += '\n';
    t += state;
    t += '\n';
    char num[64];
    for (const Entry& e : entries) {
        std::snprintf(num, sizeof num, "%llx %llx %d ", static_cast<unsigned long long>(e.size),
                      static_cast<unsigned long long>(e.hash), e.had_old ? 1 : 0);
        t += num;
        t += record_name(record, e.target);
        t += '\n';
    }
    t += "end\n";
    return t;
}

bool parse_record(const std::string& text, std::string& state, std::vector<Entry>& entries) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return false;  // every line ends
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    if (lines.size() < 3 || lines[0] != kRecordMagic || lines.back() != "end") return false;
    state = lines[1];
    if (state != kForward && state != kUndo) return false;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        unsigned long long size = 0, hash = 0;
        int had_old = 0, used = 0;
        if (std::sscanf(lines[i].c_str(), "%llx %llx %d %n", &size, &hash, &had_old, &used) != 3 ||
            used <= 0 || (had_old != 0 && had_old != 1))
            return false;
        Entry e;
        e.size = size;
        e.hash = hash;
        e.had_old = had_old == 1;
        e.target = lines[i].substr(static_cast<std::size_t>(used));
        if (e.target.empty()) return false;
        entries.push_back(std::move(e));
    }
    return !entries.empty();
}

// Puts the record in place: written to a temporary, synced, renamed, and
// the directory synced. 0 or the error number.
int write_record(Sys& sys, const std::string& path, std::string_view state, const std::vector<Entry>& entries,
                 DirectorySyncs& syncs) {
    const std::string text = record_text(path, state, entries);
    const std::string temp = temp_of(path);
    if (const int err = write_synced(sys, temp, text.data(), text.size(), nullptr)) {
        remove_file(sys, temp);
        return err;
    }
    if (sys.rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        remove_file(sys, temp);
        return err;
    }
    return syncs.sync_of(path);
}

bool read_record(Sys& sys, const std::string& path, std::string& text) {
    RegularFile f(sys);
    if (!f.open(path)) return false;
    text.assign(kMaxRecordBytes + 1, '\0');
    std::size_t n = 0;
    if (!f.read(text.data(), text.size(), &n) || n > kMaxRecordBytes) return false;
    text.resize(n);
    return true;
}

// Puts back every file whose target holds the new bytes of its entry: from
// its second name, or by removing it when there was no file before. True
// when every such file was put back.
bool undo_by_content(Sys& sys, const std::vector<Entry>& entries, int& err) {
    bool ok = true;
    for (const Entry& e : entries) {
        if (!file_matches(sys, e.target, e.size, e.hash)) continue;  // not replaced
        if (e.had_old) {
            const std::string old = old_of(e.target);
            if (!regular_file_exists(old, sys) || sys.rename(old.c_str(), e.target.c_str()) != 0) {
                if (!err) err = regular_file_exists(old, sys) ? errno : ENOENT;
                ok = false;
            }
        } else if (sys.unlink(e.target.c_str()) != 0) {
            if (!err) err = errno;
            ok = false;
        }
    }
    return ok;
}

std::vector<std::string> targets_of(const std::vector<Entry>& entries) {
    std::vector<std::string> t;
    for (const Entry& e : entries) t.push_back(e.target);
    return t;
}

}  // namespace

std::string error_text(int err) {
    switch (err) {
        case 0: return "unknown error";
        case ENOSPC: return "disk full";
        case EDQUOT: return "disk quota exceeded";
        case EROFS: return "read-only file system";
        case EACCES: return "permission denied";
        case EPERM: return "not permitted";
        case EIO: return "input/output error";
        case EISDIR: return "is a directory";
        case ENOENT: return "not found";
        case EFBIG: return "file too large";
        case EINVAL: return "not a plain file";
        case ENAMETOOLONG: return "name too long";
        case EBUSY: return "file busy";
        case ETXTBSY: return "file busy";
        case EMFILE:
        case ENFILE: return "too many open files";
        case ENOMEM: return "out of memory";
        default: break;
    }
    return std::strerror(err);
}

int open_regular_descriptor(const std::string& path, struct stat* st, int* err, Sys& sys) {
    int e = 0;
    const int fd = open_regular_fd(sys, path, *st, e);
    if (fd < 0 && err) *err = e;
    return fd;
}

std::FILE* open_regular_file(const std::string& path, int* err, Sys& sys) {
    auto failed = [&](int e) -> std::FILE* {
        if (err) *err = e;
        return nullptr;
    };
    struct stat st {};
    int e = 0;
    const int fd = open_regular_fd(sys, path, st, e);
    if (fd < 0) return failed(e);
    std::FILE* f = sys.fdopen(fd, "rb");
    if (!f) {
        e = errno;
        sys.close(fd);
        return failed(e);
    }
    return f;
}

bool RegularFile::open(const std::string& path, int* err) {
    close();
    struct stat st {};
    int e = 0;
    fd_ = open_regular_fd(*sys_, path, st, e);
    if (fd_ < 0) {
        if (err) *err = e;
        return false;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    mode_ = static_cast<unsigned>(st.st_mode & 07777);
    pos_ = 0;
    return true;
}

void RegularFile::close() {
    if (fd_ >= 0) sys_->close(fd_);
    fd_ = -1;
    size_ = pos_ = 0;
    mode_ = 0;
}

bool RegularFile::read(void* data, std::size_t n, std::size_t* got) {
    auto* p = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    bool ok = fd_ >= 0;
    while (ok && done < n) {
        const ssize_t r = sys_->read(fd_, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            ok = false;
        } else if (r == 0) {
            break;
        } else {
            done += static_cast<std::size_t>(r);
        }
    }
    pos_ += done;
    *got = done;
    return ok;
}

bool RegularFile::read_all(std::vector<std::uint8_t>& out) {
    // The size is known from the open: one buffer of that size, one read,
    // and a read that finds the end (or the bytes of a file that grew
    // meanwhile, which is read to its end).
    std::size_t got = 0;
    out.resize(static_cast<std::size_t>(size_ > pos_ ? size_ - pos_ : 0));
    std::uint8_t more[4096];
    for (;;) {
        const bool beyond = got == out.size();
        std::uint8_t* at = beyond ? more : out.data() + got;
        const ssize_t r = sys_->read(fd_, at, beyond ? sizeof more : out.size() - got);
        if (r <= 0) {
            if (r < 0 && errno == EINTR) continue;
            out.resize(got);
            return r == 0;
        }
        if (beyond) out.insert(out.end(), more, more + r);
        got += static_cast<std::size_t>(r);
        pos_ += static_cast<std::uint64_t>(r);
    }
}

bool RegularFile::seek(std::uint64_t offset) {
    if (fd_ < 0 || offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    if (sys_->lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    pos_ = offset;
    return true;
}

bool read_regular_file(const std::string& path, std::vector<std::uint8_t>& out, int* err,
                       Sys& sys) {
    RegularFile f(sys);
    if (!f.open(path, err)) {
        out.clear();
        return false;
    }
    // The bytes are read over what the buffer held, so that a buffer kept
    // from an earlier read of about the same size is not zeroed first.
    if (f.read_all(out)) return true;
    if (err) *err = EIO;
    return false;
}

bool regular_file_exists(const std::string& path, Sys& sys) {
    struct stat st {};
    return !path.empty() && sys.stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool path_exists(const std::string& path, Sys& sys) {
    struct stat st {};
    return !path.empty() && sys.lstat(path.c_str(), &st) == 0;
}

void AtomicSave::add(std::string path, std::vector<std::uint8_t> bytes) {
    File* f = nullptr;
    for (File& g : files_)
        if (g.path == path) f = &g;
    if (!f) f = &files_.emplace_back(File{std::move(path), {}, {}});
    f->owned = std::move(bytes);
    f->bytes = f->owned;
}

void AtomicSave::add_view(std::string path, std::span<const std::uint8_t> bytes) {
    File* f = nullptr;
    for (File& g : files_)
        if (g.path == path) f = &g;
    if (!f) f = &files_.emplace_back(File{std::move(path), {}, {}});
    f->owned.clear();
    f->bytes = bytes;
}

bool AtomicSave::fail(const std::string& path, int err, std::string* failed_path) {
    error_ = err ? err : EIO;
    if (failed_path) *failed_path = path;
    return false;
}

bool AtomicSave::commit(std::string* failed_path) {
    error_ = 0;
    const std::size_t n = files_.size();
    std::vector<Entry> entries(n);
    std::vector<std::string> paths;
    // One stat of each target tells what it is: its permission bits go to
    // its replacement, and it gets a second name before it is replaced.
    std::vector<char> replaces(n, 0);
    std::vector<mode_t> modes(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const File& f = files_[i];
        // Anything but a regular file in a target's place would make its
        // rename fail after other files were replaced; refuse before
        // writing.
        if (f.path.empty()) return fail(f.path, ENOENT, failed_path);
        struct stat st {};
        if (sys_->stat(f.path.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) return fail(f.path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, failed_path);
            replaces[i] = 1;
            modes[i] = st.st_mode & 07777;
        }
        entries[i].target = f.path;
        entries[i].size = f.bytes.size();
        entries[i].hash = content_hash(f.bytes.data(), f.bytes.size());
        paths.push_back(f.path);
    }

    auto remove_temps = [&](std::size_t from) {
        for (std::size_t i = from; i < n; ++i) remove_file(*sys_, temp_of(files_[i].path));
    };
    auto remove_olds = [&] {
        for (std::size_t i = 0; i < n; ++i)
            if (entries[i].had_old) remove_file(*sys_, old_of(files_[i].path));
    };

    // 1. Every temporary is written and its writeback started; only then
    // is any of them waited for.
    std::vector<int> fds(n, -1);
    int err = 0;
    std::size_t failed = n;
    for (std::size_t i = 0; i < n && !err; ++i) {
        const File& f = files_[i];
        const int fd = sys_->open(temp_of(f.path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            err = errno;
            failed = i;
            break;
        }
        fds[i] = fd;
        err = write_all(*sys_, fd, f.bytes.data(), f.bytes.size());
        if (!err && replaces[i] && sys_->fchmod(fd, modes[i]) != 0) err = errno;
        if (!err) (void)sys_->start_writeback(fd);
        if (err) failed = i;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (fds[i] < 0) continue;
        if (!err && sys_->fdatasync(fds[i]) != 0) {
            err = errno;
            failed = i;
        }
        if (sys_->close(fds[i]) != 0 && !err) {
            err = errno;
            failed = i;
        }
    }
    if (err) {
        // Temporaries are only removed where this commit made them; one that
        // could not be opened (a directory, say) is none of its files.
        for (std::size_t i = 0; i < n; ++i)
            if (fds[i] >= 0) remove_file(*sys_, temp_of(files_[i].path));
        return fail(files_[failed].path, err, failed_path);
    }
    step("written");

    // 2. Second names for the files about to be replaced.
    for (std::size_t i = 0; i < n; ++i) {
        if (!replaces[i]) continue;
        const std::string& target = files_[i].path;
        const std::string old = old_of(target);
        err = make_second_name(*sys_, target, old);
        if (err) {
            remove_file(*sys_, old);
            remove_olds();
            remove_temps(0);
            return fail(target, err, failed_path);
        }
        entries[i].had_old = true;
    }

    // 3. The record: from here on the new version is the one.
    DirectorySyncs syncs(*sys_);
    if (!record_.empty()) {
        err = write_record(*sys_, record_, kForward, entries, syncs);
        if (err) {
            remove_olds();
            remove_temps(0);
            return fail(record_, err, failed_path);
        }
    }
    step("record");

    // 4. The renames.
    for (std::size_t i = 0; i < n; ++i) {
        step("rename " + std::to_string(i));
        const std::string& target = files_[i].path;
        if (sys_->rename(temp_of(target).c_str(), target.c_str()) == 0) continue;
        err = errno;
        // Put back what was replaced; the undo record lets a later open
        // finish the undo should this process die on the way.
        if (!record_.empty()) (void)write_record(*sys_, record_, kUndo, entries, syncs);
        bool undone = true;
        for (std::size_t j = 0; j < i; ++j) {
            const Entry& e = entries[j];
            const int r = e.had_old ? sys_->rename(old_of(e.target).c_str(), e.target.c_str())
                                    : sys_->unlink(e.target.c_str());
            if (r != 0) undone = false;
        }
        remove_temps(i);
        (void)syncs.sync_all(paths);
        if (undone) {
            remove_olds();
            if (!record_.empty()) remove_file(*sys_, record_);
        }
        return fail(target, err, failed_path);
    }
    (void)syncs.sync_all(paths);
    remove_olds();
    if (!record_.empty()) remove_file(*sys_, record_);
    step("done");
    return true;
}

Recovery recover_commit(const std::string& record_path, std::span<const std::string> targets, int* err_out,
                        Sys& sys) {
    Recovery result = Recovery::Clean;
    int err = 0;
    // The names a save may have left, looked for with one read of their
    // directory: the record, its temporary, and each target's temporary
    // and second name.
    std::vector<std::string> left{record_path, temp_of(record_path)};
    for (const std::string& t : targets) {
        left.push_back(temp_of(t));
        left.push_back(old_of(t));
    }
    const std::uint64_t maybe = may_exist(sys, left);
    auto may = [&](std::size_t i) { return ((maybe >> i) & 1) != 0; };
    // Once a record was settled, every name is removed whatever the
    // directory held before.
    bool settled = false;
    if (may(0) && path_exists(record_path, sys)) {
        settled = true;
        DirectorySyncs syncs(sys);
        std::string text, state;
        std::vector<Entry> entries;
        bool valid = read_record(sys, record_path, text) && parse_record(text, state, entries);
        for (Entry& e : entries) e.target = resolve_name(record_path, e.target);
        for (const Entry& e : entries)
            if (std::find(targets.begin(), targets.end(), e.target) == targets.end()) valid = false;
        if (valid && state == kForward) {
            // Every temporary that still holds its new bytes is renamed; one
            // that does not was renamed already (or the record is stale).
            bool ok = true;
            for (const Entry& e : entries) {
                const std::string temp = temp_of(e.target);
                if (file_matches(sys, temp, e.size, e.hash) && sys.rename(temp.c_str(), e.target.c_str()) != 0) {
                    err = errno;
                    ok = false;
                    break;
                }
            }
            if (ok) {
                (void)syncs.sync_all(targets_of(entries));
                result = Recovery::Finished;
            } else {
                (void)write_record(sys, record_path, kUndo, entries, syncs);
                state = std::string(kUndo);
            }
        }
        if (valid && state == kUndo) {
            if (!undo_by_content(sys, entries, err)) {
                if (err_out) *err_out = err;
                return Recovery::Failed;
            }
            (void)syncs.sync_all(targets_of(entries));
            result = Recovery::Undone;
        }
        remove_file(sys, record_path);
    }
    for (std::size_t i = 1; i < left.size(); ++i)
        if (settled || may(i)) remove_file(sys, left[i]);
    if (err_out) *err_out = err;
    return result;
}

bool write_file_atomic(const std::string& path, const void* data, std::size_t len, Sys& sys) {
    return write_file_via(temp_of(path), path, data, len, nullptr, sys);
}

bool write_file_via(const std::string& temp_path, const std::string& path, const void* data, std::size_t len,
                    int* err_out, Sys& sys) {
    auto failed = [&](int e) {
        if (err_out) *err_out = e;
        return false;
    };
    if (path.empty() || temp_path.empty()) return failed(ENOENT);
    // One stat: a target that is not a regular file is refused, a regular
    // one gives its permission bits to its replacement.
    struct stat st {};
    const bool replaces = sys.stat(path.c_str(), &st) == 0;
    if (replaces && !S_ISREG(st.st_mode)) return failed(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const mode_t mode = st.st_mode & 07777;
    if (const int err = write_synced(sys, temp_path, data, len, replaces ? &mode : nullptr)) {
        remove_file(sys, temp_path);
        return failed(err);
    }
    if (sys.rename(temp_path.c_str(), path.c_str()) != 0) {
        const int err = errno;
        remove_file(sys, temp_path);
        return failed(err);
    }
    (void)sync_directory_of(sys, path);
    return true;
}

}  // namespace kv
