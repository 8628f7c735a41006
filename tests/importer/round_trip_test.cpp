// A tagged report written by karvel's own code (the descriptions of every
// kind of object and the province report) imported by tarnip's coded
// parsers into an empty master gives back every field the report carries;
// a second import into the same master changes nothing.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "importer/coded_sections.h"
#include "importer/report_date.h"
#include "importer_support.h"
#include "tests/viewer/map_fixture.h"
#include "update_support.h"
#include "viewer/descriptions.h"
#include "viewer/report_commands.h"
#include "world/possessions.h"
#include "world/troops.h"

namespace kv::test {
namespace {

using Fields = std::map<std::string, std::string>;

// One `world` serves both halves of the test: build_world() fills it, write_report() prints it,
// and new_master() then sets up a fresh master that import() fills from the file. Records are not
// compared directly. carried() flattens them to a map of strings, which stays valid once the
// master it was taken from has been replaced.
class RoundTripTest : public MapTest {
protected:
    // kWidth and kHeight bound the grid at x 0-19 and y 0-11, which the report strips and the
    // province loops rely on. kPositions also decides which characters have their arms compared:
    // ids up to 10.
    static constexpr int kWidth = 20, kHeight = 12, kPositions = 10;

    void SetUp() override {
        // The master is created from the bare name "items.lst", so the list must lie in the
        // working directory. It has to stay there, because the test calls new_master() again for
        // the import. With default options copy_file() fails if the target already exists.
        fs::copy_file(fs::path(KV_DATA_DIR) / "items.lst", "items.lst");
        new_master("Round trip");
    }
    // Returns void because the fatal assertion requires it. A failure there leaves this helper and
    // skips the default terrain, but does not by itself end the calling function.
    void new_master(const std::string& title) {
        NewDatabaseParams p;
        p.width = kWidth;
        p.height = kHeight;
        p.positions = kPositions;
        p.title = title;
        p.item_file = "items.lst";
        const DbResult r = world.create_database(p);
        ASSERT_TRUE(r.ok) << r.message;
        world.install_default_terrain();
    }

    // Takes dates such as "mar 04 2005", with the month name looked up in `months`. The cast turns
    // the result into the signed form that the datestamps are given.
    std::int32_t date(std::string_view text) { return static_cast<std::int32_t>(read_date(text, "%M %d %y", months)); }
    TextHandle t(std::string_view s) { return texts.store_text(s); }
    // The pairs are item and amount and fill the list from slot 0 on; the remaining slots stay
    // zero. There is no bounds check, so a caller must not pass more pairs than PossessionList has
    // slots.
    TextHandle possessions(std::initializer_list<std::pair<int, int>> entries) {
        PossessionList list{};
        std::size_t i = 0;
        for (auto [item, amount] : entries) list[i++] = PossessionEntry{static_cast<std::int16_t>(item), amount};
        return write_possessions(texts, list, kNoText);
    }
    // Takes plain ints to spare the callers the casts; the values must fit in 16 bits. Fields not
    // set here stay zero.
    static TroopUnit unit(int count, int race, int status, int training, int r0, int r1, int r2, int leader) {
        TroopUnit u{};
        u.unit_count = static_cast<std::int16_t>(count);
        u.unit_kind[0] = static_cast<std::int16_t>(race);
        u.unit_kind[1] = static_cast<std::int16_t>(status);
        u.unit_kind[2] = static_cast<std::int16_t>(training);
        u.unit_rating[0] = static_cast<std::int16_t>(r0);
        u.unit_rating[1] = static_cast<std::int16_t>(r1);
        u.unit_rating[2] = static_cast<std::int16_t>(r2);
        u.unit_leader = static_cast<std::int16_t>(leader);
        // unit_text() leaves the gear out, so this 4 does not show up as a difference although the
        // import cannot restore it.
        u.unit_gear[0] = 4;  // not carried
        return u;
    }
    // Stores the number as a 16-bit value in the first bytes of the data buffer and leaves the
    // rest zero. memcpy writes it without assuming anything about the buffer's alignment.
    static TaggedValue number(int n) {
        TaggedValue v{};
        v.kind = kTaggedNumber;
        const auto s = static_cast<std::int16_t>(n);
        std::memcpy(v.data, &s, sizeof s);
        return v;
    }

