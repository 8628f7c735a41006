// The province report of a tagged report (codes 501-599): the terrain
// legend, the map grid in wide or narrow cells, resource and herd lines.

#include <algorithm>
#include <cmath>

#include "importer/coded_sections.h"

namespace kv {

namespace {

constexpr ItemRange kSpecialResources[] = {{417, 453}};
// A special resource is stored as its item number less this base, so item 420 becomes type 3.
constexpr int kSpecialBase = 417;

// The first column of a chunk from the heading's number, which is written
// modulo 100 (so 100 and 200 are written as 0), and whether the chunk
// starts at column 100 or beyond (0-based).
int chunk_column(int number, bool high) {
    // With high false, 1 gives column 0 and 0 gives column 99; with high true, 1 gives 100 and 0
    // gives 199.
    if (number == 0) number = 100;
    return number - 1 + (high ? 100 : 0);
}

}  // namespace

// -1 marks a character that no legend entry has explained; grid_row passes over such cells.
CodedProvinces::CodedProvinces(CodedParse& p) : p_(p) { symbols_.fill(-1); }

// Must run before x_ and y_ change, because the pending record is filed under them. Clearing open_
// keeps a second call from handing the same province over again.
void CodedProvinces::hand_over() {
    if (!open_) return;
    p_.ctx.update.update_province(x_, y_, province_, parts_);
    province_ = blank_province();
    parts_ = {};
    open_ = false;
}

void CodedProvinces::parse(ReportReader& reader, int code, int) {
    // Code 0 carries no line to read; it only flushes the province still open.
    if (code == 0) return hand_over();
    CodedLine& l = p_.line;
    l.load(reader.tokens());
    switch (code) {
        case 13: {
            if (!open_) break;
            std::string_view raw = reader.line_copy();
            while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.remove_suffix(1);
            const std::size_t semi = raw.find("; ");
            // The line break is already off, so a line with nothing after "; " stores no comment.
            if (semi == std::string_view::npos || semi + 2 >= raw.size()) break;
            // The text goes into the first free of two slots; with both taken, a further comment
            // is dropped.
            for (int k = 0; k < 2; ++k) {
                if (province_.comments[k] != kNoText) continue;
                province_.comments[k] = p_.texts().store_text(raw.substr(semi + 2));
                parts_.flags |= KnownParts::kProvinceComments;
                break;
            }
            break;
        }
        case 15:
            if (open_) {
                const std::uint32_t d = p_.read_stamp(reader, 3);
                // A stamp of 0 leaves the record's datestamp as it was.
                if (d != 0) province_.datestamp = static_cast<std::int32_t>(d);
            }
            break;
        case 501:
        case 502:
            // The value is clamped before it is narrowed to int, so the chunk column stays within
            // 0 to 199.
            chunk_x_ = chunk_column(static_cast<int>(std::clamp<long long>(l.value(1), 0, 99)), code == 502);
            narrow_ = false;
            break;
        case 503:
        case 504: {
            // A narrow heading is split over two lines: this one keeps only the tens digit, and
            // code 505 sets the column. Just the first character of the token counts.
            const std::string_view t = l.text(1);
            tens_ = (!t.empty() && t[0] >= '0' && t[0] <= '9') ? t[0] - '0' : 0;
            high_ = code == 504;
            narrow_ = true;
            break;
        }
        case 505: {
            const std::string_view t = l.text(1);
            const int units = (!t.empty() && t[0] >= '0' && t[0] <= '9') ? t[0] - '0' : 0;
            // After a 504 line starting with 2 and a 505 line starting with 5, the number is 25
            // and the column 124.
            chunk_x_ = chunk_column(tens_ * 10 + units, high_);
            break;
        }
        case 506:
        case 507: grid_row(reader); break;
        case 510: legend(); break;
        case 513: resources(reader); break;
        case 514: herd(); break;
        default: break;
    }
}

// Splits the line into entries of a one-character symbol and the words up to the next
// one-character token. Mappings stay for the following rows until another legend replaces them.
void CodedProvinces::legend() {
    // "p Plains              m Mountains   ..."
    CodedLine& l = p_.line;
    for (int i = 1; i < l.count();) {
        if (l.text(i).size() != 1) {
            ++i;
            continue;
        }
        // The search starts two tokens on, so the token right after the symbol belongs to the name
        // even if it is one character long.
        int j = i + 2;
        while (j < l.count() && l.text(j).size() != 1) ++j;
        const int n = j - i - 1;
        if (n > 0) {
            ProvinceRecord scratch = blank_province();
            p_.ctx.symbols.learn_terrain(p_.words_of(i + 1, n), scratch, 0, n, false);
            // Only the terrain is taken from the scratch record, and a negative one leaves the
            // symbol's earlier mapping. The unsigned cast keeps characters above 127 from giving a
            // negative index.
            if (scratch.terrain >= 0) symbols_[static_cast<unsigned char>(l.text(i)[0])] = scratch.terrain;
        }
        i = j;
    }
}

void CodedProvinces::grid_row(ReportReader& reader) {
    // The open province goes out first, as x_ and y_ are reused for the cells below.
    hand_over();
    // The cells are read from the line as written: a row may be longer
    // than a token holds.
    std::string_view raw = reader.line_copy();
    const auto skip_word = [&] {
        while (!raw.empty() && raw.front() != ' ' && raw.front() != '\t' && raw.front() != '\r' && raw.front() != '\n')
            raw.remove_prefix(1);
    };
    const auto skip_blanks = [&] {
        while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.remove_prefix(1);
    };
    skip_word();  // the tag
    skip_blanks();
    // atoll needs a terminated string, which a view does not promise, hence the short copy.
    const std::string row_text(raw.substr(0, std::min<std::size_t>(raw.size(), 8)));
    const long long row = std::atoll(row_text.c_str());
    skip_word();
    skip_blanks();
    std::string_view cells = raw;
    std::size_t end = 0;
    while (end < cells.size() && cells[end] > ' ') ++end;
    cells = cells.substr(0, end);
    if (row < 1 || row > 32767 || cells.empty()) {
        reader.log_unparsed();
        return;
    }
    y_ = static_cast<int>(row - 1);
    x_ = chunk_x_;
    // A wide cell takes three characters with the symbol in the middle, so indexes 1, 4 and 7 are
    // read; narrow cells are read at 0, 1 and 2.
    const std::size_t first = narrow_ ? 0 : 1, step = narrow_ ? 1 : 3;
    // x_ advances in the loop header, so a cell skipped by continue still uses up its column.
    for (std::size_t i = first; i < cells.size(); i += step, ++x_) {
        const unsigned char ch = static_cast<unsigned char>(cells[i]);
        if (ch == '&') continue;
        const std::int16_t terrain = symbols_[ch];
        if (terrain < 0) continue;
        // Each cell is a province of its own that tells only its terrain.
        ProvinceRecord cell = blank_province();
        cell.terrain = static_cast<std::int8_t>(terrain);
        p_.ctx.update.update_province(x_, y_, cell, {});
    }
}

void CodedProvinces::resources(ReportReader& reader) {
    // Done even if this line proves unreadable: open_ is then false, and later comment, date and
    // herd lines are not attached to the previous province.
    hand_over();
    CodedLine& l = p_.line;
    // The report counts from 1 and the records from 0, so "12 / 7" becomes x 11, y 6.
    const long long x = l.value(1) - 1, y = l.value(3) - 1;
    if (x < 0 || y < 0 || x > 32767 || y > 32767 || l.text(2) != "/") {
        reader.log_unparsed();
        return;
    }
    open_ = true;
    province_ = blank_province();
    parts_ = {};
    parts_.flags = KnownParts::kProvinceLand;
    x_ = static_cast<int>(x);
    y_ = static_cast<int>(y);
    // Fertility is kept in hundredths; rounding matters because 1.15 * 100.0 comes out just below
    // 115. A field that fails its number test keeps its blank value, here and below.
    if (l.is_decimal(4)) province_.fertility = clamp16(std::llround(l.decimal(4) * 100.0));
    if (l.is_integer(5)) province_.cleared = clamp16(l.value(5));
    if (l.is_integer(6)) province_.lumber = clamp16(l.value(6));
    if (l.is_integer(7)) province_.stone = clamp16(l.value(7));
    if (l.is_integer(8)) province_.iron = clamp16(l.value(8));
    // Digit d sets bit d - 1, so "135" gives 1 + 4 + 16 = 21. An "x" ends the reading and other
    // characters are ignored.
    const auto mask = [&](int i) {
        std::uint8_t m = 0;
        for (char ch : l.text(i)) {
            if (ch == 'x') break;
            if (ch >= '1' && ch <= '8') m = static_cast<std::uint8_t>(m | (1u << (ch - '1')));
        }
        return m;
    };
    province_.river = mask(9);
    province_.road = mask(10);
    province_.barrier = mask(11);
    int slot = 0;
    // Each group is an amount and a name ending at a comma or at the end of the line. In "3 Red
    // clay, 5 Salt" the first group spans tokens 12 to 14, and the next starts at 15.
    for (int start = 12; start < l.count() && slot < 4;) {
        int end = l.find_end(',', start);
        if (end < 0) end = l.count() - 1;
        l.strip_comma(end);
        const long long amount = l.value(start);
        const std::string name = l.join(start + 1, end - start);
        start = end + 1;
        if (name.empty()) continue;
        const int t = p_.ctx.symbols.find_item(name, kSpecialResources);
        // An unusable name takes no slot, so the stored specials stay contiguous.
        if (t < kSpecialBase) continue;
        parts_.flags |= KnownParts::kProvinceSpecials;
        province_.special_amount[slot] = clamp8(amount);
        province_.special_type[slot] = clamp8(t - kSpecialBase);
        ++slot;
    }
}

void CodedProvinces::herd() {
    // "Herd #3 with 40 Wild boar."
    if (!open_) return;
    CodedLine& l = p_.line;
    parts_.flags |= KnownParts::kProvinceHerd;
    // In the sample, token 2 is "#3", token 4 the size and the animal starts at token 5. A missing
    // number comes back as -1 and is stored as 0.
    const long long number = l.number_after_hash(2);
    province_.herd_number = clamp16(std::max<long long>(number, 0));
    province_.herd_size = clamp16(l.value(4));
    std::string animal = l.rest(5);
    if (!animal.empty() && animal.back() == '.') animal.pop_back();
    if (!animal.empty()) {
        // An animal that is not found leaves herd_animal alone, while the number and size still
        // count.
        const int a = p_.ctx.symbols.find_item(animal, item_ranges::kHerdAnimal);
        if (a >= 1) province_.herd_animal = clamp16(a);
    }
}

}  // namespace kv
