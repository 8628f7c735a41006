/*
 * Keeps a tree of directories and files in memory and answers file calls on it the way Linux does,
 * a failure being -1 (or nullptr) with errno set. Path calls go through resolve(), whose Where
 * tells the holding directory and the node named; open() turns that node into an Open in the slot
 * table, and the calls on descriptors find it again through descriptor(). Bytes may be shared
 * between objects after assign(), so writers go through writable() first. Changes draw their times
 * from one counter, tick(). FILE* streams run over the same descriptors through Stream cookies.
 */
#include "foundation/memory_sys.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace kv {

// A directory or a regular file. Hard links share one node; a descriptor
// holds one too, so that an unlinked file lives on while it is open.
struct MemorySys::Node {
    // assign() copies the number, so a copied file keeps its identity in stat.
    ino_t ino = 0;
    bool directory = false;
    // Permission bits without the file type, which fill_stat() adds. They are reported, but open()
    // does not check them.
    mode_t bits = 0;
    // The names of a regular file; 0 once the last is gone. A directory
    // has 1 while it is in the tree, 0 once removed.
    nlink_t links = 0;
    // The one time a node has; fill_stat() reports it as the access and change times too.
    std::int64_t mtime_ns = 0;
    // A regular file's bytes, shared with the copies assign() made until
    // one side writes them (see writable()).
    std::shared_ptr<std::string> bytes;
    // A directory's entries, in name order (the order getdents64 lists).
    std::map<std::string, NodePtr, std::less<>> entries;
    // The directory holding this one (the root holds itself); nullptr for
    // a removed directory and for files.
    Node* parent = nullptr;
};

// An open descriptor.
struct MemorySys::Open {
    NodePtr node;
    int access = O_RDONLY;
    // O_APPEND and O_NONBLOCK as set.
    int status = 0;
    // A file's offset in bytes. It may lie past the end: read() then returns 0, and write() fills
    // the gap with zeros.
    off_t pos = 0;
    // A directory's position: the number of records listed so far, and the
    // name of the last entry listed, so that names added or removed
    // meanwhile neither repeat nor skip the others.
    std::uint64_t listed = 0;
    std::string last_listed;
    // Differs for each descriptor made, even when a closed number is used again, so that a Stream
    // can tell its own descriptor from a successor.
    std::uint64_t serial = 0;
};

// Where a path leads: the directory holding its last name, and what that
// name names.
struct MemorySys::Where {
    // The kinds other than name stand for directories that exist already, so calls that create,
    // move or remove a name refuse them.
    enum class Last { name, dot, dotdot, root };
    // An errno value when the path cannot be followed, else 0. A missing last name is no error
    // here: err stays 0 and node is nullptr, and each caller decides what that means.
    int err = 0;
    Node* dir = nullptr;
    // Filled only when last is Last::name and err is 0.
    std::string name;
    Last last = Last::name;
    // The node the whole path names, or nullptr when the last name is free.
    NodePtr node;
    // The path ends in "/": it must name a directory.
    bool slash = false;
};

namespace {

// The st_dev of every node, so within one object the inode number alone tells two files apart.
constexpr dev_t kDevice = 0x6b76;
// Slot i of open_ is descriptor 1000 + i, so slot 3 is 1003. descriptor() answers nullptr for
// smaller numbers.
constexpr int kFirstDescriptor = 1000;
// As many descriptors as a process may hold by default.
constexpr std::size_t kMaxDescriptors = 1024;
// Both limits leave out the closing NUL: a path of 4095 bytes passes and one of 4096 gets
// ENAMETOOLONG.
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxPath = 4095;
// The largest file: a write or truncation beyond it fails with EFBIG, as
// beyond the largest file of a disk file system, instead of trying to hold
// it in memory.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 28;
// Linux writes at most this many bytes in one call.
constexpr std::size_t kMaxWrite = 0x7ffff000;
// 2026-01-01 00:00:00 UTC.
constexpr std::int64_t kEpochNs = 1767225600LL * 1000000000LL;
// Taken off the modes given to open() and mkdir(): 0666 becomes 0644, and 0777 becomes 0755.
constexpr mode_t kUmask = 022;

int fail(int err) {
    errno = err;
    return -1;
}

// Copy on write. A use count above 1 means that another node holds the same string, so this node
// gets its own copy before the change. Changing node.bytes without this call would also change the
// file in the other object.
std::string& writable(std::shared_ptr<std::string>& bytes) {
    if (!bytes)
        bytes = std::make_shared<std::string>();
    else if (bytes.use_count() > 1)
        bytes = std::make_shared<std::string>(*bytes);
    return *bytes;
}

// A directory's parent (the root's is itself).
template <class N>
N* parent_of(N* dir) {
    return dir->parent ? dir->parent : dir;
}

}  // namespace

// The callbacks of a FILE* on a descriptor of this object.
struct MemorySys::Stream {
    // Expires when the object's self_ is destroyed, so a stream that outlives the object fails
    // with EBADF instead of following a dangling pointer.
    std::weak_ptr<MemorySys*> owner;
    int fd;
    std::uint64_t serial;

