// Fuzz target: loading an item list file, looking names up, and adding a
// name to it. Runs in a directory of its own, since the list and its
// temporary live in the current directory.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "fuzz/fuzz_support.h"

namespace {

void check_order(const kv::ItemList& items) {
    for (int i = 0; i < items.count(); ++i) {
        const kv::ItemRecord& r = items.at(i);
        KV_FUZZ_CHECK(std::strlen(r.name) <= 35);
        KV_FUZZ_CHECK(i == 0 || items.at(i - 1).number < r.number);
        KV_FUZZ_CHECK(items.find_index(r.number) == i);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kv::fuzz::ScratchDir dir("items", {});
    const kv::fuzz::CurrentDir cwd(dir.path());
    if (kv::fuzz::write_file("list.txt", data, size)) {
        kv::fuzz::QuietReporter rep;
        kv::StringTable strings;  // not loaded: every message is ""
        kv::ItemList items(strings, rep);
        bool loaded = false;
        try {
            items.load_item_list("list.txt");
            loaded = true;
        } catch (const kv::ProgramExit&) {
        }
        if (loaded) {
            check_order(items);
            for (std::size_t i = 0; i + 1 < size && i < 64; i += 2) {
                auto n = static_cast<std::int16_t>(data[i] | data[i + 1] << 8);
                (void)std::strlen(items.item_name(n));
            }
            // Adding to a list that loads gives a list that loads, with a
            // new number in it.
            std::int16_t added = static_cast<std::int16_t>((size ? data[0] : 0) * 7 - 300);
            int before = items.count();
            bool known = items.find_index(added) >= 0;
            bool reloaded = true;
            try {
                items.add_item_name(added, "Fuzzed\r\nname");
            } catch (const kv::ProgramExit&) {
                reloaded = false;
            }
            KV_FUZZ_CHECK(reloaded);
            check_order(items);
            if (added != 0 && !known) {
                KV_FUZZ_CHECK(items.find_index(added) >= 0);
                KV_FUZZ_CHECK(items.count() == before + 1);
            }
        }
    }
    std::remove("list.txt");
    std::remove("items.tmp");
    return 0;
}
