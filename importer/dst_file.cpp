/*
 * Stores names with a value and a kind in a tree that tests single characters, and converts it to
 * and from a byte image. Lookup and learning share one walk, which looks only at the tested
 * positions, so the name it reaches must still be compared in full. Learning relies on that lookup
 * having failed; it then appends the name to the pool and hooks it in at the place where the walk
 * ended. Entries and nodes refer to each other by offset and number, which stay valid when the
 * arrays grow, whereas references and views into them do not.
 */
#include "importer/dst_file.h"

#include "importer/fatal.h"
#include "importer/object_source.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/atomic_file.h"

namespace kv {

namespace {

std::uint32_t le32(const std::uint8_t* p) {
    // Each byte is widened to unsigned first, since a plain int shifted by 24 could reach the sign
    // bit. Bytes 10 27 00 00 (hex) give 10000 on a host of any byte order.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

DstFile::DstFile(Reporter& rep, std::string growth_failure, Sys& sys)
    : rep_(rep), sys_(&sys), growth_failure_(std::move(growth_failure)) {
    new_dictionary();
}

// Leaves fewer nodes than there are roots, a state that dst_lookup answers with nothing and
// dst_learn repairs before it adds a name.
void DstFile::free_dst() {
    pool_ = {};
    nodes_ = {};
}

void DstFile::new_dictionary() {
    // The leading 0 byte makes offset 0 free to mean no entry and gives the first entry the 0 byte
    // it must follow. "Male" then starts at offset 1 and "Female" at 7.
    pool_.assign(1, 0);
    nodes_.assign(kRootCount + 1, Node{});
    dst_learn("Male", 0, 0);
    dst_learn("Female", 1, 0);
}

void DstFile::load_dst(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> f(sys_->fopen(path.c_str(), "rb"));
    if (!f) {
        new_dictionary();
        return;
    }
    FileObjectSource src(f.get());
    load_from(src);
}

void DstFile::load_dst_from_bytes(std::span<const std::uint8_t> bytes) {
    MemoryObjectSource src(bytes);
    load_from(src);
}

// Replaces the whole dictionary. Objects may come in either order, and a repeated type overwrites
// the earlier one.
void DstFile::load_from(ObjectSource& src) {
    free_dst();
    int objects = 0;
    std::vector<std::uint8_t> data;
    try {
        for (;;) {
            std::uint8_t type = 0;
            if (!src.read_byte(type) || type == 0) break;
            if (type > 2) raise_fatal(rep_, kMsgUnknownType);
            std::uint8_t size_bytes[4];
            if (!src.read(size_bytes, 4)) break;
            const std::uint32_t size = le32(size_bytes);
            // Both size checks come before the allocation, so a wrong length field cannot claim
            // memory for data that is not there.
            if (size > kMaxObjectBytes) raise_fatal(rep_, kMsgOutOfMemory);
            if (size > src.remaining()) break;  // cut short: the file ends here
            data.assign(size, 0);
            if (!src.read(data.data(), size)) break;  // cut short: the file ends here
            if (type == 1) {
                pool_ = data;
            } else {
                // Bytes that do not fill a last node are dropped. 5654 bytes make 257 nodes: the
                // 256 roots and node 0.
                const std::size_t n = size / kNodeBytes;
                nodes_.assign(n, Node{});
                const std::uint8_t* p = data.data();
                for (std::size_t i = 0; i < n; ++i, p += kNodeBytes) {
                    Node& nd = nodes_[i];
                    // Fields are decoded one by one because Node in memory may contain padding
                    // that the 22-byte form lacks.
                    nd.test_index = p[0];
                    nd.test_char = p[1];
                    nd.child[0] = le16(p + 2);
                    nd.child[1] = le16(p + 4);
                    nd.entry[0] = le32(p + 6);
                    nd.entry[1] = le32(p + 10);
                    nd.value[0] = static_cast<std::int32_t>(le32(p + 14));
                    nd.value[1] = static_cast<std::int32_t>(le32(p + 18));
                }
            }
            ++objects;
        }
        if (objects < 2) raise_fatal(rep_, kMsgNotEnough);
        // Keep the pool and the node array usable whatever the file held:
        // a pool starts with and ends in a 0 byte, the roots and node 0
        // exist, and node 0 stays empty.
        if (pool_.empty() || pool_.front() != 0) pool_.insert(pool_.begin(), 0);
        if (pool_.back() != 0) pool_.push_back(0);
        if (nodes_.size() < kRootCount + 1) nodes_.resize(kRootCount + 1, Node{});
        nodes_[kRootCount] = Node{};
    } catch (const std::bad_alloc&) {
        // Drops the half-loaded state before the failure is reported.
        free_dst();
        raise_fatal(rep_, kMsgOutOfMemory);
    }
}

std::vector<std::uint8_t> DstFile::save_dst() const {
    std::vector<std::uint8_t> out;
    // The 11 extra bytes are two headers of type and size, 5 bytes each, and the end byte.
    out.reserve(pool_.size() + nodes_.size() * kNodeBytes + 11);
    out.push_back(1);
    put32(out, static_cast<std::uint32_t>(pool_.size()));
    out.insert(out.end(), pool_.begin(), pool_.end());
    out.push_back(2);
    put32(out, static_cast<std::uint32_t>(nodes_.size() * kNodeBytes));
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        // Node 0 is written blank whatever it holds, matching what the loader enforces.
        const Node nd = i == kRootCount ? Node{} : nodes_[i];
        out.push_back(nd.test_index);
        out.push_back(nd.test_char);
        put16(out, nd.child[0]);
        put16(out, nd.child[1]);
        put32(out, nd.entry[0]);
        put32(out, nd.entry[1]);
        put32(out, static_cast<std::uint32_t>(nd.value[0]));
        put32(out, static_cast<std::uint32_t>(nd.value[1]));
    }
    out.push_back(0);
    return out;
}

bool DstFile::save_dst_file(const std::string& path) const {
    const std::vector<std::uint8_t> bytes = save_dst();
    return write_file_atomic(path, bytes.data(), bytes.size(), *sys_);
}

// The offset needs a 0 byte before it and room for the kind and at least one more byte. The check
// guards against offsets from a damaged file.
bool DstFile::valid_entry(std::uint32_t off) const {
    return off >= 1 && std::size_t{off} + 1 < pool_.size() && pool_[off - 1] == 0;
}

std::string_view DstFile::entry_name(std::uint32_t off) const {
    // valid_entry holds, and the pool ends in a 0 byte.
    return std::string_view(reinterpret_cast<const char*>(pool_.data()) + off + 1);
}

// Child n sits at index 256 + n; a number past the array is fatal rather than read out of bounds.
std::size_t DstFile::node_index(std::uint16_t child) const {
    const std::size_t i = kRootCount + std::size_t{child};
    if (i >= nodes_.size()) raise_fatal(rep_, kMsgStringNotFound);
    return i;
}

// The name must not be empty, because its first byte picks the root; both callers check this.
// Positions past the end read as 0, so "Mal" and "Male" differ at position 3.
DstFile::WalkEnd DstFile::walk(std::string_view name) const {
    const std::size_t len = name.size();
    auto char_at = [&](std::size_t i) -> std::uint8_t {
        return i < len ? static_cast<std::uint8_t>(name[i]) : 0;
    };
    std::size_t node = static_cast<std::uint8_t>(name[0]);
    std::size_t index = 0;  // a root tests the first character
    // A sound path visits no node twice, so running out of steps means the children form a loop,
    // which is fatal.
    for (std::size_t steps = 0; steps <= nodes_.size(); ++steps) {
        const Node& nd = nodes_[node];
        const int side = char_at(index) == nd.test_char ? 1 : 0;
        if (nd.child[side] == 0) return {node, side, false};
        const std::size_t next = node_index(nd.child[side]);
        // A test at exactly len is allowed, as it reads the terminator; anything beyond says
        // nothing about this name.
        if (nodes_[next].test_index > len) return {node, side, true};
        node = next;
        index = nodes_[node].test_index;
    }
    raise_fatal(rep_, kMsgStringNotFound);
}

std::optional<LearnedSymbol> DstFile::dst_lookup(std::string_view name) const {
    if (name.empty() || nodes_.size() < kRootCount) return std::nullopt;
    const WalkEnd end = walk(name);
    if (end.before_child) return std::nullopt;
    const Node& nd = nodes_[end.node];
    const std::uint32_t off = nd.entry[end.side];
    if (off == 0) return std::nullopt;
    if (!valid_entry(off)) raise_fatal(rep_, kMsgStringNotFound);
    // With "Male" the only name under M, "Mouse" ends at the same entry, and only this comparison
    // turns it away.
    if (entry_name(off) != name) return std::nullopt;
    return LearnedSymbol{nd.value[end.side], pool_[off]};
}

// Returns the new node's number, or 0 when 16 bits cannot hold it. Node 0 must already exist, or
// the first node added would get the number that means none.
std::uint16_t DstFile::new_node(const Node& n) {
    const std::size_t number = nodes_.size() - kRootCount;
    if (number > 0xFFFF) return 0;
    try {
        if (nodes_.size() == nodes_.capacity()) nodes_.reserve(nodes_.size() + kNodeBlock);
        nodes_.push_back(n);
    } catch (const std::bad_alloc&) {
        raise_fatal(rep_, growth_failure_);
    }
    return static_cast<std::uint16_t>(number);
}

std::uint32_t DstFile::append_entry(std::string_view name, std::uint8_t kind) {
    const std::size_t off = pool_.size();
    try {
        const std::size_t need = off + name.size() + 2;
        // Capacity grows in steps of 1000: a need of 1001 bytes reserves 2000.
        if (need > pool_.capacity()) pool_.reserve((need / kPoolStep + 1) * kPoolStep);
        pool_.push_back(kind);
        pool_.insert(pool_.end(), name.begin(), name.end());
        pool_.push_back(0);
    } catch (const std::bad_alloc&) {
        raise_fatal(rep_, growth_failure_);
    }
    return static_cast<std::uint32_t>(off);
}

bool DstFile::dst_learn(std::string_view name, std::int32_t value, std::uint8_t kind) {
    if (name.empty() || name.size() > kMaxName) return false;
    // A 0 inside the name would read as its end, both in the pool and in the tree's tests.
    if (name.find('\0') != std::string_view::npos) return false;
    if (pool_.empty()) pool_.assign(1, 0);
    if (nodes_.size() < kRootCount + 1) nodes_.resize(kRootCount + 1, Node{});
    if (dst_lookup(name)) return false;
    // The loader treats a larger object as fatal, so the pool is kept within the size that can be
    // read back.
    if (pool_.size() + name.size() + 2 > kMaxObjectBytes) return false;
    // Tested before append_entry, so that a refusal leaves no entry in the pool that no node
    // points to.
    if (nodes_.size() - kRootCount > 0xFFFF) return false;  // no node number left

    Node& root = nodes_[static_cast<std::uint8_t>(name[0])];
    // An unused root is set to test for its own byte, so names starting with it take side 1. This
    // has to precede the walk, which picks the side by that test.
    if (root.child[0] == 0 && root.child[1] == 0 && root.entry[0] == 0 && root.entry[1] == 0) {
        root.test_index = 0;
        root.test_char = static_cast<std::uint8_t>(name[0]);
    }
    const WalkEnd end = walk(name);
    const std::uint32_t off = append_entry(name, kind);
    const std::size_t len = name.size();

    if (end.before_child) {
        // The name ends before the child's test position: a node testing
        // the name's terminator sends it to its own entry and every longer
        // name on to the old child.
        Node x;
        // With "abcde" and "abcdx" split at position 4, "ab" gets a node testing position 2 for 0:
        // "ab" takes side 1, and the other two, having "c" there, go on to the old node.
        x.test_index = static_cast<std::uint8_t>(len);
        x.test_char = 0;
        x.child[0] = nodes_[end.node].child[end.side];
        x.entry[1] = off;
        x.value[1] = value;
        const std::uint16_t n = new_node(x);
        if (n == 0) return false;
        nodes_[end.node].child[end.side] = n;
        return true;
    }
    Node& at = nodes_[end.node];
    const std::uint32_t old = at.entry[end.side];
    // An empty side, as for the first name under a root, takes the entry without a new node.
    if (old == 0) {
        at.entry[end.side] = off;
        at.value[end.side] = value;
        return true;
    }
    if (!valid_entry(old)) raise_fatal(rep_, kMsgStringNotFound);
    // This view is taken after append_entry, which may move the pool.
    const std::string_view old_name = entry_name(old);
    std::size_t d = 0;
    while (d < len && d < old_name.size() && name[d] == old_name[d]) ++d;
    Node x;
    // Learning "Marsh" beside "Male" gives d = 2 and test character "r": "Marsh" takes side 1 and
    // "Male", with "l" there, side 0. If the new name is a prefix of the old one, d equals len and
    // the test is for the terminator.
    x.test_index = static_cast<std::uint8_t>(d);
    x.test_char = d < len ? static_cast<std::uint8_t>(name[d]) : 0;
    x.entry[1] = off;
    x.value[1] = value;
    x.entry[0] = old;
    x.value[0] = at.value[end.side];
    const std::uint16_t n = new_node(x);  // may move the node array
    if (n == 0) return false;
    Node& parent = nodes_[end.node];
    parent.child[end.side] = n;
    // The old entry now lives in the new node. The walk follows a child before it looks at an
    // entry, so a side holds one or the other.
    parent.entry[end.side] = 0;
    parent.value[end.side] = 0;
    return true;
}

}  // namespace kv
