// The importer keeps the user's data: a backup that cannot be made ends the
// run before the master changes and leaves the previous backup whole,
// master names stay inside the data directory, a report that is no
// regular file is refused before anything is written, and position
// numbers outside the valid range make no character.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "foundation/string_ids.h"
#include "importer/import_run.h"
#include "shell_support.h"

namespace kv::test::shell {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

bool contains(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// Every file of a directory (not below it), by name, with the size and a
// hash of its bytes; the importer's own settings file is left out (it is
// written on every Go!).
Files directory_files(const fs::path& dir) {
    Files out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name == "userpref") continue;
        const std::string bytes = read_all(e.path());
        out.emplace_back(name, std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

class ShellSafety : public TarnipTest {
protected:
    // One run of the program: names the master and the report, clicks
    // Go!, and answers every box and prompt with a space (a successful
    // run then ends the program); Esc at the end leaves a menu still up.
    std::vector<std::string> run_import(const std::string& master, const std::string& report) {
        HeadlessHost host;
        std::vector<std::string> screens;
        auto shot = [&] { host.push_action([&] { screens.push_back(host.screen_text()); }); };
        host.push_key_name("space");
        for (const auto& [key, name] : {std::pair<char, std::string>{'M', master}, {'I', report}}) {
            host.push_text(std::string(1, key));
            host.push_text(name);
            host.push_key_name("Enter");
        }
        kv::test::click_cell(host, 20, 20);
        for (int i = 0; i < 6; ++i) {
            shot();
            host.push_key_name("space");
        }
        host.push_key_name("Esc");
        Tarnip t(host);
        EXPECT_EQ(t.run(), std::optional<int>(0));
        return screens;
    }
    static bool any_contains(const std::vector<std::string>& screens, const std::string& text) {
        for (const std::string& s : screens)
            if (contains(s, text)) return true;
        return false;
    }
    void prepare() {
        make_master("master");
        fs::copy_file(std::string(KV_DATA_DIR) + "/sample_turn.txt", "turn.txt");
    }
};

// A backup that cannot be made (a full disk, a directory where a copy
// goes) is shown, ends the run before the master changes, and leaves the
// previous backup as it was; once the obstacle is gone the run backs up
// the master as it was before the run and imports.
TEST_F(ShellSafety, ABackupThatCannotBeMadeEndsTheRunAndKeepsThePreviousBackup) {
    struct Case {
        const char* what;
        const char* message;
    };
    const Case cases[] = {
        {"full disk", "Can't back up master.loc: disk full."},
        {"directory for a copy", "Can't back up master.chr: is a directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"master.map", "master.loc", "master.chr", "master.gld", "master.mkt", "master.fac",
                              "master.stg", "master.dst", "turn.txt"})
            fs::remove(f);
        prepare();
        fs::create_directory("backup");
        const bool full_disk = std::string(c.what) == "full disk";
        bool mounted = false;
        if (full_disk) {
            mounted = ::mount("tmpfs", "backup", "tmpfs", 0, "size=1m") == 0;
            if (!mounted) {
                std::cout << "no small file system can be mounted here; skipping the full disk\n";
                continue;
            }
        }
        for (std::string_view ext : kMasterExtensions)
            write_all("backup/master" + std::string(ext), "previous backup of" + std::string(ext));
        if (full_disk) {
            const int fd = ::open("backup/filler", O_WRONLY | O_CREAT, 0644);
            const std::string block(4096, 'f');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            ::close(fd);
        } else {
            fs::create_directory("backup/master.chr.new");
        }
        const Files previous = directory_files("backup");
        const auto master = files_of("master");

        const auto screens = run_import("master", "turn.txt");
        EXPECT_TRUE(any_contains(screens, c.message)) << screens.front();
        EXPECT_FALSE(any_contains(screens, str(sid::kFinished)));
        EXPECT_EQ(files_of("master"), master);
        EXPECT_EQ(directory_files("backup"), previous);

        fs::remove("backup/filler");
        fs::remove("backup/master.chr.new");
        const auto again = run_import("master", "turn.txt");
        EXPECT_TRUE(any_contains(again, str(sid::kFinished)));
        for (const auto& [name, bytes] : master) EXPECT_EQ(read_all(fs::path("backup") / name), bytes) << name;
        EXPECT_NE(files_of("master"), master);
        for (const auto& e : fs::directory_iterator("backup")) {
            const std::string n = e.path().filename().string();
            EXPECT_FALSE(n.ends_with(".new") || n.ends_with(".old") || n.ends_with(".cmt")) << n;
        }
        if (mounted) (void)::umount2("backup", MNT_DETACH);
        fs::remove_all("backup");
    }
}

// A master name with a path in it is refused: nothing is read, copied or
// written, inside or outside the data directory.
TEST_F(ShellSafety, MasterNamesOutsideTheDataDirectoryAreRefused) {
    // The data directory is a directory below; a database stands beside it.
    fs::create_directory("data");
    for (const auto& e : fs::directory_iterator("."))
        if (e.path().filename() != "data") fs::copy(e.path(), fs::path("data") / e.path().filename(), fs::copy_options::recursive);
    make_master("other");
    CurrentDir in_data("data");
    prepare();
    const auto outside = directory_files("..");
    const auto inside = directory_files(".");
    for (const std::string& name : {std::string("../other"), std::string("../master"), std::string("sub/x")}) {
        const auto screens = run_import(name, "turn.txt");
        EXPECT_TRUE(any_contains(screens, "Not a plain file name: \"" + name + "\"")) << name << "\n" << screens[0];
        EXPECT_EQ(directory_files(".."), outside) << name;
        EXPECT_EQ(directory_files("."), inside) << name;
        EXPECT_FALSE(fs::exists("backup")) << name;
        EXPECT_FALSE(fs::exists("../backup")) << name;
    }
}

// A report that is a directory, a FIFO or unreadable gives "Can't open
// data file!" before any backup or save is made.
TEST_F(ShellSafety, AReportThatIsNoRegularFileIsRefusedBeforeAnythingIsWritten) {
    prepare();
    const auto master = files_of("master");
    fs::create_directory("folder");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    for (const char* report : {"folder", "pipe", "missing.txt"}) {
        const auto screens = run_import("master", report);
        EXPECT_TRUE(any_contains(screens, std::string(kCantOpenReport))) << report << "\n" << screens[0];
        EXPECT_FALSE(any_contains(screens, str(sid::kFinished))) << report;
        EXPECT_FALSE(fs::exists("backup")) << report;
        EXPECT_EQ(files_of("master"), master) << report;
    }
}

// A position number outside 1..5000 makes and changes no character; its
// line goes to parse.log. A valid one makes the position's character.
TEST_F(ShellSafety, PositionsOutsideTheValidRangeMakeNoCharacter) {
    prepare();
    auto report = [](const std::string& position) {
        return "Vostrel Games Turn Report\n----\nPosition " + position +
               " : Lord Nobody of Nowhere\nTurn date: 03-15-95\n----\n";
    };
    auto characters = [] {
        Db db;
        EXPECT_TRUE(db.world.open_database("master", World::Damage::Report).ok);
        std::vector<int> ids;
        db.world.trees().walk<CharacterRecord>([&](std::int16_t id, CharacterRecord&) {
            ids.push_back(id);
            return false;
        });
        return ids;
    };
    const std::vector<int> before = characters();
    for (const char* bad : {"70000", "5001", "0", "-3"}) {
        write_all("bad.txt", report(bad));
        fs::remove("parse.log");
        const auto screens = run_import("master", "bad.txt");
        EXPECT_TRUE(any_contains(screens, str(sid::kFinished))) << bad;
        EXPECT_EQ(characters(), before) << bad;
        EXPECT_NE(read_all("parse.log").find(std::string("Position ") + bad), std::string::npos) << bad;
    }
    write_all("good.txt", report("4464"));
    run_import("master", "good.txt");
    const std::vector<int> after = characters();
    EXPECT_NE(std::find(after.begin(), after.end(), 4464), after.end());
}

}  // namespace
}  // namespace kv::test::shell
