// Checks the icon file that the build makes and the source checks of mkicons.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace kv {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 31;
constexpr int kHeight = 11;
// 6 header bytes and 11 rows of 16 bytes: each row has four colour planes of 4 bytes, enough for
// 32 pixels.
constexpr std::size_t kImageBytes = 182;
// Images 0 to 99 are the pictures; 100 to 153 are the masks of pictures 0 to 53.
constexpr int kImages = 154;
constexpr int kMasked = 54;

// Stream buffer iterators copy each byte without skipping white space. A file that cannot be
// opened gives an empty vector, which the size checks in the tests catch.
std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Low byte first: 0x1F 0x00 reads as 31. The caller must make sure that at + 1 is inside the file.
unsigned u16(const std::vector<std::uint8_t>& f, std::size_t at) {
    return f[at] | (static_cast<unsigned>(f[at + 1]) << 8);
}

// Colour of pixel (x, y) of image n, x up to 31 (the unused 32nd pixel).
int pixel(const std::vector<std::uint8_t>& f, int n, int x, int y) {
    // Skips the earlier images, this image's header and the rows above: row 2 of image 1 starts at
    // 182 + 6 + 32 = 220.
    std::size_t row = static_cast<std::size_t>(n) * kImageBytes + 6 + 16 * static_cast<std::size_t>(y);
    int c = 0;
    for (int k = 0; k < 4; ++k) {
        // Plane k supplies bit k of the colour, and within a byte the leftmost pixel is the
        // highest bit. Pixel 9 is therefore tested with 0x40 in byte 1 of each plane.
        std::uint8_t b = f[row + 4 * static_cast<std::size_t>(k) + static_cast<std::size_t>(x / 8)];
        if (b & (0x80 >> (x % 8))) c |= 1 << k;
    }
    return c;
}

class BuiltIconFile : public ::testing::Test {
protected:
    void SetUp() override { file_ = read_file(KV_ICONS_FILE); }
    std::vector<std::uint8_t> file_;
};

TEST_F(BuiltIconFile, HoldsAllImagesWithHeaders) {
    // Has to end the test on a wrong size, since u16() and pixel() index the file without a check
    // of their own.
    ASSERT_EQ(file_.size(), kImageBytes * kImages);
    for (int n = 0; n < kImages; ++n) {
        std::size_t at = static_cast<std::size_t>(n) * kImageBytes;
        EXPECT_EQ(u16(file_, at), 31u) << "image " << n;
        EXPECT_EQ(u16(file_, at + 2), 11u) << "image " << n;
        EXPECT_EQ(u16(file_, at + 4), 0u) << "image " << n;
    }
}

TEST_F(BuiltIconFile, MasksCoverExactlyTheTransparentPixels) {
    ASSERT_EQ(file_.size(), kImageBytes * kImages);
    for (int p = 0; p < kMasked; ++p) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // A mask is combined with the screen by AND and its picture then by OR. All bits
                // set keep the background under a transparent pixel; 0 clears it, so that the
                // picture's colour comes out unmixed.
                int want = pixel(file_, p, x, y) == 0 ? 15 : 0;
                ASSERT_EQ(pixel(file_, 100 + p, x, y), want)
                    << "mask " << 100 + p << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(BuiltIconFile, UnusedPixelIsClearEverywhere) {
    ASSERT_EQ(file_.size(), kImageBytes * kImages);
    // Includes the masks, where a plain inversion of the picture would set this pixel, because it
    // is 0 in the picture.
    for (int n = 0; n < kImages; ++n) {
        for (int y = 0; y < kHeight; ++y) {
            EXPECT_EQ(pixel(file_, n, 31, y), 0) << "image " << n << " row " << y;
        }
    }
}

TEST_F(BuiltIconFile, OverlaysAndSymbolsAreTransparentSomewhere) {
    // Every overlay is drawn over a terrain picture, so it must leave part
    // of the terrain visible; each also needs something to show.
    ASSERT_EQ(file_.size(), kImageBytes * kImages);
    for (int p = 1; p <= 53; ++p) {
        if (p >= 38 && p <= 40) continue;  // not used
        int clear = 0;
        // Counts the transparent pixels among 31 x 11 = 341; both 0 and 341 are failures.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) clear += pixel(file_, p, x, y) == 0;
        EXPECT_GT(clear, 0) << "picture " << p;
        EXPECT_LT(clear, kWidth * kHeight) << "picture " << p;
    }
}

// Runs mkicons in a fresh directory.
class MkiconsRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "mkicons_test.XXXXXX").string();
        // If the directory cannot be made, this fatal failure keeps the test body from running.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes the source, runs mkicons on it; returns its exit status.
    int run(const std::string& source) {
        // The unnamed stream closes at the end of the statement, so the source is complete on disk
        // before mkicons reads it.
        std::ofstream(input()) << source;
        std::string cmd = std::string("'") + KV_MKICONS_PATH + "' '" + input().string() + "' '" +
                          output().string() + "' 2>'" + (dir_ / "err").string() + "'";
        int status = std::system(cmd.c_str());
        // The shell's wait status has to be decoded first; an end other than a normal exit gives
        // -1, which cannot pass for success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string errors() const { return read_text(dir_ / "err"); }
    fs::path input() const { return dir_ / "icons.txt"; }
    fs::path output() const { return dir_ / "icons.v4"; }

    fs::path dir_;
};

// The legend the test sources use: '.' and four colours.
const std::string kLegend = "colour . 0\ncolour 1 1\ncolour 2 2\ncolour 8 8\ncolour F 15\n";
// Must equal the number of lines in kLegend, because MkiconsRejects adds it to the line number of
// each case.
constexpr int kLegendLines = 5;

