// Helpers of the Tessel host tests: a temporary folder below TMPDIR, files, and the text
// that went to the trace channel (echoed to standard output and captured).
#pragma once

#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

// Collects the trace text written between start() and take().
class TraceCapture {
public:
    void start();
    std::string take();  // the text so far; capturing goes on
    ~TraceCapture();

private:
    bool m_on = false;
};
