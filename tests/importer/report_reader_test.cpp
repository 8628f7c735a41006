// The reading loop, phrase recognition, coded lines, the section order
// rules, the header section and the description capture, with the
// template database built from data/phrases.txt.

#include <cstdio>
#include <memory>

#include "importer/report_date.h"
#include "importer/report_reader.h"
#include "importer_support.h"

namespace kv::test {
namespace {

// One parse call as a test sees it. Phrase 0 stands for the end of a section and comes with an
// empty line.
struct Delivery {
    int section;
    int phrase;
    std::string line;  // the line copy, line end included
};

// All recording parsers append to the same vector, so the log keeps the order of calls across
// sections. The vector is held by reference and must outlive the parser.
class RecordingParser final : public SectionParser {
public:
    RecordingParser(int section, std::vector<Delivery>& log) : section_(section), log_(log) {}
    void parse(ReportReader& reader, int phrase_id, int) override {
        // The line is copied into a string of its own, because the reader's line copy is empty
        // again once the line has been handled.
        log_.push_back({section_, phrase_id, phrase_id ? std::string(reader.line_copy()) : std::string()});
    }

private:
    int section_;
    std::vector<Delivery>& log_;
};

// Keeps every stored id in order but only the last call's arms and date, so a test with several
// stores sees the values of the latest one.
class RecordingHeader final : public HeaderSink {
public:
    void store_header(std::int16_t id, const DescriptionCapture& arms, std::uint32_t date) override {
        ids.push_back(id);
        filled = arms.filled();
        slot0 = arms.slot(0);
        slot1 = arms.slot(1);
        report_date = date;
    }
    std::vector<int> ids;
    // Starts at -1 so that a store with no description lines (0) differs from no store at all.
    int filled = -1;
    std::string slot0, slot1;
    std::uint32_t report_date = 0;
};

// One reader with a recording parser on each section that takes one. The reader is given plain
// pointers to the parsers and the header; it is declared last so that it is destroyed before them.
class Reader : public BuiltTemplate {
protected:
    void SetUp() override {
        BuiltTemplate::SetUp();
        reader = std::make_unique<ReportReader>(db, ui, shipped_month_names());
        for (int s : ReportReader::kParserSections) {
            parsers.push_back(std::make_unique<RecordingParser>(s, log));
            reader->set_section_parser(s, parsers.back().get());
        }
        reader->set_header_sink(&header);
    }
    // Clears the delivery log only. The header ids, the status lines and the parse log add up over
    // several runs, so a test that checks them after a second run must clear them itself or expect
    // both.
    void run(std::string_view text, ImportType type = ImportType::Turn) {
        log.clear();
        MemoryLineSource src(text);
        reader->import_report(src, type);
    }
    // The lines delivered with a phrase id (section ends left out).
    std::vector<std::string> delivered_lines() const {
        std::vector<std::string> out;
        for (const Delivery& d : log)
            if (d.phrase) out.push_back(d.line);
        return out;
    }
    // The sections whose end was delivered, in the order in which they were closed.
    std::vector<int> ends() const {
        std::vector<int> out;
        for (const Delivery& d : log)
            if (!d.phrase) out.push_back(d.section);
        return out;
    }

