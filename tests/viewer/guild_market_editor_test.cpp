// The guild and marketplace editors through the real viewer on the
// headless host: the demo world opened from the menu, guilds and
// marketplaces viewed, created and edited, then saved and read back by a
// new start of the program.

#include <cstring>
#include <functional>
#include <string>

#include "viewer/guild_editor.h"
#include "viewer/market_editor.h"
#include "tests/support/test_support.h"
#include "editor_fixture.h"
#include "world/teaching.h"

namespace kv::test {
namespace {

// Taken as seconds since 1970 this is 9 May 1995, 06:13:20 UTC. It lies well inside the month, so
// the check for "May" in the date panel holds in any time zone.
constexpr std::int32_t kEditDate = 800000000;  // May '95
// Typed as text into the troop editor and expected back as a number in unit_kind[0], so both ends
// of that test must use the same value.
constexpr int kElf = 202;

// The tests on this fixture first line up their whole script (keys, clicks, snaps and at()
// callbacks) and then call run(), which plays it through the viewer. Therefore screens_, pixels_
// and the two saved records mean something only after run() has returned, and expected records
// must be built after it. Keys are taken in script order, so one key too many or too few shifts
// everything behind it.
class GuildMarketEditorTest : public DemoViewerTest {
protected:
    // Past the about screen, Files, Open, "demo"; edits are stamped with
    // a fixed edit date.
    void open_demo() { DemoViewerTest::open_demo(kEditDate); }
    // The answer brings its own "\r" and may go on with replies to later questions: "78\rN" gives
    // the id and then declines to create the guild.
    void view_guild(const std::string& answer) { view(46, answer); }
    void view_market(const std::string& answer) { view(48, answer); }
    // Changes a guild or marketplace before it is viewed and keeps a copy
    // of it as it was then.
    void set_guild(std::int16_t id, const std::function<void(GuildRecord&)>& fn) {
        // The lambda copies id and fn because it runs when the script gets that far, after
        // set_guild() has returned. A captured reference to fn would by then point at a temporary
        // that is gone.
        at([this, id, fn](Karvel& k) {
            GuildRecord& g = guild(k, id);
            fn(g);
            // Copied after fn has run, so the prepared values are part of the copy and an expected
            // record only needs the changes the editor makes. There is one copy per kind of
            // record: a second set_guild() in the same test replaces the first.
            guild_before_ = g;
        });
    }
    void set_market(std::int16_t id, const std::function<void(MarketRecord&)>& fn) {
        at([this, id, fn](Karvel& k) {
            MarketRecord& m = market(k, id);
            fn(m);
            market_before_ = m;
        });
    }
    // Returns a reference, so a missing id needs something to refer to: the failure is recorded
    // and a static dummy is handed out instead of a null pointer being followed. ASSERT_NE cannot
    // be used here because it returns without a value. The dummy is shared by later misses and
    // keeps whatever was written to it.
    static GuildRecord& guild(Karvel& k, std::int16_t id) {
        GuildRecord* g = k.world.trees().find<GuildRecord>(id);
        EXPECT_NE(g, nullptr) << id;
        static GuildRecord none{};
        return g ? *g : none;
    }
    static MarketRecord& market(Karvel& k, std::int16_t id) {
        MarketRecord* m = k.world.trees().find<MarketRecord>(id);
        EXPECT_NE(m, nullptr) << id;
        static MarketRecord none{};
        return m ? *m : none;
    }
    // Compares the whole record, so a change to a field that no test names is caught too. Padding
    // bytes count as well, so build the expected value from a full copy of a record and don't fill
    // a fresh one field by field.
    template <class R>
    static void expect_bytes(const R& got, const R& want) {
        EXPECT_EQ(std::memcmp(&got, &want, sizeof(R)), 0) << "the record as stored differs";
    }
    // The text of a screen row from a column, without the blanks around it.
    static std::string cells_at(const std::string& screen, int row, int col, int width) {
        // The row must reach at least to col, or substr throws std::out_of_range. A width that
        // runs past the end of the row is simply cut.
        std::string s =
            trimmed(row_of(screen, row).substr(static_cast<std::size_t>(col), static_cast<std::size_t>(width)));
        // With no text left, find_first_not_of gives npos and the erase empties the string, so a
        // blank panel compares equal to "".
        s.erase(0, s.find_first_not_of(' '));
        return s;
    }

