// Dialogs opened from the editors of the real viewer on the headless host:
// once a dialog is left with Esc, the editor under it is back pixel for
// pixel.

#include <functional>
#include <vector>

#include "tests/support/screen.h"
#include "editor_fixture.h"

namespace kv::test {
namespace {

class DialogRestoreTest : public DemoViewerTest {};

// The member lists of Karth #100: its characters, guilds, markets and
// parties buttons on row 22.
TEST_F(DialogRestoreTest, AMemberListLeftWithEscRestoresTheForceEditor) {
    struct Case {
        const char* what;
        int col;
    };
    const Case cases[] = {{"chars", 12}, {"guilds", 30}, {"markets", 49}, {"parties", 67}};
    open_demo();
    host_.push_text(hot(44));
    host_.push_text(hot(45));
    host_.push_text("100\r");
    for (const Case& c : cases) {
        grab();
        click_cell(host_, c.col, 22);
        snap();
        host_.push_key_name("Esc");
        grab();
    }
    host_.push_key_name("Esc");
    host_.push_text(hot(1));
    host_.push_text(hot(5));
    host_.push_text("N");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(frames_.size(), 2 * std::size(cases));
    ASSERT_EQ(screens_.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The list was open: its first line sits on row 4.
        EXPECT_FALSE(trimmed(row_of(screens_[i], 4)).empty()) << cases[i].what;
        EXPECT_EQ(first_changed_line(2 * i, 2 * i + 1), -1) << cases[i].what;
    }
}

}  // namespace
}  // namespace kv::test
