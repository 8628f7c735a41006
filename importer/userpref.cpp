/*
 * Converts the importer's settings between UserPrefs and the byte image of their file. Loading
 * reads a bounded amount and passes it to parse_userpref, falling back to the defaults if that
 * fails; saving builds the image with userpref_bytes and writes it in one atomic step. The writer
 * uses a fixed name length, while the reader follows the length stored in the image.
 */
#include "importer/userpref.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "foundation/atomic_file.h"
#include "importer/object_source.h"

namespace kv {

namespace {

// The largest file the layout can describe: 4 name fields of 65535 bytes.
constexpr std::size_t kLargestUserpref = kUserprefHead + 4 * std::size_t{0xFFFF};

// The name ends at the first NUL, at the end of the field or after 49 bytes, so a field without a
// NUL is not read past its end.
std::string name_from_field(std::span<const std::uint8_t> field) {
    const std::size_t limit = std::min(field.size(), kProfileNameMax);
    std::size_t n = 0;
    while (n < limit && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field.data()), n);
}

// The resize fills the field with zeros first. A name is cut to 49 bytes, so at least 11 NULs
// follow it in the 60.
void put_name(std::vector<std::uint8_t>& out, std::string_view name) {
    const std::size_t start = out.size();
    out.resize(start + kUserprefNameField, 0);
    const std::size_t n = std::min(name.size(), kProfileNameMax);
    std::copy_n(name.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(start));
}

}  // namespace

UserPrefs default_userpref() {
    UserPrefs p;
    p.type = 0;
    for (ImportProfile& prof : p.profiles) {
        prof.master_name.clear();
        prof.import_name.clear();
        prof.options = {1, 1, 1, 1, 1, 1, kBackupMaster | kPauseStatus, 0};
    }
    return p;
}

std::vector<std::uint8_t> userpref_bytes(const UserPrefs& prefs) {
    std::vector<std::uint8_t> out;
    out.reserve(kUserprefSize);
    out.push_back(prefs.type);
    out.push_back(static_cast<std::uint8_t>(kUserprefNameField & 0xFF));
    out.push_back(static_cast<std::uint8_t>(kUserprefNameField >> 8));
    for (const ImportProfile& prof : prefs.profiles) out.insert(out.end(), prof.options.begin(), prof.options.end());
    for (const ImportProfile& prof : prefs.profiles) {
        put_name(out, prof.master_name);
        put_name(out, prof.import_name);
    }
    return out;
}

std::optional<UserPrefs> parse_userpref(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kUserprefHead) return std::nullopt;
    const std::size_t field = static_cast<std::size_t>(bytes[1]) | (static_cast<std::size_t>(bytes[2]) << 8);
    // This check covers the four name fields, so the subspans below stay inside the image. Extra
    // bytes at the end are ignored.
    if (bytes.size() < kUserprefHead + 4 * field) return std::nullopt;

    UserPrefs p;
    p.type = bytes[0] <= 1 ? bytes[0] : 0;
    for (std::size_t k = 0; k < 2; ++k) {
        ImportProfile& prof = p.profiles[k];
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(3 + 8 * k), kOptionBytes, prof.options.begin());
        for (int c = 0; c < kConflictCategories; ++c) {
            std::uint8_t& m = prof.options[static_cast<std::size_t>(c)];
            if (m >= kConflictModes) m = 1;
        }
        // With a field length of 60, profile 1 starts at 19 + 2 * 1 * 60 = 139 and its import name
        // at 199.
        const std::size_t base = kUserprefHead + 2 * k * field;
        prof.master_name = name_from_field(bytes.subspan(base, field));
        prof.import_name = name_from_field(bytes.subspan(base + field, field));
    }
    return p;
}

UserPrefs load_userpref(const std::string& path, Sys& sys) {
    std::unique_ptr<std::FILE, FileCloser> f(sys.fopen(path.c_str(), "rb"));
    if (!f) return default_userpref();
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[4096];
    while (bytes.size() < kLargestUserpref) {
        const std::size_t want = std::min(sizeof buf, kLargestUserpref - bytes.size());
        const std::size_t got = std::fread(buf, 1, want, f.get());
        bytes.insert(bytes.end(), buf, buf + got);
        if (got < want) break;
    }
    // A short read ends the loop both at the end of the file and on an error; ferror tells them
    // apart, so a partly read file is not parsed.
    if (std::ferror(f.get())) return default_userpref();
    return parse_userpref(bytes).value_or(default_userpref());
}

bool save_userpref(const std::string& path, const UserPrefs& prefs, Sys& sys) {
    const std::vector<std::uint8_t> bytes = userpref_bytes(prefs);
    return write_file_atomic(path, bytes.data(), bytes.size(), sys);
}

}  // namespace kv
