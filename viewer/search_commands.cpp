/*
 * Runs the searches for characters, forces, guilds, marketplaces, objects by owner, and resources.
 * Each search builds a Form whose fields edit the stored settings in place, and goes on only when
 * the form is closed with its button or D. The object searches hand run_object_search one of the
 * each_ walks, which filter records in ID order and pass each match to a visitor that either shows
 * it and waits or writes its description to the report. The resource search instead collects text
 * lines from provinces, market offers and possessions and pages them through a window. All of this
 * needs an open world, which each search checks first.
 */
#include "viewer/search_commands.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "viewer/form.h"
#include "viewer/editor_zones.h"
#include "viewer/owner_heraldry.h"
#include "viewer/transfer_support.h"
#include "world/possessions.h"
#include "world/troops.h"

namespace kv {

namespace {

// One type for each of the digit keys 0 to 9 that search_forces accepts in the type window; more
// types would need another key mapping there.
constexpr int kForceTypes = 10;
// The guild type window gives these the letters A to L.
constexpr int kGuildTypes = 12;
constexpr int kMaxRadius = 400;
constexpr int kMaxItem = 5000;
constexpr int kMaxLevel = 100;

// Rows of the form: the title, the fields, the line where numbers are
// asked for.
constexpr int kTitleRow = 2;
// Field i of a form stands on row 5 + i, so the fourth field is on row 8. Zones and drawing both
// work the row out this way and must agree.
constexpr int kFirstFieldRow = 5;
constexpr int kLabelCol = 6;
constexpr int kValueCol = 26;
constexpr int kLastCol = 74;
constexpr int kAskRow = 22;
// The list window of the skills, the coat-of-arms picker's window.
constexpr ScreenRect kSkillBox = cells(kRectCells | kRectWide, 2, 77, 4, 17);
constexpr ScreenRect kArmsBox = cells(kRectCells | kRectWide, 8, 72, 8, 18);
// Row t of a type window has click ID 100 + t, which pick_type turns back into the row by
// subtracting.
constexpr std::int32_t kTypeRowId = 100;

// A missing place stays missing; the filters get the empty value and decide what it means for
// them.
std::optional<SearchPoint> point_of(const std::optional<MapPoint>& p) {
    if (!p) return std::nullopt;
    return SearchPoint{p->x, p->y};
}

}  // namespace

// ---------------------------------------------------------------- the form

// A search form on the editor frame: one row per field, each a zone with
// its keys and click region; D or the button runs the search.
class SearchCommands::Form {
public:
    // One row of the form. The two functions are kept until the form closes, so whatever they
    // refer to must live at least that long.
    struct Field {
        std::int32_t id = 0;
        std::int32_t high_id = 0;  // a second click region for the high end of a range
        // Must be upper case, because draw_fields compares it with the upper-case form of the
        // label's letters. With 0 the row has no key.
        char key = 0;
        std::string label;
        // Called again at each redraw, so it must read the current setting. An empty function
        // shows a blank value.
        std::function<std::string()> value;
        // The click ID pressed, or 0 for the key.
        std::function<void(std::int32_t click)> edit;
    };

    Form(SearchCommands& s, int title) : s_(s), title_(title) {}

    // Fields must be added before run, which builds the zones from the list; their order here is
    // their order on the screen.
    void add(Field f) { fields_.push_back(std::move(f)); }

    // Runs the form; true when the search is to run.
    bool run() {
        // Keys and zones are rebuilt from the fields. Reserving the room first means push_back
        // does not move the key strings while zones are being given them.
        keys_.clear();
        keys_.reserve(fields_.size());
        zones_.clear();
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const Field& f = fields_[i];
            const int row = kFirstFieldRow + static_cast<int>(i);
            // A field without a key gets an empty string, not a string holding one zero character.
            keys_.push_back(f.key != 0 ? std::string(1, f.key) : std::string());
            Zone<Form> z;
            z.id = f.id;
            z.keys = keys_.back();
            z.edit = &Form::edit_field;
            // A range splits its row into two click regions: columns 6 to 30 for the low end and
            // 31 to 74 for the high end. With "%5d - %5d" the low number fills columns 26 to 30
            // and the high one starts at 34, so each lies in its own region. Only the low zone
            // carries the key, which therefore arrives under the field's main ID.
            if (f.high_id != 0) {
                z.box = cells(kRectCells, kLabelCol, kValueCol + 4, row, row);
                zones_.push_back(z);
                Zone<Form> high;
                high.id = f.high_id;
                high.box = cells(kRectCells, kValueCol + 5, kLastCol, row, row);
                high.edit = &Form::edit_field;
                zones_.push_back(high);
            } else {
                z.box = cells(kRectCells, kLabelCol, kLastCol, row, row);
                zones_.push_back(z);
            }
        }
        Zone<Form> button;
        button.id = kDoItId;
        button.keys = "D";
        button.edit = &Form::do_it;
        button.button = {"Do it", 38, 20, 0};
        zones_.push_back(button);
        // Cleared before the frame runs, so that a form closed in any way but through do_it
        // reports false, even if an earlier run ended with a search.
        run_ = false;
        frame().run();
        return run_;
    }

    // Asks for a number on the form's asking line; nothing on Esc.
    std::optional<int> ask(std::string_view label, int min, int max, int type = field::kShortValue) {
        // The typed number lands in a 16-bit value, so min and max must fit one. The fields
        // redrawn here still show the old setting, since the caller stores the answer only after
        // this returns; the redraw in edit_field then shows the new one.
        Display& d = s_.ctx_.display;
        d.set_text_mode(TextMode::Opaque);
        d.set_text_colours(1, kFormInk);
        d.fill_cells(kLabelCol, kLastCol, kAskRow, kAskRow);
        // Entry starts from 0, not from the field's present setting.
        std::int16_t v = 0;
        const FieldExit exit = s_.ctx_.fields.edit_field(kLabelCol, kAskRow, label, v, min, max, type);
        d.set_text_colours(1, kFormInk);
        d.fill_cells(kLabelCol, kLastCol, kAskRow, kAskRow);
        draw_fields();
        // Escape is the one exit that gives nothing; after any other the value is taken as it
        // stands.
        if (exit == FieldExit::Escaped) return std::nullopt;
        return int{v};
    }

