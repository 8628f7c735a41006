// The map through the real viewer on the headless host: the demo world
// opened from the menu, moved over with the grey keys, the keypad compass
// and the mouse, the go-to command, the overview, the province editor's
// change surviving a save and a new start; and two reviewed pictures of
// the screen.

#include <fstream>
#include <functional>
#include <iterator>

#include "platform/framebuffer.h"
#include "platform/png.h"
#include "editor_fixture.h"

namespace kv::test {
namespace {

constexpr int kPanelLeft = 49;
constexpr int kStripRow = 19;

// A PNG as the project writes it (8-bit palette, stored deflate blocks):
// the palette and the pixel indices, or nothing when it is not one.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> palette, pixels;
};

std::optional<Picture> read_stored_png(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (b.size() < 8) return std::nullopt;
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
               std::uint32_t{b[at + 3]};
    };
    Picture pic;
    std::vector<std::uint8_t> z;
    for (std::size_t at = 8; at + 12 <= b.size();) {
        const std::uint32_t len = be32(at);
        if (at + 12 + len > b.size()) return std::nullopt;
        const std::string type(b.begin() + static_cast<std::ptrdiff_t>(at + 4), b.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const auto body = b.begin() + static_cast<std::ptrdiff_t>(at + 8);
        if (type == "IHDR") {
            pic.width = static_cast<int>(be32(at + 8));
            pic.height = static_cast<int>(be32(at + 12));
            if (b[at + 16] != 8 || b[at + 17] != 3) return std::nullopt;
        } else if (type == "PLTE") {
            pic.palette.assign(body, body + len);
        } else if (type == "IDAT") {
            z.insert(z.end(), body, body + len);
        }
        at += 12 + len;
    }
    std::vector<std::uint8_t> raw;
    for (std::size_t at = 2; at + 5 <= z.size();) {
        const bool last = z[at] & 1;
        if ((z[at] & 6) != 0) return std::nullopt;  // only stored blocks are read
        const std::size_t n = z[at + 1] | (z[at + 2] << 8);
        at += 5;
        if (at + n > z.size()) return std::nullopt;
        raw.insert(raw.end(), z.begin() + static_cast<std::ptrdiff_t>(at), z.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        if (last) break;
    }
    const auto w = static_cast<std::size_t>(pic.width);
    if (raw.size() != static_cast<std::size_t>(pic.height) * (w + 1)) return std::nullopt;
    for (int y = 0; y < pic.height; ++y) {
        const auto row = raw.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * (w + 1));
        if (*row != 0) return std::nullopt;
        pic.pixels.insert(pic.pixels.end(), row + 1, row + 1 + static_cast<std::ptrdiff_t>(w));
    }
    return pic;
}

class MapKarvelTest : public DemoViewerTest {
protected:
    void command(int record) { host_.push_text(hot(record)); }
    // The panel heading of the cursor's province ("23,20 - Farmland").
    static std::string heading(const std::string& screen) { return trimmed(row_of(screen, 2).substr(50)); }
    static std::string coordinates(const std::string& screen) {
        const std::string h = heading(screen);
        return h.substr(0, h.find(' '));
    }
    // Keeps a copy of the screen at this point of the script.
    void keep_frame(Framebuffer& into) {
        host_.push_action([this, &into] { into = *host_.frame(); });
    }
    // The screen must equal the reviewed picture in tests/viewer/golden
    // pixel for pixel. Without the picture, or when they differ, the
    // screen is written to the build tree for review.
    void expect_golden(const Framebuffer& fb, const std::string& name) {
        const std::string golden = std::string(KV_DATA_DIR) + "/../tests/viewer/golden/" + name;
        const std::string actual = std::string(KV_BINARY_DIR) + "/golden_actual_" + name;
        const std::optional<Picture> ref = read_stored_png(golden);
        const std::vector<std::uint8_t> px(fb.data(), fb.data() + 640 * fb.height());
        std::vector<std::uint8_t> pal;
        for (const Rgb6& c : fb.palette())
            for (const std::uint8_t v : {c.r, c.g, c.b}) pal.push_back(static_cast<std::uint8_t>((v & 0x3F) * 255 / 63));
        const bool same = ref && ref->width == 640 && ref->height == fb.height() && ref->pixels == px &&
                          ref->palette == pal;
        if (!same) write_png(fb, actual);
        EXPECT_TRUE(same) << "the screen differs from " << golden << "; it is written to " << actual;
    }
};

TEST_F(MapKarvelTest, OpeningTheDemoShowsKarthWithItsFiveForces) {
    open_demo();
    snap();
    Framebuffer screen;
    keep_frame(screen);
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    const std::string& s = screens_[0];
    EXPECT_EQ(heading(s), "23,20 - Farmland");
    EXPECT_EQ(trimmed(row_of(s, 4).substr(kPanelLeft)), "Fertility 3.20  Extra 12");
    EXPECT_EQ(trimmed(row_of(s, 9).substr(kPanelLeft)), "850 Cattle (H#7)");
    EXPECT_EQ(trimmed(row_of(s, 11).substr(kPanelLeft)), "* Karth, the royal seat.    *");
    const char* forces[] = {"Army #104", "Camp #103", "Party #102", "Army #101", "Karth #100"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(trimmed(row_of(s, 15 + i).substr(kPanelLeft)), forces[i]) << i;
    expect_golden(screen, "demo_karth.png");
}

TEST_F(MapKarvelTest, GreyKeysMoveTheCursorAndTheListFollows) {
    open_demo();
    host_.push_key_name("Right");
    snap();
    host_.push_key_name("Down");
    host_.push_key_name("Down");
    snap();
    host_.push_key_name("Left");
    host_.push_key_name("Up");
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_EQ(coordinates(screens_[0]), "24,20");
    EXPECT_EQ(coordinates(screens_[1]), "24,22");
    EXPECT_EQ(trimmed(row_of(screens_[1], 2).substr(50)).substr(0, 5), "24,22");
    EXPECT_EQ(coordinates(screens_[2]), "23,21");
}

TEST_F(MapKarvelTest, AStepInsideTheWindowChangesOnlyTheTwoCellsOfTheMap) {
    open_demo();
    Framebuffer before, after;
    keep_frame(before);
    host_.push_key_name("Right");
    keep_frame(after);
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    // The cursor cell of the centred view: pixel x 200, screen lines 81-91;
    // the step goes to the cell east of it.
    int outside = 0, inside = 0;
    for (int y = 15; y <= 146; ++y) {
        for (int x = 14; x <= 385; ++x) {
            const bool changed = before.pixel(x, y) != after.pixel(x, y);
            const bool in_cells = x >= 200 && x <= 261 && y >= 81 && y <= 91;
            (in_cells ? inside : outside) += changed;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(after.pixel(231, 81), 1);  // the outline's new corner
}

TEST_F(MapKarvelTest, KeypadCompassTracesARouteWhileNumLockIsOff) {
    open_demo();
    host_.push_numlock(false);
    snap();
    host_.push_key_name("KP0");  // start the trace
    host_.push_key_name("KP6");  // east
    host_.push_key_name("KP3");  // south-east
    snap();
    host_.push_key_name("KP0");  // at the trace point: re-centre there
    host_.push_numlock(true);
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 3u);
    EXPECT_EQ(trimmed(row_of(screens_[0], kStripRow).substr(2, 45)), "            Keypad compass active");
    EXPECT_EQ(row_of(screens_[1], kStripRow).substr(2, 17), "From 23,20 -> 34 ");
    EXPECT_NE(trimmed(row_of(screens_[1], kStripRow).substr(42, 5)), "");
    EXPECT_EQ(coordinates(screens_[1]), "25,21");
    EXPECT_EQ(coordinates(screens_[2]), "25,21");
    EXPECT_EQ(trimmed(row_of(screens_[2], kStripRow).substr(0, 48)), "");
}

TEST_F(MapKarvelTest, MouseClicksMoveByTheCellOffset) {
    open_demo();
    // The cursor cell of a freshly placed view is window cell (6, 6): pixel
    // x 200, screen lines 81-91. Two cells east and one north:
    host_.push_click(200 + 62 + 10, 81 - 11 + 5);
    snap();
    // Outside the map and the panel: nothing.
    host_.push_click(20, 190);
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(coordinates(screens_[0]), "25,19");
    EXPECT_EQ(coordinates(screens_[1]), "25,19");
}

TEST_F(MapKarvelTest, HeldButtonKeysEditTheCursorProvince) {
    open_demo();
    host_.push_click(205, 85);  // on the cursor cell: no move
    host_.push_hold();
    host_.push_text("1");  // coastal
    host_.push_click(20, 190);
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(heading(screens_[0]), "23,20 - " + str(77) + "Farmland");
}

TEST_F(MapKarvelTest, GoToWithZeroKeepsTheCursorAndGoToMovesIt) {
    open_demo();
    command(27);
    host_.push_text("0\r");
    snap();
    command(27);
    host_.push_text("5\r6\r");
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_EQ(coordinates(screens_[0]), "23,20");
    EXPECT_EQ(coordinates(screens_[1]), "5,6");
}

TEST_F(MapKarvelTest, OverviewShowsTheWholeWorldAndAClickMovesThere) {
    open_demo();
    command(44);
    command(49);
    Framebuffer overview;
    keep_frame(overview);
    // 60 x 40: blocks of 10 x 4 pixels, the picture at x 20, pixel y 25
    // (screen line 22). Column 40, row 30:
    host_.push_click(20 + 39 * 10 + 5, 22 + 29 * 4 + 1);
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(coordinates(screens_[0]), "40,30");
    expect_golden(overview, "demo_overview.png");
}

TEST_F(MapKarvelTest, ProvinceEditorChangeSurvivesSaveAndANewStart) {
    open_demo();
    command(29);
    host_.push_text("R");
    host_.push_text("4.1\r");       // fertility
    host_.push_text("\r\r\r\r\r");  // cleared, lumber, stone, iron, extra kept
    host_.push_text("00");          // the river group
    host_.push_text("5");           // south
    host_.push_text("D");
    snap();
    command(1);
    command(4);  // save: the demo has its name
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(trimmed(row_of(screens_[0], 4).substr(kPanelLeft)), "Fertility 4.10  Extra 12");

    const std::string again = reopen_demo([](Karvel& k) {
        const ProvinceRecord p = k.world.province_at(22, 19);
        EXPECT_EQ(int{p.river} & 0x10, 0x10) << "south added";
        EXPECT_NE(+p.datestamp, 0);
    });
    EXPECT_EQ(trimmed(row_of(again, 4).substr(kPanelLeft)), "Fertility 4.10  Extra 12");
}

TEST_F(MapKarvelTest, TerrainTableChangeSurvivesSaveAndANewStart) {
    open_demo();
    command(28);
    host_.push_click(8 * 10 + 4, 8 * 10 + 4);  // entry 7, the farmland, on text row 10
    host_.push_text("C");
    host_.push_text("Wheatland\r");
    host_.push_text("w");       // the new symbol
    host_.push_text("1.45\r");  // the cost
    host_.push_text("D");
    snap();
    command(1);
    command(4);  // save
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_EQ(heading(screens_[0]), "23,20 - Wheatland");

    const std::string again = reopen_demo([](Karvel& k) {
        const TerrainType t = k.world.terrain()[7];
        EXPECT_EQ(fixed_text(t.terrain_name), "Wheatland");
        EXPECT_EQ(+t.symbol, 'w');
        EXPECT_EQ(+t.move_cost, 15);
    });
    EXPECT_EQ(heading(again), "23,20 - Wheatland");
}

TEST_F(MapKarvelTest, TerrainEditorLeavesWithAFullRedraw) {
    open_demo();
    command(28);
    snap();
    host_.push_text("D");
    snap();
    quit_without_saving();
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u);
    EXPECT_TRUE(contains(row_of(screens_[0], 3), "Plains"));
    EXPECT_TRUE(contains(row_of(screens_[0], 22), "Default"));
    EXPECT_EQ(heading(screens_[1]), "23,20 - Farmland");
}

}  // namespace
}  // namespace kv::test
