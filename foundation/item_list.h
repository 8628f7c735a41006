#pragma once
// Names of item numbers (races, statuses, goods, ...), read from the item
// list file that a database names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_stamp.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/sys.h"

namespace kv {

struct ItemRecord {
    char name[36] = {};  // up to 35 characters and a NUL
    std::int16_t number = 0;
};

// The items of one load of an item list file that ended cleanly (nothing
// reported), kept with the file's stamp taken before it was read, so that
// a later load of the same unchanged file can take them instead of
// reading it.
struct ItemListCache {
    std::optional<FileStamp> stamp;
    std::vector<ItemRecord> items;
    void clear() {
        stamp.reset();
        items.clear();
    }
};

class ItemList {
public:
    static constexpr int kLineLimit = 99;

    // The list file is read and written through sys.
    ItemList(const StringTable& strings, Reporter& rep, Sys& sys = posix_sys())
        : strings_(strings), rep_(rep), sys_(&sys) {}

    // Reads prefix + file_name; damaged files are fatal errors.
    // With a cache, a file whose stamp is that of the load kept there is
    // not read: its items are taken from the cache.
    void load_item_list(const std::string& file_name);
    void free_item_list();
    // "" for an unknown number.
    const char* item_name(std::int16_t number) const;
    // Writes the new item into the file in number order and reloads.
    void add_item_name(std::int16_t number, std::string_view name);

    int count() const { return static_cast<int>(items_.size()); }
    const ItemRecord& at(int i) const { return items_[static_cast<std::size_t>(i)]; }
    // Index of the item with exactly this number, or -1.
    int find_index(std::int16_t number) const;
    const std::string& file_name() const { return file_name_; }

    // Loads keep their items in `cache` (nothing: every load reads the
    // file); the cache outlives the list.
    void set_cache(ItemListCache* cache) { cache_ = cache; }

private:
    void read_item_list();


    const StringTable& strings_;
    Reporter& rep_;
    Sys* sys_;
    std::vector<ItemRecord> items_;
    std::string file_name_;
    ItemListCache* cache_ = nullptr;
};

}  // namespace kv
