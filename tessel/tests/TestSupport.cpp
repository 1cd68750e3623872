/*
 * Supplies temporary folders, whole-file reads and writes, and capture of trace text through
 * GoogleTest's standard-output capture. TraceCapture::start turns on the tracer's echo and opens a
 * capture that take restarts after each read, so one capture stays open until the destructor ends
 * it. A listener registered during static initialization repeats failures on standard error.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "CTracer.h"

TempFolder::TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the six X with a unique name.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessel-test-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = name.data();
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Restores owner rights on the folder and each subfolder so remove_all can enter folders a
    // test made unreadable; the error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
    for (auto& entry : std::filesystem::recursive_directory_iterator(m_path, ec))
        if (entry.is_directory(ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(m_path, ec);
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void TraceCapture::start() {
    theTracer().setEchoToStdout(true);
    testing::internal::CaptureStdout();
    m_on = true;
}

std::string TraceCapture::take() {
    if (!m_on)
        return {};
    std::string text = testing::internal::GetCapturedStdout();
    // Restarts capture at once, so text written after this call is kept for the next take.
    testing::internal::CaptureStdout();
    return text;
}

TraceCapture::~TraceCapture() {
    if (m_on)
        testing::internal::GetCapturedStdout();
}

namespace {
// Trace text is captured from standard output, where GoogleTest also prints its failures;
// this listener repeats each failure on standard error so that it stays visible.
class FailuresToStderr : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (result.failed())
            std::fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "?",
                         result.line_number(), result.message());
    }
};

[[maybe_unused]] const bool listenerAdded = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FailuresToStderr);
    return true;
}();
}  // namespace
