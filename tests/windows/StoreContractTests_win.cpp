// The store contract against the Windows registry: the same test bodies that
// the Linux store files pass. A backend's store is seeded the way an
// administrator would, with the system's own import of an export file.

#include "tests/support/StoreContract.h"
#include "tests/windows/helpers/WinTestSupport.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

using namespace velmora::test::contract;
using velmora::test::Wide;

HKEY Root(Hive hive)
{
    return hive == Hive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// Runs a command line and waits for it; its exit code, or -1 when it did not start.
int Run(std::wstring commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

class WindowsRegistryBackend {
public:
    static std::string Name() { return "WindowsRegistry"; }

    WindowsRegistryBackend()
    {
        Clear(Hive::CurrentUser);
        Clear(Hive::LocalMachine);
    }
    ~WindowsRegistryBackend()
    {
        Clear(Hive::CurrentUser);
        Clear(Hive::LocalMachine);
    }

    // Imports `body` with the system's registry tool from a UTF-16 export, as
    // the registry editor writes one.
    void Seed(Hive hive, const std::string& body)
    {
        Clear(hive);
        std::string text = "Windows Registry Editor Version 5.00\n\n" + body;
        std::wstring wide = L"\xFEFF";
        for (wchar_t c : Wide(text)) {
            if (c == L'\n')
                wide += L'\r';
            wide += c;
        }
        wchar_t folder[MAX_PATH];
        wchar_t file[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"vlm", 0, file);
        HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(handle, wide.data(), static_cast<DWORD>(wide.size() * sizeof(wchar_t)), &written, nullptr);
        CloseHandle(handle);
        EXPECT_EQ(Run(L"reg.exe import \"" + std::wstring(file) + L"\""), 0) << "the import failed";
        DeleteFileW(file);
    }

    // The tests' keys go; of the desktop key, which the system keeps its own
    // settings in, only the values the tests write.
    void Clear(Hive hive)
    {
        for (const std::string& path : {kDwm, kOther}) {
            RegDeleteTreeW(Root(hive), Wide(path).c_str());
            RegDeleteKeyExW(Root(hive), Wide(path).c_str(), KEY_WOW64_64KEY, 0);
        }
        HKEY desktop = nullptr;
        if (RegOpenKeyExW(Root(hive), Wide(kDesktop).c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &desktop) ==
            ERROR_SUCCESS) {
            for (const wchar_t* name : {L"Number", L"AutoColorization"})
                RegDeleteValueW(desktop, name);
            RegCloseKey(desktop);
        }
    }

    // Expansion reads the process's environment, which this sets.
    static void SetVariable(const std::string& name, const std::optional<std::string>& value)
    {
        SetEnvironmentVariableW(Wide(name).c_str(), value ? Wide(*value).c_str() : nullptr);
    }
};

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(WindowsRegistry, StoreContract, WindowsRegistryBackend);
