// Wire formats and the runtime folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LocalSocket.h"
#include "TraceProtocol.h"
#include "TraceTestSupport.h"

using trace::parseControl;

// parseControl accepts a chunk only when it starts with ESC followed by at least one byte; that
// byte is the command and the rest, leading spaces kept, is the operand.
TEST(TraceProtocol, ControlSequenceOnlyAtChunkStartWithACommandByte) {
    struct Case { std::string chunk; bool control; char command; std::string operand; };
    const Case cases[] = {
        {"\x1b", false, 0, ""},                // ESC alone is text
        {"", false, 0, ""},
        {"text \x1bTtitle", false, 0, ""},     // ESC inside a chunk is text
        {"\x1bTMy title", true, 'T', "My title"},
        {"\x1b" "A65546", true, 'A', "65546"},
        {"\x1b?", true, '?', ""},
        {"\x1bZ whatever", true, 'Z', " whatever"},  // unknown commands are the reader's to ignore
    };
    for (const auto& c : cases) {
        auto parsed = parseControl(c.chunk);
        ASSERT_EQ(parsed.has_value(), c.control) << c.chunk;
        if (parsed) {
            EXPECT_EQ(parsed->command, c.command);
            EXPECT_EQ(parsed->operand, c.operand);
        }
    }
    // encodeControl builds the reverse form: ESC, the command byte, then the operand.
    EXPECT_EQ(trace::encodeControl(trace::ControlCommand::Title, "x"), "\x1bTx");
}

// parseDecimal skips leading spaces, takes one optional sign, reads digits up to the first
// non-digit and gives 0 when there are none; 4294967295 is 2^32 − 1, which as a 32-bit int is −1.
TEST(TraceProtocol, DecimalOperandsParseLikeTheConsole) {
    struct Case { const char* text; std::int32_t value; };
    const Case cases[] = {
        {"65546", 65546}, {"  42", 42}, {"-7", -7}, {"+12abc", 12}, {"abc", 0}, {"", 0}, {"12 34", 12},
        {"4294967295", -1},  // wraps like a 32-bit int
    };
    for (const auto& c : cases)
        EXPECT_EQ(trace::parseDecimal(c.text), c.value) << c.text;
}

TEST(TraceProtocol, RequestFrameRoundTripsInAnyPieces) {
    const std::string frame = trace::encodeRequest(12345, 4242, "print('hi')");
    // The 11 characters of print('hi') plus the terminating zero make 12 bytes after the header.
    ASSERT_EQ(frame.size(), trace::kRequestHeaderBytes + 12);
    // Little-endian header: code, sender, byte count with the terminating zero.
    EXPECT_EQ(frame.substr(0, 12), std::string("\x39\x30\0\0\x92\x10\0\0\x0c\0\0\0", 12));
    EXPECT_EQ(frame.back(), '\0');

    // Feeding pieces of 1 byte, 5 bytes and the whole frame checks that the decoder reassembles
    // the request however the reads split it, including inside the header.
    for (std::size_t piece : {std::size_t(1), std::size_t(5), frame.size()}) {
        trace::RequestDecoder decoder;
        for (std::size_t at = 0; at < frame.size(); at += piece)
            decoder.feed(frame.data() + at, std::min(piece, frame.size() - at));
        ASSERT_EQ(decoder.state(), trace::RequestDecoder::State::Complete) << piece;
        EXPECT_EQ(decoder.request().code, 12345u);
        EXPECT_EQ(decoder.request().sender, 4242u);
        EXPECT_EQ(decoder.request().bytes.size(), 12u);
        EXPECT_EQ(decoder.request().text(), "print('hi')");
    }
}

TEST(TraceProtocol, RequestByteCountOutOfRangeIsRefused) {
    for (std::uint32_t count : {0u, trace::kMaxRequestBytes + 1, 0xFFFFFFFFu}) {
        // The first 8 header bytes, code and sender, are kept, and the count field is rebuilt
        // little-endian from count.
        std::string header = trace::encodeRequest(1, 1, "").substr(0, 8);
        for (int i = 0; i < 4; ++i)
            header += static_cast<char>((count >> (8 * i)) & 0xFF);
        trace::RequestDecoder decoder;
        decoder.feed(header.data(), header.size());
        // A bad count must make the decoder Invalid from the header alone, before any body bytes
        // arrive.
        EXPECT_EQ(decoder.state(), trace::RequestDecoder::State::Invalid) << count;
    }
    // The largest allowed request is taken.
    std::string big = trace::encodeRequest(12345, 1, std::string(trace::kMaxRequestBytes - 1, 'x'));
    trace::RequestDecoder decoder;
    decoder.feed(big.data(), big.size());
    EXPECT_EQ(decoder.state(), trace::RequestDecoder::State::Complete);
}

