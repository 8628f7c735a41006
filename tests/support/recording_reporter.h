#pragma once
// A reporter for tests that records what the code under test reports.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"

namespace kv::test {

// The fatal error a test's reporter raises: the message the code gave up
// with (also what()).
struct FatalError : std::runtime_error {
    explicit FatalError(const std::string& msg) : std::runtime_error(msg), message(msg) {}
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

// The message of the fatal error that `f` raises, or "" when it raises none.
template <class F>
std::string fatal_message(F&& f) {
    try {
        f();
    } catch (const FatalError& e) {
        return e.message;
    }
    return "";
}

}  // namespace kv::test
