#pragma once
// The marketplace editor: one marketplace on a full-width form, edited by
// single keys or clicks on its panels and buttons: name, containing force,
// the twelve offers (item or trade good, quantity, price; a negative price
// means the marketplace buys), guards, owner and colours, comments,
// possessions and datestamp. "View" jumps to any other object and "MoveTo"
// centres the map on the marketplace.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "foundation/reporter.h"
#include "viewer/editor_frame.h"
#include "viewer/guild_editor.h"
#include "world/records.h"

namespace kv {

class MarketEditor : GuildOrMarketEditor<MarketEditor, MarketRecord> {
public:
    enum : std::int32_t {
        kTitleId = 1,
        kDateId = 2,
        kViewId = 3,
        kMoveToId = 4,
        kLocationId = 5,
        kGuardsId = 6,
        kOwnerId = 7,
        kItemsId = 8,
        kCommentsId = 9,
        kPossessionsId = 10,
    };
    static constexpr int kOffers = 12;
    static constexpr int kNameMax = 20;
    // Item numbers above this are trade goods, shown by number.
    static constexpr int kTradeGoodsAbove = 3000;
    // An item typed at or above this ends the offer editor.
    static constexpr int kEndOffersItem = 8001;

    static constexpr ScreenRect kTitleBox = cells(kRectCells, 3, 34, 2, 2);
    static constexpr ScreenRect kDateBox = cells(kRectCells, 58, 75, 2, 2);
    static constexpr ScreenRect kLocationBox = cells(kRectCells, 3, 62, 4, 4);
    static constexpr ScreenRect kArmsBox = cells(kRectCells | kRectFrame, 66, 75, 4, 6);
    static constexpr ScreenRect kGuardsBox = cells(kRectCells, 3, 22, 6, 6);
    static constexpr int kPossessionsCol = 30, kPossessionsRow = 6;
    static constexpr ScreenRect kOwnerBox = cells(kRectCells, 3, 75, 8, 10);
    static constexpr ScreenRect kItemsBox = cells(kRectCells, 3, 75, 12, 18);
    static constexpr ScreenRect kCommentsBox = cells(kRectCells, 3, 75, 20, 21);
    // Columns of an offer row, from the column's first; the right column
    // stands this far from the left one.
    static constexpr int kQtyColumn = 23, kPriceColumn = 28, kRightColumn = 37;

    static constexpr ScreenRect kNameDialog = cells(kRectCells | kRectWide, 5, 32, 3, 3);
    static constexpr ScreenRect kDateDialog = cells(kRectCells | kRectWide, 30, 74, 3, 3);
    static constexpr ScreenRect kLocationDialog = cells(kRectCells | kRectWide, 14, 69, 5, 5);
    static constexpr ScreenRect kOfferWindow = cells(kRectCells | kRectWide, 14, 64, 5, 17);
    static constexpr ScreenRect kOwnerDialog = cells(kRectCells | kRectWide, 4, 74, 11, 18);
    static constexpr ScreenRect kCommentDialog = cells(kRectCells | kRectWide, 4, 74, 18, 19);
    static constexpr ScreenRect kPossessionBox = cells(kRectCells | kRectWide, 8, 72, 4, 20);

    MarketEditor(EditorContext ctx, Reporter& rep) : GuildOrMarketEditor(std::move(ctx), rep) {}

    // Shows marketplace `id` and, when interactive, edits it until Esc or a
    // jump to another view. Returns 0 (its layout never changes); a missing
    // marketplace opens nothing.
    int market_editor(std::int16_t id, bool interactive);

    // The stored price (tenths of a crown) of a price typed in crowns:
    // the integer part of (p + 0.01) x 10, of (p - 0.01) x 10 for a negative
    // p. None when that does not fit the signed 16-bit field.
    static std::optional<std::int16_t> price_tenths(double crowns);
    // The item of an offer as shown: its name, or "TG #n" for a trade good.
    static std::string offer_item(const ItemList& items, const StringTable& strings, std::int16_t item);

private:
    using M = MarketEditor;
    friend GuildOrMarketEditor;
    static const FrameDef<MarketEditor>& frame_def();
    EditorFrame<MarketEditor> frame() { return {ctx_, *this, frame_def()}; }

    void draw_location();
    void draw_possessions();
    void draw_items();
    void draw_comments();
    void draw_offer_row(int slot);

    FrameResult edit_offers(const ZoneEvent& ev);
    // The price field of one offer: stays open until the typed price fits.
    void edit_price(int col, int row, int slot);
};

}  // namespace kv
