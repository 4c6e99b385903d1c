// The window tests' sandbox on Windows: the registry's per-user and
// machine-wide roots redirected, for this process, to temporary keys; the test
// compositor module (the dwmapi.dll in the system's place) answering from a
// state file of the sandbox's own and recording every call there; and a
// window of class "Dwm" on a thread of its own that records what it is sent.

#include "TestSandbox_win.h"

#include "tests/windows/helpers/TestCompositorState.h"
#include "tests/windows/helpers/WinTestSupport.h"

#include "platform/Compositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace velmora::test {

namespace {

using velmora::test::CompositorAnswer;
using velmora::test::Utf8;
using velmora::test::Wide;

// What a compositor that was never configured holds.
constexpr ColorizationParameters kFreshCompositor = {0xBF6BB7FA, 0xBF6BB7FA, 71, 0, 29, 1, 0};

// ---- Reading a key tree as text

struct NamedValue {
    // An empty name stands for the key's unnamed default value, which LineOf writes as @= instead
    // of a quoted name.
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Reads each value in two calls, the first with no data buffer so that it only reports the size,
// and stops at the first failing call, which includes ERROR_NO_MORE_ITEMS after the last value.
// Sorting by name makes two dumps of the same values compare equal whatever order the registry
// enumerates them in.
std::vector<NamedValue> ValuesOf(HKEY key)
{
    std::vector<NamedValue> values;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        // The length goes in as the buffer's capacity in characters and comes back as the name's
        // length without its terminator.
        DWORD nameLength = 16384, type = 0, size = 0;
        LSTATUS error = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size);
        if (error != ERROR_SUCCESS)
            break;
        NamedValue value{std::wstring(name, nameLength), type, std::vector<BYTE>(size)};
        // Reset because the first call overwrote it with the name's length; left that way, the
        // second call would get a capacity with no room for the terminator.
        nameLength = 16384;
        error = RegEnumValueW(key, index, name, &nameLength, nullptr, &value.type, value.data.data(), &size);
        if (error != ERROR_SUCCESS)
            break;
        // The second call reports the bytes it actually wrote, which can be fewer than the size
        // the first call gave.
        value.data.resize(size);
        values.push_back(std::move(value));
    }
    std::sort(values.begin(), values.end(), [](const NamedValue& a, const NamedValue& b) { return a.name < b.name; });
    return values;
}

// Subkey names are sorted like values, so a dump does not depend on enumeration order; the loop
// ends at the first failing call.
std::vector<std::wstring> SubkeysOf(HKEY key)
{
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One value as an export line; texts as they stand, without escapes.
std::string LineOf(const NamedValue& value)
{
    // A value named Mode starts as "Mode"= and the unnamed value as @=.
    std::string line = value.name.empty() ? "@=" : "\"" + Utf8(value.name) + "\"=";
    char hex[16];
    // Only a REG_DWORD of exactly four bytes prints as a word, as eight hex digits, so 30 becomes
    // dword:0000001e.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD word;
        std::memcpy(&word, value.data.data(), 4);
        std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(word));
        return line + "dword:" + hex;
    }
    // The bytes are read as UTF-16 code units, and one trailing terminator is dropped, so the
    // bytes of L"ab" with its terminator print as "ab".
    if (value.type == REG_SZ && value.data.size() % 2 == 0) {
        std::wstring text(value.data.size() / 2, L'\0');
        std::memcpy(text.data(), value.data.data(), value.data.size());
        if (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return line + "\"" + Utf8(text) + "\"";
    }
    // Everything else prints as raw bytes: REG_BINARY as hex: and any other type with its type
    // number in hex, so type 7 prints as hex(7):.
    if (value.type == REG_BINARY) {
        line += "hex:";
    } else {
        std::snprintf(hex, sizeof hex, "hex(%lx):", static_cast<unsigned long>(value.type));
        line += hex;
    }
    for (size_t i = 0; i < value.data.size(); ++i) {
        // The comma goes only between bytes, so the bytes 01 and ab become 01,ab.
        std::snprintf(hex, sizeof hex, i ? ",%02x" : "%02x", value.data[i]);
        line += hex;
    }
    return line;
}

