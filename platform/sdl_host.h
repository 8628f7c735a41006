#pragma once
// The host users run the programs on: one SDL2 window showing the
// framebuffer stretched to a 4:3 picture as a monitor of the time showed
// it, the keyboard translated into PC key words, the mouse, the local
// clock and the system print spooler.
//
// A video driver that shows nothing (SDL's offscreen and dummy drivers,
// which SDL falls back to when there is no display) is refused unless the
// user asked for it by name (SDL_VIDEODRIVER), so that a program started
// without a display fails at start-up instead of running unseen.
//
// SIGTERM, SIGHUP and SIGINT end the program: from the moment one comes,
// every input call throws HostTerminated. Only one host may live at a time
// (it owns the process's handlers of those signals).

#include <signal.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/printer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct SDL_KeyboardEvent;

namespace kv {

class SdlHost : public Host {
public:
    // How long idle_wait blocks at most, so that loops that watch the
    // clock keep running.
    static constexpr int kIdleTimeoutMs = 250;

    SdlHost();
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    bool set_video(Framebuffer& fb, const std::string& title) override;
    void restore_video() override;
    void present() override;
    bool key_waiting() override;
    std::uint16_t read_key() override;
    bool numlock() override;
    int mouse_reset() override;
    void set_pointer_visible(bool visible) override;
    MouseState mouse_state() override;
    TimeOfDay time_of_day() override;
    std::int64_t calendar_time() override;
    std::uint8_t printer_putc(char c) override;
    void idle_wait() override;
    void sleep_ms(int ms) override;
    bool take_close_request() override;

private:
    struct Box {
        int x = 0, y = 0, w = 1, h = 1;
    };

    void pump_events();                         // handles what is queued, never blocks
    void check_terminated() const;              // throws HostTerminated after a signal
    void handle_event(const SDL_Event& event);
    void handle_key_down(const SDL_KeyboardEvent& key);
    void handle_text(const char* utf8);
    void set_mouse_from_window(int wx, int wy);
    void present_if_needed();
    void render();
    bool ensure_textures(int box_w, int box_h);
    Box picture_box() const;
    void apply_pointer_visibility();

    Framebuffer* fb_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;   // the framebuffer, 640 x H
    SDL_Texture* scaled_ = nullptr;   // an integer multiple of it, smoothed down to the window
    int source_h_ = 0;
    int scaled_w_ = 0, scaled_h_ = 0;
    std::vector<std::uint32_t> argb_;
    std::uint64_t shown_generation_ = 0;
    bool dirty_ = true;
    bool video_subsystem_ = false;

    std::deque<std::uint16_t> keys_;
    bool keys_new_ = false;           // keys came since the program last asked
    bool suppress_text_ = false;      // the text of the last key press was delivered already
    std::uint8_t text_scan_ = 0;      // scan code for the text of the last key press

    MouseState mouse_{};
    static constexpr std::size_t kMaxButtonChanges = 16;
    std::uint8_t buttons_ = 0;                // buttons down now
    std::deque<MouseState> button_changes_;   // not yet seen by mouse_state()
    std::uint64_t mouse_polls_ = 0;
    std::uint64_t polls_at_last_wait_ = 0;
    bool pointer_wanted_ = true;
    int pointer_shown_ = -1;          // what the window shows: -1 unknown

    bool close_request_ = false;
    SpoolPrinter printer_;

    // The handlers of SIGTERM, SIGHUP and SIGINT before the host's own.
    std::array<struct sigaction, 3> old_actions_{};
};

}  // namespace kv
