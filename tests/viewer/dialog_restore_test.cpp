// Dialogs opened from the editors of the real viewer on the headless host:
// once a dialog is left with Esc, the editor under it is back pixel for
// pixel.

#include <functional>
#include <vector>

#include "tests/support/screen.h"
#include "viewer_fixture.h"

namespace kv::test {
namespace {

class DialogRestoreTest : public ViewerTest {
protected:
    void open_demo() {
        host_.push_key_name("space");
        host_.push_text(hot(1));
        host_.push_text(hot(3));
        host_.push_text("demo\r");
    }
    void grab() {
        host_.push_action([this] {
            const Framebuffer* fb = host_.frame();
            ASSERT_NE(fb, nullptr);
            std::vector<std::uint8_t> px;
            for (int y = 0; y < fb->height(); ++y)
                for (int x = 0; x < fb->width(); ++x) px.push_back(fb->pixel(x, y));
            frames_.push_back(std::move(px));
        });
    }
    // The first pixel row where two grabbed frames differ, or -1.
    int first_changed_line(std::size_t a, std::size_t b) const {
        const auto& fa = frames_.at(a);
        const auto& fb = frames_.at(b);
        for (std::size_t i = 0; i < fa.size() && i < fb.size(); ++i)
            if (fa[i] != fb[i]) return static_cast<int>(i / Framebuffer::kWidth);
        return -1;
    }
    std::vector<std::vector<std::uint8_t>> frames_;
};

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
