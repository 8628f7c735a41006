// Warnings, fatal errors and the log file.

#include "foundation/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/foundation/test_support.h"

namespace kv {
namespace {

using test::CurrentDir;
using test::ScratchDir;

// Checks where a warning or fatal error ends up: in a box, the log file, standard error or the
// fallback log. FakeUi records each box and exit request in calls, in order, and throws
// ProgramExit in place of ending the process, so a test can go on and read the status. The fixture
// works in a scratch directory, because the log name "kv.log" is relative and each test must start
// without a log. Until a test calls set_ui, its Messages object knows nothing of the fake.
class FakeUi : public MessageUi {
public:
    bool graphics_active() const override { return active; }
    bool warning_box(std::string_view msg) override {
        calls.push_back("warning:" + std::string(msg));
        return continue_answer;
    }
    void fatal_box(std::string_view msg) override { calls.push_back("fatal:" + std::string(msg)); }
    [[noreturn]] void exit_program(int status) override {
        calls.push_back("exit:" + std::to_string(status));
        throw ProgramExit(status);
    }

    bool active = true;
    // False plays the Esc answer, on which warning asks for an exit with status 0.
    bool continue_answer = true;
    std::vector<std::string> calls;
};

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override { test::load_known_strings(strings, dir.path()); }
    std::string log() const { return test::read_file(dir.file("kv.log")); }

    ScratchDir dir;
    // Declared after dir because its initializer reads dir.path(); it is also destroyed first,
    // before the scratch directory goes.
    CurrentDir cwd{dir.path()};
    StringTable strings;
    // Built before SetUp loads strings, so the log name and prefix must be looked up when a
    // message is written, not in the constructor.
    Messages messages{strings};
    FakeUi ui;
};

TEST_F(MessagesTest, LogLinesArePrefixedAndAppended) {
    messages.append_log("first");
    messages.append_log("second");
    EXPECT_EQ(log(), "ERR: first\nERR: second\n");
}

TEST_F(MessagesTest, WarningBeforeTheDisplayOnlyLogs) {
    messages.warning("early");  // no ui at all
    ui.active = false;
    messages.set_ui(&ui);
    messages.warning("still early");
    EXPECT_EQ(log(), "ERR: early\nERR: still early\n");
    EXPECT_TRUE(ui.calls.empty());
}

TEST_F(MessagesTest, WarningWithTheDisplayShowsTheBoxAndDoesNotLog) {
    messages.set_ui(&ui);
    messages.warning("go on");
    EXPECT_EQ(ui.calls, std::vector<std::string>{"warning:go on"});
    EXPECT_FALSE(test::fs::exists(dir.file("kv.log")));
}

TEST_F(MessagesTest, EscInAWarningEndsWithStatusZero) {
    messages.set_ui(&ui);
    ui.continue_answer = false;
    // The status has to be read, so the exception is caught by hand; FAIL covers a warning that
    // returns.
    try {
        messages.warning("stop");
        FAIL() << "warning returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"warning:stop", "exit:0"}));
}

TEST_F(MessagesTest, FatalErrorLogsShowsAndEndsWithStatusOne) {
    messages.set_ui(&ui);
    testing::internal::CaptureStderr();
    try {
        messages.fatal_error("broken");
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    // Shown on screen, so not repeated on standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"fatal:broken", "exit:1"}));
    EXPECT_EQ(log(), "ERR: broken\n");
}

TEST_F(MessagesTest, FatalErrorWithoutTheDisplayShowsNoBoxAndTellsStandardError) {
    ui.active = false;
    messages.set_ui(&ui);
    testing::internal::CaptureStderr();
    EXPECT_THROW(messages.fatal_error("early"), ProgramExit);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERR: early\n");
    EXPECT_EQ(ui.calls, std::vector<std::string>{"exit:1"});

    // A second object without set_ui has no exit_program to call, yet must still end in
    // ProgramExit. It shares kv.log, hence the two lines expected below.
    Messages no_ui(strings);
    testing::internal::CaptureStderr();
    try {
        no_ui.fatal_error("no ui");
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERR: no ui\n");
    EXPECT_EQ(log(), "ERR: early\nERR: no ui\n");
}

TEST_F(MessagesTest, FatalErrorsOfTwoRunsLeaveTwoLines) {
    // A new Messages on each pass stands for a new run of the program; only the file on disk
    // carries over, so it must be appended to, not truncated.
    for (const char* msg : {"run one", "run two"}) {
        Messages run(strings);
        run.set_ui(&ui);
        EXPECT_THROW(run.fatal_error(msg), ProgramExit);
    }
    EXPECT_EQ(log(), "ERR: run one\nERR: run two\n");
}

TEST_F(MessagesTest, UnwritableLogLosesTheEntrySilently) {
    // A directory under the log's name makes opening the file fail.
    test::fs::create_directory(dir.file("kv.log"));
    messages.append_log("lost");
    messages.warning("lost too");
    EXPECT_TRUE(test::fs::is_directory(dir.file("kv.log")));
}

// Uses TEST, not the fixture, because SetUp would load the string table.
TEST(MessagesUnloaded, StartUpFailureGoesToFallbackAndStandardError) {
    ScratchDir dir;
    CurrentDir cwd(dir.path());
    StringTable strings;  // not loaded: no log name, no prefix
    Messages messages(strings);

    testing::internal::CaptureStderr();
    messages.warning("lis_init - can't find string file.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lis_init - can't find string file.\n");
    // Without a log name or a fallback, no file may appear, not even one with an odd name.
    EXPECT_TRUE(test::fs::is_empty(dir.path()));

    messages.set_fallback_log(dir.file("startup.log"));
    testing::internal::CaptureStderr();
    messages.warning("again");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "again\n");
    EXPECT_EQ(test::read_file(dir.file("startup.log")), "again\n");

    // A fatal error says it once, not once for the log and once more.
    testing::internal::CaptureStderr();
    EXPECT_THROW(messages.fatal_error("no memory"), ProgramExit);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no memory\n");
}

}  // namespace
}  // namespace kv
