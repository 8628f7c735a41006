#include "world/clean_delete.h"

#include <optional>
#include <unordered_set>

#include "world/blob.h"
#include "world/relations.h"
#include "world/rules.h"
#include "world/troops.h"

namespace kv {

namespace {

// Location kinds of a character's char_flags (bits 0-2).
constexpr std::uint16_t kLocationBits = 0x7;
constexpr std::uint16_t kInGuild = 0x2, kInForce = 0x4;

// The heraldry position of an entry whose coat of arms was deleted.
constexpr std::int16_t kHeraldryDeleted = -2;

}  // namespace

std::string ObjectDeletion::name(ObjectKind kind, std::int16_t id, bool capital) {
    // A copy: the shared buffer is overwritten by the next name.
    return names_.Objname(id, capital, kind_index(kind));
}

TextHandle ObjectDeletion::release(TextHandle h) {
    if (h != kNoText) world_.text().free_text(h);
    return kNoText;
}

TextHandle ObjectDeletion::release_blob(TextHandle h) {
    // A damaged handle may name another object's text: only a live block
    // is freed.
    release_block(world_.text(), h);
    return kNoText;
}

std::vector<std::string> ObjectDeletion::delete_object(ObjectKind kind, std::int16_t id) {
    if (kind_index(kind) < 0 || kind_index(kind) >= kObjectKinds) {
        rep_.warning("Clean_delete - unknown object type!");
        return {};
    }
    std::uint8_t* record = world_.trees().tree_find(kind, id);
    if (!record) return {};
    kind_ = kind;
    id_ = id;
    freed_heraldry_ = -1;
    messages_.clear();

    if (kind == ObjectKind::Force) unlink_force(id, *world_.trees().find<ForceRecord>(id));
    if (kind == ObjectKind::Character) freed_heraldry_ = free_heraldry(id, *world_.trees().find<CharacterRecord>(id));
    release_texts(kind, record);
    clean_all();
    world_.trees().tree_delete(kind, id);
    return std::move(messages_);
}

// ---------------------------------------------------------------- forces

void ObjectDeletion::unlink_force(std::int16_t id, ForceRecord& force) {
    ObjectTrees& trees = world_.trees();
    // The forces inside, once each: a list that comes back to a force it
    // passed (or to the deleted force) has looped and ends there.
    std::unordered_set<std::int16_t> seen{id};
    std::vector<std::int16_t> inside;
    walk_forces_inside(trees, force, [&](std::int16_t f, ForceRecord&) {
        if (!seen.insert(f).second) return true;
        inside.push_back(f);
        return false;
    });
    force.first_inside = 0;

    // Every link that points at the force now points past it: the list it
    // stands in (its province's or its container's) skips it, and so does
    // a damaged list that also runs through it. A link of the next force
    // itself ends instead of pointing at its own record.
    const std::int16_t after = force.next_here == id ? std::int16_t{0} : force.next_here;
    trees.walk<ForceRecord>([&](std::int16_t f, ForceRecord& r) {
        if (f == id) return false;
        const std::int16_t to = f == after ? std::int16_t{0} : after;
        if (r.first_inside == id) r.first_inside = to;
        if (r.next_here == id) r.next_here = to;
        return false;
    });
    force.next_here = 0;

    // A force off the map (or of unknown place) has no province list.
    if (!world_.in_map(force.x, force.y)) return;
    ProvinceRecord& p = world_.province_at(force.x, force.y);
    if (p.first_force == id) p.first_force = after;
    if (inside.empty()) return;

    // The forces from inside lead the province's list in their order; the
    // forces already in it follow, each once.
    std::vector<std::int16_t> list = inside;
    walk_force_chain(trees, p.first_force, [&](std::int16_t f, ForceRecord&) {
        if (seen.insert(f).second) list.push_back(f);
        return false;
    });
    p.first_force = list.front();
    for (std::size_t i = 0; i < list.size(); ++i) {
        ForceRecord* f = trees.find<ForceRecord>(list[i]);
        if (!f) continue;  // every ID was just found by the walks
        f->next_here = i + 1 < list.size() ? list[i + 1] : std::int16_t{0};
        if (i < inside.size()) {
            f->x = force.x;
            f->y = force.y;
        }
    }
}

// ---------------------------------------------------------------- heraldry

int ObjectDeletion::free_heraldry(std::int16_t id, const CharacterRecord& character) {
    if (id > world_.header().positions) return -1;
    const int h = character.heraldry;
    // Only an entry of the used part, and only the character's own coat of
    // arms or one that nobody flies: an index into another position's
    // entry (a damaged record) must not wipe that position's colours.
    const std::span<HeraldryEntry> table = world_.heraldry().first(bounded_heraldry(world_).size());
    const int used = heraldry_used(table);
    if (h < 0 || h >= used) return -1;
    HeraldryEntry& e = table[static_cast<std::size_t>(h)];
    if (e.herald_position != id && e.herald_position > 0) return -1;
    e.colours[0] = release(e.colours[0]);
    e.colours[1] = release(e.colours[1]);
    e.herald_position = kHeraldryDeleted;
    return h;
}

// ---------------------------------------------------------------- texts

void ObjectDeletion::release_texts(ObjectKind kind, std::uint8_t* record) {
    // The handles are set to none too: the record is still read (by name)
    // while the clean-up runs.
    switch (kind) {
        case ObjectKind::Force: {
            auto& f = *reinterpret_cast<ForceRecord*>(record);
            f.name = release(f.name);
            f.comments[0] = release(f.comments[0]);
            f.comments[1] = release(f.comments[1]);
            f.possessions = release_blob(f.possessions);
            f.troops = release_blob(f.troops);
            break;
        }
        case ObjectKind::Character: {
            auto& c = *reinterpret_cast<CharacterRecord*>(record);
            c.name = release(c.name);
            c.comments[0] = release(c.comments[0]);
            c.comments[1] = release(c.comments[1]);
            c.possessions = release_blob(c.possessions);
            break;
        }
        case ObjectKind::Guild: {
            auto& g = *reinterpret_cast<GuildRecord*>(record);
            g.name = release(g.name);
            g.comments[0] = release(g.comments[0]);
            g.comments[1] = release(g.comments[1]);
            g.possessions = release_blob(g.possessions);
            break;
        }
        case ObjectKind::Marketplace: {
            auto& m = *reinterpret_cast<MarketRecord*>(record);
            m.name = release(m.name);
            m.comments[0] = release(m.comments[0]);
            m.comments[1] = release(m.comments[1]);
            m.possessions = release_blob(m.possessions);
            break;
        }
        case ObjectKind::Faction: {
            auto& a = *reinterpret_cast<FactionRecord*>(record);
            a.name = release(a.name);
            a.comments[0] = release(a.comments[0]);
            a.comments[1] = release(a.comments[1]);
            break;
        }
    }
}

// ---------------------------------------------------------------- clean-up

void ObjectDeletion::clean_all() {
    ObjectTrees& trees = world_.trees();
    // Each kind's tree in ascending ID order; the deleted record itself is
    // skipped (a character owning itself is not its own master).
    auto skip = [this](ObjectKind k, std::int16_t id) { return k == kind_ && id == id_; };
    trees.walk<ForceRecord>([&](std::int16_t id, ForceRecord& r) {
        if (!skip(ObjectKind::Force, id)) clean_force(id, r);
        return false;
    });
    trees.walk<CharacterRecord>([&](std::int16_t id, CharacterRecord& r) {
        if (!skip(ObjectKind::Character, id)) clean_character(id, r);
        return false;
    });
    trees.walk<GuildRecord>([&](std::int16_t id, GuildRecord& r) {
        if (!skip(ObjectKind::Guild, id)) clean_guild(id, r);
        return false;
    });
    trees.walk<MarketRecord>([&](std::int16_t id, MarketRecord& r) {
        if (!skip(ObjectKind::Marketplace, id)) clean_market(id, r);
        return false;
    });
    // Factions refer to nothing.
}

template <class R>
bool ObjectDeletion::clean_owner(std::int16_t id, ObjectKind kind, R& r, const char* what) {
    if (kind_ != ObjectKind::Character) return false;
    if (r.owner == id_) {
        r.owner = 0;
        r.heraldry = -1;
        say(name(kind, id, true) + what);
        return true;
    }
    // The coat of arms it flew is gone.
    if (freed_heraldry_ >= 0 && r.heraldry == freed_heraldry_) r.heraldry = -1;
    return false;
}

void ObjectDeletion::clean_force(std::int16_t id, ForceRecord& f) {
    clean_owner(id, ObjectKind::Force, f, " is now ownerless!");
    if (kind_ != ObjectKind::Character) return;
    // The deleted character leads no more: as commander, as a leader of
    // the troop block, or as a unit's leader.
    if (f.commander == id_) f.commander = 0;
    std::optional<TroopBlock> block = stored_troop_block(world_.text(), f.troops);
    if (!block) return;
    bool changed = false;
    for (int i = 0; i < 8; ++i) {
        if (block->leaders[i] == id_) {
            block->leaders[i] = 0;
            changed = true;
        }
        changed = clear_leader(block->units[i]) || changed;
    }
    if (changed) f.troops = store_troop_block(world_.text(), f.troops, *block);
}

bool ObjectDeletion::clear_leader(TroopUnit& unit) const {
    if (kind_ != ObjectKind::Character || unit.unit_leader != id_) return false;
    unit.unit_leader = 0;
    return true;
}

void ObjectDeletion::clean_character(std::int16_t id, CharacterRecord& c) {
    const std::uint16_t where = c.char_flags & kLocationBits;
    switch (kind_) {
        case ObjectKind::Force:
            if ((where & kInForce) && c.inside == id_) {
                c.char_flags = static_cast<std::uint16_t>(c.char_flags & ~kLocationBits);
                c.inside = 0;
                say(name(ObjectKind::Character, id, true) + " is now in limbo.");
            }
            break;
        case ObjectKind::Character:
            // Main characters owned by the deleted one keep their owner.
            if (id > world_.header().positions && c.owner == id_) {
                c.owner = 0;
                c.heraldry = -1;
                say(name(ObjectKind::Character, id, true) + " is now masterless!");
            } else if (freed_heraldry_ >= 0 && c.heraldry == freed_heraldry_) {
                c.heraldry = -1;
            }
            break;
        case ObjectKind::Guild: {
            if (!(where & kInGuild) || c.inside != id_) break;
            const GuildRecord* g = world_.trees().find<GuildRecord>(id_);
            if (!g) {
                rep_.warning("Clean_delete - guild doesn't exist!");
                break;
            }
            // The guild's force, when there is one; a guild in no force (or
            // in one that is gone) leaves its members nowhere.
            const std::int16_t force = g->in_force;
            const std::string who = name(ObjectKind::Character, id, true);
            c.char_flags = static_cast<std::uint16_t>(c.char_flags & ~kLocationBits);
            if (force > 0 && world_.trees().find<ForceRecord>(force)) {
                c.char_flags = static_cast<std::uint16_t>(c.char_flags | kInForce);
                c.inside = force;
                say(who + " is now in " + name(ObjectKind::Force, force, false) + ".");
            } else {
                c.inside = 0;
                say(who + " is now in limbo.");
            }
            break;
        }
        case ObjectKind::Faction:
            if (c.faction == id_) {
                c.faction = 0;
                say(name(ObjectKind::Character, id, true) + " is now factionless!");
            }
            break;
        case ObjectKind::Marketplace:
            break;
    }
}

void ObjectDeletion::clean_guild(std::int16_t id, GuildRecord& g) {
    clean_owner(id, ObjectKind::Guild, g, " is now ownerless!");
    TroopUnit guards = g.guards;
    if (clear_leader(guards)) g.guards = guards;
    if (kind_ == ObjectKind::Force && g.in_force == id_) {
        // The user decides about the guild; it stands nowhere meanwhile.
        say("NOTICE: " + name(ObjectKind::Guild, id, false) + " should be deleted!");
        g.in_force = 0;
    }
}

void ObjectDeletion::clean_market(std::int16_t id, MarketRecord& m) {
    clean_owner(id, ObjectKind::Marketplace, m, " is now ownerless!");
    TroopUnit guards = m.guards;
    if (clear_leader(guards)) m.guards = guards;
    if (kind_ == ObjectKind::Force && m.in_force == id_) {
        say(name(ObjectKind::Marketplace, id, true) + " has been closed down.");
        release_texts(ObjectKind::Marketplace, reinterpret_cast<std::uint8_t*>(&m));
        m.in_force = 0;
        world_.trees().remove<MarketRecord>(id);
    }
}

}  // namespace kv
