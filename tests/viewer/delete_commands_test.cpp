// The delete commands and the item number change through the real viewer
// on the headless host: the demo world opened from the menu, objects set
// up, deleted or renumbered from the menu, then saved and read back by a
// new start of the program.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "editor_fixture.h"
#include "world/possessions.h"
#include "world/rules.h"

namespace kv::test {
namespace {

// Where the test's own forces stand (0-based): open sea that the demo
// leaves empty.
constexpr int kX = 2, kY = 2;

// The helpers work at different times. Those that type commands only queue keys. Those that take a
// Karvel change or read the live world at once and belong inside the callbacks given to at() or
// save_and_reopen(). The screen readers look at recorded screens and are for use after the run.
class DeleteCommandsTest : public DemoViewerTest {
protected:
    // The delete submenu's command of menu record `record` (31 force, 32
    // character, 33 marketplace, 34 guild, 35 faction) and the ID typed.
    void delete_cmd(int record, const std::string& id) {
        // The first key opens the submenu and the second picks the kind of object. The ID must
        // bring its own Enter, as in "40\r".
        host_.push_text(hot(30));
        host_.push_text(hot(record));
        host_.push_text(id);
    }
    void change_item(const std::string& from, const std::string& to) {
        host_.push_text(hot(1));
        host_.push_text(hot(7));
        // Both numbers carry their own Enter; `to` may be empty when the first answer already ends
        // the command.
        host_.push_text(from);
        host_.push_text(to);
    }
    template <class R>
    static R& rec(Karvel& k, std::int16_t id) {
        R* r = k.world.trees().find<R>(id);
        // A missing object is reported with its ID instead of being used through a null pointer.
        if (!r) throw std::runtime_error("no object " + std::to_string(id));
        return *r;
    }
    static ForceRecord& add_force(Karvel& k, std::int16_t id, std::uint8_t type) {
        ForceRecord f = new_force();
        f.force_type = type;
        k.world.trees().insert(id, f);
        // Returns the record stored in the tree, not the local copy, so callers can go on setting
        // fields through the result.
        return found<ForceRecord>(k.world.trees(), id);
    }
    // Everything of `from` but the character itself goes to position 1.
    static void give_away(Karvel& k, std::int16_t from) {
        ObjectTrees& t = k.world.trees();
        t.walk<ForceRecord>([&](std::int16_t, ForceRecord& r) {
            if (r.owner == from) r.owner = 1;
            // Returning false keeps the walk going, so every record is visited.
            return false;
        });
        t.walk<CharacterRecord>([&](std::int16_t id, CharacterRecord& r) {
            // The character's own record is left out, so its owner field stays as it was.
            if (r.owner == from && id != from) r.owner = 1;
            return false;
        });
        t.walk<GuildRecord>([&](std::int16_t, GuildRecord& r) {
            if (r.owner == from) r.owner = 1;
            return false;
        });
        t.walk<MarketRecord>([&](std::int16_t, MarketRecord& r) {
            if (r.owner == from) r.owner = 1;
            return false;
        });
    }
    static std::vector<std::int16_t> province_list(Karvel& k, int x, int y) {
        std::vector<std::int16_t> ids;
        // Follows the chain from the province's first force, so the IDs come head first and the
        // order can be checked as well as the members.
        walk_force_chain(k.world.trees(), k.world.province_at(x, y).first_force, [&](std::int16_t id, ForceRecord&) {
            ids.push_back(id);
            return false;
        });
        return ids;
    }
    // The rows of a recorded screen that hold the text.
    std::vector<int> rows_with(std::size_t screen, std::string_view text) const {
        std::vector<int> rows;
        for (int r = 0; r < 25; ++r)
            if (contains(row_of(screens_.at(screen), r), text)) rows.push_back(r);
        return rows;
    }
    std::string cells_of(std::size_t screen, int row, int col, int width) const {
        // Columns count from 0, and trimming drops the padding of the window. A screen that was
        // never recorded throws through at().
        return trimmed(row_of(screens_.at(screen), row).substr(static_cast<std::size_t>(col),
                                                               static_cast<std::size_t>(width)));
    }
};

TEST_F(DeleteCommandsTest, DeletingATownPutsItsPartiesAtTheHeadOfItsProvinceAndClosesItsMarket) {
    open_demo();
    at([](Karvel& k) {
        add_force(k, 30, 6);
        add_force(k, 40, 1);
        add_force(k, 20, kPartyType);
        add_force(k, 21, kPartyType);
        // place_force puts a force at the head of its list, so the one placed last comes first.
        // The final argument is the containing force, 0 for the province itself.
        k.world.place_force(30, kX, kY, 0);
        k.world.place_force(40, kX, kY, 0);  // the list: 40, 30
        k.world.place_force(21, kX, kY, 40);
        k.world.place_force(20, kX, kY, 40);  // inside 40: 20, 21
        rec<ForceRecord>(k, 40).name = k.texts.store_text("Tarn");
        MarketRecord m = new_marketplace();
        m.in_force = 40;
        m.name = k.texts.store_text("Tarn Fair");
        // Forces, marketplaces and guilds are numbered separately, so all three can be 40 and only
        // the links in their fields tie them together.
        k.world.trees().insert(std::int16_t{40}, m);
        GuildRecord g = new_guild();
        g.in_force = 40;
        g.name = k.texts.store_text("Tarn Lodge");
        k.world.trees().insert(std::int16_t{40}, g);
        CharacterRecord& c = rec<CharacterRecord>(k, 60);  // Sir Aldous
        // Only the low three bits, which tell what the character is inside of, are replaced: 4
        // stands for a force. Flags of 0x0B would become 0x0C, the higher bits untouched.
        c.char_flags = static_cast<std::uint16_t>((c.char_flags & ~0x7) | 0x4);
        c.inside = 40;
    });
    delete_cmd(31, "40\r");
    snap();  // the town and the question
    host_.push_text("Y");
    snap();  // the result window
    host_.push_key_name("space");
    save_and_reopen([](Karvel& k) {
        EXPECT_EQ(k.world.trees().find<ForceRecord>(40), nullptr);
        // The two parties move out in their old order and take the town's place before 30.
        EXPECT_EQ(province_list(k, kX, kY), (std::vector<std::int16_t>{20, 21, 30}));
        for (const std::int16_t id : std::vector<std::int16_t>{20, 21}) {
            // The plus passes a plain value, as EXPECT_EQ takes its arguments by reference and
            // would otherwise bind to the field itself.
            EXPECT_EQ(+rec<ForceRecord>(k, id).x, kX);
            EXPECT_EQ(+rec<ForceRecord>(k, id).y, kY);
        }
        EXPECT_EQ(k.world.trees().find<MarketRecord>(40), nullptr);
        // Unlike the market, the guild survives the loss of its town: it only loses the link, and
        // the window tells the user to delete it.
        EXPECT_EQ(+rec<GuildRecord>(k, 40).in_force, 0);
        const CharacterRecord& c = rec<CharacterRecord>(k, 60);
        EXPECT_EQ(c.char_flags & 0x7, 0);
        EXPECT_EQ(+c.inside, 0);
    });
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_of(0, 2, 3, 33), "Tarn #40");
    EXPECT_EQ(rows_with(0, "Really delete (y/N)?"), std::vector<int>{11});
    // The heading is on row 3, the messages start on row 5, and "Done!" follows the last one after
    // a blank row: three messages on 5 to 7 put it on 9.
    EXPECT_EQ(cells_of(1, 3, 4, 71), "Deleting Tarn #40...");
    EXPECT_EQ(cells_of(1, 5, 4, 71), "Sir Aldous #60 is now in limbo.");
    EXPECT_EQ(cells_of(1, 6, 4, 71), "NOTICE: the Tarn Lodge #40 should be deleted!");
    EXPECT_EQ(cells_of(1, 7, 4, 71), "The Tarn Fair #40 has been closed down.");
    EXPECT_EQ(cells_of(1, 9, 4, 71), "Done!" + std::string(46, ' ') + "... press a key");
}

TEST_F(DeleteCommandsTest, DeletingAForceInsideAnotherRelinksItsContainerAndADamagedLoopEnds) {
    open_demo();
    at([](Karvel& k) {
        add_force(k, 40, 1);
        add_force(k, 20, kPartyType);
        add_force(k, 21, 6);
        add_force(k, 22, kPartyType);
        add_force(k, 23, kPartyType);
        k.world.place_force(40, kX, kY, 0);
        k.world.place_force(21, kX, kY, 40);
        k.world.place_force(20, kX, kY, 40);  // inside 40: 20, 21
        k.world.place_force(23, kX, kY, 21);
        k.world.place_force(22, kX, kY, 21);  // inside 21: 22, 23
        // 22 and 23 now point at each other, so a walk that waits for a zero link would never end.
        rec<ForceRecord>(k, 23).next_here = 22;  // and back: a damaged loop
    });
    delete_cmd(31, "21\r");
    host_.push_text("Y");
    host_.push_key_name("space");
    save_and_reopen([](Karvel& k) {
        // 21 was the last force in 40, so its predecessor 20 must become the end of that chain.
        EXPECT_EQ(+rec<ForceRecord>(k, 40).first_inside, 20);
        EXPECT_EQ(+rec<ForceRecord>(k, 20).next_here, 0);
        // What was inside 21 goes to the province and not into 40, although 21 itself was in 40.
        // Each force appears once, so the loop has not been carried over.
        EXPECT_EQ(province_list(k, kX, kY), (std::vector<std::int16_t>{22, 23, 40}));
        // Looks through every force for a link to the deleted number, wherever it may sit in the
        // lists.
        k.world.trees().walk<ForceRecord>([](std::int16_t id, ForceRecord& f) {
            EXPECT_NE(+f.next_here, 21) << id;
            EXPECT_NE(+f.first_inside, 21) << id;
            return false;
        });
    });
}

TEST_F(DeleteCommandsTest, DeletingAMainCharacterFreesItsArmsAndMakesItsPropertyOwnerless) {
    open_demo();
    TextHandle lines[2] = {kNoText, kNoText};
    at([&lines](Karvel& k) {
        std::span<HeraldryEntry> table = k.world.heraldry();
        lines[0] = k.texts.store_text("Sable, a tower argent");
        lines[1] = k.texts.store_text("crest: a raven");
        // Entry 2 is the one to be freed; the entries before it show whether their neighbours are
        // left alone.
        table[0] = {1, {kNoText, kNoText}, 0};
        table[1] = {3, {kNoText, kNoText}, 0};
        table[2] = {5, {lines[0], lines[1]}, 0};
        table[3] = heraldry_end_marker();
        // Arms are referred to by table index, so this means the third entry, whatever position is
        // stored in it.
        rec<CharacterRecord>(k, 5).heraldry = 2;
        // Voss keeps only what the test gives him.
        give_away(k, 5);
        rec<ForceRecord>(k, 110).owner = 5;
        rec<ForceRecord>(k, 113).owner = 5;
        rec<ForceRecord>(k, 110).heraldry = 2;  // Dunwall and Highwatch are Voss's
        // Owned by someone else, so it must lose the arms yet keep its owner: two rules checked on
        // one force.
        rec<ForceRecord>(k, 120).heraldry = 2;  // the Queen's army, flying his arms
        rec<ForceRecord>(k, 119).commander = 5;
        rec<GuildRecord>(k, 3).owner = 5;
        rec<MarketRecord>(k, 2).owner = 5;
        // The position count decides what happens to followers: 300 lies above it and loses its
        // master, while 7 lies within it and keeps its owner field.
        rec<CharacterRecord>(k, 300).owner = 5;  // above the 50 positions
        rec<CharacterRecord>(k, 7).owner = 5;    // a main character
        rec<CharacterRecord>(k, 6).heraldry = 1;
    });
    delete_cmd(32, "5\r");
    host_.push_text("Y");
    snap();
    host_.push_key_name("space");
    save_and_reopen([&lines](Karvel& k) {
        EXPECT_EQ(k.world.trees().find<CharacterRecord>(5), nullptr);
        const HeraldryEntry e = k.world.heraldry()[2];
        // A freed entry gets -2, not the -1 of an end marker, because -1 in the middle would cut
        // off the entries behind it.
        EXPECT_EQ(+e.herald_position, -2);
        EXPECT_EQ(+e.colours[0], kNoText);
        EXPECT_EQ(+e.colours[1], kNoText);
        EXPECT_EQ(+k.world.heraldry()[1].herald_position, 3);
        for (const std::int16_t id : std::vector<std::int16_t>{110, 113}) {
            EXPECT_EQ(+rec<ForceRecord>(k, id).owner, 0) << id;
            // 0 means no owner, but arms use -1 for none, since index 0 is a real entry.
            EXPECT_EQ(+rec<ForceRecord>(k, id).heraldry, -1) << id;
        }
        EXPECT_EQ(+rec<ForceRecord>(k, 120).owner, 1);
        EXPECT_EQ(+rec<ForceRecord>(k, 120).heraldry, -1);
        EXPECT_EQ(+rec<ForceRecord>(k, 119).commander, 0);
        EXPECT_EQ(+rec<GuildRecord>(k, 3).owner, 0);
        EXPECT_EQ(+rec<MarketRecord>(k, 2).owner, 0);
        EXPECT_EQ(+rec<CharacterRecord>(k, 300).owner, 0);
        // The field still names the deleted character, and the window must not report 7 as
        // masterless.
        EXPECT_EQ(+rec<CharacterRecord>(k, 7).owner, 5);
        EXPECT_EQ(+rec<CharacterRecord>(k, 6).heraldry, 1);
    });
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(cells_of(0, 3, 4, 71), "Deleting Baron Voss #5...");
    const std::string& s = screens_[0];
    for (const char* m : {"Dunwall #110 is now ownerless!", "Highwatch #113 is now ownerless!",
                          "The Masons of Orm #3 is now ownerless!", "The Millbridge Fair #2 is now ownerless!"})
        EXPECT_TRUE(contains(s, m)) << m;
    EXPECT_TRUE(contains(s, " #300 is now masterless!"));
    EXPECT_FALSE(contains(s, "#7 is now"));
}

TEST_F(DeleteCommandsTest, ArmsPastTheUsedTableAreKept) {
    open_demo();
    at([](Karvel& k) {
        std::span<HeraldryEntry> table = k.world.heraldry();
        table[0] = {1, {k.texts.store_text("Azure"), kNoText}, 0};
        // The used table is one entry long from here on, so any index from 1 up refers to no arms
        // at all.
        table[1] = heraldry_end_marker();
        for (const std::int16_t id : std::vector<std::int16_t>{6, 8}) give_away(k, id);
        rec<CharacterRecord>(k, 6).heraldry = 1;  // the end marker
        // An index far past the used entries must not be followed into the table.
        rec<CharacterRecord>(k, 8).heraldry = 4000;
    });
    for (const char* id : {"6\r", "8\r"}) {
        delete_cmd(32, id);
        host_.push_text("Y");
        host_.push_key_name("space");
    }
    save_and_reopen([](Karvel& k) {
        EXPECT_EQ(k.world.trees().find<CharacterRecord>(6), nullptr);
        EXPECT_EQ(k.world.trees().find<CharacterRecord>(8), nullptr);
        EXPECT_EQ(+k.world.heraldry()[0].herald_position, 1);
        EXPECT_STREQ(k.texts.get_text(k.world.heraldry()[0].colours[0]), "Azure");
        // Still the end marker: freeing it would have made it -2 and left the table without its
        // end.
        EXPECT_EQ(+k.world.heraldry()[1].herald_position, -1);
    });
}

TEST_F(DeleteCommandsTest, GuildMembersGoToTheGuildsForceOrToLimbo) {
    open_demo();
    at([](Karvel& k) {
        for (const std::int16_t id : std::vector<std::int16_t>{60, 61}) {
            CharacterRecord& c = rec<CharacterRecord>(k, id);
            // 2 in the low bits means inside a guild, and `inside` then holds the guild's number:
            // 60 is in guild 1 and 61 in guild 3.
            c.char_flags = static_cast<std::uint16_t>((c.char_flags & ~0x7) | 0x2);
            c.inside = id == 60 ? 1 : 3;
        }
        // This guild stands in no force, so its member has nowhere to go and must end in limbo.
        rec<GuildRecord>(k, 3).in_force = 0;
    });
    delete_cmd(34, "1\r");
    host_.push_text("Y");
    snap();
    host_.push_key_name("space");
    delete_cmd(34, "3\r");
    host_.push_text("Y");
    snap();
    host_.push_key_name("space");
    save_and_reopen([](Karvel& k) {
        EXPECT_EQ(k.world.trees().find<GuildRecord>(1), nullptr);
        EXPECT_EQ(k.world.trees().find<GuildRecord>(3), nullptr);
        const CharacterRecord& a = rec<CharacterRecord>(k, 60);
        // The member of guild 1 moves to the force the guild stood in: the state changes from 2 to
        // 4 and `inside` from a guild number to force 100.
        EXPECT_EQ(a.char_flags & 0x7, 0x4);
        EXPECT_EQ(+a.inside, 100);
        const CharacterRecord& b = rec<CharacterRecord>(k, 61);
        EXPECT_EQ(b.char_flags & 0x7, 0);
        EXPECT_EQ(+b.inside, 0);
    });
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_of(0, 5, 4, 71), "Sir Aldous #60 is now in Karth #100.");
    EXPECT_EQ(cells_of(1, 5, 4, 71), "Brother Cade #61 is now in limbo.");
}

