// Fuzz target: the blocks a record keeps in the text store, read from
// arbitrary bytes: the possession list and the force's troop block. The
// bytes are stored as one block; the readers must stay inside it, what
// they read must hold the lists' rules, and what is written back must read
// back the same. The unit lines, the unit table of a description and the
// short item names are made from whatever the troop block holds, with the
// runtime data's string file and item list.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "fuzz/fuzz_support.h"
#include "world/possessions.h"
#include "world/troops.h"

namespace {

struct Tables {
    kv::fuzz::QuietReporter rep;
    kv::StringTable strings;
    kv::ItemList items{strings, rep};
    Tables() {
        const std::string dir = KV_RUNTIME_DATA_DIR;
        (void)strings.lis_init(dir + "/dbstring", rep);
        try {
            items.load_item_list(dir + "/items.lst");
        } catch (const kv::ProgramExit&) {
        }
    }
};

void check_possessions(kv::TextStore& store, kv::TextHandle h, std::size_t size) {
    kv::PossessionList list;
    const int n = kv::read_possessions(store, h, list);
    KV_FUZZ_CHECK(n >= 0 && n <= kv::kPossessionSlots);
    KV_FUZZ_CHECK(kv::possession_count(list) == n);
    KV_FUZZ_CHECK(static_cast<std::size_t>(n) * sizeof(kv::PossessionEntry) <= size);
    for (int i = 0; i < kv::kPossessionSlots; ++i) {
        const kv::PossessionEntry e = list[static_cast<std::size_t>(i)];
        // The entries read come first, and each holds an item and an amount.
        KV_FUZZ_CHECK(kv::slot_is_empty(e) == (i >= n));
        if (i < n) KV_FUZZ_CHECK(kv::possession_amount(store, h, e.item) > 0);
    }
    KV_FUZZ_CHECK(kv::possession_blob(list).size() == static_cast<std::size_t>(n) * sizeof(kv::PossessionEntry) + 2);

    // Written back (over a copy of the block), the list reads the same.
    // The bytes are copied out first: storing may move the store's texts.
    const std::vector<char> bytes(store.get_text(h), store.get_text(h) + store.block_length(h));
    const kv::TextHandle copy = store.store_block(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    const kv::TextHandle written = kv::write_possessions(store, list, copy);
    KV_FUZZ_CHECK((written == kv::kNoText) == (n == 0));
    kv::PossessionList again;
    KV_FUZZ_CHECK(kv::read_possessions(store, written, again) == n);
    for (std::size_t i = 0; i < list.size(); ++i) {
        KV_FUZZ_CHECK(again[i].item == list[i].item);
        KV_FUZZ_CHECK(again[i].amount == list[i].amount);
    }

    // Moving into a list of any capacity never makes it hold more.
    kv::PossessionList to = again;
    const int capacity = size ? static_cast<int>(store.get_text(h)[0] & 0x3F) : 0;
    const int before = kv::possession_count(to);
    kv::PossessionList from = list;
    const int moved = kv::move_possessions(from, to, capacity);
    KV_FUZZ_CHECK(kv::possession_count(to) == before + moved);
    KV_FUZZ_CHECK(moved == 0 || kv::possession_count(to) <= std::max(capacity, before));
    KV_FUZZ_CHECK(kv::possession_count(from) == n - moved);
    (void)kv::write_possessions(store, kv::PossessionList{}, written);
}

void check_troops(kv::TextStore& store, kv::TextHandle h, std::size_t size, const Tables& t) {
    const std::optional<kv::TroopBlock> stored = kv::stored_troop_block(store, h);
    KV_FUZZ_CHECK(stored.has_value() == (size == kv::kTroopBlockSize));
    const kv::TroopBlock block = kv::load_troop_block(store, h);

    kv::ForceRecord force{};
    force.troops = h;
    const kv::SoldierFigures f = kv::force_soldiers(store, force);
    KV_FUZZ_CHECK(f.from_units == stored.has_value());
    if (stored) KV_FUZZ_CHECK(f.footmen == kv::troop_total(block));
    for (int i = 0; i < kv::kTroopUnits; ++i) {
        const kv::TroopUnit u = block.units[i];
        for (bool compact : {false, true}) {
            (void)kv::unit_line_1(i + 1, u, compact, t.items);
            (void)kv::unit_line_2(i + 1, u, compact, t.items, t.strings);
        }
        (void)kv::unit_table(u, t.items, t.strings);
    }
    (void)kv::unit_table(store, force, t.items, t.strings);
    for (int g = 0; g < 3; ++g) (void)kv::troop_grade_name(t.strings, block.troop_grades[g]);

    // Stored again, the block reads back the same, unless it holds nothing
    // worth keeping.
    const kv::TextHandle written = kv::store_troop_block(store, kv::kNoText, block);
    if (written != kv::kNoText) {
        const std::optional<kv::TroopBlock> back = kv::stored_troop_block(store, written);
        KV_FUZZ_CHECK(back.has_value());
        KV_FUZZ_CHECK(std::memcmp(&*back, &block, sizeof block) == 0);
        (void)kv::store_troop_block(store, written, kv::new_troop_block());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tables tables;
    size = std::min<std::size_t>(size, 0xFFFF);
    kv::fuzz::QuietReporter rep;
    kv::TextStore store(tables.strings, rep);
    store.new_text_store();
    const kv::TextHandle h = store.store_block(data, static_cast<std::uint16_t>(size));
    // A text entry and a freed slot are never read as blocks.
    const kv::TextHandle text = store.store_text("not a block");
    kv::PossessionList none;
    KV_FUZZ_CHECK(kv::read_possessions(store, text, none) == 0);
    KV_FUZZ_CHECK(!kv::stored_troop_block(store, text).has_value());

    check_possessions(store, h, size);
    check_troops(store, h, size, tables);

    // The short names of item names made of the bytes.
    const std::string_view name(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 80));
    const std::string shortened = kv::Abbrev(name.substr(0, name.find('\0')));
    KV_FUZZ_CHECK(shortened.size() < 50);
    for (int i = 0; i < tables.items.count(); i += 1 + (size ? data[0] % 7 : 3))
        KV_FUZZ_CHECK(kv::Abbrev(tables.items.at(i).name).size() < 50);
    return 0;
}
