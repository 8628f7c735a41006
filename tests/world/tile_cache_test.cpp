#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "world/tile_cache.h"
#include "world_support.h"

namespace kv::test {
namespace {

TEST(TileGeometry, FollowsTheMapSize) {
    struct Case {
        int w, h;
        int tile_w, tile_h, slots, per_row;
    };
    const Case cases[] = {
        {10, 10, 10, 10, 1, 1},   // 4800 bytes: one tile
        {12, 12, 12, 12, 1, 1},   // still one tile
        {30, 20, 6, 12, 6, 5},    // small but wider than the window
        {13, 10, 2, 12, 6, 7},    // small, tiles reach below the map
        {60, 60, 15, 11, 6, 4},   // 6*15*11*48 = 47520; 12 would give 51840
        {90, 90, 18, 9, 6, 5},    // not divisible by 4: d = 5
        {77, 77, 12, 14, 6, 7},   // d = 6
        {200, 200, 50, 6, 6, 4},  // 6*50*6*48 exceeds the limit: height stays 6
    };
    for (const Case& c : cases) {
        TileGeometry g = tile_geometry(c.w, c.h);
        EXPECT_EQ(g.tile_width, c.tile_w) << c.w << "x" << c.h;
        EXPECT_EQ(g.tile_height, c.tile_h) << c.w << "x" << c.h;
        EXPECT_EQ(g.slot_count, c.slots) << c.w << "x" << c.h;
        EXPECT_EQ(g.tiles_per_row, c.per_row) << c.w << "x" << c.h;
    }
}

TEST(TileGeometry, TileFileIsNamedByItsFirstSquare) {
    EXPECT_EQ(tile_file_path(372), "./mtemp/_t372.map");
    EXPECT_EQ(tile_file_path(1250), "./mtemp/_t1250.map");
}

class TileCacheTest : public WorldTest {
protected:
    TileCache& tiles() { return world->tiles(); }
    // Touches one square of each tile, in order.
    void touch(std::initializer_list<int> tile_numbers) {
        const TileGeometry& g = tiles().geometry();
        for (int t : tile_numbers)
            (void)tiles().province_at((t % g.tiles_per_row) * g.tile_width,
                                      (t / g.tiles_per_row) * g.tile_height);
    }
};

TEST_F(TileCacheTest, TileSevenOfA30By20MapLiesAt12_12) {
    new_world(30, 20);
    touch({7});
    ASSERT_EQ(tiles().slots_used(), 1);
    EXPECT_EQ(tiles().slot(0).origin_x, 12);
    EXPECT_EQ(tiles().slot(0).origin_y, 12);
    EXPECT_EQ(tiles().tile_number(12, 12), 7);
    tiles().set_write_back(false);
    EXPECT_TRUE(fs::exists("mtemp/_t372.map"));
    EXPECT_EQ(fs::file_size("mtemp/_t372.map"), 6u * 12u * 48u);
}

TEST_F(TileCacheTest, ProvinceInTile26OfA200By200Map) {
    new_world(200, 200);
    EXPECT_EQ(tiles().tile_number(120, 37), 26);
    tiles().province_at(120, 37).fertility = 321;
    EXPECT_EQ(tiles().slot(0).tile_number, 26);
    EXPECT_EQ(tiles().province_at(120, 37).fertility, 321);
}

TEST_F(TileCacheTest, SingleTileMapWritesNoTileFileUntilWriteBackIsSwitchedOff) {
    new_world(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) tiles().province_at(x, y).lumber = static_cast<std::int16_t>(x + y);
    EXPECT_EQ(tiles().stats().tile_file_writes, 0);
    EXPECT_TRUE(fs::is_empty("mtemp"));
    tiles().set_write_back(false);
    EXPECT_TRUE(fs::exists("mtemp/_t0.map"));
    EXPECT_FALSE(tiles().write_back());
}

TEST_F(TileCacheTest, EditSurvivesItsTilesEviction) {
    new_world(200, 200);
    tiles().province_at(3, 4).stone = 77;
    touch({10, 20, 30, 40, 50, 60});  // six other tiles push tile 0 out
    EXPECT_FALSE(tiles().holds_tile(0));
    EXPECT_TRUE(fs::exists("mtemp/_t0.map"));
    EXPECT_EQ(tiles().province_at(3, 4).stone, 77);
    EXPECT_GE(tiles().stats().tile_file_reads, 1);
}

TEST_F(TileCacheTest, TileFileHoldsExactlyTheTileRowByRow) {
    new_world(200, 200);  // tiles of 50 x 6
    // A longer file in the way is replaced by the tile, not merely overwritten.
    write_bytes("mtemp/_t0.map", Bytes(50u * 6u * 48u + 100u, 0xAB));
    tiles().province_at(3, 4).stone = 0x0201;
    touch({10, 20, 30, 40, 50, 60});  // tile 0 leaves the cache

    Bytes blank(48, 0);
    blank[0] = 0xFF;                                       // terrain unknown
    for (std::size_t i = 34; i < 42; ++i) blank[i] = 0xFF;  // no comments
    blank[46] = blank[47] = 0xFF;                          // extra_value -1
    Bytes expect;
    for (int i = 0; i < 50 * 6; ++i) append(expect, blank);
    const std::size_t edited = (4u * 50u + 3u) * 48u;
    expect[edited + 20] = 0x01;  // stone, little-endian
    expect[edited + 21] = 0x02;
    EXPECT_EQ(read_bytes("mtemp/_t0.map"), expect);

    // Written again after a second stay in the cache, still the same size.
    EXPECT_EQ(tiles().province_at(3, 4).stone, 0x0201);
    touch({10, 20, 30, 40, 50, 60});
    EXPECT_EQ(read_bytes("mtemp/_t0.map"), expect);
}

TEST_F(TileCacheTest, LeastRecentlyUsedTileLeavesEvenAfterTheClockWraps) {
    new_world(30, 20);  // 6 slots, 20 tiles
    touch({0, 1, 2, 3, 4, 5});
    touch({2, 1, 0});  // oldest now: 3, then 4, 5, 2, 1, 0
    for (int i = 0; i < 16000; ++i) touch({4, 5});
    EXPECT_LE(tiles().use_clock(), kClockLimit);
    touch({6});
    EXPECT_FALSE(tiles().holds_tile(3));
    touch({7});
    EXPECT_FALSE(tiles().holds_tile(2));
    for (int t : {0, 1, 4, 5, 6, 7}) EXPECT_TRUE(tiles().holds_tile(t)) << t;
}

TEST_F(TileCacheTest, TileThatCannotBeWrittenIsKeptInMemory) {
    new_world(200, 200);
    fs::remove_all("mtemp");
    write_text("mtemp", "not a directory");
    tiles().province_at(0, 0).iron = 5;
    tiles().province_at(199, 199).iron = 6;
    touch({10, 20, 30, 40, 50, 60, 70, 80});
    EXPECT_FALSE(tiles().holds_tile(0));
    ASSERT_EQ(rep.warnings.size(), 1u);  // once, not for every tile
    EXPECT_NE(rep.warnings[0].find("mtemp/_t0.map"), std::string::npos);
    EXPECT_EQ(tiles().province_at(0, 0).iron, 5);
    EXPECT_EQ(tiles().province_at(199, 199).iron, 6);

    // The kept tiles reach the saved map file too.
    ASSERT_TRUE(db().save_database("kept").ok);
    fs::remove("mtemp");
    fs::create_directory("mtemp");
    World other(strings, rep, text, items);
    ASSERT_TRUE(other.open_database("kept").ok);
    EXPECT_EQ(other.province_at(0, 0).iron, 5);
    EXPECT_EQ(other.province_at(199, 199).iron, 6);
}

TEST_F(TileCacheTest, MissingTileDirectoryIsCreated) {
    new_world(200, 200);
    fs::remove_all("mtemp");
    tiles().province_at(0, 0).iron = 9;
    touch({10, 20, 30, 40, 50, 60});
    EXPECT_TRUE(fs::exists("mtemp/_t0.map"));
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(TileCacheTest, DeleteRemovesOnlyTileFiles) {
    write_text("mtemp/_t99.map", "left by an earlier run");
    write_text("mtemp/notes.txt", "keep");
    new_world(200, 200);  // setting up the cache clears old tile files
    EXPECT_FALSE(fs::exists("mtemp/_t99.map"));
    touch({0, 1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(fs::exists("mtemp/_t0.map"));
    tiles().delete_tile_files();
    EXPECT_FALSE(fs::exists("mtemp/_t0.map"));
    EXPECT_TRUE(fs::exists("mtemp/notes.txt"));
    EXPECT_FALSE(tiles().tile_files_exist());
}

// Only names of the form _t<...>.map go, an empty directory of such a
// name too; names that merely resemble one stay.
TEST_F(TileCacheTest, DeleteTakesExactlyTheTileNames) {
    for (const char* name : {"_t5.map", "_t.map", "_tx.map"}) write_text(std::string("mtemp/") + name, "tile");
    fs::create_directory("mtemp/_t7.map");
    for (const char* name : {"x_t1.map", "_t1.map.bak", "_T1.map", "_t1.MAP", "t1.map", "_t1map"})
        write_text(std::string("mtemp/") + name, "keep");
    fs::create_directories("mtemp/_t8.map/inside");
    remove_tile_files();
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator("mtemp")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"_T1.map", "_t1.MAP", "_t1.map.bak", "_t1map", "_t8.map", "t1.map",
                                              "x_t1.map"}));
}

TEST_F(TileCacheTest, OutsideTheMapGivesAScratchBlankProvince) {
    new_world(10, 10);
    ProvinceRecord& p = tiles().province_at(10, 0);
    p.fertility = 5;
    EXPECT_TRUE(is_blank_province(tiles().province_at(-1, 3)));
    EXPECT_EQ(tiles().slots_used(), 0);
}

// A saved 200 x 200 map whose every square is a province record.
class MapReadTest : public TileCacheTest {
protected:
    void SetUp() override {
        new_world(200, 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                ProvinceRecord& p = world->province_at(x, y);
                p.lumber = static_cast<std::int16_t>(x);
                p.stone = static_cast<std::int16_t>(y);
            }
        ASSERT_TRUE(world->save_database("big").ok);
        ASSERT_TRUE(world->open_database("big").ok);
        tiles().reset_stats();
    }
    void expect_square(int x, int y) {
        const ProvinceRecord& p = tiles().province_at(x, y);
        EXPECT_EQ(p.lumber, x);
        EXPECT_EQ(p.stone, y);
    }
};

TEST_F(MapReadTest, TilesOfARowReadLeftToRightTakeOnePass) {
    for (int x : {0, 50, 100, 150}) expect_square(x, 0);
    for (int x : {0, 50, 100, 150}) expect_square(x + 49, 11);  // tile row 1
    EXPECT_EQ(tiles().reader_stats().opens, 1);
    EXPECT_EQ(tiles().reader_stats().rescans, 0);
    EXPECT_EQ(tiles().stats().map_loads, 8);
}

TEST_F(MapReadTest, TilesToTheRightReadOnlyTheirOwnSquares) {
    for (int x : {0, 50, 100, 150}) expect_square(x + 49, 5);
    // Every square is a record. The first tile walks rows 0-4 whole and 50
    // squares of row 5; each tile to its right then takes only its own 300
    // squares instead of walking on from the start of the tile before it.
    EXPECT_EQ(tiles().reader_stats().items_read, 5 * 200 + 50 + 3 * 300);
}

TEST_F(MapReadTest, TileBeforeTheRememberedPositionRescansFromTheStart) {
    expect_square(120, 37);
    expect_square(10, 12);  // above the remembered row
    EXPECT_EQ(tiles().reader_stats().rescans, 1);
    expect_square(60, 12);  // right of it on the same row: resumes
    EXPECT_EQ(tiles().reader_stats().rescans, 1);
    expect_square(199, 199);
    expect_square(0, 0);
    EXPECT_EQ(tiles().reader_stats().rescans, 2);
}

TEST_F(MapReadTest, ClosedReaderReopensAndStartsAfresh) {
    expect_square(120, 37);
    tiles().close_map_reader();
    expect_square(130, 50);
    EXPECT_EQ(tiles().reader_stats().opens, 2);
    EXPECT_EQ(tiles().reader_stats().rescans, 0);
}

// Provinces scattered among runs that cross tile edges and row ends, read
// back tile by tile in every order the cache uses.
TEST_F(TileCacheTest, ScatteredProvincesReadBackWhateverTheTileOrder) {
    new_world(200, 200);
    auto edited = [](int x, int y) { return (x * 7 + y * 13) % 23 == 0 || (y == 6 && x >= 45 && x < 55); };
    auto value = [](int x, int y) { return static_cast<std::int16_t>((y * 200 + x) % 32000 + 1); };
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (edited(x, y)) tiles().province_at(x, y).lumber = value(x, y);
    ASSERT_TRUE(db().save_database("scatter").ok);
    ASSERT_TRUE(db().open_database("scatter").ok);
    auto check_tile = [&](int t) {
        const TileGeometry& g = tiles().geometry();
        const int ox = (t % g.tiles_per_row) * g.tile_width;
        const int oy = (t / g.tiles_per_row) * g.tile_height;
        for (int y = oy; y < oy + g.tile_height && y < 200; ++y)
            for (int x = ox; x < ox + g.tile_width && x < 200; ++x) {
                const ProvinceRecord& p = tiles().province_at(x, y);
                if (edited(x, y))
                    ASSERT_EQ(p.lumber, value(x, y)) << x << "," << y;
                else
                    ASSERT_TRUE(is_blank_province(p)) << x << "," << y;
            }
    };
    tiles().set_write_back(false);  // tiles come from the map file each time
    for (int t = 0; t < 4 * 34; ++t) check_tile(t);              // rows of tiles, left to right
    for (int t : {7, 6, 5, 4, 9, 10, 1, 2, 3, 133, 135}) check_tile(t);  // back, skipping, back again
    EXPECT_GE(tiles().reader_stats().rescans, 2);
}

}  // namespace
}  // namespace kv::test
