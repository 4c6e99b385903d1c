// Tests of the preview compositor's message socket: its folder, who may talk
// to it, what it does with a stale or a live socket at its path, and what it
// makes of requests that are cut short or make no sense. The tool's own
// sender is the client wherever a well-formed message is sent.

#include "compositor/EventLog.h"
#include "compositor/MessageListener.h"
#include "platform/Compositor.h"
#include "tests/FakeCompositor.h"
#include "tests/TempStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace velmora::compositor;
using velmora::test::FakeCompositor;
using velmora::test::TempStore;
using Clock = std::chrono::steady_clock;
namespace platform = velmora::platform;

// What the listener handed on, for the test to wait for.
class Received {
public:
    // Runs on the listener's thread through the callable from Handler; it appends under the mutex
    // and then wakes every waiter in WaitFor.
    void Add(uint32_t message)
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(message);
        changed.notify_all();
    }
    // Returns a copy as soon as at least `count` messages have arrived, or whatever has arrived
    // when `ms` runs out. It never fails by itself, so callers compare the size. For example,
    // WaitFor(1, 200) with nothing handed on returns an empty vector after about 200 ms.
    std::vector<uint32_t> WaitFor(size_t count, int ms = 2000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked again on every wakeup, so a spurious wakeup cannot return
        // early, and messages that arrived before the wait began count at once.
        changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return messages.size() >= count; });
        return messages;
    }
    // The callable holds a raw `this`, so any listener given it must be destroyed before this
    // Received is.
    MessageListener::Handler Handler()
    {
        return [this](uint32_t m) { Add(m); };
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    // Messages are kept in the order the handler was called, which is what the tests compare
    // against.
    std::vector<uint32_t> messages;
};

// Gives each test its own TempStore, whose runtime folder is where the listener puts its folder
// and socket.
class SocketTest : public ::testing::Test {
protected:
    // `owner` is the user the listener takes as its own. Passing a uid other than geteuid() makes
    // this process look like another user's peer. EXPECT_TRUE is used rather than ASSERT_TRUE
    // because a fatal assertion cannot return a value.
    std::unique_ptr<MessageListener> Start(uid_t owner = geteuid())
    {
        std::string problem;
        auto listener = MessageListener::Start(store.RuntimeDir(), received.Handler(), problem, owner);
        EXPECT_TRUE(listener) << problem;
        return listener;
    }
    // The listener's private folder, whose mode MakesItsFolderPrivate checks.
    std::string Folder() const { return store.RuntimeDir() + "/velmora"; }
    // The same path the listener binds, taken from SocketPath, so the raw client connects where
    // the listener listens.
    std::string Path() const { return SocketPath(store.RuntimeDir()); }

    TempStore store;
    Received received;
};

// A raw client: connects, sends `bytes`, optionally closes its side, and
// returns what came back before the listener closed (or the wait ended).
std::string Exchange(const std::string& path, const std::string& bytes, bool shutDownWriting, int waitMs = 2000)
{
    // A client socket of the same stream type as the listener's. The caller must be able to reach
    // the path, or connect fails below.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zero-filled and at most size-1 bytes are copied, so sun_path always keeps a
    // terminating NUL. A longer path would be cut short.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // A failed connect gives a marker that cannot be confused with an empty answer. Empty means
    // the listener accepted and then closed without sending anything.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return "<no connection>";
    }
    // An empty request sends nothing at all, as in the "nothing, then closed" case.
    if (!bytes.empty())
        (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Half-closing tells the listener that the request has ended while this side can still read
    // any answer.
    if (shutDownWriting)
        shutdown(fd, SHUT_WR);
    std::string answer;
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // The time left is worked out again on every round, so several short reads together still
        // wait no longer than waitMs.
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        // A timeout or poll error appends "<still open>", so a listener that keeps a connection
        // open fails an equality check instead of looking like a clean close.
        if (left <= 0 || poll(&p, 1, left) <= 0) {
            answer += "<still open>";
            break;
        }
        char buffer[64];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Zero means the listener closed; a negative value means an error. Either ends the read
        // with what was gathered so far.
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
}

