/*
 * Asks for a kind and an ID in a small dialog and turns the answer into a pending view request.
 * The object is looked up first and, if missing, created after a Y. The request goes to the hooks
 * only once the object is in the tree; no editor is opened here.
 */
#include "viewer/view_other.h"

#include <string>

#include "foundation/format.h"
#include "viewer/form.h"
#include "world/records.h"
#include "world/rules.h"

namespace kv {

namespace {

// The kind a key of the question names, or -1.
int kind_of_key(std::int8_t k) {
    // Esc and Enter, which the caller's key set also admits, fall to the default and so cancel the
    // question.
    switch (k) {
        case 'F': return kind_index(ObjectKind::Force);
        case 'C': return kind_index(ObjectKind::Character);
        case 'G': return kind_index(ObjectKind::Guild);
        case 'M': return kind_index(ObjectKind::Marketplace);
        case 'A': return kind_index(ObjectKind::Faction);
        default: return -1;
    }
}

}  // namespace

int View_other(const EditorContext& ctx) {
    ObjectTrees& trees = ctx.world.trees();
    Display& display = ctx.display;
    Input& input = ctx.input;
    ClipWindows& clip = ctx.clip;
    const ScreenRect& box = kViewOtherBox;
    open_dialog_box(clip, display, box);
    display.print_at(box.x0 + 1, box.y0, "View other (F)orce, (C)haracter, f(A)ction,");
    display.print_at(box.x0 + 11, box.y0 + 1, "(G)uild, or (M)arketplace?");
    const int kind = kind_of_key(input.wait_key_in_set("FCAGM\x1b\r"));
    int result = 0;
    if (kind >= 0) {
        const auto k = static_cast<ObjectKind>(kind);
        std::string word(kind_word(k));
        display.fill_cells(box.x0, box.x1, box.y0, box.y1);
        std::string label = word;
        // Clearing bit 0x20 makes a lower-case ASCII letter a capital: 'f' (0x66) becomes 'F'
        // (0x46). The question below uses word, which stays unchanged.
        label[0] = static_cast<char>(label[0] & ~0x20);
        std::int16_t id = 0;
        // Adding kind to the force's field ID relies on the five field IDs being consecutive and
        // in kind order.
        ctx.fields.edit_field(box.x0 + 1, box.y0, format_checked("%s to view: ", {label}), id, 0, kMaxTypedId,
                          field::kForceId + kind);
        if (id > 0) {
            if (trees.tree_find(k, id)) {
                result = 1;
            } else {
                display.print_at(box.x0 + 1, box.y0 + 1, format_checked("New %s (y/N)? ", {word}));
                if (input.wait_key_in_set("YN\r") == 'Y') {
                    result = insert_new_object(trees, k, id) ? 1 : 0;
                }
            }
            if (result == 1) ctx.hooks.request_view(kind, id);
        }
    }
    clip.clip_close();
    return result;
}

}  // namespace kv