std::string rows(char fill) {
    std::string r;
    for (int y = 0; y < kHeight; ++y) r += std::string(kWidth, fill) + "\n";
    return r;
}

TEST_F(MkiconsRun, PacksPixelsIntoPlanesAndDerivesMask) {
    // The four pixels are picked so that each lands in a different byte position, and they include
    // the first and the last used pixel of the image.
    std::vector<std::string> art(kHeight, std::string(kWidth, '.'));
    art[0][0] = '1';   // plane 0, byte 0, highest bit
    art[0][9] = '2';   // plane 1, byte 1, bit 6
    art[10][30] = '8'; // plane 3, byte 3, bit 1 (the last used pixel)
    art[5][15] = 'F';  // every plane, byte 1, bit 0
    std::string src = kLegend + "; test\nicon 0 probe\n";
    for (const auto& r : art) src += r + "\n";
    // Defines the remaining pictures up to 99. Images from 100 on are not written in the source,
    // as mkicons derives them.
    src += "blank 1-99\n";
    ASSERT_EQ(run(src), 0) << errors();

    std::vector<std::uint8_t> f = read_file(output());
    ASSERT_EQ(f.size(), kImageBytes * kImages);
    EXPECT_EQ(f[6 + 0], 0x80);
    EXPECT_EQ(f[6 + 4 + 1], 0x40);
    // Row 10 starts at 6 + 160 and plane 3 is 12 bytes further, so this is byte 181, the last of
    // the image. Pixel 30 is bit 0x80 >> 6 = 0x02.
    EXPECT_EQ(f[6 + 10 * 16 + 12 + 3], 0x02);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(f[6 + 5 * 16 + 4 * k + 1], 0x01) << "plane " << k;

    int set = 0;
    // Counts bytes that are not zero, not pixels, and leaves out the 6 header bytes of each image.
    // The three one-plane colours give one byte each and colour 15 gives four.
    for (std::size_t i = 0; i < 100 * kImageBytes; ++i) set += f[i] != 0 && i % kImageBytes >= 6;
    EXPECT_EQ(set, 3 + 4);  // only the probe's pixels are set among the pictures

    // Mask 100: clear exactly under the four opaque pixels.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            bool opaque = art[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '.';
            ASSERT_EQ(pixel(f, 100, x, y), opaque ? 0 : 15) << x << "," << y;
        }
    }
    // The mask of a blank picture is all set, but never the 32nd pixel.
    EXPECT_EQ(f[101 * kImageBytes + 6], 0xFF);
    // The fourth byte of a plane holds pixels 24 to 31; 0xFE sets 24 to 30 and leaves out the
    // last.
    EXPECT_EQ(f[101 * kImageBytes + 6 + 3], 0xFE);
}

struct BadSource {
    const char* what;
    // Holds the text after the legend; the test puts kLegend in front of it.
    std::string source;
    int line;            // the line the message must name
    const char* phrase;  // part of the message
};

// Lets GoogleTest show a failing case by its name instead of as raw bytes.
void PrintTo(const BadSource& c, std::ostream* os) { *os << c.what; }

class MkiconsRejects : public MkiconsRun, public ::testing::WithParamInterface<BadSource> {};

TEST_P(MkiconsRejects, NamesTheLine) {
    const BadSource& c = GetParam();
    EXPECT_NE(run(kLegend + c.source), 0);
    std::string err = errors();
    std::string where = input().string() + ":" + std::to_string(kLegendLines + c.line) + ":";
    EXPECT_NE(err.find(where), std::string::npos)
        << err;
    EXPECT_NE(err.find(c.phrase), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(output()));
}

std::string with_row(int row, const std::string& text) {
    std::string r;
    for (int y = 0; y < kHeight; ++y) r += (y == row ? text : std::string(kWidth, '.')) + "\n";
    return r;
}

// Each case's line number counts from the end of the legend.
INSTANTIATE_TEST_SUITE_P(
    Sources, MkiconsRejects,
    ::testing::Values(
        BadSource{"short row", "icon 0 a\n" + with_row(3, std::string(30, '.')) + "blank 1-99\n",
                  5, "30 characters wide"},
        BadSource{"long row", "; c\nicon 0 a\n" + with_row(0, std::string(32, '1')) + "blank 1-99\n",
                  3, "32 characters wide"},
        BadSource{"missing icon", "icon 0 a\n" + rows('.') + "\nicon 2 b\n" + rows('.'), 14,
                  "icon 1 is missing"},
        BadSource{"missing at end", "blank 0-98\n", 1, "icon 99 is missing"},
        BadSource{"truncated block", "blank 0-98\nicon 99 a\n" + std::string(kWidth, '.') + "\n", 3,
                  "only 1 of 11 rows"},
        BadSource{"twice", "blank 0-5\nblank 5-99\n", 2, "twice"},
        BadSource{"mask drawn", "blank 0-99\nicon 100 m\n" + rows('.'), 2, "derived"},
        BadSource{"pixel not in legend",
                  "icon 0 a\n" + with_row(1, std::string(7, '.') + "g" + std::string(23, '.')) +
                      "blank 1-99\n",
                  3, "column 8"},
        BadSource{"late legend", "blank 0-3\ncolour g 7\nblank 4-99\n", 2, "legend"},
        BadSource{"legend twice", "colour 1 9\nblank 0-99\n", 1, "twice"},
        BadSource{"stray text", "blank 0-49\nhello\nblank 50-99\n", 2, "expected"}),
    [](const auto& param_info) {
        // Test names may not contain spaces, so they become underscores; the results must still
        // differ from each other.
        std::string n = param_info.param.what;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

}  // namespace
}  // namespace kv
