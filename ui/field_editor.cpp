/*
 * Runs one-line input fields on the text screen: it shows a label and the current value, reads
 * keys, converts what was typed and stores it in the caller's variable. edit_field wraps that
 * variable in a Target, and run_field checks it against the field type, picks the text shown and
 * the typing limit, then repeats reading and converting until a value is accepted. Item fields go
 * on through store_item, which can ask for the name of an unknown item, while object fields branch
 * off to run_object_field, which accepts an ID or searches names by pattern. The line readers
 * share the pick list's mode, which decides whether '?' is an ordinary character, and the object
 * search keeps its result in matches_ and cursor_ between keys.
 */
#include "ui/field_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "world/objname.h"

namespace kv {

namespace {

// The test comes before the multiplication, so the largest value reached is 9999999999999, far
// inside long long and far outside 32 bits. An endless row of digits therefore fails the range
// checks instead of wrapping into a valid number.
constexpr long long kNumberCeiling = 1000000000000LL;  // parsing saturates here
constexpr int kStoredTextLimit = 1000;                 // longest text a stored-text field takes
// One byte of the data array stays back for the terminating zero.
constexpr int kTaggedTextMax = static_cast<int>(sizeof(TaggedValue::data)) - 1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives s.size() when nothing but blanks is left, so callers must compare the result with the size
// before they index.
std::size_t skip_blanks(std::string_view s, std::size_t i = 0) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return i;
}

// Optionally signed decimal digits after leading blanks; what follows them
// is ignored, and no digits give 0.
long long parse_number(std::string_view s) {
    std::size_t i = skip_blanks(s);
    bool negative = false;
    // A sign is consumed even when no digit follows, so a lone "-" gives 0 just as an empty text
    // does.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && is_digit(s[i]); ++i)
        if (v < kNumberCeiling) v = v * 10 + (s[i] - '0');
    return negative ? -v : v;
}

// A decimal number with an optional fraction, after leading blanks.
double parse_real(std::string_view s) {
    std::size_t i = skip_blanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    double v = 0;
    // Digits beyond the limit are still consumed but no longer counted, which keeps v below about
    // 1e31 and so within the range of a float.
    for (; i < s.size() && is_digit(s[i]); ++i)
        if (v < 1e30) v = v * 10 + (s[i] - '0');
    if (i < s.size() && s[i] == '.') {
        // Each fraction digit weighs a tenth of the one before: "2.75" becomes 2 + 7 * 0.1 + 5 *
        // 0.01.
        double scale = 0.1;
        for (++i; i < s.size() && is_digit(s[i]); ++i) {
            v += (s[i] - '0') * scale;
            scale *= 0.1;
        }
    }
    return negative ? -v : v;
}

// The number after the last "#" of a text that is followed by a number
// above 0 (object names end in " #ID"); 0 when there is none.
long long number_after_hash(std::string_view s) {
    std::size_t end = s.size();
    // Works from the last '#' towards the front. In "Inn #3 #x" the last one is followed by no
    // number, so end moves to its position and the next round finds 3. Since end shrinks each
    // time, a '#' at position 0 ends the loop.
    while (end > 0) {
        const std::size_t pos = s.rfind('#', end - 1);
        if (pos == std::string_view::npos) break;
        const long long n = parse_number(s.substr(pos + 1));
        if (n > 0) return n;
        end = pos;
    }
    return 0;
}

// Within the caller's range and the range of the variable it lands in.
bool in_range(long long v, long long min, long long max, long long lo, long long hi) {
    // Both pairs of limits must hold, so a caller's range wider than the variable cannot let
    // through a number that the later narrowing cast would change.
    return v >= std::max(min, lo) && v <= std::min(max, hi);
}

constexpr long long kS16Min = std::numeric_limits<std::int16_t>::min();
constexpr long long kS16Max = std::numeric_limits<std::int16_t>::max();
constexpr long long kS32Min = std::numeric_limits<std::int32_t>::min();
constexpr long long kS32Max = std::numeric_limits<std::int32_t>::max();

bool is_item_type(int type) {
    return type == field::kItemNew || type == field::kItemEdit || type == field::kItemOrSpecial;
}
// The object types must stay consecutive, and in the order of ObjectKind, because run_field turns
// a type into a kind by subtracting kForceId.
bool is_object_type(int type) { return type >= field::kForceId && type <= field::kFactionId; }

}  // namespace

