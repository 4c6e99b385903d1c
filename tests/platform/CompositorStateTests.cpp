// The Linux stand-in for the compositor's two colorization entry points: the
// parameters in the compositor's state file, read with defaults, written once
// and announced over the socket, and the visual style's opacity beside them.

#include "platform/ColorizationParameters.h"
#include "platform/Compositor.h"
#include "platform/linux/RegFile.h"
#include "tests/support/FakeCompositor.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test {
namespace {

// Checks the platform's colorization entry points against a temporary store. The get entry point
// fills seven words from the compositor section of a state file under the state home, taking
// kDefaults for any word the file lacks. The set entry point stores all seven in one replacement
// of that file, then sends a message to a fake compositor. The fixture resolves both entry points
// once and wraps them in Read and Write, while StoredWords parses the file bytes on its own so
// each test checks what reached the disk. Failed stores are decoded from the set result, and the
// theme opacity query is checked against the same section.
const reg::KeyName kCompositorKey{reg::Hive::CurrentUser, "Software\\Velmora\\Compositor"};
// Ends in a blank line, so kHeader + kSection gives the header, an empty line and then the section
// line, the layout the tests seed.
const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
const std::string kSection = "[HKEY_CURRENT_USER\\Software\\Velmora\\Compositor]\n";

using Words = std::array<uint32_t, 7>;
// Kept in the field order of ToWords and FromWords. AllWordLines and StoredWords pair kNames[i]
// with the i-th word, so reordering either list would file each word under another name.
const std::array<const char*, 7> kNames = {"color",       "afterglowColor", "colorBalance",    "afterglowBalance",
                                           "blurBalance", "sixthParameter", "seventhParameter"};
// What Read must return for a word the file does not hold. In the "some words" case the stored
// color, colorBalance and seventhParameter replace positions 0, 2 and 6, and the other four
// positions keep these values.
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

// Formats one export-format value line with eight lowercase hex digits. DwordLine("color", 1)
// gives "color"=dword:00000001 with a line end, and 0xFFFFFFF6 gives dword:fffffff6.
std::string DwordLine(const std::string& name, uint32_t value)
{
    char line[128];
    std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\n", name.c_str(), value);
    return line;
}

// One line per word in kNames order; callers put a section line before them so the words land
// under a key.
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
    // Parsed with RegDocument instead of through the get entry point, so a word the entry point
    // would fill from its defaults still shows here as nullopt when the file lacks it.
    reg::RegDocument doc;
    doc.Parse(bytes);
    std::array<std::optional<uint32_t>, 7> words;
    for (size_t i = 0; i < words.size(); ++i) {
        int32_t value;
        // QueryDword yields a signed value and the cast back keeps its bits: a stored 0xFFFFFFE2
        // is read as -30 and returned as 0xFFFFFFE2 again.
        if (doc.QueryDword(kCompositorKey, kNames[i], value))
            words[i] = static_cast<uint32_t>(value);
    }
    return words;
}

// Marks every word as present, so a comparison with StoredWords fails if any one of the seven is
// missing from the file.
std::array<std::optional<uint32_t>, 7> AllOf(const Words& words)
{
    std::array<std::optional<uint32_t>, 7> all;
    std::copy(words.begin(), words.end(), all.begin());
    return all;
}

class CompositorStateTest : public ::testing::Test {
protected:
    Words Read() const
    {
        ColorizationParameters p;
        // Every byte is set to 0xEE first, so a word the get entry point leaves unwritten shows as
        // 0xEEEEEEEE instead of matching a zero or a default by chance.
        std::memset(&p, 0xEE, sizeof p);
        EXPECT_EQ(entry.get(&p), 0);
        return ToWords(p);
    }

    // Returns the raw result of set, so a caller can compare it with 0 or decode it with
    // StoreStatusOfColorizationResult. The record passed in is rebuilt from the words for each
    // call.
    int32_t Write(const Words& words, uint32_t reserved = 0) const
    {
        ColorizationParameters p = FromWords(words);
        const int32_t result = entry.set(&p, reserved);
        EXPECT_EQ(ToWords(p), words) << "the caller's record must stay as it was";
        return result;
    }

    // Declared before entry and therefore constructed before ResolveColorizationEntryPoints runs,
    // since members are initialized in declaration order.
    TempStore store;
    const platform::ColorizationEntryPoints entry = platform::ResolveColorizationEntryPoints();
};

