// A karvel process killed at any point of the save of a large world leaves
// a database that opens as the whole old or the whole new version, with no
// temporary left behind.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/kill_harness.h"
#include "viewer_fixture.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

class SaveKillTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        // The old version: the large world, each file followed by bytes
        // that reading ignores, so that saving it again changes every file.
        build_large_world(strings_, "big", 5000);
        append_ignored_tail("big", "ignored tail");
        old_ = database_files(".", "big");
        fs::create_directory("orig");
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().filename() != "orig") fs::copy(e.path(), "orig" / e.path().filename(), fs::copy_options::recursive);
        write_file("orig/script.txt", script());
        // The new version: the same run, not killed.
        fresh("ref");
        const ChildRun ref = run_screenplay(save_run(), "ref", -1);
        ASSERT_EQ(ref.status, 0);
        ASSERT_TRUE(ref.started && ref.ended);
        save_us_ = std::max(ref.window_us, 1L);
        new_ = database_files("ref", "big");
        ASSERT_EQ(new_.size(), 7u);
        for (const auto& [file, bytes] : new_) ASSERT_NE(bytes, old_.at(file)) << file;
    }

    // Opens the big world, saves it, quits without saving again.
    std::string script() const {
        return "key space\ntype " + hot(1) + hot(3) + "big\nkey Enter\ntype " + hot(1) + hot(4) + "\ntype " + hot(1) +
               hot(5) + "N\n";
    }
    // The save begins with its first temporary and ends when its commit
    // record is removed.
    static SaveRun save_run() { return {KV_SCREENPLAY_PATH, "karvel", "script.txt", "big.map.new", "big.cmt", {""}}; }
    // A fresh copy of the original data directory.
    void fresh(const std::string& dir) {
        fs::remove_all(dir);
        fs::copy("orig", dir, fs::copy_options::recursive);
    }
    // Opens the database in `dir` as either program does (which settles an
    // interrupted save) and says which version it holds: "old", "new" or
    // the names of the files that match neither.
    std::string version_in(const std::string& dir) {
        {
            CurrentDir in(dir);
            RecordingReporter rep;
            TextStore text(strings_, rep);
            ItemList items(strings_, rep);
            World w(strings_, rep, text, items);
            if (!w.open_database("big", World::Damage::Report).ok) return "refused";
            ForceRecord* f = w.trees().find<ForceRecord>(4321);
            if (!f || std::string(text.get_text(f->name)) != "Force 4321") return "names lost";
            if (!rep.warnings.empty()) return "warning: " + rep.warnings.front();
        }
        const DbFiles now = database_files(dir, "big");
        if (now == old_) return "old";
        if (now == new_) return "new";
        std::string mixed = "mixed:";
        for (const auto& [file, bytes] : now)
            mixed += " " + file + (bytes == old_.at(file) ? "=old" : bytes == new_.at(file) ? "=new" : "=other");
        return mixed;
    }

    DbFiles old_, new_;
    long save_us_ = 0;
};

// The runner is killed with SIGKILL at evenly spread moments from the
// appearance of the save's first temporary to past the end of the save.
TEST_F(SaveKillTest, KilledAtManyMomentsOfTheSaveItOpensWholeOldOrWholeNew) {
    constexpr int kMoments = 24;
    const KillCount n = kill_across_save(
        save_run(), "run", save_us_, kMoments, 1.15, [&] { fresh("run"); },
        [&](long delay) {
            const std::string v = version_in("run");
            EXPECT_TRUE(v == "old" || v == "new") << "kill after " << delay << " us: " << v;
            EXPECT_EQ(save_leftovers("run", "big"), std::vector<std::string>{}) << delay;
        });
    EXPECT_GE(n.inside, kMoments / 2) << n.runs << " runs";
}

// A karvel process killed at each step of the commit (after the
// temporaries, after the record, before each rename, at the end) leaves the
// old version before the record is in place and the new one from then on.
TEST_F(SaveKillTest, KilledAtEachStepOfTheCommitItOpensWholeOldOrWholeNew) {
    const std::vector<std::string> steps = {"written",  "record",   "rename 0", "rename 1", "rename 2",
                                            "rename 3", "rename 4", "rename 5", "rename 6", "done"};
    for (const std::string& step : steps) {
        fresh("run");
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir("run") != 0) ::_exit(2);
            HeadlessHost host;
            Karvel k(host);
            host.push_key_name("space");
            host.push_text(hot(1) + hot(3) + "big\r");
            host.push_action([&k, step] {
                k.world.set_commit_hook([step](std::string_view s) {
                    if (s == step) ::raise(SIGKILL);
                });
            });
            host.push_text(hot(1) + hot(4));
            host.push_text(hot(1) + hot(5) + "N");
            (void)k.run();
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << step;
        EXPECT_EQ(version_in("run"), step == "written" ? "old" : "new") << step;
        EXPECT_EQ(save_leftovers("run", "big"), std::vector<std::string>{}) << step;
    }
}

}  // namespace
}  // namespace kv::test
