// The preview compositor as a program of its own on a display, under what
// careless programs and desktops do to it: a picture that takes forever to
// draw, a log that is a FIFO, idle connections, a flood of messages, store
// files that appear after it started. Every wait is bounded; a compositor
// still running at the end of a case is killed.

#include "compositor/EventLog.h"
#include "compositor/MessageListener.h"
#include "compositor/Shutdown.h"
#include "platform/Compositor.h"
#include "platform/linux/CompositorProtocol.h"
#include "tests/support/HeavySvg.h"
#include "tests/support/TempStore.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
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
using velmora::test::ScopedEnv;
using velmora::test::kHeavySvg;
using velmora::test::TempStore;
using Clock = std::chrono::steady_clock;
namespace platform = velmora::platform;
namespace protocol = velmora::protocol;

// Runs the compositor binary as a child process for each case and drives it from outside. A
// fork-and-exec wrapper tracks whether the child is alive, reaps it without blocking, and kills it
// on destruction. Helpers connect to its Unix socket, send raw requests and poll the state log.
// Each case first waits until the socket accepts connections, then loads the program (store files
// written, connections held open, messages sent) and checks how fast and how cleanly it answers or
// ends. The last case forks a bare GLib main loop instead of the program, to test EndOnSignals
// alone, with a pipe that orders the signal after the handlers are installed.
const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
// Section headers and value lines in the text format the stores read. A store file is built by
// joining kHeader, one section and value lines; for example, kHeader + kDwm + kLoggingOn turns
// logging on for the user.
const std::string kDwm = "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n";
const std::string kMachineDwm = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\DWM]\n";
const std::string kLoggingOn = "\"EnableLogging\"=dword:00000001\n";

// Measured on the steady clock, so a change of wall-clock time during a case neither shortens nor
// lengthens the result.
long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Polls done about every 5 ms and returns true as soon as it holds, even on the first call. It
// returns false only once the deadline has passed with done still false; with ms of 1000 that is
// roughly 200 calls.
bool WaitUntil(const std::function<bool()>& done, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        // The deadline is checked only after a failed test, so done always gets at least one call,
        // even when ms is 0.
        if (Clock::now() > end)
            return false;
        usleep(5000);
    }
    return true;
}

// Counts lines that contain text anywhere, not lines equal to it. A missing file gives 0, because
// the stream fails and getline stops at once. Callers compare counts taken before and after an
// action to see the log grow.
int CountLines(const std::string& path, const std::string& text)
{
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.find(text) != std::string::npos;
    return count;
}