TEST_F(DeleteCommandsTest, FactionMembersBecomeFactionless) {
    open_demo();
    delete_cmd(35, "3\r");
    host_.push_text("Y");
    snap();
    host_.push_key_name("space");
    save_and_reopen([](Karvel& k) {
        EXPECT_EQ(k.world.trees().find<FactionRecord>(3), nullptr);
        EXPECT_EQ(+rec<CharacterRecord>(k, 7).faction, 0);
        EXPECT_EQ(+rec<CharacterRecord>(k, 12).faction, 0);
        // A member of another faction keeps it, so only links to the deleted number are cleared.
        EXPECT_EQ(+rec<CharacterRecord>(k, 1).faction, 1);
    });
    EXPECT_EQ(cells_of(0, 5, 4, 71), "Guildmaster Oren #7 is now factionless!");
    EXPECT_EQ(cells_of(0, 6, 4, 71), "Master Tobin #12 is now factionless!");
}

// Deleting a character that owns `count` forces gives `count` messages.
struct PagingCase {
    int count;
    int pages;     // screens with "... press a key" at the window's foot
    int done_row;  // the row of "Done!" on the last page
};

TEST_F(DeleteCommandsTest, MessagesPageInsideTheWindow) {
    // A page has rows 5 to 22. 16 messages end on row 20 and leave room for a blank row and
    // "Done!" on 22. With 17 it no longer fits, so the prompt takes row 22 and "Done!" moves to
    // row 6 of a second page. With 20, three messages are left for that page, on rows 5 to 7, and
    // "Done!" is on 9.
    static constexpr PagingCase kCases[] = {{16, 0, 22}, {17, 1, 6}, {20, 1, 9}};
    open_demo();
    // Character 4000 + 100 i owns the forces just above its ID.
    at([](Karvel& k) {
        for (int i = 0; i < 3; ++i) {
            // The owners are 4000, 4100 and 4200; with at most 20 forces each, their number ranges
            // never meet.
            const auto owner = static_cast<std::int16_t>(4000 + 100 * i);
            k.world.trees().insert(owner, new_character());
            for (int j = 1; j <= kCases[i].count; ++j)
                add_force(k, static_cast<std::int16_t>(owner + j), 1).owner = owner;
            // A name far wider than the window.
            rec<ForceRecord>(k, static_cast<std::int16_t>(owner + 1)).name = k.texts.store_text(std::string(90, 'W'));
        }
    });
    std::vector<std::size_t> first_screen;
    for (int i = 0; i < 3; ++i) {
        delete_cmd(32, std::to_string(4000 + 100 * i) + "\r");
        host_.push_text("Y");
        first_screen.push_back(static_cast<std::size_t>(-1));
        // Screens are only recorded during the run, so the index has to be noted by the script
        // itself. `i` is captured by value because the loop is over by then.
        host_.push_action([this, &first_screen, i] { first_screen[static_cast<std::size_t>(i)] = screens_.size(); });
        // One screen and one key for each page, counting the last one with "Done!".
        for (int p = 0; p <= kCases[i].pages; ++p) {
            snap();
            host_.push_key_name("space");
        }
        // One more screen after the last key, to show that the window has closed; a case therefore
        // takes pages + 2 screens.
        snap();
    }
    save_and_reopen([](Karvel& k) {
        for (int i = 0; i < 3; ++i)
            for (int j = 1; j <= kCases[i].count; ++j)
                EXPECT_EQ(+rec<ForceRecord>(k, static_cast<std::int16_t>(4000 + 100 * i + j)).owner, 0) << i << j;
    });
    for (int i = 0; i < 3; ++i) {
        const PagingCase& c = kCases[i];
        SCOPED_TRACE(c.count);
        const std::size_t first = first_screen[static_cast<std::size_t>(i)];
        ASSERT_LT(first + static_cast<std::size_t>(c.pages) + 1, screens_.size() + 1);
        // The first message is cut at the window's right edge.
        EXPECT_EQ(row_of(screens_[first], 5).substr(4, 71), std::string(71, 'W'));
        // The window's text ends at column 74, and nothing of the long name may spill into the
        // five columns beyond.
        EXPECT_EQ(row_of(screens_[first], 5).substr(75), std::string(5, ' '));
        int shown = 0;
        for (int p = 0; p <= c.pages; ++p) {
            const std::size_t n = first + static_cast<std::size_t>(p);
            const bool last = p == c.pages;
            for (int r = 5; r <= 22; ++r)
                if (contains(row_of(screens_[n], r), "is now ownerless!")) ++shown;
            if (!last) {
                EXPECT_EQ(cells_of(n, 22, 4, 71), "... press a key") << p;
            }
            // "Done!" must be on the last page alone, at the row worked out for the case.
            EXPECT_EQ(rows_with(n, "Done!"), last ? std::vector<int>{c.done_row} : std::vector<int>{}) << p;
        }
        // The cut name does not reach its "is now ownerless!".
        EXPECT_EQ(shown, c.count - 1);
        // After the last key the window is gone.
        EXPECT_TRUE(rows_with(first + static_cast<std::size_t>(c.pages) + 1, "Done!").empty());
    }
}

