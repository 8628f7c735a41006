#pragma once
// Troop units: the guards a guild or marketplace holds inline, and the troop
// block of eight units and eight leaders a force may keep in the text store
// (its `troops` handle). While a force has a block, its soldier figures are
// derived from the units. Also the unit lines of the screens and the
// descriptions, and Abbrev, the short form of an item name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "world/records.h"

namespace kv {

inline constexpr int kTroopUnits = 8;
inline constexpr int kTroopLeaders = 8;
inline constexpr int kTroopGrades = 14;  // grade values 0..13
static_assert(sizeof(TroopBlock) == 356);
inline constexpr std::uint16_t kTroopBlockSize = sizeof(TroopBlock);

// A unit with no soldiers is an empty slot (a negative count counts as none).
inline bool unit_is_empty(const TroopUnit& u) { return u.unit_count <= 0; }
bool every_unit_empty(const TroopBlock& b);

// The force's block, only when the handle leads to a block of exactly 356
// bytes; nullopt for -1 and for anything else (a damaged handle).
std::optional<TroopBlock> stored_troop_block(TextStore& text, TextHandle handle);
// The stored block, or a new block when there is none.
TroopBlock load_troop_block(TextStore& text, TextHandle handle);
// Releases the old block (when the handle leads to one) and stores the
// block, returning its handle. A block with every unit empty and the head
// of a new block is not stored: the result is then -1.
[[nodiscard]] TextHandle store_troop_block(TextStore& text, TextHandle old_handle,
                                           const TroopBlock& block);

// A force's soldier figures as shown: the record's own fields, or, while the
// force has a troop block, the summary derived from its units.
struct SoldierFigures {
    int mounted = 0;
    int bowmen = 0;
    int footmen = 0;
    std::int16_t race[2] = {0, 0};
    std::int16_t status[2] = {0, 0};
    bool from_units = false;
};
// footmen = the sum of the unit counts, mounted = bowmen = 0; the races are
// the two `unit_kind` 0 values with the largest summed count, the statuses
// the two values among `unit_kind` 1 and 2. Ties go to the most recently
// increased total.
SoldierFigures troop_summary(const TroopBlock& block);
SoldierFigures force_soldiers(TextStore& text, const ForceRecord& force);
// Sum of the unit counts (empty units count 0).
int troop_total(const TroopBlock& block);

// The name of an item for a unit line: the item list's name, "#n" when the
// list has none.
std::string unit_item_name(const ItemList& items, std::int16_t item);
// The name of a grade: string 473 + value, or the number when the value is
// outside 0..13.
std::string troop_grade_name(const StringTable& strings, int grade);

// Line 1 (count, kinds, ratings, leader) and line 2 (gear, values, levels)
// of unit `number` (1-8). An empty unit gives only "n ". The compact form
// is the one shown on screen.
std::string unit_line_1(int number, const TroopUnit& unit, bool compact, const ItemList& items);
std::string unit_line_2(int number, const TroopUnit& unit, bool compact, const ItemList& items,
                        const StringTable& strings, Reporter* rep = nullptr);

// The unit table of a description, one entry per line with its tag.
inline constexpr int kUnitHeadingTag = 16;
inline constexpr int kUnitLine1Tag = 17;
inline constexpr int kUnitLine2Tag = 18;
struct TaggedLine {
    int tag = 0;
    std::string text;
};
// Nothing for a force without a block or whose units are all empty, and
// for guards with no soldiers.
std::vector<TaggedLine> unit_table(TextStore& text, const ForceRecord& force, const ItemList& items,
                                   const StringTable& strings);
std::vector<TaggedLine> unit_table(const TroopUnit& guards, const ItemList& items,
                                   const StringTable& strings);

// A short form of an item name in about 10 characters: "Giant Spider"
// becomes "Gnt Spider", "Crossbowmen" "Crssbwmn". A result that would reach
// 50 bytes is cut to 49 (with the warning "Abbrev - buffer overflow" when a
// reporter is given).
std::string Abbrev(std::string_view name, Reporter* rep = nullptr);

}  // namespace kv
