#pragma once
// The records of the world database: the five object kinds, the province,
// the terrain table entry, the heraldry entry, the troop unit, the troop
// block, the possession entry and the map header. Every record is a packed
// block of little-endian fields, byte for byte as it is kept in the tree
// files, the map file, the tile files and the text store.
//
// The host is little-endian (checked below), so the in-memory layout of a
// packed record is its file layout and records are read and written with
// memcpy. Never bind a reference or pointer to a field wider than a byte
// (the field may be misaligned): copy the value, or index arrays by value
// (rec.comments[1] = h; int v = rec.pop_amount[i];).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "foundation/text_store.h"

namespace kv {

static_assert(std::endian::native == std::endian::little,
              "records are stored in host byte order and must be little-endian");

enum class ObjectKind : std::uint8_t { Force = 0, Character = 1, Guild = 2, Marketplace = 3, Faction = 4 };
inline constexpr int kObjectKinds = 5;

inline constexpr int kind_index(ObjectKind k) { return static_cast<int>(k); }
// Kind words used in prompts and messages.
inline constexpr std::string_view kind_word(ObjectKind k) {
    switch (k) {
        case ObjectKind::Force: return "force";
        case ObjectKind::Character: return "character";
        case ObjectKind::Guild: return "guild";
        case ObjectKind::Marketplace: return "marketplace";
        case ObjectKind::Faction: return "faction";
    }
    return "";
}

// Relation bits (bits 7-8 of char_flags, herald_flags, faction_flags).
inline constexpr std::uint16_t kRelationMask = 0x180;
inline constexpr std::uint16_t kNeutral = 0x000;
inline constexpr std::uint16_t kFriend = 0x080;
inline constexpr std::uint16_t kEnemy = 0x100;

// Largest ID a user types; IDs of 0 mean "none" in every reference.
inline constexpr int kMaxTypedId = 5000;

#pragma pack(push, 1)

// 8 bytes: kind 0 none, 1 number (int16 at bytes 2-3), 2 text of at most
// five characters and a NUL in bytes 2-7.
struct TaggedValue {
    std::uint8_t kind;
    std::uint8_t reserved;
    char data[6];
};

// Kinds of a TaggedValue: none, a 16-bit number at data[0..1], a text of up
// to five characters.
inline constexpr std::uint8_t kTaggedNone = 0;
inline constexpr std::uint8_t kTaggedNumber = 1;
inline constexpr std::uint8_t kTaggedText = 2;

struct TroopUnit {
    std::int16_t unit_count;
    std::int16_t unit_kind[3];
    std::int16_t unit_rating[3];
    std::int16_t unit_leader;
    std::int16_t unit_gear[4];
    std::int16_t unit_values[6];
    std::uint8_t unit_levels[5];
    std::uint8_t reserved41;
};

struct TroopBlock {
    std::int16_t leaders[8];
    std::uint8_t troop_grades[3];
    std::uint8_t troop_percent;
    TroopUnit units[8];
};

struct PossessionEntry {
    std::int16_t item;
    std::int32_t amount;
};

struct ForceRecord {
    std::int16_t wall_size;
    std::uint8_t wall_type;
    std::uint8_t towers;
    std::uint8_t ditch_moat;
    std::uint8_t keep_size;
    std::uint8_t gatehouse;
    std::uint8_t force_flags;
    std::int16_t soldier_race[2];
    std::int16_t mounted;
    std::int16_t bowmen;
    std::int16_t footmen;
    std::int16_t special_status[2];
    std::int16_t commander;
    TextHandle troops;
    std::int16_t pop_amount[4];
    std::int16_t pop_race[4];
    std::int16_t owner;
    TextHandle name;
    std::int16_t heraldry;
    std::int16_t reserved52;
    std::int16_t x;
    std::int16_t y;
    std::uint8_t force_type;
    std::uint8_t reserved59;
    std::int16_t next_here;
    TextHandle comments[2];
    std::int16_t first_inside;
    TextHandle possessions;
    std::int32_t datestamp;
};

struct CharacterRecord {
    std::int16_t owner;
    TextHandle name;
    std::int16_t race;
    std::int8_t sex;
    std::uint8_t reserved9;
    std::int16_t heraldry;
    TaggedValue attributes[20];
    std::int16_t equipment[6];
    std::int16_t familiar;
    std::int16_t status;
    std::int16_t religion;
    std::int8_t skill[3];
    std::int8_t skill_level[3];
    std::int16_t inside;
    std::uint16_t char_flags;
    std::uint16_t marks;
    std::int16_t titles[2];
    TextHandle comments[2];
    std::int16_t x;
    std::int16_t y;
    std::int32_t datestamp;
    TextHandle possessions;
    std::int16_t faction;
};

struct GuildRecord {
    std::int16_t owner;
    TextHandle name;
    std::int16_t heraldry;
    std::int8_t guild_type;
    std::uint8_t reserved9;
    std::int16_t in_force;
    std::int16_t strength;
    std::int16_t entry_fee;
    std::int16_t teaches[6];
    std::int16_t prices[6];
    std::int16_t aa_level;
    TextHandle comments[2];
    std::int32_t datestamp;
    TextHandle possessions;
    TroopUnit guards;
};

struct MarketRecord {
    std::int16_t owner;
    TextHandle name;
    std::int16_t heraldry;
    std::int16_t in_force;
    std::int16_t item[12];
    std::int16_t price[12];
    std::int16_t quantity[12];
    TextHandle comments[2];
    std::int32_t datestamp;
    TextHandle possessions;
    TroopUnit guards;
};

struct FactionRecord {
    TextHandle name;
    std::int32_t datestamp;
    std::uint16_t faction_flags;
    TextHandle comments[2];
};

struct ProvinceRecord {
    std::int8_t terrain;
    std::uint8_t river;
    std::uint8_t road;
    std::uint8_t barrier;
    std::uint16_t province_flags;
    std::int16_t fertility;
    std::int16_t first_force;
    std::uint8_t special_amount[4];
    std::uint8_t special_type[4];
    std::int16_t lumber;
    std::int16_t stone;
    std::int16_t iron;
    std::int16_t cleared;
    std::int16_t herd_number;
    std::int16_t herd_animal;
    std::int16_t herd_size;
    std::int16_t herd_extra;
    TextHandle comments[2];
    std::int32_t datestamp;
    std::int16_t extra_value;
};

struct TerrainType {
    std::int16_t move_cost;
    std::int16_t icon;
    char symbol;
    char terrain_name[25];
};

struct HeraldryEntry {
    std::int16_t herald_position;
    TextHandle colours[2];
    std::uint16_t herald_flags;
};

struct MapHeader {
    std::uint8_t reserved[4];
    std::uint8_t terrain_ref[4];
    char title[40];
    char db_name[16];
    std::int16_t map_width;
    std::int16_t map_height;
    std::int16_t cursor_x;
    std::int16_t cursor_y;
    std::int16_t cursor_px;
    std::int16_t cursor_py;
    std::int16_t terrain_count;
    std::int16_t map_version;
    char item_file[16];
    std::int16_t positions;
};

#pragma pack(pop)

// ---- sizes and offsets ---------------------------------------------------

#define KV_AT(T, f, off) static_assert(offsetof(T, f) == (off), #T "::" #f)

static_assert(sizeof(TaggedValue) == 8);
KV_AT(TaggedValue, kind, 0);
KV_AT(TaggedValue, data, 2);

static_assert(sizeof(TroopUnit) == 42);
KV_AT(TroopUnit, unit_count, 0);
KV_AT(TroopUnit, unit_kind, 2);
KV_AT(TroopUnit, unit_rating, 8);
KV_AT(TroopUnit, unit_leader, 14);
KV_AT(TroopUnit, unit_gear, 16);
KV_AT(TroopUnit, unit_values, 24);
KV_AT(TroopUnit, unit_levels, 36);
KV_AT(TroopUnit, reserved41, 41);

static_assert(sizeof(TroopBlock) == 356);
KV_AT(TroopBlock, leaders, 0);
KV_AT(TroopBlock, troop_grades, 16);
KV_AT(TroopBlock, troop_percent, 19);
KV_AT(TroopBlock, units, 20);

static_assert(sizeof(PossessionEntry) == 6);
KV_AT(PossessionEntry, item, 0);
KV_AT(PossessionEntry, amount, 2);

static_assert(sizeof(ForceRecord) == 80);
KV_AT(ForceRecord, wall_size, 0);
KV_AT(ForceRecord, wall_type, 2);
KV_AT(ForceRecord, towers, 3);
KV_AT(ForceRecord, ditch_moat, 4);
KV_AT(ForceRecord, keep_size, 5);
KV_AT(ForceRecord, gatehouse, 6);
KV_AT(ForceRecord, force_flags, 7);
KV_AT(ForceRecord, soldier_race, 8);
KV_AT(ForceRecord, mounted, 12);
KV_AT(ForceRecord, bowmen, 14);
KV_AT(ForceRecord, footmen, 16);
KV_AT(ForceRecord, special_status, 18);
KV_AT(ForceRecord, commander, 22);
KV_AT(ForceRecord, troops, 24);
KV_AT(ForceRecord, pop_amount, 28);
KV_AT(ForceRecord, pop_race, 36);
KV_AT(ForceRecord, owner, 44);
KV_AT(ForceRecord, name, 46);
KV_AT(ForceRecord, heraldry, 50);
KV_AT(ForceRecord, reserved52, 52);
KV_AT(ForceRecord, x, 54);
KV_AT(ForceRecord, y, 56);
KV_AT(ForceRecord, force_type, 58);
KV_AT(ForceRecord, reserved59, 59);
KV_AT(ForceRecord, next_here, 60);
KV_AT(ForceRecord, comments, 62);
KV_AT(ForceRecord, first_inside, 70);
KV_AT(ForceRecord, possessions, 72);
KV_AT(ForceRecord, datestamp, 76);

static_assert(sizeof(CharacterRecord) == 228);
KV_AT(CharacterRecord, owner, 0);
KV_AT(CharacterRecord, name, 2);
KV_AT(CharacterRecord, race, 6);
KV_AT(CharacterRecord, sex, 8);
KV_AT(CharacterRecord, reserved9, 9);
KV_AT(CharacterRecord, heraldry, 10);
KV_AT(CharacterRecord, attributes, 12);
KV_AT(CharacterRecord, equipment, 172);
KV_AT(CharacterRecord, familiar, 184);
KV_AT(CharacterRecord, status, 186);
KV_AT(CharacterRecord, religion, 188);
KV_AT(CharacterRecord, skill, 190);
KV_AT(CharacterRecord, skill_level, 193);
KV_AT(CharacterRecord, inside, 196);
KV_AT(CharacterRecord, char_flags, 198);
KV_AT(CharacterRecord, marks, 200);
KV_AT(CharacterRecord, titles, 202);
KV_AT(CharacterRecord, comments, 206);
KV_AT(CharacterRecord, x, 214);
KV_AT(CharacterRecord, y, 216);
KV_AT(CharacterRecord, datestamp, 218);
KV_AT(CharacterRecord, possessions, 222);
KV_AT(CharacterRecord, faction, 226);

static_assert(sizeof(GuildRecord) == 100);
KV_AT(GuildRecord, owner, 0);
KV_AT(GuildRecord, name, 2);
KV_AT(GuildRecord, heraldry, 6);
KV_AT(GuildRecord, guild_type, 8);
KV_AT(GuildRecord, reserved9, 9);
KV_AT(GuildRecord, in_force, 10);
KV_AT(GuildRecord, strength, 12);
KV_AT(GuildRecord, entry_fee, 14);
KV_AT(GuildRecord, teaches, 16);
KV_AT(GuildRecord, prices, 28);
KV_AT(GuildRecord, aa_level, 40);
KV_AT(GuildRecord, comments, 42);
KV_AT(GuildRecord, datestamp, 50);
KV_AT(GuildRecord, possessions, 54);
KV_AT(GuildRecord, guards, 58);

static_assert(sizeof(MarketRecord) == 140);
KV_AT(MarketRecord, owner, 0);
KV_AT(MarketRecord, name, 2);
KV_AT(MarketRecord, heraldry, 6);
KV_AT(MarketRecord, in_force, 8);
KV_AT(MarketRecord, item, 10);
KV_AT(MarketRecord, price, 34);
KV_AT(MarketRecord, quantity, 58);
KV_AT(MarketRecord, comments, 82);
KV_AT(MarketRecord, datestamp, 90);
KV_AT(MarketRecord, possessions, 94);
KV_AT(MarketRecord, guards, 98);

static_assert(sizeof(FactionRecord) == 18);
KV_AT(FactionRecord, name, 0);
KV_AT(FactionRecord, datestamp, 4);
KV_AT(FactionRecord, faction_flags, 8);
KV_AT(FactionRecord, comments, 10);

static_assert(sizeof(ProvinceRecord) == 48);
KV_AT(ProvinceRecord, terrain, 0);
KV_AT(ProvinceRecord, river, 1);
KV_AT(ProvinceRecord, road, 2);
KV_AT(ProvinceRecord, barrier, 3);
KV_AT(ProvinceRecord, province_flags, 4);
KV_AT(ProvinceRecord, fertility, 6);
KV_AT(ProvinceRecord, first_force, 8);
KV_AT(ProvinceRecord, special_amount, 10);
KV_AT(ProvinceRecord, special_type, 14);
KV_AT(ProvinceRecord, lumber, 18);
KV_AT(ProvinceRecord, stone, 20);
KV_AT(ProvinceRecord, iron, 22);
KV_AT(ProvinceRecord, cleared, 24);
KV_AT(ProvinceRecord, herd_number, 26);
KV_AT(ProvinceRecord, herd_animal, 28);
KV_AT(ProvinceRecord, herd_size, 30);
KV_AT(ProvinceRecord, herd_extra, 32);
KV_AT(ProvinceRecord, comments, 34);
KV_AT(ProvinceRecord, datestamp, 42);
KV_AT(ProvinceRecord, extra_value, 46);

static_assert(sizeof(TerrainType) == 30);
KV_AT(TerrainType, move_cost, 0);
KV_AT(TerrainType, icon, 2);
KV_AT(TerrainType, symbol, 4);
KV_AT(TerrainType, terrain_name, 5);

static_assert(sizeof(HeraldryEntry) == 12);
KV_AT(HeraldryEntry, herald_position, 0);
KV_AT(HeraldryEntry, colours, 2);
KV_AT(HeraldryEntry, herald_flags, 10);

static_assert(sizeof(MapHeader) == 98);
KV_AT(MapHeader, reserved, 0);
KV_AT(MapHeader, terrain_ref, 4);
KV_AT(MapHeader, title, 8);
KV_AT(MapHeader, db_name, 48);
KV_AT(MapHeader, map_width, 64);
KV_AT(MapHeader, map_height, 66);
KV_AT(MapHeader, cursor_x, 68);
KV_AT(MapHeader, cursor_y, 70);
KV_AT(MapHeader, cursor_px, 72);
KV_AT(MapHeader, cursor_py, 74);
KV_AT(MapHeader, terrain_count, 76);
KV_AT(MapHeader, map_version, 78);
KV_AT(MapHeader, item_file, 80);
KV_AT(MapHeader, positions, 96);

#undef KV_AT

// Record size of each kind's tree, indexed by ObjectKind.
inline constexpr std::int16_t kRecordSize[kObjectKinds] = {80, 228, 100, 140, 18};

template <class R>
struct KindOf;
template <>
struct KindOf<ForceRecord> {
    static constexpr ObjectKind value = ObjectKind::Force;
};
template <>
struct KindOf<CharacterRecord> {
    static constexpr ObjectKind value = ObjectKind::Character;
};
template <>
struct KindOf<GuildRecord> {
    static constexpr ObjectKind value = ObjectKind::Guild;
};
template <>
struct KindOf<MarketRecord> {
    static constexpr ObjectKind value = ObjectKind::Marketplace;
};
template <>
struct KindOf<FactionRecord> {
    static constexpr ObjectKind value = ObjectKind::Faction;
};

static_assert(kRecordSize[0] == sizeof(ForceRecord) && kRecordSize[1] == sizeof(CharacterRecord) &&
              kRecordSize[2] == sizeof(GuildRecord) && kRecordSize[3] == sizeof(MarketRecord) &&
              kRecordSize[4] == sizeof(FactionRecord));

// ---- fixed-size text fields ------------------------------------------------

// The text of a NUL-terminated char array that may lack its terminator.
template <std::size_t N>
inline std::string fixed_text(const char (&field)[N]) {
    std::size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return std::string(field, n);
}

// Stores at most N-1 characters and a NUL; the rest of the field is zeroed.
template <std::size_t N>
inline void set_fixed_text(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N - 1);
}

