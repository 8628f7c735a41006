#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "world/records.h"
#include "world_support.h"

namespace kv::test {
namespace {

struct Range {
    std::size_t offset;
    std::size_t length;
};

// A record of `size` zero bytes with 0xFF over the given ranges: the
// templates hold -1 in those fields and 0 everywhere else.
Bytes ff_over(std::size_t size, std::vector<Range> ranges) {
    Bytes b(size, 0);
    for (const Range& r : ranges)
        for (std::size_t i = 0; i < r.length; ++i) b[r.offset + i] = 0xFF;
    return b;
}

TEST(Records, TemplatesMatchTheirByteLayout) {
    // troops 24, name 46, heraldry 50, reserved 52, x 54, y 56,
    // comments 62-69, possessions 72.
    EXPECT_EQ(bytes_of(new_force()),
              ff_over(80, {{24, 4}, {46, 4}, {50, 2}, {52, 2}, {54, 2}, {56, 2}, {62, 8}, {72, 4}}));
    // name 2, sex 8, heraldry 10, skills 190-192, comments 206-213, x 214,
    // y 216, possessions 222.
    EXPECT_EQ(bytes_of(new_character()),
              ff_over(228, {{2, 4}, {8, 1}, {10, 2}, {190, 3}, {206, 8}, {214, 2}, {216, 2}, {222, 4}}));
    // name 2, heraldry 6, guild_type 8, teaches 0-2 at 16-21, comments
    // 42-49, possessions 54; the guards are zero.
    EXPECT_EQ(bytes_of(new_guild()), ff_over(100, {{2, 4}, {6, 2}, {8, 1}, {16, 6}, {42, 8}, {54, 4}}));
    EXPECT_EQ(bytes_of(new_marketplace()), ff_over(140, {{2, 4}, {6, 2}, {82, 8}, {94, 4}}));
    EXPECT_EQ(bytes_of(new_faction()), ff_over(18, {{0, 4}, {10, 8}}));
    // terrain 0, comments 34-41, extra_value 46.
    EXPECT_EQ(bytes_of(blank_province()), ff_over(48, {{0, 1}, {34, 8}, {46, 2}}));
    EXPECT_EQ(bytes_of(heraldry_end_marker()), ff_over(12, {{0, 10}}));

    Bytes terrain(30, 0);
    terrain[4] = '.';
    EXPECT_EQ(bytes_of(new_terrain_entry()), terrain);

    Bytes block(356, 0);
    block[16] = block[17] = block[18] = 7;
    block[19] = 100;
    EXPECT_EQ(bytes_of(new_troop_block()), block);
}

TEST(Records, FieldsLandAtTheirOffsetsLittleEndian) {
    ForceRecord f = new_force();
    f.wall_size = 0x1234;
    f.owner = 0x0201;
    f.force_type = 9;
    f.datestamp = 0x0A0B0C0D;
    Bytes b = bytes_of(f);
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[1], 0x12);
    EXPECT_EQ(b[44], 0x01);
    EXPECT_EQ(b[45], 0x02);
    EXPECT_EQ(b[58], 9);
    EXPECT_EQ((Bytes{b.begin() + 76, b.end()}), (Bytes{0x0D, 0x0C, 0x0B, 0x0A}));

    MapHeader h = initial_map_header();
    h.map_width = 200;
    h.terrain_count = 20;
    Bytes hb = bytes_of(h);
    EXPECT_EQ(hb[64], 200);
    EXPECT_EQ(hb[76], 20);
    EXPECT_EQ(hb[78], 4);
    EXPECT_EQ(hb[96], 200);
}

TEST(Records, RunMarkerSplitsItsLengthAt32768) {
    struct Case {
        std::uint32_t count;
        std::uint16_t at6;
        std::uint16_t at8;
    };
    for (Case c :
         {Case{1, 1, 0}, Case{100, 100, 0}, Case{32767, 32767, 0}, Case{32768, 0, 1}, Case{40000, 7232, 1}}) {
        RunMarkerBytes m = make_run_marker(c.count);
        Bytes expect(48, 0);
        expect[0] = 0x7E;
        expect[6] = static_cast<std::uint8_t>(c.at6 & 0xFF);
        expect[7] = static_cast<std::uint8_t>(c.at6 >> 8);
        expect[8] = static_cast<std::uint8_t>(c.at8 & 0xFF);
        expect[9] = static_cast<std::uint8_t>(c.at8 >> 8);
        EXPECT_EQ(Bytes(m.bytes, m.bytes + 48), expect) << c.count;
        EXPECT_EQ(run_marker_count(m.bytes), c.count);
    }
}

TEST(Records, BlankTestLooksAtEveryByte) {
    EXPECT_TRUE(is_blank_province(blank_province()));
    // Each of these carries data although its terrain is unknown.
    auto fertile = blank_province();
    fertile.fertility = 150;
    auto commented = blank_province();
    commented.comments[1] = 3;
    auto dated = blank_province();
    dated.datestamp = 1;
    auto extra = blank_province();
    extra.extra_value = 0;
    auto herd = blank_province();
    herd.herd_extra = 2;
    for (const ProvinceRecord& p : {fertile, commented, dated, extra, herd})
        EXPECT_FALSE(is_blank_province(p));
}

TEST(Records, HeraldrySlotsMoveTheEndMarker) {
    std::vector<HeraldryEntry> table(3, heraldry_end_marker());
    table[1].herald_position = 77;  // garbage behind the end marker
    EXPECT_EQ(heraldry_used(table), 0);

    EXPECT_EQ(heraldry_take_slot(table), 0);
    EXPECT_EQ(table[1].herald_position, -1);  // the next entry became the end marker
    table[0].herald_position = 12;
    EXPECT_EQ(heraldry_take_slot(table), 1);
    table[1].herald_position = 13;
    // The last entry is taken without a marker after it; then the table is full.
    EXPECT_EQ(heraldry_take_slot(table), 2);
    table[2].herald_position = 14;
    EXPECT_EQ(heraldry_used(table), 3);
    EXPECT_EQ(heraldry_take_slot(table), -1);

    // A freed entry (negative position other than the marker) is reused in place.
    table[1].herald_position = -2;
    EXPECT_EQ(heraldry_take_slot(table), 1);
    EXPECT_EQ(table[2].herald_position, 14);
}

TEST(Records, ForceTypeClassesAndSacking) {
    std::string fortified, populated, named, sackable;
    for (int t = 0; t <= 9; ++t) {
        if (is_fortified_type(t)) fortified += std::to_string(t);
        if (is_populated_type(t)) populated += std::to_string(t);
        if (is_named_type(t)) named += std::to_string(t);
        if (is_sackable_type(t)) sackable += std::to_string(t);
    }
    EXPECT_EQ(fortified, "0138");
    EXPECT_EQ(populated, "0136789");
    EXPECT_EQ(named, "13578");
    EXPECT_EQ(sackable, "13458");

    ForceRecord f = new_force();
    f.force_type = 5;
    sack_force(f);
    EXPECT_EQ(f.force_type, 1);
    EXPECT_EQ(f.force_flags, 0);
    sack_force(f);
    EXPECT_EQ(f.force_flags, 0x10);
}

}  // namespace
}  // namespace kv::test