    // The object the stream was made on, while it lives and the descriptor
    // still is the one the stream was made on (assign() closes every
    // descriptor, and a later open may reuse the number); else nullptr.
    MemorySys* sys() const {
        const std::shared_ptr<MemorySys*> alive = owner.lock();
        if (!alive) return nullptr;
        const Open* o = (*alive)->descriptor(fd);
        return o && o->serial == serial ? *alive : nullptr;
    }
    static ssize_t read(void* cookie, char* buf, std::size_t n) {
        const auto* s = static_cast<Stream*>(cookie);
        MemorySys* sys = s->sys();
        return sys ? sys->read(s->fd, buf, n) : fail(EBADF);
    }
    // A cookie write reports a failure as 0 bytes, errno set.
    static ssize_t write(void* cookie, const char* buf, std::size_t n) {
        const auto* s = static_cast<Stream*>(cookie);
        MemorySys* sys = s->sys();
        const ssize_t done = sys ? sys->write(s->fd, buf, n) : fail(EBADF);
        return done < 0 ? 0 : done;
    }
    // The offset goes both ways: stdio passes the wanted one and expects the resulting position
    // back in the same place.
    static int seek(void* cookie, off64_t* offset, int whence) {
        const auto* s = static_cast<Stream*>(cookie);
        MemorySys* sys = s->sys();
        if (!sys) return fail(EBADF);
        const off_t at = sys->lseek(s->fd, *offset, whence);
        if (at < 0) return -1;
        *offset = at;
        return 0;
    }
    // Takes back the cookie that stream() released to stdio, so it is freed on every path. When
    // the descriptor is already gone there is nothing left to close, and that counts as success.
    static int close(void* cookie) {
        const std::unique_ptr<Stream> s(static_cast<Stream*>(cookie));
        MemorySys* sys = s->sys();
        return sys ? sys->close(s->fd) : 0;
    }
};

// The root is its own parent, which ends the upward walks, and has a link count of 1 because a
// count of 0 marks a removed directory.
MemorySys::MemorySys() : clock_ns_(kEpochNs), self_(std::make_shared<MemorySys*>(this)) {
    root_ = new_node(true, 0755);
    root_->parent = root_.get();
    root_->links = 1;
}

// Defined here, after Node and Open are complete types, since destroying the members destroys
// those objects.
MemorySys::~MemorySys() = default;

// Moves one nanosecond per call and does not ask the real clock. Two changes in a row therefore
// get different times, and rewriting a file with as many bytes still shows in its mtime.
std::int64_t MemorySys::tick() { return ++clock_ns_; }

// The node starts outside the tree, with no links and no parent; the caller sets links, the parent
// of a directory, and the entry. A file gets an empty string at once because read(), write() and
// fill_stat() use bytes without a null check.
MemorySys::NodePtr MemorySys::new_node(bool directory, mode_t bits) {
    auto node = std::make_shared<Node>();
    node->ino = next_ino_++;
    node->directory = directory;
    node->bits = bits;
    node->mtime_ns = tick();
    if (!directory) node->bytes = std::make_shared<std::string>();
    return node;
}

// For a change of the directory's names; writing to a file in it leaves the directory's time
// alone.
void MemorySys::touch(Node& dir) { dir.mtime_ns = tick(); }

// Walks from the root, one name at a time. There is no working directory: "a/b" and "/a/b" lead to
// the same place. Everything before the last name must exist and be a directory, while the last
// may be free. For "/a//b/" the names are "a" and "b", so dir is a, name is "b" and slash is true.
MemorySys::Where MemorySys::resolve(std::string_view path) const {
    Where w;
    if (path.empty()) {
        w.err = ENOENT;
        return w;
    }
    if (path.size() > kMaxPath) {
        w.err = ENAMETOOLONG;
        return w;
    }
    w.slash = path.back() == '/';
    // The components, "" ones (from "//" and the ends) left out.
    std::vector<std::string_view> names;
    for (std::size_t at = 0; at < path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        if (end > at) names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    Node* dir = root_.get();
    // A path of slashes alone, such as "/" or "//".
    if (names.empty()) {
        w.dir = dir;
        w.last = Where::Last::root;
        w.node = root_;
        return w;
    }
    // Stops one short of the last name, which is looked up below without an error when it is
    // missing.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        const std::string_view name = names[i];
        if (name == ".") continue;
        if (name == "..") {
            // At the root this stays at the root, so "/../a" is "/a".
            dir = parent_of(dir);
            continue;
        }
        if (name.size() > kMaxName) {
            w.err = ENAMETOOLONG;
            return w;
        }
        const auto it = dir->entries.find(name);
        if (it == dir->entries.end()) {
            w.err = ENOENT;
            return w;
        }
        if (!it->second->directory) {
            w.err = ENOTDIR;
            return w;
        }
        dir = it->second.get();
    }
    w.dir = dir;
    const std::string_view last = names.back();
    // The node of a directory reached by name: its holder's entry owns it.
    auto owned = [this](Node* d) -> NodePtr {
        // No entry holds the root, so it must be caught before the search. Any other directory
        // reached here is still in the tree and so has a parent; its entry is found by address
        // because a node does not know its own name.
        if (d == root_.get()) return root_;
        for (const auto& [name, child] : d->parent->entries)
            if (child.get() == d) return child;
        return nullptr;
    };
    if (last == ".") {
        w.last = Where::Last::dot;
        w.node = owned(dir);
    } else if (last == "..") {
        w.last = Where::Last::dotdot;
        w.node = owned(parent_of(dir));
    } else if (last.size() > kMaxName) {
        w.err = ENAMETOOLONG;
    } else {
        w.name = last;
        const auto it = dir->entries.find(last);
        if (it != dir->entries.end()) w.node = it->second;
    }
    return w;
}

