/*
 * Builds a blank, dated character for the header's position, settles its heraldry index if arms
 * were described, and hands it to the object update to store or merge.
 */
#include "importer/import_context.h"

namespace kv {

void store_position_character(ImportContext& ctx, std::int16_t id, const DescriptionCapture& arms,
                              std::uint32_t report_date) {
    if (id < 1 || id > kMaxTypedId) return;
    CharacterRecord c = new_character();
    c.datestamp = static_cast<std::int32_t>(report_date);
    const ArmsDescription lines = ArmsDescription::from_capture(arms);
    if (!lines.empty()) c.heraldry = static_cast<std::int16_t>(ctx.heraldry.heraldry_for(id, lines));
    ctx.update.update_object(id, c);
}

}  // namespace kv
