// mkicons: builds the viewer's icon file from its text source.
//
//   mkicons INPUT OUTPUT
//
// INPUT is the picture source (data/icons.txt). It starts with its colour
// legend, one line per pixel character:
//
//     colour C N          (C one printable character, N a palette index 0-15)
//
// followed, for each of the images 0-99 in ascending order, by either a block
//
//     icon N name
//     <11 rows of exactly 31 pixel characters from the legend>
//
// or a line "blank N" / "blank N-M" for images that stay empty. Lines
// starting with ';' and empty lines are allowed outside the blocks.
//
// OUTPUT receives the 154 images one after another, each in the display's
// image buffer format: 16-bit little-endian width 31, height 11 and 0, then
// per row four bit planes of four bytes (plane k holds bit k of each pixel's
// colour, leftmost pixel in the highest bit, the unused 32nd pixel clear).
// Images 100-153 are the masks of pictures 0-53, derived here: all bits set
// where the picture has colour 0, clear where it is opaque.
//
// Any fault in the source is reported with its line number and the program
// exits with status 1 without writing the output.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kv {
namespace {

constexpr int kIconWidth = 31;
constexpr int kIconHeight = 11;
constexpr int kPictureCount = 100;  // images written in the source
constexpr int kMaskedCount = 54;    // pictures 0-53 have masks 100-153
constexpr int kImageCount = kPictureCount + kMaskedCount;
constexpr int kPlaneBytes = 4;                            // 32 pixels per plane row
constexpr int kRowBytes = 4 * kPlaneBytes;                // four planes
constexpr int kHeaderBytes = 6;
constexpr int kImageBytes = kHeaderBytes + kIconHeight * kRowBytes;
static_assert(kImageBytes == 182);
static_assert(kImageBytes * kImageCount == 28028);
static_assert(kIconWidth <= 8 * kPlaneBytes);

using Picture = std::array<std::array<std::uint8_t, kIconWidth>, kIconHeight>;

struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<std::string_view> split_words(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// Parses a decimal number of at most three digits; -1 when it is not one.
int parse_number(std::string_view s) {
    if (s.empty() || s.size() > 3) return -1;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool valid_name(std::string_view s) {
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return !s.empty();
}

std::array<int, 256> make_empty_legend() {
    std::array<int, 256> legend{};
    legend.fill(-1);
    return legend;
}

class SourceParser {
public:
    explicit SourceParser(const std::string& name) : name_(name) {}

    // Reads the whole source; returns pictures 0..99.
    std::vector<Picture> parse(std::istream& in) {
        std::vector<Picture> pictures(kPictureCount, Picture{});
        std::string line;
        while (next_line(in, line)) {
            if (line.empty() || line[0] == ';') continue;
            auto words = split_words(line);
            if (words.empty()) fail("line holds only blanks");
            if (words[0] == "colour") {
                legend_line(words);
            } else if (words[0] == "icon") {
                int n = header_icon(words);
                read_rows(in, n, pictures[static_cast<std::size_t>(n)]);
            } else if (words[0] == "blank") {
                header_blank(words);
            } else {
                fail("expected \"colour C N\", \"icon N name\" or \"blank N[-M]\", found \"" +
                     std::string(line) + "\"");
            }
        }
        if (next_ != kPictureCount) {
            fail("end of file: icon " + std::to_string(next_) + " is missing");
        }
        return pictures;
    }

private:
    bool next_line(std::istream& in, std::string& line) {
        if (!std::getline(in, line)) return false;
        ++line_no_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw SourceError(name_ + ":" + std::to_string(line_no_) + ": " + what);
    }

    // Fails unless n names an image the source draws.
    void check_drawable(int n) const {
        if (n < 0) fail("bad image number");
        if (n >= kPictureCount) {
            fail("image " + std::to_string(n) + " cannot be given: only images 0-" +
                 std::to_string(kPictureCount - 1) +
                 " are drawn, the masks 100-153 are derived from pictures 0-53");
        }
    }

    // Fails unless image n is the next one expected.
    void expect_next(int n) const {
        check_drawable(n);
        if (n < next_) {
            fail("icon " + std::to_string(n) + " given twice or out of order");
        }
        if (n > next_) {
            fail("icon " + std::to_string(next_) + " is missing (found " +
                 std::to_string(n) + ")");
        }
    }

    void legend_line(const std::vector<std::string_view>& words) {
        if (next_ != 0) fail("the colour legend must come before the first image");
        if (words.size() != 3 || words[1].size() != 1) {
            fail("a legend line is \"colour C N\" with a single character C");
        }
        auto c = static_cast<unsigned char>(words[1][0]);
        if (c < 0x21 || c > 0x7E || c == ';') fail("legend character must be printable and not ';'");
        int n = parse_number(words[2]);
        if (n < 0 || n > 15) fail("palette index must be 0-15");
        if (legend_[c] >= 0) fail(std::string("legend character '") + words[1][0] + "' given twice");
        legend_[c] = n;
    }

    int header_icon(const std::vector<std::string_view>& words) {
        if (words.size() != 3) fail("an icon header is \"icon N name\"");
        int n = parse_number(words[1]);
        expect_next(n);
        if (!valid_name(words[2])) {
            fail("icon name \"" + std::string(words[2]) +
                 "\" may hold only letters, digits, '-' and '_'");
        }
        next_ = n + 1;
        return n;
    }

    void header_blank(const std::vector<std::string_view>& words) {
        if (words.size() != 2) fail("a blank line is \"blank N\" or \"blank N-M\"");
        std::string_view range = words[1];
        std::size_t dash = range.find('-');
        int first = parse_number(range.substr(0, dash));
        int last = dash == std::string_view::npos ? first : parse_number(range.substr(dash + 1));
        if (first < 0 || last < first) fail("bad blank range \"" + std::string(range) + "\"");
        expect_next(first);
        check_drawable(last);
        next_ = last + 1;
    }

    void read_rows(std::istream& in, int n, Picture& pic) {
        std::string line;
        for (int y = 0; y < kIconHeight; ++y) {
            if (!next_line(in, line)) {
                fail("end of file: icon " + std::to_string(n) + " has only " +
                     std::to_string(y) + " of " + std::to_string(kIconHeight) + " rows");
            }
            if (line.size() != static_cast<std::size_t>(kIconWidth)) {
                fail("row " + std::to_string(y + 1) + " of icon " + std::to_string(n) +
                     " is " + std::to_string(line.size()) + " characters wide, expected " +
                     std::to_string(kIconWidth));
            }
            for (int x = 0; x < kIconWidth; ++x) {
                char ch = line[static_cast<std::size_t>(x)];
                int c = legend_[static_cast<unsigned char>(ch)];
                if (c < 0) {
                    fail("row " + std::to_string(y + 1) + " of icon " + std::to_string(n) +
                         ", column " + std::to_string(x + 1) + ": pixel character '" + ch +
                         "' is not in the colour legend");
                }
                pic[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                    static_cast<std::uint8_t>(c);
            }
        }
    }

    std::string name_;
    std::array<int, 256> legend_ = make_empty_legend();
    int line_no_ = 0;
    int next_ = 0;  // the image number the source must give next
};

void put_u16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void append_image(std::vector<std::uint8_t>& out, const Picture& pic) {
    put_u16(out, kIconWidth);
    put_u16(out, kIconHeight);
    put_u16(out, 0);
    for (const auto& row : pic) {
        for (int plane = 0; plane < 4; ++plane) {
            std::array<std::uint8_t, kPlaneBytes> bytes{};
            for (int x = 0; x < kIconWidth; ++x) {
                if ((row[static_cast<std::size_t>(x)] >> plane) & 1) {
                    bytes[static_cast<std::size_t>(x / 8)] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            }
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
}

Picture mask_of(const Picture& pic) {
    Picture mask{};
    for (int y = 0; y < kIconHeight; ++y) {
        for (int x = 0; x < kIconWidth; ++x) {
            auto yy = static_cast<std::size_t>(y);
            auto xx = static_cast<std::size_t>(x);
            mask[yy][xx] = pic[yy][xx] == 0 ? 15 : 0;
        }
    }
    return mask;
}

std::vector<std::uint8_t> build_icon_file(const std::vector<Picture>& pictures) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(kImageBytes) * kImageCount);
    for (const auto& pic : pictures) append_image(out, pic);
    for (int p = 0; p < kMaskedCount; ++p) {
        append_image(out, mask_of(pictures[static_cast<std::size_t>(p)]));
    }
    return out;
}

int run(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mkicons INPUT OUTPUT\n";
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << "mkicons: cannot open " << input << "\n";
        return 1;
    }
    std::vector<Picture> pictures;
    try {
        pictures = SourceParser(input).parse(in);
    } catch (const SourceError& e) {
        std::cerr << "mkicons: " << e.what() << "\n";
        return 1;
    }
    std::vector<std::uint8_t> bytes = build_icon_file(pictures);
    // Written under a temporary name first so that a failed run never leaves
    // a short icon file behind.
    const std::string temp = output + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "mkicons: cannot create " << temp << "\n";
            return 1;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::cerr << "mkicons: cannot write " << temp << "\n";
            std::filesystem::remove(temp);
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, output, ec);
    if (ec) {
        std::cerr << "mkicons: cannot rename " << temp << " to " << output << ": " << ec.message()
                  << "\n";
        std::filesystem::remove(temp, ec);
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
        std::cerr << "mkicons: " << e.what() << "\n";
        return 1;
    }
}
