// The report sink: report files plain and tagged, the printer echo, and
// files that cannot be written.

#include "viewer/report_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/string_ids.h"
#include "platform/headless_host.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/test_support.h"

namespace kv::test {
namespace {

// Sends report lines to a file in a scratch directory, to the headless printer or to nowhere, and
// compares what arrives byte by byte. A line is built up from an optional tag and pieces of text
// and goes out when it is ended. Files are closed before they are read, and failures show up as
// recorded warnings and as a sink that has switched the failing destination off.
class ReportSinkTest : public ::testing::Test {
protected:
    ReportSinkTest() {
        // Throws because the fatal test assertions cannot be used in a constructor.
        if (strings.lis_init(KV_DATA_DIR "/dbstring", rep) != 0) throw std::runtime_error("string file");
    }
    std::string path(const char* name) const { return dir.file(name); }

    // Declared first and therefore destroyed last, after the sink that may have a file in it.
    ScratchDir dir{"kv_report"};
    RecordingReporter rep;
    StringTable strings;
    HeadlessHost host;
    ReportSink sink{host, strings, rep};
};

TEST_F(ReportSinkTest, PlainLinesEndInCrLfAndControlCharactersBecomeBlanks) {
    ASSERT_TRUE(sink.open_file(path("r.txt"), ReportSink::OpenMode::Write, false));
    EXPECT_FALSE(sink.tagged());
    sink.report_tag(101);
    sink.report_text("Lord\tAlaric\r\n#12");
    sink.report_text("");
    sink.report_line();
    sink.report_line("  ; a comment");
    sink.close_file();
    // The tag leaves no trace in a plain file. Every control character becomes one blank, so the
    // tab gives one and the CR LF pair two, and the line stays in one piece.
    EXPECT_EQ(read_file(path("r.txt")), "Lord Alaric  #12\r\n  ; a comment\r\n");
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(ReportSinkTest, TaggedLinesBeginWithTheirCode) {
    ASSERT_TRUE(sink.open_file(path("t.txt"), ReportSink::OpenMode::Write, true));
    EXPECT_TRUE(sink.tagged());
    sink.report_tag(101);
    sink.report_line("Lord Alaric #12");
    sink.report_tag(0);
    sink.report_line("x");
    sink.report_tag(15);
    sink.report_line();
    sink.close_file();
    EXPECT_FALSE(sink.tagged());
    // Codes are padded to three digits, and a tagged line without text still has the blank after
    // its code.
    EXPECT_EQ(read_file(path("t.txt")), "%101 Lord Alaric #12\r\n%000 x\r\n%015 \r\n");
}

TEST_F(ReportSinkTest, AppendKeepsTheOldContentsAndWriteEmptiesThem) {
    write_file(path("a.txt"), "old\r\n");
    ASSERT_TRUE(sink.open_file(path("a.txt"), ReportSink::OpenMode::Append, false));
    sink.report_line("new");
    sink.close_file();
    EXPECT_EQ(read_file(path("a.txt")), "old\r\nnew\r\n");
    ASSERT_TRUE(sink.open_file(path("a.txt"), ReportSink::OpenMode::Write, false));
    sink.close_file();
    EXPECT_EQ(read_file(path("a.txt")), "");
}

TEST_F(ReportSinkTest, NothingIsWrittenWithoutADestination) {
    EXPECT_FALSE(sink.active());
    sink.report_line("lost");
    EXPECT_EQ(host.printed(), "");
}

TEST_F(ReportSinkTest, TheEchoPrintsAndAPrinterFaultSwitchesItOffAfterOneWarning) {
    sink.set_echo(true);
    sink.report_line("ab");
    EXPECT_EQ(host.printed(), "ab\r\n");

    ASSERT_TRUE(sink.open_file(path("e.txt"), ReportSink::OpenMode::Write, true));
    host.set_printer_available(false);
    sink.report_tag(201);
    sink.report_line("Army #40");
    sink.report_line("more");
    EXPECT_FALSE(sink.echo_on());
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], strings.get_string(sid::kPrinterFault));
    // The file goes on receiving everything.
    sink.close_file();
    // A tag serves one line only, so "more" has none. The fault came while "Army #40" was being
    // echoed, yet the file has that line complete.
    EXPECT_EQ(read_file(path("e.txt")), "%201 Army #40\r\nmore\r\n");
}

TEST_F(ReportSinkTest, AFileThatCannotBeWrittenWarnsOnceAndIsClosed) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // This device can be opened, but writing to it fails as if the disk were full, so the failure
    // comes after a successful open.
    ASSERT_TRUE(sink.open_file("/dev/full", ReportSink::OpenMode::Write, true));
    sink.report_tag(101);
    sink.report_line("Lord Alaric #12");
    sink.report_line("more");
    EXPECT_FALSE(sink.file_open());
    EXPECT_FALSE(sink.tagged());
    // The first failed line closes the file, so the second finds no destination and adds no
    // warning.
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_EQ(rep.warnings[0], strings.get_string(sid::kCannotCreateFile));
}

TEST_F(ReportSinkTest, AFileThatCannotBeOpenedLeavesTaggingOff) {
    // A directory cannot be opened for writing; the tagging asked for must not outlast the failed
    // attempt.
    EXPECT_FALSE(sink.open_file(dir.path().string(), ReportSink::OpenMode::Write, true));
    EXPECT_FALSE(sink.file_open());
    EXPECT_FALSE(sink.tagged());
}

}  // namespace
}  // namespace kv::test
