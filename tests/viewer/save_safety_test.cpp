// The viewer keeps the user's data when saving goes wrong: a failed save
// keeps the session (Quit, New, Open and closing the window stop), names
// stay inside the data directory, another database is replaced only when
// the user says so, and a string file without the menu's keys is refused.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <map>

#include "tests/support/test_support.h"
#include "viewer/database_commands.h"
#include "viewer_fixture.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// The bytes of every file of a database.
Files files_of(const std::string& name) {
    Files out;
    for (std::string_view ext : kDatabaseExtensions) {
        const std::string f = name + std::string(ext);
        if (fs::exists(f)) out[f] = read_file(f);
    }
    return out;
}

// Whether a file can be made immutable here (and does so); false when the
// file system or the user cannot.
bool set_immutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// A small file system of its own mounted on a directory, so that a test
// can fill it; unmounted at the end.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directory(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=2m") == 0;
    }
    ~SmallDisk() {
        if (mounted_) (void)::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Fills the disk up with one file.
    void fill(const std::string& path) const {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        static const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }

private:
    fs::path at_;
    bool mounted_ = false;
};

class SaveSafetyTest : public ViewerTest {
protected:
    void command(int record) { host_.push_text(hot(1) + hot(record)); }
    void new_database(const std::string& size, const std::string& title) {
        command(2);
        host_.push_text(size + "\r" + size + "\r\r" + title + "\ritems.lst\rY");
    }
    // Runs code inside the program at this point of the script.
    void at(std::function<void(Karvel&)> f) {
        host_.push_action([this, f] { f(*live_); });
    }
};

// What stands in the way of a save, and the reason the message gives.
struct Obstacle {
    const char* what;
    const char* reason;
};

// A save that fails keeps the session: Quit, New, Open and closing the
// window each stop with the database open and its edits kept, the files on
// disk stay byte for byte as before, the message says why, and once the
// obstacle is gone the same session saves.
TEST_F(SaveSafetyTest, AFailedSaveKeepsTheSessionUntilTheObstacleIsGone) {
    const Obstacle obstacles[] = {
        {"full disk", "Can't save w.map: disk full."},
        {"immutable text store", "Can't save w.stg: not permitted."},
        {"directory for a temporary", "Can't save w.loc: is a directory."},
    };
    int index = 0;
    for (const Obstacle& o : obstacles) {
        SCOPED_TRACE(o.what);
        const fs::path base = fs::current_path();
        const std::string o_what = o.what;
        const std::string sub = "disk" + std::to_string(index++);
        SmallDisk disk(base / sub);
        if (o_what == "full disk" && !disk.mounted()) {
            std::cout << "no small file system can be mounted here; skipping the full disk\n";
            continue;
        }
        for (const auto& e : fs::directory_iterator(base))
            if (e.path().filename().string().rfind("disk", 0) != 0)
                fs::copy(e.path(), base / sub / e.path().filename(), fs::copy_options::recursive);
        if (o_what == "immutable text store") {
            const std::string probe = (base / sub / "probe").string();
            write_file(probe, "x");
            const bool can = set_immutable(probe, true);
            set_immutable(probe, false);
            fs::remove(probe);
            if (!can) {
                std::cout << "files cannot be made immutable here; skipping that case\n";
                continue;
            }
        }
        CurrentDir in_disk(base / sub);
        HeadlessHost host;
        screens_.clear();

        Files before;
        std::vector<bool> open_after;
        std::vector<int> fertility_after;
        auto look = [&] {
            host.push_action([&] {
                open_after.push_back(live_->database_open());
                fertility_after.push_back(live_->world.province_at(3, 3).fertility);
            });
        };
        auto shot = [&] { host.push_action([&] { screens_.push_back(host.screen_text()); }); };
        host.push_key_name("space");
        host.push_text(hot(1) + hot(2) + "10\r10\r\rSafe\ritems.lst\rY");
        host.push_action([&] { live_->world.province_at(3, 3).fertility = 11; });
        host.push_text(hot(1) + hot(4) + "w\r");
        host.push_action([&] {
            before = files_of("w");
            live_->world.province_at(3, 3).fertility = 77;  // the session's edit
            if (o_what == "full disk") disk.fill("filler");
            if (o_what == "immutable text store") {
                EXPECT_TRUE(set_immutable("w.stg", true));
            }
            if (o_what == "directory for a temporary") fs::create_directory("w.loc.new");
        });
        // Quit, yes: the save fails, its message is shown, the program goes on.
        host.push_text(hot(1) + hot(5) + "Y");
        shot();
        host.push_text("x");
        look();
        // New and Open, saving first: each stops after the failed save.
        host.push_text(hot(1) + hot(2) + "Y");
        host.push_text("x");
        look();
        host.push_text(hot(1) + hot(3) + "Y");
        host.push_text("x");
        look();
        // Closing the window asks the quit question; the save fails again.
        host.push_close();
        host.push_text("Y");
        host.push_text("x");
        look();
        host.push_action([&] {
            EXPECT_EQ(files_of("w"), before);
            fs::remove("filler");
            set_immutable("w.stg", false);
            fs::remove("w.loc.new");
        });
        host.push_text(hot(1) + hot(4));
        host.push_text(hot(1) + hot(5) + "N");
        {
            Karvel k(host);
            live_ = &k;
            EXPECT_EQ(k.run(), std::optional<int>(0));
            live_ = nullptr;
        }
        ASSERT_EQ(screens_.size(), 1u);
        EXPECT_TRUE(contains(screens_[0], o.reason)) << screens_[0];
        EXPECT_EQ(open_after, std::vector<bool>(4, true));
        EXPECT_EQ(fertility_after, std::vector<int>(4, 77));
        // The session's edit reached the files once the save could be made.
        RecordingReporter rep;
        TextStore texts(strings_, rep);
        ItemList items(strings_, rep);
        World w(strings_, rep, texts, items);
        ASSERT_TRUE(w.open_database("w").ok);
        EXPECT_EQ(w.province_at(3, 3).fertility, 77);
        for (const auto& e : fs::directory_iterator(".")) {
            const std::string n = e.path().filename().string();
            EXPECT_FALSE(n.ends_with(".new") || n.ends_with(".old") || n.ends_with(".cmt")) << n;
        }
    }
}