// Looks for the pattern anywhere in the text without regard to ASCII letter case, by trying each
// start position in turn. An empty pattern matches every text.
bool pattern_match(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) return true;
    if (text.size() < pattern.size()) return false;
    for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        // Setting bit 0x20 maps 'A' (0x41) to 'a' (0x61). It also makes a few other pairs equal,
        // such as '[' and '{'.
        std::size_t j = 0;
        while (j < pattern.size() && (text[i + j] | 0x20) == (pattern[j] | 0x20)) ++j;
        if (j == pattern.size()) return true;
    }
    return false;
}

FieldEditor::FieldEditor(Display& display, Input& input, ClipWindows& clips, ItemList& items, TextStore& texts,
                         ObjectTrees& trees, const StringTable& strings, Reporter& rep)
    : display_(display),
      input_(input),
      clips_(clips),
      items_(items),
      texts_(texts),
      trees_(trees),
      strings_(strings),
      rep_(rep),
      pick_(display, clips, items, strings, rep) {}

// ---------------------------------------------------------------- readers

// Appends a typed character while the buffer has room and echoes it at the
// text position.
void FieldEditor::echo(std::string& buffer, int max, int code) {
    // With a full buffer the key is dropped before anything is printed, so the screen never shows
    // a character the buffer lacks.
    if (static_cast<int>(buffer.size()) >= max) return;
    const char c = static_cast<char>(code);
    buffer += c;
    display_.print_at(0, 0, std::string_view(&c, 1));
    // An open pick list follows the number as it is typed, so it is told of digits only.
    if (pick_.is_open() && is_digit(c)) pick_.digit(c);
}

// Reads a line up to Enter for number, item, stored-text and decimal fields, and is the one reader
// that works the pick list. A non-zero first_key is a key the caller has already read; it is
// handled as the first event, and 0 means there is none.
void FieldEditor::edit_line(int first_key, std::string& buffer, int max) {
    buffer.clear();
    int pending = first_key;
    for (;;) {
        int c = pending != 0 ? pending : input_.read_event();
        pending = 0;
        if (c == key::kLeftPress) continue;
        // The conversion comes before the other tests, so a keypad digit goes on through echo like
        // one from the main keys.
        if (c >= key::kCompassSW && c <= key::kCompassNE) c += 35;  // the keypad types its digits
        if (c == key::kBackspace) {
            if (!buffer.empty()) {
                buffer.pop_back();
                display_.print_at(0, 0, "\b");
                if (pick_.is_open()) pick_.take_back();
            }
            continue;
        }
        if (c == key::kEnter) return;
        // In item fields '?' opens the list or closes it again and never enters the text. With the
        // mode off it falls through and is typed like any other character.
        if (c == '?' && pick_.mode() != ItemPickList::kOff) {
            if (pick_.mode() == ItemPickList::kReady)
                pick_.open();
            else
                pick_.close();
            continue;
        }
        // Arrow, Home and End keys move the selection in an open list and are swallowed otherwise,
        // so they cannot end up in the buffer.
        if (c >= key::kUp && c <= key::kEnd) {
            if (pick_.is_open()) pick_.move(c);
            continue;
        }
        if (c == key::kEsc) continue;
        if (c >= 1 && c <= 127) echo(buffer, max, c);
    }
}