TEST_F(DeleteCommandsTest, OnlyYDeletes) {
    open_demo();
    // N, Enter, Esc and a click keep the force; the screen is redrawn.
    const std::function<void()> answers[] = {
        [this] { host_.push_text("N"); },
        [this] { host_.push_text("\r"); },
        [this] { host_.push_key_name("Esc"); },
        [this] { click_cell(host_, 40, 11); },
    };
    for (const auto& answer : answers) {
        delete_cmd(31, "101\r");
        answer();
        // The same force is used in every round, so one wrong deletion would also spoil the rounds
        // after it.
        at([](Karvel& k) { EXPECT_NE(k.world.trees().find<ForceRecord>(101), nullptr); });
    }
    // Taken after all four refusals, with no dialog open.
    snap();
    delete_cmd(31, "101\r");
    // The small letter is accepted as well as the capital used in the other tests.
    host_.push_text("y");
    host_.push_key_name("space");
    at([](Karvel& k) { EXPECT_EQ(k.world.trees().find<ForceRecord>(101), nullptr); });
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_TRUE(rows_with(0, "Really delete").empty());
    EXPECT_FALSE(rows_with(0, "Karth").empty());  // the map's panel is back
}

TEST_F(DeleteCommandsTest, AMissingObjectIsNamedAndNothingChanges) {
    open_demo();
    // The demo has no marketplace 77; the message waits for a key, which is queued after the
    // screen.
    delete_cmd(33, "77\r");
    snap();
    host_.push_key_name("space");
    // An ID of 0 gives up without a question or a message, so no key is needed before quitting.
    delete_cmd(31, "0\r");
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(cells_of(0, 22, 2, 40), "Can't find market #77.");
    EXPECT_EQ(cells_of(0, 22, 60, 17), "... press a key");
    EXPECT_TRUE(rows_with(1, "Really delete").empty());
}

