// The files both programs rewrite survive a crash at any moment: a child process rewrites one
// file in a loop through the program's own writer and is killed with SIGKILL after a random
// time (fixed seed); the file must then hold one of the complete contents the child wrote,
// never a mix, a part or nothing. Also the shared helper's own behaviour.
#include "FileReplacement.h"

#include "AtomicFile.h"
#include "CPdf.h"
#include "ProfileFiles.h"
#include "atomic_file.h"
#include "settings_ini.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads the file as raw bytes; a file that cannot be opened gives "<missing>", which matches
// neither captured version, so a vanished target counts as torn.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Makes a fresh folder under $TMPDIR (or /tmp) with mkdtemp; path() stays empty when that fails,
// and the destructor deletes the folder with everything left in it.
class Folder {
public:
    Folder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp ? tmp : "/tmp") + "/crashsafe.XXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()))
            m_path = name.data();
    }
    ~Folder() {
        if (!m_path.empty())
            std::system(("rm -rf '" + m_path + "'").c_str());
    }
    const std::string& path() const { return m_path; }
    // Names in the folder other than the given one: the temporaries a kill left behind.
    int othersThan(const std::string& name) const {
        int count = 0;
        if (DIR* dir = ::opendir(m_path.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                std::string n = entry->d_name;
                if (n != "." && n != ".." && n != name)
                    ++count;
            }
            ::closedir(dir);
        }
        return count;
    }
    // Collects the names first and unlinks them only after closedir, so the folder is not changed
    // while readdir walks it; unlink leaves subfolders in place.
    void removeOthersThan(const std::string& name) const {
        if (DIR* dir = ::opendir(m_path.c_str())) {
            std::vector<std::string> gone;
            while (dirent* entry = ::readdir(dir)) {
                std::string n = entry->d_name;
                if (n != "." && n != ".." && n != name)
                    gone.push_back(m_path + "/" + n);
            }
            ::closedir(dir);
            for (const std::string& p : gone)
                ::unlink(p.c_str());
        }
    }

private:
    std::string m_path;
};

// Large enough that a write takes a while, so that many kills land inside one.
std::string filler(char c, std::size_t size) {
    // Appends pieces made of the letter, the counter and a space ("a0 a1 a2 ...") until the size
    // is reached, so the result can run past size by part of one piece.
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; text.size() < size; ++i)
        text += std::string(1, c) + std::to_string(i) + " ";
    return text;
}

// One writer of one kind of file: write(version) rewrites the file with version 0 or 1.
struct Writer {
    const char* name;
    std::string file;
    std::function<void(const std::string& path, int version)> write;
};

std::vector<Writer> writers() {
    // Builds the two texts once, on the first call, and shares them between all writers; their
    // sizes (40000 and 150000) make the versions differ in length as well as in bytes.
    static const std::string small = filler('a', 40000);
    static const std::string large = filler('b', 150000);
    auto text = [](int version) { return version == 0 ? small : large; };
    return {
        {"Dorvel.ini", "Dorvel.ini",
         [text](const std::string& path, int version) {
             // Each write builds a new settings object, sets two keys and calls UpdateFile, so the
             // whole INI is written again every time.
             dorvel::workspace::TSettingsIni ini(QString::fromStdString(path));
             ini.WriteString(QStringLiteral("Layout.Main"), QStringLiteral("Left"), QString::number(version));
             ini.WriteString(QStringLiteral("Editor"), QStringLiteral("Text"), QString::fromStdString(text(version)));
             ini.UpdateFile();
         }},
        {"Dorvel.shf", "Dorvel.shf",
         [text](const std::string& path, int version) {
             // The history is written whole through the same call as TSQLHistory::Save.
             QByteArray content = QByteArray("--[history]\n") + QByteArray::fromStdString(text(version)) + '\n';
             dorvel::workspace::WriteFileAtomically(QString::fromStdString(path), content);
         }},
        {"Tessel INI", "app.ini",
         [text](const std::string& path, int version) {
             profile::flush();
             profile::writeString("data", "value", text(version).c_str(), path);
         }},
        {"PDF report", "report.pdf",
         [text](const std::string& path, int version) {
             CPdf pdf;
             // Version 0 makes 3 pages and version 1 makes 9 (3 + 6), each printing the first 3000
             // characters of that version's text.
             for (int page = 0; page < 3 + 6 * version; ++page) {
                 pdf.newPage();
                 pdf.print(20, 20, text(version).substr(0, 3000));
             }
             pdf.save(path);
         }},
    };
}

// An unset, zero, negative or non-numeric CRASH_SAFE_KILLS (atoi gives 0 for text) falls back to
// 200.
int killsPerFile() {
    const char* value = std::getenv("CRASH_SAFE_KILLS");
    int n = value ? std::atoi(value) : 0;
    return n > 0 ? n : 200;
}

class CrashSafeFiles : public ::testing::TestWithParam<int> {};

