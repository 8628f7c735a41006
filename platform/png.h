#pragma once
// A small PNG writer for screenshots: 8-bit palette image, uncompressed
// (stored) deflate blocks, so it needs no compression library.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class Framebuffer;

std::uint32_t crc32(const std::uint8_t* data, std::size_t len, std::uint32_t crc = 0);
std::uint32_t adler32(const std::uint8_t* data, std::size_t len, std::uint32_t adler = 1);

// The whole PNG file of the framebuffer, its palette turned into 8-bit colours.
std::vector<std::uint8_t> encode_png(const Framebuffer& fb);
// Writes the PNG to `path`; false if the file cannot be written.
bool write_png(const Framebuffer& fb, const std::string& path);

}  // namespace kv
