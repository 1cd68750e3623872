#include <cstring>

#include "BatchRun.h"
#include "TesselApp.h"

int main(int argc, char** argv) {
    // A first argument that begins with "-" is an option (batch mode, help, version), never
    // the name of a start module.
    if (argc >= 2 && argv[1][0] == '-') {
        if (std::strcmp(argv[1], "--run") == 0)
            installTesselLibraries();
        return tesselMain(argc, argv);
    }
    return runTessel(argc, argv);
}
