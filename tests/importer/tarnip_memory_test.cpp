// The importer run on a file system held in memory: the same imports as on
// the disk give the same screens, the same exit status and the same bytes
// in every file, and nothing reaches the real directory it runs in.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "foundation/memory_sys.h"
#include "fuzz/fuzz_support.h"
#include "importer/tarnip.h"
#include "platform/headless_host.h"
#include "tests/importer/sample_import.h"
#include "tests/support/run_outcome.h"
#include "tests/support/screen.h"
#include "tests/support/test_support.h"

namespace kv::test {
namespace {

class TarnipMemoryTest : public ::testing::Test {
protected:
    // Two imports one after the other (the second replaces the backup and
    // the master the first made); the status is the second run's.
    RunOutcome on_disk() {
        RunOutcome out;
        for (int round = 0; round < 2; ++round) {
            CurrentDir here(dir_.path());
            HeadlessHost host;
            push_sample_import(host, out);
            Tarnip t(host);
            out.status = t.run();
            out.snap(host);
        }
        out.take_files(dir_.path());
        dir_.restore();
        return out;
    }
    // The same runs on a copy of the data directory in memory, from an
    // empty current directory.
    RunOutcome in_memory() {
        MemorySys files;
        files.load_directory(dir_.path());
        RunOutcome out;
        for (int round = 0; round < 2; ++round) {
            CurrentDir here(empty_.path());
            HeadlessHost host;
            push_sample_import(host, out);
            Tarnip t(host, nullptr, files);
            out.status = t.run();
            out.snap(host);
        }
        for (const std::string& path : files.file_paths()) out.files[path] = *files.file(path);
        EXPECT_TRUE(std::filesystem::is_empty(empty_.path())) << "a file reached the disk";
        return out;
    }

    kv::fuzz::DataDirCopy dir_{"tarnip_memory",
                               KV_RUNTIME_DATA_DIR,
                               {{std::string(KV_DATA_DIR) + "/sample_turn.txt", "turn.txt"}}};
    ScratchDir empty_{"tarnip_memory_cwd"};
};

TEST_F(TarnipMemoryTest, ImportsInMemoryMatchTheSameImportsOnDisk) {
    const RunOutcome disk = on_disk();
    ASSERT_EQ(disk.status, std::optional<int>(0));
    // The imports ran to their end: the master was saved and backed up.
    EXPECT_NE(disk.files.at("demo.chr"), *dir_.snapshot_file("demo.chr"));
    EXPECT_TRUE(disk.files.count("backup/demo.map"));

    const RunOutcome memory = in_memory();
    expect_same_outcome(disk, memory);
}

}  // namespace
}  // namespace kv::test
