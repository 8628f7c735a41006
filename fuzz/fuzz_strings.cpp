// Fuzz target: the string file loader, and the checked formatter over every
// text it loads (the string file is where format texts come from).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/format.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = "/tmp/kv_fuzz_strings_" + std::to_string(::getpid()) + ".txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    QuietReporter rep;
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