    GuildRecord guild_before_{};
    MarketRecord market_before_{};
};

// ---------------------------------------------------------------- guilds

TEST_F(GuildMarketEditorTest, GuildPanelsAndTypeFiveToOneResetsTheSkillsFromTheTable) {
    open_demo();
    set_guild(1, [](GuildRecord& g) {
        g.guild_type = 5;
        // Unused skill slots hold -1, because 0 would be a number like any other. The five skills
        // here have prices of their own, so the reset to type 1 has something visible to wipe.
        const std::int16_t teaches[6] = {18, 19, 20, 21, 22, -1};
        const std::int16_t prices[6] = {10, 20, 30, 40, 50, 0};
        std::memcpy(g.teaches, teaches, sizeof teaches);
        std::memcpy(g.prices, prices, sizeof prices);
        g.entry_fee = 25;
    });
    at([](Karvel& k) {
        // Character 60 inside the guild.
        CharacterRecord* c = k.world.trees().find<CharacterRecord>(60);
        ASSERT_NE(c, nullptr);
        // Clears the low three bits before setting 2, so their old value cannot mix with the new
        // one, and leaves the higher flags alone. For example 0x0D becomes 0x08 and then 0x0A.
        c->char_flags = static_cast<std::uint16_t>((c->char_flags & ~7u) | 2u);
        c->inside = 1;
    });
    view_guild("1\r");
    snap();
    // The letter in the type window counts from a = 0: b is type 1, h is type 7 and k is type 10.
    host_.push_text("T");
    host_.push_text("b");  // type 1
    snap();
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);

    const std::string& s = screens_[0];
    EXPECT_EQ(cells_at(s, 2, 3, 32), "The Lodge of the Silver Hand #1");
    EXPECT_TRUE(contains(row_of(s, 2), "View"));
    EXPECT_TRUE(contains(row_of(s, 2), "MoveTo"));
    EXPECT_EQ(cells_at(s, 4, 12, 31), "Type: Scholars Hall");
    EXPECT_EQ(cells_at(s, 3, 50, 26), "Location");
    EXPECT_EQ(cells_at(s, 4, 50, 26), "in Karth #100");
    EXPECT_EQ(cells_at(s, 5, 50, 26), "23 , 20");
    EXPECT_EQ(cells_at(s, 7, 3, 40), "Owned by Guildmaster Oren #7");
    EXPECT_EQ(cells_at(s, 11, 3, 30), "Strength: 300");
    EXPECT_EQ(cells_at(s, 13, 3, 28), "Entry Fee: 25 crowns");
    EXPECT_EQ(cells_at(s, 13, 40, 21), "Guards: 0");
    // Two columns of three, the second only once the first is full.
    EXPECT_EQ(cells_at(s, 15, 3, 34), "Learn Lore for 10 cr.");
    EXPECT_EQ(cells_at(s, 16, 3, 34), "Learn Languages for 20 cr.");
    EXPECT_EQ(cells_at(s, 17, 3, 34), "Learn Astrology for 30 cr.");
    EXPECT_EQ(cells_at(s, 15, 38, 38), "Learn Alchemy for 40 cr.");
    EXPECT_EQ(cells_at(s, 16, 38, 38), "Learn Herbalism for 50 cr.");
    EXPECT_TRUE(contains(row_of(s, 19), "no Comment"));
    EXPECT_EQ(cells_at(s, 22, 6, 2), "1") << "one character in the guild";
    EXPECT_TRUE(contains(row_of(s, 22), "Chars"));
    EXPECT_TRUE(contains(row_of(s, 22), "(no possessions)"));

    // Both types teach: the panels are drawn again, the layout stays.
    const std::string& t = screens_[1];
    EXPECT_EQ(cells_at(t, 4, 12, 31), "Type: Iron Guild");
    EXPECT_EQ(cells_at(t, 15, 3, 34), "Learn Smithing for 0 cr.");
    EXPECT_EQ(cells_at(t, 16, 3, 34), "Learn Engineering for 0 cr.");
    // Type 1 teaches two skills where type 5 taught five, so the places of the other three must be
    // blanked when the panels are drawn again.
    EXPECT_EQ(cells_at(t, 17, 3, 34), "");
    EXPECT_EQ(cells_at(t, 15, 38, 38), "");
    EXPECT_TRUE(contains(row_of(t, 19), "no Comment"));
    EXPECT_TRUE(contains(row_of(t, 2), "May"));

