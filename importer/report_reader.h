#pragma once
// Reading a report: the reading loop, phrase recognition, the choice of
// section with its order rules, the report header (section 1) and the
// description capture that several sections share.
//
// The screen side is behind ImportUi (the status window with its pause
// prompt and "User abort?" question lives in the shell's status_line); the
// object update side is behind HeaderSink and the section parsers, which
// later code plugs into the reader's parser table. Until a parser is
// plugged in, its section accepts and ignores every line. The header
// reads its own section: a position line without its number and a date
// line without a date that gives a time go to the parse log.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/sys.h"
#include "importer/template_db.h"
#include "importer/tokens.h"

namespace kv {

// How the report file is read (the Type of the import profile).
enum class ImportType : std::uint8_t { Turn = 0, Coded = 1 };

// The log of report lines that no parser could read, in the current
// directory.
inline constexpr std::string_view kParseLogName = "parse.log";

// Appends `text` exactly as given (no line end is added) to the file,
// opened for appending in binary mode and closed again; when it cannot be
// opened the text is dropped.
void log_parse(std::string_view text, const std::string& path = std::string(kParseLogName), Sys& sys = posix_sys());

// What the reader needs from the screen.
class ImportUi {
public:
    virtual ~ImportUi() = default;
    // One line in the status window. The shell's version cuts it, marks
    // unprintable characters, pauses when the window is full and may ask
    // "User abort?" there (ending the program through ProgramExit).
    virtual void status_line(std::string_view text) = 0;
    // A line for the parse log; by default "parse.log" in the current
    // directory.
    virtual void log_parse(std::string_view text) { kv::log_parse(text); }
};

// Where the reading loop takes its lines from. A line is at most 199
// bytes and keeps its line end; a longer line comes as several pieces.
class LineSource {
public:
    static constexpr std::size_t kLineLimit = 199;
    virtual ~LineSource() = default;
    // False when the file is exhausted.
    virtual bool read_line(std::string& out) = 0;
    // The same line as a view that stays valid until the next call (the
    // sources below hand out their own bytes without a copy).
    virtual bool next_line(std::string_view& out);

private:
    std::string next_;
};

// Lines of an open file (binary, not owned).
class FileLineSource final : public LineSource {
public:
    explicit FileLineSource(std::FILE* f) : f_(f), buf_(1 << 16) {}
    bool read_line(std::string& out) override;
    bool next_line(std::string_view& out) override;

private:
    std::string piece_;  // a line that spans two reads of the file
    std::FILE* f_;
    std::vector<char> buf_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool eof_ = false;
};

// Lines of bytes in memory (not owned).
class MemoryLineSource final : public LineSource {
public:
    explicit MemoryLineSource(std::string_view bytes) : bytes_(bytes) {}
    bool read_line(std::string& out) override;
    bool next_line(std::string_view& out) override;

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Two description lines (a coat of arms) captured from the lines that
// follow a phrase that starts the capture.
class DescriptionCapture {
public:
    static constexpr std::size_t kSlotLength = 89;

    void reset() {
        pending_ = 0;
        slots_[0].clear();
        slots_[1].clear();
    }
    // The next two lines are to be captured.
    void start() { pending_ = 3; }
    int pending() const { return pending_; }
    void set_pending(int n) { pending_ = n; }
    // While capturing, and the phrase id is neither 0 nor one of `exempt`,
    // the whole line (join of all tokens, cut to 89 characters) goes into
    // the next slot instead of being read as its phrase; true when it did.
    bool take(int phrase_id, TokenLine& tokens, std::initializer_list<int> exempt);
    // Slots filled: 2 (pending 1), 1 (pending 2), else 0.
    int filled() const { return pending_ == 1 ? 2 : pending_ == 2 ? 1 : 0; }
    std::string_view slot(int i) const { return (i == 0 || i == 1) ? std::string_view(slots_[i]) : ""; }
    void set_slot(int i, std::string_view text);

private:
    int pending_ = 0;
    std::string slots_[2];
};

class ReportReader;

// A section's parser: called with the phrase id of each line that reaches
// the section (0 = the section ends here: complete and store the object
// being built) and the line's token count; it reads the line through
// reader.tokens().
class SectionParser {
public:
    virtual ~SectionParser() = default;
    virtual void parse(ReportReader& reader, int phrase_id, int count) = 0;
};

// Receives the header object (the position's own character) when section
// 1 ends: its ID, the captured coat-of-arms lines and the report date to
// stamp into it.
class HeaderSink {
public:
    virtual ~HeaderSink() = default;
    virtual void store_header(std::int16_t id, const DescriptionCapture& arms, std::uint32_t report_date) = 0;
};

class ReportReader {
public:
    // recognise_phrase's results of this and above are coded lines.
    static constexpr std::int32_t kCodedBase = 10000;
    // The header line of a coded report; it carries nothing.
    static constexpr std::int32_t kCodedHeader = 10999;
    static constexpr std::int32_t kBigNumberFloor = 99999;
    // Sections with a parser table entry.
    static constexpr std::array<int, 11> kParserSections = {6,     11,    16,    21,    56,   71,
                                                            10001, 10002, 10003, 10004, 10005};