// A null path fails with EFAULT, as the kernel reports a bad address, and is not handed to
// string_view, which would read through it.
MemorySys::Where MemorySys::resolve(const char* path) const {
    if (path) return resolve(std::string_view(path));
    Where w;
    w.err = EFAULT;
    return w;
}

// nullptr for a number out of range and for a closed slot, whose pointer is empty; the callers
// turn both into EBADF.
MemorySys::Open* MemorySys::descriptor(int fd) {
    if (fd < kFirstDescriptor) return nullptr;
    const auto i = static_cast<std::size_t>(fd - kFirstDescriptor);
    return i < open_.size() ? open_[i].get() : nullptr;
}

// Takes the lowest free number, as POSIX requires: with 1000 and 1002 open and 1001 closed, the
// next is 1001. The table grows only when no slot is free.
int MemorySys::new_descriptor(NodePtr node, int flags) {
    std::size_t i = 0;
    while (i < open_.size() && open_[i]) ++i;
    if (i == kMaxDescriptors) return fail(EMFILE);
    if (i == open_.size()) open_.emplace_back();
    auto o = std::make_unique<Open>();
    o->node = std::move(node);
    // Only the access mode and the two status flags are kept; O_CREAT, O_TRUNC and the like have
    // done their work by now.
    o->access = flags & O_ACCMODE;
    o->status = flags & (O_APPEND | O_NONBLOCK);
    o->serial = next_serial_++;
    open_[i] = std::move(o);
    return kFirstDescriptor + static_cast<int>(i);
}

// A free name is created and opened in one branch; everything else falls through to the checks on
// an existing node.
int MemorySys::open(const char* path, int flags, mode_t mode) {
    Where w = resolve(path);
    if (w.err) return fail(w.err);
    if (flags & O_CREAT) {
        if (flags & O_DIRECTORY) return fail(EINVAL);
        // "/", "." and ".." name directories that exist, so an exclusive create finds them taken
        // and a plain one finds a directory.
        if (w.last != Where::Last::name) return fail((flags & O_EXCL) ? EEXIST : EISDIR);
        if (w.slash) return fail(EISDIR);
        if (w.node) {
            if (flags & O_EXCL) return fail(EEXIST);
            if (w.node->directory) return fail(EISDIR);
        } else {
            NodePtr node = new_node(false, mode & 07777 & ~kUmask);
            node->links = 1;
            w.dir->entries.emplace(w.name, node);
            touch(*w.dir);
            return new_descriptor(std::move(node), flags);
        }
    } else {
        if (!w.node) return fail(ENOENT);
        if (w.slash && !w.node->directory) return fail(ENOTDIR);
    }
    Node& node = *w.node;
    if (node.directory) {
        // Directories are thus open for reading only, which is why write() can count on its node
        // having bytes.
        if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC)) return fail(EISDIR);
    } else {
        if (flags & O_DIRECTORY) return fail(ENOTDIR);
        // The time moves even when the file was empty already, but then shared bytes need no copy.
        if (flags & O_TRUNC) {
            if (!node.bytes->empty()) writable(node.bytes).clear();
            node.mtime_ns = tick();
        }
    }
    return new_descriptor(std::move(w.node), flags);
}

// Empties the slot without shrinking the table. The descriptor's share of the node goes too, so an
// unlinked file is freed once nothing else holds it.
int MemorySys::close(int fd) {
    if (!descriptor(fd)) return fail(EBADF);
    open_[static_cast<std::size_t>(fd - kFirstDescriptor)].reset();
    return 0;
}

ssize_t MemorySys::read(int fd, void* buf, std::size_t n) {
    Open* o = descriptor(fd);
    if (!o || o->access == O_WRONLY) return fail(EBADF);
    if (o->node->directory) return fail(EISDIR);
    const std::string& bytes = *o->node->bytes;
    // Must come before the subtraction below, which would wrap around for a position past the end.
    // With 10 bytes, position 8 and n = 4, the read returns 2, and the next one 0.
    if (n == 0 || o->pos >= static_cast<off_t>(bytes.size())) return 0;
    const std::size_t at = static_cast<std::size_t>(o->pos);
    const std::size_t count = std::min({n, bytes.size() - at, kMaxWrite});
    std::memcpy(buf, bytes.data() + at, count);
    o->pos += static_cast<off_t>(count);
    return static_cast<ssize_t>(count);
}

