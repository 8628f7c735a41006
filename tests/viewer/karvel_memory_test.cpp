// The viewer run on a file system held in memory: a session that edits,
// writes a report file and saves gives the same screens, the same exit
// status and the same bytes in every file as the same session on the
// disk, and nothing reaches the real directory it runs in.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "foundation/memory_sys.h"
#include "fuzz/fuzz_support.h"
#include "platform/headless_host.h"
#include "tests/support/run_outcome.h"
#include "tests/support/test_support.h"
#include "viewer/karvel.h"

namespace kv::test {
namespace {

class KarvelMemoryTest : public ::testing::Test {
protected:
    // Opens the demo world, moves about, opens a report file and views a
    // force (its description goes to the file), changes the province's
    // fertility and rivers, closes the file, saves, appends a second view
    // to the file and quits. The hot keys are those of the string file of
    // the runtime data.
    static void script(HeadlessHost& host, RunOutcome& out) {
        out.snap_at(host);
        host.push_key_name("space");
        host.push_text("FOdemo\r");
        out.snap_at(host);
        for (const char* k : {"Right", "Right", "Down", "KP3", "Left"}) host.push_key_name(k);
        host.push_text("FFnotes.txt\rN");  // a new, untagged report file
        host.push_text("VF101\r");
        out.snap_at(host);
        host.push_key_name("Esc");
        host.push_text("PR4.1\r\r\r\r\r\r005D");  // fertility 4.1, a river to the south
        out.snap_at(host);
        host.push_text("FF");  // closes the report file
        host.push_text("FS");  // saves
        out.snap_at(host);
        host.push_text("FFnotes.txt\rNA");  // the same file, appended to
        host.push_text("VF101\r");
        out.snap_at(host);
        host.push_key_name("Esc");
        host.push_text("FQN");
    }
    RunOutcome on_disk() {
        RunOutcome out;
        {
            CurrentDir here(dir_.path());
            HeadlessHost host;
            script(host, out);
            Karvel k(host);
            out.status = k.run();
            out.snap(host);
        }
        out.take_files(dir_.path());
        dir_.restore();
        return out;
    }
    // The same session on a copy of the data directory in memory, from an
    // empty current directory.
    RunOutcome in_memory() {
        MemorySys files;
        files.load_directory(dir_.path());
        RunOutcome out;
        {
            CurrentDir here(empty_.path());
            HeadlessHost host;
            script(host, out);
            Karvel k(host, nullptr, files);
            out.status = k.run();
            out.snap(host);
        }
        for (const std::string& path : files.file_paths()) out.files[path] = *files.file(path);
        EXPECT_TRUE(std::filesystem::is_empty(empty_.path())) << "a file reached the disk";
        return out;
    }

    kv::fuzz::DataDirCopy dir_{"karvel_memory", KV_RUNTIME_DATA_DIR};
    ScratchDir empty_{"karvel_memory_cwd"};
};

TEST_F(KarvelMemoryTest, ASessionInMemoryMatchesTheSameSessionOnDisk) {
    const RunOutcome disk = on_disk();
    ASSERT_EQ(disk.status, std::optional<int>(0));
    // The session got as far as a saved world and a report written to
    // twice.
    EXPECT_NE(disk.files.at("demo.map"), *dir_.snapshot_file("demo.map"));
    ASSERT_TRUE(disk.files.count("notes.txt"));
    const std::string& notes = disk.files.at("notes.txt");
    const std::size_t first = notes.find("Army #101");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(notes.find("Army #101", first + 1), std::string::npos);

    const RunOutcome memory = in_memory();
    expect_same_outcome(disk, memory);
}

}  // namespace
}  // namespace kv::test
