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

void script(kv::HeadlessHost& host, const std::uint8_t* data, std::size_t size) {
    host.push_key_name("space");
    host.push_text("Mdemo\rIturn.txt\r");
    std::size_t i = 0;
    for (int steps = 0; i < size && steps < kMaxSteps; ++steps) {
        const std::uint8_t op = data[i++];
        const auto next = [&]() -> int { return i < size ? data[i++] : 0; };
        switch (op % 8) {
            case 5:  // a click somewhere on the screen
                host.push_click(next() * 640 / 256, next() * 200 / 256, (op & 0x80) != 0);
                break;
            case 6:  // Go!
                host.push_click(8 * 20 + 4, 8 * 20 + 4, false);
                break;
            case 7: {
                std::string text;
                const int n = next() % 8;
                for (int k = 0; k < n; ++k) text += static_cast<char>(0x20 + next() % 0x5F);
                host.push_text(text);
                break;
            }
            default:
                host.push_key_name(kKeys[next() % kKeyCount]);
                break;
        }
    }
    host.push_key_name("Esc");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kv::fuzz::ScratchDir scratch("tarnip_input", {});
    const fs::path run = scratch.path() / "run";
    std::error_code ec;
    fs::remove_all(run, ec);
    fs::copy(KV_RUNTIME_DATA_DIR, run, fs::copy_options::recursive, ec);
    if (ec) return 0;
    fs::copy_file(KV_SAMPLE_TURN, run / "turn.txt", ec);
    kv::fuzz::CurrentDir here(run);
    kv::HeadlessHost host;
    script(host, data, size);
    kv::Tarnip program(host);
    (void)program.run();
    return 0;
}
