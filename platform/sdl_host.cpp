#include "platform/sdl_host.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/framebuffer.h"
#include "platform/keys.h"

namespace kv {

namespace {

using keys::word;

// The one global the program has: a signal handler can only leave a note in
// a flag of this type. It holds the number of the termination signal that
// came (0: none); the host polls it from its input calls and wakes from its
// blocking waits at least every kIdleTimeoutMs to look.
volatile std::sig_atomic_t g_termination_signal = 0;

extern "C" void note_termination_signal(int signal_number) { g_termination_signal = signal_number; }

constexpr std::array<int, 3> kTerminationSignals = {SIGTERM, SIGHUP, SIGINT};

// Video drivers that show the user nothing.
bool shows_nothing(const char* driver) {
    if (driver == nullptr) return true;
    for (const char* name : {"offscreen", "dummy", "evdev"})
        if (std::strcmp(driver, name) == 0) return true;
    return false;
}

// Set-1 scan code of a physical key that types a character.
std::uint8_t char_key_scan(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        static constexpr std::uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return kLetters[sc - SDL_SCANCODE_A];
    }
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<std::uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
    switch (sc) {
        case SDL_SCANCODE_MINUS: return 0x0C;
        case SDL_SCANCODE_EQUALS: return 0x0D;
        case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH: return 0x2B;
        case SDL_SCANCODE_SEMICOLON: return 0x27;
        case SDL_SCANCODE_APOSTROPHE: return 0x28;
        case SDL_SCANCODE_GRAVE: return 0x29;
        case SDL_SCANCODE_COMMA: return 0x33;
        case SDL_SCANCODE_PERIOD: return 0x34;
        case SDL_SCANCODE_SLASH: return 0x35;
        case SDL_SCANCODE_SPACE: return keys::kScanSpace;
        case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
        case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
        case SDL_SCANCODE_KP_MINUS: return 0x4A;
        case SDL_SCANCODE_KP_PLUS: return 0x4E;
        case SDL_SCANCODE_KP_DIVIDE: return 0x35;
        default: return 0;
    }
}

// The grey cursor-block keys and their scan codes.
std::uint8_t grey_key_scan(SDL_Scancode sc) {
    switch (sc) {
        case SDL_SCANCODE_UP: return keys::kScanUp;
        case SDL_SCANCODE_DOWN: return keys::kScanDown;
        case SDL_SCANCODE_LEFT: return keys::kScanLeft;
        case SDL_SCANCODE_RIGHT: return keys::kScanRight;
        case SDL_SCANCODE_HOME: return keys::kScanHome;
        case SDL_SCANCODE_END: return keys::kScanEnd;
        case SDL_SCANCODE_PAGEUP: return keys::kScanPgUp;
        case SDL_SCANCODE_PAGEDOWN: return keys::kScanPgDn;
        case SDL_SCANCODE_INSERT: return keys::kScanIns;
        case SDL_SCANCODE_DELETE: return keys::kScanDel;
        default: return 0;
    }
}

// The scan codes a PC gives the cursor keys with Ctrl held.
std::uint8_t ctrl_cursor_scan(std::uint8_t scan) {
    switch (scan) {
        case keys::kScanHome: return 0x77;
        case keys::kScanUp: return 0x8D;
        case keys::kScanPgUp: return 0x84;
        case keys::kScanLeft: return 0x73;
        case keys::kScanCentre: return 0x8F;
        case keys::kScanRight: return 0x74;
        case keys::kScanEnd: return 0x75;
        case keys::kScanDown: return 0x91;
        case keys::kScanPgDn: return 0x76;
        case keys::kScanIns: return 0x92;
        case keys::kScanDel: return 0x93;
        default: return 0;
    }
}

// Keypad digit 0-9 of a keypad key, -1 for other keys.
int keypad_digit(SDL_Scancode sc) {
    if (sc == SDL_SCANCODE_KP_0) return 0;
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 1 + (sc - SDL_SCANCODE_KP_1);
    return -1;
}

// Function key number 1-12, 0 for other keys.
int function_key(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 1 + (sc - SDL_SCANCODE_F1);
    return 0;
}

std::uint8_t function_key_scan(int n, bool shift, bool ctrl, bool alt) {
    if (n <= 10) {
        const int base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : keys::kScanF1;
        return static_cast<std::uint8_t>(base + n - 1);
    }
    const int base = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
    return static_cast<std::uint8_t>(base + n - 11);
}

// Decodes one UTF-8 sequence at s; returns the code point and moves s on.
// A broken sequence gives 0xFFFD.
std::uint32_t next_code_point(const char*& s) {
    const auto b0 = static_cast<unsigned char>(*s++);
    if (b0 < 0x80) return b0;
    int extra = 0;
    std::uint32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < extra; ++i) {
        const auto b = static_cast<unsigned char>(*s);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        ++s;
        cp = (cp << 6) | (b & 0x3F);
    }
    return cp;
}

