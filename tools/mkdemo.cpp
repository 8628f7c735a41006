// mkdemo: builds the demo database from its description.
//
//   mkdemo DESCRIPTION DATA_DIR
//
// Reads the description (data/demo/world.txt; its head explains the
// statements), makes DATA_DIR the current directory, where the string file
// and the item list must already be, creates the world in memory through
// the world library and saves it as the database "demo": demo.map, the
// five tree files and demo.stg. Exit status 0 on success, 1 when the world
// library refused, 2 for a bad description (the message names its line).

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "world/database.h"
#include "world/records.h"

namespace {

using namespace kv;

// An error in the description. It is not derived from std::exception, so it passes by main's outer
// handler; main catches it near the statement, adds the file name and line, and exits with 2
// instead of 1.
struct BadLine {
    std::string what;
};

// Warnings are printed and the work goes on. A fatal error must not return to the library, so it
// becomes an exception that unwinds to the outer handler of main and ends the run with status 1.
class ToolReporter : public Reporter {
public:
    void warning(std::string_view msg) override { std::cerr << "mkdemo: warning: " << msg << "\n"; }
    [[noreturn]] void fatal_error(std::string_view msg) override { throw std::runtime_error(std::string(msg)); }
};

struct Token {
    std::string text;
    bool quoted = false;        // held a quoted part
    bool starts_quoted = false;  // was a quoted text as a whole ("NAME")
};

// Words separated by blanks; a double-quoted part (which may follow
// "key=") keeps its blanks and loses its quotes.
std::vector<Token> tokens(const std::string& line) {
    // For example, comment="Old mill" 5 gives two tokens, comment=Old mill and 5. A line with
    // anything but blanks gives at least one token, which statement() relies on when it reads
    // t[0].
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Blanks at the end of the line must not add an empty token.
        if (i >= line.size()) break;
        Token t;
        // Decided by the first character. An empty text "" therefore still counts as a given name,
        // although its token holds no characters.
        t.starts_quoted = line[i] == '"';
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            if (line[i] == '"') {
                const std::size_t end = line.find('"', i + 1);
                if (end == std::string::npos) throw BadLine{"a text without its closing quote"};
                t.text += line.substr(i + 1, end - i - 1);
                t.quoted = true;
                // The word goes on after the closing quote until a blank, so "ab"cd is one token,
                // abcd.
                i = end + 1;
            } else {
                t.text += line[i++];
            }
        }
        out.push_back(std::move(t));
    }
    return out;
}

// Reads a whole decimal number with an optional leading minus and refuses anything else, including
// a plus sign or blanks. The range lo..hi includes both ends, and callers choose it so that the
// result fits the record field they cast it to. The text in what opens the error message.
long number(std::string_view s, long lo, long hi, std::string_view what) {
    if (s.empty()) throw BadLine{std::string(what) + ": a number is missing"};
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '-') {
        neg = true;
        i = 1;
    }
    long v = 0;
    if (i >= s.size()) throw BadLine{std::string(what) + ": not a number"};
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') throw BadLine{std::string(what) + ": not a number: " + std::string(s)};
        v = v * 10 + (s[i] - '0');
        // Tested after every digit, so v cannot overflow: it is at most 1000000 before a step and
        // 10000009 after it.
        if (v > 1000000) throw BadLine{std::string(what) + ": number too large"};
    }
    if (neg) v = -v;
    if (v < lo || v > hi)
        throw BadLine{std::string(what) + ": " + std::to_string(v) + " is outside " + std::to_string(lo) + ".." +
                      std::to_string(hi)};
    return v;
}

// "A/B/C" or "A,B" parts.
std::vector<std::string> split(std::string_view s, char sep) {
    // Empty parts are kept: "1//3" gives three parts, and number() then refuses the middle one as
    // missing. The result has at least one part, even for an empty string.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = s.find(sep, start);
        out.emplace_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return out;
}

// A decimal with up to two places, in hundredths.
int hundredths(std::string_view s, std::string_view what) {
    // "1.5" has its single decimal padded to 50 and gives 150; "1.05" gives 105. Digits are needed
    // before the dot, so ".5" is refused, and so is "2." with nothing after it.
    const std::size_t dot = s.find('.');
    const long whole = number(s.substr(0, dot), 0, 1000, what);
    long frac = 0;
    if (dot != std::string_view::npos) {
        std::string f(s.substr(dot + 1));
        if (f.empty() || f.size() > 2) throw BadLine{std::string(what) + ": two decimals at most"};
        if (f.size() == 1) f += '0';
        frac = number(f, 0, 99, what);
    }
    return static_cast<int>(whole * 100 + frac);
}

// Clockwise from north, with y growing to the south. The index is also the bit number in the
// river, road and barrier bytes, and (j + 4) % 8 is the opposite direction, so the three tables
// must keep the same order.
constexpr std::array<std::string_view, 8> kDirNames = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

int direction(std::string_view name) {
    for (std::size_t j = 0; j < kDirNames.size(); ++j)
        if (kDirNames[j] == name) return static_cast<int>(j);
    throw BadLine{"unknown direction " + std::string(name)};
}

// Takes squares counted from zero and adds one in the message, to match what the description says.
// A square is not its own neighbour, so repeating a square in a path is refused.
int direction_between(int ax, int ay, int bx, int by) {
    for (int j = 0; j < 8; ++j)
        if (ax + kDx[j] == bx && ay + kDy[j] == by) return j;
    throw BadLine{"squares " + std::to_string(ax + 1) + "," + std::to_string(ay + 1) + " and " +
                  std::to_string(bx + 1) + "," + std::to_string(by + 1) + " are not neighbours"};
}

// A fixed pseudo-random sequence (the engine's sequence is the same on
// every platform).
class Dice {
public:
    // The same seed gives the same world only while the draws come in the same order: one draw
    // more or less shifts all that follow. The remainder is taken by hand because the standard
    // distributions may give different results in different libraries.
    explicit Dice(unsigned seed) : rng_(seed) {}
    // 0 .. n-1.
    int below(std::size_t n) { return n == 0 ? 0 : static_cast<int>(rng_() % n); }

private:
    std::minstd_rand rng_;
};

