// The information script: a loopback HTTP server in the test serves a signed, an unsigned and
// a badly signed body; only the signed one runs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "Ed25519.h"
#include "InformationScript.h"
#include "TestSupport.h"
#include "cLua.h"

namespace {

// EVP_EncodeBlock writes four characters for every three bytes, padded with "=", without line
// breaks, and adds a terminating zero. For 32 bytes the buffer is 4*11+1 = 45 characters. The
// returned count excludes the zero, so the resize keeps 44.
std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// An Ed25519 key pair made for the test.
class SigningKey {
public:
    // Each instance generates a fresh key pair, so two instances hold different keys;
    // Signatures.Ed25519Check relies on this for its second key.
    SigningKey() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY_keygen_init(ctx.get());
        EVP_PKEY_keygen(ctx.get(), &m_key);
    }
    ~SigningKey() { EVP_PKEY_free(m_key); }
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // An Ed25519 public key is 32 raw bytes, which this base64 gives as 44 characters.
    std::string publicKeyBase64() const {
        unsigned char raw[32];
        std::size_t n = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key, raw, &n);
        return base64(std::string(reinterpret_cast<char*>(raw), n));
    }

    // Ed25519 is signed in one pass with no separate digest, hence the null digest argument. The
    // 64-byte signature is returned as base64 with a line end, as a .sig file would hold it.
    std::string signBase64(const std::string& message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key);
        unsigned char sig[64];
        std::size_t n = sizeof sig;
        EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char*>(message.data()), message.size());
        return base64(std::string(reinterpret_cast<char*>(sig), n)) + "\n";
    }

private:
    // Owned by this object and freed in the destructor; copying is deleted so there is a single
    // owner.
    EVP_PKEY* m_key = nullptr;
};