    RecordingUi ui;
    RecordingHeader header;
    std::vector<Delivery> log;
    std::vector<std::unique_ptr<RecordingParser>> parsers;
    std::unique_ptr<ReportReader> reader;
};

constexpr std::string_view kRecognised = "Recognized Vostrel turn -- proceeding";

// A percent sign with three characters after it gives 10000 plus the number: %102 gives 10102, and
// %abc, which has no digits, gives 10000. Other lines give a template state below 10000, which
// phrase_of_state turns into a phrase. The section of a coded line fits 10000 plus the hundreds of
// its code: 102 goes to 10001, 201 to 10002.
TEST_F(Reader, CodedLineGivesItsCodeAndSection) {
    auto& t = reader->tokens();
    EXPECT_EQ(reader->recognise_phrase(t.tokenise_line("%102 Bears marks of Valour")), 10102);
    EXPECT_EQ(reader->recognise_phrase(t.tokenise_line("%999")), 10999);
    EXPECT_EQ(reader->recognise_phrase(t.tokenise_line("%abc")), 10000);
    // Five characters: not a code, an ordinary word (the catch-all phrase).
    const std::int32_t r = reader->recognise_phrase(t.tokenise_line("%1022 x"));
    EXPECT_LT(r, 10000);
    EXPECT_EQ(db.phrase_of_state(static_cast<std::uint16_t>(r)).phrase_id, 5);

    // handle_line is called directly, without import_report, so the open section carries over from
    // one call to the next.
    reader->handle_line("%102 Bears marks of Valour\n");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].section, 10001);
    EXPECT_EQ(log[0].phrase, 102);
    EXPECT_EQ(reader->current_section(), 10001);
    // A code below 100 continues the open section; 999 carries nothing.
    reader->handle_line("%011   Owned by character #9.\n");
    reader->handle_line("%999 Report header\n");
    reader->handle_line("%201 Force #40\n");
    // The four entries are 102, 11, the end of 10001 and 201; the line with 999 adds none.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].section, 10001);
    EXPECT_EQ(log[1].phrase, 11);
    EXPECT_EQ(log[2].section, 10001);  // the end of section 10001
    EXPECT_EQ(log[2].phrase, 0);
    EXPECT_EQ(log[3].section, 10002);
    EXPECT_EQ(log[3].phrase, 201);
}

// A plain line is joined to the coded line just before it, and only one such line is taken. The
// %102 line stays alone because a coded line follows it.
TEST_F(Reader, CodedContinuationLinesJoinOnlyAfterACodedLine) {
    run("%101 Character Sir Bran\n"
        "noc #12\n"
        "stray line\n"
        "another\n"
        "%102 Bears marks of Valour\n"
        "%011   Owned by Lord\n"
        "Fox #9.",
        ImportType::Coded);
    const std::vector<std::string> lines = delivered_lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "%101 Character Sir Bran\nnoc #12\n");
    EXPECT_EQ(lines[1], "stray line\n");  // after a joined pair: alone
    EXPECT_EQ(lines[2], "another\n");
    EXPECT_EQ(lines[3], "%102 Bears marks of Valour\n");
    EXPECT_EQ(lines[4], "%011   Owned by Lord\nFox #9.");
    // The word broken over the two lines is one token.
    reader->tokenise_line(lines[0]);
    // Tokens count from 0: %101, Character, Sir, Brannoc. The line end inside the joined text is
    // dropped without splitting the word.
    EXPECT_EQ(reader->tokens().text(3), "Brannoc");
    // Codes 101, 102 and 011 all stay in section 10001, so it ends once, when the input runs out.
    EXPECT_EQ(ends(), (std::vector<int>{10001}));
}

TEST_F(Reader, TurnReportDoesNotJoinLines) {
    run("Marketplaces:\nMarket Bazaar ID# 5\n", ImportType::Turn);
    EXPECT_TRUE(delivered_lines().empty());  // not recognised: section 21 is ignored
    // The same shape of input that the Coded type would join into one line; here both lines are
    // delivered separately.
    run("%101 Character #12\nnext\n", ImportType::Turn);
    EXPECT_EQ(delivered_lines(), (std::vector<std::string>{"%101 Character #12\n", "next\n"}));
}

