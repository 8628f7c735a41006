#pragma once
// The map file: the 98-byte map header, the terrain table, then every
// province row by row as a stream of 48-byte items, each either a province
// record or a run marker standing for a run of blank provinces.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/sys.h"
#include "world/records.h"

namespace kv {

inline constexpr std::size_t kMapHeaderSize = sizeof(MapHeader);
inline constexpr std::int16_t kMapVersion = 4;
// Items written per write of the province stream.
inline constexpr std::size_t kMapWriteItems = 100;
// The read buffer of the file that tiles are read from.
inline constexpr std::size_t kMapFileBuffer = 64 * 1024;

// Valid ranges of a header's fields.
inline constexpr int kMinMapSide = 10;
inline constexpr int kMaxMapSide = 200;
inline constexpr int kMinPositions = 10;
inline constexpr int kMaxPositions = 500;

std::string map_file_path(std::string_view db_name);

// File offset of the first province item.
inline std::int64_t first_province_offset(int terrain_count) {
    return static_cast<std::int64_t>(kMapHeaderSize) + static_cast<std::int64_t>(terrain_count) * 30;
}

// The header and terrain table as they start the map file (the header's
// reserved bytes 0-7 are written as zeros).
std::vector<std::uint8_t> map_file_prefix(const MapHeader& header, std::span<const TerrainType> terrain);

// Appends the province stream to a byte image: squares equal to the blank
// province are gathered into run markers, every other square is written as
// its record. Items pass through a buffer of kMapWriteItems items.
class ProvinceStreamWriter {
public:
    explicit ProvinceStreamWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void add(const ProvinceRecord& p);
    // Writes the pending run, if any, and the buffer.
    void finish();

private:
    void put_item(const void* item);
    void flush();

    std::vector<std::uint8_t>& out_;
    std::uint32_t run_ = 0;
    std::size_t items_ = 0;
    std::uint8_t buf_[kMapWriteItems * kItemSize];
};

// Reads the whole province stream of a map file once, in order, square by
// square (a full save needs every square; the tile-by-tile reader would
// seek for each tile). Reads go through a fixed buffer.
class ProvinceStreamReader {
public:
    explicit ProvinceStreamReader(Sys& sys = posix_sys()) : file_(sys) {}
    ProvinceStreamReader(const ProvinceStreamReader&) = delete;
    ProvinceStreamReader& operator=(const ProvinceStreamReader&) = delete;

    // Opens the file at its first province item for a map of `squares`
    // squares; false when it cannot be opened.
    bool open(const std::string& path, std::int64_t first_item, std::int64_t squares);
    // The next square: its item, or nullptr for a blank square. False when
    // the stream is damaged (ends early, a run overruns the map).
    bool next(const std::uint8_t*& item);

private:
    RegularFile file_;
    std::int64_t squares_ = 0;
    std::int64_t square_ = 0;
    std::uint32_t pending_ = 0;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::uint8_t buf_[1365 * kItemSize];
};

// Reads provinces from the map file for the tile cache. The file stays
// open between tile loads, and the position of the first square of the
// last tile read is remembered; a tile at or after it resumes there, a
// tile before it starts again at the first province item. A tile read
// right after the tile to its left reads only its own squares, so the
// tiles of a row of tiles read left to right take one pass over the file.
class MapReader {
public:
    enum class Status { Ok, CantOpen, Damaged };
    struct Stats {
        int opens = 0;
        int rescans = 0;      // reads that went back to the first item
        long items_read = 0;  // items taken from the file
    };

    explicit MapReader(Sys& sys = posix_sys()) : file_(sys) {}
    MapReader(const MapReader&) = delete;
    MapReader& operator=(const MapReader&) = delete;
    ~MapReader() { close(); }

    // The file and geometry to read from (closes an open file).
    void configure(std::string path, std::int64_t first_item, int map_width, int map_height);
    bool configured() const { return !path_.empty(); }
    std::int64_t first_item() const { return first_item_; }
    // Closes the file; the next read reopens it and starts afresh.
    void close();
    bool is_open() const { return file_.is_open(); }

    // Fills buf (tile_width × tile_height records, row by row) with the
    // squares of the tile at (ox, oy) that lie in the map; positions beyond
    // the map's edges are left as they are.
    Status read_tile(int ox, int oy, int tile_width, int tile_height, ProvinceRecord* buf);

    const Stats& stats() const { return stats_; }
    void reset_stats() { stats_ = {}; }

private:
    bool next_item(const std::uint8_t*& item);
    void reset_position();
    bool seek(std::int64_t offset);
    // File offset of the next item to take.
    std::int64_t next_offset() const;

    std::string path_;
    std::int64_t first_item_ = 0;
    int width_ = 0;
    int height_ = 0;
    RegularFile file_;
    // The bytes of the file from offset buf_start_ on (buf_len_ of them).
    // Seeks that land inside them read nothing. The buffer lives in the
    // reader, not on the heap, so that a program that keeps its reader in
    // place does not fault in fresh pages for it each run.
    std::uint8_t file_buffer_[kMapFileBuffer];
    std::int64_t buf_start_ = 0;
    std::size_t buf_len_ = 0;
    std::int64_t file_pos_ = 0;  // offset of the next item to take

    // Remembered position: the square, the run still pending before it and
    // the offset of the next item to take there.
    std::int64_t mark_square_ = 0;
    std::uint32_t mark_pending_ = 0;
    std::int64_t mark_offset_ = 0;

    // Where each row of the last tile read continues after the tile's last
    // column (the run still pending there and the offset of the next item),
    // so that the tile to its right reads only its own squares. They belong
    // to the rows from marks_row_ on and stand at column marks_col_.
    struct RowMark {
        std::uint32_t pending = 0;
        std::int64_t offset = 0;
    };
    std::vector<RowMark> row_marks_;
    int marks_row_ = -1;
    int marks_col_ = -1;

    Stats stats_;
};

}  // namespace kv