// A name with a path in it, or "..", is refused: nothing is read or
// written outside the data directory, nothing inside it changes.
TEST_F(SaveSafetyTest, NamesOutsideTheDataDirectoryAreRefused) {
    const fs::path outside = fs::current_path().parent_path();
    const std::string stem = "kvo" + std::to_string(::getpid() % 100000);
    fs::create_directory("sub");
    host_.push_key_name("space");
    command(3);
    host_.push_text("../demo\r");
    snap();
    host_.push_text("x");
    new_database("10", "Named");
    command(4);
    host_.push_text("../" + stem + "\r");
    snap();
    host_.push_text("x");
    command(4);
    host_.push_text("sub/x\r");
    host_.push_text("x");
    host_.push_action([&] { EXPECT_TRUE(live_->world.needs_name()); });
    command(5);
    host_.push_text("N");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_TRUE(contains(screens_[0], "Not a plain file name: \"../demo\"")) << screens_[0];
    EXPECT_TRUE(contains(screens_[1], "Not a plain file name: \"../" + stem + "\"")) << screens_[1];
    for (std::string_view ext : kDatabaseExtensions) {
        EXPECT_FALSE(fs::exists(outside / (stem + std::string(ext))));
    }
    EXPECT_TRUE(fs::is_empty("sub"));
}

// Saving a new database under the name of an existing one asks first; Enter
// means no and leaves the other database's files as they were.
TEST_F(SaveSafetyTest, SavingOverAnotherDatabaseAsksFirst) {
    const Files demo = files_of("demo");
    ASSERT_FALSE(demo.empty());
    host_.push_key_name("space");
    new_database("10", "Other");
    command(4);
    host_.push_text("demo\r");
    snap();
    host_.push_text("\r");  // Enter: no
    host_.push_action([&] {
        EXPECT_EQ(files_of("demo"), demo);
        EXPECT_TRUE(live_->world.needs_name());
    });
    command(4);
    host_.push_text("demo\rY");
    command(5);
    host_.push_text("N");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_TRUE(contains(screens_[0], "Database demo exists. Replace it (y/N)?")) << screens_[0];
    EXPECT_NE(files_of("demo"), demo);
    EXPECT_EQ(read_file("demo.map").substr(8, 5), "Other");
}

