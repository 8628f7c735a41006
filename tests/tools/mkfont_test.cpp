// Runs mkfont on the shipped character set and on small faulty sources.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kv {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps carriage returns as they are. A file that cannot be opened yields an empty
// string, so a missing file and an empty one look the same to the caller.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A font source as 256 glyphs of 8 row strings, written out in order.
struct Source {
    // Indexed by character code. The rows are vectors of strings, not a fixed 8 x 8 array, so that
    // a test can drop or add a row or change a row's width and text() will write out exactly that.
    std::array<std::vector<std::string>, 256> glyphs;

    // A valid font: glyph c has c drawn in rows 0 and 1 and the rightmost
    // pixel of row 5 set, so glyphs differ in at least 2 pixels and none is
    // near the inverse of another; 0x00 and 0x20 stay blank.
    static Source valid() {
        Source s;
        for (int c = 0; c < 256; ++c) {
            std::vector<std::string> rows(8, std::string(8, '.'));
            // Drawing the code in two rows turns a one-bit difference between codes, such as 0x42
            // and 0x43, into two pixels. Rows 2 to 7 are alike in all drawn glyphs, so even
            // complementary codes such as 0x41 and 0xBE still agree on 48 pixels.
            if (c != 0x00 && c != 0x20) {
                for (int x = 0; x < 8; ++x) {
                    // Column 0 shows bit 7 and column 7 shows bit 0, so 0x41 becomes ".#.....#".
                    const char px = (c >> (7 - x)) & 1 ? '#' : '.';
                    rows[0][static_cast<std::size_t>(x)] = px;
                    rows[1][static_cast<std::size_t>(x)] = px;
                }
                rows[5][7] = '#';
            }
            s.glyphs[static_cast<std::size_t>(c)] = rows;
        }
        return s;
    }

    // Line 1 is a comment; block c starts with its header on line 2 + 9c.
    static int header_line(int c) { return 2 + 9 * c; }

    // Joins the glyph blocks in code order without checking them. A header callback replaces the
    // whole header and must supply its own line end, since its result is added unchanged; it may
    // also return extra lines, but then header_line() no longer applies.
    std::string text(const std::function<std::string(int)>& header = nullptr) const {
        std::string t = "; test font\n";
        for (int c = 0; c < 256; ++c) {
            if (header) {
                t += header(c);
            } else {
                char buf[16];
                // The faulty sources below are cut and patched by searching for this exact text,
                // upper-case hex digits and line end included.
                std::snprintf(buf, sizeof buf, "char 0x%02X\n", static_cast<unsigned>(c));
                t += buf;
            }
            for (const std::string& r : glyphs[static_cast<std::size_t>(c)]) t += r + "\n";
        }
        return t;
    }
};

// Runs mkfont in a fresh directory.
class MkfontRun : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so it needs a writable string, and templ holds the
        // real directory name only after the call.
        std::string templ = (fs::temp_directory_path() / "mkfont_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Takes any input path, so a font can be compiled where it lies; output and error text still
    // go to the test's own directory. Returns the exit status, or -1 if the shell did not end by a
    // normal exit, so that such an end never counts as status 0.
    int run_on(const fs::path& in) {
        // The single quotes keep a path with spaces together as one argument. The error text is
        // redirected to a file because std::system returns nothing but a status; errors() reads it
        // back.
        const std::string cmd = std::string("'") + KV_MKFONT_PATH + "' '" + in.string() + "' '" +
                                output().string() + "' 2>'" + (dir_ / "err").string() + "'";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Writes the source and runs mkfont on it; returns its exit status.
    int run(const std::string& source) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before mkfont opens it. Binary mode lets a test control the line ends.
        std::ofstream(input(), std::ios::binary) << source;
        return run_on(input());
    }
    std::string errors() const { return read_text(dir_ / "err"); }
    fs::path input() const { return dir_ / "font.txt"; }
    fs::path output() const { return dir_ / "font.cpp"; }

    // The 2048 bytes of the generated table, in order.
    std::vector<unsigned> table() const {
        // Reads the bytes back from the generated C++ text instead of compiling it. If the table's
        // declaration is not found the result is empty, so callers check the size before they
        // index it.
        const std::string src = read_text(output());
        const std::size_t start = src.find("kFont8x8[256][8] = {");
        std::vector<unsigned> bytes;
        if (start == std::string::npos) return bytes;
        const std::string body = src.substr(start, src.find("};", start) - start);
        // A byte counts only if it has two upper-case hex digits and is followed by a comma or a
        // closing brace, the latter for the last byte of a row. The group leaves out the 0x
        // prefix.
        const std::regex byte_re("0x([0-9A-F]{2})[,}]");
        for (auto it = std::sregex_iterator(body.begin(), body.end(), byte_re);
             it != std::sregex_iterator(); ++it)
            bytes.push_back(static_cast<unsigned>(std::stoul((*it)[1].str(), nullptr, 16)));
        return bytes;
    }

    // Set by SetUp once the directory exists; TearDown deletes it with everything in it.
    fs::path dir_;
};