    void draw_fields() {
        Display& d = s_.ctx_.display;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const Field& f = fields_[i];
            const int row = kFirstFieldRow + static_cast<int>(i);
            d.set_text_mode(TextMode::Opaque);
            d.set_text_colours(1, kFormInk);
            // The whole row is blanked first, so that a shorter value leaves no rest of a longer
            // one behind it.
            d.fill_cells(kLabelCol, kLastCol, row, row);
            d.set_text_mode(TextMode::Transparent);
            // Finds the first letter of the label that matches the key, to highlight it:
            // "Display:" with Y gives 6, "Characters:" with H gives 1. Without a match the
            // position stays 0.
            int hot = 0;
            for (std::size_t c = 0; c < f.label.size(); ++c)
                if (std::toupper(static_cast<unsigned char>(f.label[c])) == f.key) {
                    hot = static_cast<int>(c);
                    break;
                }
            d.print_highlighted(f.label, kLabelCol, row, kHotColour, 1, hot);
            d.set_text_colours(1, kFormInk);
            // Values are cut to the 49 columns from 26 to 74, so a long name cannot run past the
            // form's last column.
            d.print_at(kValueCol, row, cut_text(f.value ? f.value() : "", kLastCol - kValueCol + 1));
        }
    }

private:
    void draw_fixed() {
        Display& d = s_.ctx_.display;
        const std::string title = s_.ctx_.strings.get_string(title_);
        d.set_text_colours(1, kFormInk);
        // Centres the title around column 40: one of 20 characters starts at column 30. A title
        // too long for that starts at column 0.
        d.print_at(std::max(0, 40 - static_cast<int>(title.size()) / 2), kTitleRow, title);
        draw_fields();
    }

    // Builds a new frame over the current zones at each call. The nested one that edit_field makes
    // only redraws, while the one started by run keeps handling events.
    EditorFrame<Form> frame() { return {s_.ctx_, *this, FrameDef<Form>{zones_, &Form::draw_fixed, nullptr}}; }

    // Finds the field that owns the zone, by its main ID or its high-end ID, and lets it change
    // its setting. The form stays open afterwards.
    FrameResult edit_field(const ZoneEvent& ev) {
        for (Field& f : fields_) {
            // The test for a nonzero high_id keeps an event with ID 0 from matching the fields
            // that have no high end.
            if (ev.id != f.id && !(f.high_id != 0 && ev.id == f.high_id)) continue;
            // The edit function learns which region was clicked, or gets 0 for the key, which is
            // how a range knows whether to ask for one end or both. Rows that only display
            // something have no edit function.
            if (f.edit) f.edit(ev.click ? ev.id : 0);
            // The whole form again, with its click regions: a list window
            // took them over while it was open.
            frame().draw();
            break;
        }
        return FrameResult::Stay;
    }

    // The only place that sets run_, so closing the form through the button or D is what starts a
    // search.
    FrameResult do_it(const ZoneEvent&) {
        run_ = true;
        return FrameResult::Close;
    }

    SearchCommands& s_;
    int title_;
    std::vector<Field> fields_;
    std::vector<std::string> keys_;
    std::vector<Zone<Form>> zones_;
    bool run_ = false;
};

// ---------------------------------------------------------------- shared fields

namespace {

// "No " is padded to the width of "Yes".
std::string yes_no(bool on) { return on ? "Yes" : "No "; }

}  // namespace

// The fields every form may have, bound to their settings.
struct SearchFields {
    // The field functions made below keep this object's address and references to the settings.
    // The SearchFields, the Form and the settings must therefore all outlive form.run(); the
    // searches keep the first two as locals declared before the fields are added.
    SearchCommands::Form& form;
    const EditorContext& ctx;

    // Item 0 means no choice and shows as a blank. An item without a name shows its number, so
    // item 57 becomes "#57".
    std::string item_name(std::int16_t item) const {
        if (item == 0) return {};
        const char* n = ctx.world.items().item_name(item);
        return n && *n ? std::string(n) : "#" + std::to_string(item);
    }

    // Lists the rows in the type window and waits for a choice: a key that
    // key_index maps to a row, or a click on a row. Returns the row, or -1
    // when Esc closes the window.
    int pick_type(const std::vector<std::string>& rows, const std::function<int(int)>& key_index) const {
        Display& d = ctx.display;
        const ScreenRect& box = SearchCommands::kTypeBox;
        const int count = static_cast<int>(rows.size());
        open_dialog_box(ctx.clip, d, box);
        // Drops the form's own regions, so that a click in this window is matched against its rows
        // alone. The form gets its regions back when edit_field redraws it after the choice.
        ctx.input.clear_click_regions();
        for (int t = 0; t < count; ++t) {
            d.print_at(box.x0 + 1, box.y0 + 1 + t, cut_text(rows[static_cast<std::size_t>(t)], 30));
            ctx.input.add_click_region(cells(kRectCells, box.x0 + 1, box.x1 - 1, box.y0 + 1 + t, box.y0 + 1 + t),
                                       kTypeRowId + t);
        }
        int chosen = -1;
        for (;;) {
            const int k = ctx.input.read_event();
            if (k == key::kEsc) break;
            // key_index sees each event except Esc, mouse presses included, so it must return -1
            // for codes that are not its keys. A click is looked up only after that.
            const int by_key = key_index(k);
            if (by_key >= 0 && by_key < count) {
                chosen = by_key;
                break;
            }
            if (k == key::kLeftPress) {
                const std::int32_t id = ctx.input.find_click_region();
                // The range test turns away clicks that hit no row; the window then goes on
                // waiting.
                if (id >= kTypeRowId && id < kTypeRowId + count) {
                    chosen = id - kTypeRowId;
                    break;
                }
            }
        }
        // Both ways out of the loop come through here, so the window opened above is closed
        // whether or not a row was chosen.
        ctx.clip.clip_close();
        return chosen;
    }