    // A world with every kind of object and a province of every sort.
    void build_world() {
        // Records refer to these entries by index: the lord to 0, and the army, the retainer and
        // the temple to 1.
        std::span<HeraldryEntry> arms = world.heraldry();
        arms[0].herald_position = 3;
        arms[0].colours[0] = t("Argent, a lion rampant gules");
        arms[0].colours[1] = t("Crest: a tower or");
        arms[1].herald_position = 4;
        arms[1].colours[0] = t("Vert, three bezants");

        FactionRecord fac = new_faction();
        fac.name = t("Northern League");
        // The key 2 is the number that the lord, the squire and the retainer carry in `faction`.
        // The faction record itself is not among the fields that carried() compares.
        world.trees().insert(2, fac);

        // Forces first, so the characters can stand in them.
        ForceRecord keep = new_force();
        keep.force_type = 8;
        keep.name = t("Red Keep");
        keep.wall_size = 300;
        keep.wall_type = 3;
        keep.towers = 4;
        keep.gatehouse = 2;
        keep.keep_size = 5;
        keep.ditch_moat = 0x12;
        // Long race names: the population goes on over two lines.
        keep.pop_amount[0] = 1200;
        keep.pop_race[0] = 223;
        keep.pop_amount[1] = 300;
        keep.pop_race[1] = 225;
        keep.pop_amount[2] = 45;
        keep.pop_race[2] = 228;
        keep.pop_amount[3] = 7;
        keep.pop_race[3] = 201;
        keep.soldier_race[0] = 201;
        keep.soldier_race[1] = 204;
        keep.footmen = 150;
        keep.bowmen = 100;
        keep.mounted = 50;
        keep.special_status[0] = 347;
        keep.special_status[1] = 349;
        // Character 3 is inserted further down. That works because the force holds just the
        // number, but the two must be kept in step by hand.
        keep.owner = 3;
        keep.comments[0] = t("the old keep");
        // Comments are compared character by character, so the double blank must not collapse and
        // the comma must not split the text.
        keep.comments[1] = t("two  blanks, a comma");
        keep.possessions = possessions({{4, 500}, {1, 20}, {293, 7}});
        keep.datestamp = date("mar 04 2005");
        world.trees().insert(7, keep);
        // Placed after the insert, since the call names the force just by its id.
        world.place_force(7, 4, 5, 0);

        ForceRecord army = new_force();
        army.force_type = 6;
        army.heraldry = 1;
        // Units 0 and 2 are filled and unit 1 is left as new_troop_block() made it. As carried()
        // has a key for each unit slot, an import that closed the gap would fail on both unit1 and
        // unit2.
        TroopBlock b = new_troop_block();
        b.units[0] = unit(100, 201, 347, 379, 5, 6, 7, 12);
        b.units[2] = unit(40, 204, 0, 378, 3, 2, 1, 0);
        army.troops = store_troop_block(texts, kNoText, b);
        army.datestamp = date("dec 31 1999");
        world.trees().insert(8, army);
        world.place_force(8, 6, 6, 0);

        ForceRecord party = new_force();
        party.force_type = 2;
        party.owner = 20;
        world.trees().insert(9, party);
        // The party shares province 4/5 with the keep and passes the keep's id, 7, where the other
        // two forces pass 0. The comparison of first_inside covers this link.
        world.place_force(9, 4, 5, 7);

        CharacterRecord lord = new_character();
        lord.name = t("Aldric");
        lord.owner = 3;
        // Index 0 is a real entry of the heraldry table, not a mark for "no arms"; arms_text()
        // answers "none" just for an index outside the table.
        lord.heraldry = 0;
        lord.race = 201;
        lord.status = 346;
        lord.sex = 1;
        lord.familiar = 282;
        lord.char_flags = 1;
        lord.x = 2;
        lord.y = 3;
        lord.marks = 0x21;
        lord.titles[0] = 479;
        lord.titles[1] = 478;
        // Elements 0-8 get the values 10-18 and elements 11-18 get their own index. Elements 9, 10
        // and 19 are not set, and carried() skips the same three.
        for (int e = 0; e < 9; ++e) lord.attributes[e] = number(10 + e);
        for (int e = 11; e < 19; ++e) lord.attributes[e] = number(e);
        // Slot 2 is left out on purpose of the numbering: equipment is compared slot by slot, so
        // item 3 has to come back in slot 3 and not move up.
        lord.equipment[0] = 4;
        lord.equipment[1] = 1;
        lord.equipment[3] = 3;
        lord.religion = 2003;
        lord.skill[0] = 2;
        lord.skill_level[0] = 0;
        lord.skill[1] = 3;
        lord.skill_level[1] = 3;
        lord.skill[2] = 24;
        lord.skill_level[2] = 9;
        lord.faction = 2;
        lord.possessions = possessions({{4, 2}, {293, 30}});
        lord.comments[0] = t("heir to the keep");
        lord.datestamp = date("jan 02 2026");
        world.trees().insert(3, lord);

        CharacterRecord squire = new_character();
        squire.name = t("Tam");
        squire.owner = 3;
        squire.race = 204;
        squire.sex = 0;
        // The lord, the squire and the scholar have the flags 1, 4 and 2, one for each bit that
        // carried() looks at. The squire's `inside` is the keep, 7, and his coordinates are those
        // of the keep's province.
        squire.char_flags = 4;
        squire.inside = 7;
        squire.x = 4;
        squire.y = 5;
        squire.faction = 2;
        world.trees().insert(20, squire);

        CharacterRecord scholar = new_character();
        scholar.race = 202;
        scholar.char_flags = 2;
        // Here `inside` is the id of a guild: the college, 5, which itself lies in force 7. The
        // coordinates are therefore again 4/5.
        scholar.inside = 5;
        scholar.x = 4;
        scholar.y = 5;
        world.trees().insert(21, scholar);

        // Owned by a character who is no position, flying position 4's
        // colours.
        CharacterRecord retainer = new_character();
        retainer.owner = 20;
        // Not compared after the import, since 22 is above kPositions and carried() then leaves
        // the arms out.
        retainer.heraldry = 1;
        retainer.race = 206;
        retainer.faction = 2;  // the faction its owner leads to
        world.trees().insert(22, retainer);

        GuildRecord college = new_guild();
        college.name = t("Tower");
        college.guild_type = 0;
        // The defaults for the guild type come first and the single entries after them, so that
        // the values set below are the ones that stay. The second argument must repeat guild_type.
        set_default_skills(college, 0);
        college.in_force = 7;
        college.strength = 4;
        college.aa_level = 3;
        college.entry_fee = 25;
        college.prices[0] = 10;
        college.teaches[3] = 7;
        college.prices[3] = 100;
        college.teaches[4] = 8;
        college.prices[4] = 110;
        college.guards = unit(12, 201, 0, 379, 1, 1, 1, 0);
        college.possessions = possessions({{1, 3}});
        college.owner = 3;
        college.comments[0] = t("spells for sale");
        college.datestamp = date("jun 15 2010");
        world.trees().insert(5, college);

        GuildRecord temple = new_guild();
        temple.guild_type = 10;
        set_default_skills(temple, 10);
        temple.prices[0] = 8;
        // For this type of guild the second price slot holds a religion, here 2003, the same one
        // as the lord's.
        temple.prices[1] = 2003;
        // No owner is set for the temple, and carried() compares a guild's arms just when the
        // owner is 0. The army covers the same case for forces.
        temple.heraldry = 1;
        world.trees().insert(6, temple);

        GuildRecord shrine = new_guild();
        shrine.name = t("Shrine");
        shrine.guild_type = 10;
        set_default_skills(shrine, 10);
        shrine.prices[1] = 2500;  // a religion the item list does not name
        world.trees().insert(10, shrine);

        MarketRecord bazaar = new_marketplace();
        bazaar.name = t("Bazaar");
        bazaar.in_force = 7;
        // The columns are item, price and quantity. The first row has a negative price, so the
        // sign has to survive the trip as well.
        const int offers[][3] = {{1, -25, 1}, {4, 23, 10}, {3005, 120, 2}, {293, 15, 40}};
        for (int k = 0; k < 4; ++k) {
            bazaar.item[k] = static_cast<std::int16_t>(offers[k][0]);
            bazaar.price[k] = static_cast<std::int16_t>(offers[k][1]);
            bazaar.quantity[k] = static_cast<std::int16_t>(offers[k][2]);
        }
        bazaar.guards = unit(6, 210, 0, 0, 2, 2, 2, 0);
        bazaar.possessions = possessions({{4, 9}});
        bazaar.owner = 20;
        bazaar.comments[0] = t("open at dawn");
        bazaar.datestamp = date("feb 28 2037");
        world.trees().insert(4, bazaar);

        // Provinces: terrain everywhere in rows 0-5, resources, herds,
        // comments and dates here and there.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < kWidth; ++x) prov(x, y).terrain = static_cast<std::int8_t>((x + 3 * y) % 20);
        // prov() gives a reference, so these assignments change the world's own map. The terrain
        // was set by the loop above: (1 + 3 * 2) % 20 = 7. Row 0 of that loop alone runs through
        // the twenty values 0-19.
        ProvinceRecord& rich = prov(1, 2);
        rich.fertility = 53;
        rich.cleared = 10;
        rich.stone = 30;
        rich.river = 0x05;
        rich.barrier = 0x02;
        rich.special_amount[0] = 5;
        // Type 0 is a real type here, so it is the amount of 5 that tells this slot from an unused
        // one.
        rich.special_type[0] = 0;
        rich.special_amount[1] = 3;
        rich.special_type[1] = 1;
        rich.herd_number = 3;
        rich.herd_size = 40;
        rich.herd_animal = 293;
        rich.comments[0] = t("a ford; shallow");
        rich.datestamp = date("jan 02 1999");
        // Column 15 falls into the second of the two wide strips that write_report() prints.
        ProvinceRecord& far = prov(15, 4);
        far.fertility = 100;
        far.lumber = 1234;
        far.iron = 2;
        far.road = 0xFF;
        ProvinceRecord& herd = prov(17, 1);
        herd.herd_number = 9;
        herd.herd_size = 200;
        herd.herd_animal = 291;
        // Row 8 lies below the rows 0-5 of the narrow report, so this province depends on the wide
        // one.
        ProvinceRecord& noted = prov(0, 8);  // no terrain: only a comment
        noted.comments[0] = t("ruins");
        noted.comments[1] = t("haunted");
        noted.datestamp = date("oct 10 2012");
    }

