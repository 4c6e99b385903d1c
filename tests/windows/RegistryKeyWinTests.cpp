// The registry key on the real registry. The per-user hive of this process is
// a scratch key of its own for each test (the predefined key is redirected to
// it), so that the keys every Windows system has can be missing and nothing
// outside the scratch key is touched. Machine-wide values are written by the
// tests themselves, through the API, under a key of their own.
#include "platform/RegistryKey.h"

#include "tests/windows/helpers/WinTestSupport.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <vector>

namespace velmora::platform {

// Statuses by name in the tests' messages.
void PrintTo(StoreStatus status, std::ostream* out)
{
    // The names are looked up by the enumerator's numeric value, so their order has to follow
    // StoreStatus's own; a value past the end of the table prints as "?" rather than reading
    // outside it.
    static const char* const kNames[] = {"Ok",          "FileReadOnly", "FolderReadOnly", "Unreadable",
                                         "NotAnExport", "TooLarge",     "NotAFile",       "NotAFolder",
                                         "NoSpace",     "Locked",       "NotStorable",    "Failed"};
    const auto index = static_cast<size_t>(status);
    *out << (index < sizeof kNames / sizeof *kNames ? kNames[index] : "?");
}

} // namespace velmora::platform

using velmora::platform::RegistryKey;
using velmora::platform::StoreStatus;
using velmora::test::Utf8;
using velmora::test::Wide;

namespace {

using Hive = RegistryKey::Hive;
using View = RegistryKey::View;

// Both paths are relative to their hive and given in UTF-8 for RegistryKey; the raw helpers get
// them through Wide. In the scratch hive neither key exists until a test writes it.
constexpr char kDwmKey[] = "SOFTWARE\\Microsoft\\Windows\\DWM";
constexpr char kDesktopKey[] = "Control Panel\\Desktop";

// A value as the registry holds it, type and bytes, so the tests can check what RegistryKey stored
// without reading it back through RegistryKey.
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Reads in two calls: the first, with no buffer, only yields the size; the second fills a buffer
// of that size. A missing key, a missing value or any error gives nullopt. `view` adds a
// KEY_WOW64_* flag, and 0 keeps the process's own view.
std::optional<RawValue> RawGet(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view = 0)
{
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return std::nullopt;
    RawValue value;
    DWORD size = 0;
    LSTATUS error = RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size);
    if (error == ERROR_SUCCESS) {
        value.data.resize(size);
        error = RegQueryValueExW(key, name.c_str(), nullptr, &value.type, value.data.data(), &size);
    }
    RegCloseKey(key);
    if (error != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// Creates the key if it is missing. An ASSERT failure here marks the test failed but returns only
// from this helper, so the caller goes on.
void RawSet(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type, const void* data, DWORD size,
            REGSAM view = 0)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void RawSetDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD value, REGSAM view = 0)
{
    RawSet(root, path, name, REG_DWORD, &value, sizeof value, view);
}

void RawSetText(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text,
                DWORD type = REG_SZ)
{
    // The size counts the terminator, as TextOf expects: "kept" is 5 characters of 2 bytes, so 10
    // bytes.
    RawSet(root, path, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Opens for query only, so a key that exists but denies reading counts as absent.
bool KeyExists(HKEY root, const std::wstring& path, REGSAM view = 0)
{
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Only a REG_DWORD of exactly four bytes counts; a two-byte REG_DWORD gives nullopt.
std::optional<DWORD> DwordOf(const std::optional<RawValue>& value)
{
    if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD))
        return std::nullopt;
    DWORD word;
    std::memcpy(&word, value->data.data(), sizeof word);
    return word;
}

// Only REG_SZ counts, not REG_EXPAND_SZ. The bytes must be whole characters ending in a NUL, and
// one terminator is dropped: 10 bytes of "kept\0" give 5 characters, then "kept". Empty data gives
// nullopt.
std::optional<std::wstring> TextOf(const std::optional<RawValue>& value)
{
    if (!value || value->type != REG_SZ || value->data.size() % sizeof(wchar_t) != 0)
        return std::nullopt;
    std::wstring text(value->data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), value->data.data(), value->data.size());
    if (text.empty() || text.back() != L'\0')
        return std::nullopt; // stored without its terminator
    text.pop_back();
    return text;
}

// The process id keeps parallel test processes apart, and the counter, shared by all tests in the
// process, keeps successive tests apart.
std::wstring UniqueName(const wchar_t* prefix)
{
    static unsigned counter = 0;
    return std::wstring(prefix) + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

// A per-user hive of the test's own for each test, and a machine-wide key of
// its own that is removed afterwards in both views.
class RegistryKeyTest : public ::testing::Test {
protected:
    // The scratch key is made under the real per-user hive first. Once the predefined key is
    // redirected, every HKEY_CURRENT_USER open in this process lands inside the empty scratch key,
    // RegistryKey's opens included. The machine-wide key is only named here; the tests that need
    // it create it.
    void SetUp() override
    {
        scratchPath = L"Software\\VelmoraTests\\" + UniqueName(L"user-");
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, scratchPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &scratch, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, scratch), ERROR_SUCCESS);
        machinePath = L"Software\\VelmoraTests\\" + UniqueName(L"machine-");
    }

