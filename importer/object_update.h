#pragma once
// The object update: every object a parser completes is added to the
// master database or merged into the stored one field by field. Where the
// two differ, the conflict mode of the object's category decides: keep
// the master (unless the datestamps are equal), take the import, take the
// newer by datestamp, or ask the user with master and import side by side.
//
// Parsers only observe; this is the one place that applies a report to
// the database. A working record is handed over by reference: every text
// or block handle in it is either taken into the master or released here,
// and is set to -1 in the working record, so handing the same record over
// twice never frees or aliases another object's texts. What a report told
// about an object (which parts it knew) travels beside the record in
// KnownParts; record fields keep their whole values.
//
// No import loses stored data by default: an imported value that is
// unknown or empty (an owner of 0, a heraldry of -1, an empty name, no
// comments, an unknown location, a mask of 0) keeps the master's.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "importer/heraldry_import.h"
#include "importer/import_dialogs.h"
#include "importer/report_reader.h"
#include "world/database.h"
#include "world/records.h"

namespace kv {

// The categories of the conflict modes, as the option bytes order them.
enum class Category : std::uint8_t { Forces = 0, Characters = 1, Guilds = 2, Marketplaces = 3, Provinces = 4 };

enum class ConflictMode : std::uint8_t { KeepMaster = 0, TakeImport = 1, TakeNewer = 2, AskUser = 3 };

// The field types of the comparison.
enum class FieldType : std::uint8_t {
    Name = 1,
    Owner = 2,
    Item = 3,
    Sex = 4,
    Heraldry = 5,
    Attribute = 6,
    Skill = 7,
    Location = 8,
    Marks = 9,
    Possessions = 10,
    Datestamp = 11,
    ForceType = 12,
    Fortifications = 13,
    Soldiers = 14,
    Population = 15,
    Terrain = 16,
    Fertility = 17,
    Comments = 18,
    Herd = 19,
    Mask = 20,
    Number = 21,
    GuildType = 22,
    StrengthLevel = 23,
    EntryFee = 24,
    LearnCost = 25,
    Spell = 26,
    SpellPrice = 27,
    Offers = 28,
    Specials = 29,
};

// The parts of an object a report knew, beside the working record.
struct KnownParts {
    // Guilds.
    static constexpr std::uint16_t kGuildPrices = 0x0200;
    static constexpr std::uint16_t kGuildSpells = 0x0400;
    static constexpr std::uint16_t kGuildStrength = 0x0800;
    static constexpr std::uint16_t kGuildComments = 0x1000;
    static constexpr std::uint16_t kGuildGuards = 0x2000;
    static constexpr std::uint16_t kGuildPossessions = 0x4000;
    // Marketplaces.
    static constexpr std::uint16_t kMarketItems = 0x0800;
    static constexpr std::uint16_t kMarketComments = 0x1000;
    static constexpr std::uint16_t kMarketGuards = 0x2000;
    static constexpr std::uint16_t kMarketPossessions = 0x4000;
    // Provinces.
    static constexpr std::uint16_t kProvinceSpecials = 0x0001;
    static constexpr std::uint16_t kProvinceLand = 0x0002;
    static constexpr std::uint16_t kProvinceHerd = 0x0004;
    static constexpr std::uint16_t kProvinceComments = 0x0008;

    std::uint16_t flags = 0;
    // Forces: the ID of the force this one stands in (0: in a province).
    std::int16_t container = 0;
};

// Known-part bits kept in the records themselves.
namespace known {
inline constexpr std::uint8_t kForceFortifications = 0x01;
inline constexpr std::uint8_t kForceSoldiers = 0x02;
inline constexpr std::uint8_t kForcePopulation = 0x08;
inline constexpr std::uint8_t kForcePossessions = 0x20;
inline constexpr std::uint8_t kForceKnownBits = 0x2B;
inline constexpr std::uint16_t kCharAttributes = 0x0010;
inline constexpr std::uint16_t kCharSkills = 0x0020;
inline constexpr std::uint16_t kCharEquipment = 0x0040;
inline constexpr std::uint16_t kCharPossessions = 0x0200;
inline constexpr std::uint16_t kCharKnownBits = 0x0270;
inline constexpr std::uint16_t kCharLocationKind = 0x0007;
}  // namespace known

// One side of a field in the comparison. What the numbers and texts mean
// depends on the field type (see field_value_* in the merges).
struct FieldValue {
    std::vector<std::int32_t> nums;
    std::vector<std::string> texts;
};

// The guild types an update sets default skills for (0-11); the skills
// themselves are the teaching table's (world/teaching.h).
inline constexpr int kGuildDefaultTypes = 12;
// Sets the taught skills of a guild of that type from the defaults: slots
// 0-4, or slot 0 alone for type 0 (whose slots 3-5 hold spells); a type
// outside the table changes nothing.
void set_default_skills(GuildRecord& g, int type);

inline constexpr std::string_view kCannotUpdateZero = "Cannot update object ID 0!";
inline constexpr std::string_view kChoosePrompt = "Please choose (M)aster or (I)mport:";
inline constexpr std::string_view kOtherChanges = "... other changes ...";
// Width of each column of the side-by-side box.
inline constexpr std::size_t kColumn = 37;

class ObjectUpdate {
public:
    // The display name of an object from its kind and ID.
    using NameFn = std::function<std::string(ObjectKind kind, std::int16_t id)>;

