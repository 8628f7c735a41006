#pragma once
// The one formatter for texts that come from data files (the string file
// above all). Each "%" conversion in the text is matched against the
// arguments the caller supplies; a conversion that does not fit its
// argument, or has none, is copied literally instead of being trusted.
// The output is bounded.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kv {

class FmtArg {
public:
    enum class Kind { Int, Str, Real };
    FmtArg(int v) : kind_(Kind::Int), i_(v) {}
    FmtArg(long v) : kind_(Kind::Int), i_(v) {}
    FmtArg(long long v) : kind_(Kind::Int), i_(v) {}
    FmtArg(unsigned v) : kind_(Kind::Int), i_(v) {}
    FmtArg(short v) : kind_(Kind::Int), i_(v) {}
    FmtArg(double v) : kind_(Kind::Real), d_(v) {}
    FmtArg(const char* s) : kind_(Kind::Str), s_(s ? s : "") {}
    FmtArg(std::string_view s) : kind_(Kind::Str), s_(s) {}
    FmtArg(const std::string& s) : kind_(Kind::Str), s_(s) {}

    Kind kind() const { return kind_; }
    long long as_int() const { return i_; }
    double as_real() const { return d_; }
    std::string_view as_str() const { return s_; }

private:
    Kind kind_;
    long long i_ = 0;
    double d_ = 0;
    std::string_view s_;
};

inline constexpr std::size_t kFormatLimit = 4096;

// Supports %d %i %u %x %X %o %c (integer arguments), %s (text), %f %F %e
// %E %g %G (real), %% and flags "-+ #0", width and precision given as
// digits (each capped at 200), and the length modifiers hh, h, l, ll. For
// %d and %i, h and hh cut the value to short and signed char; the unsigned
// conversions show the value as unsigned char (hh), unsigned short (h),
// unsigned int (none) or 64 bits (l, ll). Flags that a conversion does not
// define are dropped.
//
// The format is never trusted. Conversions take the arguments in order,
// and a conversion uses the next argument only when its kind fits (Int
// for the integer conversions and %c, Str for %s, Real for the real
// ones). When it does not fit, when no argument is left, or when the
// conversion is unknown or incomplete ("%n", "%p", "%*d", a "%" at the
// end), the conversion's text is copied literally and the argument is NOT
// used up: format_checked("%s %d", {5}) gives "%s 5". Arguments left over
// are ignored. The result holds at most `limit` bytes.
std::string format_checked(std::string_view fmt, std::initializer_list<FmtArg> args,
                           std::size_t limit = kFormatLimit);

}  // namespace kv
