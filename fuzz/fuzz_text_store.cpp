// Fuzz target: loading a ".stg" file, then reading every entry, changing
// the store and checking that what it writes loads back the same.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "fuzz/fuzz_support.h"

namespace {

// The contents of every entry, as the store hands them out: a block's
// bytes, a text up to its NUL. Which slots are blocks is read from the
// store's own image.
std::vector<std::string> contents(kv::TextStore& store) {
    std::vector<std::uint8_t> image = store.serialize();
    std::size_t table = kv::TextStore::kHeaderSize + static_cast<std::size_t>(store.byte_capacity());
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < store.entry_count(); ++i) {
        std::size_t at = table + 4 * static_cast<std::size_t>(i);
        bool block = at + 3 < image.size() && (image[at + 3] & 0xC0) == 0x40;
        if (block) {
            kv::TextHandle h = i | kv::kBlockBit;
            out.emplace_back(store.get_text(h), store.block_length(h));
        } else {
            out.emplace_back(store.get_text(i));
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kv::fuzz::scratch_file("stg", ".stg");
    if (!kv::fuzz::write_file(path, data, size)) return 0;

    kv::fuzz::QuietReporter rep;
    kv::StringTable strings;
    kv::TextStore store(strings, rep);
    try {
        store.load_text_store(path);
        std::vector<std::string> before = contents(store);

        // Free every other entry (compaction may run), add some, and the
        // entries kept must read as before.
        for (std::int32_t i = 0; i < store.entry_count(); i += 2) store.free_text(i);
        kv::TextHandle t = store.store_text("added text");
        kv::TextHandle b = store.store_block(data, static_cast<std::uint16_t>(size & 0xFFFF));
        std::vector<std::string> now = contents(store);
        for (std::size_t i = 1; i < before.size(); i += 2) {
            // Free odd slots may have been taken by the two new entries.
            auto slot = static_cast<kv::TextHandle>(i);
            if (slot == (t & ~kv::kBlockBit) || slot == (b & ~kv::kBlockBit)) continue;
            KV_FUZZ_CHECK(now[i] == before[i]);
        }
        KV_FUZZ_CHECK(std::strcmp(store.get_text(t), "added text") == 0);
        KV_FUZZ_CHECK(store.block_length(b) == (size & 0xFFFF));

        std::vector<std::uint8_t> image = store.serialize();
        if (!kv::fuzz::write_file(path, image.data(), image.size())) throw kv::ProgramExit(0);
        kv::TextStore again(strings, rep);
        again.load_text_store(path);  // a written store always loads
        KV_FUZZ_CHECK(again.serialize() == image);
    } catch (const kv::ProgramExit&) {
    }
    std::remove(path.c_str());
    return 0;
}
