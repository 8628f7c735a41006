/*
 * Carries out one import from opening the files to saving the master database. run_import checks
 * the master name, opens the report and the database, makes the backups if the profile asks for
 * them, and then lets the reader feed the parser of the chosen report type. The parsers and
 * store_header share the context, which exists only during the reading. Steps that fail leave
 * their text in message_, which show_failure or the status window displays.
 */
#include "importer/import_run.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/string_ids.h"
#include "importer/coded_sections.h"
#include "importer/tarnip.h"
#include "importer/turn_sections.h"
#include "world/file_io.h"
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

// Whether the directory exists and can be read.
bool directory_readable(const std::string& dir, Sys& sys) {
    // The callback ignores the names; only the result of the listing matters.
    return for_each_name(dir, [](std::string_view) {}, sys) == 0;
}

std::string_view fit(std::string_view text, int col, int last_col) {
    // Column 15 with last column 70 leaves 70 - 15 + 1 = 56 characters.
    const int room = last_col - col + 1;
    if (room <= 0) return {};
    if (static_cast<int>(text.size()) > room) text = text.substr(0, static_cast<std::size_t>(room));
    return text;
}

}  // namespace

bool make_backups(std::string_view prefix, std::string_view name, std::string& message, Sys& sys) {
    if (const DbResult r = check_file_name(name); !r.ok) {
        message = r.message;
        return false;
    }
    std::string dir_text(prefix);
    dir_text += kBackupDirectory;
    // A directory that cannot be made (a file of that name, say) is found
    // by the second look.
    if (!directory_readable(dir_text, sys)) (void)sys.mkdir(dir_text.c_str(), 0777);
    // The directory is looked at again rather than trusting mkdir's result, so one that exists by
    // now is accepted however it came about.
    if (!directory_readable(dir_text, sys)) {
        message = format_checked("Can't create or read directory %sbackup", {prefix});
        return false;
    }
    // The backup directory's own interrupted commit is settled first.
    std::vector<std::string> targets;
    // For prefix "data/" and name "north" the targets are data/backup/north plus each extension,
    // and the commit record is data/backup/north.cmt. The targets keep the order of
    // kMasterExtensions, because the copy loop pairs both by index.
    for (std::string_view ext : kMasterExtensions) targets.push_back(dir_text + "/" + std::string(name) + std::string(ext));
    const std::string record = dir_text + "/" + std::string(name) + ".cmt";
    int err = 0;
    if (recover_commit(record, targets, &err, sys) == Recovery::Failed) {
        message = "Can't finish the last backup: " + error_text(err) + ".";
        return false;
    }

    AtomicSave save(record, sys);
    for (std::size_t i = 0; i < kMasterExtensions.size(); ++i) {
        std::string from(prefix);
        from += name;
        from += kMasterExtensions[i];
        // Each file is read once, with one open; a file the database does
        // not have (yet) has no copy to make.
        std::vector<std::uint8_t> bytes;
        if (!read_whole_file(from, bytes, sys)) {
            // A failed read is harmless only when the file does not exist; a file that is there
            // but cannot be read stops the backup, so no incomplete set replaces the last one.
            if (!path_exists(from, sys)) continue;
            message = "Can't read " + std::string(name) + std::string(kMasterExtensions[i]) + " for the backup.";
            return false;
        }
        save.add(targets[i], std::move(bytes));
    }
    std::string failed;
    // Up to here the copies were only collected; the commit writes them all.
    if (!save.commit(&failed)) {
        message = "Can't back up " + fs::path(failed).filename().string() + ": " + error_text(save.error()) + ".";
        return false;
    }
    return true;
}

ImportRun::ImportRun(Tarnip& program)
    : t_(program),
      names_(program.world.trees(), program.texts, program.strings, program.messages),
      dialogs_(program.display, program.input, program.clip, program.fields) {}

bool ImportRun::run_import() {
    ImportProfile& p = t_.profile();
    // Nothing has been opened or drawn yet, so there is nothing to undo.
    if (p.master_name.empty() || p.import_name.empty()) return false;

    const ScreenRect window = t_.status_window();
    t_.reset_status_counter();
    t_.clip.clip_open(window);
    t_.draw_status_window();

    // A master name that is not a plain file name is refused before any
    // file is read or written.
    const DbResult named = check_file_name(p.master_name.substr(0, kMaxDbName));
    bool ok = named.ok;
    std::FILE* report = nullptr;
    if (!ok) message_ = named.message;
    if (ok) {
        t_.status_line("Opening the data file...");
        // A directory or FIFO named as the report is refused like a missing
        // one, before any backup or save.
        report = open_regular_file(p.import_name, nullptr, t_.sys);
        t_.keep_report_file(report);
        ok = report != nullptr;
        if (!ok) message_ = kCantOpenReport;
    }
    if (ok) {
        t_.status_line("Opening the map...");
        ok = open_master(p.master_name);
    }
    if (ok && p.backup_master()) {
        t_.status_line("Making backups...");
        // The backup has to follow open_master, which sets current_name_, and precede the import,
        // so that it holds the files as they were before this run.
        ok = make_backups(kDataPrefix, current_name_, message_, t_.sys);
        // The run ends here, before the master is changed.
        if (!ok) t_.status_line(message_);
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
    // Type 1 selects the coded report; any other value reads a turn report.
    const ImportType type = t_.prefs().type == 1 ? ImportType::Coded : ImportType::Turn;
    // The context works on the open world and the loaded DST file, so it is built after
    // open_master. Its name function goes through names_, a member of the run that outlives the
    // context.
    context_ = std::make_unique<ImportContext>(
        t_.world, t_.strings, t_.messages, *t_.dst, t_, dialogs_,
        [this](ObjectKind kind, std::int16_t id) { return names_.Objname(id, true, kind_index(kind)); });
    context_->update.set_options(p.options);
    // Both parsers are constructed, but only the one for the report's type is plugged into the
    // reader.
    TurnParse turn(*context_);
    if (type == ImportType::Turn) turn.plug_into(reader);
    CodedParse coded(*context_, t_.strings.get_string(sid::kMonthList));
    if (type == ImportType::Coded) coded.plug_into(reader);
    FileLineSource lines(report);
    reader.import_report(lines, type, p.options);
    // The working records are given up while the context the parser was built on still exists, and
    // before the database is saved.
    turn.release_working_records();
    context_.reset();

    // A failed save is shown but does not change the result: the run counts as finished and
    // returns true.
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
    // Set only after a successful open, so the backup and the save use the name of the database
    // that is really loaded.
    current_name_ = db;
    t_.dst->load_dst(data_path(db + ".dst"));
    return true;
}

bool ImportRun::save_master() {
    std::vector<ExtraSaveFile> extra;
    // The DST file travels as an extra file of the database save, so both are written by the same
    // call.
    extra.push_back(ExtraSaveFile{data_path(current_name_ + ".dst"), t_.dst->save_dst()});
    const DbResult r = t_.world.save_database(current_name_, std::move(extra), false);
    if (!r.ok) {
        message_ = r.message;
        return false;
    }
    return true;
}

void ImportRun::store_header(std::int16_t id, const DescriptionCapture& arms, std::uint32_t report_date) {
    // Without a context no report is being read, and the header is ignored.
    if (context_) store_position_character(*context_, id, arms, report_date);
}

}  // namespace kv
