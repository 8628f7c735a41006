// Heraldry import: coats of arms matched to the heraldry table by their
// lines, added once, taken over by a position, the change question and a
// full table.

#include <gtest/gtest.h>

#include "importer/heraldry_import.h"
#include "update_support.h"

namespace kv::test {
namespace {

// Drives the heraldry importer with sample coats of arms and checks which entry of the world's
// table it answers with. A description made here goes to heraldry_for, which matches it against
// the stored lines, adds it, hands an entry to a position or asks about a change; the fixture's
// accessors then read the table back. A score of 0 is an exact match, while kNoColourMatch and the
// index -1 both stand for no match. A herald_position of -1 ends the used part of the table.
ArmsDescription arms(std::string a, std::string b = "") {
    ArmsDescription d;
    d.lines = {std::move(a), std::move(b)};
    return d;
}

class Heraldry : public UpdateFixture {
protected:
    HeraldryImport& h() { return ctx.heraldry; }
    HeraldryEntry entry(int i) { return world.heraldry()[static_cast<std::size_t>(i)]; }
    std::string line(int i, int k) { return text(entry(i).colours[k]); }
    int position(int i) { return entry(i).herald_position; }
};

const ArmsDescription kTower = arms("Azure, a silver tower between two stars", "Bordure gules");
const ArmsDescription kBoar = arms("Or, a black boar passant", "Chief vert");

TEST_F(Heraldry, TheSameCoatOfArmsIsAddedOnce) {
    EXPECT_EQ(h().heraldry_for(3, kTower), 0);
    EXPECT_EQ(h().heraldry_for(3, kTower), 0);
    EXPECT_EQ(heraldry_used(world.heraldry()), 1);
    EXPECT_EQ(position(0), 3);
    EXPECT_EQ(line(0, 0), "Azure, a silver tower between two stars");
    EXPECT_EQ(line(0, 1), "Bordure gules");
    EXPECT_EQ(position(1), -1);  // the new end marker
    EXPECT_TRUE(dialogs.boxes.empty());
}

// A position of 0 adds the arms without an owner. The second call finds the same lines in entry 0
// and writes 4 there instead of adding entry 1, so one entry stays in use.
TEST_F(Heraldry, AnUnownedForcesArmsAreTakenOverByAPosition) {
    EXPECT_EQ(h().heraldry_for(0, kBoar), 0);
    EXPECT_EQ(position(0), 0);
    EXPECT_EQ(h().heraldry_for(4, kBoar), 0);
    EXPECT_EQ(position(0), 4);
    EXPECT_EQ(heraldry_used(world.heraldry()), 1);
}

TEST_F(Heraldry, OneTransposedLetterIsTheSameColours) {
    EXPECT_EQ(h().heraldry_for(0, kTower), 0);
    EXPECT_EQ(h().heraldry_for(0, arms("Azure, a silver tower between two stras", "Bordure gules")), 0);
    EXPECT_EQ(h().colour_score(arms("", "Bordure gluse"), 0), 1);
    EXPECT_EQ(heraldry_used(world.heraldry()), 1);
}

TEST_F(Heraldry, ColourScore) {
    h().add_heraldry(1, arms("Sable, three golden keys"));
    // A line present on one side only is not compared.
    EXPECT_EQ(h().colour_score(arms("Sable, three golden keys", "Bordure or"), 0), 0);
    // Nothing to compare: no match (never a perfect one).
    EXPECT_EQ(h().colour_score(arms("", "Bordure or"), 0), kNoColourMatch);
    EXPECT_EQ(h().colour_score(arms(""), 0), kNoColourMatch);
    EXPECT_EQ(h().colour_score(arms("Vert, a white horse"), 0), kNoColourMatch);
    EXPECT_EQ(h().colour_score(kTower, 99), kNoColourMatch);  // outside the table
    EXPECT_EQ(h().find_heraldry_by_colours(arms("", "Bordure or")), -1);
}

// Position 5 already holds entry 0, so different arms raise a question rather than fill a new
// entry. N leaves both lines as they were and Y replaces them; the index is 0 either way.
TEST_F(Heraldry, AChangedCoatOfArmsAnsweredNoKeepsTheOldLines) {
    EXPECT_EQ(h().heraldry_for(5, kTower), 0);
    dialogs.answer('N');
    EXPECT_EQ(h().heraldry_for(5, kBoar), 0);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const std::vector<std::string> expected = {"Has position #5's heraldry changed from:",
                                               "Azure, a silver tower between two stars",
                                               "Bordure gules",
                                               "to:",
                                               "Or, a black boar passant",
                                               "Chief vert"};
    EXPECT_EQ(dialogs.boxes[0].lines, expected);
    EXPECT_EQ(line(0, 0), "Azure, a silver tower between two stars");

    dialogs.answer('Y');
    // The new arms come with a single line, so Y has to clear the second slot too, or the old
    // bordure would stay below the boar.
    EXPECT_EQ(h().heraldry_for(5, arms("Or, a black boar passant")), 0);
    EXPECT_EQ(line(0, 0), "Or, a black boar passant");
    const TextHandle second = entry(0).colours[1];
    EXPECT_EQ(second, kNoText);
    EXPECT_EQ(heraldry_used(world.heraldry()), 1);
}

TEST_F(Heraldry, AFullTableOfTen) {
    // The first words must differ clearly: a near match would answer with an earlier entry instead
    // of p - 1.
    const char* fields[kPositions] = {"Azure",  "Gules",  "Vert",   "Sable",  "Purpure",
                                      "Tenne", "Murrey", "Argent", "Orange", "Brunatre"};
    for (int p = 1; p <= kPositions; ++p)
        ASSERT_EQ(h().heraldry_for(p, arms(std::string(fields[p - 1]) + " plain")), p - 1);
    EXPECT_EQ(heraldry_used(world.heraldry()), kPositions);
    EXPECT_EQ(h().heraldry_for(0, kBoar), -1);
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], "Heraldry table is full!");
    // A position beyond the table counts as unowned.
    EXPECT_EQ(h().heraldry_for(kPositions + 5, arms("Gules plain")), 1);
    // Entry 1 was added for position 2. Position 15 finds it by its lines but does not take it
    // over.
    EXPECT_EQ(position(1), 2);
}

// A herald_position of -2 marks a hole, -1 the end. The hole at entry 0 is filled first, so the
// end marker stays at entry 2 and the table does not grow.
TEST_F(Heraldry, AFreedEntryIsReused) {
    h().add_heraldry(1, kTower);
    h().add_heraldry(2, kBoar);
    HeraldryEntry e = entry(0);
    e.herald_position = -2;  // free
    world.heraldry()[0] = e;
    EXPECT_EQ(h().add_heraldry(3, arms("Gules plain")), 0);
    EXPECT_EQ(position(2), -1);
}

TEST_F(Heraldry, IndexesAreChecked) {
    EXPECT_EQ(h().checked_index(-1), -1);
    EXPECT_EQ(h().checked_index(0), 0);
    EXPECT_EQ(h().checked_index(kPositions - 1), kPositions - 1);
    EXPECT_EQ(h().checked_index(kPositions), -1);
    EXPECT_EQ(h().checked_index(0x7FF), -1);
}

}  // namespace
}  // namespace kv::test
