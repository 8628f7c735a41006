// The turn report sections: the sample report imported into a copy of the
// demo world puts its characters, forces, guilds, marketplaces and
// provinces into the database.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "foundation/string_ids.h"
#include "importer/report_date.h"
#include "importer/turn_sections.h"
#include "update_support.h"
#include "world/possessions.h"
#include "world/rules.h"
#include "world/troops.h"

namespace kv::test {
namespace {

// Checks what importing a turn report leaves in the database. Each test gets a fresh SampleImport,
// whose constructor opens the demo world, and then calls import() with the sample report or a
// short one built by report(). A ReportReader goes through the lines, handing the header to
// HeaderToUpdate and the sections to the plugged-in TurnParse, and both work on the world through
// the shared ImportContext. The tests then fetch records by ID and compare their fields. The world
// lives as long as the test, so a second import() updates what the first one stored.
class HeaderToUpdate final : public HeaderSink {
public:
    explicit HeaderToUpdate(ImportContext& c) : ctx_(c) {}
    void store_header(std::int16_t id, const DescriptionCapture& arms, std::uint32_t date) override {
        store_position_character(ctx_, id, arms, date);
    }

private:
    ImportContext& ctx_;
};

// The demo world of the runtime data directory, in a scratch directory.
class SampleImport : public ::testing::Test {
protected:
    // Failures throw because ASSERT_* returns from its function and cannot be used in a
    // constructor. The copying has to come first: the string table, database and templates are all
    // opened by relative names.
    SampleImport() {
        for (const auto& e : std::filesystem::directory_iterator(KV_RUNTIME_DATA_DIR))
            if (e.is_regular_file()) std::filesystem::copy_file(e.path(), e.path().filename());
        if (strings.lis_init("./dbstring", rep) != 0) throw std::runtime_error("string table");
        const DbResult r = world.open_database("demo", World::Damage::Report);
        if (!r.ok) throw std::runtime_error("open demo: " + r.message);
        templates.load_templates("template.db");
    }

    // The reader, header sink and TurnParse are new in each call, so no parse state passes from
    // one report to the next. The world, dictionary, dialogs and log carry over, and report_date
    // is that of the latest import.
    void import(std::string_view report) {
        ReportReader reader(templates, ui, strings.get_string(sid::kMonthList));
        HeaderToUpdate header(ctx);
        // Passed by address, so header must live until import_report returns. The sink and the
        // sections are both attached before any line is read.
        reader.set_header_sink(&header);
        TurnParse turn(ctx);
        turn.plug_into(reader);
        MemoryLineSource lines(report);
        const std::uint8_t options[8] = {1, 1, 1, 1, 1, 1, 3, 0};
        // The update code and the reader get the same option bytes; keep the two calls in step.
        ctx.update.set_options(options);
        reader.import_report(lines, ImportType::Turn, options);
        report_date = reader.report_date();
    }
    std::string sample() { return read_file(std::string(KV_DATA_DIR) + "/sample_turn.txt"); }

    // Members are built in this order and destroyed in reverse. The scratch directory therefore
    // exists before the constructor body copies files, and each object comes after those passed to
    // it.
    ScratchCwd cwd{"kv_sample"};
    StringTable strings;
    RecordingReporter rep;
    TextStore texts{strings, rep};
    ItemList items{strings, rep};
    World world{strings, rep, texts, items};
    ObjectNames names{world.trees(), texts, strings, rep};
    DstFile dst{rep, "grow"};
    TemplateDb templates{rep};
    RecordingUi ui;
    ScriptedDialogs dialogs;
    // Comes after everything it is built from. The lambda uses names whenever the importer wants
    // an object's name, so names must outlive ctx.
    ImportContext ctx{world, strings, rep, dst, ui, dialogs,
                      [this](ObjectKind k, std::int16_t id) { return names.Objname(id, true, kind_index(k)); }};
    std::uint32_t report_date = 0;

