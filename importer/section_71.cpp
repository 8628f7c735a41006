// Sections 56 and 71 of a turn report: the province survey, and the
// provinces with the forces standing in them.

#include "foundation/string_ids.h"
#include "importer/turn_sections.h"

namespace kv {

namespace {

// Reads two related sections with one parser, survey_ telling which is being read. A survey line
// (432) or a province heading (502) opens a province, and the lines after it fill in its terrain,
// land, resources, herds and roads. Outside the survey, force headings (201 and 504) follow their
// province and take its coordinates. The province, force and capture are kept in the shared
// TurnParse, and complete() hands over whatever is pending before another heading reuses them.
constexpr int kForceTypeCount = 10;
constexpr int kRoadDirectionFirst = 193;
constexpr int kDirections = 8;

}  // namespace

void ProvincesParser::open_province(int x, int y) {
    province_open_ = true;
    x_ = x;
    y_ = y;
    p_.discard(p_.province);
    p_.province_parts = {};
}

void ProvincesParser::complete(ReportReader& reader) {
    TurnParse& p = p_;
    if (province_open_) {
        p.hand_over_province(reader, x_, y_);
        province_open_ = false;
    }
    // Takes only a force opened by a heading here; one with force_open set belongs to the other
    // section and is finished by complete_force.
    if (p.force_id > 0 && !p.force_open) {
        if (p.capture.filled() > 0) p.force.heraldry = static_cast<std::int16_t>(p.captured_arms(p.capture, 0));
        p.hand_over(reader, p.force_id, p.force, p.force_parts);
        p.force_parts = {};
        p.force_id = 0;
    }
    p.capture.reset();
}

void ProvincesParser::parse(ReportReader& reader, int phrase, int) {
    LineReading line(reader);
    TurnParse& p = p_;
    ImportContext& ctx = p.ctx;
    TokenLine& t = line.tokens();
    const int count = line.count();
    // The forces of section 11 are complete before provinces are read.
    if (p.force_open) p.complete_force(reader);
    // In the survey only the end, fertility, province, herd and road lines count.
    if (survey_ && phrase != 0 && phrase != 91 && phrase != 432 && phrase != 503 && phrase != 505) return;

    // The line after a 504 heading is the force's name, unless it is phrase 98 or a new province.
    // Setting last_ to 0 limits this to one line, and a name already present is kept.
    if (!survey_ && last_ == 504 && phrase != 98 && phrase != 502 && p.force_id > 0) {
        const std::string name = line.join_rest(0);
        if (!name.empty() && p.force.name == kNoText) p.force.name = ctx.world.text().store_text(name);
        last_ = 0;
        return;
    }
    // Headings bypass the capture, so arms still being collected cannot swallow them.
    if (phrase != 201 && phrase != 502 && phrase != 504 && phrase != 432 && p.capture.take(phrase, t, {})) return;

    switch (phrase) {
        case 0:
            complete(reader);
            break;
        case 502: {
            if (survey_ || line.w_at(1) < 1 || line.w_at(2) < 1) break;
            complete(reader);
            open_province(line.w(1) - 1, line.w(2) - 1);
            const int colon = line.index_of(":");
            if (colon > 0) {
                // The terrain starts three tokens after the colon, and a decimal at the end takes
                // the last three tokens with it. With 12 tokens and the colon at 5 that leaves 4
                // words, or 1 if the line ends in a decimal.
                const int n = count - (colon + 3) - (t.is_decimal(count - 1) ? 3 : 0);
                ctx.symbols.learn_terrain(t, p.province, colon + 3, n, true);
            }
            break;
        }
        case 432: {
            if (!survey_ || line.ints() < 2) break;
            complete(reader);
            open_province(line.w(1) - 1, line.w(2) - 1);
            const int after = line.w_at(2) + 1;
            if (after < count && t.is_word(after)) {
                std::vector<std::string> words;
                for (int i = after; i < count; ++i) {
                    std::string w(t.text(i));
                    // A colon standing alone ends the terrain words.
                    if (w == ":") break;
                    words.push_back(w);
                }
                // "(Forest)" or "(Coastal Plains)": both parentheses go.
                if (!words.empty() && !words.front().empty() && words.front().front() == '(') words.front().erase(0, 1);
                if (!words.empty() && !words.back().empty() && words.back().back() == ')') words.back().pop_back();
                ctx.symbols.learn_terrain_words(p.province, std::move(words), true);
            }
            break;
        }
        case 201:
        case 504: {
            const int at = line.index_of("ID#");
            if (survey_ || at <= 0) break;
            // Also closes the province, but x_ and y_ remain, so the forces listed under it still
            // get its position.
            complete(reader);
            const std::int32_t id = line.value(at + 1);
            if (id < 1 || id > 32767) {
                reader.log_unparsed();
                break;
            }
            p.force_id = static_cast<std::int16_t>(id);
            p.discard(p.force);
            p.force_parts = {};
            p.force.x = static_cast<std::int16_t>(x_);
            p.force.y = static_cast<std::int16_t>(y_);
            if (phrase == 504) {
                p.force.force_type = 1;
            } else {
                const int m = ctx.symbols.best_string_match(line.join_until(1, "ID#"), sid::kForceTypeFirst,
                                                            kForceTypeCount);
                // No match gives a negative difference and fails the test too; types 0 and 1 are
                // not stored either, leaving the record's own value.
                if (m - sid::kForceTypeFirst > 1) p.force.force_type = static_cast<std::uint8_t>(m - sid::kForceTypeFirst);
            }
            break;
        }
        case 82:
            if (p.force_id > 0 && count > 2) {
                const std::int32_t o = line.value(count - 2);
                if (o >= 0 && o <= 32767) p.force.owner = static_cast<std::int16_t>(o);
            }
            break;
        case 83:
            if (p.force_id > 0 && line.text(count - 1) != "{Masked}") p.capture.start();
            break;
        case 91:
        case 92:
        case 93:
        case 94:
        case 95:
        case 96:
            // complete() closes the province at its first force heading, so land and resource
            // lines after that are ignored.
            if (!province_open_) break;
            if (phrase == 91) {
                p.province_parts.flags |= KnownParts::kProvinceLand;
                p.fertility_line(line);
            } else {
                p.province_parts.flags |= KnownParts::kProvinceSpecials;
                p.resource_line(line, phrase);
            }
            break;
        case 503: {
            if (!province_open_ || line.w_at(1) < 1 || line.w_at(2) < 1) break;
            p.province.herd_number = clamp16(std::clamp(line.w(1), 0, 5000));
            p.province.herd_size = clamp16(std::clamp(line.w(2), 0, 32000));
            p.province_parts.flags |= KnownParts::kProvinceHerd;
            // The name begins two tokens after the second number, and the last character of the
            // line is cut off before the search.
            std::string animal = line.join_rest(line.w_at(2) + 2);
            if (!animal.empty()) animal.pop_back();
            if (animal.empty()) break;
            int a = ctx.symbols.find_item(animal, item_ranges::kHerdAnimal);
            if (a < 1) a = ctx.symbols.ask_id(animal, "animal");
            if (a > 0) p.province.herd_animal = clamp16(a);
            break;
        }
        case 505: {
            if (!province_open_ || count <= 1) break;
            std::string dir = line.text(count - 1);
            if (!dir.empty()) dir.pop_back();
            const int r = ctx.symbols.best_string_match(dir, kRoadDirectionFirst, kDirections);
            // Each direction has its own bit, so several road lines add up: the first sets 1 and
            // the third sets 4, giving 5. Eight directions just fill the byte.
            if (r >= 0) p.province.road = static_cast<std::uint8_t>(p.province.road | (1u << (r - kRoadDirectionFirst)));
            break;
        }
        default:
            break;
    }
    last_ = phrase;
}

}  // namespace kv
