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

}  // namespace kv::test
