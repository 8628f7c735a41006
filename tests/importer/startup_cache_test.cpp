// The importer run many times in one process with a start-up cache, as
// the fuzz target runs it: each run behaves as a run in a fresh process,
// and the string table, the compiled template database and the item list
// are read from their files only when a file is new or its stamp has
// changed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "importer/tarnip.h"
#include "platform/headless_host.h"
#include "tests/importer/sample_import.h"
#include "tests/support/run_outcome.h"
#include "tests/support/same_stamp.h"
#include "tests/support/screen.h"

namespace kv::test {
namespace {

class ImporterStartupCacheTest : public ::testing::Test {
protected:
    // Imports the sample turn report into the demo world and leaves,
    // recording the menu, the status window page by page and the end.
    RunOutcome run(TarnipStartupCache* cache) {
        RunOutcome out;
        {
            kv::fuzz::CurrentDir here(dir_.path());
            HeadlessHost host;
            push_sample_import(host, out);
            Tarnip t(host, cache);
            out.status = t.run();
            out.snap(host);
        }
        out.take_files(dir_.path());
        dir_.restore();
        return out;
    }
    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }

    kv::fuzz::DataDirCopy dir_{"importer_cache",
                               KV_RUNTIME_DATA_DIR,
                               {{std::string(KV_DATA_DIR) + "/sample_turn.txt", "turn.txt"}}};
};

TEST_F(ImporterStartupCacheTest, ImportsThroughTheCacheMatchAFreshRun) {
    const RunOutcome fresh = run(nullptr);
    ASSERT_EQ(fresh.status, std::optional<int>(0));
    // The import ran to its end and saved the master.
    EXPECT_NE(fresh.files.at("demo.chr"), *dir_.snapshot_file("demo.chr"));
    EXPECT_TRUE(fresh.files.count("backup/demo.map"));

    TarnipStartupCache cache;
    for (int round = 0; round < 3; ++round) expect_same_outcome(fresh, run(&cache));
    EXPECT_TRUE(cache.strings.loaded());
}

TEST_F(ImporterStartupCacheTest, TheTemplateFileIsReadAgainOnlyWhenItsStampChanges) {
    TarnipStartupCache cache;
    const RunOutcome good = run(&cache);
    ASSERT_EQ(good.status, std::optional<int>(0));

    // Other bytes of the same size, written in place with the old
    // modification time put back: the stamp is the one the kept database
    // came from, so the run does not read the file and imports as before.
    const std::string file = path("template.db");
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const std::string damaged(static_cast<std::size_t>(before.st_size), 'x');
    {
        std::FILE* f = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fwrite(damaged.data(), 1, damaged.size(), f);
        std::fclose(f);
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    expect_same_outcome(good, run(&cache), "template.db");

    // The same bytes in a new file (a stamp of its own) are read, and fail
    // as in a fresh run.
    const auto replace = [&] {
        std::filesystem::remove(file);
        kv::fuzz::write_file(file, damaged.data(), damaged.size());
    };
    replace();
    const RunOutcome fresh = run(nullptr);
    ASSERT_EQ(fresh.status, std::optional<int>(1));
    replace();
    expect_same_outcome(fresh, run(&cache));

    // The good file again: loaded anew and kept.
    expect_same_outcome(good, run(&cache));
    expect_same_outcome(good, run(&cache));
}

TEST_F(ImporterStartupCacheTest, TheItemListIsReadAgainOnlyWhenItsStampChanges) {
    TarnipStartupCache cache;
    const RunOutcome good = run(&cache);
    ASSERT_EQ(good.status, std::optional<int>(0));
    ASSERT_TRUE(cache.items.stamp);

    // Another name for the race the report's characters are of.
    std::string* snapshot = dir_.snapshot_file("items.lst");
    ASSERT_NE(snapshot, nullptr);
    const std::string original = *snapshot;
    std::string changed = original;
    const std::size_t at = changed.find("201,Human\n");
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, 9, "201,Elves");

    // In place with the stamp kept: the kept items, the import as before.
    ASSERT_TRUE(rewrite_keeping_stamp(path("items.lst"), changed));
    expect_same_outcome(good, run(&cache), "items.lst");

    // A new file: read, and the import matches the names it holds.
    *snapshot = changed;
    dir_.restore();
    const RunOutcome fresh = run(nullptr);
    auto imported = fresh.files, imported_before = good.files;
    imported.erase("items.lst");
    imported_before.erase("items.lst");
    EXPECT_NE(imported, imported_before) << "the change shows in the import";
    expect_same_outcome(fresh, run(&cache));
    expect_same_outcome(fresh, run(&cache));

    // Missing: as a fresh run.
    std::filesystem::remove(path("items.lst"));
    const RunOutcome missing = run(nullptr);
    std::filesystem::remove(path("items.lst"));
    expect_same_outcome(missing, run(&cache));

    *snapshot = original;
    dir_.restore();
    expect_same_outcome(good, run(&cache));
}

}  // namespace
}  // namespace kv::test