TEST_F(MkfontRun, CompilesTheShippedFont) {
    // A failure here ends the test and prints mkfont's own message, since nothing below makes
    // sense without a generated file.
    ASSERT_EQ(run_on(KV_FONT_DRAWING), 0) << errors();
    EXPECT_EQ(errors(), "");
    const std::string src = read_text(output());
    EXPECT_NE(src.find("#include \"platform/font8x8.h\""), std::string::npos);
    EXPECT_NE(src.find("namespace kv {"), std::string::npos);
    const std::vector<unsigned> t = table();
    // Must stop the test on a wrong size, because the checks below index the vector directly. Row
    // r of character c is element c * 8 + r.
    ASSERT_EQ(t.size(), 256u * 8u);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(t[static_cast<std::size_t>(r)], 0u) << "0x00 row " << r;
        EXPECT_EQ(t[0x20 * 8 + static_cast<std::size_t>(r)], 0u) << "0x20 row " << r;
    }
    // Text sits on one baseline: the bottom row of 'E' and 'L' is the
    // baseline row 6, and row 7 is left to the descenders ('g' uses it).
    for (unsigned c : {unsigned('E'), unsigned('L'), unsigned('z')}) {
        EXPECT_NE(t[c * 8 + 6], 0u) << char(c);
        EXPECT_EQ(t[c * 8 + 7], 0u) << char(c);
    }
    EXPECT_NE(t[unsigned('g') * 8 + 7], 0u);
}

TEST_F(MkfontRun, PacksRowsTopFirstWithLeftmostPixelHighest) {
    const std::string source = Source::valid().text();
    ASSERT_EQ(run(source), 0) << errors();
    const std::vector<unsigned> t = table();
    ASSERT_EQ(t.size(), 256u * 8u);
    for (unsigned c = 0; c < 256; ++c) {
        const bool blank = c == 0x00 || c == 0x20;
        // For 0x41 the eight bytes are 41 41 00 00 00 01 00 00. The lone pixel at the right end of
        // row 5 must give 0x01; packing in mirrored order would give 0x80, and packing from the
        // bottom row up would move it to row 2.
        const std::array<unsigned, 8> want = {blank ? 0 : c, blank ? 0 : c, 0, 0, 0,
                                              blank ? 0u : 0x01u, 0, 0};
        for (std::size_t r = 0; r < 8; ++r) ASSERT_EQ(t[c * 8 + r], want[r]) << c << " row " << r;
    }
}

TEST_F(MkfontRun, AcceptsLabelsCommentsAndEmptyLines) {
    Source s = Source::valid();
    // Puts an empty line and a comment before each header, uses lower-case hex digits and ends the
    // header with CR LF, while the rows keep a plain LF. One source thus covers all these
    // variations, and the exit status alone decides.
    const std::string text = s.text([](int c) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "\n; glyph\nchar 0x%02x", static_cast<unsigned>(c));
        std::string h = buf;
        if (c == 'A') h += " A";
        if (c == 0xE9) h += " \xC3\xA9";          // é in UTF-8
        if (c == 0x03) h += " \xE2\x99\xA5";      // ♥
        return h + "\r\n";
    });
    EXPECT_EQ(run(text), 0) << errors();
}

