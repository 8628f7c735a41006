#include "world/database.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/atomic_file.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "world/file_io.h"
#include "foundation/string_ids.h"

namespace kv {

namespace {

// Name of the text store file a new database starts from; no database has
// this name, so the store starts empty.
constexpr std::string_view kNoStoreName = "__syzygy__";

std::string clip(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

}  // namespace

std::string text_store_file_path(std::string_view db_name) {
    std::string p = data_path(db_name);
    p += ".stg";
    return p;
}

World::World(const StringTable& strings, Reporter& rep, TextStore& text, ItemList& items)
    : strings_(strings), rep_(rep), text_(text), items_(items), trees_(strings, rep), tiles_(strings, rep) {
    trees_.tree_reset();
}

DbResult World::check_item_file(std::string_view item_file) const {
    const std::string name = clip(item_file, kMaxItemFile);
    if (name.empty() || !file_exists(data_path(name))) {
        return DbResult::failure(
            sid::kItemFileNotFoundFormat,
            format_checked(strings_.get_string(sid::kItemFileNotFoundFormat), {name, kDataPrefix}));
    }
    return DbResult::success();
}

void World::release_for_new() {
    trees_.tree_release();
    heraldry_.clear();
    close_map();
    items_.free_item_list();
    text_.release_text_store();
}

DbResult World::create_database(const NewDatabaseParams& params) {
    DbResult r = check_item_file(params.item_file);
    if (!r.ok) return r;

    release_for_new();

    header_ = initial_map_header();
    set_fixed_text(header_.title, clip(params.title, kMaxTitle));
    set_fixed_text(header_.item_file, clip(params.item_file, kMaxItemFile));
    header_.positions = static_cast<std::int16_t>(std::clamp(params.positions, kMinPositions, kMaxPositions));
    items_.load_item_list(fixed_text(header_.item_file));
    text_.load_text_store(data_path(kNoStoreName));

    const int w = std::clamp(params.width, kMinMapSide, kMaxMapSide);
    const int h = std::clamp(params.height, kMinMapSide, kMaxMapSide);
    if (!tiles_.tile_setup(w, h)) rep_.fatal_error(strings_.get_string(sid::kMapOutOfMemory));
    header_.map_width = static_cast<std::int16_t>(w);
    header_.map_height = static_cast<std::int16_t>(h);

    terrain_.assign(kNewTerrainCount, new_terrain_entry());
    header_.terrain_count = kNewTerrainCount;
    header_.cursor_x = static_cast<std::int16_t>(w / 2);
    header_.cursor_y = static_cast<std::int16_t>(h / 2);

    heraldry_.assign(static_cast<std::size_t>(header_.positions), heraldry_end_marker());
    return DbResult::success();
}

DbResult World::damaged(Damage mode, int string_id) {
    const char* text = strings_.get_string(string_id);
    if (mode == Damage::Fatal) rep_.fatal_error(text);
    return DbResult::failure(string_id, text);
}

DbResult World::open_database(std::string_view name_in, Damage mode) {
    const std::string name = clip(name_in, kMaxDbName);
    const std::string path = map_file_path(name);

    // Everything is checked before anything of the open database is let go.
    std::vector<std::uint8_t> head(kMapHeaderSize + kMaxTerrainCount * sizeof(TerrainType));
    std::size_t got = 0;
    {
        std::FILE* f = name.empty() ? nullptr : std::fopen(path.c_str(), "rb");
        if (!f) return DbResult::failure(sid::kMapFileMissing, strings_.get_string(sid::kMapFileMissing));
        got = std::fread(head.data(), 1, head.size(), f);
        std::fclose(f);
    }
    if (got < kMapHeaderSize) return damaged(mode, sid::kMapFileMissing);
    MapHeader h;
    std::memcpy(&h, head.data(), kMapHeaderSize);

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
    if (item_file.empty() || !file_exists(item_path)) {
        return DbResult::failure(sid::kItemListMissing,
                                 std::string(strings_.get_string(sid::kItemListMissing)) + item_path);
    }
    if (h.map_width < kMinMapSide || h.map_width > kMaxMapSide || h.map_height < kMinMapSide ||
        h.map_height > kMaxMapSide)
        return damaged(mode, sid::kMapOutOfMemory);
    if (h.positions < kMinPositions || h.positions > kMaxPositions)
        return damaged(mode, sid::kHeraldryOutOfMemory);
    const int tc = h.terrain_count;
    if (tc < 0 || tc > kMaxTerrainCount) return damaged(mode, sid::kBadTerrainCount);
    if (got < kMapHeaderSize + static_cast<std::size_t>(tc) * sizeof(TerrainType))
        return damaged(mode, sid::kBadTerrainCount);
    for (int k = 0; k < kObjectKinds; ++k) {
        if (!file_exists(ObjectTrees::tree_file_path(name, static_cast<ObjectKind>(k))))
            return damaged(mode, sid::kTreeFileMissing);
    }

    // Let the old database go and take over the new one.
    heraldry_.clear();
    close_map();
    header_ = h;
    set_fixed_text(header_.db_name, name);
    header_.cursor_x = static_cast<std::int16_t>(std::clamp<int>(header_.cursor_x, 0, h.map_width - 1));
    header_.cursor_y = static_cast<std::int16_t>(std::clamp<int>(header_.cursor_y, 0, h.map_height - 1));
    trees_.tree_release();
    items_.free_item_list();

    if (!tiles_.tile_setup(h.map_width, h.map_height)) {
        header_.map_width = 0;
        return damaged(mode, sid::kMapOutOfMemory);
    }
    terrain_.resize(static_cast<std::size_t>(tc));
    if (tc > 0)
        std::memcpy(terrain_.data(), head.data() + kMapHeaderSize,
                    static_cast<std::size_t>(tc) * sizeof(TerrainType));

    heraldry_.assign(static_cast<std::size_t>(h.positions), heraldry_end_marker());
    trees_.Tree_load(name, heraldry_);
    items_.load_item_list(item_file);
    text_.load_text_store(text_store_file_path(name));
    tiles_.set_map_source(path, first_province_offset(tc));
    return DbResult::success();
}

std::vector<std::uint8_t> World::map_file_image() { return build_map_image(header_); }

std::vector<std::uint8_t> World::build_map_image(const MapHeader& header) {
    MapHeader out = header;
    out.map_version = kMapVersion;
    out.terrain_count = static_cast<std::int16_t>(terrain_.size());
    std::vector<std::uint8_t> image = map_file_prefix(out, terrain_);
    const std::size_t w = static_cast<std::size_t>(header_.map_width);
    const std::size_t h = static_cast<std::size_t>(header_.map_height);
    image.reserve(image.size() + w * h * kItemSize + kItemSize);

    // The whole map is swept once: write every tile in memory out first and
    // let tiles leave the cache without being written during the sweep.
    tiles_.set_write_back(false);
    ProvinceStreamWriter writer(image);
    for (int y = 0; y < header_.map_height; ++y)
        for (int x = 0; x < header_.map_width; ++x) writer.add(tiles_.province_at(x, y));
    writer.finish();
    tiles_.set_write_back(true);
    tiles_.close_map_reader();
    return image;
}

DbResult World::save_database(std::string_view name, std::vector<ExtraSaveFile> extra, bool warn) {
    if (!is_open()) return DbResult::failure(0, "");
    const std::string target = name.empty() ? db_name() : clip(name, kMaxDbName);
    if (target.empty()) return DbResult::failure(0, "");
    const bool was_new = needs_name();

    header_.map_version = kMapVersion;
    header_.terrain_count = static_cast<std::int16_t>(terrain_.size());
    // The file's header carries the name it is saved under. The live name
    // keeps its old value while the provinces are swept, so that in a
    // database without a name yet, squares never loaded are made blank
    // instead of being looked for in a map file.
    MapHeader saved = header_;
    set_fixed_text(saved.db_name, target);
    std::vector<std::uint8_t> map_bytes = build_map_image(saved);

    AtomicSave save;
    const std::string map_path = map_file_path(target);
    save.add(map_path, std::move(map_bytes));
    std::string tree_paths[kObjectKinds];
    for (int k = 0; k < kObjectKinds; ++k) {
        const auto kind = static_cast<ObjectKind>(k);
        tree_paths[k] = ObjectTrees::tree_file_path(target, kind);
        save.add(tree_paths[k], trees_.tree_file_image(kind, heraldry_));
    }
    const std::string stg_path = text_store_file_path(target);
    if (!text_.closed()) save.add(stg_path, text_.serialize());
    for (ExtraSaveFile& e : extra) save.add(e.path, std::move(e.bytes));

    std::string failed;
    if (!save.commit(&failed)) {
        DbResult r = DbResult::failure(sid::kCannotCreateFile, strings_.get_string(sid::kCannotCreateFile));
        if (std::find(std::begin(tree_paths), std::end(tree_paths), failed) != std::end(tree_paths)) {
            r = DbResult::failure(0, "Tree_save - can't open file.");
        } else if (failed == stg_path) {
            r = DbResult::failure(sid::kTextStoreCannotWrite,
                                  strings_.get_string(sid::kTextStoreCannotWrite));
        } else {
            for (const ExtraSaveFile& e : extra)
                if (failed == e.path) r = DbResult::failure(0, e.failure_message);
        }
        if (warn) rep_.warning(r.message);
        return r;
    }

    // Tile files of a database saved for the first time are gone; tiles not
    // in memory now come from the new map file.
    if (was_new) tiles_.delete_tile_files();
    set_fixed_text(header_.db_name, target);
    tiles_.set_map_source(map_path, first_province_offset(static_cast<int>(terrain_.size())));
    return DbResult::success();
}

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
        set_fixed_text(t.terrain_name, strings_.get_string(sid::kTerrainNameFirst + k));
        t.symbol = strings_.get_string(sid::kTerrainSymbolFirst + k)[0];
        t.icon = i < 13 ? kDefaultTerrainIcon[i] : std::int16_t{0};
        t.move_cost = i < 13 ? kDefaultTerrainCost[i] : std::int16_t{0};
    }
}

