// Fuzz target: the whole importer driven by arbitrary input: a key script
// and the report to import. The input is a 16-bit little-endian length L,
// L bytes of script and then the report file. The script bytes are turned
// into keys, typed text and mouse clicks on the menu screen of the real
// tarnip, on the headless host, in a copy of the runtime data directory
// (kept in memory) with the demo world as master database of both import
// profiles and the report as their import file; Go! is among the places
// clicked. Whatever the input, the program must end or run out of input
// without a crash, an overflow or a hang.
//
// The seeds in corpus/tarnip_input hold the sample turn report and a tagged
// report with scripts that import them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "importer/tarnip.h"
#include "platform/headless_host.h"

namespace {

namespace fs = std::filesystem;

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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kv::fuzz::keep_freed_memory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The runtime data directory is read once; each input starts on it as
    // it was and leaves it so for the next.
    static kv::fuzz::DataDirCopy data_dir("tarnip_input", KV_RUNTIME_DATA_DIR);
    static const bool balanced = (kv::fuzz::balance_world_trees(data_dir, "demo"), true);
    (void)balanced;
    std::size_t script_size = size >= 2 ? static_cast<std::size_t>(data[0] | data[1] << 8) : 0;
    const std::uint8_t* script_bytes = size >= 2 ? data + 2 : data;
    script_size = std::min(script_size, size >= 2 ? size - 2 : 0);
    const std::uint8_t* report = script_bytes + script_size;
    const std::size_t report_size = size - static_cast<std::size_t>(report - data);
    if (!kv::fuzz::write_file(data_dir.path() + "/turn.txt", report, report_size)) return 0;
    kv::fuzz::CurrentDir here(data_dir.path());
    // The string table and the compiled templates are loaded once.
    static kv::TarnipStartupCache startup;
    kv::HeadlessHost host;
    script(host, kv::fuzz::InputBytes(script_bytes, script_size));
    kv::Tarnip program(host, &startup);
    (void)program.run();
    data_dir.restore();
    return 0;
}
