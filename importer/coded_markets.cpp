// Marketplaces of a tagged report (codes 401-499).

#include <cmath>

#include "importer/coded_sections.h"

namespace kv {

namespace {

constexpr int kOffers = 12;
// Limits the search by name in offers() to these item numbers.
constexpr ItemRange kOfferItems[] = {{1, 200}, {261, 280}, {291, 305}, {390, 1300}};

}  // namespace

void CodedMarkets::reset() {
    c_.reset();
    market_ = new_marketplace();
    parts_ = {};
    owner_ = new_character();
    offers_ = 0;
}

// Called on code 0 and by head(), so the last market and those followed by another are all stored.
void CodedMarkets::complete(ReportReader&) {
    if (c_.id == 0) return;
    p_.store_holding(c_, market_, parts_);
    reset();
}

void CodedMarkets::parse(ReportReader& reader, int code, int) {
    if (code == 0) return complete(reader);
    p_.line.load(reader.tokens());
    if (code == 401) return head(reader);
    if (c_.id == 0) return;
    if (p_.shared_code(reader, code, c_, market_, &parts_)) return;
    switch (code) {
        case 11: p_.owner_line(market_.owner, owner_); break;
        case 17: p_.guards_line(reader, market_, parts_, KnownParts::kMarketGuards); break;
        case 402: {
            int at = -1;
            const std::int16_t in = p_.head_id(reader, at);
            if (in > 0) market_.in_force = in;
            break;
        }
        case 404: offers(); break;
        default: break;
    }
}

void CodedMarkets::head(ReportReader& reader) {
    complete(reader);
    int c = -1;
    const std::int16_t id = p_.head_id(reader, c, true);
    if (id <= 0) return;
    reset();
    c_.id = id;
    // The name lies between "The" and the id; an id at word 2 means that there is none.
    if (c >= 3) {
        const std::string name = p_.line.join(2, c - 2);
        if (!name.empty()) market_.name = p_.texts().store_text(name);
    }
}

void CodedMarkets::offers() {
    // "  <item>  <qty>  <price>  " or "  <item>  BUY  <price>  ", two to a
    // line; the price is written in tenths.
    CodedLine& l = p_.line;
    // d marks the first word of the current offer and c searches for its price, the next decimal.
    // "Iron Ore 20 1.5" has d at 1 and c at 4, so the name is words 1 and 2, the quantity 20 and
    // the price 15.
    int d = 1;
    for (int c = d; c < l.count() && offers_ < kOffers; ++c) {
        if (!l.is_decimal(c) || c < 2) continue;
        const bool buy = l.text(c - 1) == "BUY";
        // A price with neither a quantity nor BUY before it does not fit the pattern, so the rest
        // of the line is given up.
        if (!buy && !l.is_integer(c - 1)) break;
        const long long tenths = std::llround(l.decimal(c) * 10.0);
        std::int16_t item = 0;
        // "TG #n" gives the item by number, so no name lookup is needed.
        if (l.text(d) == "TG") {
            const long long tg = l.number_after_hash(d + 1);
            if (tg >= 1 && tg <= 32767) item = static_cast<std::int16_t>(tg);
        } else {
            const std::string name = l.join(d, c - d - 1);
            if (!name.empty()) item = clamp16(p_.ctx.symbols.find_item(name, kOfferItems));
        }
        if (item >= 1) {
            market_.item[offers_] = item;
            // A negative price marks a BUY offer, whose quantity is set to 1 since none is
            // written.
            market_.price[offers_] = clamp16(buy ? -tenths : tenths);
            market_.quantity[offers_] = buy ? std::int16_t{1} : clamp16(l.value(c - 1));
            ++offers_;
            parts_.flags |= KnownParts::kMarketItems;
        }
        // Moves on even if the item was not recognised, so that its words do not join the next
        // name.
        d = c + 1;
    }
}

}  // namespace kv
