#pragma once
// Fatal errors of the importer's loaders. The reporter never returns from
// fatal_error; should one do so all the same, the program still ends
// through its exit exception rather than going on with damaged data.

#include <string_view>

#include "foundation/reporter.h"

namespace kv {

[[noreturn]] inline void raise_fatal(Reporter& rep, std::string_view msg) {
    rep.fatal_error(msg);
    throw ProgramExit(1);
}

}  // namespace kv