ssize_t MemorySys::write(int fd, const void* buf, std::size_t n) {
    Open* o = descriptor(fd);
    if (!o || o->access == O_RDONLY) return fail(EBADF);
    Node& node = *o->node;
    // Done at every write, so data written through another descriptor meanwhile is not
    // overwritten.
    if (o->status & O_APPEND) o->pos = static_cast<off_t>(node.bytes->size());
    if (n == 0) return 0;
    n = std::min(n, kMaxWrite);
    const auto at = static_cast<std::size_t>(o->pos);
    // Compared by subtraction so that the sum cannot overflow. A write that would cross the limit
    // is refused whole, not cut short.
    if (at >= kMaxFileBytes || n > kMaxFileBytes - at) return fail(EFBIG);
    std::string& bytes = writable(node.bytes);
    // resize() fills a gap with zeros: with 3 bytes, position 5 and n = 2, the size becomes 7 and
    // bytes 3 and 4 are zero.
    if (bytes.size() < at + n) bytes.resize(at + n);
    std::memcpy(bytes.data() + at, buf, n);
    o->pos += static_cast<off_t>(n);
    node.mtime_ns = tick();
    return static_cast<ssize_t>(n);
}

// For a file this moves the byte offset; for a directory it sets the record count and finds the
// name that getdents64() continues after.
off_t MemorySys::lseek(int fd, off_t offset, int whence) {
    Open* o = descriptor(fd);
    if (!o) return fail(EBADF);
    if (o->node->directory) {
        // A directory's position counts records; only SEEK_SET and SEEK_CUR
        // move it.
        off_t to = 0;
        if (whence == SEEK_SET)
            to = offset;
        else if (whence == SEEK_CUR && offset >= -static_cast<off_t>(o->listed))
            to = static_cast<off_t>(o->listed) + offset;
        else
            return fail(EINVAL);
        if (to < 0) return fail(EINVAL);
        o->listed = static_cast<std::uint64_t>(to);
        o->last_listed.clear();
        // Records 0 and 1 are "." and "..", so entries count from 2. For position 4 the loop
        // passes two entries and keeps the second one's name. A position past the end keeps the
        // last name, and the listing then ends.
        if (o->listed > 2) {
            auto it = o->node->entries.begin();
            std::uint64_t k = 2;
            for (; it != o->node->entries.end() && k < o->listed; ++it, ++k) o->last_listed = it->first;
        }
        return to;
    }
    off_t base = 0;
    switch (whence) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = o->pos;
            break;
        case SEEK_END:
            base = static_cast<off_t>(o->node->bytes->size());
            break;
        default:
            return fail(EINVAL);
    }
    // Only a positive offset can overflow, as base is not negative here.
    if (offset > 0 && base > std::numeric_limits<off_t>::max() - offset) return fail(EOVERFLOW);
    const off_t to = base + offset;
    if (to < 0) return fail(EINVAL);
    // A position past the end is accepted and leaves the size alone; the file grows when something
    // is written there.
    o->pos = to;
    return to;
}

int MemorySys::ftruncate(int fd, off_t length) {
    if (length < 0) return fail(EINVAL);
    Open* o = descriptor(fd);
    if (!o) return fail(EBADF);
    if (o->node->directory || o->access == O_RDONLY) return fail(EINVAL);
    if (static_cast<std::uint64_t>(length) > kMaxFileBytes) return fail(EFBIG);
    Node& node = *o->node;
    const auto size = static_cast<std::size_t>(length);
    // Growing adds zeros. An unchanged size skips writable() and so spares a copy of shared bytes,
    // while the time still moves. The descriptor's position stays where it was.
    if (node.bytes->size() != size) writable(node.bytes).resize(size);
    node.mtime_ns = tick();
    return 0;
}

void MemorySys::fill_stat(const Node& node, struct stat* st) const {
    // Fields not set below, such as the owner and group, read as 0.
    std::memset(st, 0, sizeof *st);
    st->st_dev = kDevice;
    st->st_ino = node.ino;
    st->st_blksize = 4096;
    if (node.directory) {
        st->st_mode = S_IFDIR | node.bits;
        // Worked out, not stored: one link for the directory's own name, one for its "." and one
        // for the ".." of each subdirectory. With three subdirectories that is 5. A removed
        // directory reports 0.
        nlink_t links = 0;
        if (node.links) {
            links = 2;
            for (const auto& [name, child] : node.entries)
                if (child->directory) ++links;
        }
        st->st_nlink = links;
        st->st_size = 4096;
        st->st_blocks = 8;
    } else {
        st->st_mode = S_IFREG | node.bits;
        st->st_nlink = node.links;
        const auto size = static_cast<off_t>(node.bytes->size());
        st->st_size = size;
        // Counts units of 512 bytes, rounded up to whole 4096-byte blocks: 1 byte gives 8, 4097
        // bytes give 16, an empty file gives 0.
        st->st_blocks = (size + 4095) / 4096 * 8;
    }
    const timespec t{static_cast<time_t>(node.mtime_ns / 1000000000), static_cast<long>(node.mtime_ns % 1000000000)};
    st->st_mtim = t;
    st->st_ctim = t;
    st->st_atim = t;
}

