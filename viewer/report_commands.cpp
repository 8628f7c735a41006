/*
 * Runs the dialogs that open or close the report file and that gather the options of a province
 * report, then writes the report line by line through the report sink. The options end up in one
 * structure that is handed to the grid writer for each rectangle of the map; that writer puts out
 * the column headings, the map rows, the forces and the resources in this order. In a tagged
 * report a line's tag must be written just before its text, since the sink joins the two as they
 * arrive. Coordinates are 0-based inside and 1-based wherever the user sees them.
 */
#include "viewer/report_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/string_ids.h"
#include "viewer/descriptions.h"
#include "world/datestamp.h"

namespace kv {

namespace {

constexpr int kPromptColour = 3;
constexpr int kLegendTag = 510;
constexpr int kBriefForceTag = 511;
constexpr int kBriefCommentTag = 512;
constexpr int kResourceTag = 513;
constexpr int kHerdTag = 514;
// Carried by headings that are printed again, such as those below a narrow grid. Zero is a real
// tag here, so "no tag given" has to be a negative number.
constexpr int kRepeatTag = 0;
// Number of resource lines after which the heading is written again.
constexpr int kResourceBlock = 6;
// The resource table's heading: fertility, cleared land, lumber, stone, iron,
// river, road and barrier masks, special resources.
constexpr const char* kResourceHeading = "           Fert Clrd Lmbr Stne Iron  Rv Rd Br  Spec";
constexpr std::string_view kOverwriteQuestion = "File exists. Overwrite or Append (O/A)? ";
// Files of a database beside those every save writes.
constexpr const char* kOtherDatabaseExtensions[] = {".tmp", ".cmt"};

template <class... A>
std::string fmt(std::string_view f, const A&... args) {
    return format_checked(f, {FmtArg(args)...});
}

// Folds only the letters A to Z, whatever the locale; all other bytes must match exactly.
bool to_lower_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto l = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (l(a[i]) != l(b[i])) return false;
    }
    return true;
}

