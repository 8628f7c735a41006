#pragma once
// Where reports go: a report file, the printer (the report echo), or both.
// Descriptions and the province report write through report_text,
// report_line and report_tag; nothing else writes report files.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/sys.h"
#include "platform/host.h"

namespace kv {

class ReportSink {
public:
    // Printer status bits that stop the echo: time-out, I/O error, out of
    // paper.
    static constexpr std::uint8_t kPrinterFaultBits = 0x29;

    enum class OpenMode { Write, Append };

    // The report file is opened through sys.
    ReportSink(Host& host, const StringTable& strings, Reporter& rep, Sys& sys = posix_sys())
        : host_(host), strings_(strings), rep_(rep), sys_(&sys) {}
    ~ReportSink();
    ReportSink(const ReportSink&) = delete;
    ReportSink& operator=(const ReportSink&) = delete;

    // Opens the report file (closing one that is open): Write empties or
    // creates it, Append adds to its end. Tagging is switched on only when
    // asked for and the file opened. False when it could not be opened.
    bool open_file(const std::string& path, OpenMode mode, bool tagged);
    // Closes the report file and clears tagging. A close that fails (what
    // was buffered could not be written) warns with string 529.
    void close_file();
    bool file_open() const { return file_ != nullptr; }
    bool tagged() const { return tagged_; }

    bool echo_on() const { return echo_; }
    void set_echo(bool on) { echo_ = on; }

    // True while a report file is open or the echo is on: descriptions are
    // written only then.
    bool active() const { return file_ != nullptr || echo_; }

    // Writes a text; control characters in it become blanks, so a name or
    // comment can never break a line or a tag. An empty text writes
    // nothing.
    void report_text(std::string_view text);
    // The text and a line end (carriage return and line feed).
    void report_line(std::string_view text = {});
    // In a tagged report, the line tag "%101 " of the code; else nothing.
    void report_tag(int code);

private:
    void write_raw(std::string_view bytes);
    void to_file(std::string_view bytes);
    void to_printer(std::string_view bytes);
    // A write, flush or close of the report file failed: warn once, drop
    // the file and clear tagging.
    void file_failed();

    Host& host_;
    const StringTable& strings_;
    Reporter& rep_;
    Sys* sys_;
    std::FILE* file_ = nullptr;
    bool tagged_ = false;
    bool echo_ = false;
};

}  // namespace kv