int MemorySys::fstat(int fd, struct stat* st) {
    const Open* o = descriptor(fd);
    if (!o) return fail(EBADF);
    fill_stat(*o->node, st);
    return 0;
}

// Serves both stat() and lstat(): the tree holds no symbolic links, so there is nothing to treat
// differently.
int MemorySys::stat_path(const char* path, struct stat* st) {
    const Where w = resolve(path);
    if (w.err) return fail(w.err);
    if (!w.node) return fail(ENOENT);
    if (w.slash && !w.node->directory) return fail(ENOTDIR);
    fill_stat(*w.node, st);
    return 0;
}

int MemorySys::stat(const char* path, struct stat* st) { return stat_path(path, st); }

int MemorySys::lstat(const char* path, struct stat* st) { return stat_path(path, st); }

// Replaces both flags, as F_SETFL does: leaving out O_APPEND turns it off. Access mode bits in
// flags are ignored.
int MemorySys::set_status_flags(int fd, int flags) {
    Open* o = descriptor(fd);
    if (!o) return fail(EBADF);
    o->status = flags & (O_APPEND | O_NONBLOCK);
    return 0;
}

int MemorySys::status_flags(int fd) {
    const Open* o = descriptor(fd);
    if (!o) return fail(EBADF);
    return o->access | o->status;
}

// Sets the bits as given, without the umask, and leaves mtime alone.
int MemorySys::fchmod(int fd, mode_t mode) {
    Open* o = descriptor(fd);
    if (!o) return fail(EBADF);
    o->node->bits = mode & 07777;
    return 0;
}

// Memory has nothing to flush, so this and the two calls below only check the descriptor.
int MemorySys::fsync(int fd) { return descriptor(fd) ? 0 : fail(EBADF); }

int MemorySys::fdatasync(int fd) { return descriptor(fd) ? 0 : fail(EBADF); }

int MemorySys::start_writeback(int fd) { return descriptor(fd) ? 0 : fail(EBADF); }

// Fills buf with as many whole records as fit, and the next call continues from the position kept
// in the Open. A result of 0 means the end.
ssize_t MemorySys::getdents64(int fd, void* buf, std::size_t n) {
    Open* o = descriptor(fd);
    if (!o) return fail(EBADF);
    Node& dir = *o->node;
    if (!dir.directory) return fail(ENOTDIR);
    // A removed directory lists nothing, not even "." and "..".
    if (!dir.links) return 0;
    constexpr std::size_t kNameAt = offsetof(struct dirent64, d_name);
    auto* out = static_cast<unsigned char*>(buf);
    std::size_t used = 0;
    // Adds one record; false when it does not fit.
    auto put = [&](const Node& node, std::string_view name) {
        // Header, name and NUL, rounded up to a multiple of 8. With the name starting at byte 19,
        // as on 64-bit Linux, "a" needs 21 bytes and takes 24.
        const std::size_t length = (kNameAt + name.size() + 1 + 7) / 8 * 8;
        if (n - used < length) return false;
        unsigned char* rec = out + used;
        // Also supplies the NUL after the name and clears the padding.
        std::memset(rec, 0, length);
        const auto ino = static_cast<std::uint64_t>(node.ino);
        // The position after this record; lseek() with SEEK_SET to it resumes there.
        const auto next = static_cast<std::int64_t>(o->listed + 1);
        const auto reclen = static_cast<unsigned short>(length);
        const unsigned char type = node.directory ? DT_DIR : DT_REG;
        // The fields are copied in because the caller's buffer need not be aligned for a dirent64.
        std::memcpy(rec + offsetof(struct dirent64, d_ino), &ino, sizeof ino);
        std::memcpy(rec + offsetof(struct dirent64, d_off), &next, sizeof next);
        std::memcpy(rec + offsetof(struct dirent64, d_reclen), &reclen, sizeof reclen);
        std::memcpy(rec + offsetof(struct dirent64, d_type), &type, sizeof type);
        std::memcpy(rec + kNameAt, name.data(), name.size());
        used += length;
        ++o->listed;
        return true;
    };
    for (;;) {
        bool fitted = true;
        if (o->listed == 0)
            fitted = put(dir, ".");
        else if (o->listed == 1)
            fitted = put(*parent_of(&dir), "..");
        else {
            // Continuing by name works even when the last listed entry has been removed since. An
            // index would then skip one.
            const auto it = o->listed == 2 ? dir.entries.begin() : dir.entries.upper_bound(o->last_listed);
            if (it == dir.entries.end()) break;
            fitted = put(*it->second, it->first);
            if (fitted) o->last_listed = it->first;
        }
        if (!fitted) {
            // Not even one record fits. Returning 0 here would look like the end of the directory.
            if (used == 0) return fail(EINVAL);
            break;
        }
    }
    return static_cast<ssize_t>(used);
}

