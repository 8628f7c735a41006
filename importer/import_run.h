#pragma once
// One import run, started by "Go!": open the report file and the master
// database of the current profile, copy the database files into the
// backup directory, read the report through the reading loop, and write
// the master database back.
//
// Nothing of the master database reaches the disk before the save at the
// end, and the save writes every file to a temporary first and renames
// them only when all are complete: a run that fails or is abandoned leaves
// the files as they were before it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/sys.h"
#include "importer/import_context.h"
#include "importer/import_dialogs.h"
#include "importer/report_reader.h"
#include "world/database.h"
#include "world/objname.h"

namespace kv {

class Tarnip;

// Extensions of the files of one master database, in the order the
// backup step copies them.
inline constexpr const std::array<std::string_view, 8>& kMasterExtensions = kDatabaseExtensions;
inline constexpr std::string_view kBackupDirectory = "backup";
inline constexpr std::string_view kCantOpenReport = "Can't open data file!";

// The backup step: makes prefix + "backup" when it is missing and copies
// the eight files prefix + name + extension into it under the same names,
// replacing the copies of an earlier run. A file that does not exist is
// not copied. The copies are one commit (see AtomicSave): each is written
// to a temporary in the backup directory and all of them are renamed into
// place only when every one is complete, so a backup that cannot be made
// leaves the previous one whole. False, with the failure text in
// `message`, when the name is not a plain file name, the directory cannot
// be made or read, or a copy cannot be made. The files are read and
// written through sys.
bool make_backups(std::string_view prefix, std::string_view name, std::string& message, Sys& sys = posix_sys());

class ImportRun final : public HeaderSink {
public:
    explicit ImportRun(Tarnip& program);

    // One run for the current profile. True when the import and the save
    // were reached (the menu then ends the program), false when the run
    // stopped early; with an empty name it returns false at once, showing
    // nothing.
    bool run_import();
    // Loads the master database and its DST file; false with the failure
    // text in the message buffer.
    bool open_master(std::string_view name);
    // Writes the master database and its DST file; false with the failure
    // text in the message buffer (the files on disk are then untouched).
    bool save_master();

    const std::string& message() const { return message_; }
    // The first 15 characters of the master name of the open database.
    const std::string& current_name() const { return current_name_; }

    // HeaderSink: the position's own character and its coat of arms go
    // through the object update.
    void store_header(std::int16_t id, const DescriptionCapture& arms, std::uint32_t report_date) override;

private:
    void show_failure();

    Tarnip& t_;
    ObjectNames names_;
    ScreenDialogs dialogs_;
    // The parsers' context, while a report is read.
    std::unique_ptr<ImportContext> context_;
    std::string message_;
    std::string current_name_;
};

}  // namespace kv
