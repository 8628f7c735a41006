#pragma once
// The importer program: every subsystem it owns, its start-up, the menu
// screen with the two import profiles, the status window through which an
// import reports, and the exit routine through which every way out passes.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/item_list.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "importer/dst_file.h"
#include "importer/report_reader.h"
#include "importer/template_db.h"
#include "importer/userpref.h"
#include "platform/host.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "ui/program_core.h"
#include "world/database.h"

namespace kv {

class ImportRun;
class Tarnip;

// A start-up cache (see StartupCache) that keeps the importer's compiled
// template database as well. The run that uses it is the one the
// database reports to; one run at a time uses a cache.
class TarnipStartupCache : public StartupCache, private Reporter {
public:
    TarnipStartupCache() = default;
    TarnipStartupCache(const TarnipStartupCache&) = delete;
    TarnipStartupCache& operator=(const TarnipStartupCache&) = delete;

private:
    friend class Tarnip;
    void warning(std::string_view msg) override;
    [[noreturn]] void fatal_error(std::string_view msg) override;

    Reporter* run_messages_ = nullptr;
    std::optional<FileStamp> templates_stamp_;
    TemplateDb templates_{*this};
};

class Tarnip : public ProgramCore, public MessageUi, public ImportUi {
public:
    // Click-region identifiers of the menu screen, in the order of its
    // layout table.
    enum Region : std::int32_t {
        kMasterField = 10,
        kImportField,
        kTypeField,
        kBackupField,
        kPauseField,
        kForcesMode,
        kCharactersMode,
        kGuildsMode,
        kMarketsMode,
        kProvincesMode,
        kGoButton,
        kQuitButton,
    };
    // Longest text the line editor takes for a name, and how much of it is
    // kept.
    static constexpr int kNameEditLimit = 33;
    static constexpr std::size_t kNameStored = 32;
    // Width of a status line.
    static constexpr std::size_t kStatusWidth = 75;
    static constexpr std::string_view kTemplateFile = "template.db";
    static constexpr std::string_view kPausePrompt = "[o=off/q=quit]";
    static constexpr std::string_view kUserAbort = "User abort?";

    // With a start-up cache, start-up takes what the cache keeps from
    // earlier runs in this process. Every file the program reads or
    // writes goes through file_system.
    explicit Tarnip(Host& host, TarnipStartupCache* cache = nullptr, Sys& file_system = posix_sys());
    ~Tarnip() override;
    Tarnip(const Tarnip&) = delete;
    Tarnip& operator=(const Tarnip&) = delete;

    // Runs the program from start-up until the exit routine ends it and
    // returns the exit status (0 for a normal end, 1 after a fatal error);
    // returns nothing when the host ran out of input first (the program is
    // shut down cleanly either way).
    std::optional<int> run();

    // MessageUi
    bool graphics_active() const override { return graphics_active_; }
    bool warning_box(std::string_view msg) override;
    void fatal_box(std::string_view msg) override;
    [[noreturn]] void exit_program(int status) override;

    // ImportUi: one line in the status window. The text is cut to 75
    // characters and unprintable characters among its last four (never
    // its first) show as "$". When the window is full and the current
    // profile pauses, "[o=off/q=quit]" waits for a key: "o" switches the
    // pause off, "q" asks "User abort?".
    void status_line(std::string_view text) override;
    // ImportUi: appends to "parse.log" through the program's file system.
    void log_parse(std::string_view text) override;
    // The text as status_line shows it.
    static std::string status_text(std::string_view text);

    // Settings.
    void load_userpref();
    void default_userpref();
    void save_userpref();
    UserPrefs& prefs() { return prefs_; }
    ImportProfile& profile() { return prefs_.current(); }

    // The menu screen, until the user leaves it or a run succeeds.
    void main_menu();

    // The status window: text columns 2-77, rows 16 to the last row R.
    ScreenRect status_window() const;
    int status_last_row() const;
    int status_height() const { return status_last_row() - 16; }
    int status_counter() const { return status_counter_; }
    void reset_status_counter() { status_counter_ = 0; }
    // Clears the text of the status window.
    void clear_status_window();
    // Draws the window's frame and clears it.
    void draw_status_window();

    // The report file of the run; it stays open until the program ends.
    void keep_report_file(std::FILE* f);

private:
    TarnipStartupCache* const tarnip_cache_;
    TemplateDb own_templates_{messages};

public:
    // The template database of the import: the program's own, or the one
    // its start-up cache keeps.
    TemplateDb& templates;
    // Made once the string file has named its growth failure text.
    std::optional<DstFile> dst;

private:
    void start_up();
    // Loads the template database, or keeps the cache's when it came
    // from the file there is now.
    void load_template_db();
    void shut_down();
    void about_screen();
    void draw_menu_screen();
    void draw_field(std::int32_t region);
    void draw_all_fields();
    void register_regions();
    void edit_name(std::int32_t region);
    // The key or region of the next input the menu takes.
    std::int32_t read_menu_input();

    UserPrefs prefs_ = kv::default_userpref();
    std::unique_ptr<ImportRun> run_;
    std::FILE* report_file_ = nullptr;
    int status_counter_ = 0;
    bool graphics_active_ = false;
    bool in_menu_ = false;
    bool shut_down_done_ = false;
};

}  // namespace kv