    // Its key or a click switches an active filter off, and asks for column, row and radius when
    // it is off. Positions are stored from 0 but typed and shown from 1: column 12 is kept as x =
    // 11 and shown as 12 again.
    SearchCommands::Form::Field proximity(Proximity& p) {
        return {SearchCommands::kProximityId, 0, 'P', "Proximity:",
                [this, &p] {
                    if (!p.on) return std::string(ctx.strings.get_string(sid::kProximityOff));
                    return format_checked(ctx.strings.get_string(sid::kProximityFormat), {p.radius, p.x + 1, p.y + 1});
                },
                [this, &p](std::int32_t) {
                    if (p.on) {
                        // Only the switch changes; the old centre and radius stay stored but have
                        // to be typed again to turn the filter back on.
                        p.on = false;
                        return;
                    }
                    const auto col =
                        form.ask(ctx.strings.get_string(sid::kProximityColumnPrompt), 0, ctx.world.map_width());
                    if (!col) return;
                    const auto row =
                        form.ask(ctx.strings.get_string(sid::kProximityRowPrompt), 0, ctx.world.map_height());
                    // The prompts accept 0, and a 0 for column or row counts as giving up, just
                    // like Esc.
                    if (!row || *col < 1 || *row < 1) return;
                    const auto radius = form.ask(ctx.strings.get_string(sid::kProximityRadiusPrompt), 0, kMaxRadius);
                    if (!radius) return;
                    // Nothing is stored until all three answers are in, so giving up halfway
                    // leaves the filter off and its old numbers untouched.
                    p.on = true;
                    p.x = *col - 1;
                    p.y = *row - 1;
                    p.radius = std::max(0, *radius);
                }};
    }

    // A switch shown as "Yes" while on and blank while off; its key or a
    // click turns it over.
    static SearchCommands::Form::Field flag(std::int32_t id, char key, std::string label, bool& on) {
        return {id, 0, key, std::move(label), [&on] { return on ? std::string("Yes") : std::string(); },
                [&on](std::int32_t) { on = !on; }};
    }

    // Off is shown as "No" and not as a blank, because it also selects something: the matches are
    // then written to the report instead of shown one by one.
    SearchCommands::Form::Field display(bool& on) {
        return {SearchCommands::kDisplayId, 0, 'Y', "Display:", [&on] { return yes_no(on); },
                [&on](std::int32_t) { on = !on; }};
    }

    // The key asks for both ends in turn, a click only for the end that was clicked. Esc at one
    // question keeps that end's old value and does not skip the other question.
    SearchCommands::Form::Field id_range(std::int16_t& low, std::int16_t& high) {
        return {SearchCommands::kIdLowId, SearchCommands::kIdHighId, 'I', "ID range:",
                [&low, &high] { return format_checked("%4d - %4d", {int{low}, int{high}}); },
                [this, &low, &high](std::int32_t click) {
                    // A key press arrives as 0, which differs from both IDs and so passes this
                    // test and the next one.
                    if (click != SearchCommands::kIdHighId)
                        if (auto v = form.ask("Lowest ID: ", kTypedIdMin, kTypedIdMax))
                            low = static_cast<std::int16_t>(*v);
                    if (click != SearchCommands::kIdLowId)
                        if (auto v = form.ask("Highest ID: ", kTypedIdMin, kTypedIdMax))
                            high = static_cast<std::int16_t>(*v);
                }};
    }

    // Adds two rows, race and culture, that share one filter. Using the race row clears a chosen
    // race, and asks for one only when none is set.
    void race(RaceFilter& r, std::string_view label) {
        form.add({SearchCommands::kRaceId, 0, 'R', std::string(label), [this, &r] { return item_name(r.race); },
                  [this, &r](std::int32_t) {
                      if (r.race != 0) {
                          r.race = 0;
                          return;
                      }
                      // The answer replaces the whole filter, so the culture set on the row below
                      // is overwritten by what from_item gives.
                      if (auto v = form.ask("Race: ", 0, kMaxItem, field::kItemNew))
                          r = RaceFilter::from_item(static_cast<std::int16_t>(*v));
                  }});
        // Each use steps to the next culture, and after the last one, kCultures - 1, back to 0.
        // The culture names must therefore stand one after another in the string table.
        form.add({SearchCommands::kCultureId, 0, 'C', "Culture:",
                  [this, &r] { return std::string(ctx.strings.get_string(sid::kCultureFirst + r.culture)); },
                  [&r](std::int32_t) { r.culture = (r.culture + 1) % kCultures; }});
    }
};

// ---------------------------------------------------------------- lookups

std::optional<SearchPoint> SearchCommands::where(ObjectKind kind, std::int16_t id) {
    // The lambda is compiled for each record type, and the check at compile time leaves out those
    // that Objxy does not accept. A record that is not found gives no place either.
    return with_record(ctx_.world.trees(), kind, id, [this](const auto* r) -> std::optional<SearchPoint> {
        // Factions have no place.
        if constexpr (requires { Objxy(ctx_.world, *r); })
            if (r) return point_of(Objxy(ctx_.world, *r));
        return std::nullopt;
    });
}

// Uses the total of the stored troop block when the force has one. Otherwise force_soldier_total
// gets an empty value and has to work from the record alone.
std::int64_t SearchCommands::soldier_total(const ForceRecord& f) {
    std::optional<std::int64_t> block;
    if (const auto b = stored_troop_block(ctx_.world.text(), f.troops)) block = troop_total(*b);
    return force_soldier_total(f, block);
}