TEST_P(CrashSafeFiles, AKilledWriterLeavesTheOldOrTheNewContent) {
    // Seeds from the parameter, so each file gets the same sleep times on every run and a
    // different sequence from the other files.
    std::mt19937 random(20 + GetParam());
    {
        const Writer writer = writers()[std::size_t(GetParam())];
        SCOPED_TRACE(writer.name);
        Folder folder;
        ASSERT_FALSE(folder.path().empty());
        const std::string path = folder.path() + "/" + writer.file;
        // The two complete contents, as the writer makes them from each other.
        writer.write(path, 1);
        writer.write(path, 0);
        const std::string version0 = readAll(path);
        writer.write(path, 1);
        const std::string version1 = readAll(path);
        writer.write(path, 0);
        ASSERT_EQ(readAll(path), version0) << "the writer's output is not repeatable";
        ASSERT_NE(version0, version1);

        int torn = 0, interrupted = 0, changed = 0;
        const int kills = killsPerFile();
        for (int k = 0; k < kills; ++k) {
            std::fflush(nullptr);
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child alternates 1, 0, 1, ... over the version 0 the parent left, never returns,
            // and ends only by the SIGKILL, which comes after a random 0 to 19999 microseconds.
            if (child == 0) {
                for (int i = 1;; ++i)
                    writer.write(path, i % 2);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            // Anything other than the two exact contents counts as torn; changed counts the kills
            // after which the file held version 1.
            const std::string now = readAll(path);
            if (now != version0 && now != version1)
                ++torn;
            else if (now == version1)
                ++changed;
            // A leftover entry means the kill landed inside a write; removing it lets the next
            // round start with the target alone.
            if (folder.othersThan(writer.file) > 0)
                ++interrupted;
            folder.removeOthersThan(writer.file);
        }
        EXPECT_EQ(torn, 0) << "of " << kills << " kills";
        std::printf("%s: %d kills, %d torn, %d during a write, %d left the other version\n", writer.name, kills,
                    torn, interrupted, changed);
    }
}

std::string writerName(const ::testing::TestParamInfo<int>& info) {
    static const char* const names[] = {"DorvelIni", "DorvelHistory", "TesselIni", "PdfReport"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Files, CrashSafeFiles, ::testing::Range(0, 4), writerName);

// The shared helper itself: permissions kept or chosen, a symlink replaced, nothing left over.
class FileReplacementTest : public ::testing::Test {
protected:
    Folder folder;
    std::string file(const char* name) const { return folder.path() + "/" + name; }
    // Uses lstat so a symlink's own mode is read rather than its target's, and keeps the
    // permission, setuid/setgid and sticky bits.
    mode_t modeOf(const std::string& path) const {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
};

TEST_F(FileReplacementTest, ANewFileGetsTheChosenModeAndAnOldOneKeepsItsOwn) {
    // Reading the umask requires setting it, so it is set to 0 and restored at once; the expected
    // mode is 0666 without the mask bits, for example 0644 under 022.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(filereplace::replaceFile(file("usual"), "x"));
    EXPECT_EQ(modeOf(file("usual")), 0666 & ~mask);
    ASSERT_TRUE(filereplace::replaceFile(file("private"), "x", filereplace::NewFileMode::Private));
    EXPECT_EQ(modeOf(file("private")), 0600u);
    ::chmod(file("usual").c_str(), 0640);
    ASSERT_TRUE(filereplace::replaceFile(file("usual"), "y", filereplace::NewFileMode::Private));
    EXPECT_EQ(modeOf(file("usual")), 0640u);
    EXPECT_EQ(readAll(file("usual")), "y");
}

TEST_F(FileReplacementTest, ASymlinkAtTheTargetIsReplacedNotWrittenThrough) {
    ASSERT_TRUE(filereplace::replaceFile(file("elsewhere"), "theirs"));
    ASSERT_EQ(::symlink(file("elsewhere").c_str(), file("link").c_str()), 0);
    ASSERT_TRUE(filereplace::replaceFile(file("link"), "ours"));
    EXPECT_EQ(readAll(file("elsewhere")), "theirs");
    struct stat st {};
    ::lstat(file("link").c_str(), &st);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readAll(file("link")), "ours");
}

TEST_F(FileReplacementTest, AnAbandonedOrFailedReplacementLeavesTheTargetAndNoTemporary) {
    ASSERT_TRUE(filereplace::replaceFile(file("t"), "old"));
    {
        // r goes out of scope without commit(), so its destructor has to remove the temporary
        // while "old" stays in place.
        filereplace::FileReplacement r;
        ASSERT_TRUE(r.open(file("t")));
        ASSERT_TRUE(r.write("new, never committed"));
    }
    EXPECT_EQ(readAll(file("t")), "old");
    EXPECT_EQ(folder.othersThan("t"), 0);

    // A target that is a folder: the rename fails, the error is given, nothing is left.
    ASSERT_EQ(::mkdir(file("dir").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((file("dir") + "/inner").c_str(), 0700), 0);
    int error = 0;
    EXPECT_FALSE(filereplace::replaceFile(file("dir"), "x", filereplace::NewFileMode::Usual, &error));
    EXPECT_NE(error, 0);
    EXPECT_FALSE(filereplace::replaceFile(folder.path() + "/missing/t", "x", filereplace::NewFileMode::Usual, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(folder.othersThan("t"), 1);  // the folder "dir" only
}

}  // namespace
