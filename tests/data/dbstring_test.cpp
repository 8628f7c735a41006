// Checks the shipped string file against what the programs rely on: it
// loads, every number the code uses has a text, the menu's hot keys can be
// typed, formats carry the conversions their callers pass, and the texts
// that other code parses or lays out keep the shape that code needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"
#include "foundation/string_ids.h"
#include "foundation/strings.h"
#include "tests/support/recording_reporter.h"

namespace kv {
namespace {

const std::string kStringFile = KV_DATA_DIR "/dbstring";
constexpr int kLastNumber = 600;

using test::RecordingReporter;

class ShippedStrings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(table_.lis_init(kStringFile, reporter_), 0) << kStringFile;
        ASSERT_TRUE(reporter_.warnings.empty()) << reporter_.warnings.front();
    }
    void TearDown() override { table_.free_strings(); }

    std::string text(int n) const { return table_.get_string(n); }

    StringTable table_;
    RecordingReporter reporter_;
};

bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The conversions of a format in order, as "%d%s": integer conversions are
// written %d, real ones %f; "%%" is not a conversion.
std::string conversions(std::string_view f) {
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        std::size_t j = i + 1;
        while (j < f.size() && std::strchr("-+ #0123456789.hl", f[j]) != nullptr) ++j;
        if (j >= f.size()) {
            out += "%?";
            break;
        }
        const char c = f[j];
        if (c == '%') {
            if (j != i + 1) out += "%?";
        } else if (std::strchr("diouxXc", c) != nullptr) {
            out += "%d";
        } else if (std::strchr("feEgG", c) != nullptr) {
            out += "%f";
        } else if (c == 's') {
            out += "%s";
        } else {
            out += "%?";
        }
        i = j;
    }
    return out;
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::string w;
    for (char c : s) {
        if (c == ' ') {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

TEST_F(ShippedStrings, LoadsWithoutWarning) {
    EXPECT_TRUE(table_.loaded());
    EXPECT_TRUE(reporter_.warnings.empty());
}

TEST(ShippedStringFile, EveryLineFitsTheLineReader) {
    std::ifstream in(kStringFile, std::ios::binary);
    ASSERT_TRUE(in) << kStringFile;
    std::string all;
    char buf[4096];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) all.append(buf, static_cast<std::size_t>(in.gcount()));
    ASSERT_FALSE(all.empty());
    std::size_t start = 0;
    int line = 1;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        const std::size_t len = (end == std::string::npos ? all.size() : end + 1) - start;
        EXPECT_LE(len, 158u) << "line " << line;
        if (end == std::string::npos) break;
        start = end + 1;
        ++line;
    }
    EXPECT_EQ(all.back(), '\n');
}

TEST_F(ShippedStrings, TextsTheProgramsUseArePresent) {
    struct Range {
        int first, last;
    };
    using namespace sid;
    const Range used[] = {
        {kNameItemKeys, kStateOff},
        {kFatalLabel, kFatalLabel},
        {kFinished, kTaggedReportQuestion},
        {kLogFileName, kNoDatabaseTitle},
        {kNoPossessions, kHerdSizePrompt},
        {kAmountPrompt, kTerrainNameLast},
        {kTerrainSymbolFirst, kTerrainSymbolLast},
        {kDirectionFirst, kDirectionLast},
        {kRoadWordFirst, kRoadWordLast},
        {kMenuLabelFirst, kMenuLabelLast},
        {kHelpFirst, kHelpLast},
        {kGuildTypeFirst, kGuildTypeLast},
        {kWallTypeFirst, kWallTypeLast},
        {kAttributeLabelFirst, kAttributeLabelLast},
        {kEquipmentLabelFirst, kReligionLabel},
        {kMarkFirst, kMarkLast},
        {kSkillFirst, kSkillLast},
        {kForceTypeFirst, kForceTypeLast},
        {kCultureFirst, kCultureLast},
        {kUnitCountLabel, kUnitLevelLabelLast},
        {kTroopGradeFirst, kTroopGradeLast},
        {kImportTypeFirst, kImportTypeLast},
        {kConflictModeFirst, kConflictModeLast},
        {kCategoryForcesLabel, kCategoryProvincesLabel},
        {kAttributeFormatFirst, kStatFormatLast},
        {kEquipmentSlotLetters, kNameSearchBadKind},
        {kViewUnknownKind, kMissingForceInCell},
        {kContainerElsewhere, kItemTempCannotCreate},
        {kGraphicsModeFailed, kColourFileMissing},
        {kTreeOutOfMemory, kDuplicateIdFormat},
        {kHeraldryOutOfMemory, kMenuTableBad},
        {kPrinterFault, kReportMissingForce},
    };
    for (const Range& r : used) {
        for (int n = r.first; n <= r.last; ++n) EXPECT_FALSE(text(n).empty()) << "string " << n;
    }
}