    // Only the type, the six skills, the six prices and the date may differ. The byte comparison
    // therefore also shows that the entry fee of 25 and the rest of the record outlived the change
    // of type.
    GuildRecord want = guild_before_;
    want.guild_type = 1;
    const std::int16_t teaches[6] = {11, 13, -1, -1, -1, -1};
    const std::int16_t prices[6] = {0, 0, 0, 0, 0, 0};
    std::memcpy(want.teaches, teaches, sizeof teaches);
    std::memcpy(want.prices, prices, sizeof prices);
    want.datestamp = kEditDate;
    reopen_demo([&](Karvel& k) { expect_bytes(guild(k, 1), want); });
}

TEST_F(GuildMarketEditorTest, LeavingTeachingReopensWithoutThePanelAndKIsNoLongerTaken) {
    open_demo();
    set_guild(1, [](GuildRecord& g) {
        g.guild_type = 5;
        // Fills the slots from the table for type 5, so the guild opens with a teaching panel that
        // the change to type 7 then has to remove.
        reset_teaching(g, 5);
    });
    view_guild("1\r");
    host_.push_text("Th");  // type 7, the inn: teaches nothing
    snap();
    // If K still opened a price prompt, the "E30" behind it would land in that prompt and the
    // entry fee would not become 30. The fee check below thus covers this key as well.
    host_.push_text("K");   // not accepted without the panel
    host_.push_text("E30\r");
    snap();
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    for (const std::string& s : screens_) {
        EXPECT_EQ(cells_at(s, 4, 12, 31), "Type: Inn");
        EXPECT_TRUE(contains(row_of(s, 15), "no Comment")) << "comments move up to row 15";
        EXPECT_FALSE(contains(s, "Learn"));
    }
    EXPECT_EQ(cells_at(screens_[1], 13, 3, 28), "Entry Fee: 30 crowns");
    reopen_demo([](Karvel& k) {
        const GuildRecord& g = guild(k, 1);
        // The unary plus turns a narrow field into an int, so a failure prints a number even if
        // the field is a character type, and the macro binds to a temporary instead of to the
        // field.
        EXPECT_EQ(+g.guild_type, 7);
        EXPECT_EQ(+g.entry_fee, 30);
        for (int s = 0; s < 6; ++s) EXPECT_EQ(+g.teaches[s], -1) << s;
    });
}

TEST_F(GuildMarketEditorTest, ChoosingTheTempleAgainAsksOnlyForTheReligion) {
    open_demo();
    set_guild(2, [](GuildRecord& g) {
        // The second skill and the price of 5 are there to be lost if choosing the same type again
        // ran the reset. The comparison at the end expects both to be still in place.
        const std::int16_t teaches[6] = {9, 3, -1, -1, -1, -1};
        const std::int16_t prices[6] = {5, 0, 0, 0, 0, 0};
        std::memcpy(g.teaches, teaches, sizeof teaches);
        std::memcpy(g.prices, prices, sizeof prices);
    });
    view_guild("2\r");
    host_.push_text("Tk");      // type 10 again
    host_.push_text("418\r");   // the religion, an item number
    snap();
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(cells_at(screens_[0], 4, 12, 31), "Type: Temple of Salt");
    GuildRecord want = guild_before_;
    // The religion has no field of its own: the item number 418 is kept in the kReligionSlot entry
    // of prices, and teaches stays as it was.
    want.prices[kReligionSlot] = 418;
    want.datestamp = kEditDate;
    reopen_demo([&](Karvel& k) { expect_bytes(guild(k, 2), want); });
}

// A damaged type teaches nothing and names nothing, and the stored values
// stay; a spell guild's slots 0-2 are skills and 3-5 its spells.
TEST_F(GuildMarketEditorTest, TypeOutsideTheTableTeachesNothingAndSpellGuildSlots) {
    open_demo();
    set_guild(1, [](GuildRecord& g) {
        g.guild_type = 50;
        // The list mixes impossible numbers with ordinary ones such as 5 and 1. None of them may
        // be shown, because the type decides whether there is a panel, not the slots.
        const std::int16_t teaches[6] = {300, -7, 5, 1, 2, 3};
        std::memcpy(g.teaches, teaches, sizeof teaches);
    });
    at([](Karvel& k) {
        GuildRecord& g = guild(k, 3);
        g.guild_type = 0;
        g.aa_level = 40;
        // An empty skill slot holds -1 but an empty spell slot holds 0. Slot 4 is left empty
        // between two spells to show that its row stays blank and slot 5 does not move up.
        const std::int16_t teaches[6] = {24, -1, -1, 7, 0, 9};
        const std::int16_t prices[6] = {15, 0, 0, 100, 0, 200};
        std::memcpy(g.teaches, teaches, sizeof teaches);
        std::memcpy(g.prices, prices, sizeof prices);
    });
    view_guild("1\r");
    snap();
    host_.push_text("K");  // taught by nothing
    host_.push_key_name("Esc");
    view_guild("3\r");
    snap();
    host_.push_text("K");
    // One price is asked for in the skill half, since slots 1 and 2 are empty. The input after it
    // already belongs to the spell slots.
    host_.push_text("50\r");  // the price of Sorcery
    // Spell 12 at 30 goes into slot 3, and the 0 given for slot 4 ends the entry. The slots after
    // it are cleared too: spell 9 and its price of 200 are gone from slot 5 in the saved guild.
    host_.push_text("12\r30\r0\r");  // one spell, then none
    snap();
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_EQ(cells_at(screens_[0], 4, 12, 31), "Type:");
    EXPECT_FALSE(contains(screens_[0], "Learn"));
    EXPECT_TRUE(contains(row_of(screens_[0], 15), "no Comment"));

    const std::string& s = screens_[1];
    EXPECT_EQ(cells_at(s, 4, 12, 31), "Type: Mage College");
    EXPECT_EQ(cells_at(s, 11, 38, 28), "AA level: 40");
    EXPECT_EQ(cells_at(s, 15, 3, 34), "Learn Sorcery for 15 cr.");
    EXPECT_EQ(cells_at(s, 16, 3, 34), "");
    EXPECT_EQ(cells_at(s, 15, 38, 38), "Learn spell 7 for 100 cr.");
    EXPECT_EQ(cells_at(s, 16, 38, 38), "");
    EXPECT_EQ(cells_at(s, 17, 38, 38), "Learn spell 9 for 200 cr.");
    EXPECT_EQ(cells_at(screens_[2], 15, 3, 34), "Learn Sorcery for 50 cr.");
    EXPECT_EQ(cells_at(screens_[2], 15, 38, 38), "Learn spell 12 for 30 cr.");
    EXPECT_EQ(cells_at(screens_[2], 17, 38, 38), "");

    reopen_demo([&](Karvel& k) {
        // The damaged guild was viewed and K was pressed in it, yet its bytes must be unchanged,
        // the date stamp included.
        expect_bytes(guild(k, 1), guild_before_);
        const GuildRecord& g = guild(k, 3);
        const std::int16_t teaches[6] = {24, -1, -1, 12, 0, 0};
        const std::int16_t prices[6] = {50, 0, 0, 30, 0, 0};
        EXPECT_EQ(std::memcmp(g.teaches, teaches, sizeof teaches), 0);
        EXPECT_EQ(std::memcmp(g.prices, prices, sizeof prices), 0);
        EXPECT_EQ(+g.datestamp, kEditDate);
    });
}

// "Chars" lists the characters inside the guild; Esc in the list returns
// to the editor.
TEST_F(GuildMarketEditorTest, CharsListsTheCharactersInsideTheGuild) {
    open_demo();
    at([](Karvel& k) {
        for (int id : {60, 61}) {
            CharacterRecord* c = k.world.trees().find<CharacterRecord>(static_cast<std::int16_t>(id));
            ASSERT_NE(c, nullptr);
            c->char_flags = static_cast<std::uint16_t>((c->char_flags & ~7u) | 2u);
            c->inside = 3;
        }
    });
    view_guild("3\r");
    snap();
    // The text rows can agree while drawn lines are left behind, so the pixels are compared as
    // well, before the list opens and after it closes.
    snap_pixels(0, 24);
    host_.push_text("H");
    snap();
    host_.push_key_name("Esc");
    snap();
    snap_pixels(0, 24);
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    ASSERT_EQ(pixels_.size(), 2u);
    EXPECT_TRUE(pixels_[1] == pixels_[0]) << "the list left its frame on the form";
    EXPECT_EQ(cells_at(screens_[0], GuildEditor::kButtonRow, 6, 2), "2");
    EXPECT_TRUE(contains(screens_[1], "Sir Aldous #60"));
    EXPECT_TRUE(contains(screens_[1], "Brother Cade #61"));
    EXPECT_EQ(screens_[2], screens_[0]) << "back in the editor";
}

// The form's click regions come back with it after every dialog.
TEST_F(GuildMarketEditorTest, PanelsTakeClicksAfterDialogs) {
    open_demo();
    // Changes nothing; the call is made for the copy it leaves in guild_before_.
    set_guild(1, [](GuildRecord&) {});
    view_guild("1\r");
    host_.push_text("P");
    host_.push_key_name("Esc");  // the possession editor
    // The entries end at L, so x picks none of them: the window closes and the type stays, which
    // the final byte comparison confirms.
    host_.push_text("Tx");       // the type window, left with another key
    host_.push_text("G");
    host_.push_key_name("Esc");  // the troop editor
    // Two cells in from the corner, so the click falls inside the box and not on its edge. It
    // comes after three dialogs have opened and closed over the form, when the form's regions must
    // be active again.
    click_cell(host_, GuildEditor::kFeeBox.x0 + 2, GuildEditor::kFeeBox.y0);
    host_.push_text("40\r");
    click_cell(host_, GuildEditor::kStrengthBox.x0 + 2, GuildEditor::kStrengthBox.y0);
    host_.push_text("90\r");
    snap();
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(cells_at(screens_[0], 13, 3, 28), "Entry Fee: 40 crowns");
    EXPECT_EQ(cells_at(screens_[0], 11, 3, 30), "Strength: 90");
    GuildRecord want = guild_before_;
    want.entry_fee = 40;
    want.strength = 90;
    want.datestamp = kEditDate;
    reopen_demo([&](Karvel& k) { expect_bytes(guild(k, 1), want); });
}

// A skill number outside the skill texts names nothing and is kept; its
// price can still be set.
TEST_F(GuildMarketEditorTest, SkillOutsideTheTextsShowsNoNameAndIsKept) {
    open_demo();
    set_guild(2, [](GuildRecord& g) {
        const std::int16_t teaches[6] = {300, -1, -1, -1, -1, -1};
        std::memcpy(g.teaches, teaches, sizeof teaches);
        g.prices[0] = 4;
    });
    view_guild("2\r");
    snap();
    host_.push_text("K");
    snap();
    host_.push_text("7\r");  // the temple's table teaches slot 0 only
    snap();
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    // The two blanks in a row are where the missing skill name would stand.
    EXPECT_EQ(cells_at(screens_[0], 15, 3, 34), "Learn  for 4 cr.");
    EXPECT_TRUE(contains(screens_[1], "Price to learn : "));
    EXPECT_EQ(cells_at(screens_[2], 15, 3, 34), "Learn  for 7 cr.");
    GuildRecord want = guild_before_;
    want.prices[0] = 7;
    want.datestamp = kEditDate;
    reopen_demo([&](Karvel& k) { expect_bytes(guild(k, 2), want); });
}

TEST_F(GuildMarketEditorTest, TypeWindowTakesClicksOnItsEntriesOnly) {
    open_demo();
    // Type 4 is neither the entry clicked later nor the first one, so a wrong pick shows in the
    // saved type.
    set_guild(3, [](GuildRecord& g) { g.guild_type = 4; });
    view_guild("3\r");
    host_.push_text("T");
    snap();
    // A click outside also closes the window, which is why T is pressed again before the next one.
    click_cell(host_, 60, 20);  // outside the entries: the type stays
    host_.push_text("T");
    const ScreenRect& w = GuildEditor::kTypeWindow;
    // Entries stand one to a row from the top of the window, so the row offset is the type: y0 + 2
    // is type 2, and y0 + 11 is the last entry, L.
    click_cell(host_, w.x0 + 3, w.y0 + 2);  // C - Builders Guild
    snap();
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_at(screens_[0], w.y0, w.x0 + 1, 30), "A - Mage College");
    EXPECT_EQ(cells_at(screens_[0], w.y0 + 11, w.x0 + 1, 30), "L - Trade Hall");
    EXPECT_EQ(cells_at(screens_[1], 4, 12, 31), "Type: Builders Guild");
    reopen_demo([](Karvel& k) {
        const GuildRecord& g = guild(k, 3);
        EXPECT_EQ(+g.guild_type, 2);
        EXPECT_EQ(+g.teaches[0], 14);
        EXPECT_EQ(+g.teaches[2], 13);
    });
}

