#pragma once
// Every data file lives in the data directory, the current directory,
// named through one prefix.

#include <string>
#include <string_view>

namespace kv {

inline constexpr std::string_view kDataPrefix = "./";

inline std::string data_path(std::string_view name) {
    std::string p(kDataPrefix);
    p += name;
    return p;
}

}  // namespace kv