std::uint8_t to8(std::uint8_t c6) { return static_cast<std::uint8_t>((c6 & 0x3F) * 255 / 63); }

}  // namespace

SdlHost::SdlHost() {
    // SDL would turn SIGINT and SIGTERM into a window close, which asks
    // questions; the host handles them itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    g_termination_signal = 0;
    struct sigaction action {};
    action.sa_handler = note_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns early
    for (std::size_t i = 0; i < kTerminationSignals.size(); ++i)
        sigaction(kTerminationSignals[i], &action, &old_actions_[i]);
}

SdlHost::~SdlHost() {
    restore_video();
    printer_.flush();
    SDL_Quit();  // also ends what SDL started on its own (the session bus link)
    for (std::size_t i = 0; i < kTerminationSignals.size(); ++i)
        sigaction(kTerminationSignals[i], &old_actions_[i], nullptr);
}

void SdlHost::check_terminated() const {
    if (const int sig = g_termination_signal; sig != 0) throw HostTerminated(sig);
}

bool SdlHost::set_video(Framebuffer& fb, const std::string& title) {
    restore_video();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: no video: %s\n", SDL_GetError());
        return false;
    }
    video_subsystem_ = true;
    // SDL falls back to a driver that draws into memory when it finds no
    // display; a window nobody can see is no screen.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (shows_nothing(driver) && (asked == nullptr || *asked == '\0')) {
        std::fprintf(stderr, "SDL: no display to show a window on (only the \"%s\" video driver works)\n",
                     driver != nullptr ? driver : "?");
        restore_video();
        return false;
    }

    // Open the window at the largest whole multiple of 640 x 480 that fits
    // comfortably on the desktop.
    int scale = 1;
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        while (640 * (scale + 1) <= usable.w * 9 / 10 && 480 * (scale + 1) <= usable.h * 9 / 10) ++scale;
    }
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale,
                               480 * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        restore_video();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        restore_video();
        return false;
    }
    fb_ = &fb;
    dirty_ = true;
    pointer_shown_ = -1;
    SDL_StartTextInput();
    present();
    return true;
}

void SdlHost::restore_video() {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window_);
    }
    scaled_ = nullptr;
    source_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    fb_ = nullptr;
    source_h_ = scaled_w_ = scaled_h_ = 0;
    if (video_subsystem_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_subsystem_ = false;
}

SdlHost::Box SdlHost::picture_box() const {
    int ow = 640, oh = 480;
    if (renderer_ != nullptr) SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    ow = std::max(ow, 1);
    oh = std::max(oh, 1);
    Box b;
    if (static_cast<long>(ow) * 3 <= static_cast<long>(oh) * 4) {
        b.w = ow;
        b.h = std::max(1, ow * 3 / 4);
    } else {
        b.h = oh;
        b.w = std::max(1, oh * 4 / 3);
    }
    b.x = (ow - b.w) / 2;
    b.y = (oh - b.h) / 2;
    return b;
}

