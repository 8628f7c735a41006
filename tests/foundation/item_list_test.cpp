// The item list file: loading, lookup and adding names.

#include "foundation/item_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "tests/foundation/test_support.h"

namespace kv {
namespace {

using test::CurrentDir;
using test::FatalError;
using test::RecordingReporter;
using test::ScratchDir;

class ItemListTest : public ::testing::Test {
protected:
    void SetUp() override { test::load_known_strings(strings, dir.path()); }

    // Writes the list file and loads it.
    void load(const std::string& content) {
        test::write_file(dir.file("items.lst"), content);
        items.load_item_list("items.lst");
    }
    // The message of the fatal error that loading `content` ends with.
    std::string load_fails(const std::string& content) {
        try {
            load(content);
        } catch (const FatalError& e) {
            return e.message;
        }
        return "(no fatal error)";
    }
    std::string list() const { return test::read_file(dir.file("items.lst")); }

    ScratchDir dir;
    CurrentDir cwd{dir.path()};
    StringTable strings;
    RecordingReporter rep;
    ItemList items{strings, rep};
};

TEST_F(ItemListTest, HeaderIsSkippedAndNamesAreFound) {
    load("Items of the world\n5,Sword\n7,Shield\n");
    ASSERT_EQ(items.count(), 2);
    EXPECT_STREQ(items.item_name(5), "Sword");
    EXPECT_STREQ(items.item_name(7), "Shield");
    EXPECT_STREQ(items.item_name(6), "");
    EXPECT_STREQ(items.item_name(0), "");
    EXPECT_STREQ(items.item_name(8), "");
    EXPECT_EQ(items.find_index(7), 1);
    EXPECT_EQ(items.find_index(6), -1);
}

TEST_F(ItemListTest, LineFormsAndIgnoredLines) {
    load("5,Sword\r\n"  // a first line with a comma is an item, not a header
         "   6,Spear, long\r\n"
         "0,zero\n"
         "no number\n"
         "\n"
         "\t9,Bow\n"
         "12,");  // no line end, empty name
    ASSERT_EQ(items.count(), 4);
    EXPECT_STREQ(items.at(0).name, "Sword");
    EXPECT_STREQ(items.at(1).name, "Spear, long");
    EXPECT_STREQ(items.at(2).name, "Bow");
    EXPECT_EQ(items.at(3).number, 12);
    EXPECT_STREQ(items.at(3).name, "");
}

TEST_F(ItemListTest, NamesAreCutTo35Characters) {
    load("h\n1," + std::string(40, 'n') + "\n");
    EXPECT_EQ(std::string(items.item_name(1)), std::string(35, 'n'));
}

TEST_F(ItemListTest, LinesAreReadInPiecesOf99Bytes) {
    // The first piece ends right before "3": the rest reads as a line.
    std::string line = "1,x";
    line += std::string(99 - line.size(), 'z');
    load("h\n" + line + "3,y\n");
    ASSERT_EQ(items.count(), 2);
    EXPECT_STREQ(items.item_name(3), "y");
}

TEST_F(ItemListTest, DamagedFilesAreFatal) {
    struct Case {
        const char* content;
        std::string message;
    };
    std::string out_of_order = strings.get_string(sid::kItemListOrderFormat);
    for (const Case& c : {
             Case{"h\n5,a\n7,b\n7,c\n", format_checked(out_of_order, {7})},
             Case{"h\n5,a\n7,b\n6,c\n", format_checked(out_of_order, {6})},
             Case{"h\n5,a\n40000,b\n", format_checked(out_of_order, {40000})},
             Case{"only a header\n", strings.get_string(sid::kItemListOnlyHeader)},
             Case{"", strings.get_string(sid::kItemListOnlyHeader)},
         }) {
        EXPECT_EQ(load_fails(c.content), c.message) << c.content;
    }
    EXPECT_EQ(format_checked(out_of_order, {7}), "Item list: 7 out of order");
}

TEST_F(ItemListTest, MissingFileIsFatal) {
    try {
        items.load_item_list("absent.lst");
        FAIL();
    } catch (const FatalError& e) {
        EXPECT_EQ(e.message, strings.get_string(sid::kItemListCannotOpen));
    }
}

TEST_F(ItemListTest, AddingKeepsNumberOrderAndTheHeader) {
    load("Header line\n5,Sword\n7,Shield\n");
    items.add_item_name(6, "Dagger");
    EXPECT_EQ(list(), "Header line\n5,Sword\n6,Dagger\n7,Shield\n");
    EXPECT_STREQ(items.item_name(6), "Dagger");
    items.add_item_name(9, "Bow");
    items.add_item_name(3, "Club");
    EXPECT_EQ(list(), "Header line\n3,Club\n5,Sword\n6,Dagger\n7,Shield\n9,Bow\n");
    EXPECT_EQ(items.count(), 5);
    EXPECT_STREQ(items.item_name(3), "Club");
    EXPECT_FALSE(test::fs::exists(dir.file("items.tmp")));
    EXPECT_TRUE(rep.warnings.empty());
}

// The adder sees the same items as the loader: a first line with a comma
// is an item, and so is a later line with a number but no comma.
TEST_F(ItemListTest, AddingSeesItemsAsTheLoaderDoes) {
    load("5,Sword\n");
    items.add_item_name(3, "Club");
    EXPECT_EQ(list(), "3,Club\n5,Sword\n");

    load("h\n5 no comma\n7,Shield\n");
    items.add_item_name(3, "Club");
    EXPECT_EQ(list(), "h\n3,Club\n5 no comma\n7,Shield\n");
    EXPECT_EQ(items.count(), 3);
    EXPECT_TRUE(rep.fatals.empty());
}

TEST_F(ItemListTest, AddingAnExistingNumberChangesNothing) {
    std::string content = "h\n5,Sword\n7,Shield\n";
    load(content);
    items.add_item_name(7, "Other");
    EXPECT_EQ(list(), content);
    EXPECT_STREQ(items.item_name(7), "Shield");
}

TEST_F(ItemListTest, AddingAfterALastLineWithoutLineEnd) {
    load("h\r\n5,Sword\r\n7,Shield");
    items.add_item_name(8, "Axe\r\nbroken");
    EXPECT_EQ(list(), "h\r\n5,Sword\r\n7,Shield\n8,Axe\n");
    EXPECT_STREQ(items.item_name(7), "Shield");
    EXPECT_STREQ(items.item_name(8), "Axe");
}

TEST_F(ItemListTest, AddingWithoutTheListWarns) {
    load("h\n5,Sword\n");
    test::fs::remove(dir.file("items.lst"));
    items.add_item_name(6, "Dagger");
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], strings.get_string(sid::kItemListCannotAppend));
    EXPECT_EQ(items.count(), 1);
}