// Once section 21 has been reached, the Forces and Guilds lines deliver nothing and do not raise
// the highest section. Equal numbers are allowed: the second Marketplaces heading opens 21 again
// and its lines are delivered.
TEST_F(Reader, SectionsMustComeInAscendingOrder) {
    run("Characters of Position 12\n"
        "Marketplaces:\n"
        "Market Varn Bazaar ID# 500\n"
        "Forces seen this turn:\n"
        "Force Town ID#: 40\n"
        "Owned by Lord Fox ID# 12\n"
        "Guilds:\n"
        "Guild report: Iron Guild of the Hand ID# 300\n"
        "Marketplaces:\n"
        "Market Other Bazaar ID# 501\n");
    std::vector<std::pair<int, int>> got;
    for (const Delivery& d : log) got.emplace_back(d.section, d.phrase);
    const std::vector<std::pair<int, int>> want = {
        {6, 6}, {6, 0}, {21, 200}, {21, 201}, {21, 0}, {21, 200}, {21, 201}, {21, 0}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(reader->highest_section(), 21);
    // The status is shown once, although several sections open after the report is recognised.
    EXPECT_EQ(ui.status, (std::vector<std::string>{std::string(kRecognised)}));
}

TEST_F(Reader, NothingButTheHeaderBeforeRecognition) {
    // Position 13 stands after the end line, so its id reaching the header is the proof that
    // reading went on.
    run("Position 12 : Lord Alaric\n"
        "Forces seen this turn:\n"
        "Force Town ID#: 40\n"
        "End of turn report\n"
        "Position 13\n");
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(reader->recognised());
    // The end section does not stop an unrecognised report.
    EXPECT_EQ(header.ids, (std::vector<int>{12, 13}));
}

TEST_F(Reader, EndSectionStopsTheReading) {
    // The Characters line makes the report recognised, which is what gives the end line its
    // effect. Section 6 still gets its end, and the Marketplaces line would have been a second
    // delivered line had it been read.
    run("Characters of Position 12\n"
        "End of turn report\n"
        "Marketplaces:\n");
    EXPECT_TRUE(reader->done());
    EXPECT_EQ(ends(), (std::vector<int>{6}));
    EXPECT_EQ(delivered_lines().size(), 1u);
}

// A big number must stand alone on its line, with blanks around it allowed but no sign, fraction
// or second word. The lower bound lies between 99999, which gives 0, and 100000, which is taken.
TEST_F(Reader, BigNumberLines) {
    struct Case {
        const char* text;
        std::int32_t big;
    } cases[] = {
        {"123456\n", 123456}, {"99999\n", 0},        {"  100000  \n", 100000},
        {"123456 7\n", 0},    {"-123456\n", 0},      {"123456.5\n", 0},
        {"99999 \n123457", 123457},
    };
    for (const Case& c : cases) {
        // All cases use the same reader, so the 0 that follows 123456 also shows that a new import
        // forgets the earlier number.
        run(c.text);
        EXPECT_EQ(reader->big_number(), c.big) << c.text;
    }
}

TEST_F(Reader, LastLineWithoutLineEndIsHandledOnce) {
    run("Characters of Position 12\nMarket Varn Bazaar ID# 500");
    EXPECT_EQ(delivered_lines(),
              (std::vector<std::string>{"Characters of Position 12\n", "Market Varn Bazaar ID# 500"}));
    run("Characters of Position 12");
    EXPECT_EQ(delivered_lines(), (std::vector<std::string>{"Characters of Position 12"}));
}

TEST_F(Reader, ArbitraryBytesAreReadInBoundedPieces) {
    std::string text = "Characters of Position 12\n";
    text += "Market " + std::string(300, 'x') + "\n";  // 308 bytes: two pieces
    // The length is given because the literal holds a zero byte, at which the plain constructor
    // would stop after "Market ".
    text += std::string("Market \0Bazaar ID# 500\n", 23);
    // Lines made only of blanks, line ends or zero bytes are not delivered, which is why the count
    // below stays at five.
    text += " \t \t \n\n\r\n";
    text += std::string(3, '\0') + "\n";
    text += "Market Last ID# 7";
    run(text);
    const std::vector<std::string> lines = delivered_lines();
    ASSERT_EQ(lines.size(), 5u);
    // The first piece holds "Market " and 192 of the x, 199 bytes in all; the other 108 and the
    // line end make the second piece.
    EXPECT_EQ(lines[1].size(), LineSource::kLineLimit);
    EXPECT_EQ(lines[2], std::string(108, 'x') + "\n");
    EXPECT_EQ(lines[3], std::string("Market \0Bazaar ID# 500\n", 23));
    EXPECT_EQ(lines[4], "Market Last ID# 7");
    // The second piece of the long line is a line of its own: one word of
    // x, so the catch-all phrase, which continues the section.
    EXPECT_EQ(log[2].phrase, 5);

    // A file gives the same lines as the bytes in memory.
    ScratchDir dir;
    write_file(dir.file("report.txt"), text);
    std::vector<Delivery> from_memory = log;
    // import_report is called directly here instead of through run, so the log has to be cleared
    // by hand, after the copy is taken.
    log.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(dir.file("report.txt").c_str(), "rb"),
                                                      &std::fclose);
    ASSERT_TRUE(f);
    FileLineSource src(f.get());
    reader->import_report(src, ImportType::Turn);
    ASSERT_EQ(log.size(), from_memory.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].line, from_memory[i].line);
        EXPECT_EQ(log[i].phrase, from_memory[i].phrase);
    }
}