// Renders the key's last-write time as sixteen hex digits, high half first; UserMark and
// MachineMark gather these into a mark's identity, so a rewritten key differs from an untouched
// one even when its values read the same.
std::string LastWriteOf(HKEY key)
{
    FILETIME written{};
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     &written);
    char text[40];
    std::snprintf(text, sizeof text, "%08lx%08lx", static_cast<unsigned long>(written.dwHighDateTime),
                  static_cast<unsigned long>(written.dwLowDateTime));
    return text;
}

// Every key under `key` that holds a value or nothing below it, as a section
// with its values; with `times`, every key's last write as well.
void Dump(HKEY key, const std::string& path, std::string& content, std::string* times)
{
    // The root, with an empty path, never gets a section, and neither does a key that holds only
    // subkeys, so only keys with values and empty leaves appear, each under its full backslash
    // path.
    const std::vector<NamedValue> values = ValuesOf(key);
    const std::vector<std::wstring> subkeys = SubkeysOf(key);
    if (!path.empty() && (!values.empty() || subkeys.empty())) {
        content += "[" + path + "]\n";
        for (const NamedValue& value : values)
            content += LineOf(value) + "\n";
    }
    // With times, every key is listed, including the root as (root) and the keys that got no
    // section.
    if (times)
        *times += (path.empty() ? "(root)" : path) + " " + LastWriteOf(key) + "\n";
    for (const std::wstring& name : subkeys) {
        HKEY child = nullptr;
        // A subkey that cannot be opened for reading is left out of both texts together with
        // everything below it.
        if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS)
            continue;
        Dump(child, path.empty() ? Utf8(name) : path + "\\" + Utf8(name), content, times);
        RegCloseKey(child);
    }
}

// ---- Export text into a key tree

std::string Unquote(const std::string& quoted, size_t& at)
{
    // at must point at the opening quote; a backslash takes the next character as it is, so "a\"b"
    // reads as a"b, and at ends one past the closing quote, where an = is expected.
    std::string text;
    for (++at; at < quoted.size() && quoted[at] != '"'; ++at) {
        if (quoted[at] == '\\' && at + 1 < quoted.size())
            ++at;
        text += quoted[at];
    }
    ++at; // past the closing quote
    return text;
}

// Two hex digits make each byte, with commas and spaces skipped, so "01, ab" gives the bytes 0x01
// and 0xab.
std::vector<BYTE> HexBytes(const std::string& pairs)
{
    std::vector<BYTE> bytes;
    for (size_t at = 0; at < pairs.size();) {
        if (pairs[at] == ',' || pairs[at] == ' ') {
            ++at;
            continue;
        }
        bytes.push_back(static_cast<BYTE>(std::stoul(pairs.substr(at, 2), nullptr, 16)));
        at += 2;
    }
    return bytes;
}

// Imports the sections of `hiveName` from `text` under `root`, which stands
// for the hive.
void Import(HKEY root, const std::string& hiveName, const std::string& text)
{
    // Logical lines: a line ending in a backslash goes on in the next one.
    std::vector<std::string> lines;
    // Collects one logical line across its continuation lines.
    std::string pending;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only continuation lines lose their leading spaces; the first physical line of a logical
        // line is kept as it stands.
        const size_t first = pending.empty() ? 0 : line.find_first_not_of(' ');
        pending += line.substr(first == std::string::npos ? line.size() : first);
        if (!pending.empty() && pending.back() == '\\' && pending.find("=hex") != std::string::npos) {
            pending.pop_back();
            continue;
        }
        lines.push_back(pending);
        pending.clear();
    }

    HKEY key = nullptr;
    for (const std::string& line : lines) {
        // Blank lines, comment lines and the header line are skipped.
        if (line.empty() || line[0] == ';' || line.rfind("Windows Registry Editor", 0) == 0)
            continue;
        // A new section closes the previous key; until a section opens a key, key stays null and
        // value lines are reported as failures.
        if (line[0] == '[') {
            if (key)
                RegCloseKey(key);
            key = nullptr;
            const std::string section = line.substr(1, line.find(']') - 1);
            // A section must lie under the hive's own name: with hiveName HKEY_CURRENT_USER, the
            // section HKEY_CURRENT_USER\Software\X makes Software\X under root.
            if (section.rfind(hiveName + "\\", 0) != 0) {
                ADD_FAILURE() << "a section of another hive: " << section;
                continue;
            }
            const std::wstring path = Wide(section.substr(hiveName.size() + 1));
            if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
                ERROR_SUCCESS)
                ADD_FAILURE() << "cannot make " << section;
            continue;
        }
        // A line outside any opened section, or one that does not start with a quoted name, is
        // reported rather than stored.
        if (!key || line[0] != '"') {
            ADD_FAILURE() << "not a value line of a section: " << line;
            continue;
        }
        size_t at = 0;
        const std::wstring name = Wide(Unquote(line, at));
        if (at >= line.size() || line[at] != '=') {
            ADD_FAILURE() << "no value in " << line;
            continue;
        }
        const std::string data = line.substr(at + 1);
        LSTATUS error = ERROR_SUCCESS;
        // The digits after dword: are hex, so dword:0000000c stores 12 as four bytes.
        if (data.rfind("dword:", 0) == 0) {
            const DWORD word = static_cast<DWORD>(std::stoul(data.substr(6), nullptr, 16));
            error = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), 4);
        } else if (data[0] == '"') {
            size_t textAt = 0;
            const std::wstring value = Wide(Unquote(data, textAt));
            error = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        } else if (data.rfind("hex", 0) == 0) {
            DWORD type = REG_BINARY;
            size_t colon = data.find(':');
            // hex(N): carries its type in hex between the parentheses; a plain hex: stays
            // REG_BINARY.
            if (data[3] == '(')
                type = static_cast<DWORD>(std::stoul(data.substr(4, data.find(')') - 4), nullptr, 16));
            const std::vector<BYTE> bytes = HexBytes(data.substr(colon + 1));
            error = RegSetValueExW(key, name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
        } else {
            ADD_FAILURE() << "a value of a kind the sandbox does not import: " << line;
        }
        if (error != ERROR_SUCCESS)
            ADD_FAILURE() << "cannot store " << line;
    }
    if (key)
        RegCloseKey(key);
}