// Words other than friend and enemy give kNeutral; character() asks is_relation_word first in
// order to refuse unknown ones.
std::uint16_t relation_word(const std::string& w) {
    if (w == "friend") return kFriend;
    if (w == "enemy") return kEnemy;
    return kNeutral;
}

bool is_relation_word(const std::string& w) { return w == "friend" || w == "enemy" || w == "neutral"; }

// Carries out the statements one by one on a world held by reference. "world" and "items" only
// collect parameters; the first statement of another kind creates the database from them. Call
// statement() for each line in order, then finish() once, and save only after that.
class DemoBuilder {
public:
    DemoBuilder(World& world, TextStore& texts) : world_(world), texts_(texts) {}

    // The stream and line count belong to the caller, because a map statement reads its rows
    // itself and must leave both just after them.
    void statement(const std::vector<Token>& t, std::istream& in, int& line_no);
    void finish();

private:
    // The words after the fixed ones of a statement, sorted by form: key=value, plain words, and
    // quoted texts. When a key is repeated the last value stays. get() throws for an absent key,
    // so has() comes first.
    struct Options {
        std::map<std::string, std::string> values;
        std::vector<std::string> flags;
        std::vector<std::string> quoted;
        bool has(const std::string& k) const { return values.count(k) != 0; }
        const std::string& get(const std::string& k) const { return values.at(k); }
        bool flag(const std::string& f) const { return std::find(flags.begin(), flags.end(), f) != flags.end(); }
    };
    static Options options(const std::vector<Token>& t, std::size_t from);

    void need_world();
    void xy(const std::string& s, int& x, int& y);
    ProvinceRecord& prov(int x, int y) { return world_.province_at(x, y); }
    int terrain_of_symbol(char c) const;
    bool water(int x, int y);
    bool land(int x, int y);

    void map_rows(const std::vector<Token>& t, std::istream& in, int& line_no);
    void path(const std::vector<Token>& t, bool river);
    void barrier(const std::vector<Token>& t);
    void province(const std::vector<Token>& t);
    void terrain(const std::vector<Token>& t);
    void coast();
    void economy(unsigned seed);
    void faction(const std::vector<Token>& t);
    void character(const std::vector<Token>& t);
    void force(const std::vector<Token>& t);
    void guild(const std::vector<Token>& t);
    void market(const std::vector<Token>& t);
    void scatter(const std::vector<Token>& t);
    void add_force(std::int16_t id, ForceRecord f, int x, int y, std::int16_t container, const std::string& name);
    std::string invented_name(Dice& rng, bool place);

    World& world_;
    TextStore& texts_;
    NewDatabaseParams params_;
    bool have_world_ = false;
    bool created_ = false;
    // Kept until finish(); without a cursor statement the header keeps the square it was created
    // with.
    std::optional<std::pair<int, int>> cursor_;
};

DemoBuilder::Options DemoBuilder::options(const std::vector<Token>& t, std::size_t from) {
    Options o;
    for (std::size_t i = from; i < t.size(); ++i) {
        const std::size_t eq = t[i].text.find('=');
        // Tested before the equals sign, so a quoted name such as "A=B" stays a text. A word like
        // comment="x" begins with its key and falls to the next case, which splits at the first
        // equals sign.
        if (t[i].starts_quoted)
            o.quoted.push_back(t[i].text);
        else if (eq != std::string::npos)
            o.values[t[i].text.substr(0, eq)] = t[i].text.substr(eq + 1);
        else
            o.flags.push_back(t[i].text);
    }
    return o;
}

// Creates the database once, when it is first needed, so "world" and "items" may come in either
// order. A refusal by the library is no fault of a line, so it is thrown as a runtime error and
// ends with status 1, not 2.
void DemoBuilder::need_world() {
    if (created_) return;
    if (!have_world_ || params_.item_file.empty()) throw BadLine{"\"world\" and \"items\" must come first"};
    const DbResult r = world_.create_database(params_);
    if (!r.ok) throw std::runtime_error(r.message);
    created_ = true;
}

// The description counts squares from one and the world from zero: "5,3" gives x 4 and y 2. The
// limits come from the map, so the world must exist before this is called.
void DemoBuilder::xy(const std::string& s, int& x, int& y) {
    const auto parts = split(s, ',');
    if (parts.size() != 2) throw BadLine{"expected X,Y: " + s};
    x = static_cast<int>(number(parts[0], 1, world_.map_width(), "column")) - 1;
    y = static_cast<int>(number(parts[1], 1, world_.map_height(), "row")) - 1;
}

// The first terrain with the symbol wins. -1 means that none has it, and callers must test for
// that before storing, since -1 in a province stands for unknown terrain.
int DemoBuilder::terrain_of_symbol(char c) const {
    auto table = const_cast<World&>(world_).terrain();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].symbol == c) return static_cast<int>(i);
    return -1;
}

bool DemoBuilder::water(int x, int y) {
    const int t = prov(x, y).terrain;
    const auto table = world_.terrain();
    // Unknown terrain is not water, but it is not land either: land() tests for the negative
    // number itself.
    if (t < 0 || static_cast<std::size_t>(t) >= table.size()) return false;
    const char s = table[static_cast<std::size_t>(t)].symbol;
    return s == '~' || s == 'r' || s == 'o';
}

bool DemoBuilder::land(int x, int y) { return prov(x, y).terrain >= 0 && !water(x, y); }

