// The viewer run many times in one process with a start-up cache, as the
// fuzz targets run it: each run behaves as a run in a fresh process, the
// string table, the item list, the icons and the colours are read from
// their files only when a file is new or has changed, and otherwise taken
// with the cache.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/headless_host.h"
#include "tests/support/run_outcome.h"
#include "tests/support/same_stamp.h"
#include "ui/program_core.h"
#include "viewer/karvel.h"

namespace kv::test {
namespace {

class StartupCacheTest : public ::testing::Test {
protected:
    // A script that opens the demo world, moves about, opens a view,
    // saves the world and quits, recording the screen on the way. The
    // hot keys are those of the string file of the runtime data. `taken`
    // tells whether the run's string table is the one the cache held
    // before it.
    RunOutcome run(StartupCache* cache, bool* taken = nullptr) {
        RunOutcome out;
        const char* kept = cache ? cache->strings.get_string(1) : nullptr;
        {
            kv::fuzz::CurrentDir here(dir_.path());
            HeadlessHost host;
            out.snap_at(host);
            host.push_key_name("space");
            host.push_text("FOdemo\r");
            out.snap_at(host);
            for (const char* k : {"Right", "Right", "Down", "KP3", "Left"}) host.push_key_name(k);
            out.snap_at(host);
            host.push_text("?");
            out.snap_at(host);
            host.push_key_name("Esc");
            host.push_text("VF101\r");
            out.snap_at(host);
            host.push_key_name("Esc");
            out.snap_at(host);
            host.push_text("F");
            out.snap_at(host);
            host.push_text("S");
            out.snap_at(host);
            Karvel k(host, cache);
            host.push_action([&] {
                if (taken) *taken = cache && cache->strings.loaded() && k.strings.get_string(1) == kept;
            });
            host.push_text("FQN");
            out.status = k.run();
            out.snap(host);
        }
        out.take_files(dir_.path());
        dir_.restore();
        return out;
    }

    kv::fuzz::DataDirCopy dir_{"viewer_cache", KV_RUNTIME_DATA_DIR};
};

TEST_F(StartupCacheTest, RunsThroughTheCacheMatchAFreshRun) {
    const RunOutcome fresh = run(nullptr);
    ASSERT_EQ(fresh.status, std::optional<int>(0));
    ASSERT_EQ(fresh.screens.size(), 9u);
    // The script got as far as a saved world.
    EXPECT_NE(fresh.files.at("demo.map"), dir_.snapshot_file("demo.map") ? *dir_.snapshot_file("demo.map") : "");

    StartupCache cache;
    bool taken = true;
    expect_same_outcome(fresh, run(&cache, &taken));
    EXPECT_FALSE(taken) << "the first run loads the file";
    ASSERT_TRUE(cache.strings.loaded());
    EXPECT_TRUE(cache.items.stamp && !cache.items.items.empty());
    EXPECT_TRUE(cache.display.icons_stamp && cache.display.images.size() == Display::kCellImages);
    EXPECT_TRUE(cache.display.colours_stamp && cache.display.colours.size() == 16);
    for (int round = 0; round < 2; ++round) {
        taken = false;
        expect_same_outcome(fresh, run(&cache, &taken));
        EXPECT_TRUE(taken) << "a later run takes the kept table";
    }
}

TEST_F(StartupCacheTest, AChangedOrMissingStringFileIsReadAgain) {
    StartupCache cache;
    (void)run(&cache);
    ASSERT_TRUE(cache.strings.loaded());

    // Another text of the menu's first entry.
    std::string& strings = *dir_.snapshot_file("dbstring");
    const std::size_t at = strings.find("202 \"Files\"");
    ASSERT_NE(at, std::string::npos);
    strings.replace(at, 11, "202 \"Filing cabinet\"");
    dir_.restore();
    const RunOutcome fresh = run(nullptr);
    bool taken = true;
    const RunOutcome cached = run(&cache, &taken);
    EXPECT_FALSE(taken);
    expect_same_outcome(fresh, cached);
    bool renamed = false;
    for (const std::string& s : cached.screens) renamed = renamed || s.find("Filing cabinet") != std::string::npos;
    EXPECT_TRUE(renamed) << "the changed text is shown";

    // Without the file the run stops at its start, as a fresh one does,
    // and the table kept before is not taken.
    std::filesystem::remove(dir_.path() + "/dbstring");
    const RunOutcome missing_fresh = run(nullptr);
    std::filesystem::remove(dir_.path() + "/dbstring");
    const RunOutcome missing_cached = run(&cache);
    EXPECT_EQ(missing_fresh.status, std::optional<int>(1));
    expect_same_outcome(missing_fresh, missing_cached);
    EXPECT_FALSE(cache.strings.loaded());
}

// A change of one of the files the display and the database load, and
// what shows it.
struct FileChange {
    const char* file;
    std::function<void(std::string&)> edit;
};

std::vector<FileChange> file_changes() {
    return {
        {"items.lst",
         [](std::string& s) {
             const std::size_t at = s.find("291,Cattle");
             if (at != std::string::npos) s.replace(at, 10, "291,Cows!!");
         }},
        // Every pixel byte of every icon, the sizes left as they are.
        {"pics/icons.v4",
         [](std::string& s) {
             const std::size_t size = s.size() / Display::kCellImages;
             for (std::size_t i = 0; i < s.size(); ++i)
                 if (i % size >= 6) s[i] = static_cast<char>(s[i] ^ 0x5A);
         }},
        // The text colour.
        {"KRVCOLOR.V4",
         [](std::string& s) {
             const std::size_t at = s.find("3F3F3F text");
             if (at != std::string::npos) s.replace(at, 6, "3F1000");
         }},
    };
}

TEST_F(StartupCacheTest, TheItemListIconsAndColoursAreTakenWhileTheirStampsStay) {
    StartupCache cache;
    for (const FileChange& change : file_changes()) {
        SCOPED_TRACE(change.file);
        const RunOutcome good = run(&cache);
        ASSERT_EQ(good.status, std::optional<int>(0));
        std::string* snapshot = dir_.snapshot_file(change.file);
        ASSERT_NE(snapshot, nullptr);
        const std::string original = *snapshot;
        std::string changed = original;
        change.edit(changed);
        ASSERT_NE(changed, original);

        // Other bytes in the file, the stamp kept: the run takes what the
        // cache holds and shows what it showed before.
        ASSERT_TRUE(rewrite_keeping_stamp(dir_.path() + "/" + change.file, changed));
        expect_same_outcome(good, run(&cache), change.file);

        // The changed bytes in a new file: read, shown, and kept.
        *snapshot = changed;
        dir_.restore();
        const RunOutcome fresh = run(nullptr);
        EXPECT_FALSE(fresh.screens == good.screens && fresh.frames == good.frames) << "the change shows";
        expect_same_outcome(fresh, run(&cache));
        expect_same_outcome(fresh, run(&cache));

        // Missing: the same outcome as a fresh run, and nothing kept of it.
        std::filesystem::remove(dir_.path() + "/" + change.file);
        const RunOutcome missing_fresh = run(nullptr);
        std::filesystem::remove(dir_.path() + "/" + change.file);
        expect_same_outcome(missing_fresh, run(&cache));

        *snapshot = original;
        dir_.restore();
    }
    // The item list's change is the name on the screen of the first square.
    const RunOutcome good = run(&cache);
    bool cattle = false;
    for (const std::string& s : good.screens) cattle = cattle || s.find("850 Cattle") != std::string::npos;
    EXPECT_TRUE(cattle);
}

}  // namespace
}  // namespace kv::test
