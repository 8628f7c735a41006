/*
 * Checks the walk along a chain of forces linked by next_here, where 0 ends the chain. The fixture
 * sets up four unlinked forces with ids 1 to 4, the tests link them, and walked() collects the
 * visited ids with a visitor that returns false to go on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world/rules.h"
#include "world_support.h"

namespace kv::test {
namespace {

class ForceChainTest : public WorldTest {
protected:
    void SetUp() override {
        new_world(10, 10);
        for (int id = 1; id <= 4; ++id) db().trees().insert<ForceRecord>(static_cast<std::int16_t>(id), new_force());
    }
    ForceRecord& force(int id) { return found<ForceRecord>(db().trees(), id); }
    void link(int from, int to) { force(from).next_here = static_cast<std::int16_t>(to); }
    std::vector<int> walked(int first) {
        std::vector<int> out;
        walk_force_chain(db().trees(), static_cast<std::int16_t>(first), [&](std::int16_t id, ForceRecord&) {
            out.push_back(id);
            return false;
        });
        return out;
    }
};

TEST_F(ForceChainTest, WalksTheListInOrder) {
    link(2, 4);
    link(4, 1);
    EXPECT_EQ(walked(2), (std::vector<int>{2, 4, 1}));
    EXPECT_EQ(walked(0), std::vector<int>{});
}

TEST_F(ForceChainTest, StopsAtAMissingForce) {
    // Id 9 is not in the tree, so the walk ends there without calling the visitor.
    link(1, 9);
    EXPECT_EQ(walked(1), (std::vector<int>{1}));
}

TEST_F(ForceChainTest, ALoopIsWalkedNoLongerThanThereAreForces) {
    link(1, 2);
    link(2, 3);
    link(3, 1);
    // The step limit is the number of forces, 4, not the length of the loop, so force 1 comes up
    // twice. A visitor must cope with seeing a force again.
    EXPECT_EQ(walked(1), (std::vector<int>{1, 2, 3, 1}));
    link(4, 4);  // a force that names itself
    EXPECT_EQ(walked(4).size(), 4u);
}

TEST_F(ForceChainTest, TheVisitorCanStopTheWalkAndRelinkTheForce) {
    link(1, 2);
    link(2, 3);
    std::vector<int> seen;
    const bool stopped = walk_force_chain(db().trees(), 1, [&](std::int16_t id, ForceRecord& f) {
        seen.push_back(id);
        f.next_here = 0;  // the walk goes on along the link read before
        return id == 2;
    });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    // The visitor gets the stored record itself, so its change to the link stays after the walk.
    EXPECT_EQ(force(1).next_here, 0);
}

}  // namespace
}  // namespace kv::test
