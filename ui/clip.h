#pragma once
// Save-under windows: every dialog saves the picture and the click regions
// under its rectangle and puts them back when it closes. Windows nest.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/reporter.h"
#include "ui/display.h"
#include "ui/input.h"

namespace kv {

struct ClipWindow {
    ClipWindow* next = nullptr;
    std::int16_t state = -1;  // -1 closed, -2 open without picture, >=0 open sequence number
    std::int16_t width = 0, height = 0;
    std::int16_t alloc_width = 0, alloc_height = 0;
    ScreenRect rect;  // pixels, clamped
    std::vector<std::uint8_t> picture;
    std::unique_ptr<ClickTable> regions;
};

class ClipWindows {
public:
    ClipWindows(Display& display, Input& input, Reporter& rep)
        : display_(display), input_(input), rep_(rep) {}
    ~ClipWindows();

    void clip_open(const ScreenRect& r);
    void clip_close();

    // For tests: the list from the head, and the counter.
    const ClipWindow* head() const { return head_; }
    int counter() const { return counter_; }
    int node_count() const;
    // For tests: make the next picture allocation fail.
    void fail_next_picture() { fail_next_picture_ = true; }

private:
    Display& display_;
    Input& input_;
    Reporter& rep_;
    ClipWindow* head_ = nullptr;
    std::int16_t counter_ = 0;
    bool fail_next_picture_ = false;
};

}  // namespace kv
