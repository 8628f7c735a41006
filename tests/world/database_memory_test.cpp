// A database created, edited, saved, reopened and saved again on a file
// system held in memory leaves the very files, byte for byte, that the same
// steps leave on the disk, tile files of a large map included.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/memory_sys.h"
#include "world_support.h"

namespace kv::test {
namespace {

// Every regular file of a data directory ("mtemp/_t0.map") with its bytes.
using Files = std::map<std::string, std::string>;

Files disk_files() {
    Files out;
    for (const auto& e : fs::recursive_directory_iterator(".")) {
        if (e.is_regular_file())
            out[e.path().lexically_relative(".").generic_string()] = read_file(e.path().string());
    }
    return out;
}

Files memory_files(const MemorySys& mem) {
    Files out;
    for (const std::string& p : mem.file_paths()) out[p] = mem.file(p).value_or("");
    return out;
}

// What a run of the steps saw: the data directory after each step, the
// warnings, and where the tiles came from.
struct Trace {
    std::vector<Files> stages;
    std::vector<std::string> warnings;
    std::vector<TileCache::Stats> tile_stats;
    std::vector<std::int16_t> reloaded_forces;
};

class DatabaseMemoryTest : public WorldTest {
protected:
    // A 200 x 200 map keeps six tiles of 50 x 6 squares in memory: a pass
    // over every third row sends tiles to mtemp/ and, going back to the top,
    // brings them back from there (or from the map file once saved).
    static void edit(World& w, TextStore& text, int round) {
        for (int y = 0; y < 200; y += 3)
            for (int x = round; x < 200; x += 7) {
                ProvinceRecord& p = w.province_at(x, y);
                p.fertility = static_cast<std::int16_t>((x * 31 + y * 17 + round) & 0x7FFF);
                p.terrain = static_cast<std::int8_t>((x + y) % kNewTerrainCount);
                if ((x + y) % 50 == 0) p.comments[0] = text.store_text("note " + std::to_string(x * 1000 + y));
            }
        for (int y = 0; y < 200; y += 3) {
            const int x = round;
            EXPECT_EQ(w.province_at(x, y).fertility, (x * 31 + y * 17 + round) & 0x7FFF) << x << "," << y;
        }
    }

    static void add_objects(World& w, TextStore& text, std::int16_t first) {
        for (std::int16_t id = first; id < first + 20; ++id) {
            ForceRecord f = new_force();
            f.name = text.store_text("Force " + std::to_string(id));
            w.trees().insert<ForceRecord>(id, f);
            w.place_force(id, id % 200, (id * 7) % 200, 0);
            CharacterRecord c = new_character();
            c.name = text.store_text("Hero " + std::to_string(id));
            w.trees().insert<CharacterRecord>(id, c);
        }
        const int slot = heraldry_take_slot(w.heraldry());
        if (slot >= 0) w.heraldry()[static_cast<std::size_t>(slot)].herald_position = first;
    }

