// Host requests end to end: frames made by the console's encoder, sent over the real socket
// to the server in the event loop, handled on the main state, answered in the reply file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "HostRequestServer.h"
#include "HostRequests.h"
#include "LocalSocket.h"
#include "TraceProtocol.h"
#include "WindowTestSupport.h"
#include "cLua.h"

namespace {

class HostRequestsOverSocket : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // File requests name files relative to the current folder: a text that begins with
        // "/" is a command.
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        ASSERT_TRUE(mainLua().open());
        std::filesystem::create_directories(dir / "reply");
        server = std::make_unique<HostRequestServer>(requests);
        ASSERT_TRUE(server->listen(dir / "Tessel-CLASS-V6"));
        clearLastError();
        trace.start();
    }
    void TearDown() override {
        server.reset();
        mainLua().close();
    }

    // Sends one frame from another thread, as the console does, and serves it here.
    bool send(std::uint32_t code, std::uint32_t sender, const std::string& text) {
        std::atomic<bool> done = false;
        bool delivered = false;
        std::thread console([&] {
            delivered = trace::sendRequest(dir / "Tessel-CLASS-V6", code, sender, text, 5000);
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        console.join();
        return delivered;
    }

    // Runs the event loop until the server closes the connection (at most 10 s).
    static bool waitForClose(int fd) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            char byte;
            if (::recv(fd, &byte, 1, MSG_DONTWAIT) == 0)
                return true;
        }
        return false;
    }

    std::string reply() { return readFile(requests.replyPath()); }
    bool replyExists() { return std::filesystem::exists(requests.replyPath()); }

    TempFolder dir;
    HostRequests requests{dir / "reply"};
    std::unique_ptr<HostRequestServer> server;
    TraceCapture trace;
};

TEST_F(HostRequestsOverSocket, CommandsRunInTheMainState) {
    ASSERT_TRUE(send(trace::kRequestRunCommand, 4242, "=6*7"));
    EXPECT_EQ(trace.take(), "42\n");
    ASSERT_TRUE(send(trace::kRequestRunCommand, 4242, "answer = 41 + 1"));
    ASSERT_TRUE(send(trace::kRequestRunCommand, 4242, "print(answer)"));
    EXPECT_EQ(trace.take(), "42\n");
    EXPECT_FALSE(replyExists());
}

TEST_F(HostRequestsOverSocket, ReplyRequestWithACommandWritesOK) {
    ASSERT_TRUE(send(trace::kRequestRunWithReply, 4242, "/=1+2"));
    EXPECT_EQ(trace.take(), "3\n");
    EXPECT_EQ(reply(), "OK");
}

TEST_F(HostRequestsOverSocket, ReplyRequestWithAFailingScriptWritesTheError) {
    writeFile(dir / "broken.LUA", "error('scripted failure')");
    ASSERT_TRUE(send(trace::kRequestRunWithReply, 4242, "broken.LUA"));
    const std::string text = reply();
    EXPECT_EQ(text.substr(0, 7), "SOURCE\n") << text;
    EXPECT_NE(text.find("scripted failure"), std::string::npos) << text;
    EXPECT_EQ(lastError(), std::string());  // read and cleared

    // The next request answers for itself only.
    writeFile(dir / "fine.LUA", "print('fine')");
    ASSERT_TRUE(send(trace::kRequestRunWithReply, 4242, "fine.LUA"));
    EXPECT_EQ(reply(), "OK");
}

TEST_F(HostRequestsOverSocket, ReplyRequestPreparesTheStateForALuaFile) {
    mainLua().close();
    writeFile(dir / "hello.lua", "print('hello')");
    ASSERT_TRUE(send(trace::kRequestRunWithReply, 4242, "hello.lua"));
    EXPECT_NE(trace.take().find("hello\n"), std::string::npos);
    EXPECT_EQ(reply(), "OK");
}

TEST_F(HostRequestsOverSocket, IgnoredAndRefusedRequests) {
    // 519 bytes with the zero are the most a file request may have.
    const std::string longName = "x" + std::string(518, 'a');  // 520 bytes with the zero
    ASSERT_TRUE(send(trace::kRequestRunWithReply, 4242, longName));
    EXPECT_FALSE(replyExists());

    ASSERT_TRUE(send(trace::kRequestRunCommand, 0, "=99"));  // sender 0
    ASSERT_TRUE(send(trace::kRequestPing, 4242, "=98"));
    ASSERT_TRUE(send(12346, 4242, "=97"));                   // unknown code
    EXPECT_EQ(trace.take(), "");
    EXPECT_FALSE(replyExists());
}

TEST_F(HostRequestsOverSocket, PeersOfOtherUsersAreRefused) {
    int seen = -1;
    server->setPeerCheck([&](int fd) {
        seen = trace::peerIsSameUser(fd) ? 1 : 0;
        return false;  // as for a peer of another user
    });
    send(trace::kRequestRunCommand, 4242, "=5");
    EXPECT_EQ(seen, 1);  // the real check passed our own process
    EXPECT_EQ(trace.take(), "");
}