// Both names share one node afterwards, and with it the inode number, bytes and permission bits.
// Directories are refused because each has a single parent.
int MemorySys::link(const char* from, const char* to) {
    const Where source = resolve(from);
    if (source.err) return fail(source.err);
    if (!source.node) return fail(ENOENT);
    if (source.slash && !source.node->directory) return fail(ENOTDIR);
    const Where target = resolve(to);
    if (target.err) return fail(target.err);
    if (target.node) return fail(EEXIST);
    if (target.slash) return fail(ENOENT);
    if (source.node->directory) return fail(EPERM);
    target.dir->entries.emplace(target.name, source.node);
    ++source.node->links;
    touch(*target.dir);
    return 0;
}

// All checks come before the first change, so a refused rename leaves the tree as it was.
int MemorySys::rename(const char* from, const char* to) {
    const Where source = resolve(from);
    if (source.err) return fail(source.err);
    const Where target = resolve(to);
    if (target.err) return fail(target.err);
    if (source.last != Where::Last::name || target.last != Where::Last::name) return fail(EBUSY);
    if (!source.node) return fail(ENOENT);
    Node* moved = source.node.get();
    if (!moved->directory && (source.slash || target.slash)) return fail(ENOTDIR);
    // Whether `dir` is `above` or lies under it.
    auto within = [](const Node* dir, const Node* above) {
        // Climbs through the parents and ends at the root, which is its own parent.
        for (;;) {
            if (dir == above) return true;
            if (!dir->parent || dir->parent == dir) return false;
            dir = dir->parent;
        }
    };
    // A directory cannot move into itself or below itself, nor replace one
    // of the directories that hold it.
    if (moved->directory && within(target.dir, moved)) return fail(EINVAL);
    Node* replaced = target.node.get();
    if (replaced && replaced->directory && within(source.dir, replaced)) return fail(ENOTEMPTY);
    // Two hard links to one file, or a name renamed to itself: POSIX wants success with nothing
    // changed, so both names stay.
    if (replaced == moved) return 0;
    if (replaced) {
        if (moved->directory && !replaced->directory) return fail(ENOTDIR);
        if (!moved->directory && replaced->directory) return fail(EISDIR);
        if (replaced->directory && !replaced->entries.empty()) return fail(ENOTEMPTY);
        // The replaced node may still be open. A directory is marked as removed, so getdents64()
        // lists nothing; a file just loses one name and its bytes stay readable through the
        // descriptor.
        if (replaced->directory) {
            replaced->links = 0;
            replaced->parent = nullptr;
        } else {
            --replaced->links;
        }
    }
    NodePtr keep = source.node;
    source.dir->entries.erase(source.name);
    target.dir->entries.insert_or_assign(target.name, keep);
    // Without this, ".." inside the moved directory would still lead to the old holder.
    if (moved->directory) moved->parent = target.dir;
    touch(*source.dir);
    if (target.dir != source.dir) touch(*target.dir);
    return 0;
}

// Removes the name, not the file: other links and open descriptors keep the node, and fstat() on
// such a descriptor shows the lowered link count.
int MemorySys::unlink(const char* path) {
    const Where w = resolve(path);
    if (w.err) return fail(w.err);
    if (w.last != Where::Last::name) return fail(EISDIR);
    if (!w.node) return fail(ENOENT);
    if (w.node->directory) return fail(EISDIR);
    if (w.slash) return fail(ENOTDIR);
    --w.node->links;
    w.dir->entries.erase(w.name);
    touch(*w.dir);
    return 0;
}

// A trailing slash is fine here, unlike in open() with O_CREAT. The mask 01777 keeps the sticky
// bit and drops set-user-ID and set-group-ID.
int MemorySys::mkdir(const char* path, mode_t mode) {
    const Where w = resolve(path);
    if (w.err) return fail(w.err);
    if (w.last != Where::Last::name || w.node) return fail(EEXIST);
    NodePtr dir = new_node(true, mode & 01777 & ~kUmask);
    dir->links = 1;
    // A plain pointer: the holder owns the child through its entry, so an owning pointer back
    // would make a cycle that is never freed.
    dir->parent = w.dir;
    w.dir->entries.emplace(w.name, std::move(dir));
    touch(*w.dir);
    return 0;
}

int MemorySys::rmdir(const char* path) {
    const Where w = resolve(path);
    if (w.err) return fail(w.err);
    switch (w.last) {
        case Where::Last::root:
            return fail(EBUSY);
        case Where::Last::dot:
            return fail(EINVAL);
        case Where::Last::dotdot:
            return fail(ENOTEMPTY);
        case Where::Last::name:
            break;
    }
    if (!w.node) return fail(ENOENT);
    if (!w.node->directory) return fail(ENOTDIR);
    if (!w.node->entries.empty()) return fail(ENOTEMPTY);
    // Marks the node as removed for descriptors that still hold it.
    w.node->links = 0;
    w.node->parent = nullptr;
    w.dir->entries.erase(w.name);
    touch(*w.dir);
    return 0;
}

