#pragma once
// The 16-colour screen: set-up, colour file, rectangle rules, boxes, text
// output with its colour rule, buttons, title and the cell images.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_stamp.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/sys.h"
#include "platform/framebuffer.h"
#include "platform/host.h"
#include "ui/input.h"
#include "ui/screen_rect.h"

namespace kv {

enum class TextMode : int { Transparent = 1, Opaque = 2 };

struct TextWindow {
    int fg = 1, bg = 0;
    int col = 0, row = 0;
};

// Screen layout rectangles of the viewer (and the importer's frame).
struct Layout {
    ScreenRect screen_frame{2, 2, 637, 12, 197};
    ScreenRect map_area{2, 14, 385, 18, 149};
    int map_cols = 12, map_rows = 12;
    ScreenRect prompt_area{1, 2, 77, 21, 22};
    ScreenRect list_panel{1, 49, 77, 2, 19};
    ScreenRect title_bar{2, 0, 630, 3, 9};
    // Importer: frame and text area follow the screen height.
    ScreenRect text_area{1, 2, 77, 16, 22};
};

// A text cut to at most `width` characters, so that it fits `width` cells
// (nothing for a width below 1).
std::string cut_text(std::string text, int width);

// Hides the mouse pointer for the lifetime of a drawing operation. The
// pointer driver counts, so a command that draws many pieces can hide it
// once around all of them and the pieces' own hiding costs next to nothing.
class PointerHidden {
public:
    explicit PointerHidden(Mouse& m) : m_(m) { m_.mouse_hide(); }
    ~PointerHidden() { m_.mouse_show(); }
    PointerHidden(const PointerHidden&) = delete;
    PointerHidden& operator=(const PointerHidden&) = delete;

private:
    Mouse& m_;
};

class Display {
public:
    static constexpr int kCellImages = 154;
    static constexpr int kCellWidth = 31, kCellHeight = 11;
    // Bytes per row of an unpacked cell image.
    static constexpr std::size_t kCellStride = 32;

    // A cell image unpacked once, as it is loaded, to one colour index per
    // byte in rows of 32: `set` with 0 right of the 31 pixels (to OR or
    // copy in), `keep` with 0xFF there (to AND with), so that drawing
    // handles whole 8-byte words and the 32nd pixel stays as it was.
    struct CellPixels {
        std::array<std::uint8_t, kCellStride * kCellHeight> set;
        std::array<std::uint8_t, kCellStride * kCellHeight> keep;
    };

    // What the last clean loads (nothing reported, no read error) of the
    // colour file and of the icon file gave, each kept with the stamp its
    // file had before it was read, so that a later load of the same
    // unchanged file takes it instead of reading and unpacking the file.
    struct Cache {
        std::optional<FileStamp> colours_stamp;
        // The palette entries the file's lines set, from entry 0.
        std::vector<Rgb6> colours;

        std::optional<FileStamp> icons_stamp;
        // The number of cell images there were to fill, and the leading
        // ones the file filled, as loaded and unpacked.
        std::size_t icon_slots = 0;
        std::vector<std::vector<std::uint8_t>> images;
        std::vector<CellPixels> pixels;
    };

    // The colour file and the icon file are read through sys.
    Display(Host& host, Mouse& mouse, const StringTable& strings, Reporter& rep, Sys& sys = posix_sys())
        : host_(host), mouse_(mouse), strings_(strings), rep_(rep), sys_(&sys) {}

    // Viewer: 200 lines, cell images and icon file. Importer: height from
    // string 20, no images. Returns false when the screen cannot be set up
    // (the caller reports it).
    bool init_display(bool importer, const std::string& title);
    void load_colour_file();
    void restore_display();
    bool active() const { return video_on_; }

    Framebuffer& fb() { return fb_; }
    const Framebuffer& fb() const { return fb_; }
    int screen_height() const { return fb_.height(); }
    Layout& layout() { return layout_; }

    static ScreenRect rect_to_pixels(const ScreenRect& r);
    void fill_rect(const ScreenRect& r, int colour);
    void draw_bevel(const ScreenRect& r, int first, int second);
    void draw_framed_box(const ScreenRect& r, int colour);
    void draw_screen_frame();

    void set_text_colours(int fg, int bg);
    void set_text_mode(TextMode m) { mode_ = m; }
    TextMode text_mode() const { return mode_; }
    void print_at(int col, int row, std::string_view text);
    void fill_cells(int col0, int col1, int row0, int row1);
    void print_highlighted(std::string_view label, int col, int row, int hi, int normal, int pos);
    void draw_button(std::string_view label, int centre, int row, int style, std::int32_t id,
                     int hot, Input& input);
    void draw_title(std::string_view title);
    void set_title_char_size(int w, int h) { title_w_ = w; title_h_ = h; }
    int open_text_window();
    void select_text_window(int n);
    TextWindow& window() { return windows_[static_cast<std::size_t>(current_)]; }

    // Cell images and the icon file.
    void load_icons();
    void draw_icon(int image, int x, int y, int mode);
    // A picture with a transparent background in one pass: the same pixels
    // as draw_icon of `mask` in mode 20 hex followed by draw_icon of
    // `picture` in mode E0 hex.
    void draw_masked_icon(int picture, int mask, int x, int y);
    void draw_cell_outline(int x, int y, int colour);
    // A cell image as the icon file holds it.
    const std::vector<std::uint8_t>& cell_image(int n) const { return images_[static_cast<std::size_t>(n)]; }

    // Raw pixel drawing with the pointer hidden (screen lines, not +3).
    void fill_pixels(int x0, int y0, int x1, int y1, int colour);
    void line_pixels(int x0, int y0, int x1, int y1, int colour);
    // Saves the screen lines y0..y1 of columns x0..x1 into an image buffer,
    // and puts one back with its top-left corner at (x, y); pointer hidden.
    void save_pixels(int x0, int y0, int x1, int y1, std::vector<std::uint8_t>& out);
    void put_pixels(int x, int y, const std::vector<std::uint8_t>& img, PutMode mode);

    // Loads of the colour file and the icon file keep what they read in
    // `cache` and take it from there while the file stays unchanged
    // (nothing: every load reads its file); the cache outlives the display.
    void set_cache(Cache* cache) { cache_ = cache; }

    bool importer() const { return importer_; }
    Mouse& mouse() { return mouse_; }
    int title_char_width() const { return title_w_; }
    int title_char_height() const { return title_h_; }

private:
    Host& host_;
    Mouse& mouse_;
    const StringTable& strings_;
    Reporter& rep_;
    Sys* sys_;
    Framebuffer fb_;
    Layout layout_;
    bool video_on_ = false;
    bool importer_ = false;
    TextMode mode_ = TextMode::Transparent;
    std::array<TextWindow, 4> windows_{};
    int current_ = 0;
    int title_w_ = 8, title_h_ = 8;
    std::vector<std::vector<std::uint8_t>> images_;
    void set_cell_image(std::size_t n, std::vector<std::uint8_t> img);
    Cache* cache_ = nullptr;
    std::vector<CellPixels> pixels_;
};

}  // namespace kv