    // The descriptions and the grid reports write through the same sink, so it must be open before
    // the first of them. It is closed at the end because import() opens the file again by its
    // path.
    void write_report(const std::string& path) {
        ASSERT_TRUE(sink.open_file(path, ReportSink::OpenMode::Write, true));
        // The ids repeat those given in build_world(). The result of find() is dereferenced at
        // once, so an id listed here has to exist in the tree.
        for (const std::int16_t id : std::initializer_list<std::int16_t>{3, 20, 21, 22}) desc.describe_character(id, *world.trees().find<CharacterRecord>(id));
        for (const std::int16_t id : std::initializer_list<std::int16_t>{7, 8, 9}) desc.describe_force(id, *world.trees().find<ForceRecord>(id));
        for (const std::int16_t id : std::initializer_list<std::int16_t>{5, 6, 10}) desc.describe_guild(id, *world.trees().find<GuildRecord>(id));
        desc.describe_market(4, *world.trees().find<MarketRecord>(4));
        reports.terrain_legend();
        ProvinceReportOptions wide;
        wide.forces = ForceListing::Brief;
        wide.resources = true;
        // The two strips take columns 0-12 and 13-19, 13 + 7 = 20 in all, over the full height.
        // Together they cover each province once.
        reports.grid_report(0, 0, 12, kHeight - 1, wide);
        reports.grid_report(13, 0, kWidth - 1, kHeight - 1, wide);
        // The narrow report describes the forces of each province in full.
        ProvinceReportOptions narrow = wide;
        // The other options are copied from the wide report, so resources are printed again.
        // Provinces in rows 0-5 thus come up twice in one file, and the second reading must agree
        // with the first.
        narrow.narrow = true;
        narrow.forces = ForceListing::Verbose;
        reports.grid_report(0, 0, kWidth - 1, 5, narrow);
        sink.close_file();
    }

