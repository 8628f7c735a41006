#pragma once
// Text descriptions of forces, characters, guilds and marketplaces, written
// line by line into the report sink, with a line tag before every line so
// that a tagged report can be read back by the importer. They are written
// only while a report destination is active.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "ui/display.h"
#include "viewer/report_sink.h"
#include "world/database.h"
#include "world/objname.h"
#include "world/records.h"

namespace kv {

// Line tags of the description lines.
namespace tag {
inline constexpr int kPossessionHeading = 10;
inline constexpr int kOwner = 11;
inline constexpr int kArmsLine = 12;
inline constexpr int kComment = 13;
inline constexpr int kPossession = 14;
inline constexpr int kEdited = 15;
inline constexpr int kPropertyOf = 19;
inline constexpr int kCharacterFirst = 101;
inline constexpr int kMarks = 102;
inline constexpr int kTitles = 103;
inline constexpr int kAttributes = 104;
inline constexpr int kCombat = 105;
inline constexpr int kEquipment = 106;
inline constexpr int kSkills = 107;
inline constexpr int kMemberOf = 109;
inline constexpr int kForceFirst = 201;
inline constexpr int kFortifications = 202;
inline constexpr int kPopulation = 203;
inline constexpr int kSoldiers = 204;
inline constexpr int kSpecialStatus = 205;
inline constexpr int kGuildFirst = 301;
inline constexpr int kGuildIn = 302;
inline constexpr int kGuildStrength = 303;
inline constexpr int kGuildFee = 304;
inline constexpr int kGuildTeaching = 305;
inline constexpr int kGuildSpell = 306;
inline constexpr int kMarketFirst = 401;
inline constexpr int kMarketIn = 402;
inline constexpr int kMarketHeading = 403;
inline constexpr int kMarketOffers = 404;
}  // namespace tag

class Descriptions {
public:
    // Position of the last blank at which a fortification text is broken.
    static constexpr std::size_t kFortificationWidth = 68;

    Descriptions(World& world, ReportSink& sink, ObjectNames& names, const StringTable& strings, Reporter& rep)
        : world_(world), sink_(sink), names_(names), strings_(strings), rep_(rep) {}

    void describe_force(std::int16_t id, const ForceRecord& force);
    void describe_character(std::int16_t id, const CharacterRecord& character);
    // A negative ID writes the short form (for the guilds and marketplaces
    // listed under the force that contains them).
    void describe_guild(std::int16_t id, const GuildRecord& guild);
    void describe_market(std::int16_t id, const MarketRecord& market);

    // Owner and coat-of-arms lines: `subject` is the described character's
    // own ID, 9999 for other objects.
    void owner_lines(std::int16_t subject, std::int16_t owner, std::int16_t heraldry);
    void comment_lines(std::array<TextHandle, 2> comments);
    void possession_lines(TextHandle possessions);
    template <class R>
    void guarded_object_tail(const R& r, bool full);

    // The fortification text of a force, broken for its two lines: the
    // first part and the rest ("" when it fits on one line).
    static std::pair<std::string, std::string> split_fortifications(const std::string& text);

private:
    void line(int code, std::string_view text);
    std::string item(std::int16_t number) const;
    std::string text_of(TextHandle h);
    std::string string_at(int first, int index, int count) const;
    std::string fortification_text(const ForceRecord& f) const;
    void edited_line(std::int32_t stamp);
    void container_line(int code, std::int16_t force_id);

    World& world_;
    ReportSink& sink_;
    ObjectNames& names_;
    const StringTable& strings_;
    Reporter& rep_;
};

// Names a relation and sets the text colour for it: Neutral colour 1,
// Friend 6, Enemy 10, each on background 3. Any other value warns
// "stringFEN - bad paramter" (at most once per drawing pass; begin_pass
// starts a new one), leaves the colours as they are and gives "Neutral".
class RelationText {
public:
    RelationText(Display& display, Reporter& rep) : display_(display), rep_(rep) {}
    std::string_view stringFEN(int relation);
    void begin_pass() { warned_ = false; }

private:
    Display& display_;
    Reporter& rep_;
    bool warned_ = false;
};

}  // namespace kv
