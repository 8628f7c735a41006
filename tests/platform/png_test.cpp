/*
 * Checks the PNG encoder by taking its output apart with a small independent reader. The chunk
 * splitter verifies lengths and CRCs, then the IDAT body goes through a reader for stored zlib
 * blocks, and the resulting rows are compared with the framebuffer pixel by pixel. The reader
 * relies on the checksum functions under test, so these are first held against published values.
 */
#include "platform/png.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/framebuffer.h"

namespace kv {
namespace {

// Reads a big-endian number, the byte order of PNG: 00 00 02 80 gives 640. Each byte is widened
// before the shift, since shifting a promoted int by 24 could reach its sign bit. at() throws if
// the data ends too early.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b.at(at)} << 24) | (std::uint32_t{b.at(at + 1)} << 16) |
           (std::uint32_t{b.at(at + 2)} << 8) | std::uint32_t{b.at(at + 3)};
}

struct Chunk {
    std::string type;
    std::vector<std::uint8_t> body;
};

// Splits a PNG into its chunks, checking every CRC.
std::vector<Chunk> chunks(const std::vector<std::uint8_t>& png) {
    std::vector<Chunk> out;
    // Skips the 8-byte signature.
    std::size_t pos = 8;
    while (pos < png.size()) {
        const std::uint32_t len = be32(png, pos);
        EXPECT_LE(pos + 12 + len, png.size());
        // EXPECT_LE does not stop the function, so this break is what prevents reading past the
        // end. The 12 covers length, type and CRC at 4 bytes each.
        if (pos + 12 + len > png.size()) break;
        Chunk c;
        c.type.assign(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        c.body.assign(png.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                      png.begin() + static_cast<std::ptrdiff_t>(pos + 8 + len));
        // The CRC covers the type and the body but not the length field, hence the start at pos +
        // 4 and the size len + 4.
        EXPECT_EQ(be32(png, pos + 8 + len), crc32(&png[pos + 4], len + 4)) << c.type;
        out.push_back(std::move(c));
        pos += 12 + len;
    }
    return out;
}

// Undoes a zlib stream made of stored blocks only.
std::vector<std::uint8_t> inflate_stored(const std::vector<std::uint8_t>& z) {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(((z.at(0) << 8) | z.at(1)) % 31, 0);  // zlib header check
    EXPECT_EQ(z.at(0) & 0x0F, 8);                   // deflate
    std::size_t pos = 2;
    for (;;) {
        const std::uint8_t head = z.at(pos);
        // Bits 1 and 2 hold the block type, 0 for stored, and bit 0 marks the last block.
        EXPECT_EQ(head & 0x06, 0) << "not a stored block";
        // Deflate stores the length low byte first, unlike the big-endian fields around it, and
        // follows it with its complement as a check.
        const unsigned len = z.at(pos + 1) | (z.at(pos + 2) << 8);
        const unsigned nlen = z.at(pos + 3) | (z.at(pos + 4) << 8);
        EXPECT_EQ(len ^ 0xFFFFU, nlen);
        out.insert(out.end(), z.begin() + static_cast<std::ptrdiff_t>(pos + 5),
                   z.begin() + static_cast<std::ptrdiff_t>(pos + 5 + len));
        pos += 5 + len;
        if (head & 1) break;
    }
    // Exactly the 4-byte Adler-32 of the unpacked data must remain after the last block.
    EXPECT_EQ(pos + 4, z.size());
    EXPECT_EQ(be32(z, pos), adler32(out.data(), out.size()));
    return out;
}

TEST(Png, ChecksumsMatchKnownValues) {
    const std::string s = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), 0xCBF43926U);
    const std::string w = "Wikipedia";
    EXPECT_EQ(adler32(reinterpret_cast<const std::uint8_t*>(w.data()), w.size()), 0x11E60398U);
}

// Palette levels run from 0 to 63 and must be scaled to 0 to 255, so 21 becomes 21 * 255 / 63 =
// 85. Entry 3 starts at byte 9 of PLTE, with three bytes per entry.
TEST(Png, EncodesPixelsAndPalette) {
    Framebuffer fb;
    fb.set_palette(3, Rgb6{63, 21, 0});
    fb.set_pixel(0, 0, 3);
    fb.set_pixel(639, 199, 15);
    fb.fill_rect(100, 50, 110, 60, 9);
    const std::vector<std::uint8_t> png = encode_png(fb);
    const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GT(png.size(), 8U);
    EXPECT_EQ(std::memcmp(png.data(), sig, 8), 0);

    const std::vector<Chunk> cs = chunks(png);
    ASSERT_EQ(cs.size(), 4U);
    EXPECT_EQ(cs[0].type, "IHDR");
    EXPECT_EQ(cs[1].type, "PLTE");
    EXPECT_EQ(cs[2].type, "IDAT");
    EXPECT_EQ(cs[3].type, "IEND");
    EXPECT_EQ(be32(cs[0].body, 0), 640U);
    EXPECT_EQ(be32(cs[0].body, 4), 200U);
    EXPECT_EQ(cs[0].body[8], 8);  // bit depth
    EXPECT_EQ(cs[0].body[9], 3);  // palette colour
    ASSERT_EQ(cs[1].body.size(), 48U);
    EXPECT_EQ(cs[1].body[9], 255);
    EXPECT_EQ(cs[1].body[10], 85);
    EXPECT_EQ(cs[1].body[11], 0);
    EXPECT_EQ(cs[1].body[3 * 1 + 2], 170);  // entry 1: 42 of 63

    const std::vector<std::uint8_t> raw = inflate_stored(cs[2].body);
    // Each row is one filter byte plus 640 pixels. The 128200 bytes exceed the 65535 a stored
    // block can hold, so the stream needs more than one block.
    ASSERT_EQ(raw.size(), 200U * 641U);
    for (int y = 0; y < 200; ++y) {
        ASSERT_EQ(raw[static_cast<std::size_t>(y) * 641], 0) << "filter byte";
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(raw[static_cast<std::size_t>(y) * 641 + 1 + static_cast<std::size_t>(x)], fb.pixel(x, y));
    }
}

// Uses a height of 250 and sets a pixel in the last row, which a 200-line picture would not have.
// A missing parent directory must make write_png return false.
TEST(Png, WritesTheFile) {
    Framebuffer fb(250);
    fb.set_pixel(5, 249, 2);
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char tmpl[] = "/tmp/kv_png_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    const std::string path = (dir / "shot.png").string();
    ASSERT_TRUE(write_png(fb, path));
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, encode_png(fb));
    EXPECT_FALSE(write_png(fb, (dir / "no" / "such" / "dir.png").string()));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv
