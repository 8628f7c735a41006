#pragma once
// The six search commands of the viewer: a filter form for characters,
// forces, guilds, marketplaces, objects by owner or coat of arms, and the
// places of a resource.
//
// Each form is run on the editor frame: every field is a zone with its hot
// key and click region, D or the "Do it" button runs the search, Esc leaves
// without searching. The settings (world/search.h) outlive the form.
//
// The object searches show their matches one by one, each in its editor's
// display-only mode (space or a click for the next, Esc to end), or, with
// display No, describe every match into the open report; without a report
// file or the printer echo there is nowhere to write, and the search says
// so instead. The resource search lists what it finds in a results window
// on the screen only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"
#include "ui/screen_rect.h"
#include "viewer/editor_frame.h"
#include "world/search.h"

namespace kv {

class SearchCommands {
public:
    // Shows an object in its editor's display-only mode (drawn, described
    // into an active report, and returned from at once).
    using ShowHook = std::function<void(ObjectKind kind, std::int16_t id)>;

    // The results window of the resource search.
    static constexpr ScreenRect kResultsBox = cells(kRectCells | kRectWide, 4, 75, 3, 21);
    // The list window of the force and guild types: one type a row from
    // its second row.
    static constexpr ScreenRect kTypeBox = cells(kRectCells | kRectWide, 24, 56, 4, 17);
    // The box of the notices (what a display No search does).
    static constexpr ScreenRect kNoticeBox = cells(kRectCells | kRectWide, 14, 66, 11, 11);
    // Click IDs of the form fields.
    static constexpr std::int32_t kDoItId = 3;
    static constexpr std::int32_t kDisplayId = 34;
    static constexpr std::int32_t kResourceId = 57, kMarketsId = 58, kProvincesId = 59, kProximityId = 60;
    static constexpr std::int32_t kRaceId = 61, kCultureId = 62, kSpecialId = 63, kReligionId = 64;
    static constexpr std::int32_t kMarkedId = 65, kTitledId = 66, kSkillId = 67;
    static constexpr std::int32_t kSoldiersLowId = 68, kSoldiersHighId = 69, kTypeId = 70;
    static constexpr std::int32_t kOwnerId = 71, kColoursId = 72;
    static constexpr std::int32_t kForcesKindId = 73, kCharactersKindId = 74, kGuildsKindId = 75,
                                  kMarketsKindId = 76;
    static constexpr std::int32_t kIdLowId = 81, kIdHighId = 82, kPossessionsId = 83;

    SearchCommands(const EditorContext& ctx, Reporter& rep, SearchSettings& settings, ShowHook show)
        : ctx_(ctx), rep_(rep), settings_(settings), show_(std::move(show)) {}

    void search_characters();
    void search_forces();
    void search_guilds();
    void search_markets();
    void search_owner();
    void search_resource();

    // Visits the matches of a search in the order they are shown (for the
    // owner search: every kind walked, in turn); fn returns false to end
    // the search. Returns the number visited.
    int each_character(const std::function<bool(std::int16_t, CharacterRecord&)>& fn);
    int each_force(const std::function<bool(std::int16_t, ForceRecord&)>& fn);
    int each_guild(const std::function<bool(std::int16_t, GuildRecord&)>& fn);
    int each_market(const std::function<bool(std::int16_t, MarketRecord&)>& fn);
    int each_owned(const std::function<bool(ObjectKind, std::int16_t)>& fn);

    // Lines of the resource search, as the results window shows them.
    std::vector<std::string> resource_lines(bool provinces, bool markets, bool possessions);

    // A search form (one row per field) on the editor frame.
    class Form;

private:

    std::optional<SearchPoint> where(ObjectKind kind, std::int16_t id);
    std::int64_t soldier_total(const ForceRecord& f);
    // Shows or describes every match: the walk calls `visit` for each.
    void run_object_search(bool display, const std::function<void(const std::function<bool(ObjectKind, std::int16_t)>&)>& walk);
    // The matched object shown and a key awaited: false for Esc.
    bool show_and_wait(ObjectKind kind, std::int16_t id);
    void describe(ObjectKind kind, std::int16_t id);
    // A notice in its box; waits for a key when asked.
    void notice(std::string_view text, bool wait);
    void results_window(const std::vector<std::string>& lines);

    EditorContext ctx_;
    Reporter& rep_;
    SearchSettings& settings_;
    ShowHook show_;
};

}  // namespace kv