    void TearDown() override
    {
        // The list is moved out first because Restrict appends to `restricted` while the loop
        // runs. Each restricted key gets full access for everyone back, so that the tree can be
        // deleted.
        const std::vector<std::wstring> keys = std::move(restricted);
        for (const std::wstring& path : keys)
            Restrict(path, L"D:P(A;;KA;;;WD)");
        // The redirection goes before the deletion: scratchPath is relative to the real hive and
        // would otherwise be looked up inside the scratch key itself.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (scratch) {
            RegCloseKey(scratch);
            RegDeleteTreeW(HKEY_CURRENT_USER, scratchPath.c_str());
        }
        // Tests write the machine-wide key in both views, so each view's copy is removed. Only the
        // last component, "machine-<pid>-<n>", is deleted under a parent opened in that view.
        for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            HKEY parent;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\VelmoraTests", 0, KEY_ALL_ACCESS | view, &parent) ==
                ERROR_SUCCESS) {
                RegDeleteTreeW(parent, machinePath.substr(machinePath.find_last_of(L'\\') + 1).c_str());
                RegCloseKey(parent);
            }
        }
    }

    // Gives the per-user key at `path` the access control list `sddl`, made
    // for everyone (the test's own user among them).
    void Restrict(const std::wstring& path, const wchar_t* sddl)
    {
        // Creating rather than opening lets a test restrict a key that does not exist yet.
        // WRITE_DAC is the only right asked for.
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, WRITE_DAC, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
        EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
        LocalFree(descriptor);
        RegCloseKey(key);
        // Recorded so that TearDown can give the key full access again and delete it.
        restricted.push_back(path);
    }

    // Held open until TearDown; the redirected hive points at this handle.
    HKEY scratch = nullptr;
    std::wstring scratchPath;
    std::wstring machinePath;
    std::vector<std::wstring> restricted;
};

// Machine-wide values live in the registry's two views of the software key:
// the key reads the view it asks for.
TEST_F(RegistryKeyTest, ReadsTheViewTheKeyAsksFor)
{
    // Different values in the two views show which view a read reaches.
    RawSetDword(HKEY_LOCAL_MACHINE, machinePath, L"Which", 64, KEY_WOW64_64KEY);
    RawSetDword(HKEY_LOCAL_MACHINE, machinePath, L"Which", 32, KEY_WOW64_32KEY);
    ASSERT_EQ(DwordOf(RawGet(HKEY_LOCAL_MACHINE, machinePath, L"Which", KEY_WOW64_32KEY)), 32u)
        << "the system keeps one software key for both views";

    // The default view is the process's own: a 64-bit build reads 64, a 32-bit build 32.
    const DWORD nativeView = sizeof(void*) == 8 ? 64 : 32;
    const struct {
        View view;
        DWORD expected;
    } cases[] = {{View::Registry64, 64}, {View::Registry32, 32}, {View::Default, nativeView}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const RegistryKey key(Hive::LocalMachine, Utf8(machinePath), c.view);
        int32_t value = -1;
        ASSERT_TRUE(key.QueryValue("Which", value));
        EXPECT_EQ(value, static_cast<int32_t>(c.expected));
    }
}