// Reads the text of an object field. The result is 0 for Enter, -1 when Backspace has removed the
// last character, or the key code of an arrow if the caller allows arrows; run_object_field acts
// on each differently.
int FieldEditor::edit_object_text(int first_key, std::string& buffer, int max, bool arrows) {
    buffer.clear();
    int pending = first_key;
    for (;;) {
        int c = pending != 0 ? pending : input_.read_event();
        pending = 0;
        if (c == key::kLeftPress) continue;
        if (c >= key::kCompassSW && c <= key::kCompassNE) c += 35;
        if (c == key::kBackspace) {
            if (!buffer.empty()) {
                buffer.pop_back();
                display_.print_at(0, 0, "\b");
                // Only a Backspace that empties the buffer leaves the reader; one pressed on an
                // already empty buffer is ignored.
                if (buffer.empty()) return -1;
            }
            continue;
        }
        if (c == key::kEnter) return 0;
        if (c == key::kEsc || c == key::kHome || c == key::kEnd) continue;
        // An arrow abandons the typed text and hands the key back to step through the matches.
        // Without matches there is nothing to step through, so the key is ignored.
        if (c >= key::kUp && c <= key::kRight) {
            if (arrows) return c;
            continue;
        }
        if (c == '?' && pick_.mode() != ItemPickList::kOff) continue;
        if (c >= 1 && c <= 127) echo(buffer, max, c);
    }
}

// The plain reader, used for text fields and for naming a new item. It leaves the pick list alone:
// the naming prompt runs inside an item field, where '?' is still reserved and is therefore
// dropped here.
void FieldEditor::input_line(std::string& buffer, int max) {
    buffer.clear();
    for (;;) {
        int c = input_.read_event();
        if (c == key::kLeftPress) continue;
        if (c >= key::kCompassSW && c <= key::kCompassNE) c += 35;
        if (c == key::kBackspace) {
            if (!buffer.empty()) {
                buffer.pop_back();
                display_.print_at(0, 0, "\b");
            }
            continue;
        }
        if (c == key::kEnter) return;
        if (c == key::kEsc || (c >= key::kUp && c <= key::kEnd)) continue;
        if (c == '?' && pick_.mode() != ItemPickList::kOff) continue;
        if (c >= 1 && c <= 127) echo(buffer, max, c);
    }
}

// ---------------------------------------------------------------- edit_field

FieldExit FieldEditor::edit_field(int col, int row, std::string_view label, std::span<char> text, std::int32_t min,
                                  std::int32_t max, int type) {
    return run_field(col, row, label, Target(text), min, max, type);
}

float FieldEditor::edit_decimal(int col, int row, std::string_view label, float value, int max_chars) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.2f", static_cast<double>(value));
    const int width = std::max(static_cast<int>(std::strlen(shown)), max_chars);
    display_.print_at(col, row, label);
    const int start = col + static_cast<int>(label.size());
    show_field(start, row, width, shown);
    // The first key is read before the field is cleared, so the old value stays visible until
    // typing starts; edit_line then receives that key.
    const int first = input_.read_event();
    clear_field(start, row, width);
    std::string typed;
    edit_line(first, typed, max_chars);
    if (typed.empty()) {
        show_field(start, row, width, shown);
        return value;
    }
    return static_cast<float>(parse_real(typed));
}

void FieldEditor::show_field(int start, int row, int width, std::string_view text) {
    display_.fill_cells(start, start + width, row, row);
    display_.print_at(start, row, text);
}

void FieldEditor::clear_field(int start, int row, int width) {
    display_.fill_cells(start, start + width, row, row);
    // Printing an empty text draws nothing but puts the text position at the start of the field,
    // where echo continues.
    display_.print_at(start, row, "");
}

// Without a hook the name is just '#' and the ID, for example "#12", which number_after_hash can
// read back when the user presses Enter on it.
std::string FieldEditor::object_name(int kind, std::int16_t id) const {
    if (name_hook_) return name_hook_(kind, id);
    return '#' + std::to_string(id);
}