    Trace run_steps(Sys& sys, const std::function<Files()>& files) {
        Trace t;
        RecordingReporter reporter;
        TextStore texts{strings, reporter, sys};
        ItemList item_list{strings, reporter, sys};
        {
            World w(strings, reporter, texts, item_list, sys);
            NewDatabaseParams p;
            p.width = 200;
            p.height = 200;
            p.positions = 20;
            p.title = "Held in memory";
            p.item_file = "items.txt";
            const DbResult r = w.create_database(p);
            EXPECT_TRUE(r.ok) << r.message;
            w.install_default_terrain();
            add_objects(w, texts, 1);
            edit(w, texts, 1);
            t.tile_stats.push_back(w.tiles().stats());
            t.stages.push_back(files());  // tiles of the unnamed database in mtemp/
            const DbResult s = w.save_database("mem");
            EXPECT_TRUE(s.ok) << s.message;
            t.stages.push_back(files());
        }
        {
            World w(strings, reporter, texts, item_list, sys);
            const DbResult r = w.open_database("mem");
            EXPECT_TRUE(r.ok) << r.message;
            w.tiles().reset_stats();
            EXPECT_EQ(w.province_at(1, 0).fertility, 1 * 31 + 0 + 1);
            edit(w, texts, 2);
            add_objects(w, texts, 100);
            (void)w.trees().remove<ForceRecord>(5);
            t.tile_stats.push_back(w.tiles().stats());
            t.stages.push_back(files());  // tiles from the map file, edited, in mtemp/
            DbResult s = w.save_database();
            EXPECT_TRUE(s.ok) << s.message;
            t.stages.push_back(files());
            edit(w, texts, 3);
            s = w.save_database("copy");
            EXPECT_TRUE(s.ok) << s.message;
            t.stages.push_back(files());

            // The trees alone, through their own save and load.
            std::vector<HeraldryEntry> heraldry(w.heraldry().begin(), w.heraldry().end());
            w.trees().Tree_save("trees", heraldry);
            ObjectTrees loaded(strings, reporter, sys);
            loaded.Tree_load("trees", heraldry);
            t.reloaded_forces = loaded.save_order(ObjectKind::Force);
            t.stages.push_back(files());
            w.close_map();
            t.stages.push_back(files());
        }
        {
            World w(strings, reporter, texts, item_list, sys);
            const DbResult r = w.open_database("copy");
            EXPECT_TRUE(r.ok) << r.message;
            EXPECT_EQ(w.province_at(3, 3).fertility, (3 * 31 + 3 * 17 + 3) & 0x7FFF);
            EXPECT_EQ(w.province_at(2, 0).fertility, 2 * 31 + 2);
            EXPECT_EQ(w.trees().find<ForceRecord>(5), nullptr);
            EXPECT_NE(w.trees().find<CharacterRecord>(119), nullptr);
        }
        t.warnings = reporter.warnings;
        return t;
    }
};

TEST_F(DatabaseMemoryTest, SameStepsLeaveTheSameFilesInMemoryAsOnDisk) {
    // Both start from the same directory, without mtemp/: the tile cache
    // makes it.
    fs::remove_all("mtemp");
    MemorySys mem;
    mem.load_directory(".");

    // In memory first, with the item list only there: a call that reached
    // the disk instead would find no database and no item list, or leave
    // something behind.
    fs::rename("items.txt", "items.away");
    const Files before = disk_files();
    const Trace held = run_steps(mem, [&] { return memory_files(mem); });
    EXPECT_TRUE(disk_files() == before);
    EXPECT_FALSE(fs::exists("mtemp"));
    fs::rename("items.away", "items.txt");
    const Trace disk = run_steps(posix_sys(), disk_files);

    // The steps did what they are meant to: tiles went to mtemp/ and came
    // back from there and from the map file.
    ASSERT_EQ(disk.tile_stats.size(), 2u);
    EXPECT_GT(disk.tile_stats[0].tile_file_writes, 0);
    EXPECT_GT(disk.tile_stats[0].tile_file_reads, 0);
    EXPECT_GT(disk.tile_stats[1].map_loads, 0);
    EXPECT_GT(disk.tile_stats[1].tile_file_writes, 0);
    EXPECT_EQ(disk.tile_stats[0].overflow_keeps, 0);
    ASSERT_FALSE(disk.stages.empty());
    EXPECT_GT(std::count_if(disk.stages[0].begin(), disk.stages[0].end(),
                            [](const auto& f) { return f.first.starts_with("mtemp/_t"); }),
              6);
    EXPECT_TRUE(disk.stages[1].contains("mem.map"));
    EXPECT_TRUE(disk.warnings.empty()) << disk.warnings.front();

    EXPECT_EQ(held.warnings, disk.warnings);
    EXPECT_EQ(held.reloaded_forces, disk.reloaded_forces);
    ASSERT_EQ(held.tile_stats.size(), disk.tile_stats.size());
    for (std::size_t i = 0; i < disk.tile_stats.size(); ++i) {
        EXPECT_EQ(held.tile_stats[i].tile_file_writes, disk.tile_stats[i].tile_file_writes) << i;
        EXPECT_EQ(held.tile_stats[i].tile_file_reads, disk.tile_stats[i].tile_file_reads) << i;
        EXPECT_EQ(held.tile_stats[i].map_loads, disk.tile_stats[i].map_loads) << i;
        EXPECT_EQ(held.tile_stats[i].blank_loads, disk.tile_stats[i].blank_loads) << i;
        EXPECT_EQ(held.tile_stats[i].overflow_keeps, disk.tile_stats[i].overflow_keeps) << i;
    }
    ASSERT_EQ(held.stages.size(), disk.stages.size());
    for (std::size_t i = 0; i < disk.stages.size(); ++i) {
        std::vector<std::string> disk_names, held_names;
        for (const auto& [name, bytes] : disk.stages[i]) disk_names.push_back(name);
        for (const auto& [name, bytes] : held.stages[i]) held_names.push_back(name);
        ASSERT_EQ(held_names, disk_names) << "step " << i;
        for (const auto& [name, bytes] : disk.stages[i])
            EXPECT_TRUE(held.stages[i].at(name) == bytes) << "step " << i << ": " << name << " differs";
    }
    EXPECT_TRUE(mem.is_directory("mtemp"));
}

}  // namespace
}  // namespace kv::test
