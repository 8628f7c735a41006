// The real tarnip on the headless host: the menu screen, its profiles and
// options, and whole import runs with the files they leave.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "importer/import_run.h"
#include "importer/report_date.h"
#include "importer/userpref.h"
#include "shell_support.h"

namespace kv::test::shell {
namespace {

// Field boxes of the menu screen: row, first and last column.
struct Box {
    // Zero-based text cells, with c1 included: {4, 63, 74} is the twelve columns 63 to 74 of row
    // 4.
    int row, c0, c1;
};
constexpr Box kMaster{2, 17, 53}, kImport{4, 17, 53}, kType{4, 63, 74}, kBackup{8, 70, 74}, kPause{10, 70, 74};
// In the order of the keys C, F, G, K, P, which is also the order of the first five option bytes
// of a profile. The loops below rely on one index meaning the same field in all three.
constexpr Box kModes[5] = {{8, 16, 36}, {10, 16, 36}, {12, 16, 36}, {14, 16, 36}, {14, 54, 74}};
// The window's last row depends on the screen, so callers of status_rows pass it: 22 normally
// (seven rows), 28 on the 250-line screen (thirteen).
constexpr int kStatusFirstRow = 16;

class ShellTarnip : public TarnipTest {
protected:
    // Trimming makes an empty field compare equal to "" and hides the padding up to the box's
    // edge.
    std::string value(const std::string& screen, Box b) { return trim(cells_of(screen, b.row, b.c0, b.c1)); }
    // Two cells in from the left edge is inside even the narrowest boxes: for kBackup, columns 70
    // to 74, the click lands on column 72.
    void click(Box b) { click_cell(b.c0 + 2, b.row); }
    // The sample report and a master database beside it.
    void prepare_run(const std::string& master = "master") {
        // Call this once per directory: copy_file throws if turn.txt is already there. The new
        // master has no DST file, so finding one later proves that an import run got as far as
        // saving.
        make_master(master);
        fs::copy_file(std::string(KV_DATA_DIR) + "/sample_turn.txt", "turn.txt");
    }
    UserPrefs saved_prefs() {
        const std::string bytes = read_all("userpref");
        const auto p = parse_userpref(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        // Settings that do not parse come back as a default-constructed UserPrefs, not as a
        // failure, so the defaults test checks the file's size as well.
        return p.value_or(UserPrefs{});
    }
    // Lines of the status window in a screen.
    std::vector<std::string> status_rows(const std::string& screen, int last_row) {
        std::vector<std::string> out;
        // Columns 3 to 77 are 75 cells, the same width to which Tarnip::status_text cuts a line.
        // Trimming also removes the indentation of indented messages.
        for (int r = kStatusFirstRow; r <= last_row; ++r) out.push_back(trim(cells_of(screen, r, 3, 77)));
        return out;
    }
    static bool any_row_is(const std::vector<std::string>& rows, const std::string& text) {
        // The whole trimmed row must match, so a message that is cut short or has other text
        // beside it does not count.
        return std::find(rows.begin(), rows.end(), text) != rows.end();
    }
    // A run that stops with the error box: names the two files, clicks
    // Go!, answers the box and leaves the menu. The screens are the menu
    // before Go!, the error box and the menu after it.
    void stopped_run(const std::string& master, const std::string& import) {
        // All input is queued before run() starts, in the order the program will ask for it. This
        // first space closes the about box; a queued snap() takes its picture when the program
        // reaches that place in the queue.
        host_.push_key_name("space");
        set_name('M', master);
        set_name('I', import);
        snap();
        go();
        snap();
        host_.push_key_name("space");
        snap();
        host_.push_key_name("Esc");
        // A failed ASSERT here only leaves this helper, not the test. Callers therefore wrap the
        // call in ASSERT_NO_FATAL_FAILURE before they index screens_.
        ASSERT_EQ(run(), std::optional<int>(0));
        ASSERT_EQ(screens_.size(), 3u);
    }
    // A turn report whose many rule lines, before any section, each give
    // a line in the status window.
    void write_long_report(int rules) {
        std::string text;
        for (int i = 0; i < rules; ++i) text += "----\n";
        text += "Vostrel Games Turn Report\n";
        write_all("long.txt", text);
    }
};

TEST_F(ShellTarnip, WithoutSettingsTheMenuShowsTheDefaults) {
    snap();  // the about box
    host_.push_key_name("space");
    snap();
    host_.push_key_name("Esc");
    const auto status = run();
    ASSERT_EQ(status, std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_TRUE(contains(screens_[0], "T A R N I P"));
    const std::string& s = screens_[1];
    EXPECT_FALSE(contains(s, "T A R N I P"));
    EXPECT_EQ(value(s, kType), str(sid::kImportTypeFirst)) << s;
    EXPECT_EQ(value(s, kMaster), "");
    EXPECT_EQ(value(s, kImport), "");
    EXPECT_EQ(value(s, kBackup), str(sid::kYesValue));
    EXPECT_EQ(value(s, kPause), str(sid::kStateOn));
    // Modes count from 0 at kConflictModeFirst, and every category starts at mode 1.
    for (const Box& b : kModes) EXPECT_EQ(value(s, b), str(sid::kConflictModeFirst + 1)) << b.row << "," << b.c0;
    for (int label : {493, 494, 495, 496, 497}) EXPECT_TRUE(contains(s, str(label))) << label;
    EXPECT_TRUE(contains(row_of(s, 20), "Go!"));
    EXPECT_TRUE(contains(row_of(s, 20), "Quit!"));
    // Leaving the menu writes the settings.
    const std::string bytes = read_all("userpref");
    EXPECT_EQ(bytes.size(), 259u);
    EXPECT_EQ(saved_prefs(), default_userpref());
}

TEST_F(ShellTarnip, EachProfileKeepsItsOwnNamesAndOptions) {
    host_.push_key_name("space");
    set_name('M', "alpha");
    // Menu keys work in either case; the tests mix the two.
    set_name('i', "a.txt");
    host_.push_text("b");  // backup off
    host_.push_text("C");  // forces: take newer
    snap();
    host_.push_text("T");
    snap();
    set_name('M', "beta");
    host_.push_text("s");
    // T flips between the two profiles, so the three presses in this test go 0 to 1, back to 0,
    // and to 1 again. The profile left showing is the one saved as the type.
    host_.push_text("T");
    snap();
    host_.push_text("t");
    snap();
    host_.push_key_name("Esc");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 4u);
    EXPECT_EQ(value(screens_[0], kMaster), "alpha");
    EXPECT_EQ(value(screens_[0], kImport), "a.txt");
    EXPECT_EQ(value(screens_[0], kBackup), str(sid::kNoValue));
    EXPECT_EQ(value(screens_[0], kModes[0]), str(sid::kConflictModeFirst + 2));

    // The other profile has its own settings, all at their defaults.
    EXPECT_EQ(value(screens_[1], kType), str(sid::kImportTypeFirst + 1));
    EXPECT_EQ(value(screens_[1], kMaster), "");
    EXPECT_EQ(value(screens_[1], kBackup), str(sid::kYesValue));
    EXPECT_EQ(value(screens_[1], kModes[0]), str(sid::kConflictModeFirst + 1));

    // Back to the first, intact; and again to the second, as left.
    EXPECT_EQ(value(screens_[2], kType), str(sid::kImportTypeFirst));
    EXPECT_EQ(value(screens_[2], kMaster), "alpha");
    EXPECT_EQ(value(screens_[2], kPause), str(sid::kStateOn));
    EXPECT_EQ(value(screens_[3], kMaster), "beta");
    EXPECT_EQ(value(screens_[3], kPause), str(sid::kStateOff));

    const UserPrefs p = saved_prefs();
    EXPECT_EQ(p.type, 1);
    EXPECT_EQ(p.profiles[0].master_name, "alpha");
    EXPECT_EQ(p.profiles[0].import_name, "a.txt");
    // Bytes 0 to 4 are the conflict modes and byte 6 holds the flags. One C raised byte 0 from 1
    // to 2, and b cleared the backup flag, leaving only the pause flag.
    const std::array<std::uint8_t, 8> opts0{2, 1, 1, 1, 1, 1, kPauseStatus, 0};
    EXPECT_EQ(p.profiles[0].options, opts0);
    EXPECT_EQ(p.profiles[1].master_name, "beta");
    // The mirror image of the first profile's flags: s cleared the pause and left the backup on,
    // and no mode was touched.
    const std::array<std::uint8_t, 8> opts1{1, 1, 1, 1, 1, 1, kBackupMaster, 0};
    EXPECT_EQ(p.profiles[1].options, opts1);
}

TEST_F(ShellTarnip, EachConflictKeyAdvancesItsOwnCategory) {
    host_.push_key_name("space");
    const std::string keys = "CFGKP";
    for (char k : keys) {
        host_.push_text(std::string(1, k));
        snap();
    }
    // Four presses bring a mode back to where it started.
    for (int i = 0; i < 3; ++i) host_.push_text("c");
    // The sixth screen: with the C of the loop above this makes four presses, taking the first
    // mode through 1, 2, 3, 0 and back to 1.
    snap();
    host_.push_key_name("Esc");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 6u);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        for (std::size_t b = 0; b < 5; ++b) {
            // Screen i was taken after i + 1 keys, so fields 0 to i have moved on and the rest
            // have not. After "CF" (i = 1), fields 0 and 1 show mode 2 while fields 2 to 4 still
            // show mode 1.
            const int mode = b <= i ? 2 : 1;
            EXPECT_EQ(value(screens_[i], kModes[b]), str(sid::kConflictModeFirst + mode))
                << "after " << keys.substr(0, i + 1) << ", field " << b;
        }
    }
    EXPECT_EQ(value(screens_[5], kModes[0]), str(sid::kConflictModeFirst + 1));
    EXPECT_EQ(saved_prefs().profiles[0].options[0], 1);
    EXPECT_EQ(saved_prefs().profiles[0].options[4], 2);
}

TEST_F(ShellTarnip, ClicksOnFieldsActLikeTheirKeysAndOtherKeysAreIgnored) {
    host_.push_key_name("space");
    // This click switches to the second profile, so the clicks after it change that one; the saved
    // values are read from profiles[1] for the same reason.
    click(kType);
    click(kBackup);
    click(kPause);
    // Three clicks take the mode from 1 through 2 and 3 and wrap it round to 0.
    click(kModes[3]);
    click(kModes[3]);
    click(kModes[3]);
    host_.push_text("xyz1?");                // not menu keys
    host_.push_click(8 * 40 + 4, 8 * 17 + 4);  // outside every region
    snap();
    click_cell(58, 20);  // Quit!
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    const std::string& s = screens_[0];
    EXPECT_EQ(value(s, kType), str(sid::kImportTypeFirst + 1));
    EXPECT_EQ(value(s, kBackup), str(sid::kNoValue));
    EXPECT_EQ(value(s, kPause), str(sid::kStateOff));
    EXPECT_EQ(value(s, kModes[3]), str(sid::kConflictModeFirst + 0));
    EXPECT_EQ(value(s, kMaster), "");
    const UserPrefs p = saved_prefs();
    EXPECT_EQ(p.type, 1);
    EXPECT_EQ(p.profiles[1].options[3], 0);
    // Both flags share this byte, and with backup and pause each clicked off nothing is left in
    // it.
    EXPECT_EQ(p.profiles[1].options[6], 0);
}

TEST_F(ShellTarnip, NameEditorKeepsTheOldNameOnEmptyInputAndStores32Characters) {
    host_.push_key_name("space");
    set_name('M', "first");
    // Enter on an empty editor must not wipe the name entered just before.
    set_name('M', "");
    snap();
    host_.push_text("I");
    host_.push_text(std::string(40, 'r'));  // the editor takes 33
    snap();
    host_.push_key_name("Enter");
    snap();
    host_.push_key_name("Esc");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_EQ(value(screens_[0], kMaster), "first");
    // The editor's prompt one column into the field, and 33 characters.
    EXPECT_EQ(cells_of(screens_[1], 4, 18, 53), "> " + std::string(33, 'r') + " ") << screens_[1];
    // Two limits apply in turn: of the 40 characters typed the editor accepts 33, and storing the
    // name drops the 33rd.
    EXPECT_EQ(value(screens_[2], kImport), std::string(32, 'r'));
    EXPECT_EQ(saved_prefs().profiles[0].import_name, std::string(32, 'r'));
}

TEST_F(ShellTarnip, RightButtonQuitsAndSavesTheSettings) {
    host_.push_key_name("space");
    // Moves the type away from its default, so the saved file can only show 1 if the right click
    // wrote the settings.
    host_.push_text("T");
    host_.push_click(100, 100, true);
    ASSERT_EQ(run(), std::optional<int>(0));
    EXPECT_EQ(saved_prefs().type, 1);
}

// Which of the two names the user sets before clicking Go!.
class ShellGoWithOneName : public ShellTarnip, public ::testing::WithParamInterface<char> {};

TEST_P(ShellGoWithOneName, DoesNothing) {
    prepare_run();
    host_.push_key_name("space");
    if (GetParam() == 'M') set_name('M', "master");
    else set_name('I', "turn.txt");
    snap();
    go();
    snap();
    host_.push_text("C");  // the menu still answers
    snap();
    host_.push_key_name("Esc");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    // The whole screen is compared, so an error box, a status window or a changed field would all
    // fail here.
    EXPECT_EQ(screens_[1], screens_[0]);
    EXPECT_EQ(value(screens_[2], kModes[0]), str(sid::kConflictModeFirst + 2));
    EXPECT_FALSE(fs::exists("backup"));
    // make_master leaves no DST file, so one here would mean that a save had taken place.
    EXPECT_FALSE(fs::exists("master.dst"));
}

INSTANTIATE_TEST_SUITE_P(Names, ShellGoWithOneName, ::testing::Values('M', 'I'),
                         [](const ::testing::TestParamInfo<char>& p) {
                             return std::string(p.param == 'M' ? "MasterOnly" : "ImportOnly");
                         });

TEST_F(ShellTarnip, ImportRunReadsTheReportAndSavesEveryFile) {
    prepare_run();
    const auto before = files_of("master");
    // Seven and not eight: a new database has no DST file until an import saves one.
    ASSERT_EQ(before.size(), 7u);
    host_.push_key_name("space");
    set_name('M', "master");
    set_name('I', "turn.txt");
    go();
    // An upper bound on the pauses of a full import, not an exact count, so the number of screens
    // is not checked. Each page is photographed before the space that dismisses it.
    for (int i = 0; i < 60; ++i) {
        snap();
        host_.push_key_name("space");
    }
    const auto status = run();
    ASSERT_EQ(status, std::optional<int>(0));

    // The window showed the run's steps and its end.
    // (The end's two lines may fall on two pages of the window.)
    bool recognised = false, finished = false, press = false;
    for (const std::string& s : screens_) {
        const auto rows = status_rows(s, 22);
        recognised = recognised || any_row_is(rows, "Recognized Vostrel turn -- proceeding");
        // Tested before the key prompt below, so a prompt seen on a page earlier than the finish
        // message does not count as the run's end.
        if (any_row_is(rows, str(sid::kFinished))) finished = true;
        if (finished && any_row_is(rows, str(sid::kPressAKey))) press = true;
    }
    EXPECT_TRUE(recognised);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(press);

    // The backups are the files from before the run; the DST file did not
    // exist yet, so it has no copy.
    for (const auto& [file, bytes] : before) EXPECT_EQ(read_all(fs::path("backup") / file), bytes) << file;
    EXPECT_FALSE(fs::exists("backup/master.dst"));

    // Every file of the master was written, the DST file among them.
    for (std::string_view ext : kMasterExtensions) EXPECT_TRUE(fs::exists("master" + std::string(ext))) << ext;
    EXPECT_FALSE(fs::exists("master.tmp"));
    for (const auto& e : fs::directory_iterator("."))
        EXPECT_NE(e.path().extension(), ".new") << "temporary left: " << e.path();

    // The header's character came in with the report's date.
    Db db;
    // Reads the saved files back through a separate database object, so the checks see what is on
    // disk and not the program's memory.
    ASSERT_TRUE(db.world.open_database("master", World::Damage::Report).ok);
    const CharacterRecord* c = db.world.trees().find<CharacterRecord>(12);
    ASSERT_NE(c, nullptr);
    const std::uint32_t date = read_date("03-15-95", kReportDateFormat, str(sid::kMonthList));
    // Rules out 0 first; otherwise a date that failed to parse could match a record whose
    // datestamp was never set.
    ASSERT_NE(date, 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(c->datestamp), date);
    DstFile dst(db.rep, "");
    dst.load_dst("./master.dst");
    EXPECT_TRUE(dst.dst_lookup("Male").has_value());
    EXPECT_TRUE(dst.dst_lookup("Female").has_value());

    // Lines no parser could read went to the parse log, one entry a line.
    if (fs::exists("parse.log")) {
        const std::string log = read_all("parse.log");
        // rfind with position 0 is a test for a prefix: it looks at the start of the log only.
        EXPECT_EQ(log.rfind("Could not parse \"", 0), 0u) << log;
        EXPECT_EQ(log.back(), '\n');
    }
    EXPECT_EQ(saved_prefs().profiles[0].master_name, "master");
}

TEST_F(ShellTarnip, MissingReportShowsTheErrorBoxAndMakesNoBackup) {
    prepare_run();
    ASSERT_NO_FATAL_FAILURE(stopped_run("master", "missing.txt"));
    EXPECT_EQ(trim(cells_of(screens_[1], 13, 15, 69)), "Can't open data file!") << screens_[1];
    EXPECT_TRUE(contains(row_of(screens_[1], 14), str(sid::kPressAKey)));
    // The run reports its steps in order on successive rows: opening the data file on row 16,
    // opening the map on 17, making backups on 18. The row reached tells how far a stopped run
    // got.
    EXPECT_TRUE(contains(row_of(screens_[1], kStatusFirstRow), "Opening the data file..."));
    // The box and the window are gone, the menu is as it was.
    EXPECT_EQ(screens_[2], screens_[0]);
    EXPECT_FALSE(fs::exists("backup"));
    EXPECT_FALSE(fs::exists("master.dst"));
}

TEST_F(ShellTarnip, MissingMasterShowsItsMessage) {
    prepare_run();
    ASSERT_NO_FATAL_FAILURE(stopped_run("nosuch", "turn.txt"));
    EXPECT_EQ(trim(cells_of(screens_[1], 13, 15, 69)), str(sid::kMapFileMissing));
    // The report opened without trouble, so the failure belongs to the second step, one row
    // further down.
    EXPECT_TRUE(contains(row_of(screens_[1], kStatusFirstRow + 1), "Opening the map..."));
    EXPECT_EQ(screens_[2], screens_[0]);
    EXPECT_FALSE(fs::exists("backup"));
}

// A master whose map header is damaged: the offset and the bytes put
// there, and the message the run shows.
struct OpenFailure {
    const char* what;
    // Byte position within the .map file.
    std::size_t offset;
    // Written over the bytes already there, so the file keeps its length.
    std::string bytes;
    // Number of the expected message in the string table; some of these messages have arguments to
    // fill in or a file name to add.
    int string_id;
};

class ShellOpenFailure : public ShellTarnip, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(ShellOpenFailure, ShowsItsMessageAndReturnsToTheMenu) {
    const OpenFailure& c = GetParam();
    prepare_run();
    std::string map = read_all("master.map");
    map.replace(c.offset, c.bytes.size(), c.bytes);
    write_all("master.map", map);
    // Taken after the damage is done: the run must leave even a broken master exactly as it found
    // it.
    const auto before = files_of("master");
    ASSERT_NO_FATAL_FAILURE(stopped_run("master", "turn.txt"));
    std::string expected = str(c.string_id);
    if (c.string_id == sid::kMapVersionTooNewFormat) expected = format_checked(expected, {"master", 5});
    // The argument is 4 although the header in this case holds 3, whereas the message for a
    // version that is too new is given the 5 found in the header.
    if (c.string_id == sid::kMapVersionTooOldFormat) expected = format_checked(expected, {4});
    // The message ends with the path that was tried, which is the name in the header behind the
    // data directory prefix.
    if (c.string_id == sid::kItemListMissing) expected += "./nosuch.lst";
    EXPECT_EQ(trim(cells_of(screens_[1], 13, 15, 69)), expected) << c.what << "\n" << screens_[1];
    EXPECT_EQ(screens_[2], screens_[0]) << c.what;
    EXPECT_FALSE(fs::exists("backup")) << c.what;
    EXPECT_EQ(files_of("master"), before) << c.what;
}

// Numbers are stored as two bytes, low byte first: 3c 00 is 60 and ff ff is -1. The explicit
// string lengths keep the zero bytes, which a plain literal would lose. For the item list the
// eleventh byte ends the name, so nothing of the old one can follow it.
INSTANTIATE_TEST_SUITE_P(
    Headers, ShellOpenFailure,
    ::testing::Values(OpenFailure{"version 5", 78, std::string("\x05\x00", 2), sid::kMapVersionTooNewFormat},
                      OpenFailure{"version 3", 78, std::string("\x03\x00", 2), sid::kMapVersionTooOldFormat},
                      OpenFailure{"item list missing", 80, std::string("nosuch.lst\0", 11), sid::kItemListMissing},
                      OpenFailure{"terrain count 60", 76, std::string("\x3c\x00", 2), sid::kBadTerrainCount},
                      OpenFailure{"terrain count -1", 76, std::string("\xff\xff", 2), sid::kBadTerrainCount}),
    [](const ::testing::TestParamInfo<OpenFailure>& p) {
        std::string name;
        // Test names may hold only letters, digits and underscores, and must differ within the
        // suite: "terrain count -1" becomes "terrain_count__1". The cast is needed because isalnum
        // is undefined for negative char values.
        for (char ch : std::string(p.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(ShellTarnip, BackupOffTouchesNoBackupDirectory) {
    prepare_run();
    host_.push_key_name("space");
    set_name('M', "master");
    set_name('I', "turn.txt");
    // Backup is on by default, so one press turns it off.
    host_.push_text("B");
    go();
    for (int i = 0; i < 10; ++i) host_.push_key_name("space");
    ASSERT_EQ(run(), std::optional<int>(0));
    EXPECT_FALSE(fs::exists("backup"));
    // Shows that the run really imported and saved, so the absent backup directory is not just the
    // result of a run that stopped early.
    EXPECT_TRUE(fs::exists("master.dst"));
}

TEST_F(ShellTarnip, UnusableBackupDirectoryStopsTheRun) {
    prepare_run();
    // A plain file under the name the directory needs, so the directory can be neither created nor
    // used.
    write_all("backup", "not a directory");
    const auto before = files_of("master");
    ASSERT_NO_FATAL_FAILURE(stopped_run("master", "turn.txt"));
    EXPECT_EQ(trim(cells_of(screens_[1], 13, 15, 69)), "Can't create or read directory ./backup");
    EXPECT_TRUE(contains(row_of(screens_[1], kStatusFirstRow + 2), "Making backups..."));
    // Backups come before the import and the save, so a stop at this step leaves the master
    // untouched.
    EXPECT_EQ(files_of("master"), before);
}

TEST_F(ShellTarnip, LongMasterNameUsesItsFirst15Characters) {
    // Exactly 15 letters, a to o. The 20 letters typed below must be cut to this name to open the
    // map, to back it up and to save it.
    prepare_run("abcdefghijklmno");
    host_.push_key_name("space");
    set_name('M', "abcdefghijklmnopqrst");
    set_name('I', "turn.txt");
    go();
    for (int i = 0; i < 10; ++i) host_.push_key_name("space");
    ASSERT_EQ(run(), std::optional<int>(0));
    EXPECT_TRUE(fs::exists("abcdefghijklmno.dst"));
    EXPECT_TRUE(fs::exists("backup/abcdefghijklmno.map"));
    for (const auto& e : fs::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().find("abcdefghijklmnop"), std::string::npos) << e.path();
}

TEST_F(ShellTarnip, MasterNamesWithShellCharactersAreJustFileNames) {
    for (const std::string name : {"a;b", "x y"}) {
        // Each name gets its own directory and its own copy of the runtime data. Without it the
        // second prepare_run would find turn.txt already there and throw.
        TempCwd inner("names");
        fs::copy(KV_RUNTIME_DATA_DIR, inner.path(), fs::copy_options::recursive);
        prepare_run(name);
        HeadlessHost host;
        host.push_key_name("space");
        host.push_text("M" + name);
        host.push_key_name("Enter");
        host.push_text("Iturn.txt");
        host.push_key_name("Enter");
        // The pixel at the centre of column 20, row 20, with cells of 8 by 8: the same Go! cell
        // that go() clicks on the fixture's host.
        host.push_click(8 * 20 + 4, 8 * 20 + 4);
        for (int i = 0; i < 10; ++i) host.push_key_name("space");
        {
            Tarnip t(host);
            ASSERT_EQ(t.run(), std::optional<int>(0)) << name;
        }
        EXPECT_TRUE(fs::exists(name + ".dst")) << name;
        EXPECT_TRUE(fs::exists("backup/" + name + ".map")) << name;
        EXPECT_TRUE(fs::exists("backup/" + name + ".loc")) << name;
        // These two would appear if "a;b" were split at the semicolon or "x y" at the space.
        EXPECT_FALSE(fs::exists("b.map")) << name;
        EXPECT_FALSE(fs::exists("y.map")) << name;
    }
}

// A file of the save whose temporary cannot be created (a directory
// stands in its place), and the message the run shows for it.
struct SaveBlocker {
    // Extension without its full stop, as it appears in the message.
    const char* name;
    // Name of the temporary file that the save would write for that extension, relative to the
    // data directory.
    const char* temporary;
};

class ShellFailedSave : public ShellTarnip, public ::testing::WithParamInterface<SaveBlocker> {};

TEST_P(ShellFailedSave, IsReportedAndLeavesTheFilesOfBefore) {
    const SaveBlocker& b = GetParam();
    // The message names the file and says why it could not be saved.
    const std::string message = "Can't save master." + std::string(b.name) + ": is a directory.";
    prepare_run();
    fs::create_directory(b.temporary);
    // With a file inside, the directory cannot be cleared away by a removal that works only on
    // empty directories.
    write_all(fs::path(b.temporary) / "keep", "x");
    const auto before = files_of("master");
    host_.push_key_name("space");
    set_name('M', "master");
    set_name('I', "turn.txt");
    host_.push_text("b");
    go();
    for (int i = 0; i < 10; ++i) {
        snap();
        host_.push_key_name("space");
    }
    ASSERT_EQ(run(), std::optional<int>(0));
    bool reported = false, finished = false;
    for (const std::string& s : screens_) {
        const auto rows = status_rows(s, 22);
        reported = reported || any_row_is(rows, message);
        // A failed save is reported but does not cut the run short: the finish message must still
        // appear.
        finished = finished || any_row_is(rows, str(sid::kFinished));
    }
    EXPECT_TRUE(reported);
    EXPECT_TRUE(finished);
    fs::remove_all(b.temporary);
    EXPECT_EQ(files_of("master"), before);
    // Holds for both blockers: whichever file cannot be written, the save puts none of the others
    // in place, so the master never mixes old and new files.
    EXPECT_FALSE(fs::exists("master.dst"));
}

INSTANTIATE_TEST_SUITE_P(Files, ShellFailedSave,
                         ::testing::Values(SaveBlocker{"map", "master.map.new"}, SaveBlocker{"dst", "master.dst.new"}),
                         [](const ::testing::TestParamInfo<SaveBlocker>& p) { return std::string(p.param.name); });

TEST_F(ShellTarnip, FullWindowPausesAndOSwitchesThePauseOff) {
    make_master("master");
    // Twenty rule lines and a title are far more than the seven rows of the window, so it has to
    // pause at least once.
    write_long_report(20);
    host_.push_key_name("space");
    set_name('M', "master");
    set_name('I', "long.txt");
    go();
    snap();  // the first pause
    host_.push_text("o");
    snap();  // the end of the run, without another pause
    host_.push_key_name("space");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    const auto first = status_rows(screens_[0], 22);
    // The prompt takes the right end of the window's last row, which is why only the six rows
    // above it are compared.
    EXPECT_EQ(cells_of(screens_[0], 22, 62, 75), Tarnip::kPausePrompt) << screens_[0];
    // The '$' is the line feed of the rule line, marked by status_text. The messages about opening
    // the files have already scrolled off the top.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(first[static_cast<std::size_t>(i)], "AL: \"----$\"") << screens_[0];
    const auto end = status_rows(screens_[1], 22);
    EXPECT_TRUE(any_row_is(end, str(sid::kPressAKey))) << screens_[1];
    EXPECT_FALSE(contains(screens_[1], Tarnip::kPausePrompt));
    // The change goes with the settings.
    EXPECT_FALSE(saved_prefs().profiles[0].pause_status());
    EXPECT_TRUE(saved_prefs().profiles[0].backup_master());
}

TEST_F(ShellTarnip, WithoutPauseALongImportScrollsThrough) {
    make_master("master");
    write_long_report(40);
    host_.push_key_name("space");
    set_name('M', "master");
    set_name('I', "long.txt");
    // Turns the pause off in the menu, before the run, where the test above does it during a
    // pause.
    host_.push_text("S");
    go();
    // A single picture is enough: if the window had paused, this would show the pause page instead
    // of the closing prompt, and the check below would fail.
    snap();
    host_.push_key_name("space");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_TRUE(any_row_is(status_rows(screens_[0], 22), str(sid::kPressAKey))) << screens_[0];
}

TEST_F(ShellTarnip, UserAbortEndsTheProgramAndTheMasterStaysAsItWas) {
    make_master("master");
    write_long_report(20);
    const auto before = files_of("master");
    host_.push_key_name("space");
    set_name('M', "master");
    set_name('I', "long.txt");
    host_.push_text("B");
    go();
    // Given at the first pause, q brings up a question instead of ending the run at once; the Esc
    // queued after the picture confirms it.
    host_.push_text("q");
    snap();
    host_.push_key_name("Esc");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_TRUE(contains(row_of(screens_[0], 9), "WARNING: User abort?")) << screens_[0];
    // The import changes the database in memory and the files are written only at the end, so an
    // abort on the way leaves them as they were.
    EXPECT_EQ(files_of("master"), before);
    EXPECT_FALSE(fs::exists("master.dst"));
}

TEST_F(ShellTarnip, UserAbortAnsweredWithSpaceGoesOn) {
    make_master("master");
    write_long_report(10);
    host_.push_key_name("space");
    set_name('M', "master");
    set_name('I', "long.txt");
    host_.push_text("B");
    go();
    host_.push_text("q");
    // Answers the abort question with no. The run then continues without a second pause, so the
    // next picture already shows its end.
    host_.push_key_name("space");
    snap();
    host_.push_key_name("space");
    ASSERT_EQ(run(), std::optional<int>(0));
    EXPECT_TRUE(any_row_is(status_rows(screens_[0], 22), str(sid::kPressAKey))) << screens_[0];
    EXPECT_TRUE(fs::exists("master.dst"));
    // Unlike o, the q key leaves the pause setting alone.
    EXPECT_TRUE(saved_prefs().profiles[0].pause_status());
}

TEST_F(ShellTarnip, PalScreenHas250LinesAndATallerStatusWindow) {
    std::string strings_file = read_all("dbstring");
    // The leading newline ties the match to the start of a line, so an entry such as 120 cannot be
    // taken for entry 20.
    const std::size_t at = strings_file.find("\n20 \"");
    ASSERT_NE(at, std::string::npos);
    // Searching from at + 1 skips the newline that begins the match. The newline found here is not
    // replaced, so the next entry keeps its own line.
    const std::size_t end = strings_file.find('\n', at + 1);
    // The mixed case shows that the setting is recognised whatever the case of its letters.
    strings_file.replace(at, end - at, "\n20 \"pAl\"");
    // Has to be written before run(), because the program loads its own string table when it
    // starts. The fixture's strings_ was loaded earlier and keeps the old entry.
    write_all("dbstring", strings_file);
    make_master("master");
    write_long_report(20);
    host_.push_key_name("space");
    set_name('M', "master");
    set_name('I', "long.txt");
    go();
    snap();
    host_.push_text("x");
    host_.push_key_name("space");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    ASSERT_NE(host_.frame(), nullptr);
    EXPECT_EQ(host_.frame()->height(), 250);
    const auto rows = status_rows(screens_[0], 28);
    // Rows 16 to 27 hold rule lines and row 28 the prompt: thirteen rows in place of seven.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)], "AL: \"----$\"") << screens_[0];
    EXPECT_EQ(cells_of(screens_[0], 28, 62, 75), Tarnip::kPausePrompt) << screens_[0];
}

TEST_F(ShellTarnip, MissingTemplateDatabaseIsFatalAndLogged) {
    // No input is queued, because the program must end by itself before it waits for a key.
    fs::remove("template.db");
    const auto status = run();
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    const std::string log = read_all(str(sid::kLogFileName));
    // Compares the whole file, so the log must hold this one entry and nothing else.
    EXPECT_EQ(log, str(sid::kFatalLabel) + "Can't open template database!\n");
    EXPECT_FALSE(fs::exists("userpref"));
}

// Without its string file the program ends before it opens a screen, with
// a failure status, and writes nothing.
TEST_F(ShellTarnip, MissingStringFileEndsTheProgramAtOnce) {
    // The fixture has already loaded its own string table, so only the program under test misses
    // the file.
    fs::remove("dbstring");
    host_.push_key_name("space");
    host_.push_key_name("Esc");
    testing::internal::CaptureStderr();
    const auto status = run();
    // Fetched before any assertion: a failed ASSERT would return with the capture still running,
    // and only one capture may be active at a time.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_FALSE(fs::exists("userpref"));
    EXPECT_FALSE(err.empty());
}

TEST_F(ShellTarnip, ParseLogTakesTextsExactlyAsGiven) {
    Tarnip t(host_);
    // Calls go through the interface that Tarnip implements for the importer; no run is needed for
    // the log to work.
    ImportUi& ui = t;
    ui.log_parse("Could not parse \"x\"\n");
    ui.log_parse("tail without end");
    // Read while the program object is still alive, so each call must have put its text in the
    // file already. The missing final newline shows that none is added.
    EXPECT_EQ(read_all("parse.log"), "Could not parse \"x\"\ntail without end");
}

}  // namespace
}  // namespace kv::test::shell