TEST_F(CompositorStateTest, ReadFillsEveryWordFromTheFileOrTheDefault)
{
    // Both pointers are checked before any call. Read calls through get and Write through set, so
    // a null entry would crash the test instead of failing it.
    ASSERT_NE(entry.get, nullptr);
    ASSERT_NE(entry.set, nullptr);
    struct Case {
        const char* name;
        std::optional<std::string> file;
        Words expected;
    };
    // A missing file, an empty section, words under another key and values that are not dwords all
    // read as kDefaults. A stored zero counts as stored, and both the section and the value names
    // match regardless of case.
    const Case cases[] = {
        {"no file", std::nullopt, kDefaults},
        {"empty section", kHeader + kSection, kDefaults},
        {"words of another key only",
         kHeader + "[HKEY_CURRENT_USER\\Software\\Velmora\\Other]\n" + DwordLine("color", 1) +
             DwordLine("colorBalance", 2),
         kDefaults},
        {"values of other types", kHeader + kSection + "\"color\"=\"0x11223344\"\n\"colorBalance\"=hex:01,00,00,00\n",
         kDefaults},
        {"some words",
         kHeader + kSection + DwordLine("color", 0x80112233) + DwordLine("colorBalance", 0xFFFFFFF6) +
             DwordLine("seventhParameter", 5),
         {0x80112233, 0xBF6BB7FA, 0xFFFFFFF6, 0, 29, 1, 5}},
        {"all words", kHeader + kSection + AllWordLines({1, 2, 3, 4, 5, 6, 7}), {1, 2, 3, 4, 5, 6, 7}},
        {"zero words are stored words, not absent ones",
         kHeader + kSection + AllWordLines({0, 0, 0, 0, 0, 0, 0}),
         {0, 0, 0, 0, 0, 0, 0}},
        {"key and names spelled in another case",
         kHeader + "[HKEY_CURRENT_USER\\SOFTWARE\\velmora\\COMPOSITOR]\n" + DwordLine("AFTERGLOWCOLOR", 9),
         {0xBF6BB7FA, 9, 71, 0, 29, 1, 0}},
    };
    // The file is removed at the start of each case, so a case without a file does not read what
    // the previous case wrote.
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
    // The folder the test expects when XDG_STATE_HOME is unset, empty or relative: .local/state
    // under the home folder inside the temporary root.
    const std::string homeState = store.Root() + "/home/.local/state";
    const Case cases[] = {
        {"absolute", store.Root() + "/elsewhere", store.Root() + "/elsewhere"},
        {"unset", std::nullopt, homeState},
        {"empty", std::string(), homeState},
        {"relative", std::string("relative/state"), homeState},
    };
    uint32_t colour = 0x11000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv stateHome("XDG_STATE_HOME", c.stateHome);
        // A braced list is evaluated left to right, so ++colour runs before colour is read. The
        // first case writes 0x11000001 into both colour words and the next case 0x11000002, so no
        // case can pass on a file an earlier case left behind.
        const Words words = {++colour, colour, 40, 10, 50, 1, 0};
        EXPECT_EQ(Write(words), 0);
        // The file is read at the expected path directly, so a write to the wrong folder fails
        // here even when Read would find it.
        const std::string file = c.expectedDir + "/velmora/compositor.reg";
        EXPECT_EQ(StoredWords(TempStore::ReadFile(file)), AllOf(words));
        EXPECT_EQ(Read(), words);
        ::unlink(file.c_str());
    }
}

