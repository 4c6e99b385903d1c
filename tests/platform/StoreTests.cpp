// Tests of the registry store: the export-format document, the store files and
// the registry key over them.
//
// The behaviour every backend owes the tool (the five key operations) is the
// typed suite of StoreContract.h, run here against the Linux files. The suites
// after it check what only the Linux files have: their bytes, modes, locking
// and crash safety.

#include "platform/linux/RegFile.h"
#include "platform/RegistryKey.h"
#include "platform/linux/StoreFile.h"
#include "tests/support/FileOpens.h"
#include "tests/support/StoreContract.h"
#include "tests/support/TempStore.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace reg = velmora::reg;
namespace store = velmora::store;
using velmora::platform::RegistryKey;
using velmora::test::FileOpens;
using velmora::test::ScopedClockOffset;
using velmora::test::ScopedEnv;
using velmora::test::TempStore;
using Hive = RegistryKey::Hive;
using velmora::platform::StoreStatus;
using namespace velmora::test::contract;

// Runs the store contract suite against the Linux files, then checks the export-format document
// and the files directly. LinuxFileBackend seeds or removes the user and machine files for the
// contract tests. The RegDocument tests parse, query, edit and serialize bytes in memory. The
// LinuxStore fixture writes files through TempStore, acts on them through RegistryKey,
// store::Update and store::Load, and compares bytes, modes and the listing of the user folder,
// with Strays reporting leftovers. Spawn, ExitStatus and KilledOnExit run concurrent and killed
// writers in child processes, while FileOpens and ScopedClockOffset measure when a store is read
// again.
const std::string kHeader = "Windows Registry Editor Version 5.00\n";

