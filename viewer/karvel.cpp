/*
 * Runs the map viewer's session from start-up to exit and routes keys, clicks and view requests to
 * the editors, reports, searches and map. A flat menu table in pre-order ties each hot key to a
 * command; the constructor fills it, and the main loop runs whatever the menu returns. Redrawing
 * is driven by three shared flags: commands and editors raise them and the next pass of the loop
 * honours them. The session ends by exception, so the loop has no exit of its own, and the
 * teardown is guarded to run once. Strings must be loaded before the menu or any message can use
 * them.
 */
#include "viewer/karvel.h"

#include <array>
#include <string>

#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/string_ids.h"
#include "ui/about_box.h"
#include "ui/message_box.h"
#include "viewer/character_editor.h"
#include "viewer/database_commands.h"
#include "viewer/date_dialogs.h"
#include "viewer/guild_editor.h"
#include "viewer/market_editor.h"
#include "world/datestamp.h"

namespace kv {

namespace {

// One record of the viewer's menu table, in pre-order.
struct MenuRecordDef {
    // Counts direct children only, since a submenu's own records follow it in the table. The
    // root's 25 are records 1, 11 to 30, 36, 37, 44 and 51; with the 9, 5, 6 and 6 records inside
    // the four submenus and the root itself that makes 52. Inserting a record shifts the numbers
    // used in build_menu_table and the string numbers derived from them.
    std::int8_t children;
    char hot_key;  // a fixed key code, or 0 for the first character of string 253+i
    bool free;
    std::int16_t help;
};

// The 52 records: the root, the database submenu (1-10), the cursor keys
// (11-26), go-to, terrain table, province editor, the delete submenu
// (30-35), the save-mode toggle (36), the search submenu (37-43), the view
// submenu (44-50) and "add characters" (51).
constexpr std::array<MenuRecordDef, Karvel::kMenuRecords> kMenuDefs = {{
    {25, 0, false, 1},                                    // 0 root
    {9, 0, true, 4},                                      // 1 database and files
    {0, 0, true, 0}, {0, 0, true, 0}, {0, 0, false, 0},   // 2 new, 3 open, 4 save
    {0, 0, true, 0},                                      // 5 quit
    {0, 0, false, 0}, {0, 0, false, 0}, {0, 0, false, 0}, // 6 report, 7 item number, 8 echo
    {0, 0, false, 0}, {0, 0, false, 0},                   // 9 report file, 10 date
    {0, 1, false, 0}, {0, 2, false, 0}, {0, 3, false, 0}, {0, 4, false, 0},      // 11-14
    {0, 14, false, 0}, {0, 15, false, 0}, {0, 16, false, 0}, {0, 17, false, 0},  // 15-18
    {0, 18, false, 0}, {0, 19, false, 0}, {0, 20, false, 0}, {0, 21, false, 0},  // 19-22
    {0, 22, false, 0}, {0, 5, false, 0}, {0, 6, false, 0}, {0, 13, false, 0},    // 23-26
    {0, 0, false, 0}, {0, 0, false, 0}, {0, 0, false, 0},                        // 27-29
    {5, 0, false, 2},                                                            // 30 delete
    {0, 0, false, 0}, {0, 0, false, 0}, {0, 0, false, 0}, {0, 0, false, 0},
    {0, 0, false, 0},                                                            // 31-35
    {0, 0, false, 0},                                                            // 36 save mode
    {6, 0, false, 3},                                                            // 37 search
    {0, 0, false, 0}, {0, 0, false, 0}, {0, 0, false, 0}, {0, 0, false, 0},
    {0, 0, false, 0}, {0, 0, false, 0},                                          // 38-43
    {6, 0, false, 5},                                                            // 44 view
    {0, 0, false, 0}, {0, 0, false, 0}, {0, 0, false, 0}, {0, 0, false, 0},
    {0, 0, false, 0}, {0, 0, false, 0},                                          // 45-50
    {0, 0, false, 0},                                                            // 51 add characters
}};

constexpr ScreenRect kToggleBox = cells(kRectCells | kRectWide, 24, 56, 16, 16);
constexpr ScreenRect kAboutBox = cells(kRectCells | kRectWide, 22, 58, 5, 17);

}  // namespace

// The hooks installed here capture this, so the object must stay where it was built. menu_
// receives menu_table_ while that is still unfilled; this is in order because build_menu is not
// called until start_up, after the body has filled the table.
Karvel::Karvel(Host& h, StartupCache* cache, Sys& file_system)
    : ProgramCore(h, cache, file_system), menu_(menu_table_, strings, display, input, *this) {
    messages.set_ui(this);
    messages.set_fallback_log("karvel.log");
    input.set_close_handler([this] { cmd_quit(); });
    // The hook passes the kind first, while Objname takes the id first and the kind last.
    fields.set_name_hook([this](int kind, std::int16_t id) { return names.Objname(id, true, kind); });
    input.set_numlock_notify([this](bool on) {
        map.compass_state(on ? CompassEvent::NumLockOn : CompassEvent::NumLockOff);
    });
    // edit_field writes its result back into a 16-bit variable, so the int is copied into v,
    // edited there and widened again on return. The starting value and the limits therefore have
    // to fit in 16 bits.
    map.set_ask_number([this](int col, int row, std::string_view label, int value, int min, int max) {
        auto v = static_cast<std::int16_t>(value);
        fields.edit_field(col, row, label, v, min, max, field::kShortValue);
        return int{v};
    });
    build_menu_table();
    install_editors();
}

Karvel::~Karvel() = default;

// Copies the fixed columns of kMenuDefs into the table, then attaches commands by record number.
// The numbers here and the order of kMenuDefs must be changed together, because a shifted record
// would silently run its neighbour's command.
void Karvel::build_menu_table() {
    menu_table_.assign(kMenuRecords, MenuItem{});
    for (int i = 0; i < kMenuRecords; ++i) {
        const MenuRecordDef& s = kMenuDefs[static_cast<std::size_t>(i)];
        MenuItem& m = menu_table_[static_cast<std::size_t>(i)];
        m.hot_key = s.hot_key;
        m.child_count = s.children;
        m.flags = s.free ? kMenuFree : 0;
        m.help = s.help;
        // Gives each leaf a placeholder command. The assignments below replace it for all present
        // leaves, so it would show up only for a record added to the table without a command of
        // its own. Records with children keep an empty command, which main_loop tests for.
        if (s.children == 0) m.command = [this] { cmd_not_built(); };
    }
    // database_changed is called whether or not the database was created; it tells success by the
    // redraw flag.
    menu_table_[2].command = [this] {
        new_database(*this);
        database_changed();
    };
    menu_table_[3].command = [this] {
        open_database(*this);
        database_changed();
    };
    menu_table_[4].command = [this] { save_database(*this); };
    menu_table_[5].command = [this] { cmd_quit(); };
    // The cursor keys: records 11-23 move the cursor by their key code,
    // record 19 (keypad Ins) is the compass key.
    for (int i = 11; i <= 23; ++i) {
        // Taken by value into the lambda: record 11 sends code 1 and record 15 sends code 14, so
        // the codes cannot be computed from the record number.
        const int code = kMenuDefs[static_cast<std::size_t>(i)].hot_key;
        menu_table_[static_cast<std::size_t>(i)].command = [this, code] { map.direction_key(code); };
    }
    // Has to come after the loop above, which has just given record 19 an ordinary cursor command.
    menu_table_[19].command = [this] { map.compass_key(); };
    menu_table_[24].command = [this] { map.scroll_list(-1); };
    menu_table_[25].command = [this] { map.scroll_list(1); };
    menu_table_[26].command = [this] { map.open_selected_force(); };
    menu_table_[27].command = [this] { map.goto_command(); };
    menu_table_[28].command = [this] { terrain.terrain_editor(); };
    menu_table_[29].command = [this] { province.province_editor(); };
    menu_table_[6].command = [this] { reports.province_report(); };
    menu_table_[8].command = [this] { reports.toggle_echo(); };
    menu_table_[9].command = [this] { reports.report_file(); };
    menu_table_[10].command = [this] {
        set_date(display, fields, strings, edit_date_, datestamp_of(host.calendar_time()));
    };
    menu_table_[7].command = [this] { deletes.change_item_number(); };
    // The delete submenu: force, character, marketplace, guild, faction.
    for (int i = 0; i < 5; ++i)
        menu_table_[static_cast<std::size_t>(31 + i)].command = [this, letter = "FCMGA"[i]] {
            // Each lambda holds its own copy of the letter, so i = 3 gives record 34 the letter G
            // for guilds.
            deletes.delete_object(letter);
        };
    menu_table_[36].command = [this] { cmd_toggle_save_mode(); };
    // The search submenu: characters, forces, guilds, marketplaces,
    // resources, positions.
    menu_table_[38].command = [this] { searches.search_characters(); };
    menu_table_[39].command = [this] { searches.search_forces(); };
    menu_table_[40].command = [this] { searches.search_guilds(); };
    menu_table_[41].command = [this] { searches.search_markets(); };
    menu_table_[42].command = [this] { searches.search_resource(); };
    menu_table_[43].command = [this] { searches.search_owner(); };
    // The view submenu: force, guild, character, marketplace, the map
    // overview, faction.
    const ObjectKind viewed[] = {ObjectKind::Force, ObjectKind::Guild, ObjectKind::Character,
                                 ObjectKind::Marketplace};
    // The kind is copied into each lambda because the array is gone by the time a command runs.
    // For example, i = 2 gives record 47 the Character kind.
    for (int i = 0; i < 4; ++i)
        menu_table_[static_cast<std::size_t>(45 + i)].command = [this, kind = viewed[i]] {
            views.view_command(kind);
        };
    menu_table_[49].command = [this] { map.overview_command(); };
    menu_table_[50].command = [this] { views.view_command(ObjectKind::Faction); };
    menu_table_[51].command = [this] { CharacterEditor(editor_context, messages).add_characters(); };
}

// Registers for each kind the editor that views.open runs interactively, and for the delete
// commands a display-only showing of the same object. The int an editor returns is passed on to
// the caller: the guild editor, for one, returns 1 when it must be opened again with another
// layout.
void Karvel::install_editors() {
    // One line per kind: views.set_editor(kind, [this](std::int16_t id) { return <editor>(id); });
    views.set_editor(ObjectKind::Faction, [this](std::int16_t id) { return faction.faction_editor(id, true); });
    views.set_editor(ObjectKind::Force, [this](std::int16_t id) { return force.force_editor(id, true); });
    // A new GuildEditor is built for every opening, so no form state carries over from one guild
    // to the next.
    views.set_editor(ObjectKind::Guild, [this](std::int16_t id) { return GuildEditor(editor_context, messages).guild_editor(id, true); });
    views.set_editor(ObjectKind::Marketplace, [this](std::int16_t id) { return MarketEditor(editor_context, messages).market_editor(id, true); });
    views.set_editor(ObjectKind::Character, [this](std::int16_t id) { return CharacterEditor(editor_context, messages).character_editor(id, true); });
    // What the delete commands show before they ask.
    for (ObjectKind kind : {ObjectKind::Force, ObjectKind::Character, ObjectKind::Guild, ObjectKind::Marketplace,
                            ObjectKind::Faction})
        deletes.set_show(kind, [this, kind](std::int16_t id) { show_display_only(kind, id); });
}

// Draws the object with the interactive argument false and drops the editor's return value, as
// nothing can be edited that would call for opening it again.
void Karvel::show_display_only(ObjectKind kind, std::int16_t id) {
    switch (kind) {
        case ObjectKind::Force: force.force_editor(id, false); break;
        case ObjectKind::Character: CharacterEditor(editor_context, messages).character_editor(id, false); break;
        case ObjectKind::Guild: GuildEditor(editor_context, messages).guild_editor(id, false); break;
        case ObjectKind::Marketplace: MarketEditor(editor_context, messages).market_editor(id, false); break;
        case ObjectKind::Faction: faction.faction_editor(id, false); break;
    }
}

// Relies on main_loop having cleared full_redraw_ before the command was chosen: if the flag is
// set here, the command just run has set it. After a cancelled or failed attempt the trace and the
// search settings stay as they were.
void Karvel::database_changed() {
    // Opening and creating a database ask for the full redraw only when
    // they succeed; a trace ends with the database it was traced on, and
    // the search settings that name its objects and places are reset.
    if (full_redraw_) {
        map.end_trace();
        search_settings.database_opened();
    }
}

// An edit_date_ of 0 means that no date has been set; the host's calendar is then read anew for
// every stamp, so a session running past midnight changes date.
std::int32_t Karvel::edit_stamp() {
    return edit_date_ != 0 ? edit_date_ : datestamp_of(host.calendar_time());
}

// Keeps the compass suspended while a command has the screen. If the command throws, as cmd_quit
// does by way of exit_program, Resume is not sent and control goes straight to the handlers in
// run.
void Karvel::run_command(const std::function<void()>& command) {
    map.compass_state(CompassEvent::Suspend);
    command();
    map.compass_state(CompassEvent::Resume);
}

// Turns the ways a session can end into a result: the exit status of a ProgramExit, no value when
// the host has ended, or the status belonging to a signal.
std::optional<int> Karvel::run() {
    try {
        start_up();
        main_loop();
    } catch (const ProgramExit& e) {
        // No teardown is needed for an exit through exit_program, which calls shut_down before it
        // throws.
        return e.status;
    } catch (const HostEnded&) {
        shut_down();
        return std::nullopt;
    } catch (const HostTerminated& t) {
        // A logout, a shutdown or kill: the program ends at once without
        // the questions Quit asks, and what is not saved stays unsaved.
        if (database_open())
            messages.append_log("Ended by signal " + std::to_string(t.signal) + ": the open database was not saved.");
        // Must stay below the database_open test and the log entry, because it closes the map and
        // releases the trees.
        shut_down();
        return t.exit_status();
    }
}

// The order matters: the strings come first because the later checks and error texts read them,
// and the display must be up before the mouse is started and the menu is built. A failed string
// load exits with status 1, without trying to look up a message.
void Karvel::start_up() {
    graphics_active_ = false;
    if (load_strings(data_path("dbstring")) != 0) exit_program(1);
    // Without its hot keys the program could not even be left by keys.
    if (const std::string missing = missing_menu_strings(); !missing.empty()) messages.fatal_error(missing);
    // Tile files an earlier run may have left behind.
    world.tiles().delete_tile_files();
    if (!display.init_display(false, "karvel")) messages.fatal_error(strings.get_string(sid::kGraphicsModeFailed));
    mouse.mouse_start();
    graphics_active_ = true;
    world.trees().tree_reset();
    texts.release_text_store();
    // Building from record 0 must account for all 52 records. A wrong child count in kMenuDefs is
    // caught here rather than leaving entries under the wrong submenu.
    if (menu_.build_menu(0, nullptr) != kMenuRecords)
        messages.fatal_error(strings.get_string(sid::kMenuTableBad));
}

// Returns an empty string when all is well, otherwise a message about the first problem found.
// Records 11 to 26 are passed over because their key codes are fixed in the table, and the root
// has no key to check.
std::string Karvel::missing_menu_strings() const {
    for (int i = 1; i < kMenuRecords; ++i) {
        if (kMenuDefs[static_cast<std::size_t>(i)].hot_key != 0) continue;
        const int n = sid::kMenuHotKeyFirst + i;
        if (strings.get_string(n)[0] == '\0')
            return "dbstring: no hot key for menu entry " + std::to_string(i) + " (string " + std::to_string(n) +
                   ").";
    }
    // The key sets of the questions, and the answers they must contain.
    struct Need {
        int keys, answer;
    };
    static constexpr Need kNeeds[] = {{sid::kYesNoKeys, sid::kYesAnswer},
                                      {sid::kYesNoKeys, sid::kNoAnswer},
                                      {sid::kSaveBeforeOpenKeys, sid::kYesAnswer},
                                      {sid::kSaveBeforeOpenKeys, sid::kCancelAnswer}};
    for (const Need& need : kNeeds) {
        // A question accepts only the keys in its set, so an answer missing from that set could
        // never be given; without this check, saving on quit might be impossible to choose.
        if (!strings.answer_in_keys(need.answer, need.keys))
            return "dbstring: string " + std::to_string(need.keys) + " lacks the answer of string " +
                   std::to_string(need.answer) + ".";
    }
    return {};
}

// Each pass opens the requested views, registers the click regions afresh, redraws what is flagged
// and then handles one menu result. Setting full_redraw_ before the loop makes the first pass draw
// the whole screen.
void Karvel::main_loop() {
    save_mode_ = false;
    world.trees().set_balanced_save(false);
    display.select_text_window(display.open_text_window());
    full_redraw_ = true;
    about_screen();
    for (;;) {
        // Comes before the regions and the redraw because a closing editor leaves full_redraw_
        // set, which this same pass then honours.
        open_pending_views();
        input.clear_click_regions();
        if (database_open()) {
            input.add_click_region(display.layout().map_area, 1);
            input.add_click_region(display.layout().list_panel, 2);
        }
        const bool full = full_redraw_;
        if (full) {
            display.draw_screen_frame();
            map.compass_state(CompassEvent::Redraw);
            show_title();
            map_redraw_ = panel_redraw_ = true;
        }
        if (map_redraw_) {
            map.draw_map();
            // A full redraw has already drawn the title above, so only a map-only redraw needs it
            // here.
            if (!full) show_title();
        }
        if (panel_redraw_) map.draw_panel();
        // Cleared before the menu is asked, not after, so that flags raised by the coming command
        // or click survive until the next pass.
        full_redraw_ = map_redraw_ = panel_redraw_ = false;
        switch (menu_.menu_select()) {
        case Menu::kMouse:
            handle_click();
            break;
        case Menu::kCommand:
            // A null pending item or a record without a command, such as a submenu heading, is
            // ignored; calling an empty std::function would throw.
            if (const MenuItem* m = menu_.pending(); m && m->command) run_command(m->command);
            break;
        case Menu::kProvince:
            map.redraw_cursor_cell();
            break;
        default:
            break;
        }
    }
}

// Loops rather than testing once, because an editor can ask for another view before it closes. The
// kind is range-checked before the cast to ObjectKind, and a request for an object that is not in
// the trees is dropped without a message.
void Karvel::open_pending_views() {
    while (view_request_.pending()) {
        const ViewRequest r = view_request_.take();
        if (r.kind < 0 || r.kind >= kObjectKinds) {
            messages.warning(strings.get_string(sid::kViewUnknownKind));
            continue;
        }
        const auto kind = static_cast<ObjectKind>(r.kind);
        if (!world.trees().tree_find(kind, r.id)) continue;
        map.compass_state(CompassEvent::Suspend);
        views.open(kind, r.id);
        map.compass_state(CompassEvent::Resume);
        // The map is redrawn in full after an editor closes.
        full_redraw_ = true;
    }
}

void Karvel::handle_click() {
    // The map (region 1) and the list panel (region 2) are registered only
    // while a database is open.
    switch (input.find_click_region()) {
        case 1: map.map_click(input.press_x(), input.press_y(), input.is_double_click()); break;
        case 2: map.panel_click(input.press_y()); break;
        default: break;
    }
}

// The title bar is the map's status line.
void Karvel::show_title() { map.draw_status_line(); }

bool Karvel::database_open() const { return world.is_open(); }

// While the left button is held, keys edit the province under the cursor.
bool Karvel::province_key(char key) { return map.province_key(key); }

// Both arguments are string numbers, not texts: one for the question, the other for the set of
// keys that may answer it. The wait accepts only a key of that set.
std::int8_t Karvel::ask_in_prompt_area(int question, int keys) {
    const ScreenRect& p = display.layout().prompt_area;
    display.fill_rect(p, 3);
    display.set_text_colours(1, 3);
    display.print_at(p.x0, p.y0, strings.get_string(question));
    return input.wait_key_in_set(strings.get_string(keys));
}

// Compares the key with the first character of the answer string. The test for '\0' keeps an empty
// answer string from matching a key value of 0.
bool Karvel::is_answer(std::int8_t key, int answer) const {
    const char a = strings.get_string(answer)[0];
    return a != '\0' && key == static_cast<std::int8_t>(a);
}

void Karvel::about_screen() {
    static constexpr AboutLine kLines[] = {
        {0, "K A R V E L", 11},
        {2, "Map viewer and editor", 1},
        {3, "of a player's private world database", 1},
        {5, "Type a hot key at the \"> \" prompt,", 1},
        {6, "\"?\" for help, Esc to go back.", 1},
        {8, "Press any key", 7},
    };
    show_about_box(clip, display, input, kAboutBox, kLines, true);
}

// The mode changes as soon as the box opens, and the next event of whatever kind merely closes it.
// save_mode_ and the trees' balanced-save setting must change together, as they do when main_loop
// resets both.
void Karvel::cmd_toggle_save_mode() {
    clip.clip_open(kToggleBox);
    save_mode_ = !save_mode_;
    world.trees().set_balanced_save(save_mode_);
    display.draw_framed_box(kToggleBox, 3);
    display.set_text_mode(TextMode::Transparent);
    display.set_text_colours(1, 3);
    const std::string text =
        format_checked(strings.get_string(sid::kBalancedSaveFormat),
                       {strings.get_string(save_mode_ ? sid::kStateOn : sid::kStateOff)});
    display.print_at(kToggleBox.x0 + 1, kToggleBox.y0, text);
    input.read_event();
    clip.clip_close();
}

void Karvel::cmd_not_built() { show_not_built(clip, display, input); }

// Serves both the menu and the window's close handler. With no database open it exits at once;
// otherwise yes exits only if the save succeeds, and the other answer exits without saving. It
// returns to its caller only after a failed save.
void Karvel::cmd_quit() {
    if (database_open()) {
        const std::int8_t k = ask_in_prompt_area(sid::kSaveOpenDatabaseQuestion, sid::kYesNoKeys);
        // A save that failed (or was given no name) keeps the session: the
        // user can make room and save again.
        if (is_answer(k, sid::kYesAnswer) && !save_database(*this)) return;
    }
    exit_program(0);
}

bool Karvel::warning_box(std::string_view msg) {
    ++warnings_shown_;
    return MessageBoxUi::warning_box(display, input, msg, false);
}

void Karvel::fatal_box(std::string_view msg) {
    MessageBoxUi::fatal_box(display, host, strings.get_string(sid::kFatalLabel), msg);
}

// Can be reached from exit_program and from the handlers in run. The flag is set before any work,
// so a second call returns at once instead of releasing everything twice.
void Karvel::shut_down() {
    if (shut_down_done_) return;
    shut_down_done_ = true;
    report.close_file();
    report.set_echo(false);
    world.trees().tree_release();
    world.close_map();
    items.free_item_list();
    texts.release_text_store();
    graphics_active_ = false;
    display.restore_display();
    mouse.mouse_stop();
    strings.free_strings();
}

// Never returns: the resources are released first, then the exception carries the status up to
// run. Callers count on this, as start_up does when the strings fail to load.
void Karvel::exit_program(int status) {
    shut_down();
    throw ProgramExit(status);
}

}  // namespace kv
