/*
 * Keeps the nested show and hide count of the mouse pointer, merges keyboard and mouse into
 * one-byte event codes, and maps mouse presses to screen regions and text cells. The event loop
 * polls the host until a key or a press yields a code, sleeping when nothing has changed. A left
 * press also stores its position and time, and the double-click test, region search and cell
 * conversion work from those stored values, so they describe the latest press and not the present
 * pointer position.
 */
#include "ui/input.h"

namespace kv {

// ---------------------------------------------------------------- Mouse

void Mouse::mouse_start() {
    buttons_ = host_.mouse_reset();
    // A reset leaves the driver's pointer hidden with its counter at -1.
    counter_ = -1;
    host_.set_pointer_visible(false);
    mouse_show();
}

void Mouse::mouse_show() {
    if (counter_ < 0) {
        ++counter_;
        if (counter_ == 0) host_.set_pointer_visible(true);
    }
}

void Mouse::mouse_hide() {
    // Only the step from 0 to -1 reaches the host; deeper hides just count. After two hides the
    // counter is -2, and the first show leaves the pointer hidden.
    if (counter_ == 0) host_.set_pointer_visible(false);
    --counter_;
}

void Mouse::mouse_stop() {
    mouse_hide();
    host_.mouse_reset();
    counter_ = -1;
    host_.set_pointer_visible(false);
}

// ---------------------------------------------------------------- keys

namespace {

constexpr std::uint8_t kScanF1 = 0x3B;
constexpr std::uint8_t kScanHome = 0x47;
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanPgUp = 0x49;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanEnd = 0x4F;
constexpr std::uint8_t kScanDown = 0x50;
constexpr std::uint8_t kScanPgDn = 0x51;
constexpr std::uint8_t kScanIns = 0x52;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// The low byte of the word is the character and the high byte the scan code. A low byte of 0 or
// 0xE0 marks a key without a character. The result 0 means no event, and characters from 0x80 up
// come out as negative codes.
std::int8_t Input::translate_key(std::uint16_t word, bool numlock_on) {
    const auto ch = static_cast<std::uint8_t>(word & 0xFF);
    const auto scan = static_cast<std::uint8_t>(word >> 8);
    if (ch != 0 && ch != 0xE0) {
        // The byte 0xFE would read as a left mouse press; no key of the
        // keyboards we support types it, so it is dropped.
        if (ch == 0xFE) return 0;
        return static_cast<std::int8_t>(ch);
    }
    // Keys without a character: by scan code. Left column NumLock on (grey
    // cursor keys), right column NumLock off (keypad compass).
    struct Row {
        std::uint8_t scan;
        std::int8_t on, off;
    };
    static constexpr Row kTable[] = {
        {kScanUp, key::kUp, key::kCompassN},         {kScanDown, key::kDown, key::kCompassS},
        {kScanLeft, key::kLeft, key::kCompassW},     {kScanRight, key::kRight, key::kCompassE},
        {kScanHome, key::kHome, key::kCompassNW},    {kScanEnd, key::kEnd, key::kCompassSW},
        {kScanPgUp, 0, key::kCompassNE},             {kScanPgDn, 0, key::kCompassSE},
        {kScanIns, 0, key::kCompassCentre},          {kScanF1, key::kF1, key::kF1},
    };
    for (const Row& r : kTable)
        if (r.scan == scan) return numlock_on ? r.on : r.off;
    return 0;
}

// ---------------------------------------------------------------- events

std::int8_t Input::read_event() {
    for (;;) {
        if (host_.take_close_request() && close_handler_) close_handler_();
        bool activity = false;

        // 1. NumLock (the importer does not watch it and keeps it on).
        bool numlock = true;
        if (!importer_mode_) {
            numlock = host_.numlock();
            // The stored state starts as off, so a first poll with NumLock on already calls the
            // notify function.
            if (numlock != last_numlock_) {
                last_numlock_ = numlock;
                activity = true;
                if (numlock_notify_) numlock_notify_(numlock);
            }
        }

        // 2. Keyboard.
        if (host_.key_waiting()) {
            activity = true;
            const std::int8_t code = translate_key(host_.read_key(), numlock);
            // An untranslatable key is consumed here and the mouse is still polled in this pass. A
            // valid key returns first, leaving any mouse change for the next call.
            if (code != 0) return code;
        }

        const MouseState ms = host_.mouse_state();

        // 3. Right button: Esc on each press. The importer repeats Esc while
        // the button is held: once at the press and again after every wait
        // for the host that ends with the button still down.
        const bool right = (ms.buttons & 2) != 0;
        bool right_held = false;
        if (importer_mode_) {
            if (right && (!last_right_ || repeat_esc_)) {
                last_right_ = true;
                repeat_esc_ = false;
                return key::kEsc;
            }
            if (right != last_right_) activity = true;
            last_right_ = right;
            right_held = right;
            if (!right) repeat_esc_ = false;
        } else if (right != last_right_) {
            last_right_ = right;
            activity = true;
            if (right) return key::kEsc;
        }

        // 4. Left button.
        const bool left = (ms.buttons & 1) != 0;
        if (left != last_left_) {
            last_left_ = left;
            activity = true;
            if (left) {
                press_x_ = ms.x;
                press_y_ = ms.y;
                button_state_ = 1;
                // Shifts the previous press down so that the pair always holds the last two
                // presses for is_double_click.
                press_times_[0] = press_times_[1];
                press_times_[1] = host_.time_of_day();
                return key::kLeftPress;
            }
            // A release produces no event code; it shows only in the button state.
            button_state_ = 2;
        }

        if (!activity) {
            host_.idle_wait();
            // Outside importer mode right_held stays false, so this flag stays clear.
            repeat_esc_ = right_held;
        }
    }
}

// Typed letters are raised to upper case before the search, so letters in the set must be upper
// case. A left press ends the wait whatever the set holds.
std::int8_t Input::wait_key_in_set(std::string_view set) {
    for (;;) {
        const std::int8_t code = read_event();
        if (code == key::kLeftPress) return code;
        const char c = upper(static_cast<char>(code));
        if (c != 0 && set.find(c) != std::string_view::npos) return static_cast<std::int8_t>(c);
    }
}

bool Input::is_double_click() const {
    const TimeOfDay& earlier = press_times_[0];
    const TimeOfDay& later = press_times_[1];
    if (earlier.seconds < later.seconds - 1) return false;
    std::int32_t diff = later.millis - earlier.millis;
    // The milliseconds restart with each second. Presses at 10 s 900 ms and 11 s 200 ms give -700
    // + 1000 = 300, a double click.
    if (earlier.seconds != later.seconds) diff += 1000;
    // The unsigned cast turns a negative difference into a huge number, which fails the test.
    return static_cast<std::uint32_t>(diff) < 400u;
}

// ---------------------------------------------------------------- regions

void Input::add_click_region(const ScreenRect& r, std::int32_t id) {
    // A full table drops the new region silently.
    if (table_.count < 0 || table_.count >= 50) return;
    ScreenRect stored = r;
    if (r.flags & kRectCells) {
        stored.flags = 0;
        stored.x0 = static_cast<std::int16_t>(8 * r.x0);
        stored.x1 = static_cast<std::int16_t>(8 * r.x1 + 7);
        stored.y0 = static_cast<std::int16_t>(8 * r.y0 + 3);
        stored.y1 = static_cast<std::int16_t>(8 * r.y1 + 10);
    }
    ClickRegion& slot = table_.regions[table_.count];
    slot.rect = stored;
    slot.id = id;
    ++table_.count;
}

std::int32_t Input::find_click_region() const {
    // The count is clamped because click_table hands out the table for writing.
    const int n = table_.count < 0 ? 0 : (table_.count > 50 ? 50 : table_.count);
    // Where regions overlap, the one added first wins. The result 0 means no hit, so a region with
    // ID 0 can't be told from a miss.
    for (int i = 0; i < n; ++i) {
        const ScreenRect r = table_.regions[i].rect;
        if (r.x0 <= press_x_ && press_x_ <= r.x1 && r.y0 - 3 <= press_y_ && press_y_ <= r.y1 - 3)
            return table_.regions[i].id;
    }
    return 0;
}

// Takes the rectangle's corner in cells and gives a position relative to it: a press at x 45 with
// x0 2 is column (45 - 16) / 8 = 3. Nothing is clamped to the rectangle.
void Input::click_cell(const ScreenRect& text_rect, int& col, int& row) const {
    col = (press_x_ - 8 * text_rect.x0) / 8;
    row = (press_y_ - 8 * text_rect.y0) / 8;
}

}  // namespace kv
