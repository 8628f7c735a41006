#include "platform/printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host.h"
#include "tests/support/test_support.h"

namespace kv {
namespace {

constexpr std::uint8_t kReady = printer_status::kSelected | printer_status::kNotBusy;
constexpr std::uint8_t kFailed = printer_status::kIoError | printer_status::kSelected;

class SpoolPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kv_printer_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string job_file() const { return (dir_ / "job").string(); }
    // A stand-in spooler that stores its input as the file `job`.
    std::vector<std::string> fake_spooler() const { return {"dd", "of=" + job_file(), "status=none"}; }
    // Holds the latest job alone, because dd truncates its output file on each run.
    std::string job() const { return test::read_file(job_file()); }

    std::filesystem::path dir_;
};

// Covers both a bare command name and a path to a file that does not exist. The refused character
// is not kept for later.
TEST_F(SpoolPrinterTest, MissingSpoolerReportsAnIoError) {
    SpoolPrinter p({"kv-no-such-spooler"});
    EXPECT_FALSE(p.available());
    EXPECT_EQ(p.putc('a'), kFailed);
    EXPECT_TRUE(p.pending().empty());
    SpoolPrinter by_path({(dir_ / "lp").string()});
    EXPECT_EQ(by_path.putc('a'), kFailed);
}

TEST_F(SpoolPrinterTest, SendsAJobAtFormFeedAndAtFlush) {
    {
        SpoolPrinter p(fake_spooler());
        ASSERT_TRUE(p.available());
        for (const char c : std::string("page one\r\n")) EXPECT_EQ(p.putc(c), kReady);
        EXPECT_FALSE(std::filesystem::exists(job_file()));
        EXPECT_EQ(p.putc('\f'), kReady);
        // The form feed belongs to the job, and the file is complete once putc returns.
        EXPECT_EQ(job(), "page one\r\n\f");
        for (const char c : std::string("page two")) p.putc(c);
    }  // the destructor sends the rest
    EXPECT_EQ(job(), "page two");
}

// Writing to a closed pipe raises SIGPIPE, which by default would end the test process. The
// failure must arrive as a status instead, and the failed job is dropped.
TEST_F(SpoolPrinterTest, FailingSpoolerIsAnErrorAndDoesNotKillUs) {
    // `false` reads nothing and fails; a large job meets a closed pipe.
    SpoolPrinter p({"false"});
    ASSERT_TRUE(p.available());
    for (int i = 0; i < 200000; ++i) p.putc('x');
    EXPECT_EQ(p.putc('\f'), kFailed);
    EXPECT_TRUE(p.pending().empty());
}

}  // namespace
}  // namespace kv
