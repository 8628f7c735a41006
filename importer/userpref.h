#pragma once
// The importer's settings: two import profiles and the Type that selects
// the current one, kept between runs in the file "userpref" in the data
// directory.
//
// The file (little-endian):
//   0   1  Type, 0 or 1
//   1   2  L, the length of each name field (written as 60)
//   3   8  options of profile 0
//   11  8  options of profile 1
//   19  L  master name of profile 0, then its import name, then the two
//          names of profile 1, each L bytes: the name and a NUL (the bytes
//          after the NUL mean nothing)
// The writer always writes L = 60 (259 bytes). The reader steps through
// the names by the stored L and keeps at most 49 characters of each.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/sys.h"

namespace kv {

inline constexpr std::string_view kUserprefName = "userpref";
inline constexpr std::size_t kUserprefHead = 19;
inline constexpr std::size_t kUserprefNameField = 60;
inline constexpr std::size_t kUserprefSize = kUserprefHead + 4 * kUserprefNameField;  // 259
// Longest name a profile keeps.
inline constexpr std::size_t kProfileNameMax = 49;

// Option bytes of a profile: the conflict modes of the five categories,
// a reserved byte, the flags, a reserved byte.
inline constexpr int kOptionBytes = 8;
inline constexpr int kConflictCategories = 5;  // forces, characters, guilds, marketplaces, provinces
inline constexpr int kOptionFlags = 6;
inline constexpr std::uint8_t kBackupMaster = 0x01;
inline constexpr std::uint8_t kPauseStatus = 0x02;
inline constexpr int kConflictModes = 4;  // keep master, take import, take newer, ask

struct ImportProfile {
    std::string master_name;
    std::string import_name;
    std::array<std::uint8_t, kOptionBytes> options{};

    bool backup_master() const { return (options[kOptionFlags] & kBackupMaster) != 0; }
    bool pause_status() const { return (options[kOptionFlags] & kPauseStatus) != 0; }
    void toggle_flag(std::uint8_t bit) { options[kOptionFlags] = static_cast<std::uint8_t>(options[kOptionFlags] ^ bit); }
    void clear_flag(std::uint8_t bit) {
        options[kOptionFlags] = static_cast<std::uint8_t>(options[kOptionFlags] & ~bit);
    }
    // Advances a category's conflict mode, 3 wrapping to 0.
    void next_mode(int category) {
        auto& m = options[static_cast<std::size_t>(category)];
        m = static_cast<std::uint8_t>((m + 1) % kConflictModes);
    }

    bool operator==(const ImportProfile&) const = default;
};

struct UserPrefs {
    std::uint8_t type = 0;  // 0 turn report, 1 coded report
    std::array<ImportProfile, 2> profiles{};

    ImportProfile& current() { return profiles[type & 1u]; }
    const ImportProfile& current() const { return profiles[type & 1u]; }

    bool operator==(const UserPrefs&) const = default;
};

// Type 0; for both profiles no names, conflict modes and byte 5 set to 1,
// both flags on, byte 7 0.
UserPrefs default_userpref();

// The 259 bytes the file holds.
std::vector<std::uint8_t> userpref_bytes(const UserPrefs& prefs);

// Reads a file image; nothing when it is too short for its own layout.
// A Type other than 0 and 1 reads as 0 and a conflict mode above 3 as 1,
// so every value a setting can have is one the menu shows.
std::optional<UserPrefs> parse_userpref(std::span<const std::uint8_t> bytes);

// Reads the file, or gives the defaults when it cannot be read.
UserPrefs load_userpref(const std::string& path, Sys& sys = posix_sys());

// Writes the file through a temporary; false (and the old file left as
// it was) when it cannot be written.
bool save_userpref(const std::string& path, const UserPrefs& prefs, Sys& sys = posix_sys());

}  // namespace kv
