/*
 * Draws the form areas the object editors share and carries out their cursor and View commands.
 * The drawing helpers clear their box before printing, so a zone can be drawn again alone over its
 * old content. The command helpers report back whether the map cursor moved or whether the
 * editor's run loop goes on.
 */
#include "viewer/editor_zones.h"

#include "viewer/view_other.h"
#include "world/datestamp.h"

namespace kv {

void clear_label(Display& display, const ScreenRect& box) {
    display.set_text_colours(1, kFormInk);
    display.fill_cells(box.x0, box.x1, box.y0, box.y1);
    display.set_text_mode(TextMode::Transparent);
}

bool move_cursor_to(World& world, const std::optional<MapPoint>& place) {
    // Both tests come before the first write, so a refused place leaves the header untouched and
    // the narrowing casts see only coordinates inside the map.
    if (!place || !world.in_map(place->x, place->y)) return false;
    MapHeader& h = world.header();
    h.cursor_x = static_cast<std::int16_t>(place->x);
    h.cursor_y = static_cast<std::int16_t>(place->y);
    h.cursor_px = 0;
    h.cursor_py = 0;
    return true;
}

void draw_datestamp(Display& display, const ScreenRect& box, std::int32_t stamp) {
    clear_label(display, box);
    // Text past the box would survive the next clearing; a box from column 10 to 17 keeps 8
    // characters.
    if (stamp != 0) display.print_at(box.x0, box.y0, cut_text(format_datestamp(stamp), width_of(box)));
}

void draw_name_zone(const EditorContext& ctx, const ScreenRect& box, ObjectKind kind, std::int16_t id) {
    clear_label(ctx.display, box);
    const std::string name = ctx.names ? ctx.names->Objname(id, true, kind_index(kind)) : "";
    ctx.display.print_at(box.x0, box.y0, cut_text(name, width_of(box)));
}

void draw_owner_zone(const EditorContext& ctx, Reporter& rep, const ScreenRect& owner_box,
                     const ScreenRect& arms_box, std::int16_t owner, std::int16_t heraldry) {
    Display& d = ctx.display;
    clear_panel(d, owner_box);
    OwnerHeraldry(ctx, rep).owner_panel(owner_box, owner, heraldry);
    arms_icon(d, heraldry, arms_box);
    form_text(d);
}

FrameResult view_other_zone(const EditorContext& ctx, const std::function<bool()>& still_there) {
    const int left = View_other(ctx);
    // Looked up only after the command has run, since that may remove the object; with 0 left and
    // the object present the editor stays.
    const bool there = still_there();
    return left != 0 || !there ? FrameResult::Close : FrameResult::Stay;
}

void describe_on_opening(const EditorContext& ctx, std::int16_t id, const ForceRecord& rec) {
    // The overloads let open_owned_object pick the description by record type.
    if (ctx.descriptions) ctx.descriptions->describe_force(id, rec);
}
void describe_on_opening(const EditorContext& ctx, std::int16_t id, const CharacterRecord& rec) {
    if (ctx.descriptions) ctx.descriptions->describe_character(id, rec);
}
void describe_on_opening(const EditorContext& ctx, std::int16_t id, const GuildRecord& rec) {
    if (ctx.descriptions) ctx.descriptions->describe_guild(id, rec);
}
void describe_on_opening(const EditorContext& ctx, std::int16_t id, const MarketRecord& rec) {
    if (ctx.descriptions) ctx.descriptions->describe_market(id, rec);
}

}  // namespace kv
