// The layout of the object editors through the real viewer on the headless
// host: what stands next to a panel stays whole when the form is drawn and
// when a zone is drawn again after an edit or a window.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/screen.h"
#include "tests/support/test_support.h"
#include "world/datestamp.h"
#include "editor_fixture.h"

namespace kv::test {
namespace {

constexpr std::int32_t kEditDate = 800000000;  // May '95
// The possessions indicator of Karth #100.
constexpr int kIndicatorCol = 50, kIndicatorRow = 11;

class EditorLayoutTest : public DemoViewerTest {
protected:
    // The text of a screen row from a column, without the blanks around it.
    static std::string cells_at(const std::string& screen, int row, int col, int width) {
        std::string s =
            trimmed(row_of(screen, row).substr(static_cast<std::size_t>(col), static_cast<std::size_t>(width)));
        s.erase(0, s.find_first_not_of(' '));
        return s;
    }
};

// The guild's datestamp on row 2 stands above the location panel: it reads
// whole when the form opens and after an edit stamps it again, and the
// panel under it is not touched by the date drawn again.
TEST_F(EditorLayoutTest, GuildDatestampAndLocationPanelAreBothWhole) {
    open_demo(kEditDate);
    at([](Karvel& k) {
        GuildRecord& g = found<GuildRecord>(k.world.trees(), 1);
        g.datestamp = kEditDate;
        g.entry_fee = 30;
    });
    view(46, "1\r");
    grab();
    snap();
    // The same fee again: only the stamp and the fee are drawn again.
    host_.push_text("E30\r");
    grab();
    snap();
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    const std::string date = format_datestamp(kEditDate);
    for (const std::string& s : screens_) {
        EXPECT_EQ(cells_at(s, 2, 58, 18), date) << s;
        EXPECT_TRUE(contains(row_of(s, 3).substr(50, 26), "Location")) << s;
    }
    EXPECT_EQ(first_changed_line(0, 1), -1);
}

// Closing the possessions window of Karth #100, opened with a click on its
// indicator or with Q, leaves the form as it was, the coat of arms beside
// the indicator with its whole frame.
TEST_F(EditorLayoutTest, ForcePossessionsWindowClosedLeavesTheArmsBoxWhole) {
    open_demo();
    view(45, "100\r");
    grab();
    click_cell(host_, kIndicatorCol, kIndicatorRow);
    grab();  // the window is open
    host_.push_key_name("Esc");
    grab();
    host_.push_text("Q");
    grab();
    host_.push_key_name("Esc");
    grab();
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(frames_.size(), 5u);
    EXPECT_NE(first_changed_line(0, 1), -1) << "no window after a click";
    EXPECT_EQ(first_changed_line(0, 2), -1) << "after a click";
    EXPECT_NE(first_changed_line(0, 3), -1) << "no window after Q";
    EXPECT_EQ(first_changed_line(0, 4), -1) << "after Q";
}

// Setting Karth #100 at the place it stands draws its location panel again:
// the possessions indicator below the panel and the coat of arms beside it
// are as they were.
TEST_F(EditorLayoutTest, ForceLocationDrawnAgainLeavesItsNeighboursWhole) {
    open_demo(kEditDate);
    at([](Karvel& k) { found<ForceRecord>(k.world.trees(), 100).datestamp = kEditDate; });
    view(45, "100\r");
    grab();
    host_.push_text("L\r\r");
    grab();
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(frames_.size(), 2u);
    EXPECT_EQ(first_changed_line(0, 1), -1);
}

// The marketplace's possessions indicator stands left of its coat of arms:
// closing the possessions window leaves the form as it was.
TEST_F(EditorLayoutTest, MarketPossessionsWindowClosedLeavesTheArmsBoxWhole) {
    open_demo();
    view(48, "1\r");
    grab();
    host_.push_text("P");
    grab();
    host_.push_key_name("Esc");
    grab();
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(frames_.size(), 3u);
    EXPECT_NE(first_changed_line(0, 1), -1) << "no window";
    EXPECT_EQ(first_changed_line(0, 2), -1);
}

}  // namespace
}  // namespace kv::test