// Fills squares from X,Y rightwards and downwards, one character each. Rows are read raw, so
// blanks and '#' have no special meaning in them. A dot makes the terrain unknown, while squares
// beyond the end of a short row keep what they had.
void DemoBuilder::map_rows(const std::vector<Token>& t, std::istream& in, int& line_no) {
    if (t.size() != 2) throw BadLine{"map X,Y"};
    int x0 = 0, y0 = 0;
    xy(t[1].text, x0, y0);
    std::string row;
    for (int y = y0;; ++y) {
        if (!std::getline(in, row)) throw BadLine{"the map has no \"end\""};
        ++line_no;
        if (!row.empty() && row.back() == '\r') row.pop_back();
        // Tested before the height, because a map that reaches the last row still has its "end"
        // line to come, with y already one past the map.
        if (row == "end") return;
        if (y >= world_.map_height()) throw BadLine{"more map rows than the map has"};
        if (x0 + static_cast<int>(row.size()) > world_.map_width()) throw BadLine{"map row longer than the map"};
        for (std::size_t i = 0; i < row.size(); ++i) {
            const char c = row[i];
            int terrain = -1;
            if (c != '.') {
                terrain = terrain_of_symbol(c);
                if (terrain < 0) throw BadLine{std::string("no terrain has the symbol ") + c};
            }
            prov(x0 + static_cast<int>(i), y).terrain = static_cast<std::int8_t>(terrain);
        }
    }
}

// Each step is marked in both squares. From 3,3 to 4,3 the direction is E, index 2: the first
// square gets bit 2 (value 4) and the second gets bit 6 (value 64), which points back west. Bits
// are added to those already there, so paths may cross or join.
void DemoBuilder::path(const std::vector<Token>& t, bool river) {
    if (t.size() < 3) throw BadLine{"a path needs two squares at least"};
    int px = 0, py = 0;
    xy(t[1].text, px, py);
    for (std::size_t i = 2; i < t.size(); ++i) {
        int x = 0, y = 0;
        xy(t[i].text, x, y);
        const int j = direction_between(px, py, x, y);
        const auto out_bit = static_cast<std::uint8_t>(1u << j);
        const auto in_bit = static_cast<std::uint8_t>(1u << ((j + 4) % 8));
        ProvinceRecord& a = prov(px, py);
        if (river) a.river = static_cast<std::uint8_t>(a.river | out_bit);
        else a.road = static_cast<std::uint8_t>(a.road | out_bit);
        ProvinceRecord& b = prov(x, y);
        if (river) b.river = static_cast<std::uint8_t>(b.river | in_bit);
        else b.road = static_cast<std::uint8_t>(b.road | in_bit);
        px = x;
        py = y;
    }
}

void DemoBuilder::barrier(const std::vector<Token>& t) {
    if (t.size() != 3) throw BadLine{"barrier X,Y DIRS"};
    int x = 0, y = 0;
    xy(t[1].text, x, y);
    for (const std::string& d : split(t[2].text, ',')) {
        const int j = direction(d);
        ProvinceRecord& a = prov(x, y);
        a.barrier = static_cast<std::uint8_t>(a.barrier | (1u << j));
        const int nx = x + kDx[j], ny = y + kDy[j];
        // Both sides of the edge are marked, but at the rim of the map the far square does not
        // exist and only the near one gets its bit.
        if (world_.in_map(nx, ny)) {
            ProvinceRecord& b = prov(nx, ny);
            b.barrier = static_cast<std::uint8_t>(b.barrier | (1u << ((j + 4) % 8)));
        }
    }
}

void DemoBuilder::terrain(const std::vector<Token>& t) {
    if (t.size() == 2 && t[1].text == "default") {
        world_.install_default_terrain();
        return;
    }
    if (t.size() < 2) throw BadLine{"terrain default, or terrain N options"};
    // The upper limit is the last entry of the table, so the index below is valid. The entry is
    // changed in place, and options that are not given leave its fields alone.
    const auto n = static_cast<std::size_t>(number(t[1].text, 0, static_cast<long>(world_.terrain().size()) - 1, "terrain"));
    TerrainType& e = world_.terrain()[n];
    const Options o = options(t, 2);
    if (o.has("name")) set_fixed_text(e.terrain_name, o.get("name"));
    if (o.has("symbol")) {
        // One map character stands for one square, so a longer symbol could not be drawn in map
        // rows.
        if (o.get("symbol").size() != 1) throw BadLine{"a symbol is one character"};
        e.symbol = o.get("symbol")[0];
    }
    if (o.has("cost")) e.move_cost = static_cast<std::int16_t>(number(o.get("cost"), 0, 99, "cost"));
    if (o.has("icon")) e.icon = static_cast<std::int16_t>(number(o.get("icon"), 0, 153, "icon"));
}

// Marks land that has sea or river terrain among its eight neighbours. It looks at the map as it
// is now, so map rows should come before it. The bit is only set, never cleared, and is the one
// that the word "coastal" sets in a province statement.
void DemoBuilder::coast() {
    for (int y = 0; y < world_.map_height(); ++y) {
        for (int x = 0; x < world_.map_width(); ++x) {
            if (!land(x, y)) continue;
            bool shore = false;
            for (int j = 0; j < 8 && !shore; ++j) {
                const int nx = x + kDx[j], ny = y + kDy[j];
                // At the rim some neighbours lie outside and must be skipped before prov() is
                // asked for them.
                if (!world_.in_map(nx, ny)) continue;
                const int t = prov(nx, ny).terrain;
                const auto table = world_.terrain();
                if (t >= 0 && static_cast<std::size_t>(t) < table.size()) {
                    const char s = table[static_cast<std::size_t>(t)].symbol;
                    // Narrower than water(): the symbol 'o' is water there but makes no shore
                    // here.
                    shore = s == '~' || s == 'r';
                }
            }
            if (shore) {
                ProvinceRecord& p = prov(x, y);
                p.province_flags = static_cast<std::uint16_t>(p.province_flags | 0x08);
            }
        }
    }
}