TEST_F(Reader, FileLinesOfEveryLengthAroundTheLimit) {
    ScratchDir dir;
    std::string text;
    // The lengths lie around the limit of 199 bytes, line end included: 198 letters and the line
    // end just fill one piece, while 199 letters push the line end into a second.
    for (std::size_t n : {0u, 1u, 197u, 198u, 199u, 200u, 398u, 70000u}) text += std::string(n, 'a') + "\n";
    write_file(dir.file("r"), text);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(dir.file("r").c_str(), "rb"), &std::fclose);
    FileLineSource file_src(f.get());
    MemoryLineSource mem_src(text);
    std::string a, b, joined;
    int pieces = 0;
    while (true) {
        const bool more_a = file_src.read_line(a);
        const bool more_b = mem_src.read_line(b);
        ASSERT_EQ(more_a, more_b);
        if (!more_a) break;
        ASSERT_EQ(a, b);
        ASSERT_LE(a.size(), LineSource::kLineLimit);
        joined += a;
        ++pieces;
    }
    EXPECT_EQ(joined, text);
    // Full pieces give 363: the 70001 bytes of the longest line need 352, and the other seven
    // lines need 11.
    EXPECT_GT(pieces, 360);
}

// next_line hands out views of the sources' own bytes; it must give the
// same pieces as read_line, also where a line runs across the file
// source's reads and when the two calls are mixed.
TEST_F(Reader, NextLineGivesTheSamePiecesAsReadLine) {
    ScratchDir dir;
    std::string text;
    for (std::size_t n : {0u, 1u, 197u, 198u, 199u, 200u, 398u, 70000u, 5u}) text += std::string(n, 'a') + "\n";
    // Numbered lines take the text past 196608 bytes, and their changing length keeps line starts
    // from falling at regular offsets.
    for (int i = 0; text.size() < 3 * 65536; ++i) text += "line " + std::to_string(i) + " of some length\n";
    text += "last line without its end";
    write_file(dir.file("r"), text);
    // Mix 0 uses next_line on both sources. Mix 1 swaps the two calls between the sources at each
    // piece. Mix 2 uses next_line on both for every third piece and read_line on the memory source
    // for the others.
    for (const int mix : {0, 1, 2}) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(dir.file("r").c_str(), "rb"), &std::fclose);
        FileLineSource file_src(f.get());
        MemoryLineSource mem_src(text), ref(text);
        std::string want, piece;
        for (int k = 0;; ++k) {
            const bool more = ref.read_line(want);
            std::string_view got_file, got_mem;
            bool more_file = false, more_mem = false;
            if (mix == 0 || (mix == 2 && k % 3 == 0)) {
                more_file = file_src.next_line(got_file);
                more_mem = mem_src.next_line(got_mem);
            } else if (mix == 1 && k % 2 == 0) {
                more_file = file_src.read_line(piece);
                // piece is declared outside the loop, so the view stays valid for the comparison
                // below.
                got_file = piece;
                more_mem = mem_src.next_line(got_mem);
            } else {
                more_file = file_src.next_line(got_file);
                std::string m;
                more_mem = mem_src.read_line(m);
                ASSERT_EQ(m, want);
                // m ends with this branch, so the view is taken from want, which was just found
                // equal to it.
                got_mem = want;
            }
            // The ends are compared before leaving the loop, so a source that stops too early or
            // too late fails as well.
            ASSERT_EQ(more_file, more) << k;
            ASSERT_EQ(more_mem, more) << k;
            if (!more) break;
            ASSERT_EQ(got_file, want) << "mix " << mix << " piece " << k;
            ASSERT_EQ(got_mem, want) << "mix " << mix << " piece " << k;
        }
    }
}

