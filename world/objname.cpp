/*
 * Builds the text shown for an object from its kind and ID, and turns a character attribute into
 * text. The record is looked up in the tree of its kind: a stored name is used first, a nameless
 * force falls back to its type's text, and anything else gets a generated kind word. All three
 * results end in the ID and share one member buffer, so an earlier returned reference changes with
 * the next call.
 */
#include "world/objname.h"

#include <cstring>

#include "foundation/string_ids.h"

namespace kv {

namespace {

// Initial letters of the kinds, lower then upper case, and the rest of
// each kind's word: what an object without a name of its own is called.
constexpr char kKindInitials[] = "fFcCgGmMfF";
constexpr int kForceTypeLast = sid::kForceTypeLast;
constexpr const char* kKindTails[kObjectKinds] = {"orce", "haracter", "uild", "arket", "action"};

// The name handle of an object, or kNoText; `found` tells whether the
// object exists.
template <class R>
TextHandle name_of(ObjectTrees& trees, std::int16_t id, bool& found, R** out) {
    R* rec = trees.find<R>(id);
    found = rec != nullptr;
    if (out) *out = rec;
    // The braces copy the handle out of the packed record, where a reference to it could be
    // misaligned.
    return rec ? TextHandle{rec->name} : kNoText;
}

}  // namespace

const std::string& ObjectNames::Objname(std::int16_t id, bool capital, int kind) {
    if (kind < 0 || kind >= kObjectKinds) rep_.fatal_error("Objname - invalid object type");
    const std::string number = " #" + std::to_string(id);

    bool found = false;
    TextHandle name = kNoText;
    ForceRecord* force = nullptr;
    switch (static_cast<ObjectKind>(kind)) {
        // Only a force hands its record out, so for other kinds the type fallback below is
        // skipped.
        case ObjectKind::Force: name = name_of<ForceRecord>(trees_, id, found, &force); break;
        case ObjectKind::Character: name = name_of<CharacterRecord>(trees_, id, found, nullptr); break;
        case ObjectKind::Guild: name = name_of<GuildRecord>(trees_, id, found, nullptr); break;
        case ObjectKind::Marketplace: name = name_of<MarketRecord>(trees_, id, found, nullptr); break;
        case ObjectKind::Faction: name = name_of<FactionRecord>(trees_, id, found, nullptr); break;
    }

    if (found && name != kNoText) {
        const auto k = static_cast<ObjectKind>(kind);
        buffer_.clear();
        // Here `capital` affects just the article; the stored name keeps its own case.
        if (k == ObjectKind::Guild || k == ObjectKind::Marketplace) buffer_ = capital ? "The " : "the ";
        buffer_ += texts_.get_text(name);
        buffer_ += number;
        return buffer_;
    }
    // The type is unsigned, so testing the upper bound is enough.
    if (force && force->force_type <= kForceTypeLast - sid::kForceTypeFirst) {
        // An unnamed force is called by its type.
        buffer_ = strings_.get_string(sid::kForceTypeFirst + force->force_type);
        buffer_ += number;
        // Setting bit 0x20 lowers an ASCII capital ('A' 0x41 becomes 'a' 0x61) and leaves a small
        // letter unchanged.
        if (!capital && !buffer_.empty()) buffer_[0] = static_cast<char>(buffer_[0] | 0x20);
        return buffer_;
    }
    // Each kind has two initials: kind 2 with `capital` takes index 5, 'G', and the tail makes
    // "Guild".
    buffer_.assign(1, kKindInitials[kind * 2 + (capital ? 1 : 0)]);
    buffer_ += kKindTails[kind];
    buffer_ += number;
    return buffer_;
}

std::string format_stat(const TaggedValue& value) {
    if (value.kind == kTaggedNumber) {
        std::int16_t n = 0;
        std::memcpy(&n, value.data, sizeof n);
        return std::to_string(n);
    }
    if (value.kind == kTaggedText) {
        const void* nul = std::memchr(value.data, 0, sizeof value.data);
        const std::size_t len =
            nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - value.data) : sizeof value.data;
        return std::string(value.data, len);
    }
    return {};
}

}  // namespace kv