// ---- templates of new records ----------------------------------------------

constexpr ForceRecord new_force() {
    ForceRecord r{};
    r.troops = -1;
    r.name = -1;
    r.heraldry = -1;
    r.reserved52 = -1;
    r.x = -1;
    r.y = -1;
    r.comments[0] = -1;
    r.comments[1] = -1;
    r.possessions = -1;
    return r;
}

constexpr CharacterRecord new_character() {
    CharacterRecord r{};
    r.name = -1;
    r.sex = -1;
    r.heraldry = -1;
    r.skill[0] = -1;
    r.skill[1] = -1;
    r.skill[2] = -1;
    r.comments[0] = -1;
    r.comments[1] = -1;
    r.x = -1;
    r.y = -1;
    r.possessions = -1;
    return r;
}

constexpr GuildRecord new_guild() {
    GuildRecord r{};
    r.name = -1;
    r.heraldry = -1;
    r.guild_type = -1;
    r.teaches[0] = -1;
    r.teaches[1] = -1;
    r.teaches[2] = -1;
    r.comments[0] = -1;
    r.comments[1] = -1;
    r.possessions = -1;
    return r;
}

constexpr MarketRecord new_marketplace() {
    MarketRecord r{};
    r.name = -1;
    r.heraldry = -1;
    r.comments[0] = -1;
    r.comments[1] = -1;
    r.possessions = -1;
    return r;
}