// The guards through the troop unit editor; the guild itself is not
// stamped for that.
TEST_F(GuildMarketEditorTest, GuardsEditedThroughTheTroopEditorSurviveSaveAndReopen) {
    open_demo();
    set_guild(3, [](GuildRecord&) {});
    set_market(2, [](MarketRecord&) {});
    // Used from both forms, since the same keys lead to the guards in each. The first Esc leaves
    // the troop editor, so the snap shows the form with the new count, and the second leaves the
    // form.
    auto edit_guards = [this](const std::string& count) {
        host_.push_text("GE");
        host_.push_text(count + "\r");
        host_.push_text(std::to_string(kElf) + "\r\r\r");  // kinds
        host_.push_text("5\r\r\r");                        // ratings
        host_.push_text("\r");                             // no leader
        // The number of returns has to match the prompts that are left. The Esc that follows is
        // meant for the troop editor and not for one of its fields.
        for (int i = 0; i < 15; ++i) host_.push_text("\r"); // gear, values, levels
        host_.push_key_name("Esc");
        snap();
        host_.push_key_name("Esc");
    };
    view_guild("3\r");
    edit_guards("100");
    view_market("2\r");
    edit_guards("40");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_at(screens_[0], 13, 40, 21), "Guards: 100");
    EXPECT_EQ(cells_at(screens_[1], 6, 3, 20), "Guards: 40");

    // Starts zeroed because the prompts answered with a bare return must leave their fields at
    // zero. The same unit serves both records and only its count is changed in between.
    TroopUnit u{};
    u.unit_kind[0] = kElf;
    u.unit_rating[0] = 5;
    GuildRecord g = guild_before_;
    u.unit_count = 100;
    g.guards = u;
    // Copied with its old date stamp, so the comparison also fails if editing the guards stamps
    // the marketplace.
    MarketRecord m = market_before_;
    u.unit_count = 40;
    m.guards = u;
    reopen_demo([&](Karvel& k) {
        expect_bytes(guild(k, 3), g);
        expect_bytes(market(k, 2), m);
    });
}

