/*
 * Drives the viewer's commands for creating, opening, saving, closing and quitting a database by
 * scripting a headless host and then running the program over that script. Queued keys, clicks and
 * actions take effect only during the run, in the order they were pushed, so live state is sampled
 * by actions inside the script while files and recorded screens can be checked after it. Saved
 * files are read back as raw bytes at fixed offsets, which ties the tests to the file formats and
 * not to the program's own loader. Databases the program must refuse are written by hand. File
 * names are relative, so everything lands in the current directory.
 */
#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/format.h"
#include "viewer/database_commands.h"
#include "viewer_fixture.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty vector, so a missing file shows up as a wrong size in
// the caller.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Low byte first: the bytes 3B 01 give 0x3B + 0x100 = 315. Reading past the end throws through
// at() instead of returning garbage.
int u16(const std::vector<std::uint8_t>& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
// The narrowing turns 0xFFFF into -1, the form in which unknown values are stored.
int s16(const std::vector<std::uint8_t>& b, std::size_t at) { return static_cast<std::int16_t>(u16(b, at)); }
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The upper half is made unsigned before the shift, since a set top bit would not fit a signed
    // int.
    return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}
std::string text_at(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t size) {
    std::string s;
    // Stops at the first zero or after `size` bytes, so a field filled to its full width without a
    // terminator is still read correctly.
    for (std::size_t i = 0; i < size && b.at(at + i) != 0; ++i) s += static_cast<char>(b.at(at + i));
    return s;
}
// The range is half open: `to` itself is not looked at, and an empty range counts as a match.
bool all_bytes(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to, std::uint8_t v) {
    for (std::size_t i = from; i < to; ++i)
        if (b.at(i) != v) return false;
    return true;
}

