#pragma once
// The one-line form field editor through which every typed value passes,
// the three line readers below it, and the name-pattern test of object
// fields.
//
// A field prints its label, shows the present value after it, lets the
// user type over it, checks the input against the field's type and range
// and stores the result. Item fields offer the item pick list on "?" and
// can name an unknown item on the spot; object fields take a number, an
// object's displayed name ("... #ID") or a name pattern whose matches the
// user steps through with the cursor keys.
//
// Esc in an object field leaves the field with the value unchanged and
// edit_field reports it (FieldExit::Escaped): an editing prompt keeps what
// was stored, a prompt where 0 means "end" (the view commands) ends on it as
// on 0. No other field type ends on Esc.
//
// Values are passed by reference to variables of the field's own type.
// Record fields are packed, so callers copy a record field into a local,
// edit the local and copy it back; char arrays may be passed directly.

#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/item_pick_list.h"
#include "world/records.h"
#include "world/trees.h"

namespace kv {

// Field types.
namespace field {
inline constexpr int kShortValue = 0;     // int16, nothing shown, empty input is 0
inline constexpr int kText = 1;           // char array, starts empty
inline constexpr int kItemNew = 2;        // int16 item number, nothing shown, empty input is 0
inline constexpr int kShortEdit = 3;      // int16 shown, empty input keeps it
inline constexpr int kItemEdit = 4;       // int16 item number shown by name, empty input keeps it
inline constexpr int kStoredText = 5;     // text handle in the text store
inline constexpr int kNumberOrText = 6;   // NumberOrText
inline constexpr int kReal = 7;           // float shown with two decimals
inline constexpr int kForceId = 8;        // object IDs of kind type - 8 ...
inline constexpr int kCharacterId = 9;
inline constexpr int kGuildId = 10;
inline constexpr int kMarketId = 11;
inline constexpr int kFactionId = 12;     // ... up to factions
inline constexpr int kItemOrSpecial = 15; // int16 item number, or 3001-8000 without a name
inline constexpr int kLongValue = 16;     // int32, nothing shown, empty input is 0
inline constexpr int kLongEdit = 17;      // int32 shown, empty input keeps it
inline constexpr int kByteEdit = 18;      // uint8 shown, empty input keeps it
}  // namespace field

// A value that is either a number or a short text: byte 0 the kind (1
// number, 2 text), then the int16 number or the NUL-terminated text. It
// is the tagged value of the records.
using NumberOrText = TaggedValue;

// True when the pattern occurs in the text as a run of consecutive bytes,
// bytes counting as equal when they are equal with their 0x20 bit set. An
// empty pattern matches every text; a non-empty one never matches "".
bool pattern_match(std::string_view text, std::string_view pattern);

// How a field was left.
enum class FieldExit { Entered, Escaped };

class FieldEditor {
public:
    // The display name of an object ("Brightwater #40") from its kind and
    // ID, supplied by the program.
    using NameHook = std::function<std::string(int kind, std::int16_t id)>;

    static constexpr int kMaxMatches = 100;
    static constexpr int kObjectWidth = 40;
    static constexpr int kObjectTextMax = 30;
    static constexpr int kItemNameMax = 35;
    // The box that asks for the name of an unknown item.
    static constexpr ScreenRect kNameItemBox = cells(kRectCells | kRectWide, 15, 60, 9, 10);

    FieldEditor(Display& display, Input& input, ClipWindows& clips, ItemList& items, TextStore& texts,
                ObjectTrees& trees, const StringTable& strings, Reporter& rep);

    void set_name_hook(NameHook hook) { name_hook_ = std::move(hook); }

