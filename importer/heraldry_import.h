#pragma once
// Coats of arms of a report turned into heraldry table indexes: the entry
// of the owning position, or an entry with the same colours, or a new
// entry; the user is asked when a position's colours seem to have changed.
//
// The table's capacity is the database's position count; used entries
// come first and an entry whose position is -1 ends them. Every walk of
// the table stops at its capacity.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/reporter.h"
#include "foundation/text_store.h"
#include "importer/import_dialogs.h"
#include "importer/report_reader.h"
#include "world/database.h"

namespace kv {

// The two lines that describe a coat of arms; an empty line is absent.
struct ArmsDescription {
    std::array<std::string, 2> lines;

    bool empty() const { return lines[0].empty() && lines[1].empty(); }
    // The lines the capture filled.
    static ArmsDescription from_capture(const DescriptionCapture& c);
};

inline constexpr std::string_view kHeraldryFull = "Heraldry table is full!";
inline constexpr std::string_view kHeraldryChanged = "Has position #%d's heraldry changed from:";
inline constexpr std::string_view kHeraldryChangedTo = "to:";
// A score at or above this is no match; 100 when a line differs widely
// or no line could be compared.
inline constexpr int kColoursMatch = 4;
inline constexpr int kNoColourMatch = 100;

class HeraldryImport {
public:
    HeraldryImport(World& world, ImportDialogs& dialogs, Reporter& rep)
        : world_(world), texts_(world.text()), dialogs_(dialogs), rep_(rep) {}

    // The heraldry index for the description and the owning position (0
    // for none; one outside 1..capacity counts as 0); -1 when the table is
    // full or there is nothing to go by.
    int heraldry_for(int position, const ArmsDescription& arms);
    // The entry whose colours match best (a score below 4), or -1.
    int find_heraldry_by_colours(const ArmsDescription& arms);
    // A new entry for the position; -1 after "Heraldry table is full!".
    int add_heraldry(int position, const ArmsDescription& arms);
    // How far the description is from entry `index`: the largest ratio of
    // word distance to the shorter length over the lines present on both
    // sides; 100 when one ratio exceeds 3 or no line compares.
    int colour_score(const ArmsDescription& arms, int index);

    // A heraldry index as a record may keep it: -1, or an entry of the
    // table; anything else becomes -1.
    int checked_index(int index) const;

private:
    int capacity() const { return static_cast<int>(world_.heraldry().size()); }
    // The "changed from ... to ..." question; "Y" stores the new lines.
    void change_dialog(int index, int position, const ArmsDescription& arms);
    void store_lines(HeraldryEntry& e, const ArmsDescription& arms);

    World& world_;
    TextStore& texts_;
    ImportDialogs& dialogs_;
    Reporter& rep_;
};

}  // namespace kv