FieldExit FieldEditor::run_field(int col, int row, std::string_view label, const Target& t, std::int32_t min,
                                 std::int32_t max, int type) {
    // The variable must be of the type's kind.
    bool fits = false;
    // Exactly the pointer tested here is the one the later switches dereference for that type. A
    // text target must not be empty either, since its limit is computed from size() - 1.
    if (t.s16) fits = type == field::kShortValue || type == field::kShortEdit || is_item_type(type) || is_object_type(type);
    else if (t.s32) fits = type == field::kStoredText || type == field::kLongValue || type == field::kLongEdit;
    else if (t.real) fits = type == field::kReal;
    else if (t.u8) fits = type == field::kByteEdit;
    else if (t.tagged) fits = type == field::kNumberOrText;
    else fits = type == field::kText && !t.text.empty();
    if (!fits) rep_.fatal_error("edit_field - bad field type");

    // What is shown at the start, the field's width and how many
    // characters may be typed.
    std::string shown;
    int width = 5;
    int limit = 5;
    switch (type) {
        case field::kShortValue:
        case field::kItemNew: break;
        case field::kShortEdit: shown = std::to_string(*t.s16); break;
        case field::kText:
            // Caps the length one below the buffer size to keep the terminating zero: a max of 40
            // on a 21-byte buffer gives 20.
            width = limit = std::clamp<int>(max, 0, static_cast<int>(t.text.size()) - 1);
            break;
        case field::kItemOrSpecial:
        case field::kItemEdit:
            // In this type numbers above 3000 are not items, so they are shown through a format
            // string instead of a name lookup.
            if (type == field::kItemOrSpecial && *t.s16 > 3000) {
                shown = format_checked(strings_.get_string(sid::kSpecialNumberFormat), {int{*t.s16}});
                width = 9;
            } else {
                shown = items_.item_name(*t.s16);
                // A short name still leaves room to type a five-digit number.
                width = std::max(5, static_cast<int>(shown.size()));
            }
            limit = width;
            break;
        case field::kStoredText:
            shown = texts_.get_text(*t.s32);
            // The width follows the text shown, while the number of characters accepted follows
            // the caller's max.
            width = static_cast<int>(shown.size());
            limit = std::clamp<int>(max, 0, kStoredTextLimit);
            break;
        case field::kNumberOrText:
            shown = format_stat(*t.tagged);
            width = limit = std::clamp<int>(max, 0, kTaggedTextMax);
            break;
        case field::kReal: {
            // The largest float has 39 digits before the point, so with sign, point and two
            // decimals it still fits in 64 bytes.
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(*t.real));
            shown = buf;
            width = limit = static_cast<int>(shown.size());
            break;
        }
        case field::kLongValue: width = limit = 9; break;
        case field::kLongEdit:
            shown = std::to_string(*t.s32);
            width = limit = 9;
            break;
        case field::kByteEdit: shown = std::to_string(int{*t.u8}); break;
        default: break;  // object fields below
    }

    display_.print_at(col, row, label);
    const int start = col + static_cast<int>(label.size());

    // The object path has its own loop and applies only max; min plays no part there.
    if (is_object_type(type)) return run_object_field(start, row, *t.s16, max, type - field::kForceId);

    const bool item = is_item_type(type);
    // This is what makes '?' work as the list key in edit_line. It must be undone after the loop,
    // or later fields would lose '?' as a character.
    if (item) pick_.set_mode(ItemPickList::kReady);
    // Goes round again when a number is out of range or an item is refused, showing the original
    // value once more; the variable is untouched until an input is accepted.
    for (;;) {
        show_field(start, row, width, shown);
        std::string in;
        switch (type) {
            // These types start with a blank field, so there is no old value to clear and no key
            // to read ahead.
            case field::kShortValue:
            case field::kItemNew:
            case field::kLongValue: edit_line(0, in, limit); break;
            case field::kText: input_line(in, limit); break;
            default: {
                // The first key typed replaces the value shown.
                const int first = input_.read_event();
                clear_field(start, row, width);
                edit_line(first, in, limit);
                break;
            }
        }

        bool done = true;
        switch (type) {
            case field::kShortValue:
            case field::kShortEdit: {
                // Enter alone keeps the old number in an edit field. In a kShortValue field it
                // goes on as 0 and must pass the range check, so with a min of 1 the question is
                // repeated. The long types work the same way.
                if (in.empty() && type == field::kShortEdit) {
                    show_field(start, row, width, shown);
                    break;
                }
                const long long v = parse_number(in);
                done = in_range(v, min, max, kS16Min, kS16Max);
                if (done) *t.s16 = static_cast<std::int16_t>(v);
                break;
            }
            case field::kLongValue:
            case field::kLongEdit: {
                if (in.empty() && type == field::kLongEdit) {
                    show_field(start, row, width, shown);
                    break;
                }
                const long long v = parse_number(in);
                done = in_range(v, min, max, kS32Min, kS32Max);
                if (done) *t.s32 = static_cast<std::int32_t>(v);
                break;
            }
            case field::kByteEdit: {
                if (in.empty()) {
                    show_field(start, row, width, shown);
                    break;
                }
                const long long v = parse_number(in);
                done = in_range(v, min, max, 0, 255);
                if (done) *t.u8 = static_cast<std::uint8_t>(v);
                break;
            }
            case field::kText: {
                // The whole buffer is zeroed first. As limit is at most size - 1, a zero always
                // follows the text, and Enter alone leaves an empty text.
                std::fill(t.text.begin(), t.text.end(), '\0');
                std::copy_n(in.begin(), std::min<std::size_t>(in.size(), static_cast<std::size_t>(limit)), t.text.begin());
                break;
            }
            case field::kStoredText: {
                if (in.empty()) {
                    show_field(start, row, width, shown);
                    break;
                }
                // The old text is released and its handle overwritten straight away, so the
                // variable does not go on naming a freed text. Enter alone has already left above
                // with the handle intact.
                texts_.free_text(*t.s32);
                *t.s32 = texts_.store_text(in);
                break;
            }
            case field::kNumberOrText: {
                if (in.empty()) {
                    show_field(start, row, width, shown);
                    break;
                }
                NumberOrText& v = *t.tagged;
                const long long n = parse_number(in);
                std::memset(v.data, 0, sizeof v.data);
                // The digit test separates a typed "0" from text, since both parse to 0. So "0"
                // and "-5" are stored as numbers, "12 men" as the number 12, and "abc" as text.
                if (n != 0 || is_digit(in[0])) {
                    v.kind = kTaggedNumber;
                    const auto n16 = static_cast<std::int16_t>(n);
                    std::memcpy(v.data, &n16, sizeof n16);
                } else {
                    v.kind = kTaggedText;
                    // The array was zeroed above and the copy stops one byte short of its end, so
                    // the text stays terminated.
                    std::memcpy(v.data, in.data(), std::min<std::size_t>(in.size(), kTaggedTextMax));
                }
                break;
            }
            case field::kReal: {
                if (in.empty()) {
                    show_field(start, row, width, shown);
                    break;
                }
                *t.real = static_cast<float>(parse_real(in));
                break;
            }
            default: {  // item fields
                if (in.empty()) {
                    if (type == field::kItemNew)
                        *t.s16 = 0;
                    else
                        show_field(start, row, width, shown);
                    break;
                }
                done = store_item(t, in, min, max, type, start, row, width);
                break;
            }
        }
        if (done) break;
    }
    // Each accepted item input passes here, so the list window never outlives the field and '?' is
    // an ordinary character again.
    if (item) {
        if (pick_.is_open()) pick_.close();
        pick_.set_mode(ItemPickList::kOff);
    }
    return FieldExit::Entered;
}

