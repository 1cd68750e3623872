#include <cstring>

#include "BatchRun.h"
#include "TesselApp.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--run") == 0) {
        installTesselLibraries();
        return tesselMain(argc, argv);
    }
    return runTessel(argc, argv);
}
