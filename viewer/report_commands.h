#pragma once
// The report commands of the main menu: opening and closing the report
// file, the printer echo, and the province report (terrain legend, map
// grid, the forces of each province, resources), written through the
// report sink.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/sys.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "viewer/descriptions.h"
#include "viewer/map_view.h"
#include "viewer/report_sink.h"
#include "world/database.h"
#include "world/objname.h"

namespace kv {

// What the province report lists about forces.
enum class ForceListing { None, Brief, Verbose };

// The choices of one province report.
struct ProvinceReportOptions {
    ForceListing forces = ForceListing::Brief;
    bool resources = false;
    bool narrow = false;
};

class ReportCommands {
public:
    // The longest report file name that may be typed.
    static constexpr int kNameChars = 41;
    // Widest chunk of a tagged grid: wider rows would pass the importer's
    // word limit.
    static constexpr int kTaggedWideChunk = 13;
    static constexpr int kTaggedNarrowChunk = 39;
    // The options window of the province report.
    static constexpr ScreenRect kOptionsBox = cells(kRectCells | kRectWide, 8, 72, 4, 18);

    ReportCommands(World& world, Display& display, Input& input, ClipWindows& clip, FieldEditor& fields,
                   const StringTable& strings, Reporter& rep, ReportSink& sink, Descriptions& descriptions,
                   ObjectNames& names, MapView& map, Sys& sys = posix_sys())
        : world_(world), display_(display), input_(input), clip_(clip), fields_(fields), strings_(strings),
          rep_(rep), sink_(sink), descriptions_(descriptions), names_(names), map_(map), sys_(&sys) {}

    // ---- menu commands ----
    // Closes the open report file; otherwise asks for a name, whether the
    // report is tagged and, for an existing file, whether to overwrite or
    // append, and opens it.
    void report_file();
    void toggle_echo() { sink_.set_echo(!sink_.echo_on()); }
    void province_report();

    // Whether a typed name may be a report file: a plain name in the data
    // directory that is none of the open database's files.
    bool acceptable_report_name(std::string_view name) const;

    // ---- pieces of the province report, for the command and for tests ----
    void terrain_legend();
    // The grid, forces and resources of columns x1..x2 and rows y1..y2
    // (0-based, clamped to the map).
    void grid_report(int x1, int y1, int x2, int y2, const ProvinceReportOptions& options);

    int chunk_width() const { return chunk_w_; }
    int chunk_height() const { return chunk_h_; }

private:
    void column_headings(int x1, int x2, bool narrow, int tag_override);
    void force_lines(int x1, int y1, int x2, int y2, ForceListing listing);
    void brief_force_line(int x, int y, std::int16_t id, const ForceRecord& f);
    void resource_lines(int x1, int y1, int x2, int y2);
    void resource_line(int x, int y, const ProvinceRecord& p);
    char terrain_symbol(const ProvinceRecord& p);
    // Prints on a row of the options window.
    void window_text(int row, int col, std::string_view text);
    std::int8_t ask_key(int row, int question, std::string_view keys);

    World& world_;
    Display& display_;
    Input& input_;
    ClipWindows& clip_;
    FieldEditor& fields_;
    const StringTable& strings_;
    Reporter& rep_;
    ReportSink& sink_;
    Descriptions& descriptions_;
    ObjectNames& names_;
    MapView& map_;
    // Where the report file's name is looked up.
    Sys* sys_;
    // Chunk sizes last from one typed-range report to the next.
    std::int16_t chunk_w_ = 10, chunk_h_ = 10;
};

}  // namespace kv
