// Tests of the preview compositor's message socket: its folder, who may talk
// to it, what it does with a stale or a live socket at its path, and what it
// makes of requests that are cut short or make no sense. The tool's own
// sender is the client wherever a well-formed message is sent.

#include "compositor/EventLog.h"
#include "compositor/MessageListener.h"
#include "platform/Compositor.h"
#include "platform/linux/CompositorProtocol.h"
#include "tests/support/FakeCompositor.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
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
namespace protocol = velmora::protocol;

// What the listener handed on, for the test to wait for.
class Received {
public:
    // Called by the listener through Handler while a test may be blocked in WaitFor, so the vector
    // is touched only under the mutex, and notify_all wakes every waiter to recheck its count.
    void Add(uint32_t message)
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(message);
        changed.notify_all();
    }
    // Returns once at least count messages have arrived or ms has passed, whichever is first, and
    // hands back a copy of whatever is there; a timeout is not an error, so callers compare sizes
    // themselves. For example, WaitFor(1, 200) with nothing handed on returns an empty vector
    // after about 200 ms.
    std::vector<uint32_t> WaitFor(size_t count, int ms = 2000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return messages.size() >= count; });
        return messages;
    }
    // The handler captures this, so a Received must outlive any listener given its handler; tests
    // keep listeners local, and they are destroyed before the fixture's members.
    MessageListener::Handler Handler()
    {
        return [this](uint32_t m) { Add(m); };
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> messages;
};

class SocketTest : public ::testing::Test {
protected:
    // Starts a listener on the fixture's runtime folder that feeds received, owned by the
    // effective user unless a test says otherwise; a failed start is reported with its problem
    // text but still returns null, so callers that use the result must check it.
    std::unique_ptr<MessageListener> Start(uid_t owner = geteuid())
    {
        std::string problem;
        auto listener = MessageListener::Start(store.RuntimeDir(), received.Handler(), problem, owner);
        EXPECT_TRUE(listener) << problem;
        return listener;
    }
    std::string Folder() const { return store.RuntimeDir() + "/velmora"; }
    std::string Path() const { return protocol::SocketPath(store.RuntimeDir()); }

    TempStore store;
    Received received;
};

// A raw client: connects, sends `bytes`, optionally closes its side, and
// returns what came back before the listener closed (or the wait ended).
std::string Exchange(const std::string& path, const std::string& bytes, bool shutDownWriting, int waitMs = 2000)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte short of sun_path is copied, so the zeroed struct keeps the path
    // NUL-terminated; a longer path would be cut.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // A failed connect gives a marker that no reply from the listener could equal.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return "<no connection>";
    }
    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE and ending the test
    // process; the byte count sent is not checked.
    if (!bytes.empty())
        (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Half-closing tells the listener no more bytes will come, so a short request ends at
    // end-of-file rather than at the listener's own deadline.
    if (shutDownWriting)
        shutdown(fd, SHUT_WR);
    std::string answer;
    // One deadline covers all reads; the time left is recomputed on each pass, so many small
    // replies cannot stretch the wait.
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const int left =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        // A poll timeout or error appends a marker, so a listener that neither answers nor closes
        // reads differently from one that closed unanswered (an empty string). For example, a
        // listener that sends four zero bytes and then closes yields exactly kAnswer.
        if (left <= 0 || poll(&p, 1, left) <= 0) {
            answer += "<still open>";
            break;
        }
        char buffer[64];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // recv returning zero means the listener closed its side, and a negative result also ends
        // the read.
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
}

