#include "importer/import_run.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/string_ids.h"
#include "importer/tarnip.h"
#include "world/records.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// The error box of a run that stopped early.
constexpr ScreenRect kErrorBox = cells(kRectCells | kRectWide, 10, 70, 12, 14);
constexpr int kErrorTextCol = 15;
constexpr int kErrorTextRow = 13;
constexpr int kErrorPromptCol = 11;
constexpr int kErrorPromptRow = 14;

constexpr std::string_view kCantWriteDst = "Can't write the dst file.";

// Whether the directory exists and can be read.
bool directory_readable(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    return !ec;
}

std::string_view fit(std::string_view text, int col, int last_col) {
    const int room = last_col - col + 1;
    if (room <= 0) return {};
    if (static_cast<int>(text.size()) > room) text = text.substr(0, static_cast<std::size_t>(room));
    return text;
}

}  // namespace

bool make_backups(std::string_view prefix, std::string_view name, std::string& message) {
    std::string dir_text(prefix);
    dir_text += kBackupDirectory;
    const fs::path dir(dir_text);
    if (!directory_readable(dir)) {
        std::error_code ec;
        fs::create_directory(dir, ec);
    }
    if (!directory_readable(dir)) {
        message = format_checked("Can't create or read directory %sbackup", {prefix});
        return false;
    }
    for (std::string_view ext : kMasterExtensions) {
        std::string file(name);
        file += ext;
        const fs::path from(std::string(prefix) + file);
        std::error_code ec;
        // A file the database does not have (yet) has no copy to make.
        if (!fs::is_regular_file(from, ec)) continue;
        fs::copy_file(from, dir / file, fs::copy_options::overwrite_existing, ec);
    }
    return true;
}

ImportRun::ImportRun(Tarnip& program) : t_(program) {}

bool ImportRun::run_import() {
    ImportProfile& p = t_.profile();
    if (p.master_name.empty() || p.import_name.empty()) return false;

    const ScreenRect window = t_.status_window();
    t_.reset_status_counter();
    t_.clip.clip_open(window);
    t_.draw_status_window();

    t_.status_line("Opening the data file...");
    std::FILE* report = std::fopen(p.import_name.c_str(), "rb");
    t_.keep_report_file(report);
    bool ok = report != nullptr;
    if (!ok) message_ = kCantOpenReport;
    if (ok) {
        t_.status_line("Opening the map...");
        ok = open_master(p.master_name);
    }
    if (ok && p.backup_master()) {
        t_.status_line("Making backups...");
        ok = make_backups(kDataPrefix, current_name_, message_);
    }
    if (!ok) {
        t_.keep_report_file(nullptr);
        show_failure();
        t_.clip.clip_close();
        return false;
    }

    t_.clip.clip_close();
    t_.clip.clip_open(window);
    t_.draw_status_window();
    t_.reset_status_counter();

    ReportReader reader(t_.templates, t_, t_.strings.get_string(sid::kMonthList));
    reader.set_header_sink(this);
    FileLineSource lines(report);
    const ImportType type = t_.prefs().type == 1 ? ImportType::Coded : ImportType::Turn;
    reader.import_report(lines, type, p.options);

    if (!save_master()) t_.status_line(message_);
    t_.status_line(t_.strings.get_string(sid::kFinished));
    t_.status_line(t_.strings.get_string(sid::kPressAKey));
    t_.input.read_event();
    t_.clip.clip_close();
    return true;
}

void ImportRun::show_failure() {
    Display& d = t_.display;
    t_.clip.clip_open(kErrorBox);
    d.draw_framed_box(kErrorBox, 10);
    d.set_text_mode(TextMode::Transparent);
    d.set_text_colours(1, 10);
    d.print_at(kErrorTextCol, kErrorTextRow, fit(message_, kErrorTextCol, kErrorBox.x1));
    d.print_at(kErrorPromptCol, kErrorPromptRow,
               fit(t_.strings.get_string(sid::kPressAKey), kErrorPromptCol, kErrorBox.x1));
    t_.input.read_event();
    t_.clip.clip_close();
    d.set_text_colours(1, 3);
}

bool ImportRun::open_master(std::string_view name) {
    const std::string db(name.substr(0, kMaxDbName));
    const DbResult r = t_.world.open_database(db, World::Damage::Report);
    if (!r.ok) {
        message_ = r.message;
        return false;
    }
    current_name_ = db;
    t_.dst->load_dst(data_path(db + ".dst"));
    return true;
}

bool ImportRun::save_master() {
    std::vector<ExtraSaveFile> extra;
    extra.push_back(ExtraSaveFile{data_path(current_name_ + ".dst"), t_.dst->save_dst(), std::string(kCantWriteDst)});
    const DbResult r = t_.world.save_database(current_name_, std::move(extra), false);
    if (!r.ok) {
        message_ = r.message;
        return false;
    }
    return true;
}

void ImportRun::store_header(std::int16_t id, const DescriptionCapture& /*arms*/, std::uint32_t report_date) {
    if (id <= 0) return;
    ObjectTrees& trees = t_.world.trees();
    if (trees.find<CharacterRecord>(id) != nullptr) return;
    CharacterRecord c = new_character();
    c.datestamp = static_cast<std::int32_t>(report_date);
    trees.insert(id, c);
}

}  // namespace kv
