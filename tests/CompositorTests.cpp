// Tests of the Linux stand-ins for the compositor and the shell: the state file
// behind the two colorization entry points, the messages over the compositor's
// socket, and the desktop background colour from the background settings.

#include "platform/ColorizationParameters.h"
#include "platform/Compositor.h"
#include "platform/linux/CompositorProtocol.h"
#include "platform/linux/DominantColour.h"
#include "platform/linux/RegFile.h"
#include "platform/Wallpaper.h"
#include "tests/FakeCompositor.h"
#include "tests/FileOpens.h"
#include "tests/TempStore.h"
#include "tests/TestClock.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace platform = velmora::platform;
namespace protocol = velmora::protocol;
namespace reg = velmora::reg;
using velmora::test::FakeCompositor;
using velmora::test::FileOpens;
using velmora::test::ScopedClockOffset;
using velmora::test::ScopedEnv;
using velmora::test::TempStore;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---------------------------------------------------------------------------
// The colorization parameters in the compositor's state file

const reg::KeyName kCompositorKey{reg::Hive::CurrentUser, "Software\\Velmora\\Compositor"};
// The first line of an export and the blank line after it. A file without it counts as "not an
// export" when writing.
const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
// The section for the compositor's key. The other tests put the same names under a different key
// to show that only this section is read.
const std::string kSection = "[HKEY_CURRENT_USER\\Software\\Velmora\\Compositor]\n";

using Words = std::array<uint32_t, 7>;
// The value names in the order ToWords lists the fields of ColorizationParameters, so kNames[i]
// names Words[i].
const std::array<const char*, 7> kNames = {"color",       "afterglowColor", "colorBalance",
                                           "afterglowBalance", "blurBalance", "sixthParameter",
                                           "seventhParameter"};
// The words Read gives for any name the file does not hold, as the "no file" case checks.
constexpr Words kDefaults = {0xBF6BB7FA, 0xBF6BB7FA, 71, 0, 29, 1, 0};

Words ToWords(const ColorizationParameters& p)
{
    return {p.color,       p.afterglowColor, p.colorBalance,    p.afterglowBalance,
            p.blurBalance, p.sixthParameter, p.seventhParameter};
}

ColorizationParameters FromWords(const Words& w)
{
    return {w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
}

// Formats one value line, for example DwordLine("color", 1) gives "color"=dword:00000001 plus a
// newline, with eight lower-case hex digits. Text beyond 127 characters would be cut off.
std::string DwordLine(const std::string& name, uint32_t value)
{
    char line[128];
    std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\n", name.c_str(), value);
    return line;
}

std::string AllWordLines(const Words& words)
{
    std::string lines;
    for (size_t i = 0; i < words.size(); ++i)
        lines += DwordLine(kNames[i], words[i]);
    return lines;
}

// The seven words that `bytes` (a state file) holds; a missing one is nullopt.
std::array<std::optional<uint32_t>, 7> StoredWords(const std::string& bytes)
{
    reg::RegDocument doc;
    doc.Parse(bytes);
    std::array<std::optional<uint32_t>, 7> words;
    for (size_t i = 0; i < words.size(); ++i) {
        int32_t value;
        if (doc.QueryDword(kCompositorKey, kNames[i], value))
            words[i] = static_cast<uint32_t>(value);
    }
    return words;
}

// The expected result of StoredWords when the file holds every word.
std::array<std::optional<uint32_t>, 7> AllOf(const Words& words)
{
    std::array<std::optional<uint32_t>, 7> all;
    std::copy(words.begin(), words.end(), all.begin());
    return all;
}

// `store` is declared before `entry`, so it is built first and destroyed last.
class CompositorStateTest : public ::testing::Test {
protected:
    // Filling the record with 0xEE first means a word the getter leaves untouched shows up as
    // 0xEEEEEEEE and fails the comparison, instead of matching by chance. Every read must also
    // return 0.
    Words Read() const
    {
        ColorizationParameters p;
        std::memset(&p, 0xEE, sizeof p);
        EXPECT_EQ(entry.get(&p), 0);
        return ToWords(p);
    }

    // Passes a copy of the words to the setter and then checks that the setter did not change it.
    // `reserved` becomes the setter's second argument.
    int32_t Write(const Words& words, uint32_t reserved = 0) const
    {
        ColorizationParameters p = FromWords(words);
        const int32_t result = entry.set(&p, reserved);
        EXPECT_EQ(ToWords(p), words) << "the caller's record must stay as it was";
        return result;
    }

    TempStore store;
    const platform::ColorizationEntryPoints entry = platform::ResolveColorizationEntryPoints();
};

TEST_F(CompositorStateTest, ReadFillsEveryWordFromTheFileOrTheDefault)
{
    // The rest of the tests call these pointers with no check of their own.
    ASSERT_NE(entry.get, nullptr);
    ASSERT_NE(entry.set, nullptr);
    struct Case {
        const char* name;
        std::optional<std::string> file;
        Words expected;
    };
    const Case cases[] = {
        {"no file", std::nullopt, kDefaults},
        {"empty section", kHeader + kSection, kDefaults},
        {"words of another key only",
         kHeader + "[HKEY_CURRENT_USER\\Software\\Velmora\\Other]\n" + DwordLine("color", 1) +
             DwordLine("colorBalance", 2),
         kDefaults},
        {"values of other types",
         kHeader + kSection + "\"color\"=\"0x11223344\"\n\"colorBalance\"=hex:01,00,00,00\n",
         kDefaults},
        {"some words",
         kHeader + kSection + DwordLine("color", 0x80112233) + DwordLine("colorBalance", 0xFFFFFFF6) +
             DwordLine("seventhParameter", 5),
         {0x80112233, 0xBF6BB7FA, 0xFFFFFFF6, 0, 29, 1, 5}},
        {"all words", kHeader + kSection + AllWordLines({1, 2, 3, 4, 5, 6, 7}), {1, 2, 3, 4, 5, 6, 7}},
        {"zero words are stored words, not absent ones",
         kHeader + kSection + AllWordLines({0, 0, 0, 0, 0, 0, 0}), {0, 0, 0, 0, 0, 0, 0}},
        {"key and names spelled in another case",
         kHeader + "[HKEY_CURRENT_USER\\SOFTWARE\\velmora\\COMPOSITOR]\n" + DwordLine("AFTERGLOWCOLOR", 9),
         {0xBF6BB7FA, 9, 71, 0, 29, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(store.CompositorStateFile().c_str());
        if (c.file)
            store.WriteCompositorStateFile(*c.file);
        EXPECT_EQ(Read(), c.expected);
    }
}

TEST_F(CompositorStateTest, StateFileFollowsTheStateHome)
{
    struct Case {
        const char* name;
        std::optional<std::string> stateHome; // relative to the temporary root when absolute
        std::string expectedDir;
    };
    // Where the state file goes when XDG_STATE_HOME is unset, empty or relative: .local/state
    // under the temporary home.
    const std::string homeState = store.Root() + "/home/.local/state";
    const Case cases[] = {
        {"absolute", store.Root() + "/elsewhere", store.Root() + "/elsewhere"},
        {"unset", std::nullopt, homeState},
        {"empty", std::string(), homeState},
        {"relative", std::string("relative/state"), homeState},
    };
    // Raised by one for each case, so no case can pass by reading words an earlier case wrote.
    // Braced lists are evaluated left to right, so the first two words match, for example
    // 0x11000001 in the first case.
    uint32_t colour = 0x11000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the variable, or unsets it for nullopt, until the end of this iteration.
        const ScopedEnv stateHome("XDG_STATE_HOME", c.stateHome);
        const Words words = {++colour, colour, 40, 10, 50, 1, 0};
        EXPECT_EQ(Write(words), 0);
        const std::string file = c.expectedDir + "/velmora/compositor.reg";
        // The words are checked in the file where the case expects it, and read back through the
        // getter, which has to resolve the same path.
        EXPECT_EQ(StoredWords(TempStore::ReadFile(file)), AllOf(words));
        EXPECT_EQ(Read(), words);
        ::unlink(file.c_str());
    }
}

TEST_F(CompositorStateTest, WriteStoresTheRecordThenTellsTheCompositor)
{
    // The callback runs when a message arrives. Its result is kept as that message's `probe`,
    // which shows what the file held at that moment.
    FakeCompositor compositor(store.RuntimeDir(),
                              [this] { return store.ReadCompositorStateFile(); });
    // Two records in a row: each is in the file before the compositor hears of it.
    const Words records[] = {
        {0x40A1B2C3, 0x40A1B2C4, 55, 10, 0xFFFFFFE2, 1, 3},
        {0xFF000000, 0x00FFFFFF, 0, 0xFFFFFFFF, 100, 0, 0x80000000},
    };
    for (size_t i = 0; i < std::size(records); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Write(records[i], 0x1234), 0); // the second argument is ignored

        EXPECT_EQ(StoredWords(store.ReadCompositorStateFile()), AllOf(records[i]));
        EXPECT_EQ(Read(), records[i]);
        // Each write adds exactly one message, so the i-th write is the i-th message.
        const auto messages = compositor.Messages();
        ASSERT_EQ(messages.size(), i + 1);
        EXPECT_EQ(messages[i].message, platform::kMessageParametersWritten);
        // Both extra words of this message are zero.
        EXPECT_EQ(messages[i].first, 0u);
        EXPECT_EQ(messages[i].second, 0u);
        // Checked on the probe taken on arrival, not on the file now, to show the store finished
        // before the message was sent.
        EXPECT_EQ(StoredWords(messages[i].probe), AllOf(records[i]))
            << "the file must hold the whole record when the message arrives";
    }
    // Writing leaves the file 0600 and the folder 0700.
    EXPECT_EQ(TempStore::Mode(store.CompositorStateFile()), 0600);
    EXPECT_EQ(TempStore::Mode(store.StateHome() + "/velmora"), 0700);
}

// Collects the names of the events on one folder.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& dir)
        : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // Watches creation, modification, close after writing, renames into the folder and
        // deletion: every way the file could be touched before the replacement.
        inotify_add_watch(fd, dir.c_str(),
                          IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
    }
    ~FolderWatch() { ::close(fd); }

    // The events that touched `name` itself, in order.
    std::vector<uint32_t> EventsOn(const std::string& name) const
    {
        std::vector<uint32_t> events;
        alignas(inotify_event) char buffer[16384];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // Events on other names, such as a temporary file written beside the state file,
                // are skipped. The directory flag is masked off so masks compare plainly.
                if (e->len > 0 && name == e->name)
                    events.push_back(e->mask & ~IN_ISDIR);
                // Each record is the fixed header followed by `len` bytes of name, padding
                // included.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return events;
    }

private:
    int fd;
};

