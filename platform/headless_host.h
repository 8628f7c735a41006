#pragma once
// A host without a display, driven by a script of input steps, for tests
// and the scripted runner. Time is virtual: it moves only with the script
// and sleep_ms, so runs are exactly repeatable.
//
// The program asks for input with idle_wait(); each call applies the next
// step once the current one has been taken by the program:
// - a key step puts one key word into the keyboard buffer; it is taken when
//   read_key() has read it;
// - a mouse step (move, button press, button release), a NumLock change and
//   a close request are taken when the program has looked at them
//   (mouse_state(), numlock(), take_close_request());
// - wait steps advance the clock and are taken at once; action steps run
//   their function and do not count as input, so the same idle_wait goes on
//   to the next step.
// A step the program never takes is given up after kStallLimit idle_waits
// (a key stays in the keyboard buffer). When the script is used up,
// idle_wait throws kv::HostEnded.
//
// The clock starts at 10:00:00.000 on a fixed date. Every input step moves
// it by 500 ms before it is delivered, so two ordinary clicks are never a
// double click; the second press of a double click comes 100 ms after the
// first. Button releases cost no time.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/framebuffer.h"
#include "platform/host.h"

namespace kv {

class SpoolPrinter;

struct HeadlessOptions {
    bool numlock = true;        // the NumLock state at start, on as a PC boots
    bool video_ok = true;       // what set_video answers
    int mouse_buttons = 2;      // what mouse_reset answers; 0 = no mouse
    bool use_spooler = false;   // print through the system spooler instead of collecting
};

class HeadlessHost : public Host {
public:
    static constexpr int kStallLimit = 1000;
    static constexpr std::int32_t kStartMillis = 10 * 3600 * 1000;  // 10:00:00.000
    static constexpr std::int64_t kStartCalendar = 1796119200;      // 2026-12-01 10:00 UTC
    static constexpr int kStepMillis = 500;
    static constexpr int kDoubleClickMillis = 100;

    explicit HeadlessHost(HeadlessOptions options = {});
    ~HeadlessHost() override;

    // Script building.
    bool push_key_name(const std::string& name);  // false for an unknown name
    void push_key_word(std::uint16_t word);
    void push_text(const std::string& text);  // one key per byte
    void push_numlock(bool on);
    void push_move(int x, int y);
    void push_click(int x, int y, bool right = false);
    void push_dclick(int x, int y);
    // Keeps the left button down until the next click: the release of the
    // click pushed just before is dropped; without such a click the left
    // button goes down at the pointer's position.
    void push_hold();
    void push_wait(int ms);
    void push_action(std::function<void()> action);
    void push_close();
    std::size_t steps_left() const { return steps_.size(); }

    // What the program left behind.
    const Framebuffer* frame() const;  // the live framebuffer, or a copy kept at restore_video
    std::string screen_text() const;
    bool write_png(const std::string& path) const;
    const std::string& title() const { return title_; }
    const std::string& printed() const { return printed_; }
    void set_printer_available(bool available) { printer_available_ = available; }
    bool pointer_visible() const { return pointer_visible_; }
    std::int64_t elapsed_ms() const { return elapsed_ms_; }

    // Host.
    bool set_video(Framebuffer& fb, const std::string& title) override;
    void restore_video() override;
    void present() override {}
    bool key_waiting() override;
    std::uint16_t read_key() override;
    bool numlock() override;
    int mouse_reset() override;
    void set_pointer_visible(bool visible) override { pointer_visible_ = visible; }
    MouseState mouse_state() override;
    TimeOfDay time_of_day() override;
    std::int64_t calendar_time() override;
    std::uint8_t printer_putc(char c) override;
    void idle_wait() override;
    void sleep_ms(int ms) override;
    bool take_close_request() override;

private:
    enum class StepKind { Key, Keypad, NumLock, Move, Press, Release, Wait, Action, Close };
    struct Step {
        StepKind kind = StepKind::Key;
        std::uint16_t word = 0;  // Key
        int value = 0;           // Keypad digit, NumLock state, Press buttons, Wait ms
        int x = 0, y = 0;        // Move, Press
        int advance_ms = kStepMillis;
        std::function<void()> action;
    };
    enum class Await { Nothing, Key, Mouse, NumLock, Close };

    void push(Step step);
    void apply(Step& step);
    void advance(std::int64_t ms) { elapsed_ms_ += ms; }

    HeadlessOptions options_;
    std::deque<Step> steps_;
    bool script_held_ = false;  // the left button is down at the end of the script so far
    int script_x_ = 0, script_y_ = 0;

    Await await_ = Await::Nothing;
    int stall_ = 0;
    std::deque<std::uint16_t> keyboard_;
    bool numlock_;
    MouseState mouse_{};
    bool close_request_ = false;
    bool pointer_visible_ = false;
    std::int64_t elapsed_ms_ = 0;

    Framebuffer* fb_ = nullptr;
    std::optional<Framebuffer> last_frame_;
    std::string title_;
    std::string printed_;
    bool printer_available_ = true;
    std::unique_ptr<SpoolPrinter> spooler_;
};

}  // namespace kv