TEST_F(GuildMarketEditorTest, MissingIdsAreOfferedAsNewObjects) {
    open_demo();
    view_guild("77\r");
    snap();
    host_.push_text("Y");
    snap();
    host_.push_key_name("Esc");
    view_guild("78\rN");
    view_market("79\r");
    snap();
    // The small letter here and the capital one for the guild show that the question takes either.
    host_.push_text("y");
    snap();
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 4u);
    EXPECT_TRUE(contains(screens_[0], "New guild (y/N)?"));
    EXPECT_EQ(cells_at(screens_[1], 2, 3, 32), "Guild #77");
    EXPECT_EQ(cells_at(screens_[1], 4, 50, 26), "unknown");
    EXPECT_TRUE(contains(screens_[2], "New market (y/N)?"));
    EXPECT_EQ(cells_at(screens_[3], 2, 3, 32), "Market #79");
    EXPECT_EQ(cells_at(screens_[3], 4, 3, 40), "Location: unknown");
    reopen_demo([&](Karvel& k) {
        // Nothing was edited after the guild was created, so the saved record must equal a fresh
        // one byte for byte. Anything the editor added on opening or leaving would show here.
        expect_bytes(guild(k, 77), new_guild());
        EXPECT_EQ(k.world.trees().find<GuildRecord>(78), nullptr);
        expect_bytes(market(k, 79), new_marketplace());
    });
}