bool SdlHost::ensure_textures(int box_w, int box_h) {
    const int h = fb_->height();
    if (source_ == nullptr || source_h_ != h) {
        if (source_ != nullptr) SDL_DestroyTexture(source_);
        source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    Framebuffer::kWidth, h);
        if (source_ == nullptr) return false;
        SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
        source_h_ = h;
        shown_generation_ = fb_->generation() - 1;  // force an upload
    }
    // Pixels are first blown up by whole numbers (crisp, all the same size)
    // to at least the box, then smoothed down to it, so that rows and
    // columns of a non-integer stretch do not come out of unequal width.
    const int sx = std::max(1, (box_w + Framebuffer::kWidth - 1) / Framebuffer::kWidth);
    const int sy = std::max(1, (box_h + h - 1) / h);
    const int want_w = Framebuffer::kWidth * sx, want_h = h * sy;
    SDL_RendererInfo info{};
    const bool fits = SDL_GetRendererInfo(renderer_, &info) == 0 &&
                      (info.max_texture_width == 0 || want_w <= info.max_texture_width) &&
                      (info.max_texture_height == 0 || want_h <= info.max_texture_height);
    const bool use_scaled = SDL_RenderTargetSupported(renderer_) && fits && (sx > 1 || sy > 1);
    if (!use_scaled) {
        if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
        scaled_ = nullptr;
        scaled_w_ = scaled_h_ = 0;
        return true;
    }
    if (scaled_ == nullptr || scaled_w_ != want_w || scaled_h_ != want_h) {
        if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, want_w, want_h);
        if (scaled_ != nullptr) {
            SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
            scaled_w_ = want_w;
            scaled_h_ = want_h;
        } else {
            scaled_w_ = scaled_h_ = 0;
        }
    }
    return true;
}

void SdlHost::render() {
    if (renderer_ == nullptr || fb_ == nullptr) return;
    const Box box = picture_box();
    if (!ensure_textures(box.w, box.h)) return;
    if (shown_generation_ != fb_->generation()) {
        std::uint32_t pal[16];
        for (int i = 0; i < 16; ++i) {
            const Rgb6 c = fb_->palette()[static_cast<std::size_t>(i)];
            pal[i] = 0xFF000000U | (std::uint32_t{to8(c.r)} << 16) | (std::uint32_t{to8(c.g)} << 8) | to8(c.b);
        }
        const std::size_t n = static_cast<std::size_t>(Framebuffer::kWidth) * static_cast<std::size_t>(fb_->height());
        argb_.resize(n);
        const std::uint8_t* px = fb_->data();
        for (std::size_t i = 0; i < n; ++i) argb_[i] = pal[px[i] & 0x0F];
        SDL_UpdateTexture(source_, nullptr, argb_.data(), Framebuffer::kWidth * 4);
        shown_generation_ = fb_->generation();
    }
    SDL_Texture* shown = source_;
    if (scaled_ != nullptr && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        shown = scaled_;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect dst{box.x, box.y, box.w, box.h};
    SDL_RenderCopy(renderer_, shown, nullptr, &dst);
    SDL_RenderPresent(renderer_);
    dirty_ = false;
}

void SdlHost::present() { render(); }

void SdlHost::present_if_needed() {
    if (fb_ == nullptr) return;
    if (dirty_ || shown_generation_ != fb_->generation()) render();
}

void SdlHost::set_mouse_from_window(int wx, int wy) {
    if (window_ == nullptr || renderer_ == nullptr || fb_ == nullptr) return;
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    ww = std::max(ww, 1);
    wh = std::max(wh, 1);
    // Window points to output pixels (they differ on high-density screens),
    // then into the picture box and back to framebuffer pixels.
    const long px = static_cast<long>(wx) * ow / ww;
    const long py = static_cast<long>(wy) * oh / wh;
    const Box b = picture_box();
    const long fx = (px - b.x) * Framebuffer::kWidth / b.w;
    const long fy = (py - b.y) * fb_->height() / b.h;
    mouse_.x = static_cast<int>(std::clamp<long>(fx, 0, Framebuffer::kWidth - 1));
    mouse_.y = static_cast<int>(std::clamp<long>(fy, 0, fb_->height() - 1));
}

void SdlHost::handle_key_down(const SDL_KeyboardEvent& key) {
    // Whatever text the previous key press was to give has come by now.
    suppress_text_ = false;
    text_scan_ = 0;
    const SDL_Scancode sc = key.keysym.scancode;
    const Uint16 mod = key.keysym.mod;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    // The right Alt is AltGr on many layouts and types characters.
    const bool alt = (mod & KMOD_LALT) != 0;
    const bool num = (mod & KMOD_NUM) != 0;

    auto deliver = [&](std::uint16_t w) {
        keys_.push_back(w);
        keys_new_ = true;
        suppress_text_ = true;
    };

    if (const std::uint8_t grey = grey_key_scan(sc); grey != 0) {
        if (alt) {
            deliver(word(0, static_cast<std::uint8_t>(grey + 0x50)));
        } else if (ctrl) {
            deliver(word(keys::kGrey, ctrl_cursor_scan(grey)));
        } else {
            deliver(word(keys::kGrey, grey));
        }
        return;
    }
    if (const int digit = keypad_digit(sc); digit >= 0 || sc == SDL_SCANCODE_KP_PERIOD) {
        const std::uint8_t scan = digit >= 0 ? keys::scan_for_keypad(digit) : keys::kScanDel;
        if (alt) {
            suppress_text_ = true;  // the keypad with Alt held composes codes; not used here
        } else if (ctrl) {
            deliver(word(0, ctrl_cursor_scan(scan)));
        } else if (num && !shift) {
            deliver(word(static_cast<std::uint8_t>(digit >= 0 ? '0' + digit : '.'), scan));
        } else {
            deliver(word(0, scan));
        }
        return;
    }
    if (const int f = function_key(sc); f != 0) {
        deliver(word(0, function_key_scan(f, shift, ctrl, alt)));
        return;
    }
    switch (sc) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_RETURN2:
        case SDL_SCANCODE_KP_ENTER:
            deliver(ctrl || alt ? word(0, keys::kScanEnter) : word(0x0D, keys::kScanEnter));
            return;
        case SDL_SCANCODE_ESCAPE:
            deliver(ctrl || alt ? word(0, keys::kScanEsc) : word(0x1B, keys::kScanEsc));
            return;
        case SDL_SCANCODE_BACKSPACE:
            deliver(ctrl || alt ? word(0, keys::kScanBackspace) : word(0x08, keys::kScanBackspace));
            return;
        case SDL_SCANCODE_TAB:
            deliver(ctrl || alt || shift ? word(0, keys::kScanTab) : word(0x09, keys::kScanTab));
            return;
        default: break;
    }
    const std::uint8_t scan = char_key_scan(sc);
    if (scan == 0) return;  // modifiers and keys a PC keyboard does not have
    if (ctrl || alt) {
        deliver(word(0, scan));
        return;
    }
    text_scan_ = scan;  // the character itself comes as text, in the user's layout
}

