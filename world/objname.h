#pragma once
// Display names of objects: "Brightwater #40", "The Silver Lodge #12",
// "army #40", "Force #40". Every screen, list, prompt and report refers to
// objects by these names; object fields accept them back because they end
// in "#" and the ID.

#include <cstdint>
#include <string>

#include "foundation/reporter.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "world/records.h"
#include "world/trees.h"

namespace kv {

class ObjectNames {
public:
    ObjectNames(ObjectTrees& trees, TextStore& texts, const StringTable& strings, Reporter& rep)
        : trees_(trees), texts_(texts), strings_(strings), rep_(rep) {}

    // The name of object `id` of kind 0-4 in the shared buffer, which the
    // next call overwrites (copy it to keep two names). `capital` selects an
    // upper-case initial where the name has a generated one. Another kind is
    // a fatal error. An unnamed force whose type has no type text (outside
    // 0-9) is called like a missing object ("Force #n").
    const std::string& Objname(std::int16_t id, bool capital, int kind);

private:
    ObjectTrees& trees_;
    TextStore& texts_;
    const StringTable& strings_;
    Reporter& rep_;
    std::string buffer_;
};

// A character attribute as it is shown: the number, the text (read within
// its six bytes, so a missing terminator cannot run past the entry), or ""
// for an empty entry or an unknown kind.
std::string format_stat(const TaggedValue& value);

}  // namespace kv
