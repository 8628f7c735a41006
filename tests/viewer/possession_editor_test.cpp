// The possession editor and the possessions indicator, driven by keys and
// clicks on the headless host over a real world database.

#include "viewer/possession_editor.h"

#include "map_fixture.h"
#include "world/blob.h"

namespace kv::test {
namespace {

using Entries = std::vector<std::pair<int, int>>;
using Bytes = std::vector<std::uint8_t>;

// Scripts keys and clicks into the headless host, runs the possession editor on one object and
// then compares the stored lists, the handles and the captured screens. The steps have to be
// queued before run(), because the editor takes them while it is running and returns at Esc. The
// helpers turn short (item, amount) pairs into stored lists and back, and work out where to click
// from the window the editor itself would use. The tests share the force, character, guild and
// faction that SetUp() puts in the world.
class PossessionEditorTest : public MapTest {
protected:
    static constexpr ScreenRect kBox = cells(kRectCells, 4, 40, 3, 20);

    void SetUp() override {
        new_world(20, 20);
        add_force(1, 0, 3, 3);
        add_character(2);
        world.trees().insert<GuildRecord>(3, new_guild());
        world.trees().insert<FactionRecord>(4, new_faction());
    }

    // Fills the slots from 0 upwards and leaves the rest zeroed, so the pairs must fit in a
    // PossessionList; nothing here checks their number.
    TextHandle store(const Entries& entries) {
        PossessionList l{};
        for (std::size_t i = 0; i < entries.size(); ++i)
            l[i] = PossessionEntry{static_cast<std::int16_t>(entries[i].first), entries[i].second};
        return write_possessions(texts, l, kNoText);
    }
    // Empty slots are skipped, so the result shows the entries and their order but not the slots
    // they lie in.
    Entries entries_of(TextHandle h) {
        PossessionList l;
        read_possessions(texts, h, l);
        Entries out;
        for (const PossessionEntry& e : l)
            if (!slot_is_empty(e)) out.emplace_back(int{e.item}, int{e.amount});
        return out;
    }
    // Looks the record up afresh on each call and dereferences the result unchecked, so the record
    // has to exist.
    ForceRecord& force() { return *world.trees().find<ForceRecord>(1); }
    CharacterRecord& character() { return *world.trees().find<CharacterRecord>(2); }

    bool run(ObjectKind kind, std::int16_t id) { return editor.possession_editor(kind, id, kBox); }
    // The capture is itself a queued step: it shows the screen as it is when the script reaches
    // this point, not when snap() is called.
    void snap() {
        host.push_action([this] { screens.push_back(read_screen_text(display.fb())); });
    }
    // A captured row takes 81 characters, 80 cells and a separator, so row 3 starts at offset 243.
    static std::string row_of(const std::string& screen, int r) { return screen.substr(81 * r, 80); }
    // A click on entry `slot` of the editor's window for an object of `kind`
    // holding `stored` entries.
    void click_slot(ObjectKind kind, int slot, int stored = 0) {
        // The window has to be sized as the editor sizes it, so a list longer than the capacity
        // must be announced through `stored`, or the click may land elsewhere.
        const ScreenRect w = PossessionEditor::window_for(kBox, std::max(possession_capacity(kind), stored));
        // The last two lines of the window hold the prompt and the keys, not entries. Entries run
        // down columns 32 cells wide: a window over rows 3 to 20 has 16 entry rows, so slot 17 is
        // in the second column, at x0 + 34 on row 4.
        const int rows = w.y1 - w.y0 - 1;
        host.push_click(cell_x(w.x0 + 32 * (slot / rows) + 2), cell_line(w.y0 + slot % rows));
    }
    void click_prompt(ObjectKind kind) {
        const ScreenRect w = PossessionEditor::window_for(kBox, possession_capacity(kind));
        host.push_click(cell_x(w.x0 + 2), cell_line(w.y1 - 1));
    }