// Per-user keys of COM classes are the ones that have two views; a write
// through the key lands in the view it asks for and only there.
TEST_F(RegistryKeyTest, WritesLandInTheViewTheKeyAsksFor)
{
    // The key name is unique, and it is deleted from both views before and after each case.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr); // views exist only on the real hive
    const std::wstring path = L"Software\\Classes\\CLSID\\" + UniqueName(L"{velmora-test-") + L"}";
    RawSetDword(HKEY_CURRENT_USER, path, L"Probe", 64, KEY_WOW64_64KEY);
    // A 64 read through the 32-bit view means both views are one key, and the test could not tell
    // them apart.
    const bool shared = DwordOf(RawGet(HKEY_CURRENT_USER, path, L"Probe", KEY_WOW64_32KEY)) == 64u;
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
        RegDeleteKeyExW(HKEY_CURRENT_USER, path.c_str(), view, 0);
    if (shared)
        GTEST_SKIP() << "this system keeps one view of the per-user class keys";

    const struct {
        View view;
        REGSAM holds, lacks;
    } cases[] = {{View::Registry64, KEY_WOW64_64KEY, KEY_WOW64_32KEY},
                 {View::Registry32, KEY_WOW64_32KEY, KEY_WOW64_64KEY}};
    for (const auto& c : cases) {
        RegistryKey key(Hive::CurrentUser, Utf8(path), c.view);
        // Only the key in the tested view is created, so a write into the other view would show up
        // as the value appearing there.
        RawSetDword(HKEY_CURRENT_USER, path, L"Exists", 1, c.holds); // only existing keys are written
        EXPECT_EQ(key.SetValue("Value", 7), StoreStatus::Ok);
        EXPECT_EQ(DwordOf(RawGet(HKEY_CURRENT_USER, path, L"Value", c.holds)), 7u);
        EXPECT_FALSE(RawGet(HKEY_CURRENT_USER, path, L"Value", c.lacks).has_value());
        for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
            RegDeleteKeyExW(HKEY_CURRENT_USER, path.c_str(), view, 0);
    }
}

TEST_F(RegistryKeyTest, NumbersAndTextsAreStoredWithTheirRegistryTypes)
{
    RawSetDword(HKEY_CURRENT_USER, Wide(kDwmKey), L"Existing", 0);
    RegistryKey key(Hive::CurrentUser, kDwmKey);

    EXPECT_EQ(key.SetValue("Blur", -2), StoreStatus::Ok);
    // -2 is stored as its two's-complement word, 0xFFFFFFFE, and reads back as -2.
    EXPECT_EQ(DwordOf(RawGet(HKEY_CURRENT_USER, Wide(kDwmKey), L"Blur")), 0xFFFFFFFEu);
    int32_t number = 0;
    EXPECT_TRUE(key.QueryValue("Blur", number));
    EXPECT_EQ(number, -2);

    EXPECT_EQ(key.SetValue("Atlas", std::string("C:\\themes\\atlas.png")), StoreStatus::Ok);
    // TextOf accepts only REG_SZ, so a match also proves the type.
    EXPECT_EQ(TextOf(RawGet(HKEY_CURRENT_USER, Wide(kDwmKey), L"Atlas")), L"C:\\themes\\atlas.png");

    // A value of the other type is replaced by the write.
    EXPECT_EQ(key.SetValue("Blur", std::string("33")), StoreStatus::Ok);
    EXPECT_EQ(TextOf(RawGet(HKEY_CURRENT_USER, Wide(kDwmKey), L"Blur")), L"33");
    EXPECT_EQ(key.SetValue("Atlas", 5), StoreStatus::Ok);
    EXPECT_EQ(DwordOf(RawGet(HKEY_CURRENT_USER, Wide(kDwmKey), L"Atlas")), 5u);

    // Deleting removes the value; deleting an absent value is no failure.
    EXPECT_EQ(key.DeleteValue("Atlas"), StoreStatus::Ok);
    EXPECT_FALSE(RawGet(HKEY_CURRENT_USER, Wide(kDwmKey), L"Atlas").has_value());
    EXPECT_EQ(key.DeleteValue("Atlas"), StoreStatus::Ok);

    // Nothing stays open: a closed key works as before.
    key.Close();
    // The write after Close succeeds, so the key opens again when it is needed.
    EXPECT_EQ(key.SetValue("Blur", 3), StoreStatus::Ok);
    EXPECT_TRUE(key.QueryValue("Blur", number));
    EXPECT_EQ(number, 3);
}