// Screen lines 0-6 of two frames, where the title bar's title is drawn.
bool same_title_bar(const Framebuffer& a, const Framebuffer& b) {
    // Rows from 7 down are left out, so frames with different maps below the bar still compare
    // equal.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 640; ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

class DatabaseTest : public ViewerTest {
protected:
    // The menu path to a command of the database submenu.
    void command(int record) { host_.push_text(hot(1).append(hot(record))); }
    // Creates a database through the form; an empty positions text keeps
    // the count shown.
    void new_database(const std::string& width, const std::string& height, const std::string& positions,
                      const std::string& title, const std::string& items, const std::string& answer) {
        // With a database already open the save question comes before the form, and its answer
        // must then be put in front of the width, as in "Y10".
        command(2);
        // Each field is closed by its own Enter, so an empty text is a bare Enter. The answer gets
        // none, because the question takes a single key.
        host_.push_text(width + "\r" + height + "\r" + positions + "\r" + title + "\r" + items + "\r" + answer);
    }
    void quit_without_saving() {
        // The "N" answers the save question, so files on disk stay as the last explicit save left
        // them.
        command(5);
        host_.push_text("N");
    }
    // The title bar as it looks with this text.
    Framebuffer title_reference(const std::string& text) {
        // Draws the title with the program's own Display on a separate host, so the comparison
        // needs no stored picture and leaves the host under test alone. The frame is returned by
        // value and outlives these locals.
        HeadlessHost h;
        Mouse m{h};
        RecordingReporter rep;
        Display d{h, m, strings_, rep};
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return a frame.
        EXPECT_TRUE(d.init_display(false, "reference"));
        d.draw_title(text);
        return d.fb();
    }
    void keep_frame(Framebuffer& out, HeadlessHost& h) {
        // Both references are used when the script reaches this step, so the frame and the host
        // must live until the run is over.
        h.push_action([&out, &h] { out = *h.frame(); });
    }
    // A database's files written directly: a header, 20 blank terrain
    // entries, the provinces as one run, empty trees and no text store.
    static void write_database(const std::string& name, int version, const std::string& item_file,
                               const std::string& title) {
        // Starts from the program's default header and overrides only what the tests depend on;
        // the position count keeps its default.
        MapHeader h = initial_map_header();
        set_fixed_text(h.title, title);
        set_fixed_text(h.db_name, name);
        set_fixed_text(h.item_file, item_file);
        h.map_width = 10;
        h.map_height = 10;
        // Must equal the number of terrain entries appended below, or the bytes that follow would
        // be read at the wrong offset.
        h.terrain_count = 20;
        h.map_version = static_cast<std::int16_t>(version);
        std::vector<std::uint8_t> map(sizeof h);
        std::memcpy(map.data(), &h, sizeof h);
        for (int i = 0; i < 20; ++i) {
            const TerrainType t = new_terrain_entry();
            const auto* p = reinterpret_cast<const std::uint8_t*>(&t);
            map.insert(map.end(), p, p + sizeof t);
        }
        // One run covers all 10 * 10 = 100 provinces; a change of the map size above has to change
        // this count too.
        const RunMarkerBytes run = make_run_marker(100);
        map.insert(map.end(), run.bytes, run.bytes + sizeof run.bytes);
        write_bytes(name + ".map", map);
        for (const char* ext : {".loc", ".gld", ".mkt", ".fac"}) write_bytes(name + ext, {0, 0});
        std::vector<std::uint8_t> chr;
        // The table has one entry per position and the header keeps the default count, so 200
        // entries are written: 200 * 12 = 2400 bytes.
        for (int i = 0; i < 200; ++i) {
            const HeraldryEntry e = heraldry_end_marker();
            const auto* p = reinterpret_cast<const std::uint8_t*>(&e);
            chr.insert(chr.end(), p, p + sizeof e);
        }
        // Two zero bytes end the character tree, which is empty; they follow the heraldry table in
        // the same file.
        chr.push_back(0);
        chr.push_back(0);
        write_bytes(name + ".chr", chr);
    }
};

// The whole way: a new database is created through the form, a province
// is edited with the held mouse button, the database is saved under a name
// and the program quits; the files are checked byte by byte against their
// formats; a second run opens the database and finds it as it was saved.
TEST_F(DatabaseTest, NewDatabaseIsSavedAndOpenedAgainAsSaved) {
    Framebuffer created;
    host_.push_key_name("space");
    new_database("30", "20", "150", "Test World", "items.lst", "Y");
    // Queued before the edit, so this frame shows the title bar just after creation.
    keep_frame(created, host_);
    host_.push_click(205, 85);  // on the cursor cell, and held:
    host_.push_hold();
    host_.push_text(".");       // the first terrain (every symbol is "." in a new table)
    host_.push_text("1");       // coastal
    host_.push_click(20, 190);  // released, then a click outside the map
    command(4);
    // A database fresh from the form has no name yet, so the save command asks for one.
    host_.push_text("testdb\r");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    EXPECT_TRUE(same_title_bar(created, title_reference("  Test World")));
    // The counter-check: the bar must differ from the one shown with no database, which also
    // proves that the comparison can fail.
    EXPECT_FALSE(same_title_bar(created, title_reference(str(21))));

    // Map file: header, 20 terrain entries, run of 315, the province at
    // column 15, row 10 (the cursor), run of 284.
    const auto map = read_bytes("testdb.map");
    // 98 header bytes, 600 of terrain and 3 * 48 = 144 of province data make 842. This is an
    // ASSERT because the offsets below rely on it.
    ASSERT_EQ(map.size(), 98u + 20 * 30 + 3 * 48);
    EXPECT_EQ(text_at(map, 8, 40), "Test World");
    EXPECT_EQ(text_at(map, 48, 16), "testdb");
    EXPECT_EQ(s16(map, 64), 30);
    EXPECT_EQ(s16(map, 66), 20);
    // The cursor is saved too, and starts in the middle of the map: 30 / 2 = 15 and 20 / 2 = 10.
    EXPECT_EQ(s16(map, 68), 15);
    EXPECT_EQ(s16(map, 70), 10);
    EXPECT_EQ(s16(map, 76), 20);
    EXPECT_EQ(s16(map, 78), 4);
    EXPECT_EQ(text_at(map, 80, 16), "items.lst");
    EXPECT_EQ(s16(map, 96), 150);
    for (int t = 0; t < 20; ++t) {
        const std::size_t at = 98 + 30 * static_cast<std::size_t>(t);
        EXPECT_EQ(s16(map, at), 0) << t;             // move cost
        EXPECT_EQ(s16(map, at + 2), 0) << t;         // icon
        EXPECT_EQ(map[at + 4], '.') << t;            // symbol
        EXPECT_TRUE(all_bytes(map, at + 5, at + 30, 0)) << t;
    }
    // A run marker is as long as a province record, 48 bytes, so the three records start at 698,
    // 746 and 794.
    const std::size_t runs = 98 + 600;
    // The first byte tells the two kinds apart: a run has '~' where a province has its terrain
    // number.
    EXPECT_EQ(map[runs], '~');
    EXPECT_TRUE(all_bytes(map, runs + 1, runs + 6, 0));
    // Ten full rows of 30 plus 15 columns come before the edited cell, 315 in all; 600 - 315 - 1 =
    // 284 come after it.
    EXPECT_EQ(u16(map, runs + 6), 315);
    EXPECT_EQ(u16(map, runs + 8), 0);
    EXPECT_TRUE(all_bytes(map, runs + 10, runs + 48, 0));
    const std::size_t prov = runs + 48;
    EXPECT_EQ(static_cast<std::int8_t>(map[prov]), 0);  // terrain
    EXPECT_EQ(u16(map, prov + 4), 0x08);                // coastal
    EXPECT_TRUE(all_bytes(map, prov + 6, prov + 34, 0));
    EXPECT_TRUE(all_bytes(map, prov + 34, prov + 42, 0xFF));  // no comments
    EXPECT_TRUE(all_bytes(map, prov + 42, prov + 46, 0));
    EXPECT_EQ(s16(map, prov + 46), -1);  // extra value unknown
    EXPECT_EQ(map[prov + 48], '~');
    EXPECT_EQ(u16(map, prov + 48 + 6), 284);

    // Tree files: nothing but the terminator; the character file starts
    // with the 150 entries of the heraldry table, all end markers.
    for (const char* ext : {".loc", ".gld", ".mkt", ".fac"})
        EXPECT_EQ(read_bytes(std::string("testdb") + ext), (std::vector<std::uint8_t>{0, 0})) << ext;
    const auto chr = read_bytes("testdb.chr");
    // The table's length follows the position count typed in the form, 150, and not the default:
    // 1800 bytes, then the tree's terminator at offset 1800.
    ASSERT_EQ(chr.size(), 150u * 12 + 2);
    for (std::size_t i = 0; i < 150; ++i) {
        // An end marker is ten bytes of 0xFF followed by a zero word.
        EXPECT_TRUE(all_bytes(chr, 12 * i, 12 * i + 10, 0xFF)) << i;
        EXPECT_EQ(u16(chr, 12 * i + 10), 0) << i;
    }
    EXPECT_EQ(u16(chr, 1800), 0);

    // Text store: the header of an empty store, its check sum, the text
    // area and the entry table of free slots.
    const auto stg = read_bytes("testdb.stg");
    // A 24-byte header, 2000 bytes of text area and 100 slots of 4 bytes: 2424 in all.
    ASSERT_EQ(stg.size(), 24u + 2000 + 4 * 100);
    EXPECT_EQ(u32(stg, 0), 0u);
    EXPECT_EQ(u32(stg, 4), 100u);
    EXPECT_EQ(u32(stg, 8), 2000u);
    EXPECT_EQ(u32(stg, 12), 0u);
    EXPECT_EQ(u32(stg, 16), 0u);
    EXPECT_EQ(u16(stg, 20), 0);
    // The check sum adds up the header's values modulo 65536, here 100 + 2000 = 2100.
    EXPECT_EQ(u16(stg, 22), (0 + 100 + 2000 + 0 + 0) % 65536);
    EXPECT_TRUE(all_bytes(stg, 24 + 2000, stg.size(), 0xFF));
    // No temporary file may be left behind after a save.
    EXPECT_FALSE(fs::exists("testdb.tmp"));

    // Second run: open it again.
    HeadlessHost second;
    Framebuffer opened;
    MapHeader header{};
    // Filled by the action below, since the live program's records can only be read while it runs.
    ProvinceRecord edited{}, other{};
    second.push_key_name("space");
    second.push_text(hot(1) + hot(3) + "testdb\r");
    keep_frame(opened, second);
    second.push_action([&] {
        // An ASSERT in a lambda leaves only the lambda. The copies would then stay zeroed and the
        // checks after the run would fail.
        ASSERT_NE(live_, nullptr);
        ASSERT_TRUE(live_->database_open());
        header = live_->world.header();
        edited = live_->world.province_at(15, 10);
        other = live_->world.province_at(0, 0);
    });
    second.push_text(hot(1) + hot(5) + "N");
    ASSERT_EQ(run_on(second), std::optional<int>(0));
    EXPECT_TRUE(same_title_bar(opened, title_reference("  Test World")));
    EXPECT_EQ(std::string(header.title), "Test World");
    EXPECT_EQ(std::string(header.db_name), "testdb");
    EXPECT_EQ(int{header.map_width}, 30);
    EXPECT_EQ(int{header.map_height}, 20);
    EXPECT_EQ(int{header.positions}, 150);
    EXPECT_EQ(int{header.terrain_count}, 20);
    EXPECT_EQ(int{edited.terrain}, 0);
    EXPECT_EQ(int{edited.province_flags}, 0x08);
    // Province (0, 0) was saved only as part of a run, so this checks that runs are expanded again
    // on loading.
    EXPECT_TRUE(is_blank_province(other));
    EXPECT_EQ(read_bytes("testdb.map"), map) << "quitting without saving leaves the file";
}

TEST_F(DatabaseTest, OpeningRefusesBadDatabasesAndKeepsTheOpenOne) {
    // Version 4 is the one accepted: one database is valid, one is newer, one is older, and one
    // has the right version but names an item list that doesn't exist.
    write_database("good", 4, "items.lst", "Good");
    write_database("v5", 5, "items.lst", "Five");
    write_database("v3", 3, "items.lst", "Three");
    write_database("noitems", 4, "gone.lst", "No items");
    // In the order of the names opened below, since message i is matched with screen i.
    const std::vector<std::string> expected = {
        str(530),
        format_checked(str(531), {"v5", 5}),
        format_checked(str(532), {4}),
        str(533) + "./gone.lst",
    };
    Framebuffer after;
    std::vector<std::string> names;
    host_.push_key_name("space");
    command(3);
    host_.push_text("good\r");
    for (const char* name : {"nosuch", "v5", "v3", "noitems"}) {
        command(3);
        // Each refusal leaves "good" open, so the save question comes back every round.
        host_.push_text("N");  // do not save the open one first
        host_.push_text(std::string(name) + "\r");
        // Taken before the "x" that dismisses the message.
        snap();
        host_.push_text("x");
        host_.push_action([&] { names.push_back(live_->world.db_name() + "/" + live_->world.title()); });
    }
    command(3);
    host_.push_key_name("Esc");  // cancels at the save question
    snap();
    keep_frame(after, host_);
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 5u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // An empty text is contained in every row, so a missing string would let the next check
        // pass for nothing.
        ASSERT_FALSE(expected[i].empty());
        EXPECT_TRUE(contains(row_of(screens_[i], 10), expected[i])) << expected[i] << "\n" << screens_[i];
        EXPECT_TRUE(contains(row_of(screens_[i], 11), str(28))) << screens_[i];
    }
    EXPECT_FALSE(contains(screens_[4], str(43))) << "no name asked after Esc\n" << screens_[4];
    // One entry per refused name: after each refusal both name and title are still those of
    // "good".
    EXPECT_EQ(names, std::vector<std::string>(4, "good/Good"));
    EXPECT_TRUE(same_title_bar(after, title_reference("  Good")));
}

