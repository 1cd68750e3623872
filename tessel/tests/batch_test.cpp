// Batch mode: "tessel --run FILE [ARG...]" from a terminal, against real files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BatchRun.h"
#include "TestSupport.h"

namespace {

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
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        std::vector<char*> argv;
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
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        outcome.out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(BatchMode, RunsAScriptWithArgumentsAgainstRealFiles) {
    TempFolder dir;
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
    EXPECT_EQ(readFile(dir / "Tessel.ini"), "[Tessel]\nran=1\n");
}

TEST(BatchMode, ReportedErrorsExitWithOne) {
    TempFolder dir;
    writeFile(dir / "bad.lua", "print('before')\nlocal x = 'a' .. 1\n");
    Outcome r = runTessel(dir.path(), {"--run", "bad.lua"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.rfind("before\nSOURCE: \nbad.lua:2: attempt to concatenate", 0), 0u) << r.out;

    r = runTessel(dir.path(), {"--run", "absent"});
    EXPECT_EQ(r.exitCode, 1);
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
    const Case cases[] = {
        {"Ini('x.ini'):set('a', 1) print('out') os.exit(3)", 3},
        {"local keep = Ini('x.ini') print('out') os.exit(true, true)", 0},
        {"setmetatable({}, {__gc = function() print('out') end}) os.exit(false, true)", 1},
    };
    for (const Case& c : cases) {
        writeFile(dir / "end.lua", c.script);
        Outcome r = runTessel(dir.path(), {"--run", "end.lua"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(r.out, "out\n") << c.script;
    }
}

TEST(BatchMode, ScriptsUseSqlite) {
#ifndef TESSEL_HAVE_LSQLITE3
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
    EXPECT_NE(r.out.find("A10\t1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("false\tno main window (Tessel runs without windows)\n"), std::string::npos) << r.out;
}

}  // namespace
