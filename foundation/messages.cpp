#include "foundation/messages.h"

#include <cstdio>
#include <string>

#include "foundation/string_ids.h"

namespace kv {
namespace {

void append_line(Sys& sys, const std::string& file, std::string_view line) {
    std::FILE* f = sys.fopen(file.c_str(), "a");
    if (!f) return;  // the entry is lost; there is nowhere else to put it
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

void write_stderr(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::string Messages::log_line(std::string_view msg) const {
    std::string line = strings_.get_string(sid::kFatalLabel);
    line.append(msg);
    line.push_back('\n');
    return line;
}

bool Messages::log_named() const { return strings_.get_string(sid::kLogFileName)[0] != '\0'; }

void Messages::append_log(std::string_view msg) {
    const std::string line = log_line(msg);
    if (log_named()) {
        append_line(*sys_, strings_.get_string(sid::kLogFileName), line);
        return;
    }
    // The string table is not loaded yet: a start-up failure must still
    // reach the user.
    if (!fallback_log_.empty()) append_line(*sys_, fallback_log_, line);
    write_stderr(line);
}

void Messages::warning(std::string_view msg) {
    if (!ui_ || !ui_->graphics_active()) {
        append_log(msg);
        return;
    }
    if (!ui_->warning_box(msg)) ui_->exit_program(0);
}

void Messages::fatal_error(std::string_view msg) {
    append_log(msg);
    // Without the display nobody sees the box: the program ends without a
    // word on screen, so the reason goes to standard error too (append_log
    // has put it there already while no log is named).
    if ((!ui_ || !ui_->graphics_active()) && log_named()) write_stderr(log_line(msg));
    if (ui_) {
        if (ui_->graphics_active()) ui_->fatal_box(msg);
        ui_->exit_program(1);
    }
    throw ProgramExit(1);
}

}  // namespace kv
