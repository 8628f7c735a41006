#pragma once
// Shared fixture of the world database tests: a scratch data directory made
// the current directory, a reporter that records, a string table whose
// texts name their numbers, and the program-owned text store and item list.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/string_file.h"
#include "tests/support/test_support.h"
#include "world/database.h"

namespace kv::test {

using Bytes = std::vector<std::uint8_t>;

inline void write_bytes(const std::string& path, const Bytes& bytes) { write_file(path, bytes); }
inline void write_text(const std::string& path, std::string_view text) { write_file(path, text); }

template <class T>
Bytes bytes_of(const T& v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
inline void append_i16(Bytes& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Texts of the string table: "S<n>", with the arguments the world formats
// into some of them.
inline const std::map<int, std::string>& world_texts() {
    static const std::map<int, std::string> texts = {
        {527, "S527 %s in %s"}, {531, "S531 %s v%d"}, {532, "S532 v%d"}, {533, "S533 "}, {552, "S552 id %d kind %d"},
    };
    return texts;
}

// A data directory of its own for each test, made the current directory.
class WorldTest : public ::testing::Test {
protected:
    WorldTest() {
        std::string tmpl = (fs::temp_directory_path() / "kv_world_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        old_dir_ = fs::current_path();
        fs::current_path(dir_);

        load_string_file(strings, "dbstring", world_texts(), "S");
        write_text("items.txt", "Items\n5,Sword\n7,Shield\n");
        fs::create_directory("mtemp");
    }
    ~WorldTest() override {
        world.reset();
        std::error_code ec;
        fs::current_path(old_dir_, ec);
        fs::remove_all(dir_, ec);
    }

    // A new, unnamed database of the given size.
    World& new_world(int w, int h, int positions = 200) {
        NewDatabaseParams p;
        p.width = w;
        p.height = h;
        p.positions = positions;
        p.title = "Test world";
        p.item_file = "items.txt";
        DbResult r = db().create_database(p);
        EXPECT_TRUE(r.ok) << r.message;
        return *world;
    }

    World& db() {
        if (!world) world = std::make_unique<World>(strings, rep, text, items);
        return *world;
    }

    // The files of a database, keyed by extension.
    static std::vector<std::string> db_files(const std::string& name) {
        std::vector<std::string> out;
        for (const char* ext : {".map", ".loc", ".chr", ".gld", ".mkt", ".fac", ".stg"})
            out.push_back("./" + name + ext);
        return out;
    }

    fs::path dir_;
    fs::path old_dir_;
    RecordingReporter rep;
    StringTable strings;
    TextStore text{strings, rep};
    ItemList items{strings, rep};
    std::unique_ptr<World> world;
};

}  // namespace kv::test