    static constexpr std::int32_t kStamp = 864000000;
    // The fixed clock makes datestamps predictable. The context must be declared before the
    // editor, which is constructed from it.
    EditorContext ctx{world, display, input, clip, fields, strings, hooks, [] { return kStamp; }, &names};
    PossessionEditor editor{ctx, rep};
    std::vector<std::string> screens;
};

TEST_F(PossessionEditorTest, AddStoresTheBlobAndStopsAtTheFirstSlotLeftEmpty) {
    snap();
    host.push_text("A");
    host.push_text("5\r12\r");       // 5 Horses
    host.push_text("1000000\r3\r");  // 1000000 Elf
    host.push_text("\r");            // the third slot stays empty
    snap();
    host.push_key_name("Esc");
    EXPECT_TRUE(run(ObjectKind::Force, 1));
    // A question that was skipped would leave its keys unused, so an empty script shows that each
    // prompt appeared as expected.
    EXPECT_EQ(host.steps_left(), 0u);

    const std::span<const std::uint8_t> blob = block_bytes(texts, force().possessions);
    // Each entry is a 16-bit item followed by a 32-bit amount, low byte first: 0x0C is item 12,
    // and 40 42 0F 00 is 1000000. A zero item ends the list, giving 6 + 6 + 2 = 14 bytes.
    const Bytes expected = {0x0C, 0, 5, 0, 0, 0, 3, 0, 0x40, 0x42, 0x0F, 0, 0, 0};
    EXPECT_EQ(Bytes(blob.begin(), blob.end()), expected);

    ASSERT_EQ(screens.size(), 2u);
    EXPECT_TRUE(contains(row_of(screens[0], 3), "(no possessions)"));
    EXPECT_TRUE(contains(row_of(screens[1], 3), "    5 Horses"));
    EXPECT_TRUE(contains(row_of(screens[1], 4), " 1000000 Elf"));
    EXPECT_TRUE(contains(row_of(screens[1], 20), "Add"));
    EXPECT_TRUE(contains(row_of(screens[1], 20), "Reset"));
}

TEST_F(PossessionEditorTest, ItemAnsweredZeroEmptiesTheSlotAndUnknownItemsShowByNumber) {
    force().possessions = store({{12, 5}, {99, 4}, {14, 9}});
    snap();
    click_slot(ObjectKind::Force, 0);
    host.push_text("\r0\r");  // amount kept, item 0
    host.push_key_name("Esc");
    run(ObjectKind::Force, 1);
    // Only slot 0 goes; item 99 has no name to show but is kept like the others.
    EXPECT_EQ(entries_of(force().possessions), (Entries{{99, 4}, {14, 9}}));
    EXPECT_TRUE(contains(row_of(screens[0], 4), "    4 of item 99"));
}

TEST_F(PossessionEditorTest, ClearThenResetRestoresAndClearStoresNoList) {
    const TextHandle h = store({{12, 5}, {3, 2}});
    force().possessions = h;
    host.push_text("CR");
    host.push_key_name("Esc");
    // The list ends up as it began, so the editor reports no change and the old handle stays in
    // place.
    EXPECT_FALSE(run(ObjectKind::Force, 1));
    EXPECT_EQ(TextHandle{force().possessions}, h);

    const std::int32_t freed = texts.free_count();
    host.push_text("C");
    host.push_key_name("Esc");
    EXPECT_TRUE(run(ObjectKind::Force, 1));
    EXPECT_EQ(TextHandle{force().possessions}, kNoText);
    // An empty list is stored as no handle at all, and the block it used goes back to the free
    // ones.
    EXPECT_EQ(texts.free_count(), freed + 1);
}

TEST_F(PossessionEditorTest, MovingOneEntryClosesTheGapAndAddsToTheDestination) {
    force().possessions = store({{12, 5}, {3, 7}, {14, 9}});
    character().possessions = store({{5, 1}});
    host.push_text("XC2\r");
    host.push_text("N");  // not all of them
    snap();
    // Slot 1 holds {3, 7}; in transfer mode a click moves the whole entry.
    click_slot(ObjectKind::Force, 1);
    host.push_key_name("Esc");
    EXPECT_TRUE(run(ObjectKind::Force, 1));
    EXPECT_EQ(entries_of(force().possessions), (Entries{{12, 5}, {14, 9}}));
    EXPECT_EQ(entries_of(character().possessions), (Entries{{5, 1}, {3, 7}}));
    // The destination is stamped by the editor, since the caller knows only of the object it asked
    // to edit. Unary plus makes a plain value of the field for the comparison.
    EXPECT_EQ(+character().datestamp, kStamp);
    EXPECT_EQ(+force().datestamp, 0) << "the caller stamps the edited object";
    EXPECT_TRUE(contains(row_of(screens[0], 19), "Click entries to move them to character #2"));
}

TEST_F(PossessionEditorTest, MovingEverything) {
    force().possessions = store({{12, 5}, {3, 7}});
    host.push_text("XG3\rY");
    host.push_key_name("Esc");
    EXPECT_TRUE(run(ObjectKind::Force, 1));
    EXPECT_EQ(TextHandle{force().possessions}, kNoText);
    EXPECT_EQ(entries_of(found<GuildRecord>(world.trees(), 3).possessions), (Entries{{12, 5}, {3, 7}}));
}

TEST_F(PossessionEditorTest, ResetAfterATransferReloadsTheDestinationToo) {
    const TextHandle h = store({{12, 5}, {3, 7}});
    force().possessions = h;
    host.push_text("XC2\rN");
    click_slot(ObjectKind::Force, 0);
    click_prompt(ObjectKind::Force);  // back to the normal keys
    host.push_text("R");
    host.push_key_name("Esc");
    run(ObjectKind::Force, 1);
    EXPECT_EQ(entries_of(force().possessions), (Entries{{12, 5}, {3, 7}}));
    // If only the force were reloaded, the 5 of item 12 would exist twice, once in each list.
    EXPECT_EQ(TextHandle{character().possessions}, kNoText);
}

TEST_F(PossessionEditorTest, ASecondDestinationSettlesTheFirst) {
    force().possessions = store({{12, 5}, {3, 7}, {14, 9}});
    host.push_text("XC2\rN");
    click_slot(ObjectKind::Force, 0);
    click_prompt(ObjectKind::Force);
    host.push_text("XG3\rN");
    // Slot 2 still means {14, 9} although slot 0 has been emptied: entries keep their slots during
    // the editing, so later clicks are counted from the original positions.
    click_slot(ObjectKind::Force, 2);
    host.push_key_name("Esc");
    run(ObjectKind::Force, 1);
    EXPECT_EQ(entries_of(force().possessions), (Entries{{3, 7}}));
    // Choosing the guild must not undo or redirect what the character has already received.
    EXPECT_EQ(entries_of(character().possessions), (Entries{{12, 5}}));
    EXPECT_EQ(entries_of(found<GuildRecord>(world.trees(), 3).possessions), (Entries{{14, 9}}));
}

TEST_F(PossessionEditorTest, RefusedDestinations) {
    force().possessions = store({{12, 5}});
    // The force itself, then a missing character, then cancel.
    host.push_text("XF1\r");  // the warning is recorded; no key is read for it
    // A refused destination leads back to the question, and 0 gives up the transfer.
    host.push_text("0\r");
    host.push_text("XC9\r");
    snap();
    host.push_text("0\r");
    host.push_key_name("Esc");
    EXPECT_FALSE(run(ObjectKind::Force, 1));
    // Only the force's own number goes to the reporter; the missing character is answered by a
    // message on the screen and adds no warning.
    EXPECT_EQ(rep.warnings.size(), 1u);
    EXPECT_TRUE(contains(screens.at(0), "The character must be in the database.")) << screens.at(0);
    EXPECT_EQ(entries_of(force().possessions), (Entries{{12, 5}}));

    // A full character: string 31, and nothing moves.
    Entries seven;
    // Seven entries leave a character no free slot.
    for (int i = 1; i <= 7; ++i) seven.emplace_back(i, 1);
    character().possessions = store(seven);
    host.push_text("XC2\r");
    snap();
    host.push_key_name("Space");
    host.push_key_name("Esc");
    EXPECT_FALSE(run(ObjectKind::Force, 1));
    EXPECT_TRUE(contains(screens.at(1), "No room for more possessions there."));
    EXPECT_EQ(entries_of(character().possessions).size(), 7u);

    // A faction has no list to edit.
    EXPECT_FALSE(run(ObjectKind::Faction, 4));
    // The second warning comes from the faction; the full character gave only a screen message.
    EXPECT_EQ(rep.warnings.size(), 2u);
    EXPECT_EQ(host.steps_left(), 0u);
}

TEST_F(PossessionEditorTest, StoredEntriesBeyondTheCapacityAreKept) {
    Entries ten;
    for (int i = 1; i <= 10; ++i) ten.emplace_back(i, i);
    character().possessions = store(ten);
    host.push_text("A");  // no room: nothing is asked
    host.push_text("D");
    // The tenth entry lies past the capacity, so the window is sized for 10 stored entries.
    click_slot(ObjectKind::Character, 9, 10);
    host.push_key_name("Esc");
    EXPECT_TRUE(run(ObjectKind::Character, 2));
    ten.pop_back();
    // Just the clicked entry is removed; those still above the capacity survive the rewriting.
    EXPECT_EQ(entries_of(character().possessions), ten);
}

TEST_F(PossessionEditorTest, DamagedHandlesReadEmptyAndStayUnlessChanged) {
    const TextHandle name = texts.store_text("Brightwater");
    // The first handle belongs to an ordinary text, the second has the block bit but names a block
    // this test never stored. Neither may be replaced or released on a mere look: the first is
    // still somebody's name.
    for (TextHandle h : {name, TextHandle{kBlockBit | 4000}}) {
        force().possessions = h;
        snap();
        host.push_key_name("Esc");
        EXPECT_FALSE(run(ObjectKind::Force, 1));
        EXPECT_EQ(TextHandle{force().possessions}, h);
        EXPECT_TRUE(contains(row_of(screens.back(), 3), "(no possessions)"));
    }
    EXPECT_STREQ(texts.get_text(name), "Brightwater");
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(PossessionEditorTest, IndicatorShowsTheCountAndIsClickable) {
    display.set_text_colours(1, 3);
    const ScreenRect empty = possessions_indicator(display, input, strings, texts, kNoText, 5, 22, 0, 77);
    EXPECT_TRUE(contains(row_text(22), "(no possessions)"));
    // The rectangle includes both ends, and "(no possessions)" is 16 characters long.
    EXPECT_EQ(empty.x1 - empty.x0 + 1, 16);
    possessions_indicator(display, input, strings, texts, store({{12, 5}, {3, 2}}), 40, 23, 0, 78);
    EXPECT_TRUE(contains(row_text(23), "Possessions: 2"));
    host.push_click(cell_x(42), cell_line(23));
    // The click has to be read first, because find_click_region() takes no position and answers
    // for the latest click. Column 42 lies within the text that starts at column 40.
    ASSERT_EQ(input.read_event(), key::kLeftPress);
    EXPECT_EQ(input.find_click_region(), 78);
}

}  // namespace
}  // namespace kv::test