TEST_F(DeleteCommandsTest, ItemNumberChangeSparesTradeGoods) {
    open_demo();
    at([](Karvel& k) {
        MarketRecord& m = rec<MarketRecord>(k, 1);
        // The same number is planted in each kind of place the change has to reach; 3120 stands
        // beside it as trade goods.
        m.item[0] = 120;
        m.item[1] = 3120;
        CharacterRecord& c = rec<CharacterRecord>(k, 2);
        c.titles[1] = 120;
        c.equipment[3] = 120;
        PossessionList list{};
        // Pairs of item number and amount; the entry for 7 shows that other possessions keep
        // theirs.
        list[0] = {7, 3};
        list[1] = {120, 40};
        // The list is stored as text, so the handle that comes back has to be put into the record
        // again.
        c.possessions = write_possessions(k.texts, list, c.possessions);
        ForceRecord& f = rec<ForceRecord>(k, 101);
        f.soldier_race[1] = 120;
        f.pop_race[3] = 120;
        TroopUnit g = rec<GuildRecord>(k, 1).guards;
        g.unit_count = 5;
        g.unit_gear[2] = 120;
        // The unit is changed in a copy and stored back whole.
        rec<GuildRecord>(k, 1).guards = g;
    });
    change_item("120\r", "130\r");
    snap();
    host_.push_key_name("space");
    // Asks for the trade goods number outright, which must change nothing either.
    change_item("3120\r", "3130\r");
    host_.push_key_name("space");
    save_and_reopen([](Karvel& k) {
        const MarketRecord& m = rec<MarketRecord>(k, 1);
        EXPECT_EQ(+m.item[0], 130);
        // Unchanged after both commands: neither the change of 120 nor the direct request touched
        // it.
        EXPECT_EQ(+m.item[1], 3120);
        const CharacterRecord& c = rec<CharacterRecord>(k, 2);
        EXPECT_EQ(+c.titles[1], 130);
        EXPECT_EQ(+c.equipment[3], 130);
        // The amount moves with the number: 40 of item 130 now, and none left under 120.
        EXPECT_EQ(possession_amount(k.texts, c.possessions, 130), 40);
        EXPECT_EQ(possession_amount(k.texts, c.possessions, 120), 0);
        EXPECT_EQ(possession_amount(k.texts, c.possessions, 7), 3);
        const ForceRecord& f = rec<ForceRecord>(k, 101);
        EXPECT_EQ(+f.soldier_race[1], 130);
        EXPECT_EQ(+f.pop_race[3], 130);
        EXPECT_EQ(+rec<GuildRecord>(k, 1).guards.unit_gear[2], 130);
    });
    // Only the first change was recorded; the second is judged by its effect alone.
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_TRUE(contains(row_of(screens_[0], 21), "Changing all #120 ("));
    EXPECT_TRUE(contains(row_of(screens_[0], 21), ") to #130...."));
    EXPECT_EQ(cells_of(0, 22, 2, 10), "Done!");
    EXPECT_EQ(cells_of(0, 22, 59, 17), "... press a key");
}

TEST_F(DeleteCommandsTest, ZeroEndsTheItemNumberChange) {
    open_demo();
    at([](Karvel& k) { rec<CharacterRecord>(k, 2).race = 120; });
    // A zero as the first number ends the command before the second is asked for, so nothing more
    // is typed.
    change_item("0\r", "");
    change_item("120\r", "0\r");
    // Had the zero been taken as the new number, the race would now be 0.
    at([](Karvel& k) { EXPECT_EQ(+rec<CharacterRecord>(k, 2).race, 120); });
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
}

}  // namespace
}  // namespace kv::test
