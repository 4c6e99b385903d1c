// The messages the tool sends over the compositor's socket: the request and
// answer on the wire, where the socket lives, whose socket is used, and how
// long an absent, silent or departing compositor can keep the tool waiting.

#include "platform/Compositor.h"
#include "platform/linux/CompositorProtocol.h"
#include "tests/support/FakeCompositor.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// This is where the tests place the socket for the tool to find; the protocol test below pins the
// same location.
std::string SocketPath(const TempStore& store)
{
    return store.RuntimeDir() + "/velmora/compositor.sock";
}

// Creates the parent folder with mode 0700 and binds a Unix stream socket at path without
// listening. Callers then either listen on it or close it at once.
int BoundSocket(const std::string& path)
{
    TempStore::MakeDirs(path.substr(0, path.rfind('/')), 0700);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most size-1 bytes are copied into the zeroed address, so sun_path keeps a terminating
    // NUL.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    return fd;
}

// Serves one connection with raw bytes: keeps the request as it came, answers
// after a delay or hangs up, and keeps whatever the client sends after that.
class OneShotCompositor {
public:
    enum class Reply { Answer, HangUp };

    // Binds and listens before starting the worker, so a client that connects right after
    // construction is queued in the backlog rather than refused.
    OneShotCompositor(const std::string& path, Reply reply, milliseconds delay = milliseconds(0))
        : path(path), listener(BoundSocket(path))
    {
        ::listen(listener, 4);
        worker = std::thread([this, reply, delay] { Serve(reply, delay); });
    }
    // Joins the worker before closing the listener and unlinking, so Serve never polls a closed
    // descriptor.
    ~OneShotCompositor()
    {
        Finish();
        ::close(listener);
        ::unlink(path.c_str());
    }

    // Tests call this before reading request or trailing, which the worker writes. The joinable
    // check makes the destructor's second call harmless.
    void Finish()
    {
        if (worker.joinable())
            worker.join();
    }

    std::string request, trailing;
    // Atomic because the test reads it while the worker may still be running.
    std::atomic<bool> answered{false};

private:
    // Waits up to two seconds for data and reads at most min(most, 64) bytes. A timeout, end of
    // stream or error returns false, which ends the caller's loop.
    static bool ReadSome(int fd, std::string& into, size_t most)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return false;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, std::min(most, sizeof buffer));
        if (n <= 0)
            return false;
        into.append(buffer, size_t(n));
        return true;
    }

    // Waits up to three seconds for one connection, then collects the 12-byte request. With
    // Answer, it sleeps for the delay, answers, and collects anything more until the client
    // closes; with HangUp, it closes at once.
    void Serve(Reply reply, milliseconds delay)
    {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0)
            return;
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // Asks only for the bytes still missing: after 5 bytes it reads at most 7, so nothing past
        // the twelfth byte lands in request.
        while (request.size() < 12 && ReadSome(peer, request, 12 - request.size())) {
        }
        if (reply == Reply::Answer) {
            std::this_thread::sleep_for(delay);
            // Set before the answer goes out, so a send that returns only after the answer always
            // sees true.
            answered = true;
            const unsigned char result[4] = {1, 0, 0, 0};
            (void)!::send(peer, result, sizeof result, MSG_NOSIGNAL);
            while (ReadSome(peer, trailing, 64)) { // until the client closes
            }
        }
        ::close(peer);
    }

    std::string path;
    int listener;
    std::thread worker;
};

class CompositorMessageTest : public ::testing::Test {
protected:
    // Sends `message` and measures how long the call took.
    static bool TimedSend(uint32_t message, milliseconds& took)
    {
        const auto start = Clock::now();
        const bool sent = platform::SendCompositorMessage(message);
        took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        return sent;
    }

    TempStore store;
};

