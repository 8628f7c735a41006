// Owners, coats of arms and the heraldry picker over a real database on the
// headless host, the screen read back as text.

#include "viewer/owner_heraldry.h"

#include "map_fixture.h"
#include "viewer/form.h"

namespace kv::test {
namespace {

// The number of positions is also the capacity of the heraldry table: ten coats of arms leave no
// free slot.
constexpr int kPositions = 10;
// The owner dialog's window of the force editor, and the picker's rows in it.
constexpr ScreenRect kDialog = cells(kRectCells | kRectWide, 4, 74, 11, 18);
// Row 12 holds the first line of a coat of arms, the next row the second, and messages appear four
// rows further down.
constexpr int kPickRow = 12;

// The tests put characters and coats of arms into a small world, queue the keys and then run the
// dialog or the picker, which uses them up. An entry's herald_position gives its state: above 0
// the position that flies it, 0 not yet flown, -1 the end marker, -2 deleted. `rep` gathers
// warnings, and several tests need it to stay empty.
class OwnerHeraldryTest : public MapTest {
protected:
    void SetUp() override {
        NewDatabaseParams p;
        p.width = 20;
        p.height = 20;
        p.positions = kPositions;
        p.title = "Arms";
        p.item_file = "mapitems.lst";
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // database that was not created.
        ASSERT_TRUE(world.create_database(p).ok);
        display.fill_rect(display.layout().screen_frame, kFormColour);
        display.set_text_mode(TextMode::Transparent);
        display.set_text_colours(1, kFormInk);
    }

    // Appends a coat of arms for position `pos` (0: not yet flown) and
    // returns its index.
    int add_arms(int pos, const std::string& line1, const std::string& line2 = "") {
        // The slot is a deleted entry or the end marker, and -1 when the table is full. That -1
        // must not reach the index below, so a test may add no more entries than kPositions.
        // ASSERT is not possible in a function that returns a value.
        const int i = heraldry_take_slot(world.heraldry());
        EXPECT_GE(i, 0);
        HeraldryEntry& e = world.heraldry()[static_cast<std::size_t>(i)];
        e.herald_position = static_cast<std::int16_t>(pos);
        // An empty line is stored as kNoText and not as a handle to an empty text.
        e.colours[0] = line1.empty() ? kNoText : texts.store_text(line1);
        e.colours[1] = line2.empty() ? kNoText : texts.store_text(line2);
        return i;
    }
    HeraldryEntry& arms(int i) { return world.heraldry()[static_cast<std::size_t>(i)]; }
    // The defaults describe a character with masked colours (-1) and an unknown owner (0).
    CharacterRecord& character(std::int16_t id, std::int16_t heraldry = -1, std::int16_t owner = 0) {
        CharacterRecord& c = add_character(id);
        c.heraldry = heraldry;
        c.owner = owner;
        return c;
    }

    // Runs the picker in the dialog window over the keys pushed so far.
    int pick(PickMode mode) {
        // The box is opened before and closed after every run, so a test can pick several times in
        // a row. The result is the index of the chosen entry, or -1 for none.
        open_dialog_box(clip, display, kDialog);
        const int r = tools.Pick_colors(kDialog, kPickRow, mode);
        clip.clip_close();
        return r;
    }
    void snap() {
        host.push_action([this] { screens.push_back(read_screen_text(display.fb())); });
    }
    void key(const std::string& name) { ASSERT_TRUE(host.push_key_name(name)) << name; }

