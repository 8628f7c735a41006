/*
 * Checks lists of item and amount pairs as they pass between a working list of 32 slots and a
 * block in the text store. Writing packs the slots in use, takes the old handle and returns the
 * one to use from then on, or kNoText for an empty list. Reading stays within the block's length
 * and clears the slots it does not fill. Moves change the lists in memory, so they reach the store
 * only through a later write.
 */
#include "world/possessions.h"

#include <gtest/gtest.h>

#include "world/blob.h"
#include "world_support.h"

namespace kv::test {
namespace {

class PossessionsTest : public WorldTest {
protected:
    PossessionsTest() { text.load_text_store("./none.stg"); }

    TextHandle raw_block(const Bytes& b) {
        return text.store_block(b.data(), static_cast<std::uint16_t>(b.size()));
    }
    // Slots fill from 0 and the rest stay zero. There is no bounds check, so pass no more pairs
    // than the list has slots.
    static PossessionList list_of(std::initializer_list<std::pair<int, int>> entries) {
        PossessionList l{};
        std::size_t i = 0;
        for (auto [item, amount] : entries) {
            l[i].item = static_cast<std::int16_t>(item);
            l[i].amount = amount;
            ++i;
        }
        return l;
    }
    Bytes stored(TextHandle h) {
        auto s = block_bytes(text, h);
        return {s.begin(), s.end()};
    }
};

TEST_F(PossessionsTest, BlobOfTwoEntriesIsByteExact) {
    const TextHandle h = write_possessions(text, list_of({{12, 5}, {7, 1000000}}), kNoText);
    ASSERT_NE(h, kNoText);
    EXPECT_TRUE(h & kBlockBit);
    // An entry is a 16-bit item and a 32-bit amount, low byte first: 1000000 is 0x000F4240, stored
    // as 40 42 0F 00. A zero item word ends the list, so two entries take 2 * 6 + 2 = 14 bytes.
    const Bytes expected = {0x0C, 0x00, 0x05, 0x00, 0x00, 0x00, 0x07, 0x00,
                            0x40, 0x42, 0x0F, 0x00, 0x00, 0x00};
    EXPECT_EQ(stored(h), expected);

    PossessionList back;
    EXPECT_EQ(read_possessions(text, h, back), 2);
    EXPECT_EQ(+back[0].item, 12);
    EXPECT_EQ(+back[0].amount, 5);
    EXPECT_EQ(+back[1].item, 7);
    EXPECT_EQ(+back[1].amount, 1000000);
    EXPECT_EQ(+back[2].amount, 0);
    EXPECT_EQ(possession_amount(text, h, 7), 1000000);
    EXPECT_EQ(possession_amount(text, h, 8), 0);
    EXPECT_EQ(possession_amount(text, kNoText, 7), 0);
}

TEST_F(PossessionsTest, EmptiedListIsStoredAsNoListAndFreesTheBlock) {
    const TextHandle h = write_possessions(text, list_of({{12, 5}, {7, 3}}), kNoText);
    const std::int32_t free_before = text.free_count();
    // The items stay set and the amounts are zero: the amount decides whether a slot is in use.
    PossessionList l = list_of({{12, 0}, {7, 0}});
    EXPECT_EQ(write_possessions(text, l, h), kNoText);
    EXPECT_EQ(text.free_count(), free_before + 1);
    EXPECT_EQ(text.block_length(h), 0);
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(PossessionsTest, GapsCloseInSlotOrder) {
    PossessionList l = list_of({{5, 1}, {6, 2}, {7, 3}});
    l[1].amount = 0;
    const TextHandle h = write_possessions(text, l, kNoText);
    PossessionList back;
    EXPECT_EQ(read_possessions(text, h, back), 2);
    EXPECT_EQ(+back[0].item, 5);
    EXPECT_EQ(+back[1].item, 7);
}

// Damaged blocks read only within their bytes and give what whole entries
// they hold; a handle that leads to no block gives an empty list and is
// never freed through the record.
TEST_F(PossessionsTest, DamagedBlocksAreReadWithinTheirLength) {
    Bytes no_terminator = {12, 0, 5, 0, 0, 0, 7, 0, 9, 0, 0, 0};
    Bytes cut_entry = {12, 0, 5, 0, 0, 0, 7, 0, 9};
    Bytes short_block = {12, 0, 5};
    Bytes negative = {12, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 9, 0, 0, 0, 0, 0};
    // Whole 6-byte entries count: 12 bytes give two even without a terminator, 9 give one, 3 give
    // none. In the last block, where one amount is -1, one of the two entries counts.
    struct Case {
        const char* what;
        Bytes bytes;
        int entries;
    } cases[] = {{"no terminator", no_terminator, 2},
                 {"cut entry", cut_entry, 1},
                 {"short block", short_block, 0},
                 {"negative amount", negative, 1}};
    for (const Case& c : cases) {
        const TextHandle h = raw_block(c.bytes);
        PossessionList l;
        // Filled with 99s first, so that a read which left old slots in place would fail the check
        // of the tail.
        l.fill(PossessionEntry{99, 99});
        EXPECT_EQ(read_possessions(text, h, l), c.entries) << c.what;
        EXPECT_EQ(possession_count(l), c.entries) << c.what;
        for (int i = c.entries; i < kPossessionSlots; ++i) EXPECT_EQ(+l[i].amount, 0) << c.what;
    }

    // Thirty-three entries and no terminator: the working list holds 32.
    Bytes many;
    // Amounts are 32 bits wide, hence the zero word after the second i. The 33rd entry finds no
    // slot and is dropped.
    for (int i = 1; i <= 33; ++i) {
        append_i16(many, i);
        append_i16(many, i);
        append_i16(many, 0);
    }
    PossessionList l;
    EXPECT_EQ(read_possessions(text, raw_block(many), l), 32);
    EXPECT_EQ(+l[31].item, 32);
}

TEST_F(PossessionsTest, HandlesThatLeadToNoBlockReadEmptyAndAreNotFreed) {
    const TextHandle name = text.store_text("Someone's name");
    const TextHandle freed = raw_block({1, 0, 1, 0, 0, 0, 0, 0});
    text.free_text(freed);
    // Covers a plain text, the same text with the block bit forced on, a freed block, a block
    // number that was not given out, and a negative handle. Writing the empty list back over them
    // must free nothing: the name still reads afterwards and no warning appears.
    for (TextHandle h : {name, name | kBlockBit, freed, TextHandle{kBlockBit | 5000}, TextHandle{-7}}) {
        PossessionList l;
        EXPECT_EQ(read_possessions(text, h, l), 0) << h;
        EXPECT_EQ(write_possessions(text, l, h), kNoText) << h;
    }
    EXPECT_STREQ(text.get_text(name), "Someone's name");
    EXPECT_TRUE(rep.warnings.empty());
}

TEST_F(PossessionsTest, EntriesBeyondTheCapacityAreKeptAndOnlyAdditionsAreLimited) {
    PossessionList stored{};
    for (int i = 0; i < 10; ++i) stored[i] = PossessionEntry{static_cast<std::int16_t>(i + 1), 1};
    const TextHandle h = write_possessions(text, stored, kNoText);

    // A character holds 7; a list of 10 read back is whole and rewritten whole.
    PossessionList l;
    EXPECT_EQ(read_possessions(text, h, l), 10);
    const TextHandle again = write_possessions(text, l, h);
    EXPECT_EQ(read_possessions(text, again, l), 10);

    const int cap = possession_capacity(ObjectKind::Character);
    PossessionList src = list_of({{20, 1}});
    // With 10 entries against a capacity of 7 no addition fits, and a refused move must leave the
    // source entry as it was.
    EXPECT_FALSE(move_possession(src, 0, l, cap));
    EXPECT_EQ(+src[0].amount, 1);
    EXPECT_EQ(possession_count(l), 10);
}

TEST_F(PossessionsTest, MovesNeverDuplicateOrLose) {
    // Slot 1 moves to the first free slot of the target and leaves a gap in the source. Under the
    // later limit of 3 the target has room for one more, item 5 from slot 0, and item 7 stays
    // behind: 1 + 3 = 4 entries, as many as at the start.
    PossessionList from = list_of({{5, 1}, {6, 2}, {7, 3}});
    PossessionList to = list_of({{9, 9}});
    EXPECT_TRUE(move_possession(from, 1, to, 7));
    EXPECT_EQ(possession_count(from), 2);
    EXPECT_EQ(+to[1].item, 6);
    EXPECT_EQ(+to[1].amount, 2);
    EXPECT_FALSE(move_possession(from, 1, to, 7));  // the slot is empty now

    // Only what fits moves; the rest stays with the source.
    EXPECT_EQ(move_possessions(from, to, 3), 1);
    EXPECT_EQ(possession_count(from) + possession_count(to), 4);
    EXPECT_EQ(+from[2].item, 7);
    EXPECT_EQ(+to[2].item, 5);

    EXPECT_EQ(possession_capacity(ObjectKind::Force), 31);
    EXPECT_EQ(possession_capacity(ObjectKind::Guild), 8);
    EXPECT_EQ(possession_capacity(ObjectKind::Marketplace), 13);
    EXPECT_EQ(possession_capacity(ObjectKind::Faction), 0);
}

}  // namespace
}  // namespace kv::test