// Gives each land square random resources according to its terrain symbol. Squares of water or
// unknown terrain are skipped without a draw, as are symbols missing from the table, so a change
// to the map also changes the values of the squares after it.
void DemoBuilder::economy(unsigned seed) {
    // Per terrain symbol: fertility (hundredths), cleared land, lumber,
    // stone and iron at their most.
    struct Yield {
        char symbol;
        int fert, cleared, lumber, stone, iron;
    };
    static constexpr Yield kYield[] = {
        {'p', 180, 900, 60, 20, 0},   {'h', 90, 300, 40, 40, 5},    {'f', 110, 100, 900, 20, 0},
        {'s', 100, 400, 10, 30, 0},   {'M', 20, 0, 30, 800, 300},   {'H', 70, 150, 80, 400, 90},
        {'w', 60, 30, 200, 0, 0},     {'F', 300, 2000, 30, 10, 0},  {'d', 10, 0, 0, 90, 20},
        {'t', 30, 20, 20, 60, 10},    {'W', 120, 150, 600, 20, 0},  {'j', 140, 40, 700, 10, 0},
        {'g', 0, 0, 0, 50, 0},        {'v', 5, 0, 0, 300, 200},     {'b', 15, 0, 0, 200, 60},
        {'m', 50, 60, 20, 90, 0},     {'x', 5, 0, 0, 40, 10},
    };
    Dice rng(seed);
    // A draw from 0 to most, both included. For a most of 0 nothing is drawn.
    auto part = [&](int most) { return most <= 0 ? 0 : rng.below(static_cast<std::size_t>(most + 1)); };
    const auto table = world_.terrain();
    for (int y = 0; y < world_.map_height(); ++y) {
        for (int x = 0; x < world_.map_width(); ++x) {
            if (!land(x, y)) continue;
            const char s = table[static_cast<std::size_t>(prov(x, y).terrain)].symbol;
            for (const Yield& v : kYield) {
                if (v.symbol != s) continue;
                ProvinceRecord& p = prov(x, y);
                // Between half and the whole of the table value: 180 gives 90 to 180. Halves are
                // rounded down, so 15 gives 7 to 14. Each draw has a statement of its own, which
                // fixes the order of the draws.
                p.fertility = static_cast<std::int16_t>(v.fert / 2 + part(v.fert / 2));
                p.cleared = static_cast<std::int16_t>(part(v.cleared));
                p.lumber = static_cast<std::int16_t>(part(v.lumber));
                p.stone = static_cast<std::int16_t>(part(v.stone));
                p.iron = static_cast<std::int16_t>(part(v.iron));
                // About one square in four gets an extra value, from 0 to 39.
                if (rng.below(4) == 0) p.extra_value = static_cast<std::int16_t>(rng.below(40));
            }
        }
    }
}

void DemoBuilder::province(const std::vector<Token>& t) {
    if (t.size() < 2) throw BadLine{"province X,Y options"};
    int x = 0, y = 0;
    xy(t[1].text, x, y);
    const Options o = options(t, 2);
    ProvinceRecord& p = prov(x, y);
    // Changes only what the statement names, so several statements may describe the same square,
    // and one placed after "economy" overrides the drawn values.
    for (const std::string& f : o.flags) {
        if (f == "coastal") p.province_flags = static_cast<std::uint16_t>(p.province_flags | 0x08);
        else throw BadLine{"unknown word " + f};
    }
    if (o.has("terrain")) {
        // Only the first character of the value counts. An empty value has none to read, so '?' is
        // looked up in its place.
        const int n = terrain_of_symbol(o.get("terrain").empty() ? '?' : o.get("terrain")[0]);
        if (n < 0) throw BadLine{"no terrain has the symbol " + o.get("terrain")};
        p.terrain = static_cast<std::int8_t>(n);
    }
    if (o.has("pp")) {
        const std::string& v = o.get("pp");
        // Two bits hold three states: yes is 0x10, no is 0x20, and another word clears both. The
        // old state is masked out first, or a "no" after a "yes" would leave both bits set.
        const std::uint16_t state = v == "yes" ? 0x10 : v == "no" ? 0x20 : 0;
        p.province_flags = static_cast<std::uint16_t>((p.province_flags & ~0x30) | state);
    }
    // Capped before the cast: fert=7.25 gives 725 and is stored as 500, while the largest value
    // hundredths() accepts would not fit 16 bits.
    if (o.has("fert")) p.fertility = static_cast<std::int16_t>(std::min(500, hundredths(o.get("fert"), "fert")));
    if (o.has("cleared")) p.cleared = static_cast<std::int16_t>(number(o.get("cleared"), 0, 32000, "cleared"));
    if (o.has("lumber")) p.lumber = static_cast<std::int16_t>(number(o.get("lumber"), 0, 32000, "lumber"));
    if (o.has("stone")) p.stone = static_cast<std::int16_t>(number(o.get("stone"), 0, 32000, "stone"));
    if (o.has("iron")) p.iron = static_cast<std::int16_t>(number(o.get("iron"), 0, 32000, "iron"));
    if (o.has("extra")) p.extra_value = static_cast<std::int16_t>(number(o.get("extra"), 0, 999, "extra"));
    if (o.has("herd")) {
        const auto h = split(o.get("herd"), '/');
        if (h.size() != 3) throw BadLine{"herd=NUMBER/ANIMAL/HEADS"};
        p.herd_number = static_cast<std::int16_t>(number(h[0], 0, 5000, "herd number"));
        p.herd_animal = static_cast<std::int16_t>(number(h[1], 0, 5000, "herd animal"));
        p.herd_size = static_cast<std::int16_t>(number(h[2], 0, 32000, "herd size"));
    }
    if (o.has("special")) {
        const auto entries = split(o.get("special"), ',');
        if (entries.size() > 4) throw BadLine{"four special resources at most"};
        // A new list replaces the old one as a whole: with two entries, the amounts in slots 2 and
        // 3 become 0.
        for (std::size_t i = 0; i < 4; ++i) p.special_amount[i] = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto e = split(entries[i], '/');
            if (e.size() != 2) throw BadLine{"special=AMOUNT/ITEM,..."};
            p.special_amount[i] = static_cast<std::uint8_t>(number(e[0], 1, 255, "amount"));
            // The item number is stored less 417 so that it fits a byte: 417 becomes 0, 420
            // becomes 3 and 672 becomes 255.
            p.special_type[i] = static_cast<std::uint8_t>(number(e[1], 417, 672, "resource item") - 417);
        }
    }
    if (o.has("comment")) p.comments[0] = texts_.store_text(o.get("comment"));
    if (o.has("comment2")) p.comments[1] = texts_.store_text(o.get("comment2"));
}

