/*
 * Builds a PNG file in memory and can save it to disk. encode_png collects the body of each chunk
 * in a vector of its own, and put_chunk frames it with length, type and checksum. The pixels are
 * first wrapped as a zlib stream, which carries a second checksum, adler32, of its own. The chunks
 * must keep their order: header, palette, data, end.
 */
#include "platform/png.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "platform/framebuffer.h"

namespace kv {

namespace {

// Entry n is what remains of byte value n after eight shift steps with the bit-reversed CRC-32
// polynomial. Having these ready lets crc32 take a whole byte per step.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = make_crc_table();

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    // Taken after the length field, because the CRC covers the type and the body but not the
    // length.
    const std::size_t start = out.size();
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(type[i]));
    out.insert(out.end(), body.begin(), body.end());
    put_be32(out, crc32(out.data() + start, out.size() - start));
}

// Multiplies before dividing, so that the full range is reached: 63 gives 255, and 32 gives 8160 /
// 63 = 129.
std::uint8_t to8(std::uint8_t c6) { return static_cast<std::uint8_t>((c6 & 0x3F) * 255 / 63); }

}  // namespace

// The inversions at both ends cancel out between calls, so passing an earlier result as `crc`
// continues the same checksum over further data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t len, std::uint32_t crc) {
    std::uint32_t c = crc ^ 0xFFFFFFFFU;
    for (std::size_t i = 0; i < len; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

// The low half sums the bytes and the high half sums the successive low halves. Reducing at each
// step keeps both below 65521, so they fit 16 bits each. The single byte 97 with the default start
// gives a = 98 and b = 98, hence 0x00620062.
std::uint32_t adler32(const std::uint8_t* data, std::size_t len, std::uint32_t adler) {
    constexpr std::uint32_t kMod = 65521;
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    for (std::size_t i = 0; i < len; ++i) {
        a = (a + data[i]) % kMod;
        b = (b + a) % kMod;
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> encode_png(const Framebuffer& fb) {
    const int w = fb.width();
    const int h = fb.height();
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<std::uint8_t> ihdr;
    put_be32(ihdr, static_cast<std::uint32_t>(w));
    put_be32(ihdr, static_cast<std::uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});  // 8-bit, palette, deflate, filter 0, no interlace
    put_chunk(out, "IHDR", ihdr);

    std::vector<std::uint8_t> plte;
    for (const Rgb6& c : fb.palette()) plte.insert(plte.end(), {to8(c.r), to8(c.g), to8(c.b)});
    put_chunk(out, "PLTE", plte);

    // Raw scan lines, each led by filter type 0.
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(h) * static_cast<std::size_t>(w + 1));
    const std::uint8_t* px = fb.data();
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), px + static_cast<std::size_t>(y) * w, px + static_cast<std::size_t>(y + 1) * w);
    }

    std::vector<std::uint8_t> z = {0x78, 0x01};
    // The largest length a stored block's 16-bit field can hold. A 640 x 200 picture has 200 * 641
    // = 128200 raw bytes and so takes two blocks, of 65535 and 62665 bytes.
    constexpr std::size_t kBlock = 65535;
    std::size_t pos = 0;
    // The test comes last so that even empty data yields one block with the final flag, which a
    // deflate stream needs.
    do {
        const std::size_t n = std::min(kBlock, raw.size() - pos);
        const bool last = pos + n == raw.size();
        // Bit 0 marks the final block and the two type bits are 0 for "stored"; the rest pads to
        // the byte boundary at which the length must start.
        z.push_back(last ? 1 : 0);
        const auto len = static_cast<std::uint16_t>(n);
        const auto nlen = static_cast<std::uint16_t>(~len);
        z.insert(z.end(), {static_cast<std::uint8_t>(len & 0xFF), static_cast<std::uint8_t>(len >> 8),
                           static_cast<std::uint8_t>(nlen & 0xFF), static_cast<std::uint8_t>(nlen >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Computed over the raw bytes, not the blocks, and stored big-endian, unlike the block
    // lengths.
    put_be32(z, adler32(raw.data(), raw.size()));
    put_chunk(out, "IDAT", z);
    put_chunk(out, "IEND", {});
    return out;
}

bool write_png(const Framebuffer& fb, const std::string& path) {
    const std::vector<std::uint8_t> bytes = encode_png(fb);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the state is checked, so that an error in writing out the buffered bytes is
    // reported too.
    f.close();
    return static_cast<bool>(f);
}

}  // namespace kv
