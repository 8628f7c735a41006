// Saving several files all or none.

#include "foundation/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/foundation/test_support.h"

namespace kv {
namespace {

using test::ScratchDir;
namespace fs = test::fs;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The names in a directory, sorted.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicSave, WritesEveryFileAndLeavesNoTemporaries) {
    ScratchDir dir;
    test::write_file(dir.file("a"), "old a");
    AtomicSave save;
    save.add(dir.file("a"), bytes("new a"));
    save.add(dir.file("b"), bytes("new b"));
    save.add(dir.file("empty"), {});
    std::string failed = "untouched";
    ASSERT_TRUE(save.commit(&failed));
    EXPECT_EQ(failed, "untouched");
    EXPECT_EQ(test::read_file(dir.file("a")), "new a");
    EXPECT_EQ(test::read_file(dir.file("b")), "new b");
    EXPECT_EQ(test::read_file(dir.file("empty")), "");
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a", "b", "empty"}));
}

TEST(AtomicSave, AddingAPathAgainReplacesItsBytes) {
    ScratchDir dir;
    AtomicSave save;
    save.add(dir.file("a"), bytes("first"));
    save.add(dir.file("a"), bytes("second"));
    EXPECT_EQ(save.size(), 1u);
    ASSERT_TRUE(save.commit());
    EXPECT_EQ(test::read_file(dir.file("a")), "second");
}

// Each way a file can fail to be written; the files before and after it in
// the save keep their old contents and no temporary is left.
enum class Failure { TargetIsDirectory, MissingDirectory, TemporaryIsDirectory };

class AtomicSaveFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(AtomicSaveFailure, LeavesEveryOldFileIntact) {
    ScratchDir dir;
    test::write_file(dir.file("first"), "old first");
    test::write_file(dir.file("last"), "old last");
    std::string bad = dir.file("bad");
    switch (GetParam()) {
        case Failure::TargetIsDirectory: fs::create_directory(bad); break;
        case Failure::MissingDirectory: bad = dir.file("no_such_dir/bad"); break;
        case Failure::TemporaryIsDirectory:
            test::write_file(bad, "old bad");
            fs::create_directory(bad + ".new");
            break;
    }
    std::vector<std::string> before = listing(dir.path());

    AtomicSave save;
    save.add(dir.file("first"), bytes("new first"));
    save.add(bad, bytes("new bad"));
    save.add(dir.file("last"), bytes("new last"));
    std::string failed;
    EXPECT_FALSE(save.commit(&failed));
    EXPECT_EQ(failed, bad);
    EXPECT_EQ(test::read_file(dir.file("first")), "old first");
    EXPECT_EQ(test::read_file(dir.file("last")), "old last");
    if (GetParam() == Failure::TemporaryIsDirectory) {
        EXPECT_EQ(test::read_file(bad), "old bad");
    }
    EXPECT_EQ(listing(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, AtomicSaveFailure,
                         ::testing::Values(Failure::TargetIsDirectory, Failure::MissingDirectory,
                                           Failure::TemporaryIsDirectory));

TEST(AtomicSave, FailedCommitCanBeRetried) {
    ScratchDir dir;
    fs::create_directory(dir.file("x"));
    AtomicSave save;
    save.add(dir.file("x"), bytes("data"));
    EXPECT_FALSE(save.commit());
    fs::remove(dir.file("x"));
    EXPECT_TRUE(save.commit());
    EXPECT_EQ(test::read_file(dir.file("x")), "data");
}

TEST(WriteFileAtomic, ReplacesOrFailsWithoutTouchingTheTarget) {
    ScratchDir dir;
    std::string path = dir.file("f");
    test::write_file(path, "old");
    ASSERT_TRUE(write_file_atomic(path, "new", 3));
    EXPECT_EQ(test::read_file(path), "new");
    EXPECT_FALSE(fs::exists(path + ".new"));

    fs::create_directory(path + ".new");
    EXPECT_FALSE(write_file_atomic(path, "newer", 5));
    EXPECT_EQ(test::read_file(path), "new");

    EXPECT_FALSE(write_file_atomic(dir.file("nowhere/f"), "x", 1));
}

}  // namespace
}  // namespace kv