    // Returns a copy, so a record fetched before a second import keeps its old values for
    // comparison. A missing ID fails the test but yields a blank record, so the remaining checks
    // still run without a null pointer. The force, guild and market getters work alike.
    CharacterRecord character(std::int16_t id) {
        const CharacterRecord* c = world.trees().find<CharacterRecord>(id);
        EXPECT_NE(c, nullptr) << "character " << id;
        return c ? *c : new_character();
    }
    ForceRecord force(std::int16_t id) {
        const ForceRecord* f = world.trees().find<ForceRecord>(id);
        EXPECT_NE(f, nullptr) << "force " << id;
        return f ? *f : new_force();
    }
    GuildRecord guild(std::int16_t id) {
        const GuildRecord* g = world.trees().find<GuildRecord>(id);
        EXPECT_NE(g, nullptr) << "guild " << id;
        return g ? *g : new_guild();
    }
    MarketRecord market(std::int16_t id) {
        const MarketRecord* m = world.trees().find<MarketRecord>(id);
        EXPECT_NE(m, nullptr) << "marketplace " << id;
        return m ? *m : new_marketplace();
    }
    std::string text(TextHandle h) { return texts.get_text(h); }
    // An index outside the table, such as the -1 of a masked banner, gives "(none)", so a wrong
    // index shows up as a failed comparison rather than a read out of bounds.
    std::string arms_line(int heraldry, int k) {
        if (heraldry < 0 || heraldry >= static_cast<int>(world.heraldry().size())) return "(none)";
        return text(world.heraldry()[static_cast<std::size_t>(heraldry)].colours[k]);
    }
    // Collects the IDs of a force chain in link order, starting at first. Returning false from the
    // callback keeps the walk going.
    std::vector<std::int16_t> list_of(std::int16_t first) {
        std::vector<std::int16_t> out;
        walk_force_chain(world.trees(), first, [&](std::int16_t id, ForceRecord&) {
            out.push_back(id);
            return false;
        });
        return out;
    }
};

TEST_F(SampleImport, TheOwnCharacters) {
    // The report up to its own characters (later sections see some of
    // them again and, taking the import, would have the last word).
    const std::string all = sample();
    import(all.substr(0, all.find("Forces seen this turn:")) + "End of turn report\n");
    EXPECT_TRUE(dialogs.boxes.empty());
    // The streamed part runs only when the check fails, so front() is not called on an empty log.
    EXPECT_TRUE(ui.parse_log.empty()) << ui.parse_log.front();

    const CharacterRecord alaric = character(12);
    EXPECT_EQ(text(alaric.name), "Lord Alaric");
    // Unary plus promotes a narrow field to int, so that a byte prints as a number and not as a
    // character when a check fails.
    EXPECT_EQ(+alaric.owner, 12);
    // Sex, race and status from one line.
    EXPECT_EQ(+alaric.race, 201);
    EXPECT_EQ(+alaric.status, 346);
    EXPECT_EQ(+alaric.sex, 0);
    // Valour and Learning.
    EXPECT_EQ(+alaric.marks, 0x09);
    EXPECT_EQ(format_stat(alaric.attributes[0]), "14");
    EXPECT_EQ(format_stat(alaric.attributes[8]), "41");
    EXPECT_EQ(+alaric.skill[0], 0);
    EXPECT_EQ(+alaric.skill_level[0], 3);
    EXPECT_EQ(+alaric.skill[2], 7);
    EXPECT_EQ(+alaric.religion, 2003);
    // The religion checked just above, 2003, lies three past this value. The lookup result is
    // dereferenced directly, so the entry must exist after the import.
    EXPECT_EQ(dst.dst_lookup("__doffset")->value, 2000);
    EXPECT_EQ(+alaric.equipment[0], 812);
    EXPECT_EQ(+alaric.equipment[1], 815);
    EXPECT_EQ(+alaric.familiar, 281);
    // Only the low three bits are compared; the other flags in the field may hold anything.
    EXPECT_EQ(alaric.char_flags & 7, 4);
    EXPECT_EQ(+alaric.inside, 40);
    EXPECT_EQ(static_cast<std::uint32_t>(alaric.datestamp), report_date);
    // The eighth possession is not stored.
    PossessionList held{};
    EXPECT_EQ(read_possessions(texts, alaric.possessions, held), 7);
    EXPECT_EQ(possession_amount(texts, alaric.possessions, 409), 250);
    // An item that is not in the block reads as amount 0, so this shows that it was left out, not
    // merely placed elsewhere.
    EXPECT_EQ(possession_amount(texts, alaric.possessions, 875), 0);
    EXPECT_EQ(arms_line(alaric.heraldry, 0), "Azure, a silver tower between two stars");

    const CharacterRecord brannoc = character(14);
    EXPECT_EQ(+brannoc.race, 203);
    EXPECT_EQ(+brannoc.status, 346);
    EXPECT_EQ(+brannoc.sex, 1);  // Female and Masked
    EXPECT_EQ(+brannoc.inside, 77);
    EXPECT_EQ(+force(77).force_type, kPartyType);
    // Brannoc is in party 77 and the party is in turn linked into force 40's chain. Comparing the
    // whole list also shows that nothing else was linked there.
    EXPECT_EQ(list_of(force(40).first_inside), (std::vector<std::int16_t>{77}));

    const CharacterRecord mirela = character(15);
    EXPECT_EQ(+mirela.race, 202);
    EXPECT_EQ(+mirela.status, 350);
    EXPECT_EQ(mirela.char_flags & 7, 2);
    // The inside field takes a guild's ID as well as a force's: 300 is the Silver Hand, while 40
    // and 77 are forces.
    EXPECT_EQ(+mirela.inside, 300);
}

TEST_F(SampleImport, TheForcesSeen) {
    import(sample());
    const ForceRecord town = force(40);
    EXPECT_EQ(+town.force_type, 1);
    EXPECT_EQ(text(town.name), "Brightwater");
    EXPECT_EQ(+town.owner, 12);
    // Reports count map squares from 1 and the database from 0, so a force at 12 7 is stored as x
    // 11, y 6.
    EXPECT_EQ(+town.x, 11);
    EXPECT_EQ(+town.y, 6);
    EXPECT_EQ(+town.wall_size, 300);
    EXPECT_EQ(+town.wall_type, 3);
    EXPECT_EQ(+town.towers, 4);
    EXPECT_EQ(+town.gatehouse, 2);
    EXPECT_EQ(+town.keep_size, 5);
    // Two small numbers share this field: 2 in the low four bits and 1 in the next four, which
    // makes 18.
    EXPECT_EQ(+town.ditch_moat, 2 + 16 * 1);
    EXPECT_EQ(+town.pop_amount[0], 1200);
    EXPECT_EQ(+town.pop_race[0], 201);
    EXPECT_EQ(+town.pop_amount[1], 300);
    EXPECT_EQ(+town.pop_race[1], 203);
    EXPECT_EQ(+town.commander, 12);
    EXPECT_EQ(arms_line(town.heraldry, 1), "Bordure gules");
    EXPECT_EQ(possession_amount(texts, town.possessions, 409), 154000);
    EXPECT_EQ(possession_amount(texts, town.possessions, 412), 40);
    const std::optional<TroopBlock> troops = stored_troop_block(texts, town.troops);
    // Must be ASSERT, as the lines below dereference the optional.
    ASSERT_TRUE(troops.has_value());
    EXPECT_EQ(+troops->troop_percent, 85);
    EXPECT_EQ(+troops->troop_grades[0], 2);
    EXPECT_EQ(+troops->leaders[0], 88);
    const TroopUnit first = troops->units[0], second = troops->units[1];
    EXPECT_EQ(+first.unit_count, 120);
    EXPECT_EQ(+first.unit_kind[0], 201);
    EXPECT_EQ(+first.unit_kind[1], 362);
    EXPECT_EQ(+first.unit_kind[2], 377);
    EXPECT_EQ(+first.unit_rating[0], 5);
    EXPECT_EQ(+first.unit_rating[1], 3);
    EXPECT_EQ(+first.unit_rating[2], 1);
    // Its ratings stood on the next line.
    EXPECT_EQ(+second.unit_count, 40);
    EXPECT_EQ(+second.unit_kind[0], 203);
    EXPECT_EQ(+second.unit_kind[1], 363);
    EXPECT_EQ(+second.unit_kind[2], 383);
    EXPECT_EQ(+second.unit_rating[0], 6);
    EXPECT_EQ(+second.unit_rating[2], 2);
    // The leader of unit 1, later seen by its name in the guild.
    EXPECT_EQ(+troops->leaders[0], 88);
    EXPECT_EQ(text(character(88).name), "Orrin");

    // An army is no party: it stands in a province, not inside force 40;
    // the provinces section saw it last, stationed at 12 7.
    const ForceRecord army = force(310);
    EXPECT_EQ(+army.force_type, 6);
    EXPECT_EQ(+army.owner, 20);
    EXPECT_EQ(+army.heraldry, -1);  // a masked banner
    EXPECT_EQ(+army.x, 11);
    const std::vector<std::int16_t> here = list_of(world.province_at(11, 6).first_force);
    EXPECT_NE(std::find(here.begin(), here.end(), 310), here.end());
    // A count, not a search: several sections of the report mention force 40, and each sighting
    // must move the one link instead of adding another.
    EXPECT_EQ(std::count(here.begin(), here.end(), 40), 1);

    const GuildRecord hand = guild(300);
    EXPECT_EQ(text(hand.name), "Silver Hand");
    EXPECT_EQ(+hand.guild_type, 1);
    EXPECT_EQ(+hand.in_force, 40);
    EXPECT_EQ(+hand.owner, 21);
    EXPECT_EQ(+hand.strength, 40);
    EXPECT_EQ(arms_line(hand.heraldry, 0), "Or, a black anvil");
    EXPECT_EQ(text(character(21).name), "Lord Fox");
    EXPECT_EQ(arms_line(character(14).heraldry, 0), "Argent, a red boar");
}

TEST_F(SampleImport, GuildsAndMarketplaces) {
    import(sample());
    const GuildRecord hand = guild(300);
    EXPECT_EQ(+hand.entry_fee, 25);
    EXPECT_EQ(+hand.prices[0], 40);
    EXPECT_EQ(+hand.prices[1], 30);
    EXPECT_EQ(possession_amount(texts, hand.possessions, 409), 120);
    EXPECT_EQ(+character(88).inside, 300);

    const GuildRecord college = guild(302);
    EXPECT_EQ(+college.guild_type, 0);
    EXPECT_EQ(text(college.name), "Grey Tower");
    // teaches and prices run in parallel: slot 3 offers 12 for 200 and slot 4 offers 15 for 350.
    EXPECT_EQ(+college.teaches[3], 12);
    EXPECT_EQ(+college.prices[3], 200);
    EXPECT_EQ(+college.teaches[4], 15);
    EXPECT_EQ(+college.prices[4], 350);

    const GuildRecord temple = guild(301);
    EXPECT_EQ(+temple.guild_type, 10);
    // Not a fee like the Silver Hand's prices[1]: this is the same number that Alaric gets as his
    // religion in TheOwnCharacters.
    EXPECT_EQ(+temple.prices[1], 2003);
    EXPECT_EQ(text(temple.name), "Dawn House");

    const MarketRecord bazaar = market(500);
    EXPECT_EQ(text(bazaar.name), "Varn Bazaar");
    EXPECT_EQ(+bazaar.owner, 12);
    EXPECT_EQ(+bazaar.in_force, 40);
    EXPECT_EQ(+bazaar.item[0], 412);
    EXPECT_EQ(+bazaar.quantity[0], 40);
    // Prices are kept in tenths, so 25 stands for 2.5 each. The item, quantity and price with the
    // same index belong to one offer.
    EXPECT_EQ(+bazaar.price[0], 25);
    // A purchase.
    EXPECT_EQ(+bazaar.item[1], 415);
    // The sign tells the direction of trade: what the market sells has a positive price, what it
    // buys a negative one. Here it pays 1.2 each.
    EXPECT_EQ(+bazaar.price[1], -12);
    EXPECT_EQ(possession_amount(texts, bazaar.possessions, 409), 500);
    EXPECT_EQ(arms_line(bazaar.heraldry, 0), "Azure, a silver tower between two stars");
    // One coat of arms for position 12, however often it was seen.
    int towers = 0;
    for (const HeraldryEntry& e : world.heraldry()) {
        const TextHandle h = e.colours[0];
        // Entries without a first text are skipped before their text is fetched. Alaric and the
        // bazaar both show these arms, so a total of 1 means they share one entry.
        if (h != kNoText && text(h) == "Azure, a silver tower between two stars") ++towers;
    }
    EXPECT_EQ(towers, 1);
}

TEST_F(SampleImport, Provinces) {
    import(sample());
    // Zero-based again: this is the province that a report calls 14 8.
    const ProvinceRecord forest = world.province_at(13, 7);
    EXPECT_EQ(+forest.terrain, 2);
    EXPECT_EQ(+forest.fertility, 90);
    EXPECT_EQ(+forest.lumber, 400);
    EXPECT_EQ(+forest.herd_number, 7);
    EXPECT_EQ(+forest.herd_size, 120);
    EXPECT_EQ(+forest.herd_animal, 291);
    // Masked to the two roads in question, so further roads in the same province do not fail the
    // check.
    EXPECT_EQ(forest.road & 0x09, 0x09);  // north and southeast
    EXPECT_EQ(+world.province_at(14, 7).terrain, 4);

    const ProvinceRecord plains = world.province_at(11, 6);
    EXPECT_EQ(+plains.terrain, 0);
    // Coastal is a flag beside the terrain, not a terrain of its own: "Coastal Plains" gives
    // terrain 0 with this flag set.
    EXPECT_TRUE(plains.province_flags & kProvinceCoastal);
    // Fertility is kept in hundredths, so 125 stands for 1.25.
    EXPECT_EQ(+plains.fertility, 125);
    EXPECT_EQ(+plains.stone, 40);
    EXPECT_EQ(+plains.herd_animal, 292);
    EXPECT_EQ(plains.road & 0x04, 0x04);
    // Gems, then the resources of the lines in their order, up to four.
    EXPECT_EQ(+plains.special_amount[0], 3);
    EXPECT_EQ(+plains.special_type[0], 0);
    EXPECT_EQ(+plains.special_amount[1], 5);
    // A special resource is stored as its item number less 417, so item 424 becomes type 7.
    EXPECT_EQ(+plains.special_type[1], 424 - 417);
    EXPECT_EQ(static_cast<std::uint32_t>(plains.datestamp), report_date);
}

TEST_F(SampleImport, ASecondImportChangesNothing) {
    import(sample());
    // Takes a fingerprint of the database: the live records of each kind, then the coats of arms
    // in use, then the distinct texts and blocks referred to. The position at which two results
    // differ tells which of these grew.
    auto counts = [&] {
        std::vector<int> n;
        for (int k = 0; k < kObjectKinds; ++k) n.push_back(world.trees().live_count(static_cast<ObjectKind>(k)));
        n.push_back(heraldry_used(world.heraldry()));
        // Every text and block the database refers to, each once.
        std::set<TextHandle> hs;
        auto add = [&](TextHandle h) {
            // Records without a text all hold kNoText, which must not count as a text of its own.
            if (h != kNoText) hs.insert(h);
        };
        // As in list_of, returning false makes the walk go on to the next record.
        world.trees().walk<ForceRecord>([&](std::int16_t, ForceRecord& r) {
            for (TextHandle h : {TextHandle(r.name), TextHandle(r.troops), TextHandle(r.possessions),
                                 TextHandle(r.comments[0]), TextHandle(r.comments[1])})
                add(h);
            return false;
        });
        world.trees().walk<CharacterRecord>([&](std::int16_t, CharacterRecord& r) {
            for (TextHandle h : {TextHandle(r.name), TextHandle(r.possessions), TextHandle(r.comments[0]),
                                 TextHandle(r.comments[1])})
                add(h);
            return false;
        });
        world.trees().walk<GuildRecord>([&](std::int16_t, GuildRecord& r) {
            add(r.name);
            add(r.possessions);
            return false;
        });
        world.trees().walk<MarketRecord>([&](std::int16_t, MarketRecord& r) {
            add(r.name);
            add(r.possessions);
            return false;
        });
        for (const HeraldryEntry& e : world.heraldry()) {
            add(e.colours[0]);
            add(e.colours[1]);
        }
        // The set holds handles, so a text shared by several records counts once. It covers what
        // records point at, not everything the text store contains.
        n.push_back(static_cast<int>(hs.size()));
        return n;
    };
    const std::vector<int> once = counts();
    // Has to be taken before the second import; being a copy, it keeps the old heraldry index and
    // chain start.
    const ForceRecord town = force(40);
    import(sample());
    EXPECT_EQ(counts(), once);
    const ForceRecord again = force(40);
    EXPECT_EQ(text(again.name), text(town.name));
    EXPECT_EQ(+again.heraldry, +town.heraldry);
    EXPECT_EQ(list_of(again.first_inside), list_of(town.first_inside));
    EXPECT_EQ(possession_amount(texts, again.possessions, 409), 154000);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// A report of position 12 dated `date` with the given lines after its
// header (each section's start line included).
std::string report(std::string_view date, std::string_view body) {
    // The characters heading stands here with nobody under it, so body begins with the start line
    // of the next section. Body must end in a newline, or the closing line would run into its last
    // line.
    return "Vostrel Games Turn Report\n"
           "Position 12 : Lord Alaric of Varn\n"
           "Turn date: " +
           std::string(date) +
           "\n"
           "Characters of Position 12\n" +
           std::string(body) + "End of turn report\n";
}

TEST_F(SampleImport, NumbersAreReadWhereTheyStandAndKeptInRange) {
    import(report("03-15-05",
                  "Forces seen this turn:\n"
                  "Force Town ID#: 40 at 12 7\n"
                  "Brightwater\n"
                  "  Walls 300 stone wall with 300 towers and 2 gatehouses\n"
                  "  Seen at 12 7 in Plains under clear skies\n"
                  "  Fertility 0.53 cleared 300 lumber 120\n"
                  "  Characters present:\n"
                  "  * Agent 7 ID# 14 <Friend> <alert> Noble Human Male\n"
                  "Marketplaces:\n"
                  "Market Varn Bazaar ID# 500\n"
                  "  Offer Sells 40 # 412 Iron Ore 2.3 each\n"));
    // Years 00-69 are of this century.
    EXPECT_EQ(report_date, read_date("03-15-2005", kReportDateFormat, strings.get_string(sid::kMonthList)));
    // The check above would also pass if both spellings gave the same wrong date, so this sets a
    // floor on the number itself.
    EXPECT_GT(report_date, 1100000000u);
    // 300 does not fit in the field. It has to stop at 255 and not wrap round to 300 - 256 = 44.
    EXPECT_EQ(+force(40).towers, 255);
    // 0.53 becomes 53 hundredths, and below 2.3 becomes 23 tenths. Neither fraction is exact in
    // binary, so cutting off instead of rounding could land one too low.
    EXPECT_EQ(+world.province_at(11, 6).fertility, 53);
    EXPECT_EQ(+market(500).price[0], 23);
    // The ID after "ID#", not the number in the name.
    EXPECT_EQ(text(character(14).name), "Agent 7");
    // Being listed under "Characters present" of force 40 is what puts him inside it.
    EXPECT_EQ(+character(14).inside, 40);
}

TEST_F(SampleImport, AForceSeenWithoutWallsOrTroopsKeepsThem) {
    import(sample());
    const ForceRecord before = force(40);
    // Gear that no report carries.
    TroopBlock block = *stored_troop_block(texts, before.troops);
    // The unit is copied out, changed and put back into the block, which is itself only a copy
    // until it is stored below.
    TroopUnit u = block.units[0];
    u.unit_gear[0] = 812;
    block.units[0] = u;
    // Fetched from the tree and not through force(), whose copy would leave the database
    // unchanged.
    ForceRecord* stored = world.trees().find<ForceRecord>(40);
    // Storing takes the old handle and returns the one to keep, so the result must go back into
    // the record.
    stored->troops = store_troop_block(texts, stored->troops, block);

    import(report("03-22-95",
                  "Forces seen this turn:\n"
                  "Force Town ID#: 40 at 12 7\n"
                  "Brightwater\n"
                  "  Seen at 12 7 in Coastal Plains under clear skies\n"));
    const ForceRecord after = force(40);
    // The short report has no wall, keep, population or troop lines. A missing line means not
    // seen, not gone, so the values of the first import stay.
    EXPECT_EQ(+after.wall_size, 300);
    EXPECT_EQ(+after.keep_size, 5);
    EXPECT_EQ(+after.pop_amount[0], 1200);
    EXPECT_EQ(possession_amount(texts, after.possessions, 409), 154000);
    EXPECT_EQ(+stored_troop_block(texts, after.troops)->units[0].unit_count, 120);

    // A new unit line changes the unit, not its gear.
    import(report("03-29-95",
                  "Forces seen this turn:\n"
                  "Force Town ID#: 40 at 12 7\n"
                  "Brightwater\n"
                  "  Troops:\n"
                  "  Unit 1 150 Human Militia Spearmen 5 3 1.5\n"
                  "  Gear: spears and shields\n"));
    const TroopUnit now = stored_troop_block(texts, force(40).troops)->units[0];
    EXPECT_EQ(+now.unit_count, 150);
    // The report's "Gear:" line leaves the number set by hand above alone, while the count in the
    // same unit goes from 120 to 150.
    EXPECT_EQ(+now.unit_gear[0], 812);
}

TEST_F(SampleImport, APartySeenElsewhereStandsInItsProvince) {
    import(report("03-15-95",
                  "Forces seen this turn:\n"
                  "Force Town ID#: 40 at 12 7\n"
                  "Brightwater\n"
                  "  Seen at 12 7 in Plains under clear skies\n"
                  "Force Party ID#: 77 at 20 20\n"
                  "  Force 77 stands within force 40\n"
                  "  Seen at 20 20 in Plains under clear skies\n"
                  "Force Party ID#: 78 at 12 7\n"
                  "  Force 78 stands within force 78\n"
                  "  Seen at 12 7 in Plains under clear skies\n"));
    // Party 77 claims to stand within force 40 but is seen at 20 20, while the force is at 12 7.
    // The sighting wins, so the party is not linked into the force.
    EXPECT_EQ(list_of(force(40).first_inside), (std::vector<std::int16_t>{}));
    // 20 20 in the report is 19, 19 here.
    const std::vector<std::int16_t> there = list_of(world.province_at(19, 19).first_force);
    EXPECT_NE(std::find(there.begin(), there.end(), 77), there.end());
    const std::vector<std::int16_t> here = list_of(world.province_at(11, 6).first_force);
    // Party 78 names itself as the force it stands in. Linking it so would make a loop, so it goes
    // into the chain of the province where it was seen.
    EXPECT_NE(std::find(here.begin(), here.end(), 78), here.end());
}

}  // namespace
}  // namespace kv::test
