// tarnip: the turn report importer, in a window on the desktop. It takes
// no command-line options; the data directory is the current directory.
#include <cstdio>
#include <exception>

#include "importer/tarnip.h"
#include "platform/sdl_host.h"

int main() {
    try {
        kv::SdlHost host;
        kv::Tarnip program(host);
        const auto status = program.run();
        return status.value_or(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnip: %s\n", e.what());
        return 1;
    }
}