    EditorContext ctx{world, display, input, clip, fields, strings, hooks, [] { return 0; }, &names};
    // Declared after ctx, which its constructor takes; members are built in the order of their
    // declaration.
    OwnerHeraldry tools{ctx, rep};
    std::vector<std::string> screens;
};

// ---------------------------------------------------------------- Objxy

TEST_F(OwnerHeraldryTest, ObjxyFollowsContainersAndRefusesPlacesOffTheMap) {
    add_force(40, 1, 4, 6);
    ForceRecord off = new_force();
    off.x = 25;  // beyond the 20 columns
    off.y = 3;
    world.trees().insert<ForceRecord>(41, off);

    GuildRecord g = new_guild();
    // A character in guild 7 is found in two steps: the guild leads to force 40, and the force has
    // the map position (4, 6).
    g.in_force = 40;
    world.trees().insert<GuildRecord>(7, g);
    GuildRecord lost = new_guild();
    lost.in_force = 99;
    world.trees().insert<GuildRecord>(8, lost);

    struct Case {
        std::uint16_t flags;
        std::int16_t inside, x, y;
        std::optional<MapPoint> expected;
    };
    // The flag decides which fields count: 0x1 uses x and y, 0x2 takes `inside` as a guild, 0x4 as
    // a force. Rows run from 0 to 19, so 20 is the first one below the map. With no flag the
    // position is ignored even though it lies on the map.
    const Case cases[] = {
        {0x1, 0, 2, 3, MapPoint{2, 3}},   // at a province
        {0x1, 0, 2, -1, std::nullopt},    // a row not known
        {0x1, 0, 2, 20, std::nullopt},    // below the map
        {0x2, 7, 0, 0, MapPoint{4, 6}},   // in a guild, at its force
        {0x2, 8, 0, 0, std::nullopt},     // the guild's force is missing
        {0x2, 9, 0, 0, std::nullopt},     // the guild is missing
        {0x4, 40, 0, 0, MapPoint{4, 6}},  // in a force
        {0x4, 41, 0, 0, std::nullopt},    // in a force off the map
        {0x4, 0, 0, 0, std::nullopt},     // in no force
        {0x0, 0, 2, 3, std::nullopt},     // location unknown
    };
    for (const Case& c : cases) {
        // The character is never put into the tree: Objxy reads it directly and looks up only its
        // containers.
        CharacterRecord ch = new_character();
        ch.char_flags = c.flags;
        ch.inside = c.inside;
        ch.x = c.x;
        ch.y = c.y;
        EXPECT_EQ(Objxy(world, ch), c.expected) << c.flags << " " << c.inside << " " << c.y;
    }
    MarketRecord m = new_marketplace();
    m.in_force = 40;
    EXPECT_EQ(Objxy(world, m), (MapPoint{4, 6}));
    EXPECT_EQ(Objxy(world, *world.trees().find<GuildRecord>(7)), (MapPoint{4, 6}));
    EXPECT_EQ(Objxy(world, off), std::nullopt);

    EXPECT_EQ(Objxy(world, rep, kind_index(ObjectKind::Guild), world.trees().tree_find(ObjectKind::Guild, 7)),
              (MapPoint{4, 6}));
    EXPECT_TRUE(rep.warnings.empty());
    // The node is a guild but the kind passed is Faction, which has no place on the map. The
    // result is empty and exactly one warning is recorded.
    EXPECT_EQ(Objxy(world, rep, kind_index(ObjectKind::Faction), world.trees().tree_find(ObjectKind::Guild, 7)),
              std::nullopt);
    EXPECT_EQ(rep.warnings, std::vector<std::string>{"Objxy() called with bad type"});
}

// ---------------------------------------------------------------- owners' colours

TEST_F(OwnerHeraldryTest, AnOwnedObjectFliesItsOwnersColoursUnlessMasked) {
    // Indices start at 0, so the four entries are 0 to 3, and character 12 with heraldry 3 flies
    // "Gold".
    add_arms(1, "Red");
    add_arms(2, "Blue");
    add_arms(3, "Green");
    add_arms(4, "Gold");
    character(12, 3);
    character(13, 600);  // an index beyond the table
    struct Case {
        std::int16_t owner, heraldry, expected;
    };
    // Owner 12 replaces colours 1 by its own 3, but masked colours stay masked. An unknown owner
    // (0), a missing one (99) and one whose index lies outside the table (13) leave the object's
    // colours alone.
    const Case cases[] = {
        {12, 1, 3}, {12, -1, -1}, {0, 1, 1}, {99, 1, 1}, {13, 1, 1},
    };
    for (const Case& c : cases) {
        // A copy is passed because follow_owner_colours changes the index in place.
        std::int16_t h = c.heraldry;
        follow_owner_colours(world, c.owner, h);
        EXPECT_EQ(h, c.expected) << c.owner << " " << c.heraldry;
    }
}

TEST_F(OwnerHeraldryTest, OwnerPanelNamesOwnerColoursAndTheirPosition) {
    const int red = add_arms(3, "Argent, a lion rampant", "gules");
    character(3, static_cast<std::int16_t>(red)).name = texts.store_text("Alda");
    // Character 20 is owned by 3 and flies the same colours without being their position. The
    // panel must therefore name both the owner and position 3.
    character(20, static_cast<std::int16_t>(red), 3).name = texts.store_text("Brin");
    const ScreenRect box = cells(kRectCells, 3, 75, 10, 12);

    tools.owner_panel(box, 20, static_cast<std::int16_t>(red));
    EXPECT_EQ(trimmed(row_text(10).substr(3)), "Owned by Brin #20, and flying the colors of Alda #3:");
    EXPECT_EQ(trimmed(row_text(11).substr(3)), "  Argent, a lion rampant");
    EXPECT_EQ(trimmed(row_text(12).substr(3)), "  gules");

    // Owner 0 reads as "unknown", while -1 further down drops the owner from the sentence
    // altogether.
    tools.owner_panel(box, 0, static_cast<std::int16_t>(red));
    EXPECT_EQ(trimmed(row_text(10).substr(3)), "Owner unknown, and flying the colors of Alda #3:");

    // An owner that is a main character needs no position named.
    tools.owner_panel(box, 3, static_cast<std::int16_t>(red));
    EXPECT_EQ(trimmed(row_text(10).substr(3)), "Owned by Alda #3, and flying the colors:");

    tools.owner_panel(box, -1, static_cast<std::int16_t>(red));
    EXPECT_EQ(trimmed(row_text(10).substr(3)), "Flying the colors:");

    // With neither owner nor colours, the middle one of the box's three rows says "Masked!", and
    // the other two must be wiped of the text from the call before.
    tools.owner_panel(box, -1, -1);
    EXPECT_EQ(trimmed(row_text(10)), "");
    EXPECT_EQ(trimmed(row_text(11).substr(3)), std::string(34, ' ') + "Masked!");
    EXPECT_EQ(trimmed(row_text(12)), "");

    // An index outside the table shows no colours.
    tools.owner_panel(box, 20, 700);
    EXPECT_EQ(trimmed(row_text(10).substr(3)), "Owned by Brin #20");
    EXPECT_EQ(trimmed(row_text(11)), "");
}

TEST_F(OwnerHeraldryTest, UnmaskingTakesTheOwnersColoursWithoutThePicker) {
    const int arms3 = add_arms(3, "Sable");
    character(3, static_cast<std::int16_t>(arms3));
    character(50, -1, 3);  // no colours of its own: its owner's are flown
    struct Case {
        std::int16_t owner_id;
        std::int16_t expected;
    };
    for (const Case c : {Case{3, static_cast<std::int16_t>(arms3)}, Case{50, static_cast<std::int16_t>(arms3)}}) {
        // Both values are passed by reference, so the dialog writes the owner and the colours back
        // into them.
        std::int16_t o = 0, h = -1;
        // The typed id answers the owner prompt, and "n" says the colours are not masked. No
        // picker keys follow: the owner's colours are taken at once, for 50 those of its own owner
        // 3. An empty queue with the right result shows that nothing more was asked.
        host.push_text(std::to_string(c.owner_id) + "\r");
        host.push_text("n");
        tools.owner_dialog(kDialog, o, h, OwnerMode::Object);
        EXPECT_EQ(o, c.owner_id);
        EXPECT_EQ(h, c.expected);
        EXPECT_EQ(host.steps_left(), 0u);
    }
    // Y masks, Enter changes nothing.
    std::int16_t o = 3, h = static_cast<std::int16_t>(arms3);
    // Enter keeps owner 3 and "y" masks, which sets the index to -1. With two Enters below, the
    // second one leaves the masking as it is.
    host.push_text("\ry");
    tools.owner_dialog(kDialog, o, h, OwnerMode::Object);
    EXPECT_EQ(h, -1);
    host.push_text("\r\r");
    tools.owner_dialog(kDialog, o, h, OwnerMode::Object);
    EXPECT_EQ(h, -1);
}

TEST_F(OwnerHeraldryTest, MainCharacterTakesUnflownColoursAndIsRefusedAnotherPositions) {
    // The picker lists "New coat of arms", then entry 0 (flown by 4), then entry 1 (free), so one
    // Down reaches the refused colours and two reach the free ones.
    const int flown = add_arms(4, "Azure");
    const int free = add_arms(0, "Vert");
    std::int16_t o = 2, h = -1;
    // The picker starts on "New coat of arms"; Down steps to the first entry.
    host.push_text("n");
    key("down");
    host.push_text("\r");
    snap();
    host.push_text(" ");
    tools.owner_dialog(kDialog, o, h, OwnerMode::Position);
    // The refusal must leave both sides as they were: h stays -1 and the entry stays with position
    // 4.
    EXPECT_EQ(h, -1) << "position 4's colours are not taken";
    EXPECT_EQ(arms(flown).herald_position, 4);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_TRUE(contains(row_of(screens[0], 12), "Those colors belong to position 4."));

    host.push_text("n");
    key("down");
    key("down");
    host.push_text("\r");
    tools.owner_dialog(kDialog, o, h, OwnerMode::Position);
    EXPECT_EQ(h, free);
    // Taking unflown colours ties them to the position: 0 becomes 2, the owner passed in.
    EXPECT_EQ(arms(free).herald_position, 2);

    // Another character takes the position that flies the colours.
    std::int16_t co = 0, ch = -1;
    // In Character mode the owner is asked for first, hence the Enter before "n". Colours flown by
    // position 4 are no obstacle here: the character keeps them and 4 becomes its owner.
    host.push_text("\rn");
    key("down");
    host.push_text("\r");
    tools.owner_dialog(kDialog, co, ch, OwnerMode::Character);
    EXPECT_EQ(ch, flown);
    EXPECT_EQ(co, 4);
}

// ---------------------------------------------------------------- the picker

TEST_F(OwnerHeraldryTest, PatternFindsTheFirstEntryInEitherCaseOrSaysNoMatch) {
    add_arms(1, "Or, a fess sable");
    // The match is in the second line and in capitals, and this entry comes before the one that
    // starts with "Lion". The search must look at both lines, ignore case and stop at the first
    // hit.
    const int lion = add_arms(2, "Gules", "three LIONS passant");
    add_arms(3, "Lion of the north");
    snap();
    host.push_text("lion\r");
    snap();
    // A pattern without a match leaves the selection on the lion, which the Enter without a
    // pattern then returns.
    host.push_text("unicorn\r");
    snap();
    host.push_text("\r");
    EXPECT_EQ(pick(PickMode::Select), lion);
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(row_of(screens[0], kPickRow).substr(4, 17), "<Or, a fess sable");
    EXPECT_EQ(row_of(screens[0], kPickRow)[74], '>');
    EXPECT_TRUE(contains(row_of(screens[0], kPickRow + 4), "Hit <Enter> to select, or type a pattern."));
    EXPECT_TRUE(contains(row_of(screens[1], kPickRow), "Gules"));
    EXPECT_TRUE(contains(row_of(screens[1], kPickRow + 1), "three LIONS passant"));
    EXPECT_TRUE(contains(row_of(screens[2], kPickRow + 1), "three LIONS passant")) << "the selection stays";
    EXPECT_EQ(trimmed(row_of(screens[2], kPickRow + 4).substr(5)), "No match.");
}

TEST_F(OwnerHeraldryTest, PatternLooksOnlyAtUsedEntries) {
    add_arms(1, "Plain");
    const int deleted = add_arms(2, "Old lion");
    arms(deleted).herald_position = -2;
    const int last = add_arms(3, "Checky");
    // Beyond the end marker: stale bytes that are no coat of arms.
    HeraldryEntry& stale = arms(last + 2);
    stale.herald_position = 5;
    stale.colours[0] = texts.store_text("Stale lion");
    host.push_text("lion\r\r");
    EXPECT_EQ(pick(PickMode::Select), 0) << "nothing found: the selection stays on the first entry";
    // Stepping skips the deleted entry and stops at the end marker.
    key("down");
    key("down");
    key("down");
    host.push_text("\r");
    // The first Down goes from entry 0 over the deleted one to entry 2; the other two find nothing
    // further and stay there.
    EXPECT_EQ(pick(PickMode::Select), last);
}

TEST_F(OwnerHeraldryTest, AFullTableStartsOnItsFirstEntryAndOffersNoNewOne) {
    for (int i = 0; i < kPositions; ++i) add_arms(i + 1, "Arms " + std::to_string(i));
    // A full table has no end marker, so the picker's scan has to stop at the capacity. The 13
    // Downs below try to go past it.
    ASSERT_EQ(heraldry_take_slot(world.heraldry()), -1);
    snap();
    key("up");  // nothing before the first entry
    snap();
    for (int i = 0; i < kPositions + 3; ++i) key("down");  // the scan ends at the capacity
    host.push_text("\r");
    EXPECT_EQ(pick(PickMode::Assign), kPositions - 1);
    for (const std::string& s : screens) {
        EXPECT_TRUE(contains(row_of(s, kPickRow), "Arms 0"));
        EXPECT_FALSE(contains(s, "New coat of arms"));
    }
    // Assign mode offers <F1> to change an entry; the prompt seen in Select mode does not mention
    // it.
    EXPECT_TRUE(contains(row_of(screens[0], kPickRow + 4), "to select, <F1> to change, or type a pattern."));
}

TEST_F(OwnerHeraldryTest, NewCoatOfArmsTakesAFreeEntryThatStartsWithNoLines) {
    add_arms(1, "First");
    const int deleted = add_arms(2, "Gone");
    const TextHandle stale = texts.store_text("someone else's text now");
    arms(deleted).herald_position = -2;
    // The new entry must forget these handles without releasing them, since the text may belong to
    // something else by now. The check on `stale` further down fails if the text was freed.
    arms(deleted).colours[0] = stale;  // a handle the entry no longer owns
    arms(deleted).colours[1] = stale;
    snap();
    host.push_text("\r");     // "New coat of arms"
    host.push_text("Vair\r");  // first line
    host.push_text("\r");      // second line left empty
    // The deleted slot is used before the end marker, so the table does not grow while it has a
    // gap.
    EXPECT_EQ(pick(PickMode::Assign), deleted);
    EXPECT_TRUE(contains(row_of(screens[0], kPickRow), "New coat of arms"));
    const HeraldryEntry& e = arms(deleted);
    // The picker leaves the new arms unflown; giving them to a position is left to its caller.
    EXPECT_EQ(e.herald_position, 0);
    EXPECT_EQ(std::string(texts.get_text(e.colours[0])), "Vair");
    EXPECT_EQ(TextHandle{e.colours[1]}, kNoText);
    EXPECT_EQ(std::string(texts.get_text(stale)), "someone else's text now");
    EXPECT_EQ(arms(deleted + 1).herald_position, -1) << "the end marker stays where it was";

    // Taking the end marker moves it on.
    host.push_text("\rCheck\rPale\r");
    // With no deleted entry left, the new arms go where the end marker was, at index 2, and a
    // fresh marker must follow at 3.
    const int added = pick(PickMode::Assign);
    EXPECT_EQ(added, deleted + 1);
    EXPECT_EQ(arms(added + 1).herald_position, -1);
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(OwnerHeraldryTest, F1ReplacesOnlyTheLinesTypedAnew) {
    const int a = add_arms(1, "Azure", "a bend or");
    const TextHandle first = arms(a).colours[0];
    const TextHandle second = arms(a).colours[1];
    // An unchanged count after two kept lines shows that no text was stored a second time.
    const std::int32_t entries = texts.entry_count();
    key("down");
    key("f1");
    host.push_text("\r\r");  // both lines kept
    EXPECT_EQ(pick(PickMode::Assign), a);
    EXPECT_EQ(TextHandle{arms(a).colours[0]}, first);
    EXPECT_EQ(TextHandle{arms(a).colours[1]}, second);
    EXPECT_EQ(std::string(texts.get_text(first)), "Azure");
    EXPECT_EQ(texts.entry_count(), entries);

    key("down");
    key("f1");
    host.push_text("\rtwo bars argent\r");
    // After F1 and the two line prompts the picker returns the changed entry itself; no further
    // Enter is needed to select it.
    EXPECT_EQ(pick(PickMode::Assign), a);
    // The kept first line has the very same handle as before, and only the second line points to
    // new text.
    EXPECT_EQ(TextHandle{arms(a).colours[0]}, first);
    EXPECT_EQ(std::string(texts.get_text(arms(a).colours[1])), "two bars argent");
    EXPECT_EQ(arms(a).herald_position, 1);
    EXPECT_TRUE(rep.warnings.empty()) << "no handle was freed twice or read after its release";
}

TEST_F(OwnerHeraldryTest, EscAndNewWhenSelectingGiveNone) {
    add_arms(1, "One");
    key("esc");
    EXPECT_EQ(pick(PickMode::Select), -1);
    // Selecting from an empty table: Enter on "new" is no choice.
    world.heraldry()[0] = heraldry_end_marker();
    host.push_text("\r");
    EXPECT_EQ(pick(PickMode::Select), -1);
    // The marker is still there, so Enter on "new" in Select mode did not create an entry.
    EXPECT_EQ(world.heraldry()[0].herald_position, -1);
}

TEST_F(OwnerHeraldryTest, ArmsIconDrawsOnlyInAFramedBox) {
    const ScreenRect framed{kRectFrame, 400, 460, 60, 90};
    const ScreenRect plain{0, 400, 460, 60, 90};
    display.fb().clear(0);
    // Without kRectFrame nothing may be drawn, so the pixel keeps the 0 it was cleared to.
    arms_icon(display, 3, plain);
    EXPECT_EQ(display.fb().pixel(430, 72), 0);
    arms_icon(display, 3, framed);
    std::vector<std::uint8_t> unmasked;
    // Column 430 is the middle of the box. Its pixels from row 57 to 87 are compared between index
    // 3 and -1, so the two drawings have to differ there. Row 57 is the top of the drawn box, 3
    // above the rectangle's own y of 60.
    for (int y = 57; y < 88; ++y) unmasked.push_back(display.fb().pixel(430, y));
    arms_icon(display, -1, framed);
    std::vector<std::uint8_t> masked;
    for (int y = 57; y < 88; ++y) masked.push_back(display.fb().pixel(430, y));
    EXPECT_NE(masked, unmasked);
    EXPECT_NE(display.fb().pixel(400, 57), 0) << "the box is drawn";
}

}  // namespace
}  // namespace kv::test
