/*
 * Shows one page of the item list in a pop-up and moves its first line, top_, by cursor keys or by
 * the item number being typed. set_mode() must have made mode_ kReady before open(); close() puts
 * it back to kReady. move() and digit() change top_ even while the list is closed, so a later
 * open() starts where they left it.
 */
#include "ui/item_pick_list.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/string_ids.h"
#include "ui/input.h"

namespace kv {

void ItemPickList::open() {
    if (mode_ != kReady) rep_.fatal_error(strings_.get_string(sid::kItemPickOpenedOutOfTurn));
    clips_.clip_open(kRect);
    display_.draw_framed_box(kRect, 3);
    mode_ = kOpen;
    // top_ is kept between openings, so it is checked against the present count.
    if (top_ >= items_.count()) top_ = 0;
    typed_.clear();
    draw();
}

void ItemPickList::close() {
    if (mode_ == kOff) rep_.fatal_error(strings_.get_string(sid::kItemPickClosedOutOfTurn));
    if (mode_ != kOpen) return;
    clips_.clip_close();
    mode_ = kReady;
}

void ItemPickList::draw() {
    TextWindow& w = display_.window();
    const int col = w.col, row = w.row;
    display_.fill_cells(kRect.x0, kRect.x1, kRect.y0, kRect.y1);
    const int width = kRect.x1 - kRect.x0 + 1;
    for (int i = 0; i < kLines && top_ + i < items_.count(); ++i) {
        const ItemRecord& item = items_.at(top_ + i);
        std::string line = std::to_string(item.number);
        line += ' ';
        // A name that fills its whole array has no NUL, so the search is bounded by the array's
        // size.
        const void* nul = std::memchr(item.name, 0, sizeof item.name);
        line.append(item.name, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - item.name) : sizeof item.name);
        display_.print_at(kRect.x0, kRect.y0 + i, cut_text(std::move(line), width));
    }
    // The text position is put back, since the printing above goes through the same window.
    w.col = col;
    w.row = row;
}

void ItemPickList::move(int key_code) {
    int t = top_;
    switch (key_code) {
        case key::kHome: t = 0; break;
        case key::kEnd: t = items_.count() - kLines; break;
        case key::kUp:
        case key::kLeft: t -= kLines; break;
        case key::kDown:
        case key::kRight: t += kLines; break;
        default: return;
    }
    // With 40 items End gives 22, and Down from there gives 40, cut to 39; an empty list gives 0.
    t = std::max(0, std::min(t, items_.count() - 1));
    if (t != top_) {
        top_ = t;
        if (is_open()) draw();
    }
}

void ItemPickList::digit(char d) {
    if (d < '0' || d > '9') return;
    if (static_cast<int>(typed_.size()) < kMaxDigits) typed_ += d;
    const int n = std::stoi(typed_);
    if (n < 100 || n > 9999) return;
    const int idx = items_.find_index(static_cast<std::int16_t>(n));
    if (idx < 0 || (idx >= top_ && idx < top_ + kLines)) return;
    top_ = idx;
    if (is_open()) draw();
}

void ItemPickList::take_back() {
    if (!typed_.empty()) typed_.pop_back();
}

}  // namespace kv
