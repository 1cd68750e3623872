// Files the programs write are replaced as a whole: the text goes to a new file beside the
// target, which is then renamed over it. A reader never sees half a file, and an existing
// symlink at the target is replaced, never written through.
#pragma once

#include <string>

// False when the file could not be written; the old file is then left as it was.
bool replaceFileAtomically(const std::string& path, const std::string& text);
