// The troop unit editor on forces and guards, driven by keys and clicks on
// the headless host over a real world database.

#include "viewer/troop_editor.h"

#include "map_fixture.h"
#include "world/blob.h"

namespace kv::test {
namespace {

// Queues a whole script of keys, clicks and screen captures on the host and then calls
// troop_editor, which works through the script until an Esc or an outside click leaves it.
// Captures sit in the same queue as the keys, so a screen shows the state between the inputs
// around it. The checks load the blocks again from the records' text handles, so they see what was
// stored and not the editor's working copy. Where the return value is checked, it is true if a
// record was changed and false if none was.
class TroopEditorTest : public MapTest {
protected:
    // The context's clock returns this fixed value, so a date stamp written by the editor can be
    // compared exactly.
    static constexpr std::int32_t kStamp = 864000000;

    void SetUp() override {
        new_world(20, 20);
        add_force(1, 0, 3, 3);
        add_force(6, 1, 3, 3);
        add_force(5, kPartyType, 4, 4);
        add_character(2);
        world.trees().insert<GuildRecord>(3, new_guild());
        world.trees().insert<MarketRecord>(4, new_marketplace());
    }

    static TroopUnit unit(int count, int race) {
        TroopUnit u{};
        u.unit_count = static_cast<std::int16_t>(count);
        u.unit_kind[0] = static_cast<std::int16_t>(race);
        return u;
    }
    ForceRecord& force(int id) { return found<ForceRecord>(world.trees(), id); }
    GuildRecord& guild() { return found<GuildRecord>(world.trees(), 3); }
    void give_block(int id, const TroopBlock& b) {
        ForceRecord& f = force(id);
        // Storing may give the block another handle, so the record has to take the one returned.
        f.troops = store_troop_block(texts, f.troops, b);
    }
    TroopBlock block_of(int id) { return load_troop_block(texts, force(id).troops); }
    static int count(const TroopBlock& b, int i) { return b.units[i].unit_count; }

    void snap() {
        host.push_action([this] { screens.push_back(read_screen_text(display.fb())); });
    }
    // A row takes 80 columns and one separating character, so row 10 starts at character 810.
    static std::string row_of(const std::string& screen, int r) { return screen.substr(81 * r, 80); }

