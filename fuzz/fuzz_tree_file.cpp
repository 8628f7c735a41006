// Fuzz target: a database whose tree file comes from the input. The first
// byte picks the kind (0-4), the rest is that kind's tree file; the other
// tree files are empty and the map file is a small valid one. The database
// is opened, every object and province is visited, and what saving writes
// must load back to the same files.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "world/database.h"

#define KV_FUZZ_CHECK(cond)                                                               \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            __builtin_trap();                                                             \
        }                                                                                 \
    } while (0)

namespace {

namespace fs = std::filesystem;

class QuietReporter : public kv::Reporter {
public:
    void warning(std::string_view) override {}
    [[noreturn]] void fatal_error(std::string_view) override { throw kv::ProgramExit(1); }
};

void write_file(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::vector<std::uint8_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    std::uint8_t buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// A scratch data directory of this process, made the current directory
// for the process's lifetime and removed at its end.
class ScratchDir {
public:
    ScratchDir() : dir_(fs::temp_directory_path() / ("kv_fuzz_tree_" + std::to_string(::getpid()))) {
        fs::create_directories(dir_ / "mtemp");
        fs::current_path(dir_);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(dir_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

private:
    fs::path dir_;
};

void enter_scratch_dir() { static const ScratchDir dir; }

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
    write_file("./fz.map", map.data(), map.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter_scratch_dir();
    if (size == 0) return 0;
    const int kind = data[0] % kv::kObjectKinds;

    write_file("./items.txt", "Items\n5,Sword\n", 14);
    write_map();
    std::remove("./fz.stg");
    for (int k = 0; k < kv::kObjectKinds; ++k) {
        const std::string path = kv::ObjectTrees::tree_file_path("fz", static_cast<kv::ObjectKind>(k));
        if (k == kind) {
            write_file(path, data + 1, size - 1);
        } else if (k == 1) {
            std::vector<std::uint8_t> chr(kPositions * sizeof(kv::HeraldryEntry) + 2, 0);
            write_file(path, chr.data(), chr.size());
        } else {
            write_file(path, "\0\0", 2);
        }
    }

    QuietReporter rep;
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
            write_file("./fz2.map", map.data(), map.size());
            for (int j = 0; j < kv::kObjectKinds; ++j) {
                const auto kj = static_cast<kv::ObjectKind>(j);
                const std::vector<std::uint8_t> bytes = world.trees().tree_file_image(kj, world.heraldry());
                write_file(kv::ObjectTrees::tree_file_path("fz2", kj), bytes.data(), bytes.size());
            }
            const std::vector<std::uint8_t> stg = text.serialize();
            write_file("./fz2.stg", stg.data(), stg.size());
            KV_FUZZ_CHECK(read_file(kv::ObjectTrees::tree_file_path("fz2", k)) == image);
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
