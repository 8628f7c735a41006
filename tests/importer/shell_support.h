#pragma once
// Shared fixture of the importer shell tests: the real tarnip on the
// headless host, in a fresh copy of the runtime data directory that also
// holds a master database and the sample report.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "importer/tarnip.h"
#include "platform/headless_host.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/screen.h"
#include "tests/support/test_support.h"
#include "world/database.h"

namespace kv::test::shell {

namespace fs = std::filesystem;

inline std::string read_all(const fs::path& path) { return kv::test::read_file(path.string()); }

inline void write_all(const fs::path& path, std::string_view bytes) { kv::test::write_file(path.string(), bytes); }

// A directory of its own, made the current directory while it lives.
class TempCwd {
public:
    explicit TempCwd(std::string tag) : scratch_(prefix(std::move(tag))) {}
    const fs::path& path() const { return scratch_.path(); }

private:
    // The test's name, kept to letters and digits, names the directory.
    static std::string prefix(std::string tag) {
        for (char& c : tag)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
        return "kv_shell_" + tag;
    }
    kv::test::ScratchCwd scratch_;
};

// A database opened outside the program, to set up and to inspect masters.
class Db {
public:
    Db() {
        if (strings.lis_init("./dbstring", rep) != 0) throw std::runtime_error("string table");
    }
    StringTable strings;
    RecordingReporter rep;
    TextStore texts{strings, rep};
    ItemList items{strings, rep};
    World world{strings, rep, texts, items};
};

inline constexpr std::string_view kItemFile = "items.lst";

// Writes a small item list and saves a new 10 by 10 database under `name`.
inline void make_master(const std::string& name) {
    if (!fs::exists(kItemFile)) write_all(std::string(kItemFile), "Items\n1,Human\n2,Elf\n409,Gold Crowns\n");
    Db db;
    NewDatabaseParams p;
    p.width = 10;
    p.height = 10;
    p.title = "Shell test";
    p.item_file = std::string(kItemFile);
    const DbResult made = db.world.create_database(p);
    if (!made.ok) throw std::runtime_error("create: " + made.message);
    // Named terrains: the reports' terrain words need no question.
    db.world.install_default_terrain();
    const DbResult saved = db.world.save_database(name, {}, false);
    if (!saved.ok) throw std::runtime_error("save: " + saved.message);
}

// The sample report's header and the start of its first section (which
// recognises the report), then its end: the position's character and coat
// of arms, and nothing else.
inline std::string sample_header() {
    const std::string all = read_all(std::string(KV_DATA_DIR) + "/sample_turn.txt");
    const std::string mark = "Characters of Position 12\n";
    const std::size_t at = all.find(mark);
    if (at == std::string::npos) throw std::runtime_error("sample report without its first section");
    return all.substr(0, at + mark.size()) + "End of turn report\n";
}

// The bytes of every file in the current directory whose name starts with
// `stem` followed by a full stop.
inline std::vector<std::pair<std::string, std::string>> files_of(const std::string& stem) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::directory_iterator(".")) {
        const std::string n = e.path().filename().string();
        if (e.is_regular_file() && n.rfind(stem + ".", 0) == 0) out.emplace_back(n, read_all(e.path()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

class TarnipTest : public ::testing::Test {
protected:
    TarnipTest() : cwd_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        fs::copy(KV_RUNTIME_DATA_DIR, cwd_.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        RecordingReporter rep;
        if (strings_.lis_init("./dbstring", rep) != 0) throw std::runtime_error("string table");
    }

    std::string str(int n) const { return strings_.get_string(n); }

    void snap() {
        host_.push_action([this] { screens_.push_back(host_.screen_text()); });
    }
    // A left click in the middle of a text cell.
    void click_cell(int col, int row) { kv::test::click_cell(host_, col, row); }
    void go() { click_cell(20, 20); }
    // "M" (or "I") and a name typed into the field.
    void set_name(char key, const std::string& name) {
        host_.push_text(std::string(1, key));
        host_.push_text(name);
        host_.push_key_name("Enter");
    }
    std::optional<int> run() {
        Tarnip t(host_);
        return t.run();
    }
    // Columns c0..c1 of row r.
    static std::string cells_of(const std::string& screen, int r, int c0, int c1) {
        const std::string line = row_of(screen, r);
        if (static_cast<int>(line.size()) <= c0) return "";
        return line.substr(static_cast<std::size_t>(c0), static_cast<std::size_t>(c1 - c0 + 1));
    }
    static std::string trim(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        std::size_t i = 0;
        while (i < s.size() && s[i] == ' ') ++i;
        return s.substr(i);
    }

    TempCwd cwd_;
    StringTable strings_;
    HeadlessHost host_;
    std::vector<std::string> screens_;
};

}  // namespace kv::test::shell
