#pragma once
// How any subsystem reports a problem: a warning the user may continue
// from, or a fatal error that ends the program. The program decides how
// they are shown (see Messages).

#include <exception>
#include <string_view>

namespace kv {

// Thrown by a program's exit routine once its shut-down steps are done.
// Only main() and the test harness catch it; status is the process's exit
// status.
struct ProgramExit : std::exception {
    explicit ProgramExit(int s) : status(s) {}
    int status;
    const char* what() const noexcept override { return "program exit"; }
};

class Reporter {
public:
    virtual ~Reporter() = default;
    // Returns when the user chooses to go on.
    virtual void warning(std::string_view msg) = 0;
    // Never returns.
    [[noreturn]] virtual void fatal_error(std::string_view msg) = 0;
};

}  // namespace kv