void DemoBuilder::faction(const std::vector<Token>& t) {
    // The name must be quoted, so a forgotten name is reported instead of the next word being
    // taken for it.
    if (t.size() < 3 || !t[2].starts_quoted) throw BadLine{"faction ID \"NAME\" [relation]"};
    const auto id = static_cast<std::int16_t>(number(t[1].text, 1, kMaxTypedId, "faction ID"));
    FactionRecord f = new_faction();
    f.name = texts_.store_text(t[2].text);
    if (t.size() > 3) f.faction_flags = relation_word(t[3].text);
    // insert() answers false for an ID already in use; a second statement with the same ID is an
    // error, not a change to the first.
    if (!world_.trees().insert(id, f)) throw BadLine{"faction " + std::to_string(id) + " exists"};
}

void DemoBuilder::character(const std::vector<Token>& t) {
    if (t.size() < 3 || !t[2].starts_quoted) throw BadLine{"character ID \"NAME\" options"};
    const auto id = static_cast<std::int16_t>(number(t[1].text, 1, kMaxTypedId, "character ID"));
    CharacterRecord c = new_character();
    c.name = texts_.store_text(t[2].text);
    const Options o = options(t, 3);
    std::uint16_t flags = 0;
    for (const std::string& f : o.flags) {
        if (!is_relation_word(f)) throw BadLine{"unknown word " + f};
        // The old relation bits are cleared first, so the last relation word wins. The flags are
        // gathered in a local variable and reach the record once the place is known.
        flags = static_cast<std::uint16_t>((flags & ~kRelationMask) | relation_word(f));
    }
    if (o.has("owner")) c.owner = static_cast<std::int16_t>(number(o.get("owner"), 0, kMaxTypedId, "owner"));
    else if (id <= world_.header().positions) c.owner = id;  // a main character owns itself
    if (o.has("faction")) c.faction = static_cast<std::int16_t>(number(o.get("faction"), 0, kMaxTypedId, "faction"));
    if (o.has("race")) c.race = static_cast<std::int16_t>(number(o.get("race"), 0, 5000, "race"));
    // A character stands either on a square (bit 1, with x and y) or inside a force (bit 4, with
    // its number). When both are given, "at" wins; with neither, no place bit is set.
    if (o.has("at")) {
        int x = 0, y = 0;
        xy(o.get("at"), x, y);
        c.x = static_cast<std::int16_t>(x);
        c.y = static_cast<std::int16_t>(y);
        flags |= 1;
    } else if (o.has("in")) {
        c.inside = static_cast<std::int16_t>(number(o.get("in"), 1, kMaxTypedId, "in"));
        flags |= 4;
    }
    c.char_flags = flags;
    if (o.has("comment")) c.comments[0] = texts_.store_text(o.get("comment"));
    if (!world_.trees().insert(id, c)) throw BadLine{"character " + std::to_string(id) + " exists"};
}

// Shared by force() and scatter(). The record goes into the tree first and is placed afterwards by
// its ID; a container of 0 means that the force stands on the square itself. The checks after the
// insertion may still throw, but main then stops before saving.
void DemoBuilder::add_force(std::int16_t id, ForceRecord f, int x, int y, std::int16_t container,
                            const std::string& name) {
    if (!name.empty()) {
        if (!is_named_type(f.force_type)) throw BadLine{"this force type carries no name"};
        f.name = texts_.store_text(name);
    }
    if (!world_.trees().insert(id, f)) throw BadLine{"force " + std::to_string(id) + " exists"};
    if (container != 0) {
        // The container must already exist, so the description has to list it before the party
        // inside it.
        const ForceRecord* box = world_.trees().find<ForceRecord>(container);
        if (!box) throw BadLine{"no force " + std::to_string(container) + " to stand in"};
        // Type 2 is the party. Since a party cannot hold another, nesting is one level deep. A
        // party that names itself as container is found in the tree but refused here.
        if (f.force_type != 2 || box->force_type == 2) throw BadLine{"only a party stands inside, and not in a party"};
        if (box->x != x || box->y != y) throw BadLine{"the container stands elsewhere"};
    }
    world_.place_force(id, x, y, container);
}