TEST_F(ShippedStrings, MenuHotKeysCanBeTypedAndDifferAmongSiblings) {
    // Children of each menu entry; the root's records 11-26 carry fixed key
    // codes instead of strings.
    struct Group {
        int parent;
        std::vector<int> records;
        std::vector<char> fixed_codes;
    };
    const Group groups[] = {
        {0, {1, 27, 28, 29, 30, 36, 37, 44, 51}, {1, 2, 3, 4, 14, 15, 16, 17, 18, 19, 20, 21, 22, 5, 6, 13}},
        {1, {2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
        {30, {31, 32, 33, 34, 35}, {}},
        {37, {38, 39, 40, 41, 42, 43}, {}},
        {44, {45, 46, 47, 48, 49, 50}, {}},
    };
    for (const Group& g : groups) {
        std::set<char> keys(g.fixed_codes.begin(), g.fixed_codes.end());
        for (int r : g.records) {
            const std::string hot = text(sid::kMenuHotKeyFirst + r);
            ASSERT_FALSE(hot.empty()) << "menu record " << r;
            const char key = hot[0];
            // Typed letters are upper-cased before the comparison, so a
            // lower-case hot key could never be chosen; "?" shows the help.
            EXPECT_FALSE(is_lower_letter(key)) << "menu record " << r;
            EXPECT_NE(key, '?') << "menu record " << r;
            EXPECT_TRUE(std::isprint(static_cast<unsigned char>(key))) << "menu record " << r;
            EXPECT_TRUE(keys.insert(upper(key)).second)
                << "hot key " << key << " of record " << r << " repeats under record " << g.parent;
        }
    }
}

TEST_F(ShippedStrings, SubmenuLabelsAndHelpLinesFitThePromptArea) {
    // The prompt area spans columns 2-77; a help line starts one column
    // after the prompt line "> " followed by the submenu label and a blank.
    constexpr int kPromptWidth = 76;
    struct Menu {
        int record;  // 0 for the root
        int help;    // help index h: strings 303+2h and 304+2h
    };
    const Menu menus[] = {{0, 1}, {30, 2}, {37, 3}, {1, 4}, {44, 5}};
    for (const Menu& m : menus) {
        std::size_t prompt = 2;
        if (m.record != 0) {
            const std::string label = text(sid::kMenuLabelFirst + m.record);
            EXPECT_FALSE(label.empty());
            EXPECT_LE(label.size(), 56u) << "menu record " << m.record;
            prompt += label.size() + 1;
        }
        for (int n : {303 + 2 * m.help, 304 + 2 * m.help}) {
            EXPECT_LE(prompt + 1 + text(n).size(), static_cast<std::size_t>(kPromptWidth))
                << "help string " << n;
        }
    }
}

TEST_F(ShippedStrings, AnswerKeySetsHoldTheirAnswers) {
    using namespace sid;
    for (int set : {kNameItemKeys, kYesNoKeys, kSaveBeforeOpenKeys}) {
        const std::string keys = text(set);
        for (char c : keys) EXPECT_FALSE(is_lower_letter(c)) << "key set " << set;
        EXPECT_NE(keys.find(text(kYesAnswer)[0]), std::string::npos) << "key set " << set;
    }
    EXPECT_NE(text(kYesNoKeys).find(text(kNoAnswer)[0]), std::string::npos);
    EXPECT_NE(text(kSaveBeforeOpenKeys).find(text(kCancelAnswer)[0]), std::string::npos);
    const std::set<char> answers = {text(kYesAnswer)[0], text(kNoAnswer)[0], text(kCancelAnswer)[0]};
    EXPECT_EQ(answers.size(), 3u);
}

TEST_F(ShippedStrings, FormatsCarryTheConversionsTheirCallersPass) {
    using namespace sid;
    struct Format {
        int number;
        const char* conv;
    };
    std::vector<Format> formats = {
        {kSpecialNumberFormat, "%d"},
        {kPossessionMoveAllQuestion, "%s"},
        {kPossessionMovePrompt, "%s"},
        {kProvinceHeadingFormat, "%d%d"},
        {kProvinceFertilityFormat, "%f"},
        {kProvinceClearedFormat, "%d"},
        {kProvinceLumberFormat, "%d"},
        {kProvinceStoneFormat, "%d"},
        {kProvinceIronFormat, "%d"},
        {kProvinceExtraFormat, "%d"},
        {kPanelFertilityFormat, "%f"},
        {kPanelClearedLumberFormat, "%d%d"},
        {kPanelStoneIronFormat, "%d%d"},
        {kPanelExtraFormat, "%d"},
        {kBalancedSaveFormat, "%s"},
        {kResourceResultsFormat, "%s"},
        {kResourceProvinceFormat, "%d%d%d"},
        {kCharacterHoldsFormat, "%s%d"},
        {kObjectHoldsFormat, "%s%d"},
        {kMarketOfferFormat, "%s%s%d%f"},
        {kProximityFormat, "%d%d%d"},
        {kReportProgressFormat, "%d%d%d%d"},
        {kTroopGradeFormat, "%d%s"},
        {kTroopReadyFormat, "%d"},
        {kTroopTransferFormat, "%s"},
        {kTroopEditUnitFormat, "%d"},
        {kTroopNumberedLabelFormat, "%d"},
        {kTransferWhichFormat, "%s"},
        {kItemFileNotFoundFormat, "%s%s"},
        {kMapVersionTooNewFormat, "%s%d"},
        {kMapVersionTooOldFormat, "%d"},
        {kItemListOrderFormat, "%d"},
        {kDuplicateIdFormat, "%d%d"},
    };
    for (int n = kAttributeFormatFirst; n <= kStatFormatLast; ++n) formats.push_back({n, "%s"});

    std::set<int> is_format;
    for (const Format& f : formats) {
        is_format.insert(f.number);
        EXPECT_EQ(conversions(text(f.number)), f.conv) << "string " << f.number << ": " << text(f.number);
    }
    // Every other text is printed as it stands; a stray "%" in one would
    // be mangled if it ever went through the formatter.
    for (int n = 1; n <= kLastNumber; ++n) {
        if (is_format.count(n) == 0) {
            EXPECT_EQ(text(n).find('%'), std::string::npos) << "string " << n;
        }
    }
}

TEST_F(ShippedStrings, TextsThatAreReadBackKeepTheirShape) {
    using namespace sid;
    // The importer compares these with single report tokens.
    for (int n : {kGuildTypeTemple, kForceTypeTown}) EXPECT_EQ(words(text(n)).size(), 1u) << "string " << n;
    for (int n = kMarkFirst; n <= kMarkLast; ++n) EXPECT_EQ(words(text(n)).size(), 1u) << "mark " << n;

    // Attribute formats: one "%s" and one tag word before or after it; the
    // tag identifies the attribute when a description is read back.
    std::set<std::string> tags;
    for (int n = kAttributeFormatFirst; n <= kStatFormatLast; ++n) {
        const std::vector<std::string> w = words(text(n));
        ASSERT_EQ(w.size(), 2u) << "string " << n;
        const bool tag_after = w[0] == "%s";
        EXPECT_TRUE(tag_after || w[1] == "%s") << "string " << n;
        EXPECT_TRUE(tags.insert(tag_after ? w[1] : w[0]).second) << "string " << n;
    }

    const std::string slots = text(kEquipmentSlotLetters);
    EXPECT_GE(slots.size(), 6u);
    EXPECT_EQ(std::set<char>(slots.begin(), slots.begin() + 6).size(), 6u);

    // Terrain symbols: printable, distinct, and never the blank-cell mark "&"
    // of tagged grid reports.
    std::set<char> symbols;
    for (int n = kTerrainSymbolFirst; n <= kTerrainSymbolLast; ++n) {
        const char c = text(n)[0];
        EXPECT_TRUE(c > ' ' && c < 0x7f) << "string " << n;
        EXPECT_NE(c, '&') << "string " << n;
        EXPECT_TRUE(symbols.insert(c).second) << "string " << n;
    }

    // The label's hot letter is the key that cycles its conflict mode.
    EXPECT_EQ(upper(text(kCategoryForcesLabel)[0]), 'C');
    EXPECT_EQ(upper(text(kCategoryCharactersLabel)[0]), 'F');
    EXPECT_EQ(upper(text(kCategoryGuildsLabel)[0]), 'G');
    ASSERT_GE(text(kCategoryMarketsLabel).size(), 4u);
    EXPECT_EQ(upper(text(kCategoryMarketsLabel)[3]), 'K');
    EXPECT_EQ(upper(text(kCategoryProvincesLabel)[0]), 'P');
}

TEST_F(ShippedStrings, MonthListFindsEveryMonth) {
    // Dates are read by cutting the month word to four letters and looking
    // for it in the list, whose entries stand every five characters.
    const char* const months[] = {"january", "february", "march",     "april",   "may",      "june",
                                  "july",    "august",   "september", "october", "november", "december"};
    const std::string list = text(sid::kMonthList);
    for (std::size_t m = 0; m < 12; ++m) {
        const std::string name = months[m];
        for (const std::string& word : {name.substr(0, 3), name.substr(0, 4)}) {
            const std::size_t pos = list.find(word);
            ASSERT_NE(pos, std::string::npos) << word;
            EXPECT_EQ(pos / 5, m) << word;
        }
    }
}

TEST_F(ShippedStrings, TextsFitTheirFields) {
    using namespace sid;
    struct Width {
        int first, last;
        std::size_t max;
    };
    const Width widths[] = {
        {kEchoIndicator, kFileIndicator, 5},           // right end of the prompt area
        {kPressAKey, kPressAKey, 15},                  // 16 columns left of a box edge
        {kStateOn, kStateOff, 4},                      // importer pause field
        {kYesValue, kNoValue, 4},                      // importer backup field
        {kImportTypeFirst, kImportTypeLast, 10},       // importer type field
        {kConflictModeFirst, kConflictModeLast, 19},   // importer conflict fields
        {kCategoryForcesLabel, kCategoryProvincesLabel, 11},
        {kDirectionFirst, kDirectionLast, 3},          // compass rose, 3 columns apart
        {kSkillFirst, kSkillLast, 14},                 // skill lists, 20 columns apart
        {kLogFileName, kLogFileName, 12},              // a plain 8.3 file name
    };
    for (const Width& w : widths) {
        for (int n = w.first; n <= w.last; ++n) EXPECT_LE(text(n).size(), w.max) << "string " << n;
    }
    EXPECT_EQ(text(kLogFileName).find_first_of("\\/:"), std::string::npos);
}

// Every message shown in the warning or fatal-error box fits on its row:
// the box runs from column 13 to 70, "WARNING: " (or string 10) comes first.
TEST_F(ShippedStrings, MessagesFitTheirBox) {
    using namespace sid;
    constexpr std::size_t kBoxRow = 70 - 13 + 1;
    const std::size_t room = kBoxRow - std::max(std::string("WARNING: ").size(), text(kFatalLabel).size());
    const int boxed[] = {
        kBalancedSaveOutOfMemory, kCannotCreateFile, kColourFileMissing, kContainerElsewhere, kFreeTextAlreadyFree,
        kFreeTextBadHandle, kGetTextBadHandle, kGetTextBadOffset, kGraphicsModeFailed, kItemListCannotAppend,
        kItemListCannotOpen, kItemListOnlyHeader, kItemListShort, kItemPickClosedOutOfTurn,
        kItemPickOpenedOutOfTurn, kItemTempCannotCreate, kMapFileMissing, kMapOutOfMemory, kMenuTableBad,
        kMissingForceInCell, kNameSearchBadKind, kPrinterFault, kStorageGrowOutOfMemory, kTextStoreCannotWrite,
        kTextStoreDamaged, kTextStoreOutOfMemory, kTreeFileMissing, kTreeOutOfMemory, kViewUnknownKind,
        kHeraldryOutOfMemory, kBadTerrainCount, kViewUnknownKind};
    for (int n : boxed) EXPECT_LE(text(n).size(), room) << "string " << n << ": " << text(n);
    // Formats, with their widest arguments.
    std::string dup = text(kDuplicateIdFormat);
    dup.replace(dup.find("%d"), 2, "-32768");
    dup.replace(dup.find("%d"), 2, "4");
    EXPECT_LE(dup.size(), room) << dup;
    std::string order = text(kItemListOrderFormat);
    order.replace(order.find("%d"), 2, "-32768");
    EXPECT_LE(order.size(), room) << order;
}

TEST_F(ShippedStrings, ImporterScreenDefaultsTo200Lines) {
    std::string standard = text(sid::kVideoStandard);
    for (char& c : standard) c = upper(c);
    EXPECT_NE(standard, "PAL");
}

TEST_F(ShippedStrings, TextsLeaveRoomInTheTable) {
    std::size_t bytes = 0;
    for (int n = 1; n <= kLastNumber; ++n) bytes += std::strlen(table_.get_string(n)) + 1;
    EXPECT_LT(bytes, 30000u);
}

}  // namespace
}  // namespace kv