// Removes the contents but keeps root itself, since the sandbox goes on using its open handle as
// the redirected hive.
void Empty(HKEY root)
{
    for (const std::wstring& name : SubkeysOf(root))
        RegDeleteTreeW(root, name.c_str()); // the key and everything in it
    for (const NamedValue& value : ValuesOf(root))
        RegDeleteValueW(root, value.name.c_str());
}

// Example: pictures/a.png becomes pictures\a.png.
std::string Backslashes(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Messages the compositor's window records: its two, and the application
// range from WM_APP (the record notice among them).
bool Recorded(UINT message)
{
    // Registered window messages start at 0xC000, so the upper bound keeps just the application
    // range.
    return message == velmora::platform::kMessageThemeChanged ||
           message == velmora::platform::kMessageColorizationChanged || (message >= WM_APP && message < 0xC000);
}

// Lies inside the recorded range, which is why WindowProc checks for it before Recorded.
constexpr UINT kQuit = WM_APP + 0x3FF0; // ends the window's thread; never recorded

} // namespace

// Holds every platform resource of one sandbox; TestSandbox owns it through platform, and its
// destructor undoes the constructor's steps in reverse order.
struct TestSandbox::Platform {
    Platform();
    ~Platform();

    std::string Content(HKEY root) const
    {
        std::string content;
        Dump(root, "", content, nullptr);
        return content;
    }

    // Declared before folder and stateFile, so it is built first and its path exists when their
    // initializers read it.
    velmora::test::TemporaryFolder temporary;
    std::string folder;
    std::wstring stateFile;

    // The keys that stand for the two hives, under a key of the sandbox's own.
    std::wstring basePath;
    HKEY user = nullptr;
    HKEY machine = nullptr;

    // The compositor's window and what it recorded.
    std::thread windowThread;
    HWND window = nullptr;
    // Mutable so the const readers can lock it; WindowProc pushes records on the window's thread
    // while tests read on their own.
    mutable std::mutex mutex;
    std::vector<Message> messages;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void RunWindow(std::promise<HWND>& ready);
};

namespace {
// WindowProc is static and reaches the sandbox only through this pointer; it is set before the
// window's thread starts and cleared only after that thread has ended.
TestSandbox::Platform* g_sandbox = nullptr;
} // namespace

