#pragma once
// What a program run on the headless host leaves to compare with another
// run: its exit status, the screens (text and every pixel with the
// palette) at the points the script records them, and the bytes of every
// file in its data directory afterwards.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless_host.h"
#include "tests/support/test_support.h"

namespace kv::test {

struct RunOutcome {
    std::optional<int> status;
    std::vector<std::string> screens;
    std::vector<std::vector<std::uint8_t>> frames;
    std::map<std::string, std::string> files;

    // Records the screen at this point of the host's script.
    void snap_at(HeadlessHost& host) {
        host.push_action([this, &host] { snap(host); });
    }
    void snap(const HeadlessHost& host) {
        screens.push_back(host.screen_text());
        std::vector<std::uint8_t> px;
        if (const Framebuffer* fb = host.frame()) {
            px.assign(fb->data(), fb->data() + static_cast<std::size_t>(fb->width()) * fb->height());
            for (const Rgb6& c : fb->palette()) px.insert(px.end(), {c.r, c.g, c.b});
        }
        frames.push_back(std::move(px));
    }
    // Every regular file under `dir` by its relative name.
    void take_files(const std::filesystem::path& dir) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            if (e.is_regular_file())
                files[std::filesystem::relative(e.path(), dir).generic_string()] = read_file(e.path().string());
    }
};

// Checks that `other` left what `expected` did: the same exit status,
// screens and pixels, and the same files with the same bytes (but for the
// bytes of `except`).
inline void expect_same_outcome(const RunOutcome& expected, const RunOutcome& other, const std::string& except = "") {
    EXPECT_EQ(other.status, expected.status);
    EXPECT_EQ(other.screens, expected.screens);
    EXPECT_TRUE(other.frames == expected.frames) << "the pixels differ";
    EXPECT_EQ(other.files.size(), expected.files.size());
    for (const auto& [name, bytes] : expected.files) {
        if (name == except) continue;
        const auto it = other.files.find(name);
        EXPECT_TRUE(it != other.files.end() && it->second == bytes) << name;
    }
    for (const auto& [name, bytes] : other.files) EXPECT_TRUE(expected.files.count(name)) << name << " only in the second run";
}

}  // namespace kv::test