    // Templates, context, reader and parsers are built afresh on each call. What carries over to a
    // second import is the fixture's own state: the world, `dst`, `ui` and `dialogs`.
    void import(const std::string& path) {
        TemplateDb templates{template_rep};
        templates.load_templates(built_template_path());
        ImportContext ctx{world, strings, messages, dst, ui, dialogs,
                          [this](ObjectKind k, std::int16_t id) { return names.Objname(id, true, kind_index(k)); }};
        // The same eight bytes go to the update code and to the reader, so both work under one set
        // of options.
        const std::uint8_t options[8] = {1, 1, 1, 1, 1, 1, 3, 0};
        ctx.update.set_options(options);
        ReportReader reader(templates, ui, months);
        CodedParse coded(ctx, months);
        // The parsers have to be plugged in before import_report() runs, and `coded` has to live
        // until it returns.
        coded.plug_into(reader);
        // Opened in binary mode so that the line source gets the bytes as they are in the file,
        // without any conversion of line ends.
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        FileLineSource lines(f);
        reader.import_report(lines, ImportType::Coded, options);
        std::fclose(f);
    }

    // ---- the fields a tagged report carries, as texts ----

    std::string str(TextHandle h) { return h == kNoText ? "-" : std::string(texts.get_text(h)); }
    // Leaves out empty slots, so a gap does not matter but the order of the entries does. The
    // slots {4, 500}, {1, 20}, {293, 7} give "4x500 1x20 293x7 ".
    std::string list(TextHandle h) {
        PossessionList l{};
        read_possessions(texts, h, l);
        std::string out;
        for (const PossessionEntry& e : l)
            if (!slot_is_empty(e)) out += std::to_string(e.item) + "x" + std::to_string(e.amount) + " ";
        return out;
    }
    // An empty unit becomes one word, so leftovers in its other fields do not count. The college's
    // guards give "12 201 0 379 1 1 1 0 ".
    static std::string unit_text(const TroopUnit& u) {
        if (unit_is_empty(u)) return "empty";
        std::string out;
        for (int v : {int{u.unit_count}, int{u.unit_kind[0]}, int{u.unit_kind[1]}, int{u.unit_kind[2]},
                      int{u.unit_rating[0]}, int{u.unit_rating[1]}, int{u.unit_rating[2]}, int{u.unit_leader}})
            out += std::to_string(v) + " ";
        return out;
    }
    // Compares arms by their wording and not by their index, which leaves the import free to put
    // them elsewhere in the table. Index 0 gives "Argent, a lion rampant gules / Crest: a tower
    // or".
    std::string arms_text(int index) {
        const std::span<HeraldryEntry> table = world.heraldry();
        if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return "none";
        return str(table[static_cast<std::size_t>(index)].colours[0]) + " / " +
               str(table[static_cast<std::size_t>(index)].colours[1]);
    }
    // Turns mixed integer types into decimal text through one cast to long. The blank after each
    // number keeps neighbours apart: 1 and 23 give "1 23 ", 12 and 3 give "12 3 ".
    template <class... V>
    static std::string nums(V... v) {
        std::string out;
        ((out += std::to_string(static_cast<long>(v)) + " "), ...);
        return out;
    }