// Puts a carriage return before every line feed, so "a\nb\n" becomes "a\r\nb\r\n". Text that
// already held CRLF would gain a second carriage return, so callers pass text with LF line ends
// only.
std::string Crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Writes the FF FE byte order mark, then each UTF-16 code unit low byte first, so u"W" gives FF FE
// 57 00. Units are copied one at a time without checking surrogate pairs, which lets a case emit a
// lone surrogate.
std::string Utf16LeWithBom(const std::u16string& text)
{
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Backends of the contract suite.

// The Linux files under a temporary XDG folder.
class LinuxFileBackend {
public:
    static std::string Name() { return "LinuxFiles"; }

    // Makes the hive's store hold exactly `body` (section and value lines).
    void Seed(Hive hive, const std::string& body)
    {
        // Every seeded file starts with the header and a blank line, so body holds only section
        // and value lines.
        const std::string text = kHeader + "\n" + body;
        if (hive == Hive::CurrentUser)
            files.WriteUserFile(text);
        else
            files.WriteMachineFile(text);
    }

    // Leaves the hive without any store.
    void Clear(Hive hive) { ::unlink((hive == Hive::CurrentUser ? files.UserFile() : files.MachineFile()).c_str()); }

    // A nullopt removes the variable; a present value, even an empty one, overwrites whatever was
    // set before.
    static void SetVariable(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    TempStore files;
};

// Instantiates every test of the typed StoreContract suite with LinuxFileBackend, under the prefix
// LinuxFiles.
INSTANTIATE_TYPED_TEST_SUITE_P(LinuxFiles, StoreContract, LinuxFileBackend);

// What only the export format can hold: lines an import would refuse, and a
// deletion line, read as no value.
TEST(LinuxFileStore, MalformedLinesHoldNoValue)
{
    LinuxFileBackend backend;
    struct Case {
        const char* line;
        bool stored; // a value of that name is there, though unreadable
    };
    // The first five lines name V but hold a value that cannot be read: a bad hex digit, nine
    // digits, an unterminated string, a bad escape, or text after the closing quote. A bare name,
    // an unquoted name and a deletion line leave no value at all.
    const Case cases[] = {
        {"\"V\"=dword:xyz", true},         {"\"V\"=dword:123456789", true},
        {"\"V\"=\"unterminated", true},    {"\"V\"=\"bad \\n escape\"", true},
        {"\"V\"=\"text\" trailing", true}, {"\"V\"", false},
        {"V=dword:00000001", false},       {"\"V\"=-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        backend.Seed(Hive::CurrentUser, SectionOf(Hive::CurrentUser, kDwm) + c.line + "\n");
        const RegistryKey key(Hive::CurrentUser, kDwm);
        // Sentinels show that a failed query leaves its output untouched, in both the number and
        // the text form.
        int32_t value = kSentinel;
        std::string text = kTextSentinel;
        EXPECT_FALSE(key.QueryValue("V", value));
        EXPECT_EQ(value, kSentinel);
        EXPECT_FALSE(key.QueryValue("V", text));
        EXPECT_EQ(text, kTextSentinel);
        EXPECT_EQ(key.HasValue("V"), c.stored);
    }
}

// Without a section in the file no other key exists, not even the parent of
// an always-present one.
TEST(LinuxFileStore, NoOtherKeyExistsWithoutASection)
{
    LinuxFileBackend backend;
    backend.Clear(Hive::CurrentUser);
    // The user file was removed, so no section exists. SetValue refuses with NotStorable instead
    // of creating a file, and the query after it still finds nothing.
    RegistryKey key(Hive::CurrentUser, "Control Panel");
    EXPECT_EQ(key.SetValue("Number", 3), StoreStatus::NotStorable);
    int32_t value = kSentinel;
    EXPECT_FALSE(key.QueryValue("Number", value));
}

// ---------------------------------------------------------------------------
// The export-format document on its own.

const reg::KeyName kDwmKey{reg::Hive::CurrentUser, kDwm};

TEST(RegDocument, ParseAcceptsExportsOnly)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool parses;
    };
    // An empty file and a lone UTF-8 mark parse as empty documents. The header must be the first
    // line, as version 5.00 or as REGEDIT4, and may carry a UTF-8 mark, CRLF or UTF-16LE. Bad
    // bytes after the header line are accepted, while the same bytes inside the header line,
    // malformed UTF-16 and big-endian UTF-16 are refused.
    const Case cases[] = {
        {"empty", "", true},
        {"header only", "Windows Registry Editor Version 5.00", true},
        {"header, blank line", "Windows Registry Editor Version 5.00\n\n", true},
        {"old header", "REGEDIT4\n\n[HKEY_CURRENT_USER\\X]\n", true},
        {"UTF-8 mark", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n", true},
        {"CRLF", "Windows Registry Editor Version 5.00\r\n\r\n", true},
        {"UTF-16LE", Utf16LeWithBom(u"Windows Registry Editor Version 5.00\r\n"), true},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", true},
        {"no header", "[HKEY_CURRENT_USER\\X]\n\"a\"=dword:00000001\n", false},
        {"header not first", "\nWindows Registry Editor Version 5.00\n", false},
        {"wrong version", "Windows Registry Editor Version 4.00\n", false},
        {"binary",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         false},
        {"bad UTF-8 after header", "Windows Registry Editor Version 5.00\n\"a\"=\"\xC3\x28\"\n", true},
        {"overlong UTF-8 after header", "Windows Registry Editor Version 5.00\n; \xC0\xAF\n", true},
        {"NUL after header", std::string("Windows Registry Editor Version 5.00\n\0", 38), true},
        {"bad UTF-8 in the header line", "Windows Registry Editor Version 5.00\xFF\n", false},
        {"NUL in the header line", std::string("Windows Registry Editor\0Version 5.00\n", 38), false},
        {"UTF-16 odd length", Utf16LeWithBom(u"Windows Registry Editor Version 5.00\n") + "x", false},
        {"UTF-16 lone surrogate", Utf16LeWithBom(u"Windows Registry Editor Version 5.00\n\xD800"), false},
        {"UTF-16 big endian", "\xFE\xFF" + std::string("\0W", 2), false},
    };
    // Lengths are given where a literal holds NUL. For "NUL after header", 38 bytes are the
    // 36-byte header line, its line end and the NUL, which a plain C string would drop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reg::RegDocument doc;
        EXPECT_EQ(doc.Parse(c.bytes), c.parses);
        EXPECT_EQ(doc.IsUnderstood(), c.parses);
        // A refused document takes neither a set nor a delete and serializes to nothing, so a file
        // that is not an export is never written back from its parse.
        if (!c.parses) {
            EXPECT_FALSE(doc.SetDword(kDwmKey, "a", 1, true)) << "never edited";
            EXPECT_FALSE(doc.Delete(kDwmKey, "a"));
            EXPECT_EQ(doc.Serialize(), "");
        }
    }
}

TEST(RegDocument, SerializeGivesBackWhatWasParsed)
{
    // Each input must come back byte for byte. This includes a missing last line end, a UTF-8 mark
    // with CRLF, a continuation left open at the end of the file, mixed line ends, and lines of
    // whitespace only.
    const std::string inputs[] = {
        "",
        "Windows Registry Editor Version 5.00",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n\"a\"=dword:00000001",
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n[HKCU\\X]\r\n\"a\"=\"b\"\r\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\X]\n\"h\"=hex(2):41,00,\\\r\n  00,00\n; c\n\n\n",
        "Windows Registry Editor Version 5.00\n\"h\"=hex:01,\\\n",
        "Windows Registry Editor Version 5.00\nmixed\r\nends\n\r\r\n  \t \n",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        reg::RegDocument doc;
        ASSERT_TRUE(doc.Parse(input));
        EXPECT_EQ(doc.Serialize(), input);
    }
}

// A line that is not valid UTF-8 or holds a NUL is kept byte for byte and is no
// value; the lines around it read and edit as usual.
TEST(RegDocument, AStrayLineHidesOnlyItself)
{
    const std::string dwm = "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n";
    const std::string values = "\"A\"=dword:00000001\n\"T\"=\"text\"\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<int32_t> stray; // what the stray-named value "S" reads as
    };
    // The byte \xE9 is followed by a quote rather than a continuation byte, so this line is not
    // valid UTF-8. It names S but reads as no value.
    const std::string latin1 = "\"S\"=\"caf\xE9\"";
    // The NUL case is 19 bytes: "S"=dword:0000 takes 14, then come the NUL and "002\n". A later
    // unreadable S does not hide an earlier valid S, which still reads as 7.
    const Case cases[] = {
        {"before the first section", kHeader + latin1 + "\n" + dwm + values, std::nullopt},
        {"inside the section", kHeader + dwm + "\"A\"=dword:00000001\n" + latin1 + "\n\"T\"=\"text\"\n", std::nullopt},
        {"a NUL in a value line",
         kHeader + dwm + values +
             std::string("\"S\"=dword:0000\0"
                         "002\n",
                         19),
         std::nullopt},
        {"shadowing nothing: an earlier valid S counts",
         kHeader + dwm + "\"S\"=dword:00000007\n" + values + "\"S\"=dword:\xFF\n", 7},
        {"last line without an end", kHeader + dwm + values + latin1, std::nullopt},
        {"a continuation with a stray byte", kHeader + dwm + values + "\"S\"=hex(2):41,00,\\\n  \xFF,00\n",
         std::nullopt},
        {"a CRLF file", Crlf(kHeader + dwm + values) + latin1 + "\r\n", std::nullopt},
        {"UTF-16 holding a NUL character",
         Utf16LeWithBom(u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\"
                        u"Windows\\DWM]\r\n\"A\"=dword:00000001\r\n\"T\"=\"text\"\r\n\"S\"=\"a") +
             std::string("\0\0", 2) + Utf16LeWithBom(u"\"\r\n").substr(2),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reg::RegDocument doc;
        ASSERT_TRUE(doc.Parse(c.bytes));
        const std::string kept = doc.Serialize();
        // UTF-16 input is read into another encoding, so only the other inputs are compared with
        // their serialized form byte for byte.
        if (c.bytes.substr(0, 2) != "\xFF\xFE") {
            EXPECT_EQ(kept, c.bytes) << "read as it stands";
        }
        int32_t number = kSentinel;
        std::string text;
        EXPECT_TRUE(doc.QueryDword(kDwmKey, "A", number));
        EXPECT_EQ(number, 1);
        EXPECT_TRUE(doc.QueryText(kDwmKey, "T", text));
        EXPECT_EQ(text, "text");
        number = kSentinel;
        // The query's result is folded into an optional, so a missing S and the value 7 are both
        // compared with the case in one check.
        EXPECT_EQ(doc.QueryDword(kDwmKey, "S", number) ? std::optional<int32_t>(number) : std::nullopt, c.stray);
        EXPECT_FALSE(doc.QueryText(kDwmKey, "S", text));

        // Edits around the stray line leave its bytes where they are.
        ASSERT_TRUE(doc.SetDword(kDwmKey, "A", 2, false));
        // Setting S adds a readable value under the stray line's name; the reread must find 3
        // while the stray bytes stay in place.
        ASSERT_TRUE(doc.SetDword(kDwmKey, "S", 3, false));
        ASSERT_TRUE(doc.Delete(kDwmKey, "T"));
        reg::RegDocument reread;
        // Reparsing the serialized bytes shows that the three edits survive a round trip, not only
        // that they hold in memory.
        ASSERT_TRUE(reread.Parse(doc.Serialize()));
        EXPECT_TRUE(reread.QueryDword(kDwmKey, "A", number));
        EXPECT_EQ(number, 2);
        EXPECT_TRUE(reread.QueryDword(kDwmKey, "S", number));
        EXPECT_EQ(number, 3);
        EXPECT_FALSE(reread.QueryText(kDwmKey, "T", text));
        const std::string after = reread.Serialize();
        // Only the stray pieces that this case's bytes contained are looked for, and each must
        // still be present after the edits.
        for (const std::string& stray : {latin1, std::string("\0", 1), std::string("\xFF")})
            if (kept.find(stray) != std::string::npos) {
                EXPECT_NE(after.find(stray), std::string::npos) << "the stray bytes are gone";
            }
    }
}

// A parsed document finds its values through an index of its sections; an
// edited one reads every line. Both must give the same answers for every
// shape a file can take.
TEST(RegDocument, TheIndexAnswersAsEveryLineDoes)
{
    // The body mixes an indented, lowercased repeat of the DWM section, a key deletion followed by
    // C, a local-machine section, a section with a non-UTF-8 name, a deleted B, an unclosed
    // bracket line, and a bare hive section. It ends in a last line with no line end.
    const std::string body =
        "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n\"A\"=dword:00000001\n\"B\"=\"one\"\n"
        "  [HKCU\\other]  \n\"Y\"=dword:0000000a\n"
        "\t[HKCU\\software\\microsoft\\windows\\dwm]  \n\"a\"=dword:00000002\n\"H\"=hex(2):41,00,\\\n  00,00\n"
        "[-HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n\"C\"=dword:00000003\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\DWM]\n\"D\"=dword:00000004\n"
        "[HKEY_CURRENT_USER\\Caf\xE9]\n\"E\"=dword:00000005\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n\"B\"=-\n\"F\"=dword:00000006\n"
        "[Not a section\n\"G\"=dword:00000007\n[HKEY_CURRENT_USER]\n\"I\"=dword:00000008\n"
        "[HKEY_CURRENT_USER\\Other]\n\"A\"=dword:00000009";
    // Besides the DWM key, the keys cover the other hive, the non-UTF-8 name, the bare hive as an
    // empty path, a lowercase spelling of HKCU\other and a key no section names.
    const reg::KeyName keys[] = {kDwmKey,
                                 {reg::Hive::LocalMachine, kDwm},
                                 {reg::Hive::CurrentUser, "Caf\xE9"},
                                 {reg::Hive::CurrentUser, ""},
                                 {reg::Hive::CurrentUser, "other"},
                                 {reg::Hive::CurrentUser, "Missing"}};
    for (const std::string& bytes : {kHeader + body, Crlf(kHeader + body)}) {
        reg::RegDocument indexed, walked;
        ASSERT_TRUE(indexed.Parse(bytes));
        ASSERT_TRUE(walked.Parse(bytes));
        // Editing an unrelated key makes walked answer by reading every line, while the unedited
        // indexed document answers from its index. Every answer of the two must agree.
        ASSERT_TRUE(walked.SetDword({reg::Hive::CurrentUser, "Unrelated"}, "X", 1, true));
        for (const reg::KeyName& key : keys) {
            SCOPED_TRACE(key.path);
            EXPECT_EQ(indexed.HasKey(key), walked.HasKey(key));
            for (const char* name : {"A", "a", "B", "C", "D", "E", "F", "G", "H", "I", "Y", "Z"}) {
                SCOPED_TRACE(name);
                int32_t n1 = kSentinel, n2 = kSentinel;
                std::string t1 = "-", t2 = "-";
                EXPECT_EQ(indexed.QueryDword(key, name, n1), walked.QueryDword(key, name, n2));
                EXPECT_EQ(n1, n2);
                EXPECT_EQ(indexed.QueryText(key, name, t1), walked.QueryText(key, name, t2));
                EXPECT_EQ(t1, t2);
                EXPECT_EQ(indexed.HasValue(key, name), walked.HasValue(key, name));
            }
        }
        // The DWM key appears under two spellings: A is 1 in the first section and lowercase a is
        // 2 in the second, so the later one is A's value.
        int32_t a = kSentinel;
        EXPECT_TRUE(indexed.QueryDword(kDwmKey, "A", a));
        EXPECT_EQ(a, 2) << "the last of either spelling in either section counts";
        EXPECT_FALSE(indexed.QueryDword(kDwmKey, "Y", a)) << "an indented section line opens a section";
    }
}

// A stray line that opens like a section ends the one before it: what follows
// belongs to a key that cannot be named, not to the key above.
TEST(RegDocument, AStraySectionLineEndsTheSectionAboveIt)
{
    // The stray section line names a key in Latin-1, which is not valid UTF-8, so it cannot be
    // matched by any key name.
    const std::string bytes = kHeader + "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n"
                                        "\"A\"=dword:00000001\n[HKEY_CURRENT_USER\\Caf\xE9]\n\"B\"=dword:00000002\n";
    reg::RegDocument doc;
    ASSERT_TRUE(doc.Parse(bytes));
    int32_t value = kSentinel;
    EXPECT_TRUE(doc.QueryDword(kDwmKey, "A", value));
    EXPECT_FALSE(doc.QueryDword(kDwmKey, "B", value));
    // C goes after A and before the stray section line, so the new value stays inside the DWM
    // section.
    ASSERT_TRUE(doc.SetDword(kDwmKey, "C", 3, false));
    EXPECT_EQ(doc.Serialize(), kHeader + "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n"
                                         "\"A\"=dword:00000001\n\"C\"=dword:00000003\n[HKEY_CURRENT_USER\\Caf\xE9]\n"
                                         "\"B\"=dword:00000002\n");
}

TEST(RegDocument, EditsChangeOnlyTheirLines)
{
    struct Case {
        const char* name;
        std::string before;
        std::function<bool(reg::RegDocument&)> edit;
        bool changes;
        std::string after;
    };
    const reg::KeyName desktop{reg::Hive::CurrentUser, kDesktop};
    const reg::KeyName machine{reg::Hive::LocalMachine, kDwm};
    const std::string dwm = "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n";
    // The last argument of SetDword and SetText says whether a missing section may be created. A
    // new section follows a blank line unless the document already ends in one. A new value goes
    // right after the section's last value line, before blank lines, comments, other sections and
    // an open continuation.
    const Case cases[] = {
        {"empty document gets header and section", "",
         [&](reg::RegDocument& d) { return d.SetDword(kDwmKey, "A", 0x2A, true); }, true,
         kHeader + "\n" + dwm + "\"A\"=dword:0000002a\n"},
        {"no section and no create", kHeader, [&](reg::RegDocument& d) { return d.SetDword(kDwmKey, "A", 1, false); },
         false, kHeader},
        {"section appended after a blank line", kHeader + "\n" + dwm + "\"A\"=dword:00000001\n",
         [&](reg::RegDocument& d) { return d.SetText(desktop, "W", "x", true); }, true,
         kHeader + "\n" + dwm + "\"A\"=dword:00000001\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"W\"=\"x\"\n"},
        {"no second blank line", kHeader + "\n" + dwm + "\n",
         [&](reg::RegDocument& d) { return d.SetDword(machine, "M", 1, true); }, true,
         kHeader + "\n" + dwm + "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\DWM]\n\"M\"=dword:00000001\n"},
        {"missing last line end added", kHeader + "\n" + dwm + "\"A\"=dword:00000001",
         [&](reg::RegDocument& d) { return d.SetDword(kDwmKey, "B", 2, false); }, true,
         kHeader + "\n" + dwm + "\"A\"=dword:00000001\n\"B\"=dword:00000002\n"},
        {"replaced in place, last line end kept missing", kHeader + "\n" + dwm + "\"A\"=dword:00000001",
         [&](reg::RegDocument& d) { return d.SetDword(kDwmKey, "a", -2, false); }, true,
         kHeader + "\n" + dwm + "\"A\"=dword:fffffffe"},
        {"new value before trailing blank lines and comments",
         kHeader + "\n" + dwm + "\"A\"=dword:00000001\n\n; next\n[HKCU\\Other]\n",
         [&](reg::RegDocument& d) { return d.SetDword(kDwmKey, "B", 2, false); }, true,
         kHeader + "\n" + dwm + "\"A\"=dword:00000001\n\"B\"=dword:00000002\n\n; next\n[HKCU\\Other]\n"},
        {"CRLF file gets CRLF lines", Crlf(kHeader + "\n" + dwm + "\"A\"=dword:00000001\n"),
         [&](reg::RegDocument& d) { return d.SetText(desktop, "B", "b", true); }, true,
         Crlf(kHeader + "\n" + dwm +
              "\"A\"=dword:00000001\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"B\"=\"b\"\n")},
        {"duplicates collapse onto the last",
         kHeader + dwm + "\"A\"=dword:00000001\n\"x\"=\"\"\n\"a\"=dword:00000002\n",
         [&](reg::RegDocument& d) { return d.SetDword(kDwmKey, "A", 3, false); }, true,
         kHeader + dwm + "\"x\"=\"\"\n\"a\"=dword:00000003\n"},
        {"same value in other spelling is no change", kHeader + dwm + "\"A\"=DWORD:0000002A\n",
         [&](reg::RegDocument& d) { return d.SetDword(kDwmKey, "a", 42, false); }, false,
         kHeader + dwm + "\"A\"=DWORD:0000002A\n"},
        {"same text is no change", kHeader + dwm + "\"T\"=\"a\\\\b\"\n",
         [&](reg::RegDocument& d) { return d.SetText(kDwmKey, "T", "a\\b", false); }, false,
         kHeader + dwm + "\"T\"=\"a\\\\b\"\n"},
        {"expandable text replaced by plain text", kHeader + dwm + "\"T\"=hex(2):61,00,00,00\n",
         [&](reg::RegDocument& d) { return d.SetText(kDwmKey, "T", "a", false); }, true,
         kHeader + dwm + "\"T\"=\"a\"\n"},
        {"text escapes", kHeader + dwm,
         [&](reg::RegDocument& d) { return d.SetText(kDwmKey, "N\"\\", "C:\\\"q\"", false); }, true,
         kHeader + dwm + "\"N\\\"\\\\\"=\"C:\\\\\\\"q\\\"\"\n"},
        {"delete every line of the name", kHeader + dwm + "\"A\"=dword:00000001\n\"B\"=-\n\"a\"=hex:00\n",
         [&](reg::RegDocument& d) { return d.Delete(kDwmKey, "A"); }, true, kHeader + dwm + "\"B\"=-\n"},
        {"delete absent", kHeader + dwm + "\"A\"=dword:00000001\n",
         [&](reg::RegDocument& d) { return d.Delete(kDwmKey, "B"); }, false, kHeader + dwm + "\"A\"=dword:00000001\n"},
        {"delete removes continuation lines too",
         kHeader + dwm + "\"H\"=hex(2):41,00,\\\n  00,00\n\"K\"=dword:00000001\n",
         [&](reg::RegDocument& d) { return d.Delete(kDwmKey, "h"); }, true, kHeader + dwm + "\"K\"=dword:00000001\n"},
        {"new value not swallowed by an open continuation", kHeader + dwm + "\"H\"=hex:01,\\\n",
         [&](reg::RegDocument& d) { return d.SetDword(kDwmKey, "N", 1, false); }, true,
         kHeader + dwm + "\"N\"=dword:00000001\n\"H\"=hex:01,\\\n"},
        {"values after a key deletion are not the key's", kHeader + dwm + "[-HKCU\\Gone]\n\"A\"=dword:00000001\n",
         [&](reg::RegDocument& d) { return d.SetDword(kDwmKey, "A", 2, false); }, true,
         kHeader + dwm + "\"A\"=dword:00000002\n[-HKCU\\Gone]\n\"A\"=dword:00000001\n"},
        {"text with a line break cannot be stored", kHeader + dwm,
         [&](reg::RegDocument& d) { return d.SetText(kDwmKey, "T", "a\nb", false); }, false, kHeader + dwm},
        {"invalid UTF-8 cannot be stored", kHeader + dwm,
         [&](reg::RegDocument& d) { return d.SetText(kDwmKey, "T", "\xFF", false); }, false, kHeader + dwm},
    };
    // Each edit's return value must match whether the bytes changed. Duplicates collapse: the
    // first A is removed and the lowercase a is rewritten. A value equal to the stored one in
    // another spelling, such as DWORD:0000002A for 42, returns false and keeps the line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reg::RegDocument doc;
        ASSERT_TRUE(doc.Parse(c.before));
        EXPECT_EQ(c.edit(doc), c.changes);
        EXPECT_EQ(doc.Serialize(), c.after);
        reg::RegDocument reread;
        // A second parse of the result must serialize to the same bytes, so no edit leaves text
        // that reads back differently from what was written.
        EXPECT_TRUE(reread.Parse(doc.Serialize()));
        EXPECT_EQ(reread.Serialize(), c.after);
    }
}

