// The list panel: what it says about the cursor's province, the force
// list with its relation colours, scrolling, opening and clicking; and the
// comment display it uses.

#include "map_fixture.h"
#include "viewer/comments.h"

namespace kv::test {
namespace {

TEST_F(MapTest, PanelDescribesTheProvinceLineByLine) {
    new_world(30, 30);
    // Cursor positions count from 0 and the panel prints them from 1, so (2, 3) is shown as 3,4.
    set_cursor(2, 3);
    ProvinceRecord& p = prov(2, 3);
    p.terrain = 0;
    // The coastal flag, which puts string 77 in front of the terrain name.
    p.province_flags = 0x08;
    // Fertility is stored in hundredths, so 235 is printed as 2.35.
    p.fertility = 235;
    p.extra_value = 7;
    p.cleared = 120;
    p.lumber = 45;
    p.stone = 3;
    p.iron = 9;
    p.special_amount[0] = 5;
    p.special_type[0] = 0;  // item 417
    p.special_amount[1] = 12;
    p.special_type[1] = 3;  // item 420, cut to 10 characters
    // An empty entry between used ones is skipped and doesn't end the list: entry 3 is still shown
    // and takes the next free place, on row 8.
    p.special_amount[2] = 0;
    p.special_amount[3] = 2;
    p.special_type[3] = 9;  // item 426: not in the list
    p.herd_size = 40;
    p.herd_animal = 12;
    p.herd_number = 77;
    view.draw_panel();
    EXPECT_EQ(trimmed(row_text(2).substr(50)), "3,4 - " + std::string(strings.get_string(77)) + "Plains");
    EXPECT_EQ(trimmed(row_text(4).substr(49)), "Fertility 2.35  Extra 7");
    EXPECT_EQ(trimmed(row_text(5).substr(49)), "Cleared 120  Lumber 45");
    EXPECT_EQ(trimmed(row_text(6).substr(49)), "Stone 3  Iron 9");
    // The special resources stand two to a row, each 14 columns wide. "Quicksilve: 12" fills its
    // place exactly, which is why the name is cut to 10 characters.
    EXPECT_EQ(row_text(7).substr(49, 14), "Iron ore: 5   ");
    EXPECT_EQ(trimmed(row_text(7).substr(63)), "Quicksilve: 12");
    EXPECT_EQ(trimmed(row_text(8).substr(49)), "<426>: 2");
    EXPECT_EQ(trimmed(row_text(9).substr(49)), "40 Horses (H#77)");
    // No forces: the list would start on row 11, and nothing stands there.
    EXPECT_EQ(view.list_first_row(), 11);
    EXPECT_EQ(trimmed(row_text(11)), "");
}

TEST_F(MapTest, PanelOfAnUnknownBlankProvinceShowsOnlyItsCoordinates) {
    new_world(30, 30);
    set_cursor(9, 0);
    view.draw_panel();
    // The heading starts in column 50, so the text from column 49 keeps one leading blank. Without
    // a known terrain neither the dash nor a name follows.
    EXPECT_EQ(trimmed(row_text(2).substr(49)), " 10,1");
    for (int r = 3; r <= 19; ++r) EXPECT_EQ(trimmed(row_text(r).substr(49)), "") << r;
    EXPECT_EQ(view.list_first_row(), 4);
}

TEST_F(MapTest, PanelShowsExtraValueZeroAsAFertilityLine) {
    new_world(30, 30);
    set_cursor(1, 1);
    // A new province has an unknown extra value, which is not the same as 0. Setting 0 counts as
    // knowledge and brings up the fertility and cleared lines, though "Extra" itself isn't printed
    // for 0.
    prov(1, 1).extra_value = 0;
    view.draw_panel();
    EXPECT_EQ(trimmed(row_text(4).substr(49)), "Fertility 0.00");
    EXPECT_EQ(trimmed(row_text(5).substr(49)), "Cleared 0  Lumber 0");
}

TEST_F(MapTest, PanelListsForcesInListOrderInTheirRelationColours) {
    new_world(30, 30);
    set_cursor(5, 5);
    prov(5, 5).terrain = 0;
    CharacterRecord& friend_pos = add_character(12);
    friend_pos.char_flags = kFriend;
    CharacterRecord& enemy_pos = add_character(13);
    enemy_pos.char_flags = kEnemy;
    ForceRecord& a = add_force(40, 6, 5, 5);
    a.owner = 13;
    ForceRecord& b = add_force(41, 1, 5, 5);
    b.owner = 12;
    b.name = texts.store_text("Karth");
    // Each new force goes to the head of the province's list, so the last one added is drawn
    // first. This one has no owner and stands for the neutral case.
    add_force(42, 0, 5, 5);  // list: 42, 41, 40
    view.draw_panel();
    const int r = view.list_first_row();
    EXPECT_EQ(r, 4);
    EXPECT_EQ(trimmed(row_text(r).substr(49)), "Camp #42");
    EXPECT_EQ(trimmed(row_text(r + 1).substr(49)), "Karth #41");
    EXPECT_EQ(trimmed(row_text(r + 2).substr(49)), "Army #40");
    // Colour 1 is neutral, 6 a friend and 10 an enemy. The relation comes from the owner's flags,
    // as neither owner has been given a faction here.
    for (int c : ink(r, 49, 77)) ASSERT_EQ(c, 1);
    for (int c : ink(r + 1, 49, 77)) ASSERT_EQ(c, 6);
    for (int c : ink(r + 2, 49, 77)) ASSERT_EQ(c, 10);
    EXPECT_EQ(view.force_list()[0], 42);
    EXPECT_EQ(view.force_list()[2], 40);
    // A 0 ends the force list, so code that walks it must stop there.
    EXPECT_EQ(view.force_list()[3], 0);
}

TEST_F(MapTest, FactionRelationOverridesTheOwnersAndArmsGiveTheRelationOfTheUnowned) {
    new_world(30, 30);
    CharacterRecord& pos = add_character(12);
    pos.char_flags = kFriend;
    pos.faction = 3;
    FactionRecord fac = new_faction();
    fac.faction_flags = kEnemy;
    world.trees().insert(std::int16_t{3}, fac);
    ForceRecord f = new_force();
    f.owner = 12;
    // The owner is a friend, but his faction 3 is an enemy and the faction's flag decides.
    EXPECT_EQ(force_relation(world.trees(), world.heraldry(), f), kEnemy);

    HeraldryEntry& e = world.heraldry()[0];
    e.herald_position = 0;
    e.herald_flags = kFriend;
    // The marker ends the used part of the table after entry 0. An index past it must give neutral
    // even where the table still has room.
    world.heraldry()[1] = heraldry_end_marker();
    ForceRecord masked = new_force();
    masked.heraldry = 0;
    EXPECT_EQ(force_relation(world.trees(), world.heraldry(), masked), kFriend);
    masked.heraldry = 150;  // beyond the used part of the table: no entry
    EXPECT_EQ(force_relation(world.trees(), world.heraldry(), masked), kNeutral);
    masked.heraldry = 9999;  // beyond the table
    EXPECT_EQ(force_relation(world.trees(), world.heraldry(), masked), kNeutral);
}

TEST_F(MapTest, PanelListStopsAtAMissingForceAndALoop) {
    new_world(30, 30);
    set_cursor(5, 5);
    add_force(40, 6, 5, 5);
    add_force(41, 6, 5, 5);  // list: 41, 40
    // The list now runs 41, 40, 41 and so on. The panel has to stop before it repeats a force, or
    // drawing would not end.
    found<ForceRecord>(world.trees(), 40).next_here = 41;  // loops
    view.draw_panel();
    EXPECT_EQ(view.force_list()[0], 41);
    EXPECT_EQ(view.force_list()[1], 40);
    EXPECT_EQ(view.force_list()[2], 0);

    // Now the link leads to an id without a record. Force 40 stays listed, the list ends after it,
    // and neither kind of broken link may raise a warning.
    found<ForceRecord>(world.trees(), 40).next_here = 77;  // missing
    view.draw_panel();
    EXPECT_EQ(view.force_list()[1], 40);
    EXPECT_EQ(view.force_list()[2], 0);
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(MapTest, ListScrollsWithinItsEntriesAndClicksOpenTheForceOnTheRow) {
    new_world(30, 30);
    set_cursor(5, 5);
    for (std::int16_t id = 100; id < 120; ++id) add_force(id, 0, 5, 5);  // list: 119 ... 100
    view.draw_panel();
    const int r = view.list_first_row();
    EXPECT_EQ(trimmed(row_text(r).substr(49)), "Camp #119");
    // With the list starting on row 4, rows 4 to 19 hold 16 entries, so the bottom row shows 119 -
    // 15 = 104.
    EXPECT_EQ(trimmed(row_text(19).substr(49)), "Camp #" + std::to_string(119 - (19 - r)));
    view.scroll_list(-1);
    EXPECT_EQ(view.scroll_offset(), 0);
    view.scroll_list(1);
    EXPECT_EQ(view.scroll_offset(), 1);
    EXPECT_EQ(trimmed(row_text(r).substr(49)), "Camp #118");
    // More steps than there are entries: the offset must stop at 19, the index of the last of 20,
    // which leaves force 100 alone on the top row.
    for (int i = 0; i < 30; ++i) view.scroll_list(1);
    EXPECT_EQ(view.scroll_offset(), 19) << "the last entry";

    hooks.clear();
    // The selected force is the one at the scroll offset, the top visible row, here entry 19.
    view.open_selected_force();
    ASSERT_EQ(hooks.views.size(), 1u);
    EXPECT_EQ(hooks.views[0].second, 100);

    // A click on the row of the list's second visible entry: the index is
    // (line - 3) / 8 - first row + scroll offset.
    view.scroll_list(-1);  // offset 18: rows r and r+1 show 101 and 100
    hooks.clear();
    // With r = 4 the line is 43, so the index is (43 - 3) / 8 - 4 + 18 = 19, which is force 100.
    view.panel_click(8 * (r + 1) + 3);
    ASSERT_EQ(hooks.views.size(), 1u);
    EXPECT_EQ(hooks.views[0].second, 100);
    EXPECT_TRUE(hooks.full);
    hooks.clear();
    view.panel_click(8 * (r + 2) + 3);  // below the last entry
    // The formula gives 3 - 4 + 18 = 17 here, which is a real entry. The click must therefore be
    // refused because of its row; checking the index alone would open force 102.
    view.panel_click(8 * (r - 1) + 3);  // above the list
    EXPECT_TRUE(hooks.views.empty());
    EXPECT_FALSE(hooks.full);
}

TEST_F(MapTest, OpenSelectedForceDoesNothingWithoutAnExistingForce) {
    new_world(30, 30);
    set_cursor(5, 5);
    view.draw_panel();
    view.open_selected_force();
    EXPECT_TRUE(hooks.views.empty());
}

TEST_F(MapTest, ProvinceCommentsSitTwoRowsBelowAndPushTheListDown) {
    new_world(30, 30);
    set_cursor(5, 5);
    // A known extra value of 0 gives the panel its two resource lines, so the comments have
    // something to stand below.
    prov(5, 5).extra_value = 0;
    prov(5, 5).comments[0] = texts.store_text("Bandits seen on the road to the ford last spring");
    prov(5, 5).comments[1] = texts.store_text("Ask Vorn");
    add_force(40, 0, 5, 5);
    view.draw_panel();
    // Fertility and cleared lines on rows 4-5; comments from row 7, each
    // row framed, 26 characters of text per row.
    EXPECT_EQ(row_text(7).substr(49, 29), "* Bandits seen on the road  *");
    EXPECT_EQ(row_text(8).substr(49, 29), "* to the ford last spring   *");
    EXPECT_EQ(row_text(9).substr(49, 29), "* Ask Vorn                  *");
    // The last comment is on row 9 and one row stays blank before the forces.
    EXPECT_EQ(view.list_first_row(), 11);
    EXPECT_EQ(trimmed(row_text(11).substr(49)), "Camp #40");
}

TEST(MapComments, ALongCommentWrapsAtBlanksAndAWordTooLongIsCut) {
    std::string text;
    while (text.size() < 150) text += "wander ";
    // The text is now 21 whole words and "wan". Nine words with their blanks take 62 characters
    // and a tenth would need 69, so the rows are 62, 62 and 24 long.
    text.resize(150);
    const auto rows = wrap_comment(text, 67);
    ASSERT_EQ(rows.size(), 3u);
    for (const std::string& r : rows) {
        EXPECT_LE(r.size(), 67u);
        EXPECT_NE(r.front(), ' ');
    }
    // The two blanks at which the text was broken are dropped from the rows, hence the + 2.
    EXPECT_EQ(rows[0].size() + rows[1].size() + rows[2].size() + 2, 150u);
    const auto hard = wrap_comment(std::string(30, 'x'), 12);
    ASSERT_EQ(hard.size(), 3u);
    EXPECT_EQ(hard[0], std::string(12, 'x'));
    EXPECT_EQ(hard[2], std::string(6, 'x'));
}

TEST_F(MapTest, CommentsPanelFramesEveryRowAndShowsNoCommentInWideBoxes) {
    new_world(30, 30);
    display.fb().clear(3);
    display.set_text_colours(1, 3);
    std::string text;
    while (text.size() < 150) text += "wander ";
    text.resize(150);
    const TextHandle h = texts.store_text(text);
    const ScreenRect box = cells(kRectCells, 3, 72, 10, 14);
    // The return value is the last row used, from which a caller can place what follows. The box
    // is 70 columns wide and the frame takes 3, leaving the 67 of the wrapping test.
    EXPECT_EQ(comments_panel(display, texts, box, {h, kNoText}), 12);
    for (int r = 10; r <= 12; ++r) {
        EXPECT_EQ(row_text(r)[3], '*') << r;
        EXPECT_EQ(row_text(r)[72], '*') << r;
        EXPECT_EQ(row_text(r).substr(5, 6), "wander") << r;
    }
    EXPECT_EQ(trimmed(row_text(13)), "");

    display.fb().clear(3);
    EXPECT_EQ(comments_panel(display, texts, box, {kNoText, kNoText}), 10);
    EXPECT_EQ(row_text(10).substr(5, 10), "no Comment");
    // Column 8 holds the C of "no Comment", the hot letter. The check for empty ink keeps the
    // colour loop from passing on a blank cell.
    const std::vector<int> hot = ink(10, 8, 8, 3);
    ASSERT_FALSE(hot.empty());
    for (int c : hot) EXPECT_EQ(c, 6);
    display.fb().clear(3);
    // This box is too narrow for the notice: nothing is drawn, and the result is 9, the row before
    // the box, meaning no row was used.
    EXPECT_EQ(comments_panel(display, texts, cells(kRectCells, 3, 60, 10, 14), {kNoText, kNoText}), 9);
    EXPECT_EQ(trimmed(row_text(10)), "");
}

}  // namespace
}  // namespace kv::test
