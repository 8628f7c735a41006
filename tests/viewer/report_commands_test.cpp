// The province report's pieces over a real world (byte-exact, CR LF line
// ends), and the report commands through the real viewer.

#include "viewer/report_commands.h"

#include <functional>

#include "map_fixture.h"
#include "editor_fixture.h"
#include "foundation/format.h"
#include "world/datestamp.h"

namespace kv::test {
namespace {

// Checks the province report at two levels. ProvinceReportTest calls the report functions directly
// on a small world and compares the text of the file, while ReportFileTest types menu commands
// into the complete viewer and reads the files after it quits. Tagged and plain output are both
// covered, since a tagged line starts with a percent sign and a three-digit code and shows missing
// values by filler characters. In the viewer tests the keys and callbacks are only queued at
// first; they take effect inside run().
class ProvinceReportTest : public MapTest {
protected:
    void SetUp() override { new_world(110, 12); }
    void open(bool tagged) { ASSERT_TRUE(sink.open_file("./r.txt", ReportSink::OpenMode::Write, tagged)); }
    // Closes the file before reading it, so that everything written is there; another report needs
    // another open().
    std::string report() {
        sink.close_file();
        return read_file("r.txt");
    }
    ProvinceReportOptions opts(ForceListing forces, bool resources, bool narrow) {
        ProvinceReportOptions o;
        o.forces = forces;
        o.resources = resources;
        o.narrow = narrow;
        return o;
    }
    void set_terrain_symbol(int t, char symbol) { world.terrain()[static_cast<std::size_t>(t)].symbol = symbol; }