void SdlHost::handle_text(const char* utf8) {
    if (suppress_text_) {
        suppress_text_ = false;
        return;
    }
    const char* s = utf8;
    bool first = true;
    while (*s != '\0') {
        const std::uint32_t cp = next_code_point(s);
        if (cp < 0x20 || cp == 0x7F || cp > 0xFF) continue;  // no such byte to give
        const auto ch = static_cast<std::uint8_t>(cp);
        std::uint8_t scan = first && text_scan_ != 0 ? text_scan_ : keys::scan_for_char(ch);
        if (cp >= 0x80 && !(first && text_scan_ != 0)) scan = 0;
        keys_.push_back(word(ch, scan));
        keys_new_ = true;
        first = false;
    }
    text_scan_ = 0;
}

void SdlHost::handle_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: close_request_ = true; break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED: dirty_ = true; break;
                default: break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            dirty_ = true;
            if (fb_ != nullptr) shown_generation_ = fb_->generation() - 1;
            break;
        case SDL_KEYDOWN: handle_key_down(e.key); break;
        case SDL_TEXTINPUT: handle_text(e.text.text); break;
        case SDL_MOUSEMOTION: set_mouse_from_window(e.motion.x, e.motion.y); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            std::uint8_t bit = 0;
            if (e.button.button == SDL_BUTTON_LEFT) bit = 1;
            if (e.button.button == SDL_BUTTON_RIGHT) bit = 2;
            if (bit == 0) break;
            set_mouse_from_window(e.button.x, e.button.y);
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                buttons_ = static_cast<std::uint8_t>(buttons_ | bit);
            } else {
                buttons_ = static_cast<std::uint8_t>(buttons_ & ~bit);
            }
            // Every change of the buttons is shown to one poll of the
            // program, so a quick click is never lost between two polls.
            if (button_changes_.size() >= kMaxButtonChanges) button_changes_.pop_front();
            MouseState m = mouse_;
            m.buttons = buttons_;
            button_changes_.push_back(m);
            break;
        }
        default: break;
    }
}

