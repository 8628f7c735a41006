// karvel: the map viewer and editor, in a window on the desktop. It takes
// no command-line options; the data directory is the current directory.
#include <cstdio>
#include <exception>

#include "platform/sdl_host.h"
#include "viewer/karvel.h"

int main() {
    try {
        kv::SdlHost host;
        kv::Karvel program(host);
        const auto status = program.run();
        return status.value_or(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "karvel: %s\n", e.what());
        return 1;
    }
}
