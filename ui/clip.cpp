/*
 * Saves the pixels and click regions under a window and restores them when it closes. The windows
 * form one linked list: open ones stand at the head, newest first, and closed ones behind them
 * keep their buffers for reuse. clip_open puts its node at the head and clip_close takes the head,
 * so windows must be closed in the reverse order of opening.
 */
#include "ui/clip.h"

#include <algorithm>
#include <new>

namespace kv {

ClipWindows::~ClipWindows() {
    while (head_ != nullptr) {
        ClipWindow* next = head_->next;
        delete head_;
        head_ = next;
    }
}

int ClipWindows::node_count() const {
    int n = 0;
    for (const ClipWindow* w = head_; w != nullptr; w = w->next) ++n;
    return n;
}

void ClipWindows::clip_open(const ScreenRect& r) {
    // The area saved: at most screen lines 7 to height - 4 (pixel y 10 to
    // height - 1), the whole width.
    ScreenRect p = Display::rect_to_pixels(r);
    const int bottom_limit = display_.screen_height() - 1;
    p.x0 = static_cast<std::int16_t>(std::max<int>(p.x0, 0));
    p.y0 = static_cast<std::int16_t>(std::max<int>(p.y0, 10));
    p.x1 = static_cast<std::int16_t>(std::min<int>(p.x1, 639));
    p.y1 = static_cast<std::int16_t>(std::min<int>(p.y1, bottom_limit));
    // A rectangle wholly outside the limits gives 0 instead of a negative size. Its area of 0 then
    // fails the ratio test below, so it gets a new node.
    const int width = std::max(0, p.x1 - p.x0 + 1);
    const int height = std::max(0, p.y1 - p.y0 + 1);

    // Reuse the closed node whose buffer this window fills best, if it
    // fills more than a fifth of it; on a tie the node nearer the head.
    ClipWindow* best = nullptr;
    ClipWindow* best_prev = nullptr;
    std::int64_t best_used = 0, best_alloc = 1;  // ratio best_used / best_alloc
    const std::int64_t used = static_cast<std::int64_t>(width) * height;
    ClipWindow* prev = nullptr;
    for (ClipWindow* w = head_; w != nullptr; prev = w, w = w->next) {
        if (w->state != -1 || w->alloc_width < width || w->alloc_height < height) continue;
        const std::int64_t alloc = static_cast<std::int64_t>(w->alloc_width) * w->alloc_height;
        if (alloc <= 0 || used * 5 <= alloc) continue;  // ratio not above 0.2
        // Compares the two ratios by cross-multiplying, without division. For 5000 pixels, a
        // buffer of 10000 beats one of 20000, and one of 25000 was already refused because 5000 *
        // 5 is not above it.
        if (best == nullptr || used * best_alloc > best_used * alloc) {
            best = w;
            best_prev = prev;
            best_used = used;
            best_alloc = alloc;
        }
    }

    ClipWindow* node = best;
    if (node != nullptr) {
        // Without a predecessor the node is the head already and nothing needs relinking.
        if (best_prev != nullptr) {
            best_prev->next = node->next;
            node->next = head_;
            head_ = node;
        }
    } else {
        node = new (std::nothrow) ClipWindow;
        if (node == nullptr) rep_.fatal_error("Gfx.clip - out of memory");
        node->alloc_width = static_cast<std::int16_t>(width);
        node->alloc_height = static_cast<std::int16_t>(height);
        bool have_picture = !fail_next_picture_;
        fail_next_picture_ = false;
        if (have_picture) {
            try {
                node->picture.reserve(Framebuffer::image_size(width, height));
            } catch (const std::bad_alloc&) {
                have_picture = false;
            }
        }
        // The click regions are saved even when the picture is not, so that
        // a dialog's regions still vanish with it.
        node->regions.reset(new (std::nothrow) ClickTable);
        if (!have_picture) node->state = -2;
        node->next = head_;
        head_ = node;
    }

    node->rect = p;
    node->width = static_cast<std::int16_t>(width);
    node->height = static_cast<std::int16_t>(height);
    if (node->regions) *node->regions = input_.click_table();

    // Remembered because the sequence number is about to overwrite the -2, which must be back in
    // place for clip_close.
    const bool no_picture = node->state == -2;
    node->state = counter_;
    ++counter_;
    if (no_picture) {
        node->state = -2;
        return;
    }
    if (width > 0 && height > 0)
        display_.save_pixels(p.x0, p.y0 - 3, p.x1, p.y1 - 3, node->picture);
    else
        node->picture.clear();
}

void ClipWindows::clip_close() {
    if (counter_ == 0 || head_ == nullptr) return;
    if (head_->state == -1) return;  // no window is open
    ClipWindow* node = head_;
    head_ = node->next;
    node->next = nullptr;

    // A node without a picture has no buffer worth keeping, so it is deleted once its regions are
    // restored.
    if (node->state == -2) {
        if (node->regions) input_.click_table() = *node->regions;
        delete node;
        --counter_;
        return;
    }

    // The closed node goes behind the windows still open, which makes the next newest one the head
    // again.
    if (head_ == nullptr) {
        head_ = node;
    } else {
        ClipWindow* tail = head_;
        while (tail->next != nullptr) tail = tail->next;
        tail->next = node;
    }
    node->state = -1;
    if (node->regions) input_.click_table() = *node->regions;
    if (!node->picture.empty()) display_.put_pixels(node->rect.x0, node->rect.y0 - 3, node->picture, PutMode::Replace);
}

}  // namespace kv
