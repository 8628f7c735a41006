#pragma once
// PC keyboard words (character in the low byte, set-1 scan code in the
// high byte) for the keys the programs know, shared by both hosts.

#include <cstdint>
#include <optional>
#include <string>

namespace kv::keys {

inline constexpr std::uint8_t kGrey = 0xE0;  // character byte of the grey keys

// Scan codes.
inline constexpr std::uint8_t kScanEsc = 0x01;
inline constexpr std::uint8_t kScanBackspace = 0x0E;
inline constexpr std::uint8_t kScanTab = 0x0F;
inline constexpr std::uint8_t kScanEnter = 0x1C;
inline constexpr std::uint8_t kScanSpace = 0x39;
inline constexpr std::uint8_t kScanF1 = 0x3B;
inline constexpr std::uint8_t kScanHome = 0x47;
inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanPgUp = 0x49;
inline constexpr std::uint8_t kScanLeft = 0x4B;
inline constexpr std::uint8_t kScanCentre = 0x4C;
inline constexpr std::uint8_t kScanRight = 0x4D;
inline constexpr std::uint8_t kScanEnd = 0x4F;
inline constexpr std::uint8_t kScanDown = 0x50;
inline constexpr std::uint8_t kScanPgDn = 0x51;
inline constexpr std::uint8_t kScanIns = 0x52;
inline constexpr std::uint8_t kScanDel = 0x53;

constexpr std::uint16_t word(std::uint8_t ch, std::uint8_t scan) {
    return static_cast<std::uint16_t>(ch | (scan << 8));
}

// Scan code of the US-layout key that types `ch` (shifted or not); 0 for a
// character no single key types.
std::uint8_t scan_for_char(std::uint8_t ch);

// The word a key typing `ch` delivers: Enter, Tab, Backspace and Esc for
// their control characters ('\n' counts as Enter), otherwise the character
// with its scan code.
std::uint16_t word_for_char(std::uint8_t ch);

// Scan code of function key n (1-12); 0 for other n.
std::uint8_t scan_for_function_key(int n);

// Keypad digit key 0-9: the scan code it shares with the grey key of its
// compass direction.
std::uint8_t scan_for_keypad(int digit);
// The word keypad digit key 0-9 delivers: the digit with NumLock on, a
// character byte of 0 with NumLock off.
std::uint16_t keypad_word(int digit, bool numlock);

// A named key of a script: a single character ("A", "?"), "space", Enter,
// Esc, Backspace, Tab, F1-F12, Up, Down, Left, Right, Home, End, PgUp,
// PgDn, Ins, Del (grey keys) or KP0-KP9. Multi-character names are matched
// without regard to case.
struct NamedKey {
    std::uint16_t word = 0;  // for every key but the keypad digits
    int keypad = -1;         // 0-9 for a keypad digit key, resolved by NumLock
};
std::optional<NamedKey> parse_key_name(const std::string& name);

}  // namespace kv::keys
