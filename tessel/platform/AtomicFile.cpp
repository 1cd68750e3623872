// Whole-file replacement through the shared temporary-file-and-rename helper.
#include "AtomicFile.h"

#include "FileReplacement.h"

bool replaceFileAtomically(const std::string& path, const std::string& text) {
    return filereplace::replaceFile(path, text);
}