// MoveTo centres the map on the guild's force and leaves; without a
// location it does nothing.
TEST_F(GuildMarketEditorTest, MoveToSetsTheMapCursorOnlyForAPlace) {
    open_demo();
    // A force number that finds no record leaves the marketplace without a location. M then has to
    // keep the editor open, so an Esc is still needed below, while the guild's M closes its editor
    // by itself.
    set_market(3, [](MarketRecord& m) { m.in_force = 4999; });  // no such force
    view_market("3\r");
    host_.push_text("M");
    snap();
    host_.push_key_name("Esc");
    view_guild("3\r");  // in force 108
    host_.push_text("M");
    // Runs inside the script straight after M, so the cursor is checked before any later key can
    // move it.
    at([](Karvel& k) {
        const ForceRecord* f = k.world.trees().find<ForceRecord>(108);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(+k.world.header().cursor_x, +f->x);
        EXPECT_EQ(+k.world.header().cursor_y, +f->y);
    });
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_at(screens_[0], 4, 3, 40), "Location: unknown") << "the editor is still open";
    EXPECT_FALSE(contains(screens_[1], "Location")) << "the map is back";
}

// Names are user text: never formats, and cut at their panel's edge.
TEST_F(GuildMarketEditorTest, NamesAreShownAsTheyAreAndCutAtThePanelEdge) {
    open_demo();
    at([](Karvel& k) {
        GuildRecord& g = guild(k, 1);
        // Printed through printf as a format, this name would read arguments that were not passed,
        // and %n would even write through one. It must come out character for character.
        g.name = k.world.text().store_text("%s%n%x%d");
        ForceRecord* f = k.world.trees().find<ForceRecord>(100);
        ASSERT_NE(f, nullptr);
        f->name = k.world.text().store_text("Abcdefghijklmnopqrst");
    });
    view_guild("1\r");
    snap();
    host_.push_key_name("Esc");
    view_market("1\r");
    snap();
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_at(screens_[0], 2, 3, 32), "The %s%n%x%d #1");
    // "in Abcdefghijklmnopqrst #100" is 28 characters in a 26-column panel.
    EXPECT_EQ(row_of(screens_[0], 4).substr(50, 26), "in Abcdefghijklmnopqrst #1");
    // The panel covers columns 50 to 75, so a name that is not cut would spill into column 76 and
    // beyond.
    EXPECT_EQ(trimmed(row_of(screens_[0], 4).substr(76)), "");
    EXPECT_EQ(cells_at(screens_[1], 4, 3, 60), "Location: in Abcdefghijklmnopqrst #100 at 23 , 20");
}

