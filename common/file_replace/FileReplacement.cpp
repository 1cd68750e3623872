// Whole-file replacement through a temporary file, fsync and rename.
#include "FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace filereplace {

FileReplacement::~FileReplacement() {
    abandon();
}

bool FileReplacement::fail(int error) {
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
    abandon();
    return false;
}

void FileReplacement::abandon() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_temporary.c_str());
}

bool FileReplacement::open(const std::string& path, NewFileMode newMode) {
    abandon();
    m_error = 0;
    m_path = path;
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty())
        return fail(EISDIR);
    // The name is created exclusively, so nothing placed there beforehand is written through.
    std::string tmpl = dir + "." + base + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    m_fd = fd;
    m_temporary = name.data();
    struct stat old {};
    mode_t mode;
    if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else if (newMode == NewFileMode::Private) {
        mode = 0600;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(m_fd, mode) != 0)
        return fail(errno);
    return true;
}

bool FileReplacement::write(const void* data, std::size_t size) {
    if (m_fd < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FileReplacement::commit() {
    if (m_fd < 0)
        return false;
    // The data must be on disk before the name points at it, or a crash of the machine could
    // leave the new name on an empty file.
    if (::fsync(m_fd) != 0)
        return fail(errno);
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(m_temporary.c_str());
        m_error = e;
        return false;
    }
    // rename replaces the directory entry itself: a symlink there is replaced, not followed.
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        int e = errno;
        ::unlink(m_temporary.c_str());
        m_error = e;
        return false;
    }
    return true;
}

bool replaceFile(const std::string& path, std::string_view bytes, NewFileMode mode, int* error) {
    FileReplacement file;
    bool ok = file.open(path, mode) && file.write(bytes) && file.commit();
    if (error)
        *error = file.error();
    return ok;
}

}  // namespace filereplace
