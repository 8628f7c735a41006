/*
 * Turns characters, key names and key numbers into keyboard words by looking them up in constant
 * tables, with no state kept between calls. A character goes through word_for_char, which settles
 * the control characters itself and leaves the rest to scan_for_char and the keyboard rows.
 * parse_key_name tries a single character first, then the named keys, the keypad and the function
 * keys, and gives nullopt when nothing matches.
 */
#include "platform/keys.h"

#include <array>
#include <cctype>
#include <string_view>

namespace kv::keys {

namespace {

// One row of the US keyboard: the characters it types unshifted and
// shifted, from the scan code `first` on.
struct KeyRow {
    std::uint8_t first;
    std::string_view plain;
    std::string_view shifted;
};

// Scan codes run on without gaps along a row, so a key's position gives its code: 'd' is at index
// 2 of the row starting at 0x1E, hence 0x20. Both strings of a row must have the same length,
// because scan_for_char bounds its index by `plain` alone.
constexpr std::array<KeyRow, 4> kRows{{
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
}};

std::string lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct NamedWord {
    std::string_view name;  // lower case
    std::uint16_t word;
};

constexpr std::array<NamedWord, 15> kNamed{{
    {"space", word(' ', kScanSpace)},
    {"enter", word(0x0D, kScanEnter)},
    {"esc", word(0x1B, kScanEsc)},
    {"backspace", word(0x08, kScanBackspace)},
    {"tab", word(0x09, kScanTab)},
    {"up", word(kGrey, kScanUp)},
    {"down", word(kGrey, kScanDown)},
    {"left", word(kGrey, kScanLeft)},
    {"right", word(kGrey, kScanRight)},
    {"home", word(kGrey, kScanHome)},
    {"end", word(kGrey, kScanEnd)},
    {"pgup", word(kGrey, kScanPgUp)},
    {"pgdn", word(kGrey, kScanPgDn)},
    {"ins", word(kGrey, kScanIns)},
    {"del", word(kGrey, kScanDel)},
}};

}  // namespace

std::uint8_t scan_for_char(std::uint8_t ch) {
    if (ch == ' ') return kScanSpace;
    for (const KeyRow& row : kRows) {
        for (std::size_t i = 0; i < row.plain.size(); ++i)
            if (static_cast<std::uint8_t>(row.plain[i]) == ch || static_cast<std::uint8_t>(row.shifted[i]) == ch)
                return static_cast<std::uint8_t>(row.first + i);
    }
    return 0;
}

std::uint16_t word_for_char(std::uint8_t ch) {
    switch (ch) {
        case '\r':
        case '\n': return word(0x0D, kScanEnter);
        case '\t': return word(0x09, kScanTab);
        case 0x08: return word(0x08, kScanBackspace);
        case 0x1B: return word(0x1B, kScanEsc);
        // 'A' gives 0x1E41. A character found in no row keeps its byte and gets scan code 0.
        default: return word(ch, scan_for_char(ch));
    }
}

std::uint8_t scan_for_function_key(int n) {
    if (n >= 1 && n <= 10) return static_cast<std::uint8_t>(kScanF1 + n - 1);
    // F1 to F10 run from 0x3B to 0x44; F11 and F12 lie outside that run and need their own cases.
    if (n == 11) return 0x85;
    if (n == 12) return 0x86;
    return 0;
}

std::uint8_t scan_for_keypad(int digit) {
    static constexpr std::array<std::uint8_t, 10> kScan{kScanIns, kScanEnd,  kScanDown,  kScanPgDn, kScanLeft,
                                                         kScanCentre, kScanRight, kScanHome, kScanUp,   kScanPgUp};
    if (digit < 0 || digit > 9) return 0;
    return kScan[static_cast<std::size_t>(digit)];
}

// Digit 7 gives 0x4737 with NumLock on and 0x4700 with it off. Callers keep `digit` within 0-9, as
// only the scan code lookup checks the range.
std::uint16_t keypad_word(int digit, bool numlock) {
    const std::uint8_t ch = numlock ? static_cast<std::uint8_t>('0' + digit) : 0;
    return word(ch, scan_for_keypad(digit));
}

std::optional<NamedKey> parse_key_name(const std::string& name) {
    // Handled before lower-casing, so that "A" and "a" stay different characters.
    if (name.size() == 1) {
        const auto ch = static_cast<std::uint8_t>(name[0]);
        if (ch < 0x20 || ch == 0x7F) return std::nullopt;
        return NamedKey{word_for_char(ch), -1};
    }
    const std::string n = lower(name);
    for (const NamedWord& w : kNamed)
        if (n == w.name) return NamedKey{w.word, -1};
    if (n.size() == 3 && n[0] == 'k' && n[1] == 'p' && n[2] >= '0' && n[2] <= '9') return NamedKey{0, n[2] - '0'};
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
        int k = 0;
        for (std::size_t i = 1; i < n.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(n[i]))) return std::nullopt;
            k = k * 10 + (n[i] - '0');
        }
        // Without this "f01" would pass as F1. At most two digits get here, so k cannot overflow.
        if (n[1] == '0') return std::nullopt;
        const std::uint8_t scan = scan_for_function_key(k);
        if (scan == 0) return std::nullopt;
        return NamedKey{word(0, scan), -1};
    }
    return std::nullopt;
}

}  // namespace kv::keys
