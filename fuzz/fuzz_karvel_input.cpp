// Fuzz target: the whole viewer driven by arbitrary input. The bytes are
// turned into keys, typed text, NumLock changes and mouse clicks, and the
// real karvel runs them on the headless host on a copy of the runtime data
// directory held in memory (the program's files go through its file
// layer), where the demo world can be opened, edited and saved. The
// directory is read once; each input gets a fresh copy. Whatever the
// input, the program must end or run out of input without a crash, an
// overflow or a hang.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/headless_host.h"
#include "viewer/karvel.h"

namespace {

// Keys worth pressing: the hot keys of the menus and forms, digits,
// answers, and every special key of both keypad columns.
constexpr const char* kKeys[] = {
    "F", "N", "O", "S", "Q", "G", "T", "P", "D", "B", "V", "A", "Y", "n", "1", "2", "3", "0",
    "9", "?", "#", "space", "Enter", "Esc", "Backspace", "Tab", "F1", "Up", "Down", "Left",
    "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "KP0", "KP1", "KP2", "KP3", "KP4",
    "KP5", "KP6", "KP7", "KP8", "KP9", "a", "x", ".", "C", "R", "M", "E", "I", "L", "H", "W"};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr int kMaxSteps = 300;

void script(kv::HeadlessHost& host, kv::fuzz::InputBytes in) {
    // Start on the demo world so that most input lands on a live map.
    host.push_key_name("space");
    host.push_text("FOdemo\r");
    for (int steps = 0; in.more() && steps < kMaxSteps; ++steps) {
        const int op = in.next();
        switch (op % 10) {
            case 6: {
                const int x = in.next() * 640 / 256, y = in.next() * 200 / 256;
                host.push_click(x, y, (op & 0x80) != 0);
                break;
            }
            case 7: {
                const int x = in.next() * 640 / 256, y = in.next() * 200 / 256;
                host.push_dclick(x, y);
                break;
            }
            case 8:
                if (op & 0x40) host.push_hold();
                else host.push_numlock((op & 0x80) != 0);
                break;
            case 9:
                host.push_text(in.text());
                break;
            default:
                host.push_key_name(kKeys[static_cast<std::size_t>(in.next()) % kKeyCount]);
                break;
        }
    }
    // Leave through Quit without saving, when the program gets that far.
    host.push_key_name("Esc");
    host.push_text("FQN");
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
    static kv::fuzz::MemoryDataDir data_dir("karvel_input", KV_RUNTIME_DATA_DIR, "demo");
    kv::MemorySys& files = data_dir.fresh();
    kv::fuzz::CurrentDir here(data_dir.scratch());
    // What start-up loads from files no input changes is loaded once.
    static kv::StartupCache startup;
    kv::HeadlessHost host;
    script(host, kv::fuzz::InputBytes(data, size));
    {
        kv::Karvel program(host, &startup, files);
        (void)program.run();
    }
    KV_FUZZ_CHECK(data_dir.untouched());
    return 0;
}
