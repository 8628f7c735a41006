// The window host's keyboard and mouse, fed with the events SDL would
// deliver (on SDL's dummy video driver, so no display is needed): every
// key of the input table comes out as the key word the input routine
// turns into the right code in both NumLock columns, and the pointer maps
// back into framebuffer pixels.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/sdl_host.h"
#include "ui/input.h"

namespace kv {
namespace {

class SdlHostKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(host.set_video(fb, "test")) << SDL_GetError();
    }

    void key_down(SDL_Scancode sc, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // The key words the host has for the program now.
    std::vector<std::uint16_t> words() {
        std::vector<std::uint16_t> out;
        while (host.key_waiting()) out.push_back(host.read_key());
        return out;
    }
    // The code the input routine makes of the only key word waiting.
    int code(bool numlock_on) {
        const std::vector<std::uint16_t> w = words();
        if (w.size() != 1) return -100 - static_cast<int>(w.size());
        return Input::translate_key(w[0], numlock_on);
    }

    Framebuffer fb;
    SdlHost host;
};

TEST_F(SdlHostKeys, EveryKeyOfTheTableInBothNumLockColumns) {
    struct Case {
        const char* what;
        SDL_Scancode sc;
        Uint16 mod;    // KMOD_NUM: NumLock as the key event reports it
        bool numlock;  // the state the input routine has seen
        int want;
    };
    const Case cases[] = {
        // Grey cursor keys: middle column with NumLock on, compass off.
        {"grey Up on", SDL_SCANCODE_UP, KMOD_NUM, true, key::kUp},
        {"grey Down on", SDL_SCANCODE_DOWN, KMOD_NUM, true, key::kDown},
        {"grey Left on", SDL_SCANCODE_LEFT, KMOD_NUM, true, key::kLeft},
        {"grey Right on", SDL_SCANCODE_RIGHT, KMOD_NUM, true, key::kRight},
        {"grey Home on", SDL_SCANCODE_HOME, KMOD_NUM, true, key::kHome},
        {"grey End on", SDL_SCANCODE_END, KMOD_NUM, true, key::kEnd},
        {"grey PgUp on", SDL_SCANCODE_PAGEUP, KMOD_NUM, true, 0},
        {"grey PgDn on", SDL_SCANCODE_PAGEDOWN, KMOD_NUM, true, 0},
        {"grey Ins on", SDL_SCANCODE_INSERT, KMOD_NUM, true, 0},
        {"grey Del on", SDL_SCANCODE_DELETE, KMOD_NUM, true, 0},
        {"grey Up off", SDL_SCANCODE_UP, KMOD_NONE, false, key::kCompassN},
        {"grey PgUp off", SDL_SCANCODE_PAGEUP, KMOD_NONE, false, key::kCompassNE},
        {"grey Ins off", SDL_SCANCODE_INSERT, KMOD_NONE, false, key::kCompassCentre},
        // Keypad with NumLock on types digits.
        {"KP8 on", SDL_SCANCODE_KP_8, KMOD_NUM, true, '8'},
        {"KP0 on", SDL_SCANCODE_KP_0, KMOD_NUM, true, '0'},
        // Keypad with NumLock off: the compass.
        {"KP1 off", SDL_SCANCODE_KP_1, KMOD_NONE, false, key::kCompassSW},
        {"KP2 off", SDL_SCANCODE_KP_2, KMOD_NONE, false, key::kCompassS},
        {"KP3 off", SDL_SCANCODE_KP_3, KMOD_NONE, false, key::kCompassSE},
        {"KP4 off", SDL_SCANCODE_KP_4, KMOD_NONE, false, key::kCompassW},
        {"KP0 off", SDL_SCANCODE_KP_0, KMOD_NONE, false, key::kCompassCentre},
        {"KP6 off", SDL_SCANCODE_KP_6, KMOD_NONE, false, key::kCompassE},
        {"KP7 off", SDL_SCANCODE_KP_7, KMOD_NONE, false, key::kCompassNW},
        {"KP8 off", SDL_SCANCODE_KP_8, KMOD_NONE, false, key::kCompassN},
        {"KP9 off", SDL_SCANCODE_KP_9, KMOD_NONE, false, key::kCompassNE},
        {"KP5 off", SDL_SCANCODE_KP_5, KMOD_NONE, false, 0},
        // Keys with a code of their own, the same in both columns.
        {"F1", SDL_SCANCODE_F1, KMOD_NONE, true, key::kF1},
        {"F1 off", SDL_SCANCODE_F1, KMOD_NONE, false, key::kF1},
        {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, true, key::kEnter},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_NONE, false, key::kEnter},
        {"Backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, true, key::kBackspace},
        {"Esc", SDL_SCANCODE_ESCAPE, KMOD_NONE, true, key::kEsc},
        // Keys without a character and not in the table are ignored.
        {"F2", SDL_SCANCODE_F2, KMOD_NONE, true, 0},
        {"Ctrl+A", SDL_SCANCODE_A, KMOD_LCTRL, true, 0},
        {"Alt+Up", SDL_SCANCODE_UP, KMOD_LALT, false, 0},
    };
    for (const Case& c : cases) {
        key_down(c.sc, c.mod);
        text("");  // any text SDL sends after a key that has a code of its own is dropped
        EXPECT_EQ(code(c.numlock), c.want) << c.what;
    }
}

TEST_F(SdlHostKeys, TypedCharactersFollowTheLayoutAndKeepTheirScanCode) {
    // The physical key A typing "q" (as on an AZERTY keyboard): the
    // character is what the layout typed, the scan code the key's.
    key_down(SDL_SCANCODE_A);
    text("q");
    EXPECT_EQ(words(), std::vector<std::uint16_t>{0x1E00 | 'q'});
    // A character of the upper half of the byte range gets through as
    // that byte; one beyond it gives nothing.
    text("\xC3\xA9");  // U+00E9
    EXPECT_EQ(words(), std::vector<std::uint16_t>{0xE9});
    text("\xE2\x82\xAC");  // U+20AC
    EXPECT_TRUE(words().empty());
    // Shifted "?" on a US keyboard.
    key_down(SDL_SCANCODE_SLASH, KMOD_LSHIFT);
    text("?");
    const std::vector<std::uint16_t> w = words();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(Input::translate_key(w[0], true), '?');
}

TEST_F(SdlHostKeys, MouseMapsBackIntoFramebufferPixelsAndCloseIsReportedOnce) {
    int ww = 0, wh = 0;
    SDL_Window* win = SDL_GetWindowFromID(1);
    ASSERT_NE(win, nullptr);
    SDL_GetWindowSize(win, &ww, &wh);
    ASSERT_EQ(ww * 3, wh * 4) << ww << "x" << wh;  // opened at 4:3

    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = ww / 2;
    e.button.y = wh / 2;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    (void)host.key_waiting();  // lets the host take its events
    const MouseState m = host.mouse_state();
    EXPECT_EQ(m.x, 320);
    EXPECT_EQ(m.y, 100);
    EXPECT_EQ(m.buttons, 1);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_TRUE(host.take_close_request());
    EXPECT_FALSE(host.take_close_request());
}

}  // namespace
}  // namespace kv