// Builds a 12-byte request: the message in the first four bytes, lowest byte first, then eight
// zero bytes. For example, 0x031A gives 1A 03 00 00 followed by eight zeros.
std::string Request(uint32_t message)
{
    std::string bytes(12, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(message >> (8 * i));
    return bytes;
}

// The four zero bytes the listener is expected to send back for each well-formed request.
const std::string kAnswer(4, '\0');

// Whatever mode the folder had before, or if it did not exist at all, Start leaves it 0700 and the
// socket 0600.
TEST_F(SocketTest, MakesItsFolderPrivate)
{
    struct Case {
        const char* name;
        int before; // mode of an existing folder, or -1 for none
    } cases[] = {{"missing", -1}, {"open to all", 0777}, {"group readable", 0750}, {"already private", 0700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore own;
        if (c.before >= 0) {
            // mkdir's mode is reduced by the umask, so chmod afterwards sets the exact starting
            // mode, such as 0777.
            ASSERT_EQ(mkdir((own.RuntimeDir() + "/velmora").c_str(), 0700), 0);
            chmod((own.RuntimeDir() + "/velmora").c_str(), static_cast<mode_t>(c.before));
        }
        std::string problem;
        // A null handler is enough here because no message is sent.
        auto listener = MessageListener::Start(own.RuntimeDir(), nullptr, problem, geteuid());
        ASSERT_TRUE(listener) << problem;
        EXPECT_EQ(TempStore::Mode(own.RuntimeDir() + "/velmora"), 0700);
        EXPECT_EQ(TempStore::Mode(SocketPath(own.RuntimeDir())), 0600);
    }
}

TEST_F(SocketTest, AnswersEveryMessageBeforeHandingItOn)
{
    // A handler that holds the listener until the test lets it go: the sender
    // has its answer all the same.
    std::mutex gate;
    // The test holds the gate before the listener starts, so the handler blocks on its first
    // message until the unlock below.
    std::unique_lock<std::mutex> closed(gate);
    std::vector<uint32_t> handed;
    std::mutex handedMutex;
    std::string problem;
    auto listener = MessageListener::Start(
        store.RuntimeDir(),
        [&](uint32_t m) {
            std::lock_guard<std::mutex> wait(gate);
            std::lock_guard<std::mutex> lock(handedMutex);
            handed.push_back(m);
        },
        problem, geteuid());
    ASSERT_TRUE(listener) << problem;
    // The send has to finish in under half the message timeout while the handler is still blocked,
    // which is only possible if the answer goes out before the handler runs.
    const auto start = Clock::now();
    EXPECT_TRUE(platform::SendCompositorMessage(platform::kMessageThemeChanged));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(platform::kMessageTimeoutMs / 2))
        << "the sender waited for the handler";
    // Letting the gate go allows the blocked handler, and the ones queued after it, to run.
    closed.unlock();

    // Then the three messages in order, each answered.
    for (uint32_t m : {platform::kMessageColorizationChanged, platform::kMessageParametersWritten})
        EXPECT_TRUE(platform::SendCompositorMessage(m));
    // The raw client does not half-close, yet it gets exactly the four answer bytes followed by a
    // close, and no "<still open>".
    EXPECT_EQ(Exchange(Path(), Request(platform::kMessageThemeChanged), false), kAnswer);
    // Polls for up to 200 × 10 ms = 2 s until all four messages have been handed on.
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard<std::mutex> lock(handedMutex);
            if (handed.size() == 4)
                break;
        }
        usleep(10000);
    }
    std::lock_guard<std::mutex> lock(handedMutex);
    // The handler sees the messages in the order they were sent: three through the tool's sender
    // and the raw one last.
    EXPECT_EQ(handed, (std::vector<uint32_t>{platform::kMessageThemeChanged, platform::kMessageColorizationChanged,
                                             platform::kMessageParametersWritten, platform::kMessageThemeChanged}));
}