void DemoBuilder::force(const std::vector<Token>& t) {
    if (t.size() < 4) throw BadLine{"force ID TYPE X,Y options"};
    const auto id = static_cast<std::int16_t>(number(t[1].text, 1, kMaxTypedId, "force ID"));
    ForceRecord f = new_force();
    f.force_type = static_cast<std::uint8_t>(number(t[2].text, 0, 255, "force type"));
    int x = 0, y = 0;
    xy(t[3].text, x, y);
    const Options o = options(t, 4);
    std::string name;
    // Only the first quoted text is used. Whether the type may carry a name is checked in
    // add_force.
    if (!o.quoted.empty()) name = o.quoted.front();
    for (const std::string& w : o.flags) {
        if (w == "sacked") f.force_flags = static_cast<std::uint8_t>(f.force_flags | 0x10);
        else throw BadLine{"unknown word " + w};
    }
    if (o.has("owner")) f.owner = static_cast<std::int16_t>(number(o.get("owner"), 0, kMaxTypedId, "owner"));
    if (o.has("pop")) {
        const auto groups = split(o.get("pop"), ',');
        // Checked before the loop, which uses the position in the list as the index of the slot.
        if (groups.size() > 4) throw BadLine{"four population groups at most"};
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const auto g = split(groups[i], '/');
            if (g.size() != 2) throw BadLine{"pop=AMOUNT/RACE,..."};
            f.pop_amount[i] = static_cast<std::int16_t>(number(g[0], 1, 32000, "population"));
            f.pop_race[i] = static_cast<std::int16_t>(number(g[1], 0, 5000, "race"));
        }
        // Bits 0x08, 0x02 and 0x01 record that population, soldiers and walls were stated. They
        // depend on the option being present, not on its value: men=0/0/0 still sets 0x02.
        f.force_flags = static_cast<std::uint8_t>(f.force_flags | 0x08);
    }
    if (o.has("men")) {
        const auto m = split(o.get("men"), '/');
        if (m.size() != 3) throw BadLine{"men=MOUNTED/BOW/FOOT"};
        f.mounted = static_cast<std::int16_t>(number(m[0], 0, 10000, "mounted"));
        f.bowmen = static_cast<std::int16_t>(number(m[1], 0, 10000, "bowmen"));
        f.footmen = static_cast<std::int16_t>(number(m[2], 0, 10000, "footmen"));
        f.force_flags = static_cast<std::uint8_t>(f.force_flags | 0x02);
    }
    if (o.has("race")) f.soldier_race[0] = static_cast<std::int16_t>(number(o.get("race"), 0, 5000, "race"));
    if (o.has("walls")) {
        f.wall_size = static_cast<std::int16_t>(number(o.get("walls"), 0, 10000, "walls"));
        // Walls of size 0 must have type 0 too; walls given in the description get type 2,
        // scattered ones type 1.
        f.wall_type = f.wall_size > 0 ? 2 : 0;
        f.force_flags = static_cast<std::uint8_t>(f.force_flags | 0x01);
    }
    if (o.has("towers")) f.towers = static_cast<std::uint8_t>(number(o.get("towers"), 0, 255, "towers"));
    if (o.has("comment")) f.comments[0] = texts_.store_text(o.get("comment"));
    if (o.has("comment2")) f.comments[1] = texts_.store_text(o.get("comment2"));
    // 0 stands for no container, and "in" starts at 1, so the two cannot be confused.
    const auto container =
        o.has("in") ? static_cast<std::int16_t>(number(o.get("in"), 1, kMaxTypedId, "in")) : std::int16_t{0};
    add_force(id, f, x, y, container, name);
}

void DemoBuilder::guild(const std::vector<Token>& t) {
    if (t.size() < 5 || !t[2].starts_quoted) throw BadLine{"guild ID \"NAME\" TYPE FORCE options"};
    const auto id = static_cast<std::int16_t>(number(t[1].text, 1, kMaxTypedId, "guild ID"));
    GuildRecord g = new_guild();
    g.name = texts_.store_text(t[2].text);
    g.guild_type = static_cast<std::int8_t>(number(t[3].text, 0, 10, "guild type"));
    // The force number is checked for its range but not looked up, so a guild may be listed before
    // the force it belongs to.
    g.in_force = static_cast<std::int16_t>(number(t[4].text, 1, kMaxTypedId, "force"));
    const Options o = options(t, 5);
    if (o.has("owner")) g.owner = static_cast<std::int16_t>(number(o.get("owner"), 0, kMaxTypedId, "owner"));
    if (o.has("strength")) g.strength = static_cast<std::int16_t>(number(o.get("strength"), 0, 1000, "strength"));
    if (!world_.trees().insert(id, g)) throw BadLine{"guild " + std::to_string(id) + " exists"};
}

void DemoBuilder::market(const std::vector<Token>& t) {
    if (t.size() < 4 || !t[2].starts_quoted) throw BadLine{"market ID \"NAME\" FORCE options"};
    const auto id = static_cast<std::int16_t>(number(t[1].text, 1, kMaxTypedId, "market ID"));
    MarketRecord m = new_marketplace();
    m.name = texts_.store_text(t[2].text);
    m.in_force = static_cast<std::int16_t>(number(t[3].text, 1, kMaxTypedId, "force"));
    const Options o = options(t, 4);
    if (o.has("owner")) m.owner = static_cast<std::int16_t>(number(o.get("owner"), 0, kMaxTypedId, "owner"));
    // A few goods on offer, and one the market buys.
    static constexpr std::int16_t kGoods[] = {70, 79, 89, 93, 100};
    for (std::size_t i = 0; i < std::size(kGoods); ++i) {
        m.item[i] = kGoods[i];
        // The first four prices are 15, 25, 35 and 45. The last is -250: a negative price marks
        // the good that the market buys. Quantities run 40, 80, 120, 160, 200.
        m.price[i] = static_cast<std::int16_t>(i + 1 == std::size(kGoods) ? -250 : 15 + 10 * static_cast<int>(i));
        m.quantity[i] = static_cast<std::int16_t>(40 * static_cast<int>(i + 1));
    }
    if (!world_.trees().insert(id, m)) throw BadLine{"market " + std::to_string(id) + " exists"};
}

// Takes two draws: one for the beginning, and one for an ending from the list for places or for
// persons. 24 beginnings and 10 endings give at most 240 names of either sort, so a large scatter
// repeats names; the IDs tell the records apart.
std::string DemoBuilder::invented_name(Dice& rng, bool place) {
    static constexpr std::string_view kFirst[] = {"Ald", "Bel", "Cor", "Dun", "Ess", "Fal", "Gor", "Har", "Isk",
                                                  "Jor", "Kel", "Lor", "Mar", "Nor", "Orm", "Pel", "Quen", "Ros",
                                                  "Sil", "Tor", "Ul", "Var", "Wen", "Yr"};
    static constexpr std::string_view kPlaceEnd[] = {"ford", "wick", "ham", "stead", "mere", "by", "thorpe",
                                                     "well", "holm", "brook"};
    static constexpr std::string_view kPersonEnd[] = {"an", "ric", "wyn", "eth", "ald", "ia", "or", "ella", "is",
                                                      "ulf"};
    std::string n(kFirst[static_cast<std::size_t>(rng.below(std::size(kFirst)))]);
    n += place ? kPlaceEnd[static_cast<std::size_t>(rng.below(std::size(kPlaceEnd)))] : kPersonEnd[static_cast<std::size_t>(rng.below(std::size(kPersonEnd)))];
    return n;
}

