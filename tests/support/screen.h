#pragma once
// Reading the screen text back and clicking text cells, for tests that
// drive a program or a dialog on the headless host.

#include <string>
#include <string_view>

#include "platform/headless_host.h"

namespace kv::test {

// The text without its trailing blanks.
inline std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Row r of a screen text (rows separated by line ends); "" past the end.
inline std::string row_of(const std::string& screen, int r) {
    std::size_t pos = 0;
    for (int i = 0; i < r; ++i) {
        pos = screen.find('\n', pos);
        if (pos == std::string::npos) return "";
        ++pos;
    }
    return screen.substr(pos, screen.find('\n', pos) - pos);
}

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Where a text cell is for a click: its centre pixel and screen line.
inline int cell_x(int col) { return 8 * col + 4; }
inline int cell_line(int row) { return 8 * row + 4; }

// A left click in the middle of text cell (col, row).
inline void click_cell(HeadlessHost& host, int col, int row) { host.push_click(cell_x(col), cell_line(row)); }

}  // namespace kv::test
