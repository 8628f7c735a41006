#pragma once
// The five object trees, one per object kind, keyed by the 16-bit object ID,
// and their tree files.
//
// Nodes are never removed singly: deletion sets a flag, the node keeps its
// place and record, lookups and walks skip it, and saving leaves it out.
// The whole set is freed at once (tree_release). Records are handed out as
// references into the nodes and stay valid until the set is released.

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/sys.h"
#include "world/records.h"

namespace kv {

inline constexpr std::uint16_t kNodeDeleted = 0x0001;

// Extensions of the tree files, indexed by ObjectKind.
inline constexpr std::string_view kTreeExtension[kObjectKinds] = {".loc", ".chr", ".gld", ".mkt", ".fac"};

namespace detail {

// One kind's tree's nodes, linked to each other by index.
// Nodes live in chunks that double in size: chunk k holds kFirst << k
// nodes, so a small world touches little memory while a large one still
// adds a node and finds node i in constant time (a bit scan, a shift and a
// subtraction). A node never moves, so the records handed out stay valid.
// Chunks are allocated without initialising their nodes: a node is written
// whole before it is used. Clearing keeps the chunks, so that loading the
// next database into the same trees reuses memory that is already in place.
template <class Node>
class NodeStore {
    static_assert(std::is_trivially_copyable_v<Node> && std::is_trivially_destructible_v<Node>);

public:
    static constexpr std::size_t kFirstBits = 4;
    static constexpr std::size_t kFirst = std::size_t{1} << kFirstBits;

    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }
    Node& operator[](std::size_t i) {
        const Place p = place(i);
        return chunks_[p.chunk][p.slot];
    }
    const Node& operator[](std::size_t i) const {
        const Place p = place(i);
        return chunks_[p.chunk][p.slot];
    }
    Node& back() { return (*this)[size_ - 1]; }
    // A new last node, not yet written: the caller writes it whole.
    Node& append() {
        if (size_ == capacity_) grow();
        return (*this)[size_++];
    }
    void push_back(const Node& n) { append() = n; }

private:
    struct Place {
        std::size_t chunk, slot;
    };
    // With j = i + kFirst and 2^top its highest bit, node i is node
    // j - 2^top of chunk top - kFirstBits.
    static Place place(std::size_t i) {
        const std::size_t j = i + kFirst;
        const std::size_t top = static_cast<std::size_t>(std::bit_width(j)) - 1;
        return {top - kFirstBits, j - (std::size_t{1} << top)};
    }
    void grow() {
        const std::size_t n = kFirst << chunks_.size();
        chunks_.reserve(chunks_.size() + 1);  // a failure here or below changes nothing
        chunks_.push_back(std::make_unique_for_overwrite<Node[]>(n));
        capacity_ += n;
    }

    std::vector<std::unique_ptr<Node[]>> chunks_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

template <class R>
class Tree {
public:
    struct Node {
        std::int16_t id;
        std::uint16_t node_flags;
        std::int32_t left;
        std::int32_t right;
        R record;
    };

    enum class InsertResult { Attached, Revived, Duplicate };

    void clear() {
        nodes_.clear();
        root_ = -1;
    }
    bool empty() const { return root_ < 0; }
    int node_count() const { return static_cast<int>(nodes_.size()); }
    std::int32_t root() const { return root_; }
    Node& node(std::int32_t i) { return nodes_[static_cast<std::size_t>(i)]; }
    const Node& node(std::int32_t i) const { return nodes_[static_cast<std::size_t>(i)]; }

    // Index of the node with this ID (deleted or not), or -1.
    std::int32_t locate(std::int16_t id) const {
        std::int32_t i = root_;
        while (i >= 0) {
            const Node& n = node(i);
            if (id == n.id) return i;
            i = id < n.id ? n.left : n.right;
        }
        return -1;
    }

    R* find(std::int16_t id) {
        std::int32_t i = locate(id);
        if (i < 0 || (node(i).node_flags & kNodeDeleted)) return nullptr;
        return &node(i).record;
    }

    // Attaches a new node, or revives a deleted node of the same ID with the
    // new bytes; a live node of the same ID is left alone.
    InsertResult insert(std::int16_t id, const R& rec, R*& out) {
        std::int32_t* link = &root_;
        while (*link >= 0) {
            Node& n = node(*link);
            if (id == n.id) {
                if (n.node_flags & kNodeDeleted) {
                    n.record = rec;
                    n.node_flags = 0;
                    out = &n.record;
                    return InsertResult::Revived;
                }
                out = nullptr;
                return InsertResult::Duplicate;
            }
            link = id < n.id ? &n.left : &n.right;
        }
        // The link points into a node or at root_; both stay valid across
        // push_back (nodes never move).
        nodes_.push_back(Node{id, 0, -1, -1, rec});
        *link = static_cast<std::int32_t>(nodes_.size() - 1);
        out = &nodes_.back().record;
        return InsertResult::Attached;
    }

