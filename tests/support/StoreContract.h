/*
 * Defines one gtest typed suite whose fixture owns a Backend, so every test starts with a fresh
 * store that lives exactly as long as that test. Each test first shapes the hives through the
 * backend's Seed and Clear, using SectionOf and Utf16Hex to write export text, then drives
 * RegistryKey's QueryValue, HasValue, SetValue, DeleteValue and SetNumbers and checks both the
 * result and what later reads see. Environment changes go through ScopedVariable so they are
 * undone when the test ends. The suite only runs once REGISTER_TYPED_TEST_SUITE_P at the end has
 * listed every test and a test source has instantiated it for a backend.
 */
#pragma once

// The behaviour every registry backend owes the tool: the five key
// operations and what they rely on, as one typed test suite run against each
// backend (the Linux store files, the Windows registry).
//
// A backend is a default-constructible type that gives the test an isolated
// store for as long as it lives:
//   static std::string Name();
//   void Seed(Hive hive, const std::string& body);  // the hive's keys hold exactly `body`
//                                                    // (export sections and value lines),
//                                                    // as an administrator would import it
//   void Clear(Hive hive);                           // the hive holds none of the tests' keys
//   static void SetVariable(const std::string& name, const std::optional<std::string>& value);
//                                                    // the environment that expansion reads
// A test source instantiates the suite for its backend:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, StoreContract, Backend);

#include "platform/RegistryKey.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace velmora::test::contract {

using velmora::platform::RegistryKey;
using velmora::platform::StoreStatus;
using Hive = RegistryKey::Hive;

// The main key, which exists in the user hive even when no section names it.
inline const std::string kDwm = "SOFTWARE\\Microsoft\\Windows\\DWM";
// The other user key that exists without a section.
inline const std::string kDesktop = "Control Panel\\Desktop";
// A key that exists only once a section for it is seeded.
inline const std::string kOther = "SOFTWARE\\Velmora\\Test";

// No case stores this number or kTextSentinel, so finding either after a read shows the read wrote
// nothing.
constexpr int32_t kSentinel = 0x5EED;
inline const std::string kTextSentinel = "untouched";

// The bytes of `text` in UTF-16LE with its terminating NUL, as the hex pairs of
// a hex(2): value; with `perLine`, a continuation follows every that many bytes.
inline std::string Utf16Hex(const std::u16string& text, size_t perLine = 0)
{
    // Each UTF-16 unit goes out low byte first; for example u"A" becomes 41,00 and, with the two
    // NUL bytes added after, the value reads 41,00,00,00.
    std::string bytes;
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    bytes += std::string(2, '\0');
    std::string out;
    char pair[3];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // With perLine 16 a break comes before bytes 16, 32 and so on: the comma, a backslash, a
        // newline and two spaces of indent, so the value spans several lines as in an export file.
        if (i > 0)
            out += (perLine && i % perLine == 0) ? ",\\\n  " : ",";
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[i]));
        out += pair;
    }
    return out;
}