// Adds COUNT forces or characters with consecutive IDs from FIRST_ID, so 10 from 101 fills 101 to
// 110. An ID already taken ends the run with an error. The seed belongs to the statement, so
// another scatter does not shift its draws.
void DemoBuilder::scatter(const std::vector<Token>& t) {
    if (t.size() != 5) throw BadLine{"scatter forces|characters COUNT FIRST_ID SEED"};
    const int count = static_cast<int>(number(t[2].text, 0, 2000, "count"));
    const int first = static_cast<int>(number(t[3].text, 1, kMaxTypedId, "first ID"));
    // Also keeps first + k within the range of the 16-bit IDs it is cast to below.
    if (first + count - 1 > kMaxTypedId) throw BadLine{"IDs beyond 5000"};
    Dice rng(static_cast<unsigned>(number(t[4].text, 1, 1000000, "seed")));
    const int w = world_.map_width(), h = world_.map_height();
    auto random_land = [&](int& x, int& y) {
        // Squares are drawn until one is land. The limit ends the search on a map without land,
        // which would otherwise loop for ever.
        for (int tries = 0; tries < 10000; ++tries) {
            x = rng.below(static_cast<std::size_t>(w));
            y = rng.below(static_cast<std::size_t>(h));
            if (land(x, y)) return;
        }
        throw BadLine{"no known land to scatter on"};
    };
    static constexpr std::int16_t kRaces[] = {201, 202, 204, 206, 210, 203, 207};
    auto race = [&] { return kRaces[static_cast<std::size_t>(rng.below(std::size(kRaces)))]; };
    if (t[1].text == "forces") {
        // Types by weight: mostly armies, camps, hamlets and villages.
        static constexpr std::uint8_t kTypes[] = {6, 6, 6, 6, 0, 0, 4, 4, 5, 5, 1, 1, 2, 2, 8, 9};
        for (int k = 0; k < count; ++k) {
            ForceRecord f = new_force();
            f.force_type = kTypes[static_cast<std::size_t>(rng.below(std::size(kTypes)))];
            const int owner = rng.below(15);
            // Draws 0 to 11 give owners 1 to 12; draws 12 to 14 give 0, so about one force in five
            // has no owner.
            f.owner = static_cast<std::int16_t>(owner < 12 ? owner + 1 : 0);
            if (is_populated_type(f.force_type) && f.force_type != 6 && f.force_type != 9) {
                f.pop_amount[0] = static_cast<std::int16_t>(20 + rng.below(1500));
                f.pop_race[0] = race();
                f.force_flags |= 0x08;
            }
            if (f.force_type == 6 || f.force_type == 9 || f.force_type == 2 || f.force_type == 0) {
                // A party (type 2) gets up to 2 mounted, 2 bowmen and 6 footmen; type 9 up to 166,
                // 166 and 500; types 6 and 0 up to 100, 100 and 300.
                const int scale = f.force_type == 2 ? 6 : f.force_type == 9 ? 500 : 300;
                f.mounted = static_cast<std::int16_t>(rng.below(static_cast<std::size_t>(scale / 3 + 1)));
                f.bowmen = static_cast<std::int16_t>(rng.below(static_cast<std::size_t>(scale / 3 + 1)));
                f.footmen = static_cast<std::int16_t>(rng.below(static_cast<std::size_t>(scale + 1)));
                f.soldier_race[0] = race();
                f.force_flags |= 0x02;
            }
            if (f.force_type == 8 || f.force_type == 1) {
                // Sizes 0 to 39; a draw of 0 means no walls, so the type must be 0 as well. About
                // one in six is marked sacked, with the same bit as in force().
                f.wall_size = static_cast<std::int16_t>(rng.below(40));
                f.wall_type = f.wall_size > 0 ? 1 : 0;
                if (rng.below(6) == 0) f.force_flags |= 0x10;
            }
            int x = 0, y = 0;
            // The square is drawn before the name. In the call below only the name draws, so the
            // order in which arguments are evaluated cannot change the result.
            random_land(x, y);
            add_force(static_cast<std::int16_t>(first + k), f, x, y, 0,
                      is_named_type(f.force_type) ? invented_name(rng, true) : std::string());
        }
    } else if (t[1].text == "characters") {
        // The IDs are collected once, before any character is added. Only forces made by earlier
        // statements can receive characters, so scatter the forces first.
        std::vector<std::int16_t> forces;
        world_.trees().walk<ForceRecord>([&](std::int16_t id, ForceRecord&) {
            forces.push_back(id);
            return false;
        });
        for (int k = 0; k < count; ++k) {
            CharacterRecord c = new_character();
            c.name = texts_.store_text(invented_name(rng, false));
            c.owner = static_cast<std::int16_t>(1 + rng.below(12));
            c.race = race();
            c.sex = static_cast<std::int8_t>(rng.below(2));
            // About two in three go inside a force. Without forces the test stops before its draw,
            // and everyone is put on land.
            if (!forces.empty() && rng.below(3) != 0) {
                c.inside = forces[static_cast<std::size_t>(rng.below(forces.size()))];
                c.char_flags = 4;
            } else {
                int x = 0, y = 0;
                random_land(x, y);
                c.x = static_cast<std::int16_t>(x);
                c.y = static_cast<std::int16_t>(y);
                c.char_flags = 1;
            }
            if (!world_.trees().insert(static_cast<std::int16_t>(first + k), c))
                throw BadLine{"character " + std::to_string(first + k) + " exists"};
        }
    } else {
        throw BadLine{"scatter forces or scatter characters"};
    }
}

