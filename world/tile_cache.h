#pragma once
// The map tile cache. Provinces are never all held in memory: the map is
// cut into rectangular tiles and a few tiles (1 or 6) are kept in slots. A
// tile leaving the cache is written whole to its tile file in "mtemp/" in
// the data directory; a tile that is needed again comes back from its tile
// file, else from the database's map file, else (a database never saved)
// it is made of blank provinces.
//
// A tile that cannot be written to its tile file (no "mtemp/" directory
// that can be created, disk full) is kept in memory instead, in an overflow
// store that is consulted before the tile files, and a warning names the
// file once per database. No tile is ever lost.
//
// Every file system call goes through a Sys, so that the cache can run on
// files held in memory as well as on the disk.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/sys.h"
#include "world/map_file.h"
#include "world/records.h"

namespace kv {

// Geometry of the cache for a map size.
struct TileGeometry {
    int tile_width = 0;
    int tile_height = 0;
    int slot_count = 0;
    int tiles_per_row = 0;
};

// Bytes that all slots together should stay near.
inline constexpr int kTileByteLimit = 50000;
// Map window size (columns and rows) the tiles are sized for.
inline constexpr int kMapWindowCells = 12;
// The clock renumbers the slots' last uses once it passes this.
inline constexpr int kClockLimit = 30000;

TileGeometry tile_geometry(int map_width, int map_height);

// "./mtemp/" and a tile file's path for the index of its first square.
std::string tile_directory();
std::string tile_file_path(int first_square);
// Removes every "_t*.map" tile file in "mtemp/"; failures are ignored.
void remove_tile_files(Sys& sys = posix_sys());

class TileCache {
public:
    struct Slot {
        std::int16_t origin_x = 0;
        std::int16_t origin_y = 0;
        std::int16_t tile_number = -1;
        std::int16_t last_use = 0;
        // tile_width × tile_height provinces row by row, then one spare.
        std::vector<ProvinceRecord> buffer;
    };
    struct Stats {
        int tile_file_writes = 0;
        int tile_file_reads = 0;
        int blank_loads = 0;
        int map_loads = 0;
        int overflow_keeps = 0;  // tiles kept in memory because their file failed
    };

    TileCache(const StringTable& strings, Reporter& rep, Sys& sys = posix_sys())
        : strings_(&strings), rep_(&rep), sys_(&sys), reader_(sys) {}
    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

    // Computes the geometry and allocates the slots; false when memory is
    // short (the caller raises string 528). Deletes tile files that an
    // earlier database or run may have left.
    bool tile_setup(int map_width, int map_height);
    // Where tiles without a tile file come from: the map file and the
    // offset of its first province item, or "" for blank tiles (a database
    // that has no map file yet).
    void set_map_source(std::string map_path, std::int64_t first_item);
    const std::string& map_source() const { return map_path_; }

    // The province at (x, y), which must lie inside the map; the reference
    // stays valid until the next call. Writing through it changes the
    // province. Coordinates outside the map get a scratch blank province
    // whose changes are dropped.
    ProvinceRecord& province_at(int x, int y);

    // Visits every province of the map once, row by row, as the cache would
    // hand it out (tiles in memory, then tiles kept for failed writes, then
    // tile files, then the map file or blank provinces), without changing
    // what the cache holds and without writing any tile file. The map file
    // is read once, in order. False (after visiting a prefix) when the map
    // file is damaged or cannot be read.
    bool sweep(const std::function<void(const ProvinceRecord&)>& visit);

    // On: just switches write-back on. Off: first writes every tile in
    // memory to its tile file, then switches write-back off.
    void set_write_back(bool on);
    bool write_back() const { return write_back_; }
    // Removes the "_t*.map" files in "mtemp/" when this run may have written
    // some; also forgets the tiles kept in memory for failed writes.
    void delete_tile_files();
    // delete_tile_files, frees the slots, closes the map file.
    void tile_release();
    // Closes the map file; the next load from it reopens it and starts at
    // the first province item.
    void close_map_reader() { reader_.close(); }

    const TileGeometry& geometry() const { return geo_; }
    int tile_number(int x, int y) const {
        return x / geo_.tile_width + (y / geo_.tile_height) * geo_.tiles_per_row;
    }
    int slots_used() const { return slots_used_; }
    const Slot& slot(int i) const { return slots_[static_cast<std::size_t>(i)]; }
    int use_clock() const { return use_clock_; }
    bool tile_files_exist() const { return tile_files_exist_; }
    // Whether a tile is in a slot now.
    bool holds_tile(int tile) const;

    const Stats& stats() const { return stats_; }
    const MapReader::Stats& reader_stats() const { return reader_.stats(); }
    void reset_stats() {
        stats_ = {};
        reader_.reset_stats();
    }

private:
    void advance_clock(Slot& s);
    void write_tile(Slot& s);
    void load_tile(Slot& s);
    std::size_t tile_cells() const {
        return static_cast<std::size_t>(geo_.tile_width) * static_cast<std::size_t>(geo_.tile_height);
    }

    const StringTable* strings_;
    Reporter* rep_;
    Sys* sys_;
    TileGeometry geo_;
    int map_width_ = 0;
    int map_height_ = 0;
    std::vector<Slot> slots_;
    int slots_used_ = 0;
    int use_clock_ = 1;
    bool write_back_ = true;
    // This run may have written tile files (true at start, so that files of
    // an earlier run are removed before they could be read).
    bool tile_files_exist_ = true;
    bool warned_overflow_ = false;
    std::map<int, std::vector<ProvinceRecord>> overflow_;
    std::string map_path_;
    MapReader reader_;
    ProvinceRecord scratch_{};
    Stats stats_;
};

}  // namespace kv
