// The terrain table editor, driven by keys and clicks on the headless host.

#include "map_fixture.h"
#include "viewer/terrain_editor.h"
#include "world/map_file.h"

namespace kv::test {
namespace {

// The tests queue keys, clicks and actions on the host first and then call terrain_editor(), which
// works through that queue in order. A test must push its input in the order a user would give it
// and end with D, which closes the editor. Results are checked after the call returns, from the
// world's terrain table and the stored screens.
class TerrainEditorTest : public MapTest {
protected:
    // The action runs when the editor reaches it in the queue, so the text is that of the screen
    // at this point of the script and not at the time of the push.
    void snap() {
        host.push_action([this] { screens.push_back(read_screen_text(display.fb())); });
    }
    // Text row of entry i, and where a click selects it.
    static int entry_row(int i) { return TerrainEditor::kTableBox.y0 + 1 + i; }
    void click_entry(int i) { host.push_click(cell_x(10), cell_line(entry_row(i))); }
    // The click lands 15 pixels right of and 2 below the position palette_cell gives: icon 5 at
    // (400, 49) is clicked at (415, 51).
    void click_palette(int i) {
        int x = 0, y = 0;
        TerrainEditor::palette_cell(i, x, y);
        host.push_click(x + 15, y - 3 + 5);
    }