// A string file without the menu's hot keys or the answer keys ends the
// program at start-up, with the reason in the log.
TEST_F(SaveSafetyTest, AStringFileWithoutTheMenuKeysIsRefusedAtStartUp) {
    const std::string full = read_file("dbstring");
    struct Case {
        const char* what;
        std::function<std::string(std::string)> spoil;
        const char* reason;
    };
    auto blank = [](int n) {
        return [n](std::string text) {
            const std::string tag = "\n" + std::to_string(n) + " \"";
            const std::size_t at = text.find(tag);
            const std::size_t end = text.find('"', at + tag.size());
            return text.erase(at + tag.size(), end - at - tag.size());
        };
    };
    const Case cases[] = {
        {"empty file", [](std::string) { return std::string(); }, "no hot key for menu entry 1 (string 254)"},
        {"cut after string 255", [](std::string t) { return t.substr(0, t.find("\n256 ")); },
         "no hot key for menu entry 3 (string 256)"},
        {"no quit key", blank(258), "no hot key for menu entry 5 (string 258)"},
        {"no yes/no keys", blank(2), "string 2 lacks the answer of string 4"},
    };
    for (const Case& c : cases) {
        write_file("dbstring", c.spoil(full));
        fs::remove("karvel.log");
        HeadlessHost host;
        host.push_key_name("space");
        Karvel k(host);
        EXPECT_EQ(k.run(), std::optional<int>(1)) << c.what;
        EXPECT_NE(read_file("karvel.log").find(c.reason), std::string::npos) << c.what << ": " << read_file("karvel.log");
    }
}

// Tile files do not outlive their use: a save, closing the database and
// the end of the program each remove them.
TEST_F(SaveSafetyTest, TileFilesGoAtSaveCloseAndEnd) {
    auto tile_files = [] {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("mtemp", ec))
            if (e.path().filename().string().rfind("_t", 0) == 0) ++n;
        return n;
    };
    auto wander = [this] {
        host_.push_action([this] {
            for (int y = 0; y < 60; y += 5)
                for (int x = 0; x < 60; x += 7) live_->world.province_at(x, y).fertility = 3;
        });
    };
    std::vector<int> counts;
    auto count = [&] { host_.push_action([&] { counts.push_back(tile_files()); }); };
    host_.push_key_name("space");
    new_database("60", "Tiles");
    wander();
    count();
    command(4);
    host_.push_text("tiles\r");
    count();
    wander();
    count();
    command(3);  // open demo: the map of "tiles" is closed
    host_.push_text("N");
    host_.push_text("demo\r");
    count();
    command(3);
    host_.push_text("N");
    host_.push_text("tiles\r");
    wander();
    count();
    command(5);
    host_.push_text("N");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(counts.size(), 5u);
    EXPECT_GT(counts[0], 0);
    EXPECT_EQ(counts[1], 0);
    EXPECT_GT(counts[2], 0);
    EXPECT_EQ(counts[3], 0);
    EXPECT_GT(counts[4], 0);
    EXPECT_EQ(tile_files(), 0);
}


// A tree file that ends early, or one full of duplicate IDs, is opened with
// one warning naming the file, so that a save cannot make the loss
// permanent unnoticed; a new database starts with an empty text store even
// when junk lies in the data directory under any name.
TEST_F(SaveSafetyTest, DamagedTreeFilesWarnOnceAndNewDatabasesStartEmpty) {
    for (std::string_view ext : kDatabaseExtensions)
        if (fs::exists("demo" + std::string(ext)))
            fs::copy_file("demo" + std::string(ext), "cut" + std::string(ext));
    for (std::string_view ext : kDatabaseExtensions)
        if (fs::exists("demo" + std::string(ext)))
            fs::copy_file("demo" + std::string(ext), "dup" + std::string(ext));
    const std::string loc = read_file("demo.loc");
    ASSERT_GT(loc.size(), 200u);
    write_file("cut.loc", loc.substr(0, loc.size() - 30));
    // Every force record twice.
    write_file("dup.loc", loc.substr(0, loc.size() - 2) + loc);
    write_file("__syzygy__", std::string(64, '\xEE'));
    host_.push_key_name("space");
    command(3);
    host_.push_text("cut\r");
    snap();
    host_.push_key_name("space");
    command(3);
    host_.push_text("N");
    host_.push_text("dup\r");
    snap();
    host_.push_key_name("space");
    snap();
    command(2);
    host_.push_text("N10\r10\r\rFresh\ritems.lst\rY");  // not saving dup first
    host_.push_action([&] {
        EXPECT_EQ(live_->world.title(), "Fresh");
        EXPECT_EQ(live_->texts.entry_count(), 0);
    });
    command(5);
    host_.push_text("N");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_TRUE(contains(screens_[0], "WARNING: cut.loc is damaged: it ends early.")) << screens_[0];
    EXPECT_TRUE(contains(screens_[1], "duplicate IDs ignored.")) << screens_[1];
    // One box only: after it the map is back.
    EXPECT_FALSE(contains(screens_[2], "WARNING")) << screens_[2];
}

}  // namespace
}  // namespace kv::test
