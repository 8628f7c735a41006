// Item list loads through a cache: the items of a clean load are taken
// again while the file keeps its stamp, and every other load reads the
// file and reports exactly as a load without a cache does.

#include <gtest/gtest.h>

#include <string>

#include "foundation/format.h"
#include "foundation/item_list.h"
#include "foundation/string_ids.h"
#include "tests/foundation/test_support.h"
#include "tests/support/same_stamp.h"

namespace kv {
namespace {

using test::CurrentDir;
using test::ScratchDir;

class ItemListCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::load_known_strings(strings, dir.path());
        test::write_file(path(), "Items\n5,Sword\n7,Shield\n");
    }
    std::string path() const { return dir.file("items.lst"); }

    void rewrite_keeping_stamp(const std::string& bytes) { ASSERT_TRUE(test::rewrite_keeping_stamp(path(), bytes)); }
    // A new file in place of the old one (a stamp of its own).
    void replace(const std::string& bytes) {
        test::fs::remove(path());
        test::write_file(path(), bytes);
    }
    // The names of a list of a program run that uses the cache.
    std::string names_of_a_run(const char* file = "items.lst") {
        ItemList items{strings, rep};
        items.set_cache(&cache);
        items.load_item_list(file);
        std::string out;
        for (int i = 0; i < items.count(); ++i)
            out += std::to_string(items.at(i).number) + "," + items.at(i).name + ";";
        return out;
    }

    ScratchDir dir;
    CurrentDir cwd{dir.path()};
    StringTable strings;
    test::RecordingReporter rep;
    ItemListCache cache;
};

TEST_F(ItemListCacheTest, AnUnchangedFileIsTakenFromTheCacheAndAChangedOneIsRead) {
    EXPECT_EQ(names_of_a_run(), "5,Sword;7,Shield;");
    ASSERT_TRUE(cache.stamp);

    // The same stamp: the kept items, not the file's new bytes.
    rewrite_keeping_stamp("Items\n5,Spear\n7,Helmet\n");
    EXPECT_EQ(names_of_a_run(), "5,Sword;7,Shield;");

    // A stamp of its own: read, and kept in place of the old load.
    replace("Items\n5,Spear\n7,Helmet\n");
    EXPECT_EQ(names_of_a_run(), "5,Spear;7,Helmet;");
    rewrite_keeping_stamp("Items\n5,Lance\n7,Bucklr\n");
    EXPECT_EQ(names_of_a_run(), "5,Spear;7,Helmet;");

    // Another file of the same content is another file.
    test::write_file(dir.file("other.lst"), "Items\n5,Axe\n");
    EXPECT_EQ(names_of_a_run("other.lst"), "5,Axe;");
    EXPECT_EQ(names_of_a_run(), "5,Lance;7,Bucklr;");
    EXPECT_TRUE(rep.warnings.empty());
    EXPECT_TRUE(rep.fatals.empty());
}

TEST_F(ItemListCacheTest, ALoadThatFailsIsNeverKeptAndReportsEachTime) {
    EXPECT_EQ(names_of_a_run(), "5,Sword;7,Shield;");
    const std::string out_of_order = format_checked(strings.get_string(sid::kItemListOrderFormat), {6});
    replace("Items\n5,Sword\n7,Shield\n6,Bow\n");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(test::fatal_message([&] { (void)names_of_a_run(); }), out_of_order);
        EXPECT_FALSE(cache.stamp);
        EXPECT_TRUE(cache.items.empty());
    }
    EXPECT_EQ(rep.fatals.size(), 2u);

    // Missing: the same fatal error as without a cache, each time.
    test::fs::remove(path());
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(test::fatal_message([&] { (void)names_of_a_run(); }),
                  strings.get_string(sid::kItemListCannotOpen));

    // Back again: read and kept.
    test::write_file(path(), "Items\n5,Sword\n");
    EXPECT_EQ(names_of_a_run(), "5,Sword;");
    EXPECT_TRUE(cache.stamp);
}

TEST_F(ItemListCacheTest, AnItemAddedThroughTheProgramIsSeenByLaterLoads) {
    ItemList items{strings, rep};
    items.set_cache(&cache);
    items.load_item_list("items.lst");
    items.add_item_name(6, "Dagger");
    EXPECT_STREQ(items.item_name(6), "Dagger");
    EXPECT_EQ(test::read_file(path()), "Items\n5,Sword\n6,Dagger\n7,Shield\n");
    // The same list loaded again, and by the next run.
    items.load_item_list("items.lst");
    EXPECT_STREQ(items.item_name(6), "Dagger");
    EXPECT_EQ(names_of_a_run(), "5,Sword;6,Dagger;7,Shield;");
    // An existing number rewrites the file with the same bytes.
    items.add_item_name(7, "Buckler");
    EXPECT_EQ(names_of_a_run(), "5,Sword;6,Dagger;7,Shield;");
    EXPECT_TRUE(rep.warnings.empty());
}

}  // namespace
}  // namespace kv
