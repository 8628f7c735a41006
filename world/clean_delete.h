#pragma once
// Deleting one object and cleaning up every record that refers to it.
//
// No screen: the deletion hands back the messages of its repairs ("Baron
// Voss #5 is now ownerless!") and the viewer shows them. The steps:
//   - a force is taken out of the list it stands in (a province's list or
//     its container's): every link that points at it is relinked past it,
//     and the forces inside it are put at the head of its province's list
//     in their order (collected once, with a bound and a visited set, so a
//     damaged list cannot loop or be taken twice);
//   - a main character frees its coat of arms: the entry's two lines are
//     released and its position becomes -2 (deleted), when the index lies
//     in the used part of the table and the entry is the character's own
//     or nobody's;
//   - the object's texts are released (name, comments, possessions, a
//     force's troop block);
//   - every record of every kind is repaired; the deleted record itself
//     is never repaired:
//       owner = a deleted character: forces, guilds and marketplaces
//         become ownerless, characters above the position count
//         masterless, each masked (heraldry -1); a record flying the
//         freed coat of arms is masked too; the character is cleared as
//         commander and as leader in troop blocks and guards;
//       characters in a deleted force go to limbo; members of a deleted
//         guild go to the guild's force, or to limbo when it has none;
//       members of a deleted faction become factionless;
//       guilds in a deleted force are reported ("NOTICE: ... should be
//         deleted!") and stand in no force; marketplaces in it are
//         closed down: their texts released, marked deleted;
//   - the object is marked deleted in its tree.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/reporter.h"
#include "world/database.h"
#include "world/objname.h"
#include "world/records.h"

namespace kv {

class ObjectDeletion {
public:
    ObjectDeletion(World& world, ObjectNames& names, Reporter& rep) : world_(world), names_(names), rep_(rep) {}

    // Deletes object `id` of `kind` with its clean-up and returns the repair
    // messages in the order they were made. A missing object changes
    // nothing and gives no messages.
    std::vector<std::string> delete_object(ObjectKind kind, std::int16_t id);

private:
    // The force's links: relinks every reference past it and moves the
    // forces inside it into its province's list.
    void unlink_force(std::int16_t id, ForceRecord& force);
    // Frees the coat of arms of a deleted main character; returns the
    // index freed, or -1.
    int free_heraldry(std::int16_t id, const CharacterRecord& character);
    // Releases a text of the store (none for -1); gives -1 to store back.
    TextHandle release(TextHandle h);
    TextHandle release_blob(TextHandle h);
    void release_texts(ObjectKind kind, std::uint8_t* record);
    void clean_all();
    void clean_force(std::int16_t id, ForceRecord& f);
    void clean_character(std::int16_t id, CharacterRecord& c);
    void clean_guild(std::int16_t id, GuildRecord& g);
    void clean_market(std::int16_t id, MarketRecord& m);
    // owner = the deleted character: ownerless (or masterless) and masked.
    // A record flying the freed coat of arms is masked too.
    template <class R>
    bool clean_owner(std::int16_t id, ObjectKind kind, R& r, const char* what);
    // A unit led by the deleted character loses its leader; true when so.
    bool clear_leader(TroopUnit& unit) const;
    void say(std::string text) { messages_.push_back(std::move(text)); }
    std::string name(ObjectKind kind, std::int16_t id, bool capital);

    World& world_;
    ObjectNames& names_;
    Reporter& rep_;
    // The pass in progress.
    ObjectKind kind_ = ObjectKind::Force;
    std::int16_t id_ = 0;
    int freed_heraldry_ = -1;
    std::vector<std::string> messages_;
};

}  // namespace kv