    ObjectUpdate(World& world, const StringTable& strings, Reporter& rep, ImportUi& ui, ImportDialogs& dialogs,
                 HeraldryImport& heraldry, NameFn names);

    // The option bytes of the run: the conflict mode of each category
    // (bytes 0-4; values above 3 count as take import).
    void set_options(std::span<const std::uint8_t> options);
    ConflictMode mode(Category c) const;

    // Adds the object or merges it into the stored one. IDs below 1 are
    // refused with "Cannot update object ID 0!". Every handle of the
    // record is consumed (set to -1).
    void update_object(std::int16_t id, ForceRecord& rec, const KnownParts& parts = {});
    void update_object(std::int16_t id, CharacterRecord& rec, const KnownParts& parts = {});
    void update_object(std::int16_t id, GuildRecord& rec, const KnownParts& parts = {});
    void update_object(std::int16_t id, MarketRecord& rec, const KnownParts& parts = {});
    void update_object(std::int16_t id, FactionRecord& rec, const KnownParts& parts = {});
    // Merges the province at the (0-based) coordinates; outside the map
    // only its handles are released.
    void update_province(int x, int y, ProvinceRecord& rec, const KnownParts& parts = {});

    // Which value the master keeps (0 the master's, 1 the import's) for a
    // field of the type, under the current merge's category, title and
    // datestamps.
    int compare_field(std::string_view label, FieldType type, const FieldValue& master, const FieldValue& import);

    // Sets up a merge without an object (for tests and for the parsers'
    // own questions): the category, the title and the two datestamps.
    void begin_merge(Category c, std::string title, std::uint32_t master_date, std::uint32_t import_date);

    // The lines of the side-by-side box for a field (empty when the values
    // show no difference).
    std::vector<std::string> field_lines(FieldType type, const FieldValue& master, const FieldValue& import);

private:
    enum class Settled { Master, Import, Open };
    Settled sameness(FieldType type, const FieldValue& m, const FieldValue& i) const;
    int by_mode(FieldType type, const FieldValue& m, const FieldValue& i);
    int take_newer() const;

    // Number fields.
    int compare_number(std::string_view label, FieldType type, std::int32_t m, std::int32_t i);
    // A field the merge takes only when the imported value is usable (an
    // owner above 0, a datestamp other than 0, ...): an unusable one keeps
    // the master's without a question.
    int compare_usable(std::string_view label, FieldType type, std::int32_t m, std::int32_t i, bool usable);
    FieldValue texts_of(std::initializer_list<TextHandle> handles);
    FieldValue possessions_of(TextHandle h);
    FieldValue arms_of(int heraldry);
    std::int16_t checked_heraldry(std::int16_t h) const;

    // Handles, by value (record fields are packed): keep returns the
    // handle the master keeps and releases the other one.
    TextHandle keep(int choice, TextHandle master, TextHandle import);
    // The same for a possession list or troop block: a master handle that
    // leads to no live block (damage) names no block of its own and is
    // never released.
    TextHandle keep_block(int choice, TextHandle master, TextHandle import);
    void drop(TextHandle h);

    // Fields every object kind merges the same way; the records are
    // packed, so fields are copied out and written back. Possessions and
    // comments the report did not list (`known` false) keep the master's
    // and release the import's.
    template <class R> void merge_name(R& m, R& i);
    template <class R> void merge_owner(R& m, R& i);
    template <class R> void merge_arms(R& m, R& i);
    template <class R> void merge_possessions(R& m, R& i, bool known);
    template <class R> void merge_comments(R& m, R& i, bool known);
    template <class R> void merge_datestamp(R& m, R& i);

    void add_force(std::int16_t id, ForceRecord& rec, const KnownParts& parts);
    void merge_force(std::int16_t id, ForceRecord& m, ForceRecord& i, const KnownParts& parts);
    void merge_character(std::int16_t id, CharacterRecord& m, CharacterRecord& i);
    void merge_guild(std::int16_t id, GuildRecord& m, GuildRecord& i, const KnownParts& parts);
    void merge_market(std::int16_t id, MarketRecord& m, MarketRecord& i, const KnownParts& parts);
    void release_all(ForceRecord& r);
    void release_all(CharacterRecord& r);
    void release_all(GuildRecord& r);
    void release_all(MarketRecord& r);
    void release_all(FactionRecord& r);
    void release_all(ProvinceRecord& r);
    // Name, possessions and comments handles, shared by the named records.
    template <class R> void release_named(R& r);

    // Forces on the map.
    bool valid_container(std::int16_t force, std::int16_t container);
    // The force whose inside list holds the force, or 0.
    std::int16_t container_of(std::int16_t force);
    void take_out_of_lists(std::int16_t force);
    void put_into_list(std::int16_t force, int x, int y, std::int16_t container);

    std::string name_of(ObjectKind kind, std::int16_t id) const;
    std::string item_name(std::int32_t n);
    std::string string_or(int base, std::int32_t offset, std::int32_t count);

    World& world_;
    TextStore& texts_;
    const StringTable& strings_;
    Reporter& rep_;
    ImportUi& ui_;
    ImportDialogs& dialogs_;
    HeraldryImport& heraldry_;
    NameFn names_;
    std::array<std::uint8_t, 5> modes_{1, 1, 1, 1, 1};

    Category category_ = Category::Forces;
    std::string title_;
    std::uint32_t master_date_ = 0;
    std::uint32_t import_date_ = 0;
};

}  // namespace kv