    // Opens a database of w x h blank provinces whose terrain table has n
    // entries named T0, T1, ...
    void open_with_terrain_count(int n) {
        // The database is saved in the normal way, and its map file is then replaced by one whose
        // header and table hold n entries. Opening it again brings that table into the world.
        new_world(12, 12);
        ASSERT_TRUE(world.save_database("terr").ok);
        MapHeader h = world.header();
        h.terrain_count = static_cast<std::int16_t>(n);
        std::vector<TerrainType> table(static_cast<std::size_t>(n), new_terrain_entry());
        for (int i = 0; i < n; ++i) set_fixed_text(table[static_cast<std::size_t>(i)].terrain_name, "T" + std::to_string(i));
        std::vector<std::uint8_t> bytes = map_file_prefix(h, table);
        ProvinceStreamWriter w(bytes);
        // 144 is 12 x 12, one blank record per province of the world made above, so the two sizes
        // must change together.
        for (int k = 0; k < 144; ++k) w.add(blank_province());
        w.finish();
        std::ofstream(map_file_path("terr"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed ASSERT leaves only this helper; the calling test would go on with whatever
        // world is loaded.
        ASSERT_TRUE(world.open_database("terr").ok);
        ASSERT_EQ(static_cast<int>(world.terrain().size()), n);
    }

    TerrainEditor editor{world, display, input, clip, fields, strings, hooks};
    std::vector<std::string> screens;
};

TEST_F(TerrainEditorTest, DefaultSetOnANewDatabaseGivesEntryZeroPlains) {
    new_world(12, 12);
    // new_world installed the default set; start from a fresh table.
    for (TerrainType& t : world.terrain()) t = new_terrain_entry();
    snap();
    host.push_text("E");
    snap();
    host.push_text("D");
    editor.terrain_editor();
    const TerrainType& t = world.terrain()[0];
    EXPECT_EQ(fixed_text(t.terrain_name), strings.get_string(145));
    EXPECT_EQ(+t.icon, 81);
    EXPECT_EQ(+t.move_cost, 10);
    EXPECT_EQ(+world.terrain()[19].icon, 0);
    EXPECT_EQ(+world.terrain()[19].symbol, strings.get_string(184)[0]);
    ASSERT_EQ(screens.size(), 2u);
    // A fresh entry shows just its symbol: 28 blanks from column 3 put the '.' in column 31, and
    // the zero cost leaves its columns from 34 on empty.
    EXPECT_EQ(trimmed(row_of(screens[0], entry_row(0)).substr(3, 34)), std::string(28, ' ') + ".");
    EXPECT_EQ(row_of(screens[1], entry_row(0)).substr(3, 6), "Plains");
    EXPECT_EQ(row_of(screens[1], entry_row(0)).substr(34, 3), "1.0");
    EXPECT_EQ(row_of(screens[1], 2).substr(3, 7), "Terrain");
    EXPECT_TRUE(hooks.full);
}

TEST_F(TerrainEditorTest, CostIsRoundedToTenthsAndCappedAt99) {
    new_world(12, 12);
    struct Case {
        std::string typed;
        int stored;
        std::string shown;
    };
    // Costs are stored in tenths: 1.25 is 12.5 tenths and rounds up to 13, 12 would be 120 and
    // stops at 99, and 0.04 rounds to 0, which is shown as blank. Enter alone keeps the old value.
    const Case cases[] = {{"1.25\r", 13, "1.3"}, {"12\r", 99, "9.9"}, {"0.04\r", 0, ""}, {"\r", 28, "2.8"}};
    for (const Case& c : cases) {
        screens.clear();
        // Reset on every pass, or the last case would find the 0 left by the case before it
        // instead of 28.
        world.terrain()[4].move_cost = 28;  // mountains
        click_entry(4);
        host.push_text("C");
        host.push_text("\r");  // the name kept
        host.push_text("\r");  // the symbol kept
        host.push_text(c.typed);
        snap();
        host.push_text("D");
        editor.terrain_editor();
        EXPECT_EQ(+world.terrain()[4].move_cost, c.stored) << c.typed;
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_EQ(trimmed(row_of(screens[0], entry_row(4)).substr(34, 4)), c.shown) << c.typed;
        EXPECT_EQ(fixed_text(world.terrain()[4].terrain_name), strings.get_string(149)) << c.typed;
    }
}

TEST_F(TerrainEditorTest, ChangeRenamesAndTakesANewSymbol) {
    new_world(12, 12);
    click_entry(2);
    host.push_key_name("Enter");
    host.push_text("Old forest\r");
    // The symbol prompt takes a single key without Enter, so the Enter pushed next already answers
    // the cost prompt.
    host.push_text("%");
    host.push_text("\r");  // the cost kept
    host.push_text("D");
    editor.terrain_editor();
    EXPECT_EQ(fixed_text(world.terrain()[2].terrain_name), "Old forest");
    EXPECT_EQ(+world.terrain()[2].symbol, '%');
    EXPECT_EQ(+world.terrain()[2].move_cost, 18);
}

TEST_F(TerrainEditorTest, SymbolPromptShowsTheCurrentSymbolAfterItsLabel) {
    new_world(12, 12);
    // Read before the editor runs, so that the last check compares the entry with its symbol from
    // before the change.
    const char forest = world.terrain()[2].symbol;
    click_entry(2);
    host.push_text("C");
    host.push_text("\r");  // the name kept
    snap();                 // at the symbol prompt
    host.push_text("\r");  // the symbol kept
    host.push_text("\r");  // the cost kept
    host.push_text("D");
    editor.terrain_editor();
    ASSERT_EQ(screens.size(), 1u);
    const std::string label = strings.get_string(48);
    const int col = TerrainEditor::kDialog.x0, row = TerrainEditor::kDialog.y0 + 1;
    EXPECT_EQ(row_of(screens[0], row).substr(static_cast<std::size_t>(col), label.size() + 1),
              label + forest);
    EXPECT_EQ(+world.terrain()[2].symbol, forest);
}

TEST_F(TerrainEditorTest, ClickOnAnEntryWithoutANameChangesItAtOnce) {
    new_world(12, 12);
    world.terrain()[15] = new_terrain_entry();
    // No C follows this click: an entry without a name goes straight to the name prompt, while a
    // named one is only selected and waits for C or Enter.
    click_entry(15);
    host.push_text("Salt flats\r");
    // Esc here gives up the symbol prompt alone; the change goes on to the cost.
    host.push_key_name("Esc");  // the symbol kept
    host.push_text("0.7\r");
    snap();
    host.push_text("D");
    editor.terrain_editor();
    EXPECT_EQ(fixed_text(world.terrain()[15].terrain_name), "Salt flats");
    EXPECT_EQ(+world.terrain()[15].symbol, '.');
    EXPECT_EQ(+world.terrain()[15].move_cost, 7);
    ASSERT_EQ(screens.size(), 1u);
    // The selected entry is drawn in colour 11, the others in colour 1.
    for (int c : ink(entry_row(15), 3, 12)) EXPECT_EQ(c, 11);
    EXPECT_EQ(editor.selected(), 15);
}

TEST_F(TerrainEditorTest, PaletteIconsSetTheSelectedEntrysIconOnly) {
    new_world(12, 12);
    const int before = world.terrain()[0].icon;
    click_palette(5);  // nothing selected: nothing changes
    click_entry(3);
    click_palette(13);
    host.push_text("D");
    editor.terrain_editor();
    EXPECT_EQ(+world.terrain()[0].icon, before);
    EXPECT_EQ(+world.terrain()[3].icon, 81 + 13);
    // This holds only because no other entry of the default set has icon 94 (81 + 13) to begin
    // with. A default set that used it would need another palette icon here.
    for (std::size_t i = 0; i < world.terrain().size(); ++i) {
        if (i != 3) {
            EXPECT_NE(+world.terrain()[i].icon, 94) << i;
        }
    }
}

TEST_F(TerrainEditorTest, PaletteShowsOneIconPerEntryUpToFifteenInRowsOfFive) {
    for (const int n : {8, 30}) {
        open_with_terrain_count(n);
        host.push_action([this, n] {
            const int shown = std::min(n, 15);
            // The sum is 3 buttons, the icons shown and 1 area for the table: 12 for 8 entries, 19
            // for 30. The check has to run as a queued action, while the editor's click areas are
            // in place.
            EXPECT_EQ(input.click_table().count, 3 + shown + 1) << "buttons, palette, table";
            for (int i = 0; i < 15; ++i) {
                int x = 0, y = 0;
                TerrainEditor::palette_cell(i, x, y);
                std::vector<std::uint8_t> want = composed(81 + i, {});
                if (i >= shown) want.assign(want.size(), 2);  // the form's background
                EXPECT_EQ(cell_pixels(display.fb(), x, y), want) << n << " types, icon " << i;
            }
        });
        host.push_text("D");
        editor.terrain_editor();
    }
    // Columns are 43 pixels apart and rows 19, five icons to a row. Icon 14 is the fifth of the
    // third row: x = 400 + 172, y = 30 + 38.
    int x = 0, y = 0;
    TerrainEditor::palette_cell(4, x, y);
    EXPECT_EQ(x, 400 + 4 * 43);
    EXPECT_EQ(y, 30);
    TerrainEditor::palette_cell(5, x, y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 49);
    TerrainEditor::palette_cell(14, x, y);
    EXPECT_EQ(x, 400 + 4 * 43);
    EXPECT_EQ(y, 68);
}

TEST_F(TerrainEditorTest, RowIconsAlternateBetweenTwoColumns) {
    new_world(12, 12);
    host.push_action([this] {
        // Entry 0 has its icon 65 pixels left of the box's right edge, the odd entries 1 and 19
        // have theirs 30 pixels left of it. The icons do not step down by a full text row:
        // measured from 8 * top they lie at 11, 18 and 160.
        const int right = TerrainEditor::kTableBox.x1, top = TerrainEditor::kTableBox.y0;
        EXPECT_EQ(cell_pixels(display.fb(), 8 * right - 65, 8 * top + 11), composed(81, {})) << "entry 0";
        EXPECT_EQ(cell_pixels(display.fb(), 8 * right - 30, 8 * (top + 1) + 10), composed(84, {})) << "entry 1";
        EXPECT_EQ(cell_pixels(display.fb(), 8 * right - 30, 8 * (top + 19) + 8), composed(0, {})) << "entry 19";
    });
    host.push_text("D");
    editor.terrain_editor();
}

}  // namespace
}  // namespace kv::test
