// The "View other" jump over a real database on the headless host.

#include "viewer/view_other.h"

#include "map_fixture.h"

namespace kv::test {
namespace {

// Runs View_other on queued keys: a letter picks the kind of object, then a number names it. The
// function shows no view itself; it hands the kind and id to the hooks and returns 1, or returns 0
// and asks for nothing. The tests therefore check the result, the recorded requests and the
// prompts captured between the keys.
class ViewOtherTest : public MapTest {
protected:
    void SetUp() override { new_world(20, 20); }
    void snap() {
        host.push_action([this] { screens.push_back(read_screen_text(display.fb())); });
    }
    using Views = std::vector<std::pair<int, std::int16_t>>;

    EditorContext ctx{world, display, input, clip, fields, strings, hooks, [] { return 0; }, &names};
    std::vector<std::string> screens;
};

TEST_F(ViewOtherTest, AnExistingObjectBecomesThePendingViewRequest) {
    add_force(40, 1, 2, 2);
    snap();
    host.push_text("f");
    snap();
    host.push_text("40\r");
    EXPECT_EQ(View_other(ctx), 1);
    // The first number of a request is the object kind: 0 for a force here, 4 for a faction below.
    EXPECT_EQ(hooks.views, (Views{{0, 40}}));
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_TRUE(contains(row_of(screens[0], 10), "View other (F)orce, (C)haracter, f(A)ction,"));
    EXPECT_EQ(row_of(screens[0], 11).substr(21, 26), "(G)uild, or (M)arketplace?");
    EXPECT_TRUE(contains(row_of(screens[1], 10), "Force to view: "));
    EXPECT_EQ(host.steps_left(), 0u);
}

TEST_F(ViewOtherTest, AMissingFactionIsOfferedAndCreatedFromItsTemplate) {
    snap();
    host.push_text("a77\r");
    snap();
    host.push_text("y");
    EXPECT_EQ(View_other(ctx), 1);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_TRUE(contains(row_of(screens[1], 11), "New faction (y/N)? "));
    const FactionRecord* f = world.trees().find<FactionRecord>(77);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(TextHandle{f->name}, kNoText);
    EXPECT_EQ(hooks.views, (Views{{4, 77}}));

    // Declined, nothing is made and nothing is asked for.
    hooks.clear();
    // The hooks were cleared first, as the request for faction 77 would otherwise still be in the
    // list.
    host.push_text("g12\rn");
    EXPECT_EQ(View_other(ctx), 0);
    EXPECT_EQ(world.trees().find<GuildRecord>(12), nullptr);
    EXPECT_TRUE(hooks.views.empty());
}

TEST_F(ViewOtherTest, EscEnterOrNoIdChooseNothing) {
    // Esc and Enter stop at the choice of kind, while "c0" gets as far as the id, where 0 means
    // none. Keys left over would feed the next round, so each round checks that its script is used
    // up.
    for (const char* keys : {"\x1b", "\r", "c0\r"}) {
        host.push_text(keys);
        EXPECT_EQ(View_other(ctx), 0) << keys;
        EXPECT_EQ(host.steps_left(), 0u) << keys;
    }
    EXPECT_TRUE(hooks.views.empty());
    for (const ClipWindow* w = clip.head(); w; w = w->next) EXPECT_EQ(w->state, -1) << "every window was closed";
}

}  // namespace
}  // namespace kv::test
