// Fuzz target: the whole importer driven by arbitrary input: a key script
// and the report to import. The input is a 16-bit little-endian length L,
// L bytes of script and then the report file. The script bytes are turned
// into keys, typed text and mouse clicks on the menu screen of the real
// tarnip, on the headless host, on a copy of the runtime data directory
// held in memory (the program's files go through its file layer), with
// the demo world as master database of both import profiles and the
// report as their import file; Go! is among the places clicked. Whatever the input, the program must end or run out of input
// without a crash, an overflow or a hang.
//
// The seeds in corpus/tarnip_input hold the sample turn report and a tagged
// report with scripts that import them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "importer/tarnip.h"
#include "platform/headless_host.h"

namespace {

constexpr const char* kKeys[] = {"M", "I", "T", "B", "S", "C", "F", "G", "K", "P", "o", "q", "space",
                                 "Enter", "Esc", "Backspace", "Up", "Down", "Y", "N", "1", "0"};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr int kMaxSteps = 200;

void script(kv::HeadlessHost& host, kv::fuzz::InputBytes in) {
    host.push_key_name("space");
    // Both profiles (turn and tagged report) on the demo world and the
    // report of the input; "T" switches between them.
    host.push_text("Mdemo\rIturn.txt\rTMdemo\rIturn.txt\rT");
    for (int steps = 0; in.more() && steps < kMaxSteps; ++steps) {
        const int op = in.next();
        switch (op % 8) {
            case 5: {  // a click somewhere on the screen
                const int x = in.next() * 640 / 256, y = in.next() * 200 / 256;
                host.push_click(x, y, (op & 0x80) != 0);
                break;
            }
            case 6:  // Go!
                host.push_click(8 * 20 + 4, 8 * 20 + 4, false);
                break;
            case 7:
                host.push_text(in.text());
                break;
            default:
                host.push_key_name(kKeys[static_cast<std::size_t>(in.next()) % kKeyCount]);
                break;
        }
    }
    host.push_key_name("Esc");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kv::fuzz::keep_freed_memory();
    // Without the entropic schedule, whose bookkeeping costs a search of
    // the rare features for every coverage feature of every input: a run
    // of this target touches a few thousand, and the schedule took a third
    // of the time. In one-minute campaigns from the seeds the coverage
    // reached was as high or higher without it. -entropic=1 turns it on.
    kv::fuzz::default_flags(argc, argv, {"-entropic=0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The runtime data directory is read once; each input starts on a
    // fresh copy of it in memory.
    static kv::fuzz::MemoryDataDir data_dir("tarnip_input", KV_RUNTIME_DATA_DIR, "demo");
    std::size_t script_size = size >= 2 ? static_cast<std::size_t>(data[0] | data[1] << 8) : 0;
    const std::uint8_t* script_bytes = size >= 2 ? data + 2 : data;
    script_size = std::min(script_size, size >= 2 ? size - 2 : 0);
    const std::uint8_t* report = script_bytes + script_size;
    const std::size_t report_size = size - static_cast<std::size_t>(report - data);
    kv::MemorySys& files = data_dir.fresh();
    files.put_file("turn.txt", std::string_view(reinterpret_cast<const char*>(report), report_size));
    kv::fuzz::CurrentDir here(data_dir.scratch());
    // The string table and the compiled templates are loaded once.
    static kv::TarnipStartupCache startup;
    kv::HeadlessHost host;
    script(host, kv::fuzz::InputBytes(script_bytes, script_size));
    {
        kv::Tarnip program(host, &startup, files);
        (void)program.run();
    }
    KV_FUZZ_CHECK(data_dir.untouched());
    return 0;
}
