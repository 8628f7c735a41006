// Fuzz target: loading an item list file, looking names up, and adding a
// name to it. Runs in a directory of its own, since the list and its
// temporary live in the current directory.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"

// Stops the run when a property of the code under test does not hold.
#define KV_FUZZ_CHECK(cond)                                                          \
    do {                                                                             \
        if (!(cond)) {                                                               \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            __builtin_trap();                                                        \
        }                                                                            \
    } while (0)

namespace {

class QuietReporter : public kv::Reporter {
public:
    void warning(std::string_view) override {}
    [[noreturn]] void fatal_error(std::string_view) override { throw kv::ProgramExit(1); }
};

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
    char old_dir[4096];
    if (!::getcwd(old_dir, sizeof old_dir)) return 0;
    std::string dir = "/tmp/kv_fuzz_items_" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    if (::chdir(dir.c_str()) != 0) return 0;

    std::FILE* f = std::fopen("list.txt", "wb");
    if (f) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        QuietReporter rep;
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
            std::int16_t added = static_cast<std::int16_t>(data[0] * 7 - 300);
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
    if (::chdir(old_dir) != 0) return 0;
    ::rmdir(dir.c_str());
    return 0;
}
