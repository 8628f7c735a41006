#pragma once
// The zones the object editors (force, character, guild, marketplace,
// faction) share, drawn and edited the same way on every form: the
// datestamp, the name dialog, the owner with its coat of arms, the two
// comment lines, View and MoveTo, and what each editor
// does to its object on opening. Each editor keeps its own boxes and keys
// in its zone table; its zone functions hand the record and their boxes
// to these.
//
// The records are packed: every helper copies a field out, edits the copy
// and writes it back.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/reporter.h"
#include "ui/display.h"
#include "viewer/comments.h"
#include "viewer/date_dialogs.h"
#include "viewer/editor_frame.h"
#include "viewer/form.h"
#include "viewer/owner_heraldry.h"
#include "world/records.h"

namespace kv {

// The number of text columns of a box.
inline int width_of(const ScreenRect& box) { return box.x1 - box.x0 + 1; }

// Clears a one-row label area of a form for transparent text 1 on the form
// colour.
void clear_label(Display& display, const ScreenRect& box);

// The map cursor set to a place, its pixel offset 0 so that the map view
// centres on it. False (nothing changed) when there is no place or it lies
// outside the map.
bool move_cursor_to(World& world, const std::optional<MapPoint>& place);

// The datestamp zone: the box cleared, the date in text 1 on the form
// colour, cut to the box; nothing for a stamp of 0.
void draw_datestamp(Display& display, const ScreenRect& box, std::int32_t stamp);

// The name zone: the box cleared and the object's display name in text 1,
// cut to the box. The name is user text: printed, never used as a format.
void draw_name_zone(const EditorContext& ctx, const ScreenRect& box, ObjectKind kind, std::int16_t id);

// The owner zone: the owner panel (an owner of -1 shows only the colours)
// and the coat of arms in its own box; ends with transparent text 1.
void draw_owner_zone(const EditorContext& ctx, Reporter& rep, const ScreenRect& owner_box,
                     const ScreenRect& arms_box, std::int16_t owner, std::int16_t heraldry);

// The comments zone: the panel cleared and the record's two comment lines.
template <class R>
void draw_comments_zone(const EditorContext& ctx, const ScreenRect& box, const R& rec) {
    clear_panel(ctx.display, box);
    comments_panel(ctx.display, ctx.world.text(), box, {rec.comments[0], rec.comments[1]});
}

// The date dialog on the record's datestamp; true when a date was taken.
template <class R>
bool edit_date_zone(const EditorContext& ctx, const ScreenRect& dialog, R& rec) {
    std::int32_t stamp = rec.datestamp;
    if (!edit_datestamp(ctx.display, ctx.clip, ctx.fields, ctx.strings, stamp, dialog)) return false;
    rec.datestamp = stamp;
    return true;
}

// The name dialog: one stored-text field in its own dialog box.
template <class R>
void edit_name_zone(const EditorContext& ctx, const ScreenRect& dialog, R& rec, int max_length) {
    TextHandle name = rec.name;
    open_dialog_box(ctx.clip, ctx.display, dialog);
    ctx.fields.edit_field(dialog.x0, dialog.y0, "", name, 0, max_length, field::kStoredText);
    ctx.clip.clip_close();
    rec.name = name;
}

// The comment editor on the record's two comment lines.
template <class R>
void edit_comments_zone(const EditorContext& ctx, const ScreenRect& dialog, R& rec) {
    std::array<TextHandle, 2> comments = {rec.comments[0], rec.comments[1]};
    comment_editor(ctx.display, ctx.input, ctx.clip, ctx.fields, ctx.world.text(), dialog, comments, 70);
    rec.comments[0] = comments[0];
    rec.comments[1] = comments[1];
}

// The owner and coat-of-arms dialog on the record's owner and heraldry.
template <class R>
void edit_owner_zone(const EditorContext& ctx, Reporter& rep, const ScreenRect& dialog, R& rec, OwnerMode mode) {
    std::int16_t owner = rec.owner, heraldry = rec.heraldry;
    OwnerHeraldry(ctx, rep).owner_dialog(dialog, owner, heraldry, mode);
    rec.owner = owner;
    rec.heraldry = heraldry;
}

// View: the view-other command. The editor closes when it left a view
// request or when its own object is gone afterwards (`still_there` looks
// the object up again).
FrameResult view_other_zone(const EditorContext& ctx, const std::function<bool()>& still_there);

// MoveTo: the map centres on the object's place and the editor closes; an
// object without a place on the map changes nothing.
template <class R>
FrameResult move_to_zone(const EditorContext& ctx, const R& rec) {
    return move_cursor_to(ctx.world, Objxy(ctx.world, rec)) ? FrameResult::Close : FrameResult::Stay;
}

// Describes an object into the report on opening (written only while a
// report is open).
void describe_on_opening(const EditorContext& ctx, std::int16_t id, const ForceRecord& rec);
void describe_on_opening(const EditorContext& ctx, std::int16_t id, const CharacterRecord& rec);
void describe_on_opening(const EditorContext& ctx, std::int16_t id, const GuildRecord& rec);
void describe_on_opening(const EditorContext& ctx, std::int16_t id, const MarketRecord& rec);

// On opening a force, guild or marketplace: a coat of arms (not -1)
// follows its owner's colours, then the object is described.
template <class R>
void open_owned_object(const EditorContext& ctx, std::int16_t id, R& rec) {
    std::int16_t heraldry = rec.heraldry;
    follow_owner_colours(ctx.world, rec.owner, heraldry);
    rec.heraldry = heraldry;
    describe_on_opening(ctx, id, rec);
}

}  // namespace kv
