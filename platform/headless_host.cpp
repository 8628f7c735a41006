/*
 * Plays a queue of scripted input steps to a program that polls for keys, mouse and time, and
 * keeps what it prints and shows. The push methods add steps at the back; idle_wait takes them
 * from the front, and applying one changes the input state and sets await_ to the kind of look the
 * program owes. The matching input method clears await_, and only then, or after enough idle
 * calls, does the next step follow. Clock readings derive from elapsed_ms_ alone.
 */
#include "platform/headless_host.h"

#include <utility>

#include "platform/keys.h"
#include "platform/png.h"
#include "platform/printer.h"
#include "platform/screen_reader.h"

namespace kv {

HeadlessHost::HeadlessHost(HeadlessOptions options) : options_(options), numlock_(options.numlock) {
    // Once a spooler exists, printer_putc sends everything to it and printed_ stays empty.
    if (options_.use_spooler) spooler_ = std::make_unique<SpoolPrinter>();
}

// Defined here because the header only declares SpoolPrinter, and destroying the unique_ptr needs
// the complete type.
HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::push(Step step) { steps_.push_back(std::move(step)); }

bool HeadlessHost::push_key_name(const std::string& name) {
    const std::optional<keys::NamedKey> key = keys::parse_key_name(name);
    if (!key) return false;
    Step s;
    // A keypad key is queued as its digit, not as a key word, because its word depends on the
    // NumLock state when the step is delivered.
    if (key->keypad >= 0) {
        s.kind = StepKind::Keypad;
        s.value = key->keypad;
    } else {
        s.kind = StepKind::Key;
        s.word = key->word;
    }
    push(std::move(s));
    return true;
}

void HeadlessHost::push_key_word(std::uint16_t word) {
    Step s;
    s.kind = StepKind::Key;
    s.word = word;
    push(std::move(s));
}

void HeadlessHost::push_text(const std::string& text) {
    // The cast keeps bytes above 0x7F from reaching the lookup as negative values.
    for (const char c : text) push_key_word(keys::word_for_char(static_cast<std::uint8_t>(c)));
}

void HeadlessHost::push_numlock(bool on) {
    Step s;
    s.kind = StepKind::NumLock;
    s.value = on ? 1 : 0;
    push(std::move(s));
}

void HeadlessHost::push_move(int x, int y) {
    Step s;
    s.kind = StepKind::Move;
    s.x = x;
    s.y = y;
    // Remembers where the pointer will be at this point of the script, which a later push_hold
    // needs; mouse_ changes only on delivery.
    script_x_ = x;
    script_y_ = y;
    push(std::move(s));
}

void HeadlessHost::push_click(int x, int y, bool right) {
    // A held button is released first, at no cost in time, so the program sees a fresh press.
    if (script_held_) {
        Step up;
        up.kind = StepKind::Release;
        up.advance_ms = 0;
        push(std::move(up));
        script_held_ = false;
    }
    Step down;
    down.kind = StepKind::Press;
    down.x = x;
    down.y = y;
    down.value = right ? 2 : 1;
    push(std::move(down));
    Step up;
    up.kind = StepKind::Release;
    up.advance_ms = 0;
    push(std::move(up));
    script_x_ = x;
    script_y_ = y;
}

void HeadlessHost::push_dclick(int x, int y) {
    // The first click also ends any hold and records the position, so only the second press and
    // release are added below.
    push_click(x, y, false);
    Step down;
    down.kind = StepKind::Press;
    down.x = x;
    down.y = y;
    down.value = 1;
    down.advance_ms = kDoubleClickMillis;
    push(std::move(down));
    Step up;
    up.kind = StepKind::Release;
    up.advance_ms = 0;
    push(std::move(up));
}

void HeadlessHost::push_hold() {
    if (script_held_) return;
    script_held_ = true;
    // Looks for a left click at the end of the queue and removes its release. A click followed by
    // a hold leaves one press; the next click then queues release, press, release. A right click
    // has value 2 and does not match.
    if (!steps_.empty() && steps_.back().kind == StepKind::Release && steps_.size() >= 2 &&
        steps_[steps_.size() - 2].kind == StepKind::Press && steps_[steps_.size() - 2].value == 1) {
        steps_.pop_back();
        return;
    }
    Step down;
    down.kind = StepKind::Press;
    down.x = script_x_;
    down.y = script_y_;
    down.value = 1;
    push(std::move(down));
}

void HeadlessHost::push_wait(int ms) {
    Step s;
    s.kind = StepKind::Wait;
    s.value = ms < 0 ? 0 : ms;
    // The wait itself moves the clock when applied, so the usual step time is set to 0 to make the
    // total exactly ms.
    s.advance_ms = 0;
    push(std::move(s));
}

void HeadlessHost::push_action(std::function<void()> action) {
    Step s;
    s.kind = StepKind::Action;
    s.advance_ms = 0;
    s.action = std::move(action);
    push(std::move(s));
}

void HeadlessHost::push_close() {
    Step s;
    s.kind = StepKind::Close;
    push(std::move(s));
}

void HeadlessHost::apply(Step& step) {
    // Time moves first, so a program that sees the new input also reads its new time.
    advance(step.advance_ms);
    switch (step.kind) {
        case StepKind::Key:
            keyboard_.push_back(step.word);
            await_ = Await::Key;
            break;
        case StepKind::Keypad:
            keyboard_.push_back(keys::keypad_word(step.value, numlock_));
            await_ = Await::Key;
            break;
        case StepKind::NumLock:
            numlock_ = step.value != 0;
            await_ = Await::NumLock;
            break;
        case StepKind::Move:
            mouse_.x = step.x;
            mouse_.y = step.y;
            await_ = Await::Mouse;
            break;
        case StepKind::Press:
            mouse_.x = step.x;
            mouse_.y = step.y;
            mouse_.buttons = static_cast<std::uint8_t>(step.value);
            await_ = Await::Mouse;
            break;
        case StepKind::Release:
            mouse_.buttons = 0;
            await_ = Await::Mouse;
            break;
        case StepKind::Wait:
            advance(step.value);
            await_ = Await::Nothing;
            break;
        case StepKind::Action:
            await_ = Await::Nothing;
            if (step.action) step.action();
            break;
        case StepKind::Close:
            close_request_ = true;
            await_ = Await::Close;
            break;
    }
}

void HeadlessHost::idle_wait() {
    if (await_ != Await::Nothing) {
        // The first 999 calls return and the 1000th goes on to the next step. The count restarts
        // only when a step is delivered.
        if (++stall_ < kStallLimit) return;
        // The program does not look at this input; go on without it.
        if (await_ == Await::Close) close_request_ = false;
    }
    stall_ = 0;
    await_ = Await::Nothing;
    for (;;) {
        if (steps_.empty()) throw HostEnded{};
        // The step leaves the queue before it runs, so an action may push further steps.
        Step step = std::move(steps_.front());
        steps_.pop_front();
        const bool is_action = step.kind == StepKind::Action;
        apply(step);
        if (!is_action) return;
    }
}

bool HeadlessHost::key_waiting() { return !keyboard_.empty(); }

std::uint16_t HeadlessHost::read_key() {
    if (keyboard_.empty()) return 0;
    const std::uint16_t w = keyboard_.front();
    keyboard_.pop_front();
    // Cleared only when the buffer is empty, so keys left from steps given up earlier must be read
    // as well.
    if (keyboard_.empty() && await_ == Await::Key) await_ = Await::Nothing;
    return w;
}

bool HeadlessHost::numlock() {
    if (await_ == Await::NumLock) await_ = Await::Nothing;
    return numlock_;
}

int HeadlessHost::mouse_reset() {
    // Releases the buttons but keeps the position, and does not count as looking at a pending
    // mouse step.
    mouse_.buttons = 0;
    return options_.mouse_buttons;
}

MouseState HeadlessHost::mouse_state() {
    if (await_ == Await::Mouse) await_ = Await::Nothing;
    return mouse_;
}

TimeOfDay HeadlessHost::time_of_day() {
    constexpr std::int64_t kDay = 24LL * 3600 * 1000;
    // Wraps at midnight: 14 hours after the start gives 0. With 1500 ms elapsed the result is
    // 36001 seconds and 500 ms.
    const std::int64_t ms = (kStartMillis + elapsed_ms_) % kDay;
    return TimeOfDay{static_cast<std::int32_t>(ms / 1000), static_cast<std::int32_t>(ms % 1000)};
}

std::int64_t HeadlessHost::calendar_time() { return kStartCalendar + elapsed_ms_ / 1000; }

std::uint8_t HeadlessHost::printer_putc(char c) {
    if (spooler_) return spooler_->putc(c);
    // A character sent while the printer is unavailable is not added to printed_.
    if (!printer_available_) return printer_status::kIoError | printer_status::kSelected;
    printed_ += c;
    return printer_status::kSelected | printer_status::kNotBusy;
}

void HeadlessHost::sleep_ms(int ms) {
    // Zero and negative times are ignored, so the clock cannot run backwards.
    if (ms > 0) advance(ms);
}

bool HeadlessHost::take_close_request() {
    const bool r = close_request_;
    close_request_ = false;
    if (await_ == Await::Close) await_ = Await::Nothing;
    return r;
}

bool HeadlessHost::set_video(Framebuffer& fb, const std::string& title) {
    if (!options_.video_ok) return false;
    // Only the address is kept, so the framebuffer must live until restore_video is called.
    fb_ = &fb;
    title_ = title;
    last_frame_.reset();
    return true;
}

void HeadlessHost::restore_video() {
    // Copies the picture while the framebuffer still exists, so it can be examined afterwards. A
    // second call finds fb_ null and leaves the copy intact.
    if (fb_ != nullptr) last_frame_ = *fb_;
    fb_ = nullptr;
}

const Framebuffer* HeadlessHost::frame() const {
    if (fb_ != nullptr) return fb_;
    return last_frame_ ? &*last_frame_ : nullptr;
}

std::string HeadlessHost::screen_text() const {
    const Framebuffer* f = frame();
    return f != nullptr ? read_screen_text(*f) : std::string();
}

bool HeadlessHost::write_png(const std::string& path) const {
    const Framebuffer* f = frame();
    // The kv:: prefix is needed because the member of the same name hides the free function.
    // Without a frame the result is false.
    return f != nullptr && kv::write_png(*f, path);
}

}  // namespace kv