// Converts the input of an item field and stores it. False means the number was refused and
// run_field asks again; the variable has not been changed then.
bool FieldEditor::store_item(const Target& t, const std::string& input, std::int32_t min, std::int32_t max, int type,
                             int start, int row, int width) {
    const long long n = parse_number(input);
    // Zero, or a text without a number, clears the item. This comes before the range check, so a
    // field can be emptied even when min is above 0.
    if (n == 0) {
        *t.s16 = 0;
        return true;
    }
    if (!in_range(n, min, max, kS16Min, kS16Max)) return false;
    const auto number = static_cast<std::int16_t>(n);
    // Numbers from 3001 to 8000 are stored without a name lookup in this type. They have passed
    // the caller's range by now, so a max of 3000 still shuts them out.
    if (type == field::kItemOrSpecial && n >= 3001 && n <= 8000) {
        *t.s16 = number;
        return true;
    }
    if (items_.item_name(number)[0] == '\0') name_unknown_item(number);
    // The name is looked up again because the prompt may just have added it. If it is still empty
    // the user declined, and the number is refused.
    const std::string name = items_.item_name(number);
    if (name.empty()) return false;
    *t.s16 = number;
    // Edit fields replace the typed number with the item's name; a new field keeps the number on
    // the screen.
    if (type != field::kItemNew) {
        clear_field(start, row, width);
        display_.print_at(start, row, name);
    }
    return true;
}

