// A tarnip process killed at any point of an import into a large master
// (its backup, its reading, its save) leaves a master that opens as the
// whole old or the whole new version, and a backup that is the whole
// previous or the whole new one.

#include <gtest/gtest.h>

#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "importer/import_run.h"
#include "shell_support.h"
#include "tests/support/kill_harness.h"

namespace kv::test::shell {
namespace {

class ImportKillTest : public TarnipTest {
protected:
    // Names the master and the report, clicks Go!, answers every pause and
    // the end of the run.
    static std::string script() {
        std::string s = "key space\ntype Mbig\nkey Enter\ntype Iturn.txt\nkey Enter\ncell 20 20\n";
        for (int i = 0; i < 30; ++i) s += "key space\n";
        return s;
    }
    void fresh(const std::string& dir) {
        fs::remove_all(dir);
        fs::copy("orig", dir, fs::copy_options::recursive);
    }
    // The backup's files after its interrupted commit, if any, is settled
    // as the next backup step does first: from the data directory, with the
    // same names of the files that its commit record holds.
    static DbFiles backup_in(const std::string& dir) {
        {
            CurrentDir in(dir);
            const std::string base = std::string(kDataPrefix) + std::string(kBackupDirectory) + "/big";
            std::vector<std::string> targets;
            for (std::string_view ext : kMasterExtensions) targets.push_back(base + std::string(ext));
            (void)recover_commit(base + ".cmt", targets);
        }
        return database_files(dir + "/backup", "big");
    }
    std::string master_in(const std::string& dir) {
        {
            CurrentDir in(dir);
            RecordingReporter rep;
            TextStore text(strings_, rep);
            ItemList items(strings_, rep);
            World w(strings_, rep, text, items);
            if (!w.open_database("big", World::Damage::Report).ok) return "refused";
            ForceRecord* f = w.trees().find<ForceRecord>(4321);
            if (!f || std::string(text.get_text(f->name)) != "Force 4321") return "names lost";
        }
        const DbFiles now = database_files(dir, "big");
        if (now == old_) return "old";
        if (now == new_) return "new";
        std::string mixed = "mixed:";
        for (const auto& [file, bytes] : now) {
            const bool is_old = old_.count(file) && bytes == old_.at(file);
            const bool is_new = new_.count(file) && bytes == new_.at(file);
            mixed += " " + file + (is_old ? "=old" : is_new ? "=new" : "=other");
        }
        return mixed;
    }

    DbFiles old_, new_, previous_backup_;
};

TEST_F(ImportKillTest, KilledAtManyMomentsOfAnImportMasterAndBackupAreWhole) {
    build_large_world(strings_, "big", 5000);
    append_ignored_tail("big", "ignored tail");
    old_ = database_files(".", "big");
    // A previous backup, of other bytes than the master's.
    fs::create_directory("backup");
    for (const auto& [file, bytes] : old_) write_file("backup/" + file, bytes + "previous");
    previous_backup_ = database_files("backup", "big");
    fs::copy_file(std::string(KV_DATA_DIR) + "/sample_turn.txt", "turn.txt");
    fs::create_directory("orig");
    for (const auto& e : fs::directory_iterator("."))
        if (e.path().filename() != "orig") fs::copy(e.path(), "orig" / e.path().filename(), fs::copy_options::recursive);
    write_file("orig/script.txt", script());

    fresh("ref");
    // The import begins with the backup's first temporary and ends when the
    // master's commit record is removed.
    const SaveRun run{KV_SCREENPLAY_PATH, "tarnip", "script.txt", "backup/big.loc.new", "big.cmt", {"", "backup"}};
    const ChildRun ref = run_screenplay(run, "ref", -1);
    // The script keeps spare keys for pauses; the program ends before it.
    ASSERT_NE(read_all("ref/screenplay.out").find("program ended with status 0"), std::string::npos)
        << read_all("ref/screenplay.out");
    ASSERT_TRUE(ref.started && ref.ended);
    new_ = database_files("ref", "big");
    ASSERT_EQ(backup_in("ref"), old_);
    ASSERT_NE(new_, old_);

    constexpr int kMoments = 20;
    const KillCount n = kill_across_save(
        run, "run", std::max(ref.window_us, 1L), kMoments, 1.12, [&] { fresh("run"); },
        [&](long delay) {
            const DbFiles backup = backup_in("run");
            EXPECT_TRUE(backup == previous_backup_ || backup == old_) << "kill after " << delay << " us";
            const std::string v = master_in("run");
            EXPECT_TRUE(v == "old" || v == "new") << "kill after " << delay << " us: " << v;
            EXPECT_EQ(save_leftovers("run", "big"), std::vector<std::string>{}) << delay;
            EXPECT_EQ(save_leftovers("run/backup", "big"), std::vector<std::string>{}) << delay;
        });
    EXPECT_GE(n.inside, kMoments / 2) << n.runs << " runs";
}

}  // namespace
}  // namespace kv::test::shell
