#pragma once
// The subsystems a program owns (its ProgramCore) on the headless host,
// with the warnings and fatal errors of its message system recorded
// instead of drawn: what tests of a program's pieces build on.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/messages.h"
#include "platform/headless_host.h"
#include "tests/support/recording_reporter.h"
#include "ui/program_core.h"

namespace kv::test {

// Stands in for a program's boxes: a warning is recorded and continued
// from; a fatal error is recorded and ends the test's action with
// FatalError. As a Reporter it hands what it is given to the program's
// message system, so code handed this reporter is treated like code
// handed the program's.
class RecordingMessageUi : public MessageUi, public Reporter {
public:
    explicit RecordingMessageUi(Messages& messages) : messages_(messages) { messages_.set_ui(this); }
    ~RecordingMessageUi() override { messages_.set_ui(nullptr); }
    RecordingMessageUi(const RecordingMessageUi&) = delete;
    RecordingMessageUi& operator=(const RecordingMessageUi&) = delete;

    void warning(std::string_view msg) override { messages_.warning(msg); }
    [[noreturn]] void fatal_error(std::string_view msg) override {
        messages_.fatal_error(msg);
        throw FatalError(std::string(msg));  // not reached: the exit above throws
    }

    bool graphics_active() const override { return true; }
    bool warning_box(std::string_view msg) override {
        warnings.emplace_back(msg);
        return true;
    }
    void fatal_box(std::string_view msg) override { fatals.emplace_back(msg); }
    [[noreturn]] void exit_program(int status) override {
        throw FatalError(fatals.empty() ? "exit " + std::to_string(status) : fatals.back());
    }
    std::vector<std::string> warnings;
    std::vector<std::string> fatals;

private:
    Messages& messages_;
};

// A program core on the headless host whose messages the recorder takes.
// The string table is not loaded: the test loads the one it needs.
struct CoreEnv {
    explicit CoreEnv(HeadlessOptions options = {}) : host(options) {}
    CoreEnv(const CoreEnv&) = delete;
    CoreEnv& operator=(const CoreEnv&) = delete;

    HeadlessHost host;
    ProgramCore core{host};
    RecordingMessageUi rep{core.messages};
};

}  // namespace kv::test
