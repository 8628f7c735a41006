#include "world/map_file.h"

#include <sys/types.h>

#include <cstring>
#include <utility>

#include "foundation/atomic_file.h"
#include "foundation/paths.h"

namespace kv {

std::string map_file_path(std::string_view db_name) {
    std::string p = data_path(db_name);
    p += ".map";
    return p;
}

std::vector<std::uint8_t> map_file_prefix(const MapHeader& header, std::span<const TerrainType> terrain) {
    MapHeader h = header;
    std::memset(h.reserved, 0, sizeof h.reserved);
    std::memset(h.terrain_ref, 0, sizeof h.terrain_ref);
    const std::size_t table_bytes = terrain.size() * sizeof(TerrainType);
    std::vector<std::uint8_t> out(kMapHeaderSize + table_bytes);
    std::uint8_t* dst = out.data();
    if (dst == nullptr) return out;
    std::memcpy(dst, &h, kMapHeaderSize);
    if (table_bytes > 0) std::memcpy(dst + kMapHeaderSize, terrain.data(), table_bytes);
    return out;
}

// ---- writing ---------------------------------------------------------------------

void ProvinceStreamWriter::flush() {
    out_.insert(out_.end(), buf_, buf_ + items_ * kItemSize);
    items_ = 0;
}

void ProvinceStreamWriter::put_item(const void* item) {
    if (items_ == kMapWriteItems) flush();
    std::memcpy(buf_ + items_ * kItemSize, item, kItemSize);
    ++items_;
}

void ProvinceStreamWriter::add(const ProvinceRecord& p) {
    if (is_blank_province(p)) {
        ++run_;
        return;
    }
    if (run_ > 0) {
        const RunMarkerBytes m = make_run_marker(run_);
        put_item(m.bytes);
        run_ = 0;
    }
    if (p.terrain == kRunMarkerByte) {
        // That byte would read back as a run marker; it is no terrain index
        // (those are below 50), so the square is stored as of unknown terrain.
        ProvinceRecord q = p;
        q.terrain = -1;
        put_item(&q);
        return;
    }
    put_item(&p);
}

void ProvinceStreamWriter::finish() {
    if (run_ > 0) {
        const RunMarkerBytes m = make_run_marker(run_);
        put_item(m.bytes);
        run_ = 0;
    }
    flush();
}

// ---- reading ---------------------------------------------------------------------

bool ProvinceStreamReader::open(const std::string& path, std::int64_t first_item, std::int64_t squares) {
    // The file is read by its descriptor straight into the fixed buffer.
    if (!file_.open(path)) return false;
    squares_ = squares;
    square_ = 0;
    pending_ = 0;
    count_ = next_ = 0;
    return first_item >= 0 && file_.seek(static_cast<std::uint64_t>(first_item));
}

bool ProvinceStreamReader::next(const std::uint8_t*& item) {
    if (!file_.is_open() || square_ >= squares_) return false;
    ++square_;
    item = nullptr;
    if (pending_ > 0) {
        --pending_;
        return true;
    }
    if (next_ == count_) {
        std::size_t got = 0;
        (void)file_.read(buf_, sizeof buf_, &got);  // what came before an error counts, as with fread
        count_ = got / kItemSize;
        next_ = 0;
        if (count_ == 0) return false;  // the stream ends early
    }
    const std::uint8_t* it = buf_ + next_ * kItemSize;
    ++next_;
    if (is_run_marker(it)) {
        const std::uint32_t n = run_marker_count(it);
        if (n == 0 || square_ - 1 + n > squares_) return false;  // a run overruns the map
        pending_ = n - 1;
        return true;
    }
    item = it;
    return true;
}

void MapReader::configure(std::string path, std::int64_t first_item, int map_width, int map_height) {
    close();
    path_ = std::move(path);
    first_item_ = first_item;
    width_ = map_width;
    height_ = map_height;
    reset_position();
}

void MapReader::close() {
    file_.close();
    reset_position();
}

void MapReader::reset_position() {
    mark_square_ = 0;
    mark_pending_ = 0;
    mark_offset_ = first_item_;
    buf_start_ = 0;
    buf_len_ = 0;
    file_pos_ = first_item_;
    marks_row_ = marks_col_ = -1;
}

bool MapReader::next_item(const std::uint8_t*& item) {
    const std::int64_t at = file_pos_ - buf_start_;
    if (at < 0 || static_cast<std::uint64_t>(at) + kItemSize > buf_len_) {
        // The buffer is filled from the item on, so that an item never
        // straddles its end; the end of the file ends the stream, and so
        // does a last item that is not whole.
        std::size_t got = 0;
        if (file_pos_ < 0 || !file_.seek(static_cast<std::uint64_t>(file_pos_))) return false;
        (void)file_.read(file_buffer_, sizeof file_buffer_, &got);
        buf_start_ = file_pos_;
        buf_len_ = got;
        if (got < kItemSize) return false;
        item = file_buffer_;
    } else {
        item = file_buffer_ + at;
    }
    file_pos_ += static_cast<std::int64_t>(kItemSize);
    ++stats_.items_read;
    return true;
}

std::int64_t MapReader::next_offset() const { return file_pos_; }

bool MapReader::seek(std::int64_t offset) {
    if (offset < 0) return false;
    file_pos_ = offset;
    return true;
}

MapReader::Status MapReader::read_tile(int ox, int oy, int tile_width, int tile_height, ProvinceRecord* buf) {
    if (path_.empty() || width_ <= 0 || height_ <= 0) return Status::CantOpen;
    if (!file_.is_open()) {
        // A tile's squares span several rows of the map; the large buffer
        // takes them in with few reads, and the seeks between its rows land
        // inside it.
        if (!file_.open(path_)) return Status::CantOpen;
        ++stats_.opens;
        reset_position();
    }

    const std::int64_t w = width_;
    const std::int64_t total = w * height_;
    const std::int64_t tile_start = oy * w + ox;
    const int last_row = oy + tile_height < height_ ? oy + tile_height - 1 : height_ - 1;
    const int last_col = ox + tile_width < width_ ? ox + tile_width - 1 : width_ - 1;
    const int rows = last_row - oy + 1;
    static constexpr ProvinceRecord kBlank = blank_province();

    // Takes square `square` from the stream: a pending run makes it blank,
    // otherwise the next item is a run marker (blank) or its province.
    auto take = [&](std::int64_t square, std::uint32_t& pending, const std::uint8_t*& item) {
        if (pending > 0) {
            --pending;
            item = nullptr;
            return Status::Ok;
        }
        if (!next_item(item)) return Status::Damaged;  // the stream ends early
        if (is_run_marker(item)) {
            const std::uint32_t n = run_marker_count(item);
            if (n == 0 || square + n > total) return Status::Damaged;  // run overruns the map
            pending = n - 1;
            item = nullptr;
        }
        return Status::Ok;
    };
    auto put = [&](int row, int col, const std::uint8_t* item) {
        ProvinceRecord& dst = buf[static_cast<std::size_t>((row - oy) * tile_width + (col - ox))];
        if (item)
            std::memcpy(&dst, item, kItemSize);
        else
            dst = kBlank;
    };

    if (marks_row_ == oy && marks_col_ == ox && static_cast<int>(row_marks_.size()) == rows) {
        // The tile to its left was read last, and its walk marked where
        // each of this tile's rows starts: read just the tile's squares.
        for (int r = oy; r <= last_row; ++r) {
            RowMark& m = row_marks_[static_cast<std::size_t>(r - oy)];
            if (r == oy) {
                mark_square_ = tile_start;
                mark_pending_ = m.pending;
                mark_offset_ = m.offset;
            }
            if (!seek(m.offset)) return Status::Damaged;
            std::uint32_t pending = m.pending;
            for (int col = ox; col <= last_col; ++col) {
                const std::uint8_t* item = nullptr;
                if (take(r * w + col, pending, item) != Status::Ok) return Status::Damaged;
                put(r, col, item);
            }
            m = {pending, next_offset()};
        }
        marks_col_ = last_col + 1 < width_ ? last_col + 1 : -1;
        return Status::Ok;
    }

    std::int64_t square;
    std::uint32_t pending;
    std::int64_t offset;
    if (tile_start >= mark_square_) {
        square = mark_square_;
        pending = mark_pending_;
        offset = mark_offset_;
    } else {
        square = 0;
        pending = 0;
        offset = first_item_;
        ++stats_.rescans;
    }
    marks_row_ = -1;
    if (!seek(offset)) return Status::Damaged;

    // Walk from the start position to the tile's last square. On each row
    // of the tile, the position after its last column is marked for the
    // tile to its right.
    row_marks_.assign(static_cast<std::size_t>(rows), RowMark{});
    const std::int64_t last_square = last_row * w + last_col;
    bool marked = false;
    int row = static_cast<int>(square / w);
    int col = static_cast<int>(square % w);
    for (; square <= last_square; ++square) {
        const bool in_tile = row >= oy && col >= ox && col <= last_col;
        if (in_tile && !marked) {
            mark_square_ = square;
            mark_pending_ = pending;
            mark_offset_ = next_offset();
            marked = true;
        }
        const std::uint8_t* item = nullptr;
        if (take(square, pending, item) != Status::Ok) return Status::Damaged;
        if (in_tile) put(row, col, item);
        if (row >= oy && col == last_col) row_marks_[static_cast<std::size_t>(row - oy)] = {pending, next_offset()};
        if (++col == width_) {
            col = 0;
            ++row;
        }
    }
    marks_row_ = oy;
    marks_col_ = last_col + 1 < width_ ? last_col + 1 : -1;
    return Status::Ok;
}

}  // namespace kv
