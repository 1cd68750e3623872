#include "BatchRun.h"

int main(int argc, char** argv) { return tesselMain(argc, argv); }