// The digits 1-8 of a direction mask's set bits, filled up to two
// characters; the first filler is "x" in a tagged report.
std::string direction_digits(std::uint8_t mask, bool tagged) {
    // Bit 0 gives the digit 1 and bit 7 the digit 8, so mask 0x05 becomes "13". Mask 0x08 becomes
    // "4x" in a tagged report and "4 " in a plain one, and mask 0 becomes "x " or two spaces.
    // Three or more directions make the text longer than two characters and push the rest of the
    // line to the right.
    std::string out;
    for (int j = 0; j < 8; ++j)
        if (mask & (1u << j)) out += static_cast<char>('1' + j);
    bool first = true;
    while (out.size() < 2) {
        out += (first && tagged) ? 'x' : ' ';
        first = false;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- report file

bool ReportCommands::acceptable_report_name(std::string_view name) const {
    if (name.empty() || name == "." || name == "..") return false;
    // Without separators the name stays a single component, so the path built from it cannot lead
    // out of the data directory.
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
    // The database's names are known only while one is open. The comparison ignores case, so that
    // a name differing only in capitals is refused too, as it would be the same file on a file
    // system that ignores case.
    if (world_.is_open()) {
        const std::string db = world_.db_name();
        for (std::string_view ext : kDatabaseExtensions)
            if (!db.empty() && to_lower_equal(name, db + std::string(ext))) return false;
        for (const char* ext : kOtherDatabaseExtensions)
            if (!db.empty() && to_lower_equal(name, db + ext)) return false;
        if (to_lower_equal(name, world_.items().file_name())) return false;
    }
    // These names are refused whether or not a database is open.
    for (const char* own : {"dbstring", "KRVCOLOR.V4", "items.tmp"})
        if (to_lower_equal(name, own)) return false;
    return true;
}

void ReportCommands::report_file() {
    const ScreenRect& p = display_.layout().prompt_area;
    display_.fill_rect(p, kPromptColour);
    display_.set_text_colours(1, kPromptColour);
    // The command is a switch: with a file open it only closes it, and a second call is needed to
    // open another.
    if (sink_.file_open()) {
        sink_.close_file();
        return;
    }

    char typed[kNameChars + 1] = {};
    fields_.edit_field(p.x0, p.y0, strings_.get_string(sid::kReportFilePrompt), typed, 0, kNameChars, field::kText);
    const std::string name = typed;
    // An empty name cancels the command before anything is opened.
    if (name.empty()) return;

    const std::string question = strings_.get_string(sid::kTaggedReportQuestion);
    // Right-aligns the question so that its last character falls on column x1 - 2, which leaves
    // room for the answer behind it. With x1 = 79 and 30 characters it starts at 48 and ends at
    // 77, and the answer goes to 78. A question too long for the area starts at its left edge.
    const int qcol = std::max<int>(p.x0, p.x1 - 2 - static_cast<int>(question.size()) + 1);
    display_.print_at(qcol, p.y0, question);
    const std::int8_t key = input_.wait_key_in_set(strings_.get_string(sid::kYesNoKeys));
    const std::string yes = strings_.get_string(sid::kYesAnswer);
    bool tagged = false;
    // The answer is compared with the first character of the string table's own word for yes; with
    // any other key the report stays untagged. The empty check must come first, as it guards
    // yes[0].
    if (!yes.empty() && key == static_cast<std::int8_t>(yes[0])) {
        display_.print_at(qcol + static_cast<int>(question.size()), p.y0, yes);
        tagged = true;
    }

    const auto refuse = [&] {
        display_.fill_cells(p.x0, p.x1, p.y0 + 1, p.y0 + 1);
        display_.print_at(p.x0 + 1, p.y0 + 1, strings_.get_string(sid::kCannotCreateFile));
        display_.print_at(p.x1 - 17, p.y0 + 1, strings_.get_string(sid::kPressAKey));
        // The event is read only to hold the message on the screen; its value is not used.
        input_.read_event();
    };
    if (!acceptable_report_name(name)) {
        refuse();
        return;
    }

    const std::string path = data_path(name);
    ReportSink::OpenMode mode = ReportSink::OpenMode::Write;
    // Only a plain file is written to (never a directory or a device). A
    // name that cannot be looked up counts as absent.
    struct stat st {};
    const bool exists = sys_->stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        refuse();
        return;
    }
    if (exists) {
        display_.fill_cells(p.x0, p.x1, p.y0 + 1, p.y0 + 1);
        display_.print_at(p.x0, p.y0 + 1, kOverwriteQuestion);
        const std::int8_t answer = input_.wait_key_in_set("OA");
        // Only O empties the file; a click leaves it alone.
        if (answer == 'A') mode = ReportSink::OpenMode::Append;
        else if (answer != 'O') return;
    }
    // A failed open gets the same message as a refused name.
    if (!sink_.open_file(path, mode, tagged)) refuse();
}

// ---------------------------------------------------------------- province report

void ReportCommands::window_text(int row, int col, std::string_view text) {
    display_.print_at(kOptionsBox.x0 + col, kOptionsBox.y0 + row, text);
}

std::int8_t ReportCommands::ask_key(int row, int question, std::string_view keys) {
    // Clears the row between the frame's sides first, so a second question can take the place of
    // an earlier one on the same row. The key is only returned; showing the answer is left to the
    // caller.
    display_.fill_cells(kOptionsBox.x0 + 1, kOptionsBox.x1 - 1, kOptionsBox.y0 + row, kOptionsBox.y0 + row);
    window_text(row, 1, strings_.get_string(question));
    return input_.wait_key_in_set(keys);
}

void ReportCommands::province_report() {
    const ScreenRect& p = display_.layout().prompt_area;
    // Checked before any question is asked, as the answers would be of no use without a file or a
    // printer to write to.
    if (!sink_.active()) {
        display_.fill_rect(p, kPromptColour);
        display_.set_text_colours(1, kPromptColour);
        display_.print_at(p.x0, p.y0, strings_.get_string(sid::kNoReportDestination));
        display_.print_at(p.x0, p.y0 + 1, strings_.get_string(sid::kPressAKey));
        input_.read_event();
        return;
    }
    if (!world_.is_open()) return;

    clip_.clip_open(kOptionsBox);
    input_.clear_click_regions();
    display_.draw_framed_box(kOptionsBox, kPromptColour);
    display_.set_text_mode(TextMode::Transparent);
    display_.set_text_colours(1, kPromptColour);
    // Each way out of the function from here on has to go through this, or the options window
    // stays open.
    const auto close = [&] { clip_.clip_close(); };
    // Return is accepted as well as Y and N. It counts as No for the range and the resources,
    // because those test for Y, but as Yes for the forces, which test for N.
    const std::string yn_keys = "YN\x1b\r";
    // Questions start in this column, so this plus the question's length is the first cell behind
    // it, where the answer is printed.
    const int qwidth_col = 1;

    // Range.
    std::int8_t k = ask_key(0, sid::kReportRangeQuestion, yn_keys);
    if (k == key::kEsc || k == key::kLeftPress) return close();
    const bool typed_range = k == 'Y';
    window_text(0, qwidth_col + static_cast<int>(std::string_view(strings_.get_string(sid::kReportRangeQuestion)).size()),
                typed_range ? "Yes" : "No");

    ProvinceReportOptions opt;
    // Forces.
    k = ask_key(1, sid::kReportForcesQuestion, yn_keys);
    if (k == key::kEsc || k == key::kLeftPress) return close();
    if (k == 'N') {
        opt.forces = ForceListing::None;
        window_text(1, qwidth_col + static_cast<int>(std::string_view(strings_.get_string(sid::kReportForcesQuestion)).size()),
                    "No");
    } else {
        // Asked on the same row as the question before it. Return picks the brief listing, since
        // only V selects the verbose one.
        k = ask_key(1, sid::kReportBriefVerboseQuestion, "BV\x1b\r");
        if (k == key::kEsc || k == key::kLeftPress) return close();
        opt.forces = k == 'V' ? ForceListing::Verbose : ForceListing::Brief;
        window_text(1,
                    qwidth_col + static_cast<int>(std::string_view(strings_.get_string(sid::kReportBriefVerboseQuestion)).size()),
                    strings_.get_string(opt.forces == ForceListing::Verbose ? sid::kReportVerbose : sid::kReportBrief));
    }
    // Resources.
    k = ask_key(2, sid::kReportResourcesQuestion, yn_keys);
    if (k == key::kEsc || k == key::kLeftPress) return close();
    opt.resources = k == 'Y';
    // Narrow cells and chunk sizes, for a typed range only.
    const int width = world_.map_width(), height = world_.map_height();
    if (typed_range) {
        k = ask_key(3, sid::kReportNarrowQuestion, "YN\x1b");
        if (k == key::kEsc || k == key::kLeftPress) return close();
        opt.narrow = k == 'Y';
        // The sizes may be left from a report on a larger map, so they are brought into range
        // before they are offered for editing: a width of 60 becomes 40 on a map 40 columns wide.
        // They are clamped again after the editing, because the loops below step by them and a
        // step of zero would never end.
        chunk_w_ = static_cast<std::int16_t>(std::clamp<int>(chunk_w_, 1, width));
        chunk_h_ = static_cast<std::int16_t>(std::clamp<int>(chunk_h_, 1, height));
        fields_.edit_field(kOptionsBox.x0 + 1, kOptionsBox.y0 + 4, strings_.get_string(sid::kReportChunkWidthPrompt),
                           chunk_w_, std::min(10, width), width, field::kShortEdit);
        fields_.edit_field(kOptionsBox.x1 - 20, kOptionsBox.y0 + 4, strings_.get_string(sid::kReportChunkHeightPrompt),
                           chunk_h_, std::min(10, height), height, field::kShortEdit);
        chunk_w_ = static_cast<std::int16_t>(std::clamp<int>(chunk_w_, 1, width));
        chunk_h_ = static_cast<std::int16_t>(std::clamp<int>(chunk_h_, 1, height));
    }

    // The first output of the report. Leaving at one of the key questions above therefore writes
    // nothing.
    terrain_legend();

    // Without a typed range the part of the map now on the screen is reported as one piece. The
    // view may reach past the map's edge, so the progress figures are clamped: with a first column
    // of -3 and 20 columns shown, a map wide enough gives 1 to 17. The raw corners can be passed
    // on, as grid_report clamps them itself.
    if (!typed_range) {
        const int x1 = map_.first_column(), y1 = map_.first_row();
        const Layout& l = display_.layout();
        display_.fill_cells(kOptionsBox.x0 + 1, kOptionsBox.x1 - 1, kOptionsBox.y0 + 4, kOptionsBox.y0 + 4);
        window_text(4, 1, format_checked(strings_.get_string(sid::kReportProgressFormat),
                                         {std::max(x1, 0) + 1, std::max(y1, 0) + 1,
                                          std::min(x1 + l.map_cols - 1, width - 1) + 1,
                                          std::min(y1 + l.map_rows - 1, height - 1) + 1}));
        grid_report(x1, y1, x1 + l.map_cols - 1, y1 + l.map_rows - 1, opt);
        return close();
    }

    // The fields start out with the whole map, in 1-based numbers.
    std::int16_t c1 = 1, c2 = static_cast<std::int16_t>(width), r1 = 1, r2 = static_cast<std::int16_t>(height);
    const int second_col = kOptionsBox.x1 - 20;
    fields_.edit_field(kOptionsBox.x0 + 1, kOptionsBox.y0 + 6, strings_.get_string(sid::kReportFirstColumnPrompt), c1, 1,
                       width, field::kShortEdit);
    fields_.edit_field(second_col, kOptionsBox.y0 + 6, strings_.get_string(sid::kReportLastColumnPrompt), c2, 1, width,
                       field::kShortEdit);
    fields_.edit_field(kOptionsBox.x0 + 1, kOptionsBox.y0 + 7, strings_.get_string(sid::kReportFirstRowPrompt), r1, 1,
                       height, field::kShortEdit);
    fields_.edit_field(second_col, kOptionsBox.y0 + 7, strings_.get_string(sid::kReportLastRowPrompt), r2, 1, height,
                       field::kShortEdit);
    // Clamps first and then turns the numbers into 0-based ones. The ends may be typed in either
    // order; the swaps below put them right, and the loops rely on that, since they would not run
    // at all with x1 above x2.
    int x1 = std::clamp<int>(c1, 1, width) - 1, x2 = std::clamp<int>(c2, 1, width) - 1;
    int y1 = std::clamp<int>(r1, 1, height) - 1, y2 = std::clamp<int>(r2, 1, height) - 1;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);

    // The tagged limit is applied to a local copy, so the user's own width is kept for the next
    // report. A typed width of 50 becomes 39 in a narrow tagged report and 13 in a wide one.
    int cw = chunk_w_;
    if (sink_.tagged()) cw = std::min(cw, opt.narrow ? kTaggedNarrowChunk : kTaggedWideChunk);
    const int ch = chunk_h_;

    TileCache& tiles = world_.tiles();
    // The cache's setting is saved here and put back after the loop, so the report leaves it as it
    // was. A return added in between would have to restore it too.
    const bool write_back = tiles.write_back();
    tiles.set_write_back(false);
    const int window_rows = kOptionsBox.y1 - kOptionsBox.y0;  // rows 0..last inside the frame
    int progress_row = 8;
    // Goes through the chunks from left to right and then down. The last chunk of a row or column
    // is cut to the range: columns 5 to 30 with a width of 10 give 5-14, 15-24 and 25-30.
    for (int y = y1; y <= y2; y += ch) {
        for (int x = x1; x <= x2; x += cw) {
            const int cx2 = std::min(x + cw - 1, x2), cy2 = std::min(y + ch - 1, y2);
            if (progress_row > window_rows) {
                display_.fill_cells(kOptionsBox.x0 + 1, kOptionsBox.x1 - 1, kOptionsBox.y0 + 6, kOptionsBox.y1 - 1);
                progress_row = 8;
            }
            window_text(progress_row++, 1,
                        format_checked(strings_.get_string(sid::kReportProgressFormat), {x + 1, y + 1, cx2 + 1, cy2 + 1}));
            grid_report(x, y, cx2, cy2, opt);
        }
    }
    tiles.set_write_back(write_back);
    close();
}

