/*
 * Replaces one item number by another in the force, character, guild and marketplace records of a
 * world. A single Renumber object serves all four walks, so its counter adds up across them. Plain
 * fields are overwritten in place, while possession lists and troop blocks are read out of the
 * world's text store by handle and stored again only when something in them matched.
 */
#include "world/item_change.h"

#include "world/possessions.h"
#include "world/troops.h"

namespace kv {

namespace {

// One renumbering pass: counts what it changes. Fields of packed records
// are read and written by value (no reference to a packed field is made).
class Renumber {
public:
    Renumber(World& world, std::int16_t from, std::int16_t to) : world_(world), from_(from), to_(to) {}

    // Returns v itself when it does not match, so callers can assign the result back
    // unconditionally.
    std::int16_t item(std::int16_t v) {
        if (v != from_) return v;
        ++changed_;
        return to_;
    }

    // The caller must put the returned handle back in its record; it is h itself when no entry
    // matched.
    TextHandle possessions(TextHandle h) {
        if (h == kNoText) return h;
        PossessionList list{};
        read_possessions(world_.text(), h, list);
        bool any = false;
        for (PossessionEntry& e : list) {
            // An empty slot is passed over whatever number it holds, and so is not counted.
            if (slot_is_empty(e) || e.item != from_) continue;
            e.item = to_;
            any = true;
            ++changed_;
        }
        return any ? write_possessions(world_.text(), list, h) : h;
    }

    void unit(TroopUnit& u) {
        for (int i = 0; i < 3; ++i) u.unit_kind[i] = item(u.unit_kind[i]);
        for (int i = 0; i < 4; ++i) u.unit_gear[i] = item(u.unit_gear[i]);
    }

    TextHandle troops(TextHandle h) {
        std::optional<TroopBlock> block = stored_troop_block(world_.text(), h);
        if (!block) return h;
        // The counter runs over the whole pass, so it is compared with its value before this
        // block; testing it against zero would store every later block again after the first
        // change.
        const int before = changed_;
        for (TroopUnit& u : block->units) unit(u);
        return changed_ != before ? store_troop_block(world_.text(), h, *block) : h;
    }

    int changed() const { return changed_; }

private:
    World& world_;
    std::int16_t from_, to_;
    int changed_ = 0;
};

}  // namespace

int change_item_number(World& world, std::int16_t from, std::int16_t to) {
    // A `from` of 0 would match every field that holds 0.
    if (from == 0 || from == to) return 0;
    Renumber r(world, from, to);
    ObjectTrees& trees = world.trees();
    trees.walk<ForceRecord>([&](std::int16_t, ForceRecord& f) {
        for (int i = 0; i < 2; ++i) f.soldier_race[i] = r.item(f.soldier_race[i]);
        for (int i = 0; i < 2; ++i) f.special_status[i] = r.item(f.special_status[i]);
        for (int i = 0; i < 4; ++i) f.pop_race[i] = r.item(f.pop_race[i]);
        f.possessions = r.possessions(f.possessions);
        f.troops = r.troops(f.troops);
        return false;
    });
    trees.walk<CharacterRecord>([&](std::int16_t, CharacterRecord& c) {
        for (int i = 0; i < 6; ++i) c.equipment[i] = r.item(c.equipment[i]);
        c.familiar = r.item(c.familiar);
        c.status = r.item(c.status);
        c.religion = r.item(c.religion);
        c.race = r.item(c.race);
        for (int i = 0; i < 2; ++i) c.titles[i] = r.item(c.titles[i]);
        c.possessions = r.possessions(c.possessions);
        return false;
    });
    trees.walk<GuildRecord>([&](std::int16_t, GuildRecord& g) {
        g.possessions = r.possessions(g.possessions);
        // unit() takes a reference, so the packed guards are changed in a copy and then assigned
        // back.
        TroopUnit guards = g.guards;
        r.unit(guards);
        g.guards = guards;
        return false;
    });
    // Renumbering 120 to 3500, for example, leaves offers alone, since they would turn into trade
    // goods, but still changes possessions and guards.
    const bool offers = from <= kLastListedItem && to <= kLastListedItem;
    trees.walk<MarketRecord>([&](std::int16_t, MarketRecord& m) {
        if (offers)
            for (int i = 0; i < 12; ++i) m.item[i] = r.item(m.item[i]);
        m.possessions = r.possessions(m.possessions);
        TroopUnit guards = m.guards;
        r.unit(guards);
        m.guards = guards;
        return false;
    });
    return r.changed();
}

}  // namespace kv