TEST_F(RegistryKeyTest, ExpandableTextComesBackExpanded)
{
    // The Cyrillic text checks that expansion keeps non-ASCII characters through the conversion to
    // UTF-8.
    ASSERT_TRUE(SetEnvironmentVariableW(L"VELMORA_TEST_THEMES", L"C:\\Темы"));
    SetEnvironmentVariableW(L"VELMORA_TEST_UNSET", nullptr);
    // An unset variable's reference stays as written, and REG_SZ text is never expanded, even with
    // references in it.
    const struct {
        const wchar_t* stored;
        DWORD type;
        const char* expected;
    } cases[] = {
        {L"%VELMORA_TEST_THEMES%\\атлас.png", REG_EXPAND_SZ, "C:\\Темы\\атлас.png"},
        {L"%VELMORA_TEST_THEMES%%VELMORA_TEST_THEMES%", REG_EXPAND_SZ, "C:\\ТемыC:\\Темы"},
        {L"%VELMORA_TEST_UNSET%\\a.png", REG_EXPAND_SZ, "%VELMORA_TEST_UNSET%\\a.png"},
        {L"no references", REG_EXPAND_SZ, "no references"},
        {L"%VELMORA_TEST_THEMES%\\атлас.png", REG_SZ, "%VELMORA_TEST_THEMES%\\атлас.png"},
    };
    const RegistryKey key(Hive::CurrentUser, kDwmKey);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        RawSetText(HKEY_CURRENT_USER, Wide(kDwmKey), L"CustomThemeAtlas", c.stored, c.type);
        // The sentinel shows that a successful read replaces the whole string.
        std::string value = "untouched";
        ASSERT_TRUE(key.QueryValue("CustomThemeAtlas", value));
        EXPECT_EQ(value, c.expected);
    }
    SetEnvironmentVariableW(L"VELMORA_TEST_THEMES", nullptr);
}

