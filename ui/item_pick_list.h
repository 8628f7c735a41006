#pragma once
// The pop-up list of item names that item fields offer on "?": 18 lines of
// "number name" at the right of the screen, paged with the cursor keys and
// positioned by typing an item number.

#include <cstdint>
#include <string>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "ui/clip.h"
#include "ui/display.h"

namespace kv {

class ItemPickList {
public:
    // The program-wide item-pick-list mode of the field editor.
    enum Mode { kOff = 0, kReady = 1, kOpen = 2 };
    static constexpr ScreenRect kRect{kRectCells | kRectWide, 55, 78, 3, 20};
    static constexpr int kLines = 18;
    static constexpr int kMaxDigits = 5;

    ItemPickList(Display& display, ClipWindows& clips, const ItemList& items, const StringTable& strings,
                 Reporter& rep)
        : display_(display), clips_(clips), items_(items), strings_(strings), rep_(rep) {}

    int mode() const { return mode_; }
    // Item fields set kReady at their start and kOff at their end.
    void set_mode(int m) { mode_ = m; }
    bool is_open() const { return mode_ == kOpen; }

    // Opens the list over a clip window; a fatal error unless an item
    // field is ready for it.
    void open();
    // Closes the list if it is open; a fatal error when no item field is
    // active.
    void close();
    // Pages by a cursor key code: Home, End, Up/Left back, Down/Right on.
    void move(int key_code);
    // A digit typed into the item field.
    void digit(char d);
    // The item field took back its last character.
    void take_back();

    int top() const { return top_; }
    const std::string& typed() const { return typed_; }

private:
    void draw();

    Display& display_;
    ClipWindows& clips_;
    const ItemList& items_;
    const StringTable& strings_;
    Reporter& rep_;
    int mode_ = kOff;
    int top_ = 0;
    std::string typed_;
};

}  // namespace kv
