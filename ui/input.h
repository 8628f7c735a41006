#pragma once
// Keyboard and mouse merged into one stream of one-byte event codes, and
// the click regions that screens register.

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/host.h"
#include "ui/screen_rect.h"

namespace kv {

// Event codes of read_event.
namespace key {
inline constexpr std::int8_t kUp = 1, kDown = 2, kLeft = 3, kRight = 4, kHome = 5, kEnd = 6;
inline constexpr std::int8_t kBackspace = 8, kF1 = 11, kEnter = 13, kEsc = 27;
inline constexpr std::int8_t kCompassSW = 14, kCompassS = 15, kCompassSE = 16, kCompassW = 17,
                             kCompassCentre = 18, kCompassE = 19, kCompassNW = 20, kCompassN = 21,
                             kCompassNE = 22;
inline constexpr std::int8_t kLeftPress = -2;
}  // namespace key

// Counts pointer shows and hides as a PC mouse driver does: the counter
// starts at -1 (hidden); a show adds 1 but never beyond 0, a hide subtracts
// 1, and the pointer is visible exactly while the counter is 0. So every
// hide must be matched by a show before the pointer appears again.
class Mouse {
public:
    explicit Mouse(Host& host) : host_(host) {}
    void mouse_start();
    void mouse_show();
    void mouse_hide();
    void mouse_stop();
    bool present() const { return buttons_ > 0; }
    int show_counter() const { return counter_; }

private:
    Host& host_;
    int counter_ = -1;
    int buttons_ = 0;
};

#pragma pack(push, 1)
struct ClickRegion {
    ScreenRect rect;
    std::int32_t id = 0;
};
struct ClickTable {
    std::int32_t count = 0;
    ClickRegion regions[50];
};
#pragma pack(pop)
static_assert(sizeof(ClickRegion) == 14);
static_assert(sizeof(ClickTable) == 704);

class Input {
public:
    Input(Host& host, Mouse& mouse) : host_(host), mouse_(mouse) {}

    // The importer always translates with NumLock on, does not watch
    // NumLock, and repeats Esc while the right button is held.
    void set_importer_mode(bool on) { importer_mode_ = on; }
    // Called when the NumLock state changes (true = NumLock on).
    void set_numlock_notify(std::function<void(bool)> f) { numlock_notify_ = std::move(f); }
    // Called when the host's window is asked to close; if unset, the close
    // request is ignored.
    void set_close_handler(std::function<void()> f) { close_handler_ = std::move(f); }

    static std::int8_t translate_key(std::uint16_t word, bool numlock_on);

    std::int8_t read_event();
    std::int8_t wait_key_in_set(std::string_view set);
    int button_state() const { return button_state_; }
    bool is_double_click() const;
    int press_x() const { return press_x_; }
    int press_y() const { return press_y_; }  // screen line

    void clear_click_regions() { table_.count = 0; }
    void add_click_region(const ScreenRect& r, std::int32_t id);
    std::int32_t find_click_region() const;
    void click_cell(const ScreenRect& text_rect, int& col, int& row) const;
    ClickTable& click_table() { return table_; }

private:
    Host& host_;
    Mouse& mouse_;
    bool importer_mode_ = false;
    std::function<void(bool)> numlock_notify_;
    std::function<void()> close_handler_;
    bool last_numlock_ = false;
    bool last_left_ = false;
    bool last_right_ = false;
    bool repeat_esc_ = false;  // importer: the right button is still held after a wait
    int button_state_ = 0;
    int press_x_ = 0, press_y_ = 0;
    TimeOfDay press_times_[2]{};  // [0] earlier, [1] latest
    ClickTable table_{};
};

}  // namespace kv
