// Saving several files all or none.

#include "foundation/atomic_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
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


// ---- the recoverable commit ------------------------------------------------------

// Three files of one database, their old and their new contents.
struct Generation {
    std::map<std::string, std::string> files;
};

class RecordedCommit : public ::testing::Test {
protected:
    std::string record() const { return dir_.file("db.cmt"); }
    std::vector<std::string> targets() const {
        return {dir_.file("db.map"), dir_.file("db.loc"), dir_.file("db.stg")};
    }
    void write_old() {
        for (const std::string& t : targets()) test::write_file(t, "old " + t);
    }
    std::map<std::string, std::string> old_version() const {
        std::map<std::string, std::string> m;
        for (const std::string& t : targets()) m[t] = "old " + t;
        return m;
    }
    std::map<std::string, std::string> new_version() const {
        std::map<std::string, std::string> m;
        for (const std::string& t : targets()) m[t] = "new, longer contents of " + t;
        return m;
    }
    AtomicSave new_save() const {
        AtomicSave save(record());
        for (const auto& [path, text] : new_version()) save.add(path, bytes(text));
        return save;
    }
    // What the targets hold now (a missing one holds "<none>").
    std::map<std::string, std::string> now() const {
        std::map<std::string, std::string> m;
        for (const std::string& t : targets()) m[t] = fs::exists(t) ? test::read_file(t) : "<none>";
        return m;
    }
    ScratchDir dir_;
};

struct Stop {};

// A commit stopped at each of its steps (as a killed process stops) is
// settled by recovery into the whole old or the whole new version, with no
// temporary left: old before the record is in place, new from then on.
TEST_F(RecordedCommit, RecoveryAfterAStopAtAnyStepGivesOneWholeVersion) {
    const std::vector<std::string> steps = {"written", "record", "rename 0", "rename 1", "rename 2", "done"};
    for (std::size_t k = 0; k < steps.size(); ++k) {
        write_old();
        AtomicSave save = new_save();
        save.set_step_hook([&](std::string_view s) {
            if (s == steps[k]) throw Stop{};
        });
        EXPECT_THROW(save.commit(), Stop) << steps[k];
        const bool decided = k >= 1;
        EXPECT_EQ(fs::exists(record()), decided && steps[k] != "done") << steps[k];

        const Recovery r = recover_commit(record(), targets());
        EXPECT_EQ(now(), decided ? new_version() : old_version()) << steps[k];
        EXPECT_EQ(r, decided && steps[k] != "done" ? Recovery::Finished : Recovery::Clean) << steps[k];
        EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"db.loc", "db.map", "db.stg"})) << steps[k];
    }
}

// A record left over from a finished commit (its removal lost in a crash)
// must not apply to the temporaries of a later save that never got its
// own record.
TEST_F(RecordedCommit, AStaleRecordLeavesLaterFilesAlone) {
    write_old();
    AtomicSave first = new_save();
    std::string saved_record;
    first.set_step_hook([&](std::string_view s) {
        if (s == "rename 0") saved_record = test::read_file(record());
    });
    ASSERT_TRUE(first.commit());
    const auto after_first = now();
    // The later save was killed while writing its temporaries.
    test::write_file(record(), saved_record);
    for (const std::string& t : targets()) test::write_file(t + ".new", "half of a later save");

    EXPECT_EQ(recover_commit(record(), targets()), Recovery::Finished);
    EXPECT_EQ(now(), after_first);
    EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"db.loc", "db.map", "db.stg"}));
}

// The record names the files beside it by their names: recovery finds them
// however the directory is spelled.
TEST_F(RecordedCommit, RecoveryFindsTheFilesWhateverTheDirectoryIsCalled) {
    write_old();
    AtomicSave save = new_save();
    save.set_step_hook([&](std::string_view s) {
        if (s == "rename 1") throw Stop{};
    });
    EXPECT_THROW(save.commit(), Stop);
    test::CurrentDir in(dir_.path());
    const std::vector<std::string> here = {"./db.map", "./db.loc", "./db.stg"};
    EXPECT_EQ(recover_commit("./db.cmt", here), Recovery::Finished);
    EXPECT_EQ(now(), new_version());
}

// A record that names a file outside the database is not followed.
TEST_F(RecordedCommit, ARecordNamingOtherFilesIsDropped) {
    write_old();
    const std::string victim = dir_.file("other");
    test::write_file(victim, "precious");
    test::write_file(victim + ".new", "evil");
    test::write_file(record(), "kv-commit 1\nforward\n4 0 0 " + victim + "\nend\n");
    EXPECT_EQ(recover_commit(record(), targets()), Recovery::Clean);
    EXPECT_EQ(test::read_file(victim), "precious");
    EXPECT_FALSE(fs::exists(record()));
    EXPECT_EQ(now(), old_version());
}

// A rename that fails puts back every file already replaced; a first save
// (no old files) removes what it had renamed.
TEST_F(RecordedCommit, AFailedRenameUndoesTheRenamesMade) {
    for (bool had_old : {true, false}) {
        for (const std::string& t : targets()) fs::remove(t);
        if (had_old) write_old();
        AtomicSave save = new_save();
        // The last temporary vanishes just before its rename.
        save.set_step_hook([&](std::string_view s) {
            if (s == "rename 2") fs::remove(targets()[2] + ".new");
        });
        std::string failed;
        EXPECT_FALSE(save.commit(&failed));
        EXPECT_EQ(failed, targets()[2]);
        EXPECT_NE(save.error(), 0);
        if (had_old) {
            EXPECT_EQ(now(), old_version());
        } else {
            for (const auto& [path, text] : now()) EXPECT_EQ(text, "<none>") << path;
        }
        EXPECT_FALSE(fs::exists(record()));
        EXPECT_EQ(listing(dir_.path()).size(), had_old ? 3u : 0u);
    }
}

