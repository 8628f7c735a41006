#pragma once
// Names of item numbers (races, statuses, goods, ...), read from the item
// list file that a database names.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/sys.h"

namespace kv {

struct ItemRecord {
    char name[36] = {};  // up to 35 characters and a NUL
    std::int16_t number = 0;
};

class ItemList {
public:
    static constexpr int kLineLimit = 99;

    // The list file is read and written through sys.
    ItemList(const StringTable& strings, Reporter& rep, Sys& sys = posix_sys())
        : strings_(strings), rep_(rep), sys_(&sys) {}

    // Reads prefix + file_name; damaged files are fatal errors.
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

private:
    const StringTable& strings_;
    Reporter& rep_;
    Sys* sys_;
    std::vector<ItemRecord> items_;
    std::string file_name_;
};

}  // namespace kv
