#include "foundation/strings.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace kv {
namespace {

// The text every number without a text of its own points to.
constexpr const char* kEmpty = "";

// Reads the next piece of a line: at most `limit` bytes, ending after a
// line feed when one comes first. Returns the number of bytes read (0 at
// the end of the file); the buffer is NUL-terminated.
std::size_t read_piece(std::FILE* f, char* buf, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit) {
        int c = getc_unlocked(f);  // the file is this thread's alone: no lock per byte
        if (c == EOF) break;
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buf[n] = '\0';
    return n;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

enum class LineKind { Ignored, Entry };

struct ParsedLine {
    LineKind kind = LineKind::Ignored;
    long number = 0;
    std::string text;
};

// Parses one piece of the string file. The piece is a C string: a NUL
// byte inside it ends it.
//
// The text after the opening quote is processed in two passes. The first
// replaces every "\x" or "\X" and the two characters after it by the byte
// they give (a character that is not a hex digit counts as 0) and steps
// over any other backslash together with the character after it. The
// second looks for the closing quote, dropping each backslash that stands
// right before a double quote so that the quote belongs to the text. A
// byte made by the first pass is therefore seen by the second: "\x22"
// ends the text, and "\x00" ends the piece before any closing quote.
ParsedLine parse_line(const char* line) {
    ParsedLine out;
    if (line[0] == '#') return out;

    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p < '0' || *p > '9') return out;
    long number = 0;
    while (*p >= '0' && *p <= '9') {
        // Saturate: any number this large is out of sequence anyway.
        if (number < 1000000) number = number * 10 + (*p - '0');
        ++p;
    }
    if (number == 0) return out;

    const char* quote = std::strchr(p, '"');
    if (!quote) return out;

    // Pass 1: hexadecimal escapes.
    std::string raw;
    for (const char* q = quote + 1; *q;) {
        if (q[0] == '\\' && (q[1] == 'x' || q[1] == 'X')) {
            // Exactly two characters follow, but never past the end.
            int hi = q[2] ? hex_value(q[2]) : 0;
            int lo = (q[2] && q[3]) ? hex_value(q[3]) : 0;
            raw.push_back(static_cast<char>(hi * 16 + lo));
            if (!q[2])
                q += 2;
            else if (!q[3])
                q += 3;
            else
                q += 4;
        } else if (q[0] == '\\' && q[1]) {
            raw.push_back(q[0]);
            raw.push_back(q[1]);
            q += 2;
        } else {
            raw.push_back(*q++);
        }
    }

    // Pass 2: the closing quote and escaped quotes.
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\0') return out;
        if (c == '\\' && i + 1 < raw.size() && raw[i + 1] == '"') {
            text.push_back('"');
            ++i;
            continue;
        }
        if (c == '"') {
            out.kind = LineKind::Entry;
            out.number = number;
            out.text = std::move(text);
            return out;
        }
        text.push_back(c);
    }
    return out;  // no closing quote
}

}  // namespace

std::uint8_t StringTable::lis_init(const std::string& path, Reporter& rep, Sys& sys) {
    if (loaded_) return 1;

    char line[kLineLimit + 2];
    // Blocks of an earlier failed load are dropped here; nothing points
    // into them while the table is not loaded.
    blocks_.clear();
    entries_.fill(nullptr);
    int used = kBlockSize;  // the first text always starts a block
    int expected = 1;

    std::FILE* f = sys.fopen(path.c_str(), "rb");
    if (!f) {
        rep.warning("lis_init - can't find string file.");
        return 1;
    }

    std::string error;
    while (read_piece(f, line, kLineLimit) > 0) {
        ParsedLine parsed = parse_line(line);
        if (parsed.kind != LineKind::Entry) continue;
        if (parsed.number != expected) {
            error = "lis_init - bad string #" + std::to_string(expected) + ".";
            break;
        }
        if (expected > kEntries) {
            error = "lis_init - more than " + std::to_string(kEntries) + " strings.";
            break;
        }
        int len = static_cast<int>(parsed.text.size()) + 1;
        if (used + len > kBlockSize) {
            if (static_cast<int>(blocks_.size()) >= kMaxBlocks) {
                error = "lis.init - out of chunks";
                break;
            }
            char* block = new (std::nothrow) char[kBlockSize];
            if (!block) {
                error = "lis.init - out of memory";
                break;
            }
            blocks_.emplace_back(block);
            used = 0;
        }
        char* dest = blocks_.back().get() + used;
        std::memcpy(dest, parsed.text.c_str(), static_cast<std::size_t>(len));
        entries_[static_cast<std::size_t>(expected - 1)] = dest;
        used += len;
        ++expected;
    }
    std::fclose(f);

    if (!error.empty()) {
        rep.warning(error);
        return 1;
    }
    for (int n = expected; n <= kEntries; ++n) entries_[static_cast<std::size_t>(n - 1)] = kEmpty;
    loaded_ = true;
    return 0;
}

const char* StringTable::get_string(int n) const {
    if (!loaded_ || n < 1 || n > kEntries) return kEmpty;
    return entries_[static_cast<std::size_t>(n - 1)];
}

std::uint8_t StringTable::adopt(const StringTable& loaded) {
    if (loaded_ || !loaded.loaded_) return 1;
    entries_ = loaded.entries_;
    blocks_ = loaded.blocks_;
    loaded_ = true;
    return 0;
}

void StringTable::free_strings() {
    if (!loaded_) return;
    blocks_.clear();
    entries_.fill(nullptr);
    loaded_ = false;
}

bool StringTable::answer_in_keys(int answer, int keys) const {
    const char a = get_string(answer)[0];
    if (a == '\0') return false;
    auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    for (const char* k = get_string(keys); *k; ++k)
        if (upper(*k) == upper(a)) return true;
    return false;
}

}  // namespace kv