TEST(RegDocument, FormatsValueLinesAsExportsDo)
{
    // Dwords are written as eight lowercase hex digits and negatives as their two's complement, so
    // -1 gives ffffffff. Text escapes backslash and quote and passes UTF-8 through unchanged.
    EXPECT_EQ(reg::FormatDwordLine("BlurDeviation", 0x21), "\"BlurDeviation\"=dword:00000021");
    EXPECT_EQ(reg::FormatDwordLine("C", -1), "\"C\"=dword:ffffffff");
    EXPECT_EQ(reg::FormatDwordLine("C", 0x0ABCDEF0), "\"C\"=dword:0abcdef0");
    EXPECT_EQ(reg::FormatTextLine("Path", "C:\\a \"b\""), "\"Path\"=\"C:\\\\a \\\"b\\\"\"");
    EXPECT_EQ(reg::FormatTextLine("Имя", "Тема"), "\"Имя\"=\"Тема\"");
}

TEST(RegDocument, KeysAreFoundUnderEitherSpellingOfTheHive)
{
    // The full hive name, its abbreviation and a lowercase spelling all open the same key, and the
    // path matches regardless of case. A key's parent does not exist merely because the child has
    // a section.
    for (const char* section : {"[HKEY_CURRENT_USER\\Software\\A]", "[HKCU\\Software\\A]", "[hkcu\\SOFTWARE\\a]"}) {
        SCOPED_TRACE(section);
        reg::RegDocument doc;
        ASSERT_TRUE(doc.Parse(kHeader + section + "\n\"v\"=dword:00000001\n"));
        int32_t value = kSentinel;
        EXPECT_TRUE(doc.HasKey({reg::Hive::CurrentUser, "Software\\A"}));
        EXPECT_TRUE(doc.QueryDword({reg::Hive::CurrentUser, "Software\\A"}, "V", value));
        EXPECT_EQ(value, 1);
        EXPECT_FALSE(doc.HasKey({reg::Hive::LocalMachine, "Software\\A"}));
        EXPECT_FALSE(doc.HasKey({reg::Hive::CurrentUser, "Software"}));
    }
    reg::RegDocument doc;
    ASSERT_TRUE(doc.Parse(kHeader + "[HKLM\\Software\\A]\n\"v\"=dword:00000002\n[HKEY_USERS\\Software\\A]\n"
                                    "\"v\"=dword:00000003\n"));
    int32_t value = kSentinel;
    EXPECT_TRUE(doc.QueryDword({reg::Hive::LocalMachine, "software\\a"}, "v", value));
    EXPECT_EQ(value, 2) << "a section of another hive ends the key";
    // The HKEY_USERS section belongs to neither hive queried here, so its v of 3 is found under
    // neither.
    EXPECT_FALSE(doc.QueryDword({reg::Hive::CurrentUser, "Software\\A"}, "v", value));
}

