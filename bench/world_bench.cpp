// Speed of the world database on the largest world: a 200 x 200 map whose
// every province is edited, and 5000 objects of each kind with names and
// comments.
//
// Running it (a Release build, benchmarks on):
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKV_BENCH=ON -DKV_SANITIZE=OFF
//   cmake --build build-bench -j8 --target world_bench
//   build-bench/bench/world_bench
// Instruction counts (the figures that do not depend on the machine's
// load): run one benchmark under callgrind and read the totals, e.g.
//   valgrind --tool=callgrind --callgrind-out-file=cg.out build-bench/bench/world_bench --benchmark_filter=OpenAndSave
//   callgrind_annotate cg.out | head -40
// (SyncedCopy under callgrind gives the baseline's count; compare the two.)
//
// OpenAndSave times opening and saving it. In the same run it times the
// baseline of the same durability (SyncedCopy: every file copied to a
// temporary, all of them synced before any is renamed, the renames made
// durable with one directory sync) and a plain copy, and prints each figure
// and the ratios: ratio_to_synced_copy should stay at 1.5 or below.
// MapImage times the province sweep of a save alone. WalkProvinces reads
// every province through the tile cache, row by row.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "world/database.h"

namespace {

namespace fs = std::filesystem;

class BenchReporter : public kv::Reporter {
public:
    void warning(std::string_view msg) override { throw std::runtime_error(std::string(msg)); }
    [[noreturn]] void fatal_error(std::string_view msg) override {
        throw std::runtime_error(std::string(msg));
    }
};

constexpr int kSide = 200;
constexpr int kObjects = 5000;
const char* const kExtensions[] = {".map", ".loc", ".chr", ".gld", ".mkt", ".fac", ".stg"};

// A scratch data directory holding the largest world as "big", made the
// current directory while it lives.
class LargeWorld {
public:
    LargeWorld() {
        std::string tmpl = (fs::temp_directory_path() / "kv_world_bench_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        old_ = fs::current_path();
        fs::current_path(dir_);
        fs::create_directories("mtemp");
        fs::create_directories("copy");
        std::ofstream("items.txt") << "Items\n5,Sword\n7,Shield\n";
        build();
    }
    ~LargeWorld() {
        world.reset();
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(dir_, ec);
    }
    LargeWorld(const LargeWorld&) = delete;
    LargeWorld& operator=(const LargeWorld&) = delete;

    BenchReporter rep;
    kv::StringTable strings;
    kv::TextStore text{strings, rep};
    kv::ItemList items{strings, rep};
    std::unique_ptr<kv::World> world = std::make_unique<kv::World>(strings, rep, text, items);

    std::int64_t file_bytes() const {
        std::int64_t n = 0;
        for (const char* ext : kExtensions)
            n += static_cast<std::int64_t>(fs::file_size(std::string("big") + ext));
        return n;
    }

private:
    template <class R>
    void add_objects(std::vector<std::int16_t> ids, std::string_view word) {
        for (std::int16_t id : ids) {
            R rec{};
            if constexpr (std::is_same_v<R, kv::ForceRecord>) rec = kv::new_force();
            if constexpr (std::is_same_v<R, kv::CharacterRecord>) rec = kv::new_character();
            if constexpr (std::is_same_v<R, kv::GuildRecord>) rec = kv::new_guild();
            if constexpr (std::is_same_v<R, kv::MarketRecord>) rec = kv::new_marketplace();
            if constexpr (std::is_same_v<R, kv::FactionRecord>) rec = kv::new_faction();
            rec.name = text.store_text(std::string(word) + " " + std::to_string(id));
            rec.comments[0] = text.store_text("seen at the river crossing, turn " + std::to_string(id % 97));
            world->trees().insert<R>(id, rec);
        }
    }

    void build() {
        kv::NewDatabaseParams p;
        p.width = kSide;
        p.height = kSide;
        p.title = "Largest world";
        p.item_file = "items.txt";
        if (!world->create_database(p).ok) throw std::runtime_error("create");
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                kv::ProvinceRecord& pr = world->province_at(x, y);
                pr.terrain = static_cast<std::int8_t>((x + y) % 20);
                pr.fertility = static_cast<std::int16_t>((x * y) % 500);
                pr.lumber = static_cast<std::int16_t>(x);
                pr.stone = static_cast<std::int16_t>(y);
                pr.datestamp = 1700000000;
            }
        std::vector<std::int16_t> ids(kObjects);
        std::iota(ids.begin(), ids.end(), std::int16_t{1});
        std::mt19937 rng(12345);
        std::shuffle(ids.begin(), ids.end(), rng);
        add_objects<kv::ForceRecord>(ids, "Force");
        add_objects<kv::CharacterRecord>(ids, "Character");
        add_objects<kv::GuildRecord>(ids, "Guild");
        add_objects<kv::MarketRecord>(ids, "Market");
        add_objects<kv::FactionRecord>(ids, "Faction");
        if (!world->save_database("big").ok) throw std::runtime_error("save");
    }

