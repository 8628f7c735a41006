#pragma once
// String numbers used by the world database (stand-in until the shared
// table of string numbers exists).

namespace kv::sid {

inline constexpr int kItemFileMissingNew = 527;  // item list file missing for a new database
inline constexpr int kNoMemoryMap = 528;         // tile cache / terrain table cannot be set up
inline constexpr int kCantCreateMapTemp = 529;   // map file cannot be written on saving
inline constexpr int kMapFileMissing = 530;      // map file cannot be opened
inline constexpr int kMapVersionNewer = 531;     // "%s" name, "%d" version
inline constexpr int kMapVersionOlder = 532;     // "%d" (4)
inline constexpr int kItemFileMissing = 533;     // followed by the path
inline constexpr int kTerrainCountBad = 534;     // terrain count outside 0..50
inline constexpr int kContainerElsewhere = 537;  // place_force: container stands elsewhere
inline constexpr int kTreeNoMemory = 551;        // fatal: no memory for a tree node
inline constexpr int kDuplicateObject = 552;     // "%d" ID, "%d" kind
inline constexpr int kHeraldryNoMemory = 554;    // heraldry table cannot be allocated
inline constexpr int kTreeFileMissing = 555;     // tree file cannot be opened
inline constexpr int kBalancedNoMemory = 556;    // no memory for the balanced save
inline constexpr int kStoreCantWrite = 559;      // text store file cannot be written

}  // namespace kv::sid
