#pragma once

// Helpers of the Windows tests: files and folders of a test's own, child
// processes, and text conversions.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "TestCompositorState.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// Whether the tests run under Wine, where a test's own modules can stand in for
// the system's.
bool UnderWine();

// The folder of the running test program, with a trailing backslash.
std::wstring ProgramFolder();

// Where the system's compositor module is: <system folder>\dwmapi.dll. The
// tests' Wine prefix holds the test compositor module there.
std::wstring SystemCompositorModule();

// A new empty folder under the temporary folder, removed with everything in it
// when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The folder, with a trailing backslash.
    const std::wstring& Path() const { return path; }

private:
    std::wstring path;
};

std::string ReadWholeFile(const std::wstring& path);
bool WriteWholeFile(const std::wstring& path, const void* data, size_t size);

// The calls that the test compositor module recorded in its state file, in
// the order they were made.
std::vector<CompositorCallRecord> ReadCompositorCalls(const std::wstring& statePath);

// A child process, ended when the object goes if it still runs.
class ChildProcess {
public:
    // Starts `program` with `arguments` (each quoted), with the environment of
    // this process plus `environment` (NAME=value; an empty value removes NAME),
    // in `currentFolder` (this process's own when empty).
    ChildProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                 const std::vector<std::pair<std::wstring, std::wstring>>& environment = {},
                 const std::wstring& currentFolder = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return process != nullptr; }
    DWORD Id() const { return id; }
    // The exit code, or STILL_ACTIVE when it has not ended within `timeoutMs`.
    DWORD Wait(DWORD timeoutMs);

private:
    HANDLE process = nullptr;
    DWORD id = 0;
};

} // namespace velmora::test
