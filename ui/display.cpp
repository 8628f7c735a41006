/*
 * Draws rectangles, bevels, text, cell images and raw pixels into one framebuffer. init_display
 * comes first: it sets the height and palette and, outside the importer, unpacks the cell images
 * that draw_icon and draw_masked_icon later blend. Colours and cursor belong to the selected text
 * window, so successive text calls build on each other. Rectangles in pixels hold y values 3 above
 * the screen line, and the drawing code takes the 3 off again. With a cache set, the colour and
 * icon files are read anew only when their stamp no longer matches.
 */
#include "ui/display.h"

#include <cstdio>
#include <iterator>
#include <memory>

#include "foundation/paths.h"
#include "foundation/string_ids.h"

namespace kv {

namespace {

constexpr int kIconWidth = Display::kCellWidth;
constexpr int kIconHeight = Display::kCellHeight;
constexpr int kColourLineLimit = 29;  // bytes of one colour file line, line end included
constexpr int kColourLines = 16;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Keeps the low four bits, so a number outside 0-15 wraps around: 16 becomes 0.
std::uint8_t colour_index(int c) { return static_cast<std::uint8_t>(c & 0x0F); }

bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The header is width, height and 0 as 16-bit numbers, low byte first. resize keeps these six
// bytes and appends zeros, which makes every pixel colour 0.
std::vector<std::uint8_t> blank_cell_image() {
    static constexpr std::uint8_t kHeader[] = {kIconWidth, 0, kIconHeight, 0, 0, 0};
    std::vector<std::uint8_t> img(std::begin(kHeader), std::end(kHeader));
    img.resize(Framebuffer::image_size(kIconWidth, kIconHeight), 0);
    return img;
}

// Reads one line of at most `limit` bytes (its line end included) into
// `line`; a longer line is left for the next call. False at end of file.
bool read_limited_line(std::FILE* f, int limit, std::string& line) {
    line.clear();
    while (static_cast<int>(line.size()) < limit) {
        const int c = std::fgetc(f);
        if (c == EOF) break;
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    // A blank line still holds its '\n' and so counts as a line, as does a last line without a
    // line end.
    return !line.empty();
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Leading blanks, an optional "0x", then hex digits up to the first other
// character. No digits gives 0.
std::uint32_t parse_hex(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && i + 2 < s.size() &&
        hex_digit(s[i + 2]) >= 0)
        i += 2;
    std::uint32_t v = 0;
    for (; i < s.size(); ++i) {
        const int d = hex_digit(s[i]);
        if (d < 0) break;
        // Beyond eight digits the earliest ones are shifted out at the top, so the last eight
        // decide the value.
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return v;
}

}  // namespace

// Width counts bytes. The first test also keeps a negative width from turning into a huge size in
// the cast.
std::string cut_text(std::string text, int width) {
    if (width <= 0) return {};
    if (static_cast<int>(text.size()) > width) text.resize(static_cast<std::size_t>(width));
    return text;
}

// ---------------------------------------------------------------- set-up

bool Display::init_display(bool importer, const std::string& title) {
    importer_ = importer;
    int height = 200;
    // Only the importer, and only with "PAL" in any mix of case, gets 250 lines; everything else
    // has 200.
    if (importer && equals_ignore_case(strings_.get_string(sid::kVideoStandard), "PAL")) height = 250;
    fb_.set_height(height);
    fb_.reset_palette();
    // video_on_ is set only after this succeeds, so a failed start does not make restore_display
    // hand back a mode that was never set.
    if (!host_.set_video(fb_, title)) return false;
    video_on_ = true;
    title_w_ = 8;
    title_h_ = 8;
    mode_ = TextMode::Transparent;
    windows_ = {};
    current_ = 0;
    layout_ = Layout{};
    // The importer leaves both lists empty, and draw_icon then ignores every image number.
    images_.clear();
    pixels_.clear();
    if (!importer) {
        images_.resize(kCellImages);
        pixels_.resize(kCellImages);
        // Every image starts blank: one is unpacked, the others are copies
        // of it.
        set_cell_image(0, blank_cell_image());
        for (std::size_t i = 1; i < images_.size(); ++i) {
            images_[i] = images_[0];
            pixels_[i] = pixels_[0];
        }
    }
    load_colour_file();
    if (!importer) {
        // Must follow the blank fill: the file overwrites images from the front, and those it does
        // not reach keep the blank.
        load_icons();
    } else {
        const int h = height;
        layout_.screen_frame = ScreenRect{kRectFrame, 2, 637, 12, static_cast<std::int16_t>(h - 3)};
        // In cells: columns 2 to 77, and rows 16 to 22 at height 200 or 16 to 28 at height 250,
        // where 250 / 8 gives 31.
        layout_.text_area = ScreenRect{kRectCells, 2, static_cast<std::int16_t>(640 / 8 - 3), 16,
                                       static_cast<std::int16_t>(h / 8 - 3)};
    }
    return true;
}

// Line i sets palette entry i. A file of fewer than 16 lines leaves the
// entries it does not reach as the mode set them.
void Display::load_colour_file() {
    const std::string path = data_path("KRVCOLOR.V4");
    // As everywhere a load is kept, the stamp is taken before the file is
    // read.
    std::optional<FileStamp> stamp;
    if (cache_) {
        // If the file changes while it is being read, the older stamp will not match at the next
        // load and the file is read again.
        stamp = file_stamp(path, *sys_);
        if (stamp && cache_->colours_stamp == stamp) {
            for (std::size_t i = 0; i < cache_->colours.size(); ++i) fb_.set_palette(static_cast<int>(i), cache_->colours[i]);
            return;
        }
        // Dropped before the file is opened, so a failed load cannot leave old colours behind
        // under a stamp.
        cache_->colours_stamp.reset();
        cache_->colours.clear();
    }
    File f(sys_->fopen(path.c_str(), "rb"));
    if (!f) {
        rep_.warning(strings_.get_string(sid::kColourFileMissing));
        return;
    }
    std::vector<Rgb6> set;
    std::string line;
    for (int i = 0; i < kColourLines; ++i) {
        // A line above the limit comes back in pieces, and each piece sets an entry of its own: 40
        // bytes give one of 29 and one of 11.
        if (!read_limited_line(f.get(), kColourLineLimit, line)) break;
        const std::uint32_t v = parse_hex(line);
        // The lowest byte is the first component, and each is cut to six bits: 0x3F2A15 gives 21,
        // 42, 63.
        const Rgb6 c{static_cast<std::uint8_t>(v & 0x3F), static_cast<std::uint8_t>((v >> 8) & 0x3F),
                     static_cast<std::uint8_t>((v >> 16) & 0x3F)};
        fb_.set_palette(i, c);
        if (cache_) set.push_back(c);
    }
    // A read error looks like the end of the file in the loop above, so it is checked here to keep
    // an incomplete set out of the cache. A file that is merely short is cached.
    if (cache_ && stamp && !std::ferror(f.get())) {
        cache_->colours = std::move(set);
        cache_->colours_stamp = stamp;
    }
}

void Display::restore_display() {
    images_.clear();
    images_.shrink_to_fit();
    pixels_.clear();
    pixels_.shrink_to_fit();
    // The flag makes a second call harmless to the host, which is asked to restore the video only
    // once per successful start.
    if (video_on_) host_.restore_video();
    video_on_ = false;
}

// ---------------------------------------------------------------- rectangles

ScreenRect Display::rect_to_pixels(const ScreenRect& r) {
    // For cells in columns 2 to 5 of row 3, the first step gives x 14 to 49 and y 26 to 35, and
    // the frame step widens that to 12 to 51 and 24 to 37. The result has flags 0, so converting
    // it again changes nothing.
    int x0 = r.x0, x1 = r.x1, y0 = r.y0, y1 = r.y1;
    if (r.flags & kRectCells) {
        x0 = 8 * x0 - 2;
        x1 = 8 * x1 + 9;
        y0 = 8 * y0 + 2;
        y1 = 8 * y1 + 11;
    }
    if (r.flags & kRectWide) {
        x0 -= 8;
        x1 += 8;
        y0 -= 5;
        y1 += 5;
    }
    if (r.flags & (kRectCells | kRectFrame)) {
        x0 -= 2;
        x1 += 2;
        y0 -= 2;
        y1 += 2;
    }
    return ScreenRect{0, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y0),
                      static_cast<std::int16_t>(y1)};
}

void Display::fill_rect(const ScreenRect& r, int colour) {
    // Fills show colour 4 as 2, while draw_bevel uses 4 as it is.
    if (colour == 4) colour = 2;
    // A cell rectangle is filled without the two-pixel border that rect_to_pixels adds, which
    // leaves that border to draw_bevel. The -1 and +8 are that function's +2 and +11 less the 3.
    if (r.flags & kRectCells)
        fill_pixels(8 * r.x0 - 2, 8 * r.y0 - 1, 8 * r.x1 + 9, 8 * r.y1 + 8, colour);
    else
        fill_pixels(r.x0, r.y0 - 3, r.x1, r.y1 - 3, colour);
}

void Display::draw_bevel(const ScreenRect& r, int first, int second) {
    const ScreenRect p = rect_to_pixels(r);
    PointerHidden hide(mouse_);
    const auto a = colour_index(first), b = colour_index(second);
    // Draws two outlines, the second one pixel further in. Right and bottom come last, so the top
    // right and bottom left corners take the second colour.
    for (int k = 0; k < 2; ++k) {
        const int x0 = p.x0 + k, x1 = p.x1 - k;
        const int y0 = p.y0 - 3 + k, y1 = p.y1 - 3 - k;
        fb_.line(x0, y0, x1, y0, a);  // top
        fb_.line(x0, y0, x0, y1, a);  // left
        fb_.line(x1, y0, x1, y1, b);  // right
        fb_.line(x0, y1, x1, y1, b);  // bottom
    }
}

void Display::draw_framed_box(const ScreenRect& r, int colour) {
    // Filled first, and over the converted rectangle, so the fill also covers the border where the
    // bevel is drawn next.
    fill_rect(rect_to_pixels(r), colour);
    draw_bevel(r, 5, 4);
    ScreenRect inner = r;
    // Toggles the flag: a wide box gets a second bevel further in, and a box that is not wide gets
    // one further out. Swapping the two colours makes it look sunk where the first looks raised.
    inner.flags = static_cast<std::int16_t>(inner.flags ^ kRectWide);
    draw_bevel(inner, 4, 5);
}

void Display::draw_screen_frame() {
    // The frame is filled first, as it would paint over whatever part of the two areas lies within
    // it.
    fill_rect(layout_.screen_frame, 4);
    draw_bevel(layout_.screen_frame, 5, 4);
    draw_bevel(layout_.map_area, 4, 5);
    fill_rect(layout_.map_area, 0);
    draw_bevel(layout_.prompt_area, 4, 5);
    fill_rect(layout_.prompt_area, 3);
}

// ---------------------------------------------------------------- text

void Display::set_text_colours(int fg, int bg) {
    window().fg = fg;
    window().bg = bg;
}

void Display::print_at(int col, int row, std::string_view text) {
    TextWindow& w = window();
    // A 0 means "go on at the cursor", which is how print_highlighted joins its pieces.
    if (col == 0) col = w.col;
    if (row == 0) row = w.row;
    // A leading backspace clears the cell to the left and leaves the cursor there; the rest of the
    // text is ignored.
    if (!text.empty() && text[0] == '\b') {
        if (col > 0) --col;
        fill_pixels(8 * col, 8 * row, 8 * col + 7, 8 * row + 7, w.bg);
        w.col = col;
        w.row = row;
        return;
    }
    if (!text.empty()) {
        PointerHidden hide(mouse_);
        const int n = static_cast<int>(text.size());
        if (mode_ == TextMode::Opaque)
            fb_.fill_rect(8 * col, 8 * row, 8 * (col + n) - 1, 8 * row + 7, colour_index(w.bg));
        // Takes the bottom left pixel of the first cell as the background of the whole text. With
        // background 3 and text colour 1, x is 2, and 3 ^ 2 gives 1. Where the background differs
        // from that pixel, the text comes out in another colour. In opaque mode the fill above has
        // made it uniform.
        const std::uint8_t s = fb_.pixel(8 * col, 8 * row + 7);
        const auto x = static_cast<std::uint8_t>(s ^ colour_index(w.fg));
        for (int i = 0; i < n; ++i)
            fb_.draw_char_xor(8 * (col + i), 8 * row, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), x);
        col += n;
    }
    w.col = col;
    w.row = row;
}

void Display::fill_cells(int col0, int col1, int row0, int row1) {
    fill_pixels(8 * col0, 8 * row0, 8 * col1 + 7, 8 * row1 + 7, window().bg);
}

void Display::print_highlighted(std::string_view label, int col, int row, int hi, int normal, int pos) {
    set_text_mode(TextMode::Transparent);
    const std::size_t n = label.size();
    // A position outside the label, such as -1, becomes n, and the whole label is then printed in
    // the normal colour.
    const std::size_t p = (pos >= 0 && static_cast<std::size_t>(pos) < n) ? static_cast<std::size_t>(pos) : n;
    set_text_colours(normal, 0);
    print_at(col, row, label.substr(0, p));
    if (p < n) {
        set_text_colours(hi, 0);
        print_at(0, 0, label.substr(p, 1));
        set_text_colours(normal, 0);
        print_at(0, 0, label.substr(p + 1));
    }
}

void Display::draw_button(std::string_view label, int centre, int row, int style, std::int32_t id, int hot,
                          Input& input) {
    const int len = static_cast<int>(label.size());
    // Leaves one blank cell on each side: a label of 4 around column 10 gives a button from 7 to
    // 12 with the text in 8 to 11.
    const int left = centre - len / 2 - 1;
    const ScreenRect r = cells(kRectCells, left, left + len + 1, row, row);
    // Has to come before the text, which takes its background from the pixels on the screen.
    fill_rect(r, style);
    print_highlighted(label, left + 1, row, 6, 1, hot);
    draw_bevel(r, 5, 4);
    input.add_click_region(r, id);
    // The earlier mode is not put back, so a caller that wants transparent text must set it again
    // after a button.
    set_text_mode(TextMode::Opaque);
}

void Display::draw_title(std::string_view title) {
    fill_pixels(0, 0, 630, 6, 0);
    // The title is drawn at 7 by 7, and the size in force before is restored at the end.
    const int saved_w = title_w_, saved_h = title_h_;
    set_title_char_size(7, 7);
    const int len = static_cast<int>(title.size());
    // Centres between pixels 2 and 637 at 8 pixels a character: a title of 10 starts at (639 - 80)
    // / 2 = 279.
    const int x = (2 + 637 - 8 * len) / 2;
    {
        PointerHidden hide(mouse_);
        for (int i = 0; i < len; ++i)
            fb_.draw_char_scaled(x + 8 * i, 0, static_cast<std::uint8_t>(title[static_cast<std::size_t>(i)]), title_w_,
                                 title_h_, 1);
    }
    set_title_char_size(saved_w, saved_h);
}

int Display::open_text_window() {
    // Resets window 0 with its colours and cursor but does not select it; that takes
    // select_text_window.
    windows_[0] = TextWindow{};
    return 0;
}

void Display::select_text_window(int n) {
    if (n >= 0 && n < static_cast<int>(windows_.size())) current_ = n;
}

// ---------------------------------------------------------------- images

void Display::load_icons() {
    const std::string path = data_path("pics/icons.v4");
    std::optional<FileStamp> stamp;
    if (cache_) {
        stamp = file_stamp(path, *sys_);
        // The number of slots must match too, because it decided how many images the cached load
        // could read.
        if (stamp && cache_->icons_stamp == stamp && cache_->icon_slots == images_.size()) {
            for (std::size_t i = 0; i < cache_->images.size(); ++i) {
                images_[i] = cache_->images[i];
                pixels_[i] = cache_->pixels[i];
            }
            return;
        }
        // Cleared before reading, so a load that fails leaves no stamp that would vouch for the
        // old images.
        cache_->icons_stamp.reset();
        cache_->images.clear();
        cache_->pixels.clear();
    }
    File f(sys_->fopen(path.c_str(), "rb"));
    if (!f) {
        rep_.warning("Cannot read icon file!");
        return;
    }
    const std::size_t size = Framebuffer::image_size(kIconWidth, kIconHeight);
    std::vector<std::uint8_t> buf(size);
    std::size_t filled = 0;
    for (; filled < images_.size(); ++filled) {
        if (std::fread(buf.data(), 1, size, f.get()) != size) break;  // short file: the rest stay blank
        const int w = buf[0] | (buf[1] << 8);
        const int h = buf[2] | (buf[3] << 8);
        // An image of another size turns blank but still uses up its number, so the images after
        // it keep theirs.
        set_cell_image(filled, w == kIconWidth && h == kIconHeight ? buf : blank_cell_image());
    }
    if (cache_ && stamp && !std::ferror(f.get())) {
        // Keeps just the images that were read; on a later hit the others are the blanks from
        // init_display.
        cache_->images.assign(images_.begin(), images_.begin() + static_cast<std::ptrdiff_t>(filled));
        cache_->pixels.assign(pixels_.begin(), pixels_.begin() + static_cast<std::ptrdiff_t>(filled));
        cache_->icon_slots = images_.size();
        cache_->icons_stamp = stamp;
    }
}

void Display::set_cell_image(std::size_t n, std::vector<std::uint8_t> img) {
    // Prepares both operands of a blend. In set the 32nd column adds nothing, and in keep it is
    // 0xFF, so whatever the screen shows there survives when the image is used as a mask.
    CellPixels& p = pixels_[n];
    Framebuffer::unpack_image(img.data(), img.size(), kCellStride, kCellHeight, 0x00, p.set.data());
    p.keep = p.set;
    for (std::size_t r = 0; r < static_cast<std::size_t>(kIconHeight); ++r)
        for (std::size_t c = kIconWidth; c < kCellStride; ++c) p.keep[r * kCellStride + c] = 0xFF;
    images_[n] = std::move(img);
}

namespace {

// The other operand of each one-image mode, per 32-pixel row: copying
// keeps nothing of the 31 pixels (and all of the 32nd), an AND sets
// nothing, an OR keeps everything.
constexpr std::size_t kStride = Display::kCellStride;
constexpr std::size_t kCellBytes = kStride * kIconHeight;
constexpr std::array<std::uint8_t, kCellBytes> make_replace_keep() {
    std::array<std::uint8_t, kCellBytes> a{};
    for (std::size_t r = 0; r < static_cast<std::size_t>(kIconHeight); ++r)
        for (std::size_t c = kIconWidth; c < kStride; ++c) a[r * kStride + c] = 0xFF;
    return a;
}
constexpr std::array<std::uint8_t, kCellBytes> kReplaceKeep = make_replace_keep();
constexpr std::array<std::uint8_t, kCellBytes> kNothing{};
constexpr std::array<std::uint8_t, kCellBytes> make_everything() {
    std::array<std::uint8_t, kCellBytes> a{};
    for (auto& b : a) b = 0xFF;
    return a;
}
constexpr std::array<std::uint8_t, kCellBytes> kEverything = make_everything();

}  // namespace

void Display::draw_icon(int image, int x, int y, int mode) {
    // Also covers the importer, which has no images.
    if (image < 0 || static_cast<std::size_t>(image) >= pixels_.size()) return;
    const CellPixels& p = pixels_[static_cast<std::size_t>(image)];
    PointerHidden hide(mouse_);
    // Two modes copy the image and 0x20 ANDs it with the screen; any other value, such as the 0xE0
    // used below, ORs it.
    if (mode == 0x0F || mode == 0xC0)
        fb_.blend(x, y - 3, kStride, kIconHeight, kReplaceKeep.data(), p.set.data(), kStride);
    else if (mode == 0x20)
        fb_.blend(x, y - 3, kStride, kIconHeight, p.keep.data(), kNothing.data(), kStride);
    else
        fb_.blend(x, y - 3, kStride, kIconHeight, kEverything.data(), p.set.data(), kStride);
}

void Display::draw_masked_icon(int picture, int mask, int x, int y) {
    const auto n = pixels_.size();
    if (picture < 0 || mask < 0 || static_cast<std::size_t>(picture) >= n || static_cast<std::size_t>(mask) >= n) {
        // draw_icon skips a number out of range, so the other image of the pair is still drawn.
        draw_icon(mask, x, y, 0x20);
        draw_icon(picture, x, y, 0xE0);
        return;
    }
    PointerHidden hide(mouse_);
    // Does the AND with the mask and the OR with the picture in one pass. On a screen pixel of 9,
    // mask 15 and picture 0 leave 9, while mask 0 and picture 6 give 6.
    fb_.blend(x, y - 3, kStride, kIconHeight, pixels_[static_cast<std::size_t>(mask)].keep.data(),
              pixels_[static_cast<std::size_t>(picture)].set.data(), kStride);
}

void Display::draw_cell_outline(int x, int y, int colour) {
    PointerHidden hide(mouse_);
    const auto c = colour_index(colour);
    // The corners are inclusive, so the outline runs along the edge of the 31 by 11 pixels that an
    // icon at the same x and y covers.
    const int x0 = x, y0 = y - 3, x1 = x + 30, y1 = y + 7;
    fb_.line(x0, y0, x1, y0, c);
    fb_.line(x0, y1, x1, y1, c);
    fb_.line(x0, y0, x0, y1, c);
    fb_.line(x1, y0, x1, y1, c);
}

// ---------------------------------------------------------------- raw pixels

void Display::fill_pixels(int x0, int y0, int x1, int y1, int colour) {
    PointerHidden hide(mouse_);
    fb_.fill_rect(x0, y0, x1, y1, colour_index(colour));
}

void Display::line_pixels(int x0, int y0, int x1, int y1, int colour) {
    PointerHidden hide(mouse_);
    fb_.line(x0, y0, x1, y1, colour_index(colour));
}

void Display::save_pixels(int x0, int y0, int x1, int y1, std::vector<std::uint8_t>& out) {
    // A visible pointer would be saved as part of the picture and reappear when put_pixels
    // restores it.
    PointerHidden hide(mouse_);
    fb_.get_image(x0, y0, x1, y1, out);
}

// Takes y as a screen line, without the offset of 3, so a caller holding a pixel rectangle
// subtracts it first, as clip_close does.
void Display::put_pixels(int x, int y, const std::vector<std::uint8_t>& img, PutMode mode) {
    PointerHidden hide(mouse_);
    fb_.put_image(x, y, img.data(), img.size(), mode);
}

}  // namespace kv
