// A compositor's message window in a process of its own: a top-level window of
// class "Dwm" that the tests send to.
//
//   velmora_test_compositor_window <mode> <log file> <ready event>
//
// answer:   every message in the compositor's range (below) is appended to the
//           log as "<message> <wParam> <lParam>" before the send is answered.
// callback: the same, but before answering, the window first sends
//           kCallbackMessage to the tests' window of class kCallerClass and
//           waits for it to be handled.
// silent:   the window never handles a message: its thread sleeps.
//
// The ready event is set once the window exists. The process runs until the
// test ends it.
#include "CompositorWindowProtocol.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

using namespace velmora::test;

std::wstring g_log;
bool g_callback = false;

bool Logged(UINT message)
{
    return message == kLoggedThemeChanged || message == kLoggedColorizationChanged || message >= WM_APP;
}

void Append(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HANDLE file = CreateFileW(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%u %llu %lld\n", message,
                                     static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!Logged(message))
        return DefWindowProcW(window, message, wParam, lParam);
    if (g_callback) {
        if (const HWND caller = FindWindowW(kCallerClass, nullptr)) {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(caller, kCallbackMessage, 0, 0, SMTO_NORMAL, kCallbackTimeoutMs, &ignored);
        }
    }
    Append(message, wParam, lParam);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    const std::wstring mode = argv[1];
    g_log = argv[2];
    g_callback = mode == L"callback";
    if (mode != L"answer" && mode != L"callback" && mode != L"silent")
        return 2;

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Dwm";
    if (!RegisterClassW(&windowClass))
        return 3;
    const HWND window =
        CreateWindowExW(0, L"Dwm", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window)
        return 3;

    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!ready)
        return 4;
    SetEvent(ready);
    CloseHandle(ready);

    if (mode == L"silent") {
        Sleep(kSilentLifetimeMs);
        return 0;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
