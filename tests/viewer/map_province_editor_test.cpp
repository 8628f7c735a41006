// The province editor, driven by keys and clicks on the headless host.

#include "map_fixture.h"
#include "viewer/province_editor.h"

namespace kv::test {
namespace {

constexpr std::int32_t kStamp = 864000000;

class ProvinceEditorTest : public MapTest {
protected:
    void SetUp() override {
        // The cursor counts from 0, so the editor's title calls this province 7,8.
        new_world(30, 30);
        set_cursor(6, 7);
    }
    ProvinceRecord& p() { return prov(6, 7); }
    // Runs the editor over the keys pushed so far; they must end it.
    void run() {
        snap_at_end_ = true;
        editor.province_editor();
    }
    // Records the screen text at this point of the script.
    void snap() {
        host.push_action([this] { screens.push_back(read_screen_text(display.fb())); });
    }

    // The clock is replaced by a fixed time, so a test can tell exactly whether an edit stamped
    // the province: the datestamp is kStamp, or still 0.
    ProvinceEditor editor{world, display, input, clip, fields, strings, hooks, [] { return kStamp; }};
    // Filled in script order and not emptied by run(), so the screens of a second run follow those
    // of the first.
    std::vector<std::string> screens;
    bool snap_at_end_ = false;
};

TEST_F(ProvinceEditorTest, FertilityIsAskedUntilInRangeAndRoundedToHundredths) {
    struct Case {
        std::string typed;
        int stored;
    };
    // 5.00 is the highest value allowed. 5.01 and -0.01 are refused and asked again, and 2.349
    // becomes 235 hundredths. -0.0009 rounds to 0 and is taken at once, though it is below zero.
    const Case cases[] = {{"5.00\r", 500}, {"5.01\r-0.01\r2.349\r", 235}, {"0\r", 0}, {"-0.0009\r", 0}};
    for (const Case& c : cases) {
        // Starting from 77 makes sure that a stored 0 comes from this case and not from the one
        // before.
        p().fertility = 77;
        host.push_text("R");
        host.push_text(c.typed);
        host.push_text("\r\r");    // cleared, lumber kept
        host.push_text("\r\r\r");  // stone, iron, extra kept
        host.push_text("D");
        run();
        EXPECT_EQ(+p().fertility, c.stored) << c.typed;
        // No steps left means that each answer was asked for. An editor that took 5.01 would use
        // the later answers for the wrong fields.
        EXPECT_EQ(host.steps_left(), 0u) << c.typed;
    }
    EXPECT_EQ(+p().extra_value, 0) << "the stone dialog makes an unknown extra value 0";
    EXPECT_EQ(+p().datestamp, 0) << "resources do not stamp";
    EXPECT_TRUE(hooks.full);
}

TEST_F(ProvinceEditorTest, ResourcesBoxShowsItsLinesOnlyWhenSomethingIsKnown) {
    snap();
    host.push_text("R");
    host.push_text("1.5\r");
    host.push_text("300\r\r");  // cleared 300, lumber kept
    host.push_text("\r4\r\r");  // stone kept, iron 4, extra kept
    snap();
    host.push_text("D");
    run();
    ASSERT_EQ(screens.size(), 2u);
    // Nothing is known yet, so the box is empty. After the dialogs every line is shown, even those
    // that are 0, such as the lumber that was only confirmed with Return.
    EXPECT_EQ(trimmed(row_of(screens[0], 5).substr(3, 18)), "");
    EXPECT_EQ(trimmed(row_of(screens[1], 5).substr(3, 18)), "Fertility 1.50");
    EXPECT_EQ(trimmed(row_of(screens[1], 6).substr(3, 18)), "Cleared 300");
    EXPECT_EQ(trimmed(row_of(screens[1], 7).substr(3, 18)), "Lumber 0");
    EXPECT_EQ(trimmed(row_of(screens[1], 5).substr(24, 16)), "Stone 0");
    EXPECT_EQ(trimmed(row_of(screens[1], 6).substr(24, 16)), "Iron 4");
    EXPECT_EQ(trimmed(row_of(screens[1], 7).substr(24, 16)), "Extra 0");
    EXPECT_TRUE(contains(row_of(screens[1], 2), "Province 7,8"));
}

TEST_F(ProvinceEditorTest, HerdWithHeadCountZeroIsCleared) {
    p().herd_number = 5;
    p().herd_animal = 14;
    p().herd_size = 20;
    p().herd_extra = 9;
    snap();
    host.push_text("H");
    host.push_text("12\r");  // herd number
    host.push_text("\r");    // the animal kept
    // The head count is asked last, and 0 means no herd: the number 12 just typed and the animal
    // that was kept are dropped as well, and no stamp is set.
    host.push_text("0\r");   // head count
    snap();
    host.push_text("D");
    run();
    EXPECT_EQ(+p().herd_number, 0);
    EXPECT_EQ(+p().herd_animal, 0);
    EXPECT_EQ(+p().herd_extra, 0);
    EXPECT_EQ(+p().herd_size, 0);
    EXPECT_EQ(+p().datestamp, 0);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(trimmed(row_of(screens[0], 10).substr(44, 30)), "#5 - 20 Wild boar");
    EXPECT_EQ(trimmed(row_of(screens[1], 10).substr(44, 30)), "");
}

TEST_F(ProvinceEditorTest, HerdWithAHeadCountIsStamped) {
    // One script for the whole visit: H opens the dialog, then come herd number 14, animal 12 and
    // head count 40, and D leaves.
    host.push_text("H14\r12\r40\rD");
    run();
    EXPECT_EQ(+p().herd_number, 14);
    EXPECT_EQ(+p().herd_animal, 12);
    EXPECT_EQ(+p().herd_size, 40);
    EXPECT_EQ(+p().datestamp, kStamp);
}

TEST_F(ProvinceEditorTest, SpecialResourcesStopAtTheFirstZeroAmountAndZeroTheRest) {
    // All four entries are filled first, so the zeros expected at the end can only come from the
    // dialog.
    for (int i = 0; i < 4; ++i) {
        p().special_amount[i] = static_cast<std::uint8_t>(10 + i);
        p().special_type[i] = 3;
    }
    host.push_text("S");
    // The item is typed by its number and stored as the distance from 417, so 418 becomes type 1.
    host.push_text("3\r418\r");  // entry 0: 3 of item 418
    host.push_text("0\r");       // entry 1: stop
    snap();
    host.push_text("D");
    run();
    EXPECT_EQ(+p().special_amount[0], 3);
    EXPECT_EQ(+p().special_type[0], 1);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(+p().special_amount[i], 0) << i;
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(trimmed(row_of(screens[0], 11).substr(5, 32)), "3 Gold");
    EXPECT_EQ(trimmed(row_of(screens[0], 12).substr(5, 32)), "");
}

TEST_F(ProvinceEditorTest, PowerPointCyclesBackToUncheckedAndCoastalToggles) {
    snap();
    // P goes from unchecked to none, to present and back to unchecked; O switches coastal on. With
    // the screen taken before the first key this makes five.
    for (const char* k : {"P", "P", "P", "O"}) {
        host.push_text(k);
        snap();
    }
    host.push_text("D");
    run();
    ASSERT_EQ(screens.size(), 5u);
    const char* expected[] = {"unchecked for PP", "no Powerpoint", "Powerpoint!", "unchecked for PP",
                              "unchecked for PP"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(trimmed(row_of(screens[i], 6).substr(50, 18)), expected[i]) << i;
    EXPECT_EQ(trimmed(row_of(screens[3], 5).substr(50, 18)), "non Coastal");
    EXPECT_EQ(trimmed(row_of(screens[4], 5).substr(50, 18)), "Coastal");
    // Only the coastal bit is left: the third P must have cleared whatever the first two set.
    EXPECT_EQ(+p().province_flags, 0x08);
    EXPECT_EQ(+p().datestamp, 0);
}

TEST_F(ProvinceEditorTest, DirectionKeysNeedAGroupAndZeroStepsThroughTheGroups) {
    host.push_text("3");  // no group yet: nothing
    snap();
    // Keys 1 to 8 go clockwise from north and key n sets bit n - 1, so 3 is east, 0x04, and 8 is
    // north-west, 0x80.
    host.push_text("03");  // road, east
    host.push_text("0");   // river
    host.push_key_name("Up");  // grey Up with NumLock on: north
    host.push_text("0");   // barrier
    host.push_text("8");   // north-west
    // After barrier the 0 wraps round to road. The 8 adds to the east bit set before, giving 0x84,
    // and road is still current at the end.
    host.push_text("08");  // road again: north-west
    host.push_text("D");
    run();
    EXPECT_EQ(+p().road, 0x04 | 0x80);
    EXPECT_EQ(+p().river, 0x01);
    EXPECT_EQ(+p().barrier, 0x80);
    EXPECT_EQ(+p().datestamp, kStamp);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(editor.current_group(), ProvinceEditor::kRoad);
}

TEST_F(ProvinceEditorTest, ClickingTheCentreOfAGroupSelectsItAndTogglesNothing) {
    const ScreenRect river = ProvinceEditor::kGroupBox[1];
    // Four columns in and one row down is the middle of the box, with the direction labels around
    // it. A click there changes the current group only.
    host.push_click(cell_x(river.x0 + 4), cell_line(river.y0 + 1));  // centre
    snap();
    // A label of another group: it becomes current and the label toggles.
    const ScreenRect barrier = ProvinceEditor::kGroupBox[2];
    host.push_click(cell_x(barrier.x0 + 7), cell_line(barrier.y0 + 2));  // SE
    host.push_text("D");
    run();
    EXPECT_EQ(+p().river, 0);
    // Bit 0x08 is south-east. No 0 was typed, so the click on the label both selected the group
    // and toggled the direction.
    EXPECT_EQ(+p().barrier, 0x08);
    EXPECT_EQ(editor.current_group(), ProvinceEditor::kBarrier);
    ASSERT_EQ(screens.size(), 1u);
    // Only the river title is in its colour after the first click.
    EXPECT_EQ(+p().road, 0);
}

TEST_F(ProvinceEditorTest, SetLabelsAndTheCurrentTitleAreDrawnInTheGroupColour) {
    p().river = 0x04;  // east
    // The first 0 selects road and the second river.
    host.push_text("00");  // river is current
    // The colours are checked from within the script, while the editor is still open and its
    // picture is on the screen.
    host.push_action([this] {
        const ScreenRect river = ProvinceEditor::kGroupBox[1];
        for (int c : ink(river.y0 + 1, river.x0 + 6, river.x0 + 6)) EXPECT_EQ(c, 11) << "E label";
        // North is not set, so its label keeps the plain colour 1 although its group is current;
        // the current group colours only its title and the labels that are set.
        for (int c : ink(river.y0, river.x0 + 3, river.x0 + 4)) EXPECT_EQ(c, 1) << "N label";
        for (int c : ink(river.y0 - 2, river.x0, river.x1)) EXPECT_EQ(c, 11) << "river title";
        const ScreenRect road = ProvinceEditor::kGroupBox[0];
        for (int c : ink(road.y0 - 2, road.x0, road.x1)) EXPECT_EQ(c, 1) << "road title";
    });
    host.push_text("D");
    run();
}

TEST_F(ProvinceEditorTest, CommentsAreEditedStampedAndCanBeDeleted) {
    // With no comments stored, C goes straight to the two text lines, each ended by Return.
    host.push_text("C");
    host.push_text("Old mill by the ford\r");
    host.push_text("x\r");
    snap();
    host.push_text("D");
    run();
    ASSERT_NE(+p().comments[0], kNoText);
    EXPECT_STREQ(texts.get_text(p().comments[0]), "Old mill by the ford");
    EXPECT_STREQ(texts.get_text(p().comments[1]), "x");
    EXPECT_EQ(+p().datestamp, kStamp);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_TRUE(contains(row_of(screens[0], 18), "* Old mill by the ford")) << row_of(screens[0], 18);

    // A second C asks whether to delete them.
    host.push_text("C");
    snap();
    host.push_text("Y");
    snap();
    host.push_text("D");
    run();
    EXPECT_EQ(+p().comments[0], kNoText);
    EXPECT_EQ(+p().comments[1], kNoText);
    // One screen from the first run and two from this one: the question, then the box after the Y.
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_TRUE(contains(screens[1], "Delete comments (y/N)?"));
    EXPECT_TRUE(contains(row_of(screens[2], 18), "no Comment"));
}

TEST_F(ProvinceEditorTest, DoneButtonAndEscLeave) {
    // "Done" is centred on column 39 of row 22.
    host.push_click(cell_x(39), cell_line(22));
    run();
    EXPECT_TRUE(hooks.full);
    EXPECT_EQ(host.steps_left(), 1u) << "only the release is left";
    hooks.clear();
    // The release left over from the click comes before this key, so the second run must pass over
    // it and leave on Esc. The hooks were cleared so that the redraw seen next belongs to this
    // run.
    host.push_key_name("Esc");
    run();
    EXPECT_TRUE(hooks.full);
}

TEST_F(ProvinceEditorTest, BoxClicksRunOnlyTheirOwnDialog) {
    p().stone = 2;
    // The stone box: stone, iron, extra; the resources dialog is not run.
    host.push_click(cell_x(30), cell_line(6));
    // The answers go to stone, iron and extra. Had the click started the whole resources dialog,
    // the 9 would have been asked as a fertility and refused.
    host.push_text("9\r\r\r");
    host.push_text("D");
    run();
    EXPECT_EQ(+p().stone, 9);
    EXPECT_EQ(+p().fertility, 0);
    EXPECT_EQ(host.steps_left(), 0u);
}

}  // namespace
}  // namespace kv::test