    // Keys are made of a letter for the kind, the id and the field, such as "C3.owner" or
    // "P1/2.land", so a failure names the record and the field. A field that the report does not
    // carry must stay out of here, or the round trip fails on it.
    Fields carried() {
        Fields f;
        ObjectTrees& trees = world.trees();
        trees.walk<CharacterRecord>([&](std::int16_t id, CharacterRecord& c) {
            const std::string k = "C" + std::to_string(id) + ".";
            f[k + "name"] = str(c.name);
            f[k + "owner"] = nums(c.owner);
            f[k + "kinds"] = nums(c.race, c.status, c.sex, c.familiar, c.religion, c.faction, c.marks);
            // The mask keeps the three low flag bits; higher bits may differ after an import
            // without failing the test.
            f[k + "where"] = nums(c.char_flags & 7, c.inside, c.x, c.y);
            f[k + "titles"] = nums(c.titles[0], c.titles[1]);
            std::string attr;
            for (int e = 0; e < 20; ++e)
                if (e < 9 || (e >= 11 && e < 19)) attr += format_stat(c.attributes[e]) + " ";
            f[k + "attributes"] = attr;
            f[k + "equipment"] = nums(c.equipment[0], c.equipment[1], c.equipment[2], c.equipment[3],
                                      c.equipment[4], c.equipment[5]);
            f[k + "skills"] = nums(c.skill[0], c.skill_level[0], c.skill[1], c.skill_level[1], c.skill[2],
                                   c.skill_level[2]);
            f[k + "possessions"] = list(c.possessions);
            // For characters above kPositions there is no arms key at all, in either map, so
            // expect_same() does not miss it.
            if (id <= kPositions) f[k + "arms"] = arms_text(c.heraldry);
            f[k + "comments"] = str(c.comments[0]) + "|" + str(c.comments[1]);
            f[k + "date"] = nums(c.datestamp);
            return false;
        });
        trees.walk<ForceRecord>([&](std::int16_t id, ForceRecord& r) {
            const std::string k = "F" + std::to_string(id) + ".";
            f[k + "type"] = nums(r.force_type);
            f[k + "name"] = str(r.name);
            f[k + "where"] = nums(r.x, r.y);
            f[k + "walls"] = nums(r.wall_size, r.wall_type, r.towers, r.gatehouse, r.keep_size, r.ditch_moat);
            f[k + "population"] = nums(r.pop_amount[0], r.pop_race[0], r.pop_amount[1], r.pop_race[1],
                                       r.pop_amount[2], r.pop_race[2], r.pop_amount[3], r.pop_race[3]);
            f[k + "soldiers"] = nums(r.soldier_race[0], r.soldier_race[1], r.footmen, r.bowmen, r.mounted,
                                     r.special_status[0], r.special_status[1]);
            const TroopBlock b = load_troop_block(texts, r.troops);
            for (int u = 0; u < kTroopUnits; ++u) f[k + "unit" + std::to_string(u)] = unit_text(b.units[u]);
            f[k + "owner"] = nums(r.owner);
            // The heraldry of an owned force is left out. Since the key depends on the owner, a
            // wrongly imported owner can also show up as a missing or surplus arms key.
            if (r.owner == 0) f[k + "arms"] = arms_text(r.heraldry);
            f[k + "comments"] = str(r.comments[0]) + "|" + str(r.comments[1]);
            f[k + "possessions"] = list(r.possessions);
            f[k + "date"] = nums(r.datestamp);
            f[k + "inside"] = nums(r.first_inside);
            return false;
        });
        trees.walk<GuildRecord>([&](std::int16_t id, GuildRecord& g) {
            const std::string k = "G" + std::to_string(id) + ".";
            f[k + "name"] = str(g.name);
            f[k + "type"] = nums(g.guild_type, g.in_force, g.strength, g.aa_level, g.entry_fee);
            f[k + "teaches"] = nums(g.teaches[0], g.teaches[1], g.teaches[2], g.teaches[3], g.teaches[4],
                                    g.teaches[5]);
            f[k + "prices"] = nums(g.prices[0], g.prices[1], g.prices[2], g.prices[3], g.prices[4], g.prices[5]);
            f[k + "guards"] = unit_text(g.guards);
            f[k + "possessions"] = list(g.possessions);
            f[k + "owner"] = nums(g.owner);
            if (g.owner == 0) f[k + "arms"] = arms_text(g.heraldry);
            f[k + "comments"] = str(g.comments[0]) + "|" + str(g.comments[1]);
            f[k + "date"] = nums(g.datestamp);
            return false;
        });
        trees.walk<MarketRecord>([&](std::int16_t id, MarketRecord& m) {
            const std::string k = "M" + std::to_string(id) + ".";
            f[k + "name"] = str(m.name);
            f[k + "in"] = nums(m.in_force);
            std::string offers;
            // Goes through twelve slots, used or not. An offer that lands in another slot is
            // therefore a difference, as is one that appears in a slot that was empty.
            for (int s = 0; s < 12; ++s) offers += nums(m.item[s], m.price[s], m.quantity[s]);
            f[k + "offers"] = offers;
            f[k + "guards"] = unit_text(m.guards);
            f[k + "possessions"] = list(m.possessions);
            f[k + "owner"] = nums(m.owner);
            if (m.owner == 0) f[k + "arms"] = arms_text(m.heraldry);
            f[k + "comments"] = str(m.comments[0]) + "|" + str(m.comments[1]);
            f[k + "date"] = nums(m.datestamp);
            return false;
        });
        // Takes in all 20 * 12 = 240 provinces, including those without terrain, so data written
        // to the wrong province is found too.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const ProvinceRecord p = world.province_at(x, y);
                const std::string k = "P" + std::to_string(x) + "/" + std::to_string(y) + ".";
                f[k + "terrain"] = nums(p.terrain);
                f[k + "land"] = nums(p.fertility, p.cleared, p.lumber, p.stone, p.iron, p.river, p.road, p.barrier);
                // The types of slots 2 and 3 are not compared, just their amounts.
                f[k + "specials"] = nums(p.special_amount[0], p.special_type[0], p.special_amount[1],
                                         p.special_type[1], p.special_amount[2], p.special_amount[3]);
                f[k + "herd"] = nums(p.herd_number, p.herd_animal, p.herd_size);
                f[k + "comments"] = str(p.comments[0]) + "|" + str(p.comments[1]);
                f[k + "date"] = nums(p.datestamp);
            }
        return f;
    }

