// Symbol learning: word distance, the matches it gives, identifying races,
// statuses and training types, the questions and what they teach.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "foundation/string_ids.h"
#include "importer/symbols.h"
#include "update_support.h"

namespace kv::test {
namespace {

// A text in a heap block of exactly its length (no terminator), so that a
// read past its end is caught by the address sanitizer.
class ExactText {
public:
    explicit ExactText(std::string_view s) : bytes_(new char[s.size()]), size_(s.size()) {
        std::memcpy(bytes_.get(), s.data(), s.size());
    }
    std::string_view view() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

struct DistanceCase {
    std::string_view a, b;
    int cost;
};

TEST(WordDistance, CostsOfTheMisspellings) {
    const DistanceCase cases[] = {
        {"Elf", "Elf", 0},
        {"hill dwarf", "HILL DWARF", 0},
        {"  Hill   Dwarf ", "Hill Dwarf", 0},
        {"Dwarf", "Dawrf", 10},         // two neighbours swapped
        {"Human", "Hman", 30},          // a letter missing
        {"Hman", "Human", 30},
        {"Knight", "Knigxt", 30},       // a letter changed
        {"Elf", "Elg", 30},             // the last letter changed
        {"Elf", "Elfs", 30},            // a letter more at the end
        {"Hill Dwarf", "Dwarf", 150},   // a word more in front
        {"Dwarf", "Dwarf Lord", 120},   // a word left over: 30 a letter
        {"Dwarf", "Dwarf Lord Supreme", 270},  // ... then 150 a word
        {"Orc", "", 0},
    };
    for (const DistanceCase& c : cases) {
        const ExactText a(c.a), b(c.b);
        EXPECT_EQ(word_distance(a.view(), b.view()), c.cost) << c.a << " / " << c.b;
    }
}

TEST(WordDistance, NeverReadsPastAWordAndSaturates) {
    for (std::string_view a : {"E", "El", "Elf", "a b", "ab ba", "x y z"}) {
        for (std::string_view b : {"E", "lE", "Elg", "b a", "ba ab", "zz"}) {
            const ExactText ta(a), tb(b);
            (void)word_distance(ta.view(), tb.view());
        }
    }
    std::string many, others;
    for (int i = 0; i < 2000; ++i) {
        many += "qq ";
        others += "zz ";
    }
    EXPECT_LE(word_distance(many, others), 65535);
    EXPECT_GT(word_distance(many, others), 0);
}

class Symbols : public UpdateFixture {};

TEST_F(Symbols, MatchRatios) {
    SymbolLearner& s = ctx.symbols;
    struct Case {
        std::string_view text;
        int expected;
    };
    // Strings 406-434 are the skills, 185-192 the directions.
    const Case skills[] = {
        {"Smithing", 417},
        {"smithing", 417},
        {"Smithang", 417},  // changed letter, 8 letters: 30 / 8 = 3
        {"Tactcis", 407},   // transposition, 7 letters: 10 / 7 = 1
        {"Oratery", -1},    // changed letter, 7 letters: 30 / 7 = 4
        {"", -1},
    };
    for (const Case& c : skills) EXPECT_EQ(s.best_string_match(c.text, sid::kSkillFirst, 29), c.expected) << c.text;
    // Two letters swapped in a two-letter text: 10 / 2 = 5.
    EXPECT_EQ(s.best_string_match("EN", sid::kDirectionFirst, 8), -1);
    EXPECT_EQ(s.best_string_match("NE", sid::kDirectionFirst, 8), sid::kDirectionFirst + 1);
    // The range is kept within the string file.
    EXPECT_EQ(s.best_string_match("Smithing", 0, 100000), 417);

    EXPECT_EQ(s.find_item("Hill Dwarf", item_ranges::kRace), 205);
    EXPECT_EQ(s.find_item("Hlil Dwarf", item_ranges::kRace), 205);
    EXPECT_EQ(s.find_item("Knight", item_ranges::kStatus), 347);
    EXPECT_EQ(s.find_item("Knight", item_ranges::kRace), -1);
    // An empty word is not the first race.
    EXPECT_EQ(s.find_item("", item_ranges::kRace), -1);
}

TEST_F(Symbols, UnitWordsWithoutADialog) {
    TroopUnit unit{};
    ctx.symbols.identify_unit_words(words("Hill Dwarf Knight Spearmen"), 0, 4, unit);
    EXPECT_EQ(unit.unit_kind[0], 205);
    EXPECT_EQ(unit.unit_kind[1], 347);
    EXPECT_EQ(unit.unit_kind[2], 377);
    EXPECT_TRUE(dialogs.boxes.empty());
    // What was found is learned.
    ASSERT_TRUE(dst.dst_lookup("Hill Dwarf"));
    EXPECT_EQ(dst.dst_lookup("Hill Dwarf")->value, 205);
}

TEST_F(Symbols, AnAnswerIsLearnedAndNotAskedAgain) {
    std::int16_t race = 0;
    dialogs.answer(2001);
    EXPECT_EQ(ctx.symbols.identify_words(words("Snow Goblin"), false, 0, 2, race, true, WordCategory::Race), 2);
    EXPECT_EQ(race, 2001);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].lines[0], "What is the ID# of \"Snow Goblin\"? ");
    EXPECT_EQ(dialogs.boxes[0].lines[1], " ( enter 0 if Snow Goblin is not a valid race )");