// Builds a twelve-byte request with the message code in the first four bytes, least significant
// first, and zeros after. For example, 0x8001 gives bytes 01 80 00 00 followed by eight zero
// bytes.
std::string Request(uint32_t message)
{
    std::string bytes(12, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(message >> (8 * i));
    return bytes;
}

// Four zero bytes: the reply the listener sends for any complete request.
const std::string kAnswer(4, '\0');

TEST_F(SocketTest, MakesItsFolderPrivate)
{
    // Each case gets its own TempStore, so every start meets only the folder state that the case
    // set up.
    struct Case {
        const char* name;
        int before; // mode of an existing folder, or -1 for none
    } cases[] = {{"missing", -1}, {"open to all", 0777}, {"group readable", 0750}, {"already private", 0700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore own;
        if (c.before >= 0) {
            // mkdir's mode is narrowed by the umask, so the exact starting mode is set afterwards
            // with chmod.
            ASSERT_EQ(mkdir((own.RuntimeDir() + "/velmora").c_str(), 0700), 0);
            chmod((own.RuntimeDir() + "/velmora").c_str(), static_cast<mode_t>(c.before));
        }
        std::string problem;
        // A null handler is enough here, since nothing is sent; only the modes left on disk are
        // checked.
        auto listener = MessageListener::Start(own.RuntimeDir(), nullptr, problem, geteuid());
        ASSERT_TRUE(listener) << problem;
        EXPECT_EQ(TempStore::Mode(own.RuntimeDir() + "/velmora"), 0700);
        EXPECT_EQ(TempStore::Mode(protocol::SocketPath(own.RuntimeDir())), 0600);
    }
}

TEST_F(SocketTest, AnswersEveryMessageBeforeHandingItOn)
{
    // A handler that holds the listener until the test lets it go: the sender
    // has its answer all the same.
    std::mutex gate;
    // The test holds the gate, so the handler blocks on the first message until the gate is
    // unlocked below.
    std::unique_lock<std::mutex> closed(gate);
    std::vector<uint32_t> handed;
    std::mutex handedMutex;
    std::string problem;
    // The listener is declared after the gate and the vector its handler uses, so it is destroyed
    // first, while those references are still valid.
    auto listener = MessageListener::Start(
        store.RuntimeDir(),
        [&](uint32_t m) {
            std::lock_guard<std::mutex> wait(gate);
            std::lock_guard<std::mutex> lock(handedMutex);
            handed.push_back(m);
        },
        problem, geteuid());
    ASSERT_TRUE(listener) << problem;
    const auto start = Clock::now();
    // The handler is still blocked here, so a return within half the sender's timeout shows the
    // answer went out before the message was handed on.
    EXPECT_TRUE(platform::SendCompositorMessage(platform::kMessageThemeChanged));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(platform::kMessageTimeoutMs / 2))
        << "the sender waited for the handler";
    closed.unlock();

    // Then the three messages in order, each answered.
    for (uint32_t m : {platform::kMessageColorizationChanged, platform::kMessageParametersWritten})
        EXPECT_TRUE(platform::SendCompositorMessage(m));
    EXPECT_EQ(Exchange(Path(), Request(platform::kMessageThemeChanged), false), kAnswer);
    // Polls for up to 200 × 10 ms, about 2 s, for all four messages, then checks that they were
    // handed on in the order sent.
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard<std::mutex> lock(handedMutex);
            if (handed.size() == 4)
                break;
        }
        usleep(10000);
    }
    std::lock_guard<std::mutex> lock(handedMutex);
    EXPECT_EQ(handed, (std::vector<uint32_t>{platform::kMessageThemeChanged, platform::kMessageColorizationChanged,
                                             platform::kMessageParametersWritten, platform::kMessageThemeChanged}));
}