    // Checks in both directions, first for fields lost or changed, then for fields that the import
    // made up. The failures are not fatal, so one run lists the differences together.
    static void expect_same(const Fields& want, const Fields& got) {
        for (const auto& [key, value] : want) {
            const auto it = got.find(key);
            if (it == got.end()) {
                ADD_FAILURE() << key << " missing";
                continue;
            }
            EXPECT_EQ(it->second, value) << key;
        }
        for (const auto& [key, value] : got)
            if (!want.count(key)) ADD_FAILURE() << key << " imported but not written: " << value;
    }

    std::string months = shipped_month_names();
    // Members are built in the order of their declaration. `desc` takes the sink, and `reports`
    // takes both, so these three must stay in this order.
    ReportSink sink{host, strings, messages};
    Descriptions desc{world, sink, names, strings, messages};
    ReportCommands reports{world, display, input, clip, fields, strings, messages, sink, desc, names, view};
    RecordingReporter template_rep;
    RecordingUi ui;
    ScriptedDialogs dialogs;
    DstFile dst{messages, "grow"};
};

TEST_F(RoundTripTest, ATaggedReportGivesBackWhatItCarries) {
    build_world();
    write_report("./world.rpt");
    // Has to be taken before new_master(), which sets up a different master in the same `world`.
    const Fields written = carried();

    new_master("Import");
    import("./world.rpt");
    const Fields read = carried();
    expect_same(written, read);
    // The message is evaluated just when the check fails, so front() is not called on an empty
    // log.
    EXPECT_TRUE(ui.parse_log.empty()) << ui.parse_log.front();

    // Again into the same master: nothing changes.
    import("./world.rpt");
    // Compared with the result of the first import and not with `written`, so a fault in the first
    // pass is not reported a second time here.
    expect_same(read, carried());
    EXPECT_TRUE(dialogs.script_done());
}

}  // namespace
}  // namespace kv::test
