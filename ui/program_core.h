#pragma once
// The subsystems both programs own, in the order they are built: the
// string table and messages first, then screen and input, then the
// database. Each program derives from this and adds its own parts.

#include "foundation/item_list.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "platform/host.h"
#include "ui/clip.h"
#include "ui/display.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "world/database.h"

namespace kv {

struct ProgramCore {
    explicit ProgramCore(Host& h) : host(h) {}
    ProgramCore(const ProgramCore&) = delete;
    ProgramCore& operator=(const ProgramCore&) = delete;

    Host& host;
    StringTable strings;
    Messages messages{strings};
    Mouse mouse{host};
    Input input{host, mouse};
    Display display{host, mouse, strings, messages};
    ClipWindows clip{display, input, messages};
    ItemList items{strings, messages};
    TextStore texts{strings, messages};
    World world{strings, messages, texts, items};
    FieldEditor fields{display, input, clip, items, texts, world.trees(), strings, messages};
};

}  // namespace kv
