// Fuzz target: the string file loader, and the checked formatter over every
// text it loads (the string file is where format texts come from).

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/format.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kv::fuzz::scratch_file("strings", ".txt");
    if (!kv::fuzz::write_file(path, data, size)) return 0;

    kv::fuzz::QuietReporter rep;
    kv::StringTable table;
    if (table.lis_init(path, rep) == 0) {
        std::size_t total = 0;
        for (int n = 0; n <= kv::StringTable::kEntries + 1; ++n) {
            std::string_view s = table.get_string(n);
            total += s.size();
            std::string out = kv::format_checked(s, {n, "name", 2.5, -1}, 300);
            KV_FUZZ_CHECK(out.size() <= 300);
        }
        KV_FUZZ_CHECK(total <= static_cast<std::size_t>(kv::StringTable::kBlockSize) *
                                kv::StringTable::kMaxBlocks);
        KV_FUZZ_CHECK(table.lis_init(path, rep) == 1);  // already loaded
        table.free_strings();
    }
    std::remove(path.c_str());
    return 0;
}