namespace {

// What a stdio mode asks for: the open flags, and the mode for
// fopencookie; flags -1 for a mode stdio refuses.
struct StreamMode {
    int flags = -1;
    const char* cookie_mode = nullptr;
    // "a" without "+": glibc starts the stream at the end, so that ftell
    // tells the size before the first write.
    bool starts_at_end = false;
};

// For example "r+b" gives O_RDWR and "r+", and "wx" gives O_WRONLY, O_CREAT, O_TRUNC and O_EXCL
// with "w". An unknown first letter or a null mode returns the default with flags -1.
StreamMode parse_mode(const char* mode) {
    StreamMode m;
    if (!mode) return m;
    int flags = 0;
    bool update = false;
    switch (mode[0]) {
        case 'r':
            flags = O_RDONLY;
            break;
        case 'w':
            flags = O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case 'a':
            flags = O_WRONLY | O_CREAT | O_APPEND;
            break;
        default:
            return m;
    }
    // glibc reads a few more letters and ignores the ones it does not know.
    for (int i = 1; i < 7 && mode[i] && mode[i] != ','; ++i) {
        if (mode[i] == '+')
            update = true;
        else if (mode[i] == 'x')
            flags |= O_EXCL;
        else if (mode[i] == 'e')
            flags |= O_CLOEXEC;
    }
    // Swaps the access mode alone, so "a+" keeps O_CREAT and O_APPEND.
    if (update) flags = (flags & ~O_ACCMODE) | O_RDWR;
    static constexpr const char* kCookieModes[3][2] = {{"r", "r+"}, {"w", "w+"}, {"a", "a+"}};
    const int row = mode[0] == 'r' ? 0 : mode[0] == 'w' ? 1 : 2;
    m.flags = flags;
    m.cookie_mode = kCookieModes[row][update ? 1 : 0];
    m.starts_at_end = row == 2 && !update;
    return m;
}

}  // namespace

// On success the FILE* owns both the cookie and the descriptor, and fclose() gives them up through
// Stream::close. On failure the cookie is freed here, and the descriptor is closed only if the
// caller asked for that.
std::FILE* MemorySys::stream(int fd, const char* mode, bool close_on_failure) {
    const Open* o = descriptor(fd);
    if (!o) {
        errno = EBADF;
        return nullptr;
    }
    auto cookie = std::make_unique<Stream>();
    cookie->owner = self_;
    cookie->fd = fd;
    cookie->serial = o->serial;
    const cookie_io_functions_t io{&Stream::read, &Stream::write, &Stream::seek, &Stream::close};
    std::FILE* f = ::fopencookie(cookie.get(), mode, io);
    if (!f) {
        // close() may change errno, so the reason for the failure is put back after it.
        const int err = errno;
        if (close_on_failure) close(fd);
        errno = err;
        return nullptr;
    }
    // Given up only now that stdio holds the pointer; earlier, a failed fopencookie() would leak
    // it.
    cookie.release();
    return f;
}