// ---------------------------------------------------------------------------
// The Linux files: bytes, modes, locking and crashes.

class LinuxStore : public ::testing::Test {
protected:
    using Identity = TempStore::Identity;
    // Fails the test if the path is missing, then returns what the tests compare before and after
    // an operation to show the file there was not replaced.
    static Identity Identify(const std::string& path)
    {
        EXPECT_TRUE(TempStore::Exists(path)) << path;
        return TempStore::Identify(path);
    }
    std::string UserFolder() const { return files.ConfigHome() + "/velmora"; }
    // Names in the user folder other than the file and its lock.
    std::vector<std::string> Strays() const
    {
        std::vector<std::string> strays;
        for (const std::string& name : TempStore::List(UserFolder()))
            if (name != "user.reg" && name != "user.reg.lock")
                strays.push_back(name);
        return strays;
    }

    TempStore files;
};

TEST_F(LinuxStore, AWriteKeepsEveryOtherLineByteForByte)
{
    const std::string before = kHeader + "; written by hand\n"
                                         "\n"
                                         "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\Dwm]\n"
                                         "@=\"default\"\n"
                                         "\"Composition\"=dword:00000001\n"
                                         "\"Binary\"=hex:01,02,03,\\\n"
                                         "  04,05\n"
                                         "\"Multi\"=hex(7):41,00,00,00,00,00\n"
                                         "\"Removed\"=-\n"
                                         "\"Broken\"=dword:xyz\n"
                                         "this line means nothing\n"
                                         "  \"Indented\"  =  dword:00000003  \n"
                                         "\"colorizationColor\"=dword:C40E6A84\n"
                                         "; the section's last comment\n"
                                         "\n"
                                         "[-HKEY_CURRENT_USER\\SOFTWARE\\Old]\n"
                                         "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
                                         "\"Wallpaper\"=\"C:\\\\x\"\n";
    files.WriteUserFile(before);
    RegistryKey dwm(Hive::CurrentUser, kDwm);
    RegistryKey desktop(Hive::CurrentUser, kDesktop);
    EXPECT_EQ(dwm.SetValue("ColorizationColor", 0x12345678), StoreStatus::Ok);
    EXPECT_EQ(dwm.SetValue("BlurDeviation", std::string("33")), StoreStatus::Ok);
    EXPECT_EQ(dwm.DeleteValue("Composition"), StoreStatus::Ok);
    EXPECT_EQ(desktop.SetValue("AutoColorization", 0), StoreStatus::Ok);
    int32_t indented = kSentinel;
    // The indented line, with spaces around the equals sign, still reads as Indented, since the
    // name matches regardless of case.
    EXPECT_TRUE(dwm.QueryValue("indented", indented));
    EXPECT_EQ(indented, 3);

    // Composition is gone. colorizationColor was rewritten in place with its own spelling.
    // BlurDeviation was added after the last value line, before the section's trailing comment,
    // and AutoColorization at the end of the Desktop section. Meaningless lines, the bad dword and
    // the deletion line are unchanged.
    const std::string after = kHeader + "; written by hand\n"
                                        "\n"
                                        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\Dwm]\n"
                                        "@=\"default\"\n"
                                        "\"Binary\"=hex:01,02,03,\\\n"
                                        "  04,05\n"
                                        "\"Multi\"=hex(7):41,00,00,00,00,00\n"
                                        "\"Removed\"=-\n"
                                        "\"Broken\"=dword:xyz\n"
                                        "this line means nothing\n"
                                        "  \"Indented\"  =  dword:00000003  \n"
                                        "\"colorizationColor\"=dword:12345678\n"
                                        "\"BlurDeviation\"=\"33\"\n"
                                        "; the section's last comment\n"
                                        "\n"
                                        "[-HKEY_CURRENT_USER\\SOFTWARE\\Old]\n"
                                        "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
                                        "\"Wallpaper\"=\"C:\\\\x\"\n"
                                        "\"AutoColorization\"=dword:00000000\n";
    EXPECT_EQ(files.ReadUserFile(), after);
}

TEST_F(LinuxStore, UnicodeAndWindowsLineEndsAreRead)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string afterWrite; // once "New" is set to 1
    };
    const std::string body = "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n\"Тема\"=\"Аэро\"\n";
    const std::u16string body16 = u"[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\r\n\"Тема\"=\"Аэро\"\r\n";
    // Setting an unchanged value leaves even a UTF-16 file as it was. A real change writes that
    // file out again as UTF-8 with CRLF line ends, while the other files keep their mark, line
    // ends and header.
    const Case cases[] = {
        {"UTF-8", kHeader + body, kHeader + body + "\"New\"=dword:00000001\n"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + kHeader + body,
         "\xEF\xBB\xBF" + kHeader + body + "\"New\"=dword:00000001\n"},
        {"CRLF", Crlf(kHeader + body), Crlf(kHeader + body + "\"New\"=dword:00000001\n")},
        {"UTF-16LE CRLF", Utf16LeWithBom(u"Windows Registry Editor Version 5.00\r\n" + body16),
         Crlf(kHeader + body + "\"New\"=dword:00000001\n")},
        {"REGEDIT4", "REGEDIT4\n" + body, "REGEDIT4\n" + body + "\"New\"=dword:00000001\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.WriteUserFile(c.bytes);
        RegistryKey key(Hive::CurrentUser, kDwm);
        std::string text;
        EXPECT_TRUE(key.QueryValue("Тема", text));
        EXPECT_EQ(text, "Аэро");
        EXPECT_EQ(key.SetValue("Тема", std::string("Аэро")), StoreStatus::Ok) << "unchanged";
        EXPECT_EQ(files.ReadUserFile(), c.bytes);
        EXPECT_EQ(key.SetValue("New", 1), StoreStatus::Ok);
        EXPECT_EQ(files.ReadUserFile(), c.afterWrite);
    }
}

TEST_F(LinuxStore, AWriteThatChangesNothingLeavesTheFileAlone)
{
    files.WriteUserFile(kHeader + "\n" + SectionOf(Hive::CurrentUser, kDwm) +
                        "\"Color\"=dword:C40E6A84\n\"Short\"=dword:2a\n\"Text\"=\"a\\\\b\"\n");
    struct Case {
        const char* name;
        std::function<StoreStatus(RegistryKey&)> operation;
    };
    // Stored as dword:2a, Short equals 42. Every case here returns Ok, but none changes what the
    // file holds.
    const Case cases[] = {
        {"same dword, other spelling", [](RegistryKey& k) { return k.SetValue("Color", int32_t(0xC40E6A84)); }},
        {"same dword, short form", [](RegistryKey& k) { return k.SetValue("SHORT", 42); }},
        {"same text", [](RegistryKey& k) { return k.SetValue("text", std::string("a\\b")); }},
        {"delete absent", [](RegistryKey& k) { return k.DeleteValue("Absent"); }},
    };
    // The identity and the bytes are taken once, and every case must keep both.
    const Identity before = Identify(files.UserFile());
    const std::string bytes = files.ReadUserFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryKey key(Hive::CurrentUser, kDwm);
        EXPECT_EQ(c.operation(key), StoreStatus::Ok);
        EXPECT_EQ(Identify(files.UserFile()), before);
        EXPECT_EQ(files.ReadUserFile(), bytes);
    }
    RegistryKey desktop(Hive::CurrentUser, kDesktop);
    // Deleting from a key that has no section succeeds and writes nothing.
    EXPECT_EQ(desktop.DeleteValue("AutoColorization"), StoreStatus::Ok) << "a key without a section";
    EXPECT_EQ(Identify(files.UserFile()), before);
    EXPECT_EQ(files.ReadUserFile(), bytes);
    EXPECT_TRUE(Strays().empty());
}