// A coat-of-arms index outside the table is never read; an open report
// gets the description of every guild and marketplace shown.
TEST_F(GuildMarketEditorTest, BadHeraldryOpensWithoutHarmAndTheReportGetsTheDescriptions) {
    open_demo();
    at([](Karvel& k) {
        guild(k, 1).heraldry = 500;  // in a table of 50
        // Without an owner the line must read "Owner unknown", whatever the heraldry index says.
        // The marketplace keeps its owner, so its bad index of -7 is met with a name to draw.
        guild(k, 1).owner = 0;
        market(k, 1).heraldry = -7;
    });
    // The same two keys open the report and close it again further down. The closing pair must
    // come before the program ends its script, as the file is read back after run().
    host_.push_text(hot(1));
    host_.push_text(hot(9));
    host_.push_text("seen.txt\r");
    host_.push_text("N");  // plain, not tagged
    view_guild("1\r");
    snap();
    host_.push_key_name("Esc");
    view_market("1\r");
    snap();
    host_.push_key_name("Esc");
    host_.push_text(hot(1));
    host_.push_text(hot(9));  // closes the report file
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_at(screens_[0], 7, 3, 60), "Owner unknown") << "no colours from outside the table";
    EXPECT_EQ(cells_at(screens_[1], 8, 3, 60), "Owned by Guildmaster Oren #7");
    const std::string report = read_file("seen.txt");
    EXPECT_TRUE(contains(report, "The Lodge of the Silver Hand #1 - an Iron Guild")) << report;
    EXPECT_TRUE(contains(report, "The Karth Great Market #1 - a marketplace")) << report;
}

// ---------------------------------------------------------------- marketplaces

TEST_F(GuildMarketEditorTest, OffersShowTradeGoodsPurchasesAndASeventhOfferOnTheRight) {
    open_demo();
    set_market(1, [](MarketRecord& m) {
        // Clears all three arrays over all twelve slots, so the offers of the demo world cannot
        // add rows to the table.
        for (int s = 0; s < 12; ++s) m.item[s] = m.price[s] = m.quantity[s] = 0;
        const std::int16_t items[8] = {70, 79, 0, 3005, 4, 1, 2, 418};
        // Prices are in tenths of a crown, and a negative one means the marketplace buys: -25 is
        // shown as "Buy" and 2.5, with the quantity of 80 hidden. -32768 is the hard case, because
        // its positive value 32768 does not fit 16 bits, and it must still print as 3276.8.
        const std::int16_t prices[8] = {15, -25, 0, 120, 10, 5, 7, -32768};
        const std::int16_t qty[8] = {40, 80, 0, 7, 3, 12, 9, 1};
        for (int s = 0; s < 8; ++s) {
            m.item[s] = items[s];
            m.price[s] = prices[s];
            m.quantity[s] = qty[s];
        }
    });
    view_market("1\r");
    snap();
    host_.push_key_name("Esc");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    const std::string& s = screens_[0];
    EXPECT_TRUE(contains(row_of(s, 11), "Marketplace Items"));
    // Eight slots with slot 2 empty make seven offers. Six fill rows 13 to 18 on the left, and the
    // seventh starts the right half at row 13 under a heading of its own.
    const int left = MarketEditor::kItemsBox.x0 + 1, right = left + MarketEditor::kRightColumn;
    EXPECT_EQ(row_of(s, 12).substr(left, 34), "Item                    Qty  Price");
    EXPECT_EQ(row_of(s, 13).substr(left, 34), "Grain                    40    1.5");
    EXPECT_EQ(row_of(s, 14).substr(left, 34), "Salt                    Buy    2.5");
    EXPECT_EQ(row_of(s, 15).substr(left, 34), "TG #3005                  7   12.0") << "slot 2 is empty";
    EXPECT_EQ(row_of(s, 18).substr(left, 34), "Knife                     9    0.7");
    EXPECT_EQ(row_of(s, 12).substr(right, 34), "Item                    Qty  Price");
    EXPECT_EQ(row_of(s, 13).substr(right, 34), "Salt                    Buy 3276.8") << "the seventh offer";
    EXPECT_EQ(cells_at(s, 14, right, 36), "");
}