void ReportCommands::terrain_legend() {
    std::span<TerrainType> terrain = world_.terrain();
    int last = -1;
    // Finds the last named entry, which ends the listing; unnamed ones before it are skipped
    // without leaving a gap.
    for (int i = 0; i < static_cast<int>(terrain.size()); ++i)
        if (terrain[static_cast<std::size_t>(i)].terrain_name[0] != '\0') last = i;
    std::string out;
    int on_line = 0;
    for (int i = 0; i <= last; ++i) {
        const TerrainType& t = terrain[static_cast<std::size_t>(i)];
        if (t.terrain_name[0] == '\0') continue;
        // The length is bounded by the array's size, so a name that fills it without a closing
        // zero is still read correctly.
        const std::string name(t.terrain_name, strnlen(t.terrain_name, sizeof t.terrain_name));
        out += fmt("%c %-19s", int{static_cast<unsigned char>(t.symbol)}, name);
        // Three entries go on a line, so seven named types give lines of three, three and one. The
        // last, short line is written after the loop.
        if (++on_line == 3) {
            sink_.report_tag(kLegendTag);
            sink_.report_line(out);
            out.clear();
            on_line = 0;
        }
    }
    if (on_line > 0) {
        sink_.report_tag(kLegendTag);
        sink_.report_line(out);
    }
}

