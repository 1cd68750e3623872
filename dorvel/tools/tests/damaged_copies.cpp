// Damaged copies of the sample database and the child processes that run Dorvel on them.
#include "damaged_copies.h"

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace dorvel::tools::test {

namespace {
// The longest a child may go without visible progress before it is killed.
constexpr auto kHangLimit = std::chrono::seconds(10);
}

// Readable names for messages; unlisted values give "?".
const char *DamageName(Damage damage)
{
    switch (damage) {
    case Damage::Pages: return "pages overwritten";
    case Damage::Truncated: return "truncated";
    case Damage::HeaderByte: return "header byte flipped";
    case Damage::Empty: return "zero-length";
    case Damage::WalWithoutDatabase: return "WAL without its database";
    case Damage::SchemaPages: return "schema pages overwritten";
    default: return "?";
    }
}

// Names for test cases, looked up by the enum's value, so their order must follow the enum's
// declaration order. Anything outside 0 to Count gives Unknown.
const char *DamageCaseName(Damage damage)
{
    static const char *const names[] = {"Pages", "Truncated", "HeaderByte", "Empty", "LoneWal", "SchemaPages"};
    return int(damage) >= 0 && damage < Damage::Count ? names[int(damage)] : "Unknown";
}

// Cycles through the damage kinds, so indexes that differ by a multiple of Count give the same
// kind.
Damage DamageOf(int index)
{
    return Damage(index % int(Damage::Count));
}

// A file that cannot be opened reads as empty bytes, the same as an empty file.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the whole buffer was written.
bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

DamagedCopy MakeCopy(const QByteArray &original, int index, const QString &folder)
{
    // Seeded by index, so each copy gets the same damage on every run.
    std::mt19937 random(1000 + index);
    const Damage damage = DamageOf(index);
    DamagedCopy copy{damage, folder + QStringLiteral("/copy%1.sqlite").arg(index), {}, original};
    // By default the damaged bytes replace the database file itself.
    copy.checked = copy.database;
    // The page size is the big-endian 16-bit value at offsets 16 and 17 of the SQLite header,
    // where 1 stands for 65536. For example, bytes 10 00 give 4096.
    const int pageSize = (uchar(original[16]) << 8 | uchar(original[17])) == 1 ? 65536
                                                                               : (uchar(original[16]) << 8 | uchar(original[17]));
    // Counts whole pages only, so a trailing partial page is never overwritten.
    const int pages = int(original.size() / pageSize);
    // Fills one page with bytes from the seeded generator.
    auto overwritePage = [&](int page) {
        for (int i = 0; i < pageSize; ++i)
            copy.bytes[qsizetype(page) * pageSize + i] = char(random() & 0xFF);
    };
    switch (damage) {
    case Damage::Pages:
        // Overwrites one to four pages chosen among 1 to pages-1, so page 0 and its header stay
        // intact.
        for (int n = 1 + int(random() % 4); n > 0; --n)
            overwritePage(1 + int(random() % uint(pages - 1)));
        break;
    case Damage::SchemaPages:
        // Overwrites one of the first four pages, page 0 with the header included.
        overwritePage(int(random() % 4));
        break;
    case Damage::Truncated:
        // Cuts the file to a random length below the original size, possibly zero.
        copy.bytes.truncate(qsizetype(random() % uint(original.size())));
        break;
    case Damage::HeaderByte:
        // Flips one bit in one of the first 100 bytes, the extent of the SQLite header.
        copy.bytes[qsizetype(random() % 100)] ^= char(1 << (random() % 8));
        break;
    case Damage::Empty:
        copy.bytes.clear();
        break;
    case Damage::WalWithoutDatabase: {
        // A WAL header and frames of real pages, beside a database that is not there.
        QByteArray wal(32, '\0');
        const quint32 magic = 0x377f0682;
        // The magic is stored most significant byte first. Header bytes that are not set stay
        // zero.
        for (int i = 0; i < 4; ++i)
            wal[i] = char(magic >> (24 - 8 * i));
        wal[6] = char(0x2d);
        wal[7] = char(0xe2);
        // The page size is stored high byte first at offsets 10 and 11.
        wal[10] = char(pageSize >> 8);
        wal[11] = char(pageSize & 0xFF);
        for (int frame = 0; frame < 3; ++frame)
            wal += QByteArray(24, char(frame)) + original.mid(qsizetype(frame) * pageSize, pageSize);
        copy.bytes = wal;
        // The WAL goes beside the database path, and the database file itself is never written.
        copy.checked = copy.database + QStringLiteral("-wal");
        break;
    }
    default:
        break;
    }
    // Writes to whichever file checked names: the database or its -wal.
    WriteAll(copy.checked, copy.bytes);
    return copy;
}

// Polls the child every 5 ms without blocking. The limit counts from the last time progress
// returned a new value, or from the start when there is no progress function.
int WaitWithLimit(pid_t child, const std::function<qint64()> &progress)
{
    auto since = std::chrono::steady_clock::now();
    qint64 seen = progress ? progress() : 0;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (progress) {
            const qint64 current = progress();
            if (current != seen) {
                seen = current;
                since = now;
            }
        }
        // A hung child is killed and reaped so it leaves no zombie, and -1 reports the hang.
        if (now - since > kHangLimit) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Returns the raw wait status for the caller to decode.
    return status;
}

// Runs program with the given arguments and with the parent's environment plus the extra entries,
// sending stdout and stderr to outputFile. Returns the exit code, -1 for a hang or -2 for a death
// by signal, and reads whatever was written into output in every case.
int RunProgram(const QByteArray &program, const QList<QByteArray> &arguments, const QList<QByteArray> &environment,
               const QString &outputFile, QByteArray &output)
{
    const QByteArray outputName = QFile::encodeName(outputFile);
    // Everything the child needs is made before the fork: it only calls async-signal-safe
    // functions afterwards.
    QList<QByteArray> argumentTexts{program};
    argumentTexts += arguments;
    // These pointers point into argumentTexts, which must stay alive and unchanged until the exec.
    std::vector<char *> argv;
    for (QByteArray &argument : argumentTexts)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QList<QByteArray> environmentTexts;
    for (char **entry = environ; *entry; ++entry)
        environmentTexts << QByteArray(*entry);
    // Extra entries are appended after the inherited ones.
    environmentTexts += environment;
    std::vector<char *> envp;
    for (QByteArray &entry : environmentTexts)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Flushes stdio buffers so pending output is not written twice, once by each process after the
    // fork.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(outputName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Standard output and standard error share the file. O_CLOEXEC closes the original
        // descriptor at exec, while the duplicates stay open.
        dup2(fd, 1);
        dup2(fd, 2);
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve failed. 127 is the usual code for a program that could not be
        // run, and _exit skips the parent's atexit handlers and stdio buffers.
        _exit(127);
    }
    // Progress is the output file's size, so a child that keeps writing is not counted as hung; a
    // missing file gives -1.
    const int status = WaitWithLimit(child, [&] {
        struct stat info {};
        return stat(outputName.constData(), &info) == 0 ? qint64(info.st_size) : qint64(-1);
    });
    // The output is read even after a kill, so a hung child's partial output is kept.
    output = ReadAll(outputFile);
    if (status == -1)
        return -1;
    if (!WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status);
}

} // namespace dorvel::tools::test