// The dashed line is passed over and only two description lines are kept, so the third goes
// nowhere. The Characters line then closes the header and recognises the report.
TEST_F(Reader, HeaderSection) {
    run("Vostrel Games Turn Report\n"
        "Position 12 : Lord Alaric\n"
        "Turn date: 03-15-95\n"
        "Your coat of arms:\n"
        "----\n"
        "Azure, a silver tower\n"
        "Bordure gules\n"
        "Argent, not taken\n"
        "Characters of Position 12\n");
    ASSERT_EQ(header.ids, (std::vector<int>{12}));
    EXPECT_EQ(header.filled, 2);
    EXPECT_EQ(header.slot0, "Azure, a silver tower");
    EXPECT_EQ(header.slot1, "Bordure gules");
    EXPECT_EQ(header.report_date, read_date("03-15-95", kReportDateFormat, shipped_month_names()));
    // The expected date comes from read_date too, so a failure on both sides would compare equal
    // as 0; this line rules that out.
    EXPECT_NE(header.report_date, 0u);
    EXPECT_EQ(reader->report_date(), header.report_date);
    EXPECT_EQ(reader->header_id(), 12);
    EXPECT_TRUE(reader->recognised());
    EXPECT_FALSE(reader->header_open());
}

TEST_F(Reader, HeaderWithOneDescriptionLineOrNone) {
    run("Position 7\nYour coat of arms:\nSable plain\n");
    EXPECT_EQ(header.filled, 1);
    EXPECT_EQ(header.slot0, "Sable plain");
    run("Position 8\nYour coat of arms:\n");
    // The run before left one filled slot, so 0 here shows that the capture starts afresh.
    EXPECT_EQ(header.filled, 0);
    // Without a header object nothing is captured or stored.
    header.ids.clear();
    run("Your coat of arms:\nSable plain\n");
    EXPECT_TRUE(header.ids.empty());
}

TEST_F(Reader, ADateThatGivesNoTimeKeepsTheEarlierOne) {
    // The date is set before the import and still reaches the header, so starting an import does
    // not clear it.
    reader->set_report_date(1234);
    run("Position 7\nTurn date: soon\nTurn date: 17\nTurn date:\n");
    EXPECT_EQ(header.report_date, 1234u);
    // The header cannot read those date lines: they go to the parse log.
    EXPECT_EQ(ui.parse_log, (std::vector<std::string>{"Could not parse \"Turn date: soon\"\n",
                                                      "Could not parse \"Turn date: 17\"\n",
                                                      "Could not parse \"Turn date:\"\n"}));
    // The parse log adds up over runs; emptying it makes the last check speak for the second run
    // alone.
    ui.parse_log.clear();
    run("Position 7\nTurn date: 12-24-1996\n");
    // A year of four digits gives the same time as one of two. The month list can be empty because
    // the month is written as a number.
    EXPECT_EQ(header.report_date, read_date("12-24-96", kReportDateFormat, ""));
    EXPECT_TRUE(ui.parse_log.empty());
}

TEST_F(Reader, ContinuingPhraseWithoutASectionIsShown) {
    run("Brightwater\nPosition 3\n");
    // The line is shown with its line end inside the quotes, and reading goes on to the Position
    // line.
    EXPECT_EQ(ui.status, (std::vector<std::string>{"AL: \"Brightwater\n\""}));
    EXPECT_EQ(header.ids, (std::vector<int>{3}));
}

