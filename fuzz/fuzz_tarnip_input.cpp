// Fuzz target: the whole importer driven by arbitrary input. The bytes are
// turned into keys, typed text and mouse clicks on the menu screen of the
// real tarnip, on the headless host, in a scratch copy of the runtime data
// directory with the demo world as master database and the sample turn
// report to import; Go! is among the places clicked. Whatever the input,
// the program must end or run out of input without a crash, an overflow or
// a hang.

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
    host.push_text("Mdemo\rIturn.txt\r");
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The runtime data directory and the sample report are read once; each
    // input starts on them as they were and leaves them so for the next.
    static kv::fuzz::DataDirCopy data_dir("tarnip_input", KV_RUNTIME_DATA_DIR, {{KV_SAMPLE_TURN, "turn.txt"}});
    kv::fuzz::CurrentDir here(data_dir.path());
    kv::HeadlessHost host;
    script(host, kv::fuzz::InputBytes(data, size));
    kv::Tarnip program(host);
    (void)program.run();
    data_dir.restore();
    return 0;
}