    // ---- edit_field: label at (col, row), the field right after it ----
    // The variable is of the field type's own kind: int16 for types 0, 2,
    // 3, 4, 8-12 and 15; int32 for 5 (a text handle), 16 and 17; float for
    // 7; uint8 for 18; NumberOrText for 6 (at most five characters of text
    // fit).
    template <class V>
        requires(std::same_as<V, std::int16_t> || std::same_as<V, std::int32_t> || std::same_as<V, float> ||
                 std::same_as<V, std::uint8_t> || std::same_as<V, NumberOrText>)
    FieldExit edit_field(int col, int row, std::string_view label, V& value, std::int32_t min, std::int32_t max,
                         int type) {
        return run_field(col, row, label, Target(value), min, max, type);
    }
    // Type 1: at most max characters, and never more than the buffer holds
    // with its NUL.
    FieldExit edit_field(int col, int row, std::string_view label, std::span<char> text, std::int32_t min,
                         std::int32_t max, int type);
    template <std::size_t N>
    FieldExit edit_field(int col, int row, std::string_view label, char (&text)[N], std::int32_t min,
                         std::int32_t max, int type) {
        return edit_field(col, row, label, std::span<char>(text, N), min, max, type);
    }

    // A decimal number in a form field: the label, the value shown with two
    // decimals, the first key typed replacing it, up to `max_chars`
    // characters (however short the value shown), Enter alone keeping the
    // value. Returns the value typed: optionally signed digits with an
    // optional fraction, after leading blanks; anything after them is
    // ignored.
    float edit_decimal(int col, int row, std::string_view label, float value, int max_chars);

    // ---- the line readers; each starts with an empty buffer ----
    // Until Enter. first_key 0 reads the first key itself.
    void edit_line(int first_key, std::string& buffer, int max);
    // Until Enter (0), a Backspace that empties the buffer (-1) or, when
    // arrows are allowed, a cursor key 1-4 (its code).
    int edit_object_text(int first_key, std::string& buffer, int max, bool arrows);
    // Until Enter.
    void input_line(std::string& buffer, int max);

    // Collects the IDs of the objects of a kind (0-4) whose name matches
    // the pattern, at most kMaxMatches in tree order; returns their count.
    // Another kind is a fatal error.
    int find_matches(int kind, std::string_view pattern);
    const std::vector<std::int16_t>& matches() const { return matches_; }
    int match_cursor() const { return cursor_; }

    ItemPickList& pick_list() { return pick_; }

private:
    // The caller's variable: exactly one member is set, by the constructor
    // for its type.
    struct Target {
        explicit Target(std::int16_t& v) : s16(&v) {}
        explicit Target(std::int32_t& v) : s32(&v) {}
        explicit Target(float& v) : real(&v) {}
        explicit Target(std::uint8_t& v) : u8(&v) {}
        explicit Target(NumberOrText& v) : tagged(&v) {}
        explicit Target(std::span<char> v) : text(v) {}
        std::int16_t* s16 = nullptr;
        std::int32_t* s32 = nullptr;
        float* real = nullptr;
        std::uint8_t* u8 = nullptr;
        NumberOrText* tagged = nullptr;
        std::span<char> text;
    };
    FieldExit run_field(int col, int row, std::string_view label, const Target& t, std::int32_t min,
                        std::int32_t max, int type);
    FieldExit run_object_field(int start, int row, std::int16_t& value, std::int32_t max, int kind);
    // Stores one non-empty input of an item field; false to type again.
    bool store_item(const Target& t, const std::string& input, std::int32_t min, std::int32_t max, int type,
                    int start, int row, int width);
    // Asks whether to name the unknown item and reads the name.
    void name_unknown_item(std::int16_t number);
    void show_field(int start, int row, int width, std::string_view text);
    void clear_field(int start, int row, int width);
    std::string object_name(int kind, std::int16_t id) const;
    // Appends a typed character while there is room and echoes it.
    void echo(std::string& buffer, int max, int code);

    Display& display_;
    Input& input_;
    ClipWindows& clips_;
    ItemList& items_;
    TextStore& texts_;
    ObjectTrees& trees_;
    const StringTable& strings_;
    Reporter& rep_;
    NameHook name_hook_;
    ItemPickList pick_;
    std::vector<std::int16_t> matches_;
    int cursor_ = -1;
};

}  // namespace kv
