/*
 * Checks how a World creates, saves, opens, refuses and closes databases on the disk, and how
 * forces are linked into the lists of a province or a container. Many tests build and save one
 * small database, then change the open World or the files on the disk and compare both with what
 * they were before. The text store, the item list and the reporter are shared by every World a
 * test builds, so opening a database in a second World also fills the store that the test reads
 * its texts from. File names are relative, so the tests work in the current directory, with tile
 * files in mtemp/.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "world_support.h"

namespace kv::test {
namespace {

// Offers the tests one known database and a byte copy of its files. The values that make_alpha
// sets (force 11 at 7,8, character 3, terrain 3) are repeated as literals in the tests, so a
// change here has to be carried into them.
class DatabaseTest : public WorldTest {
protected:
    // A 30 x 20 database with a little of everything, saved as "alpha".
    void make_alpha() {
        new_world(30, 20, 12);
        World& w = db();
        set_fixed_text(w.terrain()[3].terrain_name, "Forest");
        ProvinceRecord& p = w.province_at(7, 8);
        p.terrain = 3;
        p.comments[0] = text.store_text("old ruins");
        ForceRecord f = new_force();
        f.name = text.store_text("Castle Grim");
        w.trees().insert<ForceRecord>(11, f);
        // The force has to be in the trees by now: placing an ID that the trees do not hold does
        // nothing.
        w.place_force(11, 7, 8, 0);
        CharacterRecord c = new_character();
        c.name = text.store_text("Alda");
        w.trees().insert<CharacterRecord>(3, c);
        const int slot = heraldry_take_slot(w.heraldry());
        w.heraldry()[static_cast<std::size_t>(slot)].herald_position = 3;
        ASSERT_TRUE(w.save_database("alpha").ok);
    }

    // Keeps the whole bytes of each file under its name, so comparing two snapshots shows a change
    // of any single byte.
    std::map<std::string, Bytes> snapshot(const std::string& name) {
        std::map<std::string, Bytes> out;
        for (const std::string& f : db_files(name)) out[f] = read_bytes(f);
        return out;
    }
};

TEST_F(DatabaseTest, SavedDatabaseOpensWithEverythingInIt) {
    make_alpha();
    for (const std::string& f : db_files("alpha")) EXPECT_TRUE(fs::exists(f)) << f;
    // The size is exact: 144 + 2 + 228 + 2 = 376 bytes with one character stored. A change to the
    // record layout, or a second character in make_alpha, has to be matched here.
    EXPECT_EQ(fs::file_size("alpha.chr"), 12u * 12u + 2u + 228u + 2u);

    // A second World starts with nothing of the first one's map or trees, so what it shows below
    // can only have come from the files.
    World other(strings, rep, text, items);
    ASSERT_TRUE(other.open_database("alpha").ok);
    EXPECT_EQ(other.db_name(), "alpha");
    EXPECT_EQ(other.title(), "Test world");
    EXPECT_EQ(other.map_width(), 30);
    EXPECT_EQ(other.header().positions, 12);
    EXPECT_EQ(fixed_text(other.terrain()[3].terrain_name), "Forest");
    const ProvinceRecord& p = other.province_at(7, 8);
    EXPECT_EQ(p.first_force, 11);
    EXPECT_STREQ(text.get_text(p.comments[0]), "old ruins");
    const ForceRecord* f = other.trees().find<ForceRecord>(11);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->x, 7);
    EXPECT_EQ(f->y, 8);
    EXPECT_STREQ(text.get_text(f->name), "Castle Grim");
    EXPECT_STREQ(text.get_text(found<CharacterRecord>(other.trees(), 3).name), "Alda");
    // The first slot taken is slot 0; slot 1 still has -1, the mark of a free slot.
    EXPECT_EQ(other.heraldry()[0].herald_position, 3);
    EXPECT_EQ(other.heraldry()[1].herald_position, -1);
    EXPECT_EQ(heraldry_used(other.heraldry()), 1);
}

TEST_F(DatabaseTest, FirstSaveNamesTheDatabaseAndLaterSavesNeedNoName) {
    new_world(200, 200);
    EXPECT_TRUE(db().needs_name());
    EXPECT_FALSE(db().save_database().ok);  // no name: nothing is written
    // An empty name joined to the extension would give a file called just ".map".
    EXPECT_FALSE(fs::exists(".map"));

    // This edit is made before the sweep below, so its tile is written out to mtemp/ and the save
    // has to collect it from there.
    db().province_at(0, 0).fertility = 1;
    (void)db().province_at(100, 100);
    (void)db().province_at(199, 199);
    for (int y = 0; y < 200; y += 6) (void)db().province_at(0, y);  // evicts, writing tile files
    EXPECT_FALSE(fs::is_empty("mtemp"));
    ASSERT_TRUE(db().save_database("first").ok);
    EXPECT_FALSE(db().needs_name());
    EXPECT_EQ(db().db_name(), "first");
    EXPECT_TRUE(fs::is_empty("mtemp"));  // tile files of the unnamed database are gone

    // By now the database has a name and its first tile files are gone, so this edit tests a
    // second save over existing files, with no name given.
    db().province_at(199, 199).fertility = 2;
    ASSERT_TRUE(db().save_database().ok);
    ASSERT_TRUE(db().open_database("first").ok);
    EXPECT_EQ(db().province_at(0, 0).fertility, 1);
    EXPECT_EQ(db().province_at(199, 199).fertility, 2);
}

TEST_F(DatabaseTest, LongNamesAreCutTo15Characters) {
    new_world(10, 10);
    // The name has 20 letters, of which a to o, the first 15, are kept.
    ASSERT_TRUE(db().save_database("abcdefghijklmnopqrst").ok);
    EXPECT_EQ(db().db_name(), "abcdefghijklmno");
    EXPECT_TRUE(fs::exists("abcdefghijklmno.map"));
    // Opening cuts the name in the same way: these 18 characters also come down to
    // abcdefghijklmno, the file saved above.
    ASSERT_TRUE(db().open_database("abcdefghijklmnoXYZ").ok);
}

TEST_F(DatabaseTest, RefusedOpenLeavesTheOpenDatabaseUntouched) {
    make_alpha();
    // Other databases, each refused for a different reason.
    auto copy_alpha = [](const std::string& name) {
        for (const char* ext : {".map", ".loc", ".chr", ".gld", ".mkt", ".fac", ".stg"})
            fs::copy_file(std::string("alpha") + ext, name + ext, fs::copy_options::overwrite_existing);
    };
    // Writes a 16-bit value at a byte offset, low byte first: 5 becomes 05 00.
    auto patch16 = [](const std::string& file, std::size_t at, int v) {
        Bytes b = read_bytes(file);
        b[at] = static_cast<std::uint8_t>(v & 0xFF);
        b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
        write_bytes(file, b);
    };
    copy_alpha("v5");
    // Offset 78 of the map file holds the version that opening checks. Both 5 and 3 are refused,
    // each with a message of its own.
    patch16("v5.map", 78, 5);
    copy_alpha("v3");
    patch16("v3.map", 78, 3);
    copy_alpha("noitems");
    {
        Bytes b = read_bytes("noitems.map");
        // The array is filled up with zeros, and all 16 bytes are copied. The letters of gone.txt
        // alone would leave the last letter of items.txt standing and make the name gone.txtt.
        const char name[16] = "gone.txt";
        std::memcpy(b.data() + 80, name, 16);
        write_bytes("noitems.map", b);
    }

    // A database name with the string ID and the finished message its refusal must give. The test
    // string table answers with S and the number, followed by the values put into the text.
    struct Case {
        const char* name;
        int id;
        std::string message;
    };
    const Case cases[] = {
        {"missing", 530, "S530"},
        {"v5", 531, "S531 v5 v5"},
        {"v3", 532, "S532 v4"},
        {"noitems", 533, "S533 ./gone.txt"},
    };
    db().province_at(2, 2).fertility = 99;  // an unsaved edit
    for (const Case& c : cases) {
        DbResult r = db().open_database(c.name);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.string_id, c.id) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(db().db_name(), "alpha");
        EXPECT_EQ(db().map_width(), 30);
        EXPECT_EQ(db().province_at(2, 2).fertility, 99);
        EXPECT_EQ(db().province_at(7, 8).first_force, 11);
        EXPECT_NE(db().trees().find<ForceRecord>(11), nullptr);
        EXPECT_STREQ(text.get_text(found<ForceRecord>(db().trees(), 11).name), "Castle Grim");
        // The item list is shared too, so a refused open must not have emptied or replaced it.
        EXPECT_EQ(items.item_name(5), std::string("Sword"));
    }
    // A refusal is told through the DbResult alone; the reporter hears nothing of it.
    EXPECT_TRUE(rep.fatals.empty());
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(DatabaseTest, NewDatabaseRefusedWithoutItsItemFile) {
    make_alpha();
    NewDatabaseParams p;
    p.width = 20;
    p.height = 20;
    p.item_file = "nope.txt";
    DbResult r = db().create_database(p);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.string_id, 527);
    EXPECT_EQ(r.message, "S527 nope.txt in ./");
    EXPECT_EQ(db().db_name(), "alpha");
    EXPECT_NE(db().trees().find<ForceRecord>(11), nullptr);
}

TEST_F(DatabaseTest, NewDatabaseStartsEmpty) {
    make_alpha();
    // Created over the open alpha database, so forces, texts or provinces left from it would show
    // in the checks below.
    new_world(40, 31, 50);
    World& w = db();
    EXPECT_TRUE(w.needs_name());
    // The cursor starts at half the size, rounded down: 40 / 2 = 20 and 31 / 2 = 15.
    EXPECT_EQ(w.header().cursor_x, 20);
    EXPECT_EQ(w.header().cursor_y, 15);
    EXPECT_EQ(w.header().positions, 50);
    EXPECT_EQ(w.terrain().size(), 20u);
    EXPECT_EQ(w.heraldry().size(), 50u);
    EXPECT_EQ(w.heraldry()[0].herald_position, -1);
    EXPECT_EQ(w.trees().node_count(ObjectKind::Force), 0);
    EXPECT_EQ(text.entry_count(), 0);
    // In alpha this square had terrain 3, a comment and force 11.
    EXPECT_TRUE(is_blank_province(w.province_at(7, 8)));
    EXPECT_EQ(fixed_text(w.header().item_file), "items.txt");
}

// Each file is first written under a temporary name ending in .new. A directory of that name makes
// the write fail, at the first file, at later ones, or at the extra file saved along with the
// database.
TEST_F(DatabaseTest, FailedSaveKeepsOldFilesAndTheDatabaseInMemory) {
    struct Case {
        const char* blocked;  // the temporary that cannot be written
        std::string message;
    };
    const Case cases[] = {
        {"alpha.map.new", "Can't save alpha.map: is a directory."},
        {"alpha.gld.new", "Can't save alpha.gld: is a directory."},
        {"alpha.stg.new", "Can't save alpha.stg: is a directory."},
        {"alpha.dst.new", "Can't save alpha.dst: is a directory."},
    };
    for (const Case& c : cases) {
        make_alpha();
        write_text("alpha.dst", "old dst");
        // Taken before the edits, so it holds the old version that a failed save must leave in
        // place.
        const auto before = snapshot("alpha");

        db().province_at(29, 19).fertility = 250;
        GuildRecord g = new_guild();
        g.name = text.store_text("Mages");
        db().trees().insert<GuildRecord>(4, g);
        fs::create_directory(c.blocked);
        rep.warnings.clear();
        // An extra file is saved as part of the same step: it keeps its old bytes when a database
        // file fails, and a failure of its own holds back the database files.
        std::vector<ExtraSaveFile> extra{{"./alpha.dst", Bytes{1, 2, 3}}};
        DbResult r = db().save_database({}, extra);
        EXPECT_FALSE(r.ok) << c.blocked;
        EXPECT_EQ(r.message, c.message) << c.blocked;
        // The failure is reported once as a warning, with the same text as the result.
        ASSERT_EQ(rep.warnings.size(), 1u) << c.blocked;
        EXPECT_EQ(rep.warnings[0], c.message);
        EXPECT_EQ(snapshot("alpha"), before) << c.blocked;
        EXPECT_EQ(read_bytes("alpha.dst"), (Bytes{'o', 'l', 'd', ' ', 'd', 's', 't'}));
        // The blocked name is skipped because the test's own directory still stands there. The
        // names from db_files begin with "./", hence the prefix in the comparison.
        for (const std::string& f : db_files("alpha"))
            if (f + ".new" != std::string("./") + c.blocked) {
                EXPECT_FALSE(fs::exists(f + ".new")) << f;
            }

        // Still open with the edits; once the obstacle is gone the save goes through.
        EXPECT_EQ(db().province_at(29, 19).fertility, 250);
        fs::remove(c.blocked);
        ASSERT_TRUE(db().save_database({}, extra).ok) << c.blocked;
        EXPECT_EQ(read_bytes("alpha.dst"), (Bytes{1, 2, 3}));
        // Opening again drops the state in memory, so the checks below read what the save wrote.
        ASSERT_TRUE(db().open_database("alpha").ok);
        EXPECT_EQ(db().province_at(29, 19).fertility, 250);
        ASSERT_NE(db().trees().find<GuildRecord>(4), nullptr);
        EXPECT_STREQ(text.get_text(found<GuildRecord>(db().trees(), 4).name), "Mages");
    }
}

TEST_F(DatabaseTest, FailedFirstSaveKeepsTheUnnamedDatabase) {
    new_world(200, 200);
    db().province_at(150, 150).iron = 8;
    for (int y = 0; y < 200; y += 6) (void)db().province_at(0, y);  // tile of (150,150) leaves
    fs::create_directory("fresh.map.new");
    EXPECT_FALSE(db().save_database("fresh").ok);
    EXPECT_TRUE(db().needs_name());
    EXPECT_FALSE(fs::exists("fresh.map"));
    // The tile of this square is no longer in memory, so the value has to come back from its tile
    // file. A failed save that had already cleared mtemp/ would lose it.
    EXPECT_EQ(db().province_at(150, 150).iron, 8);
    fs::remove("fresh.map.new");
    ASSERT_TRUE(db().save_database("fresh").ok);
    ASSERT_TRUE(db().open_database("fresh").ok);
    EXPECT_EQ(db().province_at(150, 150).iron, 8);
}

TEST_F(DatabaseTest, CloseMapLeavesNoDatabaseOpen) {
    new_world(200, 200);
    // The 34 rows visited lie in different tiles, far more than stay in memory, so mtemp/ holds
    // files for close_map to remove.
    for (int y = 0; y < 200; y += 6) (void)db().province_at(0, y);
    db().close_map();
    EXPECT_FALSE(db().is_open());
    EXPECT_TRUE(fs::is_empty("mtemp"));
    EXPECT_FALSE(db().save_database("x").ok);
    db().close_map();  // nothing open: nothing happens
}

TEST_F(DatabaseTest, DefaultTerrainSet) {
    new_world(10, 10);
    db().install_default_terrain();
    const auto t = db().terrain();
    // The names come from the string table in order, the string ID being 145 plus the index: index
    // 0 gives S145 and index 19 gives S164.
    EXPECT_EQ(fixed_text(t[0].terrain_name), "S145");
    EXPECT_EQ(t[0].symbol, 'S');
    EXPECT_EQ(t[0].icon, 81);
    EXPECT_EQ(t[0].move_cost, 10);
    EXPECT_EQ(t[12].icon, 90);
    EXPECT_EQ(t[12].move_cost, 6);
    EXPECT_EQ(fixed_text(t[19].terrain_name), "S164");
    EXPECT_EQ(t[19].icon, 0);
}

// Starts each test with a 20 x 20 map and five forces, 1 to 5, that are in the trees but not yet
// placed.
class PlaceForceTest : public DatabaseTest {
protected:
    void SetUp() override {
        new_world(20, 20);
        for (int id = 1; id <= 5; ++id) {
            ForceRecord f = new_force();
            f.force_type = id == 4 ? 2 : 1;
            db().trees().insert<ForceRecord>(static_cast<std::int16_t>(id), f);
        }
    }
    // Gives a reference to the record in the trees, so a test can also damage a link through it.
    ForceRecord& force(int id) { return found<ForceRecord>(db().trees(), id); }
    // The IDs of a list, from its head.
    std::vector<int> list_from(std::int16_t head) {
        std::vector<int> out;
        // An ID of 0 ends a list. The limit of ten stops the walk on a list that loops; with five
        // forces no sound list gets that long.
        for (std::int16_t id = head; id != 0 && out.size() < 10; id = force(id).next_here) out.push_back(id);
        return out;
    }
    std::vector<int> province_list(int x, int y) { return list_from(db().province_at(x, y).first_force); }
};

// A force placed on a square becomes the head of its list, so placing 1, 2 and 3 gives 3, 2, 1.
// Removal is tried in the middle, at the head and on the last one left.
TEST_F(PlaceForceTest, ProvinceListsGrowAtTheFrontAndShrinkAnywhere) {
    db().place_force(1, 3, 4, 0);
    db().place_force(2, 3, 4, 0);
    db().place_force(3, 3, 4, 0);
    db().place_force(2, 3, 4, 0);  // already listed: stays once
    EXPECT_EQ(province_list(3, 4), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(force(2).x, 3);
    EXPECT_EQ(force(2).y, 4);

    // Force 2 stands between 3 and 1, so its removal has to link 3 to 1.
    db().unplace_force(2, 3, 4, 0);
    EXPECT_EQ(province_list(3, 4), (std::vector<int>{3, 1}));
    db().unplace_force(3, 3, 4, 0);
    EXPECT_EQ(province_list(3, 4), (std::vector<int>{1}));
    db().unplace_force(1, 3, 4, 0);
    EXPECT_EQ(db().province_at(3, 4).first_force, 0);

    // Columns run from 0 to 19 on this map, so 20 is the first one outside.
    db().place_force(1, 20, 4, 0);  // outside the map: nothing happens
    db().place_force(9, 3, 4, 0);   // no such force
    EXPECT_EQ(db().province_at(3, 4).first_force, 0);
}

TEST_F(PlaceForceTest, ContainersCarryTheirPartiesAlong) {
    db().place_force(1, 5, 5, 0);
    // A last argument other than 0 is the ID of the container. The force then joins the list at
    // the container's first_inside and stays out of the province list. Both kinds of list are
    // linked through next_here, so a force can be in only one of them at a time.
    db().place_force(4, 5, 5, 1);  // the party goes inside force 1
    EXPECT_EQ(province_list(5, 5), (std::vector<int>{1}));
    EXPECT_EQ(force(1).first_inside, 4);
    EXPECT_EQ(force(4).x, 5);
    EXPECT_TRUE(rep.warnings.empty());

    db().place_force(5, 9, 9, 1);  // container stands elsewhere: warned, placed with it
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], "S537");
    EXPECT_EQ(force(5).x, 5);
    // Lists inside a container grow at the front as well: 5 came after 4 and stands before it.
    EXPECT_EQ(list_from(force(1).first_inside), (std::vector<int>{5, 4}));

    // Moving the container moves what is inside it.
    db().unplace_force(1, 5, 5, 0);
    db().place_force(1, 12, 2, 0);
    EXPECT_EQ(province_list(12, 2), (std::vector<int>{1}));
    EXPECT_EQ(db().province_at(5, 5).first_force, 0);
    for (int id : {4, 5}) {
        EXPECT_EQ(force(id).x, 12) << id;
        EXPECT_EQ(force(id).y, 2) << id;
    }
    // Force 4 is the tail of the inner list 5, 4. Naming container 1 makes the search run there
    // instead of in the province list.
    db().unplace_force(4, 12, 2, 1);
    EXPECT_EQ(list_from(force(1).first_inside), (std::vector<int>{5}));
}

TEST_F(PlaceForceTest, LoopingListIsNotFollowedForever) {
    db().place_force(1, 2, 2, 0);
    db().place_force(2, 2, 2, 0);
    force(1).next_here = 2;  // damaged: 2 -> 1 -> 2 -> ...
    // Placing looks through the list for the force first, and unplacing looks for one that is not
    // listed. Neither search meets a 0 on this loop, so each has to stop by itself. The head is
    // then 3, put in front of 2.
    db().place_force(3, 2, 2, 0);
    db().unplace_force(5, 2, 2, 0);
    EXPECT_EQ(db().province_at(2, 2).first_force, 3);
}


// Thrown from the commit hook to leave a save halfway, with its files as they are at that moment.
struct StopSave {};

// A save stopped at any step of its commit (as a killed process stops) is
// settled when the database is next opened: every file is of the old or
// every file is of the new version, and no temporary is left.
TEST_F(DatabaseTest, OpeningSettlesASaveStoppedAtAnyStep) {
    // The names the save passes to its commit hook, in order. The numbered renames are sampled
    // near the start, in the middle and near the end, where some files already have their new name
    // and others may not.
    const char* steps[] = {"written", "record", "rename 0", "rename 3", "rename 6", "done"};
    for (const char* step : steps) {
        make_alpha();
        const auto before = snapshot("alpha");
        db().province_at(29, 19).fertility = 250;
        GuildRecord g = new_guild();
        g.name = text.store_text("Mages");
        db().trees().insert<GuildRecord>(4, g);
        db().set_commit_hook([&](std::string_view s) {
            if (s == step) throw StopSave{};
        });
        EXPECT_THROW((void)db().save_database(), StopSave) << step;
        // The hook refers to this turn's step variable and would stop later saves of this World,
        // so it is taken off before the turn ends.
        db().set_commit_hook({});

        World other(strings, rep, text, items);
        ASSERT_TRUE(other.open_database("alpha").ok) << step;
        // Read only after the open, because it is the open that finishes or drops the stopped
        // save.
        const auto after = snapshot("alpha");
        // The record decides the outcome. Stopped at "written", before it, the save is dropped and
        // the old files stay; from "record" on, opening completes it and the new files count.
        const bool is_new = std::string(step) != "written";
        if (!is_new) {
            EXPECT_EQ(after, before) << step;
        } else {
            // The edits touched the map, the guilds and the text store.
            for (const auto& [file, bytes] : after) {
                const bool changed = file.ends_with(".map") || file.ends_with(".gld") || file.ends_with(".stg");
                // The files the edits did not touch must come out with the same bytes as before,
                // also when the save wrote them anew.
                EXPECT_EQ(bytes != before.at(file), changed) << step << " " << file;
            }
            EXPECT_EQ(other.province_at(29, 19).fertility, 250) << step;
            ASSERT_NE(other.trees().find<GuildRecord>(4), nullptr) << step;
            EXPECT_STREQ(text.get_text(found<GuildRecord>(other.trees(), 4).name), "Mages");
        }
        EXPECT_STREQ(text.get_text(found<ForceRecord>(other.trees(), 11).name), "Castle Grim") << step;
        for (const auto& e : fs::directory_iterator(".")) {
            const std::string n = e.path().filename().string();
            EXPECT_FALSE(n.ends_with(".new") || n.ends_with(".old") || n.ends_with(".cmt")) << step << " " << n;
        }
        EXPECT_TRUE(rep.warnings.empty()) << step;
    }
}

// Names that could reach outside the data directory are refused before any
// file is read or written.
TEST_F(DatabaseTest, NamesThatAreNotPlainFileNamesAreRefused) {
    make_alpha();
    // With this directory present, sub/alpha could really be written, so the refusal cannot come
    // from a missing directory.
    fs::create_directory("sub");
    // Built piece by piece because a string made from a literal would end at the zero character.
    std::string nul_name = "a";
    nul_name += '\0';
    nul_name += "b";
    // The last name, x..y, holds no separator and would stay in this directory, yet it is refused
    // as well.
    for (const std::string& bad : {std::string("../alpha"), std::string("sub/alpha"), std::string(".."),
                                   std::string("a\\b"), nul_name, std::string("x..y")}) {
        // Lists every path below the current directory; called before and after, it shows a file
        // that appeared or vanished.
        const auto listing_before = [] {
            std::vector<std::string> v;
            for (const auto& e : fs::recursive_directory_iterator(".")) v.push_back(e.path().string());
            return v;
        };
        const auto files = listing_before();
        DbResult r = db().save_database(bad, {}, false);
        EXPECT_FALSE(r.ok) << bad;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(r.message.rfind("Not a plain file name", 0), 0u) << r.message;
        EXPECT_FALSE(db().open_database(bad).ok) << bad;
        EXPECT_EQ(listing_before(), files) << bad;
        EXPECT_EQ(db().db_name(), "alpha");
    }
    NewDatabaseParams p;
    p.width = p.height = 10;
    // The item file name of a new database is held to the same rule as a database name.
    p.item_file = "../items.txt";
    EXPECT_FALSE(db().create_database(p).ok);
    EXPECT_EQ(db().db_name(), "alpha");
}

// A map file that is a directory, a FIFO, empty or shorter than its header
// is refused like a missing one; a FIFO as tree file or text store too,
// without blocking; a damaged text store is refused before the open
// database is let go.
TEST_F(DatabaseTest, FilesThatAreNoDatabaseFilesAreRefusedWithoutBlocking) {
    make_alpha();
    // Never saved, so it would be lost if a refused open had let the database go.
    db().province_at(2, 2).fertility = 99;
    auto copy_alpha = [](const std::string& name) {
        for (std::string_view ext : kDatabaseExtensions)
            if (fs::exists("alpha" + std::string(ext)))
                fs::copy_file("alpha" + std::string(ext), name + std::string(ext),
                              fs::copy_options::overwrite_existing);
    };
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string message;
    };
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
    // open would hang the test. The message tells which part was refused: S530 the map, S555 a
    // tree file, S557 the text store.
    const Case cases[] = {
        {"map is a directory", [] { fs::remove("b.map"); fs::create_directory("b.map"); }, "S530"},
        {"map is a FIFO", [] { fs::remove("b.map"); ::mkfifo("b.map", 0600); }, "S530"},
        {"map is empty", [] { write_bytes("b.map", {}); }, "S530"},
        {"tree file is a FIFO", [] { fs::remove("b.gld"); ::mkfifo("b.gld", 0600); }, "S555"},
        {"tree file is a directory", [] { fs::remove("b.fac"); fs::create_directory("b.fac"); }, "S555"},
        {"text store is a FIFO", [] { fs::remove("b.stg"); ::mkfifo("b.stg", 0600); }, "S557"},
        {"text store is cut", [] { fs::resize_file("b.stg", 30); }, "S557"},
    };
    for (const Case& c : cases) {
        // The case before may have left a directory or a FIFO under one of these names, which the
        // copy could not simply replace. The error code keeps a failed removal from throwing.
        for (std::string_view ext : kDatabaseExtensions) {
            std::error_code ec;
            fs::remove_all("b" + std::string(ext), ec);
        }
        copy_alpha("b");
        c.spoil();
        DbResult r = db().open_database("b");
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_EQ(db().db_name(), "alpha") << c.what;
        EXPECT_EQ(db().province_at(2, 2).fertility, 99) << c.what;
        EXPECT_STREQ(text.get_text(found<ForceRecord>(db().trees(), 11).name), "Castle Grim") << c.what;
    }
    EXPECT_TRUE(rep.fatals.empty());
}

// Opening reads each tree file before it lets the open database go and
// loads the kinds from those bytes: a tree file cut short keeps what it
// holds up to the cut, and the warning names it.
TEST_F(DatabaseTest, TreeFileCutShortIsLoadedUpToTheCutAndNamed) {
    make_alpha();
    // One byte is the smallest cut there is, and it still has to be noticed.
    fs::resize_file("alpha.chr", fs::file_size("alpha.chr") - 1);
    ASSERT_TRUE(db().open_database("alpha").ok);
    EXPECT_EQ(rep.warnings, std::vector<std::string>{"alpha.chr is damaged: it ends early."});
    EXPECT_STREQ(text.get_text(found<ForceRecord>(db().trees(), 11).name), "Castle Grim");
    EXPECT_TRUE(rep.fatals.empty());
}

// A new database starts with an empty store even when a store file of any
// name lies in the data directory.
TEST_F(DatabaseTest, NewDatabaseStartsWithAnEmptyTextStore) {
    make_alpha();
    // These hundred equal bytes are no product of a save; a new database that read them in would
    // show it in the checks below.
    write_bytes("__syzygy__", Bytes(100, 0xEE));
    new_world(10, 10);
    EXPECT_EQ(text.entry_count(), 0);
    EXPECT_FALSE(text.closed());
}

// After a save the tile files are gone: the map file holds every province.
TEST_F(DatabaseTest, SavingRemovesTheTileFiles) {
    make_alpha();
    // Opened by name, so tiles start from the map file, unlike the unnamed databases in the tests
    // above.
    ASSERT_TRUE(db().open_database("alpha").ok);
    db().province_at(0, 0).fertility = 7;
    for (int y = 0; y < 20; y += 6)
        for (int x = 0; x < 30; x += 6) (void)db().province_at(x, y);  // evicts, writing tile files
    EXPECT_FALSE(fs::is_empty("mtemp"));
    ASSERT_TRUE(db().save_database().ok);
    EXPECT_TRUE(fs::is_empty("mtemp"));
    // The second pass pushes the tiles out of memory again, so the value at 0,0 has to come from
    // the saved map file.
    for (int y = 0; y < 20; y += 6)
        for (int x = 0; x < 30; x += 6) (void)db().province_at(x, y);
    EXPECT_EQ(db().province_at(0, 0).fertility, 7);
    db().close_map();
    EXPECT_TRUE(fs::is_empty("mtemp"));
}

}  // namespace
}  // namespace kv::test