// Asks in a box whether an unknown item should get a name, and adds it if one is typed. Nothing is
// returned: store_item finds out by looking the name up again.
void FieldEditor::name_unknown_item(std::int16_t number) {
    if (pick_.is_open()) pick_.close();
    // The box draws in its own colours; the field goes on in the caller's.
    const TextWindow saved = display_.window();
    // The mode is saved separately because a TextWindow holds colours and position but no text
    // mode.
    const TextMode saved_mode = display_.text_mode();

    const ScreenRect& box = kNameItemBox;
    const int col = box.x0 + 1;
    const int first_row = box.y0, second_row = box.y0 + 1;
    clips_.clip_open(box);
    display_.draw_framed_box(box, 3);
    display_.set_text_mode(TextMode::Opaque);
    display_.set_text_colours(1, 3);
    display_.print_at(col, first_row, strings_.get_string(sid::kNameItemQuestion));
    const std::int8_t answer = input_.wait_key_in_set(strings_.get_string(sid::kNameItemKeys));
    // If the yes text has no first character, no key counts as yes.
    const char yes = strings_.get_string(sid::kYesAnswer)[0];
    if (yes != '\0' && answer == yes) {
        display_.print_at(col, second_row, strings_.get_string(sid::kNewItemNamePrompt));
        std::string name;
        input_line(name, kItemNameMax);
        if (!name.empty()) {
            items_.add_item_name(number, name);
        } else {
            // Without a name nothing is added. The message waits for a key, as the box would
            // otherwise close before it could be read.
            display_.fill_cells(box.x0, box.x1, first_row, second_row);
            display_.print_at(col, second_row, strings_.get_string(sid::kNoNameGiven));
            display_.print_at(box.x1 - 16, second_row, strings_.get_string(sid::kPressAKey));
            input_.read_event();
        }
    }
    clips_.clip_close();

    display_.set_text_mode(saved_mode);
    // window() gives a reference, so this puts back the caller's colours and also the column and
    // row, and printing goes on in the field where it stopped.
    display_.window() = saved;
}

// ---------------------------------------------------------------- object fields

int FieldEditor::find_matches(int kind, std::string_view pattern) {
    // The kind is checked before the cast, so the switch below covers every value that reaches it.
    if (kind < 0 || kind >= kObjectKinds) rep_.fatal_error(strings_.get_string(sid::kNameSearchBadKind));
    matches_.clear();
    // One generic visitor serves all five record types, as it needs only their name member.
    // Records without a name are passed over, and the result turns true once kMaxMatches IDs have
    // been collected.
    auto visit = [&](std::int16_t id, const auto& rec) {
        const TextHandle name = rec.name;
        if (name == kNoText) return false;
        if (pattern_match(texts_.get_text(name), pattern)) matches_.push_back(id);
        return static_cast<int>(matches_.size()) >= kMaxMatches;
    };
    switch (static_cast<ObjectKind>(kind)) {
        case ObjectKind::Force: trees_.walk<ForceRecord>(visit); break;
        case ObjectKind::Character: trees_.walk<CharacterRecord>(visit); break;
        case ObjectKind::Guild: trees_.walk<GuildRecord>(visit); break;
        case ObjectKind::Marketplace: trees_.walk<MarketRecord>(visit); break;
        case ObjectKind::Faction: trees_.walk<FactionRecord>(visit); break;
    }
    return static_cast<int>(matches_.size());
}

