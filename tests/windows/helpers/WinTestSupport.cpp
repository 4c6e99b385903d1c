/*
 * Windows helpers for tests: they convert between UTF-8 and UTF-16, detect Wine through an ntdll
 * export, find the test program's folder and the system folder's dwmapi.dll, and provide a scratch
 * folder that is deleted recursively on destruction. They also read and write whole files and
 * start child processes with an edited environment. ReadCompositorCalls treats a state file as a
 * CompositorAnswer header followed by back-to-back CompositorCallRecord entries. ChildProcess
 * builds a quoted command line and a sorted environment block before calling CreateProcessW, keeps
 * only the process handle, and terminates a child that is still running when the object is
 * destroyed.
 */
#include "WinTestSupport.h"

#include <cstring>
#include <map>

namespace velmora::test {

// Converts in two passes: the first call, with a null buffer, returns the number of UTF-16 units,
// and the second fills a string of exactly that size. Empty input returns before any call, because
// a zero input length is not a valid count for the API.
std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

// Uses the same two-pass sizing as Wide, in the opposite direction.
std::string Utf8(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

bool UnderWine()
{
    // Wine's ntdll exports wine_get_version and Windows' does not, so finding that export is
    // enough to tell them apart.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD length;
    // A result equal to the buffer size means the path was cut short, so the buffer doubles and
    // the call repeats; a 300-character path fills 260, retries at 520 and returns 300.
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
        path.resize(path.size() * 2);
    path.resize(length);
    // Keeps everything up to and including the last separator, so C:\t\run.exe gives C:\t\.
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring SystemCompositorModule()
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // GetSystemDirectoryW returns the length without the terminator, and that length bounds the
    // copied text.
    return std::wstring(folder, length) + L"\\dwmapi.dll";
}

namespace {

// Expects folder to end with a backslash, because names and the "*" pattern are appended to it
// directly. Contents are removed depth first and the folder itself last; each failure is ignored.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path + L"\\");
            } else {
                // Clearing the attributes first lets read-only files be deleted.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    // Runs whether or not the search opened, so the folder is removed after its contents.
    RemoveDirectoryW(folder.c_str());
}

} // namespace

TemporaryFolder::TemporaryFolder()
{
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    // Repeats until CreateDirectoryW succeeds. The process id, tick count and attempt number make
    // each candidate name distinct, so a name that already exists just moves the loop to the next
    // attempt.
    for (unsigned attempt = 0; path.empty(); ++attempt) {
        const std::wstring candidate = std::wstring(base) + L"velmora-test-" + std::to_wstring(GetCurrentProcessId()) +
                                       L"-" + std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt);
        if (CreateDirectoryW(candidate.c_str(), nullptr))
            path = candidate + L"\\";
    }
}

TemporaryFolder::~TemporaryFolder()
{
    RemoveTree(path);
}

// Returns an empty string both when the file cannot be opened and when it is empty. Reads
// 4096-byte pieces until ReadFile fails or reports zero bytes, which marks the end of the file.
std::string ReadWholeFile(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    CloseHandle(file);
    return content;
}

std::vector<CompositorCallRecord> ReadCompositorCalls(const std::wstring& statePath)
{
    const std::string content = ReadWholeFile(statePath);
    std::vector<CompositorCallRecord> calls;
    // Skips the header, then copies each whole record and drops a trailing partial one. For
    // example, with a 16-byte header and 24-byte records, a 70-byte file yields records at 16 and
    // 40, and 64 + 24 > 70 stops the loop.
    for (size_t at = sizeof(CompositorAnswer); at + sizeof(CompositorCallRecord) <= content.size();
         at += sizeof(CompositorCallRecord)) {
        CompositorCallRecord call;
        // Copying with memcpy avoids reading a record in place at a possibly unaligned offset in
        // the string.
        std::memcpy(&call, content.data() + at, sizeof call);
        calls.push_back(call);
    }
    return calls;
}

bool WriteWholeFile(const std::wstring& path, const void* data, size_t size)
{
    // CREATE_ALWAYS truncates an existing file, and success requires that every byte was written.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    CloseHandle(file);
    return ok;
}

namespace {

std::wstring Quoted(const std::wstring& argument)
{
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// This process's environment with the changes applied, as a block for
// CreateProcessW. Names compare without case, as Windows does.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& changes)
{
    struct NoCase {
        bool operator()(const std::wstring& a, const std::wstring& b) const
        {
            return lstrcmpiW(a.c_str(), b.c_str()) < 0;
        }
    };
    std::map<std::wstring, std::wstring, NoCase> variables;
    wchar_t* const block = GetEnvironmentStringsW();
    // The block is a run of NAME=value strings, each ended by a null, with an empty string ending
    // the whole block.
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        const size_t equals = text.find(L'=', 1); // "=C:" style entries start with '='
        if (equals != std::wstring::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(block);
    for (const auto& [name, value] : changes) {
        // An empty value erases the name, so a variable cannot be set to an empty value through
        // changes.
        if (value.empty())
            variables.erase(name);
        else
            variables[name] = value;
    }
    std::wstring out;
    // The map yields names in case-insensitive sorted order, which is the order Windows expects in
    // an environment block.
    for (const auto& [name, value] : variables)
        out += name + L"=" + value + L'\0';
    // This extra null ends the block after the last entry's own terminator.
    return out + L'\0';
}

} // namespace

ChildProcess::ChildProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                           const std::vector<std::pair<std::wstring, std::wstring>>& environment,
                           const std::wstring& currentFolder)
{
    // The program is quoted in as the first argument as well, so the child sees it as argv[0].
    std::wstring commandLine = Quoted(program);
    for (const std::wstring& argument : arguments)
        commandLine += L" " + Quoted(argument);
    std::wstring block = EnvironmentBlock(environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CREATE_UNICODE_ENVIRONMENT matches the wide block. The command line is passed as a writable
    // buffer because CreateProcessW may modify it. On failure, process stays null and Started
    // reports false.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        block.data(), currentFolder.empty() ? nullptr : currentFolder.c_str(), &startup, &info))
        return;
    // Only the process handle is kept; the thread handle is closed at once.
    CloseHandle(info.hThread);
    process = info.hProcess;
    id = info.dwProcessId;
}

ChildProcess::~ChildProcess()
{
    if (!process)
        return;
    // A zero-timeout wait checks whether the child still runs. Only a running child is terminated,
    // then awaited for up to ten seconds before its handle is closed.
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 10000);
    }
    CloseHandle(process);
}

DWORD ChildProcess::Wait(DWORD timeoutMs)
{
    // STILL_ACTIVE serves as the "no exit code" result in three cases: a child that never started,
    // a wait that timed out, and a GetExitCodeProcess call that fails.
    if (!process)
        return STILL_ACTIVE;
    if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    return code;
}

} // namespace velmora::test
