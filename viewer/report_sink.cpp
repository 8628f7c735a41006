/*
 * Sends report text to a file, to the printer or to both, and keeps going with whichever still
 * works. Text has its control characters blanked before it is written, while tags and line ends go
 * straight to the raw writer. A destination that fails is switched off with one warning.
 */
#include "viewer/report_sink.h"

#include <cstdio>

#include "foundation/string_ids.h"

namespace kv {

ReportSink::~ReportSink() {
    if (file_) std::fclose(file_);
}

bool ReportSink::open_file(const std::string& path, OpenMode mode, bool tagged) {
    if (file_) close_file();
    file_ = sys_->fopen(path.c_str(), mode == OpenMode::Append ? "ab" : "wb");
    // Tags exist only while a file is open, so a failed open also clears the mark.
    tagged_ = file_ != nullptr && tagged;
    return file_ != nullptr;
}

void ReportSink::close_file() {
    std::FILE* f = file_;
    file_ = nullptr;
    tagged_ = false;
    // Closing writes out what is still buffered, so it can fail as well.
    if (f && std::fclose(f) != 0) rep_.warning(strings_.get_string(sid::kCannotCreateFile));
}

void ReportSink::file_failed() {
    std::FILE* f = file_;
    file_ = nullptr;
    tagged_ = false;
    if (f) std::fclose(f);
    rep_.warning(strings_.get_string(sid::kCannotCreateFile));
}

void ReportSink::report_text(std::string_view text) {
    if (text.empty() || !active()) return;
    std::string clean(text);
    for (char& c : clean) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    write_raw(clean);
}

void ReportSink::report_line(std::string_view text) {
    report_text(text);
    // Writing the text may just have shut down the last destination.
    if (!active()) return;
    write_raw("\r\n");
    // Each line is pushed out at once, so a full disk shows at the line
    // that did not fit rather than at some later close.
    if (file_ && std::fflush(file_) != 0) file_failed();
}

void ReportSink::report_tag(int code) {
    if (!tagged_) return;
    char tag[16];
    // Code 15 becomes "%015 ".
    std::snprintf(tag, sizeof tag, "%%%03d ", code);
    write_raw(tag);
}

void ReportSink::write_raw(std::string_view bytes) {
    if (file_) to_file(bytes);
    // Tested separately, so the printer still gets the text when the file has just failed.
    if (echo_) to_printer(bytes);
}

void ReportSink::to_file(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) file_failed();
}

void ReportSink::to_printer(std::string_view bytes) {
    for (char c : bytes) {
        if (host_.printer_putc(c) & kPrinterFaultBits) {
            echo_ = false;
            rep_.warning(strings_.get_string(sid::kPrinterFault));
            return;
        }
    }
}

}  // namespace kv
