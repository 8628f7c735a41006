// The demo database that the build makes from data/demo/world.txt shows
// everything the map can draw.

#include <set>

#include "map_fixture.h"

namespace kv::test {
namespace {

// Opens the built demo database from a scratch directory and walks its provinces and their force
// lists, collecting which pictures, sides and symbol classes occur. Only after the walk are the
// totals checked, so a failure names what the demo data lacks. The base fixture has already made
// the directory when this constructor copies the files in.
class DemoTest : public MapTest {
protected:
    DemoTest() {
        for (const char* ext : {".map", ".loc", ".chr", ".gld", ".mkt", ".fac", ".stg"})
            fs::copy_file(fs::path(KV_RUNTIME_DATA_DIR) / (std::string("demo") + ext), dir.path() / (std::string("demo") + ext));
        fs::copy_file(fs::path(KV_RUNTIME_DATA_DIR) / "items.lst", dir.path() / "items.lst");
    }
};

TEST_F(DemoTest, ShowsEveryTerrainOverlayAndSymbolClass) {
    const DbResult r = world.open_database("demo");
    ASSERT_TRUE(r.ok) << r.message;
    std::set<int> icons, classes;
    // Each mask has one bit for each of the eight sides. ORing the provinces together gives 0xFF
    // once every side has occurred somewhere.
    unsigned rivers = 0, roads = 0, barriers = 0;
    int herds_shown = 0, herds_hidden = 0, power_points = 0, resources = 0, comments = 0, unknown = 0;
    int most_forces = 0;
    const auto terrain = world.terrain();
    for (int y = 0; y < world.map_height(); ++y) {
        for (int x = 0; x < world.map_width(); ++x) {
            const ProvinceRecord p = world.province_at(x, y);
            if (p.terrain < 0) {
                ++unknown;
            } else {
                icons.insert(terrain[static_cast<std::size_t>(p.terrain)].icon);
            }
            rivers |= p.river;
            roads |= p.road;
            barriers |= p.barrier;
            if (p.province_flags & 0x10) ++power_points;
            if (p.special_amount[0] != 0) ++resources;
            if (p.comments[0] != kNoText) ++comments;
            // The lowest class number in the list decides the symbol, so an army of class 4 hides
            // a party of class 17. The limit of 100 ends the walk if a list loops back on itself.
            int best = -1, n = 0;
            for (std::int16_t id = p.first_force; id != 0 && n < 100; ++n) {
                const ForceRecord* f = world.trees().find<ForceRecord>(id);
                ASSERT_NE(f, nullptr) << "a listed force exists";
                const int c = MapView::force_class(*f);
                if (best < 0 || c < best) best = c;
                id = f->next_here;
            }
            // Only the class that wins its province counts as shown; one that occurs solely behind
            // stronger forces would fail the check below.
            if (best >= 0) classes.insert(best);
            most_forces = std::max(most_forces, n);
            if (p.herd_size >= 1) ++(p.first_force == 0 ? herds_shown : herds_hidden);
        }
    }
    for (int icon = 81; icon <= 95; ++icon) EXPECT_TRUE(icons.count(icon)) << "terrain picture " << icon;
    for (int c = 0; c < 20; ++c) EXPECT_TRUE(classes.count(c)) << "symbol class " << c;
    EXPECT_EQ(rivers, 0xFFu);
    EXPECT_EQ(roads, 0xFFu);
    EXPECT_EQ(barriers, 0xFFu);
    EXPECT_GE(herds_shown, 2);
    EXPECT_GE(herds_hidden, 1);
    EXPECT_GE(power_points, 2);
    EXPECT_GE(resources, 5);
    EXPECT_GE(comments, 5);
    EXPECT_GE(unknown, 50);
    EXPECT_GE(most_forces, 5);
    int objects = 0;
    for (int k = 0; k < kObjectKinds; ++k) objects += world.trees().live_count(static_cast<ObjectKind>(k));
    EXPECT_GE(objects, 300);
    // The cursor starts on Karth, the view centred on it.
    EXPECT_EQ(+world.header().cursor_x, 22);
    EXPECT_EQ(+world.header().cursor_y, 19);
    EXPECT_EQ(+world.header().cursor_px, 0);
}

}  // namespace
}  // namespace kv::test