    // The next report, through a saved and reloaded DST file: no question.
    ASSERT_TRUE(dst.save_dst_file("master.dst"));
    DstFile next(rep, "grow");
    next.load_dst("master.dst");
    SymbolLearner later(world, strings, next, dialogs, rep);
    race = 0;
    EXPECT_EQ(later.identify_words(words("Snow Goblin"), false, 0, 2, race, true, WordCategory::Race), 2);
    EXPECT_EQ(race, 2001);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

TEST_F(Symbols, ARejectedCandidateAsksAboutTheShorterOne) {
    std::int16_t race = 0;
    dialogs.answer(0);
    dialogs.answer(2002);
    EXPECT_EQ(ctx.symbols.identify_words(words("Snow Goblin"), false, 0, 2, race, true, WordCategory::Race), 1);
    EXPECT_EQ(race, 2002);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_TRUE(dialogs.boxes[1].has("\"Snow\""));
}

TEST_F(Symbols, ALearnedWordOfAnotherKindFails) {
    dst.dst_learn("Frostborn", 2003, static_cast<std::uint8_t>(SymbolKind::Status));
    std::int16_t race = 77;
    EXPECT_EQ(ctx.symbols.identify_words(words("Frostborn"), false, 0, 1, race, true, WordCategory::Race), 0);
    EXPECT_EQ(race, 77);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Symbols, CountsAndStartsStayWithinTheLine) {
    std::int16_t race = 5;
    TokenLine& t = words("Hill Dwarf");
    EXPECT_EQ(ctx.symbols.identify_words(t, false, 0, 0, race, true, WordCategory::Race), 0);
    EXPECT_EQ(ctx.symbols.identify_words(t, false, 7, 3, race, true, WordCategory::Race), 0);
    EXPECT_EQ(ctx.symbols.identify_words(t, true, 0, 40, race, false, WordCategory::Race), 2);
    EXPECT_EQ(race, 205);
    // Exactly one word: "Hill" is no race, "Dwarf" is.
    EXPECT_EQ(ctx.symbols.identify_words(t, true, 0, -1, race, false, WordCategory::Race), 0);
    EXPECT_EQ(ctx.symbols.identify_words(t, true, 1, -1, race, false, WordCategory::Race), 1);
    EXPECT_EQ(race, 204);
    EXPECT_TRUE(dialogs.boxes.empty());
    std::int16_t a = 0, b = 0;
    ctx.symbols.split_race_status(t, 2, 5, a, b, nullptr);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Symbols, TheConfusionDialogSplitsAndLearns) {
    TroopUnit unit{};
    // The race is known; "Frost Warders" is neither status nor training:
    // both are asked about (and rejected), then the user splits the words.
    for (int i = 0; i < 4; ++i) dialogs.answer(0);
    dialogs.answer(2);     // race words
    dialogs.answer(1);     // training words
    dialogs.answer(205);   // race
    dialogs.answer(3011);  // status
    dialogs.answer(3012);  // training
    ctx.symbols.identify_unit_words(words("Hill Dwarf Frost Warders"), 0, 4, unit);
    ASSERT_EQ(dialogs.boxes.size(), 5u);
    const ScriptedDialogs::Box& box = dialogs.boxes.back();
    EXPECT_EQ(box.lines[0], "I am confused by:");
    EXPECT_EQ(box.lines[1], "Hill Dwarf Frost Warders");
    EXPECT_EQ(box.lines[2], "How many words is the race? ");
    EXPECT_EQ(box.lines[3], "How many words is the training type? ");
    EXPECT_EQ(box.lines[5], "I need a race ID# for \"Hill Dwarf\": ");
    EXPECT_EQ(box.lines[6], "I need a status ID# for \"Frost\": ");
    EXPECT_EQ(box.lines[7], "I need a training ID# for \"Warders\": ");
    EXPECT_EQ(unit.unit_kind[0], 205);
    EXPECT_EQ(unit.unit_kind[1], 3011);
    EXPECT_EQ(unit.unit_kind[2], 3012);
    EXPECT_EQ(dst.dst_lookup("Frost")->kind, static_cast<std::uint8_t>(SymbolKind::Status));
    // New numbers are named in the item list; old ones keep their names.
    EXPECT_STREQ(items.item_name(3011), "Frost");
    EXPECT_STREQ(items.item_name(205), "Hill Dwarf");
}

TEST_F(Symbols, WithoutATrainingFieldAndAStartTheStatusComesFirst) {
    std::int16_t race = 0, status = 0;
    dialogs.answer(1);     // race words
    dialogs.answer(2020);  // race: the last word
    dialogs.answer(2021);  // status: the first
    ctx.symbols.split_race_status(words("x Grim Ogre"), 1, 2, race, status, nullptr);
    EXPECT_TRUE(dialogs.boxes.back().has("race ID# for \"Ogre\""));
    EXPECT_TRUE(dialogs.boxes.back().has("status ID# for \"Grim\""));
    EXPECT_EQ(race, 2020);
    EXPECT_EQ(status, 2021);
}

TEST_F(Symbols, ItemNamesAreOnlyAdded) {
    SymbolLearner& s = ctx.symbols;
    s.set_item_name(205, "Mountain Dwarf");
    EXPECT_STREQ(items.item_name(205), "Hill Dwarf");
    s.set_item_name(0, "Nothing");
    s.set_item_name(3100, "");
    EXPECT_EQ(items.find_index(3100), -1);
    s.set_item_name(3100, std::string(50, 'x'));
    EXPECT_EQ(std::string(items.item_name(3100)), std::string(35, 'x'));
}

TEST_F(Symbols, TerrainWords) {
    world.install_default_terrain();
    ProvinceRecord p = blank_province();
    ctx.symbols.learn_terrain(words("Coastal River Forest"), p, 0, 3, true);
    EXPECT_EQ(p.terrain, 2);
    EXPECT_TRUE(p.province_flags & kProvinceCoastal);
    EXPECT_EQ(dst.dst_lookup("Forest")->value, 2);

    // A learned index that names no entry is not used: the symbol is asked.
    dst.dst_learn("Fen", 45, 0);
    ProvinceRecord q = blank_province();
    dialogs.answer('w');
    ctx.symbols.learn_terrain(words("Fen"), q, 0, 1, true);
    EXPECT_EQ(q.terrain, 6);  // the swamp's symbol
    EXPECT_TRUE(dialogs.boxes.back().has("What is your symbol for \"Fen\" ?"));
}

TEST_F(Symbols, ANewTerrainTakesAnEmptyEntryAndTheTableNeverGrows) {
    world.install_default_terrain();
    std::span<TerrainType> table = world.terrain();
    table[19].terrain_name[0] = '\0';
    ProvinceRecord p = blank_province();
    dialogs.answer('Q');
    ctx.symbols.learn_terrain(words("Salt Flats"), p, 0, 2, false);
    EXPECT_EQ(p.terrain, 19);
    EXPECT_STREQ(table[19].terrain_name, "Salt Flats");
    EXPECT_EQ(table[19].symbol, 'Q');

    // All 20 named, a symbol nobody has: nothing is stored.
    ProvinceRecord q = blank_province();
    dialogs.answer('Z');
    ctx.symbols.learn_terrain(words("Ash Plain"), q, 0, 2, false);
    EXPECT_EQ(q.terrain, -1);
    EXPECT_EQ(world.terrain().size(), 20u);
}

TEST_F(Symbols, GuildTypes) {
    std::int16_t religion = 0;
    EXPECT_EQ(ctx.symbols.guild_type_of(words("Mage College"), 0, religion), 0);
    EXPECT_EQ(ctx.symbols.guild_type_of(words("a Trade Hall"), 1, religion), 11);
    EXPECT_EQ(ctx.symbols.guild_type_of(words("Solanna"), 0, religion), 10);
    EXPECT_EQ(religion, 2003);
    EXPECT_EQ(ctx.symbols.guild_type_of(words("Xyzzy Qqq"), 0, religion), -1);
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], "Can't find guild type: \"Xyzzy Qqq\"");
}

}  // namespace
}  // namespace kv::test