TEST_F(RegistryKeyTest, ValuesOfAnotherTypeReadAsAbsent)
{
    // The same four bytes serve as binary, big-endian and none. Only a four-byte REG_DWORD reads
    // as a number and only REG_SZ as text. The sentinels show that a refused read leaves the
    // variable as it was, while HasValue sees the value whatever its type.
    const BYTE bytes[] = {1, 0, 0, 0};
    const uint64_t quad = 7;
    const wchar_t multi[] = L"a\0b\0";
    const wchar_t text[] = L"12";
    const DWORD word = 12;
    const WORD shortWord = 12;
    const struct {
        const char* label;
        DWORD type;
        const void* data;
        DWORD size;
        bool readsAsNumber, readsAsText;
    } cases[] = {
        {"binary", REG_BINARY, bytes, sizeof bytes, false, false},
        {"qword", REG_QWORD, &quad, sizeof quad, false, false},
        {"multi-text", REG_MULTI_SZ, multi, sizeof multi, false, false},
        {"big-endian dword", REG_DWORD_BIG_ENDIAN, bytes, sizeof bytes, false, false},
        {"none", REG_NONE, bytes, sizeof bytes, false, false},
        {"dword of two bytes", REG_DWORD, &shortWord, sizeof shortWord, false, false},
        {"text", REG_SZ, text, sizeof text, false, true},
        {"dword", REG_DWORD, &word, sizeof word, true, false},
    };
    const RegistryKey key(Hive::CurrentUser, kDwmKey);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case overwrites the same value with a new type and data.
        RawSet(HKEY_CURRENT_USER, Wide(kDwmKey), L"Value", c.type, c.data, c.size);
        int32_t number = -7;
        std::string value = "untouched";
        EXPECT_EQ(key.QueryValue("Value", number), c.readsAsNumber);
        EXPECT_EQ(number, c.readsAsNumber ? 12 : -7);
        EXPECT_EQ(key.QueryValue("Value", value), c.readsAsText);
        EXPECT_EQ(value, c.readsAsText ? "12" : "untouched");
        EXPECT_TRUE(key.HasValue("Value"));
    }
}

TEST_F(RegistryKeyTest, AbsentValuesAndKeysLeaveTheVariableAsItWas)
{
    // This creates the DWM key, so the first path is an existing key without the value and the
    // second a key that does not exist.
    RawSetDword(HKEY_CURRENT_USER, Wide(kDwmKey), L"Other", 1);
    for (const char* path : {kDwmKey, "Software\\Velmora\\Nowhere"}) {
        SCOPED_TRACE(path);
        const RegistryKey key(Hive::CurrentUser, path);
        int32_t number = 41;
        std::string text = "default";
        EXPECT_FALSE(key.QueryValue("Missing", number));
        EXPECT_FALSE(key.QueryValue("Missing", text));
        EXPECT_FALSE(key.HasValue("Missing"));
        EXPECT_EQ(number, 41);
        EXPECT_EQ(text, "default");
    }
}

