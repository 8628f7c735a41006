// The text store: handles, growth, compaction and the ".stg" file.

#include "foundation/text_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/string_ids.h"
#include "tests/foundation/test_support.h"

namespace kv {
namespace {

using test::FatalError;
using test::RecordingReporter;
using test::ScratchDir;

// A ".stg" image built field by field.
struct Image {
    // The declaration order is the file order: bytes() writes these as the five leading 32-bit
    // words of the header.
    std::int32_t free_count = 0, entry_capacity = 0, byte_capacity = 0, entry_count = 0,
                 bytes_used = 0;
    std::vector<std::uint8_t> area;      // byte_capacity bytes
    std::vector<std::int32_t> entries;   // entry_capacity entries
    int sum_delta = 0;                   // added to the correct check sum

    // Goes through unsigned so that negative values shift cleanly: -1 becomes FF FF FF FF. The low
    // byte comes first whatever the host's byte order.
    static void put32(std::vector<std::uint8_t>& out, std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    // Writes a 24-byte header (five words, two zero bytes for the closed flag, a two-byte check
    // sum), then the area and the entries. The vector sizes are not compared with the capacities,
    // so a test can build a header that contradicts its contents.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        unsigned sum = 0;
        for (std::int32_t v : {free_count, entry_capacity, byte_capacity, entry_count, bytes_used}) {
            put32(out, v);
            // Only the low half of each field counts. For small_image the sum is 1 + 4 + 16 + 3 +
            // 8 = 32, stored as 20 00 in hex.
            sum += static_cast<std::uint32_t>(v) & 0xFFFF;
        }
        sum = (sum + static_cast<unsigned>(sum_delta)) & 0xFFFF;
        out.insert(out.end(), {0, 0, static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8)});
        out.insert(out.end(), area.begin(), area.end());
        for (std::int32_t e : entries) put32(out, e);
        return out;
    }
};

// A small valid image: text "hi" in slot 0, slot 1 free, a block of the
// bytes 7 8 9 in slot 2; a used area of 8 bytes in 16; four entries.
Image small_image() {
    Image im;
    im.free_count = 1;
    im.entry_capacity = 4;
    im.byte_capacity = 16;
    im.entry_count = 3;
    im.bytes_used = 8;
    // Bytes 0 to 2 are the text with its NUL, 3 and 4 the block length 3 with the low byte first,
    // 5 to 7 the block's data. The tail from byte 8 is partly nonzero so that a load or save that
    // clears it is noticed.
    im.area = {'h', 'i', 0, 3, 0, 7, 8, 9, 0xAA, 0xBB, 0, 0, 0, 0, 0, 0xCC};
    // An entry is an offset into the area, or -1 when free. The block's entry points at its length
    // word, offset 3, not at its data. The fourth entry lies beyond entry_count.
    im.entries = {0, -1, 3 | kBlockBit, -1};
    return im;
}

class TextStoreTest : public ::testing::Test {
protected:
    // Gives each warning number a text, so the tests can tell one report from another by comparing
    // with warning(n).
    void SetUp() override { test::load_known_strings(strings, dir.path()); }
    std::string path() const { return dir.file("world.stg"); }
    // A file that does not exist is no error: it leaves an open store with no entries and the
    // starting capacities.
    void open_empty() { store.load_text_store(dir.file("missing.stg")); }
    std::string warning(int n) const { return strings.get_string(n); }

    ScratchDir dir;
    StringTable strings;
    RecordingReporter rep;
    TextStore store{strings, rep};
};

TEST_F(TextStoreTest, MissingFileStartsEmptyAndSlotsAreReused) {
    open_empty();
    EXPECT_FALSE(store.closed());
    EXPECT_EQ(store.entry_count(), 0);
    EXPECT_EQ(store.entry_capacity(), 100);
    EXPECT_EQ(store.byte_capacity(), 2000);
    EXPECT_EQ(store.store_text("Alaric"), 0);
    EXPECT_EQ(store.store_text("Brenna"), 1);
    store.free_text(0);
    EXPECT_EQ(store.store_text("Cato"), 0);
    EXPECT_EQ(store.entry_count(), 2);
    EXPECT_STREQ(store.get_text(0), "Cato");
    EXPECT_STREQ(store.get_text(1), "Brenna");
    // kNoText reads as empty without a warning, unlike the other negative handles.
    EXPECT_STREQ(store.get_text(kNoText), "");
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(TextStoreTest, BlocksCarryBit30AndTheirLength) {
    open_empty();
    const std::uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF};
    TextHandle h = store.store_block(data, sizeof data);
    EXPECT_EQ(h, kBlockBit | 0);
    EXPECT_EQ(std::memcmp(store.get_text(h), data, sizeof data), 0);
    EXPECT_EQ(store.block_length(h), 10);
    // A block takes two bytes for its length word plus its data, 2 + 10 = 12, and no NUL.
    EXPECT_EQ(store.bytes_used(), 12);
    TextHandle empty = store.store_block(nullptr, 0);
    EXPECT_EQ(empty, kBlockBit | 1);
    EXPECT_EQ(store.block_length(empty), 0);
    TextHandle text = store.store_text("x");
    // Zero is the answer for a text as well as for an empty block, so the length alone does not
    // tell them apart.
    EXPECT_EQ(store.block_length(text), 0);
}

TEST_F(TextStoreTest, GrowingKeepsEveryHandle) {
    open_empty();
    std::vector<TextHandle> handles;
    std::vector<std::string> texts;
    // 99 texts of 19 characters take 1980 bytes; the 100th of 20 would
    // reach 2000 bytes used, so the area grows; the 101st grows the table.
    for (int i = 0; i < 101; ++i) {
        texts.push_back(std::string(i == 99 ? 20 : 19, static_cast<char>('A' + i % 26)));
        handles.push_back(store.store_text(texts.back()));
        if (i == 98) {
            EXPECT_EQ(store.byte_capacity(), 2000);
        }
        if (i == 99) {
            EXPECT_EQ(store.byte_capacity(), 4000);
            EXPECT_EQ(store.entry_capacity(), 100);
        }
    }
    // The table grows by 100 entries when all slots are taken, independently of the byte area.
    EXPECT_EQ(store.entry_capacity(), 200);
    EXPECT_EQ(store.byte_capacity(), 4000);
    for (int i = 0; i < 101; ++i) {
        // Handles are slot numbers, so they stay valid when the area or the table grows.
        EXPECT_EQ(handles[static_cast<std::size_t>(i)], i);
        EXPECT_EQ(store.get_text(i), texts[static_cast<std::size_t>(i)]);
    }
}

TEST_F(TextStoreTest, GrowthThresholdIsReachingTheCapacity) {
    // With 1999 bytes used: a text grows the area when its length (without
    // the NUL) would make the used bytes reach 2000; a block counts its
    // length word too.
    struct Case {
        std::size_t text;  // length of the next text, or
        int block;         // length of the next block (-1: a text)
        std::int32_t capacity;
    };
    // The empty text adds 0 to 1999 and stays below 2000, its NUL taking the last byte. One
    // character makes 2000 and grows the area. An empty block makes 1999 + 2 = 2001 and grows it
    // too.
    for (const Case& c : {Case{0, -1, 2000}, Case{1, -1, 4000}, Case{0, 0, 4000}}) {
        TextStore s(strings, rep);
        s.load_text_store(dir.file("missing.stg"));
        // With their NULs the two texts take 1001 + 998 = 1999 bytes.
        s.store_text(std::string(1000, 'a'));
        s.store_text(std::string(997, 'b'));
        ASSERT_EQ(s.bytes_used(), 1999);
        TextHandle h = c.block < 0 ? s.store_text(std::string(c.text, 'c'))
                                   : s.store_block("", static_cast<std::uint16_t>(c.block));
        EXPECT_EQ(s.byte_capacity(), c.capacity) << c.text << " " << c.block;
        // Equality is allowed here, because the empty text fills the area exactly.
        EXPECT_LE(s.bytes_used(), s.byte_capacity());
        EXPECT_EQ(std::string(s.get_text(h)), c.block < 0 ? std::string(c.text, 'c') : "");
    }
}

TEST_F(TextStoreTest, TextLongerThanAGrowthStepGetsRoom) {
    open_empty();
    TextHandle small = store.store_text("small");
    std::string big(5000, 'z');
    TextHandle h = store.store_text(big);
    EXPECT_EQ(store.get_text(h), big);
    EXPECT_STREQ(store.get_text(small), "small");
    EXPECT_EQ(store.byte_capacity(), 6000);  // 5006 bytes need two steps
    // 65535 is the largest length that fits the two-byte length word.
    std::vector<std::uint8_t> block(65535, 0x5A);
    TextHandle b = store.store_block(block.data(), 65535);
    EXPECT_EQ(store.block_length(b), 65535);
    EXPECT_EQ(std::memcmp(store.get_text(b), block.data(), block.size()), 0);
    EXPECT_LT(store.bytes_used(), store.byte_capacity());
}

TEST_F(TextStoreTest, FreeingMoreThanATenthCompacts) {
    open_empty();
    for (int i = 0; i < 20; ++i) store.store_text("text" + std::to_string(i));
    std::int32_t used = store.bytes_used();
    for (int i = 0; i < 10; ++i) store.free_text(i);
    // The count is measured against the entry capacity of 100, not against the 20 entries in use.
    // Until compaction a freed text keeps its bytes, so bytes_used stays the same.
    EXPECT_EQ(store.free_count(), 10);  // 10 * 10 does not exceed 100
    EXPECT_EQ(store.bytes_used(), used);
    // The eleventh free makes 11 * 10 = 110, which exceeds 100 and triggers compaction.
    store.free_text(10);
    // Compaction resets this count although eleven slots are still free, so it must not be read as
    // the number of reusable slots.
    EXPECT_EQ(store.free_count(), 0);
    EXPECT_EQ(store.bytes_used(), 9 * 7);  // "text11".."text19" with NULs
    EXPECT_EQ(store.entry_count(), 20);
    for (int i = 11; i < 20; ++i) EXPECT_EQ(store.get_text(i), "text" + std::to_string(i));
    // Compaction packs in slot order.
    EXPECT_EQ(store.serialize()[24], 't');
    // The freed slots stay reusable after compaction, lowest first.
    EXPECT_EQ(store.store_text("again"), 0);
}

TEST_F(TextStoreTest, BadHandlesWarnAndChangeNothing) {
    open_empty();
    store.store_text("a");
    TextHandle b = store.store_text("b");
    store.free_text(b);
    // The snapshot covers header, area and table, so even a changed free count would show up in
    // the comparison.
    std::vector<std::uint8_t> before = store.serialize();

    store.free_text(b);
    store.free_text(5);
    store.free_text(-7);
    store.free_text(kNoText);  // ignored
    // The slot freed twice gets its own message; 5 lies past the entry count and -7 is negative,
    // so both are bad handles.
    EXPECT_EQ(rep.warnings, (std::vector<std::string>{warning(sid::kFreeTextAlreadyFree),
                                                       warning(sid::kFreeTextBadHandle),
                                                       warning(sid::kFreeTextBadHandle)}));
    EXPECT_EQ(store.serialize(), before);

    rep.warnings.clear();
    EXPECT_STREQ(store.get_text(5), "");
    EXPECT_STREQ(store.get_text(-2), "");
    EXPECT_STREQ(store.get_text(b), "");
    EXPECT_STREQ(store.get_text(kBlockBit | 1), "");
    // Handles outside the table report a bad handle, while a freed slot inside it reports a bad
    // offset. The last call names the same freed slot 1, since the block bit is not part of the
    // slot number.
    EXPECT_EQ(rep.warnings,
              (std::vector<std::string>{warning(sid::kGetTextBadHandle), warning(sid::kGetTextBadHandle),
                                        warning(sid::kGetTextBadOffset),
                                        warning(sid::kGetTextBadOffset)}));
}

TEST_F(TextStoreTest, ClosedStoreDoesNothing) {
    // A store is closed from construction until its first load.
    EXPECT_TRUE(store.closed());
    EXPECT_EQ(store.store_text("x"), kNoText);
    EXPECT_EQ(store.store_block("x", 1), kNoText);
    EXPECT_STREQ(store.get_text(0), "");
    store.free_text(0);
    // Saving a closed store counts as success but must not create a file.
    EXPECT_TRUE(store.save_text_store(path()));
    EXPECT_FALSE(test::fs::exists(path()));
    open_empty();
    store.store_text("x");
    store.release_text_store();
    EXPECT_TRUE(store.closed());
    EXPECT_STREQ(store.get_text(0), "");
    // On a closed store even handles that would be bad elsewhere pass without a warning.
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(TextStoreTest, SavedFileIsByteExact) {
    open_empty();
    ASSERT_EQ(store.store_text("ab"), 0);
    const std::uint8_t block[3] = {1, 2, 3};
    ASSERT_EQ(store.store_block(block, 3), kBlockBit | 1);
    ASSERT_TRUE(store.save_text_store(path()));

    std::vector<std::uint8_t> expected = {
        0, 0, 0, 0,          // free count
        100, 0, 0, 0,        // entry capacity
        0xD0, 0x07, 0, 0,    // byte capacity 2000
        2, 0, 0, 0,          // entry count
        8, 0, 0, 0,          // bytes used
        0, 0,                // closed flag
        0x3E, 0x08,          // check sum 100 + 2000 + 2 + 8 = 2110
        'a', 'b', 0, 3, 0, 1, 2, 3};
    // Unused bytes of a fresh area are written as zeros, up to the full capacity and not just the
    // used part.
    expected.resize(24 + 2000, 0);
    // Slot 0 holds offset 0; slot 1 holds offset 3 with bit 30 set, 0x40000003, low byte first.
    expected.insert(expected.end(), {0, 0, 0, 0, 3, 0, 0, 0x40});
    // The 98 remaining slots are -1, so the file is 24 + 2000 + 400 = 2424 bytes long.
    for (int i = 2; i < 100; ++i)
        for (int k = 0; k < 4; ++k) expected.push_back(0xFF);
    EXPECT_EQ(test::read_bytes(path()), expected);
    // A save goes through a ".new" file beside the target, which must be gone once it succeeds.
    EXPECT_FALSE(test::fs::exists(path() + ".new"));
}

TEST_F(TextStoreTest, LoadedFileKeepsHandlesAndUnusedBytes) {
    Image im = small_image();
    test::write_file(path(), im.bytes());
    store.load_text_store(path());
    EXPECT_STREQ(store.get_text(0), "hi");
    EXPECT_EQ(store.block_length(kBlockBit | 2), 3);
    EXPECT_EQ(store.get_text(kBlockBit | 2)[0], 7);
    EXPECT_STREQ(store.get_text(1), "");
    EXPECT_EQ(rep.warnings, std::vector<std::string>{warning(sid::kGetTextBadOffset)});
    EXPECT_EQ(store.free_count(), 1);
    // Saved again unchanged, the file is the same, unused tail included.
    EXPECT_EQ(store.serialize(), im.bytes());

    // Round trip through save and load after changes.
    EXPECT_EQ(store.store_text("new"), 1);
    // "new" took the free slot 1 and starts at offset 8, over the old tail bytes; 8 + 3 still fits
    // in 16, so the area did not grow.
    ASSERT_TRUE(store.save_text_store(path()));
    TextStore again(strings, rep);
    again.load_text_store(path());
    EXPECT_STREQ(again.get_text(0), "hi");
    EXPECT_STREQ(again.get_text(1), "new");
    EXPECT_EQ(again.block_length(kBlockBit | 2), 3);
    EXPECT_EQ(again.serialize(), store.serialize());
}

TEST_F(TextStoreTest, CheckSumWrapsAt16Bits) {
    Image im;
    im.byte_capacity = 0x10010;  // the sum of the fields passes 65535
    im.area.assign(0x10010, 0);
    im.area[0] = 'x';
    im.bytes_used = 2;
    im.entry_capacity = 1;
    im.entry_count = 1;
    im.entries = {0};
    // The fields add up to 0x10014, of which the file keeps 0x0014.
    test::write_file(path(), im.bytes());
    store.load_text_store(path());
    EXPECT_STREQ(store.get_text(0), "x");
}

// One way to spoil small_image. The change is made before bytes() computes the check sum, so apart
// from the sum_delta case the sum still matches and the loader has to notice the damage itself.
struct Damage {
    const char* name;
    void (*apply)(Image&);
    std::size_t cut = 0;  // bytes removed from the end of the file
};

// Makes a failing case show its name instead of the raw bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedStore : public TextStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStore, IsFatal) {
    Image im = small_image();
    GetParam().apply(im);
    std::vector<std::uint8_t> file = im.bytes();
    // The intact file has 24 + 16 + 16 = 56 bytes. The min keeps the unsigned subtraction from
    // wrapping if a cut is larger than the file.
    file.resize(file.size() - std::min(GetParam().cut, file.size()));
    test::write_file(path(), file);
    try {
        store.load_text_store(path());
        FAIL() << "loaded";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.message, warning(sid::kTextStoreDamaged));
    }
    // A failed load must not leave a half-read store open.
    EXPECT_TRUE(store.closed());
    EXPECT_STREQ(store.get_text(0), "");
}

