/*
 * Turns a described coat of arms into an index of the world's heraldry table. heraldry_for looks
 * first for the entry of the owning position, then for one with matching colours, and adds an
 * entry when both searches fail. Both the position check and the colour search rest on the
 * distance that colour_score computes, judged against kColoursMatch. Entries are edited as copies
 * and written back once the text store has taken their lines.
 */
#include "importer/heraldry_import.h"

#include <algorithm>

#include "foundation/format.h"
#include "importer/symbols.h"

namespace kv {

ArmsDescription ArmsDescription::from_capture(const DescriptionCapture& c) {
    ArmsDescription a;
    for (int i = 0; i < c.filled(); ++i) a.lines[static_cast<std::size_t>(i)] = std::string(c.slot(i));
    return a;
}

// Checks the range alone: a free entry inside the table passes too.
int HeraldryImport::checked_index(int index) const { return index >= 0 && index < capacity() ? index : -1; }

int HeraldryImport::colour_score(const ArmsDescription& arms, int index) {
    if (checked_index(index) < 0) return kNoColourMatch;
    const HeraldryEntry e = world_.heraldry()[static_cast<std::size_t>(index)];
    int score = 0;
    bool compared = false;
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string_view mine = arms.lines[k];
        // A line missing on either side is left out of the score, neither for nor against a match.
        if (mine.empty() || e.colours[k] == kNoText) continue;
        // Copied: the store may move its texts.
        const std::string theirs = texts_.get_text(e.colours[k]);
        if (theirs.empty()) continue;
        compared = true;
        // Whole-number division forgives small differences: distance 3 over a shorter line of 10
        // letters gives 0, distance 25 gives 2. Neither length can be 0 here, since empty lines
        // were skipped above.
        const int ratio = word_distance(mine, theirs) / static_cast<int>(std::min(mine.size(), theirs.size()));
        if (ratio >= kColoursMatch) return kNoColourMatch;
        score = std::max(score, ratio);
    }
    // Without this, an entry that shares no line with the description would score a perfect 0.
    return compared ? score : kNoColourMatch;
}

int HeraldryImport::find_heraldry_by_colours(const ArmsDescription& arms) {
    int best = -1;
    // Starting at the limit lets scores of 1 to 3 win; the strict comparison below keeps the
    // earliest of equal entries.
    int best_score = kColoursMatch;
    const std::span<HeraldryEntry> table = world_.heraldry();
    for (int i = 0; i < capacity(); ++i) {
        const std::int16_t pos = table[static_cast<std::size_t>(i)].herald_position;
        // The end mark must be tested before the free entries, since -1 is negative as well.
        if (pos == -1) break;
        if (pos < 0) continue;  // a free entry
        const int s = colour_score(arms, i);
        if (s == 0) return i;
        if (s < best_score) {
            best_score = s;
            best = i;
        }
    }
    return best;
}

void HeraldryImport::store_lines(HeraldryEntry& e, const ArmsDescription& arms) {
    for (std::size_t k = 0; k < 2; ++k)
        e.colours[k] = arms.lines[k].empty() ? kNoText : texts_.store_text(arms.lines[k]);
}

int HeraldryImport::add_heraldry(int position, const ArmsDescription& arms) {
    const int i = heraldry_take_slot(world_.heraldry());
    if (i < 0) {
        rep_.warning(kHeraldryFull);
        return -1;
    }
    HeraldryEntry e{};
    e.herald_position = static_cast<std::int16_t>(position);
    e.herald_flags = 0;
    store_lines(e, arms);
    world_.heraldry()[static_cast<std::size_t>(i)] = e;
    return i;
}

void HeraldryImport::change_dialog(int index, int position, const ArmsDescription& arms) {
    HeraldryEntry e = world_.heraldry()[static_cast<std::size_t>(index)];
    std::vector<std::string> lines;
    lines.push_back(format_checked(kHeraldryChanged, {position}));
    for (std::size_t k = 0; k < 2; ++k)
        if (e.colours[k] != kNoText) lines.emplace_back(texts_.get_text(e.colours[k]));
    lines.emplace_back(kHeraldryChangedTo);
    for (const std::string& l : arms.lines)
        if (!l.empty()) lines.push_back(l);
    dialogs_.open_box(static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) dialogs_.show_line(static_cast<int>(i), lines[i]);
    const char answer = dialogs_.read_key("YN");
    dialogs_.close_box();
    // On any other answer the table and its texts stay as they were and the new description is
    // dropped.
    if (answer != 'Y') return;
    for (int k = 0; k < 2; ++k) {
        if (e.colours[k] != kNoText) texts_.free_text(e.colours[k]);
        e.colours[k] = kNoText;
    }
    store_lines(e, arms);
    world_.heraldry()[static_cast<std::size_t>(index)] = e;
}

int HeraldryImport::heraldry_for(int position, const ArmsDescription& arms) {
    // An unusable position counts as none, so the colours alone decide.
    if (position < 0 || position > capacity()) position = 0;
    const std::span<HeraldryEntry> table = world_.heraldry();
    if (position >= 1) {
        for (int i = 0; i < capacity(); ++i) {
            const HeraldryEntry& e = table[static_cast<std::size_t>(i)];
            if (e.herald_position == -1) break;
            if (e.herald_position != position) continue;
            if (arms.empty()) return i;
            // An entry without lines loses nothing by taking the new ones.
            if (e.colours[0] == kNoText && e.colours[1] == kNoText) {
                HeraldryEntry filled = e;
                store_lines(filled, arms);
                table[static_cast<std::size_t>(i)] = filled;
                return i;
            }
            if (colour_score(arms, i) >= kColoursMatch) change_dialog(i, position, arms);
            // The position's entry is returned whether or not the user accepted the new colours.
            return i;
        }
    }
    if (arms.empty()) return -1;
    const int match = find_heraldry_by_colours(arms);
    if (match < 0) return add_heraldry(position, arms);
    HeraldryEntry e = table[static_cast<std::size_t>(match)];
    // An entry without an owner is claimed for this position; one that belongs to another position
    // is shared unchanged.
    if (e.herald_position != position && e.herald_position == 0) {
        e.herald_position = static_cast<std::int16_t>(position);
        table[static_cast<std::size_t>(match)] = e;
    }
    return match;
}

}  // namespace kv
