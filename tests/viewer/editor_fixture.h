#pragma once
// The real viewer driven through its menus on the demo world, for the
// tests of the editors and the commands: open the demo, run code on the
// live program at a point of the script, save, quit, and read the saved
// files back through a new start of the program.

#include <cstdint>
#include <functional>
#include <string>

#include "viewer_fixture.h"

namespace kv::test {

class DemoViewerTest : public ViewerTest {
protected:
    // Past the about screen, then Files, Open, "demo" on a host.
    void push_open_demo(HeadlessHost& host) const {
        host.push_key_name("space");
        host.push_text(hot(1));
        host.push_text(hot(3));
        host.push_text("demo\r");
    }
    // Files, Quit, and No to saving.
    void push_quit_without_saving(HeadlessHost& host) const {
        host.push_text(hot(1));
        host.push_text(hot(5));
        host.push_text("N");
    }

    // Opens the demo; with an edit date (not 0) every edit is stamped
    // with it.
    void open_demo(std::int32_t edit_date = 0) {
        push_open_demo(host_);
        if (edit_date != 0) at([edit_date](Karvel& k) { k.set_edit_date(edit_date); });
    }
    // A command of the view submenu (its menu record), then the answer to
    // its prompt.
    void view(int record, const std::string& answer) {
        host_.push_text(hot(44));
        host_.push_text(hot(record));
        host_.push_text(answer);
    }
    void save() {
        host_.push_text(hot(1));
        host_.push_text(hot(4));
    }
    void quit_without_saving() { push_quit_without_saving(host_); }
    // Runs `fn` on the live program at this point of the script.
    void at(const std::function<void(Karvel&)>& fn) {
        host_.push_action([this, fn] {
            ASSERT_NE(live_, nullptr);
            fn(*live_);
        });
    }
    // A new start of the viewer that opens the saved demo, runs `check` on
    // the database it read and quits; returns the screen it showed once
    // the demo was open.
    std::string reopen_demo(const std::function<void(Karvel&)>& check) {
        HeadlessHost again;
        std::string screen;
        push_open_demo(again);
        again.push_action([&] { screen = again.screen_text(); });
        again.push_action([&] {
            ASSERT_NE(live_, nullptr);
            check(*live_);
        });
        push_quit_without_saving(again);
        EXPECT_EQ(run_on(again), std::optional<int>(0));
        return screen;
    }
    // Saves, quits, and checks the saved files through a new start of the
    // viewer that opens them.
    void save_and_reopen(const std::function<void(Karvel&)>& check) {
        save();
        quit_without_saving();
        ASSERT_EQ(run(), std::optional<int>(0));
        reopen_demo(check);
    }
};

}  // namespace kv::test