struct BadSource {
    // Also becomes the test's name, so it must be unique in the list and hold just letters, digits
    // and spaces.
    const char* what;
    // A function, so that the source is built when its test runs and not when the test list is set
    // up.
    std::function<std::string()> source;
    int line;            // the line the message must name
    const char* phrase;  // part of the message
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// BadSource. Without it a failing case would be shown as raw bytes.
void PrintTo(const BadSource& c, std::ostream* os) { *os << c.what; }

class MkfontRejects : public MkfontRun, public ::testing::WithParamInterface<BadSource> {};

TEST_P(MkfontRejects, NamesTheLine) {
    const BadSource& c = GetParam();
    EXPECT_NE(run(c.source()), 0);
    const std::string err = errors();
    EXPECT_NE(err.find(input().string() + ":" + std::to_string(c.line) + ":"), std::string::npos)
        << err;
    EXPECT_NE(err.find(c.phrase), std::string::npos) << err;
    // The directory was empty before the run, so an output file could come only from the failed
    // run itself.
    EXPECT_FALSE(fs::exists(output()));
}

// The valid source with glyph `c` changed by `edit`.
std::string edited(int c, const std::function<void(std::vector<std::string>&)>& edit) {
    Source s = Source::valid();
    edit(s.glyphs[static_cast<std::size_t>(c)]);
    return s.text();
}

// The valid source with glyph `c` replaced by the pixels of `bits`.
std::string with_glyph(int c, std::uint64_t bits) {
    // Bit 63 is the leftmost pixel of row 0 and bit 0 the rightmost of row 7, so each pair of hex
    // digits is one row. Bit 62 gives i = 1, which is row 0, column 1. The glyph stays 8 x 8, so
    // no line number moves.
    return edited(c, [bits](std::vector<std::string>& rows) {
        for (int i = 0; i < 64; ++i)
            rows[static_cast<std::size_t>(i / 8)][static_cast<std::size_t>(i % 8)] =
                (bits >> (63 - i)) & 1 ? '#' : '.';
    });
}

// Glyph 0x41 of the valid source: 0x41 in rows 0 and 1, pixel 7 of row 5.
constexpr std::uint64_t kGlyph41 = 0x4141000000010000ULL;

// Rows count from 0 here but from 1 in the messages: row_line(0x41, 3) is 587 + 1 + 3 = 591,
// reported as row 4.
int row_line(int c, int row) { return Source::header_line(c) + 1 + row; }

INSTANTIATE_TEST_SUITE_P(
    Sources, MkfontRejects,
    ::testing::Values(
        BadSource{"duplicate glyph", [] { return with_glyph(0x42, kGlyph41); },
                  Source::header_line(0x42), "char 0x42 is the same glyph as char 0x41"},
        BadSource{"one pixel apart", [] { return with_glyph(0x42, kGlyph41 ^ 0x80); },
                  Source::header_line(0x42), "in only 1 pixel"},
        BadSource{"inverse glyph", [] { return with_glyph(0x90, ~kGlyph41); },
                  Source::header_line(0x90), "inverse of char 0x41"},
        BadSource{"all set", [] { return with_glyph(0x33, ~0ULL); }, Source::header_line(0x33),
                  "every pixel set"},
        BadSource{"space drawn", [] { return with_glyph(0x20, 0x0000000000001818ULL); },
                  Source::header_line(0x20), "char 0x20 must be blank"},
        BadSource{"null drawn", [] { return with_glyph(0x00, 0x0000000000001818ULL); },
                  Source::header_line(0x00), "char 0x00 must be blank"},
        BadSource{"other blank", [] { return with_glyph(0x61, 0); }, Source::header_line(0x61),
                  "char 0x61 is blank"},
        BadSource{"short row",
                  [] { return edited(0x41, [](auto& rows) { rows[3].pop_back(); }); },
                  row_line(0x41, 3), "row 4 of char 0x41 is 7 characters wide"},
        BadSource{"long row", [] { return edited(0x7F, [](auto& rows) { rows[0] += '.'; }); },
                  row_line(0x7F, 0), "9 characters wide"},
        BadSource{"bad pixel", [] { return edited(0x10, [](auto& rows) { rows[6][2] = 'x'; }); },
                  row_line(0x10, 6), "column 3: bad pixel character \"x\""},
        BadSource{"seven rows", [] { return edited(0x05, [](auto& rows) { rows.pop_back(); }); },
                  Source::header_line(0x06) - 1, "char 0x05 has only 7 of 8 rows"},
        BadSource{"nine rows",
                  [] { return edited(0x05, [](auto& rows) { rows.push_back(rows[0]); }); },
                  Source::header_line(0x06), "expected \"char 0x06\""},
        BadSource{"missing char",
                  [] {
                      std::string font = Source::valid().text();
                      const std::size_t at = font.find("char 0x43\n");
                      return font.erase(at, font.find("char 0x44\n") - at);
                  },
                  Source::header_line(0x43), "char 0x43 is missing (found char 0x44)"},
        BadSource{"out of order",
                  [] {
                      std::string font = Source::valid().text();
                      // Nine characters replace nine and the line end stays, so the later lines
                      // keep their numbers.
                      font.replace(font.find("char 0x44\n"), 9, "char 0x42");
                      return font;
                  },
                  Source::header_line(0x44), "char 0x42 given twice or out of order"},
        BadSource{"missing at end",
                  [] {
                      std::string font = Source::valid().text();
                      return font.substr(0, font.find("char 0xFF\n"));
                  },
                  Source::header_line(0xFF) - 1, "end of file: char 0xFF is missing"},
        BadSource{"truncated block",
                  [] {
                      std::string font = Source::valid().text();
                      // Keeps the 10 characters of the header line and three rows of 9, line ends
                      // included.
                      return font.substr(0, font.find("char 0xFF\n") + 10 + 3 * 9);
                  },
                  Source::header_line(0xFF) + 3, "char 0xFF has only 3 of 8 rows"},
        BadSource{"wrong label",
                  [] {
                      std::string font = Source::valid().text();
                      font.replace(font.find("char 0x41\n"), 9, "char 0x41 B");
                      return font;
                  },
                  Source::header_line(0x41), "must be the character 0x41 itself"},
        BadSource{"stray text",
                  [] {
                      std::string font = Source::valid().text();
                      font.insert(font.find("char 0x30\n"), "hello\n");
                      return font;
                  },
                  Source::header_line(0x30), "expected \"char 0x30\", found \"hello\""}),
    [](const auto& param_info) {
        // GoogleTest does not accept spaces in the names of parameterized tests, so "short row"
        // becomes short_row.
        std::string n = param_info.param.what;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

}  // namespace
}  // namespace kv
