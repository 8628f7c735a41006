// The comment editor over a real text store on the headless host.

#include "viewer/comments.h"

#include "map_fixture.h"

namespace kv::test {
namespace {

constexpr ScreenRect kWindow = cells(kRectCells | kRectWide, 4, 74, 16, 17);

class CommentEditorTest : public MapTest {
protected:
    void SetUp() override { new_world(10, 10); }
    // The editor writes its results into this array by reference, so tests read the handles back
    // from the variable they passed.
    void edit(std::array<TextHandle, 2>& comments) {
        comment_editor(display, input, clip, fields, texts, kWindow, comments, 70);
    }
    void snap() {
        // Captured as a scripted step, so the screen is the one shown while the editor waits for
        // its next key.
        host.push_action([this] { screens.push_back(read_screen_text(display.fb())); });
    }
    std::vector<std::string> screens;
};

TEST_F(CommentEditorTest, NoCommentsAreAskedForAtOnce) {
    std::array<TextHandle, 2> c = {kNoText, kNoText};
    // The second return ends an empty second field, so c[1] stays kNoText.
    host.push_text("Bridge is out\r\r");
    edit(c);
    EXPECT_EQ(std::string(texts.get_text(c[0])), "Bridge is out");
    EXPECT_EQ(c[1], kNoText);
    EXPECT_EQ(host.steps_left(), 0u);
}

TEST_F(CommentEditorTest, YesDeletesBothAndNoEditsThem) {
    std::array<TextHandle, 2> c = {texts.store_text("old"), texts.store_text("older")};
    // A kept comment must keep its very handle; equal text under a new handle would fail.
    const TextHandle second = c[1];
    snap();
    host.push_text("n");
    host.push_text("new\r\r");  // the first replaced, the second kept
    edit(c);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_TRUE(screens[0].find("Delete comments (y/N)?") != std::string::npos);
    EXPECT_EQ(std::string(texts.get_text(c[0])), "new");
    EXPECT_EQ(c[1], second);

    // One key is the whole script here: after a yes no field is asked for.
    host.push_text("y");
    edit(c);
    EXPECT_EQ(c[0], kNoText);
    EXPECT_EQ(c[1], kNoText);
    EXPECT_EQ(host.steps_left(), 0u);
    EXPECT_TRUE(rep.warnings.empty());
}

}  // namespace
}  // namespace kv::test
