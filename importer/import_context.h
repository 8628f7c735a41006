#pragma once
// What the section parsers and the header of one import run work with:
// the questions, symbol learning, the heraldry import and the object
// update, all over the open master database. The run owns one; parsers
// receive it and hand every completed object to `update`.

#include <span>
#include <string>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "importer/dst_file.h"
#include "importer/heraldry_import.h"
#include "importer/import_dialogs.h"
#include "importer/object_update.h"
#include "importer/report_reader.h"
#include "importer/symbols.h"
#include "world/database.h"

namespace kv {

struct ImportContext {
    ImportContext(World& w, const StringTable& string_table, Reporter& rep, DstFile& dst_file, ImportUi& ui,
                  ImportDialogs& questions, ObjectUpdate::NameFn names)
        : world(w),
          strings(string_table),
          reporter(rep),
          dst(dst_file),
          dialogs(questions),
          symbols(w, string_table, dst_file, questions, rep),
          heraldry(w, questions, rep),
          update(w, string_table, rep, ui, questions, heraldry, std::move(names)) {}
    ImportContext(const ImportContext&) = delete;
    ImportContext& operator=(const ImportContext&) = delete;

    World& world;
    const StringTable& strings;
    Reporter& reporter;
    DstFile& dst;
    ImportDialogs& dialogs;
    SymbolLearner symbols;
    HeraldryImport heraldry;
    ObjectUpdate update;
};

// The position's own character at the end of the report header: a blank
// character of that ID, stamped with the report date and flying the coat
// of arms the header described, goes through the object update. IDs
// outside 1..5000 are dropped.
void store_position_character(ImportContext& ctx, std::int16_t id, const DescriptionCapture& arms,
                              std::uint32_t report_date);

}  // namespace kv
