#pragma once
// What a program needs of the machine it runs on: a screen to present the
// framebuffer on, a PC-style keyboard, a mouse, clocks and a printer.
// Two hosts implement it: the SDL2 window for users and a scripted
// headless host for tests and tools.

#include <cstdint>
#include <exception>
#include <string>

namespace kv {

class Framebuffer;

// Thrown by a host when the program should stop at once because there is
// no more input to give it (the headless host's script ran out). Only the
// program's entry point and the test harness catch it.
struct HostEnded : std::exception {
    const char* what() const noexcept override { return "host ended"; }
};

// Thrown by a host from its input calls when the system asked the program
// to end (a termination signal: SIGTERM, SIGHUP or SIGINT, as a logout, a
// shutdown or `kill` sends). The program ends at once without asking
// anything; only its entry point catches it, shuts down and returns
// exit_status().
struct HostTerminated : std::exception {
    explicit HostTerminated(int signal_number) : signal(signal_number) {}
    const char* what() const noexcept override { return "ended by a termination signal"; }
    // The shell's convention for a program ended by a signal.
    int exit_status() const { return 128 + signal; }
    int signal;
};

struct MouseState {
    int x = 0;               // framebuffer pixel column
    int y = 0;               // screen line
    std::uint8_t buttons = 0;  // bit 0 left, bit 1 right
};

struct TimeOfDay {
    std::int32_t seconds = 0;  // whole seconds since midnight
    std::int32_t millis = 0;   // 0..999
};

// Printer status bits as a PC printer port reports them.
namespace printer_status {
inline constexpr std::uint8_t kTimeout = 0x01;
inline constexpr std::uint8_t kIoError = 0x08;
inline constexpr std::uint8_t kSelected = 0x10;
inline constexpr std::uint8_t kOutOfPaper = 0x20;
inline constexpr std::uint8_t kNotBusy = 0x80;
}  // namespace printer_status

class Host {
public:
    virtual ~Host() = default;

    // Screen. set_video opens the display for a framebuffer (whose height
    // is 200 or 250 lines) and returns false when no display can be had.
    virtual bool set_video(Framebuffer& fb, const std::string& title) = 0;
    virtual void restore_video() = 0;
    // Shows the framebuffer now (hosts also present before blocking).
    virtual void present() = 0;

    // Keyboard. A key word holds the character in the low byte and the PC
    // scan code in the high byte; keys without a character have 0 or 0xE0
    // (grey keys) in the low byte.
    virtual bool key_waiting() = 0;
    virtual std::uint16_t read_key() = 0;  // only after key_waiting()
    virtual bool numlock() = 0;

    // Mouse. Returns the number of buttons, 0 when there is no mouse.
    virtual int mouse_reset() = 0;
    virtual void set_pointer_visible(bool visible) = 0;
    virtual MouseState mouse_state() = 0;

    // Clocks.
    virtual TimeOfDay time_of_day() = 0;
    virtual std::int64_t calendar_time() = 0;  // seconds since 1970

    // Printer: sends one character, returns the status byte.
    virtual std::uint8_t printer_putc(char c) = 0;

    // Blocks until the next input event may be waiting (presenting the
    // frame first). Programs call this whenever they poll and find nothing.
    // The window host wakes at least every quarter second, and throws
    // HostTerminated from here and from its other input calls once a
    // termination signal came.
    virtual void idle_wait() = 0;
    // A real pause (virtual on the headless host).
    virtual void sleep_ms(int ms) = 0;

    // True once when the user asked to close the window.
    virtual bool take_close_request() = 0;
};

}  // namespace kv