// Each message must arrive as exactly 12 bytes, and the call must return only after the
// compositor's delayed answer.
TEST_F(CompositorMessageTest, SendsTwelveLittleEndianBytesAndWaitsForTheAnswer)
{
    struct Case {
        uint32_t message;
        std::string bytes;
    };
    // The explicit length 12 keeps the embedded NUL bytes, which would otherwise end the literal.
    // Each request is the message, little-endian, followed by two zero words.
    const Case cases[] = {
        {platform::kMessageThemeChanged, std::string("\x1A\x03\0\0\0\0\0\0\0\0\0\0", 12)},
        {platform::kMessageColorizationChanged, std::string("\x20\x03\0\0\0\0\0\0\0\0\0\0", 12)},
        {platform::kMessageParametersWritten, std::string("\x01\x80\0\0\0\0\0\0\0\0\0\0", 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        OneShotCompositor compositor(SocketPath(store), OneShotCompositor::Reply::Answer, milliseconds(60));
        EXPECT_TRUE(platform::SendCompositorMessage(c.message));
        EXPECT_TRUE(compositor.answered) << "the send must wait for the compositor's answer";
        compositor.Finish();
        EXPECT_EQ(compositor.request, c.bytes);
        EXPECT_EQ(compositor.trailing, "") << "nothing may follow the request";
    }
}

// No scene leaves a usable socket at the expected place, so every send must fail within 250 ms
// without reaching a bystander.
TEST_F(CompositorMessageTest, NoWindowMeansNothingIsSentAndNothingWaited)
{
    // Each scene leaves a live compositor where the tool must not look, when it
    // can, so that a send that went astray shows.
    struct Scene {
        std::unique_ptr<FakeCompositor> bystander;
        std::unique_ptr<ScopedEnv> env;
    };
    const std::string path = SocketPath(store);
    const std::string dir = store.RuntimeDir() + "/velmora";
    struct Case {
        const char* name;
        std::function<Scene()> make;
    };
    const Case cases[] = {
        {"runtime folder unset",
         [&] {
             // The bystander listens in the store's runtime folder, which catches a tool that
             // falls back to it when XDG_RUNTIME_DIR is unset.
             Scene s{std::make_unique<FakeCompositor>(store.RuntimeDir()), nullptr};
             s.env = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", std::nullopt);
             return s;
         }},
        {"runtime folder empty",
         [&] {
             return Scene{nullptr, std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", "")};
         }},
        {"no folder of ours", [&] { return Scene{}; }},
        {"no socket in it",
         [&] {
             TempStore::MakeDirs(dir, 0700);
             return Scene{};
         }},
        {"a regular file",
         [&] {
             TempStore::WriteFile(path, "not a socket");
             return Scene{};
         }},
        {"a folder",
         [&] {
             TempStore::MakeDirs(path, 0700);
             return Scene{};
         }},
        {"a socket nobody listens on",
         [&] {
             ::close(BoundSocket(path));
             return Scene{};
         }},
        {"a symbolic link to a live socket",
         [&] {
             // The live socket sits under the store's root, outside the runtime folder, and is
             // reachable only through the link at the expected path.
             Scene s{std::make_unique<FakeCompositor>(store.Root()), nullptr};
             TempStore::MakeDirs(dir, 0700);
             EXPECT_EQ(::symlink(s.bystander->Path().c_str(), path.c_str()), 0);
             return s;
         }},
        {"a path too long for a socket address",
         [&] {
             // The 100 extra characters push the socket path past what sun_path can hold.
             return Scene{nullptr, std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR",
                                                               store.RuntimeDir() + "/" + std::string(100, 'r'))};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The scene is destroyed at the end of this block, which restores the environment and
            // stops any bystander before the folder is removed.
            const Scene scene = c.make();
            milliseconds took{};
            EXPECT_FALSE(TimedSend(platform::kMessageThemeChanged, took));
            EXPECT_LT(took, milliseconds(250)) << "nothing to wait for";
            if (scene.bystander) {
                EXPECT_TRUE(scene.bystander->Messages().empty());
            }
        }
        std::filesystem::remove_all(dir);
    }
}

TEST_F(CompositorMessageTest, SocketOfAnotherUserIsNotUsed)
{
    FakeCompositor compositor(store.RuntimeDir());
    EXPECT_TRUE(platform::SendCompositorMessage(platform::kMessageThemeChanged));
    ASSERT_EQ(compositor.Codes(), std::vector<uint32_t>{platform::kMessageThemeChanged});

    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    // The ternary above always picks a uid other than the effective one. lchown changes the socket
    // itself rather than following a link, and without the rights the test is skipped.
    if (::lchown(compositor.Path().c_str(), other, other) != 0)
        GTEST_SKIP() << "cannot give the socket to another user (needs root)";
    // Once owned by someone else, the socket must be refused, and the compositor keeps only the
    // first message.
    EXPECT_FALSE(platform::SendCompositorMessage(platform::kMessageColorizationChanged));
    EXPECT_EQ(compositor.Codes(), std::vector<uint32_t>{platform::kMessageThemeChanged});
}

TEST_F(CompositorMessageTest, UnresponsiveCompositorCostsAtMostTheBound)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> make;
    };
    const Case cases[] = {
        {"accepts and never answers",
         [&] { return std::make_shared<FakeCompositor>(store.RuntimeDir(), nullptr, false); }},
        {"listens and never accepts",
         [&] {
             // The connection completes through the backlog even though nothing accepts, so the
             // request is written and the wait runs to the timeout.
             const int fd = BoundSocket(SocketPath(store));
             ::listen(fd, 4);
             // A null shared_ptr<void> with a deleter works as a scope guard: the deleter still
             // runs when the last copy goes, closing and unlinking the socket.
             return std::shared_ptr<void>(nullptr, [fd, this](void*) {
                 ::close(fd);
                 ::unlink(SocketPath(store).c_str());
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto compositor = c.make();
        milliseconds took{};
        EXPECT_TRUE(TimedSend(platform::kMessageColorizationChanged, took));
        EXPECT_GE(took, milliseconds(platform::kMessageTimeoutMs - 100)) << "it must wait for an answer";
        EXPECT_LT(took, milliseconds(1500));
    }
}

// A compositor that closes after the request ends the wait by end of stream, well under the
// timeout.
TEST_F(CompositorMessageTest, CompositorThatHangsUpEndsTheWaitAtOnce)
{
    OneShotCompositor compositor(SocketPath(store), OneShotCompositor::Reply::HangUp);
    milliseconds took{};
    EXPECT_TRUE(TimedSend(platform::kMessageThemeChanged, took));
    EXPECT_LT(took, milliseconds(250));
    compositor.Finish();
    EXPECT_EQ(compositor.request.size(), 12u);
}

// Both ends of the socket encode and decode through the same helpers, so the
// bytes on the wire are pinned here on their own: each word little-endian, in
// the order message, first, second.
TEST(CompositorProtocol, RequestAndAnswerAreLittleEndianWordsInOrder)
{
    struct Case {
        const char* name;
        protocol::Request request;
        std::string bytes;
    };
    // Distinct bytes expose any swapped word or byte order, and the top-bit case catches values
    // handled as signed.
    const Case cases[] = {
        {"a message alone",
         {platform::kMessageParametersWritten, 0, 0},
         std::string("\x01\x80\0\0\0\0\0\0\0\0\0\0", 12)},
        {"every byte its own",
         {0x04030201, 0x08070605, 0x0C0B0A09},
         "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C"},
        {"the top bits", {0xFFFFFFFE, 0x80000000, 0x00000080}, std::string("\xFE\xFF\xFF\xFF\0\0\0\x80\x80\0\0\0", 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto encoded = protocol::EncodeRequest(c.request);
        EXPECT_EQ(std::string(encoded.begin(), encoded.end()), c.bytes);
        const protocol::Request decoded =
            protocol::DecodeRequest(reinterpret_cast<const unsigned char*>(c.bytes.data()));
        EXPECT_EQ(decoded.message, c.request.message);
        EXPECT_EQ(decoded.first, c.request.first);
        EXPECT_EQ(decoded.second, c.request.second);
    }
    // The four-byte answer follows the same order: 0x80040201 becomes 01 02 04 80.
    const auto answer = protocol::EncodeAnswer(0x80040201u);
    EXPECT_EQ(std::string(answer.begin(), answer.end()), "\x01\x02\x04\x80");
}

// SocketAddress accepts a path only when the path and its NUL fit in sun_path.
TEST(CompositorProtocol, SocketAndStateFileLiveInTheUsersFolders)
{
    TempStore store;
    EXPECT_EQ(protocol::SocketPath(store.RuntimeDir()), store.RuntimeDir() + "/velmora/compositor.sock");
    EXPECT_EQ(protocol::StateFilePath(), store.CompositorStateFile());

    // An address holds the path and its terminating NUL, or is refused.
    sockaddr_un address;
    const size_t room = sizeof address.sun_path;
    // Each path is a slash plus length-1 letters, so its size is exactly length: lengths 1 and
    // room-1 fit, while room and room+40 do not.
    for (const size_t length : {size_t(1), room - 1, room, room + 40}) {
        SCOPED_TRACE(length);
        const std::string path = "/" + std::string(length - 1, 's');
        const bool fits = length < room;
        ASSERT_EQ(protocol::SocketAddress(path, address), fits);
        if (fits) {
            EXPECT_EQ(address.sun_family, AF_UNIX);
            EXPECT_EQ(std::string(address.sun_path, strnlen(address.sun_path, room)), path);
        }
    }
}

} // namespace
} // namespace velmora::test