TEST_F(DatabaseTest, NewDatabaseNeedsTheItemListAndAYes) {
    std::vector<bool> open;
    auto look = [&] { host_.push_action([&] { open.push_back(live_->database_open()); }); };
    host_.push_key_name("space");
    // The missing list is refused before the yes/no question comes up, so no answer is queued; the
    // "x" below dismisses the message.
    new_database("10", "10", "", "T", "missing.lst", "");
    snap();
    host_.push_text("x");
    look();
    // The no leaves nothing open, so the next attempt starts without a save question.
    new_database("10", "10", "", "T", "items.lst", "N");
    look();
    new_database("10", "10", "", "T", "items.lst", "\r");  // Enter is not the no answer
    look();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    EXPECT_EQ(open, (std::vector<bool>{false, false, true}));
    ASSERT_EQ(screens_.size(), 1u);
    const std::string refused = format_checked(str(527), {"missing.lst", "./"});
    EXPECT_TRUE(contains(screens_[0], refused)) << refused << "\n" << screens_[0];
    EXPECT_TRUE(contains(screens_[0], str(28)));
}

TEST_F(DatabaseTest, ASavedDatabaseIsSavedAgainWithoutANameAndQuitYesSaves) {
    std::vector<bool> files;
    host_.push_key_name("space");
    new_database("10", "12", "", "One", "items.lst", "Y");
    command(4);
    host_.push_text("one\r");
    // Deleting one of the files makes the next save visible: it comes back only if the save writes
    // it again.
    host_.push_action([&] { fs::remove("one.fac"); });
    command(4);  // no name asked: the menu keys that follow are not typed into a field
    host_.push_action([&] {
        files.push_back(fs::exists("one.fac"));
        // Removed once more, so that its return after the run can only be due to the save at quit.
        fs::remove("one.fac");
    });
    command(5);
    host_.push_text("Y");
    ASSERT_EQ(run(), std::optional<int>(0));
    // Sampled after the run, because the save on quitting happens after the script's last action.
    files.push_back(fs::exists("one.fac"));
    EXPECT_EQ(files, (std::vector<bool>{true, true}));
    EXPECT_EQ(read_bytes("one.chr").size(), 200u * 12 + 2) << "the default position count";
    // The height differs from the width, so swapped fields would show.
    EXPECT_EQ(s16(read_bytes("one.map"), 66), 12);
}