// ---------------------------------------------------------------- the walks

int SearchCommands::each_character(const std::function<bool(std::int16_t, CharacterRecord&)>& fn) {
    // The two callbacks have opposite meanings: fn returns true to go on, while the walk stops on
    // true, hence the negation. The count includes the match at which fn stopped.
    int n = 0;
    walk_in_id_order<CharacterRecord>(ctx_.world.trees(), [&](std::int16_t id, CharacterRecord& c) {
        // A record that does not match returns false, which moves the walk on to the next one
        // without counting it.
        if (!settings_.character.matches(id, c, where(ObjectKind::Character, id))) return false;
        ++n;
        return !fn(id, c);
    });
    return n;
}

int SearchCommands::each_force(const std::function<bool(std::int16_t, ForceRecord&)>& fn) {
    int n = 0;
    walk_in_id_order<ForceRecord>(ctx_.world.trees(), [&](std::int16_t id, ForceRecord& f) {
        // The soldier total is worked out for each force walked, before the filter has looked at
        // its other conditions.
        if (!settings_.force.matches(id, f, soldier_total(f), where(ObjectKind::Force, id))) return false;
        ++n;
        return !fn(id, f);
    });
    return n;
}

int SearchCommands::each_guild(const std::function<bool(std::int16_t, GuildRecord&)>& fn) {
    int n = 0;
    walk_in_id_order<GuildRecord>(ctx_.world.trees(), [&](std::int16_t id, GuildRecord& g) {
        // Unlike characters and forces, guilds are matched without their ID, since that form has
        // no ID range.
        if (!settings_.guild.matches(g, where(ObjectKind::Guild, id))) return false;
        ++n;
        return !fn(id, g);
    });
    return n;
}

int SearchCommands::each_market(const std::function<bool(std::int16_t, MarketRecord&)>& fn) {
    int n = 0;
    walk_in_id_order<MarketRecord>(ctx_.world.trees(), [&](std::int16_t id, MarketRecord& m) {
        // Place is the only condition for a marketplace.
        if (!settings_.market.matches(where(ObjectKind::Marketplace, id))) return false;
        ++n;
        return !fn(id, m);
    });
    return n;
}

// Walks up to four kinds of object, one kind after another, and applies the same owner test to
// each. IDs are therefore in order within a kind, not over the whole result.
int SearchCommands::each_owned(const std::function<bool(ObjectKind, std::int16_t)>& fn) {
    OwnerSearch& o = settings_.owner;
    // The stored coat of arms may have no entry in the world now open; it is then dropped, so that
    // the search does not filter on it.
    if (!heraldry_entry(ctx_.world, o.colours)) o.colours = -1;
    const int positions = ctx_.world.header().positions;
    int n = 0;
    // Returning true from visit ends only the walk of the current kind. This flag also ends the
    // loop over the kinds, so Esc does not lead on to the next kind's first match.
    bool stopped = false;
    auto visit = [&](ObjectKind kind, std::int16_t id, std::int16_t owner, std::int16_t heraldry) {
        if (!o.matches(owner, heraldry, where(kind, id))) return false;
        ++n;
        stopped = !fn(kind, id);
        return stopped;
    };
    ObjectTrees& t = ctx_.world.trees();
    for (int k = 0; k < 4 && !stopped; ++k) {
        // The settings decide, with the number of positions, whether this kind is looked at at
        // all.
        if (!o.walks(k, positions)) continue;
        switch (kOwnerSearchKinds[k]) {
            case ObjectKind::Force:
                walk_in_id_order<ForceRecord>(
                    t, [&](std::int16_t id, ForceRecord& r) { return visit(ObjectKind::Force, id, r.owner, r.heraldry); });
                break;
            case ObjectKind::Character:
                walk_in_id_order<CharacterRecord>(t, [&](std::int16_t id, CharacterRecord& r) {
                    return visit(ObjectKind::Character, id, r.owner, r.heraldry);
                });
                break;
            case ObjectKind::Guild:
                walk_in_id_order<GuildRecord>(
                    t, [&](std::int16_t id, GuildRecord& r) { return visit(ObjectKind::Guild, id, r.owner, r.heraldry); });
                break;
            case ObjectKind::Marketplace:
                walk_in_id_order<MarketRecord>(t, [&](std::int16_t id, MarketRecord& r) {
                    return visit(ObjectKind::Marketplace, id, r.owner, r.heraldry);
                });
                break;
            case ObjectKind::Faction: break;
        }
    }
    return n;
}

// ---------------------------------------------------------------- showing the matches

void SearchCommands::notice(std::string_view text, bool wait) {
    // With wait the notice closes itself after one event. Without it the box stays open and the
    // caller must call clip_close, as run_object_search does after its walk.
    open_dialog_box(ctx_.clip, ctx_.display, kNoticeBox);
    // The text goes on the box's top row and is cut to the columns between its left and right
    // edges.
    ctx_.display.print_at(kNoticeBox.x0 + 1, kNoticeBox.y0, cut_text(std::string(text), kNoticeBox.x1 - kNoticeBox.x0 - 1));
    if (wait) {
        ctx_.input.read_event();
        ctx_.clip.clip_close();
    }
}

// Returns true for the next match, on space or a left click, and false on Esc to end the search.
// Other events are ignored, and without a show_ function it still waits.
bool SearchCommands::show_and_wait(ObjectKind kind, std::int16_t id) {
    if (show_) show_(kind, id);
    for (;;) {
        const int k = ctx_.input.read_event();
        if (k == key::kEsc) return false;
        if (k == ' ' || k == key::kLeftPress) return true;
    }
}

void SearchCommands::describe(ObjectKind kind, std::int16_t id) {
    // A record that cannot be found is passed over silently.
    with_record(ctx_.world.trees(), kind, id, [this, id](const auto* r) {
        // Factions are not described.
        if constexpr (requires { describe_on_opening(ctx_, id, *r); })
            if (r) describe_on_opening(ctx_, id, *r);
    });
}

