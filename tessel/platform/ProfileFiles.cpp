/*
 * Reads and writes INI files through a cache keyed by resolved path. load stats the file and
 * reuses the parsed IniDocument while device, inode, size and nanosecond modification time are
 * unchanged, and otherwise rereads and reparses it. getString copies one value, or a
 * zero-separated list of section or key names, into the caller's buffer; writeString edits a copy,
 * replaces the file atomically and stores the new stamp so the next read does not parse again.
 * flush empties the cache so every file is read afresh.
 */
#include "ProfileFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "AtomicFile.h"
#include "IniDocument.h"
#include "Paths.h"

namespace profile {
namespace {

// Identity and version of a file on disk; a change means the cached copy is stale.
struct Stamp {
    dev_t dev = 0;
    // Inode and device are part of the stamp, so a file replaced by a new one is noticed even with
    // the same size and time.
    ino_t ino = 0;
    off_t size = -1;
    long long mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
};

struct Cached {
    Stamp stamp;
    IniDocument doc;
};

// Never destroyed: INI objects that live until the program ends (the application INI) use
// it from their destructors at exit.
std::map<std::string, Cached>& cache() {
    // Allocated and never freed, so it survives static destruction.
    static auto* files = new std::map<std::string, Cached>;
    return *files;
}

std::optional<Stamp> stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // Modification time in nanoseconds: seconds times 10^9 plus the nanosecond part.
    return Stamp{st.st_dev, st.st_ino, st.st_size,
                 static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// Reads the whole file; nullopt when it exists but cannot be read.
std::optional<std::string> readFile(const std::string& path, bool& missing) {
    missing = false;
    // O_CLOEXEC keeps the descriptor out of child processes.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file or folder counts as missing; other errors such as a denied
        // permission mean the file is there but unreadable.
        missing = errno == ENOENT || errno == ENOTDIR;
        return std::nullopt;
    }
    struct stat st {};
    // Directories and other non-regular files are treated as unreadable.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The file's content, from the cache when the file has not changed since. readable is false
// when the file exists but cannot be read (a write must then not replace it).
const IniDocument& load(const std::string& path, bool* readable = nullptr) {
    // Shared empty document for missing or unreadable files; a reference into the cache stays
    // valid until a later call replaces or erases that entry.
    static const IniDocument empty;
    if (readable)
        *readable = true;
    std::optional<Stamp> stamp = stampOf(path);
    auto& files = cache();
    // A file that cannot be stat'ed reads as empty, its entry is dropped, and readable stays true,
    // so a write may create it.
    if (!stamp) {
        files.erase(path);
        return empty;
    }
    auto it = files.find(path);
    // The stamp is taken before reading, so a change made during the read gives a different stamp
    // on the next call and a fresh read.
    if (it != files.end() && it->second.stamp == *stamp)
        return it->second.doc;
    bool missing = false;
    std::optional<std::string> text = readFile(path, missing);
    if (!text) {
        files.erase(path);
        if (readable && !missing)
            *readable = false;
        return empty;
    }
    Cached& entry = files[path];
    entry.stamp = *stamp;
    entry.doc = IniDocument::parse(*text);
    return entry.doc;
}

// Names each followed by a zero, then one more zero; returns the count before the final zero. With
// size 8, "ab" and "cde" fill it and give 7; with size 7 the second name is cut to "cd", bytes 5
// and 6 become zeros and 5 is returned.
std::size_t copyList(const std::vector<std::string>& names, char* buffer, std::size_t size) {
    if (size == 0)
        return 0;
    // Room only for a single zero, which ends an empty list.
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    std::size_t pos = 0;
    for (const std::string& n : names) {
        if (pos + n.size() + 1 > size - 1) {
            // Cut: as much of the name as fits, then the two terminating zeros.
            std::size_t room = size - 2 - pos;
            std::memcpy(buffer + pos, n.data(), room);
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + pos, n.data(), n.size());
        pos += n.size();
        buffer[pos++] = '\0';
    }
    buffer[pos] = '\0';
    return pos == 0 ? 0 : pos;
}

// One pair of matching quotes is stripped, e.g. "\"a b\"" gives a b; mismatched quotes such as
// "'x\"" are kept.
std::string_view unquoted(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

// Copies at most size - 1 characters and always adds a zero, e.g. "hello" in a buffer of 4 gives
// "hel" and 3.
std::size_t copyText(std::string_view text, char* buffer, std::size_t size) {
    if (size == 0)
        return 0;
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}


// A bare name lives in the start directory; a name with a folder is used as given with slashes, so
// a relative one resolves against the process's current directory.
std::string resolve(const std::string& file) {
    if (!paths::hasFolder(file))
        return paths::inStartDir(file);
    return paths::withSlashes(file);
}

std::size_t getString(const char* section, const char* key, const char* defaultValue,
                      char* buffer, std::size_t size, const std::string& file) {
    // A null buffer or zero size returns 0 without touching the file.
    if (!buffer || size == 0)
        return 0;
    const IniDocument& doc = load(resolve(file));
    // A null section lists the sections; a null key lists that section's keys.
    if (!section)
        return copyList(doc.sections(), buffer, size);
    if (!key)
        return copyList(doc.keys(section), buffer, size);
    if (std::optional<std::string> v = doc.value(section, key))
        return copyText(unquoted(*v), buffer, size);
    return copyText(defaultValue ? defaultValue : "", buffer, size);
}

bool writeString(const char* section, const char* key, const char* value, const std::string& file) {
    // All three null only drops the cache.
    if (!section && !key && !value) {
        flush();
        return true;
    }
    if (!section)
        return false;
    std::string path = resolve(file);
    bool readable = true;
    // A copy of the cached document, so the cache stays as it was if the write fails.
    IniDocument doc = load(path, &readable);
    // A file that exists but cannot be read is never overwritten, so content that could not be
    // seen is not lost.
    if (!readable)
        return false;
    bool changed = true;
    if (!key)
        changed = doc.removeSection(section);
    else if (!value)
        changed = doc.removeKey(section, key);
    else
        doc.set(section, key, value);
    // Removing a missing key or section leaves the file alone; set always rewrites it.
    if (!changed)
        return true;
    if (!replaceFileAtomically(path, doc.text()))
        return false;
    // Storing the written document with the stamp taken after the write spares the next load a
    // reparse; if stat fails, the old entry remains and its stamp no longer matches.
    if (std::optional<Stamp> stamp = stampOf(path))
        cache()[path] = Cached{*stamp, std::move(doc)};
    return true;
}

void flush() { cache().clear(); }

}  // namespace profile
