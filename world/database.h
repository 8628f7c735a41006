#pragma once
// The open world database: the live map header, the terrain table, the
// heraldry table, the object trees and the tile cache, with the commands
// that create, open, save and close a database (without their dialogs:
// the viewer asks its questions first, the importer has none).
//
// The text store and the item list belong to the program; the database
// loads and releases them as part of opening and creating.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/sys.h"
#include "foundation/text_store.h"
#include "world/map_file.h"
#include "world/records.h"
#include "world/tile_cache.h"
#include "world/trees.h"

namespace kv {

// Longest database name, title and item file name.
inline constexpr std::size_t kMaxDbName = 15;
inline constexpr std::size_t kMaxTitle = 29;
inline constexpr std::size_t kMaxItemFile = 15;

// "./<name>.stg": the text store file of a database.
std::string text_store_file_path(std::string_view db_name);

// The extensions of every file a database may have, in the order the
// importer's backup copies them: the five tree files, the text store, the
// map file and the importer's DST file.
inline constexpr std::array<std::string_view, 8> kDatabaseExtensions = {".loc", ".chr", ".gld", ".mkt",
                                                                        ".fac", ".stg", ".map", ".dst"};
// The paths of those files for a database name.
std::vector<std::string> database_file_paths(std::string_view db_name);
// "./<name>.cmt": the commit record of a save in progress.
std::string commit_record_path(std::string_view db_name);
// Whether any file of a database of that name exists.
bool database_exists(std::string_view db_name, Sys& sys = posix_sys());

// Outcome of a database command: ok, or the message to show (its string
// number when it comes from the string file, and the formatted text).
struct DbResult {
    bool ok = true;
    int string_id = 0;
    std::string message;

    static DbResult success() { return {}; }
    static DbResult failure(int id, std::string text) { return {false, id, std::move(text)}; }
};

// The refusal of a name that is not one plain file name of the data
// directory (see is_plain_file_name); success for a good name.
DbResult check_file_name(std::string_view name);

struct NewDatabaseParams {
    int width = 0;          // 10..200
    int height = 0;         // 10..200
    int positions = 200;    // 10..500
    std::string title;      // at most 29 characters are kept
    std::string item_file;  // at most 15 characters, in the data directory
};

// A further file written in the same all-or-nothing save (the importer's
// DST file); it must be one of the database's files.
struct ExtraSaveFile {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

class World {
public:
    // How open_database treats a damaged database (bad dimensions, position
    // count or terrain count, a missing tree file): the viewer ends with the
    // fatal error, the importer reports the message and stays in its menu.
    enum class Damage { Fatal, Report };

    // Every file of the database is read and written through sys (the
    // tree files, the tile files and the map file too).
    World(const StringTable& strings, Reporter& rep, TextStore& text, ItemList& items, Sys& sys = posix_sys());
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- state ----
    bool is_open() const { return header_.map_width != 0; }
    MapHeader& header() { return header_; }
    const MapHeader& header() const { return header_; }
    int map_width() const { return header_.map_width; }
    int map_height() const { return header_.map_height; }
    bool in_map(int x, int y) const {
        return x >= 0 && y >= 0 && x < header_.map_width && y < header_.map_height;
    }
    std::string db_name() const { return fixed_text(header_.db_name); }
    std::string title() const { return fixed_text(header_.title); }
    // True while the database has never been saved (saving needs a name).
    bool needs_name() const { return header_.db_name[0] == '\0'; }

    std::span<TerrainType> terrain() { return terrain_; }
    std::span<HeraldryEntry> heraldry() { return heraldry_; }
    ObjectTrees& trees() { return trees_; }
    TileCache& tiles() { return tiles_; }
    TextStore& text() { return text_; }
    ItemList& items() { return items_; }
    Sys& sys() const { return *sys_; }

    // The province at (x, y) inside the map; valid until the next request.
    ProvinceRecord& province_at(int x, int y) { return tiles_.province_at(x, y); }

