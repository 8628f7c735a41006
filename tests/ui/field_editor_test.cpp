/*
 * Runs input fields against a headless display and checks what they store, what they show and when
 * they end. A test first queues keys, named keys and snapshot actions as a script, then opens the
 * field, which works through that script as its input. So everything a field needs must be queued
 * before the call, and an action queued between two keys sees the state at that point. Afterwards
 * the test compares the variable, the cells on the screen and the recorded snapshots. A field that
 * refuses its input stays open until the script runs out, which the helpers report as false.
 */
#include "ui/field_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/text_store.h"
#include "tests/ui/ui_fixture.h"
#include "ui/clip.h"
#include "world/trees.h"

namespace kv {
namespace {

using test::FatalError;
using test::UiEnv;

constexpr int kRow = 5;
constexpr int kLabelCol = 10;
constexpr std::string_view kLabel = "Value: ";
// The label has seven characters, so the field's own cells start at column 10 + 7 = 17.
constexpr int kFieldCol = kLabelCol + static_cast<int>(kLabel.size());

// The expected displays depend on these texts: text 24 with the number 3500 gives "TG #3500", and
// text 516 is the message the bad-kind test compares with.
const std::map<int, std::string> kTexts = {
    {1, "YN"},           {4, "Yes"},           {24, "TG #%d"},          {25, "Name this item?"},
    {26, "Name: "},      {27, "No name given."}, {28, "<press a key>"}, {29, "<no match>"},
    {516, "Name search - bad object kind"},
};

// Items 5 Sword, 7 Shield and 101-140 "item<n>".
std::string item_file() {
    // The title line comes before the first item; the test that adds item 6 expects it to be kept
    // when the file is written.
    std::string f = "Items of the test\n5,Sword\n7,Shield\n";
    // The gap between 5 and 7 is used as an unknown item number, and the long run up to 140 gives
    // the pick list enough entries to page and search.
    for (int n = 101; n <= 140; ++n) f += std::to_string(n) + ",item" + std::to_string(n) + "\n";
    return f;
}

// Holds one complete editor with its own display, script, items, texts and trees, so nothing typed
// in one environment reaches another. The tests that loop over cases build a new one for each
// case.
struct FieldEnv {
    explicit FieldEnv(HeadlessOptions opts = {}) : env(kTexts, opts) {
        // The list file must exist before the next line loads it.
        env.dir.write("items.lst", item_file());
        items.load_item_list("items.lst");
        texts.load_text_store("./none.stg");
        env.start();
        // A dialog background for the fields, text 1 on 3.
        env.display.fill_rect(cells(kRectCells, 1, 78, 1, 22), 3);
        env.display.set_text_mode(TextMode::Transparent);
        env.display.set_text_colours(1, 3);
        // Builds the name an object field displays: force 40 gives "Redmoor #40", while an id
        // without a record or without a name falls back to "Force #" and the number. The hook
        // captures this, so an environment must not be copied or moved once built.
        fe.set_name_hook([this](int kind, std::int16_t id) {
            if (kind == 0)
                if (const ForceRecord* f = trees.find<ForceRecord>(id); f && f->name != kNoText)
                    return std::string(texts.get_text(f->name)) + " #" + std::to_string(id);
            return "Force #" + std::to_string(id);
        });
    }