// The limits are tight: offset 8 equals bytes_used, and a block length of 4 ends at 5 + 4 = 9. A
// block at offset 7 has only half its length word inside the used bytes. With byte 2 overwritten,
// the text runs on to the zero at byte 4, into the block that starts at 3. The cuts leave 14, 39
// and 55 bytes, ending inside the header, the area and the table.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedStore,
    ::testing::Values(
        Damage{"CheckSum", [](Image& im) { im.sum_delta = 1; }},
        Damage{"ShortHeader", [](Image&) {}, 16 + 16 + 10},
        Damage{"ShortArea", [](Image&) {}, 16 + 1},
        Damage{"ShortTable", [](Image&) {}, 1},
        Damage{"NegativeFreeCount", [](Image& im) { im.free_count = -1; }},
        Damage{"NegativeEntryCapacity", [](Image& im) { im.entry_capacity = -4; }},
        Damage{"NegativeByteCapacity", [](Image& im) { im.byte_capacity = -16; }},
        Damage{"NegativeEntryCount", [](Image& im) { im.entry_count = -1; }},
        Damage{"NegativeBytesUsed", [](Image& im) { im.bytes_used = -1; }},
        Damage{"CountAboveCapacity", [](Image& im) { im.entry_count = 5; }},
        Damage{"UsedAboveCapacity", [](Image& im) { im.bytes_used = 17; }},
        Damage{"HugeEntryCapacity", [](Image& im) { im.entry_capacity = 0x7FFFFFFF; }},
        Damage{"HugeByteCapacity", [](Image& im) { im.byte_capacity = 0x7FFFFFF0; }},
        Damage{"OffsetPastUsed", [](Image& im) { im.entries[0] = 8; }},
        Damage{"OffsetPastArea", [](Image& im) { im.entries[0] = 0x3FFFFFFF; }},
        Damage{"OtherNegativeEntry", [](Image& im) { im.entries[1] = -2; }},
        Damage{"TextWithoutNul", [](Image& im) { im.area[2] = 'x'; }},
        Damage{"BlockPastUsed", [](Image& im) { im.area[3] = 4; }},
        Damage{"BlockHugeLength", [](Image& im) { im.area[3] = 0xFF; im.area[4] = 0xFF; }},
        Damage{"BlockLengthCut", [](Image& im) { im.entries[2] = 7 | kBlockBit; }},
        Damage{"OverlappingEntries", [](Image& im) { im.entries[1] = 1; }}));

