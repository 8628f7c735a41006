// The editor frame under a small probe editor: which zone a key or a click
// reaches, hidden zones, ranges of click IDs, buttons, titles, what an
// edit's result does to the run, and the full redraw on leaving.

#include <string>
#include <vector>

#include "map_fixture.h"
#include "viewer/editor_frame.h"

namespace kv::test {

// A form of four zones and a button, recording every edit it is given.
class ProbeEditor {
public:
    // The numbers are first and last column, then first and last row, both ends included: columns
    // 2 to 10, rows 3 and 4. The title goes on row 2, just above.
    static constexpr ScreenRect kAlphaBox = cells(kRectCells, 2, 10, 3, 4);
    static constexpr ScreenRect kBetaBox = cells(kRectCells, 20, 30, 3, 3);
    static constexpr int kCellsFirst = 20, kCellsLast = 24;

    explicit ProbeEditor(EditorContext ctx) : ctx_(std::move(ctx)) {}

    // Builds a new frame for each run, while the log and the switches stay in the probe. A test
    // that runs twice clears the log itself.
    FrameResult run() { return EditorFrame<ProbeEditor>(ctx_, *this, frame_def()).run(); }

    std::vector<std::string> log;
    bool beta_shown = false;
    FrameResult alpha_result = FrameResult::Stay;

private:
    static const FrameDef<ProbeEditor>& frame_def() {
        using P = ProbeEditor;
        // Order matters: both of the first two zones list "A", and the earlier one gets it. The
        // cells zone has an empty box because its draw method registers its own regions, with IDs
        // 20 to 24. The label has no edit method and so takes no clicks.
        static constexpr Zone<P> kZones[] = {
            {10, kAlphaBox, "A", "Alpha", &P::draw_alpha, &P::edit_alpha},
            {11, kBetaBox, "AB", "", &P::draw_beta, &P::edit_beta, &P::beta},
            {kCellsFirst, {}, "", "", &P::draw_cells, &P::edit_cells, nullptr, {}, kCellsLast},
            {0, cells(kRectCells, 50, 60, 10, 10), "", "", &P::draw_label, nullptr},
            {30, {}, "Q", "", nullptr, &P::quit, nullptr, {"Quit", 40, 20, 0}},
        };
        // Both tables are static, so the reference returned stays valid after the call.
        static constexpr FrameDef<P> kDef{kZones, &P::draw_fixed, &P::other_key};
        return kDef;
    }
    bool beta() const { return beta_shown; }
    void draw_fixed() { ctx_.display.print_at(2, 16, "Probe"); }
    void draw_alpha() { ctx_.display.print_at(kAlphaBox.x0, kAlphaBox.y0, "alpha"); }
    void draw_beta() { ctx_.display.print_at(kBetaBox.x0, kBetaBox.y0, "beta"); }
    void draw_label() { ctx_.display.print_at(50, 10, "label"); }
    // Five one-cell regions on row 12, columns 2, 4, ... 10.
    void draw_cells() {
        // The last ID is included, so this makes five regions. For i = 2 the cell is column 6 with
        // ID 22.
        for (int i = 0; i <= kCellsLast - kCellsFirst; ++i)
            ctx_.input.add_click_region(cells(kRectCells, 2 + 2 * i, 2 + 2 * i, 12, 12), kCellsFirst + i);
    }
    // A click is logged with its ID and its cell counted from the corner of its region; a key is
    // logged as one character.
    static std::string what(const ZoneEvent& ev) {
        if (ev.click)
            return "click " + std::to_string(ev.id) + " " + std::to_string(ev.col) + "," + std::to_string(ev.row);
        return std::string("key ") + static_cast<char>(ev.key);
    }
    FrameResult edit_alpha(const ZoneEvent& ev) {
        log.push_back("alpha " + what(ev));
        // The test chooses this result beforehand, which lets one key press either keep the run
        // going or end it.
        return alpha_result;
    }
    FrameResult edit_beta(const ZoneEvent& ev) {
        log.push_back("beta " + what(ev));
        return FrameResult::Stay;
    }
    FrameResult edit_cells(const ZoneEvent& ev) {
        log.push_back("cells " + what(ev));
        return FrameResult::Stay;
    }
    FrameResult quit(const ZoneEvent& ev) {
        log.push_back("quit " + what(ev));
        return FrameResult::Close;
    }
    FrameResult other_key(int key) {
        log.push_back(std::string("other ") + static_cast<char>(key));
        return FrameResult::Stay;
    }

