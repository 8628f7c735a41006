/*
 * Runs the importer's start-up, its settings menu, its scrolling status window and its shutdown.
 * run() brings up strings, templates and display, then hands over to main_menu(), which turns key
 * presses and clicks into region numbers and changes the settings or starts the import. One table,
 * kMenu, drives drawing, click regions and hot keys alike, so a region number leads from an input
 * event to its field and back to the redraw. Ending the program is done by exception:
 * exit_program() shuts down and throws, and run() turns what it catches into the exit status.
 */
#include "importer/tarnip.h"

#include <string>

#include "foundation/paths.h"
#include "foundation/string_ids.h"
#include "importer/import_run.h"
#include "ui/about_box.h"
#include "ui/message_box.h"
#include "world/tile_cache.h"

namespace kv {

namespace {

// One item of the menu screen: its label, the field it shows its value in
// (a text-cell rectangle, also its click region) and its key.
struct MenuField {
    std::int32_t region;
    int label;            // string number, or 0 for a built-in label
    std::string_view text;  // the built-in label
    int label_col, label_row;
    // Negative for the two buttons, whose labels draw_menu_screen centres in their boxes instead
    // of printing with a hot letter.
    int hot;  // position of the highlighted letter in the label
    ScreenRect field;
    // Compared with the upper-cased key press, so it must be a capital; 0 means the item has no
    // key.
    char key;
};

// The rows must follow the region numbers without a gap, because menu_field indexes by the
// distance from kMasterField. kForcesMode, for example, is row 5 and so must equal kMasterField +
// 5.
constexpr std::array<MenuField, 12> kMenu = {{
    {Tarnip::kMasterField, 0, "Master Map", 4, 2, 0, cells(kRectCells, 17, 53, 2, 2), 'M'},
    {Tarnip::kImportField, 0, "Import File", 4, 4, 0, cells(kRectCells, 17, 53, 4, 4), 'I'},
    {Tarnip::kTypeField, 0, "Type:", 57, 4, 0, cells(kRectCells, 63, 74, 4, 4), 'T'},
    {Tarnip::kBackupField, 0, "Backup Master", 50, 8, 0, cells(kRectCells, 70, 74, 8, 8), 'B'},
    {Tarnip::kPauseField, 0, "Stat. Window Pause", 50, 10, 0, cells(kRectCells, 70, 74, 10, 10), 'S'},
    {Tarnip::kForcesMode, sid::kCategoryForcesLabel, "", 4, 8, 0, cells(kRectCells, 16, 36, 8, 8), 'C'},
    {Tarnip::kCharactersMode, sid::kCategoryCharactersLabel, "", 4, 10, 0, cells(kRectCells, 16, 36, 10, 10), 'F'},
    {Tarnip::kGuildsMode, sid::kCategoryGuildsLabel, "", 4, 12, 0, cells(kRectCells, 16, 36, 12, 12), 'G'},
    {Tarnip::kMarketsMode, sid::kCategoryMarketsLabel, "", 4, 14, 3, cells(kRectCells, 16, 36, 14, 14), 'K'},
    {Tarnip::kProvincesMode, sid::kCategoryProvincesLabel, "", 42, 14, 0, cells(kRectCells, 54, 74, 14, 14), 'P'},
    {Tarnip::kGoButton, 0, "Go!", 0, 0, -1, cells(kRectCells, 16, 24, 19, 21), 0},
    {Tarnip::kQuitButton, 0, "Quit!", 0, 0, -1, cells(kRectCells, 54, 64, 19, 21), 0},
}};

constexpr std::int32_t kFirstRegion = Tarnip::kMasterField;
// Mode regions count from here to give the index into the profile's options: kForcesMode is option
// 0, kMarketsMode 3, kProvincesMode 4.
constexpr std::int32_t kFirstMode = Tarnip::kForcesMode;

// The region must be one that kMenu lists; the index is not checked.
const MenuField& menu_field(std::int32_t region) { return kMenu[static_cast<std::size_t>(region - kFirstRegion)]; }

constexpr ScreenRect kAboutBox = cells(kRectCells | kRectWide, 18, 61, 5, 16);
constexpr std::string_view kTitle = "Tarnip -- turn report importer";

// Colours of the menu screen.
constexpr int kFieldColour = 3;
constexpr int kButtonColour = 3;
constexpr int kHeadingColour = 11;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// The cache can outlive a run, so messages go to whichever run is attached at the time and are
// dropped when there is none.
void TarnipStartupCache::warning(std::string_view msg) {
    if (run_messages_) run_messages_->warning(msg);
}

// The throw keeps this from returning to the caller even when no run is attached to take the
// message.
void TarnipStartupCache::fatal_error(std::string_view msg) {
    if (run_messages_) run_messages_->fatal_error(msg);
    throw ProgramExit(1);
}

Tarnip::Tarnip(Host& h, TarnipStartupCache* cache, Sys& file_system)
    : ProgramCore(h, cache, file_system),
      tarnip_cache_(cache),
      templates(cache ? cache->templates_ : own_templates_),
      run_(std::make_unique<ImportRun>(*this)) {
    // From here on, errors raised through the cache reach this run's messages; the destructor
    // undoes it.
    if (tarnip_cache_) tarnip_cache_->run_messages_ = &messages;
    messages.set_ui(this);
    messages.set_fallback_log("tarnip.log");
    input.set_importer_mode(true);
    // Closing the window saves the settings only while the menu is up; main_menu has already saved
    // them before an import begins. exit_program then throws out of the input call, up to run().
    input.set_close_handler([this] {
        if (in_menu_) save_userpref();
        exit_program(0);
    });
}

Tarnip::~Tarnip() {
    if (report_file_) std::fclose(report_file_);
    // Detaches only if the cache still points at this object, so a Tarnip that attached itself
    // later keeps its connection.
    if (tarnip_cache_ && tarnip_cache_->run_messages_ == &messages) tarnip_cache_->run_messages_ = nullptr;
}

std::optional<int> Tarnip::run() {
    try {
        start_up();
        main_menu();
        // This throws too, so a normal end passes through the ProgramExit handler below and
        // returns status 0.
        Tarnip::exit_program(0);
    } catch (const ProgramExit& e) {
        return e.status;
    } catch (const HostEnded&) {
        shut_down();
        return std::nullopt;
    } catch (const HostTerminated& t) {
        // A logout, a shutdown or kill: the program ends at once, in the
        // middle of an import too (the master database is saved only at
        // its end), and writes nothing but this note.
        if (world.is_open())
            messages.append_log("Ended by signal " + std::to_string(t.signal) + ": the open database was not saved.");
        // Has to follow the note above, since shut_down closes the map whose open state decides
        // whether the note is written.
        shut_down();
        return t.exit_status();
    }
}

// ---------------------------------------------------------------- start and end

void Tarnip::start_up() {
    graphics_active_ = false;
    // The string table comes first because later steps take their texts from it, such as the
    // out-of-memory message given to dst and the graphics failure message.
    if (load_strings(data_path("dbstring")) != 0) Tarnip::exit_program(1);
    dst.emplace(messages, strings.get_string(sid::kStorageGrowOutOfMemory), sys);
    remove_tile_files(sys);  // left by an earlier run
    if (!display.init_display(true, "tarnip")) messages.fatal_error(strings.get_string(sid::kGraphicsModeFailed));
    mouse.mouse_start();
    world.trees().tree_reset();
    texts.release_text_store();
    // Its errors are fatal; with the screen not yet up they go to the log.
    load_template_db();
    // Set only once the display and templates are ready; shut_down reads it to decide whether it
    // may still draw the title.
    graphics_active_ = true;
    display.select_text_window(display.open_text_window());
}

void Tarnip::load_template_db() {
    const std::string path(kTemplateFile);
    if (!tarnip_cache_) {
        templates.load_templates(path, sys);
        return;
    }
    TarnipStartupCache& cache = *tarnip_cache_;
    // As with the string table, the stamp is taken before the file is read.
    const std::optional<FileStamp> stamp = file_stamp(path, sys);
    // Skips the read when the file's stamp equals that of the loaded database. A file without a
    // stamp is always read again.
    if (stamp && cache.templates_stamp_ == stamp && templates.loaded()) return;
    // Cleared before loading, so a load that ends in an exception leaves no stamp behind and the
    // next run reads the file again instead of trusting a partial database.
    cache.templates_stamp_.reset();
    templates.load_templates(path, sys);
    cache.templates_stamp_ = stamp;
}

void Tarnip::shut_down() {
    // Several ways out lead here, so a second call does nothing. The flag is set before any work,
    // which also stops a call made from within the shutdown itself.
    if (shut_down_done_) return;
    shut_down_done_ = true;
    in_menu_ = false;
    if (dst) dst->free_dst();
    if (!tarnip_cache_) templates.free_templates();  // a cache keeps its database for the next run
    texts.release_text_store();
    world.trees().tree_release();
    // Must come before the display is restored and the strings are freed, as the title needs both.
    if (world.is_open()) {
        world.close_map();
        if (graphics_active_) display.draw_title(strings.get_string(sid::kNoDatabaseTitle));
    }
    // Passing null closes the report file still held, if there is one.
    keep_report_file(nullptr);
    graphics_active_ = false;
    display.restore_display();
    mouse.mouse_stop();
    strings.free_strings();
}

void Tarnip::exit_program(int status) {
    shut_down();
    throw ProgramExit(status);
}

bool Tarnip::warning_box(std::string_view msg) { return MessageBoxUi::warning_box(display, input, msg, true); }

void Tarnip::fatal_box(std::string_view msg) {
    MessageBoxUi::fatal_box(display, host, strings.get_string(sid::kFatalLabel), msg);
}

// Takes ownership of the file: the one held before is closed, unless it is the same one, and the
// new one is closed by the next call or the destructor.
void Tarnip::keep_report_file(std::FILE* f) {
    if (report_file_ && report_file_ != f) std::fclose(report_file_);
    report_file_ = f;
}

// ---------------------------------------------------------------- settings

void Tarnip::load_userpref() { prefs_ = kv::load_userpref(data_path(kUserprefName), sys); }

void Tarnip::default_userpref() { prefs_ = kv::default_userpref(); }

void Tarnip::save_userpref() {
    // A file that cannot be written loses the settings without a word.
    (void)kv::save_userpref(data_path(kUserprefName), prefs_, sys);
}

void Tarnip::log_parse(std::string_view text) { kv::log_parse(text, std::string(kParseLogName), sys); }

// ---------------------------------------------------------------- status window

ScreenRect Tarnip::status_window() const {
    // Text rows are 8 pixels high, so on a screen of 480 pixels the window runs from row 16 to row
    // 480 / 8 - 3 = 57.
    return cells(kRectCells | kRectWide, 2, 77, 16, status_last_row());
}

// The importer's text area ends 3 rows above the bottom of the screen.
int Tarnip::status_last_row() const { return display.screen_height() / 8 - 3; }

void Tarnip::clear_status_window() {
    display.fill_rect(cells(kRectCells, 2, 77, 16, status_last_row()), 3);
}

void Tarnip::draw_status_window() {
    display.draw_framed_box(status_window(), 3);
    clear_status_window();
}

std::string Tarnip::status_text(std::string_view text) {
    std::string s(text.substr(0, kStatusWidth));
    // Only the tail is checked for characters that do not print: the last four of a longer text,
    // or all from the second on in a text of up to four. With 10 characters the check covers
    // indexes 6 to 9; an empty text skips the loop.
    const std::size_t from = s.size() > 4 ? s.size() - 4 : 1;
    for (std::size_t i = from; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c > 0x7E) s[i] = '$';
    }
    return s;
}

void Tarnip::status_line(std::string_view text) {
    const int last = status_last_row();
    // The check comes before printing, so a full window stays readable until the next line
    // arrives. It is then cleared as a whole and filling restarts at row 16.
    if (status_counter_ >= status_height()) {
        if (profile().pause_status()) {
            display.set_text_mode(TextMode::Opaque);
            display.set_text_colours(1, 3);
            display.print_at(77 - 15, last, kPausePrompt);
            const std::int8_t k = input.read_event();
            if (k == 'q') {
                messages.warning(kUserAbort);
            } else if (k == 'o') {
                // Turns the pause setting itself off, so later full windows are cleared without
                // waiting. Keys other than q and o just continue.
                profile().clear_flag(kPauseStatus);
            }
        }
        clear_status_window();
        status_counter_ = 0;
    }
    const std::string s = status_text(text);
    display.set_text_mode(TextMode::Opaque);
    display.set_text_colours(1, 3);
    display.print_at(3, 16 + status_counter_, s);
    ++status_counter_;
}

// ---------------------------------------------------------------- menu screen

void Tarnip::about_screen() {
    static constexpr AboutLine kLines[] = {
        {0, "T A R N I P", 11},
        {2, "Turn report importer", 1},
        {3, "of a player's private world database", 1},
        {5, "Name the master map and the report,", 1},
        {6, "choose the options, then click Go!", 1},
        {7, "Hot letters change a field, Esc quits.", 1},
        {9, "Press any key", 7},
    };
    show_about_box(clip, display, input, kAboutBox, kLines, false);
}

void Tarnip::draw_menu_screen() {
    const Layout& lay = display.layout();
    display.fill_rect(lay.screen_frame, 4);
    display.draw_bevel(lay.screen_frame, 5, 4);
    display.draw_title(kTitle);

    for (const MenuField& m : kMenu) {
        // The buttons are drawn further down, with their labels inside their boxes.
        if (m.region >= kGoButton) continue;
        const std::string_view label = m.label != 0 ? std::string_view(strings.get_string(m.label)) : m.text;
        display.print_highlighted(label, m.label_col, m.label_row, 6, 1, m.hot);
    }
    display.set_text_mode(TextMode::Transparent);
    display.set_text_colours(kHeadingColour, 0);
    display.print_at(17, 6, "Conflict Resolution");
    display.print_at(59, 6, "Options");

    draw_all_fields();

    for (std::int32_t id : {kGoButton, kQuitButton}) {
        const MenuField& m = menu_field(id);
        display.fill_rect(m.field, kButtonColour);
        display.draw_bevel(m.field, 5, 4);
        const int width = m.field.x1 - m.field.x0 + 1;
        // Centres the label: "Go!" has 3 letters in columns 16 to 24, 9 wide, so it starts at 16 +
        // (9 - 3) / 2 = 19.
        const int col = m.field.x0 + (width - static_cast<int>(m.text.size())) / 2;
        display.set_text_mode(TextMode::Transparent);
        display.set_text_colours(1, kButtonColour);
        display.print_at(col, (m.field.y0 + m.field.y1) / 2, m.text);
    }
    register_regions();
}

void Tarnip::register_regions() {
    // Old regions go first, so drawing the menu again does not register them twice.
    input.clear_click_regions();
    for (const MenuField& m : kMenu) input.add_click_region(m.field, m.region);
}

void Tarnip::draw_field(std::int32_t region) {
    const MenuField& m = menu_field(region);
    const ImportProfile& p = profile();
    std::string value;
    switch (region) {
        case kMasterField: value = p.master_name; break;
        case kImportField: value = p.import_name; break;
        case kTypeField: value = strings.get_string(sid::kImportTypeFirst + prefs_.type); break;
        case kBackupField: value = strings.get_string(p.backup_master() ? sid::kYesValue : sid::kNoValue); break;
        case kPauseField: value = strings.get_string(p.pause_status() ? sid::kStateOn : sid::kStateOff); break;
        // The five conflict modes share this branch. Buttons must not be passed in, as their index
        // would lie beyond the modes.
        default: {
            const int mode = p.options[static_cast<std::size_t>(region - kFirstMode)];
            value = strings.get_string(sid::kConflictModeFirst + mode);
            break;
        }
    }
    // The value stays inside its box.
    const std::size_t room = static_cast<std::size_t>(m.field.x1 - m.field.x0);
    // Text starts one column inside the box, so the room is one less than the box width: columns
    // 17 to 53 hold 36 characters, 18 to 53.
    if (value.size() > room) value.resize(room);
    display.fill_rect(m.field, kFieldColour);
    display.draw_bevel(m.field, 4, 5);
    display.set_text_mode(TextMode::Opaque);
    display.set_text_colours(1, kFieldColour);
    display.print_at(m.field.x0 + 1, m.field.y0, value);
}

void Tarnip::draw_all_fields() {
    // Relies on the field regions being consecutive, with the two buttons after them.
    for (std::int32_t r = kMasterField; r <= kProvincesMode; ++r) draw_field(r);
}

void Tarnip::edit_name(std::int32_t region) {
    const MenuField& m = menu_field(region);
    display.set_text_mode(TextMode::Opaque);
    display.set_text_colours(1, kFieldColour);
    // The old value goes; the editor clears what its field does not cover.
    display.fill_cells(m.field.x0, m.field.x1, m.field.y0, m.field.y0);
    // Starts empty, with one extra byte for the terminator. The old name is not offered for
    // editing, and leaving the input empty keeps it.
    char typed[kNameEditLimit + 1] = {};
    fields.edit_field(m.field.x0 + 1, m.field.y0, "> ", typed, 0, kNameEditLimit, field::kText);
    const std::string_view text(typed);
    if (!text.empty()) {
        std::string& target = region == kMasterField ? profile().master_name : profile().import_name;
        target.assign(text.substr(0, kNameStored));
    }
    // Redraws the box over the editor's leftovers, showing the new name or the one that was kept.
    draw_field(region);
}

std::int32_t Tarnip::read_menu_input() {
    for (;;) {
        const std::int8_t k = input.read_event();
        if (k == key::kLeftPress) {
            const std::int32_t id = input.find_click_region();
            // 0 means the click hit no region and is ignored, so no region may be numbered 0.
            // Regions also share the return value with the Esc key code and must differ from it.
            if (id != 0) return id;
            continue;
        }
        if (k == key::kEsc) return k;
        const char c = upper(static_cast<char>(k));
        for (const MenuField& m : kMenu)
            if (m.key != 0 && m.key == c) return m.region;
    }
}

void Tarnip::main_menu() {
    in_menu_ = true;
    about_screen();
    load_userpref();
    draw_menu_screen();
    for (;;) {
        const std::int32_t in = read_menu_input();
        if (in == key::kEsc || in == kQuitButton) {
            save_userpref();
            break;
        }
        switch (in) {
            case kGoButton:
                // Saved before the import starts, so the choices survive an import that ends the
                // program midway.
                save_userpref();
                in_menu_ = false;
                // True ends the menu and, through run(), the program; false brings the user back
                // to the menu loop.
                if (run_->run_import()) {
                    save_userpref();
                    return;
                }
                in_menu_ = true;
                break;
            case kMasterField:
            case kImportField:
                edit_name(in);
                break;
            case kTypeField:
                // Flips the lowest bit, switching between types 0 and 1.
                prefs_.type = static_cast<std::uint8_t>(prefs_.type ^ 1u);
                draw_all_fields();
                break;
            case kBackupField:
                profile().toggle_flag(kBackupMaster);
                draw_field(in);
                break;
            case kPauseField:
                profile().toggle_flag(kPauseStatus);
                draw_field(in);
                break;
            default:
                if (in >= kForcesMode && in <= kProvincesMode) {
                    profile().next_mode(in - kFirstMode);
                    draw_field(in);
                }
                break;
        }
    }
    in_menu_ = false;
}

}  // namespace kv
