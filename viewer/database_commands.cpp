#include "viewer/database_commands.h"

#include <string>

#include "foundation/string_ids.h"
#include "viewer/karvel.h"

namespace kv {

namespace {

// The form of a new database, the name box of opening and the box of
// saving. Fields start at the box's second column.
constexpr ScreenRect kNewForm = cells(kRectCells | kRectWide, 8, 72, 6, 13);
constexpr ScreenRect kOpenForm = cells(kRectCells | kRectWide, 8, 72, 9, 11);
constexpr ScreenRect kSaveBox = cells(kRectCells | kRectWide, 8, 72, 14, 16);
constexpr int kFieldCol = 10;

void open_form(Karvel& k, const ScreenRect& box) {
    k.clip.clip_open(box);
    k.display.draw_framed_box(box, 3);
    k.display.set_text_mode(TextMode::Transparent);
    k.display.set_text_colours(1, 3);
}

// Shows a message and string 28 on two rows of a form and waits for a key.
void show_and_wait(Karvel& k, const ScreenRect& box, int row, const std::string& message) {
    k.display.fill_cells(box.x0, box.x1, row, row + 1);
    k.display.print_at(kFieldCol, row, cut_text(message, box.x1 - kFieldCol + 1));
    k.display.print_at(kFieldCol, row + 1, k.strings.get_string(sid::kPressAKey));
    k.input.read_event();
}

// The question whether to save the open database first; false when the
// user cancels (only offered with a cancel answer) or the save he asked
// for did not happen, so that the command stops with the database open.
bool offer_save(Karvel& k, int keys, bool can_cancel) {
    if (!k.world.is_open()) return true;
    const std::int8_t answer = k.ask_in_prompt_area(sid::kSaveOpenDatabaseQuestion, keys);
    if (can_cancel && k.is_answer(answer, sid::kCancelAnswer)) return false;
    if (k.is_answer(answer, sid::kYesAnswer)) return save_database(k);
    return true;
}

// Whether the user agrees to replace the files of an existing database: a
// question in the prompt area answered from "YN\r" (Enter means no).
bool confirm_replace(Karvel& k, const std::string& name) {
    const ScreenRect& p = k.display.layout().prompt_area;
    k.display.fill_rect(p, 3);
    k.display.set_text_colours(1, 3);
    k.display.print_at(p.x0, p.y0, "Database " + name + " exists. Replace it (y/N)?");
    return k.input.wait_key_in_set("YN\r") == 'Y';
}

}  // namespace

void close_map(Karvel& k) {
    if (!k.world.is_open()) return;
    k.world.close_map();
    k.show_title();
    k.map.end_trace();
}

void new_database(Karvel& k) {
    if (!offer_save(k, sid::kYesNoKeys, false)) return;

    const StringTable& s = k.strings;
    open_form(k, kNewForm);
    int row = kNewForm.y0 + 1;
    std::int16_t width = 0, height = 0;
    std::int16_t positions = k.world.header().positions;
    char title[kMaxTitle + 1] = {};
    char item_file[kMaxItemFile + 1] = {};
    k.fields.edit_field(kFieldCol, row++, s.get_string(sid::kMapWidthPrompt), width, kMinMapSide, kMaxMapSide,
                        field::kShortValue);
    k.fields.edit_field(kFieldCol, row++, s.get_string(sid::kMapHeightPrompt), height, kMinMapSide, kMaxMapSide,
                        field::kShortValue);
    k.fields.edit_field(kFieldCol, row++, s.get_string(sid::kPositionsPrompt), positions, kMinPositions,
                        kMaxPositions, field::kShortEdit);
    k.fields.edit_field(kFieldCol, row++, s.get_string(sid::kTitlePrompt), title, 0, kMaxTitle, field::kText);
    k.fields.edit_field(kFieldCol, row++, s.get_string(sid::kItemFilePrompt), item_file, 0, kMaxItemFile,
                        field::kText);

    NewDatabaseParams params;
    params.width = width;
    params.height = height;
    params.positions = positions;
    params.title = title;
    params.item_file = item_file;
    if (const DbResult check = k.world.check_item_file(params.item_file); !check.ok) {
        show_and_wait(k, kNewForm, row, check.message);
        k.clip.clip_close();
        return;
    }
    k.display.print_at(kFieldCol, row, s.get_string(sid::kCreateDatabaseQuestion));
    const std::int8_t answer = k.input.wait_key_in_set(s.get_string(sid::kYesNoKeys));
    k.clip.clip_close();
    if (k.is_answer(answer, sid::kNoAnswer)) return;

    // Creating releases the open database's trees, map, item list and
    // text store; it refuses, changing nothing, when the item list went
    // missing after the check.
    if (const DbResult r = k.world.create_database(params); !r.ok) {
        open_form(k, kNewForm);
        show_and_wait(k, kNewForm, kNewForm.y0 + 1, r.message);
        k.clip.clip_close();
        return;
    }
    k.show_title();
    k.request_full_redraw();
}

void open_database(Karvel& k) {
    if (!offer_save(k, sid::kSaveBeforeOpenKeys, true)) return;

    open_form(k, kOpenForm);
    const int row = kOpenForm.y0;
    char name[kMaxDbName + 1] = {};
    k.fields.edit_field(kFieldCol, row, k.strings.get_string(sid::kOpenNamePrompt), name, 0, kMaxDbName,
                        field::kText);
    const DbResult r = k.world.open_database(name, World::Damage::Fatal);
    if (!r.ok) {
        show_and_wait(k, kOpenForm, row + 1, r.message);
        k.clip.clip_close();
        return;
    }
    k.clip.clip_close();
    k.show_title();
    k.request_full_redraw();
}

bool save_database(Karvel& k) {
    if (!k.world.is_open()) return false;
    open_form(k, kSaveBox);
    const int row = kSaveBox.y0;
    std::string name;
    if (k.world.needs_name()) {
        char typed[kMaxDbName + 1] = {};
        k.fields.edit_field(kFieldCol, row, k.strings.get_string(sid::kSaveAsPrompt), typed, 0, kMaxDbName,
                            field::kText);
        name = typed;
        if (name.empty()) {
            k.clip.clip_close();
            return false;
        }
        if (const DbResult named = check_file_name(name); !named.ok) {
            show_and_wait(k, kSaveBox, row + 1, named.message);
            k.clip.clip_close();
            return false;
        }
        // Another database's files are replaced only when the user says so.
        if (database_exists(name, k.sys)) {
            k.clip.clip_close();
            if (!confirm_replace(k, name)) return false;
            open_form(k, kSaveBox);
        }
    }
    k.display.print_at(kFieldCol, row + 1, k.strings.get_string(sid::kSavingMessage));
    k.host.present();
    const int warnings = k.warnings_shown();
    const DbResult r = k.world.save_database(name, {}, false);
    if (!r.ok) show_and_wait(k, kSaveBox, row + 1, r.message);
    k.clip.clip_close();
    // A warning box (a tile that could not be written, say) is drawn
    // straight on the screen: the whole screen is drawn again.
    if (k.warnings_shown() != warnings) k.request_full_redraw();
    return r.ok;
}

}  // namespace kv