char ReportCommands::terrain_symbol(const ProvinceRecord& p) {
    const int t = p.terrain;
    std::span<TerrainType> terrain = world_.terrain();
    // Zero means that there is no symbol to show; the grid then prints its blank. Terrain numbers
    // outside the table end here too.
    if (t < 0 || t >= static_cast<int>(terrain.size())) return 0;
    const char s = terrain[static_cast<std::size_t>(t)].symbol;
    // A symbol that is no printable character cannot stand in a cell.
    return (static_cast<unsigned char>(s) > ' ' && s != 0x7F) ? s : 0;
}

void ReportCommands::column_headings(int x1, int x2, bool narrow, int tag_override) {
    const bool tagged = sink_.tagged();
    // Picks the tag by the first column alone, whose number is 0-based here.
    const bool high = x1 >= 100;
    if (!narrow) {
        // The four spaces stand above the row number and its blank. Each column takes three
        // characters, just like a wide cell, and shows the last two digits of its number, so
        // column 123 is headed " 23".
        std::string out = "    ";
        for (int x = x1; x <= x2; ++x) out += fmt(" %02hd", static_cast<short>((x + 1) % 100));
        sink_.report_tag(tag_override >= 0 ? tag_override : (high ? 502 : 501));
        sink_.report_line(out);
        return;
    }
    // Narrow columns are one character wide, so the number is split over two lines: column 123 has
    // 2 in the upper and 3 in the lower. The hundreds are not shown.
    std::string tens = "    ", units = "    ";
    for (int x = x1; x <= x2; ++x) {
        tens += static_cast<char>('0' + ((x + 1) / 10) % 10);
        units += static_cast<char>('0' + (x + 1) % 10);
    }
    if (tagged) {
        tens += "x";
        units += "x";
    }
    sink_.report_tag(tag_override >= 0 ? tag_override : (high ? 504 : 503));
    sink_.report_line(tens);
    sink_.report_tag(tag_override >= 0 ? tag_override : 505);
    sink_.report_line(units);
}

