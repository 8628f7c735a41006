#include "foundation/text_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/atomic_file.h"
#include "foundation/string_ids.h"

namespace kv {
namespace {

constexpr std::int32_t kFree = -1;
constexpr std::int64_t kMaxCapacity = std::numeric_limits<std::int32_t>::max() / 2;

std::int32_t get32(const std::uint8_t* p) {
    std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                      static_cast<std::uint32_t>(p[2]) << 16 |
                      static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}

std::uint16_t get16(const void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

void put32(std::uint8_t* p, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t check_sum(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                        std::int32_t e) {
    std::uint32_t sum = 0;
    for (std::int32_t v : {a, b, c, d, e}) sum += static_cast<std::uint32_t>(v) & 0xFFFFu;
    return static_cast<std::uint16_t>(sum);
}

struct FileCloser {
    std::FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

}  // namespace

void TextStore::release_text_store() {
    area_.clear();
    area_.shrink_to_fit();
    entries_.clear();
    entries_.shrink_to_fit();
    free_count_ = entry_capacity_ = byte_capacity_ = entry_count_ = bytes_used_ = 0;
    lowest_free_ = 0;
    closed_ = true;
}

void TextStore::clear_keeping_capacity() {
    area_.clear();
    entries_.clear();
    free_count_ = entry_capacity_ = byte_capacity_ = entry_count_ = bytes_used_ = 0;
    lowest_free_ = 0;
    closed_ = true;
}

void TextStore::damaged() {
    release_text_store();
    rep_.fatal_error(strings_.get_string(sid::kTextStoreDamaged));
    throw ProgramExit(1);  // not reached: fatal_error does not return
}

bool TextStore::allocate(std::int32_t bytes, std::int32_t entries) {
    try {
        // One byte more than the area holds stays NUL, so no text can run
        // past the area.
        area_.assign(static_cast<std::size_t>(bytes) + 1, '\0');
        entries_.assign(static_cast<std::size_t>(entries), kFree);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void TextStore::start_empty() {
    closed_ = false;
    if (!allocate(kGrowBytes, kGrowEntries)) {
        release_text_store();
        rep_.fatal_error(strings_.get_string(sid::kTextStoreOutOfMemory));
    }
    entry_capacity_ = kGrowEntries;
    byte_capacity_ = kGrowBytes;
}

void TextStore::new_text_store() {
    release_text_store();
    start_empty();
}

void TextStore::load_text_store(const std::string& path) {
    switch (try_load_text_store(path)) {
        case LoadStatus::Ok: return;
        case LoadStatus::Missing: start_empty(); return;
        case LoadStatus::NoMemory: rep_.fatal_error(strings_.get_string(sid::kTextStoreOutOfMemory));
        case LoadStatus::Damaged: break;
    }
    damaged();
}

TextStore::LoadStatus TextStore::try_load_text_store(const std::string& path) {
    // The buffers keep their capacity: a store that loads one database
    // after another reuses memory already in place.
    clear_keeping_capacity();
    auto fail = [this](LoadStatus s) {
        release_text_store();
        return s;
    };

    // No file is no store yet; a directory, FIFO or device is a damaged
    // one (and must not block). The size is the one the open's fstat found.
    struct stat st {};
    int err = 0;
    const int fd = open_regular_descriptor(path, &st, &err, *sys_);
    if (fd < 0) return err == ENOENT ? LoadStatus::Missing : LoadStatus::Damaged;
    std::FILE* f = sys_->fdopen(fd, "rb");
    if (!f) {
        sys_->close(fd);
        return LoadStatus::Damaged;
    }
    FileCloser closer{f};
    const long long file_size = static_cast<long long>(st.st_size);

    std::uint8_t h[kHeaderSize];
    if (std::fread(h, 1, sizeof h, f) != sizeof h) return LoadStatus::Damaged;
    std::int32_t free_count = get32(h + 0);
    std::int32_t entry_capacity = get32(h + 4);
    std::int32_t byte_capacity = get32(h + 8);
    std::int32_t entry_count = get32(h + 12);
    std::int32_t bytes_used = get32(h + 16);
    if (get16(h + 22) !=
        check_sum(free_count, entry_capacity, byte_capacity, entry_count, bytes_used))
        return LoadStatus::Damaged;
    // Sizes are checked against the file before anything is allocated, so
    // a damaged header cannot ask for absurd amounts of memory.
    if (free_count < 0 || entry_capacity < 0 || byte_capacity < 0 || entry_count < 0 ||
        bytes_used < 0 || entry_count > entry_capacity || bytes_used > byte_capacity ||
        entry_capacity > kMaxCapacity || byte_capacity > kMaxCapacity)
        return LoadStatus::Damaged;
    long long needed = static_cast<long long>(kHeaderSize) + byte_capacity +
                       4LL * static_cast<long long>(entry_capacity);
    if (needed > file_size) return LoadStatus::Damaged;

    closed_ = false;
    if (!allocate(byte_capacity, entry_capacity)) return fail(LoadStatus::NoMemory);
    auto bytes = static_cast<std::size_t>(byte_capacity);
    if (std::fread(area_.data(), 1, bytes, f) != bytes) return fail(LoadStatus::Damaged);
    // The entry table is read straight into place and turned from
    // little-endian where the host differs.
    const std::size_t table = 4 * static_cast<std::size_t>(entry_capacity);
    if (table > 0 && std::fread(entries_.data(), 1, table, f) != table) return fail(LoadStatus::Damaged);
    if constexpr (std::endian::native != std::endian::little) {
        for (std::int32_t& e : entries_) e = get32(reinterpret_cast<const std::uint8_t*>(&e));
    }

    free_count_ = free_count;
    entry_capacity_ = entry_capacity;
    byte_capacity_ = byte_capacity;
    entry_count_ = entry_count;
    bytes_used_ = bytes_used;
    lowest_free_ = 0;
    if (!entries_valid()) return fail(LoadStatus::Damaged);
    return LoadStatus::Ok;
}

void TextStore::take_over(TextStore& other) {
    release_text_store();
    std::swap(free_count_, other.free_count_);
    std::swap(entry_capacity_, other.entry_capacity_);
    std::swap(byte_capacity_, other.byte_capacity_);
    std::swap(entry_count_, other.entry_count_);
    std::swap(bytes_used_, other.bytes_used_);
    std::swap(closed_, other.closed_);
    area_.swap(other.area_);
    entries_.swap(other.entries_);
    std::swap(lowest_free_, other.lowest_free_);
}

// Every live entry must lie inside the used part of the area, a text with
// its NUL and a block with its length and bytes, and no two entries may
// share bytes (compaction copies each one, so overlapping entries could
// need more room than the area has).
bool TextStore::entries_valid() const {
    // One pass while the offsets rise (a store compacted or filled in slot
    // order): each entry must start at or after the end of the one before.
    std::int32_t end = 0;
    bool in_order = true;
    for (std::int32_t i = 0; i < entry_count_ && in_order; ++i) {
        const std::int32_t e = entries_[static_cast<std::size_t>(i)];
        if (e == kFree) continue;
        if (e < 0) return false;
        std::int32_t len = 0;
        if (!extent(e, len)) return false;
        const std::int32_t off = e & ~kBlockBit;
        if (off < end) in_order = false;
        end = off + len;
    }
    if (in_order) return true;
    // Slots that were reused: sort the extents and look for overlaps.
    std::vector<std::pair<std::int32_t, std::int32_t>> extents;  // [begin, end)
    extents.reserve(static_cast<std::size_t>(entry_count_));
    for (std::int32_t i = 0; i < entry_count_; ++i) {
        const std::int32_t e = entries_[static_cast<std::size_t>(i)];
        if (e == kFree) continue;
        if (e < 0) return false;
        std::int32_t len = 0;
        if (!extent(e, len)) return false;
        const std::int32_t off = e & ~kBlockBit;
        extents.emplace_back(off, off + len);
    }
    std::sort(extents.begin(), extents.end());
    for (std::size_t i = 1; i < extents.size(); ++i)
        if (extents[i].first < extents[i - 1].second) return false;
    return true;
}

// The number of bytes an entry takes in the used part of the area; false
// when it does not fit there.
bool TextStore::extent(std::int32_t entry, std::int32_t& len) const {
    std::int32_t off = entry & ~kBlockBit;
    if (off >= bytes_used_) return false;
    const char* p = area_.data() + off;
    std::size_t room = static_cast<std::size_t>(bytes_used_ - off);
    if (entry & kBlockBit) {
        if (room < 2) return false;
        std::size_t n = 2 + std::size_t{get16(p)};
        if (n > room) return false;
        len = static_cast<std::int32_t>(n);
    } else {
        const void* nul = std::memchr(p, '\0', room);
        if (!nul) return false;
        len = static_cast<std::int32_t>(static_cast<const char*>(nul) - p + 1);
    }
    return true;
}

std::vector<std::uint8_t> TextStore::serialize() const {
    std::vector<std::uint8_t> out;
    serialize_into(out);
    return out;
}

void TextStore::serialize_into(std::vector<std::uint8_t>& out) const {
    auto bytes = static_cast<std::size_t>(byte_capacity_);
    out.resize(kHeaderSize + bytes + 4 * entries_.size());
    std::uint8_t* h = out.data();
    put32(h + 0, free_count_);
    put32(h + 4, entry_capacity_);
    put32(h + 8, byte_capacity_);
    put32(h + 12, entry_count_);
    put32(h + 16, bytes_used_);
    put16(h + 20, 0);
    put16(h + 22,
          check_sum(free_count_, entry_capacity_, byte_capacity_, entry_count_, bytes_used_));
    if (bytes) std::memcpy(out.data() + kHeaderSize, area_.data(), bytes);
    std::uint8_t* t = out.data() + kHeaderSize + bytes;
    if constexpr (std::endian::native == std::endian::little) {
        if (!entries_.empty()) std::memcpy(t, entries_.data(), 4 * entries_.size());
    } else {
        for (std::size_t i = 0; i < entries_.size(); ++i) put32(t + 4 * i, entries_[i]);
    }
}

bool TextStore::save_text_store(const std::string& path) {
    if (closed_) return true;
    std::vector<std::uint8_t> image = serialize();
    if (!write_file_atomic(path, image.data(), image.size(), *sys_)) {
        rep_.warning(strings_.get_string(sid::kTextStoreCannotWrite));
        return false;
    }
    return true;
}

TextHandle TextStore::store_text(std::string_view text) {
    // The store keeps C strings: a NUL inside the text ends it.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    return store_raw(text.data(), text.size(), false);
}

TextHandle TextStore::store_block(const void* data, std::uint16_t length) {
    return store_raw(data, length, true);
}

TextHandle TextStore::store_raw(const void* data, std::size_t len, bool block) {
    if (closed_) return kNoText;
    // What the growth test counts: a text without its NUL, a block with its
    // length word. The test "reaches" keeps one byte spare, so the NUL of a
    // text always fits.
    std::size_t needed = block ? len + 2 : len;
    std::size_t stored = block ? len + 2 : len + 1;
    if (needed > static_cast<std::size_t>(kMaxCapacity))
        rep_.fatal_error(strings_.get_string(sid::kStorageGrowOutOfMemory));

    auto used = static_cast<long long>(bytes_used_);
    auto need = static_cast<long long>(needed);
    std::int32_t extra_bytes = 0;
    std::int32_t extra_entries = entry_count_ == entry_capacity_ ? kGrowEntries : 0;
    if (used + need >= byte_capacity_) {
        // Normally one step of 2000 bytes. A text longer than that gets as
        // many steps as it needs after compaction has packed the live data.
        long long live = live_bytes();
        long long steps = 1;
        while (live + need >= byte_capacity_ + steps * kGrowBytes) ++steps;
        if (byte_capacity_ + steps * kGrowBytes > kMaxCapacity)
            rep_.fatal_error(strings_.get_string(sid::kStorageGrowOutOfMemory));
        extra_bytes = static_cast<std::int32_t>(steps * kGrowBytes);
    }
    if (extra_bytes || extra_entries) compact_text_store(extra_bytes, extra_entries);

    std::int32_t slot = lowest_free_;
    while (slot < entry_count_ && entries_[static_cast<std::size_t>(slot)] != kFree) ++slot;
    if (slot == entry_count_) ++entry_count_;
    lowest_free_ = slot + 1;

    char* dest = area_.data() + bytes_used_;
    if (block) {
        auto n = static_cast<std::uint16_t>(len);
        dest[0] = static_cast<char>(n & 0xFF);
        dest[1] = static_cast<char>(n >> 8);
        if (len) std::memcpy(dest + 2, data, len);
    } else {
        if (len) std::memcpy(dest, data, len);
        dest[len] = '\0';
    }
    entries_[static_cast<std::size_t>(slot)] = bytes_used_ | (block ? kBlockBit : 0);
    bytes_used_ += static_cast<std::int32_t>(stored);
    return slot | (block ? kBlockBit : 0);
}

long long TextStore::live_bytes() const {
    long long total = 0;
    for (std::int32_t i = 0; i < entry_count_; ++i) {
        std::int32_t e = entries_[static_cast<std::size_t>(i)];
        std::int32_t len = 0;
        if (e != kFree && extent(e, len)) total += len;
    }
    return total;
}

void TextStore::compact_text_store(std::int32_t extra_bytes, std::int32_t extra_entries) {
    std::int32_t new_bytes = byte_capacity_ + extra_bytes;
    std::int32_t new_entries = entry_capacity_ + extra_entries;
    std::vector<char> area;
    std::vector<std::int32_t> table;
    try {
        area.assign(static_cast<std::size_t>(new_bytes) + 1, '\0');
        table.assign(static_cast<std::size_t>(new_entries), kFree);
    } catch (const std::bad_alloc&) {
        release_text_store();
        rep_.fatal_error(strings_.get_string(sid::kStorageGrowOutOfMemory));
    }

    std::int32_t at = 0;
    for (std::int32_t i = 0; i < entry_count_; ++i) {
        std::int32_t e = entries_[static_cast<std::size_t>(i)];
        std::int32_t len = 0;
        // Entries were checked when loaded and are only made here, so every
        // live one has an extent; one that had none would be dropped.
        if (e == kFree || !extent(e, len) || at + len > new_bytes) continue;
        std::memcpy(area.data() + at, area_.data() + (e & ~kBlockBit),
                    static_cast<std::size_t>(len));
        table[static_cast<std::size_t>(i)] = at | (e & kBlockBit);
        at += len;
    }
    area_ = std::move(area);
    entries_ = std::move(table);
    byte_capacity_ = new_bytes;
    entry_capacity_ = new_entries;
    free_count_ = 0;
    bytes_used_ = at;
}

const char* TextStore::get_text(TextHandle h) {
    if (closed_ || h == kNoText) return "";
    std::int32_t index = h & ~kBlockBit;
    if (h < 0 || index >= entry_count_) {
        rep_.warning(strings_.get_string(sid::kGetTextBadHandle));
        return "";
    }
    std::int32_t e = entries_[static_cast<std::size_t>(index)];
    std::int32_t off = e & ~kBlockBit;
    if (e < 0 || off >= byte_capacity_) {
        rep_.warning(strings_.get_string(sid::kGetTextBadOffset));
        return "";
    }
    if (e & kBlockBit) {
        // The length word and the bytes lie inside the area (checked at
        // load); the extra NUL after the area keeps even a bad one bounded.
        if (off + 2 > byte_capacity_) {
            rep_.warning(strings_.get_string(sid::kGetTextBadOffset));
            return "";
        }
        return area_.data() + off + 2;
    }
    return area_.data() + off;
}

std::uint16_t TextStore::block_length(TextHandle h) {
    if (closed_ || h < 0 || !(h & kBlockBit)) return 0;
    std::int32_t index = h & ~kBlockBit;
    if (index >= entry_count_) return 0;
    std::int32_t e = entries_[static_cast<std::size_t>(index)];
    std::int32_t len = 0;
    if (e < 0 || !(e & kBlockBit) || !extent(e, len)) return 0;
    return static_cast<std::uint16_t>(len - 2);
}

void TextStore::free_text(TextHandle h) {
    if (closed_ || h == kNoText) return;
    std::int32_t index = h & ~kBlockBit;
    if (h < 0 || index >= entry_count_) {
        rep_.warning(strings_.get_string(sid::kFreeTextBadHandle));
        return;
    }
    auto& slot = entries_[static_cast<std::size_t>(index)];
    if (slot == kFree) {
        rep_.warning(strings_.get_string(sid::kFreeTextAlreadyFree));
        return;
    }
    slot = kFree;
    lowest_free_ = std::min(lowest_free_, index);
    ++free_count_;
    if (static_cast<long long>(free_count_) * 10 > entry_capacity_) compact_text_store(0, 0);
}

}  // namespace kv