void SearchCommands::run_object_search(
    bool display, const std::function<void(const std::function<bool(ObjectKind, std::int16_t)>&)>& walk) {
    // When showing, the visitor's answer comes from the user, who can end the walk with Esc. When
    // writing, further down, the visitor returns true each time, so the whole walk is finished.
    if (display) {
        walk([this](ObjectKind kind, std::int16_t id) { return show_and_wait(kind, id); });
        ctx_.hooks.request_full_redraw();
        return;
    }
    // Without a report file or the echo the descriptions would go nowhere.
    if (!ctx_.report || !ctx_.report->active()) {
        notice(ctx_.strings.get_string(sid::kNoReportDestination), true);
        ctx_.hooks.request_full_redraw();
        return;
    }
    // Stays on the screen while the descriptions are written; the clip_close after the walk takes
    // it down.
    notice(ctx_.strings.get_string(sid::kWritingMatches), false);
    walk([this](ObjectKind kind, std::int16_t id) {
        describe(kind, id);
        return true;
    });
    ctx_.clip.clip_close();
    ctx_.hooks.request_full_redraw();
}

// ---------------------------------------------------------------- the object searches

void SearchCommands::search_characters() {
    if (!ctx_.world.is_open()) return;
    // A reference, not a copy: what the user changes on the form stays set for the next search,
    // even if the form is closed without running this one.
    CharacterSearch& s = settings_.character;
    Form form(*this, sid::kSearchCharactersTitle);
    SearchFields f{form, ctx_};
    f.race(s.race, "Race:");
    // A negative skill means no skill filter. Using the field clears a set skill; when none is set
    // it lists the skills and asks for a number and a lowest level.
    form.add({kSkillId, 0, 'K', "Skill:",
              [this, &s] {
                  if (s.skill < 0) return std::string();
                  return std::string(ctx_.strings.get_string(sid::kSkillFirst + s.skill)) + " " +
                         std::to_string(s.min_level) + "+";
              },
              [this, &s](std::int32_t) {
                  if (s.skill >= 0) {
                      s.skill = -1;
                      return;
                  }
                  Display& d = ctx_.display;
                  open_dialog_box(ctx_.clip, d, kSkillBox);
                  // Lists the skills in columns of ten, 25 cells apart. Skill index 13 goes into
                  // the second column, fourth row, as "14 - " and its name. Cutting at 24 leaves a
                  // blank cell between columns.
                  for (int i = 0; i < kSearchSkills; ++i)
                      d.print_at(
                          kSkillBox.x0 + 1 + 25 * (i / 10), kSkillBox.y0 + 1 + i % 10,
                          cut_text(format_checked("%2d - %s", {i + 1, ctx_.strings.get_string(sid::kSkillFirst + i)}),
                                   24));
                  // Skills are typed from 1, so an entry of 0 can mean none. The level is asked
                  // for only after a valid skill number, further right on the same row.
                  std::int16_t n = 0;
                  const int row = kSkillBox.y0 + 12;
                  if (ctx_.fields.edit_field(kSkillBox.x0 + 1, row, "Skill: ", n, 0, kSearchSkills,
                                             field::kShortValue) == FieldExit::Entered &&
                      n >= 1) {
                      std::int16_t level = 0;
                      if (ctx_.fields.edit_field(kSkillBox.x0 + 20, row, "Lvl: ", level, 0, kMaxLevel,
                                                 field::kShortValue) == FieldExit::Entered) {
                          // Stored only when both entries were completed, so Esc at the level
                          // leaves the filter off. The typed 14 is kept as index 13.
                          s.skill = static_cast<std::int16_t>(n - 1);
                          s.min_level = std::clamp<std::int16_t>(level, 0, kMaxLevel);
                      }
                  }
                  // Reached on each path once the list is open, including both cases of Esc.
                  ctx_.clip.clip_close();
              }});
    // Works like the race row: a set religion is cleared first, and using the field again asks for
    // a new one.
    form.add({kReligionId, 0, 'E', "Religion:", [&f, &s] { return f.item_name(s.religion); },
              [&form, &s](std::int32_t) {
                  if (s.religion != 0) {
                      s.religion = 0;
                      return;
                  }
                  if (auto v = form.ask("Religion: ", 0, kMaxItem, field::kItemNew))
                      s.religion = static_cast<std::int16_t>(*v);
              }});
    // Steps through three states: 0 for no condition, shown blank; -1, shown with the first
    // culture string; and an item number. From 0 it goes to -1, from -1 it asks for an item, and
    // from an item it returns to 0.
    form.add({kSpecialId, 0, 'S', "Special status:",
              [this, &f, &s] {
                  if (s.special == -1) return std::string(ctx_.strings.get_string(sid::kCultureFirst));
                  return f.item_name(s.special);
              },
              [&form, &s](std::int32_t) {
                  if (s.special == 0) {
                      s.special = -1;
                  } else if (s.special == -1) {
                      // Set to 0 before asking, so that Esc at the question leaves the field blank
                      // and not at -1.
                      s.special = 0;
                      if (auto v = form.ask("Status: ", 0, kMaxItem, field::kItemNew))
                          s.special = static_cast<std::int16_t>(*v);
                  } else {
                      s.special = 0;
                  }
              }});
    form.add(f.flag(kMarkedId, 'M', "Marked:", s.marked));
    form.add(f.flag(kTitledId, 'T', "Titled:", s.titled));
    form.add(f.proximity(s.near));
    form.add(f.display(s.display));
    form.add(f.id_range(s.low, s.high));
    if (!form.run()) return;
    // The walk is passed as a function so that run_object_search can choose the visitor. The inner
    // lambda adds the object kind, which each_character does not report.
    run_object_search(s.display, [this](const std::function<bool(ObjectKind, std::int16_t)>& visit) {
        each_character([&](std::int16_t id, CharacterRecord&) { return visit(ObjectKind::Character, id); });
    });
}

