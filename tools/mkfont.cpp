// mkfont: compiles the built-in 8x8 character set from its ASCII-art source.
//
//   mkfont INPUT OUTPUT.cpp
//
// INPUT (data/font8x8.txt) draws all 256 characters, in ascending order, each
// as a block
//
//     char 0xNN [LABEL]
//     <8 rows of exactly 8 pixel characters, '#' set and '.' clear>
//
// NN is two hexadecimal digits. The optional LABEL, separated by one space,
// is the character the glyph shows, written in UTF-8: for 0x21-0x7E and
// 0xA1-0xFF (but 0xAD) it must be that very character of ASCII / Latin-1;
// 0x01-0x1F, 0x7F and 0x80-0x9F may carry any printable character outside
// ASCII and Latin-1 (their shapes are this font's own choice); 0x00, 0x20,
// 0xA0 and 0xAD take no label. Empty lines and lines starting with ';' may
// stand between blocks.
//
// The glyphs must suit a screen reader that recognises text cells drawn in
// two colours: 0x00 and 0x20 are blank and every other glyph is not; no two
// glyphs (blank ones aside) differ in fewer than 2 pixels; no glyph has all
// pixels set or comes within 1 pixel of the inverse of another glyph.
//
// OUTPUT receives a C++ source defining kv::kFont8x8 (platform/font8x8.h):
// byte r of glyph c is row r, top row first, leftmost pixel in bit 7.
//
// Any fault is reported as "INPUT:LINE: message" and the program exits with
// status 1 without writing the output.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace kv {
namespace {

constexpr int kGlyphCount = 256;
constexpr int kRows = 8;
constexpr int kColumns = 8;
constexpr std::size_t kMaxSourceBytes = 1 << 20;  // the real source is ~30 KiB
constexpr int kMinDistance = 2;                   // pixels between any two glyphs
constexpr std::size_t kMaxReported = 50;          // glyph faults listed at most

struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One glyph packed into 64 bits, row 0 in the highest byte, leftmost pixel
// of each row in the highest bit of its byte.
using GlyphBits = std::uint64_t;

struct Glyph {
    GlyphBits bits = 0;
    int line = 0;  // line of its "char" header
};

std::string hex2(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(v & 0xFF));
    return buf;
}