TEST_F(DatabaseTest, NewDatabaseOverAnOpenOneSavesItFirstWhenAskedTo) {
    write_database("good", 4, "items.lst", "Good");
    host_.push_key_name("space");
    command(3);
    host_.push_text("good\r");
    // The file must be back once the new database is open, which proves that the old one was
    // written first.
    host_.push_action([&] { fs::remove("good.fac"); });
    new_database("Y10", "10", "", "Other", "items.lst", "Y");  // "Y" answers the save question
    host_.push_action([&] {
        EXPECT_TRUE(fs::exists("good.fac"));
        EXPECT_EQ(live_->world.title(), "Other");
        EXPECT_TRUE(live_->world.needs_name());
    });
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
}

TEST_F(DatabaseTest, AFailedSaveIsShownAndTheDatabaseStaysOpen) {
    fs::create_directory("bad.map");
    // A file inside keeps the directory from being removed as an empty one, so the save can't
    // clear it out of the way.
    std::ofstream("bad.map/keep") << "x";
    bool open_after = false, unnamed_after = false;
    host_.push_key_name("space");
    new_database("10", "10", "", "Bad", "items.lst", "Y");
    command(4);
    host_.push_text("bad\rY");  // the name is taken (by the directory): replace it
    snap();
    host_.push_text("x");
    // A failed save must not count as naming the database, so the next save command asks for a
    // name again and "good2" is typed into that field.
    host_.push_action([&] {
        open_after = live_->database_open();
        unnamed_after = live_->world.needs_name();
    });
    command(4);
    host_.push_text("good2\r");
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_TRUE(contains(screens_[0], "Can't save bad.map: is a directory.")) << screens_[0];
    EXPECT_TRUE(contains(screens_[0], str(28))) << screens_[0];
    EXPECT_TRUE(open_after);
    EXPECT_TRUE(unnamed_after);
    EXPECT_TRUE(fs::is_directory("bad.map"));
    EXPECT_EQ(text_at(read_bytes("good2.map"), 8, 40), "Bad");
}

