#pragma once
// The heap of every name, comment and block of the database, addressed by
// handles, and its ".stg" file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/sys.h"

namespace kv {

using TextHandle = std::int32_t;
inline constexpr TextHandle kNoText = -1;
inline constexpr std::int32_t kBlockBit = 0x40000000;

class TextStore {
public:
    static constexpr std::int32_t kGrowBytes = 2000;
    static constexpr std::int32_t kGrowEntries = 100;
    static constexpr std::size_t kHeaderSize = 24;

    // The store's file is read and written through sys.
    TextStore(const StringTable& strings, Reporter& rep, Sys& sys = posix_sys())
        : strings_(strings), rep_(rep), sys_(&sys) {}

    enum class LoadStatus { Ok, Missing, Damaged, NoMemory };

    // Releases the present store and loads the file, or starts an empty
    // store when the file does not exist. Damage is a fatal error.
    void load_text_store(const std::string& path);
    // The same without the fatal errors: loads the file and returns Ok;
    // otherwise the store is left closed and the result says why (a
    // directory, FIFO or device counts as damaged and is never opened for
    // reading in a way that could block).
    LoadStatus try_load_text_store(const std::string& path);
    // Releases the present store and starts an empty one, from no file.
    void new_text_store();
    // Releases the present store and takes over the other's contents; the
    // other is left closed.
    void take_over(TextStore& other);
    // The whole ".stg" image of the store (header, text area, entry table).
    std::vector<std::uint8_t> serialize() const;
    // The same into a buffer the caller keeps (its capacity is reused).
    void serialize_into(std::vector<std::uint8_t>& out) const;
    // Writes the store through a temporary file renamed over the old one.
    // Returns false (after a warning) when it cannot be written, leaving the
    // store as it was in memory so that the save can be tried again; does
    // nothing and returns true while closed.
    bool save_text_store(const std::string& path);
    void release_text_store();
    bool closed() const { return closed_; }

    // Store a copy and return its handle (kNoText while closed). A text
    // ends at its first NUL. The text area grows in steps of kGrowBytes;
    // a text or block longer than one step gets as many steps as it needs.
    TextHandle store_text(std::string_view text);
    TextHandle store_block(const void* data, std::uint16_t length);
    // "" for kNoText, bad handles (after a warning) and a closed store.
    const char* get_text(TextHandle h);
    // Length of a block entry's data, 0 for anything else.
    std::uint16_t block_length(TextHandle h);
    void free_text(TextHandle h);

    std::int32_t entry_count() const { return entry_count_; }
    std::int32_t entry_capacity() const { return entry_capacity_; }
    std::int32_t byte_capacity() const { return byte_capacity_; }
    std::int32_t bytes_used() const { return bytes_used_; }
    std::int32_t free_count() const { return free_count_; }

private:
    void compact_text_store(std::int32_t extra_bytes, std::int32_t extra_entries);
    void start_empty();
    void clear_keeping_capacity();
    TextHandle store_raw(const void* data, std::size_t len, bool block);
    [[noreturn]] void damaged();
    bool allocate(std::int32_t bytes, std::int32_t entries);
    bool entries_valid() const;
    bool extent(std::int32_t entry, std::int32_t& len) const;
    long long live_bytes() const;

    const StringTable& strings_;
    Reporter& rep_;
    Sys* sys_;
    std::int32_t free_count_ = 0;
    std::int32_t entry_capacity_ = 0;
    std::int32_t byte_capacity_ = 0;
    std::int32_t entry_count_ = 0;
    std::int32_t bytes_used_ = 0;
    bool closed_ = true;
    // The text area, with one NUL more than byte_capacity_ that is never
    // part of any entry.
    std::vector<char> area_;
    std::vector<std::int32_t> entries_;
    // Every slot below this one is in use (where the search for a free
    // slot starts).
    std::int32_t lowest_free_ = 0;
};

}  // namespace kv
