// Fuzz target: a database whose tree file comes from the input. The first
// byte picks the kind (0-4), the rest is that kind's tree file; the other
// tree files are empty and the map file is a small valid one. The database
// is opened, every object and province is visited, and what saving writes
// must load back to the same files.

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
    static const kv::fuzz::ScratchDir dir("tree", {"mtemp"});
    return dir;
}

constexpr int kPositions = 10;

void write_map() {
    kv::MapHeader h = kv::initial_map_header();
    h.map_width = 10;
    h.map_height = 10;
    h.positions = kPositions;
    h.terrain_count = 1;
    kv::set_fixed_text(h.item_file, "items.txt");
    const kv::TerrainType t = kv::new_terrain_entry();
    std::vector<std::uint8_t> map = kv::map_file_prefix(h, {&t, 1});
    const kv::RunMarkerBytes run = kv::make_run_marker(100);
    map.insert(map.end(), run.bytes, run.bytes + sizeof run.bytes);
    kv::fuzz::write_file("./fz.map", map.data(), map.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kv::fuzz::CurrentDir cwd(scratch_dir().path());
    if (size == 0) return 0;
    const int kind = data[0] % kv::kObjectKinds;

    kv::fuzz::write_file("./items.txt", "Items\n5,Sword\n", 14);
    write_map();
    std::remove("./fz.stg");
    for (int k = 0; k < kv::kObjectKinds; ++k) {
        const std::string path = kv::ObjectTrees::tree_file_path("fz", static_cast<kv::ObjectKind>(k));
        if (k == kind) {
            kv::fuzz::write_file(path, data + 1, size - 1);
        } else if (k == 1) {
            std::vector<std::uint8_t> chr(kPositions * sizeof(kv::HeraldryEntry) + 2, 0);
            kv::fuzz::write_file(path, chr.data(), chr.size());
        } else {
            kv::fuzz::write_file(path, "\0\0", 2);
        }
    }

    kv::fuzz::QuietReporter rep;
    kv::StringTable strings;
    kv::TextStore text(strings, rep);
    kv::ItemList items(strings, rep);
    kv::World world(strings, rep, text, items);
    try {
        if (!world.open_database("fz", kv::World::Damage::Report).ok) return 0;
        for (int k = 0; k < kv::kObjectKinds; ++k) {
            int last = -40000;
            world.trees().tree_walk(static_cast<kv::ObjectKind>(k), [&](std::int16_t id, std::uint8_t*) {
                KV_FUZZ_CHECK(id > last);  // ascending, no repeats
                last = id;
                return 0;
            });
        }
        for (int y = 0; y < world.map_height(); ++y)
            for (int x = 0; x < world.map_width(); ++x) (void)world.province_at(x, y);

        for (bool balanced : {false, true}) {
            world.trees().set_balanced_save(balanced);
            const kv::ObjectKind k = static_cast<kv::ObjectKind>(kind);
            const std::vector<std::uint8_t> image = world.trees().tree_file_image(k, world.heraldry());
            // The files saving writes, without the atomic save's syncing.
            const std::vector<std::uint8_t> map = world.map_file_image();
            kv::fuzz::write_file("./fz2.map", map.data(), map.size());
            for (int j = 0; j < kv::kObjectKinds; ++j) {
                const auto kj = static_cast<kv::ObjectKind>(j);
                const std::vector<std::uint8_t> bytes = world.trees().tree_file_image(kj, world.heraldry());
                kv::fuzz::write_file(kv::ObjectTrees::tree_file_path("fz2", kj), bytes.data(), bytes.size());
            }
            const std::vector<std::uint8_t> stg = text.serialize();
            kv::fuzz::write_file("./fz2.stg", stg.data(), stg.size());
            KV_FUZZ_CHECK(kv::fuzz::read_file(kv::ObjectTrees::tree_file_path("fz2", k)) == image);
            kv::World again(strings, rep, text, items);
            KV_FUZZ_CHECK(again.open_database("fz2", kv::World::Damage::Report).ok);
            again.trees().set_balanced_save(balanced);
            KV_FUZZ_CHECK(again.trees().live_count(k) == world.trees().live_count(k));
            // Tree order keeps the shape and balanced order rebuilds it from
            // the file; either way saving again gives the same bytes.
            KV_FUZZ_CHECK(again.trees().tree_file_image(k, again.heraldry()) == image);
        }
    } catch (const kv::ProgramExit&) {
    }
    return 0;
}
