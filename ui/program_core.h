#pragma once
// The subsystems both programs own, in the order they are built: the
// string table and messages first, then screen and input, then the
// database. Each program derives from this and adds its own parts.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/file_stamp.h"
#include "foundation/item_list.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "foundation/sys.h"
#include "foundation/text_store.h"
#include "platform/host.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "world/database.h"

namespace kv {

// What a program's start-up loads from files its runs leave alone, kept
// by a caller that runs the programs many times in one process (the fuzz
// targets) so that each run after the first takes it from memory. A run
// takes a kept load only while its file still has the stamp it had when
// it was loaded; otherwise it loads the file as a run without a cache
// does and keeps that load, when it succeeds, for the next run. Either
// way the run behaves as in a fresh process. The programs' own main keeps
// nothing.
struct StartupCache {
    std::optional<FileStamp> strings_stamp;
    StringTable strings;
    // The item list of the databases opened, and the colour and icon
    // files.
    ItemListCache items;
    Display::Cache display;
};

struct ProgramCore {
    // Every file the program reads or writes goes through sys.
    explicit ProgramCore(Host& h, StartupCache* cache = nullptr, Sys& file_system = posix_sys())
        : host(h), startup_cache(cache), sys(file_system) {
        if (cache) {
            items.set_cache(&cache->items);
            display.set_cache(&cache->display);
        }
    }
    ProgramCore(const ProgramCore&) = delete;
    ProgramCore& operator=(const ProgramCore&) = delete;

    // Loads the string table from `path` as strings.lis_init does (its
    // failures reported to the messages), or takes the texts of the start-
    // up cache's table when that came from this very file.
    std::uint8_t load_strings(const std::string& path);

    Host& host;
    // Nothing for a program that loads everything itself.
    StartupCache* const startup_cache;
    Sys& sys;
    StringTable strings;
    Messages messages{strings, sys};
    Mouse mouse{host};
    Input input{host, mouse};
    Display display{host, mouse, strings, messages, sys};
    ClipWindows clip{display, input, messages};
    ItemList items{strings, messages, sys};
    TextStore texts{strings, messages, sys};
    World world{strings, messages, texts, items, sys};
    FieldEditor fields{display, input, clip, items, texts, world.trees(), strings, messages};
};

}  // namespace kv