TEST_F(SocketTest, RefusesPeersOfAnotherUser)
{
    // The listener told that it belongs to someone else sees this test's
    // process as another user's peer.
    {
        // An owner one above the real one makes the listener treat this process as another user.
        // It must accept the connection and then close it with no bytes, rather than refuse it or
        // leave it open. The inner scope drops this listener before the second one binds the same
        // path.
        auto listener = Start(geteuid() + 1);
        EXPECT_EQ(Exchange(Path(), Request(platform::kMessageThemeChanged), false), "") << "closed without an answer";
        EXPECT_TRUE(received.WaitFor(1, 200).empty());
    }
    // And a real process of another user, where the test may make one.
    if (geteuid() != 0)
        GTEST_SKIP() << "a process of another user needs root";
    auto listener = Start();
    // The folders and socket are opened up so the unprivileged child can reach the socket at all;
    // otherwise its connect fails and it exits with 4, which says nothing about the peer check.
    chmod(store.Root().c_str(), 0755);
    chmod(store.RuntimeDir().c_str(), 0755);
    chmod(Folder().c_str(), 0755);
    chmod(Path().c_str(), 0777);
    const pid_t child = fork();
    if (child == 0) {
        // The group is dropped before the user, since after setuid the process could no longer
        // change its group; exit code 3 marks a failed switch.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const std::string answer = Exchange(Path(), Request(platform::kMessageThemeChanged), false);
        // _exit leaves the child without running the test framework's teardown; the exit code
        // carries the result back to the parent.
        _exit(answer.empty() ? 0 : answer == "<no connection>" ? 4 : 5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: could not connect, 5: was answered";
    EXPECT_TRUE(received.WaitFor(1, 200).empty());
}

TEST_F(SocketTest, ReplacesAStaleSocket)
{
    // A socket file left behind by a compositor that is gone.
    mkdir(Folder().c_str(), 0700);
    {
        // Binding creates the socket file, and closing the descriptor leaves the file behind with
        // nobody listening, which is the stale case Start must replace.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        Path().copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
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
        // The case's comment calls the non-compositor listener another program's; what
        // FakeCompositor does is checked only through Codes below.
        bool compositor; // another of ours, else some other listener at the path
    } cases[] = {{"a second compositor", true}, {"another program's listener", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore own;
        Received first;
        std::string problem;
        std::unique_ptr<MessageListener> running;
        std::unique_ptr<FakeCompositor> other;
        if (c.compositor) {
            running = MessageListener::Start(own.RuntimeDir(), first.Handler(), problem, geteuid());
            ASSERT_TRUE(running) << problem;
        } else {
            other = std::make_unique<FakeCompositor>(own.RuntimeDir());
        }
        problem.clear();
        // A second start must fail and name the reason, while whatever already listens keeps the
        // path and goes on answering.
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
    // A regular file at the socket's path must make Start fail and stay byte-for-byte as written.
    TempStore::WriteFile(Path(), "not a socket");
    std::string problem;
    EXPECT_FALSE(MessageListener::Start(store.RuntimeDir(), nullptr, problem, geteuid()));
    EXPECT_NE(problem.find("is not a socket"), std::string::npos) << problem;
    EXPECT_EQ(TempStore::ReadFile(Path()), "not a socket");
}

TEST_F(SocketTest, ShortOrGarbledRequestsDoNoHarm)
{
    auto listener = Start();
    struct Case {
        const char* name;
        std::string bytes;
        bool shutDown;      // the peer closes its side after sending
        std::string answer; // what comes back
        bool handedOn;
    } cases[] = {
        {"nothing, then closed", "", true, "", false},
        {"five bytes, then closed", "\x1a\x03\x00\x00\x00", true, "", false},
        {"five bytes, then silence", std::string("\x1a\x03\x00\x00\x00", 5), false, "", false},
        {"twelve bytes of noise", "\xde\xad\xbe\xef\x01\x02\x03\x04\x05\x06\x07\x08", false, kAnswer, true},
        {"a request with more behind it", Request(platform::kMessageThemeChanged) + std::string(30, 'x'), true, kAnswer,
         true},
    };
    // A running count of messages that should have been handed on by now, raised by each case and
    // by the tool's message sent after it.
    size_t handed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no half-close, an empty answer means the listener itself closed the connection
        // before Exchange's 2000 ms wait ran out; otherwise the result would end in "<still
        // open>".
        EXPECT_EQ(Exchange(Path(), c.bytes, c.shutDown), c.answer);
        handed += c.handedOn;
        // Waiting for exactly handed messages and getting that many shows that no case handed on
        // more than it should, such as the trailing bytes counted as a second request.
        EXPECT_EQ(received.WaitFor(handed, 300).size(), handed);
        // Whatever came before, a proper message is answered.
        EXPECT_TRUE(platform::SendCompositorMessage(platform::kMessageParametersWritten));
        ++handed;
        const std::vector<uint32_t> got = received.WaitFor(handed);
        ASSERT_EQ(got.size(), handed);
        EXPECT_EQ(got.back(), platform::kMessageParametersWritten);
    }
}

TEST_F(SocketTest, IdlePeersHoldUpNoOneElse)
{
    // Peers that connect and then send nothing, or part of a request, all
    // waiting at once: the tool's messages are answered all the same, and
    // each idle peer is dropped at its own deadline, not one after another.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {{"silent", ""}, {"five bytes, then silence", std::string("\x1a\x03\x00\x00\x00", 5)}};
    auto listener = Start();
    size_t handed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> idle;
        // All 64 connections stay open together, so the listener must serve the tool's messages
        // while every one of them is still waiting.
        for (int i = 0; i < 64; ++i) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            Path().copy(address.sun_path, sizeof address.sun_path - 1);
            ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            if (!c.bytes.empty()) {
                ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
            }
            idle.push_back(fd);
        }
        // The clock starts once all idle peers are connected; the check at the end measures how
        // long it takes to drop them all from here.
        const auto opened = Clock::now();
        for (uint32_t m : {platform::kMessageThemeChanged, platform::kMessageColorizationChanged,
                           platform::kMessageParametersWritten}) {
            const auto start = Clock::now();
            // Answered before the tool's sender gives up.
            EXPECT_EQ(Exchange(Path(), Request(m), false, platform::kMessageTimeoutMs), kAnswer)
                << "the message ran out its time behind idle peers";
            ++handed;
            std::printf("[ message answered in %.2f ms with 64 idle peers (%s) ]\n",
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count(), c.name);
        }
        EXPECT_EQ(received.WaitFor(handed).size(), handed);
        // Every idle peer is closed unanswered, all within about one deadline
        // of connecting (one after another they would take 64 of them).
        for (int fd : idle) {
            pollfd p{fd, POLLIN, 0};
            EXPECT_EQ(poll(&p, 1, 4 * MessageListener::kRequestTimeoutMs), 1);
            char byte;
            EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "closed without an answer";
            close(fd);
        }
        // Dropped one after another, the peers would need about 64 times kRequestTimeoutMs;
        // finishing within four shows each has its own deadline.
        EXPECT_LT(Clock::now() - opened, std::chrono::milliseconds(4 * MessageListener::kRequestTimeoutMs));
    }
}

TEST_F(SocketTest, WithoutARuntimeFolderItSaysWhy)
{
    std::string problem;
    // An empty runtime folder must fail with a problem that names the variable it comes from.
    EXPECT_FALSE(MessageListener::Start("", nullptr, problem, geteuid()));
    EXPECT_NE(problem.find("XDG_RUNTIME_DIR"), std::string::npos);
    // Taking away write permission stops the folder from being made; root ignores the mode bits,
    // so that check runs only without root.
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
    // Each line is read without its newline; a file that cannot be opened gives an empty vector.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CompositorLog, AppendsOneTimedLinePerEventInTheStateFolder)
{
    TempStore store;
    EXPECT_EQ(StateLogPath(), store.StateHome() + "/velmora/debug.log");
    EventLog log(StateLogPath());
    EXPECT_TRUE(log.Append("message " + MessageName(platform::kMessageParametersWritten)));
    EXPECT_TRUE(log.Append("redraw (message)"));
    const std::vector<std::string> lines = Lines(StateLogPath());
    ASSERT_EQ(lines.size(), 2u);
    // 2026-12-16T08:01:02.345Z, then the text.
    for (const std::string& line : lines) {
        // A line holds at least the 24-character timestamp and a space before its text, so the
        // text starts at index 25.
        ASSERT_GE(line.size(), 25u);
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[10], 'T');
        EXPECT_EQ(line[19], '.');
        EXPECT_EQ(line[23], 'Z');
    }
    EXPECT_EQ(lines[0].substr(25), "message 0x8001 parameters written");
    EXPECT_EQ(lines[1].substr(25), "redraw (message)");
    // The log file and its folder must be private to the user.
    EXPECT_EQ(TempStore::Mode(StateLogPath()), 0600);
    EXPECT_EQ(TempStore::Mode(store.StateHome() + "/velmora"), 0700);
}

TEST(CompositorLog, AFailedWriteSaysWhyUntilOneLands)
{
    TempStore store;
    const std::string folder = store.StateHome() + "/velmora";
    // An empty folder where the log file belongs makes Append fail; removing it must let the next
    // Append succeed and clear Problem.
    TempStore::MakeDirs(folder + "/debug.log", 0700); // a folder where the log should be
    EventLog log(StateLogPath());
    EXPECT_FALSE(log.Append("message"));
    EXPECT_NE(log.Problem().find("debug.log"), std::string::npos);
    rmdir((folder + "/debug.log").c_str());
    EXPECT_TRUE(log.Append("message"));
    EXPECT_EQ(log.Problem(), "");
}

TEST(CompositorLog, WritesOnlyARegularFileOfItsOwn)
{
    // Whatever stands at the log's path that is no regular file is named as
    // the problem, at once, and nothing is written through it.
    struct Case {
        const char* name;
        std::function<void(const std::string& log, const std::string& root)> make;
        const char* problem;
    } cases[] = {
        {"a link to a file",
         [](const std::string& log, const std::string& root) {
             TempStore::WriteFile(root + "/target", "kept\n");
             ASSERT_EQ(symlink((root + "/target").c_str(), log.c_str()), 0);
         },
         "is a link, not followed"},
        {"a dangling link",
         [](const std::string& log, const std::string& root) {
             ASSERT_EQ(symlink((root + "/nowhere").c_str(), log.c_str()), 0);
         },
         "is a link, not followed"},
        {"a FIFO nobody reads",
         [](const std::string& log, const std::string&) { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); },
         "is not a regular file"},
        {"a FIFO someone reads",
         [](const std::string& log, const std::string&) {
             ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
             // The static descriptor keeps the FIFO's read end open after the lambda returns, so a
             // reader exists while Append runs. O_NONBLOCK lets the open return without a writer
             // present.
             static int reader = -1;
             if (reader >= 0)
                 close(reader);
             reader = open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(reader, 0);
         },
         "is not a regular file"},
        {"a folder", [](const std::string& log, const std::string&) { TempStore::MakeDirs(log, 0700); },
         "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore store;
        TempStore::MakeDirs(store.StateHome() + "/velmora", 0700);
        c.make(StateLogPath(), store.Root());
        EventLog log(StateLogPath());
        const auto start = Clock::now();
        EXPECT_FALSE(log.Append("message"));
        // Opening a FIFO for writing can block until a reader appears, so finishing within 500 ms
        // shows Append did not wait on it.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "waited on the log";
        EXPECT_EQ(log.Problem(), std::string("debug.log: ") + c.problem);
        // Neither link may be followed: a dangling link's target must not be created, and a real
        // target must keep its contents.
        EXPECT_FALSE(TempStore::Exists(store.Root() + "/nowhere")) << "a link's target was made";
        if (TempStore::Exists(store.Root() + "/target")) {
            EXPECT_EQ(TempStore::ReadFile(store.Root() + "/target"), "kept\n");
        }
    }
}

TEST(CompositorLog, KeepsToItsSizeWithOneLogBefore)
{
    TempStore store;
    EventLog log(StateLogPath());
    const std::string old = StateLogPath() + ".1";
    TempStore::WriteFile(old, "the one before\n");
    // A log just short of full: the next line moves it to debug.log.1,
    // replacing the one there, and starts a new one.
    const std::string full(EventLog::kMaxSize - 10, 'x');
    TempStore::WriteFile(StateLogPath(), full);
    ASSERT_TRUE(log.Append("message 1"));
    EXPECT_EQ(TempStore::ReadFile(old), full);
    ASSERT_EQ(Lines(StateLogPath()).size(), 1u);
    EXPECT_EQ(Lines(StateLogPath())[0].substr(25), "message 1");
    EXPECT_EQ(TempStore::Mode(StateLogPath()), 0600);

    // A flood of lines: neither file ever passes the size, and the last
    // lines are all there, in order.
    // 25000 lines of about 100 bytes: past the size twice.
    const std::string tail = " 0x031A theme changed" + std::string(50, '.');
    // At roughly 105 bytes a line, each line is checked as it is written, so the first failure
    // stops the flood and shows Problem.
    const int count = 25000;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(log.Append("message " + std::to_string(i) + tail)) << log.Problem();
    struct stat st {};
    ASSERT_EQ(stat(StateLogPath().c_str(), &st), 0);
    EXPECT_LE(st.st_size, EventLog::kMaxSize);
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    EXPECT_LE(st.st_size, EventLog::kMaxSize);
    // A log is moved only when the next line will not fit, so the older file must sit within 100
    // bytes of the limit.
    EXPECT_GT(st.st_size, EventLog::kMaxSize - 100) << "a log is moved only when full";
    std::vector<std::string> lines = Lines(old);
    for (const std::string& line : Lines(StateLogPath()))
        lines.push_back(line);
    ASSERT_GT(lines.size(), 15000u);
    // The surviving lines of both files must be the last ones written, consecutive and in order.
    // For example, if 16000 survive, the first is message 9000 and the last is message 24999.
    const int first = count - static_cast<int>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].substr(25), "message " + std::to_string(first + static_cast<int>(i)) + tail);
}

TEST(CompositorLog, NamesTheThreeMessages)
{
    // The code is printed in uppercase hex with at least four digits and then its name; a code
    // with no name prints all its digits followed by "unknown".
    EXPECT_EQ(MessageName(0x031A), "0x031A theme changed");
    EXPECT_EQ(MessageName(0x0320), "0x0320 colorization changed");
    EXPECT_EQ(MessageName(0x8001), "0x8001 parameters written");
    EXPECT_EQ(MessageName(0xDEADBEEF), "0xDEADBEEF unknown");
}

} // namespace
