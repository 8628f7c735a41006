/*
 * Checks the text shown for game objects and for tagged values. ObjectNames looks an object up by
 * id and kind, uses its stored name or a fallback word, and adds "#" and the id. The fixture fills
 * the trees and the text store directly, and the main test asks for the lower-case and capital
 * forms of named, nameless, deleted and absent objects.
 */
#include "world/objname.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/text_store.h"
#include "tests/support/recording_reporter.h"
#include "world/records.h"
#include "world/trees.h"

namespace kv {
namespace {

using test::FatalError;
using test::RecordingReporter;

class ObjnameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(strings.lis_init(KV_DATA_DIR "/dbstring", rep), 0);
        texts.load_text_store("./objname-test-no-such-store.stg");
    }
    template <class R>
    void add(std::int16_t id, R rec, const char* name) {
        // A null name leaves the handle at the -1 that the record templates put there, which makes
        // the object nameless.
        if (name) rec.name = texts.store_text(name);
        trees.insert(id, rec);
    }
    // The lower-case and the capital form.
    std::pair<std::string, std::string> both(std::int16_t id, int kind) {
        std::string lower = names.Objname(id, false, kind);
        return {lower, names.Objname(id, true, kind)};
    }

    // Members are built in this order, and the later ones are handed the earlier ones. Moving
    // names above trees, for example, would pass it an object not yet constructed.
    RecordingReporter rep;
    StringTable strings;
    TextStore texts{strings, rep};
    ObjectTrees trees{strings, rep};
    ObjectNames names{trees, texts, strings, rep};
};

TEST_F(ObjnameTest, NamesEachKindInBothCases) {
    ForceRecord army = new_force();
    army.force_type = 6;
    add(40, army, nullptr);
    add(50, new_force(), "Brightwater");
    ForceRecord gone = new_force();
    add(60, gone, "Gone");
    trees.remove<ForceRecord>(60);
    add(12, new_guild(), "Silver Lodge");
    add(5, new_guild(), nullptr);
    add(7, new_marketplace(), "Varn Bazaar");
    add(12, new_character(), "Lord Alaric");
    add(8, new_character(), nullptr);
    add(4, new_faction(), "Order of the Tower");
    add(3, new_faction(), nullptr);
    ForceRecord odd = new_force();
    odd.force_type = 10;  // no type text: named like a missing force
    add(70, odd, nullptr);
    odd.force_type = 255;
    add(71, odd, nullptr);

    // Text 441 is the word for force type 6, read from the table so that the test does not depend
    // on its wording. Setting bit 0x20 makes an ASCII capital lower case, 'A' 0x41 to 'a' 0x61,
    // and needs a word that is not empty.
    const std::string army_word = strings.get_string(435 + 6);
    ASSERT_FALSE(army_word.empty());
    std::string army_lower = army_word;
    army_lower[0] = static_cast<char>(army_lower[0] | 0x20);

    struct Case {
        std::int16_t id;
        int kind;
        std::string lower, capital;
    };
    // The kinds are 0 force, 1 character, 2 guild, 3 market and 4 faction, and ids are separate
    // per kind: 12 is both a guild and a character. Named guilds and markets get an article, so
    // the capital falls on "The"; the other stored names are the same in both forms.
    const Case cases[] = {
        {40, 0, army_lower + " #40", army_word + " #40"},
        {41, 0, "force #41", "Force #41"},
        {50, 0, "Brightwater #50", "Brightwater #50"},
        {60, 0, "force #60", "Force #60"},  // deleted: as if missing
        {12, 2, "the Silver Lodge #12", "The Silver Lodge #12"},
        {5, 2, "guild #5", "Guild #5"},
        {7, 3, "the Varn Bazaar #7", "The Varn Bazaar #7"},
        {9, 3, "market #9", "Market #9"},
        {12, 1, "Lord Alaric #12", "Lord Alaric #12"},
        {8, 1, "character #8", "Character #8"},
        {4, 4, "Order of the Tower #4", "Order of the Tower #4"},
        {3, 4, "faction #3", "Faction #3"},
        {-7, 4, "faction #-7", "Faction #-7"},
        {70, 0, "force #70", "Force #70"},
        {71, 0, "force #71", "Force #71"},
    };
    for (const Case& c : cases) {
        const auto [lower, capital] = both(c.id, c.kind);
        EXPECT_EQ(lower, c.lower) << c.kind << " " << c.id;
        EXPECT_EQ(capital, c.capital) << c.kind << " " << c.id;
    }
}

TEST_F(ObjnameTest, AnInvalidKindIsFatal) {
    for (int kind : {-1, 5}) {
        try {
            names.Objname(1, true, kind);
            // Reached only if Objname returned without a fatal report; FAIL then leaves the test.
            FAIL() << kind;
        } catch (const FatalError& f) {
            EXPECT_EQ(f.message, "Objname - invalid object type");
        }
    }
}

TEST(FormatStat, ShowsNumberTextOrNothing) {
    TaggedValue number{kTaggedNumber, 0, {}};
    const std::int16_t n = -12;
    std::memcpy(number.data, &n, sizeof n);
    EXPECT_EQ(format_stat(number), "-12");

    TaggedValue text{kTaggedText, 0, {'D', '+', 0, 'x', 'x', 'x'}};
    EXPECT_EQ(format_stat(text), "D+");
    // No terminator: read within the six bytes and no further.
    TaggedValue full{kTaggedText, 0, {'A', 'B', 'C', 'D', 'E', 'F'}};
    EXPECT_EQ(format_stat(full), "ABCDEF");

    EXPECT_EQ(format_stat(TaggedValue{kTaggedNone, 0, {'1'}}), "");
    // A tag that is none of the known ones shows as empty, like kTaggedNone, even with data
    // present.
    EXPECT_EQ(format_stat(TaggedValue{7, 0, {'1'}}), "");
}

}  // namespace
}  // namespace kv