constexpr FactionRecord new_faction() {
    FactionRecord r{};
    r.name = -1;
    r.comments[0] = -1;
    r.comments[1] = -1;
    return r;
}

// The value of every square that was never edited.
constexpr ProvinceRecord blank_province() {
    ProvinceRecord p{};
    p.terrain = -1;
    p.comments[0] = -1;
    p.comments[1] = -1;
    p.extra_value = -1;
    return p;
}

// A square is stored as part of a run only when it equals the blank
// province byte for byte, so that a square of unknown terrain that carries
// any other data (fertility, resources, herd, comments, a datestamp, ...)
// is written as a record and keeps its data.
// It runs for every square of every save: the words are compared in
// place, with no call of memcmp (which a fuzzing build intercepts and
// records at every call).
inline bool is_blank_province(const ProvinceRecord& p) {
    static constexpr ProvinceRecord kBlank = blank_province();
    static_assert(sizeof p % 8 == 0);
    std::uint64_t diff = 0;
    for (std::size_t at = 0; at < sizeof p; at += 8) {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, reinterpret_cast<const unsigned char*>(&p) + at, 8);
        std::memcpy(&b, reinterpret_cast<const unsigned char*>(&kBlank) + at, 8);
        diff |= a ^ b;
    }
    return diff == 0;
}