TEST_F(CompositorStateTest, WriteReplacesTheFileOnceAndKeepsEverythingElse)
{
    const std::string otherKey = "[HKEY_CURRENT_USER\\Software\\Velmora\\Other]\n" + DwordLine("x", 5);
    // A hand-written comment, an unrelated value in the same section and a second key, all of
    // which must survive the write.
    store.WriteCompositorStateFile(kHeader + "; written by hand\n" + kSection +
                                   DwordLine("ColorizationOpacity", 40) + DwordLine("color", 1) +
                                   "\n" + otherKey);
    const FolderWatch watch(store.StateHome() + "/velmora");

    // No compositor is listening: the record is stored all the same.
    const Words words = {0x80102030, 0x80102030, 60, 10, 30, 1, 2};
    EXPECT_EQ(Write(words), 0);

    // Exactly one rename onto the name, with no create or modify on it, means the seven words were
    // written elsewhere and moved into place in one step.
    EXPECT_EQ(watch.EventsOn("compositor.reg"), std::vector<uint32_t>{IN_MOVED_TO})
        << "all seven words must reach the file in one replacement";
    const std::string bytes = store.ReadCompositorStateFile();
    EXPECT_EQ(StoredWords(bytes), AllOf(words));
    EXPECT_NE(bytes.find("; written by hand\n"), std::string::npos);
    EXPECT_NE(bytes.find(otherKey), std::string::npos);
    int32_t opacity = -1;
    // The opacity value from the original section is still there after the write, read through its
    // own entry point.
    EXPECT_TRUE(platform::QueryThemeColorizationOpacity(opacity));
    EXPECT_EQ(opacity, 40);
}

// A state file linked to a file elsewhere is written where the link leads,
// and the link stays; one that leads nowhere is a problem of the store.
TEST_F(CompositorStateTest, ALinkedStateFileIsWrittenThroughItsLink)
{
    const std::string target = store.Root() + "/dotfiles/compositor.reg";
    // Writing and then unlinking leaves the state folder in place, so the link can be created
    // where the file was.
    store.WriteCompositorStateFile(kHeader);
    ::unlink(store.CompositorStateFile().c_str());
    // A relative link is resolved from the link's own folder.
    ASSERT_EQ(::symlink("../../dotfiles/compositor.reg", store.CompositorStateFile().c_str()), 0);
    TempStore::WriteFile(target, kHeader + kSection + DwordLine("ColorizationOpacity", 40));

    const Words words = {0x80102030, 0x80102030, 60, 10, 30, 1, 2};
    EXPECT_EQ(Write(words), 0);
    EXPECT_EQ(StoredWords(TempStore::ReadFile(target)), AllOf(words));
    EXPECT_EQ(Read(), words);
    struct stat st {};
    ASSERT_EQ(::lstat(store.CompositorStateFile().c_str(), &st), 0);
    // lstat looks at the link itself, so a file written over the link would show here as a regular
    // file.
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";

    ::unlink(target.c_str());
    EXPECT_EQ(platform::StoreStatusOfColorizationResult(Write(kDefaults)), platform::StoreStatus::BrokenLink);
    // The write fails as a broken link and does not create the missing target.
    EXPECT_FALSE(TempStore::Exists(target));
}