// Serves fixed paths on a loopback port; other paths get 404.
class LoopbackHttp {
public:
    // Binding to port 0 lets the system pick a free loopback port, which getsockname reads back.
    // The thread starts last, after the socket is listening and m_port is set.
    explicit LoopbackHttp(std::map<std::string, std::string> pages) : m_pages(std::move(pages)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::listen(m_fd, 8);
        m_thread = std::thread([this] { serve(); });
    }
    // m_stop is set first. Shutting down and closing the socket makes the blocked accept fail, and
    // serve returns on that failure.
    ~LoopbackHttp() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    // Serves one request per connection. It reads until the blank line that ends the headers, or
    // until the peer stops sending, and ignores any body.
    void serve() {
        while (!m_stop) {
            int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // Takes the path between the first and second spaces of the request line; "GET
            // /bad/Tessel6.lua HTTP/1.1" gives "/bad/Tessel6.lua".
            const std::size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            auto it = m_pages.find(path);
            // Known paths get 200 with an exact Content-Length and the body. Unknown ones get an
            // empty 404. Both close the connection afterwards.
            std::string answer = it == m_pages.end()
                                     ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                     : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                                           "\r\nConnection: close\r\n\r\n" + it->second;
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::map<std::string, std::string> m_pages;
    int m_fd = -1;
    int m_port = 0;
    // Atomic because the test thread writes it while the server thread reads it.
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

TEST(InformationScript, OnlyASignedBodyRuns) {
    TempFolder dir;
    SigningKey key;
    // Each body writes "ran" to its own file in the temporary folder, so the file's existence
    // shows which body was executed.
    auto scriptWriting = [&](const std::string& name) {
        return "local f = assert(io.open('" + (dir / name) + "', 'w')); f:write('ran'); f:close()";
    };
    const std::string signedBody = scriptWriting("signed");
    const std::string unsignedBody = scriptWriting("unsigned");
    const std::string badBody = scriptWriting("bad");
    // The signed body has a matching .sig. The unsigned and short bodies have none, so their .sig
    // requests get 404. The bad body's signature covers the body plus a space, so it does not
    // match the body served.
    LoopbackHttp http({
        {"/signed/Tessel6.lua", signedBody},
        {"/signed/Tessel6.lua.sig", key.signBase64(signedBody)},
        {"/unsigned/Tessel6.lua", unsignedBody},
        {"/bad/Tessel6.lua", badBody},
        {"/bad/Tessel6.lua.sig", key.signBase64(badBody + " ")},
        {"/short/Tessel6.lua", "print(1)"},
    });

    struct Case {
        const char* path;
        InformationResult::Outcome outcome;
        const char* ranFile;
    } cases[] = {
        {"/signed/Tessel6.lua", InformationResult::Outcome::Ran, "signed"},
        {"/unsigned/Tessel6.lua", InformationResult::Outcome::ExecutionFailed, "unsigned"},
        {"/bad/Tessel6.lua", InformationResult::Outcome::ExecutionFailed, "bad"},
        {"/short/Tessel6.lua", InformationResult::Outcome::ConnectionFailed, nullptr},
        {"/missing/Tessel6.lua", InformationResult::Outcome::ConnectionFailed, nullptr},
    };
    for (const Case& c : cases) {
        InformationResult r = fetchAndRunInformationScript(http.url(c.path), key.publicKeyBase64());
        EXPECT_EQ(r.outcome, c.outcome) << c.path;
        // For a case that names a file, the file must exist exactly when the outcome is Ran.
        if (c.ranFile) {
            EXPECT_EQ(std::filesystem::exists(dir / c.ranFile), c.outcome == InformationResult::Outcome::Ran) << c.path;
        }
        if (c.outcome == InformationResult::Outcome::ExecutionFailed) {
            EXPECT_EQ(r.message, "Execution failed");
        }
        if (c.outcome == InformationResult::Outcome::ConnectionFailed) {
            // The message ends with the host in parentheses; with no URL at all they are empty, as
            // the next test shows.
            EXPECT_EQ(r.message, "Internet connection failed or there is actually no information. (127.0.0.1)");
        }
    }
    // The script ran in a state of its own.
    EXPECT_EQ(mainLua().state(), nullptr);
}

TEST(InformationScript, WithoutSettingsNothingIsFetched) {
    InformationResult r = fetchAndRunInformationScript("", "");
    EXPECT_EQ(r.outcome, InformationResult::Outcome::ConnectionFailed);
    EXPECT_EQ(r.message, "Internet connection failed or there is actually no information. ()");
}

// Verification must fail on a changed message, the wrong key, an unreadable signature, or an empty
// key.
TEST(Signatures, Ed25519Check) {
    SigningKey key, other;
    const std::string text = "message to sign";
    EXPECT_TRUE(ed25519Verify(text, key.signBase64(text), key.publicKeyBase64()));
    EXPECT_FALSE(ed25519Verify(text + "!", key.signBase64(text), key.publicKeyBase64()));
    EXPECT_FALSE(ed25519Verify(text, key.signBase64(text), other.publicKeyBase64()));
    EXPECT_FALSE(ed25519Verify(text, "not base64", key.publicKeyBase64()));
    EXPECT_FALSE(ed25519Verify(text, key.signBase64(text), ""));
}

// Base64 as keys and signatures are written: blanks and line ends around the text are
// ignored; anything else that is not Base64 makes the text unreadable rather than decoded to
// bytes it does not hold. The last cases were found by fuzzing: OpenSSL takes a "-" after the
// padding as the end, and the padding was then not counted.
TEST(Signatures, Base64DecodesOnlyBase64) {
    struct Case {
        const char* text;
        bool ok;
        std::string bytes;
    };
    // Cases that must fail: empty text, three characters where a multiple of four is needed,
    // padding before a data character, a blank inside the text, and text after the padding or
    // after a complete group.
    const Case cases[] = {
        {"AA==", true, std::string(1, '\0')},
        {"AAE=", true, std::string("\0\1", 2)},
        {"QUJD", true, "ABC"},
        {" \r\n QUJD \r\n", true, "ABC"},
        {"", false, ""},
        {"QUJ", false, ""},
        {"QU=D", false, ""},
        {"Q JD", false, ""},
        {"AA==\r\r\r-", false, ""},
        {"QUJD-", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Preset so the bytes can be checked on success; on failure the output is not checked.
        std::string out = "untouched";
        EXPECT_EQ(decodeBase64(c.text, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.bytes);
        }
    }
}

}  // namespace
