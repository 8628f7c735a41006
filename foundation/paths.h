#pragma once
// Every data file lives in the data directory, the current directory,
// named through one prefix.

#include <string>
#include <string_view>

namespace kv {

inline constexpr std::string_view kDataPrefix = "./";

// Whether a name typed for a file of the data directory (a database, an
// item list) is one plain file name there: not empty, no path separator
// ("/" or "\\"), no "..", no NUL or other control character. Anything else
// could reach outside the data directory and is refused before any file is
// read or written.
inline bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

inline std::string data_path(std::string_view name) {
    std::string p(kDataPrefix);
    p += name;
    return p;
}

}  // namespace kv