// A record that cannot be kept says why in the entry point's result; the
// compositor is told all the same, and the file stays as it was.
TEST_F(CompositorStateTest, AWriteThatCannotLandSaysWhyInItsResult)
{
    const std::string stored = kHeader + kSection + AllWordLines(kDefaults);
    const std::string folder = store.StateHome() + "/velmora";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        platform::StoreStatus status;
    };
    const Case cases[] = {
        {"read-only file", [&] { store.WriteCompositorStateFile(stored); ::chmod(store.CompositorStateFile().c_str(), 0400); },
         platform::StoreStatus::FileReadOnly},
        {"read-only folder", [&] { store.WriteCompositorStateFile(stored); ::chmod(folder.c_str(), 0500); },
         platform::StoreStatus::FolderReadOnly},
        {"not an export", [&] { store.WriteCompositorStateFile("colour: blue\n"); }, platform::StoreStatus::NotAnExport},
        {"a file where the folder should be", [&] { TempStore::WriteFile(folder, "a file"); },
         platform::StoreStatus::NotAFolder},
    };
    FakeCompositor compositor(store.RuntimeDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Whatever the file held before the write, which must still be there after the failed
        // write.
        const std::string before = TempStore::ReadFile(store.CompositorStateFile());
        // Clearing between cases keeps each case's message count to its own write.
        compositor.Clear();
        const int32_t result = Write({1, 2, 3, 4, 5, 6, 7});
        EXPECT_LT(result, 0);
        EXPECT_EQ(platform::StoreStatusOfColorizationResult(result), c.status);
        EXPECT_EQ(TempStore::ReadFile(store.CompositorStateFile()), before);
        // The compositor is told even though the store failed.
        EXPECT_EQ(compositor.Codes(), std::vector<uint32_t>{platform::kMessageParametersWritten});
        ::chmod(folder.c_str(), 0700);
        std::filesystem::remove_all(folder);
    }
    // A null record returns a result that decodes as Failed.
    EXPECT_EQ(platform::StoreStatusOfColorizationResult(entry.set(nullptr, 0)), platform::StoreStatus::Failed);
}

TEST(ColorizationResult, CarriesEveryReasonAndNothingElse)
{
    using platform::StoreStatus;
    // Goes through every status from Ok to Failed, which assumes the enumerators are contiguous
    // with Ok first and Failed last.
    for (int s = static_cast<int>(StoreStatus::Ok); s <= static_cast<int>(StoreStatus::Failed); ++s) {
        const StoreStatus status = static_cast<StoreStatus>(s);
        SCOPED_TRACE(s);
        // Only Ok gives a non-negative result, and every result decodes back to the status it came
        // from.
        EXPECT_EQ(platform::ColorizationResultOf(status) < 0, status != StoreStatus::Ok);
        EXPECT_EQ(platform::StoreStatusOfColorizationResult(platform::ColorizationResultOf(status)), status);
    }
    // What a compositor of its own reports: success, or a failure without a store's reason.
    const std::pair<uint32_t, StoreStatus> foreign[] = {
        {0, StoreStatus::Ok},
        {1, StoreStatus::Ok},
        {0x80004005u, StoreStatus::Failed},
        {0x80070005u, StoreStatus::Failed},
        {0x80040200u, StoreStatus::Failed},
        {0x80040200u + 0x40, StoreStatus::Failed},
        {0x800402FFu, StoreStatus::Failed},
    };
    for (const auto& [result, status] : foreign) {
        SCOPED_TRACE(result);
        EXPECT_EQ(platform::StoreStatusOfColorizationResult(static_cast<int32_t>(result)), status);
    }
}

TEST_F(CompositorStateTest, ThemeOpacityComesFromTheSameSection)
{
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::optional<int32_t> expected;
    };
    // The opacity comes only from a dword in the compositor's own section. A text value, another
    // key or a missing name all leave it unset.
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt},
        {"no such value", kHeader + kSection + AllWordLines(kDefaults), std::nullopt},
        {"value of another key",
         kHeader + "[HKEY_CURRENT_USER\\Software\\Velmora\\Other]\n" + DwordLine("ColorizationOpacity", 40),
         std::nullopt},
        {"text value", kHeader + kSection + "\"ColorizationOpacity\"=\"40\"\n", std::nullopt},
        {"opacity 40", kHeader + kSection + DwordLine("ColorizationOpacity", 40), 40},
        {"opacity 0", kHeader + kSection + DwordLine("ColorizationOpacity", 0), 0},
        {"opacity 100", kHeader + kSection + DwordLine("ColorizationOpacity", 100), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(store.CompositorStateFile().c_str());
        if (c.file)
            store.WriteCompositorStateFile(*c.file);
        // The output is checked to stay exactly this whenever the query returns false.
        constexpr int32_t kUntouched = 0x5EED;
        int32_t opacity = kUntouched;
        EXPECT_EQ(platform::QueryThemeColorizationOpacity(opacity), c.expected.has_value());
        EXPECT_EQ(opacity, c.expected.value_or(kUntouched));
    }
}

// ---------------------------------------------------------------------------
// Messages over the compositor's socket

std::string SocketPath(const TempStore& store)
{
    // The path the sender connects to. The test servers below bind it to stand in for the
    // compositor.
    return store.RuntimeDir() + "/velmora/compositor.sock";
}

// Makes the folder, then binds without listening. The caller chooses: listen on it, or close it at
// once and leave a stale socket file.
int BoundSocket(const std::string& path)
{
    // Everything before the last '/', which is the socket's folder.
    TempStore::MakeDirs(path.substr(0, path.rfind('/')), 0700);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    return fd;
}

// Serves one connection with raw bytes: keeps the request as it came, answers
// after a delay or hangs up, and keeps whatever the client sends after that.
class OneShotCompositor {
public:
    // Answer sends a four-byte reply; HangUp closes right after reading the request.
    enum class Reply { Answer, HangUp };

    // The socket is listening before the worker starts, so a client can connect as soon as the
    // constructor returns. The backlog lets the connect finish before accept runs.
    OneShotCompositor(const std::string& path, Reply reply, milliseconds delay = milliseconds(0))
        : path(path), listener(BoundSocket(path))
    {
        ::listen(listener, 4);
        worker = std::thread([this, reply, delay] { Serve(reply, delay); });
    }
    // Joining first means Serve never uses a closed descriptor. Unlinking frees the path for the
    // next case's bind.
    ~OneShotCompositor()
    {
        Finish();
        ::close(listener);
        ::unlink(path.c_str());
    }

    // Reading `request` or `trailing` is only safe after this. They are written by the worker
    // thread, and join makes those writes visible.
    void Finish()
    {
        if (worker.joinable())
            worker.join();
    }

    std::string request, trailing;
    // Atomic because the test reads it while the worker may still be running.
    std::atomic<bool> answered{false};

private:
    // Waits up to two seconds and reads at most `most` bytes, capped at 64. It returns false on
    // timeout, end of stream or error.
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

