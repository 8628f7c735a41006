// Fuzz target: the checked formatter with any format text. The first byte
// picks the arguments and the limit; the rest is the format.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/format.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view fmt(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t limit = (data[0] & 0x0F) == 0 ? kv::kFormatLimit : (data[0] & 0x0F) * 40u;
    std::string out;
    switch (data[0] >> 4) {
        case 0: out = kv::format_checked(fmt, {}, limit); break;
        case 1: out = kv::format_checked(fmt, {42}, limit); break;
        case 2: out = kv::format_checked(fmt, {"text"}, limit); break;
        case 3: out = kv::format_checked(fmt, {3.5}, limit); break;
        case 4: out = kv::format_checked(fmt, {-1, "a", 1e300}, limit); break;
        case 5: out = kv::format_checked(fmt, {-9223372036854775807LL - 1, -1e308, ""}, limit); break;
        case 6: out = kv::format_checked(fmt, {std::string(300, 'x'), 0, 0.0}, limit); break;
        default: out = kv::format_checked(fmt, {fmt, 65, fmt, 2.0, 7}, limit); break;
    }
    KV_FUZZ_CHECK(out.size() <= limit);
    return 0;
}
