/*
 * Links a flat table of menu records into a tree and walks that tree by key presses until there is
 * a result to return. build_menu() must run from index 0 before menu_select(), which follows the
 * first_child and next pointers it sets; these point into the table, so the vector must not be
 * resized afterwards. For kCommand, menu_select() leaves the chosen record in pending_ and does
 * not run its command itself.
 */
#include "ui/menu.h"

#include "foundation/string_ids.h"

namespace kv {

namespace {

// The prompt line is a 60-byte buffer: at most 59 characters and a NUL.
constexpr std::size_t kPromptLimit = 59;

// Typed keys are raised to upper case before the comparison, so a letter in hot_key must be upper
// case to match.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Links the record at index and its descendants and returns the index after the last of them. With
// child counts 2, 1, 0, 0, record 1 returns 3, so its next becomes record 3, and the whole call
// returns 4, the table size.
int Menu::build_menu(int index, MenuItem* parent) {
    const int size = static_cast<int>(table_.size());
    if (index == 0) {
        for (int i = 0; i < size; ++i) {
            MenuItem& item = table_[static_cast<std::size_t>(i)];
            item.label = strings_.get_string(sid::kMenuLabelFirst + i);
            // A hot key given in the table wins over the one in the string file.
            if (item.hot_key == 0) item.hot_key = strings_.get_string(sid::kMenuHotKeyFirst + i)[0];
        }
    }
    // A table whose child counts ask for more records than it holds: the
    // missing records count as leaves, so the result exceeds the size.
    if (index < 0 || index >= size) return index + 1;
    auto at = [&](int i) -> MenuItem* {
        return (i >= 0 && i < size) ? &table_[static_cast<std::size_t>(i)] : nullptr;
    };
    MenuItem& item = table_[static_cast<std::size_t>(index)];
    item.parent = parent;
    item.first_child = nullptr;
    int next = index + 1;
    if (item.child_count > 0) {
        item.first_child = at(next);
        for (int k = 0; k < item.child_count; ++k) {
            const int child = next;
            next = build_menu(next, &item);
            if (MenuItem* c = at(child)) c->next = (k + 1 < item.child_count) ? at(next) : nullptr;
        }
    }
    return next;
}

void Menu::show_prompt() {
    const ScreenRect& pa = display_.layout().prompt_area;
    display_.fill_rect(pa, 3);
    display_.set_text_colours(1, 3);
    display_.print_at(pa.x0, pa.y0, prompt_);
}

void Menu::show_indicators() {
    const ScreenRect& pa = display_.layout().prompt_area;
    display_.set_text_mode(TextMode::Opaque);
    display_.set_text_colours(11, 1);
    const int col = pa.x1 - 5;
    int row = pa.y0;
    if (hooks_.report_echo_on()) {
        display_.print_at(col, row, strings_.get_string(sid::kEchoIndicator));
        ++row;
    }
    // Without the echo mark above it, this mark takes the first row.
    if (hooks_.report_file_open()) display_.print_at(col, row, strings_.get_string(sid::kFileIndicator));
    display_.set_text_colours(1, 3);
}

void Menu::show_help(int h) {
    const ScreenRect& pa = display_.layout().prompt_area;
    const int col = pa.x0 + static_cast<int>(prompt_.size());
    // Help lines stay inside the prompt area.
    const int room = pa.x1 - col + 1;
    if (room <= 0) return;
    for (int line = 0; line < 2; ++line) {
        // Help indexes start at 1: h = 1 reads kHelpFirst and the string after it.
        std::string_view text = strings_.get_string(sid::kHelpFirst - 2 + 2 * h + line);
        if (static_cast<int>(text.size()) > room) text = text.substr(0, static_cast<std::size_t>(room));
        display_.print_at(col, pa.y0 + line, text);
    }
}

int Menu::menu_select() {
    if (table_.empty()) return kNothing;
    MenuItem* const root = &table_[0];
    MenuItem* current = root;
    pending_ = nullptr;
    prompt_ = "> ";
    show_prompt();
    bool help_shown = false;
    hooks_.select_started();

    for (;;) {
        show_indicators();
        const std::int8_t code = input_.read_event();
        if (code == key::kLeftPress) return kMouse;

        // While the left button is held, keys edit the province under the
        // cursor.
        if (input_.button_state() == 1 && hooks_.database_open()) {
            // A key the hook makes no use of is dropped here and does not reach the menu.
            if (hooks_.province_key(static_cast<char>(code))) return kProvince;
            continue;
        }

        const char c = upper(static_cast<char>(code));
        if (c == key::kEsc && current != root) {
            prompt_ = "> ";
            show_prompt();
            help_shown = false;
            current = root;
            continue;
        }
        if (c == '?' && current->help != 0) {
            show_help(current->help);
            help_shown = true;
            continue;
        }
        // Help text stands beside the prompt in the same area, so it is wiped before the next key
        // is handled.
        if (help_shown) {
            help_shown = false;
            show_prompt();
        }
        const bool db_open = hooks_.database_open();
        for (MenuItem* child = current->first_child; child != nullptr; child = child->next) {
            // A skipped record does not end the search: a later sibling with the same hot key can
            // still match.
            if (child->hot_key != c || (!(child->flags & kMenuFree) && !db_open)) continue;
            if (child->command) {
                pending_ = child;
                return kCommand;
            }
            prompt_ += child->label;
            prompt_ += ' ';
            if (prompt_.size() > kPromptLimit) prompt_.resize(kPromptLimit);
            display_.print_at(display_.layout().prompt_area.x0, display_.layout().prompt_area.y0, prompt_);
            current = child;
            break;
        }
    }
}

}  // namespace kv