// Each round either moves through the matches or evaluates the text shown. The variable is written
// only when Enter yields an ID or an empty entry, so browsing and Esc leave it as it was.
FieldExit FieldEditor::run_object_field(int start, int row, std::int16_t& value, std::int32_t max, int kind) {
    // Matches left from an earlier field may belong to another kind. From here on cursor_ is -1
    // exactly while matches_ is empty, and a valid index otherwise, which the arrow handling
    // relies on.
    matches_.clear();
    cursor_ = -1;
    // The variable has 16 bits, so a larger max is cut to 32767.
    const long long top = std::min<long long>(max, kS16Max);
    std::string shown = value != 0 ? object_name(kind, value) : std::string();
    // After a pattern without matches the field shows the no-match text,
    // which Enter takes as an empty input.
    bool no_match = false;

    for (;;) {
        show_field(start, row, kObjectWidth, shown);
        const int k = input_.read_event();
        int step = 0;
        bool evaluate = false;
        // A printable key or a keypad digit starts a new entry in place of the text shown. Other
        // keys act on what is already there.
        if ((k >= ' ' && k <= '~') || (k >= key::kCompassSW && k <= key::kCompassNE)) {
            clear_field(start, row, kObjectWidth);
            std::string typed;
            const int r = edit_object_text(k, typed, kObjectTextMax, !matches_.empty());
            // The entry was erased completely, so the selected match comes back, or the earlier
            // text if there are no matches.
            if (r == -1) {
                if (cursor_ >= 0) {
                    shown = object_name(kind, matches_[static_cast<std::size_t>(cursor_)]);
                    no_match = false;
                }
                continue;
            }
            if (r == 0) {
                shown = typed;
                no_match = false;
                evaluate = true;
            } else {
                step = r;
            }
        } else if (k == key::kEsc) {
            // The stored value stays: Esc leaves an editing prompt without
            // wiping the reference it holds.
            return FieldExit::Escaped;
        } else if (k == key::kEnter) {
            evaluate = true;
        } else if (k == key::kLeftPress) {
            continue;
        } else {
            step = k;
        }

        if (!evaluate) {
            if (!matches_.empty()) {
                const int last = static_cast<int>(matches_.size()) - 1;
                // Up and Left go back and all other keys that arrive here go forward, stopping at
                // either end of the list.
                if (step == key::kUp || step == key::kLeft)
                    cursor_ = std::max(0, cursor_ - 1);
                else
                    cursor_ = std::min(last, cursor_ + 1);
                shown = object_name(kind, matches_[static_cast<std::size_t>(cursor_)]);
                no_match = false;
            }
            continue;
        }

        // Typed text and an unchanged name are evaluated alike, which is how Enter on a displayed
        // match accepts it.
        const std::string text = no_match ? std::string() : shown;
        if (text.empty()) {
            value = 0;
            return FieldExit::Entered;
        }
        // A leading number wins over one after '#': "12 #7" means 12. A number above top blanks
        // the field and asks again.
        if (const long long n = parse_number(text); n > 0) {
            if (n <= top) {
                value = static_cast<std::int16_t>(n);
                return FieldExit::Entered;
            }
            shown.clear();
            continue;
        }
        // Takes the ID from a name such as "Inn #12". If it is above top, the text stays on the
        // screen for another try.
        if (const long long n = number_after_hash(text); n > 0) {
            if (n <= top) {
                value = static_cast<std::int16_t>(n);
                return FieldExit::Entered;
            }
            continue;
        }
        // A "0" parses to no positive number, so it has to be caught here or it would be searched
        // for as a name.
        if (text[0] == '0') {
            value = 0;
            return FieldExit::Entered;
        }
        // The first match is only displayed. A second Enter takes it through the '#' number in its
        // name, and the arrows choose another one before that.
        if (find_matches(kind, text) > 0) {
            cursor_ = 0;
            shown = object_name(kind, matches_[0]);
        } else {
            cursor_ = -1;
            shown = strings_.get_string(sid::kNoMatch);
            no_match = true;
        }
    }
}

}  // namespace kv
