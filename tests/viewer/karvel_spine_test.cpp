#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/format.h"

#include "viewer_fixture.h"

namespace kv::test {
namespace {

constexpr int kPromptRow = 21;

TEST_F(ViewerTest, AboutScreenThenPromptThenQuit) {
    snap();                      // the about screen
    host_.push_key_name("space");
    snap();                      // the bare prompt
    host_.push_text(hot(1));     // the database submenu
    snap();
    host_.push_text(hot(5));     // Quit, free without a database
    const auto status = run();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_TRUE(contains(screens_[0], "K A R V E L")) << screens_[0];
    EXPECT_FALSE(contains(screens_[1], "K A R V E L")) << screens_[1];
    EXPECT_EQ(row_of(screens_[1], kPromptRow).substr(2, 2), "> ") << screens_[1];
    EXPECT_TRUE(contains(row_of(screens_[2], kPromptRow), "> " + str(201 + 1) + " "))
        << screens_[2];
}

TEST_F(ViewerTest, TitleBarShowsNoDatabaseTitleAndAboutBoxRestoresScreen) {
    host_.push_key_name("space");
    snap();
    EXPECT_FALSE(run().has_value());
    ASSERT_EQ(screens_.size(), 1u);
    // The 7x7 title characters are not text cells, so only the prompt and
    // frame are readable; the about box must be gone without a trace.
    EXPECT_FALSE(contains(screens_[0], "Press any key"));
    EXPECT_TRUE(contains(row_of(screens_[0], kPromptRow), "> "));
}

TEST_F(ViewerTest, HelpLinesShowOnQuestionMarkAndGoOnTheNextKey) {
    host_.push_key_name("space");
    host_.push_key_name("?");
    snap();
    host_.push_key_name("?");
    snap();
    host_.push_text(hot(1));
    snap();
    EXPECT_FALSE(run().has_value());
    ASSERT_EQ(screens_.size(), 3u);
    const std::string help1 = str(305), help2 = str(306);
    ASSERT_FALSE(help1.empty());
    EXPECT_TRUE(contains(row_of(screens_[0], kPromptRow), help1.substr(0, 20))) << screens_[0];
    EXPECT_TRUE(contains(row_of(screens_[0], kPromptRow + 1), help2.substr(0, 20))) << screens_[0];
    EXPECT_TRUE(contains(row_of(screens_[1], kPromptRow), help1.substr(0, 20)));
    EXPECT_FALSE(contains(row_of(screens_[2], kPromptRow), help1.substr(0, 20))) << screens_[2];
}

TEST_F(ViewerTest, EscInSubmenuReturnsToRootAndNonFreeEntriesDoNothing) {
    host_.push_key_name("space");
    host_.push_text(hot(1));
    host_.push_key_name("Esc");
    snap();
    // Search and view need an open database: their keys do nothing.
    host_.push_text(hot(37));
    host_.push_text(hot(44));
    snap();
    // Save, inside the free submenu, is not free either.
    host_.push_text(hot(1));
    host_.push_text(hot(4));
    snap();
    EXPECT_FALSE(run().has_value());
    ASSERT_EQ(screens_.size(), 3u);
    const std::string bare = row_of(screens_[0], kPromptRow);
    EXPECT_EQ(bare.substr(2, 3), "> " + std::string(1, ' ')) << screens_[0];
    EXPECT_EQ(row_of(screens_[1], kPromptRow), bare);
    EXPECT_TRUE(contains(row_of(screens_[2], kPromptRow), "> " + str(202) + " "));
}

// Without a database only the database submenu and its entries New, Open
// and Quit respond: every other hot key of the table, typed where it
// belongs, leaves the screen as it was (a command would at least show its
// box, even one not built yet).
TEST_F(ViewerTest, WithoutADatabaseOnlyFreeEntriesRespond) {
    // Each group: the screen after its first step is the one every later
    // key of the group must leave unchanged.
    std::vector<std::size_t> group_start;
    std::size_t snaps = 0;  // screens the script will have taken
    auto group = [&](auto first_step) {
        first_step();
        group_start.push_back(snaps++);
        snap();
    };
    auto ignored_key = [&](auto push) {
        push();
        snap();
        ++snaps;
    };
    group([&] { host_.push_key_name("space"); });
    for (int record : {27, 28, 29, 30, 36, 37, 44, 51}) ignored_key([&] { host_.push_text(hot(record)); });
    for (const char* k : {"Up", "Down", "Left", "Right", "Home", "End", "Enter"})
        ignored_key([&] { host_.push_key_name(k); });
    group([&] { host_.push_numlock(false); });
    for (const char* k : {"KP0", "KP1", "KP2", "KP3", "KP4", "KP6", "KP7", "KP8", "KP9"})
        ignored_key([&] { host_.push_key_name(k); });
    group([&] { host_.push_text(hot(1)); });
    for (int record : {4, 6, 7, 8, 9, 10}) ignored_key([&] { host_.push_text(hot(record)); });
    group_start.push_back(snaps);
    host_.push_key_name("?");
    snap();
    host_.push_text(hot(5));
    EXPECT_EQ(run(), std::optional<int>(0));
    EXPECT_EQ(host_.steps_left(), 0u);
    ASSERT_EQ(screens_.size(), snaps + 1);
    for (std::size_t g = 0; g + 1 < group_start.size(); ++g)
        for (std::size_t i = group_start[g] + 1; i < group_start[g + 1]; ++i)
            EXPECT_EQ(screens_[i], screens_[group_start[g]]) << "group " << g << ", key " << i;
    // The submenu's own help lines (help index 4: strings 311 and 312).
    const std::string& help = screens_.back();
    EXPECT_TRUE(contains(row_of(help, kPromptRow), str(311).substr(0, 20))) << help;
    EXPECT_TRUE(contains(row_of(help, kPromptRow + 1), str(312).substr(0, 20))) << help;
}

TEST_F(ViewerTest, LowerCaseLetterSelectsTheSubmenu) {
    std::string k = hot(1);
    ASSERT_TRUE(std::isupper(static_cast<unsigned char>(k[0]))) << "hot key of the database menu";
    host_.push_key_name("space");
    host_.push_text(std::string(1, static_cast<char>(std::tolower(k[0]))));
    snap();
    EXPECT_FALSE(run().has_value());
    EXPECT_TRUE(contains(row_of(screens_[0], kPromptRow), "> " + str(202) + " "));
}

TEST_F(ViewerTest, MissingStringFileEndsWithFailureStatusAndExplains) {
    std::filesystem::remove("dbstring");
    testing::internal::CaptureStderr();
    const auto status = run();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_TRUE(contains(err, "lis_init")) << err;
}

// Without a screen the program cannot show the fatal error: it says why on
// standard error, logs it and ends with a failure status.
TEST_F(ViewerTest, NoGraphicsModeIsAFatalErrorOnStandardErrorAndInTheLog) {
    // On the heap: a host holds a whole frame, too much beside the viewer
    // on a test's stack.
    const auto no_video = std::make_unique<HeadlessHost>(HeadlessOptions{.video_ok = false});
    no_video->push_key_name("space");
    testing::internal::CaptureStderr();
    const auto status = run_on(*no_video);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    const std::string why = str(548);
    ASSERT_FALSE(why.empty());
    EXPECT_TRUE(contains(err, why)) << err;
    std::ifstream log(str(19));
    std::stringstream logged;
    logged << log.rdbuf();
    EXPECT_TRUE(contains(logged.str(), str(10) + why)) << logged.str();
    EXPECT_EQ(no_video->steps_left(), 1u);  // it never waited for a key
}

// Closing the window with no database open ends the program at once.
TEST_F(ViewerTest, CloseRequestWithoutADatabaseEndsAtOnce) {
    host_.push_key_name("space");
    host_.push_close();
    host_.push_text(hot(1));  // never read
    const auto status = run();
    EXPECT_EQ(status, std::optional<int>(0));
    EXPECT_EQ(host_.steps_left(), 1u);
}

// The save-mode toggle needs a database, and says which way it went:
// string 83 with string 8 (now on) the first time, string 9 (now off) the
// second.
TEST_F(ViewerTest, SaveModeToggleSaysOnThenOff) {
    const std::string on = format_checked(str(83), {str(8)});
    const std::string off = format_checked(str(83), {str(9)});
    ASSERT_NE(on, off);
    host_.push_key_name("space");
    host_.push_text(hot(36));  // no database yet: ignored
    snap();
    host_.push_text(hot(1).append(hot(2)));
    host_.push_text("12");
    host_.push_key_name("Enter");
    host_.push_text("10");
    host_.push_key_name("Enter");
    host_.push_key_name("Enter");
    host_.push_text("Toggle world");
    host_.push_key_name("Enter");
    host_.push_text("items.lst");
    host_.push_key_name("Enter");
    host_.push_text("Y");
    host_.push_text(hot(36));
    snap();
    host_.push_key_name("space");
    host_.push_text(hot(36));
    snap();
    host_.push_key_name("space");
    EXPECT_FALSE(run().has_value());
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_FALSE(contains(screens_[0], on)) << screens_[0];
    EXPECT_TRUE(contains(screens_[1], on)) << screens_[1];
    EXPECT_TRUE(contains(screens_[2], off)) << screens_[2];
}

TEST_F(ViewerTest, ScriptedRunnerDrivesTheProgramAndPrintsTheScreen) {
    std::ofstream("script.txt") << "# about screen, then quit\n"
                                   "key space\n"
                                   "show\n"
                                << "type " << hot(1) << "\n"
                                << "type " << hot(5) << "\n";
    const std::string cmd = std::string(KV_SCREENPLAY_PATH) + " karvel script.txt > out.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in("out.txt");
    std::stringstream out;
    out << in.rdbuf();
    EXPECT_TRUE(contains(out.str(), "--- screen\n")) << out.str();
    EXPECT_TRUE(contains(out.str(), "program ended with status 0\n")) << out.str();
}

// Runs the scripted runner on a script; returns its exit status and puts
// standard output and standard error, merged in the order written, in
// `out`.
int run_screenplay(const std::string& script_file, const std::string& script, std::string& out) {
    std::ofstream(script_file) << script;
    const std::string cmd = std::string(KV_SCREENPLAY_PATH) + " karvel " + script_file + " > merged.txt 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream in("merged.txt");
    std::stringstream text;
    text << in.rdbuf();
    out = text.str();
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST_F(ViewerTest, ScriptedRunnerRefusesABadScriptNamingTheLine) {
    struct Case {
        const char* script;
        const char* where;
    };
    const Case cases[] = {
        {"key space\nfrobnicate 3\n", "bad.txt:2:"},
        {"# fine\n\nkey NoSuchKey\n", "bad.txt:3:"},
        {"click 10\n", "bad.txt:1:"},
        {"numlock maybe\n", "bad.txt:1:"},
        {"key space\nwait -5\n", "bad.txt:2:"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(run_screenplay("bad.txt", c.script, out), 2) << c.script;
        EXPECT_TRUE(contains(out, c.where)) << c.script << out;
        EXPECT_FALSE(contains(out, "program ended")) << out;  // nothing was run
    }
    const int rc = std::system((std::string(KV_SCREENPLAY_PATH) + " karvel no-such-script 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 2);
}

TEST_F(ViewerTest, ScriptedRunnerExitStatusFollowsTheScript) {
    std::string out;
    // The script runs out while the program waits: read to its end, 0,
    // and the program did not end.
    EXPECT_EQ(run_screenplay("open.txt", "key space\n", out), 0);
    EXPECT_FALSE(contains(out, "program ended")) << out;

    // The program ends before the script does: the status line first,
    // then the complaint, and a failure.
    EXPECT_EQ(run_screenplay("early.txt", "key space\ntype " + hot(1) + hot(5) + "\nkey space\n", out), 1);
    const std::size_t ended = out.find("program ended with status 0\n");
    const std::size_t unread = out.find("1 script step unread");
    ASSERT_NE(ended, std::string::npos) << out;
    ASSERT_NE(unread, std::string::npos) << out;
    EXPECT_LT(ended, unread) << out;
}


// The scripted runner as a user would drive it: create a database, save it
// under a name, quit; a second script opens it and shows its title.
TEST_F(ViewerTest, ScriptedRunnerCreatesSavesAndReopensADatabase) {
    std::ofstream("create.txt") << "key space\n"
                                << "type " << hot(1) << hot(2) << "\n"
                                << "type 12\nkey Enter\ntype 10\nkey Enter\nkey Enter\n"
                                << "type Scripted World\nkey Enter\ntype items.lst\nkey Enter\n"
                                << "type Y\n"
                                << "type " << hot(1) << hot(4) << "\n"
                                << "type scripted\nkey Enter\n"
                                << "type " << hot(1) << hot(5) << "\ntype N\n";
    const std::string sp = std::string(KV_SCREENPLAY_PATH) + " karvel ";
    ASSERT_EQ(std::system((sp + "create.txt > out1.txt").c_str()), 0);
    std::ifstream map("scripted.map", std::ios::binary);
    ASSERT_TRUE(map.good());
    std::string header(98, '\0');
    map.read(header.data(), 98);
    EXPECT_EQ(header.substr(8, 15), std::string("Scripted World", 15));
    EXPECT_EQ(header.substr(48, 9), std::string("scripted", 9));
    EXPECT_EQ(static_cast<unsigned char>(header[64]), 12);  // width
    EXPECT_EQ(static_cast<unsigned char>(header[66]), 10);  // height
    for (const char* ext : {".loc", ".chr", ".gld", ".mkt", ".fac", ".stg"})
        EXPECT_TRUE(std::filesystem::exists(std::string("scripted") + ext)) << ext;

    std::ofstream("open.txt") << "key space\n"
                              << "type " << hot(1) << hot(3) << "\n"
                              << "type scripted\nkey Enter\n"
                              << "show\n"
                              << "type " << hot(1) << hot(5) << "\ntype N\n";
    // Quit asks its save question only while a database is open, so the
    // final "N" is read (and the runner exits 0) only if the open worked.
    ASSERT_EQ(std::system((sp + "open.txt > out2.txt").c_str()), 0);
    std::ifstream in("out2.txt");
    std::stringstream out;
    out << in.rdbuf();
    EXPECT_TRUE(contains(out.str(), "program ended with status 0")) << out.str();
    EXPECT_FALSE(contains(out.str(), str(530).substr(0, 20))) << out.str();
}

// The demo world through the scripted runner: the panel's heading names
// the cursor's province; a grey key and a keypad compass key (NumLock off)
// each move it one column east.
TEST_F(ViewerTest, ScriptedRunnerMovesTheCursorOnTheDemoWorld) {
    std::ofstream("walk.txt") << "key space\n"
                              << "type " << hot(1) << hot(3) << "demo\nkey Enter\n"
                              << "show\nkey Right\nshow\nnumlock off\nkey KP6\nshow\n"
                              << "type " << hot(1) << hot(5) << "\ntype N\n";
    const std::string cmd = std::string(KV_SCREENPLAY_PATH) + " karvel walk.txt > walk_out.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in("walk_out.txt");
    std::stringstream out;
    out << in.rdbuf();
    // The heading "x,y - terrain" on the panel's first row, one per screen.
    std::vector<std::pair<int, int>> at;
    std::istringstream lines(out.str());
    std::string line;
    int screen_row = -1;
    while (std::getline(lines, line)) {
        if (line == "--- screen") {
            screen_row = 0;
            continue;
        }
        if (screen_row < 0) continue;
        if (line == "---") {
            screen_row = -1;
            continue;
        }
        if (screen_row++ != 2 || line.size() < 60) continue;
        int x = 0, y = 0;
        if (std::sscanf(line.c_str() + 49, " %d,%d -", &x, &y) == 2) at.emplace_back(x, y);
    }
    ASSERT_EQ(at.size(), 3u) << out.str();
    EXPECT_EQ(at[1].first, at[0].first + 1);
    EXPECT_EQ(at[1].second, at[0].second);
    EXPECT_EQ(at[2].first, at[0].first + 2);
    EXPECT_EQ(at[2].second, at[0].second);
}

}  // namespace
}  // namespace kv::test
