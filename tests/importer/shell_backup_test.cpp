#include <gtest/gtest.h>

#include <string>

#include "importer/import_run.h"
#include "shell_support.h"

namespace kv::test::shell {
namespace {

// Writes the eight files of a database with contents naming each one.
void write_database_files(const std::string& name, std::string_view skip = {}) {
    for (std::string_view ext : kMasterExtensions) {
        if (ext == skip) continue;
        write_all(name + std::string(ext), "contents of " + name + std::string(ext));
    }
}

class ShellBackup : public ::testing::TestWithParam<std::string> {};

TEST_P(ShellBackup, MakesTheDirectoryAndCopiesEveryFileUnderItsName) {
    TempCwd dir("backup");
    const std::string name = GetParam();
    write_database_files(name);
    std::string msg;
    ASSERT_TRUE(make_backups("./", name, msg)) << msg;
    ASSERT_TRUE(fs::is_directory("backup"));
    for (std::string_view ext : kMasterExtensions) {
        const std::string file = name + std::string(ext);
        EXPECT_EQ(read_all(fs::path("backup") / file), "contents of " + file) << file;
    }
    // Only the copies are there, and the name ran nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator("backup"), fs::directory_iterator()), 8);
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("backup/pwned"));
}

// Names that a command interpreter would read as more than a file name.
INSTANTIATE_TEST_SUITE_P(Names, ShellBackup,
                         ::testing::Values("master", "a;b", "x y", "$(touch pwned)", "c&&touch pwned", "-rf",
                                           "q'uote\""),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                             return "name" + std::to_string(p.index);
                         });

TEST(ShellBackupStep, ReplacesTheCopiesOfTheRunBeforeAndSkipsMissingFiles) {
    TempCwd dir("backup_again");
    fs::create_directory("backup");
    write_all("backup/m.loc", "old loc");
    write_all("backup/m.dst", "old dst");
    write_all("backup/other.map", "another database");
    write_database_files("m", ".dst");
    std::string msg;
    ASSERT_TRUE(make_backups("./", "m", msg));
    EXPECT_EQ(read_all("backup/m.loc"), "contents of m.loc");
    EXPECT_EQ(read_all("backup/m.map"), "contents of m.map");
    // A database without a DST file has none to copy; the old copy stays.
    EXPECT_EQ(read_all("backup/m.dst"), "old dst");
    EXPECT_EQ(read_all("backup/other.map"), "another database");
}

// A master file that is there but cannot be read (a link to nothing)
// stops the backup with its message; one that is not there is skipped.
TEST(ShellBackupStep, UnreadableFileStopsTheBackup) {
    TempCwd dir("backup_unreadable");
    write_database_files("m", ".dst");
    fs::remove("m.gld");
    fs::create_symlink("nowhere", "m.gld");
    std::string msg;
    EXPECT_FALSE(make_backups("./", "m", msg));
    EXPECT_EQ(msg, "Can't read m.gld for the backup.");
    EXPECT_FALSE(fs::exists("backup/m.loc"));
}

TEST(ShellBackupStep, UnusableDirectoryFailsWithItsMessage) {
    TempCwd dir("backup_bad");
    write_database_files("m");
    write_all("backup", "a file where the directory should be");
    std::string msg;
    EXPECT_FALSE(make_backups("./", "m", msg));
    EXPECT_EQ(msg, "Can't create or read directory ./backup");
    EXPECT_EQ(read_all("backup"), "a file where the directory should be");
}

TEST(ShellBackupStep, PrefixNamesTheDataDirectory) {
    TempCwd dir("backup_prefix");
    fs::create_directory("data");
    write_all("data/m.map", "map");
    std::string msg;
    ASSERT_TRUE(make_backups("data/", "m", msg));
    EXPECT_EQ(read_all("data/backup/m.map"), "map");
    EXPECT_FALSE(fs::exists("backup"));
}

}  // namespace
}  // namespace kv::test::shell
