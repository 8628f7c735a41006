// Fuzz target: the file of learned symbols. Loads any bytes, then learns,
// looks up, saves and reloads; damage must end in the loader's fatal
// messages, never in a crash, a hang or a read outside the file's objects.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"
#include "importer/dst_file.h"

namespace {

struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ThrowingReporter final : public kv::Reporter {
public:
    void warning(std::string_view) override {}
    [[noreturn]] void fatal_error(std::string_view msg) override { throw Fatal(std::string(msg)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ThrowingReporter rep;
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
    } catch (const Fatal&) {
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
            if (a.has_value() != b.has_value()) __builtin_trap();
            if (a && (a->value != b->value || a->kind != b->kind)) __builtin_trap();
        }
    } catch (const Fatal&) {
        // A loaded tree may be damaged beyond its names; the copy is no
        // less damaged.
    }
    return 0;
}
