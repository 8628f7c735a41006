// Fuzz target: the colour file. Any bytes as "KRVCOLOR.V4" in the data
// directory must set the palette from at most 16 lines of at most 29
// bytes each, every component within 0-63, and leave the entries past the
// last line as the mode set them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/strings.h"
#include "fuzz/fuzz_support.h"
#include "platform/framebuffer.h"
#include "platform/headless_host.h"
#include "ui/display.h"
#include "ui/input.h"

namespace {

// How many lines the loader can read from the bytes: each read takes up
// to a line end or 29 bytes, whichever comes first.
int lines_in(std::string_view bytes) {
    int lines = 0;
    std::size_t at = 0;
    while (at < bytes.size() && lines < 16) {
        std::size_t n = 0;
        while (at + n < bytes.size() && n < 29) {
            if (bytes[at + n++] == '\n') break;
        }
        at += n;
        ++lines;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kv::fuzz::ScratchDir dir("colour", {});
    const kv::fuzz::CurrentDir cwd(dir.path());
    if (!kv::fuzz::write_file("KRVCOLOR.V4", data, size)) return 0;

    kv::fuzz::QuietReporter rep;
    kv::StringTable strings;  // not loaded: every message is ""
    kv::HeadlessHost host;
    kv::Mouse mouse{host};
    kv::Display display{host, mouse, strings, rep};
    display.fb().reset_palette();
    const auto standard = display.fb().palette();
    display.load_colour_file();

    const auto& pal = display.fb().palette();
    const int lines = lines_in(std::string_view(reinterpret_cast<const char*>(data), size));
    for (int i = 0; i < 16; ++i) {
        const kv::Rgb6 c = pal[static_cast<std::size_t>(i)];
        KV_FUZZ_CHECK(c.r <= 63 && c.g <= 63 && c.b <= 63);
        if (i >= lines) {
            const kv::Rgb6 s = standard[static_cast<std::size_t>(i)];
            KV_FUZZ_CHECK(c.r == s.r && c.g == s.g && c.b == s.b);
        }
    }
    return 0;
}