    // The order of these members matters: the descriptions are built on the sink, and the report
    // commands on both.
    ReportSink sink{host, strings, messages};
    Descriptions desc{world, sink, names, strings, messages};
    ReportCommands reports{world, display, input, clip, fields, strings, messages, sink, desc, names, view};
};

TEST_F(ProvinceReportTest, ACoastalProvinceInWideCells) {
    set_terrain_symbol(0, 'p');
    prov(1, 0).terrain = 0;
    // This flag puts the "c" in front of the terrain symbol, so the cell reads "cp".
    prov(1, 0).province_flags = 0x08;
    prov(2, 0).terrain = 0;
    // Terrain -1 and terrain 99 are both outside the table and must print as blanks instead of
    // indexing it.
    prov(0, 0).terrain = -1;
    prov(0, 1).terrain = 99;  // past the table: unknown
    for (bool tagged : {false, true}) {
        open(tagged);
        reports.grid_report(0, 0, 2, 1, opts(ForceListing::None, false, false));
        const std::string t = tagged ? "%501 " : "";
        const std::string g = tagged ? "%506 " : "";
        // Each wide cell takes three characters after a four-character row label. Tagged rows have
        // "&" for each blank in the cells, so row 1 is "&&&", "cp&" and "&p&" run together as one
        // word. Columns and rows count from 0 in the call but from 1 in the report.
        const std::string want = tagged ? t + "     01 02 03\r\n" + g + "1   &&&cp&&p&\r\n" + g + "2   &&&&&&&&&\r\n\r\n"
                                        : "     01 02 03\r\n1      cp  p \r\n2            \r\n\r\n";
        EXPECT_EQ(report(), want) << tagged;
    }
}

TEST_F(ProvinceReportTest, ColumnsFrom100UseTheirOwnHeadingTags) {
    open(true);
    reports.grid_report(104, 0, 104, 0, opts(ForceListing::None, false, false));
    // Column index 104 is column 105, printed by its last two digits; the tag 502 in place of 501
    // tells that it lies past 99.
    EXPECT_EQ(report(), "%502      05\r\n%506 1   &&&\r\n\r\n");
    open(true);
    reports.grid_report(104, 0, 105, 0, opts(ForceListing::None, false, true));
    // Narrow headings are read downwards: 0 over 5 and 0 over 6 stand for columns 105 and 106. The
    // row number is repeated after the cells and the heading below the grid, where it has tag 000.
    EXPECT_EQ(report(),
              "%504     00x\r\n%505     56x\r\n%507 1   &&  1  \r\n%000     00x\r\n%000     56x\r\n\r\n");
    open(false);
    reports.grid_report(98, 0, 100, 0, opts(ForceListing::None, false, true));
    // Columns 99, 100 and 101 read downwards as 99, 00 and 01.
    EXPECT_EQ(report(), "    900\r\n    901\r\n1        1  \r\n    900\r\n    901\r\n\r\n");
}

TEST_F(ProvinceReportTest, ResourceLinesListOnlyProvincesWithResourceFields) {
    ProvinceRecord& a = prov(2, 3);
    a.fertility = 235;
    a.lumber = 45;
    // Each set bit is printed as its position counted from 1: 0x05 has bits 0 and 2, giving "13",
    // and the road's 0x80 has bit 7, giving "8".
    a.river = 0x05;
    a.road = 0x80;
    a.special_amount[0] = 5;
    a.special_type[0] = 1;  // item 418
    ProvinceRecord& only_special = prov(3, 3);
    // A special resource alone does not earn the province a line, so 4 / 4 must be missing from
    // both outputs.
    only_special.special_amount[0] = 9;
    ProvinceRecord& herd = prov(4, 3);
    herd.herd_number = 7;
    herd.herd_size = 40;
    herd.herd_animal = 12;
    for (bool tagged : {false, true}) {
        open(tagged);
        reports.grid_report(2, 3, 4, 3, opts(ForceListing::None, true, true));
        const std::string r = report();
        const std::size_t at = r.find("Fert Clrd");
        ASSERT_NE(at, std::string::npos) << r;
        // Steps back from the heading to the start of its line, so that the tag, if there is one,
        // is part of the comparison.
        const std::string tail = r.substr(r.rfind("\r\n", at) + 2);
        if (!tagged) {
            // Fertility is kept in hundredths, so 235 prints as 2.35. Plain output leaves missing
            // values blank, where tagged output fills them with "x".
            EXPECT_EQ(tail, "           Fert Clrd Lmbr Stne Iron  Rv Rd Br  Spec\r\n"
                            "  3 / 4    2.35        45            13 8      5 Gold\r\n"
                            "           Herd #7 with 40 Horses.\r\n\r\n");
        } else {
            // The herd's province gets a line of its own, so the herd
            // attaches to it when the report is read back.
            EXPECT_EQ(tail, "%000            Fert Clrd Lmbr Stne Iron  Rv Rd Br  Spec\r\n"
                            "%513   3 / 4    2.35 xxxx   45 xxxx xxxx  13 8x x   5 Gold\r\n"
                            "%513   5 / 4    xxxx xxxx xxxx xxxx xxxx  x  x  x \r\n"
                            "%514            Herd #7 with 40 Horses.\r\n\r\n");
        }
    }
}

TEST_F(ProvinceReportTest, BriefForceLinesAndAMissingForce) {
    ForceRecord& f = add_force(40, 8, 1, 1);
    f.pop_amount[0] = 100;
    f.pop_race[0] = 3;
    f.pop_amount[1] = 20;
    f.pop_race[1] = 12;
    f.comments[0] = texts.store_text("seen in spring");
    add_force(41, 0, 1, 1);
    // Force 41 was added later and heads the province's list, so the walk goes 41, 40 and then 99,
    // where it has to stop with a warning.
    world.trees().find<ForceRecord>(40)->next_here = 99;  // a force that is not in the database
    open(true);
    reports.grid_report(1, 1, 1, 1, opts(ForceListing::Brief, false, false));
    const std::string army = std::string(strings.get_string(435 + 8)) + " #40";
    std::string line1 = "  2 / 2   - " + army;
    // Name and number are padded to 40 characters before the population, and a force without
    // people still gets the padding.
    line1.resize(40, ' ');
    std::string line2 = "  2 / 2   - " + std::string(strings.get_string(435)) + " #41";
    line2.resize(40, ' ');
    const std::string r = report();
    // The amounts are summed, 100 + 20 = 120, while the races are listed by name. The comment
    // follows on a line with its own tag.
    EXPECT_NE(r.find("\r\n\r\n%511 " + line2 + "\r\n%511 " + line1 + "120 Elf,Horses\r\n%512     ; seen in spring\r\n\r\n"),
              std::string::npos)
        << r;
    EXPECT_EQ(rep.warnings, std::vector<std::string>{strings.get_string(569)});
}

TEST_F(ProvinceReportTest, EveryLegendLineIsTagged) {
    open(true);
    reports.terrain_legend();
    const std::string r = report();
    int lines = 0;
    // The last line ends in CR LF too, which brings pos to r.size() and ends the loop.
    for (std::size_t pos = 0; pos < r.size(); pos = r.find("\r\n", pos) + 2) {
        EXPECT_EQ(r.substr(pos, 5), "%510 ");
        ++lines;
    }
    EXPECT_GE(lines, 4);
    // After the five characters of the tag come the symbol, a blank and the name padded to 19, 21
    // in all. The padding is computed by an unsigned subtraction, so the first terrain name must
    // not be longer than 19.
    EXPECT_EQ(r.substr(5, 21), std::string(1, world.terrain()[0].symbol) + " " +
                                   fixed_text(world.terrain()[0].terrain_name) +
                                   std::string(19 - fixed_text(world.terrain()[0].terrain_name).size(), ' '));
}

// ---- through the real viewer ----

class ReportFileTest : public DemoViewerTest {
protected:
    // The report-file command with a typed name and the tagged answer.
    void report_file(const std::string& name, const std::string& tagged) {
        host_.push_text(hot(1));
        host_.push_text(hot(9));
        host_.push_text(name + "\r");
        host_.push_text(tagged);
    }
    void close_report_file() {
        // The same command that opens a report file closes it when one is open.
        host_.push_text(hot(1));
        host_.push_text(hot(9));
    }
};

TEST_F(ReportFileTest, AppendKeepsTheOldContentsAndOverwriteEmpties) {
    write_file("keep.txt", "old\r\n");
    write_file("empty.txt", "old\r\n");
    open_demo();
    report_file("keep.txt", "N");
    // Because the file exists, one more question follows the tagging answer: A appends, O
    // overwrites.
    host_.push_text("A");
    at([](Karvel& k) {
        EXPECT_TRUE(k.report.file_open());
        EXPECT_FALSE(k.report.tagged());
        k.report.report_line("new");
    });
    close_report_file();  // closes without asking
    at([](Karvel& k) { EXPECT_FALSE(k.report.file_open()); });
    host_.push_text(hot(1));
    host_.push_text(hot(9));
    host_.push_text("empty.txt\r");
    // The first letter of string 4 is the answer that turns tagging on.
    host_.push_text(str(4).substr(0, 1));
    host_.push_text("O");
    at([](Karvel& k) {
        EXPECT_TRUE(k.report.file_open());
        EXPECT_TRUE(k.report.tagged());
    });
    quit_without_saving();
    EXPECT_EQ(run(), std::optional<int>(0));
    EXPECT_EQ(read_file("keep.txt"), "old\r\nnew\r\n");
    // Opening for overwriting empties the file at once, even if no line is ever reported.
    EXPECT_EQ(read_file("empty.txt"), "");
}

TEST_F(ReportFileTest, NamesOfTheDatabaseAndPathsAreRefused) {
    const std::string map_before = read_file("demo.map");
    open_demo();
    // The mixed case of "DEMO.chr" matters: a database file must be recognised however its name is
    // typed.
    for (const char* name : {"demo.map", "DEMO.chr", "sub/r.txt", "..", "dbstring"}) {
        report_file(name, str(4).substr(0, 1));
        snap();
        host_.push_key_name("space");
        // The callback runs later, inside run(), so it takes its own copy of the pointer; the
        // literals it points to outlive the loop.
        at([name](Karvel& k) {
            EXPECT_FALSE(k.report.file_open()) << name;
            EXPECT_FALSE(k.report.tagged()) << name;
        });
    }
    quit_without_saving();
    EXPECT_EQ(run(), std::optional<int>(0));
    EXPECT_EQ(read_file("demo.map"), map_before);
    ASSERT_FALSE(screens_.empty());
    EXPECT_TRUE(contains(screens_[0], str(529))) << screens_[0];
}

TEST_F(ReportFileTest, TheProvinceReportOfTheMapAreaIntoATaggedFile) {
    open_demo();
    report_file("prov.txt", str(4).substr(0, 1));
    host_.push_text(hot(1));
    host_.push_text(hot(6));
    host_.push_text("N");  // the map area
    host_.push_text("Y");  // forces
    host_.push_text("B");  // brief
    host_.push_text("Y");  // resources
    close_report_file();
    quit_without_saving();
    EXPECT_EQ(run(), std::optional<int>(0));
    const std::string r = read_file("prov.txt");
    ASSERT_FALSE(r.empty());
    // The terrain legend comes before the grids, so its tag opens the file.
    EXPECT_EQ(r.substr(0, 5), "%510 ");
    EXPECT_NE(r.find("\r\n%501     "), std::string::npos) << r;
    EXPECT_NE(r.find("\r\n%506 "), std::string::npos) << r;
    // Every line carries a tag, apart from empty ones.
    for (std::size_t pos = 0; pos < r.size();) {
        const std::size_t end = r.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        if (end > pos) {
            EXPECT_EQ(r[pos], '%') << r.substr(pos, end - pos);
        }
        pos = end + 2;
    }
}

TEST_F(ReportFileTest, ATypedRangeInTaggedChunksOfAtMost13Columns) {
    open_demo();
    report_file("range.txt", str(4).substr(0, 1));
    host_.push_text(hot(1));
    host_.push_text(hot(6));
    host_.push_text("Y");      // a typed range
    host_.push_text("N");      // no forces
    host_.push_text("N");      // no resources
    host_.push_text("N");      // wide cells
    // The typed width is remembered as 20, but a tagged file still breaks the grid after 13
    // columns, so columns 1 to 20 come out as 13 and 7.
    host_.push_text("20\r");   // chunk width
    host_.push_text("\r");     // chunk height stays 10
    host_.push_text("\r");     // first column 1
    host_.push_text("20\r");   // last column
    host_.push_text("\r");     // first row 1
    host_.push_text("2\r");    // last row
    at([](Karvel& k) {
        EXPECT_EQ(k.reports.chunk_width(), 20);
        EXPECT_TRUE(k.world.tiles().write_back());
    });
    quit_without_saving();  // the exit routine closes the report file
    EXPECT_EQ(run(), std::optional<int>(0));
    const std::string r = read_file("range.txt");
    std::string first = "%501     ", second = "%501     ";
    for (int x = 1; x <= 13; ++x) first += format_checked(" %02d", {x});
    for (int x = 14; x <= 20; ++x) second += format_checked(" %02d", {x});
    const std::size_t a = r.find("\r\n" + first + "\r\n");
    const std::size_t b = r.find("\r\n" + second + "\r\n");
    ASSERT_NE(a, std::string::npos) << r;
    ASSERT_NE(b, std::string::npos) << r;
    EXPECT_LT(a, b);
    // Two rows under each heading, each a single word of cells.
    const std::string after = r.substr(b + second.size() + 4);
    EXPECT_EQ(after.substr(0, 9), "%506 1   ");
    EXPECT_EQ(after.substr(9, 21).find(' '), std::string::npos) << after;
    EXPECT_EQ(after.substr(30, 2), "\r\n") << after;
}

TEST_F(ReportFileTest, TheProvinceReportWithoutADestinationSaysSo) {
    open_demo();
    host_.push_text(hot(1));
    host_.push_text(hot(6));
    // The message takes the place of the report's questions, so a single key is enough to get
    // back.
    snap();
    host_.push_key_name("space");
    quit_without_saving();
    EXPECT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_TRUE(contains(screens_[0], str(568))) << screens_[0];
}

}  // namespace
}  // namespace kv::test
