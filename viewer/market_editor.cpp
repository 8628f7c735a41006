#include "viewer/market_editor.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "viewer/comments.h"
#include "viewer/editor_zones.h"
#include "viewer/date_dialogs.h"
#include "viewer/guild_editor.h"
#include "viewer/owner_heraldry.h"
#include "viewer/possession_editor.h"
#include "viewer/troop_editor.h"
#include "viewer/view_other.h"
#include "world/datestamp.h"

namespace kv {

namespace {

constexpr int kHeadingColour = 10;
constexpr int kOffersPerColumn = 6;
constexpr int kItemWidth = 22;
// The typed price: a sign, digits and a fraction.
constexpr int kPriceChars = 8;
// Columns of the offer editor's fields, from its window's first.
constexpr int kItemField = 1, kQtyField = 31, kPriceField = 39;


template <class... A>
std::string fmt(std::string_view f, const A&... args) {
    return format_checked(f, {FmtArg(args)...});
}

}  // namespace

// ---------------------------------------------------------------- rules

std::optional<std::int16_t> MarketEditor::price_tenths(double crowns) {
    const double tenths = std::trunc((crowns >= 0 ? crowns + 0.01 : crowns - 0.01) * 10.0);
    // Also refuses what is not a number at all.
    if (!(tenths >= std::numeric_limits<std::int16_t>::min() && tenths <= std::numeric_limits<std::int16_t>::max()))
        return std::nullopt;
    return static_cast<std::int16_t>(tenths);
}

std::string MarketEditor::offer_item(const ItemList& items, const StringTable& strings, std::int16_t item) {
    if (item > kTradeGoodsAbove) return format_checked(strings.get_string(sid::kSpecialNumberFormat), {int{item}});
    return items.item_name(item);
}

// ---------------------------------------------------------------- zones

const FrameDef<MarketEditor>& MarketEditor::frame_def() {
    static constexpr Zone<M> kZones[] = {
        // id          box           keys title draw               edit
        {kTitleId, kTitleBox, "N", "", &M::draw_title, &M::edit_name},
        {kDateId, kDateBox, "Z", "", &M::draw_date, &M::edit_date},
        {kViewId, {}, "V", "", nullptr, &M::view_other, &M::interactive, {"View", 38, 2, 0}},
        {kMoveToId, {}, "M", "", nullptr, &M::move_to, &M::interactive, {"MoveTo", 46, 2, 0}},
        {kLocationId, kLocationBox, "L", "", &M::draw_location, &M::edit_location},
        {kGuardsId, kGuardsBox, "G", "", &M::draw_guards, &M::edit_guards},
        {kPossessionsId, {}, "P", "", &M::draw_possessions, &M::edit_possessions},
        {kOwnerId, kOwnerBox, "O", "", &M::draw_owner, &M::edit_owner},
        {kItemsId, kItemsBox, "I", "", &M::draw_items, &M::edit_offers},
        {kCommentsId, kCommentsBox, "C", "", &M::draw_comments, &M::edit_comments},
    };
    static constexpr FrameDef<M> kDef{kZones};
    return kDef;
}

// ---------------------------------------------------------------- drawing

void MarketEditor::draw_location() {
    Display& d = ctx_.display;
    clear_panel(d, kLocationBox);
    std::string text = "Location: ";
    const std::int16_t force = rec().in_force;
    const std::optional<MapPoint> p = Objxy(ctx_.world, rec());
    if (p && ctx_.names) {
        // Copied out of the shared name buffer before anything is added.
        const std::string name = ctx_.names->Objname(force, true, kind_index(ObjectKind::Force));
        text += "in " + name + fmt(" at %d , %d", p->x + 1, p->y + 1);
    } else {
        text += "unknown";
    }
    d.print_highlighted(cut_text(text, width_of(kLocationBox)), kLocationBox.x0, kLocationBox.y0, kHotColour, 1, 0);
    d.set_text_colours(1, kFormInk);
}

void MarketEditor::draw_possessions() {
    Display& d = ctx_.display;
    clear_label(d, cells(kRectCells, kPossessionsCol, kArmsBox.x0 - 2, kPossessionsRow, kPossessionsRow));
    possessions_indicator(d, ctx_.input, ctx_.strings, ctx_.world.text(), rec().possessions, kPossessionsCol,
                          kPossessionsRow, 0, kPossessionsId);
    form_text(d);
}

// The non-empty offers in slot order, six to a column; the right column
// and its headings only when there are more than six.
void MarketEditor::draw_items() {
    Display& d = ctx_.display;
    const ScreenRect& b = kItemsBox;
    clear_panel(d, b);
    // The panel's title in the gap of the frame above it, 'I' highlighted.
    static constexpr std::string_view kTitle = "Marketplace Items";
    d.set_text_colours(1, kFormInk);
    d.fill_cells(b.x0, b.x0 + static_cast<int>(kTitle.size()) - 1, b.y0 - 1, b.y0 - 1);
    d.set_text_mode(TextMode::Transparent);
    d.print_highlighted(kTitle, b.x0, b.y0 - 1, kHotColour, 1, 12);

    std::array<int, kOffers> shown{};
    int n = 0;
    for (int s = 0; s < kOffers; ++s)
        if (rec().item[s] != 0) shown[static_cast<std::size_t>(n++)] = s;
    const int columns = n > kOffersPerColumn ? 2 : 1;
    for (int c = 0; c < columns; ++c) {
        const int col = b.x0 + 1 + c * kRightColumn;
        d.set_text_colours(kHeadingColour, kFormInk);
        d.print_at(col, b.y0, "Item");
        d.print_at(col + kQtyColumn + 1, b.y0, "Qty");
        d.print_at(col + kPriceColumn + 1, b.y0, "Price");
    }
    d.set_text_colours(1, kFormInk);
    for (int i = 0; i < n; ++i) {
        const int s = shown[static_cast<std::size_t>(i)];
        const int col = b.x0 + 1 + (i / kOffersPerColumn) * kRightColumn;
        const int row = b.y0 + 1 + i % kOffersPerColumn;
        const int price = rec().price[s];
        d.print_at(col, row, cut_text(offer_item(ctx_.world.items(), ctx_.strings, rec().item[s]), kItemWidth));
        d.print_at(col + kQtyColumn, row, price < 0 ? std::string(" Buy") : fmt("%4d", int{rec().quantity[s]}));
        d.print_at(col + kPriceColumn, row, fmt("%6.1f", std::abs(price) * 0.1));
    }
}

void MarketEditor::draw_comments() {
    draw_comments_zone(ctx_, kCommentsBox, rec());
}

// ---------------------------------------------------------------- commands

// One row of the offer editor as it stands.
void MarketEditor::draw_offer_row(int slot) {
    Display& d = ctx_.display;
    const ScreenRect& w = kOfferWindow;
    const int row = w.y0 + 1 + slot;
    d.fill_cells(w.x0, w.x1, row, row);
    const std::int16_t item = rec().item[slot];
    if (item == 0) return;
    d.print_at(w.x0 + kItemField, row, ">" + cut_text(offer_item(ctx_.world.items(), ctx_.strings, item),
                                                      kQtyField - kItemField - 2));
    d.print_at(w.x0 + kQtyField, row, ">" + std::to_string(rec().quantity[slot]));
    d.print_at(w.x0 + kPriceField, row, ">" + fmt("%.1f", rec().price[slot] * 0.1));
}

// A price whose tenths do not fit the field is refused: the field stays
// open until one fits (a typed price can never wrap into a purchase).
void MarketEditor::edit_price(int col, int row, int slot) {
    Display& d = ctx_.display;
    const ScreenRect& w = kOfferWindow;
    const std::int16_t stored = rec().price[slot];
    float crowns = static_cast<float>(stored * 0.1);
    for (;;) {
        const float typed = ctx_.fields.edit_decimal(col, row, ">", crowns, kPriceChars);
        // The value shown and kept on Enter alone is the stored price.
        if (typed == crowns) return;
        if (const std::optional<std::int16_t> tenths = price_tenths(typed)) {
            rec().price[slot] = *tenths;
            return;
        }
        d.fill_cells(col, w.x1, row, row);
    }
}

// Slot by slot: the item (an item left 0, or one of 8001 and above, ends
// the editing), its quantity and its price.
FrameResult MarketEditor::edit_offers(const ZoneEvent&) {
    stamp();
    const ScreenRect& w = kOfferWindow;
    Display& d = ctx_.display;
    open_dialog_box(ctx_.clip, d, w);
    d.print_at(w.x0 + kItemField, w.y0, " Item");
    d.print_at(w.x0 + kQtyField + 1, w.y0, "Qty");
    d.print_at(w.x0 + kPriceField + 1, w.y0, "Price");
    for (int s = 0; s < kOffers; ++s) draw_offer_row(s);
    for (int s = 0; s < kOffers; ++s) {
        const int row = w.y0 + 1 + s;
        d.fill_cells(w.x0, w.x1, row, row);
        const std::int16_t old = rec().item[s];
        std::int16_t item = old;
        ctx_.fields.edit_field(w.x0 + kItemField, row, ">", item, 0, 9999, field::kItemOrSpecial);
        if (item >= kEndOffersItem) {
            // The way out that keeps this slot as it was.
            draw_offer_row(s);
            break;
        }
        rec().item[s] = item;
        if (item == 0) {
            // An emptied slot keeps no quantity or price of the old offer.
            rec().quantity[s] = 0;
            rec().price[s] = 0;
            break;
        }
        // The item as the panel names it (a typed trade good by its number).
        d.fill_cells(w.x0 + kItemField, w.x1, row, row);
        d.print_at(w.x0 + kItemField, row,
                   ">" + cut_text(offer_item(ctx_.world.items(), ctx_.strings, item), kQtyField - kItemField - 2));
        std::int16_t qty = rec().quantity[s];
        ctx_.fields.edit_field(w.x0 + kQtyField, row, ">", qty, 0, 32000, field::kShortEdit);
        rec().quantity[s] = qty;
        d.fill_cells(w.x0 + kPriceField, w.x1, row, row);
        edit_price(w.x0 + kPriceField, row, s);
    }
    ctx_.clip.clip_close();
    frame().redraw(kItemsId);
    return FrameResult::Stay;
}

// ---------------------------------------------------------------- opening

int MarketEditor::market_editor(std::int16_t id, bool interactive) {
    id_ = id;
    refresh();
    if (!record_) return 0;
    interactive_ = interactive;
    open_owned_object(ctx_, id_, rec());
    if (!interactive) {
        frame().draw();
        return 0;
    }
    frame().run();
    return 0;
}

}  // namespace kv
