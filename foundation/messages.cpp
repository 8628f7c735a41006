#include "foundation/messages.h"

#include <cstdio>
#include <string>

#include "foundation/string_ids.h"

namespace kv {
namespace {

void append_line(const std::string& file, std::string_view line) {
    std::FILE* f = std::fopen(file.c_str(), "a");
    if (!f) return;  // the entry is lost; there is nowhere else to put it
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

}  // namespace

void Messages::append_log(std::string_view msg) {
    std::string line = strings_.get_string(sid::kFatalLabel);
    line.append(msg);
    line.push_back('\n');

    std::string name = strings_.get_string(sid::kLogFileName);
    if (!name.empty()) {
        append_line(name, line);
        return;
    }
    // The string table is not loaded yet: a start-up failure must still
    // reach the user.
    if (!fallback_log_.empty()) append_line(fallback_log_, line);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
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
    if (ui_) {
        if (ui_->graphics_active()) ui_->fatal_box(msg);
        ui_->exit_program(1);
    }
    throw ProgramExit(1);
}

}  // namespace kv