// Runs on the window's thread, from the loop in RunWindow.
LRESULT CALLBACK TestSandbox::Platform::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kQuit) {
        DestroyWindow(window);
        PostQuitMessage(0);
        return 0;
    }
    // Unrecorded messages, and any that arrive after the sandbox is gone, get default handling.
    if (!Recorded(message) || !g_sandbox)
        return DefWindowProcW(window, message, wParam, lParam);
    // Each record carries a dump of the user store taken as the message arrives, so a test can
    // tell whether a value was stored before the compositor was told.
    Message m{message, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam),
              g_sandbox->Content(g_sandbox->user)};
    std::lock_guard<std::mutex> lock(g_sandbox->mutex);
    g_sandbox->messages.push_back(std::move(m));
    return 0;
}

TestSandbox::Platform::Platform() : folder(Utf8(temporary.Path())), stateFile(temporary.Path() + L"compositor.state")
{
    if (!folder.empty() && folder.back() == '\\')
        folder.pop_back();

    // The hives' stand-ins, made under the real per-user root before it is
    // redirected.
    basePath = L"Software\\Velmora Tests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64());
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (basePath + L"\\user").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &user, nullptr) != ERROR_SUCCESS ||
        RegCreateKeyExW(HKEY_CURRENT_USER, (basePath + L"\\machine").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &machine, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot make the sandbox's keys");
    if (RegOverridePredefKey(HKEY_CURRENT_USER, user) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine) != ERROR_SUCCESS)
        throw std::runtime_error("cannot redirect the registry's roots");

    // The compositor module answers as a compositor that was never configured
    // and keeps what is written to it.
    const CompositorAnswer answer{0, 0, kFreshCompositor};
    // The state file holds a full answer before the module is pointed at it.
    velmora::test::WriteWholeFile(stateFile, &answer, sizeof answer);
    SetEnvironmentVariableW(velmora::test::kCompositorStateVariable, stateFile.c_str());
    SetEnvironmentVariableW(velmora::test::kCompositorLiveVariable, L"1");

    // Set before the thread starts so that the first message the window gets can already find the
    // sandbox.
    g_sandbox = this;
    std::promise<HWND> ready;
    std::future<HWND> made = ready.get_future();
    // ready lives in this constructor's frame; passing it by reference holds because made.get()
    // waits for RunWindow's set_value before the constructor goes on.
    windowThread = std::thread([this, &ready] { RunWindow(ready); });
    window = made.get();
    // A null handle means RunWindow has already returned without entering its message loop.
    if (!window)
        throw std::runtime_error("cannot make the compositor's window");
}

void TestSandbox::Platform::RunWindow(std::promise<HWND>& ready)
{
    // The class is registered once per process and shared by every later sandbox; a failed
    // registration leaves windowClass zero, and then no window is made.
    static const ATOM windowClass = [] {
        WNDCLASSW description{};
        description.lpfnWndProc = &Platform::WindowProc;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = L"Dwm";
        return RegisterClassW(&description);
    }();
    // The window is made on this thread so that the loop below dispatches its messages.
    HWND made = windowClass ? CreateWindowExW(0, L"Dwm", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                              GetModuleHandleW(nullptr), nullptr)
                            : nullptr;
    // Reported before the loop, and also when null, so the constructor does not wait forever.
    ready.set_value(made);
    if (!made)
        return;
    MSG msg;
    // Ends when the kQuit handling posts WM_QUIT, or when GetMessageW fails.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
}

