#pragma once
// The questions the importer asks while it reads a report: a box of text
// lines over the status window, in which a line may read a number or the
// box may wait for one key. Symbol learning, the heraldry import and the
// side-by-side display of the object update all ask through this, so the
// logic that decides what to ask can run against a scripted double in
// tests and against the screen in the program.

#include <string>
#include <string_view>

#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"

namespace kv {

class ImportDialogs {
public:
    // Text columns of every question box, and the row it is centred on.
    static constexpr int kFirstCol = 3;
    static constexpr int kLastCol = 76;
    static constexpr int kWidth = kLastCol - kFirstCol + 1;
    static constexpr int kCentreRow = 12;
    // The most lines a box can show on the 25 rows of the screen.
    static constexpr int kMaxLines = 23;

    virtual ~ImportDialogs() = default;
    // Opens a box `lines` text rows tall (at most kMaxLines).
    virtual void open_box(int lines) = 0;
    // Writes `text` (cut to the box's width) on box line `line`.
    virtual void show_line(int line, std::string_view text) = 0;
    // The prompt on box line `line` followed by a number field; returns the
    // number typed, within min..max.
    virtual int read_number(int line, std::string_view prompt, int min, int max) = 0;
    // Waits for one of the letters of `keys` (upper case; typed in either
    // case) and returns it in upper case. Mouse clicks are ignored.
    virtual char read_key(std::string_view keys) = 0;
    // Waits for a printable key (0x21-0x7E) and returns it.
    virtual char read_printable() = 0;
    virtual void close_box() = 0;
};

// The questions on the screen: a framed box from column 3 to 76 in a clip
// window, the number fields through the field editor.
class ScreenDialogs final : public ImportDialogs {
public:
    ScreenDialogs(Display& display, Input& input, ClipWindows& clips, FieldEditor& fields)
        : display_(display), input_(input), clips_(clips), fields_(fields) {}

    void open_box(int lines) override;
    void show_line(int line, std::string_view text) override;
    int read_number(int line, std::string_view prompt, int min, int max) override;
    char read_key(std::string_view keys) override;
    char read_printable() override;
    void close_box() override;

private:
    Display& display_;
    Input& input_;
    ClipWindows& clips_;
    FieldEditor& fields_;
    int top_ = 0;
    int lines_ = 0;
};

}  // namespace kv