// ---- forces on the map ------------------------------------------------------------

void World::place_force(std::int16_t f, int x, int y, std::int16_t c) {
    if (!in_map(x, y)) return;
    ForceRecord* force = trees_.find<ForceRecord>(f);
    if (!force) return;
    // A damaged list could loop; no list is longer than the number of forces.
    const int limit = trees_.node_count(ObjectKind::Force) + 1;

    if (c != 0) {
        if (ForceRecord* box = trees_.find<ForceRecord>(c)) {
            if (box->x != x || box->y != y) rep_.warning(strings_.get_string(sid::kContainerElsewhere));
            force->x = box->x;
            force->y = box->y;
            force->next_here = box->first_inside;
            box->first_inside = f;
            return;
        }
    }

    ProvinceRecord& prov = tiles_.province_at(x, y);
    bool listed = false;
    int steps = 0;
    for (std::int16_t id = prov.first_force; id != 0 && steps < limit; ++steps) {
        if (id == f) {
            listed = true;
            break;
        }
        const ForceRecord* g = trees_.find<ForceRecord>(id);
        if (!g) break;
        id = g->next_here;
    }
    if (!listed) {
        force->next_here = prov.first_force;
        prov.first_force = f;
    }
    force->x = static_cast<std::int16_t>(x);
    force->y = static_cast<std::int16_t>(y);
    steps = 0;
    for (std::int16_t id = force->first_inside; id != 0 && steps < limit; ++steps) {
        ForceRecord* g = trees_.find<ForceRecord>(id);
        if (!g) break;
        g->x = static_cast<std::int16_t>(x);
        g->y = static_cast<std::int16_t>(y);
        id = g->next_here;
    }
}

void World::unplace_force(std::int16_t f, int x, int y, std::int16_t c) {
    if (!in_map(x, y)) return;
    const int limit = trees_.node_count(ObjectKind::Force) + 1;

    // The link that points at the current list entry is either the head
    // (container's first_inside or province's first_force) or a force's
    // next_here; each is rewritten by value.
    ForceRecord* prev = nullptr;
    std::int16_t id = 0;
    ForceRecord* box = nullptr;
    ProvinceRecord* prov = nullptr;
    if (c != 0) {
        box = trees_.find<ForceRecord>(c);
        if (!box) return;
        id = box->first_inside;
    } else {
        prov = &tiles_.province_at(x, y);
        id = prov->first_force;
    }
    for (int steps = 0; id != 0 && steps < limit; ++steps) {
        ForceRecord* g = trees_.find<ForceRecord>(id);
        if (!g) return;
        if (id == f) {
            const std::int16_t next = g->next_here;
            if (prev)
                prev->next_here = next;
            else if (box)
                box->first_inside = next;
            else
                prov->first_force = next;
            return;
        }
        prev = g;
        id = g->next_here;
    }
}

}  // namespace kv
