// The viewer run many times in one process with a start-up cache, as the
// fuzz targets run it: each run behaves as a run in a fresh process, the
// string table is read from the file only when the file is new or has
// changed, and otherwise taken with the cache.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/headless_host.h"
#include "tests/support/run_outcome.h"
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
    static void expect_same(const RunOutcome& fresh, const RunOutcome& cached) {
        EXPECT_EQ(cached.status, fresh.status);
        EXPECT_EQ(cached.screens, fresh.screens);
        EXPECT_TRUE(cached.frames == fresh.frames) << "the pixels differ";
        EXPECT_EQ(cached.files.size(), fresh.files.size());
        for (const auto& [name, bytes] : fresh.files) {
            const auto it = cached.files.find(name);
            EXPECT_TRUE(it != cached.files.end() && it->second == bytes) << name;
        }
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
    expect_same(fresh, run(&cache, &taken));
    EXPECT_FALSE(taken) << "the first run loads the file";
    ASSERT_TRUE(cache.strings.loaded());
    for (int round = 0; round < 2; ++round) {
        taken = false;
        expect_same(fresh, run(&cache, &taken));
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
    expect_same(fresh, cached);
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
    expect_same(missing_fresh, missing_cached);
    EXPECT_FALSE(cache.strings.loaded());
}

}  // namespace
}  // namespace kv::test