void ReportCommands::grid_report(int x1, int y1, int x2, int y2, const ProvinceReportOptions& opt) {
    const int width = world_.map_width(), height = world_.map_height();
    if (width <= 0 || height <= 0) return;
    // Callers may pass corners outside the map. A rectangle that lies wholly outside it is empty
    // after the clamping and writes nothing, not even headings.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width - 1);
    y2 = std::min(y2, height - 1);
    if (x1 > x2 || y1 > y2) return;
    const bool tagged = sink_.tagged();

    column_headings(x1, x2, opt.narrow, -1);
    for (int y = y1; y <= y2; ++y) {
        std::string row = fmt("%-03hd ", static_cast<short>(y + 1));
        for (int x = x1; x <= x2; ++x) {
            const ProvinceRecord& p = world_.province_at(x, y);
            const char symbol = terrain_symbol(p);
            if (opt.narrow) {
                row += symbol ? symbol : (tagged ? '&' : ' ');
            } else {
                // A tagged row marks blanks with & so that no spaces stand between its cells. A
                // coastal province with the symbol ^ gives "c^&" there and "c^ " in a plain
                // report.
                const char blank = tagged ? '&' : ' ';
                std::string cell(3, blank);
                if (symbol) cell[1] = symbol;
                if (p.province_flags & kProvinceCoastal) cell[0] = 'c';
                row += cell;
            }
        }
        if (opt.narrow) row += fmt("  %-03hd", static_cast<short>(y + 1));
        sink_.report_tag(opt.narrow ? 507 : 506);
        sink_.report_line(row);
    }
    // The headings are repeated below the grid in the narrow form only, where each row also ends
    // with its number.
    if (opt.narrow) column_headings(x1, x2, true, kRepeatTag);

    if (opt.forces != ForceListing::None) {
        sink_.report_line();
        force_lines(x1, y1, x2, y2, opt.forces);
    }
    sink_.report_line();
    if (opt.resources) {
        resource_lines(x1, y1, x2, y2);
        sink_.report_line();
    }
}

