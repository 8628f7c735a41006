/*
 * Holds a map's provinces as a few tiles in memory and replaces the least recently used one when
 * another is needed. province_at finds or loads the tile of a square; a tile that leaves its slot
 * goes to a file of its own, or into overflow_ if that cannot be written. Loading looks in
 * overflow_, then for the tile file, then in the map file, so the newest copy wins. tile_setup
 * must come before set_map_source, because it clears the map path and fixes the sizes the reader
 * is given. sweep reads the same sources without changing the slots.
 */
#include "world/tile_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "foundation/string_ids.h"

namespace kv {

namespace fs = std::filesystem;

// A map under the byte limit that also fits the window becomes one tile in one slot, so it is
// never swapped out. Other maps get six slots.
TileGeometry tile_geometry(int map_width, int map_height) {
    TileGeometry g;
    const long bytes = static_cast<long>(map_width) * map_height * static_cast<long>(kItemSize);
    if (bytes < kTileByteLimit) {
        if (map_width > kMapWindowCells || map_height > kMapWindowCells) {
            // A remainder adds a column: width 103 gives tiles 20 wide and, through the rounding
            // up at the end, 6 tiles per row instead of 5.
            g.tile_width = map_width / 5;
            g.tile_height = kMapWindowCells;
            g.slot_count = 6;
        } else {
            g.tile_width = map_width;
            g.tile_height = map_height;
            g.slot_count = 1;
        }
    } else {
        g.slot_count = 6;
        g.tile_height = kMapWindowCells / 2;
        // Takes 4 or 5 where it divides the width evenly, so 250 gives five tiles of 50. Otherwise
        // 6 is used even with a remainder: 253 gives tiles 42 wide and 7 per row.
        const int d = map_width % 4 == 0 ? 4 : map_width % 5 == 0 ? 5 : 6;
        g.tile_width = map_width / d;
        const long row_bytes = 6L * g.tile_width * static_cast<long>(kItemSize);  // all slots, one tile row
        // The height grows by single rows while all six slots together stay under the limit. If
        // half a window is already over it, the height stays at half a window.
        if (row_bytes * g.tile_height <= kTileByteLimit) {
            while (row_bytes * (g.tile_height + 1) < kTileByteLimit) ++g.tile_height;
        }
    }
    // A map narrower than the divisor gets a width of 0 from the division, which would then be
    // divided by when the tiles per row are counted.
    if (g.tile_width < 1) g.tile_width = 1;
    if (g.tile_height < 1) g.tile_height = 1;
    g.tiles_per_row = (map_width + g.tile_width - 1) / g.tile_width;
    return g;
}

std::string tile_directory() { return data_path("mtemp/"); }

// The name carries the number of the tile's first square, not the tile number, so the same tile
// has another name on a map of another width.
std::string tile_file_path(int first_square) {
    std::string p = tile_directory();
    p += "_t";
    p += std::to_string(first_square);
    p += ".map";
    return p;
}

// Selects files by the form of their names, not by the tiles in use, so leftovers of a map with
// another size go too.
void remove_tile_files(Sys& sys) {
    const std::string dir = tile_directory();
    std::string path;
    (void)for_each_name(
        dir,
        [&](std::string_view name) {
            // Six is the length of "_t" and ".map" together. Shorter names must be turned away
            // first, because size() - 4 would wrap around for a name under four characters.
            if (name.size() < 6 || name.substr(0, 2) != "_t" || name.substr(name.size() - 4) != ".map") return;
            // A file, or an empty directory, as std::remove takes them.
            path.assign(dir).append(name);
            if (sys.unlink(path.c_str()) != 0 && errno == EISDIR) (void)sys.rmdir(path.c_str());
        },
        sys);
}

bool TileCache::tile_setup(int map_width, int map_height) {
    // Old files must go before the new map is used: load_tile would take a file with a matching
    // name for a tile of the new map. The flag also covers overflow_, since write_tile sets it
    // before it keeps a tile there.
    if (tile_files_exist_) delete_tile_files();
    reader_.close();
    slots_.clear();
    slots_used_ = 0;
    map_width_ = map_width;
    map_height_ = map_height;
    geo_ = tile_geometry(map_width, map_height);
    try {
        slots_.resize(static_cast<std::size_t>(geo_.slot_count));
        for (Slot& s : slots_) s.buffer.assign(tile_cells() + 1, blank_province());
    } catch (const std::bad_alloc&) {
        // Leaving no slots makes province_at hand out its scratch record instead of indexing
        // missing buffers.
        slots_.clear();
        slots_.shrink_to_fit();
        return false;
    }
    use_clock_ = 1;
    write_back_ = true;
    warned_overflow_ = false;
    // Until the database names its map file, tiles are made blank.
    map_path_.clear();
    reader_.configure("", 0, map_width, map_height);
    return true;
}

// Slots already loaded are not read again, so the source has to be named before the first
// province_at call that should see it.
void TileCache::set_map_source(std::string map_path, std::int64_t first_item) {
    map_path_ = std::move(map_path);
    reader_.configure(map_path_, first_item, map_width_, map_height_);
}

bool TileCache::holds_tile(int tile) const {
    for (int i = 0; i < slots_used_; ++i)
        if (slots_[static_cast<std::size_t>(i)].tile_number == tile) return true;
    return false;
}

// Marks a slot as the most recently used one. last_use is a 16-bit number, so the clock is wound
// back at its limit: last uses of 90, 300 and 12 become 2, 3 and 1, and the slot being marked then
// gets 4.
void TileCache::advance_clock(Slot& s) {
    if (++use_clock_ > kClockLimit) {
        // Renumber the slots 1..n in their order of last use, so that the
        // least recently used one stays the one chosen next.
        std::vector<Slot*> order;
        for (int i = 0; i < slots_used_; ++i) order.push_back(&slots_[static_cast<std::size_t>(i)]);
        std::stable_sort(order.begin(), order.end(),
                         [](const Slot* a, const Slot* b) { return a->last_use < b->last_use; });
        std::int16_t n = 0;
        for (Slot* p : order) p->last_use = ++n;
        use_clock_ = n + 1;
    }
    s.last_use = static_cast<std::int16_t>(use_clock_);
}

// The reference points into a slot, so changes through it are kept with the tile, but a later call
// may load another tile into that slot. Fetch the province again after touching other squares
// instead of holding on to the reference.
ProvinceRecord& TileCache::province_at(int x, int y) {
    // The scratch record is blanked at each such call, so what a caller wrote to it earlier is
    // neither kept nor seen again.
    if (x < 0 || y < 0 || x >= map_width_ || y >= map_height_ || slots_.empty()) {
        scratch_ = blank_province();
        return scratch_;
    }
    const int t = tile_number(x, y);
    Slot* slot = nullptr;
    for (int i = 0; i < slots_used_; ++i) {
        Slot& s = slots_[static_cast<std::size_t>(i)];
        if (s.tile_number == t) {
            // A slot that is already the latest needs no new number, so runs of calls within one
            // tile do not use up the clock.
            if (s.last_use != use_clock_) advance_clock(s);
            slot = &s;
            break;
        }
    }
    if (!slot) {
        if (slots_used_ < geo_.slot_count) {
            slot = &slots_[static_cast<std::size_t>(slots_used_++)];
        } else {
            // Slots are filled in order before any is replaced, so at this point each one holds a
            // tile and has a valid last_use.
            slot = &slots_[0];
            for (Slot& s : slots_)
                if (s.last_use < slot->last_use) slot = &s;
            // This has to come before the slot's number and origin change, because write_tile
            // takes the file name and the overflow_ key from them. There is no record of changes,
            // so a tile is written even if it was only read; with write_back_ off its contents are
            // dropped.
            if (write_back_) write_tile(*slot);
        }
        slot->tile_number = static_cast<std::int16_t>(t);
        // With 5 tiles per row and tiles 20 wide, tile 7 is column 2 of row 1: its origin is x =
        // 40 and y = one tile height.
        slot->origin_x = static_cast<std::int16_t>((t % geo_.tiles_per_row) * geo_.tile_width);
        slot->origin_y = static_cast<std::int16_t>((t / geo_.tiles_per_row) * geo_.tile_height);
        load_tile(*slot);
        advance_clock(*slot);
    }
    const std::size_t index =
        static_cast<std::size_t>(y - slot->origin_y) * static_cast<std::size_t>(geo_.tile_width) +
        static_cast<std::size_t>(x - slot->origin_x);
    return slot->buffer[index];
}

void TileCache::write_tile(Slot& s) {
    // On a map 100 wide with tiles of 25 by 30, the tile in column 2 of row 1 starts at 30 * 100 +
    // 50 = 3050, so its file is _t3050.map. sweep computes the same number and must stay in step
    // with this.
    const int first = s.origin_y * map_width_ + s.origin_x;
    const std::string path = tile_file_path(first);
    const std::size_t bytes = tile_cells() * sizeof(ProvinceRecord);
    // A tile file always has the same size, so an existing one is
    // overwritten in place and then cut to that size, instead of being
    // emptied first: the file system need not free and allocate its blocks
    // again each time a tile leaves the cache.
    auto try_write = [&]() {
        const int fd = sys_->open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const char* p = reinterpret_cast<const char*>(s.buffer.data());
        std::size_t left = bytes;
        bool ok = true;
        while (ok && left > 0) {
            const ssize_t n = sys_->write(fd, p, left);
            // An interrupted write is repeated from the same position. A result of 0 counts as
            // failure, which keeps the loop from running forever without progress.
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) {
                p += n;
                left -= static_cast<std::size_t>(n);
            }
        }
        ok = ok && sys_->ftruncate(fd, static_cast<off_t>(bytes)) == 0;
        // close stands before the && so that it runs after a failed write too; the other way round
        // the descriptor would leak.
        ok = sys_->close(fd) == 0 && ok;
        return ok;
    };
    bool ok = try_write();
    if (!ok) {
        // The tile directory is one level below the data directory, so one
        // mkdir makes it; one that exists already is left as it is.
        std::string dir = tile_directory();
        dir.pop_back();  // the trailing '/'
        (void)sys_->mkdir(dir.c_str(), 0777);
        ok = try_write();
    }
    // Set even when both attempts failed: a partly written file may exist, and delete_tile_files
    // looks for files only while this is true.
    tile_files_exist_ = true;
    if (ok) {
        ++stats_.tile_file_writes;
        // load_tile asks overflow_ first, so a copy left from an earlier failure would hide the
        // newer file.
        overflow_.erase(s.tile_number);
        return;
    }
    // Keep the tile in memory; it is found there before any tile file.
    overflow_[s.tile_number].assign(s.buffer.begin(),
                                    s.buffer.begin() + static_cast<std::ptrdiff_t>(tile_cells()));
    ++stats_.overflow_keeps;
    // One warning for each tile_setup is enough, as a full disk would otherwise raise one at every
    // swap.
    if (!warned_overflow_) {
        warned_overflow_ = true;
        // Short enough for the warning box with any tile number.
        rep_->warning("Tile mtemp/" + fs::path(path).filename().string() + " not written: kept in memory.");
    }
}

