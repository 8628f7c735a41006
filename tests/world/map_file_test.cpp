/*
 * Checks the map file byte for byte: a 98-byte header, a table of 30-byte terrain entries, then a
 * stream of 48-byte items, each a province record or a marker for a run of blank squares. The
 * helpers build map bytes by hand, and the tests compare them with what save_database writes or
 * put them on disk for open_database. Header damage is refused at opening, while damage in the
 * province stream surfaces when a province is read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "world/map_file.h"
#include "world_support.h"

namespace kv::test {
namespace {

// ---- hand-built bytes ---------------------------------------------------------

void put16(Bytes& b, std::size_t at, int v) {
    // Low byte first. A negative value keeps its two's complement bits: -1 gives FF FF.
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
void put_text(Bytes& b, std::size_t at, std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) b[at + i] = static_cast<std::uint8_t>(s[i]);
}

// Apart from the name, the defaults describe what a new 10 x 10 world saves as, so a test sets
// just the fields it is about.
struct HeaderFields {
    int width = 10, height = 10;
    int cursor_x = 5, cursor_y = 5;
    int terrain_count = 20;
    int version = 4;
    int positions = 200;
    std::string title = "Test world";
    std::string name = "";
    std::string item_file = "items.txt";
};

// The 98-byte header, field by field at its offsets.
Bytes header_bytes(const HeaderFields& f) {
    Bytes b(98, 0);
    put_text(b, 8, f.title);
    put_text(b, 48, f.name);
    put16(b, 64, f.width);
    put16(b, 66, f.height);
    put16(b, 68, f.cursor_x);
    put16(b, 70, f.cursor_y);
    put16(b, 76, f.terrain_count);
    put16(b, 78, f.version);
    put_text(b, 80, f.item_file);
    put16(b, 96, f.positions);
    return b;
}

// A new database's terrain entry: cost 0, icon 0, ".", empty name.
Bytes new_terrain_bytes(int count) {
    Bytes b(static_cast<std::size_t>(count) * 30, 0);
    for (int i = 0; i < count; ++i) b[static_cast<std::size_t>(i) * 30 + 4] = '.';
    return b;
}

// A run length is split at 15 bits: at6 holds the count modulo 32768 and at8 the number of whole
// 32768s, so 40000 squares become 7232 and 1. The first byte, 0x7E, tells a marker from a province
// record, whose first byte is its terrain.
Bytes marker_bytes(int at6, int at8) {
    Bytes b(48, 0);
    b[0] = 0x7E;
    put16(b, 6, at6);
    put16(b, 8, at8);
    return b;
}

// A province with terrain 2 and the given fertility; otherwise blank.
Bytes province_bytes(int fertility) {
    Bytes b(48, 0);
    b[0] = 2;
    put16(b, 6, fertility);
    // A blank record carries -1, not 0, in its comment slots and its extra value, so these bytes
    // must be FF to match what is saved.
    for (std::size_t i = 34; i < 42; ++i) b[i] = 0xFF;
    put16(b, 46, -1);
    return b;
}

class MapFileTest : public WorldTest {
protected:
    // Writes a database's files by hand: the map and empty tree files.
    void write_db(const std::string& name, const Bytes& map, int positions = 200) {
        write_bytes(name + ".map", map);
        for (const char* ext : {".loc", ".gld", ".mkt", ".fac"}) write_bytes(name + ext, Bytes{0, 0});
        Bytes chr;
        for (int i = 0; i < positions; ++i) append(chr, bytes_of(heraldry_end_marker()));
        append_i16(chr, 0);
        write_bytes(name + ".chr", chr);
    }
    Bytes map_of(const std::string& name) { return read_bytes(name + ".map"); }
};

// With no square edited the whole province stream is one marker, which makes 98 + 20 * 30 + 48 =
// 746 bytes.
TEST_F(MapFileTest, EmptyTenByTenDatabaseIsHeaderTerrainAndOneRunOf100) {
    new_world(10, 10);
    ASSERT_TRUE(db().save_database("ten").ok);
    HeaderFields f;
    f.name = "ten";
    Bytes expect = header_bytes(f);
    append(expect, new_terrain_bytes(20));
    append(expect, marker_bytes(100, 0));
    EXPECT_EQ(map_of("ten"), expect);
    EXPECT_EQ(expect.size(), 98u + 600u + 48u);
}

TEST_F(MapFileTest, RunsAndRecordsOfTheProvinceStream) {
    struct Case {
        int w, h;
        std::vector<std::pair<int, int>> edited;  // squares given fertility 7
        std::vector<Bytes> items;
    };
    const Bytes P = province_bytes(7);
    // Squares are counted row by row, y * width + x. In the third case (9, 0) and (0, 1) are
    // squares 9 and 10, neighbours in the stream, so no marker stands between them: 9 blanks, two
    // records, 89 blanks. In the last case the record sits on square 99 and no marker follows it.
    const Case cases[] = {
        {200, 200, {}, {marker_bytes(7232, 1)}},  // 40000 blank squares
        {30, 20, {{0, 0}, {29, 19}}, {P, marker_bytes(598, 0), P}},
        {10, 10, {{9, 0}, {0, 1}}, {marker_bytes(9, 0), P, P, marker_bytes(89, 0)}},  // across a row end
        {10, 10, {{9, 9}}, {marker_bytes(99, 0), P}},
    };
    for (const Case& c : cases) {
        new_world(c.w, c.h);
        for (auto [x, y] : c.edited) {
            ProvinceRecord& p = db().province_at(x, y);
            p.terrain = 2;
            p.fertility = 7;
        }
        ASSERT_TRUE(db().save_database("runs").ok);
        HeaderFields f;
        f.width = c.w;
        f.height = c.h;
        f.cursor_x = c.w / 2;
        f.cursor_y = c.h / 2;
        f.name = "runs";
        Bytes expect = header_bytes(f);
        append(expect, new_terrain_bytes(20));
        for (const Bytes& item : c.items) append(expect, item);
        EXPECT_EQ(map_of("runs"), expect) << c.w << "x" << c.h;
        // Removed so that the next case cannot be compared with a file left by this one.
        fs::remove("runs.map");
    }
}

// A square may be folded into a run only if its whole record is blank. Judging by terrain alone
// would lose the herd here, since terrain stays -1.
TEST_F(MapFileTest, SquareOfUnknownTerrainWithOtherDataIsWrittenAndSurvives) {
    new_world(10, 10);
    ProvinceRecord& p = db().province_at(4, 0);
    p.herd_size = 12;  // terrain stays unknown, no road, river, flags or force
    p.herd_animal = 5;
    p.extra_value = 3;
    ASSERT_TRUE(db().save_database("herd").ok);
    const Bytes map = map_of("herd");
    ASSERT_EQ(map.size(), 98u + 600u + 3u * 48u);  // run of 4, the record, run of 95
    // The stream starts at offset 698, which is 98 + 600. The record of square 4 fills 746 to 793,
    // and the last marker begins at 794.
    EXPECT_EQ(Bytes(map.begin() + 698, map.begin() + 746), marker_bytes(4, 0));
    EXPECT_EQ(Bytes(map.begin() + 794, map.end()), marker_bytes(95, 0));

    World other(strings, rep, text, items);
    ASSERT_TRUE(other.open_database("herd").ok);
    const ProvinceRecord& q = other.province_at(4, 0);
    EXPECT_EQ(q.terrain, -1);
    EXPECT_EQ(q.herd_size, 12);
    EXPECT_EQ(q.extra_value, 3);
    EXPECT_TRUE(is_blank_province(other.province_at(5, 0)));
}

// The runs and records add up to the 100 squares of the map: 12 + 1 + 1 + 1 + 84 + 1. Square 12 is
// (2, 1) because 12 = 1 * 10 + 2.
TEST_F(MapFileTest, HandWrittenMapFileReadsBack) {
    HeaderFields f;
    f.terrain_count = 2;
    Bytes map = header_bytes(f);
    Bytes terrain(60, 0);
    put16(terrain, 0, 13);
    put16(terrain, 2, 84);
    terrain[4] = 'h';
    put_text(terrain, 5, "Hills");
    terrain[34] = 'w';
    map.insert(map.end(), terrain.begin(), terrain.end());
    // Runs that cross row ends, records between them, a marker of length 1.
    append(map, marker_bytes(12, 0));  // squares 0..11
    append(map, province_bytes(101));  // 12 = (2, 1)
    append(map, marker_bytes(1, 0));   // 13
    append(map, province_bytes(102));  // 14 = (4, 1)
    append(map, marker_bytes(84, 0));  // 15..98
    append(map, province_bytes(103));  // 99 = (9, 9)
    write_db("hand", map);

    ASSERT_TRUE(db().open_database("hand").ok);
    EXPECT_EQ(db().db_name(), "hand");
    EXPECT_EQ(db().title(), "Test world");
    ASSERT_EQ(db().terrain().size(), 2u);
    EXPECT_EQ(db().terrain()[0].move_cost, 13);
    EXPECT_EQ(db().terrain()[0].icon, 84);
    EXPECT_EQ(fixed_text(db().terrain()[0].terrain_name), "Hills");
    EXPECT_EQ(db().terrain()[1].symbol, 'w');
    EXPECT_EQ(db().province_at(2, 1).fertility, 101);
    EXPECT_EQ(db().province_at(4, 1).fertility, 102);
    EXPECT_EQ(db().province_at(9, 9).fertility, 103);
    // These blank squares lie beside the records or at the start: a reader that is off by one
    // after a marker would put data on one of them.
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {3, 1}, {5, 1}, {8, 9}})
        EXPECT_TRUE(is_blank_province(db().province_at(x, y))) << x << "," << y;
    EXPECT_EQ(items.item_name(7), std::string("Shield"));

    // Saving it again writes the same stream (the header gains the name).
    ASSERT_TRUE(db().save_database().ok);
    Bytes again = map;
    put_text(again, 48, "hand");
    EXPECT_EQ(map_of("hand"), again);
}

// Opening succeeds because the stream is not checked until a province is asked for; then the
// damage is fatal. The items must cover exactly 100 squares: one record and a run of 100 make 101,
// a run of 50 leaves half the map undefined, and 20 bytes after a run of 99 are short of a 48-byte
// item.
TEST_F(MapFileTest, DamagedProvinceStreamIsFatalWhenRead) {
    struct Case {
        const char* what;
        std::vector<Bytes> items;
    };
    const Case cases[] = {
        {"run overruns the map", {province_bytes(1), marker_bytes(100, 0)}},
        {"stream ends early", {marker_bytes(50, 0)}},
        {"run of length 0", {marker_bytes(0, 0), marker_bytes(100, 0)}},
        {"no provinces at all", {}},
        {"half an item", {marker_bytes(99, 0), Bytes(20, 1)}},
    };
    for (const Case& c : cases) {
        HeaderFields f;
        Bytes map = header_bytes(f);
        append(map, new_terrain_bytes(20));
        for (const Bytes& item : c.items) append(map, item);
        write_db("bad", map);
        ASSERT_TRUE(db().open_database("bad").ok) << c.what;
        rep.fatals.clear();
        EXPECT_THROW((void)db().province_at(9, 9), FatalError) << c.what;
        ASSERT_EQ(rep.fatals.size(), 1u) << c.what;
        EXPECT_EQ(rep.fatals[0], "bad.map is damaged.");
    }
}

// A damaged header is refused with a message that says what is wrong, in
// the viewer as in the importer: the open database stays as it was.
TEST_F(MapFileTest, DamagedHeaderIsRefusedAndChangesNothing) {
    struct Case {
        const char* what;
        HeaderFields fields;
        std::size_t cut;  // bytes of the file kept; 0 for all
        const char* message;
    };
    auto with = [](auto change) {
        HeaderFields f;
        change(f);
        return f;
    };
    // Keeping 98 + 300 bytes leaves the header whole and 10 of the 20 terrain entries; keeping 60
    // cuts into the header itself, which gives a different message.
    const Case cases[] = {
        {"zero width", with([](HeaderFields& f) { f.width = 0; }), 0, "bad.map is damaged: size 0 x 10."},
        {"height 201", with([](HeaderFields& f) { f.height = 201; }), 0, "bad.map is damaged: size 10 x 201."},
        {"negative width", with([](HeaderFields& f) { f.width = -10; }), 0, "bad.map is damaged: size -10 x 10."},
        {"no positions", with([](HeaderFields& f) { f.positions = 0; }), 0, "bad.map is damaged: 0 positions."},
        {"positions 30000", with([](HeaderFields& f) { f.positions = 30000; }), 0,
         "bad.map is damaged: 30000 positions."},
        {"51 terrain types", with([](HeaderFields& f) { f.terrain_count = 51; }), 0, "S534"},
        {"-1 terrain types", with([](HeaderFields& f) { f.terrain_count = -1; }), 0, "S534"},
        {"terrain table cut short", HeaderFields{}, 98 + 300, "bad.map is damaged: it ends early."},
        {"header cut short", HeaderFields{}, 60, "S530"},
        {"empty file", HeaderFields{}, 1, "S530"},
    };
    // The open world is 12 x 12 and marked with a 42, unlike the default 10 x 10 of the files, so
    // a refused file that had replaced its size or provinces would show up below.
    new_world(12, 12);
    db().province_at(1, 1).fertility = 42;
    for (const Case& c : cases) {
        Bytes map = header_bytes(c.fields);
        append(map, new_terrain_bytes(20));
        append(map, marker_bytes(100, 0));
        // A cut of 0 already means the whole file, so 1 serves as the sign for an empty one.
        if (c.cut) map.resize(c.cut == 1 ? 0 : c.cut);
        write_db("bad", map, 200);

        rep.fatals.clear();
        // Both modes must give the same refusal, with no fatal report even under Damage::Fatal.
        for (World::Damage mode : {World::Damage::Report, World::Damage::Fatal}) {
            DbResult r = db().open_database("bad", mode);
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_EQ(r.message, c.message) << c.what;
        }
        EXPECT_TRUE(rep.fatals.empty()) << c.what;

        EXPECT_TRUE(db().is_open()) << c.what;
        EXPECT_EQ(db().map_width(), 12) << c.what;
        EXPECT_EQ(db().province_at(1, 1).fertility, 42) << c.what;
    }
}

}  // namespace
}  // namespace kv::test