TEST_F(CompositorStateTest, WriteStoresTheRecordThenTellsTheCompositor)
{
    // The probe reads the state file at the moment a message reaches the fake compositor;
    // messages[i].probe below holds those bytes.
    FakeCompositor compositor(store.RuntimeDir(), [this] { return store.ReadCompositorStateFile(); });
    // Two records in a row: each is in the file before the compositor hears of it.
    const Words records[] = {
        {0x40A1B2C3, 0x40A1B2C4, 55, 10, 0xFFFFFFE2, 1, 3},
        {0xFF000000, 0x00FFFFFF, 0, 0xFFFFFFFF, 100, 0, 0x80000000},
    };
    // Messages accumulate across iterations, so after the i-th write exactly i + 1 are expected
    // and the newest sits at index i.
    for (size_t i = 0; i < std::size(records); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Write(records[i], 0x1234), 0); // the second argument is ignored

        EXPECT_EQ(StoredWords(store.ReadCompositorStateFile()), AllOf(records[i]));
        EXPECT_EQ(Read(), records[i]);
        const auto messages = compositor.Messages();
        ASSERT_EQ(messages.size(), i + 1);
        // Each write sends kMessageParametersWritten with both of its arguments zero.
        EXPECT_EQ(messages[i].message, platform::kMessageParametersWritten);
        EXPECT_EQ(messages[i].first, 0u);
        EXPECT_EQ(messages[i].second, 0u);
        EXPECT_EQ(StoredWords(messages[i].probe), AllOf(records[i]))
            << "the file must hold the whole record when the message arrives";
    }
    // Checked after both writes: the state file is kept at 0600 and its velmora folder at 0700.
    EXPECT_EQ(TempStore::Mode(store.CompositorStateFile()), 0600);
    EXPECT_EQ(TempStore::Mode(store.StateHome() + "/velmora"), 0700);
}

// Collects the names of the events on one folder.
class FolderWatch {
public:
    // The descriptor is non-blocking, so EventsOn's read loop ends with a failed read once the
    // queue is empty instead of waiting. Only events after construction are recorded, which is why
    // a test seeds the folder first.
    explicit FolderWatch(const std::string& dir) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
    }
    ~FolderWatch() { ::close(fd); }

    // The events that touched `name` itself, in order.
    std::vector<uint32_t> EventsOn(const std::string& name) const
    {
        std::vector<uint32_t> events;
        // Aligned for inotify_event so the cast below reads each record at a valid address; 16384
        // bytes hold many events per read.
        alignas(inotify_event) char buffer[16384];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // A record with len 0 concerns the watched folder itself and has no name. IN_ISDIR
                // is masked out so the result holds only the event kinds.
                if (e->len > 0 && name == e->name)
                    events.push_back(e->mask & ~IN_ISDIR);
                // Each record is a fixed header followed by len bytes of name and padding, so this
                // steps to the next record.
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
    // The seed holds a hand-written comment, an opacity value, one of the seven words and a second
    // key, all of which set must leave as they are apart from the one word.
    store.WriteCompositorStateFile(kHeader + "; written by hand\n" + kSection + DwordLine("ColorizationOpacity", 40) +
                                   DwordLine("color", 1) + "\n" + otherKey);
    // Watched only after the seed file exists, so the seeding's own create and write events are
    // not counted.
    const FolderWatch watch(store.StateHome() + "/velmora");

    // No compositor is listening: the record is stored all the same.
    const Words words = {0x80102030, 0x80102030, 60, 10, 30, 1, 2};
    EXPECT_EQ(Write(words), 0);

    // A single IN_MOVED_TO, with no IN_CREATE, IN_MODIFY or IN_CLOSE_WRITE on that name, means the
    // new bytes were written under another name and then moved over compositor.reg.
    EXPECT_EQ(watch.EventsOn("compositor.reg"), std::vector<uint32_t>{IN_MOVED_TO})
        << "all seven words must reach the file in one replacement";
    const std::string bytes = store.ReadCompositorStateFile();
    EXPECT_EQ(StoredWords(bytes), AllOf(words));
    EXPECT_NE(bytes.find("; written by hand\n"), std::string::npos);
    EXPECT_NE(bytes.find(otherKey), std::string::npos);
    // Set rewrote only the seven words, so the seeded ColorizationOpacity still reads 40; starting
    // from -1 shows that the query filled its output.
    int32_t opacity = -1;
    EXPECT_TRUE(platform::QueryThemeColorizationOpacity(opacity));
    EXPECT_EQ(opacity, 40);
}

