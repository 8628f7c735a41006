// Section 21 of a turn report: marketplaces, their offers and stock.

#include <cmath>

#include "importer/turn_sections.h"

namespace kv {

namespace {

// Turns the marketplace lines of a report into market records, one at a time. Phrase 201 completes
// the market before it and opens the next, and phrase 0 completes the last. Offer lines fill the
// parallel arrays quantity, item and price at index offers_, while parts_ notes which groups were
// seen and goes along at the hand-over.
constexpr int kOffers = 12;

}  // namespace

void MarketsParser::complete(ReportReader& reader) {
    if (!open_) return;
    TurnParse& p = p_;
    if (parts_.flags & KnownParts::kMarketPossessions)
        market_.possessions = p.store_possessions(possessions_, market_.possessions);
    if (p.capture.filled() > 0) market_.heraldry = static_cast<std::int16_t>(p.captured_arms(p.capture, market_.owner));
    p.hand_over(reader, id_, market_, parts_);
    parts_ = {};
    possessions_.clear();
    p.capture.reset();
    open_ = false;
    id_ = 0;
}

void MarketsParser::parse(ReportReader& reader, int phrase, int) {
    LineReading line(reader);
    TurnParse& p = p_;
    ImportContext& ctx = p.ctx;
    const int count = line.count();
    if (phrase == 0) return complete(reader);
    if (phrase == 201) {
        complete(reader);
        const std::int32_t id = line.value(count - 1);
        // complete() has already closed the previous market, so after a refused id the lines up to
        // the next heading are ignored.
        if (id < 1 || id > 32767) {
            reader.log_unparsed();
            return;
        }
        open_ = true;
        id_ = static_cast<std::int16_t>(id);
        p.discard(market_);
        parts_ = {};
        offers_ = 0;
        possessions_.clear();
        p.capture.reset();
        // Drops the first token and the last two: 7 tokens leave tokens 1 to 4 as the name.
        const std::string name = line.join_n(1, count - 3);
        if (!name.empty()) market_.name = ctx.world.text().store_text(name);
        last_ = 201;
        return;
    }
    if (!open_) return;
    if (phrase != 205 && p.capture.take(phrase, line.tokens(), {})) return;
    switch (phrase) {
        case 203:
            if (count > 1) {
                const std::int32_t o = line.value(count - 2);
                if (o >= 0 && o <= 32767) market_.owner = static_cast<std::int16_t>(o);
            }
            break;
        case 152:
            if (count >= 1) {
                const std::int32_t f = line.value(count - 1);
                if (f >= 1 && f <= 32767) market_.in_force = static_cast<std::int16_t>(f);
            }
            break;
        case 154:
            if (line.text(count - 1) != "{Masked}") p.capture.start();
            break;
        case 159:
            possessions_.clear();
            parts_.flags |= KnownParts::kMarketPossessions;
            break;
        case 46:
            p.possession_entry(line, possessions_, false, market_.possessions);
            break;
        case 205:
            // Marks the offers as known even when no offer line follows.
            parts_.flags |= KnownParts::kMarketItems;
            break;
        case 210: {
            const int k = line.index_of("#");
            // The quantity stands just before "#", so "#" must be at index 2 or later. Offers
            // beyond the twelfth are ignored, as the arrays are filled by offers_.
            if (k <= 1 || offers_ >= kOffers) break;
            const std::int32_t item = line.value(k + 1);
            if (item < 1 || item > 32767) break;
            // Tenths of a crown, rounded to the nearest.
            long long price = std::llround(static_cast<double>(line.tokens().decimal_value(count - 2)) * 10.0);
            // A second token beginning with P makes the price negative: 2.5 crowns become 25
            // tenths and are stored as -25.
            if (!line.text(1).empty() && line.text(1)[0] == 'P') price = -price;
            market_.quantity[offers_] = clamp16(std::clamp(line.value(k - 1), 0, 32000));
            market_.item[offers_] = static_cast<std::int16_t>(item);
            market_.price[offers_] = clamp16(price);
            // The name lies between the item number and the last two tokens, the first of which is
            // the price. Only numbers below 3000 are named, and set_item_name leaves a number
            // already listed alone.
            if (item < 3000) ctx.symbols.set_item_name(item, line.join_n(k + 2, count - k - 4));
            ++offers_;
            parts_.flags |= KnownParts::kMarketItems;
            break;
        }
        default:
            break;
    }
    last_ = phrase;
}

}  // namespace kv
