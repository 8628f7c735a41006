// Fuzz target: the whole viewer driven by arbitrary input. The bytes are
// turned into keys, typed text, NumLock changes and mouse clicks, and the
// real karvel runs them on the headless host in a scratch copy of the
// runtime data directory, where the demo world can be opened, edited and
// saved. Whatever the input, the program must end or run out of input
// without a crash, an overflow or a hang.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/headless_host.h"
#include "viewer/karvel.h"

namespace {

namespace fs = std::filesystem;

// Keys worth pressing: the hot keys of the menus and forms, digits,
// answers, and every special key of both keypad columns.
constexpr const char* kKeys[] = {
    "F", "N", "O", "S", "Q", "G", "T", "P", "D", "B", "V", "A", "Y", "n", "1", "2", "3", "0",
    "9", "?", "#", "space", "Enter", "Esc", "Backspace", "Tab", "F1", "Up", "Down", "Left",
    "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "KP0", "KP1", "KP2", "KP3", "KP4",
    "KP5", "KP6", "KP7", "KP8", "KP9", "a", "x", ".", "C", "R", "M", "E", "I", "L", "H", "W"};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr int kMaxSteps = 300;

void script(kv::HeadlessHost& host, const std::uint8_t* data, std::size_t size) {
    // Start on the demo world so that most input lands on a live map.
    host.push_key_name("space");
    host.push_text("FOdemo\r");
    std::size_t i = 0;
    for (int steps = 0; i < size && steps < kMaxSteps; ++steps) {
        const std::uint8_t op = data[i++];
        const auto next = [&]() -> int { return i < size ? data[i++] : 0; };
        switch (op % 10) {
            case 6: {
                const int x = next() * 640 / 256, y = next() * 200 / 256;
                host.push_click(x, y, (op & 0x80) != 0);
                break;
            }
            case 7: {
                const int x = next() * 640 / 256, y = next() * 200 / 256;
                host.push_dclick(x, y);
                break;
            }
            case 8:
                if (op & 0x40) host.push_hold();
                else host.push_numlock((op & 0x80) != 0);
                break;
            case 9: {
                // A short run of typed text, as names and numbers are.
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
    // Leave through Quit without saving, when the program gets that far.
    host.push_key_name("Esc");
    host.push_text("FQN");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kv::fuzz::ScratchDir scratch("karvel_input", {});
    const fs::path run = scratch.path() / "run";
    std::error_code ec;
    fs::remove_all(run, ec);
    fs::copy(KV_RUNTIME_DATA_DIR, run, fs::copy_options::recursive, ec);
    if (ec) return 0;
    kv::fuzz::CurrentDir here(run);
    kv::HeadlessHost host;
    script(host, data, size);
    kv::Karvel program(host);
    (void)program.run();
    return 0;
}