void ReportCommands::brief_force_line(int x, int y, std::int16_t id, const ForceRecord& f) {
    // The place and the force's name are padded to 40 characters, so that whatever follows starts
    // in the same column on each line; a longer name pushes it to the right.
    std::string out = fmt("%3hd / %-3hd - ", static_cast<short>(x + 1), static_cast<short>(y + 1)) +
                      names_.Objname(id, true, 0);
    out = fmt("%-40s", out);
    if (f.pop_amount[0] != 0) {
        long sum = 0;
        std::string races;
        for (int g = 0; g < 4; ++g) {
            if (f.pop_race[g] == 0) break;
            sum += f.pop_amount[g];
        }
        bool first = true;
        for (int g = 0; g < 4; ++g) {
            if (f.pop_race[g] == 0) continue;
            races += first ? " " : ",";
            races += world_.items().item_name(f.pop_race[g]);
            first = false;
        }
        out += fmt("%ld", sum) + races;
    }
    sink_.report_tag(kBriefForceTag);
    sink_.report_line(out);
    // Each comment present gets a line of its own with its own tag.
    for (TextHandle h : {TextHandle{f.comments[0]}, TextHandle{f.comments[1]}}) {
        if (h == kNoText) continue;
        sink_.report_tag(kBriefCommentTag);
        sink_.report_line(std::string("    ; ") + world_.text().get_text(h));
    }
}

void ReportCommands::force_lines(int x1, int y1, int x2, int y2, ForceListing listing) {
    ObjectTrees& trees = world_.trees();
    // Taken once as the upper bound for the length of each province's list. With three forces in
    // the tree the fourth step ends the walk.
    const int limit = trees.node_count(ObjectKind::Force);
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            // Read the list's start now: describing a force may ask for
            // other provinces.
            std::int16_t id = world_.province_at(x, y).first_force;
            for (int steps = 0; id != 0; ++steps) {
                const ForceRecord* f = trees.find<ForceRecord>(id);
                if (!f) {
                    rep_.warning(strings_.get_string(sid::kReportMissingForce));
                    // The link to the next force was in the missing record, so the rest of this
                    // list cannot be reached; the report goes on with the next province.
                    break;
                }
                // No sound list is longer than the tree: this one loops.
                if (steps >= limit) break;
                // The link is read after the force has been described, so it is taken from a copy
                // that those calls cannot change.
                const ForceRecord copy = *f;
                if (listing == ForceListing::Brief)
                    brief_force_line(x, y, id, copy);
                else
                    descriptions_.describe_force(id, copy);
                id = copy.next_here;
            }
        }
    }
}