// A state file linked to a file elsewhere is written where the link leads,
// and the link stays; one that leads nowhere is a problem of the store.
TEST_F(CompositorStateTest, ALinkedStateFileIsWrittenThroughItsLink)
{
    const std::string target = store.Root() + "/dotfiles/compositor.reg";
    // Writing the file creates its folder, and the file is then removed to make room for the
    // symbolic link. The link's relative target is resolved from the folder that holds the link.
    store.WriteCompositorStateFile(kHeader);
    ::unlink(store.CompositorStateFile().c_str());
    ASSERT_EQ(::symlink("../../dotfiles/compositor.reg", store.CompositorStateFile().c_str()), 0);
    TempStore::WriteFile(target, kHeader + kSection + DwordLine("ColorizationOpacity", 40));

    const Words words = {0x80102030, 0x80102030, 60, 10, 30, 1, 2};
    EXPECT_EQ(Write(words), 0);
    EXPECT_EQ(StoredWords(TempStore::ReadFile(target)), AllOf(words));
    EXPECT_EQ(Read(), words);
    // lstat does not follow links, so S_ISLNK shows whether the path itself is still a link after
    // the write.
    struct stat st {};
    ASSERT_EQ(::lstat(store.CompositorStateFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";

    ::unlink(target.c_str());
    // With its target removed the link leads nowhere. Set then reports BrokenLink and does not
    // create the missing target, as the next check requires.
    EXPECT_EQ(platform::StoreStatusOfColorizationResult(Write(kDefaults)), platform::StoreStatus::BrokenLink);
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
        {"read-only file",
         [&] {
             store.WriteCompositorStateFile(stored);
             ::chmod(store.CompositorStateFile().c_str(), 0400);
         },
         platform::StoreStatus::FileReadOnly},
        {"read-only folder",
         [&] {
             store.WriteCompositorStateFile(stored);
             ::chmod(folder.c_str(), 0500);
         },
         platform::StoreStatus::FolderReadOnly},
        {"not an export", [&] { store.WriteCompositorStateFile("colour: blue\n"); },
         platform::StoreStatus::NotAnExport},
        {"a file where the folder should be", [&] { TempStore::WriteFile(folder, "a file"); },
         platform::StoreStatus::NotAFolder},
    };
    // No probe is given here, because only the message codes are checked.
    FakeCompositor compositor(store.RuntimeDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Read before the write, so the check after it shows that the failed store left the bytes
        // as they were.
        const std::string before = TempStore::ReadFile(store.CompositorStateFile());
        // Cleared in each case so that Codes holds only the messages of that case's write.
        compositor.Clear();
        const int32_t result = Write({1, 2, 3, 4, 5, 6, 7});
        EXPECT_LT(result, 0);
        EXPECT_EQ(platform::StoreStatusOfColorizationResult(result), c.status);
        EXPECT_EQ(TempStore::ReadFile(store.CompositorStateFile()), before);
        // Even a failed store sends kMessageParametersWritten, exactly once.
        EXPECT_EQ(compositor.Codes(), std::vector<uint32_t>{platform::kMessageParametersWritten});
        ::chmod(folder.c_str(), 0700);
        std::filesystem::remove_all(folder);
    }
    // A null record yields Failed, not one of the store's specific reasons.
    EXPECT_EQ(platform::StoreStatusOfColorizationResult(entry.set(nullptr, 0)), platform::StoreStatus::Failed);
}

TEST(ColorizationResult, CarriesEveryReasonAndNothingElse)
{
    using platform::StoreStatus;
    // Walks every StoreStatus value from Ok to Failed, which relies on the enumerators between
    // them being contiguous. Each value must encode to a negative result exactly when it is not
    // Ok, and must decode back to itself.
    for (int s = static_cast<int>(StoreStatus::Ok); s <= static_cast<int>(StoreStatus::Failed); ++s) {
        const StoreStatus status = static_cast<StoreStatus>(s);
        SCOPED_TRACE(s);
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
        // The cast makes each listed value with its top bit set negative, the form in which set
        // returns a failure. Each such value must decode as Failed, and 0 and 1 as Ok.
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
    // A file without the value, the value under another key, or the value stored as text all make
    // the query fail. Stored dwords of 0 and 100 come back as they are.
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
        // A sentinel: a failing query must leave the output untouched, and a successful one must
        // overwrite it, even with 0.
        constexpr int32_t kUntouched = 0x5EED;
        int32_t opacity = kUntouched;
        // True exactly when the compositor section holds a dword named ColorizationOpacity.
        EXPECT_EQ(platform::QueryThemeColorizationOpacity(opacity), c.expected.has_value());
        EXPECT_EQ(opacity, c.expected.value_or(kUntouched));
    }
}

} // namespace
} // namespace velmora::test
