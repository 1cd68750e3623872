// Replacing a file as a whole: the bytes go to a new file beside the target, which is then
// flushed to disk and renamed over it. A reader (or a crash at any moment) sees the old file or
// the new one, never a part; a symlink at the target is replaced, never written through.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace filereplace {

// Permission bits of a file that did not exist before. A replaced regular file always keeps
// its own bits.
enum class NewFileMode {
    Usual,    // 0666 less the umask, as any new file of the user
    Private,  // 0600
};

// A replacement written in parts: open() makes the temporary file, write() adds to it,
// commit() renames it over the target. Without commit() (a failure, a stop, the destructor)
// the temporary file is removed and the target stays as it was.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool open(const std::string& path, NewFileMode mode = NewFileMode::Usual);
    bool write(const void* data, std::size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    bool commit();
    // Removes the temporary file; the target is left as it was.
    void abandon();

    bool isOpen() const { return m_fd >= 0; }
    // errno of the first failure, 0 when there was none.
    int error() const { return m_error; }

private:
    bool fail(int error);

    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
    int m_error = 0;
};

// The whole file at once. False (and the target untouched) on any failure; error, when given,
// receives errno of the failure.
bool replaceFile(const std::string& path, std::string_view bytes, NewFileMode mode = NewFileMode::Usual,
                 int* error = nullptr);

}  // namespace filereplace