TEST_F(TraceTest, RuntimeFolderIsPrivateAndOwned) {
    // Missing: created with mode 0700.
    std::string fresh = folder + "/fresh";
    // With XDG_RUNTIME_DIR set, runtimeFolder must use that path and create it with mode 0700 when
    // it is missing.
    setenv("XDG_RUNTIME_DIR", fresh.c_str(), 1);
    std::string error;
    EXPECT_EQ(trace::runtimeFolder(&error), fresh) << error;
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Not a folder: refused.
    std::string file = folder + "/file";
    // creat makes an ordinary file whose descriptor is closed at once; only its path is used.
    close(creat(file.c_str(), 0600));
    setenv("XDG_RUNTIME_DIR", file.c_str(), 1);
    EXPECT_EQ(trace::runtimeFolder(&error), "");
    EXPECT_NE(error.find("not a folder"), std::string::npos);

    // Without XDG_RUNTIME_DIR: tessel-<uid> in the temp folder, tightened to 0700.
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", folder.c_str(), 1);
    std::string fallback = folder + "/tessel-" + std::to_string(getuid());
    ASSERT_EQ(mkdir(fallback.c_str(), 0777), 0);
    // The umask may have narrowed mkdir's 0777, so chmod opens the folder fully; runtimeFolder
    // must then tighten it to 0700.
    chmod(fallback.c_str(), 0777);
    EXPECT_EQ(trace::runtimeFolder(&error), fallback) << error;
    ASSERT_EQ(stat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // socketPath joins the runtime folder and the name.
    EXPECT_EQ(trace::socketPath("BrevantTracer"), fallback + "/BrevantTracer");
}

TEST_F(TraceTest, RuntimeFolderOfAnotherUserIsRefused) {
    // Giving a folder to another uid with chown needs root, so the test is skipped otherwise.
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    std::string other = folder + "/other";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
    setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    std::string error;
    EXPECT_EQ(trace::runtimeFolder(&error), "");
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

TEST_F(TraceTest, PeersOfAnotherUserAreRecognised) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // A socket others may reach (the test's own folders are private), so that the
    // credential check is what decides.
    char open[] = "/tmp/trace-peer-XXXXXX";
    // mkdtemp replaces the XXXXXX to make a unique folder, opened with mode 0777 so that the other
    // user's child can reach the socket.
    ASSERT_NE(mkdtemp(open), nullptr);
    chmod(open, 0777);
    std::string path = std::string(open) + "/sock";
    trace::UniqueFd listener = trace::listenAt(path);
    ASSERT_TRUE(listener.valid());
    chmod(path.c_str(), 0777);

    pid_t child = fork();
    if (child == 0) {
        // The group is changed before the user, because once setuid leaves root, setgid is no
        // longer allowed; exit status 2 marks that failure and 3 a failed connect.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        trace::UniqueFd fd = trace::connectTo(path);
        _exit(fd.valid() ? 0 : 3);
    }
    // The connection waits in the backlog after the child has gone, with its credentials.
    int status = 0;
    // The connection was queued while the child ran, so it can be accepted after the child has
    // exited and still carries that child's credentials.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user could not connect";
    int fd = accept(listener.get(), nullptr, nullptr);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(trace::peerIsSameUser(fd));
    close(fd);

    // A connection from this same process must be seen as the same user.
    trace::UniqueFd mine = trace::connectTo(path);
    fd = accept(listener.get(), nullptr, nullptr);
    EXPECT_TRUE(trace::peerIsSameUser(fd));
    close(fd);
    unlink(path.c_str());
    rmdir(open);
}

TEST_F(TraceTest, SendRequestWaitsForTheReceiverAndFailsWithoutOne) {
    const std::string path = runtime + "/" + trace::kTesselHostName;
    // With nothing listening on the host path, sendRequest must return false.
    EXPECT_FALSE(trace::sendRequest(path, 12345, 1, "x", 1000));
    FakeHost host(path);
    EXPECT_TRUE(trace::sendRequest(path, 55555, 77, ""));
    // The request is already recorded when sendRequest returns, so it does not return before the
    // receiver has handled it.
    ASSERT_EQ(host.requests().size(), 1u);  // handled before sendRequest returned
    EXPECT_EQ(host.requests()[0].code, 55555u);
    EXPECT_EQ(host.requests()[0].sender, 77u);
    EXPECT_EQ(host.requests()[0].bytes, std::string("\0", 1));
}
