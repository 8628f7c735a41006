#pragma once
// The members of a force, a guild or a faction: how many there are (the
// counts beside the editors' buttons) and the scrolling list window that
// shows them, one object per line in the colour of its relation. Clicking
// a line leaves a pending view request for that object; the editor that
// opened the list then ends so that the main loop shows it.
//
// The lists, by container and listed kind:
// - a force's characters: those in the force, in one of the parties inside
//   it, or in one of the guilds it contains (with a place suffix);
// - a force's guilds and marketplaces: those whose containing force it is;
// - a force's parties: the forces inside it (listed kind Force);
// - a guild's characters: those inside the guild;
// - a faction's members: the main characters of positions in the faction.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/strings.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/screen_rect.h"
#include "viewer/editor_frame.h"
#include "world/objname.h"
#include "world/database.h"
#include "world/records.h"

namespace kv {

class MemberLists {
public:
    // The relation a listed object is drawn in (0, 0x080 or 0x100); by
    // default the object's own (object_relation).
    using RelationOf = std::function<std::uint16_t(ObjectKind kind, std::int16_t id)>;

    static constexpr int kMaxLines = 200;
    static constexpr int kMaxRemembered = 50;
    static constexpr int kPageLines = 19;
    static constexpr int kLineWidth = 71;
    // Character lines longer than this are wrapped.
    static constexpr int kWrapWidth = 70;
    // Wide, like every framed window: its frame's outer bevel is the wide
    // margin, so the area the clip window saves and restores covers all of
    // the frame.
    static constexpr ScreenRect kWindow = cells(kRectCells | kRectWide, 4, 75, 3, 22);
    static constexpr std::int32_t kWindowId = 1;

    struct Line {
        std::string text;
        std::uint16_t relation = 0;
        std::int16_t object = 0;
    };

    // The editor's context must name objects (ctx.names set); a click on
    // a line leaves its view request through ctx.hooks.
    explicit MemberLists(const EditorContext& ctx, RelationOf relation_of = {})
        : world_(ctx.world),
          display_(ctx.display),
          input_(ctx.input),
          clip_(ctx.clip),
          names_(*ctx.names),
          hooks_(ctx.hooks),
          strings_(ctx.strings),
          relation_of_(std::move(relation_of)) {}

    // The number of members of `target` (container Force, Guild or
    // Faction) of the listed kind (Force for the parties of a force,
    // Character, Guild, Marketplace). A pair that has no list counts 0.
    int count_members(std::int16_t target, ObjectKind container, ObjectKind listed);

    // Builds the list and runs its window: 'M' and 'L' page forward and
    // back, Esc or a click in the window ends it. Returns true when a click
    // on a line left a pending view request.
    bool show_members(std::int16_t target, ObjectKind container, ObjectKind listed);

    // The lines the last show_members built.
    const std::vector<Line>& lines() const { return lines_; }

private:
    enum class Use { Count, List };

    // Walks the members; counting returns their number, listing builds the
    // lines.
    int walk_members(std::int16_t target, ObjectKind container, ObjectKind listed, Use use);
    void remember_guilds(std::int16_t target);
    void remember_parties(std::int16_t target);
    bool is_remembered(const std::vector<std::int16_t>& ids, std::int16_t id) const;
    // How a character belongs to the force being listed.
    enum class Place { None, Direct, Party, Guild };
    // In the force itself, in one of its parties, or in one of its guilds.
    Place place_in_force(std::int16_t target, const CharacterRecord& c) const;

    void add_line(std::string text, ObjectKind kind, std::int16_t id);
    std::uint16_t relation(ObjectKind kind, std::int16_t id);
    void character_line(std::int16_t id, const CharacterRecord& c, const std::string& suffix);
    void guild_line(std::int16_t id, const GuildRecord& g);

    void draw_page();

    World& world_;
    Display& display_;
    Input& input_;
    ClipWindows& clip_;
    ObjectNames& names_;
    MapHooks& hooks_;
    const StringTable& strings_;
    RelationOf relation_of_;

    std::int16_t target_ = 0;
    std::vector<Line> lines_;
    std::vector<std::int16_t> guilds_;
    std::vector<std::int16_t> parties_;
    int first_ = 0;
};

}  // namespace kv