    EditorContext ctx{world, display, input, clip, fields, strings, hooks, [] { return kStamp; }, &names};
    // Members are initialised in the order they are declared, so ctx has to stand before the
    // editor that is built from it.
    TroopEditor editor{ctx, rep};
    std::vector<std::string> screens;
};

TEST_F(TroopEditorTest, EditingAUnitStoresAWholeBlock) {
    // Units are numbered from 1 on the screen and from 0 in the block, so "E1" edits units[0]. A
    // bare Enter leaves a field as it is.
    host.push_text("E1");
    host.push_text("100\r");   // count
    host.push_text("3\r\r\r");  // race Elf, no status or training
    host.push_text("5\r\r\r");  // ratings
    host.push_text("\r");       // no leader
    snap();
    host.push_key_name("Right");
    snap();
    host.push_key_name("Esc");
    EXPECT_TRUE(editor.troop_editor(ObjectKind::Force, 1));
    EXPECT_EQ(host.steps_left(), 0u);

    // One filled unit is enough to store the block at its full length, the empty units included.
    EXPECT_EQ(+texts.block_length(force(1).troops), 356);
    const TroopBlock b = block_of(1);
    EXPECT_EQ(count(b, 0), 100);
    EXPECT_EQ(+b.units[0].unit_kind[0], 3);
    EXPECT_EQ(+b.units[0].unit_rating[0], 5);
    EXPECT_EQ(+b.troop_percent, 100);

    // The first capture is page 1 with the new unit in its row; Right then turns to page 2, which
    // the other heading in row 9 shows.
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_TRUE(contains(row_of(screens[0], 9), "N Cnt Kind"));
    EXPECT_TRUE(contains(row_of(screens[0], 10), "1 100 Elf"));
    EXPECT_TRUE(contains(row_of(screens[0], 11), "2 "));
    EXPECT_TRUE(contains(row_of(screens[0], 2), "Troop detail"));
    EXPECT_TRUE(contains(row_of(screens[0], 3), "Grade #6: Regular"));
    EXPECT_TRUE(contains(row_of(screens[0], 6), "Ready: 100%"));
    EXPECT_TRUE(contains(row_of(screens[0], 20), "Leaders"));
    EXPECT_TRUE(contains(row_of(screens[1], 9), "N Weapon & sidearm"));
}

TEST_F(TroopEditorTest, NoEmptyBlockIsCreated) {
    // A count of 0 ends the entry at once: no race or rating is asked for, so the Esc that follows
    // leaves the editor and no key is left over.
    host.push_text("E1\r");  // count left 0
    host.push_key_name("Esc");
    editor.troop_editor(ObjectKind::Force, 1);
    EXPECT_EQ(TextHandle{force(1).troops}, kNoText);
    EXPECT_EQ(host.steps_left(), 0u);
}

TEST_F(TroopEditorTest, ClearGivesANewBlockAndResetTheStoredOne) {
    TroopBlock b = new_troop_block();
    // These values differ from the 7 and 100 of a new block, so the last checks can tell a cleared
    // block from the stored one.
    b.troop_grades[0] = 3;
    b.troop_percent = 50;
    b.units[1] = unit(40, 3);
    give_block(1, b);
    force(1).commander = 2;

    // Clear works on the editor's copy alone until the editor is left, so Reset can still bring
    // the 40 soldiers back.
    host.push_text("CR");
    host.push_key_name("Esc");
    EXPECT_FALSE(editor.troop_editor(ObjectKind::Force, 1));
    EXPECT_EQ(count(block_of(1), 1), 40);

    host.push_text("C");
    host.push_key_name("Esc");
    EXPECT_TRUE(editor.troop_editor(ObjectKind::Force, 1));
    EXPECT_EQ(TextHandle{force(1).troops}, kNoText);
    EXPECT_EQ(+force(1).commander, 0);
    // The handle is now kNoText, and loading from it gives a new block with default grades and
    // readiness.
    const TroopBlock cleared = block_of(1);
    EXPECT_EQ(+cleared.troop_grades[0], 7);
    EXPECT_EQ(+cleared.troop_grades[1], 7);
    EXPECT_EQ(+cleared.troop_grades[2], 7);
    EXPECT_EQ(+cleared.troop_percent, 100);
}

TEST_F(TroopEditorTest, UnitOfOneForceIsExchangedWithTheSameNumberOfAnother) {
    TroopBlock a = new_troop_block();
    a.units[2] = unit(30, 3);
    a.units[0] = unit(10, 12);
    give_block(1, a);
    TroopBlock b = new_troop_block();
    b.units[0] = unit(99, 14);
    give_block(6, b);

    host.push_text("XF6\r");
    snap();
    // One pick is enough between two forces. It exchanges units[2] on both sides, 30 soldiers
    // against an empty unit, while the 10 and the 99 in units[0] stay where they are.
    host.push_text("3");
    host.push_key_name("Esc");  // ends the transfer; both are stored
    host.push_key_name("Esc");
    EXPECT_TRUE(editor.troop_editor(ObjectKind::Force, 1));
    EXPECT_EQ(count(block_of(1), 2), 0);
    EXPECT_EQ(count(block_of(1), 0), 10);
    EXPECT_EQ(count(block_of(6), 2), 30);
    EXPECT_EQ(count(block_of(6), 0), 99);
    // The other force is stamped too, though the editor was opened on force 1.
    EXPECT_EQ(+force(6).datestamp, kStamp);
    EXPECT_TRUE(contains(row_of(screens.at(0), 19), "Pick units to swap with"));
}

TEST_F(TroopEditorTest, TwoUnitsOfTheSameForceAreSwapped) {
    TroopBlock a = new_troop_block();
    a.units[0] = unit(10, 12);
    a.units[3] = unit(40, 3);
    give_block(1, a);
    host.push_text("XF1\r");
    // Within one force the first pick only marks a unit, and the second one swaps it. The capture
    // between them must show the star beside unit 1, in columns 3 and 4.
    host.push_text("1");
    snap();
    host.push_text("4");
    host.push_key_name("Esc");
    host.push_key_name("Esc");
    editor.troop_editor(ObjectKind::Force, 1);
    EXPECT_EQ(count(block_of(1), 0), 40);
    EXPECT_EQ(count(block_of(1), 3), 10);
    EXPECT_TRUE(contains(row_of(screens.at(0), 19), "Pick two units to swap"));
    EXPECT_EQ(row_of(screens.at(0), 10).substr(3, 2), "*1");
}

TEST_F(TroopEditorTest, GuardsGoToTheFirstEmptyUnitAtOnce) {
    TroopBlock a = new_troop_block();
    // With units[0] taken, units[1] is the first empty place, and the 7 guards must land there
    // without disturbing the 10.
    a.units[0] = unit(10, 12);
    give_block(1, a);
    guild().guards = unit(7, 3);
    snap();
    host.push_text("XF1\r");
    // No unit is picked here, so the "R" is already read as the editor's own command. The transfer
    // has stored both records by then, and the result stays true.
    host.push_text("R");  // Reset after the transfer: both sides stay stored
    host.push_key_name("Esc");
    EXPECT_TRUE(editor.troop_editor(ObjectKind::Guild, 3));
    EXPECT_EQ(+guild().guards.unit_count, 0);
    EXPECT_EQ(count(block_of(1), 1), 7);
    EXPECT_EQ(+block_of(1).units[1].unit_kind[0], 3);
    EXPECT_TRUE(contains(row_of(screens.at(0), 2), "Guards"));
    EXPECT_TRUE(contains(row_of(screens.at(0), 5), "1   7 Elf"));
}

TEST_F(TroopEditorTest, GuardsAreExchangedBetweenGuildAndMarket) {
    guild().guards = unit(7, 3);
    found<MarketRecord>(world.trees(), 4).guards = unit(9, 12);
    // Each side has a single guard unit, so naming the market is enough: 7 and 9 change places
    // with no pick.
    host.push_text("XM4\r");
    host.push_key_name("Esc");
    editor.troop_editor(ObjectKind::Guild, 3);
    EXPECT_EQ(+guild().guards.unit_count, 9);
    EXPECT_EQ(+found<MarketRecord>(world.trees(), 4).guards.unit_count, 7);
}

TEST_F(TroopEditorTest, RefusedTransfers) {
    TroopBlock full = new_troop_block();
    for (TroopUnit& u : full.units) u = unit(5, 12);
    give_block(1, full);
    guild().guards = unit(7, 3);
    host.push_text("XF1\r");  // no empty unit
    host.push_text("XF5\r");  // a party holds no soldiers
    host.push_text("XG3\r");  // the guards themselves
    host.push_key_name("Esc");
    EXPECT_FALSE(editor.troop_editor(ObjectKind::Guild, 3));
    // Each refusal gives one warning and returns to the commands, ready for the next X.
    EXPECT_EQ(rep.warnings.size(), 3u);
    EXPECT_EQ(+guild().guards.unit_count, 7);
    // Eight units of 5 make 40, so none of the 7 guards slipped into the full force.
    EXPECT_EQ(troop_total(block_of(1)), 40);
    EXPECT_EQ(TextHandle{force(5).troops}, kNoText);
    EXPECT_EQ(host.steps_left(), 0u);
}

TEST_F(TroopEditorTest, DestinationsAreCreatedOnlyWithTypableIds) {
    TroopBlock a = new_troop_block();
    a.units[1] = unit(20, 3);
    give_block(1, a);
    // After a refused or declined id the prompt asks again, so a 0 is needed to cancel before the
    // next X is read as a command.
    host.push_text("XG6000\r0\r");  // out of range, then cancelled
    host.push_text("XG9\rN0\r");    // not created, then cancelled
    host.push_text("XG9\rY2");      // created: unit 2 goes to its guards
    host.push_key_name("Esc");
    host.push_key_name("Esc");
    editor.troop_editor(ObjectKind::Force, 1);
    EXPECT_EQ(world.trees().find<GuildRecord>(6000), nullptr);
    const GuildRecord* g = world.trees().find<GuildRecord>(9);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(+g->guards.unit_count, 20);
    // Moving the 20 soldiers empties the block, and an empty block is dropped instead of stored.
    EXPECT_EQ(TextHandle{force(1).troops}, kNoText) << "its only unit left";
    EXPECT_EQ(host.steps_left(), 0u);
}

TEST_F(TroopEditorTest, GradesOutOfRangeAreShownAsNumbersAndKept) {
    TroopBlock a = new_troop_block();
    a.troop_grades[1] = 20;
    a.units[0] = unit(1, 3);
    give_block(1, a);
    snap();
    host.push_text("O");
    // Grades are typed from 1 and stored from 0, so 3 becomes 2. The bare Enter on the next grade
    // must keep the 20 and not force it into range.
    host.push_text("3\r\r\r\r");  // grade 6 typed as 3, the others kept
    host.push_key_name("Esc");
    editor.troop_editor(ObjectKind::Force, 1);
    EXPECT_TRUE(contains(row_of(screens.at(0), 4), "Grade #7: 20"));
    const TroopBlock b = block_of(1);
    EXPECT_EQ(+b.troop_grades[0], 2);
    EXPECT_EQ(+b.troop_grades[1], 20);
    EXPECT_EQ(+b.troop_grades[2], 7);
}

TEST_F(TroopEditorTest, LeadersAndTheCommander) {
    host.push_text("L");
    // The first Enter ends leader 1, the seven after it pass leaders 2 to 8, and the ninth entry
    // is the commander. He is stored in the force record, the leaders in the troop block.
    host.push_text("2\r\r\r\r\r\r\r\r2\r");  // leader 1 and the commander
    snap();
    host.push_key_name("Esc");
    EXPECT_TRUE(editor.troop_editor(ObjectKind::Force, 1));
    EXPECT_EQ(+block_of(1).leaders[0], 2);
    EXPECT_EQ(+force(1).commander, 2);
    EXPECT_TRUE(contains(row_of(screens.at(0), 3), "1 - Character #2"));
    EXPECT_TRUE(contains(row_of(screens.at(0), 7), "9 - Character #2"));
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The page arrows, a unit row and a guards line are reached by clicks.
TEST_F(TroopEditorTest, Clicks) {
    TroopBlock a = new_troop_block();
    a.units[4] = unit(50, 3);
    give_block(1, a);
    const ScreenRect& w = TroopEditor::kForceWindow;
    // Cells are 8 pixels wide and high; the 4 added aims at the middle of the row just below the
    // eight unit rows.
    host.push_click(8 * w.x1 - 10, 8 * (TroopEditor::kUnitTop + 8) + 4);  // the right arrow
    snap();
    host.push_click(cell_x(w.x0 + 10), cell_line(TroopEditor::kUnitTop + 4));  // unit 5, page 2
    // On page 2 the entry starts at the weapon and skips count and race, so 12 goes to
    // unit_gear[0]. The eleven Enters after these four pass the remaining fields.
    host.push_text("12\r\r\r\r");                                          // weapon Horses
    host.push_text(std::string(6, '\r') + std::string(5, '\r'));
    snap();
    host.push_click(cell_x(w.x0 + 5), cell_line(23));  // outside the window: leave
    EXPECT_TRUE(editor.troop_editor(ObjectKind::Force, 1));
    // Pages count from 0, and the editor keeps its page after it returns.
    EXPECT_EQ(editor.page(), 1);
    EXPECT_EQ(+block_of(1).units[4].unit_gear[0], 12);
    EXPECT_TRUE(contains(row_of(screens.at(0), 9), "N Weapon & sidearm"));
    EXPECT_TRUE(contains(row_of(screens.at(1), 14), "5 Horses"));

    guild().guards = unit(7, 3);
    const ScreenRect& g = TroopEditor::kGuardsWindow;
    host.push_click(cell_x(g.x0 + 5), cell_line(g.y0 + 6));  // line 2: page 2 only
    // The same fifteen fields as above: four Enters pass the gear, and the fifth entry, 9, is
    // unit_values[0]. The count of 7 is not asked for and must stay.
    host.push_text(std::string(4, '\r') + "9\r" + std::string(5, '\r') + std::string(5, '\r'));
    host.push_key_name("Esc");
    EXPECT_TRUE(editor.troop_editor(ObjectKind::Guild, 3));
    EXPECT_EQ(+guild().guards.unit_count, 7);
    EXPECT_EQ(+guild().guards.unit_values[0], 9);
    EXPECT_EQ(host.steps_left(), 0u);
}

}  // namespace
}  // namespace kv::test