    // Loading a tree file: the IDs of a file that saving wrote arrive in
    // the pre-order of a tree, and each is attached in constant time where
    // insertion would attach it (below the last node with a smaller ID
    // still open on the right, or left of the last node). The first ID that
    // does not fit a pre-order (or repeats one) ends this, and it and all
    // later IDs are inserted from the root: the tree is the same as if every
    // ID had been inserted in file order.
    void begin_load() {
        load_stack_.clear();
        loading_ = empty();
        have_floor_ = false;
    }
    InsertResult load_insert(std::int16_t id, const R& rec, R*& out) {
        if (!loading_ || (have_floor_ && id <= floor_) ||
            (!load_stack_.empty() && node(load_stack_.back()).id == id)) {
            loading_ = false;
            return insert(id, rec, out);
        }
        std::int32_t parent = -1;
        while (!load_stack_.empty() && node(load_stack_.back()).id < id) {
            parent = load_stack_.back();
            load_stack_.pop_back();
        }
        std::int32_t* link = &root_;
        if (parent >= 0) {
            floor_ = node(parent).id;
            have_floor_ = true;
            link = &node(parent).right;
        } else if (!load_stack_.empty()) {
            link = &node(load_stack_.back()).left;
        }
        if (*link >= 0) {  // not where a pre-order puts it
            loading_ = false;
            return insert(id, rec, out);
        }
        nodes_.push_back(Node{id, 0, -1, -1, rec});
        *link = static_cast<std::int32_t>(nodes_.size() - 1);
        load_stack_.push_back(*link);
        out = &nodes_.back().record;
        return InsertResult::Attached;
    }

    R* mark_deleted(std::int16_t id) {
        std::int32_t i = locate(id);
        if (i < 0) return nullptr;
        Node& n = node(i);
        n.node_flags = static_cast<std::uint16_t>(n.node_flags | kNodeDeleted);
        return &n.record;
    }

    // In-order walk (ascending IDs), without recursion so that a tree that
    // degenerated into a list cannot exhaust the stack. fn(node&) returns
    // true to stop. Returns true when stopped.
    template <class F>
    bool walk_nodes(bool include_deleted, F&& fn) {
        std::vector<std::int32_t> stack;
        std::int32_t i = root_;
        while (i >= 0 || !stack.empty()) {
            while (i >= 0) {
                stack.push_back(i);
                i = node(i).left;
            }
            i = stack.back();
            stack.pop_back();
            Node& n = node(i);
            if (include_deleted || !(n.node_flags & kNodeDeleted)) {
                if (fn(n)) return true;
            }
            i = n.right;
        }
        return false;
    }

private:
    NodeStore<Node> nodes_;
    std::int32_t root_ = -1;
    // State of a load in pre-order (see load_insert).
    std::vector<std::int32_t> load_stack_;
    bool loading_ = false;
    bool have_floor_ = false;
    std::int16_t floor_ = 0;
};

}  // namespace detail

class ObjectTrees {
public:
    // Receives the ID and the record bytes; returns nonzero to stop.
    using Visitor = std::function<int(std::int16_t id, std::uint8_t* record)>;

    // The tree files are read and written through sys.
    ObjectTrees(const StringTable& strings, Reporter& rep, Sys& sys = posix_sys())
        : strings_(&strings), rep_(&rep), sys_(&sys) {}

    // Empties all five trees.
    void tree_reset();
    // Frees every node of every tree.
    void tree_release() { tree_reset(); }

    // ---- by kind, on the record bytes (record_size(kind) bytes) ----
    std::uint8_t* tree_find(ObjectKind kind, std::int16_t id);
    // Copies the record; revives a deleted node with the same ID; warns
    // (string 552 with the ID and the kind number) and returns null when a
    // live node has the ID.
    std::uint8_t* tree_insert(ObjectKind kind, std::int16_t id, const void* record);
    // Marks the node deleted and returns its (still readable) record; null
    // when no node has the ID.
    std::uint8_t* tree_delete(ObjectKind kind, std::int16_t id);
    // Ascending ID order; returns 1 when the visitor stopped the walk.
    int tree_walk(ObjectKind kind, const Visitor& visitor);