void TileCache::load_tile(Slot& s) {
    const std::size_t cells = tile_cells();
    // The kept copy stays in overflow_ after loading; it goes when a later write of this tile
    // succeeds or the tile files are deleted.
    if (auto it = overflow_.find(s.tile_number); it != overflow_.end()) {
        std::copy(it->second.begin(), it->second.end(), s.buffer.begin());
        return;
    }
    // Without the flag no file is tried, so a fresh map costs no failed open for each tile.
    if (tile_files_exist_) {
        const std::string path = tile_file_path(s.origin_y * map_width_ + s.origin_x);
        if (std::FILE* f = open_regular_file(path, nullptr, *sys_)) {
            // A short file leaves the rest of the buffer as it was.
            (void)std::fread(s.buffer.data(), sizeof(ProvinceRecord), cells, f);
            std::fclose(f);
            ++stats_.tile_file_reads;
            return;
        }
    }
    if (map_path_.empty()) {
        std::fill(s.buffer.begin(), s.buffer.begin() + static_cast<std::ptrdiff_t>(cells), blank_province());
        ++stats_.blank_loads;
        return;
    }
    ++stats_.map_loads;
    const MapReader::Status st =
        reader_.read_tile(s.origin_x, s.origin_y, geo_.tile_width, geo_.tile_height, s.buffer.data());
    if (st != MapReader::Status::Ok) {
        // The tile's contents are unknown; the database cannot go on.
        reader_.close();
        // The buffer may be partly filled, so the slot gives up its number and is not found as
        // this tile by a later lookup.
        s.tile_number = -1;
        if (st == MapReader::Status::CantOpen) rep_->fatal_error(strings_->get_string(sid::kMapFileMissing));
        rep_->fatal_error(fs::path(map_path_).filename().string() + " is damaged.");
    }
}