// The section header line for `path` in `hive`, newline included, ready to be followed by value
// lines.
inline std::string SectionOf(Hive hive, const std::string& path)
{
    return std::string("[") + (hive == Hive::CurrentUser ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\") + path +
           "]\n";
}

// Sets an environment variable through the backend and puts it back on destruction.
template <typename Backend> class ScopedVariable {
public:
    // The old value is read with getenv before the backend sets the new one; an unset variable
    // leaves `previous` empty, and the destructor passes that on to SetVariable.
    ScopedVariable(std::string name, const std::optional<std::string>& value) : name(std::move(name))
    {
        if (const char* old = std::getenv(this->name.c_str()))
            previous = old;
        Backend::SetVariable(this->name, value);
    }
    ~ScopedVariable() { Backend::SetVariable(name, previous); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

// gtest builds a new fixture for each test, so one test's seeded store never reaches the next;
// within a test, cases share it, which is why loops clear or reseed first.
template <typename Backend> class StoreContract : public ::testing::Test {
protected:
    Backend backend;
};
TYPED_TEST_SUITE_P(StoreContract);

TYPED_TEST_P(StoreContract, EachHiveReadsOnlyItsOwnStore)
{
    struct Case {
        const char* name;
        bool userStore, machineStore;
        std::optional<int32_t> userReads, machineReads;
    };
    const Case cases[] = {
        {"neither", false, false, std::nullopt, std::nullopt},
        {"user only", true, false, 11, std::nullopt},
        {"machine only", false, true, std::nullopt, 22},
        {"both", true, true, 11, 22},
    };
    // Both hives are cleared for every case because the backend keeps what the previous case
    // seeded; dword 0b is 11 and 16 is 22.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->backend.Clear(Hive::CurrentUser);
        this->backend.Clear(Hive::LocalMachine);
        if (c.userStore)
            this->backend.Seed(Hive::CurrentUser,
                               SectionOf(Hive::CurrentUser, kDwm) + "\"Value\"=dword:0000000b\n\"Text\"=\"user\"\n");
        if (c.machineStore)
            this->backend.Seed(Hive::LocalMachine, SectionOf(Hive::LocalMachine, kDwm) +
                                                       "\"Value\"=dword:00000016\n\"Text\"=\"machine\"\n");
        const RegistryKey user(Hive::CurrentUser, kDwm);
        const RegistryKey machine(Hive::LocalMachine, kDwm);
        // Each key must read its own hive's number and text and nothing from the other, and a
        // failed read leaves both sentinels in place.
        for (auto [key, expected, expectedText] :
             {std::tuple{&user, c.userReads, "user"}, std::tuple{&machine, c.machineReads, "machine"}}) {
            int32_t value = kSentinel;
            std::string text = kTextSentinel;
            EXPECT_EQ(key->QueryValue("Value", value), expected.has_value());
            EXPECT_EQ(key->QueryValue("Text", text), expected.has_value());
            EXPECT_EQ(value, expected.value_or(kSentinel));
            EXPECT_EQ(text, expected ? expectedText : kTextSentinel);
        }
    }
}

TYPED_TEST_P(StoreContract, AValueOfAnotherTypeReadsAsAbsent)
{
    struct Case {
        const char* line;
        std::optional<int32_t> dword;
        std::optional<std::string> text;
        bool stored = true; // a value of that name is there, readable or not
    };
    // dword lines read as signed 32-bit numbers, so ffffffff is -1 and 80000000 is INT32_MIN;
    // binary (hex:), qword (hex(b)) and multi-string (hex(7)) values read as neither number nor
    // text, yet HasValue still finds the name.
    const Case cases[] = {
        {"\"V\"=dword:00000021", 0x21, std::nullopt},
        {"\"V\"=dword:ffffffff", -1, std::nullopt},
        {"\"V\"=dword:80000000", INT32_MIN, std::nullopt},
        {"\"V\"=\"33\"", std::nullopt, "33"},
        {"\"V\"=hex:21,00,00,00", std::nullopt, std::nullopt},
        {"\"V\"=hex(b):21,00,00,00,00,00,00,00", std::nullopt, std::nullopt},
        {"\"V\"=hex(7):41,00,00,00,00,00", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        this->backend.Seed(Hive::CurrentUser, SectionOf(Hive::CurrentUser, kDwm) + c.line + "\n");
        const RegistryKey key(Hive::CurrentUser, kDwm);
        int32_t value = kSentinel;
        std::string text = kTextSentinel;
        EXPECT_EQ(key.QueryValue("V", value), c.dword.has_value());
        EXPECT_EQ(value, c.dword.value_or(kSentinel));
        EXPECT_EQ(key.QueryValue("V", text), c.text.has_value());
        EXPECT_EQ(text, c.text.value_or(kTextSentinel));
        EXPECT_EQ(key.HasValue("V"), c.stored);
        EXPECT_FALSE(key.HasValue("W"));
    }
}

// hex(2) values are expandable text stored as UTF-16LE; the variables are set through the backend
// for this test only, one to a path, one to an empty string and one unset.
TYPED_TEST_P(StoreContract, ExpandableTextExpandsSetVariablesOnly)
{
    const ScopedVariable<TypeParam> home("VELMORA_TEST_HOME", std::string("/home/anna"));
    const ScopedVariable<TypeParam> empty("VELMORA_TEST_EMPTY", std::string());
    const ScopedVariable<TypeParam> unset("VELMORA_TEST_UNSET", std::nullopt);
    struct Case {
        std::u16string stored;
        size_t perLine;
        std::string reads;
    };
    // An unset variable is kept as written; after its closing percent sign scanning goes on past
    // it, so in the fifth case the text VELMORA_TEST_HOME% that follows has no opening sign and
    // stays too. A lone percent, as in 50% off, is plain text, and an empty variable expands to
    // nothing.
    const Case cases[] = {
        {u"%VELMORA_TEST_HOME%/r.png", 0, "/home/anna/r.png"},
        {u"%VELMORA_TEST_HOME%/themes/atlas.png", 16, "/home/anna/themes/atlas.png"},
        {u"%VELMORA_TEST_UNSET%/r.png", 0, "%VELMORA_TEST_UNSET%/r.png"},
        {u"a%VELMORA_TEST_EMPTY%b", 0, "ab"},
        {u"%VELMORA_TEST_UNSET%VELMORA_TEST_HOME%", 0, "%VELMORA_TEST_UNSET%VELMORA_TEST_HOME%"},
        {u"%VELMORA_TEST_HOME%%VELMORA_TEST_HOME%", 0, "/home/anna/home/anna"},
        {u"50% off", 0, "50% off"},
        {u"Тема %VELMORA_TEST_HOME%", 6, "Тема /home/anna"},
        {u"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reads);
        // The dword after Path checks that continuation lines are consumed as part of Path and
        // that parsing resumes at the next line.
        this->backend.Seed(Hive::CurrentUser, SectionOf(Hive::CurrentUser, kDwm) + "\"Path\"=hex(2):" +
                                                  Utf16Hex(c.stored, c.perLine) + "\n\"After\"=dword:00000007\n");
        const RegistryKey key(Hive::CurrentUser, kDwm);
        std::string text = kTextSentinel;
        int32_t dword = kSentinel;
        EXPECT_TRUE(key.QueryValue("Path", text));
        EXPECT_EQ(text, c.reads);
        // Expandable text never reads as a number.
        EXPECT_FALSE(key.QueryValue("Path", dword));
        EXPECT_TRUE(key.QueryValue("After", dword)) << "the line after the continuation is its own";
        EXPECT_EQ(dword, 7);
    }
}

// Each value goes through SetValue and comes back through a second key object, so the store
// itself, not the writer, holds it; the cases cover backslashes and quotes that the file form must
// escape, brackets, semicolons, spaces at the ends, non-ASCII text, and percent signs that plain
// text must not expand.
TYPED_TEST_P(StoreContract, TextRoundTripsExactly)
{
    const std::string values[] = {
        "",
        "plain",
        "C:\\Windows\\Web\\",
        "\\\\server\\share\\\"quoted\"\\",
        "say \"hi\"",
        "\"",
        "\\",
        "Тема оформления «Аэро»",
        "%NOT_EXPANDED% in plain text",
        "  spaces around  ",
        "semi;colon = [brackets]",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        RegistryKey writer(Hive::CurrentUser, kDwm);
        EXPECT_EQ(writer.SetValue("Text", value), StoreStatus::Ok);
        const RegistryKey reader(Hive::CurrentUser, kDwm);
        std::string read = kTextSentinel;
        EXPECT_TRUE(reader.QueryValue("Text", read));
        EXPECT_EQ(read, value);
    }
}

TYPED_TEST_P(StoreContract, DwordRoundTripsExactly)
{
    // Covers zero, both ends of the signed range and a large negative number, so the sign bit must
    // survive writing and reading.
    for (int32_t value : {0, 1, -1, 0x21, 0x7FFFFFFF, INT32_MIN, -0x3BF19480}) {
        SCOPED_TRACE(value);
        RegistryKey writer(Hive::CurrentUser, kDesktop);
        EXPECT_EQ(writer.SetValue("Number", value), StoreStatus::Ok);
        const RegistryKey reader(Hive::CurrentUser, kDesktop);
        int32_t read = kSentinel;
        EXPECT_TRUE(reader.QueryValue("Number", read));
        EXPECT_EQ(read, value);
    }
}

// The seeded sections spell the main key with other capitals, and both hives must still find it
// under kDwm.
TYPED_TEST_P(StoreContract, KeyPathsAndValueNamesIgnoreCase)
{
    this->backend.Seed(Hive::CurrentUser,
                       "[HKEY_CURRENT_USER\\Software\\microsoft\\WINDOWS\\Dwm]\n\"BlurDeviation\"=dword:00000021\n");
    this->backend.Seed(Hive::LocalMachine, "[HKEY_LOCAL_MACHINE\\software\\Microsoft\\windows\\dWM]\n"
                                           "\"ColorizationOpaqueBlend\"=dword:00000001\n");
    const RegistryKey machine(Hive::LocalMachine, kDwm);
    int32_t value = kSentinel;
    EXPECT_TRUE(machine.QueryValue("colorizationopaqueblend", value));
    EXPECT_EQ(value, 1);

    RegistryKey user(Hive::CurrentUser, kDwm);
    EXPECT_TRUE(user.QueryValue("blurdeviation", value));
    EXPECT_EQ(value, 0x21);
    // Setting the name in other capitals replaces the existing value rather than adding a second
    // one, and deleting in mixed case removes it.
    EXPECT_EQ(user.SetValue("BLURDEVIATION", 5), StoreStatus::Ok);
    EXPECT_TRUE(user.QueryValue("BlurDeviation", value));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(user.DeleteValue("bLuRdEvIaTiOn"), StoreStatus::Ok);
    value = kSentinel;
    EXPECT_FALSE(user.QueryValue("BlurDeviation", value));
    EXPECT_EQ(value, kSentinel);
}

// Two sections for the same key and three names that differ only in case: the last line read, the
// text three, is the value, so a number query fails.
TYPED_TEST_P(StoreContract, TheLastOfDuplicateNamesCounts)
{
    this->backend.Seed(Hive::CurrentUser, SectionOf(Hive::CurrentUser, kDwm) +
                                              "\"Dup\"=dword:00000001\n\"Other\"=dword:00000009\n"
                                              "\"dup\"=dword:00000002\n" +
                                              SectionOf(Hive::CurrentUser, kDwm) + "\"DUP\"=\"three\"\n");
    RegistryKey key(Hive::CurrentUser, kDwm);
    int32_t value = kSentinel;
    std::string text;
    EXPECT_FALSE(key.QueryValue("Dup", value)) << "the last one is text";
    EXPECT_TRUE(key.QueryValue("Dup", text));
    EXPECT_EQ(text, "three");

    // Setting and then deleting must act on the name as a whole, so no earlier duplicate surfaces
    // afterwards, while Other is left alone.
    EXPECT_EQ(key.SetValue("Dup", 4), StoreStatus::Ok);
    EXPECT_TRUE(key.QueryValue("Dup", value));
    EXPECT_EQ(value, 4);
    EXPECT_EQ(key.DeleteValue("Dup"), StoreStatus::Ok);
    value = kSentinel;
    EXPECT_FALSE(key.QueryValue("Dup", value)) << "no earlier duplicate comes back";
    EXPECT_EQ(value, kSentinel);
    EXPECT_TRUE(key.QueryValue("Other", value));
    EXPECT_EQ(value, 9);
}

// Deleting an absent value from a key that exists is Ok, whether it was just deleted or never
// there.
TYPED_TEST_P(StoreContract, DeleteRemovesTheValueAndAbsentIsNoFailure)
{
    this->backend.Seed(Hive::CurrentUser,
                       SectionOf(Hive::CurrentUser, kDwm) + "\"Gone\"=dword:00000001\n\"Kept\"=\"k\"\n");
    RegistryKey key(Hive::CurrentUser, kDwm);
    EXPECT_EQ(key.DeleteValue("Gone"), StoreStatus::Ok);
    int32_t value = kSentinel;
    EXPECT_FALSE(key.QueryValue("Gone", value));
    EXPECT_EQ(value, kSentinel);
    EXPECT_EQ(key.DeleteValue("Gone"), StoreStatus::Ok) << "a second delete";
    EXPECT_EQ(key.DeleteValue("NeverThere"), StoreStatus::Ok);
    std::string text;
    EXPECT_TRUE(key.QueryValue("Kept", text));
    EXPECT_EQ(text, "k");

    // With the user hive cleared there is no store at all, and deleting from kDesktop is still Ok
    // because that key exists without a section.
    this->backend.Clear(Hive::CurrentUser);
    RegistryKey desktop(Hive::CurrentUser, kDesktop);
    EXPECT_EQ(desktop.DeleteValue("AutoColorization"), StoreStatus::Ok)
        << "a key that always exists, with no store at all";
}

TYPED_TEST_P(StoreContract, NumbersThatChangeTogetherAreSetAndDeletedAsAsked)
{
    this->backend.Seed(Hive::CurrentUser,
                       SectionOf(Hive::CurrentUser, kDwm) + "\"Old\"=dword:00000001\n\"Kept\"=\"k\"\n");
    RegistryKey key(Hive::CurrentUser, kDwm);
    // A change with no number deletes that name; applying the same list twice must also succeed,
    // since by then New and Negative are already set and Old and NeverThere already gone.
    const std::vector<RegistryKey::NumberChange> changes = {
        {"New", 5}, {"Old", std::nullopt}, {"NeverThere", std::nullopt}, {"Negative", -2}};
    EXPECT_EQ(key.SetNumbers(changes), StoreStatus::Ok);
    EXPECT_EQ(key.SetNumbers(changes), StoreStatus::Ok) << "again, with nothing left to change";
    int32_t value = kSentinel;
    EXPECT_TRUE(key.QueryValue("New", value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(key.QueryValue("Negative", value));
    EXPECT_EQ(value, -2);
    value = kSentinel;
    EXPECT_FALSE(key.QueryValue("Old", value));
    EXPECT_FALSE(key.HasValue("NeverThere"));
    std::string text;
    EXPECT_TRUE(key.QueryValue("Kept", text));
    EXPECT_EQ(text, "k");

    // Where the key cannot be written, nothing is.
    this->backend.Clear(Hive::CurrentUser);
    // kOther has no section once the hive is cleared, and the machine hive is never written, so
    // both refuse the whole list and keep none of it.
    RegistryKey other(Hive::CurrentUser, kOther);
    EXPECT_EQ(other.SetNumbers({{"New", 5}}), StoreStatus::NotStorable);
    EXPECT_FALSE(other.HasValue("New"));
    RegistryKey machine(Hive::LocalMachine, kDwm);
    EXPECT_EQ(machine.SetNumbers({{"New", 5}, {"Old", std::nullopt}}), StoreStatus::NotStorable);
    EXPECT_FALSE(machine.HasValue("New"));
}

TYPED_TEST_P(StoreContract, TheMachineHiveIsNeverWritten)
{
    this->backend.Seed(Hive::LocalMachine, SectionOf(Hive::LocalMachine, kDwm) + "\"Locked\"=dword:00000001\n");
    // The 64-bit view changes nothing: every write to the machine hive is refused and the seeded
    // value stays as it was.
    RegistryKey machine(Hive::LocalMachine, kDwm, RegistryKey::View::Registry64);
    EXPECT_EQ(machine.SetValue("Locked", 2), StoreStatus::NotStorable);
    EXPECT_EQ(machine.SetValue("New", std::string("x")), StoreStatus::NotStorable);
    EXPECT_EQ(machine.DeleteValue("Locked"), StoreStatus::NotStorable);
    int32_t value = kSentinel;
    std::string text = kTextSentinel;
    EXPECT_TRUE(machine.QueryValue("Locked", value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(machine.QueryValue("New", text));
    EXPECT_EQ(text, kTextSentinel);
    const RegistryKey user(Hive::CurrentUser, kDwm);
    value = kSentinel;
    EXPECT_FALSE(user.QueryValue("Locked", value)) << "nothing leaks into the user's hive";
    EXPECT_EQ(value, kSentinel);
}

TYPED_TEST_P(StoreContract, OnlyTheTwoUserKeysExistWithoutASection)
{
    struct Case {
        Hive hive;
        std::string path;
        bool exists;
    };
    // Every case uses the user hive; the DWM path matches in any case, but a key below it does not
    // exist without a section.
    const Case cases[] = {
        {Hive::CurrentUser, kDwm, true},
        {Hive::CurrentUser, "software\\microsoft\\windows\\dwm", true},
        {Hive::CurrentUser, kDesktop, true},
        {Hive::CurrentUser, kOther, false},
        {Hive::CurrentUser, kDwm + "\\Sub", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        this->backend.Clear(Hive::CurrentUser);
        RegistryKey key(c.hive, c.path);
        const StoreStatus expected = c.exists ? StoreStatus::Ok : StoreStatus::NotStorable;
        EXPECT_EQ(key.SetValue("Number", 3), expected);
        EXPECT_EQ(key.SetValue("Text", std::string("t")), expected);
        int32_t value = kSentinel;
        EXPECT_EQ(key.QueryValue("Number", value), c.exists);
        EXPECT_EQ(value, c.exists ? 3 : kSentinel);
        // Deleting from a key that does not exist is refused, unlike deleting an absent value from
        // one that does.
        EXPECT_EQ(key.DeleteValue("Number"), expected);
    }

    // Once the store has a section for it, any key can be written.
    this->backend.Seed(Hive::CurrentUser, SectionOf(Hive::CurrentUser, kOther));
    RegistryKey other(Hive::CurrentUser, kOther, RegistryKey::View::Registry32);
    EXPECT_EQ(other.SetValue("Number", 4), StoreStatus::Ok);
    int32_t value = kSentinel;
    EXPECT_TRUE(other.QueryValue("Number", value));
    EXPECT_EQ(value, 4);
    EXPECT_EQ(other.DeleteValue("Number"), StoreStatus::Ok);
    EXPECT_EQ(other.DeleteValue("Number"), StoreStatus::Ok);
}

TYPED_TEST_P(StoreContract, EveryQuerySeesTheStoreAsItIsNow)
{
    // Both keys are made before the store holds anything, so each query must reread the store:
    // seeding, writing through the other key and clearing all show up at the next read.
    const RegistryKey reader(Hive::CurrentUser, kDwm);
    RegistryKey writer(Hive::CurrentUser, kDwm);
    int32_t value = kSentinel;
    EXPECT_FALSE(reader.QueryValue("Live", value));
    this->backend.Seed(Hive::CurrentUser, SectionOf(Hive::CurrentUser, kDwm) + "\"Live\"=dword:00000001\n");
    EXPECT_TRUE(reader.QueryValue("Live", value));
    EXPECT_EQ(value, 1);
    this->backend.Seed(Hive::CurrentUser, SectionOf(Hive::CurrentUser, kDwm) + "\"Live\"=dword:00000002\n");
    EXPECT_TRUE(reader.QueryValue("Live", value));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(writer.SetValue("Live", 3), StoreStatus::Ok);
    EXPECT_TRUE(reader.QueryValue("Live", value));
    EXPECT_EQ(value, 3);
    this->backend.Clear(Hive::CurrentUser);
    value = kSentinel;
    EXPECT_FALSE(reader.QueryValue("Live", value));
    EXPECT_EQ(value, kSentinel);
}

// Every TYPED_TEST_P above must be listed here, or gtest rejects the registration.
REGISTER_TYPED_TEST_SUITE_P(StoreContract, EachHiveReadsOnlyItsOwnStore, AValueOfAnotherTypeReadsAsAbsent,
                            ExpandableTextExpandsSetVariablesOnly, TextRoundTripsExactly, DwordRoundTripsExactly,
                            KeyPathsAndValueNamesIgnoreCase, TheLastOfDuplicateNamesCounts,
                            DeleteRemovesTheValueAndAbsentIsNoFailure, NumbersThatChangeTogetherAreSetAndDeletedAsAsked,
                            TheMachineHiveIsNeverWritten, OnlyTheTwoUserKeysExistWithoutASection,
                            EveryQuerySeesTheStoreAsItIsNow);

} // namespace velmora::test::contract