std::FILE* MemorySys::fopen(const char* path, const char* mode) {
    const StreamMode m = parse_mode(mode);
    if (m.flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = open(path, m.flags, 0666);
    if (fd < 0) return nullptr;
    if (m.starts_at_end) lseek(fd, 0, SEEK_END);
    // The descriptor was opened here and nobody else knows it, so a failure must close it.
    return stream(fd, m.cookie_mode, true);
}

std::FILE* MemorySys::fdopen(int fd, const char* mode) {
    const StreamMode m = parse_mode(mode);
    if (m.flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    Open* o = descriptor(fd);
    if (!o) {
        errno = EBADF;
        return nullptr;
    }
    // As glibc: the descriptor must allow what the mode asks, and "a" turns
    // on O_APPEND (and starts at the end when it does).
    const int wanted = m.flags & O_ACCMODE;
    // "r" needs a descriptor that can read, "w" and "a" one that can write, and "+" both: "r+" on
    // an O_RDONLY descriptor fails. O_CREAT and O_TRUNC from the mode are not applied, so "w"
    // leaves the contents alone.
    if ((wanted != O_WRONLY && o->access == O_WRONLY) || (wanted != O_RDONLY && o->access == O_RDONLY)) {
        errno = EINVAL;
        return nullptr;
    }
    if ((m.flags & O_APPEND) && !(o->status & O_APPEND)) {
        o->status |= O_APPEND;
        // The node is a file here: a directory is open read-only and was refused above.
        if (m.starts_at_end) o->pos = static_cast<off_t>(o->node->bytes->size());
    }
    // On failure the descriptor stays open, as it belongs to the caller.
    return stream(fd, m.cookie_mode, false);
}

// Copies a directory of the real disk into the root of this tree. The iterator visits a directory
// before its contents, so each holder exists when its entries arrive. Files already here under the
// same name are replaced, others stay.
void MemorySys::load_directory(const std::filesystem::path& from) {
    namespace fs = std::filesystem;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        // Links are not followed; they and other special files match neither branch below and are
        // left out.
        const fs::file_status status = entry.symlink_status();
        const std::string relative = entry.path().lexically_relative(from).generic_string();
        const auto bits = static_cast<mode_t>(status.permissions() & fs::perms::mask);
        if (fs::is_directory(status)) {
            const Where w = resolve(relative);
            if (!w.node) {
                mkdir(relative.c_str(), 0777);
                // Set directly because mkdir() takes the umask off. The path is resolved again
                // since w was made before the directory existed. A directory that was already
                // there keeps its bits.
                resolve(relative).node->bits = bits;
            }
        } else if (fs::is_regular_file(status)) {
            std::ifstream in(entry.path(), std::ios::binary);
            if (!in) throw std::runtime_error("cannot read " + entry.path().string());
            std::ostringstream whole;
            whole << in.rdbuf();
            put_file(relative, whole.str());
            resolve(relative).node->bits = bits;
        }
    }
}

// Makes the missing directories first: for "a/b/c" the loop checks "a", then "a/b". A path that
// cannot hold a file throws instead of setting errno.
void MemorySys::put_file(std::string_view path, std::string_view bytes) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) break;
        const std::string prefix(path.substr(0, end));
        // Skips the empty parts that a leading or doubled slash leaves.
        if (end > at) {
            const Where w = resolve(prefix);
            if (w.err || (w.node && !w.node->directory))
                throw std::invalid_argument("put_file: no directory " + prefix);
            if (!w.node) mkdir(prefix.c_str(), 0777);
        }
        at = end + 1;
    }
    const Where w = resolve(path);
    if (w.err || w.last != Where::Last::name || w.slash || (w.node && w.node->directory))
        throw std::invalid_argument("put_file: cannot make a file at " + std::string(path));
    Node* dir = w.dir;
    // A new node, not new bytes in the old one: the path gets a new inode number, while open
    // descriptors and other hard links keep the old contents.
    NodePtr node = new_node(false, 0644);
    node->links = 1;
    *node->bytes = bytes;
    if (w.node) --w.node->links;
    dir->entries.insert_or_assign(w.name, std::move(node));
    touch(*dir);
}

// Returns a copy, so later writes do not show in it.
std::optional<std::string> MemorySys::file(std::string_view path) const {
    const Where w = resolve(path);
    if (w.err || !w.node || w.node->directory || w.slash) return std::nullopt;
    return *w.node->bytes;
}

std::vector<std::string> MemorySys::file_paths() const {
    std::vector<std::string> paths;
    // Entries come in name order; a directory's name sorts before the
    // names under it only when compared whole, so sort at the end.
    auto walk = [&paths](const Node& dir, const std::string& prefix, auto& self) -> void {
        for (const auto& [name, child] : dir.entries) {
            if (child->directory)
                self(*child, prefix + name + "/", self);
            else
                paths.push_back(prefix + name);
        }
    };
    walk(*root_, "", walk);
    // For example "a" comes before "a-b" in the tree, yet "a-b" sorts before "a/x" because '-' is
    // less than '/'.
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool MemorySys::is_directory(std::string_view path) const {
    const Where w = resolve(path);
    return !w.err && w.node && w.node->directory;
}

// Makes this tree a copy of the pristine one at the cost of the nodes alone, as file bytes stay
// shared until written. Open descriptors are closed even when an object is assigned to itself.
void MemorySys::assign(const MemorySys& pristine) {
    open_.clear();
    if (&pristine == this) return;
    // Hard links: every name of one node of the pristine gets the same new
    // node.
    std::unordered_map<const Node*, NodePtr> copies;
    auto copy = [&copies](const Node& from, Node* parent, auto& self) -> NodePtr {
        if (!from.directory) {
            NodePtr& done = copies[&from];
            // Copying the node copies its shared pointer, not the bytes; the raised use count is
            // what makes writable() split them later.
            if (!done) done = std::make_shared<Node>(from);
            return done;
        }
        // Built field by field, since a plain copy would keep entries and a parent that point into
        // the pristine tree.
        auto dir = std::make_shared<Node>();
        dir->ino = from.ino;
        dir->directory = true;
        dir->bits = from.bits;
        dir->links = from.links;
        dir->mtime_ns = from.mtime_ns;
        dir->parent = parent ? parent : dir.get();
        for (const auto& [name, child] : from.entries)
            dir->entries.emplace_hint(dir->entries.end(), name, self(*child, dir.get(), self));
        return dir;
    };
    root_ = copy(*pristine.root_, nullptr, copy);
    // Neither counter goes back, so nodes made after the assignment do not repeat an inode number
    // or time this object has already given out.
    next_ino_ = std::max(next_ino_, pristine.next_ino_);
    clock_ns_ = std::max(clock_ns_, pristine.clock_ns_);
}

}  // namespace kv
