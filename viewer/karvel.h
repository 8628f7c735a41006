#pragma once
// The viewer program: every subsystem it owns, its start-up, main loop,
// menu tree, and the exit routine through which every way out passes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "platform/host.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "ui/program_core.h"
#include "ui/menu.h"
#include "viewer/faction_editor.h"
#include "viewer/force_editor.h"
#include "viewer/map_view.h"
#include "world/objname.h"
#include "viewer/delete_commands.h"
#include "viewer/descriptions.h"
#include "viewer/province_editor.h"
#include "viewer/report_commands.h"
#include "viewer/report_sink.h"
#include "viewer/search_commands.h"
#include "viewer/terrain_editor.h"
#include "viewer/view_request.h"
#include "viewer/views.h"
#include "world/database.h"

namespace kv {

class Karvel : public ProgramCore, public MessageUi, public MenuHooks, public MapHooks {
public:
    static constexpr int kMenuRecords = 52;

    // With a start-up cache, start-up takes what the cache keeps from
    // earlier runs in this process (see StartupCache). Every file the
    // program reads or writes goes through sys.
    explicit Karvel(Host& host, StartupCache* cache = nullptr, Sys& file_system = posix_sys());
    ~Karvel() override;
    Karvel(const Karvel&) = delete;
    Karvel& operator=(const Karvel&) = delete;

    // Runs the program from start-up until the exit routine ends it and
    // returns the exit status; returns nothing when the host ran out of
    // input first (the program is shut down cleanly either way).
    std::optional<int> run();

    // MessageUi
    bool graphics_active() const override { return graphics_active_; }
    bool warning_box(std::string_view msg) override;
    void fatal_box(std::string_view msg) override;
    [[noreturn]] void exit_program(int status) override;

    // MenuHooks
    bool database_open() const override;
    bool report_echo_on() const override { return report.echo_on(); }
    bool report_file_open() const override { return report.file_open(); }
    bool province_key(char key) override;

    // Redraw requests of the main loop (MapHooks).
    void request_full_redraw() override { full_redraw_ = true; }
    void request_map_redraw() override { map_redraw_ = true; }
    void request_panel_redraw() override { panel_redraw_ = true; }
    // A view an editor asks the main loop to open next.
    void request_view(int kind, std::int16_t id) override { view_request_.set(kind, id); }
    const ViewRequest& pending_view() const { return view_request_; }

    // The date editors stamp on the records they change: the edit date when
    // one is set, else the current time.
    std::int32_t edit_stamp();
    std::int32_t edit_date() const { return edit_date_; }
    void set_edit_date(std::int32_t stamp) { edit_date_ = stamp; }

    bool save_mode() const { return save_mode_; }
    bool full_redraw_requested() const { return full_redraw_; }
    // Warning boxes shown so far (a box is drawn straight on the screen, so
    // a command that saw one asks for a full redraw).
    int warnings_shown() const { return warnings_shown_; }

    // Draws the title bar: the open database's title, or the no-database
    // text.
    void show_title();
    // Fills the prompt area, prints the question there and waits for a key
    // of the key set (string numbers); returns the key as wait_key_in_set
    // gives it.
    std::int8_t ask_in_prompt_area(int question, int keys);
    // Whether a key is the first character of the answer string `answer`.
    bool is_answer(std::int8_t key, int answer) const;

    ObjectNames names{world.trees(), texts, strings, messages};
    ReportSink report{host, strings, messages, sys};
    // Descriptions of the objects shown, written into the report sink.
    Descriptions descriptions{world, report, names, strings, messages};
    MapView map{world, display, input, strings, messages, *this, names};
    // What every editor works with.
    EditorContext editor_context{world, display, input, clip, fields, strings, *this, [this] { return edit_stamp(); },
                                 &names, &report, &descriptions};
    ProvinceEditor province{editor_context};
    ReportCommands reports{world, display, input, clip, fields, strings, messages, report, descriptions, names, map, sys};
    TerrainEditor terrain{editor_context};
    FactionEditor faction{editor_context};
    ForceEditor force{editor_context, messages};
    // The view commands and the editor of each object kind.
    Views views{editor_context};
    // The delete commands and the item number change.
    DeleteCommands deletes{editor_context, messages};
    // The search commands and the settings they keep between searches.
    SearchSettings search_settings;
    SearchCommands searches{editor_context, messages, search_settings,
                            [this](ObjectKind kind, std::int16_t id) { show_display_only(kind, id); }};

private:
    void start_up();
    [[noreturn]] void main_loop();
    void shut_down();
    // Whether the string file holds every menu hot key and the answer keys
    // the questions need; the message saying what is missing otherwise.
    std::string missing_menu_strings() const;
    void build_menu_table();
    // Gives each object kind that has an editor its entry in the views.
    void install_editors();
    void open_pending_views();
    // Shows an object in its editor without editing it (a search match).
    void show_display_only(ObjectKind kind, std::int16_t id);
    void handle_click();
    // Runs a menu command with the compass indicator left alone meanwhile.
    void run_command(const std::function<void()>& command);
    // After a command that may have opened or created a database.
    void database_changed();

    // Commands of the menu.
    void cmd_quit();
    void cmd_toggle_save_mode();
    void cmd_not_built();
    void about_screen();

    std::vector<MenuItem> menu_table_;
    Menu menu_;
    bool graphics_active_ = false;
    bool full_redraw_ = false, map_redraw_ = false, panel_redraw_ = false;
    ViewRequest view_request_;
    bool save_mode_ = false;
    bool shut_down_done_ = false;
    int warnings_shown_ = 0;
    std::int32_t edit_date_ = 0;
};

}  // namespace kv