// The cases are a Cyrillic path, a character outside the basic plane (a surrogate pair in UTF-16,
// four bytes in UTF-8), and empty text, stored as just its terminator. The Desktop key is missing
// at first, so the first write also creates it.
TEST_F(RegistryKeyTest, CyrillicNamesAndTextsRoundTrip)
{
    RegistryKey key(Hive::CurrentUser, kDesktopKey);
    const struct {
        const char* name;
        const char* text;
        const wchar_t* wideName;
        const wchar_t* wideText;
    } cases[] = {
        {"Фон", "C:\\Пользователи\\Аня\\Изображения\\фон.png", L"Фон", L"C:\\Пользователи\\Аня\\Изображения\\фон.png"},
        {"ёЁ", "Ёлка 🎄 ещё", L"ёЁ", L"Ёлка \U0001F384 ещё"},
        {"Empty", "", L"Empty", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(key.SetValue(c.name, std::string(c.text)), StoreStatus::Ok);
        EXPECT_EQ(TextOf(RawGet(HKEY_CURRENT_USER, Wide(kDesktopKey), c.wideName)), std::wstring(c.wideText));
        std::string back;
        EXPECT_TRUE(key.QueryValue(c.name, back));
        EXPECT_EQ(back, c.text);
        EXPECT_TRUE(key.HasValue(c.name));
    }
}

// Each case is refused before anything is written, and the earlier "kept" stays. A NUL inside
// would cut REG_SZ text short.
TEST_F(RegistryKeyTest, TextsTheRegistryCannotKeepAreRefused)
{
    RawSetText(HKEY_CURRENT_USER, Wide(kDwmKey), L"Atlas", L"kept");
    RegistryKey key(Hive::CurrentUser, kDwmKey);
    const std::string cases[] = {
        std::string("\xC3\x28", 2),       // not UTF-8
        std::string("\xED\xA0\x80", 3),   // an encoded surrogate
        std::string("before\0after", 12), // a NUL inside
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(key.SetValue("Atlas", text), StoreStatus::NotStorable);
        EXPECT_EQ(TextOf(RawGet(HKEY_CURRENT_USER, Wide(kDwmKey), L"Atlas")), L"kept");
    }
    // Value names go through the same check as texts.
    EXPECT_EQ(key.SetValue(std::string("\xFF", 1), 1), StoreStatus::NotStorable);
}

// Writes and deletes are refused on a machine-wide key whether it exists, is missing or is the
// system's own. Afterwards nothing has changed and the missing key has not been created.
TEST_F(RegistryKeyTest, MachineKeyIsNeverWritten)
{
    RawSetDword(HKEY_LOCAL_MACHINE, machinePath, L"Blur", 10, KEY_WOW64_64KEY);
    RegistryKey existing(Hive::LocalMachine, Utf8(machinePath));
    RegistryKey missing(Hive::LocalMachine, Utf8(machinePath) + "\\Missing");
    RegistryKey dwm(Hive::LocalMachine, kDwmKey);

    for (RegistryKey* key : {&existing, &missing, &dwm}) {
        SCOPED_TRACE(key->GetPath());
        EXPECT_EQ(key->SetValue("Blur", 20), StoreStatus::NotStorable);
        EXPECT_EQ(key->SetValue("Text", std::string("x")), StoreStatus::NotStorable);
        EXPECT_EQ(key->DeleteValue("Blur"), StoreStatus::NotStorable);
    }
    EXPECT_EQ(DwordOf(RawGet(HKEY_LOCAL_MACHINE, machinePath, L"Blur", KEY_WOW64_64KEY)), 10u);
    EXPECT_FALSE(RawGet(HKEY_LOCAL_MACHINE, machinePath, L"Text", KEY_WOW64_64KEY).has_value());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, machinePath + L"\\Missing", KEY_WOW64_64KEY));
    EXPECT_FALSE(RawGet(HKEY_LOCAL_MACHINE, Wide(kDwmKey), L"Text", KEY_WOW64_64KEY).has_value());
}

// The two per-user keys every Windows system has are created by a write where
// they are missing; no other key is, and a deletion creates none.
TEST_F(RegistryKeyTest, OnlyTheKeysEverySystemHasAreCreated)
{
    // Paths match without regard to case. A subkey of the DWM key and the parent of the Desktop
    // key are not among the created ones.
    const struct {
        const char* path;
        bool created;
    } cases[] = {
        {kDwmKey, true},
        {kDesktopKey, true},
        {"control panel\\DESKTOP", true},
        {"Software\\Velmora", false},
        {"SOFTWARE\\Microsoft\\Windows\\DWM\\Sub", false},
        {"Control Panel", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Deleting the scratch key's subtree with a null path empties it, so each case starts with
        // no keys at all.
        RegDeleteTreeW(scratch, nullptr);
        ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, Wide(c.path)));
        RegistryKey key(Hive::CurrentUser, c.path);

        // On a missing known key a deletion has nothing to remove and is Ok, yet it leaves the key
        // absent; other paths are refused.
        EXPECT_EQ(key.DeleteValue("Value"), c.created ? StoreStatus::Ok : StoreStatus::NotStorable);
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Wide(c.path)));

        EXPECT_EQ(key.SetValue("Value", 1), c.created ? StoreStatus::Ok : StoreStatus::NotStorable);
        EXPECT_EQ(DwordOf(RawGet(HKEY_CURRENT_USER, Wide(c.path), L"Value")),
                  c.created ? std::optional<DWORD>(1) : std::nullopt);

        // The scratch key is emptied again, so the text write also has to create the key.
        RegDeleteTreeW(scratch, nullptr);
        EXPECT_EQ(key.SetValue("Text", std::string("t")), c.created ? StoreStatus::Ok : StoreStatus::NotStorable);
        EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, Wide(c.path)), c.created);
    }
}