// Visits the squares row by row, each in its current state, without loading or replacing tiles.
// `visit` must not call province_at, which could refill a buffer being read here, and must not
// keep the reference it gets. False means that the map file failed, possibly after some squares
// were visited; without slots the result is true and nothing is visited.
bool TileCache::sweep(const std::function<void(const ProvinceRecord&)>& visit) {
    if (slots_.empty() || map_width_ <= 0 || map_height_ <= 0) return true;
    const std::size_t cells = tile_cells();
    ProvinceStreamReader stream(*sys_);
    const bool from_map = !map_path_.empty();
    if (from_map && !stream.open(map_path_, reader_.first_item(),
                                 static_cast<std::int64_t>(map_width_) * map_height_))
        return false;
    static constexpr ProvinceRecord kBlank = blank_province();

    // For one band of tile rows: where each tile's squares come from when
    // not from the map file (a slot, a kept tile or a tile file read here).
    std::vector<const ProvinceRecord*> band(static_cast<std::size_t>(geo_.tiles_per_row));
    // One buffer per column, reused for each band, so at most one row of tile files is in memory
    // at a time.
    std::vector<std::vector<ProvinceRecord>> files(static_cast<std::size_t>(geo_.tiles_per_row));
    int band_row = -1;
    for (int y = 0; y < map_height_; ++y) {
        const int tile_row = y / geo_.tile_height;
        if (tile_row != band_row) {
            band_row = tile_row;
            for (int c = 0; c < geo_.tiles_per_row; ++c) {
                const int t = c + tile_row * geo_.tiles_per_row;
                const std::size_t i = static_cast<std::size_t>(c);
                band[i] = nullptr;
                // Slots come first because they may hold changes that neither overflow_ nor a file
                // has yet.
                for (int k = 0; k < slots_used_ && !band[i]; ++k) {
                    const Slot& s = slots_[static_cast<std::size_t>(k)];
                    if (s.tile_number == t) band[i] = s.buffer.data();
                }
                if (band[i]) continue;
                if (auto it = overflow_.find(t); it != overflow_.end()) {
                    band[i] = it->second.data();
                    continue;
                }
                // A null entry in band sends the squares of this column to the map file, or to
                // blank provinces when there is none.
                if (!tile_files_exist_) continue;
                const int first = tile_row * geo_.tile_height * map_width_ + c * geo_.tile_width;
                if (std::FILE* f = open_regular_file(tile_file_path(first), nullptr, *sys_)) {
                    // As when loading: a short file leaves the rest as the
                    // tile would have it otherwise (blank here).
                    files[i].assign(cells, kBlank);
                    (void)std::fread(files[i].data(), sizeof(ProvinceRecord), cells, f);
                    std::fclose(f);
                    band[i] = files[i].data();
                }
            }
        }
        const int oy = tile_row * geo_.tile_height;
        for (int x = 0; x < map_width_; ++x) {
            const std::uint8_t* item = nullptr;
            // The stream is sequential, so it moves on for each square, even one whose tile
            // overrides it; skipping a step would shift all later squares.
            if (from_map && !stream.next(item)) return false;
            const int c = x / geo_.tile_width;
            if (const ProvinceRecord* tile = band[static_cast<std::size_t>(c)]) {
                // With tiles of 25 by 30, square x = 57, y = 65 lies in column 2 of tile row 2, at
                // 7 across and 5 down: index 5 * 25 + 7 = 132.
                const std::size_t index = static_cast<std::size_t>(y - oy) * static_cast<std::size_t>(geo_.tile_width) +
                                          static_cast<std::size_t>(x - c * geo_.tile_width);
                visit(tile[index]);
            } else if (item) {
                ProvinceRecord p;
                // Copying avoids reading a record through a byte pointer that may not be aligned
                // for it.
                std::memcpy(&p, item, sizeof p);
                visit(p);
            } else {
                visit(kBlank);
            }
        }
    }
    return true;
}

void TileCache::set_write_back(bool on) {
    if (!on) {
        // Once write-back is off, a replaced tile is no longer written, so the changes made up to
        // now are stored first. Later ones last only while their tile stays in its slot.
        for (int i = 0; i < slots_used_; ++i) write_tile(slots_[static_cast<std::size_t>(i)]);
    }
    write_back_ = on;
}

void TileCache::delete_tile_files() {
    if (tile_files_exist_) {
        remove_tile_files(*sys_);
        tile_files_exist_ = false;
    }
    // Tiles that exist only here are lost with this, and a later load takes them from the map file
    // again.
    overflow_.clear();
}

// After this the map has no size and no slots, so province_at gives blank scratch records and
// sweep visits nothing until tile_setup runs again.
void TileCache::tile_release() {
    delete_tile_files();
    slots_.clear();
    slots_.shrink_to_fit();
    slots_used_ = 0;
    map_width_ = map_height_ = 0;
    geo_ = {};
    map_path_.clear();
    reader_.configure("", 0, 0, 0);
}

}  // namespace kv