    fs::path dir_;
    fs::path old_;
};

using Clock = std::chrono::steady_clock;

// Copies the database's files into "copy/". With `sync`, with the
// durability of a save: each copy goes to a temporary, the writeback of all
// of them is started, each is synced, then each is renamed into place and
// the directory is synced once.
void copy_files(bool sync) {
    if (!sync) {
        for (const char* ext : kExtensions)
            fs::copy_file(std::string("big") + ext, std::string("copy/big") + ext,
                          fs::copy_options::overwrite_existing);
        return;
    }
    int fds[std::size(kExtensions)];
    std::size_t i = 0;
    for (const char* ext : kExtensions) {
        const std::string temp = std::string("copy/big") + ext + ".new";
        fs::copy_file(std::string("big") + ext, temp, fs::copy_options::overwrite_existing);
        fds[i] = ::open(temp.c_str(), O_WRONLY);
        if (fds[i] >= 0) (void)::sync_file_range(fds[i], 0, 0, SYNC_FILE_RANGE_WRITE);
        ++i;
    }
    for (int fd : fds) {
        if (fd < 0) continue;
        (void)::fdatasync(fd);
        ::close(fd);
    }
    for (const char* ext : kExtensions) {
        const std::string to = std::string("copy/big") + ext;
        std::rename((to + ".new").c_str(), to.c_str());
    }
    const int dir = ::open("copy", O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void OpenAndSave(benchmark::State& state) {
    LargeWorld lw;
    double copy_seconds = 0;
    double db_seconds = 0;
    double synced_seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!lw.world->open_database("big").ok) state.SkipWithError("open failed");
        if (!lw.world->save_database().ok) state.SkipWithError("save failed");
        const double t = seconds_since(t0);
        db_seconds += t;
        state.SetIterationTime(t);

        const auto t1 = Clock::now();
        copy_files(false);
        copy_seconds += seconds_since(t1);
        const auto t2 = Clock::now();
        copy_files(true);
        synced_seconds += seconds_since(t2);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["open_save_ms"] = benchmark::Counter(db_seconds / n * 1000.0);
    state.counters["synced_copy_ms"] = benchmark::Counter(synced_seconds / n * 1000.0);
    state.counters["copy_ms"] = benchmark::Counter(copy_seconds / n * 1000.0);
    state.counters["file_MB"] = benchmark::Counter(static_cast<double>(lw.file_bytes()) / 1e6);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * lw.file_bytes());
    state.counters["ratio_to_copy"] = benchmark::Counter(copy_seconds > 0 ? db_seconds / copy_seconds : 0);
    state.counters["ratio_to_synced_copy"] =
        benchmark::Counter(synced_seconds > 0 ? db_seconds / synced_seconds : 0);
}
BENCHMARK(OpenAndSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The baseline alone (for its instruction count under callgrind).
void SyncedCopy(benchmark::State& state) {
    LargeWorld lw;
    for (auto _ : state) copy_files(true);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * lw.file_bytes());
}
BENCHMARK(SyncedCopy)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same files copied, for comparison in the same run.
void PlainCopy(benchmark::State& state) {
    LargeWorld lw;
    for (auto _ : state) copy_files(false);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * lw.file_bytes());
}
BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(10);

// The sweep a save makes: every province read from the map file through the
// tile cache, tile row by tile row, and gathered into the map file's bytes
// (nothing is written to disk).
void MapImage(benchmark::State& state) {
    LargeWorld lw;
    if (!lw.world->open_database("big").ok) state.SkipWithError("open failed");
    std::size_t bytes = 0;
    for (auto _ : state) bytes = lw.world->map_file_image().size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(MapImage)->Unit(benchmark::kMillisecond)->Iterations(20);

void WalkProvinces(benchmark::State& state) {
    LargeWorld lw;
    if (!lw.world->open_database("big").ok) state.SkipWithError("open failed");
    std::int64_t sum = 0;
    for (auto _ : state) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) sum += lw.world->province_at(x, y).fertility;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide);
}
BENCHMARK(WalkProvinces)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