    // `month_names` is the text of string 142.
    ReportReader(const TemplateDb& db, ImportUi& ui, std::string month_names);
    ReportReader(const ReportReader&) = delete;
    ReportReader& operator=(const ReportReader&) = delete;

    // Plugs a parser into the table (nullptr restores the default that
    // ignores every line); false for a section without a table entry.
    bool set_section_parser(int section, SectionParser* parser);
    void set_header_sink(HeaderSink* sink) { header_sink_ = sink; }

    // The reading loop over the whole report. `options` are the profile's
    // option bytes (kept for the object update; missing bytes are 0).
    void import_report(LineSource& in, ImportType type, std::span<const std::uint8_t> options = {});

    // The steps of the loop, usable one by one.
    int tokenise_line(std::string_view line) { return tokens_.tokenise_line(line); }
    // The phrase state reached by the tokens (0 for none), or 10000 plus
    // the line's code when the first token is a four-character word "%nnn".
    std::int32_t recognise_phrase(int count);
    // Calls the section's parser under the order rules: sections 11-71
    // only once the report is recognised and never after a higher section
    // has been dispatched; section 76 ends the reading.
    void dispatch_section(int section, int phrase_id, int count);

    // Handles one line as the loop does (everything but the joining of
    // coded continuation lines).
    void handle_line(std::string_view line);

    TokenLine& tokens() { return tokens_; }
    const TemplateDb& templates() const { return db_; }
    ImportUi& ui() { return ui_; }
    // The line being handled as read (line end included), for messages;
    // empty outside handle_line.
    std::string_view line_copy() const { return line_copy_; }
    // Writes "Could not parse "<line>"" with the current line (without its
    // line end) and a line end to the parse log.
    void log_unparsed();
    void status_line(std::string_view text) { ui_.status_line(text); }

    bool recognised() const { return recognised_; }
    int highest_section() const { return highest_; }
    int current_section() const { return current_; }
    bool done() const { return done_; }
    std::uint32_t report_date() const { return report_date_; }
    void set_report_date(std::uint32_t d) { report_date_ = d; }
    // The last value of a line holding only a whole number above 99999.
    std::int32_t big_number() const { return big_number_; }
    void set_big_number(std::int32_t v) { big_number_ = v; }
    bool header_open() const { return header_open_; }
    // The ID of the latest header object (the position), kept after the
    // header section ends.
    std::int16_t header_id() const { return header_id_; }
    const DescriptionCapture& header_capture() const { return header_capture_; }
    ImportType import_type() const { return type_; }
    const std::array<std::uint8_t, 8>& options() const { return options_; }

private:
    class IgnoreParser final : public SectionParser {
    public:
        void parse(ReportReader&, int, int) override {}
    };

    SectionParser* parser_for(int section);
    void handle_current(std::string_view line);
    void header(int phrase_id);

    const TemplateDb& db_;
    ImportUi& ui_;
    std::string month_names_;
    TokenLine tokens_;
    IgnoreParser ignore_;
    std::array<SectionParser*, kParserSections.size()> parsers_{};
    HeaderSink* header_sink_ = nullptr;

    ImportType type_ = ImportType::Turn;
    std::array<std::uint8_t, 8> options_{};
    std::string_view line_copy_;
    bool recognised_ = false;
    int highest_ = 0;
    int current_ = 0;
    bool done_ = false;
    std::uint32_t report_date_ = 0;
    bool header_open_ = false;
    std::int16_t header_id_ = 0;
    DescriptionCapture header_capture_;
    std::int32_t big_number_ = 0;
};

// Inline: the reading loop runs it for every line.
inline std::int32_t ReportReader::recognise_phrase(int count) {
    count = std::min(count, tokens_.count());
    if (count > 0 && tokens_.is_word(0)) {
        const std::string_view w = tokens_.text(0);
        if (w.size() == 4 && w[0] == '%') {
            std::int32_t n = 0;
            for (std::size_t i = 1; i < 4 && w[i] >= '0' && w[i] <= '9'; ++i) n = n * 10 + (w[i] - '0');
            return kCodedBase + n;
        }
    }
    const Token* const t = tokens_.all().data();  // count is within them
    return db_.walk_phrase(count, [t](int i) { return t[i].tag; });
}

}  // namespace kv