    // ---- typed ----
    template <class R>
    R* find(std::int16_t id) {
        return tree<R>().find(id);
    }
    template <class R>
    R* insert(std::int16_t id, const R& rec) {
        R* out = nullptr;
        try {
            if (tree<R>().insert(id, rec, out) == detail::Tree<R>::InsertResult::Duplicate)
                warn_duplicate(id, KindOf<R>::value);
        } catch (const std::bad_alloc&) {
            out_of_memory();
        }
        return out;
    }
    template <class R>
    R* remove(std::int16_t id) {
        return tree<R>().mark_deleted(id);
    }
    // fn(int16 id, R& rec) returns true (or nonzero) to stop; returns true
    // when stopped.
    template <class R, class F>
    bool walk(F&& fn) {
        return tree<R>().walk_nodes(
            false, [&](typename detail::Tree<R>::Node& n) { return static_cast<bool>(fn(n.id, n.record)); });
    }

    int node_count(ObjectKind kind) const;
    static int record_size(ObjectKind kind) { return kRecordSize[kind_index(kind)]; }
    // Live (not deleted) objects of a kind.
    int live_count(ObjectKind kind);

    // The viewer's save-mode toggle: when on, the trees are written so that
    // reloading them gives trees of minimal height.
    void set_balanced_save(bool on) { balanced_save_ = on; }
    bool balanced_save() const { return balanced_save_; }

    // ---- tree files ----
    static std::string tree_file_path(std::string_view db_name, ObjectKind kind);
    // Loads the five tree files of a database into the (empty) trees; the
    // ".chr" file also fills `heraldry` (its size is the position count).
    // A missing file is fatal (string 555).
    void Tree_load(std::string_view db_name, std::span<HeraldryEntry> heraldry);
    // Loads one tree file's bytes. A file that ends early (before its
    // terminator, or a character file shorter than its heraldry table)
    // keeps what was read and warns that the file is damaged, naming it;
    // duplicates are dropped with one warning for the whole file (string
    // 552 for a single one, the count for more).
    void load_tree_bytes(ObjectKind kind, std::span<const std::uint8_t> bytes,
                         std::span<HeraldryEntry> heraldry, std::string_view file_name = {});
    // The bytes of one tree file as saving writes it (in tree order, or in
    // balanced order when the toggle is on).
    std::vector<std::uint8_t> tree_file_image(ObjectKind kind, std::span<const HeraldryEntry> heraldry);
    // The same into a buffer the caller keeps (its capacity is reused).
    void tree_file_image_into(ObjectKind kind, std::span<const HeraldryEntry> heraldry,
                              std::vector<std::uint8_t>& bytes);
    // Writes the five tree files (all or none); a failure is fatal
    // ("Tree_save - can't open file.").
    void Tree_save(std::string_view db_name, std::span<const HeraldryEntry> heraldry);

    // IDs of one tree in the order saving writes them (for tests and tools).
    std::vector<std::int16_t> save_order(ObjectKind kind);

private:
    template <class R>
    detail::Tree<R>& tree();
    template <class F>
    auto dispatch(ObjectKind kind, F&& f);
    void warn_duplicate(std::int16_t id, ObjectKind kind);
    // Inserts a record read from a tree file (in constant time while the
    // file is in pre-order), without the duplicate warning; false for a
    // duplicate.
    template <class R>
    bool insert_quietly(detail::Tree<R>& tree, std::int16_t id, const R& record);
    void out_of_memory();  // fatal
    template <class R, class Out>
    void emit_entries(Out&& out);
    // emit_entries for the tree of one kind.
    template <class Out>
    void emit_kind_entries(ObjectKind kind, Out&& out);

    const StringTable* strings_;
    Reporter* rep_;
    Sys* sys_;
    bool balanced_save_ = false;
    detail::Tree<ForceRecord> forces_;
    detail::Tree<CharacterRecord> characters_;
    detail::Tree<GuildRecord> guilds_;
    detail::Tree<MarketRecord> markets_;
    detail::Tree<FactionRecord> factions_;
};

template <>
inline detail::Tree<ForceRecord>& ObjectTrees::tree<ForceRecord>() {
    return forces_;
}
template <>
inline detail::Tree<CharacterRecord>& ObjectTrees::tree<CharacterRecord>() {
    return characters_;
}
template <>
inline detail::Tree<GuildRecord>& ObjectTrees::tree<GuildRecord>() {
    return guilds_;
}
template <>
inline detail::Tree<MarketRecord>& ObjectTrees::tree<MarketRecord>() {
    return markets_;
}
template <>
inline detail::Tree<FactionRecord>& ObjectTrees::tree<FactionRecord>() {
    return factions_;
}

}  // namespace kv