void SdlHost::pump_events() {
    check_terminated();
    if (!video_subsystem_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) handle_event(e);
}

bool SdlHost::key_waiting() {
    if (keys_.empty()) pump_events();
    keys_new_ = false;
    return !keys_.empty();
}

std::uint16_t SdlHost::read_key() {
    if (keys_.empty()) return 0;
    const std::uint16_t w = keys_.front();
    keys_.pop_front();
    return w;
}

bool SdlHost::numlock() {
    pump_events();
    return (SDL_GetModState() & KMOD_NUM) != 0;
}

int SdlHost::mouse_reset() {
    buttons_ = 0;
    button_changes_.clear();
    return 2;
}

void SdlHost::set_pointer_visible(bool visible) { pointer_wanted_ = visible; }

void SdlHost::apply_pointer_visibility() {
    // Programs hide the pointer around every drawing; the system cursor
    // follows only the state in which the program waits, so it does not
    // flicker.
    const int want = pointer_wanted_ ? 1 : 0;
    if (window_ == nullptr || pointer_shown_ == want) return;
    SDL_ShowCursor(want != 0 ? SDL_ENABLE : SDL_DISABLE);
    pointer_shown_ = want;
}

MouseState SdlHost::mouse_state() {
    ++mouse_polls_;
    if (!button_changes_.empty()) {
        const MouseState m = button_changes_.front();
        button_changes_.pop_front();
        return m;
    }
    MouseState m = mouse_;
    m.buttons = buttons_;
    return m;
}

TimeOfDay SdlHost::time_of_day() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t secs = ts.tv_sec;
    tm local{};
    localtime_r(&secs, &local);
    return TimeOfDay{local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec,
                     static_cast<std::int32_t>(ts.tv_nsec / 1000000)};
}

std::int64_t SdlHost::calendar_time() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::uint8_t SdlHost::printer_putc(char c) { return printer_.putc(c); }

void SdlHost::idle_wait() {
    check_terminated();
    if (!video_subsystem_) {
        SDL_Delay(static_cast<Uint32>(kIdleTimeoutMs));
        check_terminated();
        return;
    }
    apply_pointer_visibility();
    present_if_needed();
    // Button changes kept for a program that did not look at the mouse in
    // a whole round of polling are dropped.
    if (mouse_polls_ == polls_at_last_wait_) button_changes_.clear();
    // Input that came in since the program last looked: let it look first.
    const bool fresh = keys_new_ || !button_changes_.empty();
    keys_new_ = false;
    if (!fresh) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, kIdleTimeoutMs) != 0) {
            handle_event(e);
            pump_events();
        }
        if (dirty_) present_if_needed();
    }
    polls_at_last_wait_ = mouse_polls_;
    check_terminated();
}

void SdlHost::sleep_ms(int ms) {
    if (ms <= 0) return;
    if (video_subsystem_) present_if_needed();
    // In steps of at most kIdleTimeoutMs, looking for a termination signal
    // after each.
    const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(ms);
    for (;;) {
        check_terminated();
        const Uint64 now = SDL_GetTicks64();
        if (now >= end) break;
        const int step = static_cast<int>(std::min<Uint64>(end - now, kIdleTimeoutMs));
        if (!video_subsystem_) {
            SDL_Delay(static_cast<Uint32>(step));
            continue;
        }
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, step) != 0) {
            handle_event(e);
            pump_events();
            if (dirty_) present_if_needed();
        }
    }
}

bool SdlHost::take_close_request() {
    pump_events();
    const bool r = close_request_;
    close_request_ = false;
    return r;
}

}  // namespace kv