class LoggingParser final : public SectionParser {
public:
    void parse(ReportReader& reader, int phrase_id, int) override {
        // Only phrase 15 is reported as unparsed, so the heading that opens the section leaves no
        // entry in the parse log.
        if (phrase_id == 15) reader.log_unparsed();
    }
};

TEST_F(Reader, UnparsedLinesGoToTheParseLog) {
    LoggingParser p;
    reader->set_section_parser(6, &p);
    run("Characters of Position 1\nHuman Noble Male Masked\r\n");
    // The CR LF of the input is replaced by a single newline after the closing quote.
    EXPECT_EQ(ui.parse_log, (std::vector<std::string>{"Could not parse \"Human Noble Male Masked\"\n"}));
    EXPECT_EQ(reader->line_copy(), "");  // only while a line is handled
}

TEST(ParseLog, AppendsExactlyWhatItIsGiven) {
    ScratchDir dir;
    const std::string path = dir.file("parse.log");
    log_parse("one\n", path);
    log_parse("two", path);
    // The length of 8 covers the leading zero byte, five letters and CR LF. None of these is
    // dropped or converted, and no line end is added after "two".
    log_parse(std::string_view("\0three\r\n", 8), path);
    EXPECT_EQ(read_file(path), std::string("one\ntwo\0three\r\n", 15));
    log_parse("lost", dir.file("no/such/dir/parse.log"));  // silently dropped
}

TEST_F(Reader, DescriptionCaptureSlots) {
    DescriptionCapture c;
    auto& t = reader->tokens();
    t.tokenise_line("first line here");
    EXPECT_FALSE(c.take(5, t, {7}));  // not started
    c.start();
    EXPECT_FALSE(c.take(0, t, {7}));  // a section end is never captured
    EXPECT_FALSE(c.take(7, t, {7}));  // an exempt phrase
    EXPECT_EQ(c.filled(), 0);
    EXPECT_TRUE(c.take(5, t, {7}));
    EXPECT_EQ(c.filled(), 1);
    t.tokenise_line(std::string(120, 'y'));  // cut at 89 characters (the token at 39)
    EXPECT_TRUE(c.take(12, t, {7}));
    // Phrase 5 is not exempt, but both slots are in use, so the line is refused and the count
    // stays at 2.
    EXPECT_FALSE(c.take(5, t, {7}));
    EXPECT_EQ(c.filled(), 2);
    EXPECT_EQ(c.slot(0), "first line here");
    EXPECT_EQ(c.slot(1), std::string(39, 'y'));
    std::string many;
    for (int i = 0; i < 30; ++i) many += "word ";
    t.tokenise_line(many);
    // Starting again makes the first slot the next to be filled, and its old text is replaced.
    c.start();
    c.take(5, t, {7});
    // Thirty words with their blanks make 150 characters, so the text is cut to the full length of
    // a slot.
    EXPECT_EQ(c.slot(0).size(), DescriptionCapture::kSlotLength);
    // Asking for a slot past the second gives an empty string.
    EXPECT_EQ(c.slot(2), "");
}

TEST_F(Reader, ParserTableHasTheSectionsThatParse) {
    RecordingParser p(99, log);
    // A section outside the parser table is refused with false, while a null parser for a section
    // in the table is accepted.
    EXPECT_FALSE(reader->set_section_parser(1, &p));
    EXPECT_FALSE(reader->set_section_parser(76, &p));
    EXPECT_TRUE(reader->set_section_parser(56, nullptr));  // back to ignoring
    run("Characters of Position 1\nProvince survey:\nSurvey of 1 2 (Forest) :\n");
    for (const Delivery& d : log) EXPECT_NE(d.section, 56);
    // A section without a parser still opens and counts for the order rule; only the delivery of
    // its lines and its end is left out.
    EXPECT_EQ(reader->highest_section(), 56);
}

}  // namespace
}  // namespace kv::test
