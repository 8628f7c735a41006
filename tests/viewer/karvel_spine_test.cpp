#include <fstream>
#include <sstream>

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
    EXPECT_EQ(row(screens_[1], kPromptRow).substr(2, 2), "> ") << screens_[1];
    EXPECT_TRUE(contains(row(screens_[2], kPromptRow), "> " + str(201 + 1) + " "))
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
    EXPECT_TRUE(contains(row(screens_[0], kPromptRow), "> "));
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
    EXPECT_TRUE(contains(row(screens_[0], kPromptRow), help1.substr(0, 20))) << screens_[0];
    EXPECT_TRUE(contains(row(screens_[0], kPromptRow + 1), help2.substr(0, 20))) << screens_[0];
    EXPECT_TRUE(contains(row(screens_[1], kPromptRow), help1.substr(0, 20)));
    EXPECT_FALSE(contains(row(screens_[2], kPromptRow), help1.substr(0, 20))) << screens_[2];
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
    const std::string bare = row(screens_[0], kPromptRow);
    EXPECT_EQ(bare.substr(2, 3), "> " + std::string(1, ' ')) << screens_[0];
    EXPECT_EQ(row(screens_[1], kPromptRow), bare);
    EXPECT_TRUE(contains(row(screens_[2], kPromptRow), "> " + str(202) + " "));
}

TEST_F(ViewerTest, LowerCaseLetterSelectsTheSubmenu) {
    std::string k = hot(1);
    ASSERT_TRUE(std::isupper(static_cast<unsigned char>(k[0]))) << "hot key of the database menu";
    host_.push_key_name("space");
    host_.push_text(std::string(1, static_cast<char>(std::tolower(k[0]))));
    snap();
    EXPECT_FALSE(run().has_value());
    EXPECT_TRUE(contains(row(screens_[0], kPromptRow), "> " + str(202) + " "));
}

TEST_F(ViewerTest, MissingStringFileEndsWithFailureStatusAndExplains) {
    std::filesystem::remove("dbstring");
    const auto status = run();
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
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

TEST_F(ViewerTest, ScriptedRunnerRefusesABadScriptNamingTheLine) {
    std::ofstream("bad.txt") << "key space\nfrobnicate 3\n";
    const std::string cmd = std::string(KV_SCREENPLAY_PATH) + " karvel bad.txt 2> err.txt";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 2);
    std::ifstream in("err.txt");
    std::stringstream err;
    err << in.rdbuf();
    EXPECT_TRUE(contains(err.str(), ":2:")) << err.str();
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

}  // namespace
}  // namespace kv::test
