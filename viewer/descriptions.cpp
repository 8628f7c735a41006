/*
 * Turns force, character, guild and marketplace records into lines of text for a report sink, with
 * a code ahead of the text that tells the sink what it holds. A describe call returns at once when
 * the sink is not active; otherwise it builds its lines from the record, the name and item lookups
 * and the string table, and leaves possessions, owner, comments and edit date to shared helpers.
 * An untagged force description goes on to the guilds and marketplaces inside the force, passing
 * their ids negated to get a short form. Apart from this, stringFEN gives the word for a relation
 * and sets the display colour for it.
 */
#include "viewer/descriptions.h"

#include <algorithm>

#include "foundation/format.h"
#include "foundation/string_ids.h"
#include "viewer/comments.h"
#include "viewer/owner_heraldry.h"
#include "world/datestamp.h"
#include "world/possessions.h"
#include "world/relations.h"
#include "world/rules.h"
#include "world/teaching.h"
#include "world/troops.h"

namespace kv {

namespace {

// Texts of the string file indexed by a value read from a record.
constexpr int kForceTypes = sid::kForceTypeLast - sid::kForceTypeFirst + 1;  // 435-444
constexpr int kWallTypes = 7;                                                // 364-370
constexpr int kGuildTypes = 11;                                              // 352-362
constexpr int kMarks = 6;                                                    // 400-405
constexpr int kSkills = 29;                                                  // 406-434
// Item numbers from here up are printed by number in marketplace offers, not looked up by name.
constexpr std::int16_t kTradeGoodsFirst = 3001;


// The project's bounded formatter over the description's own formats.
template <class... A>
std::string fmt(std::string_view f, const A&... args) {
    return format_checked(f, {FmtArg(args)...});
}

// Adds an entry to a list line: the first after two blanks, the others
// after ", ".
void add_entry(std::string& out, std::string_view entry) {
    out += out.empty() ? "  " : ", ";
    out += entry;
}

}  // namespace

// The code must go to the sink before the text it belongs to.
void Descriptions::line(int code, std::string_view text) {
    sink_.report_tag(code);
    sink_.report_line(text);
}

std::string Descriptions::item(std::int16_t number) const { return world_.items().item_name(number); }

std::string Descriptions::text_of(TextHandle h) { return h == kNoText ? std::string() : world_.text().get_text(h); }

// The index comes from a record and may be out of range; it is then shown as a bare number, so a
// guild type of 11 with count 11 prints "11" and reads no string beyond the block.
std::string Descriptions::string_at(int first, int index, int count) const {
    if (index < 0 || index >= count) return std::to_string(index);
    return strings_.get_string(first + index);
}

void Descriptions::edited_line(std::int32_t stamp) {
    if (stamp == 0) return;
    line(tag::kEdited, "  Last edited " + format_datestamp(stamp));
}

// A force id of 0 means the object lies in no force and prints nothing. When the force is not
// found, or has no position, the name is still printed without coordinates. Coordinates are shown
// one higher than Objxy gives them, so 4/6 prints as <5/7>.
void Descriptions::container_line(int code, std::int16_t force_id) {
    if (force_id == 0) return;
    std::string out = "  In " + names_.Objname(force_id, false, 0);
    if (const ForceRecord* f = world_.trees().find<ForceRecord>(force_id)) {
        if (const auto at = Objxy(world_, *f)) out += fmt("  <%hd/%hd>", short(at->x + 1), short(at->y + 1));
    }
    line(code, out);
}

// ---- shared pieces ----

void Descriptions::owner_lines(std::int16_t subject, std::int16_t owner, std::int16_t heraldry) {
    // Chooses between two forms. An owned subject numbered above the position count gets the
    // "Owned by" line and nothing more; otherwise valid arms give the position line, where it
    // applies, and up to two colour texts. Callers whose subject is not a character pass 9999,
    // which passes the test as long as the position count is lower.
    const int positions = world_.header().positions;
    const std::span<const HeraldryEntry> table = bounded_heraldry(world_);
    // The heraldry index is checked against the table at both ends, and the sign comes first
    // because a negative value would turn huge in the cast. Without a valid entry arms stays null
    // and the position counts as 0.
    const HeraldryEntry* arms = (heraldry >= 0 && static_cast<std::size_t>(heraldry) < table.size())
                                    ? &table[static_cast<std::size_t>(heraldry)]
                                    : nullptr;
    const std::int16_t arms_position = arms ? std::int16_t{arms->herald_position} : std::int16_t{0};

    if (owner > 0 && subject > positions) {
        std::string out = "  Owned by " + names_.Objname(owner, false, 1);
        // The position is added only for an owner numbered above the position count.
        if (arms && owner > positions && arms_position > 0) {
            out += fmt(" (position %hd).", arms_position);
        } else {
            out += ".";
        }
        line(tag::kOwner, out);
        return;
    }
    if (!arms) return;
    if (arms_position > 0 && subject > positions)
        line(tag::kOwner, fmt("  Flying the colors of position %hd:", arms_position));
    for (int i = 0; i < 2; ++i) {
        const TextHandle h = arms->colours[i];
        if (h != kNoText) line(tag::kArmsLine, "   " + text_of(h));
    }
}

void Descriptions::comment_lines(std::array<TextHandle, 2> comments) {
    for (TextHandle h : comments)
        if (h != kNoText) line(tag::kComment, "  ; " + text_of(h));
}

void Descriptions::possession_lines(TextHandle possessions) {
    if (possessions == kNoText) return;
    PossessionList list{};
    read_possessions(world_.text(), possessions, list);
    bool heading = false;
    for (const PossessionEntry& e : list) {
        if (slot_is_empty(e)) continue;
        // Written just before the first filled slot, so a list with only empty slots prints no
        // heading.
        if (!heading) line(tag::kPossessionHeading, "     Amt   Itm  Posession");
        heading = true;
        const std::int16_t item_no = e.item;
        const long amount = e.amount;
        line(tag::kPossession, fmt("  %6ld %5hd  ", amount, item_no) + item(item_no));
    }
}

// ---- forces ----

std::string Descriptions::fortification_text(const ForceRecord& f) const {
    std::string out;
    const auto join = [&](const std::string& part) {
        if (!out.empty()) out += ", ";
        out += part;
    };
    // The towers are named only as part of the walls; with a wall size of 0 they are left out even
    // when the record has some.
    const int wall_size = f.wall_size;
    if (wall_size > 0)
        join(fmt("size %d ", wall_size) + string_at(sid::kWallTypeFirst, f.wall_type, kWallTypes) +
             fmt(" walls with %d towers", int{f.towers}));
    if (f.gatehouse != 0) join(fmt("a strength %d gatehouse", int{f.gatehouse}));
    if (f.keep_size != 0) join(fmt("a size %d main keep", int{f.keep_size}));
    if (f.ditch_moat != 0) {
        // One byte holds both levels, the ditch in the low four bits and the moat in the high
        // four: 0x32 is a level 2 ditch and a level 3 moat. When either is set both are printed,
        // so 0x02 reports a level 0 moat.
        const int ditch = f.ditch_moat & 0x0F, moat = f.ditch_moat >> 4;
        if (out.empty())
            out = fmt("a level %d ditch and a level %d moat.", ditch, moat);
        else
            out += fmt(", level %d ditch and a level %d moat.", ditch, moat);
    }
    return out;
}

std::pair<std::string, std::string> Descriptions::split_fortifications(const std::string& text) {
    if (text.size() <= kFortificationWidth) return {text, {}};
    // The search starts at index kFortificationWidth, so a blank just past the limit counts and
    // the first part can fill the whole width. The remainder is not split again, however long it
    // is.
    std::size_t cut = text.rfind(' ', kFortificationWidth);
    // No blank to break at: cut hard.
    if (cut == std::string::npos || cut == 0) cut = kFortificationWidth;
    std::string rest = text.substr(cut);
    // Drops the blank at the break, as the caller indents the second line itself.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    return {text.substr(0, cut), rest};
}

void Descriptions::describe_force(std::int16_t id, const ForceRecord& f) {
    if (!sink_.active()) return;
    ObjectTrees& trees = world_.trees();
    const int type = f.force_type;

    std::string first = names_.Objname(id, true, 0);
    if (f.name != kNoText) first += " (" + string_at(sid::kForceTypeFirst, type, kForceTypes) + ")";
    if (const auto at = Objxy(world_, f)) {
        first += fmt("   < %hd / %hd", short(at->x + 1), short(at->y + 1));
        // Only a force of type 2 is looked for inside others. The search goes through the
        // province's force chain and the forces inside each one; the inner walk's result is passed
        // on as the outer callback's answer. With no match outer stays 0 and the " in F" part is
        // left out.
        if (type == 2) {
            // The force it lies in, among the forces of its province.
            std::int16_t outer = 0;
            const std::int16_t listed = world_.province_at(at->x, at->y).first_force;
            walk_force_chain(trees, listed, [&](std::int16_t oid, ForceRecord& o) {
                return walk_forces_inside(trees, o, [&](std::int16_t iid, ForceRecord&) {
                    if (iid == id) outer = oid;
                    return iid == id;
                });
            });
            if (outer != 0) first += fmt(" in F %hd", outer);
        }
        first += " >";
    }
    line(tag::kForceFirst, first);

    if (is_fortified_type(type)) {
        const auto [head, rest] = split_fortifications(fortification_text(f));
        if (!head.empty()) {
            line(tag::kFortifications, "  Has " + head);
            if (!rest.empty()) line(tag::kFortifications, "  " + rest);
        }
    }

    if (is_populated_type(type)) {
        std::string pop;
        int width = 0;
        for (int g = 0; g < 4; ++g) {
            const std::int16_t amount = f.pop_amount[g];
            // The first amount of 0 ends the list, so groups must be stored without gaps; one
            // after an empty slot is not shown.
            if (amount == 0) break;
            const std::string race = item(f.pop_race[g]);
            // A long list goes on on the next line; the break takes the
            // place of the ", " between two groups.
            if (width > 40) {
                // width adds up each race name plus 2 and leaves out the digits of the amounts.
                // With names of 12 letters it reaches 14, 28 and 42, so the fourth group starts a
                // new line.
                line(tag::kPopulation, pop);
                pop.clear();
                width = 0;
            }
            pop += pop.empty() ? "  " : ", ";
            pop += fmt("%hd ", amount) + race;
            width += static_cast<int>(race.size()) + 2;
        }
        // Only the last line gets " pop."; lines flushed in the loop end without it.
        if (!pop.empty()) line(tag::kPopulation, pop + " pop.");

        // A troops text takes the place of the three plain counts, which are then not read.
        if (f.troops != kNoText) {
            for (const TaggedLine& t : unit_table(world_.text(), f, world_.items(), strings_)) line(t.tag, t.text);
        } else {
            const int mounted = f.mounted, bowmen = f.bowmen, footmen = f.footmen;
            // Footmen show only through the total: 10 mounted, 20 bowmen and 70 footmen print as
            // 100 soldiers with 20 bow and 10 mounted. A total of 0 drops the special status line
            // too.
            const int total = mounted + bowmen + footmen;
            if (total != 0) {
                std::string s = fmt("  %d ", total) + item(f.soldier_race[0]);
                const std::string second = item(f.soldier_race[1]);
                if (!second.empty()) s += ", " + second;
                s += fmt(" soldiers ( %d bow, %d mounted)", bowmen, mounted);
                line(tag::kSoldiers, s);
                std::string some;
                for (int i = 0; i < 2; ++i) {
                    if (f.special_status[i] == 0) continue;
                    some += some.empty() ? "  Some " : ", ";
                    some += item(f.special_status[i]);
                }
                if (!some.empty()) line(tag::kSpecialStatus, some);
            }
        }
    }

    possession_lines(f.possessions);
    if (const std::int16_t faction = object_faction(trees, f))
        line(tag::kPropertyOf, "  property of " + names_.Objname(faction, false, 4));
    owner_lines(9999, f.owner, f.heraldry);
    comment_lines({f.comments[0], f.comments[1]});
    edited_line(f.datestamp);

    // A tagged sink gets the force alone. For an untagged one all guilds and marketplaces are
    // walked and those inside this force described; the negated id asks for their short form, and
    // returning false keeps the walk going.
    if (!sink_.tagged()) {
        trees.walk<GuildRecord>([&](std::int16_t gid, GuildRecord& g) {
            if (g.in_force == id) describe_guild(static_cast<std::int16_t>(-gid), g);
            return false;
        });
        trees.walk<MarketRecord>([&](std::int16_t mid, MarketRecord& m) {
            if (m.in_force == id) describe_market(static_cast<std::int16_t>(-mid), m);
            return false;
        });
    }
    sink_.report_line();
}

// ---- characters ----

void Descriptions::describe_character(std::int16_t id, const CharacterRecord& c) {
    if (!sink_.active()) return;

    std::string first = names_.Objname(id, true, 1);
    const bool has_status = c.status != 0;
    if (has_status) first += ", " + item(c.status);
    // The race follows a status after a blank and otherwise opens its own part with a comma, so
    // both cases read as one phrase.
    if (c.race != 0) first += (has_status ? " " : ", ") + item(c.race);
    if (c.sex == 0) first += " Male";
    else if (c.sex == 1) first += " Female";
    if (c.familiar != 0) first += ", " + item(c.familiar) + " familiar";
    // The low three bits say where the character is. Bit 0x02 reads c.inside as a guild id and
    // 0x04 reads it as a force id; with 0x01 alone only the coordinates appear. For bit 0x04,
    // inside 12 and position 4/6, the text is "<5/7 in F 12>".
    const std::uint16_t where = c.char_flags & 0x07;
    if (where != 0) {
        first += "   <";
        if (const auto at = Objxy(world_, c)) first += fmt("%hd/%hd", short(at->x + 1), short(at->y + 1));
        if (where & 0x02) first += fmt(" in G %hd", std::int16_t{c.inside});
        if (where & 0x04) first += fmt(" in F %hd", std::int16_t{c.inside});
        first += ">";
    }
    line(tag::kCharacterFirst, first);

    std::string marks;
    for (int b = 0; b < kMarks; ++b) {
        // Bit b goes with string kMarkFirst + b, so marks of 0x05 names the first and third
        // strings.
        if (!(c.marks & (1u << b))) continue;
        marks += marks.empty() ? "  Bears marks of " : ", ";
        marks += strings_.get_string(sid::kMarkFirst + b);
    }
    if (!marks.empty()) line(tag::kMarks, marks);

    std::string titles;
    for (std::int16_t t : {std::int16_t{c.titles[0]}, std::int16_t{c.titles[1]}})
        if (t != 0) add_entry(titles, item(t));
    if (!titles.empty()) line(tag::kTitles, titles);

    // Attribute texts go through the checked formatter: the formats come
    // from the string file.
    const auto stats = [&](int from, int to, int format_first, int code) {
        std::string out;
        for (int e = from; e <= to; ++e) {
            const TaggedValue v = c.attributes[e];
            if (v.kind == kTaggedNone) continue;
            add_entry(out, format_checked(strings_.get_string(format_first + e), {format_stat(v)}));
        }
        if (!out.empty()) line(code, out);
    };
    stats(0, 8, sid::kAttributeFormatFirst, tag::kAttributes);
    // The loop adds the attribute index to the format base, so 11 is taken off here: attribute 11
    // uses the first combat format and 18 the eighth. Attributes 9 and 10 fall in neither range
    // and are not printed.
    stats(11, 18, sid::kCombatFormatFirst - 11, tag::kCombat);

    // Equipment and worship, two entries to a line.
    {
        const std::string letters = strings_.get_string(sid::kEquipmentSlotLetters);
        std::string out;
        int on_line = 0;
        const auto entry = [&](const std::string& e) {
            // The flush waits until a third entry arrives, because only then is it known that the
            // list goes on and the line needs its closing comma.
            if (on_line == 2) {
                line(tag::kEquipment, out + ",");
                out.clear();
                on_line = 0;
            }
            out += on_line == 0 ? "  " : ", ";
            out += e;
            ++on_line;
        };
        for (int s = 0; s < 6; ++s) {
            const std::int16_t it = c.equipment[s];
            if (it == 0) continue;
            // The letters come from the string file and may be fewer than the six slots; a slot
            // without one shows '?'.
            const char letter = static_cast<std::size_t>(s) < letters.size() ? letters[static_cast<std::size_t>(s)] : '?';
            entry(fmt("%hd ", it) + item(it) + fmt(" <%c>", letter));
        }
        if (c.religion != 0) entry("worships " + item(c.religion));
        if (!out.empty()) line(tag::kEquipment, out);
    }

    std::string skills;
    for (int s = 0; s < 3; ++s) {
        const int skill = c.skill[s];
        // An empty skill slot is passed over and the later ones still count, unlike a guild's
        // teaching list, which ends at its first -1.
        if (skill == -1) continue;
        std::string e = string_at(sid::kSkillFirst, skill, kSkills);
        if (c.skill_level[s] > 0) e += fmt(" %hd", short(c.skill_level[s]));
        add_entry(skills, e);
    }
    if (!skills.empty()) line(tag::kSkills, skills);

    possession_lines(c.possessions);
    if (const std::int16_t faction = object_faction(world_.trees(), c))
        line(tag::kMemberOf, "  member of " + names_.Objname(faction, false, 4));
    // The character's own id is the subject here, so one numbered within the position count gets
    // no "Owned by" line, only the colours of its arms.
    owner_lines(id, c.owner, c.heraldry);
    comment_lines({c.comments[0], c.comments[1]});
    edited_line(c.datestamp);
    sink_.report_line();
}

// ---- guilds ----

// The end of a guild's or marketplace's description: in full its guards,
// possessions and faction; then owner and comments; in full the edit date
// and a blank line.
template <class R>
void Descriptions::guarded_object_tail(const R& r, bool full) {
    if (full) {
        for (const TaggedLine& t : unit_table(r.guards, world_.items(), strings_)) line(t.tag, t.text);
        possession_lines(r.possessions);
        if (const std::int16_t faction = object_faction(world_.trees(), r))
            line(tag::kPropertyOf, "  property of " + names_.Objname(faction, false, 4));
    }
    owner_lines(9999, r.owner, r.heraldry);
    comment_lines({r.comments[0], r.comments[1]});
    if (full) {
        edited_line(r.datestamp);
        sink_.report_line();
    }
}

void Descriptions::describe_guild(std::int16_t signed_id, const GuildRecord& g) {
    if (!sink_.active()) return;
    // The sign of the id picks the form: zero or above gives the full description, a negative id
    // the short one used inside a force. The sign is removed before the id is used for the name.
    const bool full = signed_id >= 0;
    const auto id = static_cast<std::int16_t>(full ? signed_id : -signed_id);
    const int type = g.guild_type;

    std::string first = names_.Objname(id, true, 2);
    if (type != -1) {
        first += " - a";
        // These type numbers take "an" and the others "a", so the list has to follow the guild
        // type strings when those change.
        first += (type == 1 || type == 4 || type == 7 || type == 8) ? "n " : " ";
        first += string_at(sid::kGuildTypeFirst, type, kGuildTypes);
        if (type == kTempleGuildType) {
            // For a temple this price slot holds the item number of its religion, not a price. If
            // the item has no name the number is printed instead.
            const int religion = g.prices[kReligionSlot];
            const std::string name = item(static_cast<std::int16_t>(religion));
            if (!name.empty())
                first += " of " + name;
            else
                first += fmt(" of religion #%d", religion);
        }
    }
    line(tag::kGuildFirst, first);

    if (full) container_line(tag::kGuildIn, g.in_force);

    {
        std::string out;
        // The trailing blanks part the strength from the AA level on the same line; the AA level
        // shows only for a spell guild and can stand there alone.
        if (g.strength != 0) out = fmt("  Guild strength: %hd                 ", std::int16_t{g.strength});
        const bool aa = g.aa_level != 0 && type == kSpellGuildType;
        if (aa) out += fmt("  AA level: %hd", std::int16_t{g.aa_level});
        if (!out.empty()) line(tag::kGuildStrength, out);
    }
    if (g.entry_fee != 0) line(tag::kGuildFee, fmt("  Enter for %hd crowns.", std::int16_t{g.entry_fee}));

    // Teaching, two entries to a line. A spell guild's slots 3-5 hold its
    // spells, so its skills end after slot 2.
    {
        const int slots = type == kSpellGuildType ? kFirstSpellSlot : kTeachingSlots;
        std::string pair;
        bool open = false;
        for (int s = 0; s < slots; ++s) {
            const std::int16_t skill = g.teaches[s];
            if (skill == -1) break;
            const std::int16_t price = g.prices[s];
            // Skills with a price of 0 are hidden in an untagged report, while a tagged sink gets
            // them as well.
            if (price == 0 && !sink_.tagged()) continue;
            const std::string e =
                fmt("%-34s", "  Learn " + string_at(sid::kSkillFirst, skill, kSkills) + fmt(" for %hd crowns", price));
            // The first entry of a pair is sent without ending the line, and the second ends it.
            // The open flag remembers a half line, which has to be closed after the loop when the
            // number of entries is odd.
            if (!open) {
                sink_.report_tag(tag::kGuildTeaching);
                sink_.report_text(e);
                sink_.report_text("  ");
                open = true;
            } else {
                sink_.report_line(e);
                open = false;
            }
        }
        if (open) sink_.report_line();
    }
    if (type == kSpellGuildType) {
        for (int s = kFirstSpellSlot; s < 6; ++s) {
            const std::int16_t spell = g.teaches[s];
            // Spell slots of 0 or below are skipped without ending the loop, so gaps between
            // spells do no harm.
            if (spell > 0)
                line(tag::kGuildSpell, fmt("  Learn spell %hd for %hd crowns", spell, std::int16_t{g.prices[s]}));
        }
    }

    guarded_object_tail(g, full);
}

// ---- marketplaces ----

void Descriptions::describe_market(std::int16_t signed_id, const MarketRecord& m) {
    if (!sink_.active()) return;
    const bool full = signed_id >= 0;
    const auto id = static_cast<std::int16_t>(full ? signed_id : -signed_id);

    std::string first = names_.Objname(id, true, 3);
    if (m.name != kNoText) first += " - a marketplace";
    line(tag::kMarketFirst, first);

    if (full) container_line(tag::kMarketIn, m.in_force);

    // Filled slots are counted ahead because the heading needs one column title for a single offer
    // and two for more.
    int offers = 0;
    for (int s = 0; s < 12; ++s)
        if (m.item[s] != 0) ++offers;
    if (offers > 0) {
        // One column heading per column of offers. A marketplace whose
        // first slot is empty still gets its heading line, so the offers
        // below it stay readable.
        static constexpr const char* kHeading = "   Item                 Qty  Price    ";
        std::string heading = kHeading;
        if (offers > 1) heading += kHeading;
        line(tag::kMarketHeading, heading);
    }
    bool open = false;
    for (int s = 0; s < 12; ++s) {
        const std::int16_t it = m.item[s];
        if (it == 0) continue;
        std::string name = it >= kTradeGoodsFirst ? fmt("TG #%d", int{it}) : item(it);
        // A long name is cut so that a blank still parts it from the
        // quantity.
        if (name.size() > 21) name.resize(21);
        std::string e = fmt("  %-22s", name);
        // Prices are held in tenths and the sign picks the form: 125 prints the quantity and 12.5,
        // while -30 prints "BUY" in place of the quantity, and 3.0. A price of 0 takes the first
        // form.
        const int price = m.price[s];
        if (price >= 0)
            e += fmt("%-4d  %-6.1f  ", int{m.quantity[s]}, price * 0.1);
        else
            e += fmt("BUY   %-6.1f  ", price * -0.1);
        // Offers are paired as a guild's skills are: the code goes out once per line, with the
        // first offer, and a lone last offer has its line ended after the loop.
        if (!open) {
            sink_.report_tag(tag::kMarketOffers);
            sink_.report_text(e);
            open = true;
        } else {
            sink_.report_line(e);
            open = false;
        }
    }
    if (open) sink_.report_line();

    guarded_object_tail(m, full);
}

// ---- relation names ----

std::string_view RelationText::stringFEN(int relation) {
    const std::string_view name = relation_name(relation);
    if (name.empty()) {
        // warned_ keeps a list full of invalid relations from raising the same warning again and
        // again; each RelationText object warns once.
        if (!warned_) {
            warned_ = true;
            rep_.warning("stringFEN - bad paramter");
        }
        return "Neutral";
    }
    // Reached only for a relation that has a name, so the colours change for valid values alone.
    // They stay set afterwards, for the text the caller prints next.
    display_.set_text_colours(relation_colour(static_cast<std::uint16_t>(relation)), 3);
    return name;
}

}  // namespace kv
