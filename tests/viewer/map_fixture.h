#pragma once
// The map view over a real world database on the headless host: a scratch
// data directory holding the shipped string file, colour file and icon
// file, a small item list, the display, input and world objects, and the
// map view with hooks that record what it asks of the program.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "platform/framebuffer.h"
#include "platform/headless_host.h"
#include "platform/screen_reader.h"
#include "tests/support/core_fixture.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/screen.h"
#include "tests/support/test_support.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "viewer/map_view.h"
#include "world/database.h"

namespace kv::test {

namespace fs = std::filesystem;

class RecordingHooks : public MapHooks {
public:
    void request_full_redraw() override { full = true; }
    void request_map_redraw() override { map = true; }
    void request_panel_redraw() override { panel = true; }
    void request_view(int kind, std::int16_t id) override { views.emplace_back(kind, id); }
    void clear() {
        full = map = panel = false;
        views.clear();
    }
    bool full = false, map = false, panel = false;
    std::vector<std::pair<int, std::int16_t>> views;
};

// Items the tests name: herd animals, races, and special resource types
// (item 417 + type).
inline constexpr std::string_view kTestItems =
    "Items\n"
    "3,Elf\n"
    "12,Horses\n"
    "14,Wild boar\n"
    "417,Iron ore\n"
    "418,Gold\n"
    "420,Quicksilverlode\n";

class MapScratchDir {
public:
    MapScratchDir() {
        const fs::path& dir = scratch_.path();
        for (const char* f : {"dbstring", "KRVCOLOR.V4"}) fs::copy_file(fs::path(KV_RUNTIME_DATA_DIR) / f, dir / f);
        fs::create_directories(dir / "pics");
        fs::create_directories(dir / "mtemp");
        fs::copy_file(fs::path(KV_RUNTIME_DATA_DIR) / "pics" / "icons.v4", dir / "pics" / "icons.v4");
        scratch_.write("mapitems.lst", kTestItems);
    }
    const fs::path& path() const { return scratch_.path(); }

private:
    ScratchCwd scratch_{"kv_map"};
};

class MapTest : public ::testing::Test {
protected:
    MapTest() {
        RecordingReporter load;
        if (strings.lis_init("./dbstring", load) != 0) throw std::runtime_error("string file");
        if (!display.init_display(false, "map test")) throw std::runtime_error("display");
        mouse.mouse_start();
        display.select_text_window(display.open_text_window());
    }

    // A new database of w x h provinces with the default terrain set.
    void new_world(int w = 30, int h = 30) {
        NewDatabaseParams p;
        p.width = w;
        p.height = h;
        p.title = "Map test";
        p.item_file = "mapitems.lst";
        const DbResult r = world.create_database(p);
        ASSERT_TRUE(r.ok) << r.message;
        world.install_default_terrain();
        world.header().cursor_px = 0;
        world.header().cursor_py = 0;
    }

    ProvinceRecord& prov(int x, int y) { return world.province_at(x, y); }

    // Inserts a force and puts it into the list of province (x, y).
    ForceRecord& add_force(std::int16_t id, int type, int x, int y) {
        ForceRecord f = new_force();
        f.force_type = static_cast<std::uint8_t>(type);
        ForceRecord* r = world.trees().insert(id, f);
        EXPECT_NE(r, nullptr);
        world.place_force(id, x, y, 0);
        return *world.trees().find<ForceRecord>(id);
    }
    CharacterRecord& add_character(std::int16_t id) {
        CharacterRecord* r = world.trees().insert(id, new_character());
        EXPECT_NE(r, nullptr);
        return *r;
    }

    void set_cursor(int x, int y, int px = 0, int py = 0) {
        MapHeader& h = world.header();
        h.cursor_x = static_cast<std::int16_t>(x);
        h.cursor_y = static_cast<std::int16_t>(y);
        h.cursor_px = static_cast<std::int16_t>(px);
        h.cursor_py = static_cast<std::int16_t>(py);
    }
    int cursor_x() const { return world.header().cursor_x; }
    int cursor_y() const { return world.header().cursor_y; }
    int cursor_px() const { return world.header().cursor_px; }
    int cursor_py() const { return world.header().cursor_py; }

    // The 31 x 11 pixels of the cell whose top-left corner is at pixel
    // (px, py), py being screen line + 3.
    std::vector<std::uint8_t> cell_pixels(const Framebuffer& fb, int px, int py) const {
        std::vector<std::uint8_t> out;
        for (int y = py - 3; y < py - 3 + 11; ++y)
            for (int x = px; x < px + 31; ++x) out.push_back(fb.pixel(x, y));
        return out;
    }
    // The cell a terrain picture and overlays compose to: the terrain
    // drawn as it is (or the empty picture), then for each overlay its mask
    // ANDed and its picture ORed.
    std::vector<std::uint8_t> composed(int terrain_icon, const std::vector<int>& overlays) {
        Framebuffer fb;
        auto& base = display.cell_image(terrain_icon);
        fb.put_image(0, 3, base.data(), base.size(), PutMode::Replace);
        for (int pic : overlays) {
            auto& mask = display.cell_image(pic + 100);
            auto& img = display.cell_image(pic);
            fb.put_image(0, 3, mask.data(), mask.size(), PutMode::And);
            fb.put_image(0, 3, img.data(), img.size(), PutMode::Or);
        }
        return cell_pixels(fb, 0, 6);
    }
    std::vector<std::uint8_t> drawn_cell(int x, int y) {
        display.fb().clear(0);
        view.draw_cell(x, y, 14, 18);
        return cell_pixels(display.fb(), 14, 18);
    }

    std::string row_text(int row) const { return read_screen_row(display.fb(), row); }
    // Colours of the pixels of text row `row`, columns c0..c1, other than
    // the background colour.
    std::vector<int> ink(int row, int c0, int c1, int background = 2) const {
        std::vector<int> out;
        for (int y = 8 * row; y < 8 * row + 8; ++y)
            for (int x = 8 * c0; x < 8 * c1 + 8; ++x) {
                const int c = display.fb().pixel(x, y);
                if (c != background) out.push_back(c);
            }
        return out;
    }

    MapScratchDir dir;
    CoreEnv env;
    HeadlessHost& host = env.host;
    RecordingMessageUi& rep = env.rep;
    Messages& messages = env.core.messages;
    StringTable& strings = env.core.strings;
    Mouse& mouse = env.core.mouse;
    Input& input = env.core.input;
    Display& display = env.core.display;
    ClipWindows& clip = env.core.clip;
    ItemList& items = env.core.items;
    TextStore& texts = env.core.texts;
    World& world = env.core.world;
    FieldEditor& fields = env.core.fields;
    RecordingHooks hooks;
    ObjectNames names{world.trees(), texts, strings, messages};
    MapView view{world, display, input, strings, messages, hooks, names};
};

}  // namespace kv::test
