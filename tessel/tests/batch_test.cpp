// Batch mode: "tessel --run FILE [ARG...]" from a terminal, against real files.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "BatchRun.h"
#include "TestSupport.h"

namespace {

// exitCode stays -1 unless the child exited normally; out holds all it wrote to standard output.
struct Outcome {
    int exitCode = -1;
    std::string out;
};

// Runs the tessel program with the arguments in folder, collecting standard output.
Outcome runTessel(const std::string& folder, std::vector<std::string> args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    pid_t pid = ::fork();
    // In the child, standard output goes into the pipe and both original ends are closed, so only
    // descriptor 1 holds the write end.
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // A child that cannot enter the folder or start the program exits with 127.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        std::vector<char*> argv;
        // execv needs mutable char pointers, so the path and the arguments come from strings that
        // live in this child.
        std::string exe = TESSEL_EXECUTABLE;
        argv.push_back(exe.data());
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    Outcome outcome;
    char buffer[4096];
    ssize_t n;
    // Reading stops at end of file, once the child's write end is closed; the parent closed its
    // own copy just above, else this loop would not end.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        outcome.out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A process that a signal ended gives -1.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(BatchMode, RunsAScriptWithArgumentsAgainstRealFiles) {
    TempFolder dir;
    // The arguments must add up to 3.75, so math.atof is expected to read "1,5" as 1.5; print also
    // echoes the script arguments from ....
    writeFile(dir / "job.lua", R"(
        local total = 0
        for i = 1, #arg do total = total + math.atof(arg[i]) end
        local ini = Ini('result.ini')
        ini:section('job')
        ini:set('total', total)
        lfs.mkdir('out')
        assert(lfs.attributes('out', 'mode') == 'directory')
        Ini():set('ran', true)
        print('total', total, ...)
    )");
    Outcome r = runTessel(dir.path(), {"--run", "job.lua", "1,5", "2.25"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "total\t3.75\t1,5\t2.25\n");
    EXPECT_EQ(readFile(dir / "result.ini"), "[job]\ntotal=3.75\n");
    // Ini() with no file name writes Tessel.ini with a Tessel section, and true is stored as 1.
    EXPECT_EQ(readFile(dir / "Tessel.ini"), "[Tessel]\nran=1\n");
}

TEST(BatchMode, ReportedErrorsExitWithOne) {
    TempFolder dir;
    writeFile(dir / "bad.lua", "print('before')\nlocal x = 'a' .. 1\n");
    Outcome r = runTessel(dir.path(), {"--run", "bad.lua"});
    EXPECT_EQ(r.exitCode, 1);
    // rfind from position 0 is a starts-with check: the output begins with the script's own line,
    // then the error report.
    EXPECT_EQ(r.out.rfind("before\nSOURCE: \nbad.lua:2: attempt to concatenate", 0), 0u) << r.out;

    r = runTessel(dir.path(), {"--run", "absent"});
    EXPECT_EQ(r.exitCode, 1);
    // A missing script also exits with 1, and the output must mention absent.OUT.
    EXPECT_NE(r.out.find("absent.OUT"), std::string::npos) << r.out;

    // Without --run, tessel is the windowed program; "--run" without a file is a usage error.
    EXPECT_EQ(runTessel(dir.path(), {"--run"}).exitCode, 2);
}

TEST(BatchMode, FormsNeedWindows) {
    TempFolder dir;
    writeFile(dir / "page.lua", "return { sheet_type = 'form', template = {} }");
    writeFile(dir / "job.lua", R"(
        print(pcall(tool.Dialog, { sheet_type = 2, template = {} }))
        print(tool.sheet_load('page'), tool.sheet_count(), tool.WinConst.IDOK)
    )");
    // Dialog raises the window error, which pcall turns into false and the message; sheet_load
    // answers nil, no sheet is counted, and IDOK is still 1.
    Outcome r = runTessel(dir.path(), {"--run", "job.lua"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "false\tno main window (Tessel runs without windows)\nnil\t0\t1\n");
}

TEST(BatchMode, ScriptsMayEndTheProcessThemselves) {
    TempFolder dir;
    struct Case {
        const char* script;
        int exitCode;
    };
    // Each script prints out before exiting: a plain exit code, true with the state closed (0),
    // and false with the state closed (1), where closing the state runs the __gc finalizer that
    // prints.
    const Case cases[] = {
        {"Ini('x.ini'):set('a', 1) print('out') os.exit(3)", 3},
        {"local keep = Ini('x.ini') print('out') os.exit(true, true)", 0},
        {"setmetatable({}, {__gc = function() print('out') end}) os.exit(false, true)", 1},
    };
    for (const Case& c : cases) {
        writeFile(dir / "end.lua", c.script);
        Outcome r = runTessel(dir.path(), {"--run", "end.lua"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.script;
        // The output must be exactly one line in every case, however the script ends.
        EXPECT_EQ(r.out, "out\n") << c.script;
    }
}

TEST(BatchMode, ScriptsUseSqlite) {
#ifndef TESSEL_HAVE_LSQLITE3
    // Without the sqlite3 module the test is reported as skipped, not passed.
    GTEST_SKIP() << "built without the sqlite3 module";
#else
    TempFolder dir;
    writeFile(dir / "db.lua", R"(
        local db = sqlite3.open('test.db')
        assert(db:exec('CREATE TABLE t(a TEXT, b REAL); INSERT INTO t VALUES (\'x\', 1.5)') == sqlite3.OK)
        for a, b in db:urows('SELECT a, b FROM t') do print(a, b) end
        db:close()
        assert(lfs.attributes('test.db', 'size') > 0)
    )");
    Outcome r = runTessel(dir.path(), {"--run", "db.lua"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "x\t1.5\n");
#endif
}

}  // namespace

namespace {

TEST(BatchMode, WindowFunctionsRaiseAClearErrorAndTheOthersWork) {
    TempFolder dir;
    writeFile(dir / "job.lua", "print(tool.incRefNum('A9'), tool.weekNum({year = 2016, month = 1, day = 4}))\n"
                               "print(pcall(tool.status, 'x'))\n"
                               "print(pcall(tool.mainWindow))\n");
    Outcome r = runTessel(dir.path(), {"--run", "job.lua"});
    EXPECT_EQ(r.exitCode, 0);
    // incRefNum turns A9 into A10 and 4 January 2016 is week 1; the window calls fail through
    // pcall with the window message.
    EXPECT_NE(r.out.find("A10\t1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("false\tno main window (Tessel runs without windows)\n"), std::string::npos) << r.out;
}

// Every box and dialog raises the same error in a batch run instead of ending the program.
TEST(BatchMode, BoxesAndDialogsRaiseTheWindowError) {
    TempFolder dir;
    const char* const calls[] = {
        "tool.infoBox('i', 'Title', 'text')", "tool.msgBox('text')", "tool.menu({'a'})",
        "tool.openFile('All, *')", "tool.saveFile('All, *')", "tool.help('Title')",
    };
    for (const char* call : calls) {
        // select(2, ...) keeps only pcall's error message, so the script prints it and ends
        // normally with exit code 0.
        writeFile(dir / "box.lua", std::string("print(select(2, pcall(function() ") + call + " end)))");
        Outcome r = runTessel(dir.path(), {"--run", "box.lua"});
        EXPECT_EQ(r.exitCode, 0) << call;
        EXPECT_NE(r.out.find("no main window (Tessel runs without windows)\n"), std::string::npos) << call << ": " << r.out;
    }
}

}  // namespace

namespace {

// A tessel --run that is still running: its standard output and error are read as they come,
// so that a test can act (send a signal) once the script has got somewhere.
class RunningBatch {
public:
    // Standard output and standard error get separate pipes; when a pipe cannot be made, the
    // object is left with no process and no streams.
    RunningBatch(const std::string& folder, std::vector<std::string> args) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            // The child closes all four original ends, leaving only descriptors 1 and 2 on the
            // write ends.
            for (int fd : {out[0], out[1], err[0], err[1]})
                ::close(fd);
            if (::chdir(folder.c_str()) != 0)
                ::_exit(127);
            std::string exe = TESSEL_EXECUTABLE;
            std::vector<char*> argv{exe.data()};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // The parent keeps only the read ends (the write ends were closed just above), so each
        // stream ends when the child closes it.
        m_fds[0] = out[0];
        m_fds[1] = err[0];
    }
    ~RunningBatch() {
        // A process that finish has not reaped is killed and reaped here, so no test leaves it
        // running.
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }
    RunningBatch(const RunningBatch&) = delete;
    RunningBatch& operator=(const RunningBatch&) = delete;

    void signal(int sig) { ::kill(m_pid, sig); }

    // Reads until the standard output holds text; false when it did not come within 20 s.
    bool waitForOutput(const std::string& text) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (out.find(text) == std::string::npos) {
            // Stops early when the time is up or both streams are closed, and then answers whether
            // the text arrived after all.
            if (std::chrono::steady_clock::now() > limit || !readSome(100))
                return out.find(text) != std::string::npos;
        }
        return true;
    }

    // Reads to the end and gives the exit code (128 + the signal for a process a signal
    // ended); -1 when the process did not end within 20 s (it is killed then).
    int finish() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // readSome answers true until both streams end, so this loop drains all output before the
        // process is reaped.
        while (readSome(100))
            if (std::chrono::steady_clock::now() > limit)
                return -1;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_ended = true;
        // A process that SIGINT ended gives 128 + SIGINT, the number a shell reports.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string out, err;

private:
    // Waits up to ms for output; false once both streams have ended.
    bool readSome(int ms) {
        pollfd fds[2];
        int n = 0;
        // Only streams still open are polled; with none left, both have ended.
        for (int fd : m_fds)
            if (fd >= 0)
                fds[n++] = pollfd{fd, POLLIN, 0};
        if (n == 0)
            return false;
        // A timeout or poll error counts as not ended yet; the callers' time limits end the wait.
        if (::poll(fds, static_cast<nfds_t>(n), ms) <= 0)
            return true;
        for (int i = 0; i < n; ++i) {
            // POLLHUP is taken too, because a pipe whose writer has gone may report only that; the
            // read then gives 0.
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            // The slot is found by matching the descriptor, and the text by which slot it is, so
            // output and error text never mix.
            int& fd = m_fds[0] == fds[i].fd ? m_fds[0] : m_fds[1];
            std::string& text = &fd == &m_fds[0] ? out : err;
            // A read of 0 or an error ends the stream: it is closed and its slot set to -1.
            if (got > 0) {
                text.append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fd);
                fd = -1;
            }
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_fds[2] = {-1, -1};
    bool m_ended = false;
};

#ifdef TESSEL_HAVE_LSQLITE3
// Ctrl+C during a long SQLite statement stops the statement and the script, which says so;
// the exit code tells that the run was interrupted.
TEST(BatchMode, InterruptStopsALongStatementAndTheScript) {
    TempFolder dir;
    // The recursive query counts without end, so only the interrupt can stop it.
    writeFile(dir / "long.lua", R"(
        local db = sqlite3.open_memory()
        print('running')
        local rc = db:exec('WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c')
        print('after the statement', rc)
    )");
    RunningBatch run(dir.path(), {"--run", "long.lua"});
    // The signal is sent only once running has been printed, so the script has reached the
    // statement.
    ASSERT_TRUE(run.waitForOutput("running\n")) << run.out << run.err;
    run.signal(SIGINT);
    // 130 is 128 + SIGINT, whether the program exits with that code or the signal ends it.
    EXPECT_EQ(run.finish(), 130) << run.out << run.err;
    EXPECT_NE(run.out.find("interrupted!"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("after the statement"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
}
#endif

// A script that goes on after the first Ctrl+C (it caught the error) ends with the second,
// which says so.
TEST(BatchMode, SecondInterruptEndsTheProgramAndSaysSo) {
    TempFolder dir;
    // Each first interrupt is caught by pcall, which prints caught and loops back into another
    // endless loop.
    writeFile(dir / "stubborn.lua", R"(
        while true do
            local ok, e = pcall(function() print('running') while true do end end)
            print('caught', e)
        end
    )");
    RunningBatch run(dir.path(), {"--run", "stubborn.lua"});
    ASSERT_TRUE(run.waitForOutput("running\n")) << run.out << run.err;
    run.signal(SIGINT);
    // Waiting for caught makes sure the first interrupt was handled before the second is sent.
    ASSERT_TRUE(run.waitForOutput("caught")) << run.out << run.err;
    run.signal(SIGINT);
    // The second interrupt ends the program although the script would go on.
    EXPECT_EQ(run.finish(), 128 + SIGINT) << run.out << run.err;
    EXPECT_NE(run.err.find("interrupted again"), std::string::npos) << run.err;
}

TEST(BatchMode, HelpVersionAndUnknownOptions) {
    TempFolder dir;
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* out;  // a part of the standard output
        const char* err;  // a part of the standard error
    } cases[] = {
        {{"--help"}, 0, "usage: tessel [MODULE]", ""},
        {{"-h"}, 0, "tessel --run FILE", ""},
        {{"--version"}, 0, "Tessel " TESSEL_FILE_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "tessel: unknown option '--bogus'"},
        {{"--run"}, 2, "", "--run needs the script"},
    };
    // An empty out or err part always matches, since find of an empty string gives 0.
    for (Case& c : cases) {
        // Each case starts its own process and reads it to the end before both streams are
        // checked.
        RunningBatch run(dir.path(), c.args);
        EXPECT_EQ(run.finish(), c.exitCode) << c.args[0];
        EXPECT_NE(run.out.find(c.out), std::string::npos) << c.args[0] << ": " << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args[0] << ": " << run.err;
    }
}

}  // namespace
