// How long the map view takes to draw: the whole 12 x 12 window over a
// busy area (every province with terrain, rivers, roads, barriers, a herd,
// a power point and a crowd of forces), a cursor step inside the window,
// and the overview of a 200 x 200 map.
//
// Instruction counts (repeatable, unlike times) come from callgrind, counting
// only inside the function measured; bench/instructions.sh runs the three
// counts and prints each with its ratio to its budget, and bench/README.md
// gives the commands by hand. Budgets: full busy window 2 M instructions,
// cursor step 50,000, overview of 200 x 200 4 M.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <vector>
#include <string>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "platform/headless_host.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/input.h"
#include "viewer/map_view.h"
#include "world/objname.h"
#include "world/database.h"

namespace {

using namespace kv;

class QuietReporter : public Reporter {
public:
    void warning(std::string_view) override {}
    [[noreturn]] void fatal_error(std::string_view msg) override { throw std::runtime_error(std::string(msg)); }
};

class NoHooks : public MapHooks {
public:
    void request_full_redraw() override {}
    void request_map_redraw() override {}
    void request_panel_redraw() override {}
    void request_view(int, std::int16_t) override {}
};

// A scratch data directory, the screen and a world of w x h provinces.
struct Bench {
    Bench(int w, int h) {
        std::string templ = (std::filesystem::temp_directory_path() / "kv_map_bench_XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
        dir = templ;
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        std::filesystem::create_directory("mtemp");
        std::ofstream("bench.lst") << "Items\n292,Horses\n417,Gems\n";
        display.init_display(false, "bench");
        mouse.mouse_start();
        display.select_text_window(display.open_text_window());
        NewDatabaseParams p;
        p.width = w;
        p.height = h;
        p.title = "bench";
        p.item_file = "bench.lst";
        if (!world.create_database(p).ok) throw std::runtime_error("create_database");
        world.install_default_terrain();
    }
    ~Bench() {
        world.close_map();
        std::error_code ec;
        std::filesystem::current_path(old, ec);
        std::filesystem::remove_all(dir, ec);
    }

    std::filesystem::path dir, old;
    HeadlessHost host;
    QuietReporter rep;
    StringTable strings;
    Mouse mouse{host};
    Input input{host, mouse};
    Display display{host, mouse, strings, rep};
    ClipWindows clip{display, input, rep};
    ItemList items{strings, rep};
    TextStore texts{strings, rep};
    World world{strings, rep, texts, items};
    NoHooks hooks;
    ObjectNames names{world.trees(), texts, strings, rep};
    MapView view{world, display, input, strings, rep, hooks, names};
};

// Every province of the map gets overlays on all sides and `forces` forces
// whose best symbol is found only at the end of the list. The forces go
// into their tree in a scattered order, as a database read back from its
// files has them, not in ascending order (which would make the tree a
// list).
void make_busy(Bench& b, int forces) {
    const int w = b.world.map_width(), h = b.world.map_height();
    const int total = w * h * forces;
    std::vector<int> order(static_cast<std::size_t>(total));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::minstd_rand(17));
    for (const int at : order) {
        ForceRecord f = new_force();
        f.force_type = static_cast<std::uint8_t>(at % forces + 1 == forces ? 3 : 0);
        b.world.trees().insert(static_cast<std::int16_t>(at + 1), f);
    }
    std::int16_t id = 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ProvinceRecord& p = b.world.province_at(x, y);
            p.terrain = static_cast<std::int8_t>((x + y) % 13);
            p.river = 0x55;
            p.road = 0xAA;
            p.barrier = 0x0F;
            p.province_flags = 0x18;
            p.herd_size = 10;
            for (int k = 0; k < forces; ++k, ++id) b.world.place_force(id, x, y, 0);
        }
    }
}

void BM_DrawBusyWindow(benchmark::State& state) {
    Bench b(20, 20);
    make_busy(b, static_cast<int>(state.range(0)));
    b.world.header().cursor_x = 10;
    b.world.header().cursor_y = 10;
    for (auto _ : state) {
        b.view.draw_map();
        benchmark::DoNotOptimize(b.display.fb().data());
    }
}
BENCHMARK(BM_DrawBusyWindow)->Arg(1)->Arg(8);

void BM_CursorStepInsideTheWindow(benchmark::State& state) {
    Bench b(20, 20);
    make_busy(b, 8);
    b.world.header().cursor_x = 10;
    b.world.header().cursor_y = 10;
    b.view.draw_map();
    int step = 1;
    for (auto _ : state) {
        b.view.move_cursor(step, 0);
        step = -step;
    }
}
BENCHMARK(BM_CursorStepInsideTheWindow);

void BM_Overview200(benchmark::State& state) {
    Bench b(200, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) b.world.province_at(x, y).terrain = static_cast<std::int8_t>((x * 7 + y) % 13);
    for (auto _ : state) {
        b.host.push_key_name("space");
        b.view.overview_command();
    }
}
BENCHMARK(BM_Overview200)->Unit(benchmark::kMillisecond);

}  // namespace