    // The record holds only a handle, so the name goes into the text store first. That must be the
    // same store the hook and the editor read.
    void add_force(std::int16_t id, const char* name) {
        ForceRecord f = new_force();
        f.name = texts.store_text(name);
        trees.insert(id, f);
    }
    // Types a text, one key per character ("\r" is Enter).
    void keys(const std::string& text) { env.host.push_text(text); }
    // A failed ASSERT leaves only this helper; the test itself runs on without the key.
    void key(const std::string& name) { ASSERT_TRUE(env.host.push_key_name(name)) << name; }
    // Records the field's cells at this point of the script.
    void snap(int width = 40) {
        // The width is captured by value because the action runs later, when the field reaches it
        // in the script and snap has long returned.
        env.host.push_action([this, width] { shots.push_back(field_text(width)); });
    }
    std::string field_text(int width = 40) const {
        // Trailing blanks are cut, so a cleared field compares equal to "" whatever width was
        // asked for.
        std::string s = env.row_text(kRow).substr(kFieldCol, static_cast<std::size_t>(width));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // Runs a field; false when it was still open as the script ran out.
    bool run(const std::function<void()>& field) {
        // HostEnded means the field still wanted input when the script was used up. Other
        // exceptions, such as FatalError, are not caught here and reach the test.
        try {
            field();
            return true;
        } catch (const HostEnded&) {
            return false;
        }
    }
    // The value is taken as T&, so a char array keeps its length: char buf[8] arrives as an array
    // of eight and not as a pointer, which lets the editor respect the buffer's size. The exit
    // code is dropped; a test that needs it calls edit_field through run itself.
    template <class T>
    bool edit(T& value, std::int32_t min, std::int32_t max, int type) {
        return run([&] { fe.edit_field(kLabelCol, kRow, kLabel, value, min, max, type); });
    }

    // Members are built in the order they are declared. The ones below take references to env's
    // parts, and fe also to clips, items, texts and trees, so env must stay first and fe after
    // those four.
    UiEnv env;
    ItemList items{env.strings, env.rep};
    TextStore texts{env.strings, env.rep};
    ObjectTrees trees{env.strings, env.rep};
    ClipWindows clips{env.display, env.input, env.rep};
    FieldEditor fe{env.display, env.input, clips, items, texts, trees, env.strings, env.rep};
    // Filled in script order: shots.at(0) belongs to the first snap that was reached.
    std::vector<std::string> shots;
};

// ---------------------------------------------------------------- pattern_match

TEST(PatternMatch, FindsARunOfBytesIgnoringTheCaseBit) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    // The pattern must be one unbroken run: "wt" fails in "Brightwater" because an 'a' stands
    // between the two letters.
    const Case cases[] = {
        {"Brightwater", "", true},        {"", "", true},
        {"", "a", false},                 {"Brightwater", "WATER", true},
        {"Brightwater", "bright", true},  {"Brightwater", "wt", false},
        {"Brightwater", "Brightwaters", false},
        {"abcabd", "abd", true},          // the first partial match does not end the search
        {"Red Army", "d a", true},        // blanks count as bytes
        {"a@b", "a`b", true},             // '@' and '`' differ only in the 0x20 bit
        {"x1y", "x!y", false},            // '1' | 0x20 is '1', '!' | 0x20 is '!'
    };
    for (const Case& c : cases) EXPECT_EQ(pattern_match(c.text, c.pattern), c.match) << c.text << " / " << c.pattern;
}

// ---------------------------------------------------------------- number fields

TEST(FieldEditor, ShortEditTypesOverTheValueKeepsItOnEnterAndStaysOpenAboveMax) {
    struct Case {
        const char* keys;
        bool ends;
        std::int16_t stored;
        const char* shown;  // the field's cells at the end
    };
    // Typing replaces the shown value, so "5" over 12 gives 5 and not 125. A refused entry is
    // dropped too: after 51 the 7 starts afresh and gives 7, not 517.
    const Case cases[] = {
        {"5\r", true, 5, "5"},
        {"\r", true, 12, "12"},
        {"51\r", false, 12, "12"},      // above max: the old display, the field open
        {"51\r7\r", true, 7, "7"},
        {"-3\r", false, 12, "12"},      // below min
        {"123456\r", false, 12, "12"},  // at most five characters: 12345
    };
    for (const Case& c : cases) {
        FieldEnv f;
        std::int16_t v = 12;
        f.snap(5);
        f.keys(c.keys);
        // A field that has ended may not get to this second snapshot, so shots.at(1) is read only
        // for fields left open.
        f.snap(5);
        EXPECT_EQ(f.edit(v, 0, 50, field::kShortEdit), c.ends) << c.keys;
        EXPECT_EQ(v, c.stored) << c.keys;
        EXPECT_EQ(f.shots.at(0), "12") << c.keys;
        // A field still open shows its display again and waits.
        if (!c.ends) {
            EXPECT_EQ(f.shots.at(1), c.shown) << c.keys;
        }
        EXPECT_EQ(f.field_text(5), c.shown) << c.keys;
    }
}

// Unlike kShortEdit, where Enter alone keeps the old value, this type takes an empty entry as 0
// and then checks the range. The variable is shared by the three parts and goes from 9 to 3 to 0.
TEST(FieldEditor, ShortValueStartsBlankAndEnterAloneIsZero) {
    FieldEnv f;
    std::int16_t v = 9;
    f.snap(5);
    f.keys("\r");  // 0 is below min 1: the field stays open
    EXPECT_FALSE(f.edit(v, 1, 100, field::kShortValue));
    EXPECT_EQ(v, 9);
    EXPECT_EQ(f.shots.at(0), "");

    FieldEnv g;
    // The first Enter is refused as 0 and the same field goes on to accept 3.
    g.keys("\r3\r");
    EXPECT_TRUE(g.edit(v, 1, 100, field::kShortValue));
    EXPECT_EQ(v, 3);

    FieldEnv h;
    h.keys("\r");
    EXPECT_TRUE(h.edit(v, 0, 100, field::kShortValue));
    EXPECT_EQ(v, 0);
}

TEST(FieldEditor, LongRealAndByteFieldsShowTheirValueAndCheckTheirRange) {
    {
        FieldEnv f;
        std::int32_t v = 123456;
        f.snap(9);
        f.keys("-7\r");
        EXPECT_TRUE(f.edit(v, -10, 2000000000, field::kLongEdit));
        EXPECT_EQ(f.shots.at(0), "123456");
        EXPECT_EQ(v, -7);
    }
    {
        FieldEnv f;
        std::int32_t v = 5;
        f.keys("2000000001\r");  // nine characters: 200000000
        EXPECT_TRUE(f.edit(v, 0, 2000000000, field::kLongValue));
        EXPECT_EQ(v, 200000000);
    }
    {
        FieldEnv f;
        float v = 1.25f;
        f.snap(5);
        f.keys("2.5\r");
        // Both limits are 0 and 2.5 is still stored: a real field does not apply them.
        EXPECT_TRUE(f.edit(v, 0, 0, field::kReal));
        EXPECT_EQ(f.shots.at(0), "1.25");
        EXPECT_FLOAT_EQ(v, 2.5f);
    }
    {
        FieldEnv f;
        float v = 1.25f;
        f.keys("\r");
        EXPECT_TRUE(f.edit(v, 0, 0, field::kReal));
        EXPECT_FLOAT_EQ(v, 1.25f);
    }
    {
        FieldEnv f;
        std::uint8_t v = 200;
        f.snap(5);
        // 256 must be refused before it is narrowed to a byte, where it would become 0. 255 is the
        // limit itself and is accepted.
        f.keys("256\r255\r");
        EXPECT_TRUE(f.edit(v, 0, 255, field::kByteEdit));
        EXPECT_EQ(f.shots.at(0), "200");
        EXPECT_EQ(v, 255);
    }
}

// ---------------------------------------------------------------- texts

TEST(FieldEditor, TextFieldStartsEmptyAndStoresWithinTheBuffer) {
    {
        FieldEnv f;
        // The old content makes the difference visible between a buffer that was emptied and one
        // left alone; Enter alone empties it.
        char buf[8] = "old";
        f.snap(8);
        f.keys("\r");
        EXPECT_TRUE(f.edit(buf, 0, 7, field::kText));
        EXPECT_EQ(f.shots.at(0), "");
        EXPECT_STREQ(buf, "");
    }
    {
        FieldEnv f;
        char buf[8] = {};
        f.keys("abcdef\r");
        // Here the maximum of 3 is the tighter limit, although the buffer has room for seven
        // characters and the terminator.
        EXPECT_TRUE(f.edit(buf, 0, 3, field::kText));
        EXPECT_STREQ(buf, "abc");
    }
    {
        // A maximum beyond the buffer: the buffer decides.
        FieldEnv f;
        char buf[4];
        // Filling the buffer with 'x' proves that the terminator was written by the field and was
        // not there before.
        std::memset(buf, 'x', sizeof buf);
        f.keys("abcdefgh\r");
        EXPECT_TRUE(f.edit(buf, 0, 29, field::kText));
        // All four bytes are compared, so the explicit length is needed on both sides; a plain C
        // string would end at the zero byte.
        EXPECT_EQ(std::string(buf, 4), std::string("abc\0", 4));
    }
}

TEST(FieldEditor, StoredTextReplacesTheOldTextOrKeepsItOnEnter) {
    FieldEnv f;
    TextHandle h = f.texts.store_text("old");
    // A second text shows that replacing the first one leaves its neighbour alone.
    const TextHandle other = f.texts.store_text("other");
    f.snap(10);
    f.keys("\r");
    EXPECT_TRUE(f.edit(h, 0, 20, field::kStoredText));
    EXPECT_EQ(f.shots.at(0), "old");
    EXPECT_STREQ(f.texts.get_text(h), "old");

    f.keys("new text\r");
    EXPECT_TRUE(f.edit(h, 0, 20, field::kStoredText));
    EXPECT_STREQ(f.texts.get_text(h), "new text");
    EXPECT_STREQ(f.texts.get_text(other), "other");
    EXPECT_EQ(f.texts.entry_count(), 2) << "the old text's slot was released and taken again";
}

TEST(FieldEditor, NumberOrTextTellsNumbersFromTexts) {
    struct Case {
        const char* keys;
        std::uint8_t kind;
        std::int16_t number;
        const char* text;
    };
    // The start of the entry decides: "12b" is the number 12 with the rest dropped, while "b12" is
    // a text. A leading minus still counts as a number.
    const Case cases[] = {
        {"0\r", kTaggedNumber, 0, ""},   {"12b\r", kTaggedNumber, 12, ""},
        {"b12\r", kTaggedText, 0, "b12"}, {"-4\r", kTaggedNumber, -4, ""},
        {"abcdefg\r", kTaggedText, 0, "abcde"},  // five characters fit
    };
    for (const Case& c : cases) {
        FieldEnv f;
        NumberOrText v{};
        v.kind = kTaggedText;
        // Four bytes are copied so that the terminator goes along with "old".
        std::memcpy(v.data, "old", 4);
        f.snap(6);
        f.keys(c.keys);
        EXPECT_TRUE(f.edit(v, 0, 5, field::kNumberOrText)) << c.keys;
        EXPECT_EQ(f.shots.at(0), "old");
        EXPECT_EQ(v.kind, c.kind) << c.keys;
        if (c.kind == kTaggedNumber) {
            std::int16_t n = 0;
            // A number lies in the first two bytes of the same data that otherwise holds the text;
            // memcpy reads it without relying on alignment.
            std::memcpy(&n, v.data, 2);
            EXPECT_EQ(n, c.number) << c.keys;
        } else {
            EXPECT_EQ(std::string(v.data), c.text) << c.keys;
        }
    }
}

// Without Num Lock the keypad keys usually act as arrows and paging keys. The number, text and
// object fields are each tried, as all three must still take them as digits.
TEST(FieldEditor, NumLockOffKeypadDigitsTypeDigitsInEveryReader) {
    HeadlessOptions off;
    off.numlock = false;
    {
        FieldEnv f(off);
        std::int16_t v = 12;
        f.key("KP1");
        f.key("Enter");
        EXPECT_TRUE(f.edit(v, 0, 50, field::kShortEdit));
        EXPECT_EQ(v, 1);
    }
    {
        FieldEnv f(off);
        char buf[8] = {};
        f.key("KP1");
        f.key("KP9");
        f.key("Enter");
        EXPECT_TRUE(f.edit(buf, 0, 7, field::kText));
        EXPECT_STREQ(buf, "19");
    }
    {
        FieldEnv f(off);
        std::int16_t id = 0;
        // Keypad 4 and 2 double as Left and Down, which an object field otherwise uses to step
        // through matches, so 42 shows that the digits win.
        f.key("KP4");
        f.key("KP2");
        f.key("Enter");
        EXPECT_TRUE(f.edit(id, 0, 5000, field::kForceId));
        EXPECT_EQ(id, 42);
    }
}

TEST(FieldEditor, BackspaceTakesBackTheLastCharacter) {
    FieldEnv f;
    std::int16_t v = 0;
    // 47 becomes 4 after Backspace and 43 with the next key.
    f.keys("47");
    f.key("Backspace");
    f.keys("3");
    f.snap(5);
    f.keys("\r");
    EXPECT_TRUE(f.edit(v, 0, 100, field::kShortValue));
    EXPECT_EQ(v, 43);
    EXPECT_EQ(f.shots.at(0), "43");
}

// ---------------------------------------------------------------- object fields

struct ObjectEnv : FieldEnv {
    ObjectEnv() {
        add_force(10, "Redwater");
        add_force(20, "Green Hill");
        add_force(30, "Old RED Tower");
        add_force(40, "Redmoor");
        add_force(50, "");  // an empty name matches no pattern
        trees.insert(60, new_force());  // no name at all
    }
};

TEST(FieldEditor, ObjectFieldEnterAcceptsTheShownObject) {
    ObjectEnv f;
    std::int16_t id = 40;
    f.snap();
    f.keys("\r");
    EXPECT_TRUE(f.edit(id, 0, 5000, field::kForceId));
    EXPECT_EQ(id, 40);
    EXPECT_EQ(f.shots.at(0), "Redmoor #40");
}

TEST(FieldEditor, ObjectFieldStepsThroughPatternMatchesWithinTheList) {
    ObjectEnv f;
    std::int16_t id = 0;
    f.snap();
    // Enter after a typed text searches and shows the first match instead of ending the field; a
    // later Enter with nothing typed accepts what is shown.
    f.keys("red\r");
    f.snap();
    f.key("Down");
    f.snap();
    f.key("Up");
    f.snap();
    f.key("Up");  // stays on the first
    f.snap();
    // Right and Left step like Down and Up: from 10 this goes to 30, then 40, where the second
    // Down has no effect, and Left returns to 30.
    f.key("Right");
    f.key("Down");
    f.key("Down");  // stays on the last
    f.snap();
    f.key("Left");
    f.snap();
    f.keys("\r");
    EXPECT_TRUE(f.edit(id, 0, 5000, field::kForceId));
    const std::vector<std::string> want = {"",           "Redwater #10", "Old RED Tower #30", "Redwater #10",
                                           "Redwater #10", "Redmoor #40", "Old RED Tower #30"};
    EXPECT_EQ(f.shots, want);
    EXPECT_EQ(id, 30);
    // The match list is in ascending id order and can still be read after the field has ended.
    EXPECT_EQ(f.fe.matches(), (std::vector<std::int16_t>{10, 30, 40}));
}

TEST(FieldEditor, ObjectFieldTypingAfterMatchesEndsOnAnArrow) {
    ObjectEnv f;
    std::int16_t id = 0;
    f.keys("red\r");
    f.keys("gr");  // a new text is being typed ...
    f.key("Down"); // ... an arrow gives it up and moves on in the list
    f.snap();
    // The given-up "gr" is not searched, which would have shown force 20; this Enter accepts force
    // 30, the entry after 10.
    f.keys("\r");
    EXPECT_TRUE(f.edit(id, 0, 5000, field::kForceId));
    EXPECT_EQ(f.shots.at(0), "Old RED Tower #30");
    EXPECT_EQ(id, 30);
}

TEST(FieldEditor, ObjectFieldTakesNumbersNumberSignsZeroAndEsc) {
    struct Case {
        const char* keys;
        const char* key;  // a named key after the keys, or ""
        std::int32_t max;
        bool ends;
        std::int16_t stored;
        const char* shown;  // the display of a field left open
        FieldExit exit = FieldExit::Entered;
    };
    // No force 42 exists in this environment, so a number within the limits is stored without a
    // lookup. With a '#' the number after it counts, whatever text stands before it.
    const Case cases[] = {
        {"42\r", "", 5000, true, 42, ""},
        {"#42\r", "", 5000, true, 42, ""},
        {"Fort #42\r", "", 5000, true, 42, ""},
        {"42\r", "", 41, false, 40, ""},        // above max: cleared, the field stays open
        {"#42\r", "", 41, false, 40, "#42"},    // above max: the field stays open as it is
        {"0\r", "", 5000, true, 0, ""},
        // Esc keeps the stored reference and says so.
        {"", "Esc", 5000, true, 40, "", FieldExit::Escaped},
        {"red\r", "Esc", 5000, true, 40, "", FieldExit::Escaped},
        {"x", "Backspace", 5000, false, 40, "Redmoor #40"},  // emptied: the name shows again
    };
    for (const Case& c : cases) {
        ObjectEnv f;
        std::int16_t id = 40;
        FieldExit exit = FieldExit::Entered;
        f.keys(c.keys);
        if (*c.key) f.key(c.key);
        f.snap();
        // Calls edit_field directly, since the exit code tells Esc from Enter and edit does not
        // pass it on.
        EXPECT_EQ(f.run([&] { exit = f.fe.edit_field(kLabelCol, kRow, kLabel, id, 0, c.max, field::kForceId); }),
                  c.ends)
            << c.keys << c.key;
        EXPECT_EQ(id, c.stored) << c.keys << c.key;
        if (c.ends) {
            EXPECT_EQ(exit, c.exit) << c.keys << c.key;
        } else {
            EXPECT_EQ(f.shots.at(0), c.shown) << c.keys << " " << c.key;
        }
    }
}

TEST(FieldEditor, ObjectFieldWithoutMatchesSaysSoAndEnterThenStoresNone) {
    ObjectEnv f;
    std::int16_t id = 40;
    f.keys("blue\r");
    f.snap();
    f.key("Down");  // nothing to step through
    f.snap();
    // Enter accepts the current match, and with an empty list there is none, so 0 replaces the
    // stored 40. Esc would have kept it.
    f.keys("\r");
    EXPECT_TRUE(f.edit(id, 0, 5000, field::kForceId));
    EXPECT_EQ(f.shots.at(0), "<no match>");
    EXPECT_EQ(f.shots.at(1), "<no match>");
    EXPECT_EQ(id, 0);
    EXPECT_EQ(f.fe.match_cursor(), -1);
}

TEST(FieldEditor, NameSearchStopsAtAHundredMatchesAndRefusesABadKind) {
    FieldEnv f;
    // With 150 forces of the same name the search must stop at its limit; it goes in id order, so
    // ids 1 to 100 are kept.
    for (int id = 1; id <= 150; ++id) f.add_force(static_cast<std::int16_t>(id), "Camp");
    EXPECT_EQ(f.fe.find_matches(0, "amp"), FieldEditor::kMaxMatches);
    EXPECT_EQ(f.fe.matches().front(), 1);
    EXPECT_EQ(f.fe.matches().back(), 100);
    // No objects of kind 1 were added, so a valid kind without records gives 0 matches and no
    // error.
    EXPECT_EQ(f.fe.find_matches(1, "amp"), 0);
    // The exception is caught by hand because its message is compared as well as its type.
    try {
        f.fe.find_matches(5, "amp");
        FAIL() << "no fatal error";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.message, "Name search - bad object kind");
    }
}

// ---------------------------------------------------------------- item fields

TEST(FieldEditor, ItemEditShowsTheNameAndPrintsTheNewOne) {
    FieldEnv f;
    std::int16_t v = 5;
    f.snap(9);
    // An item is typed by number but displayed by name, so the cells read "Shield" once 7 is
    // accepted.
    f.keys("7\r");
    EXPECT_TRUE(f.edit(v, 0, 5000, field::kItemEdit));
    EXPECT_EQ(f.shots.at(0), "Sword");
    EXPECT_EQ(v, 7);
    EXPECT_EQ(f.field_text(9), "Shield");
    EXPECT_EQ(f.fe.pick_list().mode(), ItemPickList::kOff);
}

TEST(FieldEditor, QuestionMarkOpensAndClosesThePickListWithoutBeingTyped) {
    FieldEnv f;
    std::int16_t v = 5;
    // Reads one line of the pick list, whose text starts at row 3, column 55. Cutting the blanks
    // lets it compare with "5 Sword".
    auto pick_line = [&](int i) {
        std::string s = f.env.row_text(3 + i).substr(55, 24);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    std::vector<int> modes;
    std::vector<std::string> lines;
    // Starts at a value that is no list position, so the check fails if the action never runs.
    int top_after_digits = -1;
    // Records the mode and the first list line together, once after each question mark. The locals
    // are captured by reference and must outlive the edit call.
    auto look = [&] {
        modes.push_back(f.fe.pick_list().mode());
        lines.push_back(pick_line(0));
    };
    f.keys("?");
    f.env.host.push_action(look);
    f.keys("130");  // digits also search the open list
    f.env.host.push_action([&] { top_after_digits = f.fe.pick_list().top(); });
    // Closing the list leaves the typed digits in the field, so the Enter below stores 130.
    f.keys("?");
    f.env.host.push_action(look);
    f.keys("\r");
    EXPECT_TRUE(f.edit(v, 0, 5000, field::kItemEdit));
    EXPECT_EQ(v, 130);
    // After closing, the list is kReady as long as the item field is open, and kOff once it has
    // ended.
    EXPECT_EQ(modes, (std::vector<int>{ItemPickList::kOpen, ItemPickList::kReady}));
    EXPECT_EQ(lines.at(0), "5 Sword");
    EXPECT_NE(lines.at(1), "5 Sword") << "the list's picture is gone";
    EXPECT_EQ(top_after_digits, f.items.find_index(130));
    EXPECT_EQ(f.fe.pick_list().mode(), ItemPickList::kOff);
}

TEST(FieldEditor, PickListLeftOpenIsClosedWhenTheFieldEnds) {
    FieldEnv f;
    // Taken before the field opens, to show later that the list left nothing on the screen.
    const Framebuffer before = f.env.fb();
    std::int16_t v = 0;
    f.keys("?");
    f.key("Down");  // pages the list
    f.env.host.push_action([&] { EXPECT_EQ(f.fe.pick_list().top(), ItemPickList::kLines); });
    f.keys("7\r");
    EXPECT_TRUE(f.edit(v, 0, 5000, field::kItemNew));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(f.fe.pick_list().mode(), ItemPickList::kOff);
    // An empty window chain and a head window with state -1 both count as nothing open.
    EXPECT_EQ(f.clips.head() ? f.clips.head()->state : -1, -1) << "no window left open";
    // Compares from pixel 55 * 8 - 20 = 420 to the right edge, so a margin left of the list's text
    // is covered too. The field's own cells lie further left and may differ.
    for (int y = 7; y < 197; ++y)
        for (int x = 55 * 8 - 20; x < 640; ++x) ASSERT_EQ(f.env.fb().pixel(x, y), before.pixel(x, y)) << x << "," << y;
}

TEST(FieldEditor, QuestionMarkIsTypedOutsideItemFields) {
    FieldEnv f;
    char buf[8] = {};
    f.keys("a?\r");
    EXPECT_TRUE(f.edit(buf, 0, 7, field::kText));
    EXPECT_STREQ(buf, "a?");
}

TEST(FieldEditor, UnknownItemNamedOnTheSpotIsAddedToTheFileInOrder) {
    FieldEnv f;
    const Framebuffer before = f.env.fb();
    std::int16_t v = 0;
    std::string question;
    f.keys("6\r");
    // Runs while the box is on the screen, between the number and the answer; by the time the
    // field ends, the question is gone.
    f.env.host.push_action([&] { question = f.env.row_text(9); });
    f.keys("y");
    f.keys("Spear\r");
    EXPECT_TRUE(f.edit(v, 0, 5000, field::kItemNew));
    EXPECT_EQ(v, 6);
    EXPECT_NE(question.find("Name this item?"), std::string::npos) << question;
    EXPECT_STREQ(f.items.item_name(6), "Spear");
    std::ifstream in("items.lst");
    std::stringstream file;
    file << in.rdbuf();
    // The title and the first three items take 18 + 8 + 8 + 9 = 43 characters. Item 6 must land
    // between 5 and 7, not at the end.
    EXPECT_EQ(file.str().substr(0, 43), "Items of the test\n5,Sword\n6,Spear\n7,Shield\n");
    // The box is gone; only the field's cells changed.
    for (int y = 7; y < 197; ++y) {
        if (y >= 8 * kRow && y < 8 * kRow + 8) continue;
        for (int x = 0; x < 640; ++x) ASSERT_EQ(f.env.fb().pixel(x, y), before.pixel(x, y)) << x << "," << y;
    }
}

TEST(FieldEditor, UnknownItemNotNamedKeepsTheFieldOpen) {
    {
        FieldEnv f;
        std::int16_t v = 5;
        // After "n" nothing is left in the script, so a false result means the field was still
        // waiting. Neither the variable nor the item list has changed.
        f.keys("6\rn");
        EXPECT_FALSE(f.edit(v, 0, 5000, field::kItemEdit));
        EXPECT_EQ(v, 5);
        EXPECT_STREQ(f.items.item_name(6), "");
    }
    {
        FieldEnv f;
        std::int16_t v = 5;
        std::string second_row;
        f.keys("6\ry\r");  // yes, then an empty name
        // The refusal appears one row below the question and has to be read before the next key
        // closes the box.
        f.env.host.push_action([&] { second_row = f.env.row_text(10); });
        f.keys("x");  // any key closes the box
        // The field is open again after the refused name and accepts a known item.
        f.keys("7\r");
        EXPECT_TRUE(f.edit(v, 0, 5000, field::kItemEdit));
        EXPECT_EQ(v, 7);
        EXPECT_NE(second_row.find("No name given."), std::string::npos) << second_row;
        EXPECT_NE(second_row.find("<press a key>"), std::string::npos) << second_row;
        EXPECT_STREQ(f.items.item_name(6), "");
    }
}

TEST(FieldEditor, ItemOrSpecialStoresTradeGoodsWithoutAName) {
    FieldEnv f;
    std::int16_t v = 3500;
    f.snap(9);
    // 4000 is not in the item list either, yet it is stored without the naming question.
    f.keys("4000\r");
    EXPECT_TRUE(f.edit(v, 0, 9999, field::kItemOrSpecial));
    EXPECT_EQ(f.shots.at(0), "TG #3500");
    EXPECT_EQ(v, 4000);

    // The maximum of 9999 would allow 8001; it is the "n" to the naming question that keeps the
    // field open and 4000 stored.
    f.keys("8001\rn");  // above 8000 the number needs a name
    EXPECT_FALSE(f.edit(v, 0, 9999, field::kItemOrSpecial));
    EXPECT_EQ(v, 4000);
}

// The variable's C++ type must fit the field type: a float cannot serve a short field, nor a
// 16-bit variable a long one. No keys are queued, because the mismatch must be found before input
// is read.
TEST(FieldEditor, AVariableOfTheWrongKindIsAFatalError) {
    FieldEnv f;
    float x = 0;
    EXPECT_THROW(f.fe.edit_field(1, 1, "", x, 0, 1, field::kShortEdit), FatalError);
    std::int16_t s = 0;
    EXPECT_THROW(f.fe.edit_field(1, 1, "", s, 0, 1, field::kLongEdit), FatalError);
}

}  // namespace
}  // namespace kv
