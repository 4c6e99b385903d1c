/*
 * Writes the registration that makes the shell's desktop-wallpaper class start the tests' local
 * server with a chosen colour and result, along with the colour interface's proxy/stub module, and
 * removes it all when the object goes. The server's log in a temporary folder is the only channel
 * back: its first line carries the process id, which ProcessId turns into a held handle that Ended
 * waits on. Callers check Registered before activating the class, and ProcessId has a process only
 * after the server logged its start.
 */
#include "WallpaperServerRegistration.h"

#include "WallpaperServerProtocol.h"

#include <cstdio>
#include <cwchar>
#include <sstream>

namespace velmora::test {

namespace {

constexpr DWORD kServerEndBoundMs = 30000;

bool SetStringValue(const std::wstring& keyPath, const std::wstring& value, const wchar_t* name = nullptr)
{
    HKEY key;
    // KEY_WOW64_64KEY writes to the 64-bit view; the value's size counts the terminating null, and
    // a null name sets the key's default value.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

void DeleteKeyTree(const wchar_t* keyPath)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return;
    // Removes subkeys and values first, then the key itself; an absent key is left alone.
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_64KEY, 0);
}

} // namespace

std::wstring Hex(uint32_t value)
{
    wchar_t text[16];
    // Eight upper-case digits, zero-padded, as the server's ParseHex reads them: 0xBF123456 gives
    // "BF123456", E_FAIL gives "80004005".
    std::swprintf(text, 16, L"%08X", value);
    return text;
}

RegisteredWallpaperServer::RegisteredWallpaperServer(uint32_t colour, HRESULT result)
{
    logPath = folder.Path() + L"server.log";
    const std::wstring programs = ProgramFolder();
    // Both paths are quoted so that folders with spaces still split into the server's separate
    // arguments.
    const std::wstring command = L"\"" + programs + kWallpaperServerProgram + L"\" " + Hex(colour) + L" " +
                                 Hex(static_cast<uint32_t>(result)) + L" \"" + logPath + L"\"";
    const std::wstring proxyServer = std::wstring(kWallpaperProxyClassKey) + L"\\InprocServer32";
    // Stops at the first value that fails; the destructor removes all three trees in any case.
    registered = SetStringValue(std::wstring(kWallpaperClassKey) + L"\\LocalServer32", command) &&
                 SetStringValue(kWallpaperInterfaceKey, L"IWallpaperColourSource") &&
                 SetStringValue(std::wstring(kWallpaperInterfaceKey) + L"\\ProxyStubClsid32", kWallpaperProxyClass) &&
                 SetStringValue(proxyServer, programs + kWallpaperProxyModule) &&
                 SetStringValue(proxyServer, L"Both", L"ThreadingModel");
}

RegisteredWallpaperServer::~RegisteredWallpaperServer()
{
    if (process)
        CloseHandle(process);
    DeleteKeyTree(kWallpaperClassKey);
    DeleteKeyTree(kWallpaperInterfaceKey);
    DeleteKeyTree(kWallpaperProxyClassKey);
}

std::vector<std::string> RegisteredWallpaperServer::Log() const
{
    std::istringstream text(ReadWholeFile(logPath));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line.rfind("started ", 0) == 0 ? "started" : line);
    return lines;
}

DWORD RegisteredWallpaperServer::ProcessId()
{
    if (!process) {
        unsigned long id = 0;
        // Until the server has logged its start, or while its process cannot be opened, nothing is
        // cached and the next call tries again; SYNCHRONIZE lets Ended wait on the handle.
        if (std::sscanf(ReadWholeFile(logPath).c_str(), "started %lu", &id) == 1)
            process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
        processId = process ? static_cast<DWORD>(id) : 0;
    }
    return processId;
}

::testing::AssertionResult RegisteredWallpaperServer::Ended()
{
    if (!ProcessId())
        return ::testing::AssertionFailure() << "no server process was seen";
    if (WaitForSingleObject(process, kServerEndBoundMs) != WAIT_OBJECT_0)
        return ::testing::AssertionFailure() << "the server still runs";
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    if (code != 0)
        return ::testing::AssertionFailure() << "the server ended with exit code " << code;
    return ::testing::AssertionSuccess();
}

} // namespace velmora::test