// Entry of a new database's terrain table.
constexpr TerrainType new_terrain_entry() {
    TerrainType t{};
    t.symbol = '.';
    return t;
}

// The heraldry table's end marker (and every unused entry of a new table).
constexpr HeraldryEntry heraldry_end_marker() {
    HeraldryEntry e{};
    e.herald_position = -1;
    e.colours[0] = -1;
    e.colours[1] = -1;
    return e;
}

// A troop block as it is created: every unit empty, grades 7, 7, 7, and
// 100 percent.
constexpr TroopBlock new_troop_block() {
    TroopBlock b{};
    b.troop_grades[0] = 7;
    b.troop_grades[1] = 7;
    b.troop_grades[2] = 7;
    b.troop_percent = 100;
    return b;
}

// The live header before any database is opened.
constexpr MapHeader initial_map_header() {
    MapHeader h{};
    h.map_version = 4;
    h.positions = 200;
    return h;
}

// ---- map file run marker -----------------------------------------------------

inline constexpr std::size_t kItemSize = 48;
inline constexpr char kRunMarkerByte = '~';

// A 48-byte item standing for `count` blank squares: "~", then the count's
// low 15 bits at offset 6 and the bits from 15 up at offset 8.
struct RunMarkerBytes {
    std::uint8_t bytes[kItemSize];
};
inline RunMarkerBytes make_run_marker(std::uint32_t count) {
    RunMarkerBytes m{};
    m.bytes[0] = static_cast<std::uint8_t>(kRunMarkerByte);
    const std::uint16_t low = static_cast<std::uint16_t>(count & 0x7FFFu);
    const std::uint16_t high = static_cast<std::uint16_t>(count >> 15);
    std::memcpy(m.bytes + 6, &low, 2);
    std::memcpy(m.bytes + 8, &high, 2);
    return m;
}
inline bool is_run_marker(const std::uint8_t* item) {
    return item[0] == static_cast<std::uint8_t>(kRunMarkerByte);
}
// The squares a run marker covers (0 in a damaged marker).
inline std::uint32_t run_marker_count(const std::uint8_t* item) {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
    std::memcpy(&low, item + 6, 2);
    std::memcpy(&high, item + 8, 2);
    return static_cast<std::uint32_t>(high) * 32768u + low;
}