TEST_F(ItemListTest, FailingTemporaryLeavesTheListIntact) {
    std::string content = "h\n5,Sword\n";
    load(content);
    test::fs::create_directory(dir.file("items.tmp"));
    items.add_item_name(6, "Dagger");
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], strings.get_string(sid::kItemTempCannotCreate));
    EXPECT_EQ(list(), content);
    EXPECT_STREQ(items.item_name(5), "Sword");
    EXPECT_STREQ(items.item_name(6), "");
}

// A list of many kilobytes, with lines of every length, lines longer than a
// piece, CR LF ends and a NUL inside a name: the loader finds each item with
// its name, and adding an item keeps every other byte of the file.
TEST_F(ItemListTest, LongListsLoadAndGrowByteForByte) {
    std::string content = "A header of the list\n";
    std::vector<std::pair<int, std::string>> expect;
    for (int i = 0; i < 700; ++i) {
        const int number = 2 * i + 1;
        std::string name;
        for (int k = 0; k < i % 47; ++k) name += static_cast<char>('a' + (i + k) % 26);
        std::string line = std::to_string(number) + "," + name;
        if (i % 9 == 4) line += std::string(static_cast<std::size_t>(60 + i % 90), 'z');  // runs past a piece
        std::string shown = line.substr(line.find(',') + 1).substr(0, 35);
        if (i % 50 == 7) {
            line.insert(line.find(',') + 2, 1, '\0');  // the name ends at the NUL
            shown = shown.substr(0, 1);
        }
        content += line + (i % 3 == 0 ? "\r\n" : "\n");
        expect.emplace_back(number, shown);
    }
    load(content);
    ASSERT_GT(content.size(), 20000u);
    ASSERT_EQ(items.count(), static_cast<int>(expect.size()));
    for (std::size_t i = 0; i < expect.size(); ++i) {
        EXPECT_EQ(items.at(static_cast<int>(i)).number, expect[i].first) << i;
        EXPECT_EQ(std::string(items.at(static_cast<int>(i)).name), expect[i].second) << i;
    }

    items.add_item_name(700, "Middle");
    const std::size_t at = content.find("\n701,") + 1;
    EXPECT_EQ(list(), content.substr(0, at) + "700,Middle\n" + content.substr(at));
    EXPECT_EQ(items.count(), static_cast<int>(expect.size()) + 1);
    EXPECT_STREQ(items.item_name(700), "Middle");
    EXPECT_EQ(std::string(items.item_name(1399)), expect.back().second);
}

}  // namespace
}  // namespace kv