void SearchCommands::search_forces() {
    if (!ctx_.world.is_open()) return;
    ForceSearch& s = settings_.force;
    Form form(*this, sid::kSearchForcesTitle);
    SearchFields f{form, ctx_};
    f.race(s.population, "Population race:");
    // Works like the ID range: S asks for both limits, a click for one. Esc keeps the old limit.
    form.add({kSoldiersLowId, kSoldiersHighId, 'S', "Soldiers:",
              [&s] { return format_checked("%5d - %5d", {int{s.soldiers_low}, int{s.soldiers_high}}); },
              [&form, &s](std::int32_t click) {
                  if (click != kSoldiersHighId)
                      if (auto v = form.ask("Fewest soldiers: ", 0, kSoldiersNoLimit)) s.soldiers_low = *v;
                  if (click != kSoldiersLowId)
                      if (auto v = form.ask("Most soldiers: ", 0, kSoldiersNoLimit)) s.soldiers_high = *v;
              }});
    form.add(f.proximity(s.near));
    form.add({kTypeId, 0, 'T', "Type:",
              [this, &s] {
                  // Tested before the name lookup, because the lookup below limits the type to 9
                  // and would otherwise show this value as the last type. A stored type of 12
                  // likewise shows the name of type 9.
                  if (s.type == kAnyForceType) return std::string(ctx_.strings.get_string(sid::kCultureFirst));
                  return std::string(
                      ctx_.strings.get_string(sid::kForceTypeFirst + std::min<int>(s.type, kForceTypes - 1)));
              },
              [this, &s, &f](std::int32_t) {
                  // A chosen type is first put back to any; the window opens only from that state.
                  if (s.type != kAnyForceType) {
                      s.type = kAnyForceType;
                      return;
                  }
                  std::vector<std::string> rows;
                  for (int t = 0; t < kForceTypes; ++t)
                      rows.push_back(format_checked("%d - %s", {t, ctx_.strings.get_string(sid::kForceTypeFirst + t)}));
                  // The digit is the type itself: 7 picks type 7, the row that begins with "7 - ".
                  // Esc gives -1 and leaves the type at any.
                  const int t = f.pick_type(rows, [](int k) { return k >= '0' && k <= '9' ? k - '0' : -1; });
                  if (t >= 0) s.type = static_cast<std::uint8_t>(t);
              }});
    form.add(f.id_range(s.low, s.high));
    form.add(f.display(s.display));
    if (!form.run()) return;
    run_object_search(s.display, [this](const std::function<bool(ObjectKind, std::int16_t)>& visit) {
        each_force([&](std::int16_t id, ForceRecord&) { return visit(ObjectKind::Force, id); });
    });
}

void SearchCommands::search_guilds() {
    if (!ctx_.world.is_open()) return;
    GuildSearch& s = settings_.guild;
    Form form(*this, sid::kSearchGuildsTitle);
    SearchFields f{form, ctx_};
    form.add({kTypeId, 0, 'T', "Type:",
              [this, &s] {
                  // A stored type outside 0 to 11 has no name and is shown with the same string as
                  // no type at all, which keeps the string lookup within the guild names.
                  if (s.type < 0 || s.type >= kGuildTypes)
                      return std::string(ctx_.strings.get_string(sid::kCultureFirst));
                  return std::string(ctx_.strings.get_string(sid::kGuildTypeFirst + s.type));
              },
              [this, &s, &f](std::int32_t) {
                  if (s.type != kAnyGuildType) {
                      s.type = kAnyGuildType;
                      return;
                  }
                  std::vector<std::string> rows;
                  for (int t = 0; t < kGuildTypes; ++t)
                      rows.push_back(
                          format_checked("%c - %s", {'A' + t, ctx_.strings.get_string(sid::kGuildTypeFirst + t)}));
                  // Letters count from A, matching the row labels: C picks type 2. The key is made
                  // upper case first, so small letters work too.
                  const int t = f.pick_type(rows, [](int k) {
                      const char c = upper_key(k);
                      return c >= 'A' && c < 'A' + kGuildTypes ? c - 'A' : -1;
                  });
                  if (t >= 0) s.type = static_cast<std::int8_t>(t);
              }});
    form.add(f.proximity(s.near));
    form.add(f.display(s.display));
    if (!form.run()) return;
    run_object_search(s.display, [this](const std::function<bool(ObjectKind, std::int16_t)>& visit) {
        each_guild([&](std::int16_t id, GuildRecord&) { return visit(ObjectKind::Guild, id); });
    });
}

void SearchCommands::search_markets() {
    if (!ctx_.world.is_open()) return;
    MarketSearch& s = settings_.market;
    Form form(*this, sid::kSearchMarketsTitle);
    SearchFields f{form, ctx_};
    form.add(f.proximity(s.near));
    form.add(f.display(s.display));
    if (!form.run()) return;
    run_object_search(s.display, [this](const std::function<bool(ObjectKind, std::int16_t)>& visit) {
        each_market([&](std::int16_t id, MarketRecord&) { return visit(ObjectKind::Marketplace, id); });
    });
}