void ReportCommands::resource_line(int x, int y, const ProvinceRecord& p) {
    const bool tagged = sink_.tagged();
    // Stands for a value below 1 and is five characters wide like the printed numbers, so the
    // columns keep their places. In a tagged report it is a visible word, which keeps the number
    // of words in the line the same.
    const std::string missing = tagged ? "xxxx " : "     ";
    std::string out = fmt("%3hd / %-3hd  ", static_cast<short>(x + 1), static_cast<short>(y + 1));
    const int fert = p.fertility;
    // Fertility is stored in hundredths: 75 is printed as 0.75.
    out += fert >= 1 ? fmt("%1.2f ", fert * 0.01) : missing;
    for (const int v : {int{p.cleared}, int{p.lumber}, int{p.stone}, int{p.iron}})
        out += v >= 1 ? fmt("%4hd ", static_cast<short>(v)) : missing;
    out += " " + direction_digits(p.river, tagged);
    out += " " + direction_digits(p.road, tagged);
    out += " " + direction_digits(p.barrier, tagged);
    if (p.special_amount[0] != 0) {
        bool first = true;
        for (int i = 0; i < 4; ++i) {
            if (p.special_amount[i] == 0) continue;
            // Amount and name go together, with a comma before each pair but the first. The stored
            // type counts from item 417, so type 2 takes the name of item 419.
            out += fmt("%c %hd ", first ? ' ' : ',', static_cast<short>(p.special_amount[i])) +
                   world_.items().item_name(static_cast<std::int16_t>(417 + p.special_type[i]));
            first = false;
        }
    }
    sink_.report_tag(kResourceTag);
    sink_.report_line(out);
}

void ReportCommands::resource_lines(int x1, int y1, int x2, int y2) {
    const bool tagged = sink_.tagged();
    // Counts the resource lines of this rectangle, so each chunk starts with a heading of its own.
    // With blocks of six the heading comes before the 1st, 7th and 13th line; provinces without a
    // resource line do not count.
    int listed = 0;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            const ProvinceRecord p = world_.province_at(x, y);
            const bool has = p.fertility != 0 || p.cleared != 0 || p.lumber != 0 || p.stone != 0 || p.iron != 0 ||
                             p.river != 0 || p.road != 0 || p.barrier != 0;
            const bool extra = p.herd_size >= 1 || p.comments[0] != kNoText || p.comments[1] != kNoText ||
                               p.datestamp != 0;
            // In a tagged report the herd, comment and date lines belong to
            // the province of the resource line before them, so a province
            // that has them gets its own resource line.
            if (has || (tagged && extra)) {
                if (listed % kResourceBlock == 0) {
                    sink_.report_line();
                    sink_.report_tag(kRepeatTag);
                    sink_.report_line(kResourceHeading);
                }
                ++listed;
                resource_line(x, y, p);
            }
            if (p.herd_size >= 1) {
                sink_.report_tag(kHerdTag);
                sink_.report_line(fmt("           Herd #%hd with %hd ", std::int16_t{p.herd_number},
                                      std::int16_t{p.herd_size}) +
                                  world_.items().item_name(p.herd_animal) + ".");
            }
            descriptions_.comment_lines({p.comments[0], p.comments[1]});
            // A datestamp of zero means that there is no date to print.
            if (p.datestamp != 0) {
                sink_.report_tag(15);
                sink_.report_line("           Last edited " + format_datestamp(p.datestamp));
            }
        }
    }
}

}  // namespace kv