TEST_F(TextStoreTest, SaveFailureWarnsAndKeepsTheStore) {
    open_empty();
    TextHandle h = store.store_text("keep me");
    // The parent directory does not exist, so the file cannot be created.
    std::string bad = dir.file("no_such_dir/world.stg");
    EXPECT_FALSE(store.save_text_store(bad));
    EXPECT_EQ(rep.warnings, std::vector<std::string>{warning(sid::kTextStoreCannotWrite)});
    EXPECT_STREQ(store.get_text(h), "keep me");
    // The failed save leaves the store open and usable, so a later save to a good path works.
    EXPECT_TRUE(store.save_text_store(path()));
}

TEST_F(TextStoreTest, FailedSaveLeavesTheOldFile) {
    test::write_file(path(), small_image().bytes());
    store.load_text_store(path());
    store.store_text("more");
    // A directory in place of the ".new" file blocks the first step of the save, and the old file
    // must then be untouched.
    test::fs::create_directory(path() + ".new");
    EXPECT_FALSE(store.save_text_store(path()));
    EXPECT_EQ(test::read_bytes(path()), small_image().bytes());
}

TEST_F(TextStoreTest, LoadReplacesThePresentStore) {
    open_empty();
    store.store_text("old");
    // Two old entries make the outcomes differ: replacing gives 3 entries, adding to the store
    // would give 5.
    store.store_text("old too");
    test::write_file(path(), small_image().bytes());
    store.load_text_store(path());
    EXPECT_EQ(store.entry_count(), 3);
    EXPECT_STREQ(store.get_text(0), "hi");
    // Loading a missing file replaces the store too, dropping the three entries just loaded.
    open_empty();
    EXPECT_EQ(store.entry_count(), 0);
}

}  // namespace
}  // namespace kv