TEST_F(GuildMarketEditorTest, OfferEditorStoresTenthsAndRefusesPricesThatDoNotFit) {
    open_demo();
    set_market(2, [](MarketRecord& m) {
        for (int s = 0; s < 12; ++s) m.item[s] = m.price[s] = m.quantity[s] = 0;
        m.item[0] = 70;
        m.quantity[0] = 5;
        m.price[0] = 10;
        m.item[1] = 79;
        m.quantity[1] = 6;
        m.price[1] = 11;
    });
    view_market("2\r");
    host_.push_text("I");
    host_.push_text("\r\r");       // slot 0: item and quantity kept
    host_.push_text("4000\r");     // 40000 tenths do not fit
    // Taken while the refused price is on screen. The same field asks again, so the 2.449 that
    // follows still belongs to slot 0.
    snap();
    host_.push_text("2.449\r");    // stored as 24
    host_.push_text("\r8\r");      // slot 1: quantity 8
    host_.push_text("-2.5\r");     // the marketplace buys
    // -3276.8 is the lowest price that can be stored: it becomes -32768 tenths, exactly the bottom
    // of the 16-bit range.
    host_.push_text("3005\r2\r-3276.8\r");  // slot 2: a trade good
    host_.push_text("\r");         // slot 3 left 0: the end
    snap();
    host_.push_key_name("Esc");
    save();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    const ScreenRect& w = MarketEditor::kOfferWindow;
    EXPECT_TRUE(contains(row_of(screens_[0], w.y0 + 1), "Grain")) << "the price field is still open";
    const int left = MarketEditor::kItemsBox.x0 + 1;
    EXPECT_EQ(row_of(screens_[1], 13).substr(left, 34), "Grain                     5    2.4");
    EXPECT_EQ(row_of(screens_[1], 14).substr(left, 34), "Salt                    Buy    2.5");
    EXPECT_EQ(row_of(screens_[1], 15).substr(left, 34), "TG #3005                Buy 3276.8");

    // Item and quantity of slot 0 and the item of slot 1 are not set here, because a bare return
    // at their prompts has to keep the old value.
    MarketRecord want = market_before_;
    want.price[0] = 24;
    want.quantity[1] = 8;
    want.price[1] = -25;
    want.item[2] = 3005;
    want.quantity[2] = 2;
    want.price[2] = -32768;
    want.datestamp = kEditDate;
    reopen_demo([&](Karvel& k) { expect_bytes(market(k, 2), want); });
}

TEST(MarketPrices, TypedCrownsBecomeTenthsOrAreRefused) {
    struct Case {
        double crowns;
        std::optional<std::int16_t> tenths;
    };
    // The values sit on the edges of rounding and range. 0.7f times ten is a little under 7, so
    // cutting off the fraction would give 6, while 2.449 makes 24.49 and must not go up. The
    // 16-bit range is lopsided: 32768 tenths are refused but -32768 are taken. 1e30 has to be
    // refused before any conversion to an integer, which would be undefined for it.
    const Case cases[] = {
        {2.449, 24},     {2.5, 25},       {-2.5, -25},      {0.7f, 7},         {0, 0},
        {3276.7, 32767}, {3276.8, std::nullopt}, {-3276.8, -32768}, {-3276.9, std::nullopt},
        {1e30, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(MarketEditor::price_tenths(c.crowns), c.tenths) << c.crowns;
}

TEST(GuildTeaching, TypesOutsideTheTableTeachNothing) {
    // Type 11 can be chosen in the type window, as Trade Hall, but lies past the end of the
    // teaching table. 127 and -128 are the ends of a signed byte, and the negative types must not
    // be used as an index.
    for (int type : {-1, 11, 12, 127, -128}) {
        EXPECT_FALSE(guild_teaches(type)) << type;
        GuildRecord g = new_guild();
        reset_teaching(g, type);
        for (int s = 0; s < 6; ++s) EXPECT_EQ(+g.teaches[s], -1) << type;
    }
    EXPECT_TRUE(guild_teaches(0));
    // Type 7, the inn, lies inside the table and still teaches nothing, so being in range is not
    // enough for a yes. Types 0 and 10 are the two ends of the table.
    EXPECT_FALSE(guild_teaches(7));
    EXPECT_TRUE(guild_teaches(10));
}

}  // namespace
}  // namespace kv::test
