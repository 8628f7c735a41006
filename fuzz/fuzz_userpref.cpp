// Fuzz target: the importer's preference file. Any bytes either read as
// settings the menu can show or are refused (the program then takes the
// defaults); what is read survives a write and a second read unchanged.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "importer/userpref.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto prefs = kv::parse_userpref(std::span<const std::uint8_t>(data, size));
    if (!prefs) return 0;
    KV_FUZZ_CHECK(prefs->type <= 1);
    for (const kv::ImportProfile& p : prefs->profiles) {
        KV_FUZZ_CHECK(p.master_name.size() <= kv::kProfileNameMax);
        KV_FUZZ_CHECK(p.import_name.size() <= kv::kProfileNameMax);
        for (int c = 0; c < kv::kConflictCategories; ++c)
            KV_FUZZ_CHECK(p.options[static_cast<std::size_t>(c)] < kv::kConflictModes);
    }
    const std::vector<std::uint8_t> bytes = kv::userpref_bytes(*prefs);
    KV_FUZZ_CHECK(bytes.size() == kv::kUserprefSize);
    const auto again = kv::parse_userpref(bytes);
    KV_FUZZ_CHECK(again && *again == *prefs);
    return 0;
}
