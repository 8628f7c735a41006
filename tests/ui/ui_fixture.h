#pragma once
// Shared set-up of the toolkit tests: a temporary data directory that is
// the current directory, a string file written into it, the headless host
// and the display, input and mouse objects over it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "platform/headless_host.h"
#include "platform/screen_reader.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/screen.h"
#include "tests/support/string_file.h"
#include "tests/support/test_support.h"
#include "ui/display.h"
#include "ui/input.h"

namespace kv::test {

// The fields of a packed rectangle as plain ints (flags, x0, x1, y0, y1),
// for comparisons that must not bind references to packed fields.
inline std::array<int, 5> ints(const ScreenRect& r) { return {r.flags, r.x0, r.x1, r.y0, r.y1}; }
inline std::int32_t region_id(const ClickTable& t, int i) { return t.regions[i].id; }
inline std::array<int, 5> region_rect(const ClickTable& t, int i) { return ints(t.regions[i].rect); }

// The current directory moved to a fresh temporary directory for the
// lifetime of the object.
using TempDataDir = ScratchCwd;

// The headless host with the time of day of left presses taken from a
// list instead of the virtual clock.
class TimedHost : public HeadlessHost {
public:
    using HeadlessHost::HeadlessHost;
    std::deque<TimeOfDay> press_times;
    TimeOfDay time_of_day() override {
        if (press_times.empty()) return HeadlessHost::time_of_day();
        const TimeOfDay t = press_times.front();
        press_times.pop_front();
        return t;
    }
    // Adds the right button to whatever the script says while set (changed
    // by push_action steps), so a test can hold it over several waits.
    bool right_held = false;
    MouseState mouse_state() override {
        MouseState m = HeadlessHost::mouse_state();
        if (right_held) m.buttons = static_cast<std::uint8_t>(m.buttons | 2);
        return m;
    }
};

struct UiEnv {
    explicit UiEnv(std::map<int, std::string> texts = {}, HeadlessOptions opts = {}) : host(opts) {
        dir.write("dbstring", make_string_file(texts));
        RecordingReporter load_rep;
        if (strings.lis_init("./dbstring", load_rep) != 0) throw std::runtime_error("string file");
    }
    // Sets up the screen as a program does at start-up.
    void start(bool importer = false) {
        if (!display.init_display(importer, "test")) throw std::runtime_error("init_display");
        mouse.mouse_start();
    }
    const Framebuffer& fb() const { return display.fb(); }
    std::string row_text(int row) const { return read_screen_row(display.fb(), row); }

    TempDataDir dir;
    TimedHost host;
    RecordingReporter rep;
    StringTable strings;
    Mouse mouse{host};
    Input input{host, mouse};
    Display display{host, mouse, strings, rep};
};

}  // namespace kv::test