TEST_F(HostRequestsOverSocket, ReplyNeverWritesThroughASymlink) {
    writeFile(dir / "victim.txt", "keep me");
    std::filesystem::create_symlink(dir / "victim.txt", requests.replyPath());
    ASSERT_TRUE(send(trace::kRequestRunWithReply, 4242, "/x = 1"));
    EXPECT_EQ(readFile(dir / "victim.txt"), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(requests.replyPath()));
    EXPECT_EQ(reply(), "OK");
}

// Five senders at once while misbehaving clients hold connections: half a frame, a byte
// count of 0xFFFFFFFF, a whole frame from a client that then never reads. Every well-formed
// request is run, the event loop keeps serving, and memory does not grow with the byte count.
TEST_F(HostRequestsOverSocket, FiveSendersBesideMisbehavingClientsAllServed) {
    const std::string path = dir / "Tessel-CLASS-V6";
    rusage before {};
    ::getrusage(RUSAGE_SELF, &before);

    trace::UniqueFd half = trace::connectTo(path);
    const std::string halfFrame = trace::encodeRequest(trace::kRequestRunCommand, 4242, "=1").substr(0, 6);
    trace::writeAll(half.get(), halfFrame.data(), halfFrame.size());
    trace::UniqueFd huge = trace::connectTo(path);
    std::string hugeFrame = trace::encodeRequest(trace::kRequestRunCommand, 4242, "").substr(0, 8);
    hugeFrame += std::string(4, '\xff');
    trace::writeAll(huge.get(), hugeFrame.data(), hugeFrame.size());
    trace::UniqueFd deaf = trace::connectTo(path);
    const std::string deafFrame = trace::encodeRequest(trace::kRequestRunCommand, 4242, "deaf = true");
    trace::writeAll(deaf.get(), deafFrame.data(), deafFrame.size());

    constexpr int kSenders = 5, kRequests = 20;
    std::atomic<int> delivered = 0, finished = 0;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&] {
            for (int i = 0; i < kRequests; ++i)
                if (trace::sendRequest(path, trace::kRequestRunCommand, 4242, "loadCount = (loadCount or 0) + 1", 10000))
                    ++delivered;
            ++finished;
        });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (finished < kSenders && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(delivered, kSenders * kRequests);
    ASSERT_TRUE(send(trace::kRequestRunCommand, 4242, "=string.format('%d %s', loadCount, tostring(deaf))"));
    EXPECT_EQ(trace.take(), std::to_string(kSenders * kRequests) + " true\n");

    rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes grown";
}

// The server reads frames as their bytes arrive: a sender that delivers half a frame holds up
// neither the event loop nor the request itself. Here the second half is written by the event
// loop; a server that waited for the whole frame inside the loop could never receive it.
TEST_F(HostRequestsOverSocket, AFrameArrivingInPiecesIsServedWhileTheLoopRuns) {
    const std::string path = dir / "Tessel-CLASS-V6";
    const std::string frame = trace::encodeRequest(trace::kRequestRunCommand, 4242, "pieces = 'whole'");
    trace::UniqueFd client = trace::connectTo(path);
    ASSERT_TRUE(client.valid());
    ASSERT_TRUE(trace::writeAll(client.get(), frame.data(), 6));
    QTimer::singleShot(100, [&] { trace::writeAll(client.get(), frame.data() + 6, frame.size() - 6); });
    EXPECT_TRUE(waitForClose(client.get()));
    EXPECT_EQ(server->pendingConnections(), 0u);
    ASSERT_TRUE(send(trace::kRequestRunCommand, 4242, "=pieces"));
    EXPECT_EQ(trace.take(), "whole\n");
}

// A sender that stalls halfway is dropped once its time is up, unheard.
TEST_F(HostRequestsOverSocket, AStalledSenderIsDroppedUnheard) {
    const std::string path = dir / "Tessel-CLASS-V6";
    const std::string frame = trace::encodeRequest(trace::kRequestRunCommand, 4242, "stalled = true");
    trace::UniqueFd client = trace::connectTo(path);
    ASSERT_TRUE(trace::writeAll(client.get(), frame.data(), frame.size() - 1));
    EXPECT_TRUE(waitForClose(client.get()));
    EXPECT_EQ(server->pendingConnections(), 0u);
    ASSERT_TRUE(send(trace::kRequestRunCommand, 4242, "=tostring(stalled)"));
    EXPECT_EQ(trace.take(), "nil\n");
}

TEST(PeerCheck, SameUserOnASocketPair) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_TRUE(trace::peerIsSameUser(fds[0]));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RaiseRequest, CallsTheRaiseFunction) {
    HostRequests requests("/nonexistent");
    int raised = 0;
    requests.setRaiseWindow([&] { ++raised; });
    trace::HostRequest r;
    r.code = kRequestRaiseWindow;
    r.sender = 1;
    r.bytes = std::string(1, '\0');
    EXPECT_EQ(requests.handle(r), HostRequests::Outcome::Ran);
    EXPECT_EQ(raised, 1);
}

}  // namespace
