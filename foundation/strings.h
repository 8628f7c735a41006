#pragma once
// The numbered string table, loaded from the string file at start-up.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/reporter.h"
#include "foundation/sys.h"

namespace kv {

class StringTable {
public:
    static constexpr int kEntries = 600;
    static constexpr int kBlockSize = 4096;
    static constexpr int kMaxBlocks = 10;
    static constexpr int kLineLimit = 158;

    // Loads the file; 0 on success, 1 on any failure (the message goes to
    // rep.warning()). Returns 1 at once while already loaded. A file with
    // more than kEntries entries fails with "lis_init - more than 600
    // strings." and nothing is stored past the last entry. The file is read
    // through sys.
    std::uint8_t lis_init(const std::string& path, Reporter& rep, Sys& sys = posix_sys());
    // Never null; "" for numbers out of range or while unloaded.
    const char* get_string(int n) const;
    // Takes the texts of `loaded`, a table that lis_init loaded from the
    // file this one would load, without reading the file again: the same
    // entries in the same blocks, which the two tables share (a loaded
    // text never changes). Returns what lis_init of that file returns: 0,
    // or 1 at once while this table is loaded already; 1 as well, with
    // nothing taken, when `loaded` is not loaded.
    std::uint8_t adopt(const StringTable& loaded);
    void free_strings();
    // Whether the first character of string `answer` is one of the keys of
    // string `keys` (letters in either case), as a question answered from
    // that key set needs it to be. False when either text is empty.
    bool answer_in_keys(int answer, int keys) const;
    bool loaded() const { return loaded_; }
    int blocks_in_use() const { return static_cast<int>(blocks_.size()); }

private:
    bool loaded_ = false;
    std::array<const char*, kEntries> entries_{};
    std::vector<std::shared_ptr<char[]>> blocks_;
};

}  // namespace kv
