#pragma once
// Warnings, fatal errors and the log file. The program plugs in how boxes
// are drawn and how it ends (MessageUi); until the display is active,
// messages only go to the log.

#include <string>
#include <string_view>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/sys.h"

namespace kv {

class MessageUi {
public:
    virtual ~MessageUi() = default;
    virtual bool graphics_active() const = 0;
    // Draws the warning box and waits; returns true to continue, false when
    // the user chose to end the program.
    virtual bool warning_box(std::string_view msg) = 0;
    // Draws the fatal-error box and pauses.
    virtual void fatal_box(std::string_view msg) = 0;
    // Runs the program's exit routine; never returns.
    [[noreturn]] virtual void exit_program(int status) = 0;
};

class Messages : public Reporter {
public:
    // The log is written through sys.
    explicit Messages(const StringTable& strings, Sys& sys = posix_sys()) : strings_(strings), sys_(&sys) {}

    void set_ui(MessageUi* ui) { ui_ = ui; }
    // Where start-up failures go before the string table names the log
    // (also copied to standard error).
    void set_fallback_log(std::string name) { fallback_log_ = std::move(name); }

    // Appends string 10 + msg + a line end to the log file named by string
    // 19 (in the current directory, opened for each entry). An entry that
    // cannot be written is lost. While string 19 is empty (no string table
    // yet) the entry goes to the fallback log, if one is set, and to
    // standard error.
    void append_log(std::string_view msg);
    // Without an active display: logs and returns. Otherwise shows the box;
    // when the user chooses to end, runs the exit routine with status 0.
    void warning(std::string_view msg) override;
    // Logs, shows the box while the display is active, and runs the exit
    // routine with status 1 (or throws ProgramExit(1) without a ui). While
    // the display is not active the message also goes to standard error,
    // so a start-up that fails is never silent.
    [[noreturn]] void fatal_error(std::string_view msg) override;

private:
    std::string log_line(std::string_view msg) const;
    bool log_named() const;

    const StringTable& strings_;
    Sys* sys_;
    MessageUi* ui_ = nullptr;
    std::string fallback_log_;
};

}  // namespace kv
