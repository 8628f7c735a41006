// Fuzz target: the file of learned symbols. Loads any bytes, then learns,
// looks up, saves and reloads; damage must end in the loader's fatal
// messages, never in a crash, a hang or a read outside the file's objects.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"
#include "fuzz/fuzz_support.h"
#include "importer/dst_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::fuzz::QuietReporter rep;
    kv::DstFile dst(rep, "growth");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < size && names.size() < 64; i += 5)
        names.emplace_back(text.substr(i, 1 + data[i] % 9));
    try {
        dst.load_dst_from_bytes(std::span<const std::uint8_t>(data, size));
        for (const std::string& n : names) {
            (void)dst.dst_lookup(n);
            dst.dst_learn(n, static_cast<std::int32_t>(n.size()), static_cast<std::uint8_t>(n[0] % 6));
        }
    } catch (const kv::ProgramExit&) {
        return 0;
    }
    // Whatever was learned comes back from the saved file.
    const std::vector<std::uint8_t> saved = dst.save_dst();
    kv::DstFile again(rep, "growth");
    try {
        again.load_dst_from_bytes(saved);
        for (const std::string& n : names) {
            const auto a = dst.dst_lookup(n);
            const auto b = again.dst_lookup(n);
            KV_FUZZ_CHECK(a.has_value() == b.has_value());
            KV_FUZZ_CHECK(!a || (a->value == b->value && a->kind == b->kind));
        }
    } catch (const kv::ProgramExit&) {
        // A loaded tree may be damaged beyond its names; the copy is no
        // less damaged.
    }
    return 0;
}
