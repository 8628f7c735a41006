// The sample turn report read with the built template database, line by
// line against its annotated copy, and as a whole run.

#include <memory>
#include <set>
#include <sstream>

#include "importer/report_date.h"
#include "importer/report_reader.h"
#include "importer_support.h"

namespace kv::test {
namespace {

// One line of the annotated copy: four fields split by blanks, then " | ", then the report line
// itself. Phrase 0 stands for a line that is not recognised.
struct Expected {
    // Counts from 1 and leaves out empty lines and those starting with '#', so it is the line's
    // number in the report and not in the annotated file.
    int line_no;
    int phrase;
    int section;
    std::string flag;       // start, cont or -
    std::string delivered;  // a section number or -
    std::string text;
};

// Splits at the first " | ", so the report text may contain another. An empty report line still
// needs its fields and the bar, as a wholly empty line is skipped.
std::vector<Expected> read_annotated() {
    std::istringstream in(read_file(std::string(KV_DATA_DIR) + "/sample_turn.annotated"));
    std::vector<Expected> out;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        Expected e;
        // Counted before the bar is looked for, so a malformed annotation still uses up a number.
        // It is not added to the result, which then no longer matches the report in length.
        e.line_no = ++n;
        const std::size_t bar = line.find(" | ");
        if (bar == std::string::npos) {
            ADD_FAILURE() << "annotation without text: " << line;
            continue;
        }
        std::istringstream fields(line.substr(0, bar));
        fields >> e.phrase >> e.section >> e.flag >> e.delivered;
        e.text = line.substr(bar + 3);
        out.push_back(e);
    }
    return out;
}

std::vector<std::string> read_sample_lines() {
    std::istringstream in(read_file(std::string(KV_DATA_DIR) + "/sample_turn.txt"));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

class SampleTurn : public BuiltTemplate {};

// Drives the tokeniser and the recogniser directly, one line at a time, without a run of
// import_report().
TEST_F(SampleTurn, EveryLineIsRecognisedAsAnnotated) {
    const std::vector<Expected> want = read_annotated();
    const std::vector<std::string> lines = read_sample_lines();
    ASSERT_EQ(want.size(), lines.size());
    RecordingUi ui;
    ReportReader reader(db, ui, "");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Expected& e = want[i];
        // Fatal, because once the two files are out of step the comparisons after this line mean
        // nothing.
        ASSERT_EQ(e.text, lines[i]) << "annotation out of step at line " << e.line_no;
        const int count = reader.tokenise_line(lines[i]);
        // A line without tokens skips the recogniser and counts as state 0.
        const std::int32_t r = count ? reader.recognise_phrase(count) : 0;
        // Checked before the cast to 16 bits below, so that no larger result is looked up as a
        // state.
        ASSERT_LT(r, 10000) << lines[i];
        const PhraseState ps = db.phrase_of_state(static_cast<std::uint16_t>(r));
        SCOPED_TRACE("line " + std::to_string(e.line_no) + ": " + lines[i]);
        EXPECT_EQ(ps.phrase_id, e.phrase);
        if (e.phrase == 0) continue;
        EXPECT_TRUE(ps.complete);
        EXPECT_EQ(ps.section, e.section);
        EXPECT_EQ(ps.continues ? "cont" : "start", e.flag);
    }
}

// The phrase ids that the section parsers act on all occur in the sample.
TEST_F(SampleTurn, UsesEveryPhraseThatTheParsersReadOrExempt) {
    // Looking at the annotations is enough, since the test above holds them against the
    // recogniser. Further phrases in the sample do no harm.
    std::set<int> seen;
    for (const Expected& e : read_annotated()) seen.insert(e.phrase);
    const int needed[] = {1,   2,   3,   4,   5,   6,   7,   12,  14,  15,  16,  20,  21,  22,  23,  24,
                          25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  45,  46,  50,  62,  70,
                          71,  72,  73,  74,  75,  76,  81,  82,  83,  84,  85,  89,  90,  91,  92,  93,
                          94,  95,  96,  98,  99,  100, 105, 106, 108, 109, 110, 111, 114, 115, 116, 117,
                          118, 119, 120, 121, 124, 125, 126, 127, 128, 129, 151, 152, 153, 154, 155, 157,
                          158, 159, 162, 163, 201, 203, 205, 210, 432, 502, 503, 504, 505};
    for (int id : needed) EXPECT_TRUE(seen.count(id)) << "phrase " << id << " is not in the sample";
}

// Phrase 0 marks the call that ends a section; its line is empty.
struct Delivery {
    int section;
    int phrase;
    std::string line;
};

// There is one Recorder for each section, but they append to one shared log, which so keeps the
// order of calls across sections. The log must outlive them.
class Recorder final : public SectionParser {
public:
    Recorder(int section, std::vector<Delivery>& log) : section_(section), log_(log) {}
    void parse(ReportReader& reader, int phrase_id, int) override {
        // The line is copied into the log without its line end, to match the annotated text. For
        // the closing call the reader's line is not asked for.
        std::string line = phrase_id ? std::string(reader.line_copy()) : std::string();
        while (!line.empty() && line.back() == '\n') line.pop_back();
        log_.push_back({section_, phrase_id, line});
    }

private:
    int section_;
    std::vector<Delivery>& log_;
};

// Collects the ids in a vector so that a second call would show; `filled` stays at -1 if no call
// comes.
class Header final : public HeaderSink {
public:
    void store_header(std::int16_t id, const DescriptionCapture& arms, std::uint32_t date) override {
        ids.push_back(id);
        slots = {std::string(arms.slot(0)), std::string(arms.slot(1))};
        filled = arms.filled();
        report_date = date;
    }
    std::vector<int> ids;
    std::vector<std::string> slots;
    int filled = -1;
    std::uint32_t report_date = 0;
};

TEST_F(SampleTurn, WholeRunDeliversEachLineToItsSection) {
    RecordingUi ui;
    const std::string months = shipped_month_names();
    ReportReader reader(db, ui, months);
    std::vector<Delivery> log;
    // The reader is given plain pointers to the parsers. Holding them by unique_ptr keeps their
    // addresses fixed while the vector grows.
    std::vector<std::unique_ptr<Recorder>> parsers;
    for (int s : ReportReader::kParserSections) {
        parsers.push_back(std::make_unique<Recorder>(s, log));
        reader.set_section_parser(s, parsers.back().get());
    }
    Header header;
    reader.set_header_sink(&header);
    const std::string text = read_file(std::string(KV_DATA_DIR) + "/sample_turn.txt");
    MemoryLineSource src(text);
    reader.import_report(src, ImportType::Turn);

    std::vector<Delivery> want;
    for (const Expected& e : read_annotated()) {
        // Lines marked this way are not expected at a Recorder, so they are left out of the wanted
        // list.
        if (e.delivered == "-" || e.delivered == "1" || e.delivered == "76") continue;
        want.push_back({std::stoi(e.delivered), e.phrase, e.text});
    }
    std::vector<Delivery> got;
    std::vector<int> ends;
    for (const Delivery& d : log) {
        // Closing calls are kept apart because the annotations have no line for them.
        if (d.phrase == 0) ends.push_back(d.section);
        else got.push_back(d);
    }
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].line, want[i].line);
        EXPECT_EQ(got[i].section, want[i].section) << want[i].line;
        EXPECT_EQ(got[i].phrase, want[i].phrase) << want[i].line;
    }
    // Each of these sections must be closed exactly once, in this order.
    EXPECT_EQ(ends, (std::vector<int>{6, 11, 16, 21, 56, 71}));
    EXPECT_TRUE(reader.done());
    EXPECT_EQ(ui.status, (std::vector<std::string>{"Recognized Vostrel turn -- proceeding"}));
    EXPECT_TRUE(ui.parse_log.empty());  // the header reads every line of its section

    EXPECT_EQ(header.ids, (std::vector<int>{12}));
    EXPECT_EQ(header.filled, 2);
    EXPECT_EQ(header.slots,
              (std::vector<std::string>{"Azure, a silver tower between two stars", "Bordure gules"}));
    EXPECT_EQ(header.report_date, read_date("03-15-95", kReportDateFormat, months));
    EXPECT_EQ(reader.big_number(), 154000);
}

}  // namespace
}  // namespace kv::test
