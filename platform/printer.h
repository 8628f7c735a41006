#pragma once
// The printer of the window host: characters are collected and handed to
// the system print spooler as one job at every form feed and at flush().

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class SpoolPrinter {
public:
    // The spooler command; the collected text goes to its standard input.
    // Its standard output (the spooler's job message) is discarded.
    explicit SpoolPrinter(std::vector<std::string> command = {"lp"});
    ~SpoolPrinter();
    SpoolPrinter(const SpoolPrinter&) = delete;
    SpoolPrinter& operator=(const SpoolPrinter&) = delete;

    // Collects one character and returns the printer status: selected and
    // not busy, or an I/O error when there is no spooler or a job failed.
    std::uint8_t putc(char c);
    // Sends what was collected as one job; false when it could not be sent.
    bool flush();

    bool available() const { return available_; }
    const std::string& pending() const { return pending_; }

private:
    bool send(const std::string& text);

    std::vector<std::string> command_;
    std::string pending_;
    bool available_ = false;
};

// True when `program` names an executable file, directly when it holds a
// slash, otherwise in one of the directories of PATH.
bool program_on_path(const std::string& program);

}  // namespace kv