void SearchCommands::search_owner() {
    if (!ctx_.world.is_open()) return;
    OwnerSearch& s = settings_.owner;
    // Checked before the form is built, so that the colour rows start from an entry of the open
    // world or from none.
    if (!heraldry_entry(ctx_.world, s.colours)) s.colours = -1;
    Form form(*this, sid::kSearchOwnerTitle);
    SearchFields f{form, ctx_};
    form.add({kOwnerId, 0, 'O', "Owner:",
              [this, &s] {
                  if (s.owner == 0) return std::string();
                  // Without a name service the owner is shown by its bare number.
                  return ctx_.names ? ctx_.names->Objname(s.owner, true, kind_index(ObjectKind::Character))
                                    : std::to_string(s.owner);
              },
              [&form, &s](std::int32_t) {
                  if (s.owner != 0) {
                      s.owner = 0;
                      return;
                  }
                  if (auto v = form.ask("Owner: ", 0, kMaxItem, field::kCharacterId))
                      s.owner = static_cast<std::int16_t>(*v);
              }});
    // The two colour lines of the chosen coat of arms, on the field's row
    // and the row below.
    form.add({kColoursId, 0, 'C', "Colours:",
              [this, &s] {
                  // Looked up afresh at each redraw, so the row follows the setting. No entry
                  // shows as a blank, and an entry whose first colour line has no text shows as
                  // "#" and its index.
                  const HeraldryEntry* e = heraldry_entry(ctx_.world, s.colours);
                  if (!e) return std::string();
                  const TextHandle h = e->colours[0];
                  return h == kNoText ? std::string("#" + std::to_string(s.colours))
                                      : std::string(ctx_.world.text().get_text(h));
              },
              [this, &s](std::int32_t) {
                  if (s.colours != -1) {
                      s.colours = -1;
                      return;
                  }
                  // Without names the picker is not opened and the field stays blank.
                  if (!ctx_.names) return;
                  open_dialog_box(ctx_.clip, ctx_.display, kArmsBox);
                  const int picked = OwnerHeraldry(ctx_, rep_).Pick_colors(kArmsBox, kArmsBox.y0 + 1, PickMode::Select);
                  ctx_.clip.clip_close();
                  // The picked number is checked before it is stored, so a result that is no entry
                  // becomes -1, meaning no choice.
                  s.colours = heraldry_entry(ctx_.world, picked) ? static_cast<std::int16_t>(picked) : -1;
              }});
    // A row that only displays: it has no key, no edit function and the ID 0. It stays blank when
    // the coat of arms has no second colour line.
    form.add({0, 0, 0, "",
              [this, &s] {
                  const HeraldryEntry* e = heraldry_entry(ctx_.world, s.colours);
                  if (!e || e->colours[1] == kNoText) return std::string();
                  return std::string(ctx_.world.text().get_text(e->colours[1]));
              },
              nullptr});
    struct KindField {
        std::int32_t id;
        char key;
        const char* label;
        int index;  // into kOwnerSearchKinds
    };
    // The index chooses the switch in s.walk, and each_owned counts through kOwnerSearchKinds with
    // the same numbers, so the rows must keep matching that order. Characters have H because C
    // already belongs to the colours.
    static constexpr KindField kKinds[] = {{kForcesKindId, 'F', "Forces:", 0},
                                           {kCharactersKindId, 'H', "Characters:", 1},
                                           {kGuildsKindId, 'G', "Guilds:", 2},
                                           {kMarketsKindId, 'M', "Marketplaces:", 3}};
    for (const KindField& k : kKinds) form.add(f.flag(k.id, k.key, k.label, s.walk[k.index]));
    form.add(f.proximity(s.near));
    form.add(f.display(s.display));
    if (!form.run()) return;
    run_object_search(s.display, [this](const std::function<bool(ObjectKind, std::int16_t)>& visit) {
        // each_owned reports the kind itself, so the visitor can be passed on unchanged, unlike in
        // the searches for a single kind.
        each_owned(visit);
    });
}

// ---------------------------------------------------------------- the resource search

