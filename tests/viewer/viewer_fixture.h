#pragma once
// Runs the real viewer on the headless host in a fresh copy of the
// runtime data directory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/strings.h"
#include "platform/headless_host.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/screen.h"
#include "viewer/karvel.h"

namespace kv::test {

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() /
               ("kv_viewer_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::copy(KV_RUNTIME_DATA_DIR, dir_, std::filesystem::copy_options::recursive);
        std::filesystem::current_path(dir_);
        RecordingReporter rep;
        ASSERT_EQ(strings_.lis_init("./dbstring", rep), 0);
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        std::filesystem::remove_all(dir_);
    }

    // The hot key of menu record i as the string file gives it.
    std::string hot(int record) const {
        return std::string(1, strings_.get_string(253 + record)[0]);
    }
    std::string str(int n) const { return strings_.get_string(n); }

    // Records the screen text at this point of the script.
    void snap() {
        host_.push_action([this] { screens_.push_back(host_.screen_text()); });
    }
    // Records the pixels of text rows first..last at this point of the
    // script.
    void snap_pixels(int first, int last) {
        host_.push_action([this, first, last] {
            const Framebuffer* fb = host_.frame();
            ASSERT_NE(fb, nullptr);
            std::vector<std::uint8_t> px;
            for (int y = 8 * first; y < 8 * (last + 1); ++y)
                for (int x = 0; x < fb->width(); ++x) px.push_back(fb->pixel(x, y));
            pixels_.push_back(std::move(px));
        });
    }
    // Records the whole frame's pixels at this point of the script.
    void grab() {
        host_.push_action([this] {
            const Framebuffer* fb = host_.frame();
            ASSERT_NE(fb, nullptr);
            std::vector<std::uint8_t> px;
            for (int y = 0; y < fb->height(); ++y)
                for (int x = 0; x < fb->width(); ++x) px.push_back(fb->pixel(x, y));
            frames_.push_back(std::move(px));
        });
    }
    // The first pixel row where two grabbed frames differ, or -1.
    int first_changed_line(std::size_t a, std::size_t b) const {
        const auto& fa = frames_.at(a);
        const auto& fb = frames_.at(b);
        for (std::size_t i = 0; i < fa.size() && i < fb.size(); ++i)
            if (fa[i] != fb[i]) return static_cast<int>(i / Framebuffer::kWidth);
        return -1;
    }
    std::optional<int> run() { return run_on(host_); }
    // Runs a viewer on a host; live_ points at it while it runs, for
    // actions that look inside.
    std::optional<int> run_on(HeadlessHost& host) {
        Karvel k(host);
        live_ = &k;
        const std::optional<int> status = k.run();
        live_ = nullptr;
        return status;
    }

    std::filesystem::path old_cwd_, dir_;
    StringTable strings_;
    HeadlessHost host_;
    std::vector<std::string> screens_;
    std::vector<std::vector<std::uint8_t>> pixels_;
    std::vector<std::vector<std::uint8_t>> frames_;
    Karvel* live_ = nullptr;
};

}  // namespace kv::test
