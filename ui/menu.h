#pragma once
// The keyboard menu tree: records in pre-order, labels and hot keys from
// the string file, and the driver that takes one selection.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/strings.h"
#include "ui/display.h"
#include "ui/input.h"

namespace kv {

struct MenuItem {
    const char* label = "";
    char hot_key = 0;
    std::int8_t child_count = 0;
    std::function<void()> command;  // empty for a submenu
    std::uint16_t flags = 0;        // bit 0: free (works without a database)
    std::int16_t help = 0;          // help index h: strings 303+2h, 304+2h
    MenuItem* next = nullptr;
    MenuItem* first_child = nullptr;
    MenuItem* parent = nullptr;
};

inline constexpr std::uint16_t kMenuFree = 1;

// What the driver needs to know of the program around it.
class MenuHooks {
public:
    virtual ~MenuHooks() = default;
    virtual bool database_open() const = 0;
    virtual bool report_echo_on() const = 0;
    virtual bool report_file_open() const = 0;
    // While the left button is held with a database open: a key that edits
    // the province under the cursor. Returns true when it changed something.
    virtual bool province_key(char key) = 0;
    // Called when the driver starts, so the province under the cursor is
    // looked up (may do nothing).
    virtual void select_started() {}
};

class Menu {
public:
    enum Result { kNothing = 1, kMouse = 2, kCommand = 3, kProvince = 4 };

    Menu(std::vector<MenuItem>& table, const StringTable& strings, Display& display, Input& input,
         MenuHooks& hooks)
        : table_(table), strings_(strings), display_(display), input_(input), hooks_(hooks) {}

    int build_menu(int index, MenuItem* parent);
    int menu_select();
    const MenuItem* pending() const { return pending_; }
    const std::string& prompt_line() const { return prompt_; }

private:
    void show_prompt();       // refills the prompt area and prints the prompt line
    void show_indicators();   // report echo and report file marks
    void show_help(int h);

    std::vector<MenuItem>& table_;
    const StringTable& strings_;
    Display& display_;
    Input& input_;
    MenuHooks& hooks_;
    const MenuItem* pending_ = nullptr;
    std::string prompt_;
};

}  // namespace kv
