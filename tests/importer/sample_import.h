#pragma once
// The scripted import that the importer's whole-run tests share: the
// sample turn report (as turn.txt) into the demo world, Go!, and the
// status window paged through to the end, recording the menu and every
// page on the way.

#include "platform/headless_host.h"
#include "tests/support/run_outcome.h"
#include "tests/support/screen.h"

namespace kv::test {

inline void push_sample_import(HeadlessHost& host, RunOutcome& out) {
    out.snap_at(host);
    host.push_key_name("space");
    host.push_text("Mdemo\rIturn.txt\r");
    out.snap_at(host);
    click_cell(host, 20, 20);  // Go!
    for (int i = 0; i < 40; ++i) {
        out.snap_at(host);
        host.push_key_name("space");
    }
}

}  // namespace kv::test