// Carries out one statement, whose tokens must not be empty. Errors in its form or numbers leave
// as BadLine without a line number, which main adds.
void DemoBuilder::statement(const std::vector<Token>& t, std::istream& in, int& line_no) {
    const std::string& w = t[0].text;
    if (w == "world") {
        if (have_world_) throw BadLine{"one world only"};
        if (t.size() != 5 || !t[4].starts_quoted) throw BadLine{"world W H POSITIONS \"TITLE\""};
        params_.width = static_cast<int>(number(t[1].text, 10, 200, "width"));
        params_.height = static_cast<int>(number(t[2].text, 10, 200, "height"));
        params_.positions = static_cast<int>(number(t[3].text, 10, 500, "positions"));
        params_.title = t[4].text;
        have_world_ = true;
        return;
    }
    if (w == "items") {
        if (t.size() != 2) throw BadLine{"items FILE"};
        params_.item_file = t[1].text;
        return;
    }
    // The statements below read the map size or write records, so the world must exist by now. An
    // unknown word also passes here first: without "world" and "items" the message is about those.
    need_world();
    if (w == "cursor") {
        if (t.size() != 2) throw BadLine{"cursor X,Y"};
        int x = 0, y = 0;
        xy(t[1].text, x, y);
        cursor_ = {x, y};
    } else if (w == "terrain") {
        terrain(t);
    } else if (w == "map") {
        map_rows(t, in, line_no);
    } else if (w == "coast") {
        coast();
    } else if (w == "economy") {
        if (t.size() != 2) throw BadLine{"economy SEED"};
        economy(static_cast<unsigned>(number(t[1].text, 1, 1000000, "seed")));
    } else if (w == "road" || w == "river") {
        path(t, w == "river");
    } else if (w == "barrier") {
        barrier(t);
    } else if (w == "province") {
        province(t);
    } else if (w == "faction") {
        faction(t);
    } else if (w == "character") {
        character(t);
    } else if (w == "force") {
        force(t);
    } else if (w == "guild") {
        guild(t);
    } else if (w == "market") {
        market(t);
    } else if (w == "scatter") {
        scatter(t);
    } else {
        throw BadLine{"unknown statement " + w};
    }
}

// Creates the world even if the description holds nothing but "world" and "items". The cursor goes
// into the header last, after all statements have run.
void DemoBuilder::finish() {
    need_world();
    MapHeader& h = world_.header();
    if (cursor_) {
        h.cursor_x = static_cast<std::int16_t>(cursor_->first);
        h.cursor_y = static_cast<std::int16_t>(cursor_->second);
    }
    h.cursor_px = 0;
    h.cursor_py = 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mkdemo DESCRIPTION DATA_DIR\n";
        return 2;
    }
    // The description is read whole, up to a size no description needs.
    constexpr std::streamoff kMaxDescription = 1 << 20;
    // Opened and read before the change of directory, so a relative path is taken from where the
    // tool was started. Binary mode makes the measured size match the bytes read; carriage returns
    // are removed line by line later.
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "mkdemo: cannot read " << argv[1] << "\n";
        return 2;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // A failed tellg() gives -1 and is refused here too, before the size is used to allocate the
    // text.
    if (size < 0 || size > kMaxDescription) {
        std::cerr << "mkdemo: " << argv[1] << " is larger than a description can be\n";
        return 2;
    }
    file.seekg(0);
    std::string text(static_cast<std::size_t>(size), '\0');
    file.read(text.data(), size);
    std::istringstream in(text);
    // From here on relative names mean DATA_DIR: the string file, the item list and the saved
    // database.
    if (::chdir(argv[2]) != 0) {
        std::cerr << "mkdemo: cannot enter " << argv[2] << "\n";
        return 2;
    }
    try {
        // The order of these objects matters: each later one holds on to earlier ones, and they
        // are destroyed in reverse, so the builder and the world go before the stores they use.
        ToolReporter rep;
        StringTable strings;
        if (strings.lis_init("./dbstring", rep) != 0) {
            std::cerr << "mkdemo: no string file in " << argv[2] << "\n";
            return 1;
        }
        TextStore texts(strings, rep);
        ItemList items(strings, rep);
        World world(strings, rep, texts, items);
        DemoBuilder demo(world, texts);
        std::string line;
        int line_no = 0;
        while (std::getline(in, line)) {
            ++line_no;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t start = line.find_first_not_of(" \t");
            // Blank lines and comments are dropped here, which also ensures that tokens() finds a
            // word. Map rows do not pass through this test, since map_rows reads them itself.
            if (start == std::string::npos || line[start] == '#') continue;
            // A map statement moves line_no past its rows, so the number is kept beforehand; an
            // error in a map row is reported at the line of the "map" statement.
            const int at = line_no;
            try {
                demo.statement(tokens(line), in, line_no);
            } catch (const BadLine& e) {
                std::cerr << argv[1] << ":" << at << ": " << e.what << "\n";
                return 2;
            }
        }
        try {
            // finish() belongs to no line, so its message names only the file. The save below is
            // reached only when all statements and this step have succeeded.
            demo.finish();
        } catch (const BadLine& e) {
            std::cerr << argv[1] << ": " << e.what << "\n";
            return 2;
        }
        const DbResult r = world.save_database("demo");
        if (!r.ok) {
            std::cerr << "mkdemo: " << r.message << "\n";
            return 1;
        }
        int counts[kObjectKinds];
        // Counted before close_map(), while the trees are still loaded. The message below relies
        // on the order of the kinds: forces, characters, guilds, marketplaces, factions.
        for (int k = 0; k < kObjectKinds; ++k) counts[k] = world.trees().live_count(static_cast<ObjectKind>(k));
        world.close_map();
        std::cout << "mkdemo: demo saved: " << counts[0] << " forces, " << counts[1] << " characters, " << counts[2]
                  << " guilds, " << counts[3] << " marketplaces, " << counts[4] << " factions\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "mkdemo: " << e.what() << "\n";
        return 1;
    }
}