    EditorContext ctx_;
};

namespace {

class EditorFrameTest : public MapTest {
protected:
    // Queues the capture as a step of the script, so the screen is taken when the run reaches that
    // step, not when snap() is called.
    void snap() { host.push_action([this] { screens.push_back(host.screen_text()); }); }
    ProbeEditor probe{EditorContext{world, display, input, clip, fields, strings, hooks, {}}};
    std::vector<std::string> screens;
};

TEST_F(EditorFrameTest, KeysGoToTheFirstShownZoneThatListsThemAndTheRestToOtherKey) {
    host.push_text("abz");
    host.push_key_name("Esc");
    EXPECT_EQ(probe.run(), FrameResult::Close);
    // Lower-case input arrives as capitals. B goes to other_key because the zone that lists it is
    // hidden, and Esc ends the run without an entry in the log.
    EXPECT_EQ(probe.log, (std::vector<std::string>{"alpha key A", "other B", "other Z"}));
    EXPECT_TRUE(hooks.full) << "leaving asks for a full redraw";
    EXPECT_EQ(host.steps_left(), 0u);

    probe.log.clear();
    probe.beta_shown = true;
    host.push_text("AB");
    host.push_key_name("Esc");
    probe.run();
    EXPECT_EQ(probe.log, (std::vector<std::string>{"alpha key A", "beta key B"}));
}

TEST_F(EditorFrameTest, ClicksReachTheZoneOfTheirRegionWithTheCellInItsBox) {
    click_cell(host, 4, 4);    // alpha: column 2, row 1 of its box
    click_cell(host, 25, 3);   // beta is hidden: no region
    click_cell(host, 6, 12);   // the third cell of the range
    click_cell(host, 55, 10);  // a zone that takes no clicks
    click_cell(host, 40, 20);  // the button
    // The script holds no Esc, so the Close must come from the button's edit method.
    EXPECT_EQ(probe.run(), FrameResult::Close);
    EXPECT_EQ(probe.log, (std::vector<std::string>{"alpha click 10 2,1", "cells click 22 0,0", "quit click 30 0,0"}));
}

TEST_F(EditorFrameTest, AnEditEndsTheRunWithItsResult) {
    probe.alpha_result = FrameResult::Reopen;
    host.push_text("AA");
    EXPECT_EQ(probe.run(), FrameResult::Reopen);
    EXPECT_EQ(probe.log.size(), 1u);
    // The first A ends the run at once, leaving the second unread in the script.
    EXPECT_EQ(host.steps_left(), 1u);
}

TEST_F(EditorFrameTest, DrawsFixedTextsZonesTitlesAndButtonsButNotHiddenZones) {
    // Must be queued before Esc, while the editor is still on the screen.
    snap();
    host.push_key_name("Esc");
    probe.run();
    ASSERT_EQ(screens.size(), 1u);
    const std::string& s = screens[0];
    EXPECT_EQ(row_of(s, 16).substr(2, 5), "Probe");
    EXPECT_EQ(row_of(s, 2).substr(2, 5), "Alpha") << "the title stands on the row above the box";
    EXPECT_EQ(row_of(s, 3).substr(2, 5), "alpha");
    EXPECT_FALSE(contains(s, "beta"));
    EXPECT_EQ(row_of(s, 10).substr(50, 5), "label");
    EXPECT_TRUE(contains(row_of(s, 20), "Quit"));
}

}  // namespace
}  // namespace kv::test
