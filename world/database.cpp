/*
 * Creates, opens, saves and closes the world database, and links forces into and out of the lists
 * that hang from provinces and container forces. Opening reads the map header, tree files and text
 * store into holding buffers and checks them there; the open database is released once those
 * checks pass. Saving goes the other way: the live tables are turned into byte images in the same
 * kind of buffers and handed to one commit, and the live name and map source change after it
 * succeeds. Both settle an interrupted save of the name first. A map width of zero in the live
 * header means that no database is open.
 */
#include "world/database.h"

#include <algorithm>
#include <cstring>

#include "foundation/atomic_file.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "world/file_io.h"
#include "world/rules.h"
#include "foundation/string_ids.h"

namespace kv {

namespace {

// A 20-character name clipped to 15 keeps its first 15 characters; a shorter one comes back whole,
// because substr limits the count to what is there.
std::string clip(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

// The file name of a data path, for messages.
std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // "./north.map" gives "north.map"; a path without a slash is returned whole.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The string number is 0 because the text is built here and not taken from the string file. The
// detail must bring its own full stop.
DbResult damaged_map(std::string_view name, std::string_view detail) {
    std::string text(name);
    text += ".map is damaged: ";
    text += detail;
    return DbResult::failure(0, std::move(text));
}

}  // namespace

std::string text_store_file_path(std::string_view db_name) {
    std::string p = data_path(db_name);
    p += ".stg";
    return p;
}

// The same list serves four callers' needs: the existence test, the targets of a recovery, and the
// filter on extra files in a save all follow kDatabaseExtensions, so an extension added there
// takes effect in them together.
std::vector<std::string> database_file_paths(std::string_view db_name) {
    std::vector<std::string> paths;
    for (std::string_view ext : kDatabaseExtensions) {
        std::string p = data_path(db_name);
        p += ext;
        paths.push_back(std::move(p));
    }
    return paths;
}

std::string commit_record_path(std::string_view db_name) {
    std::string p = data_path(db_name);
    p += ".cmt";
    return p;
}

bool database_exists(std::string_view db_name, Sys& sys) {
    // One leftover file is enough, for instance a text store without its map, so true does not
    // mean that open_database will succeed.
    for (const std::string& p : database_file_paths(db_name))
        if (path_exists(p, sys)) return true;
    return false;
}

DbResult check_file_name(std::string_view name) {
    if (is_plain_file_name(name)) return DbResult::success();
    std::string shown;
    // Control characters become '?' and the name is cut at 20 characters, which keeps the message
    // on one line. The cast matters where char is signed: without it, bytes from 0x80 up would
    // compare as negative and be replaced too.
    for (char c : name.substr(0, 20)) shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return DbResult::failure(0, "Not a plain file name: \"" + shown + "\"");
}

// References to the string table, reporter, text store and item list are kept, and a pointer to
// sys, so all of them must outlive the World.
World::World(const StringTable& strings, Reporter& rep, TextStore& text, ItemList& items, Sys& sys)
    : strings_(strings),
      rep_(rep),
      text_(text),
      items_(items),
      sys_(&sys),
      trees_(strings, rep, sys),
      tiles_(strings, rep, sys),
      staging_(strings, rep, sys) {
    trees_.tree_reset();
}

DbResult World::check_item_file(std::string_view item_file) const {
    // Clipped in the same way as create_database stores it, so the name tested is the name that
    // ends up in the header.
    const std::string name = clip(item_file, kMaxItemFile);
    if (!name.empty()) {
        if (DbResult r = check_file_name(name); !r.ok) return r;
    }
    // An empty name skips the plain-name check above and gets the not-found message here.
    if (name.empty() || !file_exists(data_path(name), *sys_)) {
        return DbResult::failure(
            sid::kItemFileNotFoundFormat,
            format_checked(strings_.get_string(sid::kItemFileNotFoundFormat), {name, kDataPrefix}));
    }
    return DbResult::success();
}

// close_map returns early when no map is open, while the other releases run regardless. The header
// keeps its remaining fields; create_database replaces it right after.
void World::release_for_new() {
    trees_.tree_release();
    heraldry_.clear();
    close_map();
    items_.free_item_list();
    text_.release_text_store();
}

DbResult World::create_database(const NewDatabaseParams& params) {
    // Tested before release_for_new, because after that call there is no old database left to go
    // back to.
    DbResult r = check_item_file(params.item_file);
    if (!r.ok) return r;

    release_for_new();

    header_ = initial_map_header();
    set_fixed_text(header_.title, clip(params.title, kMaxTitle));
    set_fixed_text(header_.item_file, clip(params.item_file, kMaxItemFile));
    // Out-of-range requests are pulled to the nearest limit and not refused: with limits of 10 and
    // 500, 5 becomes 10 and 900 becomes 500.
    header_.positions = static_cast<std::int16_t>(std::clamp(params.positions, kMinPositions, kMaxPositions));
    // The name is read back from the header, so the list loaded is the one a later open will look
    // for.
    items_.load_item_list(fixed_text(header_.item_file));
    text_.new_text_store();

    const int w = std::clamp(params.width, kMinMapSide, kMaxMapSide);
    const int h = std::clamp(params.height, kMinMapSide, kMaxMapSide);
    if (!tiles_.tile_setup(w, h)) rep_.fatal_error(strings_.get_string(sid::kMapOutOfMemory));
    // The clamped width is above zero, so is_open() is true from here on.
    header_.map_width = static_cast<std::int16_t>(w);
    header_.map_height = static_cast<std::int16_t>(h);

    terrain_.assign(kNewTerrainCount, new_terrain_entry());
    header_.terrain_count = kNewTerrainCount;
    // Integer halves put the cursor in the middle: a map of 25 x 40 starts at (12, 20).
    header_.cursor_x = static_cast<std::int16_t>(w / 2);
    header_.cursor_y = static_cast<std::int16_t>(h / 2);

    // One slot per position, all holding the end marker, so the table has its full size but no
    // entry in use.
    heraldry_.assign(static_cast<std::size_t>(header_.positions), heraldry_end_marker());
    return DbResult::success();
}

// In Fatal mode the reporter is called first; the returned failure is what a caller in Report mode
// shows.
DbResult World::damaged(Damage mode, int string_id) {
    const char* text = strings_.get_string(string_id);
    if (mode == Damage::Fatal) rep_.fatal_error(text);
    return DbResult::failure(string_id, text);
}

DbResult World::recover_database(std::string_view name) {
    int err = 0;
    const std::vector<std::string> targets = database_file_paths(name);
    // Only a Failed result stops the caller. The other outcomes, including having nothing to
    // recover, count as success.
    if (recover_commit(commit_record_path(name), targets, &err, *sys_) == Recovery::Failed) {
        std::string text = "Last save of ";
        text += name;
        text += " unfinished: ";
        text += error_text(err);
        return DbResult::failure(0, std::move(text));
    }
    return DbResult::success();
}

DbResult World::open_database(std::string_view name_in, Damage mode) {
    const std::string name = clip(name_in, kMaxDbName);
    const std::string path = map_file_path(name);
    auto missing = [&] { return DbResult::failure(sid::kMapFileMissing, strings_.get_string(sid::kMapFileMissing)); };
    if (name.empty()) return missing();
    if (DbResult r = check_file_name(name); !r.ok) return r;
    // A save of this database that a killed process left half done is
    // finished (or undone) before anything is read.
    if (DbResult r = recover_database(name); !r.ok) return r;

    // Everything is checked before anything of the open database is let go.
    // A directory, a FIFO, an empty file or one shorter than its header is
    // refused like a missing one.
    std::vector<std::uint8_t> head(kMapHeaderSize + kMaxTerrainCount * sizeof(TerrainType));
    // One read asks for the header and the largest terrain table together. A file may well hold
    // less, so the count received is kept and compared later with what the header calls for.
    std::size_t got = 0;
    {
        RegularFile f(*sys_);
        if (!f.open(path)) return missing();
        if (!f.read(head.data(), head.size(), &got)) got = 0;
    }
    if (got < kMapHeaderSize) return missing();
    MapHeader h;
    std::memcpy(&h, head.data(), kMapHeaderSize);

    // The version is tested before the other header fields are used, so they are read only when
    // the map has this version's layout.
    if (h.map_version > kMapVersion) {
        return DbResult::failure(
            sid::kMapVersionTooNewFormat,
            format_checked(strings_.get_string(sid::kMapVersionTooNewFormat), {name, int{h.map_version}}));
    }
    if (h.map_version < kMapVersion) {
        return DbResult::failure(
            sid::kMapVersionTooOldFormat,
            format_checked(strings_.get_string(sid::kMapVersionTooOldFormat), {int{kMapVersion}}));
    }
    const std::string item_file = fixed_text(h.item_file);
    const std::string item_path = data_path(item_file);
    // This name comes out of the map file, so it must pass as a plain file name before the disk is
    // searched for it.
    if (!item_file.empty() && !is_plain_file_name(item_file))
        return damaged_map(name, "bad item list name.");
    if (item_file.empty() || !file_exists(item_path, *sys_)) {
        return DbResult::failure(sid::kItemListMissing,
                                 std::string(strings_.get_string(sid::kItemListMissing)) + item_path);
    }
    if (h.map_width < kMinMapSide || h.map_width > kMaxMapSide || h.map_height < kMinMapSide ||
        h.map_height > kMaxMapSide)
        return damaged_map(name, "size " + std::to_string(h.map_width) + " x " + std::to_string(h.map_height) + ".");
    if (h.positions < kMinPositions || h.positions > kMaxPositions)
        return damaged_map(name, std::to_string(h.positions) + " positions.");
    const int tc = h.terrain_count;
    // This bound also keeps the terrain copy below inside the head buffer, which has room for
    // kMaxTerrainCount entries.
    if (tc < 0 || tc > kMaxTerrainCount)
        return DbResult::failure(sid::kBadTerrainCount, strings_.get_string(sid::kBadTerrainCount));
    // With 3 terrain types, the header and 3 whole entries must have arrived, or the copy below
    // would take bytes the file never supplied.
    if (got < kMapHeaderSize + static_cast<std::size_t>(tc) * sizeof(TerrainType))
        return damaged_map(name, "it ends early.");
    // The tree files are read here, each with one open and one read of the
    // size its open found, into the buffers a save writes them from. One
    // that is a regular file but cannot be read is a fatal error when its
    // kind is loaded, as the loader makes it.
    bool unreadable[kObjectKinds] = {};
    for (int k = 0; k < kObjectKinds; ++k) {
        const std::string tree_path = ObjectTrees::tree_file_path(name, static_cast<ObjectKind>(k));
        // These buffers are scratch space that a save refills from the live trees, so overwriting
        // them does no harm to the open database if a later check refuses the new one.
        if (read_whole_file(tree_path, tree_images_[k], *sys_)) continue;
        if (!regular_file_exists(tree_path, *sys_))
            return DbResult::failure(sid::kTreeFileMissing, strings_.get_string(sid::kTreeFileMissing));
        unreadable[k] = true;
    }
    // The text store is read and checked before the old one is let go.
    TextStore& staged = staging_;
    switch (staged.try_load_text_store(text_store_file_path(name))) {
        case TextStore::LoadStatus::Ok: break;
        // A database without a text store file is accepted and starts with an empty store.
        case TextStore::LoadStatus::Missing: staged.new_text_store(); break;
        case TextStore::LoadStatus::Damaged:
            return DbResult::failure(sid::kTextStoreDamaged, strings_.get_string(sid::kTextStoreDamaged));
        case TextStore::LoadStatus::NoMemory:
            return DbResult::failure(sid::kTextStoreOutOfMemory, strings_.get_string(sid::kTextStoreOutOfMemory));
    }

    // Let the old database go and take over the new one.
    heraldry_.clear();
    // Must run before the new header is copied in: it decides by the live map width whether there
    // is anything to release, and then sets that width to zero, which would wipe the new one.
    close_map();
    header_ = h;
    // The name used to open replaces the one stored in the file, so a map file that was copied or
    // renamed is saved back under its present name.
    set_fixed_text(header_.db_name, name);
    // A cursor outside the map is moved to the edge: with a width of 50, 70 becomes 49 and -3
    // becomes 0.
    header_.cursor_x = static_cast<std::int16_t>(std::clamp<int>(header_.cursor_x, 0, h.map_width - 1));
    header_.cursor_y = static_cast<std::int16_t>(std::clamp<int>(header_.cursor_y, 0, h.map_height - 1));
    trees_.tree_release();
    items_.free_item_list();

    if (!tiles_.tile_setup(h.map_width, h.map_height)) {
        // The old database is already gone, so the width goes back to zero and is_open() reports
        // that none is open.
        header_.map_width = 0;
        return damaged(mode, sid::kMapOutOfMemory);
    }
    terrain_.resize(static_cast<std::size_t>(tc));
    if (tc > 0)
        std::memcpy(terrain_.data(), head.data() + kMapHeaderSize,
                    static_cast<std::size_t>(tc) * sizeof(TerrainType));

    // The table needs its full size before the trees are loaded, because load_tree_bytes is given
    // it along with the bytes.
    heraldry_.assign(static_cast<std::size_t>(h.positions), heraldry_end_marker());
    text_.take_over(staged);
    for (int k = 0; k < kObjectKinds; ++k) {
        const auto kind = static_cast<ObjectKind>(k);
        if (unreadable[k]) rep_.fatal_error(strings_.get_string(sid::kTreeFileMissing));
        const std::string tree_path = ObjectTrees::tree_file_path(name, kind);
        trees_.load_tree_bytes(kind, tree_images_[k], heraldry_,
                               std::string_view(tree_path).substr(kDataPrefix.size()));
    }
    items_.load_item_list(item_file);
    // Province data begins after the header and the tc terrain entries, so the offset depends on
    // this file's terrain count.
    tiles_.set_map_source(path, first_province_offset(tc));
    return DbResult::success();
}

std::vector<std::uint8_t> World::map_file_image() {
    std::vector<std::uint8_t> image;
    // An empty result stands for failure; a good image holds at least the header.
    if (!build_map_image(header_, image)) image.clear();
    return image;
}

// The header passed in is the one written, with version and terrain count refreshed, while the map
// size is taken from the live header.
bool World::build_map_image(const MapHeader& header, std::vector<std::uint8_t>& image) {
    MapHeader out = header;
    out.map_version = kMapVersion;
    out.terrain_count = static_cast<std::int16_t>(terrain_.size());
    const std::vector<std::uint8_t> prefix = map_file_prefix(out, terrain_);
    const std::size_t w = static_cast<std::size_t>(header_.map_width);
    const std::size_t h = static_cast<std::size_t>(header_.map_height);
    image.clear();
    image.reserve(prefix.size() + w * h * kItemSize + kItemSize);
    image.insert(image.end(), prefix.begin(), prefix.end());

    // The whole map is swept once, in order, without disturbing the cache:
    // no tile leaves it and no tile file is written, so a save on a full
    // disk fails only in its own files, and a failed save changes nothing.
    ProvinceStreamWriter writer(image);
    const bool ok = tiles_.sweep([&](const ProvinceRecord& p) { writer.add(p); });
    writer.finish();
    return ok;
}

DbResult World::save_database(std::string_view name, std::vector<ExtraSaveFile> extra, bool warn) {
    // With no database open, or no name to save under, the failure has an empty message and no
    // warning is shown, as neither goes through refuse.
    if (!is_open()) return DbResult::failure(0, "");
    const std::string target = name.empty() ? db_name() : clip(name, kMaxDbName);
    if (target.empty()) return DbResult::failure(0, "");
    auto refuse = [&](DbResult r) {
        if (warn) rep_.warning(r.message);
        return r;
    };
    if (DbResult r = check_file_name(target); !r.ok) return refuse(r);
    // An earlier save of this name that was interrupted is settled first,
    // and the temporaries it left are removed.
    if (DbResult r = recover_database(target); !r.ok) return refuse(r);
    header_.map_version = kMapVersion;
    header_.terrain_count = static_cast<std::int16_t>(terrain_.size());
    // The file's header carries the name it is saved under. The live name
    // keeps its old value while the provinces are swept, so that in a
    // database without a name yet, squares never loaded are made blank
    // instead of being looked for in a map file.
    MapHeader saved = header_;
    set_fixed_text(saved.db_name, target);
    std::vector<std::uint8_t>& map_bytes = map_image_;
    if (!build_map_image(saved, map_bytes)) {
        std::string text(file_name_of(tiles_.map_source()));
        text += " is damaged.";
        return refuse(DbResult::failure(0, std::move(text)));
    }

    AtomicSave save(commit_record_path(target), *sys_);
    if (commit_hook_) save.set_step_hook(commit_hook_);
    const std::string map_path = map_file_path(target);
    save.add_view(map_path, map_bytes);
    for (int k = 0; k < kObjectKinds; ++k) {
        const auto kind = static_cast<ObjectKind>(k);
        // The images are kept in members, so they outlast the save object that is given views of
        // them.
        trees_.tree_file_image_into(kind, heraldry_, tree_images_[k]);
        save.add_view(ObjectTrees::tree_file_path(target, kind), tree_images_[k]);
    }
    const std::string stg_path = text_store_file_path(target);
    // A closed text store adds no file to the commit.
    if (!text_.closed()) {
        text_.serialize_into(store_image_);
        save.add_view(stg_path, store_image_);
    }
    const std::vector<std::string> allowed = database_file_paths(target);
    for (ExtraSaveFile& e : extra) {
        // Only the database's own files belong to its commit.
        if (std::find(allowed.begin(), allowed.end(), e.path) == allowed.end()) continue;
        save.add(e.path, std::move(e.bytes));
    }

    std::string failed;
    if (!save.commit(&failed)) {
        std::string text = "Can't save ";
        text += file_name_of(failed);
        text += ": ";
        text += error_text(save.error());
        text += '.';
        // The number tells a caller whether the map or the text store failed; a tree or extra file
        // gives 0. The message is the text built above in all three cases.
        const int id = failed == map_path ? sid::kCannotCreateFile
                       : failed == stg_path ? sid::kTextStoreCannotWrite
                                            : 0;
        return refuse(DbResult::failure(id, std::move(text)));
    }

    // The map file now holds every province: tile files are no longer
    // needed (tiles not in memory come from the new map file).
    tiles_.delete_tile_files();
    // Name and map source change only after the commit, so a failed save leaves the database
    // reading from its old file. The offset uses the current terrain count, which may differ from
    // the old file's.
    set_fixed_text(header_.db_name, target);
    tiles_.set_map_source(map_path, first_province_offset(static_cast<int>(terrain_.size())));
    return DbResult::success();
}

// Trees, heraldry, items and texts are left alone; callers that replace the database release those
// themselves.
void World::close_map() {
    if (!is_open()) return;
    tiles_.tile_release();
    terrain_.clear();
    header_.map_width = 0;
}

void World::install_default_terrain() {
    const std::size_t n = std::min<std::size_t>(terrain_.size(), kNewTerrainCount);
    for (std::size_t i = 0; i < n; ++i) {
        TerrainType& t = terrain_[i];
        const int k = static_cast<int>(i);
        // Names and symbols run in parallel: entry 3 takes the fourth name string and the first
        // character of the fourth symbol string.
        set_fixed_text(t.terrain_name, strings_.get_string(sid::kTerrainNameFirst + k));
        t.symbol = strings_.get_string(sid::kTerrainSymbolFirst + k)[0];
        // Entries from 13 on have no default icon or cost and get 0 for both.
        t.icon = i < 13 ? kDefaultTerrainIcon[i] : std::int16_t{0};
        t.move_cost = i < 13 ? kDefaultTerrainCost[i] : std::int16_t{0};
    }
}

// ---- forces on the map ------------------------------------------------------------

void World::place_force(std::int16_t f, int x, int y, std::int16_t c) {
    if (!in_map(x, y)) return;
    ForceRecord* force = trees_.find<ForceRecord>(f);
    if (!force) return;

    if (c != 0) {
        // A container that does not exist is no error: control falls through and the force is put
        // in the province's list.
        if (ForceRecord* box = trees_.find<ForceRecord>(c)) {
            if (box->x != x || box->y != y) rep_.warning(strings_.get_string(sid::kContainerElsewhere));
            // The container's position wins over the x and y passed in, even after the warning.
            // The force then becomes the head: with 7, 9 inside, placing 4 gives 4, 7, 9.
            force->x = box->x;
            force->y = box->y;
            force->next_here = box->first_inside;
            box->first_inside = f;
            return;
        }
    }

    ProvinceRecord& prov = tiles_.province_at(x, y);
    // Linking a force that is already listed would damage the chain: if it were the head, its
    // next_here would point to itself. The callback returns true to stop at the match.
    const bool listed = walk_force_chain(trees_, prov.first_force, [f](std::int16_t id, ForceRecord&) { return id == f; });
    if (!listed) {
        force->next_here = prov.first_force;
        prov.first_force = f;
    }
    force->x = static_cast<std::int16_t>(x);
    force->y = static_cast<std::int16_t>(y);
    // Forces inside carry their own coordinates and must move along with it. Returning false keeps
    // the walk going to the end.
    walk_forces_inside(trees_, *force, [x, y](std::int16_t, ForceRecord& g) {
        g.x = static_cast<std::int16_t>(x);
        g.y = static_cast<std::int16_t>(y);
        return false;
    });
}

void World::unplace_force(std::int16_t f, int x, int y, std::int16_t c) {
    if (!in_map(x, y)) return;

    // The link that points at the current list entry is either the head
    // (container's first_inside or province's first_force) or a force's
    // next_here; each is rewritten by value.
    ForceRecord* prev = nullptr;
    std::int16_t first = 0;
    ForceRecord* box = nullptr;
    ProvinceRecord* prov = nullptr;
    if (c != 0) {
        box = trees_.find<ForceRecord>(c);
        // Unlike place_force, there is no fallback to the province's list when the container is
        // missing.
        if (!box) return;
        first = box->first_inside;
    } else {
        prov = &tiles_.province_at(x, y);
        first = prov->first_force;
    }
    // In the list 4, 7, 9, taking out 7 makes 4 point to 9; taking out 4 leaves prev null, so the
    // head becomes 7. When the force is not found, nothing changes.
    walk_force_chain(trees_, first, [&](std::int16_t id, ForceRecord& g) {
        if (id != f) {
            prev = &g;
            return false;
        }
        const std::int16_t next = g.next_here;
        if (prev)
            prev->next_here = next;
        else if (box)
            box->first_inside = next;
        else
            prov->first_force = next;
        // Stops the walk once the link is rewritten. The removed force keeps its old next_here
        // until place_force sets it again.
        return true;
    });
}

}  // namespace kv