std::vector<std::string> SearchCommands::resource_lines(bool provinces, bool markets, bool possessions) {
    // Builds the whole result as text without touching the screen: a title line, then the included
    // parts in the order provinces, offers, possessions, and a closing line. The place filter of
    // the settings applies to all three parts.
    const ResourceSearch& s = settings_.resource;
    const StringTable& str = ctx_.strings;
    std::vector<std::string> out;
    const char* item = ctx_.world.items().item_name(s.resource);
    // An item without a name leaves its place in the title empty.
    out.push_back(format_checked(str.get_string(sid::kResourceResultsFormat), {item ? item : ""}));
    const std::int16_t resource = s.resource;
    // No item is numbered 0: there is nothing to look for.
    const bool look = resource != 0;
    if (provinces && look) {
        TileCache& tiles = ctx_.world.tiles();
        // The cache's write-back is off while the provinces are read and is then put back to what
        // it was. A way out added between these two points would have to restore it as well.
        const bool write_back = tiles.write_back();
        tiles.set_write_back(false);
        int x0 = 0, y0 = 0, x1 = ctx_.world.map_width() - 1, y1 = ctx_.world.map_height() - 1;
        // Narrows the walk to a square around the centre, cut off at the map's edges: x = 10 with
        // radius 25 gives columns 0 to 35.
        if (s.near.on) {
            x0 = std::max(x0, s.near.x - s.near.radius);
            y0 = std::max(y0, s.near.y - s.near.radius);
            x1 = std::min(x1, s.near.x + s.near.radius);
            y1 = std::min(y1, s.near.y + s.near.radius);
        }
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // The square only saves steps; this test decides for each tile left in it.
                if (!s.near.contains(SearchPoint{x, y})) continue;
                const ProvinceRecord p = ctx_.world.province_at(x, y);
                // Provinces without an amount of the resource add no line. Coordinates are printed
                // from 1, as they are typed in the proximity field.
                if (const auto amount = province_resource_amount(p, resource))
                    out.push_back(
                        format_checked(str.get_string(sid::kResourceProvinceFormat), {*amount, x + 1, y + 1}));
            }
        tiles.set_write_back(write_back);
    }
    auto name = [this](ObjectKind kind, std::int16_t id) {
        return ctx_.names ? ctx_.names->Objname(id, true, kind_index(kind)) : std::to_string(id);
    };
    ObjectTrees& t = ctx_.world.trees();
    if (markets && look) {
        // The callback returns false on every path, so the walk covers all marketplaces; the
        // possession walks below do the same.
        walk_in_id_order<MarketRecord>(t, [&](std::int16_t id, MarketRecord& m) {
            const auto slot = market_offer_of(m, resource);
            // The place is looked up only for marketplaces that deal in the resource, because the
            // slot is tested first.
            if (!slot || !s.near.contains(where(ObjectKind::Marketplace, id))) return false;
            const auto i = static_cast<std::size_t>(*slot);
            const std::int16_t price = m.price[i];
            out.push_back(format_checked(
                str.get_string(sid::kMarketOfferFormat),
                {name(ObjectKind::Marketplace, id), str.get_string(price < 0 ? sid::kMarketBuys : sid::kMarketSells),
                 int{m.quantity[i]}, price_in_crowns(price)}));
            return false;
        });
    }
    if (possessions) {
        TextStore& text = ctx_.world.text();
        // Shared by the four walks below: it adds a line when the holder has more than none of the
        // resource and lies within the place filter. With no resource chosen it adds nothing.
        auto held = [&](ObjectKind kind, std::int16_t id, TextHandle h, int format) {
            if (!look) return;
            const std::int32_t amount = possession_amount(text, h, resource);
            if (amount <= 0 || !s.near.contains(where(kind, id))) return;
            out.push_back(format_checked(str.get_string(format), {name(kind, id), amount}));
        };
        // The four headings are added whether or not anyone holds the resource, so an empty part
        // still shows that it was searched.
        out.push_back(str.get_string(sid::kHeldByCharacters));
        walk_in_id_order<CharacterRecord>(t, [&](std::int16_t id, CharacterRecord& r) {
            held(ObjectKind::Character, id, r.possessions, sid::kCharacterHoldsFormat);
            return false;
        });
        out.push_back(str.get_string(sid::kHeldByForces));
        walk_in_id_order<ForceRecord>(t, [&](std::int16_t id, ForceRecord& r) {
            held(ObjectKind::Force, id, r.possessions, sid::kObjectHoldsFormat);
            return false;
        });
        out.push_back(str.get_string(sid::kHeldByGuilds));
        walk_in_id_order<GuildRecord>(t, [&](std::int16_t id, GuildRecord& r) {
            held(ObjectKind::Guild, id, r.possessions, sid::kObjectHoldsFormat);
            return false;
        });
        out.push_back(str.get_string(sid::kHeldByMarkets));
        walk_in_id_order<MarketRecord>(t, [&](std::int16_t id, MarketRecord& r) {
            held(ObjectKind::Marketplace, id, r.possessions, sid::kObjectHoldsFormat);
            return false;
        });
    }
    // Added in every case, so the reader can tell the end of the list from a full page.
    out.push_back(str.get_string(sid::kFinished));
    return out;
}

void SearchCommands::results_window(const std::vector<std::string>& lines) {
    Display& d = ctx_.display;
    const ScreenRect& b = kResultsBox;
    // The columns strictly between the box's left and right edges.
    const int width = b.x1 - b.x0 - 1;
    const std::string more = ctx_.strings.get_string(sid::kPressAKey);
    auto wait_at_bottom = [&] {
        // Right-aligned, with the last character just inside the right edge. A prompt too wide for
        // the box starts at the left instead and is cut.
        d.print_at(std::max(b.x0 + 1, b.x1 - static_cast<int>(more.size())), b.y1, cut_text(more, width));
        ctx_.input.read_event();
    };
    open_dialog_box(ctx_.clip, d, b);
    // The first line goes on the box's top row. Later pages start one row lower and the clearing
    // leaves the top row alone, so the title line stays visible throughout.
    int row = b.y0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The last row is kept for the prompt.
        if (row >= b.y1) {
            wait_at_bottom();
            // Clears down to and including the bottom row, which also removes the prompt.
            d.fill_cells(b.x0 + 1, b.x1 - 1, b.y0 + 1, b.y1);
            row = b.y0 + 1;
        }
        d.print_at(b.x0 + 1, row++, cut_text(lines[i], width));
    }
    // Waits once more after the last line, so a list that fits on one page does not vanish at
    // once.
    wait_at_bottom();
    ctx_.clip.clip_close();
}

void SearchCommands::search_resource() {
    if (!ctx_.world.is_open()) return;
    ResourceSearch& s = settings_.resource;
    // The include switches start as "Include" each time.
    bool provinces = true, markets = true, possessions = true;
    Form form(*this, sid::kResourceSearchTitle);
    SearchFields f{form, ctx_};
    // These functions hold references to the three local switches, which works because the form is
    // finished before this method returns.
    auto include = [](bool& on) {
        return [&on] { return std::string(on ? "Include" : "Exclude"); };
    };
    auto toggle = [](bool& on) { return [&on](std::int32_t) { on = !on; }; };
    // Unlike the race row this one asks straight away, even when a resource is set. Entering 0
    // clears it, and the search then yields no matches.
    form.add({kResourceId, 0, 'R', "Resource:", [&f, &s] { return f.item_name(s.resource); },
              [&form, &s](std::int32_t) {
                  if (auto v = form.ask("Resource: ", 0, kMaxItem, field::kItemNew))
                      s.resource = static_cast<std::int16_t>(*v);
              }});
    form.add({kProvincesId, 0, 'O', "Province:", include(provinces), toggle(provinces)});
    form.add({kMarketsId, 0, 'M', "Marketplace:", include(markets), toggle(markets)});
    form.add({kPossessionsId, 0, 'S', "Posession:", include(possessions), toggle(possessions)});
    form.add(f.proximity(s.near));
    if (!form.run()) return;
    // There is no display switch here: the lines go to the window whether or not a report is
    // active.
    results_window(resource_lines(provinces, markets, possessions));
    ctx_.hooks.request_full_redraw();
}

}  // namespace kv