TEST_F(DatabaseTest, SaveModeToggleSetsBalancedSaveAndCloseAsksTheQuitQuestion) {
    std::vector<bool> balanced;
    // Samples the flag from inside the script, so the three samples fall before the first toggle,
    // between the two, and after the second.
    auto look = [&] { host_.push_action([&] { balanced.push_back(live_->world.trees().balanced_save()); }); };
    host_.push_key_name("space");
    new_database("10", "10", "", "T", "items.lst", "Y");
    look();
    host_.push_text(hot(36));
    snap();
    host_.push_text("x");
    look();
    // Every toggle shows a message that waits for a key; the "x" dismisses it.
    host_.push_text(hot(36) + "x");
    look();
    // Closing the window asks the same save question as the quit command, and "N" ends the program
    // with exit code 0.
    host_.push_close();
    snap();
    host_.push_text("N");
    ASSERT_EQ(run(), std::optional<int>(0));
    EXPECT_EQ(balanced, (std::vector<bool>{false, true, false}));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_TRUE(contains(screens_[0], format_checked(str(83), {str(8)}))) << screens_[0];
    EXPECT_TRUE(contains(row_of(screens_[1], 21), str(36))) << screens_[1];
}

TEST_F(DatabaseTest, ClosingTheMapShowsTheNoDatabaseTitleAndEndsTheTrace) {
    bool open_before = false, traced = false, still_tracing = true, open_after = true;
    Framebuffer closed_bar;
    host_.push_key_name("space");
    new_database("10", "10", "", "T", "items.lst", "Y");
    host_.push_action([&] {
        open_before = live_->world.is_open();
        // Without a running trace, the check that closing ends it would prove nothing.
        live_->map.compass_key();  // start a trace at the cursor
        traced = live_->map.tracing();
        close_map(*live_);
        still_tracing = live_->map.tracing();
        open_after = live_->world.is_open();
        // The frame is copied within the same action, before the program can draw anything else.
        closed_bar = *host_.frame();
        close_map(*live_);  // nothing open: nothing happens
    });
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    EXPECT_TRUE(open_before);
    EXPECT_TRUE(traced);
    EXPECT_FALSE(still_tracing);
    EXPECT_FALSE(open_after);
    EXPECT_TRUE(same_title_bar(closed_bar, title_reference(str(21))));
}

}  // namespace
}  // namespace kv::test
