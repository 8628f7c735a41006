// The shipped item list: its form, and names where the programs look for
// races, cultures, familiars, herds, statuses, training types, special
// resources and deities.
#include <fstream>

#include "foundation/item_list.h"
#include "viewer_fixture.h"

namespace kv::test {
namespace {

// Checks the shipped items.lst in two ways: as raw text, line by line, and through an ItemList
// that SetUp loads afresh for each test. The raw pass checks the form and compares its line count
// with the loader's; the other tests look numbers up in the loaded list and expect names there.
class ShippedItemList : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        items.load_item_list("items.lst");
    }
    // An empty name counts as no name.
    bool named(int n) const { return items.item_name(static_cast<std::int16_t>(n))[0] != '\0'; }
    std::string name(int n) const { return items.item_name(static_cast<std::int16_t>(n)); }

    // Must stay above items, whose initializer uses it: members are initialized in declaration
    // order.
    RecordingReporter rep;
    ItemList items{strings_, rep};
};

TEST_F(ShippedItemList, LinesHaveTheFormTheLoaderReads) {
    // Binary mode keeps a carriage return visible to the check below on platforms that translate
    // line ends.
    std::ifstream in("items.lst", std::ios::binary);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.find(','), std::string::npos) << "the first line is a header";
    int previous = 0, lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        // getline drops the newline, so one is added back.
        EXPECT_LT(line.size() + 1, static_cast<std::size_t>(ItemList::kLineLimit)) << line;
        const std::size_t comma = line.find(',');
        ASSERT_NE(comma, std::string::npos) << line;
        const int n = std::stoi(line.substr(0, comma));
        // Strictly rising from 0, so a duplicate, zero or negative number fails too.
        EXPECT_GT(n, previous) << line;
        previous = n;
        const std::string nm = line.substr(comma + 1);
        EXPECT_FALSE(nm.empty()) << line;
        EXPECT_LE(nm.size(), 35u) << line;
        EXPECT_EQ(nm.find('\r'), std::string::npos) << line;
    }
    EXPECT_EQ(items.count(), lines);
    EXPECT_LE(previous, 3000) << "trade goods above 3000 have no names";
}

TEST_F(ShippedItemList, CulturedRacesAreNamedAfterTheirBaseRaceAndCulture) {
    for (int r = 201; r <= 280; ++r) {
        // Blocks of 20 per culture: 221 gives base 201 and culture 2, so its name starts with
        // string 447; 280 gives base 220 and culture 4.
        const int base = 201 + (r - 181) % 20;
        const int culture = (r - 181) / 20;
        ASSERT_TRUE(named(base)) << base;
        if (r <= 220) continue;  // culture 1 shares the base race's number
        EXPECT_EQ(name(r), std::string(str(445 + culture)) + " " + name(base)) << r;
    }
}

TEST_F(ShippedItemList, EveryRangeTheProgramsSearchIsNamed) {
    struct Range {
        int first, last;
    };
    for (const Range r : {Range{281, 290}, Range{291, 305}, Range{306, 345}, Range{346, 376}, Range{377, 389},
                          Range{454, 469}, Range{417, 429}, Range{2001, 2003}, Range{1301, 1301}})
        for (int n = r.first; n <= r.last; ++n) EXPECT_TRUE(named(n)) << n;
    // Names the sample turn report uses for its numbers.
    EXPECT_EQ(name(409), "Gold Crowns");
    EXPECT_EQ(name(417), "Gems");
    EXPECT_EQ(name(424), "Horses");
    EXPECT_EQ(name(429), "Dyes");
    EXPECT_EQ(name(812), "Longsword");
    EXPECT_EQ(name(2003), "Solanna");
}

}  // namespace
}  // namespace kv::test