// A killed undo (its record says so) is finished by recovery.
TEST_F(RecordedCommit, AnInterruptedUndoIsFinished) {
    write_old();
    AtomicSave save = new_save();
    save.set_step_hook([&](std::string_view s) {
        if (s == "rename 2") throw Stop{};
    });
    EXPECT_THROW(save.commit(), Stop);
    // Turn the record into an undo record, as a failed rename does first.
    std::string text = test::read_file(record());
    text.replace(text.find("forward"), 7, "undo");
    test::write_file(record(), text);
    EXPECT_EQ(recover_commit(record(), targets()), Recovery::Undone);
    EXPECT_EQ(now(), old_version());
    EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"db.loc", "db.map", "db.stg"}));
}

TEST_F(RecordedCommit, AReplacedFileKeepsItsPermissionBits) {
    write_old();
    fs::permissions(targets()[1], fs::perms::owner_read | fs::perms::group_read);
    fs::permissions(targets()[2], fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                                      fs::perms::others_write);
    AtomicSave save = new_save();
    ASSERT_TRUE(save.commit());
    EXPECT_EQ(fs::status(targets()[1]).permissions(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(fs::status(targets()[2]).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                          fs::perms::others_read | fs::perms::others_write);
    EXPECT_EQ(now(), new_version());
}

// An immutable file (which even its owner cannot replace) makes its rename
// fail; the files renamed before it are put back.
TEST_F(RecordedCommit, AnImmutableFileLeavesTheOldVersion) {
    write_old();
    const std::string locked = targets()[2];
    const int fd = ::open(locked.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!set) {
        ::close(fd);
        GTEST_SKIP() << "this file system or user cannot make a file immutable";
    }
    AtomicSave save = new_save();
    std::string failed;
    EXPECT_FALSE(save.commit(&failed));
    EXPECT_EQ(failed, locked);
    EXPECT_EQ(error_text(save.error()), "not permitted");
    flags &= ~FS_IMMUTABLE_FL;
    (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_EQ(now(), old_version());
    EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"db.loc", "db.map", "db.stg"}));
    EXPECT_TRUE(save.commit());
    EXPECT_EQ(now(), new_version());
}

// Recovery finds what a save left with one read of the directory: every
// leftover name goes whatever it is (a file, a FIFO, a link to nothing)
// except a directory, and names that only resemble one stay, also among
// names beyond ASCII and in a directory too large for one read.
TEST_F(RecordedCommit, RecoveryRemovesTheLeftoversAndOnlyThem) {
    const std::vector<std::string> lookalikes = {"DB.MAP.NEW", "db.map.new~", "db.map.ne", "xdb.map.old",
                                                 "db.map.new.new", "db.cmt.old", "Db.cmt", "db.loc.old "};
    enum class Around { Nothing, NameBeyondAscii, ManyNames };
    for (Around around : {Around::Nothing, Around::NameBeyondAscii, Around::ManyNames}) {
        fs::remove_all(dir_.path());
        fs::create_directories(dir_.path());
        write_old();
        if (around == Around::NameBeyondAscii) test::write_file(dir_.file("caf\xc3\xa9.txt"), "x");
        auto many = [&](int from) {
            for (int i = from; i < from + 1500; ++i)
                test::write_file(dir_.file("report_of_a_long_name_" + std::to_string(i)), "");
        };
        // Names made before and after the leftovers, so that some of them
        // come in a later read of the directory whatever its order.
        if (around == Around::ManyNames) many(0);
        for (const std::string& name : lookalikes) test::write_file(dir_.file(name), "keep");
        test::write_file(dir_.file("db.map.new"), "half");
        test::write_file(dir_.file("db.map.old"), "second name");
        test::write_file(dir_.file("db.cmt.new"), "half a record");
        ASSERT_EQ(::mkfifo(dir_.file("db.loc.new").c_str(), 0600), 0);
        fs::create_symlink("nowhere", dir_.file("db.stg.old"));
        fs::create_directory(dir_.file("db.loc.old"));
        if (around == Around::ManyNames) many(1500);
        const std::vector<std::string> before = listing(dir_.path());

        EXPECT_EQ(recover_commit(record(), targets()), Recovery::Clean);
        std::vector<std::string> expected;
        for (const std::string& name : before)
            if (name != "db.map.new" && name != "db.map.old" && name != "db.cmt.new" && name != "db.loc.new" &&
                name != "db.stg.old")
                expected.push_back(name);
        EXPECT_EQ(listing(dir_.path()), expected) << static_cast<int>(around);
        EXPECT_EQ(now(), old_version());
    }
}

TEST(OpenRegularFile, RefusesDirectoriesAndFifosWithoutBlocking) {
    ScratchDir dir;
    test::write_file(dir.file("f"), "x");
    fs::create_directory(dir.file("d"));
    ASSERT_EQ(::mkfifo(dir.file("p").c_str(), 0600), 0);
    int err = 0;
    std::FILE* f = open_regular_file(dir.file("f"), &err);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(open_regular_file(dir.file("d"), &err), nullptr);
    EXPECT_EQ(err, EISDIR);
    EXPECT_EQ(open_regular_file(dir.file("p"), &err), nullptr);
    EXPECT_EQ(err, EINVAL);
    EXPECT_EQ(open_regular_file(dir.file("none"), &err), nullptr);
    EXPECT_EQ(err, ENOENT);
}

}  // namespace
}  // namespace kv
