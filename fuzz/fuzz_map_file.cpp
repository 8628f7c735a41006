// Fuzz target: a database whose map file is the input (its item list name
// is set to the list that exists, so that the header, the terrain table and
// the province stream are what gets explored). The database is opened,
// every province is read row by row, then a few columns top to bottom
// (which sends the tile cache back and forth in the file), and the map
// file that saving would write must reopen with the same provinces.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "fuzz/fuzz_support.h"
#include "world/database.h"

namespace {

// The data directory of this process, kept for its lifetime.
const kv::fuzz::ScratchDir& scratch_dir() {
    static const kv::fuzz::ScratchDir dir("map", {"mtemp"});
    return dir;
}

void write_trees(const std::string& name, int positions) {
    for (int k = 0; k < kv::kObjectKinds; ++k) {
        const std::string path = kv::ObjectTrees::tree_file_path(name, static_cast<kv::ObjectKind>(k));
        std::vector<std::uint8_t> bytes(2, 0);
        if (k == 1 && positions > 0 && positions <= 500)
            bytes.assign(static_cast<std::size_t>(positions) * sizeof(kv::HeraldryEntry) + 2, 0);
        kv::fuzz::write_file(path, bytes.data(), bytes.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kv::fuzz::CurrentDir cwd(scratch_dir().path());
    std::vector<std::uint8_t> map(data, data + size);
    int positions = 0;
    if (map.size() >= kv::kMapHeaderSize) {
        static const char kItems[16] = "items.txt";
        std::memcpy(map.data() + 80, kItems, sizeof kItems);
        std::int16_t p = 0;
        std::memcpy(&p, map.data() + 96, 2);
        positions = p;
    }
    kv::fuzz::write_file("./items.txt", "Items\n5,Sword\n", 14);
    kv::fuzz::write_file("./fz.map", map.data(), map.size());
    write_trees("fz", positions);
    std::remove("./fz.stg");

    kv::fuzz::QuietReporter rep;
    kv::StringTable strings;
    kv::TextStore text(strings, rep);
    kv::ItemList items(strings, rep);
    kv::World world(strings, rep, text, items);
    try {
        if (!world.open_database("fz", kv::World::Damage::Report).ok) return 0;
        const int w = world.map_width();
        const int h = world.map_height();
        KV_FUZZ_CHECK(w >= kv::kMinMapSide && w <= kv::kMaxMapSide);
        KV_FUZZ_CHECK(h >= kv::kMinMapSide && h <= kv::kMaxMapSide);

        std::vector<kv::ProvinceRecord> rows;
        rows.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) rows.push_back(world.province_at(x, y));
        for (int x : {0, w / 2, w - 1})
            for (int y = 0; y < h; ++y)
                KV_FUZZ_CHECK(std::memcmp(&world.province_at(x, y),
                                          &rows[static_cast<std::size_t>(y * w + x)],
                                          sizeof(kv::ProvinceRecord)) == 0);

        // The files saving writes, without the atomic save's syncing.
        const std::vector<std::uint8_t> image = world.map_file_image();
        kv::fuzz::write_file("./fz2.map", image.data(), image.size());
        write_trees("fz2", world.header().positions);
        std::remove("./fz2.stg");
        kv::World again(strings, rep, text, items);
        KV_FUZZ_CHECK(again.open_database("fz2", kv::World::Damage::Report).ok);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                KV_FUZZ_CHECK(std::memcmp(&again.province_at(x, y),
                                          &rows[static_cast<std::size_t>(y * w + x)],
                                          sizeof(kv::ProvinceRecord)) == 0);
    } catch (const kv::ProgramExit&) {
    }
    return 0;
}