TEST_F(LinuxStore, AFileThatCannotBeUnderstoodIsNeverReplaced)
{
    const std::string valid = kHeader + SectionOf(Hive::CurrentUser, kDwm) + "\"Value\"=dword:00000001\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each seed fails to be an export in a different way: it has no header, is binary, has a
    // broken header line, or is truncated UTF-16.
    const Case cases[] = {
        {"no header", SectionOf(Hive::CurrentUser, kDwm) + "\"Value\"=dword:00000001\n"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"header line not UTF-8", "Windows Registry Editor Version 5.00\xE2\x82\n" +
                                      SectionOf(Hive::CurrentUser, kDwm) + "\"Value\"=dword:00000001\n"},
        {"broken UTF-16", Utf16LeWithBom(u"Windows Registry Editor Version 5.00\r\n") + std::string("\x00\xDC", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.WriteUserFile(c.bytes);
        const Identity before = Identify(files.UserFile());
        RegistryKey key(Hive::CurrentUser, kDwm);
        int32_t value = kSentinel;
        EXPECT_FALSE(key.QueryValue("Value", value));
        EXPECT_EQ(value, kSentinel);
        // ReadStatus reports NotAnExport instead of Ok, so a caller can tell an unreadable file
        // from an absent value.
        EXPECT_EQ(key.ReadStatus(), StoreStatus::NotAnExport);
        // Every kind of write is refused with the same status, and the checks that follow show the
        // file's bytes and identity kept and no temporary file left.
        EXPECT_EQ(key.SetValue("Value", 2), StoreStatus::NotAnExport);
        EXPECT_EQ(key.SetValue("Other", std::string("x")), StoreStatus::NotAnExport);
        EXPECT_EQ(key.DeleteValue("Value"), StoreStatus::NotAnExport);
        EXPECT_EQ(files.ReadUserFile(), c.bytes);
        EXPECT_EQ(Identify(files.UserFile()), before);
        EXPECT_TRUE(Strays().empty());
    }
}

TEST_F(LinuxStore, AccessIsJudgedByTheOwnersModeBits)
{
    const std::string content = kHeader + SectionOf(Hive::CurrentUser, kDwm) + "\"Value\"=dword:00000001\n";
    struct Case {
        const char* name;
        mode_t fileMode, folderMode;
        bool readable;
        StoreStatus write;
    };
    // The owner's bits decide. A write-only file is unreadable, so writes report Unreadable
    // instead of being tried. A read-only file reads but refuses writes. A read-only folder
    // refuses writes even to a writable file, because a write creates a new file beside the old
    // one.
    const Case cases[] = {
        {"file 000", 0000, 0700, false, StoreStatus::Unreadable},
        {"file 0400", 0400, 0700, true, StoreStatus::FileReadOnly},
        {"file 0200 (write only)", 0200, 0700, false, StoreStatus::Unreadable},
        {"folder 0500", 0600, 0500, true, StoreStatus::FolderReadOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(UserFolder().c_str(), 0700);
        ::unlink(files.UserFile().c_str());
        ::unlink((files.UserFile() + ".lock").c_str());
        // The folder is made writable again and the file and its lock are removed before
        // reseeding, because a previous case may have left the folder at 0500.
        files.WriteUserFile(content);
        ASSERT_EQ(::chmod(files.UserFile().c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(UserFolder().c_str(), c.folderMode), 0);
        const Identity before = Identify(files.UserFile());

        RegistryKey key(Hive::CurrentUser, kDwm);
        int32_t value = kSentinel;
        EXPECT_EQ(key.QueryValue("Value", value), c.readable);
        EXPECT_EQ(value, c.readable ? 1 : kSentinel);
        EXPECT_EQ(key.ReadStatus(), c.readable ? StoreStatus::Ok : StoreStatus::Unreadable);
        EXPECT_EQ(key.SetValue("Value", 2), c.write);
        EXPECT_EQ(key.DeleteValue("Value"), c.write);
        EXPECT_EQ(Identify(files.UserFile()), before);
        ::chmod(files.UserFile().c_str(), 0600);
        EXPECT_EQ(files.ReadUserFile(), content);
        EXPECT_TRUE(Strays().empty());
    }
}

// Every way a write can fail to land says why, leaves what is there alone,
// and the write lands once the cause is gone.
TEST_F(LinuxStore, AWriteThatCannotLandSaysWhy)
{
    const std::string content = kHeader + SectionOf(Hive::CurrentUser, kDwm) + "\"Value\"=dword:00000001\n";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        StoreStatus write;
        StoreStatus read;
        std::function<void()> mend;
    };
    // Set by the first case's prepare and closed by its mend; both lambdas share it through the
    // reference capture.
    int heldLock = -1;
    // While another holder has the lock, reads still report Ok and only writes are refused as
    // Locked. A folder or file in the wrong place fails both reads and writes.
    const Case cases[] = {
        {"another program holds the lock",
         [&] {
             files.WriteUserFile(content);
             // A separate open gets its own open file description, and flock locks on different
             // descriptions conflict even within one process. The store's own attempt to lock
             // therefore finds the lock held.
             heldLock = ::open((files.UserFile() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
             ASSERT_EQ(::flock(heldLock, LOCK_EX), 0);
         },
         StoreStatus::Locked, StoreStatus::Ok, [&] { ::close(heldLock); }},
        {"a folder where the file should be", [&] { TempStore::MakeDirs(files.UserFile(), 0700); },
         StoreStatus::NotAFile, StoreStatus::NotAFile, [&] { ::rmdir(files.UserFile().c_str()); }},
        {"a file where the folder should be", [&] { TempStore::WriteFile(UserFolder(), "a file"); },
         StoreStatus::NotAFolder, StoreStatus::NotAFolder, [&] { ::unlink(UserFolder().c_str()); }},
        {"not an export", [&] { files.WriteUserFile("just some words\n"); }, StoreStatus::NotAnExport,
         StoreStatus::NotAnExport, [&] { ::unlink(files.UserFile().c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // The file is read only when it is a regular file, so the cases with a folder or a plain
        // file in the wrong place compare empty strings.
        auto userBytes = [&] {
            struct stat st {};
            return ::stat(files.UserFile().c_str(), &st) == 0 && S_ISREG(st.st_mode) ? files.ReadUserFile() : "";
        };
        const std::string before = userBytes();
        RegistryKey key(Hive::CurrentUser, kDwm);
        EXPECT_EQ(key.ReadStatus(), c.read);
        EXPECT_EQ(key.SetValue("Value", 2), c.write);
        // DeleteValue reports the read failure when the file cannot be read at all, and the write
        // failure otherwise.
        EXPECT_EQ(key.DeleteValue("Value"), c.read == StoreStatus::Ok ? c.write : c.read);
        EXPECT_EQ(userBytes(), before);
        c.mend();
        // Once mend removes the cause, the same key object writes successfully, so it has not kept
        // the earlier failure.
        EXPECT_EQ(key.SetValue("Value", 2), StoreStatus::Ok);
        int32_t value = kSentinel;
        EXPECT_TRUE(key.QueryValue("Value", value));
        EXPECT_EQ(value, 2);
        // Removing the user folder gives the next case a fresh start.
        std::filesystem::remove_all(UserFolder());
    }
}

TEST_F(LinuxStore, StoreLocationsReadAsAPersonWouldWriteThem)
{
    RegistryKey user(Hive::CurrentUser, kDwm);
    EXPECT_EQ(user.StoreLocation(), files.UserFile());
    {
        ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        // With XDG_CONFIG_HOME unset, the default location is shown with a tilde for the home
        // folder.
        EXPECT_EQ(user.StoreLocation(), "~/.config/velmora/user.reg");
    }
    // HOME ends in a slash, yet paths under it still shorten to ~/. root + "x" only begins with
    // the same characters, so it is shown in full.
    ScopedEnv home("HOME", files.Root() + "/");
    EXPECT_EQ(store::DisplayPath(files.Root() + "/config/velmora/user.reg"), "~/config/velmora/user.reg");
    EXPECT_EQ(store::DisplayPath(files.Root() + "x/user.reg"), files.Root() + "x/user.reg")
        << "a folder that only begins like the home";
}

TEST_F(LinuxStore, FilesOverOneMebibyteAreReadButNeverRewritten)
{
    const std::string head = kHeader + SectionOf(Hive::CurrentUser, kDwm) + "\"Value\"=dword:00000001\n";
    struct Case {
        long long size;
        bool writable;
    };
    // Files of exactly kMaxWritableSize bytes can still be written. One byte more, or three times
    // the limit, is read but refused as TooLarge.
    for (const Case c : {Case{store::kMaxWritableSize, true}, Case{store::kMaxWritableSize + 1, false},
                         Case{3 * store::kMaxWritableSize, false}}) {
        SCOPED_TRACE(c.size);
        std::string bytes = head;
        // Each pass appends a comment line of up to 100 bytes: a semicolon, x characters and a
        // line end. When one byte remains, a bare line end is used, since a comment line needs at
        // least two bytes. With 150 bytes to go this gives a 100-byte line, then ";" plus 48 x's
        // and a line end.
        while (static_cast<long long>(bytes.size()) < c.size) {
            const size_t len =
                static_cast<size_t>(std::min<long long>(c.size - static_cast<long long>(bytes.size()), 100));
            bytes += len == 1 ? std::string("\n") : ";" + std::string(len - 2, 'x') + "\n";
        }
        ASSERT_EQ(static_cast<long long>(bytes.size()), c.size);
        files.WriteUserFile(bytes);

        RegistryKey key(Hive::CurrentUser, kDwm);
        int32_t value = kSentinel;
        EXPECT_TRUE(key.QueryValue("Value", value));
        EXPECT_EQ(value, 1);
        EXPECT_EQ(key.SetValue("Value", 2), c.writable ? StoreStatus::Ok : StoreStatus::TooLarge);
        EXPECT_TRUE(key.QueryValue("Value", value));
        EXPECT_EQ(value, c.writable ? 2 : 1);
        if (!c.writable) {
            // Compared with == inside EXPECT_TRUE, so a mismatch is reported without printing a
            // mebibyte of content.
            EXPECT_TRUE(files.ReadUserFile() == bytes) << "the file was rewritten";
        }
    }
}

TEST_F(LinuxStore, AWriteToAnAlwaysPresentKeyCreatesFoldersAndFile)
{
    // The config folder does not exist at the start, so any folder found later was made by a
    // write.
    ASSERT_FALSE(TempStore::Exists(files.ConfigHome()));
    RegistryKey other(Hive::CurrentUser, kOther);
    // kOther is refused as NotStorable. Deleting from Desktop, which has no section, succeeds
    // without creating any folder.
    EXPECT_EQ(other.SetValue("Value", 1), StoreStatus::NotStorable);
    RegistryKey desktop(Hive::CurrentUser, kDesktop);
    EXPECT_EQ(desktop.DeleteValue("Value"), StoreStatus::Ok);
    EXPECT_FALSE(TempStore::Exists(files.ConfigHome())) << "nothing made for a write without effect";

    // No folder is made inside one without write access.
    TempStore::MakeDirs(files.ConfigHome(), 0500);
    RegistryKey dwm(Hive::CurrentUser, kDwm);
    // With the config folder at 0500, the write reports FolderReadOnly and no velmora folder is
    // made inside it.
    EXPECT_EQ(dwm.SetValue("ColorizationColor", 1), StoreStatus::FolderReadOnly);
    EXPECT_FALSE(TempStore::Exists(UserFolder()));

    // The modes do not depend on the umask, neither a lax nor a strict one.
    for (const mode_t mask : {mode_t(0000), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        ::chmod(files.ConfigHome().c_str(), 0700);
        // Write permission is restored before removal, so remove_all can empty the folder.
        std::filesystem::remove_all(files.ConfigHome());
        // The umask is set only around the write and restored before the checks, so a failing
        // check does not leave it in place. 0277 masks the owner's write bit, so the 0700 and 0600
        // modes afterwards show that the store sets its modes itself.
        const mode_t oldMask = ::umask(mask);
        const bool written = dwm.SetValue("ColorizationColor", int32_t(0xC40E6A84)) == StoreStatus::Ok;
        ::umask(oldMask);
        EXPECT_TRUE(written);
        EXPECT_EQ(TempStore::Mode(files.ConfigHome()), 0700);
        EXPECT_EQ(TempStore::Mode(UserFolder()), 0700);
        EXPECT_EQ(TempStore::Mode(files.UserFile()), 0600);
        EXPECT_EQ(files.ReadUserFile(),
                  kHeader + "\n" + SectionOf(Hive::CurrentUser, kDwm) + "\"ColorizationColor\"=dword:c40e6a84\n");
        EXPECT_TRUE(Strays().empty());
    }
}

TEST_F(LinuxStore, StrayTemporaryFilesAreNeverReadAndAreCleanedUp)
{
    files.WriteUserFile(kHeader + SectionOf(Hive::CurrentUser, kDwm) + "\"Value\"=dword:00000001\n");
    // What a writer that died before its rename leaves: a half-written file.
    const std::string stray = UserFolder() + "/.user.reg.velmora-write-Ab12Cd";
    // A half-written temporary file: the read before the write must ignore its truncated value,
    // and the write must remove it.
    TempStore::WriteFile(stray, kHeader + SectionOf(Hive::CurrentUser, kDwm) + "\"Value\"=dword:000");
    RegistryKey key(Hive::CurrentUser, kDwm);
    int32_t value = kSentinel;
    EXPECT_TRUE(key.QueryValue("Value", value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(key.SetValue("Value", 2), StoreStatus::Ok);
    EXPECT_TRUE(key.QueryValue("Value", value));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(Strays().empty());
}

// Files beside the store that only look like a temporary file are somebody
// else's: a user's backup, a file of the old naming, an editor's copy.
TEST_F(LinuxStore, FilesThatOnlyLookLikeTemporariesSurviveEveryWrite)
{
    files.WriteUserFile(kHeader + SectionOf(Hive::CurrentUser, kDwm));
    // Each name misses the temporary-file pattern in one way: another prefix, five or seven suffix
    // characters, a hyphen, a trailing tilde, another store's name, or no leading dot. None of
    // them may be removed.
    const std::vector<std::string> others = {
        ".user.reg.backup",
        ".user.reg.Ab12Cd",
        ".user.reg.velmora-write-Ab12C",
        ".user.reg.velmora-write-Ab12Cde",
        ".user.reg.velmora-write-Ab-2Cd",
        ".user.reg.velmora-write-Ab12Cd~",
        ".machine.reg.velmora-write-Ab12Cd",
        "user.reg.velmora-write-Ab12Cd",
        "user.reg.bak",
    };
    for (const std::string& name : others)
        TempStore::WriteFile(UserFolder() + "/" + name, "keep " + name);
    // Matches the pattern exactly, with six letters and digits after velmora-write-, so a write
    // removes it as stale.
    TempStore::WriteFile(UserFolder() + "/.user.reg.velmora-write-Zz09aQ", "stale");

    RegistryKey key(Hive::CurrentUser, kDwm);
    for (int32_t i = 0; i < 20; ++i)
        ASSERT_EQ(key.SetValue("Value", i), StoreStatus::Ok);
    for (const std::string& name : others) {
        EXPECT_EQ(TempStore::ReadFile(UserFolder() + "/" + name), "keep " + name) << name;
    }
    EXPECT_FALSE(TempStore::Exists(UserFolder() + "/.user.reg.velmora-write-Zz09aQ"))
        << "a real stale temporary file is cleaned up";
    // Only the look-alikes remain: the stale file is gone and none of the twenty writes left a
    // temporary file.
    EXPECT_EQ(Strays().size(), others.size());
}

// Numbers that change together replace the file once, so that a reader (the
// compositor) never finds some of them changed and not the others.
TEST_F(LinuxStore, NumbersThatChangeTogetherReplaceTheFileOnce)
{
    files.WriteUserFile(kHeader + SectionOf(Hive::CurrentUser, kDwm) + "\"A\"=dword:00000001\n\"B\"=dword:00000002\n");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Only moves into the folder are counted, one for each replacement of user.reg.
    ASSERT_GE(::inotify_add_watch(watch, UserFolder().c_str(), IN_MOVED_TO), 0);
    auto replacements = [&] {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(watch, buffer, sizeof buffer)) > 0)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                count += event->len > 0 && std::string(event->name) == "user.reg";
                at += sizeof(inotify_event) + event->len;
            }
        return count;
    };

    RegistryKey key(Hive::CurrentUser, kDwm);
    struct Case {
        std::vector<RegistryKey::NumberChange> changes;
        int replacements;
    };
    // The first call changes A, deletes B and adds C in one replacement. Repeating it changes
    // nothing and replaces nothing. The third deletes A and sets C to 5, again in one replacement.
    const Case cases[] = {
        {{{"A", 3}, {"B", std::nullopt}, {"C", 4}}, 1},
        {{{"A", 3}, {"B", std::nullopt}, {"C", 4}}, 0},
        {{{"A", std::nullopt}, {"C", 5}}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key.SetNumbers(c.changes), StoreStatus::Ok);
        EXPECT_EQ(replacements(), c.replacements);
        for (const auto& [name, expected] : c.changes) {
            int32_t value = kSentinel;
            // A nullopt change means the name must have no value afterwards.
            EXPECT_EQ(key.QueryValue(name, value), expected.has_value()) << name;
            EXPECT_EQ(value, expected.value_or(kSentinel)) << name;
        }
    }
    ::close(watch);
}

TEST_F(LinuxStore, UpdateWritesOnlyWhenTheEditChangesSomething)
{
    const std::string path = files.Root() + "/direct/store.reg";
    // The folder does not exist and creation is not allowed, so Update reports NotStorable.
    EXPECT_EQ(store::Update(
                  path, [](reg::RegDocument&) { return true; }, false),
              StoreStatus::NotStorable)
        << "no folder";
    // An edit that changes nothing succeeds without creating the file, as the next check shows.
    EXPECT_EQ(store::Update(
                  path, [](reg::RegDocument&) { return false; }, true),
              StoreStatus::Ok)
        << "an edit that changes nothing is no failure";
    EXPECT_FALSE(TempStore::Exists(path));
    EXPECT_EQ(store::Update(
                  path, [](reg::RegDocument& doc) { return doc.SetDword(kDwmKey, "V", 1, true); }, true),
              StoreStatus::Ok);
    reg::RegDocument doc;
    EXPECT_EQ(store::Load(path, doc), StoreStatus::Ok);
    int32_t value = kSentinel;
    EXPECT_TRUE(doc.QueryDword(kDwmKey, "V", value));
    EXPECT_EQ(value, 1);
    // Update leaves the lock file beside the store it wrote.
    EXPECT_TRUE(TempStore::Exists(path + ".lock"));
    // A missing file loads as an empty document with Ok, replacing what doc held, so V is gone.
    EXPECT_EQ(store::Load(files.Root() + "/direct/missing.reg", doc), StoreStatus::Ok) << "a missing file is empty";
    EXPECT_FALSE(doc.QueryDword(kDwmKey, "V", value));
}

TEST_F(LinuxStore, StorePathsFollowTheEnvironment)
{
    ScopedEnv home("HOME", std::string("/home/anna"));
    struct UserCase {
        std::optional<std::string> configHome;
        std::string path;
    };
    // An absolute XDG_CONFIG_HOME is used with any trailing slash trimmed. Empty, relative or
    // unset values fall back to .config under HOME.
    const UserCase userCases[] = {
        {std::string("/cfg"), "/cfg/velmora/user.reg"},
        {std::string("/cfg/"), "/cfg/velmora/user.reg"},
        {std::string(""), "/home/anna/.config/velmora/user.reg"},
        {std::string("relative/cfg"), "/home/anna/.config/velmora/user.reg"},
        {std::nullopt, "/home/anna/.config/velmora/user.reg"},
    };
    for (const UserCase& c : userCases) {
        SCOPED_TRACE(c.configHome.value_or("(unset)"));
        ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(store::UserStorePath(), c.path);
    }

    const std::string root = files.Root();
    for (const char* dir : {"/b", "/c", "/rel"})
        TempStore::WriteFile(root + dir + "/velmora/machine.reg", kHeader);
    // A folder named machine.reg is not a file, so root/a is passed over.
    TempStore::MakeDirs(root + "/a/velmora/machine.reg", 0700); // a folder of that name is no file
    const std::string oldCwd = std::filesystem::current_path();
    // The working folder is moved to root, so a relative entry rel would find
    // root/rel/velmora/machine.reg if relative entries were honoured; the cases show they are not.
    std::filesystem::current_path(root);
    struct MachineCase {
        std::string dirs;
        std::string path;
    };
    // Entries are searched in order and the first one holding a regular machine.reg wins. A
    // trailing slash does no harm, empty entries are skipped, and an empty path means none was
    // found.
    const MachineCase machineCases[] = {
        {root + "/b:" + root + "/c", root + "/b/velmora/machine.reg"},
        {root + "/a:" + root + "/none:" + root + "/c/:" + root + "/b", root + "/c/velmora/machine.reg"},
        {"rel:" + root + "/c", root + "/c/velmora/machine.reg"},
        {"rel", ""},
        {root + "/a:" + root + "/none", ""},
        {":" + root + "/b:", root + "/b/velmora/machine.reg"},
    };
    for (const MachineCase& c : machineCases) {
        SCOPED_TRACE(c.dirs);
        ScopedEnv dirs("XDG_CONFIG_DIRS", c.dirs);
        EXPECT_EQ(store::MachineStorePath(), c.path);
    }
    // Restored so later tests run in the original working folder.
    std::filesystem::current_path(oldCwd);
}

// Runs `body` in a child process; the child's exit status is what body returns.
pid_t Spawn(const std::function<int()>& body)
{
    // Buffered output is flushed before fork, so it is not written once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // _exit skips the atexit handlers and static destructors that the child would otherwise run on
    // its copy of the parent's state.
    if (pid == 0)
        ::_exit(body());
    return pid;
}

int ExitStatus(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal gives 128 plus the signal number, as shells report it, so SIGKILL
    // gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A child that is killed at the latest when the test leaves its scope.
struct KilledOnExit {
    pid_t pid;
    ~KilledOnExit() { Kill(); }
    // Kills and reaps the child once; resetting pid to -1 makes the destructor do nothing after an
    // explicit Kill.
    int Kill()
    {
        if (pid <= 0)
            return -1;
        ::kill(pid, SIGKILL);
        const int status = ExitStatus(pid);
        pid = -1;
        return status;
    }
};

TEST_F(LinuxStore, ConcurrentWritersKeepEachOthersValues)
{
    constexpr int kWriters = 2;
    constexpr int kWrites = 60;
    int barrier[2];
    ASSERT_EQ(::pipe(barrier), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        children.push_back(Spawn([&, w] {
            ::close(barrier[1]);
            char c;
            // The read returns 0 only once every write end is closed. Each child closes its own
            // copy first, and the parent closes its copy to release both writers together.
            while (::read(barrier[0], &c, 1) < 0 && errno == EINTR) {
            }
            RegistryKey key(Hive::CurrentUser, kDwm);
            int failures = 0;
            for (int i = 0; i < kWrites; ++i) {
                // Every name is unique to one writer and one write, so a lost update shows as a
                // missing value later.
                failures += key.SetValue("W" + std::to_string(w) + "_" + std::to_string(i), i) != StoreStatus::Ok;
                failures += key.SetValue("Shared", w * 1000 + i) != StoreStatus::Ok;
            }
            return failures == 0 ? 0 : 1;
        }));
    }
    ::close(barrier[0]);
    ::close(barrier[1]); // both start now
    for (pid_t pid : children)
        EXPECT_EQ(ExitStatus(pid), 0);

    reg::RegDocument doc;
    ASSERT_EQ(store::Load(files.UserFile(), doc), StoreStatus::Ok);
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kWrites; ++i) {
            int32_t value = kSentinel;
            EXPECT_TRUE(doc.QueryDword(kDwmKey, "W" + std::to_string(w) + "_" + std::to_string(i), value));
            EXPECT_EQ(value, i);
        }
    int32_t shared = kSentinel;
    EXPECT_TRUE(doc.QueryDword(kDwmKey, "Shared", shared));
    // Each writer's last Shared value is w * 1000 + 59, so whichever lands last leaves a remainder
    // of 59.
    EXPECT_EQ(shared % 1000, kWrites - 1) << "the last write of one of the writers";
    EXPECT_TRUE(Strays().empty());
}

TEST_F(LinuxStore, AWriterKilledAtAnyMomentLeavesAWholeFile)
{
    // Large values make each write take a while, so that reads and kills land
    // inside writes.
    const std::string a(200000, 'A');
    const std::string b(200000, 'B');
    RegistryKey key(Hive::CurrentUser, kDwm);
    ASSERT_EQ(key.SetValue("Keep", 7), StoreStatus::Ok);
    ASSERT_EQ(key.SetValue("Payload", a), StoreStatus::Ok);

    // What every reader must see, while the writer runs and after it died.
    auto expectWhole = [&] {
        reg::RegDocument doc;
        if (store::Load(files.UserFile(), doc) != StoreStatus::Ok)
            return ::testing::AssertionFailure() << "no whole file";
        std::string payload;
        int32_t keep = kSentinel;
        if (!doc.QueryText(kDwmKey, "Payload", payload) || (payload != a && payload != b))
            return ::testing::AssertionFailure() << "payload of " << payload.size() << " bytes";
        if (!doc.QueryDword(kDwmKey, "Keep", keep) || keep != 7)
            return ::testing::AssertionFailure() << "lost another value";
        return ::testing::AssertionSuccess();
    };

    std::mt19937 random(20240611);
    // Between 1 and 30 reads happen before each kill, so kills land at varied points of the
    // writer's loop. The fixed seed makes the sequence repeatable.
    std::uniform_int_distribution<int> readsBeforeKill(1, 30);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        // The writer alternates payloads, so every pass changes the file and it is always in the
        // middle of some write when killed.
        const pid_t pid = Spawn([&] {
            RegistryKey writer(Hive::CurrentUser, kDwm);
            for (int i = 0;; ++i) {
                writer.SetValue("Payload", i % 2 ? a : b);
                writer.SetValue("Generation", i);
            }
            return 0;
        });
        // Kills and reaps the child even when an ASSERT below returns early.
        KilledOnExit writer{pid};
        for (int reads = readsBeforeKill(random); reads > 0; --reads)
            ASSERT_TRUE(expectWhole());
        // A status of 128 + SIGKILL shows that the writer was killed and did not exit on its own.
        EXPECT_EQ(writer.Kill(), 128 + SIGKILL);
        ASSERT_TRUE(expectWhole());
    }
    // The lock died with its holder, and whatever temporary file was left goes
    // with the next write.
    EXPECT_EQ(key.SetValue("Payload", std::string("done")), StoreStatus::Ok);
    std::string payload;
    EXPECT_TRUE(key.QueryValue("Payload", payload));
    EXPECT_EQ(payload, "done");
    EXPECT_TRUE(Strays().empty());
}

// ---------------------------------------------------------------------------
// Reading a store once: the parse kept while the file stays as it was.

std::string DwmFileWith(const std::string& valueLines)
{
    // The header, a blank line and the DWM section, followed by the given value lines.
    return kHeader + "\n" + SectionOf(Hive::CurrentUser, kDwm) + valueLines;
}

std::optional<int32_t> UserDword(const std::string& name)
{
    // A new key for each call, so any reuse of a parse across calls comes from the store and not
    // from a key object.
    const RegistryKey key(Hive::CurrentUser, kDwm);
    int32_t value = kSentinel;
    if (!key.QueryValue(name, value))
        return std::nullopt;
    return value;
}

// A file that has settled (its change time well behind the clock) is read
// once and then answered from its parse; one written a moment ago, or ahead of
// the clock, is read again at every query, as it may still change without its
// change time moving; in a batch every file is read once whatever its state.
TEST_F(LinuxStore, AStoreIsReadOnlyWhenItMayHaveChanged)
{
    struct Case {
        const char* name;
        std::chrono::seconds clock; // where the clock stands beside the file system's
        int opensOfThreeQueries;
    };
    // A clock one hour ahead of the file's change time means settled: one open serves three
    // queries. The same second, one second later, or a clock behind the file all mean a read at
    // every query.
    const Case cases[] = {
        {"settled", std::chrono::hours(1), 1},
        {"just written", std::chrono::seconds(0), 3},
        {"written a second ago", std::chrono::seconds(1), 3},
        {"clock set back", -std::chrono::hours(1), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.WriteUserFile(DwmFileWith("\"A\"=dword:00000001\n\"B\"=dword:00000002\n"));
        files.WriteMachineFile(kHeader + "\n" + SectionOf(Hive::LocalMachine, kDwm) + "\"A\"=dword:00000007\n");
        const ScopedClockOffset clock(c.clock);
        // Counts opens of each file; Take returns the count so far and, as used here, starts the
        // count anew.
        FileOpens user(files.UserFile()), machine(files.MachineFile());
        ASSERT_TRUE(user.Watching());
        const RegistryKey machineKey(Hive::LocalMachine, kDwm);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(UserDword("A"), 1);
            int32_t value = kSentinel;
            EXPECT_TRUE(machineKey.QueryValue("A", value));
            EXPECT_EQ(value, 7);
        }
        EXPECT_EQ(user.Take(), c.opensOfThreeQueries);
        EXPECT_EQ(machine.Take(), c.opensOfThreeQueries);
        {
            const velmora::platform::RegistryReadBatch batch;
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(UserDword("A"), 1);
                EXPECT_EQ(UserDword("B"), 2);
                EXPECT_EQ(UserDword("C"), std::nullopt);
            }
            // Fifteen queries inside the batch open the user file at most once.
            EXPECT_LE(user.Take(), 1) << "a batch reads each file at most once";
            // A write in the batch is seen by the queries after it.
            EXPECT_EQ(RegistryKey(Hive::CurrentUser, kDwm).SetValue("B", 5), StoreStatus::Ok);
            EXPECT_EQ(UserDword("B"), 5);
        }
        // Opens counted so far are discarded; after the batch the value written inside it must
        // still read as 5.
        user.Take();
        EXPECT_EQ(UserDword("B"), 5);
    }
}

// Whatever the clock says, every change of the file is seen by the next query:
// a rewrite in place of the same size within one tick of the file system's
// clock, a replacement, a change of mode, a removal, a rewrite whose
// modification time is put back.
TEST_F(LinuxStore, EveryChangeOfAStoreIsSeenAtOnce)
{
    const std::string one = DwmFileWith("\"A\"=dword:00000001\n");
    const std::string two = DwmFileWith("\"A\"=dword:00000002\n");
    // Same size, so an in-place rewrite cannot be told apart by size alone.
    ASSERT_EQ(one.size(), two.size());
    struct Change {
        const char* name;
        std::function<void()> make;
        std::optional<int32_t> after;
    };
    const Change changes[] = {
        {"rewritten in place, same size", [&] { files.WriteUserFile(two); }, 2},
        {"replaced by rename",
         [&] {
             TempStore::WriteFile(files.UserFile() + ".new", two);
             ::rename((files.UserFile() + ".new").c_str(), files.UserFile().c_str());
         },
         2},
        {"made unreadable", [&] { ::chmod(files.UserFile().c_str(), 0); }, std::nullopt},
        {"removed", [&] { ::unlink(files.UserFile().c_str()); }, std::nullopt},
        {"rewritten with its modification time put back",
         [&] {
             struct stat before {};
             ::stat(files.UserFile().c_str(), &before);
             files.WriteUserFile(two);
             // The old access and modification times are put back after the rewrite, so only the
             // change time and the content differ.
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, files.UserFile().c_str(), times, 0);
         },
         2},
    };
    struct Clock {
        const char* name;
        std::chrono::seconds offset;
        // Where the code's clock runs ahead of the file system's, a change in
        // the tick of the last write could not be told from it: the tick passes first.
        bool letATickPass;
    };
    const Clock clocks[] = {
        {"as the file system's", std::chrono::seconds(0), false},
        {"set back an hour", -std::chrono::hours(1), false},
        {"an hour ahead", std::chrono::hours(1), true},
    };
    for (const Clock& clock : clocks) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(clock.name) + ": " + change.name);
            ::unlink(files.UserFile().c_str());
            files.WriteUserFile(one);
            const ScopedClockOffset offset(clock.offset);
            // Queried twice, so a parse has been kept before the change is made.
            EXPECT_EQ(UserDword("A"), 1);
            EXPECT_EQ(UserDword("A"), 1);
            if (clock.letATickPass)
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            change.make();
            EXPECT_EQ(UserDword("A"), change.after);
            ::chmod(files.UserFile().c_str(), 0600);
        }
    }
}

// A write edits the file as it is under the lock. Where the bytes are those
// this process last read or wrote, that parse serves; where another program
// changed them since (in place, same size, within the same tick), its change
// is kept beside the write.
TEST_F(LinuxStore, AWriteEditsTheFileAsItIsUnderTheLock)
{
    struct Case {
        const char* name;
        std::function<void()> lastSeen; // what this process last did with the file
        bool changedByAnother;
    };
    const auto write = [](const char* name, int32_t value) {
        return RegistryKey(Hive::CurrentUser, kDwm).SetValue(name, value);
    };
    const Case cases[] = {
        {"read, unchanged since", [&] { EXPECT_EQ(UserDword("A"), 1); }, false},
        {"read, changed since", [&] { EXPECT_EQ(UserDword("A"), 1); }, true},
        {"written, unchanged since", [&] { EXPECT_EQ(write("C", 3), StoreStatus::Ok); }, false},
        {"written, changed since", [&] { EXPECT_EQ(write("C", 3), StoreStatus::Ok); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.WriteUserFile(DwmFileWith("\"A\"=dword:00000001\n\"B\"=dword:00000002\n; kept\n"));
        c.lastSeen();
        const std::string before = files.ReadUserFile();
        if (c.changedByAnother) {
            std::string changed = before;
            // "dword:00000002" is 14 bytes, so the replacement has the same length and the file
            // keeps its size.
            changed.replace(changed.find("dword:00000002"), 14, "dword:00000009");
            files.WriteUserFile(changed);
        }
        EXPECT_EQ(write("A", 4), StoreStatus::Ok);
        EXPECT_EQ(UserDword("A"), 4);
        // B reads 9 when another program changed it, so the write parsed the file as it stood
        // under the lock and not this process's last view.
        EXPECT_EQ(UserDword("B"), c.changedByAnother ? 9 : 2);
        std::string expected = before;
        expected.replace(expected.find("dword:00000001"), 14, "dword:00000004");
        if (c.changedByAnother)
            expected.replace(expected.find("dword:00000002"), 14, "dword:00000009");
        EXPECT_EQ(files.ReadUserFile(), expected);
        ::unlink(files.UserFile().c_str());
    }
}

// A store kept elsewhere through a symbolic link (a repository of
// configuration files) is written where the link leads, its temporary file
// beside it, and the link stays as it was. A link that leads nowhere, or into
// a folder that cannot be written, is a problem of the store.
TEST_F(LinuxStore, ALinkedStoreIsWrittenThroughItsLink)
{
    const std::string content = DwmFileWith("\"Value\"=dword:00000001\n; kept\n");
    const std::string dotfiles = files.Root() + "/dotfiles";
    struct Case {
        const char* name;
        std::string link;   // what the link at user.reg holds
        std::string target; // the file it leads to in the end; empty: none
        mode_t targetFolderMode;
        StoreStatus read, write;
    };
    // A link to itself is a loop and counts as BrokenLink. A target in a 0500 folder reads fine
    // but refuses writes as FolderReadOnly, since the temporary file is made beside the target.
    const Case cases[] = {
        {"relative link", "../../dotfiles/velmora/user.reg", dotfiles + "/velmora/user.reg", 0700, StoreStatus::Ok,
         StoreStatus::Ok},
        {"absolute link", dotfiles + "/user.reg", dotfiles + "/user.reg", 0700, StoreStatus::Ok, StoreStatus::Ok},
        {"link to a link", dotfiles + "/current.reg", dotfiles + "/velmora/user.reg", 0700, StoreStatus::Ok,
         StoreStatus::Ok},
        {"dangling link", dotfiles + "/gone.reg", "", 0700, StoreStatus::BrokenLink, StoreStatus::BrokenLink},
        {"link into a read-only folder", dotfiles + "/locked/user.reg", dotfiles + "/locked/user.reg", 0500,
         StoreStatus::Ok, StoreStatus::FolderReadOnly},
        {"link to itself", files.UserFile(), "", 0700, StoreStatus::BrokenLink, StoreStatus::BrokenLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dotfiles);
        std::filesystem::remove_all(UserFolder());
        TempStore::MakeDirs(UserFolder(), 0700);
        TempStore::MakeDirs(dotfiles + "/velmora", 0700);
        // A relative link inside dotfiles leading to velmora/user.reg, for the case of a link to a
        // link.
        ASSERT_EQ(::symlink("velmora/user.reg", (dotfiles + "/current.reg").c_str()), 0);
        if (!c.target.empty()) {
            TempStore::WriteFile(c.target, content);
            ::chmod(c.target.substr(0, c.target.rfind('/')).c_str(), c.targetFolderMode);
        }
        ASSERT_EQ(::symlink(c.link.c_str(), files.UserFile().c_str()), 0);

        RegistryKey key(Hive::CurrentUser, kDwm);
        EXPECT_EQ(key.ReadStatus(), c.read);
        EXPECT_EQ(UserDword("Value"), c.read == StoreStatus::Ok ? std::optional<int32_t>(1) : std::nullopt);
        EXPECT_EQ(key.SetValue("Value", 2), c.write);
        // Deleting the absent Other succeeds when the store can be read, and otherwise reports the
        // read failure.
        EXPECT_EQ(key.DeleteValue("Other"), c.read == StoreStatus::Ok ? StoreStatus::Ok : c.read);

        struct stat st {};
        ASSERT_EQ(::lstat(files.UserFile().c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
        std::vector<char> held(PATH_MAX);
        // readlink does not add a NUL, so exactly n bytes are used and a failure gives an empty
        // string.
        const ssize_t n = ::readlink(files.UserFile().c_str(), held.data(), held.size());
        EXPECT_EQ(std::string(held.data(), n > 0 ? static_cast<size_t>(n) : 0), c.link);
        if (!c.target.empty()) {
            const std::string expected =
                c.write == StoreStatus::Ok ? DwmFileWith("\"Value\"=dword:00000002\n; kept\n") : content;
            EXPECT_EQ(TempStore::ReadFile(c.target), expected);
            EXPECT_EQ(UserDword("Value"), c.write == StoreStatus::Ok ? 2 : 1);
            const std::string folder = c.target.substr(0, c.target.rfind('/'));
            ::chmod(folder.c_str(), 0700);
            for (const std::string& name : TempStore::List(folder))
                EXPECT_EQ(name.find("velmora-write"), std::string::npos) << "left behind: " << name;
        } else {
            // Where there is no target, no file may appear in dotfiles/velmora after the failed
            // writes.
            EXPECT_EQ(TempStore::List(dotfiles + "/velmora").size(), 0u) << "a write created the missing file";
        }
        EXPECT_TRUE(Strays().empty());
    }
}

} // namespace
