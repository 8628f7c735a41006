/*
 * Merges objects read from a report into the master database. update_object stores an object whose
 * id is new and merges a known one field by field; update_province always merges. To merge a
 * field, both sides are packed into FieldValue numbers and texts for compare_field, which answers
 * 1 for the import and 0 for the master. It settles plain cases through sameness and leaves the
 * rest to the category's conflict mode, which may ask the user. begin_merge must come first, as it
 * sets the category, title and dates used there. Text handles have one owner, so the losing side's
 * handle is freed.
 */
#include "importer/object_update.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "world/blob.h"
#include "world/datestamp.h"
#include "world/objname.h"
#include "world/possessions.h"
#include "world/rules.h"
#include "world/teaching.h"

namespace kv {

namespace {

constexpr std::string_view kMaster = "Master";
constexpr std::string_view kImport = "Import";
constexpr std::string_view kUnowned = "unowned";
constexpr std::string_view kNone = "none";
constexpr std::size_t kLineLimit = 80;
constexpr int kBoxFrameLines = 5;  // title, heads, rule; blank, prompt
constexpr int kAttributeCount = 19;
constexpr int kSkillSlots = 3;
constexpr int kLastSpellSlot = 5;
constexpr int kMarkCount = 6;
constexpr int kOfferCount = 12;
constexpr int kSpecialItemBase = 417;
constexpr int kTradeGoodsAbove = 3000;

// A missing number reads as 0, so a shorter list compares as if it were filled up with zeros.
std::int32_t num(const FieldValue& v, std::size_t k) { return k < v.nums.size() ? v.nums[k] : 0; }
// The view points into the FieldValue, which must outlive it; a missing text reads as empty.
std::string_view text(const FieldValue& v, std::size_t k) {
    return k < v.texts.size() ? std::string_view(v.texts[k]) : std::string_view();
}

std::string cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

// Two texts side by side, each cut to its column.
std::string pair(std::string_view left, std::string_view right) {
    std::string l = cut(left, kColumn);
    // Padding the left text to the full column keeps the right texts aligned under their heading,
    // whatever the left length.
    l.resize(kColumn, ' ');
    return l + cut(right, kColumn);
}

// A label from the string file without its trailing " : ".
std::string bare_label(std::string label) {
    while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.pop_back();
    return label;
}

bool same_tagged(const TaggedValue& a, const TaggedValue& b) {
    // Values of one kind that print alike count as the same, since the user could not tell them
    // apart in the box.
    return a.kind == b.kind && format_stat(a) == format_stat(b);
}

FieldValue nums_of(std::initializer_list<std::int32_t> n) { return FieldValue{std::vector<std::int32_t>(n), {}}; }

std::string date_text(std::uint32_t stamp) {
    const std::string t = format_datestamp(static_cast<std::int32_t>(stamp));
    return t.empty() ? std::string(kNone) : t;
}

}  // namespace

void set_default_skills(GuildRecord& g, int type) {
    // An unknown type leaves the guild's skills as they are.
    if (type < 0 || type >= kGuildDefaultTypes) return;
    // A spell guild gets a default for its first slot only, so spells already in the later slots
    // survive.
    const int slots = type == kSpellGuildType ? 1 : kTeachingSlots;
    const TeachingRow row = teaching_of(type);
    // The table counts skills from 1 and the record from 0: an entry of 5 is stored as skill 4,
    // and an entry of 0 as -1, which ends the price loop in merge_guild.
    for (int k = 0; k < slots; ++k) g.teaches[k] = static_cast<std::int16_t>(row[static_cast<std::size_t>(k)] - 1);
}

ObjectUpdate::ObjectUpdate(World& world, const StringTable& strings, Reporter& rep, ImportUi& ui,
                           ImportDialogs& dialogs, HeraldryImport& heraldry, NameFn names)
    : world_(world),
      texts_(world.text()),
      strings_(strings),
      rep_(rep),
      ui_(ui),
      dialogs_(dialogs),
      heraldry_(heraldry),
      names_(std::move(names)) {}

void ObjectUpdate::set_options(std::span<const std::uint8_t> options) {
    // A category that the options do not reach gets mode 1.
    for (std::size_t k = 0; k < modes_.size(); ++k) modes_[k] = k < options.size() ? options[k] : 1;
}

ConflictMode ObjectUpdate::mode(Category c) const {
    const std::uint8_t m = modes_[static_cast<std::size_t>(c)];
    // Option bytes above 3 name no mode and fall back to taking the import; the test keeps the
    // cast within the modes.
    return m <= 3 ? static_cast<ConflictMode>(m) : ConflictMode::TakeImport;
}

void ObjectUpdate::begin_merge(Category c, std::string title, std::uint32_t master_date, std::uint32_t import_date) {
    // These four values stay in force for every compare_field call until the next merge begins.
    // The dates are copies, so writing a record's own datestamp does not alter later choices.
    category_ = c;
    title_ = std::move(title);
    master_date_ = master_date;
    import_date_ = import_date;
}

std::string ObjectUpdate::name_of(ObjectKind kind, std::int16_t id) const {
    // Without a name function the kind and number have to do.
    if (names_) return names_(kind, id);
    return std::string(kind_word(kind)) + " #" + std::to_string(id);
}

std::string ObjectUpdate::item_name(std::int32_t n) {
    if (n == 0) return std::string(kNone);
    // Item numbers are 16 bits wide. Casting 40000 would wrap it to -25536 and name the wrong
    // item, so numbers out of range are shown as digits.
    if (n < -32768 || n > 32767) return std::to_string(n);
    const std::string name = world_.items().item_name(static_cast<std::int16_t>(n));
    return name.empty() ? "#" + std::to_string(n) : name;
}

// The text of string base + offset when the offset lies in 0..count-1,
// else the number.
std::string ObjectUpdate::string_or(int base, std::int32_t offset, std::int32_t count) {
    // With a count of 10, offset 3 gives the string at base + 3, while offset 12 gives the text
    // "12" instead of an unrelated string.
    if (offset < 0 || offset >= count) return std::to_string(offset);
    return strings_.get_string(base + offset);
}

// ---------------------------------------------------------------- comparison

ObjectUpdate::Settled ObjectUpdate::sameness(FieldType type, const FieldValue& m, const FieldValue& i) const {
    // Master means that the stored value stays without a question, Import that the new one fills a
    // gap, and Open that the conflict mode must decide. Equal values settle as Master, so they
    // cause no question. What counts as unknown depends on the field type, and for owners and
    // locations on the category too.
    const bool forces_or_characters = category_ == Category::Forces || category_ == Category::Characters;
    const std::int32_t a = num(m, 0), b = num(i, 0);
    switch (type) {
        case FieldType::Name:
            if (text(m, 0) == text(i, 0)) return Settled::Master;
            // A missing name on one side gives way to the other side's name; only two different
            // names are a conflict.
            if (text(m, 0).empty()) return Settled::Import;
            if (text(i, 0).empty()) return Settled::Master;
            return Settled::Open;
        case FieldType::Owner:
            if (a == b) return Settled::Master;
            // For forces and characters an owner of 0 is a gap. For the other categories 0 against
            // 7 stays open and goes to the conflict mode.
            if (a == 0 && forces_or_characters) return Settled::Import;
            if (b == 0 && forces_or_characters) return Settled::Master;
            return Settled::Open;
        case FieldType::Item:
        case FieldType::Datestamp:
            return a == b ? Settled::Master : Settled::Open;
        case FieldType::Sex:
        case FieldType::Heraldry:
        case FieldType::Terrain:
        case FieldType::GuildType:
            if (a == b) return Settled::Master;
            // Negative means unknown for these types, while 0 is a real value: master -1 against
            // import 0 takes the import.
            if (a < 0) return Settled::Import;
            if (b < 0) return Settled::Master;
            return Settled::Open;
        case FieldType::Attribute:
            return text(m, 0) == text(i, 0) ? Settled::Master : Settled::Open;
        case FieldType::Skill:
        case FieldType::Possessions:
        case FieldType::Soldiers:
            // These types are never settled here, even when both sides are equal. If the user
            // should be asked, an empty result of field_lines then ends the question.
            return Settled::Open;
        case FieldType::Location:
            switch (category_) {
                case Category::Forces:
                    // {x, y, container}: an unknown imported place keeps
                    // the master's.
                    if (num(i, 2) == 0 && !world_.in_map(num(i, 0), num(i, 1))) return Settled::Master;
                    // Coordinates and container must all agree: the same province inside another
                    // container is still a difference.
                    if (m.nums == i.nums) return Settled::Master;
                    return Settled::Open;
                case Category::Characters: {
                    // {kind, inside, x, y}
                    const std::int32_t kind = num(i, 0);
                    // Kind 0 means that the report did not say where the character is.
                    if (kind == 0) return Settled::Master;
                    // Kind 1 is a place on the map, so x and y are compared and the containing
                    // object is ignored.
                    if (kind == 1) {
                        if (!world_.in_map(num(i, 2), num(i, 3))) return Settled::Master;
                        if (num(m, 0) == 1 && num(m, 2) == num(i, 2) && num(m, 3) == num(i, 3)) return Settled::Master;
                        return Settled::Open;
                    }
                    // The other kinds place the character inside an object. Without its number the
                    // report's place is useless; with it, kind and number decide, not the
                    // coordinates.
                    if (num(i, 1) == 0) return Settled::Master;
                    if (num(m, 0) == kind && num(m, 1) == num(i, 1)) return Settled::Master;
                    return Settled::Open;
                }
                default:
                    // In the remaining categories the one number is the force that holds the
                    // object, and 0 means unknown.
                    if (a == b) return Settled::Master;
                    if (a == 0) return Settled::Import;
                    if (b == 0) return Settled::Master;
                    return Settled::Open;
            }
        case FieldType::ForceType:
            // Type 0 is unknown: an imported 0 never replaces a known type, and a master 0 takes
            // any known one.
            if (a == b || b == 0) return Settled::Master;
            if (a == 0) return Settled::Import;
            return Settled::Open;
        case FieldType::Fortifications:
        case FieldType::Herd:
            return m.nums == i.nums ? Settled::Master : Settled::Open;
        case FieldType::Population:
        case FieldType::Specials:
        case FieldType::Offers: {
            // Entry by entry; an entry empty on both sides ends the list.
            const std::size_t width = type == FieldType::Offers ? 3 : 2;
            const std::size_t n = std::max(m.nums.size(), i.nums.size());
            for (std::size_t k = 0; k < n; k += width) {
                // The first number of an entry tells whether it is in use. For pairs, {5, 2, 0, 0}
                // against {5, 2, 0, 9} is the same: the second pair has 0 in front on both sides,
                // so its 9 is never compared.
                if (num(m, k) == 0 && num(i, k) == 0) return Settled::Master;
                for (std::size_t w = 0; w < width; ++w)
                    if (num(m, k + w) != num(i, k + w)) return Settled::Open;
            }
            return Settled::Master;
        }
        case FieldType::Comments:
            // {first present, second present}; an import without comments
            // keeps the master's.
            if (num(i, 0) == 0 && num(i, 1) == 0) return Settled::Master;
            // The presence marks are compared as well as the texts, so an absent line differs from
            // one that is stored but empty.
            if (m.nums == i.nums && m.texts == i.texts) return Settled::Master;
            return Settled::Open;
        case FieldType::Mask:
            // An empty mask in the report says nothing and does not erase known directions.
            if (b == 0) return Settled::Master;
            return a == b ? Settled::Master : Settled::Open;
        case FieldType::Marks:
        case FieldType::Fertility:
        case FieldType::Number:
        case FieldType::StrengthLevel:
        case FieldType::EntryFee:
        case FieldType::LearnCost:
        case FieldType::Spell:
        case FieldType::SpellPrice:
            return a == b ? Settled::Master : Settled::Open;
    }
    return Settled::Open;
}

// Equal dates favour the import, and so does a master stamp of 0, since no unsigned date is
// smaller.
int ObjectUpdate::take_newer() const { return master_date_ <= import_date_ ? 1 : 0; }

int ObjectUpdate::compare_field(std::string_view label, FieldType type, const FieldValue& master,
                                const FieldValue& import) {
    // Settled cases return before the mode is looked at, so even a mode that favours the master
    // lets the import fill a gap.
    switch (sameness(type, master, import)) {
        case Settled::Master: return 0;
        case Settled::Import: return 1;
        case Settled::Open: break;
    }
    switch (mode(category_)) {
        case ConflictMode::TakeImport: return 1;
        // The master is kept only when the dates differ; with equal dates this mode takes the
        // import.
        case ConflictMode::KeepMaster: return master_date_ == import_date_ ? 1 : 0;
        case ConflictMode::TakeNewer: return take_newer();
        case ConflictMode::AskUser: break;
    }
    std::vector<std::string> body = field_lines(type, master, import);
    // No lines means nothing to show: soldiers, the places of forces and characters, or lists
    // without a visible difference. The dates decide instead of an empty box.
    if (body.empty()) return take_newer();

    // The box holds 23 lines and 5 belong to the frame, which leaves 18. Of 20 difference lines
    // the first 17 are kept and the 18th becomes the note about other changes.
    const std::size_t room = static_cast<std::size_t>(ImportDialogs::kMaxLines - kBoxFrameLines);
    if (body.size() > room) {
        body.resize(room - 1);
        body.emplace_back(kOtherChanges);
    }
    std::vector<std::string> lines;
    lines.push_back(cut(format_checked("%s: %s", {title_, label}), kLineLimit));
    lines.push_back(pair(kMaster, kImport));
    lines.emplace_back(2 * kColumn, '-');
    for (std::string& l : body) lines.push_back(cut(l, kLineLimit));
    lines.emplace_back();
    lines.emplace_back(kChoosePrompt);

    // Title, heads, rule, blank line and prompt add 5 to at most 18 body lines, so the box never
    // needs more than kMaxLines.
    dialogs_.open_box(static_cast<int>(lines.size()));
    for (std::size_t k = 0; k < lines.size(); ++k) dialogs_.show_line(static_cast<int>(k), lines[k]);
    const char key = dialogs_.read_key("MI");
    dialogs_.close_box();
    return key == 'I' ? 1 : 0;
}

std::vector<std::string> ObjectUpdate::field_lines(FieldType type, const FieldValue& m, const FieldValue& i) {
    // The result goes between the heads and the prompt of the question box. An empty result is
    // meaningful: it tells compare_field not to ask.
    std::vector<std::string> out;
    const std::int32_t a = num(m, 0), b = num(i, 0);
    auto numbers = [&] { out.push_back(format_checked("%-37d%-37d", {a, b})); };
    switch (type) {
        case FieldType::Name:
        case FieldType::Attribute:
            out.push_back(pair(text(m, 0), text(i, 0)));
            break;
        case FieldType::Owner: {
            auto owner = [&](std::int32_t o) {
                // The range of the id was not checked here; an owner of 0 is handled first because
                // it names no character.
                return o == 0 ? std::string(kUnowned) : name_of(ObjectKind::Character, static_cast<std::int16_t>(o));
            };
            out.push_back(pair(owner(a), owner(b)));
            break;
        }
        case FieldType::Item:
            out.push_back(pair(item_name(a), item_name(b)));
            break;
        case FieldType::Sex: {
            // The merge passes -1 for an unknown sex, which ends up in the last case.
            auto sex = [](std::int32_t s) { return s == 0 ? "Male" : s == 1 ? "Female" : "unknown"; };
            out.push_back(pair(sex(a), sex(b)));
            break;
        }
        case FieldType::Heraldry:
        case FieldType::Comments:
            // These texts may need the whole width, so the two sides stand one below the other
            // instead of in columns.
            out.emplace_back("Master:");
            for (const std::string& t : m.texts)
                if (!t.empty()) out.push_back(t);
            out.emplace_back("Import:");
            for (const std::string& t : i.texts)
                if (!t.empty()) out.push_back(t);
            break;
        case FieldType::Skill: {
            // Skills are never settled by sameness, so equal ones are caught here and leave the
            // result empty.
            if (m.nums == i.nums) break;
            auto skill = [&](const FieldValue& v) {
                const std::int32_t s = num(v, 0);
                if (s < 0) return std::string(kNone);
                return string_or(sid::kSkillFirst, s, sid::kSkillLast - sid::kSkillFirst + 1) + " " +
                       std::to_string(num(v, 1));
            };
            out.push_back(pair(skill(m), skill(i)));
            break;
        }
        case FieldType::Location:
            // No lines are made for forces and characters, so where the user would be asked the
            // newer date chooses the place.
            if (category_ == Category::Forces || category_ == Category::Characters) break;
            out.push_back(pair(a == 0 ? std::string(kNone) : name_of(ObjectKind::Force, static_cast<std::int16_t>(a)),
                               b == 0 ? std::string(kNone) : name_of(ObjectKind::Force, static_cast<std::int16_t>(b))));
            break;
        case FieldType::Marks:
            // Only marks that changed are listed. Master 3 and import 6 give a lost first mark and
            // a gained third one; the second is set on both sides and is skipped.
            for (int j = 0; j < kMarkCount; ++j) {
                const bool had = (a >> j) & 1, has = (b >> j) & 1;
                if (had == has) continue;
                out.push_back(pair("", std::string(has ? "gained " : "lost ") + strings_.get_string(sid::kMarkFirst + j)));
            }
            break;
        case FieldType::Possessions: {
            // {item, amount, ...} on each side.
            auto amount_in = [](const FieldValue& v, std::int32_t item) -> std::int32_t {
                // Testing k + 1 keeps a stray last number without its partner from being read. An
                // item that is not listed has amount 0.
                for (std::size_t k = 0; k + 1 < v.nums.size(); k += 2)
                    if (v.nums[k] == item) return v.nums[k + 1];
                return 0;
            };
            // The first pass covers what the master holds: 10 against 7 shows the 10 on the left
            // and "down to 7" on the right, an item missing from the import shows "gone", and
            // equal amounts show nothing.
            for (std::size_t k = 0; k + 1 < m.nums.size(); k += 2) {
                const std::int32_t item = m.nums[k], had = m.nums[k + 1];
                const std::int32_t has = amount_in(i, item);
                if (had == has) continue;
                const std::string held = format_checked("%d %s", {had, item_name(item)});
                if (has == 0)
                    out.push_back(pair(held, "gone"));
                else
                    out.push_back(pair(held, format_checked("%s to %d", {has > had ? "up" : "down", has})));
            }
            // The second pass adds the items the master has none of, which the first pass could
            // not meet.
            for (std::size_t k = 0; k + 1 < i.nums.size(); k += 2)
                if (amount_in(m, i.nums[k]) == 0)
                    out.push_back(pair("", format_checked("added %d %s", {i.nums[k + 1], item_name(i.nums[k])})));
            break;
        }
        case FieldType::Datestamp:
            out.push_back(pair(date_text(static_cast<std::uint32_t>(a)), date_text(static_cast<std::uint32_t>(b))));
            break;
        case FieldType::ForceType:
            out.push_back(pair(string_or(sid::kForceTypeFirst, a, 10), string_or(sid::kForceTypeFirst, b, 10)));
            break;
        case FieldType::Fortifications: {
            // {wall size, wall type, towers, ditch and moat, keep, gatehouse}
            auto walls = [&](const FieldValue& v) {
                // The wall type is a string offset from 0 to 6; any other value is shown as its
                // number.
                return format_checked("%d %s walls", {num(v, 0), string_or(sid::kWallTypeFirst, num(v, 1), 7)});
            };
            out.push_back(pair(walls(m), walls(i)));
            out.push_back(pair(format_checked("%d towers", {num(m, 2)}), format_checked("%d towers", {num(i, 2)})));
            out.push_back(pair(format_checked("Keep %d, Gatehouse %d", {num(m, 4), num(m, 5)}),
                               format_checked("Keep %d, Gatehouse %d", {num(i, 4), num(i, 5)})));
            // Ditch and moat share one value, the ditch in the low four bits: 35 is 2 * 16 + 3 and
            // shows ditch 3, moat 2.
            out.push_back(pair(format_checked("Ditch %d, Moat %d", {num(m, 3) & 15, num(m, 3) >> 4}),
                               format_checked("Ditch %d, Moat %d", {num(i, 3) & 15, num(i, 3) >> 4})));
            break;
        }
        case FieldType::Population:
        case FieldType::Specials: {
            // Special resources store a type counted from item 417, so type 2 is item 419.
            // Population stores the item number of the race itself and needs no base.
            const std::int32_t base = type == FieldType::Specials ? kSpecialItemBase : 0;
            const std::size_t n = std::max(m.nums.size(), i.nums.size());
            for (std::size_t k = 0; k + 1 < n; k += 2) {
                auto group = [&](const FieldValue& v) {
                    return num(v, k) == 0 ? std::string() : format_checked("%d %s", {num(v, k), item_name(base + num(v, k + 1))});
                };
                // Gaps are skipped here rather than ending the list, so groups after a gap are
                // still shown.
                if (num(m, k) == 0 && num(i, k) == 0) continue;
                out.push_back(pair(group(m), group(i)));
            }
            break;
        }
        case FieldType::Fertility:
            // Fertility is stored in hundredths: 125 shows as 1.25.
            out.push_back(pair(format_checked("%.2f", {a / 100.0}), format_checked("%.2f", {b / 100.0})));
            break;
        case FieldType::Herd: {
            // {number, animal, size, extra}
            auto herd = [&](const FieldValue& v) {
                return format_checked("# %d - %d %s", {num(v, 0), num(v, 2), item_name(num(v, 1))});
            };
            out.push_back(pair(herd(m), herd(i)));
            break;
        }
        case FieldType::Mask: {
            auto dirs = [&](std::int32_t mask) {
                std::string s;
                // Each set bit adds its direction's name: mask 5 has bits 0 and 2 and lists the
                // first and third directions. A mask without bits reads "none".
                for (int j = 0; j < 8; ++j) {
                    if (!((mask >> j) & 1)) continue;
                    if (!s.empty()) s += ' ';
                    s += strings_.get_string(sid::kDirectionFirst + j);
                }
                return s.empty() ? std::string(kNone) : s;
            };
            out.push_back(pair(dirs(a), dirs(b)));
            break;
        }
        case FieldType::Number:
        case FieldType::StrengthLevel:
        case FieldType::EntryFee:
        case FieldType::LearnCost:
        case FieldType::Spell:
        case FieldType::SpellPrice:
            numbers();
            break;
        case FieldType::Terrain: {
            auto terrain = [&](std::int32_t t) {
                const std::span<TerrainType> table = world_.terrain();
                // The index comes from a record or a report, so it is checked before the table is
                // read.
                if (t < 0 || static_cast<std::size_t>(t) >= table.size()) return std::string("unknown");
                const TerrainType& e = table[static_cast<std::size_t>(t)];
                // strnlen stops at the end of the field, so a name that fills it without a closing
                // zero is not read past its end.
                const std::string n(e.terrain_name, strnlen(e.terrain_name, sizeof e.terrain_name));
                return n.empty() ? "#" + std::to_string(t) : n;
            };
            out.push_back(pair(terrain(a), terrain(b)));
            break;
        }
        case FieldType::GuildType:
            // Both sides test for a negative type first, because string_or would print it as a
            // number.
            out.push_back(pair(a < 0 ? std::string(kNone) : string_or(sid::kGuildTypeFirst, a, 12),
                               b < 0 ? std::string(kNone) : string_or(sid::kGuildTypeFirst, b, 12)));
            break;
        case FieldType::Offers: {
            // {item, price, quantity, ...}
            auto offer = [&](const FieldValue& v, std::size_t k) {
                const std::int32_t item = num(v, k), price = num(v, k + 1), qty = num(v, k + 2);
                if (item == 0) return std::string();
                // Items above 3000 have no name to look up here and are shown by number alone,
                // without price or quantity.
                if (item > kTradeGoodsAbove) return format_checked("TG #%d", {item});
                // The sign of the price tells the direction and its unit is a tenth: -125 is a
                // wish to buy at 12.5, 125 an offer to sell at 12.5.
                if (price < 0) return format_checked("Buy %s @ %6.1f", {item_name(item), -price * 0.1});
                return format_checked("Sell %d %s @ %6.1f", {qty, item_name(item), price * 0.1});
            };
            const std::size_t n = std::max(m.nums.size(), i.nums.size());
            for (std::size_t k = 0; k + 2 < n; k += 3) {
                // Offers end at the first entry that is empty on both sides, the same rule
                // sameness follows.
                if (num(m, k) == 0 && num(i, k) == 0) break;
                out.push_back(pair(offer(m, k), offer(i, k)));
            }
            // This line guarantees a first element, which the next statement may replace.
            if (out.empty()) out.push_back(pair(kNone, kNone));
            // With no first offer in the master the left column says "none" instead of staying
            // blank.
            if (num(m, 0) == 0) out.front() = pair(kNone, offer(i, 0));
            break;
        }
        case FieldType::Soldiers:
            break;
    }
    return out;
}

int ObjectUpdate::compare_number(std::string_view label, FieldType type, std::int32_t m, std::int32_t i) {
    // The shared short cut for fields that consist of a single number.
    return compare_field(label, type, nums_of({m}), nums_of({i}));
}

int ObjectUpdate::compare_usable(std::string_view label, FieldType type, std::int32_t m, std::int32_t i,
                                 bool usable) {
    // A value the report does not know is never put to the user or to the conflict mode; the
    // answer is simply the master.
    return usable ? compare_number(label, type, m, i) : 0;
}

FieldValue ObjectUpdate::texts_of(std::initializer_list<TextHandle> handles) {
    FieldValue v;
    for (TextHandle h : handles) {
        // The number records presence apart from the text: a stored empty text gives 1 and "", an
        // absent one 0 and "".
        v.nums.push_back(h != kNoText ? 1 : 0);
        // Copied at once: storing or freeing may move the store's texts.
        v.texts.emplace_back(h != kNoText ? texts_.get_text(h) : "");
    }
    return v;
}

FieldValue ObjectUpdate::possessions_of(TextHandle h) {
    FieldValue v;
    PossessionList list{};
    // The block is unpacked into a local list, so the result holds plain numbers and stays valid
    // when the block is released.
    read_possessions(texts_, h, list);
    for (const PossessionEntry& e : list) {
        // Empty slots are left out, so the position of an item in its block does not matter, only
        // the item and its amount.
        if (slot_is_empty(e)) continue;
        const std::int32_t item = e.item, amount = e.amount;
        v.nums.push_back(item);
        v.nums.push_back(amount);
    }
    return v;
}

FieldValue ObjectUpdate::arms_of(int heraldry) {
    FieldValue v;
    // sameness looks at the index alone, field_lines at the texts alone, so both are supplied.
    v.nums.push_back(heraldry);
    const int index = heraldry_.checked_index(heraldry);
    // An index outside the table gives no texts instead of a read past the table.
    if (index >= 0) {
        const HeraldryEntry e = world_.heraldry()[static_cast<std::size_t>(index)];
        for (int k = 0; k < 2; ++k) {
            const TextHandle h = e.colours[k];
            v.texts.emplace_back(h != kNoText ? texts_.get_text(h) : "");
        }
    }
    return v;
}

std::int16_t ObjectUpdate::checked_heraldry(std::int16_t h) const {
    // An index that leaves the table's range becomes -1, which the heraldry comparison treats as
    // unknown.
    return static_cast<std::int16_t>(heraldry_.checked_index(h));
}

// ---------------------------------------------------------------- handles

TextHandle ObjectUpdate::keep(int choice, TextHandle master, TextHandle import) {
    // When both records hold the same handle, freeing one side would destroy the text that is
    // kept. In the other cases the losing handle is freed, so the caller must clear the import's
    // field afterwards or release_all would free or drop it again.
    if (master == import) return master;
    if (choice == 1) {
        drop(master);
        return import;
    }
    drop(import);
    return master;
}

TextHandle ObjectUpdate::keep_block(int choice, TextHandle master, TextHandle import) {
    // Works like keep, but for blocks: a master block that loses goes through release_block, while
    // an import that loses is freed as a plain handle.
    if (master == import) return master;
    if (choice == 1) {
        release_block(texts_, master);
        return import;
    }
    drop(import);
    return master;
}

void ObjectUpdate::drop(TextHandle h) {
    if (h != kNoText) texts_.free_text(h);
}

// Every handle of a working record that goes nowhere: released, and -1
// left in the record.
template <class R>
void ObjectUpdate::release_named(R& r) {
    // Usable only for records that have a name, possessions and two comments; forces, factions and
    // provinces have releases of their own.
    drop(r.name);
    drop(r.possessions);
    drop(r.comments[0]);
    drop(r.comments[1]);
    r.name = r.possessions = r.comments[0] = r.comments[1] = kNoText;
}

void ObjectUpdate::release_all(ForceRecord& r) {
    // A force also owns its troops block, which release_named knows nothing of.
    drop(r.name);
    drop(r.troops);
    drop(r.possessions);
    drop(r.comments[0]);
    drop(r.comments[1]);
    r.name = r.troops = r.possessions = r.comments[0] = r.comments[1] = kNoText;
}

void ObjectUpdate::release_all(CharacterRecord& r) { release_named(r); }
void ObjectUpdate::release_all(GuildRecord& r) { release_named(r); }
void ObjectUpdate::release_all(MarketRecord& r) { release_named(r); }

void ObjectUpdate::release_all(FactionRecord& r) {
    drop(r.name);
    drop(r.comments[0]);
    drop(r.comments[1]);
    r.name = r.comments[0] = r.comments[1] = kNoText;
}

void ObjectUpdate::release_all(ProvinceRecord& r) {
    drop(r.comments[0]);
    drop(r.comments[1]);
    r.comments[0] = r.comments[1] = kNoText;
}

// Handles of a working record after a copy of it went into the tree: they
// belong to the stored object now.
template <class R>
static void hand_over(R& r) {
    r.name = kNoText;
    r.comments[0] = r.comments[1] = kNoText;
    // The tests on the record type let one template serve records without these fields.
    if constexpr (requires { r.possessions; }) r.possessions = kNoText;
    if constexpr (requires { r.troops; }) r.troops = kNoText;
}

// ---------------------------------------------------------------- forces on the map

bool ObjectUpdate::valid_container(std::int16_t force, std::int16_t container) {
    // Container 0 means none, and a force cannot stand in itself.
    if (container == 0 || container == force) return false;
    ObjectTrees& trees = world_.trees();
    // Only a party goes into another force.
    const ForceRecord* self = trees.find<ForceRecord>(force);
    if (self && self->force_type != kPartyType) return false;
    const ForceRecord* box = trees.find<ForceRecord>(container);
    // The container must be stored already and must not be a party, so parties never hold one
    // another.
    if (!box || box->force_type == kPartyType) return false;
    if (!world_.in_map(box->x, box->y)) return false;
    // Not one of the forces inside the force itself.
    const ForceRecord* f = trees.find<ForceRecord>(force);
    // If force 8 already stands inside force 5, putting 5 into 8 would make each contain the
    // other. The walk over 5 meets 8 and refuses.
    if (f && walk_forces_inside(trees, *f, [&](std::int16_t id, ForceRecord&) { return id == container; }))
        return false;
    return true;
}

std::int16_t ObjectUpdate::container_of(std::int16_t force) {
    ObjectTrees& trees = world_.trees();
    std::int16_t holder = 0;
    // The contents of one force after another are searched for the given id, so each call may
    // visit the whole tree of forces. A result of 0 means that no force holds it.
    trees.walk<ForceRecord>([&](std::int16_t id, ForceRecord& box) {
        if (walk_forces_inside(trees, box, [&](std::int16_t g, ForceRecord&) { return g == force; })) holder = id;
        return holder != 0;
    });
    return holder;
}

void ObjectUpdate::take_out_of_lists(std::int16_t force) {
    ObjectTrees& trees = world_.trees();
    // The holder is looked up before anything is unlinked, because the search relies on the lists
    // as they stand.
    const std::int16_t holder = container_of(force);
    // A container list is found by the container alone; (0, 0) only
    // passes the map check.
    if (holder != 0) world_.unplace_force(force, 0, 0, holder);
    // The province list is found by the force's own coordinates, so this must happen while the
    // record still has its old place.
    const ForceRecord* f = trees.find<ForceRecord>(force);
    if (f && world_.in_map(f->x, f->y)) world_.unplace_force(force, f->x, f->y, 0);
    // The link to the next force belongs to the old list; left in place, it would drag the old
    // neighbours into the next one.
    if (ForceRecord* g = trees.find<ForceRecord>(force)) g->next_here = 0;
}

void ObjectUpdate::put_into_list(std::int16_t force, int x, int y, std::int16_t container) {
    // A container that is refused counts as none, and the force goes to the province at x, y. If
    // those are off the map too, it is put into no list.
    const ForceRecord* box = valid_container(force, container) ? world_.trees().find<ForceRecord>(container) : nullptr;
    // A party seen elsewhere than its container stands in its province.
    if (box && world_.in_map(x, y) && (box->x != x || box->y != y)) box = nullptr;
    if (box) {
        // Inside a container the force takes the container's coordinates. That also covers a party
        // whose own coordinates are unknown, since off the map they do not cancel the container
        // above.
        world_.place_force(force, box->x, box->y, container);
    } else if (world_.in_map(x, y)) {
        world_.place_force(force, x, y, 0);
    }
}

// ---------------------------------------------------------------- fields every object kind merges

template <class R>
void ObjectUpdate::merge_name(R& m, R& i) {
    const int c = compare_field("Name", FieldType::Name, texts_of({m.name}), texts_of({i.name}));
    // A report without a name must not erase the stored one, whatever the comparison says.
    m.name = keep(c == 1 && i.name != kNoText ? 1 : 0, m.name, i.name);
    // The handle now belongs to the master or has been freed. Clearing it keeps the release_all
    // that follows from freeing it again.
    i.name = kNoText;
}

template <class R>
void ObjectUpdate::merge_owner(R& m, R& i) {
    // An owner of 0 or less is unknown to the report and leaves the master's owner alone.
    const int c = compare_usable("Owner", FieldType::Owner, m.owner, i.owner, i.owner > 0);
    if (c && i.owner > 0) m.owner = i.owner;
}

template <class R>
void ObjectUpdate::merge_arms(R& m, R& i) {
    // Both indexes are checked first. A stored index outside the table becomes -1, counts as
    // unknown, and gives way to any valid arms from the report.
    m.heraldry = checked_heraldry(m.heraldry);
    const std::int16_t arms = checked_heraldry(i.heraldry);
    const int c = compare_field("Heraldry", FieldType::Heraldry, arms_of(m.heraldry), arms_of(arms));
    // The table entry itself is not touched; only the index in the master changes.
    if (c && arms >= 0) m.heraldry = arms;
}

template <class R>
void ObjectUpdate::merge_possessions(R& m, R& i, bool known) {
    // A report that did not cover possessions says nothing about them, which differs from an empty
    // list. The imported handle is then only freed.
    if (known) {
        const int c = compare_field("Posessions", FieldType::Possessions, possessions_of(m.possessions),
                                    possessions_of(i.possessions));
        m.possessions = keep_block(c, m.possessions, i.possessions);
    } else {
        drop(i.possessions);
    }
    i.possessions = kNoText;
}

template <class R>
void ObjectUpdate::merge_comments(R& m, R& i, bool known) {
    if (known) {
        const int c = compare_field("Comments", FieldType::Comments, texts_of({m.comments[0], m.comments[1]}),
                                    texts_of({i.comments[0], i.comments[1]}));
        // One answer covers both lines, so a comment is never put together from the two sides.
        for (int k = 0; k < 2; ++k) m.comments[k] = keep(c, m.comments[k], i.comments[k]);
    } else {
        drop(i.comments[0]);
        drop(i.comments[1]);
    }
    i.comments[0] = i.comments[1] = kNoText;
}

template <class R>
void ObjectUpdate::merge_datestamp(R& m, R& i) {
    // An undated import leaves the stored date. Otherwise the date follows the same conflict mode
    // as the other fields, so taking the newer side never sets the stamp back.
    const int c = compare_usable("Datestamp", FieldType::Datestamp, m.datestamp, i.datestamp, i.datestamp != 0);
    if (c && i.datestamp != 0) m.datestamp = i.datestamp;
}

// ---------------------------------------------------------------- update_object

void ObjectUpdate::update_object(std::int16_t id, ForceRecord& rec, const KnownParts& parts) {
    // Object ids start at 1. The record is refused, yet its texts are still released, because this
    // call takes over its handles in every outcome.
    if (id < 1) {
        rep_.warning(kCannotUpdateZero);
        return release_all(rec);
    }
    ForceRecord* m = world_.trees().find<ForceRecord>(id);
    if (m) {
        ui_.status_line(format_checked("Updating %s", {name_of(ObjectKind::Force, id)}));
        merge_force(id, *m, rec, parts);
        // The merge has cleared the handles it moved, so this frees only what is left over.
        return release_all(rec);
    }
    add_force(id, rec, parts);
}

void ObjectUpdate::add_force(std::int16_t id, ForceRecord& rec, const KnownParts& parts) {
    ForceRecord stored = rec;
    // List links in a record from a report mean nothing in this database; placing the force builds
    // them afresh.
    stored.next_here = 0;
    stored.first_inside = 0;
    stored.heraldry = checked_heraldry(rec.heraldry);
    if (!is_named_type(stored.force_type)) {
        drop(stored.name);
        stored.name = kNoText;
    }
    if (!world_.trees().insert(id, stored)) return release_all(rec);
    // The handles belong to the copy in the tree from here on, and the working record must not
    // free them.
    hand_over(rec);
    // Placing looks the force up by id, so it can only follow the insert.
    put_into_list(id, stored.x, stored.y, parts.container);
    ui_.status_line(format_checked("Adding %s to DB", {name_of(ObjectKind::Force, id)}));
}

void ObjectUpdate::merge_force(std::int16_t id, ForceRecord& m, ForceRecord& i, const KnownParts& parts) {
    // The title starts as the bare number, so that questions about type and name do not depend on
    // the name being merged.
    begin_merge(Category::Forces, format_checked("Force #%d", {id}), static_cast<std::uint32_t>(m.datestamp),
                static_cast<std::uint32_t>(i.datestamp));
    int c = 0;
    // A type that carries no name has its imported name dropped before it can compete with the
    // master's.
    if (!is_named_type(i.force_type)) {
        drop(i.name);
        i.name = kNoText;
    }

    c = compare_number("Type", FieldType::ForceType, m.force_type, i.force_type);
    // The chosen type is written only when it is not 0, so an unknown type never replaces a known
    // one.
    const std::uint8_t type = c ? i.force_type : m.force_type;
    if (type != 0) m.force_type = type;
    // The merged type decides whether a name may stay: if the force turned into an unnamed type,
    // the stored name is freed.
    if (!is_named_type(m.force_type)) {
        drop(m.name);
        m.name = kNoText;
    }

    if (is_named_type(m.force_type)) {
        c = compare_field("Name", FieldType::Name, texts_of({m.name}), texts_of({i.name}));
        m.name = keep(c, m.name, i.name);
        // Later questions show the name that was just settled.
        title_ = name_of(ObjectKind::Force, id);
    } else {
        drop(i.name);
    }
    i.name = kNoText;

    // The imported flags tell which parts the report knew; a part without its flag is not
    // compared, since its zeros are not facts.
    const std::uint8_t flags = i.force_flags;
    // Both answers are kept, because the population further down follows them.
    int fort_choice = 0, soldier_choice = 0;
    if (flags & known::kForceFortifications) {
        fort_choice = compare_field(
            "Fortifications", FieldType::Fortifications,
            nums_of({m.wall_size, m.wall_type, m.towers, m.ditch_moat, m.keep_size, m.gatehouse}),
            nums_of({i.wall_size, i.wall_type, i.towers, i.ditch_moat, i.keep_size, i.gatehouse}));
        // The six values change together, so walls of one side are never combined with the keep of
        // the other.
        if (fort_choice) {
            m.wall_size = i.wall_size;
            m.wall_type = i.wall_type;
            m.towers = i.towers;
            m.ditch_moat = i.ditch_moat;
            m.keep_size = i.keep_size;
            m.gatehouse = i.gatehouse;
        }
    }
    if (flags & known::kForceSoldiers) {
        // Soldiers have no lines to show, so empty values are passed: the mode decides, and where
        // the user would be asked the dates do.
        soldier_choice = compare_field("Soldiers", FieldType::Soldiers, {}, {});
        // The troops block is settled with the same answer as the soldier fields below, which
        // describe the same army.
        m.troops = keep_block(soldier_choice, m.troops, i.troops);
        if (soldier_choice) {
            for (int k = 0; k < 2; ++k) {
                m.soldier_race[k] = i.soldier_race[k];
                m.special_status[k] = i.special_status[k];
            }
            m.mounted = i.mounted;
            m.bowmen = i.bowmen;
            m.footmen = i.footmen;
            m.commander = i.commander;
        }
    } else {
        // The report knew no soldiers, so its block is freed and the stored troops stay.
        drop(i.troops);
    }
    i.troops = kNoText;

    // Population comes with the soldiers (or the fortifications), and
    // whenever the report knew it.
    const bool with_army = (flags & known::kForceSoldiers) ? soldier_choice == 1
                           : (flags & known::kForceFortifications) ? fort_choice == 1
                                                                    : false;
    // The soldiers' answer counts if they were known, else the fortifications' answer. A report
    // that knew the population has it compared in either case.
    if (with_army || (flags & known::kForcePopulation)) {
        FieldValue mp, ip;
        for (int k = 0; k < 4; ++k) {
            // Each group is packed as amount and race, amount first, because a 0 in front marks
            // the end of the list for sameness.
            mp.nums.insert(mp.nums.end(), {m.pop_amount[k], m.pop_race[k]});
            ip.nums.insert(ip.nums.end(), {i.pop_amount[k], i.pop_race[k]});
        }
        c = compare_field("Population", FieldType::Population, mp, ip);
        if (c) {
            for (int k = 0; k < 4; ++k) {
                // Without the population flag a 0 may only mean unknown, so copying stops there:
                // amounts {30, 0, ...} replace the first group alone. With the flag all four
                // groups are copied, which clears groups that are gone.
                if (!(flags & known::kForcePopulation) && i.pop_amount[k] == 0) break;
                m.pop_amount[k] = i.pop_amount[k];
                m.pop_race[k] = i.pop_race[k];
            }
        }
    }

    merge_owner(m, i);

    merge_arms(m, i);

    merge_possessions(m, i, (flags & known::kForcePossessions) != 0);

    // The record does not name its container, so the current one is searched for, to be compared
    // with the reported one.
    const std::int16_t holder = container_of(id);
    // An unusable container is turned into 0 before the comparison, so that it cannot pass for a
    // change of place.
    const std::int16_t container = valid_container(id, parts.container) ? parts.container : 0;
    c = compare_field("Location", FieldType::Location, nums_of({m.x, m.y, holder}), nums_of({i.x, i.y, container}));
    if (c) {
        // The force must leave its old lists first; unlinking depends on the old coordinates, and
        // a force in two lists at once would spoil both.
        take_out_of_lists(id);
        put_into_list(id, i.x, i.y, container);
    }

    // Force records always have their comments compared; absent ones settle in favour of the
    // master.
    merge_comments(m, i, true);

    merge_datestamp(m, i);

    // The master now knows what either side knew; its sacked bit stays.
    m.force_flags = static_cast<std::uint8_t>(m.force_flags | (flags & known::kForceKnownBits));
}

// ---------------------------------------------------------------- characters

void ObjectUpdate::update_object(std::int16_t id, CharacterRecord& rec, const KnownParts&) {
    if (id < 1) {
        rep_.warning(kCannotUpdateZero);
        return release_all(rec);
    }
    if (CharacterRecord* m = world_.trees().find<CharacterRecord>(id)) {
        ui_.status_line(format_checked("Updating %s", {name_of(ObjectKind::Character, id)}));
        merge_character(id, *m, rec);
        // Handles moved by the merge are cleared by now, so only the unused ones are freed.
        return release_all(rec);
    }
    CharacterRecord stored = rec;
    stored.heraldry = checked_heraldry(rec.heraldry);
    // A main character owns itself.
    if (id <= world_.header().positions) stored.owner = id;
    if (!world_.trees().insert(id, stored)) return release_all(rec);
    // The stored copy owns the texts now, so they are cleared in the working record.
    hand_over(rec);
    ui_.status_line(format_checked("Adding %s to DB", {name_of(ObjectKind::Character, id)}));
}

void ObjectUpdate::merge_character(std::int16_t id, CharacterRecord& m, CharacterRecord& i) {
    begin_merge(Category::Characters, format_checked("Character #%d", {id}), static_cast<std::uint32_t>(m.datestamp),
                static_cast<std::uint32_t>(i.datestamp));
    merge_name(m, i);
    int c = 0;
    // The merged name replaces the plain number in the questions that follow.
    title_ = name_of(ObjectKind::Character, id);

    c = compare_usable("Owner", FieldType::Owner, m.owner, i.owner, i.owner > 0);
    // Ids up to the number of positions are main characters and own themselves, whatever was
    // answered; the choice matters for higher ids only.
    if (id <= world_.header().positions)
        m.owner = id;
    else if (c && i.owner > 0)
        m.owner = i.owner;

    // Race 0 or less is unknown in the report and cannot replace a stored one.
    c = compare_usable("Race", FieldType::Item, m.race, i.race, i.race > 0);
    if (c && i.race > 0) m.race = i.race;
    // A sex other than 0 or 1 is unknown.
    const std::int8_t sex = (i.sex == 0 || i.sex == 1) ? i.sex : std::int8_t{-1};
    c = compare_number("Sex", FieldType::Sex, m.sex, sex);
    if (c && sex >= 0) m.sex = sex;
    merge_arms(m, i);

    const std::uint16_t flags = i.char_flags;
    // The attributes were read only if this flag is set; otherwise the whole block stays as
    // stored.
    if (flags & known::kCharAttributes) {
        for (int k = 0; k < kAttributeCount; ++k) {
            const TaggedValue ma = m.attributes[k], ia = i.attributes[k];
            // An empty imported attribute keeps the master's.
            if (ia.kind == 0 || same_tagged(ma, ia)) continue;
            // Attributes are compared and shown as formatted text, but the value that is copied is
            // the tagged one, so no precision depends on the text.
            FieldValue mv{{}, {format_stat(ma)}}, iv{{}, {format_stat(ia)}};
            c = compare_field(bare_label(strings_.get_string(sid::kAttributeLabelFirst + k)), FieldType::Attribute,
                              mv, iv);
            if (c) m.attributes[k] = ia;
        }
    }

    // equipment 0-5, familiar, status, religion under strings 391-399.
    auto item_slot = [&](int k, std::int16_t v) -> std::int16_t {
        // A negative v reads the slot, any other value writes it: (6, -1) returns the familiar,
        // (6, 12) stores 12. It follows that a negative imported value never overwrites a slot.
        switch (k) {
            case 6: return v < 0 ? m.familiar : (m.familiar = v, v);
            case 7: return v < 0 ? m.status : (m.status = v, v);
            case 8: return v < 0 ? m.religion : (m.religion = v, v);
            default: return v < 0 ? m.equipment[k] : (m.equipment[k] = v, v);
        }
    };
    auto import_slot = [&](int k) -> std::int16_t {
        // The numbering matches item_slot, so one loop can serve nine fields kept in four members.
        switch (k) {
            case 6: return i.familiar;
            case 7: return i.status;
            case 8: return i.religion;
            default: return i.equipment[k];
        }
    };
    const bool equipment = flags & known::kCharEquipment;
    // Without known equipment the loop starts at 6 and covers familiar, status and religion only,
    // and these need a value above 0. With known equipment 0 is a fact and may empty a slot.
    for (int k = equipment ? 0 : 6; k < 9; ++k) {
        const std::int16_t mv = item_slot(k, -1), iv = import_slot(k);
        c = compare_usable(bare_label(strings_.get_string(sid::kEquipmentLabelFirst + k)), FieldType::Item, mv, iv,
                           equipment || iv > 0);
        if (c && (equipment || iv > 0)) item_slot(k, iv);
    }

    for (int k = 0; k < 2; ++k) {
        // Titles are compared slot by slot, and a 0 in the report takes no title away.
        c = compare_usable("Title", FieldType::Item, m.titles[k], i.titles[k], i.titles[k] > 0);
        if (c && i.titles[k] > 0) m.titles[k] = i.titles[k];
    }

    for (int k = 0; k < kSkillSlots; ++k) {
        // A negative skill marks an unused slot of the import.
        if (i.skill[k] < 0) continue;
        // Skill and level go in together and are replaced together, since a level means nothing
        // without its skill.
        c = compare_field("Skill", FieldType::Skill, nums_of({m.skill[k], m.skill_level[k]}),
                          nums_of({i.skill[k], i.skill_level[k]}));
        if (c) {
            m.skill[k] = i.skill[k];
            m.skill_level[k] = i.skill_level[k];
        }
    }

    // The kind of place shares its field with other flags and is masked out for the comparison.
    const int mkind = m.char_flags & known::kCharLocationKind, ikind = i.char_flags & known::kCharLocationKind;
    c = compare_field("Location", FieldType::Location, nums_of({mkind, m.inside, m.x, m.y}),
                      nums_of({ikind, i.inside, i.x, i.y}));
    if (c && ikind != 0) {
        // The old kind has to be cleared before the new one is set: adding kind 2 to a stored kind
        // 1 would give 3. The other bits are kept.
        m.char_flags = static_cast<std::uint16_t>((m.char_flags & ~known::kCharLocationKind) | ikind);
        m.inside = i.inside;
        // Only a place on the map brings coordinates of its own; for the other kinds the stored
        // ones stay.
        if (ikind == 1) {
            m.x = i.x;
            m.y = i.y;
        }
    }

    // Marks are known to the report together with the attributes, so they depend on the same flag.
    if (flags & known::kCharAttributes) {
        c = compare_number("Marks", FieldType::Marks, m.marks, i.marks);
        if (c) m.marks = i.marks;
    }

    c = compare_usable("Faction", FieldType::Number, m.faction, i.faction, i.faction > 0);
    if (c && i.faction > 0) m.faction = i.faction;

    // The flag separates an empty list that was reported from a list that was not.
    merge_possessions(m, i, (flags & known::kCharPossessions) != 0);

    merge_comments(m, i, true);

    merge_datestamp(m, i);

    // The master keeps its relation bits and gains what the report knew.
    m.char_flags = static_cast<std::uint16_t>(m.char_flags | (flags & known::kCharKnownBits));
}

// ---------------------------------------------------------------- guilds

void ObjectUpdate::update_object(std::int16_t id, GuildRecord& rec, const KnownParts& parts) {
    if (id < 1) {
        rep_.warning(kCannotUpdateZero);
        return release_all(rec);
    }
    if (GuildRecord* m = world_.trees().find<GuildRecord>(id)) {
        ui_.status_line(format_checked("Updating %s", {name_of(ObjectKind::Guild, id)}));
        merge_guild(id, *m, rec, parts);
        // Frees what the merge did not take over.
        return release_all(rec);
    }
    GuildRecord stored = rec;
    stored.heraldry = checked_heraldry(rec.heraldry);
    // A new guild starts with the default skills of its type; an unknown type keeps what the
    // report gave.
    set_default_skills(stored, stored.guild_type);
    if (!world_.trees().insert(id, stored)) return release_all(rec);
    hand_over(rec);
    ui_.status_line(format_checked("Adding %s to DB", {name_of(ObjectKind::Guild, id)}));
}

void ObjectUpdate::merge_guild(std::int16_t id, GuildRecord& m, GuildRecord& i, const KnownParts& parts) {
    begin_merge(Category::Guilds, format_checked("Guild #%d", {id}), static_cast<std::uint32_t>(m.datestamp),
                static_cast<std::uint32_t>(i.datestamp));
    // What the report knew of a guild arrives in parts, not in the record as with forces and
    // characters.
    const std::uint16_t flags = parts.flags;
    merge_name(m, i);
    int c = 0;
    title_ = name_of(ObjectKind::Guild, id);

    merge_possessions(m, i, (flags & KnownParts::kGuildPossessions) != 0);

    if (flags & KnownParts::kGuildGuards) {
        // Guards have nothing to show in a box, so the mode, or else the dates, decide.
        c = compare_field("Guards", FieldType::Soldiers, {}, {});
        if (c) m.guards = i.guards;
    }

    merge_comments(m, i, (flags & KnownParts::kGuildComments) != 0);

    merge_owner(m, i);
    merge_arms(m, i);

    c = compare_number("Guild type", FieldType::GuildType, m.guild_type, i.guild_type);
    if (c && i.guild_type >= 0) {
        // A new type teaches other skills. The defaults are set here, before the prices are
        // merged, because the price loop walks this list.
        if (i.guild_type != m.guild_type) set_default_skills(m, i.guild_type);
        m.guild_type = i.guild_type;
        // For a temple this one price comes along with the type, without a comparison of its own.
        if (m.guild_type == kTempleGuildType) m.prices[kReligionSlot] = i.prices[kReligionSlot];
    }

    // The holding force counts only when it is known; 0 does not remove the guild from its force.
    c = compare_usable("Location", FieldType::Location, m.in_force, i.in_force, i.in_force > 0);
    if (c && i.in_force > 0) m.in_force = i.in_force;

    c = compare_usable("Entry fee", FieldType::EntryFee, m.entry_fee, i.entry_fee, i.entry_fee > 0);
    if (c && i.entry_fee > 0) m.entry_fee = i.entry_fee;

    // Under this flag 0 is a real value, so both levels are compared without a test for being
    // known.
    if (flags & KnownParts::kGuildStrength) {
        c = compare_number("Strength", FieldType::StrengthLevel, m.strength, i.strength);
        if (c) m.strength = i.strength;
        c = compare_number("AA Level", FieldType::StrengthLevel, m.aa_level, i.aa_level);
        if (c) m.aa_level = i.aa_level;
    }

    if (flags & KnownParts::kGuildPrices) {
        // The spells' slots of a mage college are not taught skills.
        const int taught = m.guild_type == kSpellGuildType ? kFirstSpellSlot : kTeachingSlots;
        // The taught skills end at the first negative slot. The label names the master's skill in
        // the slot, so type and skills must be settled before this loop.
        for (int k = 0; k < taught && m.teaches[k] >= 0; ++k) {
            const std::string label = format_checked(
                "Cost to learn %s", {string_or(sid::kSkillFirst, m.teaches[k], sid::kSkillLast - sid::kSkillFirst + 1)});
            c = compare_number(label, FieldType::LearnCost, m.prices[k], i.prices[k]);
            if (c) m.prices[k] = i.prices[k];
        }
    }

    if (flags & KnownParts::kGuildSpells) {
        // The spell slots are numbered after the taught skill and run up to kLastSpellSlot
        // inclusive.
        for (int k = kFirstSpellSlot; k <= kLastSpellSlot; ++k) {
            c = compare_number("Spell offered", FieldType::Spell, m.teaches[k], i.teaches[k]);
            if (c) m.teaches[k] = i.teaches[k];
            // Read after the choice above, so the price question names the spell that was kept. A
            // slot without a spell has no price to compare.
            const std::int16_t spell = m.teaches[k];
            if (spell >= 1) {
                c = compare_number(format_checked("Price for spell %d", {spell}), FieldType::SpellPrice, m.prices[k],
                                   i.prices[k]);
                if (c) m.prices[k] = i.prices[k];
            }
        }
    }

    merge_datestamp(m, i);
}

// ---------------------------------------------------------------- marketplaces

void ObjectUpdate::update_object(std::int16_t id, MarketRecord& rec, const KnownParts& parts) {
    // Marketplaces follow the guilds' pattern: refuse ids below 1, merge a known one, else store a
    // checked copy and give up its handles.
    if (id < 1) {
        rep_.warning(kCannotUpdateZero);
        return release_all(rec);
    }
    if (MarketRecord* m = world_.trees().find<MarketRecord>(id)) {
        ui_.status_line(format_checked("Updating %s", {name_of(ObjectKind::Marketplace, id)}));
        merge_market(id, *m, rec, parts);
        return release_all(rec);
    }
    MarketRecord stored = rec;
    stored.heraldry = checked_heraldry(rec.heraldry);
    if (!world_.trees().insert(id, stored)) return release_all(rec);
    // From here the tree's copy owns name, possessions and comments.
    hand_over(rec);
    ui_.status_line(format_checked("Adding %s to DB", {name_of(ObjectKind::Marketplace, id)}));
}

void ObjectUpdate::merge_market(std::int16_t id, MarketRecord& m, MarketRecord& i, const KnownParts& parts) {
    begin_merge(Category::Marketplaces, format_checked("Marketplace #%d", {id}),
                static_cast<std::uint32_t>(m.datestamp), static_cast<std::uint32_t>(i.datestamp));
    // As with guilds, the known parts come from the caller rather than from the record.
    const std::uint16_t flags = parts.flags;
    merge_name(m, i);
    int c = 0;
    title_ = name_of(ObjectKind::Marketplace, id);

    merge_possessions(m, i, (flags & KnownParts::kMarketPossessions) != 0);

    if (flags & KnownParts::kMarketGuards) {
        c = compare_field("Guards", FieldType::Soldiers, {}, {});
        if (c) m.guards = i.guards;
    }

    merge_comments(m, i, (flags & KnownParts::kMarketComments) != 0);

    merge_owner(m, i);
    merge_arms(m, i);
    c = compare_usable("Location", FieldType::Location, m.in_force, i.in_force, i.in_force > 0);
    if (c && i.in_force > 0) m.in_force = i.in_force;
    // The date may be written before the goods are compared, because the comparison uses the dates
    // that begin_merge copied.
    merge_datestamp(m, i);

    if (flags & KnownParts::kMarketItems) {
        FieldValue mo, io;
        for (int k = 0; k < kOfferCount; ++k) {
            // Twelve offers become triples of item, price and quantity, the order in which
            // sameness and field_lines read them.
            mo.nums.insert(mo.nums.end(), {m.item[k], m.price[k], m.quantity[k]});
            io.nums.insert(io.nums.end(), {i.item[k], i.price[k], i.quantity[k]});
        }
        c = compare_field("Items for sale", FieldType::Offers, mo, io);
        // The list is taken as a whole, empty slots included, so that offers no longer made
        // disappear and no item keeps another item's price.
        if (c) {
            for (int k = 0; k < kOfferCount; ++k) {
                m.item[k] = i.item[k];
                m.price[k] = i.price[k];
                m.quantity[k] = i.quantity[k];
            }
        }
    }
}

// ---------------------------------------------------------------- factions

void ObjectUpdate::update_object(std::int16_t id, FactionRecord& rec, const KnownParts&) {
    if (id < 1) {
        rep_.warning(kCannotUpdateZero);
        return release_all(rec);
    }
    // Factions have no merge: a stored faction stays as it is.
    if (world_.trees().find<FactionRecord>(id)) return release_all(rec);
    // The faction is inserted as it was read; if the insert fails its texts are freed.
    if (!world_.trees().insert(id, rec)) return release_all(rec);
    hand_over(rec);
    ui_.status_line(format_checked("Adding %s to DB", {name_of(ObjectKind::Faction, id)}));
}

// ---------------------------------------------------------------- provinces

void ObjectUpdate::update_province(int x, int y, ProvinceRecord& rec, const KnownParts& parts) {
    // There is no province to merge into, but the record's comments still have to be freed.
    if (!world_.in_map(x, y)) return release_all(rec);
    // A copy: the tile cache's reference lasts only until the next request.
    ProvinceRecord m = world_.province_at(x, y);
    ProvinceRecord& i = rec;
    // Coordinates count from 0 inside and from 1 for the user: x 0, y 4 is titled "Province 1 /
    // 5".
    begin_merge(Category::Provinces, format_checked("Province %hd / %hd", {x + 1, y + 1}),
                static_cast<std::uint32_t>(m.datestamp), static_cast<std::uint32_t>(i.datestamp));
    const std::uint16_t flags = parts.flags;

    // A negative terrain is unknown and is not stored even when the import is chosen.
    int c = compare_number("Terrain", FieldType::Terrain, m.terrain, i.terrain);
    if (c && i.terrain >= 0) m.terrain = i.terrain;
    // The coastal flag is only ever added: a report that does not mention the coast does not
    // remove it.
    if (i.province_flags & kProvinceCoastal)
        m.province_flags = static_cast<std::uint16_t>(m.province_flags | kProvinceCoastal);

    if (flags & KnownParts::kProvinceComments) {
        c = compare_field("Comments", FieldType::Comments, texts_of({m.comments[0], m.comments[1]}),
                          texts_of({i.comments[0], i.comments[1]}));
        // From here the local copy and the stored province may differ in their handles, and the
        // stored one may name a freed text until the copy is written back at the end. A return in
        // between would leave it so.
        for (int k = 0; k < 2; ++k) m.comments[k] = keep(c, m.comments[k], i.comments[k]);
    } else {
        drop(i.comments[0]);
        drop(i.comments[1]);
    }
    i.comments[0] = i.comments[1] = kNoText;

    if (flags & KnownParts::kProvinceHerd) {
        c = compare_field("Herd", FieldType::Herd, nums_of({m.herd_number, m.herd_animal, m.herd_size, m.herd_extra}),
                          nums_of({i.herd_number, i.herd_animal, i.herd_size, i.herd_extra}));
        // The herd's four values describe one herd and are replaced together.
        if (c) {
            m.herd_number = i.herd_number;
            m.herd_animal = i.herd_animal;
            m.herd_size = i.herd_size;
            m.herd_extra = i.herd_extra;
        }
    }
    if (flags & KnownParts::kProvinceSpecials) {
        FieldValue ms, is;
        for (int k = 0; k < 4; ++k) {
            // Amount goes before type, so that an amount of 0 ends the list in the comparison.
            ms.nums.insert(ms.nums.end(), {m.special_amount[k], m.special_type[k]});
            is.nums.insert(is.nums.end(), {i.special_amount[k], i.special_type[k]});
        }
        c = compare_field("Special Res.", FieldType::Specials, ms, is);
        if (c) {
            for (int k = 0; k < 4; ++k) {
                m.special_amount[k] = i.special_amount[k];
                m.special_type[k] = i.special_type[k];
            }
        }
    }
    if (flags & KnownParts::kProvinceLand) {
        // Fertility 0 counts as unknown, while 0 is a valid value for the cleared land and the
        // three resources below.
        c = compare_usable("Fertility", FieldType::Fertility, m.fertility, i.fertility, i.fertility > 0);
        if (c && i.fertility > 0) m.fertility = i.fertility;
        c = compare_number("Cleared", FieldType::Number, m.cleared, i.cleared);
        if (c) m.cleared = i.cleared;
        c = compare_number("Lumber", FieldType::Number, m.lumber, i.lumber);
        if (c) m.lumber = i.lumber;
        c = compare_number("Stone", FieldType::Number, m.stone, i.stone);
        if (c) m.stone = i.stone;
        c = compare_number("Iron", FieldType::Number, m.iron, i.iron);
        if (c) m.iron = i.iron;
    }
    // The three masks need no flag from the caller, since an import of 0 settles as the master's.
    c = compare_number("River", FieldType::Mask, m.river, i.river);
    // The chosen mask replaces the stored one and is not combined with it: master 3 and import 4
    // give 4, not 7.
    if (c) m.river = i.river;
    c = compare_number("Road", FieldType::Mask, m.road, i.road);
    if (c) m.road = i.road;
    c = compare_number("Barrier", FieldType::Mask, m.barrier, i.barrier);
    if (c) m.barrier = i.barrier;
    merge_datestamp(m, i);

    // The province is requested anew, as the earlier reference may have expired during the
    // questions. This assignment is what brings the merged copy into the world.
    world_.province_at(x, y) = m;
}

}  // namespace kv