TestSandbox::Platform::~Platform()
{
    if (window) {
        DWORD_PTR ignored = 0;
        // Sent rather than posted, so the window is destroyed on its own thread before the join;
        // the wait is bounded at five seconds.
        SendMessageTimeoutW(window, kQuit, 0, 0, SMTO_NORMAL, 5000, &ignored);
    }
    if (windowThread.joinable())
        windowThread.join();
    // Cleared only after the join, so WindowProc never reads a sandbox that is being torn down.
    g_sandbox = nullptr;

    SetEnvironmentVariableW(velmora::test::kCompositorStateVariable, nullptr);
    SetEnvironmentVariableW(velmora::test::kCompositorLiveVariable, nullptr);

    // The redirection is undone before the handles close, so nothing is redirected to a closed
    // key.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegCloseKey(user);
    RegCloseKey(machine);
    // Removes the sandbox's key tree through the real per-user root, now that the override is
    // gone.
    RegDeleteTreeW(HKEY_CURRENT_USER, basePath.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, basePath.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Velmora Tests"); // only once no other sandbox has a key there
}

TestSandbox::TestSandbox() : platform(std::make_unique<Platform>())
{}

TestSandbox::~TestSandbox() = default;

HKEY UserRootOf(TestSandbox& sandbox)
{
    return sandbox.Own().user;
}

// Replaces the whole user store: the old content goes first, and every section of exportText must
// lie under HKEY_CURRENT_USER.
void TestSandbox::WriteUserStore(const std::string& exportText)
{
    Empty(platform->user);
    Import(platform->user, "HKEY_CURRENT_USER", exportText);
}

void TestSandbox::WriteMachineStore(const std::string& exportText)
{
    Empty(platform->machine);
    Import(platform->machine, "HKEY_LOCAL_MACHINE", exportText);
}

std::string TestSandbox::UserContent() const
{
    return platform->Content(platform->user);
}

std::string TestSandbox::MachineContent() const
{
    return platform->Content(platform->machine);
}

// The identity adds every key's last-write time, so rewriting a value with the same data still
// changes the mark.
TestSandbox::Mark TestSandbox::UserMark() const
{
    Mark mark;
    Dump(platform->user, "", mark.content, &mark.identity);
    return mark;
}

TestSandbox::Mark TestSandbox::MachineMark() const
{
    Mark mark;
    Dump(platform->machine, "", mark.content, &mark.identity);
    return mark;
}

// Returns a copy taken under the lock, so the window's thread can keep recording while a test
// reads it.
std::vector<TestSandbox::Message> TestSandbox::Messages() const
{
    std::lock_guard<std::mutex> lock(platform->mutex);
    return platform->messages;
}

std::vector<uint32_t> TestSandbox::Codes() const
{
    std::vector<uint32_t> codes;
    for (const Message& m : Messages())
        codes.push_back(m.message);
    return codes;
}

void TestSandbox::ClearMessages()
{
    std::lock_guard<std::mutex> lock(platform->mutex);
    platform->messages.clear();
}

// Writes a whole answer, so the fields before the record go back to zero together with the new
// record.
void TestSandbox::SetCompositorParameters(const ColorizationParameters& record)
{
    const CompositorAnswer answer{0, 0, record};
    ASSERT_TRUE(velmora::test::WriteWholeFile(platform->stateFile, &answer, sizeof answer));
}

// Reads the answer back first so that the record is kept and only writeResult changes; a state
// file shorter than one answer fails the test.
void SetCompositorWriteResult(TestSandbox& sandbox, int32_t result)
{
    const std::wstring& stateFile = sandbox.Own().stateFile;
    const std::string state = velmora::test::ReadWholeFile(stateFile);
    CompositorAnswer answer{};
    ASSERT_GE(state.size(), sizeof answer);
    std::memcpy(&answer, state.data(), sizeof answer);
    answer.writeResult = result;
    ASSERT_TRUE(velmora::test::WriteWholeFile(stateFile, &answer, sizeof answer));
}

ColorizationParameters TestSandbox::CompositorHolds() const
{
    // The compositor keeps its record at the head of the state file.
    const std::string state = velmora::test::ReadWholeFile(platform->stateFile);
    // A state file shorter than one answer yields a zeroed record.
    CompositorAnswer answer{};
    if (state.size() >= sizeof answer)
        std::memcpy(&answer, state.data(), sizeof answer);
    return answer.record;
}

const std::string& TestSandbox::Folder() const
{
    return platform->folder;
}

// Example: pictures/a.png under the folder C:\T gives C:\T\pictures\a.png.
std::string TestSandbox::InFolder(const std::string& relative) const
{
    return platform->folder + "\\" + Backslashes(relative);
}

void TestSandbox::WriteFile(const std::string& path, const std::string& bytes)
{
    const std::wstring wide = Wide(path);
    // The separator search starts at index 3 to pass a drive root such as C:\; each prefix ending
    // before a separator is made as a folder, and one that exists is left alone, so C:\T\p\a.png
    // makes C:\T and then C:\T\p.
    for (size_t at = wide.find_first_of(L"/\\", 3); at != std::wstring::npos; at = wide.find_first_of(L"/\\", at + 1))
        CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);
    ASSERT_TRUE(velmora::test::WriteWholeFile(wide, bytes.data(), bytes.size())) << path;
}

// googletest finds this overload by argument-dependent lookup and uses it to print marks in failed
// comparisons.
void PrintTo(const TestSandbox::Mark& mark, std::ostream* out)
{
    *out << "{" << mark.content << "last written:\n" << mark.identity << "}";
}

} // namespace velmora::test
