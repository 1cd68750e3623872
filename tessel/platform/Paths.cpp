/*
 * Keeps the start directory in one never-destroyed string and builds file names against it.
 * startDir fills the string from getcwd on first use when nothing set it, setStartDir strips
 * trailing separators, and inStartDir and withExtension build names on top of it after turning
 * backslashes into slashes.
 */
#include "Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <vector>

namespace paths {
namespace {
std::string& startDirStorage() {
    // Allocated and never freed, so the string outlives static destruction.
    static auto* dir = new std::string;  // never destroyed: used by finalizers at exit
    return *dir;
}
}  // namespace

const std::string& startDir() {
    // Never empty: a program that did not set it gets the current directory, so that a
    // name "without a folder" never lands in the file system's root.
    if (startDirStorage().empty())
        setStartDirToCurrent();
    return startDirStorage();
}

void setStartDir(std::string dir) {
    // At least one character is kept, so "/" stays "/" while "/home/x//" becomes "/home/x".
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    startDirStorage() = std::move(dir);
}

void setStartDirToCurrent() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // The buffer doubles from 4096 while getcwd reports ERANGE, the last try using 2 MiB; any
        // other error, or a longer path, falls back to ".".
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            setStartDir(".");
            return;
        }
        buffer.resize(buffer.size() * 2);
    }
    setStartDir(buffer.data());
}

std::string withSlashes(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string inStartDir(std::string_view name) {
    std::string rel = withSlashes(name);
    // A leading slash is not doubled, e.g. "\ini\a.ini" becomes startDir + "/ini/a.ini".
    if (!rel.empty() && rel.front() == '/')
        return startDir() + rel;
    return startDir() + "/" + rel;
}

bool hasFolder(std::string_view name) {
    return name.find_first_of("/\\") != std::string_view::npos;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file counts, while directories and broken links
    // do not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string withExtension(const std::string& base, std::string_view ext) {
    std::string asGiven = base + std::string(ext);
    if (fileExists(asGiven))
        return asGiven;
    std::string lower(ext);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string alternative = base + lower;
    // The lower-case name is tried only when it differs, e.g. ".INI" also tries ".ini"; the base
    // keeps its case.
    if (lower != ext && fileExists(alternative))
        return alternative;
    return asGiven;
}

}  // namespace paths
