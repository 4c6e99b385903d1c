#pragma once

// The tests' desktop-wallpaper local server (WallpaperServer.cpp) registered
// for the shell's class in the Wine prefix's machine-wide classes (Wine 8
// reads no per-user class registrations), together with the proxy/stub module
// of the colour interface, and the server process watched from its log.

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "WinTestSupport.h"

namespace velmora::test {

// What a test that registers the server says when it cannot: only a Wine
// prefix is free of the shell's own class, which is never replaced.
constexpr char kSystemWallpaperClassKept[] =
    "not under Wine: the system's own desktop-wallpaper class is not replaced by a test server";

std::wstring Hex(uint32_t value);

// Registers the server to answer the colour function with `colour` and
// `result`; everything registered is removed again when the object goes.
class RegisteredWallpaperServer {
public:
    RegisteredWallpaperServer(uint32_t colour, HRESULT result);
    ~RegisteredWallpaperServer();
    RegisteredWallpaperServer(const RegisteredWallpaperServer&) = delete;
    RegisteredWallpaperServer& operator=(const RegisteredWallpaperServer&) = delete;

    bool Registered() const { return registered; }

    // The server's log, one entry per line ("started <id>" as "started").
    std::vector<std::string> Log() const;

    // The process that logged its start, held open from the first call on so
    // that its end can be waited for; 0 while none has started.
    DWORD ProcessId();

    // Whether the server process ended, with exit code 0, within a bound far
    // past the second or so it needs (so that one that stays fails the test
    // instead of hanging the run).
    ::testing::AssertionResult Ended();

private:
    TemporaryFolder folder;
    std::wstring logPath;
    bool registered = false;
    HANDLE process = nullptr;
    DWORD processId = 0;
};

} // namespace velmora::test