    // Waits up to three seconds for one connection. A sender that never connects leaves `request`
    // empty.
    void Serve(Reply reply, milliseconds delay)
    {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0)
            return;
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // Asks only for the bytes still missing, so anything the client sends after the 12th byte
        // goes to `trailing`, not `request`.
        while (request.size() < 12 && ReadSome(peer, request, 12 - request.size())) {
        }
        if (reply == Reply::Answer) {
            std::this_thread::sleep_for(delay);
            // Set before the reply is sent, so a sender that returns only after reading the reply
            // always sees it as true.
            answered = true;
            const unsigned char result[4] = {1, 0, 0, 0};
            (void)!::send(peer, result, sizeof result, MSG_NOSIGNAL);
            // Keeps reading after the reply until the client closes, or stays quiet for two
            // seconds, to catch any extra bytes it sends.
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

TEST_F(CompositorMessageTest, SendsTwelveLittleEndianBytesAndWaitsForTheAnswer)
{
    struct Case {
        uint32_t message;
        std::string bytes;
    };
    const Case cases[] = {
        {platform::kMessageThemeChanged, std::string("\x1A\x03\0\0\0\0\0\0\0\0\0\0", 12)},
        {platform::kMessageColorizationChanged, std::string("\x20\x03\0\0\0\0\0\0\0\0\0\0", 12)},
        {platform::kMessageParametersWritten, std::string("\x01\x80\0\0\0\0\0\0\0\0\0\0", 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Answers only after 60 ms, so a sender that did not wait for the answer would return
        // while `answered` is still false.
        OneShotCompositor compositor(SocketPath(store), OneShotCompositor::Reply::Answer,
                                     milliseconds(60));
        EXPECT_TRUE(platform::SendCompositorMessage(c.message));
        EXPECT_TRUE(compositor.answered) << "the send must wait for the compositor's answer";
        compositor.Finish();
        EXPECT_EQ(compositor.request, c.bytes);
        // The client closes right after reading the answer and writes nothing more.
        EXPECT_EQ(compositor.trailing, "") << "nothing may follow the request";
    }
}

TEST_F(CompositorMessageTest, NoWindowMeansNothingIsSentAndNothingWaited)
{
    // Each scene leaves a live compositor where the tool must not look, when it
    // can, so that a send that went astray shows.
    struct Scene {
        // A live fake compositor placed where the tool must not look. Any message it receives
        // shows the send went astray.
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
             // The bystander listens in the temporary runtime folder, and the variable is then
             // unset, so a send that used that folder anyway would reach it.
             Scene s{std::make_unique<FakeCompositor>(store.RuntimeDir()), nullptr};
             s.env = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", std::nullopt);
             return s;
         }},
        {"runtime folder empty",
         [&] { return Scene{nullptr, std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", "")}; }},
        {"no folder of ours", [&] { return Scene{}; }},
        {"no socket in it",
         [&] {
             // Our folder exists but holds no socket.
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
             // The bystander listens under the root, and our socket path is only a link to it, so
             // following the link would deliver the message.
             Scene s{std::make_unique<FakeCompositor>(store.Root()), nullptr};
             TempStore::MakeDirs(dir, 0700);
             EXPECT_EQ(::symlink(s.bystander->Path().c_str(), path.c_str()), 0);
             return s;
         }},
        {"a path too long for a socket address",
         [&] {
             // A 100-character folder name makes the socket path longer than sun_path can hold.
             return Scene{nullptr, std::make_unique<ScopedEnv>(
                                       "XDG_RUNTIME_DIR", store.RuntimeDir() + "/" + std::string(100, 'r'))};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The scene lives only in this block, so the environment is restored and the bystander
            // is gone before the folder is removed.
            const Scene scene = c.make();
            milliseconds took{};
            EXPECT_FALSE(TimedSend(platform::kMessageThemeChanged, took));
            // Every case must fail quickly, without starting any wait for an answer.
            EXPECT_LT(took, milliseconds(250)) << "nothing to wait for";
            if (scene.bystander) {
                EXPECT_TRUE(scene.bystander->Messages().empty());
            }
        }
        // Removes our folder so the next case starts without it.
        std::filesystem::remove_all(dir);
    }
}

TEST_F(CompositorMessageTest, SocketOfAnotherUserIsNotUsed)
{
    FakeCompositor compositor(store.RuntimeDir());
    EXPECT_TRUE(platform::SendCompositorMessage(platform::kMessageThemeChanged));
    ASSERT_EQ(compositor.Codes(), std::vector<uint32_t>{platform::kMessageThemeChanged});

    // Any owner other than this user will do. 65533 is used only when the test itself runs as
    // 65534.
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    // Changing a file's owner needs root. lchown changes the socket itself.
    if (::lchown(compositor.Path().c_str(), other, other) != 0)
        GTEST_SKIP() << "cannot give the socket to another user (needs root)";
    EXPECT_FALSE(platform::SendCompositorMessage(platform::kMessageColorizationChanged));
    // After the change of owner, the fake still holds only the first message.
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
             // A socket that listens but is never accepted. The backlog still lets connect
             // succeed.
             const int fd = BoundSocket(SocketPath(store));
             ::listen(fd, 4);
             // The pointer is null, but shared_ptr still calls this deleter when the last copy
             // goes, so it closes and unlinks the socket at the end of the case.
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
        // Both cases still count as sent. The sender gives up only after about kMessageTimeoutMs,
        // and always within 1.5 s.
        EXPECT_TRUE(TimedSend(platform::kMessageColorizationChanged, took));
        EXPECT_GE(took, milliseconds(platform::kMessageTimeoutMs - 100)) << "it must wait for an answer";
        EXPECT_LT(took, milliseconds(1500));
    }
}

TEST_F(CompositorMessageTest, CompositorThatHangsUpEndsTheWaitAtOnce)
{
    OneShotCompositor compositor(SocketPath(store), OneShotCompositor::Reply::HangUp);
    milliseconds took{};
    EXPECT_TRUE(TimedSend(platform::kMessageThemeChanged, took));
    // The close ends the wait at once, well before the timeout, and the send still counts as
    // successful.
    EXPECT_LT(took, milliseconds(250));
    compositor.Finish();
    // The whole 12-byte request arrived before the hang-up.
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
    // The second case gives every byte its own value, so a swapped word or byte shows at once. The
    // third sets top bits, for example 0x80000000 encodes as 00 00 00 80.
    const Case cases[] = {
        {"a message alone", {platform::kMessageParametersWritten, 0, 0},
         std::string("\x01\x80\0\0\0\0\0\0\0\0\0\0", 12)},
        {"every byte its own", {0x04030201, 0x08070605, 0x0C0B0A09},
         "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C"},
        {"the top bits", {0xFFFFFFFE, 0x80000000, 0x00000080},
         std::string("\xFE\xFF\xFF\xFF\0\0\0\x80\x80\0\0\0", 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto encoded = protocol::EncodeRequest(c.request);
        EXPECT_EQ(std::string(encoded.begin(), encoded.end()), c.bytes);
        // Decoding the expected bytes must give the same three words back.
        const protocol::Request decoded =
            protocol::DecodeRequest(reinterpret_cast<const unsigned char*>(c.bytes.data()));
        EXPECT_EQ(decoded.message, c.request.message);
        EXPECT_EQ(decoded.first, c.request.first);
        EXPECT_EQ(decoded.second, c.request.second);
    }
    // The answer is one little-endian word: 0x80040201 encodes as 01 02 04 80.
    const auto answer = protocol::EncodeAnswer(0x80040201u);
    EXPECT_EQ(std::string(answer.begin(), answer.end()), "\x01\x02\x04\x80");
}

TEST(CompositorProtocol, SocketAndStateFileLiveInTheUsersFolders)
{
    TempStore store;
    EXPECT_EQ(protocol::SocketPath(store.RuntimeDir()), store.RuntimeDir() + "/velmora/compositor.sock");
    // The tool's state file path is the store's compositor state file.
    EXPECT_EQ(protocol::StateFilePath(), store.CompositorStateFile());

    // An address holds the path and its terminating NUL, or is refused.
    sockaddr_un address;
    // The size of sun_path, room for the path and its NUL. For example, a path of room-1 bytes
    // fills it exactly, and one of room bytes is refused.
    const size_t room = sizeof address.sun_path;
    for (const size_t length : {size_t(1), room - 1, room, room + 40}) {
        SCOPED_TRACE(length);
        // A slash followed by length-1 's' characters, so the path is exactly `length` bytes long.
        const std::string path = "/" + std::string(length - 1, 's');
        const bool fits = length < room;
        ASSERT_EQ(protocol::SocketAddress(path, address), fits);
        if (fits) {
            EXPECT_EQ(address.sun_family, AF_UNIX);
            // strnlen is bounded by room, so a missing NUL could not make the read run past the
            // array.
            EXPECT_EQ(std::string(address.sun_path, strnlen(address.sun_path, room)), path);
        }
    }
}

// ---------------------------------------------------------------------------
// The dominant colour of a picture

struct Rgb {
    uint8_t r, g, b;
};

// Packs the channels as 0xRRGGBB. For example, {0x3A, 0x8C, 0xD2} gives 0x3A8CD2.
uint32_t Pack(Rgb c)
{
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// Rounded per-channel means, computed in floating point.
class Mean {
public:
    void Add(Rgb c)
    {
        r += c.r;
        g += c.g;
        b += c.b;
        ++n;
    }
    // lround rounds halves away from zero. For example, 0xC0 and 0xC1 average 192.5, which gives
    // 193, or 0xC1. The sums are doubles, so large pictures do not overflow them.
    uint32_t Rounded() const
    {
        auto channel = [this](double sum) { return uint32_t(std::lround(sum / n)); };
        return channel(r) << 16 | channel(g) << 8 | channel(b);
    }

private:
    double r = 0, g = 0, b = 0;
    long n = 0;
};

// Lays `pixels` out in rows of `width`, `channels` bytes each, with `padding`
// bytes of bright green after each row; alpha runs through every value.
std::vector<uint8_t> Layout(const std::vector<Rgb>& pixels, int width, int channels, int padding)
{
    const size_t stride = size_t(width) * channels + padding;
    // Any pixels past the last whole row are dropped. The tests use a width of 1 or the whole
    // count, so none are.
    const size_t rows = pixels.size() / width;
    std::vector<uint8_t> bytes(rows * stride, 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Row i / width starts at (i / width) * stride; the pixel's column adds (i % width) *
        // channels.
        uint8_t* p = &bytes[(i / width) * stride + (i % width) * channels];
        p[0] = pixels[i].r;
        p[1] = pixels[i].g;
        p[2] = pixels[i].b;
        if (channels == 4)
            p[3] = uint8_t(i * 37);
    }
    for (size_t row = 0; row < rows; ++row)
        for (int k = 0; k < padding; ++k)
            bytes[row * stride + size_t(width) * channels + k] = k % 3 == 1 ? 0xFF : 0x00;
    return bytes;
}

std::vector<Rgb> Repeat(std::initializer_list<std::pair<int, Rgb>> runs)
{
    std::vector<Rgb> pixels;
    for (const auto& [count, colour] : runs)
        pixels.insert(pixels.end(), size_t(count), colour);
    return pixels;
}

TEST(DominantColourTest, PicksTheBinWithMostColourfulPixels)
{
    struct Case {
        const char* name;
        std::vector<Rgb> pixels;
        uint32_t expected;
    };
    // The cases place each pixel in a bin by the top four bits of each channel. A pixel counts
    // toward its bin only when its largest channel exceeds its smallest by at least 32. For
    // example, {0x20, 0x20, 0x3F} differs by 31 and is not counted, so the single red pixel wins.
    const Case cases[] = {
        {"colourful beats more numerous dull pixels",
         Repeat({{10, {0x20, 0x20, 0x3F}}, {1, {0xF0, 0x00, 0x00}}}), 0xF00000},
        {"chroma 32 counts, 31 does not",
         Repeat({{3, {0x40, 0x40, 0x5F}}, {1, {0x00, 0x00, 0x20}}}), 0x000020},
        {"a tie goes to the lower bin, red weighing most",
         Repeat({{2, {0x40, 0x00, 0x10}}, {2, {0x00, 0x30, 0x80}}}), 0x003080},
        {"a tie between bins that differ in blue",
         Repeat({{2, {0x80, 0x10, 0x30}}, {2, {0x80, 0x10, 0x20}}}), 0x801020},
        {"the mean rounds half up",
         Repeat({{1, {0xC0, 0x40, 0x10}}, {1, {0xC1, 0x41, 0x11}}}), 0xC14111},
        {"the mean rounds a third down",
         Repeat({{2, {0xC0, 0x40, 0x10}}, {1, {0xC1, 0x41, 0x11}}}), 0xC04010},
        // Bin (2,2,4) holds colourful and dull pixels; its mean takes them all.
        {"the winning bin's dull pixels join its mean",
         Repeat({{2, {0x20, 0x20, 0x4F}}, {1, {0x2F, 0x2F, 0x40}}, {1, {0xA0, 0x00, 0x00}}}),
         0x25254A},
        {"a grey picture gives the mean of all pixels",
         Repeat({{1, {0x10, 0x10, 0x10}}, {2, {0x80, 0x90, 0x9F}}, {1, {0xFF, 0xF0, 0xE1}}}),
         0x84888C},
    };
    for (const Case& c : cases) {
        for (const int channels : {3, 4}) {
            for (const int padding : {0, 5}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " channels, padding "
                                                << padding);
                const int width = 1; // one pixel a row makes the padding count the most
                // One pixel per row puts padding after every pixel. Any stride mistake would then
                // pull green padding into the mean.
                const auto bytes = Layout(c.pixels, width, channels, padding);
                EXPECT_EQ(platform::DominantColour(bytes.data(), width, int(c.pixels.size()),
                                                   size_t(width * channels + padding), channels),
                          c.expected);
                // The same pixels in a single row show the result does not depend on how pixels
                // are split into rows.
                const auto oneRow = Layout(c.pixels, int(c.pixels.size()), channels, padding);
                EXPECT_EQ(platform::DominantColour(oneRow.data(), int(c.pixels.size()), 1,
                                                   c.pixels.size() * channels + padding, channels),
                          c.expected);
            }
        }
    }
}

TEST(DominantColourTest, EmptyImageIsBlack)
{
    const uint8_t pixel[3] = {0xFF, 0x00, 0x00};
    // A zero width, a zero height or a null pointer all give black instead of reading any pixels.
    EXPECT_EQ(platform::DominantColour(pixel, 0, 1, 3, 3), 0u);
    EXPECT_EQ(platform::DominantColour(pixel, 1, 0, 3, 3), 0u);
    EXPECT_EQ(platform::DominantColour(nullptr, 1, 1, 3, 3), 0u);
}

// ---------------------------------------------------------------------------
// The desktop background

constexpr char kBackgroundSchema[] = "org.gnome.desktop.background";

// g_settings_new ends the program when a schema is missing, so the lookup first checks that it
// exists, searching parent sources as well.
bool BackgroundSchemaInstalled()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, kBackgroundSchema, TRUE) : nullptr;
    if (schema)
        g_settings_schema_unref(schema);
    return schema != nullptr;
}

// A picture to be written as PNG. Pixels go row by row, width × height of them.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    bool withAlpha = false;
};

// Writes `picture` as a PNG; with alpha, the alpha runs through every value.
bool SavePng(const Picture& picture, const std::string& path)
{
    // Rows of a pixbuf can be longer than width × channels, so every pixel below is addressed
    // through the real rowstride.
    GdkPixbuf* image =
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, picture.withAlpha, 8, picture.width, picture.height);
    if (!image)
        return false;
    const int channels = gdk_pixbuf_get_n_channels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    guchar* bytes = gdk_pixbuf_get_pixels(image);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const size_t i = size_t(y) * picture.width + x;
            guchar* p = bytes + size_t(y) * stride + size_t(x) * channels;
            p[0] = picture.pixels[i].r;
            p[1] = picture.pixels[i].g;
            p[2] = picture.pixels[i].b;
            if (channels == 4)
                p[3] = guchar(i * 7);
        }
    }
    GError* error = nullptr;
    // The trailing null ends GdkPixbuf's list of option keys and values.
    const bool saved = gdk_pixbuf_save(image, path.c_str(), "png", &error, nullptr);
    if (error)
        ADD_FAILURE() << error->message;
    g_clear_error(&error);
    g_object_unref(image);
    return saved;
}

Picture Solid(int width, int height, Rgb colour)
{
    // withAlpha keeps its default, so solid pictures are RGB.
    return {width, height, std::vector<Rgb>(size_t(width) * height, colour)};
}

std::string FileUri(const std::string& path)
{
    // Gives an empty string when the path cannot be turned into a URI.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

// CRC-32 with the reflected polynomial 0xEDB88320, which PNG uses over each chunk's type and data.
uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

std::string BigEndian(uint32_t word)
{
    // PNG stores chunk lengths, sizes and CRCs with the most significant byte first.
    return {char(word >> 24), char(word >> 16), char(word >> 8), char(word)};
}

// A PNG that declares `width` x `height` pixels and holds none.
std::string PngHeaderOnly(uint32_t width, uint32_t height)
{
    // The 13-byte header data is width, height, bit depth 8, colour type 2 (RGB) and three zero
    // bytes. There is no image data chunk, so the declared size is all a decoder sees before IEND.
    const std::string ihdr = "IHDR" + BigEndian(width) + BigEndian(height) + std::string("\x08\x02\0\0\0", 5);
    const std::string iend = "IEND";
    return std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian(13) + ihdr + BigEndian(Crc32(ihdr)) +
           BigEndian(0) + iend + BigEndian(Crc32(iend));
}

class WallpaperTest : public ::testing::Test {
protected:
    // Skips when the schema is missing. Otherwise it resets both keys, so each test starts from
    // the schema defaults in the in-memory backend that main selects.
    void SetUp() override
    {
        if (!BackgroundSchemaInstalled())
            GTEST_SKIP() << "the schema " << kBackgroundSchema << " is not installed here";
        settings = g_settings_new(kBackgroundSchema);
        g_settings_reset(settings, "picture-uri");
        g_settings_reset(settings, "primary-color");
        wallpaper = platform::CreateDesktopWallpaper();
        ASSERT_NE(wallpaper, nullptr);
        colourEntry = platform::WallpaperColorEntry(wallpaper);
        ASSERT_NE(colourEntry, nullptr);
    }

    // Also runs after a skip in SetUp, when both pointers are still null. ReleaseDesktopWallpaper
    // accepts null, as WallpaperObjectTest shows.
    void TearDown() override
    {
        platform::ReleaseDesktopWallpaper(wallpaper);
        if (settings)
            g_object_unref(settings);
    }

    void SetBackground(const std::string& pictureUri, const std::string& primary = "#000000")
    {
        g_settings_set_string(settings, "picture-uri", pictureUri.c_str());
        g_settings_set_string(settings, "primary-color", primary.c_str());
    }

    uint32_t Colour()
    {
        // The entry must return 0. If it failed without writing, the stored value would stay this
        // sentinel and fail the comparison.
        uint32_t colour = 0x5EED;
        EXPECT_EQ(colourEntry(wallpaper, &colour), 0);
        return colour;
    }

    std::string Path(const std::string& name) const { return files.Root() + "/" + name; }

    // Saves `picture` under `name` and returns its file URI.
    std::string SavedUri(const Picture& picture, const std::string& name)
    {
        EXPECT_TRUE(SavePng(picture, Path(name)));
        return FileUri(Path(name));
    }

    TempStore files;
    GSettings* settings = nullptr;
    platform::DesktopWallpaper* wallpaper = nullptr;
    platform::GetWallpaperColorFn colourEntry = nullptr;
};

TEST_F(WallpaperTest, SolidPictureGivesItsColour)
{
    const Rgb colours[] = {{0x3A, 0x8C, 0xD2}, {0x80, 0x80, 0x80}, {0x40, 0x50, 0x5F}, {0xFF, 0, 0}};
    for (const Rgb colour : colours) {
        SCOPED_TRACE(Pack(colour));
        SetBackground(SavedUri(Solid(40, 30, colour), "solid.png"), "#123456");
        // A loaded picture's colour carries 0xA8 in the top byte and its own RGB below it. The
        // primary colour plays no part.
        EXPECT_EQ(Colour(), 0xA8000000 | Pack(colour));
    }
}

TEST_F(WallpaperTest, PhotoGivesTheMeanOfItsCommonestHue)
{
    // A picture of 160 x 120: a quarter from one hue bin, a crowd of near-greys
    // in one bin, a second hue, three scattered hues and noise, all shuffled.
    std::mt19937 random(20240611);
    // Adds 0 to 15, so each channel stays in its base's bin.
    auto near = [&](int base) { return uint8_t(base + int(random() % 16)); };
    std::vector<Rgb> pixels;
    Mean dominant;
    for (int i = 0; i < 4800; ++i) {
        // A quarter of the picture, 4800 of its 19200 pixels, in bin (C,4,1). Their channels
        // differ by far more than 32, so every one is counted.
        const Rgb p{near(0xC0), near(0x40), near(0x10)};
        dominant.Add(p);
        pixels.push_back(p);
    }
    for (int i = 0; i < 6400; ++i) { // chroma at most 15: in bin (8,8,8), never counted
        const uint8_t v = near(0x80);
        pixels.push_back({v, uint8_t(std::min(v + int(random() % 8), 0x8F)),
                          uint8_t(std::max(v - int(random() % 8), 0x80))});
    }
    for (int i = 0; i < 3600; ++i)
        pixels.push_back({near(0x20), near(0x60), near(0xB0)});
    for (const Rgb hue : {Rgb{0x80, 0xE0, 0x30}, Rgb{0x50, 0x10, 0x90}, Rgb{0xF0, 0xA0, 0xD0}})
        for (int i = 0; i < 800; ++i)
            pixels.push_back({near(hue.r), near(hue.g), near(hue.b)});
    // Fills the remaining 2000 pixels with random noise.
    while (pixels.size() < 160 * 120) {
        const Rgb p{uint8_t(random()), uint8_t(random()), uint8_t(random())};
        // Noise in the dominant bin would change its mean, so such pixels are redrawn. The
        // expected colour is then exactly the mean of the first group.
        if (p.r >> 4 != 0xC || p.g >> 4 != 0x4 || p.b >> 4 != 0x1)
            pixels.push_back(p);
    }
    // The shuffle uses the same seeded engine, so the picture is the same on every run.
    std::shuffle(pixels.begin(), pixels.end(), random);

    const Picture photo{160, 120, pixels};
    SetBackground(SavedUri(photo, "photo.png"), "#123456");
    EXPECT_EQ(Colour(), 0xA8000000 | dominant.Rounded());

    // The alpha channel of a picture plays no part.
    Picture translucent = photo;
    // Gives the same pixels an alpha channel running through many values. The colour must not
    // change.
    translucent.withAlpha = true;
    SetBackground(SavedUri(translucent, "translucent.png"), "#123456");
    EXPECT_EQ(Colour(), 0xA8000000 | dominant.Rounded());
}

TEST_F(WallpaperTest, GreyPictureGivesTheMeanOfAllPixels)
{
    std::mt19937 random(7);
    Picture grey{100, 80, {}};
    Mean all;
    for (int i = 0; i < grey.width * grey.height; ++i) {
        // v stays below 224, so adding up to 31 to green and blue never passes 254. No channel
        // exceeds another by 32, so no pixel is counted and all pixels are averaged.
        const int v = int(random() % 224);
        const Rgb p{uint8_t(v), uint8_t(v + int(random() % 32)), uint8_t(v + int(random() % 32))};
        all.Add(p);
        grey.pixels.push_back(p);
    }
    SetBackground(SavedUri(grey, "grey.png"), "#123456");
    EXPECT_EQ(Colour(), 0xA8000000 | all.Rounded());
}

TEST_F(WallpaperTest, LargePictureKeepsItsColours)
{
    // 1200 x 900: the top two thirds one colour, the rest another; sampled
    // down, the picture must still give the first colour exactly.
    const Rgb top{0x3A, 0x8C, 0xD2}, bottom{0xE0, 0x40, 0x40};
    Picture large = Solid(1200, 900, top);
    // The bottom third, from pixel 1200 × 600 on, takes the second colour.
    std::fill(large.pixels.begin() + 1200 * 600, large.pixels.end(), bottom);
    SetBackground(SavedUri(large, "large.png"), "#123456");
    EXPECT_EQ(Colour(), 0xA8000000 | Pack(top));

    // Stripes one pixel wide of two colours: sampling picks whole pixels, so
    // the colour is one of the two and never a blend of them.
    const Rgb red{0xE0, 0x20, 0x20}, blue{0x20, 0x20, 0xE0};
    Picture stripes = Solid(1200, 900, red);
    // The width is even, so every row starts red and alternates with blue, which makes vertical
    // stripes one pixel wide.
    for (size_t i = 1; i < stripes.pixels.size(); i += 2)
        stripes.pixels[i] = blue;
    SetBackground(SavedUri(stripes, "stripes.png"), "#123456");
    const uint32_t colour = Colour();
    EXPECT_TRUE(colour == (0xA8000000 | Pack(red)) || colour == (0xA8000000 | Pack(blue)))
        << std::hex << colour;
}

TEST_F(WallpaperTest, PictureIsNamedByFileUriOrPath)
{
    const Rgb colour{0x20, 0x90, 0x50};
    ASSERT_TRUE(SavePng(Solid(8, 8, colour), Path("my picture.png")));
    const std::string cases[] = {
        Path("my picture.png"),
        FileUri(Path("my picture.png")),
        "file://localhost" + FileUri(Path("my picture.png")).substr(7),
    };
    for (const std::string& uri : cases) {
        SCOPED_TRACE(uri);
        SetBackground(uri, "#123456");
        EXPECT_EQ(Colour(), 0xA8209050u);
    }
}

TEST_F(WallpaperTest, PictureThatDoesNotLoadGivesThePrimaryColour)
{
    // Random noise, so a decoder that got the damaged copies below through would likely give some
    // colour other than the primary.
    const Picture noise = [] {
        std::mt19937 random(3);
        Picture p{64, 64, {}};
        for (int i = 0; i < 64 * 64; ++i)
            p.pixels.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
        return p;
    }();
    ASSERT_TRUE(SavePng(noise, Path("noise.png")));
    ASSERT_TRUE(SavePng(Solid(8, 8, {0xFF, 0, 0}), Path("red.png")));
    const std::string png = TempStore::ReadFile(Path("noise.png"));

    struct Case {
        const char* name;
        std::function<std::string()> uri;
    };
    const Case cases[] = {
        {"no picture", [] { return std::string(); }},
        {"missing file", [&] { return FileUri(Path("missing.png")); }},
        {"empty file",
         [&] {
             TempStore::WriteFile(Path("empty.png"), "");
             return FileUri(Path("empty.png"));
         }},
        {"text named like a picture",
         [&] {
             TempStore::WriteFile(Path("text.png"), "just some words\n");
             return FileUri(Path("text.png"));
         }},
        {"corrupt picture",
         [&] {
             std::string bytes = png;
             // Flips every third byte from offset 40, after the signature and the header chunk (8
             // + 25 = 33 bytes), so the file still opens as a PNG but its data is broken.
             for (size_t i = 40; i < bytes.size(); i += 3)
                 bytes[i] = char(bytes[i] ^ 0x5A);
             TempStore::WriteFile(Path("corrupt.png"), bytes);
             return FileUri(Path("corrupt.png"));
         }},
        {"truncated picture",
         [&] {
             TempStore::WriteFile(Path("truncated.png"), png.substr(0, png.size() / 2));
             return FileUri(Path("truncated.png"));
         }},
        {"picture of absurd size",
         [&] {
             // Declares 200000 × 200000 pixels and holds none. The colour must come back as the
             // primary instead of the picture's.
             TempStore::WriteFile(Path("huge.png"), PngHeaderOnly(200000, 200000));
             return FileUri(Path("huge.png"));
         }},
        {"a folder", [&] { return FileUri(files.Root()); }},
        {"a pipe",
         [&] {
             ::mkfifo(Path("pipe.png").c_str(), 0600);
             return FileUri(Path("pipe.png"));
         }},
        {"a file on another host", [&] { return "file://otherhost" + FileUri(Path("red.png")).substr(7); }},
        {"not a file URI", [] { return std::string("https://pictures.invalid/red.png"); }},
        {"a relative path", [] { return std::string("red.png"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBackground(c.uri(), "#123456");
        // Every case falls back to the primary colour #123456, with 0xA8 in the top byte.
        EXPECT_EQ(Colour(), 0xA8123456u);
    }
}

TEST_F(WallpaperTest, PrimaryColourIsHexRgbOrBlack)
{
    struct Case {
        const char* text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"#123456", 0x123456}, {"#ABCDEF", 0xABCDEF}, {"#abcdef", 0xABCDEF}, {"#abc", 0xAABBCC},
        {"#0F0", 0x00FF00},    {"", 0},               {"red", 0},            {"123456", 0},
        {"#12345", 0},         {"#1234567", 0},       {"#12345g", 0},        {"#12 456", 0},
        {"#", 0},              {"#-12345", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetBackground("", c.text);
        EXPECT_EQ(Colour(), 0xA8000000 | c.expected);
    }
}

TEST_F(WallpaperTest, EveryCallSeesTheBackgroundAsItIsNow)
{
    const std::string red = SavedUri(Solid(8, 8, {0xE0, 0x10, 0x10}), "red.png");
    const std::string blue = SavedUri(Solid(8, 8, {0x10, 0x10, 0xE0}), "blue.png");
    // Each call reads the current settings, so changing only the picture URI changes the colour at
    // once, and going back to red gives red again.
    SetBackground(red, "#00FF00");
    EXPECT_EQ(Colour(), 0xA8E01010u);
    SetBackground(blue, "#00FF00");
    EXPECT_EQ(Colour(), 0xA81010E0u);
    SetBackground("", "#00FF00");
    EXPECT_EQ(Colour(), 0xA800FF00u);
    SetBackground(red, "#00FF00");
    EXPECT_EQ(Colour(), 0xA8E01010u);

    // A picture rewritten in place, long after it was last written, is seen anew.
    ASSERT_TRUE(SavePng(Solid(8, 8, {0x60, 0x70, 0x10}), Path("olive.png")));
    // Waits more than two seconds after red.png was written, so that file has settled.
    std::this_thread::sleep_for(milliseconds(2100));
    EXPECT_EQ(Colour(), 0xA8E01010u);
    // red.png is rewritten with olive's bytes after the wait. The next query must see the change
    // even though the file had settled.
    TempStore::WriteFile(Path("red.png"), TempStore::ReadFile(Path("olive.png")));
    EXPECT_EQ(Colour(), 0xA8607010u);
    ::unlink(Path("red.png").c_str());
    EXPECT_EQ(Colour(), 0xA800FF00u);
}

// The colour of a picture that has settled is decoded once and kept until the
// file changes; one changed within two seconds of the clock, either way, is
// decoded at every query, since it may change again unseen. A clock set back
// (the file's change time far ahead of it) is no reason to decode again.
TEST_F(WallpaperTest, APictureIsDecodedAgainOnlyWhileItMayStillChange)
{
    struct Case {
        const char* name;
        std::chrono::seconds clock; // where the clock stands beside the file system's
        bool kept;
    };
    const Case cases[] = {
        {"written long ago", std::chrono::hours(1), true},
        {"clock set back an hour", -std::chrono::hours(1), true},
        {"written a moment ago", std::chrono::seconds(0), false},
        {"written a second ago", std::chrono::seconds(1), false},
        {"clock a second behind", -std::chrono::seconds(1), false},
    };
    const Rgb red{0xE0, 0x10, 0x10}, blue{0x10, 0x10, 0xE0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string uri = SavedUri(Solid(64, 64, red), "kept.png");
        SetBackground(uri, "#00FF00");
        // Shifts the clock the code compares with file times for the rest of this case. FileOpens
        // counts opens of the file, and Take returns the count so far and starts it again, which
        // the checks that follow rely on.
        const ScopedClockOffset clock(c.clock);
        FileOpens opens(Path("kept.png"));
        ASSERT_TRUE(opens.Watching());
        EXPECT_EQ(Colour(), 0xA8000000 | Pack(red));
        // The first query after the picture is written always decodes it.
        EXPECT_GT(opens.Take(), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Colour(), 0xA8000000 | Pack(red));
        if (c.kept)
            EXPECT_EQ(opens.Take(), 0) << "decoded again";
        else
            EXPECT_GT(opens.Take(), 0) << "taken from before it settled";

        // A change is seen whatever the clock says: the picture rewritten in
        // place (a moment later, as the clock of a file written long ago is ahead).
        std::this_thread::sleep_for(milliseconds(30));
        ASSERT_TRUE(SavePng(Solid(64, 64, blue), Path("kept.png")));
        EXPECT_EQ(Colour(), 0xA8000000 | Pack(blue));
    }
}

TEST_F(WallpaperTest, ColourEntryToleratesNullArguments)
{
    // A null output pointer gives a non-zero result.
    EXPECT_NE(colourEntry(wallpaper, nullptr), 0);
    uint32_t colour = 0x5EED;
    EXPECT_NE(colourEntry(nullptr, &colour), 0);
    // A null object gives an error and leaves the caller's value untouched.
    EXPECT_EQ(colour, 0x5EEDu);
}

TEST(WallpaperObjectTest, NullObjectHasNoColourEntry)
{
    EXPECT_EQ(platform::WallpaperColorEntry(nullptr), nullptr);
    // Releasing null does nothing, which TearDown relies on after a skip.
    platform::ReleaseDesktopWallpaper(nullptr);
}

// Runs CreateDesktopWallpaper in a fresh process whose schema folders are
// replaced by `dataDirs` and `schemaDir`, and expects no object. A fresh
// process, since GSettings reads its schema folders once.
void ExpectNoObjectWithSchemas(const TempStore& files, const std::string& dataDirs,
                               const std::optional<std::string>& schemaDir)
{
    const auto createInChild = [&] {
        // Both data folders point at the empty folder, so no schemas are found in the system or
        // user data.
        g_setenv("XDG_DATA_DIRS", dataDirs.c_str(), TRUE);
        g_setenv("XDG_DATA_HOME", dataDirs.c_str(), TRUE);
        if (schemaDir)
            g_setenv("GSETTINGS_SCHEMA_DIR", schemaDir->c_str(), TRUE);
        else
            g_unsetenv("GSETTINGS_SCHEMA_DIR");
        // The check is made in the child only, since the parent's GSettings has already read its
        // schema folders.
        const bool absent = platform::CreateDesktopWallpaper() == nullptr;
        std::filesystem::remove_all(files.Root()); // the child's own copy of the folder
        // _Exit reports the result without running the child's exit handlers or the rest of the
        // test framework.
        std::_Exit(absent ? 0 : 1);
    };
    // The threadsafe style runs the child as a fresh run of the test binary, so its GSettings
    // reads the schema folders anew.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(createInChild(), ::testing::ExitedWithCode(0), "");
}

TEST(WallpaperObjectTest, AbsentWithoutAnySchemas)
{
    TempStore files;
    TempStore::MakeDirs(files.Root() + "/empty", 0700);
    ExpectNoObjectWithSchemas(files, files.Root() + "/empty", std::nullopt);
}

TEST(WallpaperObjectTest, AbsentWhenTheSchemasLackTheBackground)
{
    // Returns a newly allocated string that has to be freed with g_free, or null when the program
    // is not found.
    gchar* compiler = g_find_program_in_path("glib-compile-schemas");
    if (!compiler)
        GTEST_SKIP() << "glib-compile-schemas is not installed";
    TempStore files;
    const std::string dir = files.Root() + "/schemas";
    // A compiled schema set that holds an unrelated schema but not the background.
    TempStore::WriteFile(dir + "/org.velmora.unrelated.gschema.xml",
                         "<schemalist><schema id='org.velmora.unrelated' path='/org/velmora/unrelated/'>"
                         "<key name='flag' type='b'><default>false</default></key>"
                         "</schema></schemalist>\n");
    // The folder is quoted for the shell, since the command runs through std::system.
    const std::string command = std::string(compiler) + " '" + dir + "'";
    g_free(compiler);
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(TempStore::Exists(dir + "/gschemas.compiled"));
    TempStore::MakeDirs(files.Root() + "/empty", 0700);
    // GSETTINGS_SCHEMA_DIR points at the compiled set, which lacks the background schema, so no
    // object is created.
    ExpectNoObjectWithSchemas(files, files.Root() + "/empty", dir);
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything reads settings: the background settings of the tests
    // live in memory, never in the user's own.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