// A line shown inside a message: cut short, bytes outside printable ASCII
// written as \xNN.
std::string quoted(std::string_view s) {
    constexpr std::size_t kShown = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    if (s.size() > kShown) out += "...";
    return out + "\"";
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes s as exactly one well-formed UTF-8 code point.
std::optional<char32_t> single_code_point(std::string_view s) {
    if (s.empty()) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(s[0]);
    // Length of the sequence, payload bits of its first byte, and the least
    // code point that needs that length (shorter spellings are malformed).
    struct Lead {
        unsigned mask, value, payload;
        std::size_t len;
        char32_t min;
    };
    static constexpr std::array<Lead, 4> kLeads{{{0x80, 0x00, 0x7F, 1, 0},
                                                 {0xE0, 0xC0, 0x1F, 2, 0x80},
                                                 {0xF0, 0xE0, 0x0F, 3, 0x800},
                                                 {0xF8, 0xF0, 0x07, 4, 0x10000}}};
    const Lead* lead = nullptr;
    for (const Lead& l : kLeads)
        if ((b0 & l.mask) == l.value) lead = &l;
    if (lead == nullptr) return std::nullopt;
    const std::size_t len = lead->len;
    const char32_t min = lead->min;
    char32_t cp = b0 & lead->payload;
    if (s.size() != len) return std::nullopt;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return cp;
}

bool printable(char32_t cp) {
    if (cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD) return false;
    if (cp == 0xFEFF || (cp >= 0x2028 && cp <= 0x2029)) return false;
    return true;
}

// Empty when `label` may stand on the header of `code`, else why not.
std::string label_fault(int code, std::string_view label) {
    const std::string name = "char " + hex2(code);
    if (code == 0x00 || code == 0x20 || code == 0xA0 || code == 0xAD) {
        return name + " takes no label: its character does not show";
    }
    const std::optional<char32_t> cp = single_code_point(label);
    if (!cp || !printable(*cp)) {
        return "the label of " + name + " must be one printable character in UTF-8, found " +
               quoted(label);
    }
    const bool own_character = (code > 0x20 && code < 0x7F) || code >= 0xA1;
    if (own_character && *cp != static_cast<char32_t>(code)) {
        return "the label of " + name + " must be the character " + hex2(code) +
               " itself, found " + quoted(label);
    }
    if (!own_character && *cp < 0x100) {
        return "the label of " + name +
               " must not be an ASCII or Latin-1 character: those have codes of their own";
    }
    return {};
}

class SourceParser {
public:
    explicit SourceParser(std::string name) : name_(std::move(name)) {}

    std::array<Glyph, kGlyphCount> parse(std::string_view text) {
        std::array<Glyph, kGlyphCount> glyphs{};
        text_ = text;
        std::string_view line;
        while (next_line(line)) {
            if (line.empty() || line[0] == ';') continue;
            const int code = header_code(line);
            if (code < 0) {
                fail("expected \"char " + hex2(next_) + "\", found " + quoted(line));
            }
            expect_next(code);
            const int header_line = line_no_;
            glyphs[static_cast<std::size_t>(code)] = Glyph{read_rows(code), header_line};
            ++next_;
        }
        if (next_ < kGlyphCount) fail("end of file: char " + hex2(next_) + " is missing");
        return glyphs;
    }

    [[noreturn]] void fail(const std::string& what) const { fail_at(line_no_, what); }

    [[noreturn]] void fail_at(int line, const std::string& what) const {
        throw SourceError(message_at(line, what));
    }

    std::string message_at(int line, const std::string& what) const {
        return name_ + ":" + std::to_string(std::max(line, 1)) + ": " + what;
    }

private:
    bool next_line(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++line_no_;
        return true;
    }

    static bool is_header(std::string_view line) { return line.substr(0, 5) == "char "; }

    // The code of a "char 0xNN [LABEL]" header (checking the label), or -1
    // when the line is no header at all.
    int header_code(std::string_view line) const {
        if (!is_header(line)) return -1;
        if (line.size() < 9 || line.substr(5, 2) != "0x" || hex_digit(line[7]) < 0 ||
            hex_digit(line[8]) < 0) {
            fail("a header is \"char 0xNN\" with two hexadecimal digits, found " + quoted(line));
        }
        const int code = hex_digit(line[7]) * 16 + hex_digit(line[8]);
        if (line.size() > 9) {
            if (line[9] != ' ' || line.size() == 10) {
                fail("after \"char " + hex2(code) +
                     "\" there may only be one space and the label, found " + quoted(line));
            }
            const std::string fault = label_fault(code, line.substr(10));
            if (!fault.empty()) fail(fault);
        }
        return code;
    }

    void expect_next(int code) const {
        if (next_ >= kGlyphCount) {
            fail("char " + hex2(code) + " after char 0xFF: the font has only 256 characters");
        }
        if (code < next_) fail("char " + hex2(code) + " given twice or out of order");
        if (code > next_) {
            fail("char " + hex2(next_) + " is missing (found char " + hex2(code) + ")");
        }
    }

    GlyphBits read_rows(int code) {
        const std::string name = "char " + hex2(code);
        GlyphBits bits = 0;
        std::string_view line;
        for (int r = 0; r < kRows; ++r) {
            if (!next_line(line)) {
                fail("end of file: " + name + " has only " + std::to_string(r) + " of " +
                     std::to_string(kRows) + " rows");
            }
            if (is_header(line) || line.empty() || line[0] == ';') {
                fail(name + " has only " + std::to_string(r) + " of " + std::to_string(kRows) +
                     " rows, found " + quoted(line));
            }
            if (line.size() != static_cast<std::size_t>(kColumns)) {
                fail("row " + std::to_string(r + 1) + " of " + name + " is " +
                     std::to_string(line.size()) + " characters wide, expected " +
                     std::to_string(kColumns));
            }
            for (int c = 0; c < kColumns; ++c) {
                const char ch = line[static_cast<std::size_t>(c)];
                if (ch != '#' && ch != '.') {
                    fail("row " + std::to_string(r + 1) + " of " + name + ", column " +
                         std::to_string(c + 1) + ": bad pixel character " +
                         quoted(std::string_view(&ch, 1)) + " (use '#' or '.')");
                }
                bits = (bits << 1) | (ch == '#' ? 1U : 0U);
            }
        }
        return bits;
    }

    std::string name_;
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_no_ = 0;
    int next_ = 0;  // the code the source must give next
};

// Every way in which the glyphs fail the screen reader's needs, one message
// each (at most kMaxReported).
std::vector<std::string> glyph_faults(const SourceParser& parser,
                                      const std::array<Glyph, kGlyphCount>& glyphs) {
    std::vector<std::string> faults;
    auto report = [&](const Glyph& g, const std::string& what) {
        if (faults.size() < kMaxReported) faults.push_back(parser.message_at(g.line, what));
    };
    auto name = [](int code) { return "char " + hex2(code); };
    constexpr GlyphBits kAllSet = ~GlyphBits{0};

    for (int c = 0; c < kGlyphCount; ++c) {
        const Glyph& g = glyphs[static_cast<std::size_t>(c)];
        const bool must_be_blank = c == 0x00 || c == 0x20;
        if (must_be_blank && g.bits != 0) {
            report(g, name(c) + " must be blank: it is the empty cell");
        } else if (!must_be_blank && g.bits == 0) {
            report(g, name(c) + " is blank; only 0x00 and 0x20 may be");
        } else if (g.bits == kAllSet) {
            report(g, name(c) + " has every pixel set; it would read as an empty cell");
        }
    }
    for (int b = 1; b < kGlyphCount; ++b) {
        const Glyph& gb = glyphs[static_cast<std::size_t>(b)];
        for (int a = 0; a < b; ++a) {
            const Glyph& ga = glyphs[static_cast<std::size_t>(a)];
            const std::string other = name(a) + " (line " + std::to_string(ga.line) + ")";
            const int d = std::popcount(ga.bits ^ gb.bits);
            if (ga.bits != 0 || gb.bits != 0) {
                if (d == 0) {
                    report(gb, name(b) + " is the same glyph as " + other);
                } else if (d < kMinDistance) {
                    report(gb, name(b) + " differs from " + other + " in only " +
                                   std::to_string(d) + " pixel; glyphs must differ in at least " +
                                   std::to_string(kMinDistance));
                }
            }
            // Drawn in swapped colours, a glyph must not pass for another.
            if (gb.bits == kAllSet || ga.bits == kAllSet) continue;  // reported above
            const int di = std::popcount(ga.bits ^ ~gb.bits);
            if (di == 0) {
                report(gb, name(b) + " is the inverse of " + other);
            } else if (di < kMinDistance) {
                report(gb, name(b) + " differs from the inverse of " + other + " in only " +
                               std::to_string(di) + " pixel");
            }
        }
    }
    return faults;
}

std::string font_source(const std::array<Glyph, kGlyphCount>& glyphs,
                        const std::string& input_name) {
    std::ostringstream out;
    out << "// Generated by mkfont from "
        << std::filesystem::path(input_name).filename().string()
        << "; change the drawing there, not this file.\n"
        << "#include \"platform/font8x8.h\"\n\n"
        << "namespace kv {\n\n"
        << "const std::uint8_t kFont8x8[256][8] = {\n";
    for (int c = 0; c < kGlyphCount; ++c) {
        const GlyphBits bits = glyphs[static_cast<std::size_t>(c)].bits;
        out << "    {";
        for (int r = 0; r < kRows; ++r) {
            const auto row = static_cast<unsigned>((bits >> (8 * (kRows - 1 - r))) & 0xFFu);
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X", row);
            out << (r ? ", " : "") << buf;
        }
        out << "},  // " << hex2(c) << "\n";
    }
    out << "};\n\n}  // namespace kv\n";
    return out.str();
}

// Reads at most kMaxSourceBytes; throws when the file is larger.
std::string read_source(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SourceError("cannot open " + path);
    std::string text(kMaxSourceBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) throw SourceError("cannot read " + path);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > kMaxSourceBytes) {
        throw SourceError(path + ": larger than " + std::to_string(kMaxSourceBytes) +
                          " bytes; this is no font source");
    }
    text.resize(got);
    return text;
}

// Writes through a temporary file and a rename, so that a failed run never
// leaves a half-written output that looks up to date.
void write_output(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw SourceError("cannot create " + temp);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            throw SourceError("cannot write " + temp);
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw SourceError("cannot rename " + temp + " to " + path + ": " + ec.message());
    }
}

int run(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mkfont INPUT OUTPUT.cpp\n";
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    try {
        const std::string text = read_source(input);
        SourceParser parser(input);
        const std::array<Glyph, kGlyphCount> glyphs = parser.parse(text);
        const std::vector<std::string> faults = glyph_faults(parser, glyphs);
        if (!faults.empty()) {
            for (const std::string& f : faults) std::cerr << "mkfont: " << f << "\n";
            return 1;
        }
        write_output(output, font_source(glyphs, input));
    } catch (const SourceError& e) {
        std::cerr << "mkfont: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
    try {
        return kv::run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "mkfont: " << e.what() << "\n";
        return 1;
    }
}
