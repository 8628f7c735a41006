#include "foundation/format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kv {
namespace {

constexpr int kMaxWidth = 200;  // also the largest precision

struct Conversion {
    bool minus = false, plus = false, space = false, hash = false, zero = false;
    int width = -1;
    int precision = -1;
    int length = 0;  // -2 hh, -1 h, 0 none, 1 l, 2 ll
    char conv = 0;
};

// Reads a run of digits, saturating at kMaxWidth.
int read_number(std::string_view fmt, std::size_t& i) {
    int v = 0;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        v = std::min(kMaxWidth, v * 10 + (fmt[i] - '0'));
        ++i;
    }
    return v;
}

// Parses the conversion that starts at fmt[start] == '%'. On success
// returns true with `end` one past the conversion character; otherwise
// `end` is where the literal copy stops (a '%' that follows is left to
// start a conversion of its own).
bool parse_conversion(std::string_view fmt, std::size_t start, Conversion& s, std::size_t& end) {
    std::size_t i = start + 1;
    for (; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c == '-') s.minus = true;
        else if (c == '+') s.plus = true;
        else if (c == ' ') s.space = true;
        else if (c == '#') s.hash = true;
        else if (c == '0') s.zero = true;
        else break;
    }
    if (i < fmt.size() && fmt[i] >= '1' && fmt[i] <= '9') s.width = read_number(fmt, i);
    if (i < fmt.size() && fmt[i] == '.') {
        ++i;
        s.precision = read_number(fmt, i);
    }
    if (i < fmt.size() && fmt[i] == 'h') {
        ++i;
        s.length = -1;
        if (i < fmt.size() && fmt[i] == 'h') {
            ++i;
            s.length = -2;
        }
    } else if (i < fmt.size() && fmt[i] == 'l') {
        ++i;
        s.length = 1;
        if (i < fmt.size() && fmt[i] == 'l') {
            ++i;
            s.length = 2;
        }
    }
    if (i >= fmt.size()) {
        end = fmt.size();
        return false;
    }
    char c = fmt[i];
    switch (c) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
        case 's': case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
            s.conv = c;
            end = i + 1;
            return true;
        case '%':
            end = i;  // the '%' starts the next conversion
            return false;
        default:
            end = i + 1;
            return false;
    }
}

FmtArg::Kind kind_of(char conv) {
    switch (conv) {
        case 's': return FmtArg::Kind::Str;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': return FmtArg::Kind::Real;
        default: return FmtArg::Kind::Int;
    }
}

// Builds a printf conversion from the parsed pieces, keeping only flags
// that are defined for the conversion.
std::string build_conversion(const Conversion& s, const char* length) {
    bool is_signed = s.conv == 'd' || s.conv == 'i';
    bool is_real = kind_of(s.conv) == FmtArg::Kind::Real;
    bool is_alt = s.conv == 'x' || s.conv == 'X' || s.conv == 'o' || is_real;
    std::string f = "%";
    if (s.minus) f += '-';
    if (s.plus && (is_signed || is_real)) f += '+';
    if (s.space && (is_signed || is_real)) f += ' ';
    if (s.hash && is_alt) f += '#';
    if (s.zero && s.conv != 'c') f += '0';
    if (s.width >= 0) f += std::to_string(s.width);
    if (s.precision >= 0 && s.conv != 'c') f += '.' + std::to_string(s.precision);
    f += length;
    f += s.conv;
    return f;
}

void append_printf(std::string& out, const std::string& conv, auto value) {
    // The widest result: a width or precision of 200 plus the 309 digits
    // of the largest double and its sign, point and exponent.
    char buf[640];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::snprintf(buf, sizeof buf, conv.c_str(), value);
#pragma GCC diagnostic pop
    if (n < 0) return;
    out.append(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
}

void format_int(std::string& out, const Conversion& s, long long v) {
    switch (s.conv) {
        case 'd':
        case 'i':
            if (s.length == -1) v = static_cast<short>(v);
            if (s.length == -2) v = static_cast<signed char>(v);
            append_printf(out, build_conversion(s, "ll"), v);
            return;
        case 'c':
            append_printf(out, build_conversion(s, ""), static_cast<int>(static_cast<unsigned char>(v)));
            return;
        default: {
            // An unsigned conversion shows a value as the C type its length
            // modifier names; without one, as a 32-bit unsigned int.
            unsigned long long u = static_cast<unsigned long long>(v);
            if (s.length == 0) u = static_cast<unsigned int>(u);
            if (s.length == -1) u = static_cast<unsigned short>(u);
            if (s.length == -2) u = static_cast<unsigned char>(u);
            append_printf(out, build_conversion(s, "ll"), u);
            return;
        }
    }
}

void format_str(std::string& out, const Conversion& s, std::string_view v) {
    if (s.precision >= 0) v = v.substr(0, static_cast<std::size_t>(s.precision));
    std::size_t pad = s.width > 0 && static_cast<std::size_t>(s.width) > v.size()
                          ? static_cast<std::size_t>(s.width) - v.size()
                          : 0;
    if (!s.minus) out.append(pad, ' ');
    out.append(v);
    if (s.minus) out.append(pad, ' ');
}

}  // namespace

std::string format_checked(std::string_view fmt, std::initializer_list<FmtArg> args,
                           std::size_t limit) {
    std::string out;
    const FmtArg* next = args.begin();
    std::size_t i = 0;
    while (i < fmt.size() && out.size() < limit) {
        char c = fmt[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        Conversion s;
        std::size_t end = i;
        bool ok = parse_conversion(fmt, i, s, end);
        if (!ok || next == args.end() || next->kind() != kind_of(s.conv)) {
            out.append(fmt.substr(i, end - i));
            i = end;
            continue;
        }
        switch (next->kind()) {
            case FmtArg::Kind::Int: format_int(out, s, next->as_int()); break;
            case FmtArg::Kind::Str: format_str(out, s, next->as_str()); break;
            case FmtArg::Kind::Real: append_printf(out, build_conversion(s, ""), next->as_real()); break;
        }
        ++next;
        i = end;
    }
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace kv
