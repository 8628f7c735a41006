#pragma once
// A reporter for tests that records what the code under test reports.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"

namespace kv::test {

// The fatal error a RecordingReporter raises: the message the code gave up
// with.
struct FatalError {
    std::string message;
};

// Records warnings and fatal errors; a fatal error throws FatalError.
class RecordingReporter : public Reporter {
public:
    void warning(std::string_view msg) override { warnings.emplace_back(msg); }
    [[noreturn]] void fatal_error(std::string_view msg) override {
        fatals.emplace_back(msg);
        throw FatalError{std::string(msg)};
    }
    std::vector<std::string> warnings;
    std::vector<std::string> fatals;
};

}  // namespace kv::test