// A key the user may read but not write: what would change the store is
// refused with the reason, what would not is no failure.
TEST_F(RegistryKeyTest, ReadOnlyKeyRefusesOnlyChanges)
{
    RawSetDword(HKEY_CURRENT_USER, Wide(kDwmKey), L"Blur", 30);
    RawSetText(HKEY_CURRENT_USER, Wide(kDwmKey), L"Atlas", L"a.png");
    // The protected list grants everyone read, change of the access list and delete, but not
    // setting values. The last two rights let TearDown reopen and remove the key.
    Restrict(Wide(kDwmKey), L"D:P(A;;KRWDSD;;;WD)");
    HKEY probe;
    // Without enforcement the refusals below could not happen; the ASSERT ends the test instead.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Wide(kDwmKey).c_str(), 0, KEY_SET_VALUE, &probe), ERROR_ACCESS_DENIED)
        << "this system does not enforce the key's access list";

    RegistryKey key(Hive::CurrentUser, kDwmKey);
    EXPECT_EQ(key.SetValue("Blur", 31), StoreStatus::FileReadOnly);
    EXPECT_EQ(key.SetValue("Atlas", std::string("b.png")), StoreStatus::FileReadOnly);
    EXPECT_EQ(key.SetValue("New", 1), StoreStatus::FileReadOnly);
    EXPECT_EQ(key.DeleteValue("Blur"), StoreStatus::FileReadOnly);

    // Writing the value already stored, or deleting an absent one, changes nothing and is Ok even
    // though the key cannot be written.
    EXPECT_EQ(key.SetValue("Blur", 30), StoreStatus::Ok);
    EXPECT_EQ(key.SetValue("Atlas", std::string("a.png")), StoreStatus::Ok);
    EXPECT_EQ(key.DeleteValue("Missing"), StoreStatus::Ok);

    int32_t blur = 0;
    EXPECT_TRUE(key.QueryValue("Blur", blur));
    EXPECT_EQ(blur, 30);
    EXPECT_EQ(key.ReadStatus(), StoreStatus::Ok);
}

TEST_F(RegistryKeyTest, ReadStatusTellsAnUnreadableKey)
{
    RawSetDword(HKEY_CURRENT_USER, Wide(kDwmKey), L"Blur", 30);
    RawSetDword(HKEY_CURRENT_USER, Wide(kDesktopKey), L"AutoColorization", 1);
    // The Desktop key gets write, change of the access list and delete, but no read.
    Restrict(Wide(kDesktopKey), L"D:P(A;;KWWDSD;;;WD)");

    const struct {
        const char* path;
        StoreStatus expected;
    } cases[] = {
        {kDwmKey, StoreStatus::Ok},
        {"Software\\Velmora\\Nothing\\Yet", StoreStatus::Ok},
        {kDesktopKey, StoreStatus::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RegistryKey(Hive::CurrentUser, c.path).ReadStatus(), c.expected);
    }
    int32_t value = 5;
    // The refused read leaves the variable as it was.
    EXPECT_FALSE(RegistryKey(Hive::CurrentUser, kDesktopKey).QueryValue("AutoColorization", value));
    EXPECT_EQ(value, 5);
}

// The location is the hive's full name joined to the path as given, with its case kept.
TEST_F(RegistryKeyTest, StoreLocationNamesTheHiveAndThePath)
{
    const struct {
        Hive hive;
        const char* path;
        const char* expected;
    } cases[] = {
        {Hive::CurrentUser, kDwmKey, "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM"},
        {Hive::LocalMachine, kDwmKey, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\DWM"},
        {Hive::CurrentUser, kDesktopKey, "HKEY_CURRENT_USER\\Control Panel\\Desktop"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegistryKey(c.hive, c.path).StoreLocation(), c.expected);
}

} // namespace