    // ---- commands ----
    // Whether an item list file of that name exists in the data directory;
    // otherwise the message (string 527 with the name and the prefix).
    DbResult check_item_file(std::string_view item_file) const;
    // Makes a new, empty, unnamed database the open one. Refuses (nothing
    // changes) when the item list file is missing.
    DbResult create_database(const NewDatabaseParams& params);
    // Opens the named database, first finishing (or undoing) a save of it
    // that was interrupted. A name that is not a plain file name, a missing
    // map file (or one shorter than its header, or not a regular file), a
    // map of another version, a missing item list, a damaged header, tree
    // file or text store leave the open database as it was and give the
    // message to show. Only running out of memory once the old database is
    // released is fatal when `damage` is Fatal.
    DbResult open_database(std::string_view name, Damage damage = Damage::Fatal);
    // Writes every file of the database (map, five tree files, text store,
    // and the extra files) as one recoverable commit: the old files are
    // replaced only when all new ones are written, and a process killed at
    // any point leaves the whole old or the whole new version (see
    // AtomicSave). `name` is needed when the database has none yet (and
    // saves it under a new name otherwise). On failure the old files stay
    // as they were, the database stays open with its edits, and the message
    // (naming the file and the reason) is returned and, when `warn` is set,
    // shown as a warning.
    DbResult save_database(std::string_view name = {}, std::vector<ExtraSaveFile> extra = {},
                           bool warn = true);
    // Settles an interrupted save of the named database and removes the
    // temporaries a killed save left; the message when a commit record can
    // be neither finished nor undone.
    DbResult recover_database(std::string_view name);
    // Called at each step of a save's commit (see AtomicSave::StepHook).
    void set_commit_hook(std::function<void(std::string_view)> hook) { commit_hook_ = std::move(hook); }
    // Releases the tile cache (removing the tile files) and the terrain
    // table; no database is open afterwards. Nothing happens when none is.
    void close_map();

    // The whole map file as saving writes it (the province pass runs
    // through the tile cache).
    std::vector<std::uint8_t> map_file_image();

    // ---- forces on the map ----
    // Puts force f into the list of province (x, y), or into container c's
    // list when c is not 0 and exists (warning 537 when c stands elsewhere).
    void place_force(std::int16_t f, int x, int y, std::int16_t c);
    // Takes force f out of container c's list (c not 0) or the province's.
    void unplace_force(std::int16_t f, int x, int y, std::int16_t c);

    // The default terrain set: entries 0..19 (those that exist) get the
    // names of strings 145.., the symbols of strings 165.., and the icons
    // and costs of the default table.
    void install_default_terrain();

private:
    void release_for_new();
    // The whole map file as saving writes it; false when the map file the
    // provinces come from is damaged.
    bool build_map_image(const MapHeader& header, std::vector<std::uint8_t>& image);
    DbResult damaged(Damage mode, int string_id);

    const StringTable& strings_;
    Reporter& rep_;
    TextStore& text_;
    ItemList& items_;
    Sys* sys_;
    MapHeader header_ = initial_map_header();
    std::vector<TerrainType> terrain_;
    std::vector<HeraldryEntry> heraldry_;
    ObjectTrees trees_;
    TileCache tiles_;
    std::function<void(std::string_view)> commit_hook_;
    // Opening reads the text store here first (the open one stays until the
    // new one is known to be whole); afterwards it holds the buffers of the
    // store let go, for the next open to reuse.
    TextStore staging_;
    // The bytes of the files of a save, kept from one save to the next so
    // that no save faults in megabytes of fresh memory. Opening reads the
    // tree files into the tree buffers before it loads them.
    std::vector<std::uint8_t> map_image_;
    std::vector<std::uint8_t> tree_images_[kObjectKinds];
    std::vector<std::uint8_t> store_image_;
};

}  // namespace kv
