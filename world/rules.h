#pragma once
// Queries over the records that both programs share.
//
// Force lists are singly linked through `next_here` and are read from
// files, so a damaged one may loop or run into a force that does not exist;
// every walk of a list goes through walk_force_chain, which stops at both.

#include <cstdint>

#include "world/records.h"
#include "world/trees.h"

namespace kv {

// Walks the forces of a list from `first` along `next_here`, calling
// fn(id, ForceRecord&) for each. The walk ends at an ID of 0, at a force
// that does not exist, when fn returns true, or after as many steps as
// the force tree has nodes (no sound list is longer, so a longer one has
// looped). fn may change the record, its `next_here` included: the link
// is read before fn runs. Returns true when fn stopped the walk.
template <class F>
bool walk_force_chain(ObjectTrees& trees, std::int16_t first, F&& fn) {
    const int limit = trees.node_count(ObjectKind::Force);
    int steps = 0;
    for (std::int16_t id = first; id != 0 && steps < limit; ++steps) {
        ForceRecord* f = trees.find<ForceRecord>(id);
        if (!f) return false;
        const std::int16_t next = f->next_here;
        if (fn(id, *f)) return true;
        id = next;
    }
    return false;
}

// The forces inside a force: the list from its `first_inside`.
template <class F>
bool walk_forces_inside(ObjectTrees& trees, const ForceRecord& container, F&& fn) {
    return walk_force_chain(trees, container.first_inside, std::forward<F>(fn));
}

// Inserts a new object of a kind made from the kind's template. False when
// the tree refused it (a live object has the ID).
inline bool insert_new_object(ObjectTrees& trees, ObjectKind kind, std::int16_t id) {
    switch (kind) {
        case ObjectKind::Force: return trees.insert(id, new_force()) != nullptr;
        case ObjectKind::Character: return trees.insert(id, new_character()) != nullptr;
        case ObjectKind::Guild: return trees.insert(id, new_guild()) != nullptr;
        case ObjectKind::Marketplace: return trees.insert(id, new_marketplace()) != nullptr;
        case ObjectKind::Faction: return trees.insert(id, new_faction()) != nullptr;
    }
    return false;
}

}  // namespace kv
