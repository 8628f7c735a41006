// The file layer on a file system held in memory: commits, recovery, the
// text store, the item list, the string table and the log leave the same
// files with the same bytes there as on disk, and give the same results.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/item_list.h"
#include "foundation/memory_sys.h"
#include "foundation/messages.h"
#include "foundation/string_ids.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "tests/foundation/test_support.h"

namespace kv {
namespace {

namespace fs = test::fs;

using Files = std::map<std::string, std::string>;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

struct Stop {};

// The files the steps start from.
Files seed() {
    return {
        {"dbstring", test::make_string_file(test::known_texts(), "S")},
        {"db.map", "old map"},
        {"db.loc", "old locations"},
        {"items.lst", "Items of the world\n5,Sword\n7,Shield\n"},
    };
}

// The steps, run on sys in its current directory; what each one gave, in
// order.
std::vector<std::string> run_steps(Sys& sys) {
    std::vector<std::string> out;
    auto note = [&](std::string what, auto value) { out.push_back(what + ": " + std::to_string(value)); };

    StringTable strings;
    test::RecordingReporter rep;
    note("strings", strings.lis_init("./dbstring", rep, sys));
    out.push_back(std::string("string 19: ") + strings.get_string(sid::kLogFileName));

    const std::vector<std::string> targets = {"./db.map", "./db.loc", "./db.stg"};
    const std::string record = "./db.cmt";
    // A whole commit: two files replaced, one new.
    AtomicSave first(record, sys);
    for (const std::string& t : targets) first.add(t, bytes("first version of " + t));
    note("commit", first.commit());

    // A commit stopped after the record and one rename, as a killed
    // process stops, and finished by recovery.
    AtomicSave second(record, sys);
    for (const std::string& t : targets) second.add(t, bytes("second, longer version of " + t));
    second.set_step_hook([](std::string_view step) {
        if (step == "rename 1") throw Stop{};
    });
    try {
        second.commit();
        out.push_back("second commit not stopped");
    } catch (const Stop&) {
        out.push_back("second commit stopped");
    }
    note("record left", path_exists(record, sys));
    note("temporary left", regular_file_exists("./db.loc.new", sys));
    int err = 0;
    note("recovery", static_cast<int>(recover_commit(record, targets, &err, sys)));
    note("recovery error", err);

    // A commit stopped before its record: recovery keeps the old version
    // and removes the temporaries.
    AtomicSave third(record, sys);
    for (const std::string& t : targets) third.add(t, bytes("third version"));
    third.set_step_hook([](std::string_view step) {
        if (step == "written") throw Stop{};
    });
    try {
        third.commit();
    } catch (const Stop&) {
        out.push_back("third commit stopped");
    }
    note("recovery", static_cast<int>(recover_commit(record, targets, &err, sys)));

    // The text store saved and loaded again.
    TextStore store(strings, rep, sys);
    store.new_text_store();
    const TextHandle name = store.store_text("Karvel keep");
    const TextHandle gone = store.store_text("a comment taken back");
    const TextHandle block = store.store_block("\x01\x02\x00\x03", 4);
    store.free_text(gone);
    note("store saved", store.save_text_store("./notes.stg"));
    TextStore loaded(strings, rep, sys);
    note("store loaded", static_cast<int>(loaded.try_load_text_store("./notes.stg")));
    out.push_back(std::string("text: ") + loaded.get_text(name));
    note("block length", loaded.block_length(block));
    note("entries", loaded.entry_count());
    TextStore missing(strings, rep, sys);
    note("missing store", static_cast<int>(missing.try_load_text_store("./absent.stg")));

    // The item list loaded, a name added (written through its temporary)
    // and the list read back.
    ItemList items(strings, rep, sys);
    items.load_item_list("items.lst");
    items.add_item_name(6, "Axe");
    note("items", items.count());
    for (int i = 0; i < items.count(); ++i) out.push_back(std::string("item: ") + items.at(i).name);

    // The log, appended to twice.
    Messages messages(strings, sys);
    messages.append_log("first entry");
    messages.append_log("second entry");

    for (const std::string& w : rep.warnings) out.push_back("warning: " + w);
    return out;
}

// Every regular file under dir with its bytes, by its path from dir.
Files disk_files(const fs::path& dir) {
    Files files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).generic_string()] = test::read_file(e.path().string());
    return files;
}

Files memory_files(const MemorySys& sys) {
    Files files;
    for (const std::string& path : sys.file_paths()) files[path] = sys.file(path).value_or("<unreadable>");
    return files;
}

std::vector<std::string> names(const Files& files) {
    std::vector<std::string> out;
    for (const auto& [name, content] : files) out.push_back(name);
    return out;
}

TEST(FileLayerOnMemory, GivesTheResultsAndFilesOfTheDisk) {
    std::vector<std::string> on_disk;
    Files disk;
    {
        test::ScratchCwd dir("kv_file_layer");
        for (const auto& [name, content] : seed()) dir.write(name, content);
        on_disk = run_steps(posix_sys());
        disk = disk_files(dir.path());
    }

    MemorySys memory;
    for (const auto& [name, content] : seed()) memory.put_file(name, content);
    std::vector<std::string> in_memory;
    {
        // A call that went past the memory to the real system would land
        // here.
        test::ScratchCwd stray("kv_file_layer_stray");
        in_memory = run_steps(memory);
        EXPECT_EQ(names(disk_files(stray.path())), std::vector<std::string>{});
    }

    EXPECT_EQ(in_memory, on_disk);
    const Files held = memory_files(memory);
    EXPECT_EQ(names(held), names(disk));
    for (const auto& [name, content] : disk) {
        const auto it = held.find(name);
        EXPECT_TRUE(it == held.end() || it->second == content) << name << " differs";
    }

    // The steps did what they are for on disk, so that equal results
    // cannot be equal failures (recovery 1 is Finished, 0 Clean; load 0 is
    // Ok, 1 Missing).
    EXPECT_EQ(on_disk, (std::vector<std::string>{
                           "strings: 0", "string 19: kv.log", "commit: 1", "second commit stopped",
                           "record left: 1", "temporary left: 1", "recovery: 1", "recovery error: 0",
                           "third commit stopped", "recovery: 0", "store saved: 1", "store loaded: 0",
                           "text: Karvel keep", "block length: 4", "entries: 3", "missing store: 1",
                           "items: 3", "item: Sword", "item: Axe", "item: Shield"}));
    EXPECT_EQ(names(disk), (std::vector<std::string>{"db.loc", "db.map", "db.stg", "dbstring", "items.lst",
                                                     "kv.log", "notes.stg"}));
    EXPECT_EQ(disk["db.loc"], "second, longer version of ./db.loc");
    EXPECT_EQ(disk["items.lst"], "Items of the world\n5,Sword\n6,Axe\n7,Shield\n");
    EXPECT_EQ(disk["kv.log"], "ERR: first entry\nERR: second entry\n");
}

}  // namespace
}  // namespace kv