// ---- force type classes --------------------------------------------------------

inline constexpr std::uint8_t kPartyType = 2;
inline constexpr std::uint8_t kForceSacked = 0x10;  // bit 4 of force_flags

constexpr bool is_fortified_type(int t) { return t == 0 || t == 1 || t == 3 || t == 8; }
constexpr bool is_populated_type(int t) {
    return t == 0 || t == 1 || t == 3 || t == 6 || t == 7 || t == 8 || t == 9;
}
constexpr bool is_named_type(int t) { return t == 1 || t == 3 || t == 5 || t == 7 || t == 8; }
constexpr bool is_sackable_type(int t) { return t == 1 || t == 3 || t == 4 || t == 5 || t == 8; }

// Sacking: types 4 and 5 become type 1; any other type gets the sacked bit.
inline void sack_force(ForceRecord& f) {
    if (f.force_type == 4 || f.force_type == 5) {
        f.force_type = 1;
    } else {
        f.force_flags = static_cast<std::uint8_t>(f.force_flags | kForceSacked);
    }
}

// Bit 3 of province_flags: the province lies on the coast.
inline constexpr std::uint16_t kProvinceCoastal = 0x0008;

// ---- terrain defaults ------------------------------------------------------------

inline constexpr int kNewTerrainCount = 20;
inline constexpr int kMaxTerrainCount = 50;
// Icons and costs of entries 0..12 of the default terrain set (13..19 get 0).
inline constexpr std::int16_t kDefaultTerrainIcon[13] = {81, 84, 87, 82, 88, 83, 85, 93, 86, 91, 89, 92, 90};
inline constexpr std::int16_t kDefaultTerrainCost[13] = {10, 13, 18, 12, 28, 20, 32, 10, 13, 10, 13, 18, 6};

// ---- heraldry table ----------------------------------------------------------------

// Number of used entries: those before the first end marker.
inline int heraldry_used(std::span<const HeraldryEntry> table) {
    int n = 0;
    for (const HeraldryEntry& e : table) {
        if (e.herald_position == -1) break;
        ++n;
    }
    return n;
}

// Takes the first entry whose position is negative for a new coat of arms
// and returns its index, or -1 when the table is full. When the entry taken
// was the end marker and another entry fits after it, that one becomes the
// new end marker. The caller fills the entry.
inline int heraldry_take_slot(std::span<HeraldryEntry> table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::int16_t pos = table[i].herald_position;
        if (pos >= 0) continue;
        if (pos == -1 && i + 1 < table.size()) table[i + 1] = heraldry_end_marker();
        return static_cast<int>(i);
    }
    return -1;
}

}  // namespace kv
