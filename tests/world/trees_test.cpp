/*
 * Exercises ObjectTrees, which keeps one search tree of records per object kind, keyed by signed
 * 16-bit IDs. The tests insert, delete and walk in memory, then turn trees into file images and
 * load them back, comparing bytes, ID orders and node counts. The order of IDs in a file matters
 * throughout, since loading rebuilds the tree by that order. Problems surface through the shared
 * reporter: duplicates and files cut short give warnings, a missing file is fatal. Tests that need
 * a second tree build another ObjectTrees on the same strings and reporter, so warnings from both
 * land in one list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <cstring>
#include <vector>

#include "world/trees.h"
#include "world_support.h"

namespace kv::test {
namespace {

class TreesTest : public WorldTest {
protected:
    ObjectTrees trees{strings, rep};

    // The order of the list decides the shape of the tree, as the first ID becomes the root of an
    // empty one. Each record carries its own ID in towers, so a later check can tell whose record
    // it got; only IDs from 0 to 255 survive that 8-bit field unchanged.
    void add_forces(std::initializer_list<int> ids) {
        for (int id : ids) {
            ForceRecord f = new_force();
            f.towers = static_cast<std::uint8_t>(id);
            ASSERT_NE(trees.insert<ForceRecord>(static_cast<std::int16_t>(id), f), nullptr);
        }
    }
    // The visitor returns 0 to keep the walk going, so this collects the live IDs in ascending key
    // order whatever shape the tree has.
    std::vector<int> walk_ids(ObjectKind kind) {
        std::vector<int> ids;
        trees.tree_walk(kind, [&](std::int16_t id, std::uint8_t*) {
            ids.push_back(id);
            return 0;
        });
        return ids;
    }
    // Unlike walk_ids, this shows the order in which records go to a file, which depends on the
    // tree's shape or on the balanced setting.
    std::vector<int> order(ObjectKind kind) {
        std::vector<int> out;
        for (std::int16_t id : trees.save_order(kind)) out.push_back(id);
        return out;
    }
};

TEST_F(TreesTest, DeletedNodeIsRevivedByInsertWithoutANewNode) {
    add_forces({5, 3, 8});
    ASSERT_NE(trees.tree_delete(ObjectKind::Force, 3), nullptr);
    EXPECT_EQ(trees.find<ForceRecord>(3), nullptr);
    EXPECT_EQ(walk_ids(ObjectKind::Force), (std::vector<int>{5, 8}));

    ForceRecord fresh = new_force();
    fresh.towers = 99;
    ForceRecord* r = trees.insert<ForceRecord>(3, fresh);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->towers, 99);
    // Three inserts, a deletion and the revival leave 3 nodes; a separate node for the second
    // insert of ID 3 would make it 4.
    EXPECT_EQ(trees.node_count(ObjectKind::Force), 3);
    EXPECT_EQ(walk_ids(ObjectKind::Force), (std::vector<int>{3, 5, 8}));
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(TreesTest, InsertOfALiveIdWarnsAndKeepsTheEarlierRecord) {
    add_forces({4});
    ForceRecord other = new_force();
    other.towers = 200;
    // A null result tells the caller that nothing was stored; towers must still be 4 from
    // add_forces, not 200.
    EXPECT_EQ(trees.tree_insert(ObjectKind::Force, 4, &other), nullptr);
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], "S552 id 4 kind 0");
    EXPECT_EQ(found<ForceRecord>(trees, 4).towers, 4);
    EXPECT_EQ(trees.node_count(ObjectKind::Force), 1);
}

TEST_F(TreesTest, KeysCompareAsSigned16Bit) {
    // Read as unsigned, -200 would be 65336 and -3 would be 65533, and both would come after 100.
    add_forces({-3, 100, 1, -200});
    EXPECT_EQ(walk_ids(ObjectKind::Force), (std::vector<int>{-200, -3, 1, 100}));
}

TEST_F(TreesTest, WalkStopsWhenTheVisitorSaysSo) {
    add_forces({1, 2, 3});
    int seen = 0;
    // The comma expression counts the visit before testing the ID, so seen includes the visit that
    // stops the walk. The visitor's nonzero result becomes the result of tree_walk, and ID 3 is
    // not reached.
    EXPECT_EQ(
        trees.tree_walk(ObjectKind::Force, [&](std::int16_t id, std::uint8_t*) { return ++seen, id == 2; }),
        1);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(trees.tree_delete(ObjectKind::Guild, 1), nullptr);  // no such node
}

TEST_F(TreesTest, WalkOverAnOnlyDeletedNodeVisitsNothing) {
    FactionRecord f = new_faction();
    // With its only node deleted the tree has no live record, yet it is not the same case as a
    // tree that never had a node.
    trees.insert<FactionRecord>(7, f);
    trees.tree_delete(ObjectKind::Faction, 7);
    int visits = 0;
    EXPECT_EQ(trees.tree_walk(ObjectKind::Faction, [&](std::int16_t, std::uint8_t*) { return ++visits, 0; }),
              0);
    EXPECT_EQ(visits, 0);
}

TEST_F(TreesTest, SaveOrders) {
    struct Case {
        bool balanced;
        std::vector<int> deleted;
        std::vector<int> expect;
    };
    // Inserted as 4 2 6 1 3 5 7 (a balanced shape) and as 1..7 ascending
    // (a list); tree order repeats the shape, balanced order halves ranges.
    const std::vector<Case> cases = {
        {false, {}, {4, 2, 1, 3, 6, 5, 7}},
        {false, {4}, {2, 1, 3, 6, 5, 7}},
        {true, {}, {4, 2, 1, 3, 6, 5, 7}},
        {true, {4}, {2, 1, 3, 6, 5, 7}},
    };
    for (const Case& c : cases) {
        trees.tree_reset();
        add_forces({4, 2, 6, 1, 3, 5, 7});
        // A deleted ID still takes part in the halving and is only left out of the output. With 4
        // deleted, the balanced order starts at 2 because 4 remains the middle of 1 to 7; halving
        // just the six live IDs would start at 3 or 5.
        for (int d : c.deleted) trees.tree_delete(ObjectKind::Force, static_cast<std::int16_t>(d));
        trees.set_balanced_save(c.balanced);
        EXPECT_EQ(order(ObjectKind::Force), c.expect);
    }
    trees.tree_reset();
    // Ascending inserts make a chain of right children, so tree order is 1 to 7, while balanced
    // order takes the middle first: 4, then 2 with 1 and 3, then 6 with 5 and 7.
    add_forces({1, 2, 3, 4, 5, 6, 7});
    trees.set_balanced_save(false);
    EXPECT_EQ(order(ObjectKind::Force), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    trees.set_balanced_save(true);
    EXPECT_EQ(order(ObjectKind::Force), (std::vector<int>{4, 2, 1, 3, 6, 5, 7}));
}

TEST_F(TreesTest, TreeFileBytesAreIdRecordPairsAndATerminator) {
    ForceRecord a = new_force();
    a.wall_size = 0x0102;
    ForceRecord b = new_force();
    b.footmen = 300;
    trees.insert<ForceRecord>(5, a);
    trees.insert<ForceRecord>(3, b);

    Bytes expect;
    // ID 5 comes first because it was inserted first and is the root; 3 is its left child. Each
    // pair takes 2 + 80 bytes, and the closing zero ID adds 2, giving 166.
    append_i16(expect, 5);
    append(expect, bytes_of(a));
    append_i16(expect, 3);
    append(expect, bytes_of(b));
    append_i16(expect, 0);
    EXPECT_EQ(trees.tree_file_image(ObjectKind::Force, {}), expect);
    EXPECT_EQ(expect.size(), 2u * 82u + 2u);

    // An empty character tree writes the heraldry table and the terminator.
    std::vector<HeraldryEntry> heraldry(10, heraldry_end_marker());
    heraldry[0].herald_position = 33;
    Bytes chr;
    for (const HeraldryEntry& e : heraldry) append(chr, bytes_of(e));
    // Ten entries of 12 bytes and the 2-byte terminator make 122; no count is stored in front of
    // the table.
    append_i16(chr, 0);
    EXPECT_EQ(trees.tree_file_image(ObjectKind::Character, heraldry), chr);
    EXPECT_EQ(chr.size(), 122u);
}

TEST_F(TreesTest, LargeFilesPassThroughTheWriteBufferIntact) {
    // 300 characters (230 bytes each) cross the 5120-byte buffer many times.
    for (int id = 1; id <= 300; ++id) {
        CharacterRecord c = new_character();
        c.race = static_cast<std::int16_t>(id * 3);
        // 1009 is prime and larger than 300, so the 300 IDs are distinct. They start at 38, 75,
        // 112 and wrap round, which gives a tree that is neither sorted nor a chain.
        trees.insert<CharacterRecord>(static_cast<std::int16_t>((id * 37) % 1009 + 1), c);
    }
    std::vector<HeraldryEntry> heraldry(200, heraldry_end_marker());
    Bytes image = trees.tree_file_image(ObjectKind::Character, heraldry);
    EXPECT_EQ(image.size(), 200u * 12u + 300u * 230u + 2u);

    ObjectTrees again(strings, rep);
    // The file doesn't say how long its heraldry table is, so the loader must be given as many
    // entries as were written. With fewer, the rest of the table would be read as IDs and records.
    std::vector<HeraldryEntry> h2(200);
    again.load_tree_bytes(ObjectKind::Character, image, h2);
    EXPECT_EQ(again.tree_file_image(ObjectKind::Character, h2), image);
}

TEST_F(TreesTest, LoadingAFileWithADuplicateKeepsTheFirstAndWarnsOnce) {
    FactionRecord first = new_faction();
    first.faction_flags = 0x80;
    FactionRecord second = new_faction();
    second.faction_flags = 0x100;
    Bytes file;
    append_i16(file, 9);
    append(file, bytes_of(first));
    append_i16(file, 9);
    append(file, bytes_of(second));
    append_i16(file, 0);
    trees.load_tree_bytes(ObjectKind::Faction, file, {});
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], "S552 id 9 kind 4");
    EXPECT_EQ(found<FactionRecord>(trees, 9).faction_flags, 0x80);
}

// A file that ends early keeps what was read, and warns once that it is
// damaged, so that a save cannot make the loss permanent unnoticed.
TEST_F(TreesTest, FilesThatEndEarlyKeepWhatWasReadAndWarn) {
    GuildRecord g = new_guild();
    Bytes file;
    append_i16(file, 1);
    append(file, bytes_of(g));
    append_i16(file, 2);
    // The file has no terminator yet. Each pair takes 102 bytes, so the cuts fall at 194, 103 and
    // 102; the last one leaves only whole records and still counts as damaged, because the zero ID
    // is missing.
    append(file, bytes_of(g));
    // Cut inside the second record, inside an ID, and right after a record.
    for (std::size_t cut : {file.size() - 10, std::size_t{103}, std::size_t{102}}) {
        trees.tree_reset();
        rep.warnings.clear();
        trees.load_tree_bytes(ObjectKind::Guild, Bytes(file.begin(), file.begin() + static_cast<long>(cut)),
                              {}, "w.gld");
        EXPECT_EQ(walk_ids(ObjectKind::Guild), (std::vector<int>{1})) << cut;
        EXPECT_EQ(rep.warnings, std::vector<std::string>{"w.gld is damaged: it ends early."}) << cut;
    }
    // A character file shorter than its heraldry table loads whole entries only.
    rep.warnings.clear();
    std::vector<HeraldryEntry> heraldry(3, heraldry_end_marker());
    HeraldryEntry e = heraldry_end_marker();
    e.herald_position = 42;
    Bytes chr = bytes_of(e);
    // One byte past the first 12-byte entry starts a second entry that can't be completed, so
    // heraldry[1] must keep its end marker of -1.
    chr.push_back(1);
    trees.load_tree_bytes(ObjectKind::Character, chr, heraldry, "w.chr");
    EXPECT_EQ(heraldry[0].herald_position, 42);
    EXPECT_EQ(heraldry[1].herald_position, -1);
    EXPECT_EQ(rep.warnings, std::vector<std::string>{"w.chr is damaged: it ends early."});
    EXPECT_TRUE(rep.fatals.empty());

    // A whole file with its terminator loads without a word.
    rep.warnings.clear();
    // Two zero bytes form the 16-bit ID 0 that ends the file.
    file.push_back(0);
    file.push_back(0);
    trees.tree_reset();
    trees.load_tree_bytes(ObjectKind::Guild, file, {}, "w.gld");
    EXPECT_EQ(walk_ids(ObjectKind::Guild), (std::vector<int>{1, 2}));
    EXPECT_TRUE(rep.warnings.empty());
}

// A file full of duplicates gives one warning with their count.
TEST_F(TreesTest, ManyDuplicatesGiveOneWarning) {
    Bytes file;
    const FactionRecord f = new_faction();
    for (int i = 0; i < 40; ++i) {
        // IDs 1 to 4 come round ten times each; the first four records are kept and the other 36
        // are duplicates.
        append_i16(file, static_cast<std::int16_t>(i % 4 + 1));
        append(file, bytes_of(f));
    }
    append_i16(file, 0);
    trees.load_tree_bytes(ObjectKind::Faction, file, {}, "w.fac");
    EXPECT_EQ(walk_ids(ObjectKind::Faction), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(rep.warnings, std::vector<std::string>{"w.fac: 36 duplicate IDs ignored."});
}

TEST_F(TreesTest, SavedFilesReloadToTheSameShapeWithoutDeletedNodes) {
    add_forces({50, 20, 70, 10, 30, 60, 80});
    // Deleting the root is the hard case, since the saved file then starts with 20 and that ID
    // becomes the new root. On reloading, 70 goes to the right of 30, with 60 and 80 below it.
    trees.tree_delete(ObjectKind::Force, 50);  // the root
    std::vector<HeraldryEntry> heraldry(10, heraldry_end_marker());
    trees.Tree_save("w", heraldry);
    for (const char* ext : {".loc", ".chr", ".gld", ".mkt", ".fac"})
        EXPECT_TRUE(fs::exists(std::string("w") + ext));

    ObjectTrees loaded(strings, rep);
    loaded.Tree_load("w", heraldry);
    std::vector<int> ids;
    loaded.walk<ForceRecord>([&](std::int16_t id, ForceRecord& f) {
        EXPECT_EQ(f.towers, id);
        ids.push_back(id);
        return false;
    });
    EXPECT_EQ(ids, (std::vector<int>{10, 20, 30, 60, 70, 80}));
    EXPECT_EQ(loaded.node_count(ObjectKind::Force), 6);
    // Pre-order of the reloaded tree: the root's children took its place.
    EXPECT_EQ(loaded.save_order(ObjectKind::Force), (std::vector<std::int16_t>{20, 10, 30, 70, 60, 80}));
}

TEST_F(TreesTest, MissingTreeFileIsFatal) {
    std::vector<HeraldryEntry> heraldry(10, heraldry_end_marker());
    trees.Tree_save("w", heraldry);
    fs::remove("w.mkt");
    ObjectTrees loaded(strings, rep);
    // A missing file stops the load with an exception as well as an entry in fatals, whereas a
    // file that ends early only warns.
    EXPECT_THROW(loaded.Tree_load("w", heraldry), FatalError);
    ASSERT_EQ(rep.fatals.size(), 1u);
    EXPECT_EQ(rep.fatals[0], "S555");
}


// Loading a file gives the tree that inserting its IDs one by one in file
// order gives, whatever the order: a saved pre-order, a balanced order, or
// any other (with duplicates).
TEST_F(TreesTest, LoadingGivesTheTreeOfInsertionInFileOrder) {
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        std::vector<std::int16_t> ids;
        const int n = 1 + static_cast<int>(rng() % 200);
        // Up to 200 draws from 300 values usually repeat some IDs, so most rounds also cover
        // duplicates. The fixed seed makes a failing round repeatable.
        for (int i = 0; i < n; ++i) ids.push_back(static_cast<std::int16_t>(1 + rng() % 300));
        if (round % 3 == 0) {
            // A file as saving writes it: the pre-order of the tree of ids.
            ObjectTrees t(strings, rep);
            for (std::int16_t id : ids) t.insert<FactionRecord>(id, new_faction());
            // Among the rounds divisible by 3, the even ones (0, 6, 12) use the balanced order and
            // the odd ones (3, 9, 15) the tree order.
            t.set_balanced_save(round % 2 == 0);
            ids = t.save_order(ObjectKind::Faction);
        }
        Bytes file;
        for (std::int16_t id : ids) {
            append_i16(file, id);
            append(file, bytes_of(new_faction()));
        }
        append_i16(file, 0);
        ObjectTrees by_insert(strings, rep);
        for (std::int16_t id : ids) by_insert.insert<FactionRecord>(id, new_faction());
        ObjectTrees loaded(strings, rep);
        loaded.load_tree_bytes(ObjectKind::Faction, file, {});
        // The pre-order of a search tree fixes its shape, so comparing it finds differences that
        // an ascending walk would hide.
        EXPECT_EQ(loaded.save_order(ObjectKind::Faction), by_insert.save_order(ObjectKind::Faction)) << round;
        EXPECT_EQ(loaded.node_count(ObjectKind::Faction), by_insert.node_count(ObjectKind::Faction)) << round;
    }
}

// Thousands of nodes fill many chunks of the node store: every record
// handed out stays where it was and keeps its bytes while later inserts
// add chunks, and the saved pre-order of the whole tree loads back into the
// same tree, also into trees that held a larger or smaller set before.
TEST_F(TreesTest, LargeTreesKeepTheirRecordsAndReloadWhole) {
    std::vector<std::int16_t> ids;
    // 30011 is prime, so the 5000 products leave distinct remainders between 1 and 30010. They fit
    // a signed 16-bit key and are never 0, which would end the file.
    for (int id = 1; id <= 5000; ++id) ids.push_back(static_cast<std::int16_t>(id * 7919 % 30011));
    std::shuffle(ids.begin(), ids.end(), std::mt19937(11));
    auto force_of = [](std::int16_t id) {
        ForceRecord f = new_force();
        f.wall_size = id;
        // Two fields derived from the ID reveal a record that has been given another ID's bytes.
        f.footmen = static_cast<std::int16_t>(id ^ 0x5a5a);
        return f;
    };
    std::vector<ForceRecord*> handed_out;
    for (std::int16_t id : ids) handed_out.push_back(trees.insert<ForceRecord>(id, force_of(id)));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The pointers are compared, not just the contents: a store that moved its records while
        // growing would leave callers holding stale addresses.
        ASSERT_EQ(trees.find<ForceRecord>(ids[i]), handed_out[i]) << ids[i];
        ASSERT_EQ(bytes_of(*handed_out[i]), bytes_of(force_of(ids[i]))) << ids[i];
    }
    const Bytes big = trees.tree_file_image(ObjectKind::Force, {});
    const std::vector<std::int16_t> big_order = trees.save_order(ObjectKind::Force);

    Bytes small;
    for (int id : {40, 20, 10, 60}) {  // a pre-order
        append_i16(small, static_cast<std::int16_t>(id));
        append(small, bytes_of(force_of(static_cast<std::int16_t>(id))));
    }
    append_i16(small, 0);

    ObjectTrees loaded(strings, rep);
    // The sequence loads a small set after a large one, equal sizes in a row, and a large set
    // after a small one. Nodes left over from the set before would show in the image or in the
    // count of 5000 or 4.
    for (const Bytes* file : std::vector<const Bytes*>{&big, &small, &small, &big, &big}) {
        loaded.tree_release();
        loaded.load_tree_bytes(ObjectKind::Force, *file, {}, "w.loc");
        EXPECT_EQ(loaded.tree_file_image(ObjectKind::Force, {}), *file);
        EXPECT_EQ(loaded.node_count(ObjectKind::Force), file == &big ? 5000 : 4);
    }
    EXPECT_EQ(loaded.save_order(ObjectKind::Force), big_order);
    for (std::int16_t id : ids) ASSERT_EQ(bytes_of(found<ForceRecord>(loaded, id)), bytes_of(force_of(id))) << id;
    EXPECT_TRUE(rep.warnings.empty());
}

}  // namespace
}  // namespace kv::test
