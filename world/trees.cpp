/*
 * Gives access to five typed object trees by a kind chosen at run time, and converts them to and
 * from file bytes. The calls by kind go through one dispatcher that hands the matching tree to a
 * generic lambda, so records cross the interface as raw bytes while the lambda works with the real
 * type. Loading reads a whole file into a buffer and attaches its entries one by one; saving runs
 * the other way, through one emitter that fixes the node order for both file images and ID lists.
 * The order written decides the shape of the tree after the next load.
 */
#include "world/trees.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/atomic_file.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/string_ids.h"
#include "world/file_io.h"

namespace kv {

// Clearing sets the trees' sizes to zero but keeps their memory, so record pointers handed out
// earlier must be dropped: the next inserts overwrite what they point at.
void ObjectTrees::tree_reset() {
    forces_.clear();
    characters_.clear();
    guilds_.clear();
    markets_.clear();
    factions_.clear();
}

// The return type is deduced, so f must return the same type for all five trees. Faction leaves
// the switch and shares the final return, which gives every path a value.
template <class F>
auto ObjectTrees::dispatch(ObjectKind kind, F&& f) {
    switch (kind) {
        case ObjectKind::Force: return f(forces_);
        case ObjectKind::Character: return f(characters_);
        case ObjectKind::Guild: return f(guilds_);
        case ObjectKind::Marketplace: return f(markets_);
        case ObjectKind::Faction: break;
    }
    return f(factions_);
}

void ObjectTrees::out_of_memory() { rep_->fatal_error(strings_->get_string(sid::kTreeOutOfMemory)); }

void ObjectTrees::warn_duplicate(std::int16_t id, ObjectKind kind) {
    rep_->warning(format_checked(strings_->get_string(sid::kDuplicateIdFormat), {int{id}, kind_index(kind)}));
}

std::uint8_t* ObjectTrees::tree_find(ObjectKind kind, std::int16_t id) {
    return dispatch(kind, [&](auto& t) { return reinterpret_cast<std::uint8_t*>(t.find(id)); });
}

std::uint8_t* ObjectTrees::tree_insert(ObjectKind kind, std::int16_t id, const void* record) {
    return dispatch(kind, [&](auto& t) {
        using R = std::remove_reference_t<decltype(t.node(0).record)>;
        // The caller's bytes have no known alignment or type, so they are copied into a real R
        // first. The caller must supply at least sizeof(R) bytes.
        R rec;
        std::memcpy(&rec, record, sizeof rec);
        // Stays null for a duplicate, which is how the caller learns that nothing was stored.
        R* out = nullptr;
        try {
            if (t.insert(id, rec, out) == std::remove_reference_t<decltype(t)>::InsertResult::Duplicate)
                warn_duplicate(id, kind);
        } catch (const std::bad_alloc&) {
            out_of_memory();
        }
        return reinterpret_cast<std::uint8_t*>(out);
    });
}

// Deleting an ID twice returns the same record again, because mark_deleted also locates nodes that
// already carry the flag.
std::uint8_t* ObjectTrees::tree_delete(ObjectKind kind, std::int16_t id) {
    return dispatch(kind, [&](auto& t) { return reinterpret_cast<std::uint8_t*>(t.mark_deleted(id)); });
}

int ObjectTrees::tree_walk(ObjectKind kind, const Visitor& visitor) {
    return dispatch(kind, [&](auto& t) {
        const bool stopped = t.walk_nodes(false, [&](auto& n) {
            return visitor(n.id, reinterpret_cast<std::uint8_t*>(&n.record)) != 0;
        });
        return stopped ? 1 : 0;
    });
}

int ObjectTrees::node_count(ObjectKind kind) const {
    switch (kind) {
        case ObjectKind::Force: return forces_.node_count();
        case ObjectKind::Character: return characters_.node_count();
        case ObjectKind::Guild: return guilds_.node_count();
        case ObjectKind::Marketplace: return markets_.node_count();
        case ObjectKind::Faction: break;
    }
    return factions_.node_count();
}

// Walks the whole tree, so the cost grows with the number of nodes, deleted ones included;
// node_count is constant time but counts those too.
int ObjectTrees::live_count(ObjectKind kind) {
    return dispatch(kind, [](auto& t) {
        int n = 0;
        t.walk_nodes(false, [&](auto&) {
            ++n;
            return false;
        });
        return n;
    });
}

std::string ObjectTrees::tree_file_path(std::string_view db_name, ObjectKind kind) {
    std::string p = data_path(db_name);
    p += kTreeExtension[kind_index(kind)];
    return p;
}

template <class R>
bool ObjectTrees::insert_quietly(detail::Tree<R>& t, std::int16_t id, const R& rec) {
    R* out = nullptr;
    try {
        return t.load_insert(id, rec, out) != detail::Tree<R>::InsertResult::Duplicate;
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
    return false;
}

void ObjectTrees::load_tree_bytes(ObjectKind kind, std::span<const std::uint8_t> bytes,
                                  std::span<HeraldryEntry> heraldry, std::string_view file_name) {
    std::size_t pos = 0;
    bool ends_early = false;
    int duplicates = 0;
    std::int16_t first_duplicate = 0;
    if (kind == ObjectKind::Character) {
        // Only whole entries are taken from a short file; the rest of the
        // table keeps what it held.
        const std::size_t want = heraldry.size() * sizeof(HeraldryEntry);
        // Dividing and multiplying again rounds down to whole entries: with 10-byte entries, 25
        // bytes available would give 20.
        const std::size_t have =
            bytes.size() < want ? bytes.size() / sizeof(HeraldryEntry) * sizeof(HeraldryEntry) : want;
        if (have > 0) std::memcpy(heraldry.data(), bytes.data(), have);
        // May lie past the end of a short file; ends_early then keeps the loop below from reading
        // anything.
        pos = want;
        ends_early = have < want;
    }
    bool terminated = false;
    // One pass over the entries with the kind's tree and record type.
    dispatch(kind, [&](auto& t) {
        using R = std::remove_reference_t<decltype(t.node(0).record)>;
        // Turns on constant-time attaching, but only if the tree is empty; otherwise each entry is
        // inserted from the root.
        t.begin_load();
        while (!ends_early && pos + 2 <= bytes.size()) {
            std::int16_t id = 0;
            // Entries are packed without padding, so an ID or record may sit at an odd address and
            // is copied out, not read through a cast pointer.
            std::memcpy(&id, bytes.data() + pos, 2);
            pos += 2;
            // ID 0 is the end mark, so no object can be stored under it, and bytes after it are
            // ignored.
            if (id == 0) {
                terminated = true;
                break;
            }
            if (pos + sizeof(R) > bytes.size()) break;  // a record cut short ends the kind
            R rec;
            std::memcpy(&rec, bytes.data() + pos, sizeof rec);
            pos += sizeof rec;
            // Duplicates are counted and reported once for the whole file.
            if (!insert_quietly(t, id, rec)) {
                // The ID is kept because the warning for a single duplicate names it; for more,
                // only the count is reported.
                if (duplicates++ == 0) first_duplicate = id;
            }
        }
    });
    // Covers both ways of running out: no bytes left for another ID, and a record cut short.
    if (!terminated) ends_early = true;

    if (duplicates == 0 && !ends_early) return;
    const std::string name = file_name.empty() ? std::string("The tree file") : std::string(file_name);
    if (duplicates == 1) warn_duplicate(first_duplicate, kind);
    if (duplicates > 1)
        rep_->warning(name + ": " + std::to_string(duplicates) + " duplicate IDs ignored.");
    // The objects after the cut are gone from memory; saving would make the
    // loss permanent, so the user must know before that.
    if (ends_early) rep_->warning(name + " is damaged: it ends early.");
}

void ObjectTrees::Tree_load(std::string_view db_name, std::span<HeraldryEntry> heraldry) {
    std::vector<std::uint8_t> bytes;  // one buffer for the five files
    for (int k = 0; k < kObjectKinds; ++k) {
        const auto kind = static_cast<ObjectKind>(k);
        const std::string path = tree_file_path(db_name, kind);
        if (!read_whole_file(path, bytes, *sys_)) rep_->fatal_error(strings_->get_string(sid::kTreeFileMissing));
        const std::string_view name = std::string_view(path).substr(kDataPrefix.size());
        load_tree_bytes(kind, bytes, heraldry, name);
    }
}

template <class R, class Out>
void ObjectTrees::emit_entries(Out&& out) {
    detail::Tree<R>& t = tree<R>();
    using Node = typename detail::Tree<R>::Node;
    if (t.empty()) return;
    if (!balanced_save_) {
        // Pre-order: a node before its left subtree, that before its right
        // subtree. Deleted nodes are skipped, their subtrees are not.
        std::vector<std::int32_t> stack{t.root()};
        while (!stack.empty()) {
            const Node& n = t.node(stack.back());
            stack.pop_back();
            if (!(n.node_flags & kNodeDeleted)) out(n);
            // The right child is pushed first so that the left one is popped first. Leaving out
            // deleted nodes still yields a pre-order of some tree: if 50 is deleted above 30 and
            // 70, the file holds 30, 70, and 70 reloads as the right child of 30.
            if (n.right >= 0) stack.push_back(n.right);
            if (n.left >= 0) stack.push_back(n.left);
        }
        return;
    }
    // Balanced: every node (deleted ones too) in ascending order, then the
    // middle of each range before its lower and upper halves.
    std::vector<const Node*> sorted;
    try {
        // Reserving for every node means the push_backs during the walk never reallocate this
        // vector.
        sorted.reserve(static_cast<std::size_t>(t.node_count()));
    } catch (const std::bad_alloc&) {
        rep_->fatal_error(strings_->get_string(sid::kBalancedSaveOutOfMemory));
    }
    t.walk_nodes(true, [&](Node& n) {
        sorted.push_back(&n);
        return false;
    });
    struct Range {
        int lo, hi;
    };
    std::vector<Range> stack{{0, static_cast<int>(sorted.size()) - 1}};
    while (!stack.empty()) {
        const Range r = stack.back();
        stack.pop_back();
        // Halves are pushed without checking, so empty ranges end here.
        if (r.lo > r.hi) continue;
        // Seven nodes, indexes 0 to 6, come out as 3, 1, 0, 2, 5, 4, 6. Each middle precedes its
        // halves, so inserting in that order rebuilds the same splits.
        const int mid = (r.lo + r.hi) / 2;
        const Node& n = *sorted[static_cast<std::size_t>(mid)];
        if (!(n.node_flags & kNodeDeleted)) out(n);
        stack.push_back({mid + 1, r.hi});
        stack.push_back({r.lo, mid - 1});
    }
}

template <class Out>
void ObjectTrees::emit_kind_entries(ObjectKind kind, Out&& out) {
    switch (kind) {
        case ObjectKind::Force: emit_entries<ForceRecord>(out); break;
        case ObjectKind::Character: emit_entries<CharacterRecord>(out); break;
        case ObjectKind::Guild: emit_entries<GuildRecord>(out); break;
        case ObjectKind::Marketplace: emit_entries<MarketRecord>(out); break;
        case ObjectKind::Faction: emit_entries<FactionRecord>(out); break;
    }
}

std::vector<std::uint8_t> ObjectTrees::tree_file_image(ObjectKind kind,
                                                       std::span<const HeraldryEntry> heraldry) {
    std::vector<std::uint8_t> bytes;
    tree_file_image_into(kind, heraldry, bytes);
    return bytes;
}

void ObjectTrees::tree_file_image_into(ObjectKind kind, std::span<const HeraldryEntry> heraldry,
                                       std::vector<std::uint8_t>& bytes) {
    // Straight into the buffer, sized up front for every node (deleted ones
    // too), then cut to what was written.
    const std::size_t item = 2 + static_cast<std::size_t>(record_size(kind));
    const std::size_t heraldry_bytes =
        kind == ObjectKind::Character ? heraldry.size() * sizeof(HeraldryEntry) : 0;
    // The last 2 bytes are for the end mark. With 20-byte records and three nodes, one deleted,
    // this gives 68 bytes, later cut to 46.
    bytes.resize(heraldry_bytes + static_cast<std::size_t>(node_count(kind)) * item + 2);
    std::uint8_t* out = bytes.data();
    if (heraldry_bytes > 0) {
        std::memcpy(out, heraldry.data(), heraldry_bytes);
        out += heraldry_bytes;
    }
    auto put_node = [&](const auto& n) {
        const std::int16_t id = n.id;
        std::memcpy(out, &id, 2);
        std::memcpy(out + 2, &n.record, sizeof n.record);
        out += 2 + sizeof n.record;
    };
    emit_kind_entries(kind, put_node);
    // Writes the zero ID at which load_tree_bytes stops; without it a reload would report the file
    // as damaged.
    out[0] = 0;
    out[1] = 0;
    out += 2;
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
}

// Uses the same emitter as the file image, so the IDs match the file entry for entry, without
// deleted objects.
std::vector<std::int16_t> ObjectTrees::save_order(ObjectKind kind) {
    std::vector<std::int16_t> ids;
    auto take = [&](const auto& n) { ids.push_back(n.id); };
    emit_kind_entries(kind, take);
    return ids;
}

void ObjectTrees::Tree_save(std::string_view db_name, std::span<const HeraldryEntry> heraldry) {
    AtomicSave save(*sys_);
    for (int k = 0; k < kObjectKinds; ++k) {
        const auto kind = static_cast<ObjectKind>(k);
        save.add(tree_file_path(db_name, kind), tree_file_image(kind, heraldry));
    }
    // Committing once, after all five images are added, keeps the files of one save together.
    if (!save.commit()) rep_->fatal_error("Tree_save - can't open file.");
}

}  // namespace kv
