/*
 * Reads a report line by line, works out which phrase a line is and hands it to the parser of its
 * section. A line source supplies the text, the tokeniser and the template database turn it into a
 * phrase and a section number, and dispatch_section passes these on. A change of section first
 * sends phrase 0 to the old one, its signal to finish. The parsers of sections 6 to 71 stay shut
 * until phrase 6 has marked the report as recognised. The header section gathers an ID, a date and
 * two description lines, and goes to the sink when it closes.
 */
#include "importer/report_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "importer/object_source.h"
#include "importer/report_date.h"
#include "world/records.h"

namespace kv {

namespace {

constexpr std::string_view kRecognisedMessage = "Recognized Vostrel turn -- proceeding";

// The line as shown in messages: without its line end.
std::string_view without_line_end(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

void log_parse(std::string_view text, const std::string& path, Sys& sys) {
    // The file is opened for appending and closed again on each call, so earlier messages are
    // kept; if it cannot be opened, the text is dropped.
    std::unique_ptr<std::FILE, FileCloser> f(sys.fopen(path.c_str(), "ab"));
    if (!f) return;
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f.get());
}

// ---------------------------------------------------------------- lines

bool FileLineSource::read_line(std::string& out) {
    out.clear();
    // A line may span several fills of the buffer, so pieces are appended until a newline, the end
    // of the file or kLineLimit. An overlong line comes out in parts, the rest with the next call,
    // and a last line without a newline is still returned.
    while (out.size() < kLineLimit) {
        if (pos_ == len_) {
            if (eof_) break;
            len_ = std::fread(buf_.data(), 1, buf_.size(), f_);
            pos_ = 0;
            if (len_ == 0) {
                eof_ = true;
                break;
            }
        }
        const std::size_t want = std::min(len_ - pos_, kLineLimit - out.size());
        const char* start = buf_.data() + pos_;
        const void* nl = std::memchr(start, '\n', want);
        if (nl) {
            const std::size_t take = static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1;
            out.append(start, take);
            pos_ += take;
            return true;
        }
        out.append(start, want);
        pos_ += want;
    }
    return !out.empty();
}

bool LineSource::next_line(std::string_view& out) {
    if (!read_line(next_)) return false;
    out = next_;
    return true;
}

// A line that lies whole in the buffer is handed out from there; one that
// runs past its end is put together by read_line.
bool FileLineSource::next_line(std::string_view& out) {
    if (pos_ < len_) {
        const std::size_t want = std::min(len_ - pos_, kLineLimit);
        const char* start = buf_.data() + pos_;
        const void* nl = std::memchr(start, '\n', want);
        // With kLineLimit bytes at hand and no newline, the line is cut just as read_line would
        // cut it. With fewer, its end may lie past the buffer: read_line copies the tail first and
        // then refills, which overwrites what earlier views pointed to.
        if (nl || want == kLineLimit) {
            const std::size_t take =
                nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1 : kLineLimit;
            out = std::string_view(start, take);
            pos_ += take;
            return true;
        }
    }
    if (!read_line(piece_)) return false;
    out = piece_;
    return true;
}

bool MemoryLineSource::next_line(std::string_view& out) {
    if (pos_ >= bytes_.size()) return false;
    const std::size_t want = std::min(bytes_.size() - pos_, kLineLimit);
    const char* const start = bytes_.data() + pos_;
    const void* nl = std::memchr(start, '\n', want);
    const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1 : want;
    // The view points straight into the source's bytes, so it is good only as long as that memory
    // is.
    out = std::string_view(start, take);
    pos_ += take;
    return true;
}

bool MemoryLineSource::read_line(std::string& out) {
    out.clear();
    if (pos_ >= bytes_.size()) return false;
    const std::size_t want = std::min(bytes_.size() - pos_, kLineLimit);
    const std::string_view window = bytes_.substr(pos_, want);
    const std::size_t nl = window.find('\n');
    const std::size_t take = nl == std::string_view::npos ? want : nl + 1;
    out.assign(window.data(), take);
    pos_ += take;
    return true;
}

// ---------------------------------------------------------------- capture

void DescriptionCapture::set_slot(int i, std::string_view text) {
    if (i != 0 && i != 1) return;
    slots_[i].assign(text.substr(0, kSlotLength));
}

bool DescriptionCapture::take(int phrase_id, TokenLine& tokens, std::initializer_list<int> exempt) {
    // pending_ counts down: from 3 the line goes to slot 0, from 2 to slot 1, and at 1 or below
    // nothing is captured. Phrase 0 is let through because it closes the section; an exempt phrase
    // passes without using up a slot.
    if (pending_ <= 1 || phrase_id == 0) return false;
    for (int e : exempt)
        if (e == phrase_id) return false;
    --pending_;
    set_slot(pending_ == 2 ? 0 : 1, tokens.join_tokens(0, 0, 0));
    return true;
}

// ---------------------------------------------------------------- reader

ReportReader::ReportReader(const TemplateDb& db, ImportUi& ui, std::string month_names)
    : db_(db), ui_(ui), month_names_(std::move(month_names)), tokens_(&db) {
    // This keeps the table free of null entries. set_section_parser puts ignore_ back when it is
    // given null, so dispatch_section can call through the table unchecked.
    parsers_.fill(&ignore_);
}

bool ReportReader::set_section_parser(int section, SectionParser* parser) {
    for (std::size_t i = 0; i < kParserSections.size(); ++i) {
        if (kParserSections[i] == section) {
            parsers_[i] = parser ? parser : &ignore_;
            return true;
        }
    }
    return false;
}

namespace {

// The index of a section in ReportReader::kParserSections, or -1.
constexpr int parser_index(int section) {
    switch (section) {
        case 6: return 0;
        case 11: return 1;
        case 16: return 2;
        case 21: return 3;
        case 56: return 4;
        case 71: return 5;
        case 10001: case 10002: case 10003: case 10004: case 10005: return 6 + (section - 10001);
        default: return -1;
    }
}

// The switch and kParserSections state the same order separately. Changing the table without the
// switch stops the build here instead of sending lines to the wrong parser.
constexpr bool parser_index_matches_table() {
    for (std::size_t i = 0; i < ReportReader::kParserSections.size(); ++i)
        if (parser_index(ReportReader::kParserSections[i]) != static_cast<int>(i)) return false;
    return true;
}
static_assert(parser_index_matches_table());

}  // namespace

SectionParser* ReportReader::parser_for(int section) {
    const int i = parser_index(section);
    return i < 0 ? nullptr : parsers_[static_cast<std::size_t>(i)];
}

void ReportReader::log_unparsed() {
    std::string msg = "Could not parse \"";
    msg += without_line_end(line_copy_);
    msg += "\"\n";
    ui_.log_parse(msg);
}

void ReportReader::import_report(LineSource& in, ImportType type, std::span<const std::uint8_t> options) {
    type_ = type;
    options_.fill(0);
    std::copy_n(options.begin(), std::min(options.size(), options_.size()), options_.begin());
    recognised_ = false;
    highest_ = 0;
    current_ = 0;
    done_ = false;
    header_open_ = false;
    header_id_ = 0;
    header_capture_.reset();
    big_number_ = 0;

    if (type == ImportType::Turn) {
        // Nothing joins the lines of a turn report, so each is handled as
        // it comes, straight from the source's bytes.
        std::string_view line;
        while (!done_ && in.next_line(line)) handle_line(line);
    } else {
        // Joining needs one line of lookahead. Both lines are held as own strings, because reading
        // the next one may overwrite the bytes a view of the current one points to.
        std::string cur;
        std::string next;
        bool have_cur = in.read_line(cur);
        while (have_cur && !done_) {
            bool have_next = in.read_line(next);
            // In a coded report a line that does not start with "%"
            // continues the "%" line before it; one such line is joined to
            // a line.
            if (have_next && !cur.empty() && cur[0] == '%' && (next.empty() || next[0] != '%')) {
                cur += next;
                if (cur.size() > LineSource::kLineLimit) cur.resize(LineSource::kLineLimit);
                have_next = in.read_line(next);
            }
            handle_line(cur);
            cur.swap(next);
            have_cur = have_next;
        }
    }
    // No later section closes the last one, so phrase 0 is sent here; without it a report that
    // ends inside its header would not have that header stored.
    dispatch_section(current_, 0, 0);
}

void ReportReader::handle_line(std::string_view line) {
    line_copy_ = line;
    handle_current(line);
    line_copy_ = {};
}

void ReportReader::handle_current(std::string_view line) {
    const int count = tokens_.tokenise_line(line);
    if (count == 0) return;
    const std::int32_t r = recognise_phrase(count);
    if (r == kCodedHeader) return;

    int phrase = 0;
    int section = 0;
    bool complete = false;
    bool continues = false;
    // A coded phrase carries its section in its hundreds: n = 203 is phrase 203 of section
    // kCodedBase + 2. For n below 100 the section is 0, and the phrase goes to the section already
    // open.
    if (r >= kCodedBase) {
        const int n = r - kCodedBase;
        phrase = n;
        section = n / 100 != 0 ? kCodedBase + n / 100 : 0;
        complete = true;
    } else if (r > 0) {
        const PhraseState ps = db_.phrase_of_state(static_cast<std::uint16_t>(r));
        phrase = ps.phrase_id;
        section = ps.section;
        complete = ps.complete;
        continues = ps.continues;
    }
    if (r == 0 || phrase == 0) {
        // A lone number above kBigNumberFloor is remembered; other lines without a phrase are
        // dropped here with no log entry.
        if (count == 1 && tokens_.is_integer(0) && tokens_.int_value(0) > kBigNumberFloor)
            big_number_ = tokens_.int_value(0);
        return;
    }
    // Section 0 means "stay in the current section": a continued or incomplete phrase may not open
    // one by itself, but it is still dispatched.
    if (continues || !complete) section = 0;
    if (section == 0 && current_ == 0) {
        std::string msg = "AL: \"";
        msg += line_copy_;
        msg += '"';
        ui_.status_line(msg);
        return;
    }
    // The old section gets its closing phrase 0 before the new one sees its first phrase. A phrase
    // that names the section already open does not close it.
    if (section != 0 && section != current_) {
        dispatch_section(current_, 0, 0);
        current_ = section;
    }
    dispatch_section(current_, phrase, count);
}

void ReportReader::dispatch_section(int section, int phrase_id, int count) {
    // Gated sections only move forward: once section 21 has been dispatched, highest_ is 21 and a
    // later line of section 11 is ignored. Equality has to pass, since further lines of a section
    // and its closing phrase 0 arrive with section equal to highest_.
    const bool gate = recognised_ && section >= highest_;
    switch (section) {
        case 1:
            header(phrase_id);
            break;
        case 6:
            // Phrase 6 may set recognised_ in header, which makes the gate computed above out of
            // date. The test is therefore repeated; using the gate would keep this very phrase
            // from the parser.
            if (phrase_id == 6) header(6);
            if (recognised_ && section >= highest_) parser_for(6)->parse(*this, phrase_id, count);
            break;
        // The table's entries are never null.
        case 11:
            if (gate) parsers_[parser_index(11)]->parse(*this, phrase_id, count);
            break;
        case 16:
            if (gate) parsers_[parser_index(16)]->parse(*this, phrase_id, count);
            break;
        case 21:
            if (gate) parsers_[parser_index(21)]->parse(*this, phrase_id, count);
            break;
        case 56:
            if (gate) parsers_[parser_index(56)]->parse(*this, phrase_id, count);
            break;
        case 71:
            if (gate) parsers_[parser_index(71)]->parse(*this, phrase_id, count);
            break;
        case 76:
            if (recognised_) done_ = true;
            break;
        case 10001:
        case 10002:
        case 10003:
        case 10004:
        case 10005:
            // Coded sections bypass the gate, so they need no recognition line and may come in any
            // order.
            if (SectionParser* p = parser_for(section)) p->parse(*this, phrase_id, count);
            break;
        default:
            break;
    }
    if (section > highest_) highest_ = section;
}

void ReportReader::header(int phrase_id) {
    // Description lines are taken before the switch, whatever phrase they resemble; phrase 7 is
    // exempt. Phrase 6 is not caught here, because entering section 6 has first closed section 1
    // with phrase 0, which clears header_open_.
    if (header_open_ && header_capture_.take(phrase_id, tokens_, {7})) return;
    switch (phrase_id) {
        case 0:
            // Storing waits for the end of the section so that the date and description lines
            // after the position line are included. Without a sink the header is discarded.
            if (header_open_) {
                if (header_sink_) header_sink_->store_header(header_id_, header_capture_, report_date_);
                header_open_ = false;
            }
            break;
        case 1: {
            const int i = tokens_.find_first_int();
            // A position number outside 1..5000 names no character: the
            // line is logged and no character is made or changed.
            const long position = i > 0 ? static_cast<long>(tokens_.int_value(i)) : 0;
            if (position >= 1 && position <= kMaxTypedId) {
                header_open_ = true;
                header_id_ = static_cast<std::int16_t>(position);
                header_capture_.reset();
            } else {
                log_unparsed();  // a position line without a valid number
            }
            break;
        }
        case 3: {
            const int i = tokens_.find_first_literal();
            const std::uint32_t d =
                tokens_.is_word(i) ? read_date(tokens_.text(i), kReportDateFormat, month_names_) : 0;
            if (d != 0)
                report_date_ = d;
            else
                log_unparsed();  // no date that gives a time: the earlier one stays
            break;
        }
        case 4:
            if (header_open_) header_capture_.start();
            break;
        case 6:
            if (!recognised_) {
                recognised_ = true;
                ui_.status_line(kRecognisedMessage);
            }
            break;
        default:
            break;
    }
}

}  // namespace kv