// Whether a request for `message` at `path` is answered within `ms`.
bool AnsweredWithin(const std::string& path, uint32_t message, int ms)
{
    // The deadline bounds only the waits for the answer; each poll is given whatever is left of
    // it.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most the size of sun_path minus one, so the zeroed address keeps a terminating NUL
    // and a longer path is cut short instead of overflowing.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // A 12-byte request: the message number in the first two bytes, low byte first, and the rest
    // zero. Message 0x0320 is sent as 0x20, 0x03, then ten zeros; bits above the low 16 are
    // dropped.
    unsigned char request[12] = {static_cast<unsigned char>(message), static_cast<unsigned char>(message >> 8)};
    std::string answer;
    // A failed connect or a short send skips the wait and leaves answer empty, so the result is
    // false; the descriptor is closed in every case.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request, sizeof request, MSG_NOSIGNAL) == sizeof request) {
        // Stream sockets may deliver the answer in pieces, so reads repeat until at least four
        // bytes have arrived.
        while (answer.size() < 4) {
            const int left =
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            pollfd p{fd, POLLIN, 0};
            char buffer[4];
            ssize_t n = 0;
            // Stops on a spent deadline, a poll timeout or error, a receive error, or a closed
            // connection (recv returning 0).
            if (left <= 0 || poll(&p, 1, left) <= 0 || (n = recv(fd, buffer, sizeof buffer, 0)) <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    // Only an answer of exactly four zero bytes counts; a partial, longer or non-zero answer is a
    // failure.
    return answer == std::string(4, '\0');
}

// One run of the compositor in the store's sandbox, on the display the tests
// run on.
class Compositor {
public:
    // Forks at once. The child sends stdout and stderr to compositor.out under the store root,
    // appending so Output shows every run in this store. It selects the in-memory GSettings
    // backend, turns off the accessibility bridge and execs the binary at 400x300. If exec fails,
    // the child exits with 127; Running then turns false, so Listening reports false instead of
    // waiting out its ten seconds.
    explicit Compositor(const TempStore& store) : store(store)
    {
        const std::string output = store.Root() + "/compositor.out";
        pid = fork();
        if (pid == 0) {
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("GSETTINGS_BACKEND", "memory", 1);
            setenv("NO_AT_BRIDGE", "1", 1);
            execl(VELMORA_COMPOSITOR, VELMORA_COMPOSITOR, "--size", "400x300", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Kills only a child not yet reaped, then reaps it so no zombie outlives the case; a child
    // that had ended was already reaped by Running.
    ~Compositor()
    {
        if (Running()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Whether it listens on its socket within a few seconds.
    bool Listening()
    {
        // A dead child also ends the wait, at once instead of after ten seconds, and the trailing
        // Running() turns that into false. Each try opens and closes a socket of its own.
        return WaitUntil(
                   [this] {
                       if (!Running())
                           return true;
                       const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                       sockaddr_un address{};
                       address.sun_family = AF_UNIX;
                       protocol::SocketPath(store.RuntimeDir()).copy(address.sun_path, sizeof address.sun_path - 1);
                       const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                       close(fd);
                       return connected;
                   },
                   10000) &&
               Running();
    }

    // Reaps without blocking and caches the outcome in ended and status, because a pid can be
    // waited for only once. Once ended is set, later calls return false without calling waitpid.
    bool Running()
    {
        if (ended)
            return false;
        int result = 0;
        if (waitpid(pid, &result, WNOHANG) == pid) {
            ended = true;
            status = result;
        }
        return !ended;
    }

    // Sends `signal` and gives the milliseconds the program took to end, or
    // nothing when it had not within `ms`.
    std::optional<long long> EndWith(int signal, int ms)
    {
        const auto start = Clock::now();
        // The clock starts before the kill, so the figure includes the delivery of the signal.
        kill(pid, signal);
        if (!WaitUntil([this] { return !Running(); }, ms))
            return std::nullopt;
        return MsSince(start);
    }

    // Raw wait status, filled in only once Running has seen the child end; 0 until then.
    int Status() const { return status; }
    std::string Output() const { return TempStore::ReadFile(store.Root() + "/compositor.out"); }

private:
    // Held by reference, so the TempStore must outlive this object. The tests ensure this by
    // declaring the store first, which destroys the Compositor (killing any child still running)
    // before the store goes.
    const TempStore& store;
    pid_t pid = -1;
    bool ended = false;
    int status = 0;
};

// Four cases, each with a fresh store and compositor: idle; an SVG atlas; logging into a FIFO; and
// an SVG reflection with 64 silent connections. Each must end within one second of its signal,
// exit with status 0 and leave no socket file behind.
TEST(CompositorProgram, EndsWithinASecondOfASignalWhateverItIsDoing)
{
    std::vector<int> held; // connections left open till the case ends
    struct Case {
        const char* name;
        int signal;
        // Puts the running compositor to work (it listens already).
        std::function<void(const TempStore&)> busy;
    } cases[] = {
        {"idle", SIGTERM, [](const TempStore&) {}},
        {"given a heavy SVG as the theme atlas", SIGINT,
         [](const TempStore& store) {
             // The file holds SVG text although its name ends in .png.
             const std::string svg = store.Root() + "/atlas.png";
             TempStore::WriteFile(svg, kHeavySvg);
             store.WriteUserFile(kHeader + kDwm + "\"CustomThemeAtlas\"=\"" + svg + "\"\n");
         }},
        {"logging into a FIFO", SIGHUP,
         [](const TempStore& store) {
             TempStore::MakeDirs(store.StateHome() + "/velmora", 0700);
             // The log's folder is made first, so mkfifo can put a FIFO at the log's path. Under
             // POSIX, a plain open of a FIFO for writing blocks until a reader appears, and this
             // process never reads it.
             ASSERT_EQ(mkfifo(StateLogPath().c_str(), 0600), 0);
             store.WriteUserFile(kHeader + kDwm + kLoggingOn);
             // A false result from the sender records a failure but does not stop the case.
             EXPECT_TRUE(platform::SendCompositorMessage(platform::kMessageThemeChanged));
         }},
        {"given a heavy SVG as the reflection, with 64 idle connections", SIGTERM,
         [&held](const TempStore& store) {
             const std::string svg = store.Root() + "/atlas.png";
             TempStore::WriteFile(svg, kHeavySvg);
             // dword:00000032 is an intensity of 50 in decimal.
             store.WriteUserFile(kHeader + kDwm + "\"CustomThemeReflection\"=\"" + svg + "\"\n" +
                                 "\"ColorizationGlassReflectionIntensity\"=dword:00000032\n");
             // 64 connections that never send anything; their connect results go unchecked, and
             // held keeps them open until the case's end.
             for (int i = 0; i < 64; ++i) {
                 const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                 sockaddr_un address{};
                 address.sun_family = AF_UNIX;
                 protocol::SocketPath(store.RuntimeDir()).copy(address.sun_path, sizeof address.sun_path - 1);
                 connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
                 held.push_back(fd);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore store;
        Compositor compositor(store);
        ASSERT_TRUE(compositor.Listening()) << compositor.Output();
        c.busy(store);
        usleep(500 * 1000); // the file watch has set it to work by now
        const std::optional<long long> took = compositor.EndWith(c.signal, 1000);
        // A missed limit records a failure, closes the held connections and moves on to the next
        // case; the Compositor's destructor then kills the child.
        if (!took) {
            ADD_FAILURE() << "still running a second after signal " << c.signal << "\n" << compositor.Output();
            for (int fd : held)
                close(fd);
            held.clear();
            continue;
        }
        // Printed so the time each case took shows in the test output even when it passes.
        std::printf("[ ended %lld ms after signal %d (%s) ]\n", *took, c.signal, c.name);
        // Asked while free, it ends as when its window closes: its socket goes with it.
        EXPECT_TRUE(WIFEXITED(compositor.Status()) && WEXITSTATUS(compositor.Status()) == 0)
            << "status " << compositor.Status() << "\n"
            << compositor.Output();
        EXPECT_FALSE(TempStore::Exists(protocol::SocketPath(store.RuntimeDir())));
        for (int fd : held)
            close(fd);
        held.clear();
    }
}

// Opens 64 connections that never send, then checks that each of three messages is answered within
// the tool's own send timeout. Each request comes on a 65th connection of its own, so it passes
// only if the silent clients do not hold it up.
TEST(CompositorProgram, AnswersTheToolWithSixtyFourIdleConnectionsOpen)
{
    TempStore store;
    Compositor compositor(store);
    ASSERT_TRUE(compositor.Listening()) << compositor.Output();
    std::vector<int> idle;
    for (int i = 0; i < 64; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        protocol::SocketPath(store.RuntimeDir()).copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        idle.push_back(fd);
    }
    usleep(100 * 1000); // connected a while before the tool sends
    for (uint32_t m :
         {platform::kMessageThemeChanged, platform::kMessageColorizationChanged, platform::kMessageParametersWritten}) {
        const auto start = Clock::now();
        // Each request is timed from its own start, so the printed figure includes the connect as
        // well as the answer.
        EXPECT_TRUE(AnsweredWithin(protocol::SocketPath(store.RuntimeDir()), m, platform::kMessageTimeoutMs))
            << "not answered before the tool's sender gives up";
        std::printf("[ answered in %.2f ms ]\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    for (int fd : idle)
        close(fd);
}

// Starts with a log 300 bytes short of EventLog::kMaxSize, so the first messages push it past the
// limit. After 200 messages, the current log must hold the latest message lines, and both it and
// the rotated .1 file must stay within kMaxSize.
TEST(CompositorProgram, AFloodOfMessagesKeepsTheLogToItsSize)
{
    TempStore store;
    store.WriteUserFile(kHeader + kDwm + kLoggingOn);
    // A log just short of full.
    TempStore::WriteFile(StateLogPath(), std::string(EventLog::kMaxSize - 300, 'x') + "\n");
    Compositor compositor(store);
    ASSERT_TRUE(compositor.Listening()) << compositor.Output();
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(platform::SendCompositorMessage(platform::kMessageColorizationChanged));
    // Waits for at least 100 of the 200 lines rather than all of them, since earlier lines may sit
    // in the rotated file checked below.
    EXPECT_TRUE(WaitUntil([] { return CountLines(StateLogPath(), " message 0x0320 ") >= 100; }, 3000))
        << "the log keeps the latest messages";
    struct stat st {};
    ASSERT_EQ(stat(StateLogPath().c_str(), &st), 0);
    EXPECT_LE(st.st_size, EventLog::kMaxSize);
    ASSERT_EQ(stat((StateLogPath() + ".1").c_str(), &st), 0) << "the full log was kept as debug.log.1";
    EXPECT_LE(st.st_size, EventLog::kMaxSize);
}

// Starts with no machine file in either folder of XDG_CONFIG_DIRS. Each step then creates,
// rewrites, replaces, removes or moves the machine file, and must be followed by a " redraw (store
// changed)" line in the log within a second.
TEST(CompositorProgram, MachineWideFilesAnywhereInTheConfigFoldersReachThePreview)
{
    TempStore store;
    // Two candidate folders, neither holding a file at start, the first not
    // even existing.
    const std::string first = store.Root() + "/missing/deep/velmora/machine.reg";
    const std::string second = store.ConfigDir() + "/velmora/machine.reg";
    // Set before the Compositor is constructed, so the forked child starts with this value; the
    // first folder does not exist yet.
    ScopedEnv dirs("XDG_CONFIG_DIRS", store.Root() + "/missing/deep:" + store.ConfigDir());
    store.WriteUserFile(kHeader + kDwm + kLoggingOn);
    Compositor compositor(store);
    ASSERT_TRUE(compositor.Listening()) << compositor.Output();
    // Waits for a first redraw, so the steps measure reactions to changes and not the drawing at
    // start-up.
    ASSERT_TRUE(WaitUntil([] { return CountLines(StateLogPath(), " redraw ") > 0; }, 3000));
    usleep(200 * 1000);

    // Builds a machine store whose BlurDeviation is eight hex digits; blur 0x40 gives
    // dword:00000040. Each step writes a different value, so every write changes the settings.
    auto machineFile = [](int32_t blur) {
        char value[16];
        std::snprintf(value, sizeof value, "%08x", static_cast<unsigned>(blur));
        return kHeader + kMachineDwm + "\"BlurDeviation\"=dword:" + value + "\n";
    };
    struct Step {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"created in the second folder", [&] { TempStore::WriteFile(second, machineFile(0x40)); }},
        {"created in the first, missing folder", [&] { TempStore::WriteFile(first, machineFile(0x11)); }},
        {"changed in place",
         [&] {
             // Truncates and rewrites the same file, unlike the rename step that follows, which
             // swaps a new file in under the same name.
             std::ofstream out(first, std::ios::trunc);
             out << machineFile(0x12);
         }},
        {"replaced by rename",
         [&] {
             TempStore::WriteFile(first + ".new", machineFile(0x13));
             ASSERT_EQ(rename((first + ".new").c_str(), first.c_str()), 0);
         }},
        {"removed from the first", [&] { ASSERT_EQ(unlink(first.c_str()), 0); }},
        {"its folder removed from the second",
         [&] {
             // The file goes and then its folder, so the next step must be seen in a folder
             // created anew.
             ASSERT_EQ(unlink(second.c_str()), 0);
             ASSERT_EQ(rmdir((store.ConfigDir() + "/velmora").c_str()), 0);
         }},
        {"created again in the second", [&] { TempStore::WriteFile(second, machineFile(0x44)); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Counted before acting, so each step needs one line more than existed before it.
        const int before = CountLines(StateLogPath(), " redraw (store changed)");
        step.act();
        EXPECT_TRUE(WaitUntil([&] { return CountLines(StateLogPath(), " redraw (store changed)") > before; }, 1000))
            << "not drawn within a second";
        // A short pause, so one step's redraw is not taken for the next step's.
        usleep(100 * 1000);
    }
}

// ---------------------------------------------------------------------------
// Ending on a signal, in a process of its own with a main loop that answers
// or one that never does.

TEST(CompositorShutdown, ASignalEndsTheProgramThroughItsMainLoopOrElseAfterTheGracePeriod)
{
    // In the answering case, the quit callback ends the loop and the child exits 0 well under 250
    // ms. In the held case, the loop never runs, so after the 300 ms grace period the program must
    // exit on its own with 128 + SIGTERM, the shell's code for that signal.
    struct Case {
        const char* name;
        bool loopRuns;
        int exitCode; // what the program ends with
    } cases[] = {{"the main loop answers", true, 0}, {"the main loop is held", false, 128 + SIGTERM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ready[2];
        // The child writes one byte once EndOnSignals has run. Without this wait, SIGTERM could
        // arrive first, take its default action and kill the child, failing WIFEXITED.
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
            EndOnSignals([loop] { g_main_loop_quit(loop); }, 300);
            (void)!write(ready[1], "r", 1);
            if (c.loopRuns)
                g_main_loop_run(loop);
            else
                for (;;)
                    pause(); // a window thread that never comes back
            // _exit, so the forked copy of the test runner does not run exit handlers or test
            // teardown.
            _exit(0);
        }
        // The parent closes its write end, so read returns 0 if the child died before writing; the
        // assert then fails instead of hanging.
        close(ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        const auto start = Clock::now();
        kill(child, SIGTERM);
        int status = 0;
        // Bounded at 2000 ms; on a timeout, the child is killed and reaped before the assert, so
        // no process outlives the case.
        const bool ended = WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 2000);
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        ASSERT_TRUE(ended);
        // Under 250 ms through the loop; the held case must wait out the 300 ms grace period but
        // still end under 1000 ms.
        EXPECT_LT(MsSince(start), c.loopRuns ? 250 : 1000);
        // WIFEXITED separates an exit with a code from death by the signal's default action, which
        // the grace-period exit must replace.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, status " << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    }
}

} // namespace