TEST_F(SocketTest, RefusesPeersOfAnotherUser)
{
    // The listener told that it belongs to someone else sees this test's
    // process as another user's peer.
    {
        // One more than the effective uid, so the credentials of this process's peer no longer
        // match the owner.
        auto listener = Start(geteuid() + 1);
        // An empty string means the listener accepted the connection and closed it without
        // answering. "<no connection>" would mean it was never reached.
        EXPECT_EQ(Exchange(Path(), Request(platform::kMessageThemeChanged), false), "")
            << "closed without an answer";
        // A short wait that should see nothing handed on from the refused peer.
        EXPECT_TRUE(received.WaitFor(1, 200).empty());
    }
    // And a real process of another user, where the test may make one.
    if (geteuid() != 0)
        GTEST_SKIP() << "a process of another user needs root";
    // This listener is owned by the real user, so the forked child that changes identity below is
    // the foreign peer.
    auto listener = Start();
    // Each folder on the way needs search permission, and the socket needs write permission,
    // before another user can connect to it.
    chmod(store.Root().c_str(), 0755);
    chmod(store.RuntimeDir().c_str(), 0755);
    chmod(Folder().c_str(), 0755);
    chmod(Path().c_str(), 0777);
    // The child never returns to the test framework. It reports only through its exit code, which
    // the parent reads back below.
    const pid_t child = fork();
    if (child == 0) {
        // The group is dropped first, because after setuid the process may no longer change its
        // group. Exit code 3 marks that step failing.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const std::string answer = Exchange(Path(), Request(platform::kMessageThemeChanged), false);
        // Exit code 0 means accepted and closed without an answer. 4 means the connect failed. 5
        // means anything else came back, including the "<still open>" marker.
        _exit(answer.empty() ? 0 : answer == "<no connection>" ? 4 : 5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // WIFEXITED rules out a child killed by a signal before WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: could not connect, 5: was answered";
    EXPECT_TRUE(received.WaitFor(1, 200).empty());
}

TEST_F(SocketTest, ReplacesAStaleSocket)
{
    // A socket file left behind by a compositor that is gone.
    mkdir(Folder().c_str(), 0700);
    {
        // Binding creates the socket file. Closing without ever listening leaves the file behind
        // with nothing serving it, which is a stale socket.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        Path().copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    // Start has to remove the stale file and bind anew, or this send would reach nothing.
    auto listener = Start();
    ASSERT_TRUE(listener);
    EXPECT_TRUE(platform::SendCompositorMessage(platform::kMessageColorizationChanged));
    EXPECT_EQ(received.WaitFor(1), std::vector<uint32_t>{platform::kMessageColorizationChanged});
    // Going, it takes its socket with it.
    listener.reset();
    EXPECT_FALSE(TempStore::Exists(Path()));
}

TEST_F(SocketTest, NeverTakesOverALiveSocket)
{
    struct Case {
        const char* name;
        bool compositor; // another of ours, else some other listener at the path
    } cases[] = {{"a second compositor", true}, {"another program's listener", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore own;
        Received first;
        std::string problem;
        std::unique_ptr<MessageListener> running;
        std::unique_ptr<FakeCompositor> other;
        // One case puts a real listener of ours at the path; the other puts the test's
        // FakeCompositor there.
        if (c.compositor) {
            running = MessageListener::Start(own.RuntimeDir(), first.Handler(), problem, geteuid());
            ASSERT_TRUE(running) << problem;
        } else {
            other = std::make_unique<FakeCompositor>(own.RuntimeDir());
        }
        problem.clear();
        // The second Start must fail and give its reason. The check looks only for this phrase in
        // the text.
        EXPECT_FALSE(MessageListener::Start(own.RuntimeDir(), nullptr, problem, geteuid()));
        EXPECT_NE(problem.find("another compositor already listens"), std::string::npos) << problem;
        // The one that was there still answers.
        EXPECT_TRUE(platform::SendCompositorMessage(platform::kMessageThemeChanged));
        if (c.compositor)
            EXPECT_EQ(first.WaitFor(1), std::vector<uint32_t>{platform::kMessageThemeChanged});
        else
            EXPECT_EQ(other->Codes(), std::vector<uint32_t>{platform::kMessageThemeChanged});
    }
}

TEST_F(SocketTest, LeavesAFileThatIsNoSocketAlone)
{
    // A regular file at the socket path makes Start fail with "is not a socket" and leaves the
    // file's contents as they were.
    TempStore::WriteFile(Path(), "not a socket");
    std::string problem;
    EXPECT_FALSE(MessageListener::Start(store.RuntimeDir(), nullptr, problem, geteuid()));
    EXPECT_NE(problem.find("is not a socket"), std::string::npos) << problem;
    EXPECT_EQ(TempStore::ReadFile(Path()), "not a socket");
}

TEST_F(SocketTest, ShortOrGarbledRequestsDoNoHarm)
{
    // One listener serves every case in turn. That is how the proper message after each case shows
    // the earlier bytes did no lasting harm.
    auto listener = Start();
    struct Case {
        const char* name;
        std::string bytes;
        bool shutDown;       // the peer closes its side after sending
        std::string answer;  // what comes back
        bool handedOn;
    } cases[] = {
        {"nothing, then closed", "", true, "", false},
        {"five bytes, then closed", "\x1a\x03\x00\x00\x00", true, "", false},
        {"five bytes, then silence", std::string("\x1a\x03\x00\x00\x00", 5), false, "", false},
        {"twelve bytes of noise", "\xde\xad\xbe\xef\x01\x02\x03\x04\x05\x06\x07\x08", false, kAnswer, true},
        {"a request with more behind it", Request(platform::kMessageThemeChanged) + std::string(30, 'x'), true,
         kAnswer, true},
    };
    // Running total of the calls the handler should have had. Each case adds its own and then one
    // for the proper message.
    size_t handed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty answer in the "silence" case means the listener closed the connection within
        // the two seconds Exchange waits, instead of waiting forever for the rest of the request.
        EXPECT_EQ(Exchange(Path(), c.bytes, c.shutDown), c.answer);
        handed += c.handedOn;
        // Checking the size for equality after a 300 ms wait catches extra calls as well as
        // missing ones.
        EXPECT_EQ(received.WaitFor(handed, 300).size(), handed);
        // Whatever came before, a proper message is answered.
        EXPECT_TRUE(platform::SendCompositorMessage(platform::kMessageParametersWritten));
        // The proper message sent just above counts as one more handed on, whatever the case did.
        ++handed;
        const std::vector<uint32_t> got = received.WaitFor(handed);
        ASSERT_EQ(got.size(), handed);
        // The last message handed on must be the proper one, so nothing from the garbled bytes
        // came after it.
        EXPECT_EQ(got.back(), platform::kMessageParametersWritten);
    }
}

TEST_F(SocketTest, WithoutARuntimeFolderItSaysWhy)
{
    std::string problem;
    // An empty runtime folder is refused, and the problem names the environment variable it
    // normally comes from.
    EXPECT_FALSE(MessageListener::Start("", nullptr, problem, geteuid()));
    EXPECT_NE(problem.find("XDG_RUNTIME_DIR"), std::string::npos);
    // A read-only runtime folder keeps the listener's folder from being created. Root ignores that
    // mode, so the check runs only for other users.
    chmod(store.RuntimeDir().c_str(), 0500);
    if (geteuid() != 0) {
        EXPECT_FALSE(MessageListener::Start(store.RuntimeDir(), nullptr, problem, geteuid()));
        EXPECT_NE(problem.find("cannot make"), std::string::npos) << problem;
    }
}

// ---------------------------------------------------------------------------
// The event log

std::vector<std::string> Lines(const std::string& path)
{
    // Splits the file into lines without their newlines. A missing file gives no lines.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CompositorLog, AppendsOneTimedLinePerEventInTheStateFolder)
{
    TempStore store;
    // The log lives in the velmora folder under the store's state home.
    EXPECT_EQ(StateLogPath(), store.StateHome() + "/velmora/debug.log");
    EventLog log(StateLogPath());
    EXPECT_TRUE(log.Append("message " + MessageName(platform::kMessageParametersWritten)));
    EXPECT_TRUE(log.Append("redraw (message)"));
    const std::vector<std::string> lines = Lines(StateLogPath());
    ASSERT_EQ(lines.size(), 2u);
    // 2026-12-16T08:01:02.345Z, then the text.
    for (const std::string& line : lines) {
        // Each line has at least the 24-character timestamp and one separator. The positions
        // checked are the date dash, the 'T', the dot before the milliseconds and the closing 'Z'.
        ASSERT_GE(line.size(), 25u);
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[10], 'T');
        EXPECT_EQ(line[19], '.');
        EXPECT_EQ(line[23], 'Z');
    }
    // substr(25) skips the 24-character stamp and the single separator after it.
    EXPECT_EQ(lines[0].substr(25), "message 0x8001 parameters written");
    EXPECT_EQ(lines[1].substr(25), "redraw (message)");
    // The log file is 0600 and its folder 0700, the same private modes the socket uses.
    EXPECT_EQ(TempStore::Mode(StateLogPath()), 0600);
    EXPECT_EQ(TempStore::Mode(store.StateHome() + "/velmora"), 0700);
}

TEST(CompositorLog, AFailedWriteSaysWhyUntilOneLands)
{
    TempStore store;
    const std::string folder = store.StateHome() + "/velmora";
    // A folder sitting where the log file should be makes each append fail until it is removed.
    TempStore::MakeDirs(folder + "/debug.log", 0700); // a folder where the log should be
    EventLog log(StateLogPath());
    EXPECT_FALSE(log.Append("message"));
    // While appends fail, Problem names the log file.
    EXPECT_NE(log.Problem().find("debug.log"), std::string::npos);
    rmdir((folder + "/debug.log").c_str());
    // The first append that lands clears Problem, so its text only ever describes the latest
    // attempt.
    EXPECT_TRUE(log.Append("message"));
    EXPECT_EQ(log.Problem(), "");
}

TEST(CompositorLog, NamesTheThreeMessages)
{
    // Codes are printed as upper-case hex with at least four digits. A code with no known name,
    // such as 0xDEADBEEF, is shown in full followed by "unknown".
    EXPECT_EQ(MessageName(0x031A), "0x031A theme changed");
    EXPECT_EQ(MessageName(0x0320), "0x0320 colorization changed");
    EXPECT_EQ(MessageName(0x8001), "0x8001 parameters written");
    EXPECT_EQ(MessageName(0xDEADBEEF), "0xDEADBEEF unknown");
}

} // namespace
