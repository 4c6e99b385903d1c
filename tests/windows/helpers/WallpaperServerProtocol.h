#pragma once

// What the tests and their desktop-wallpaper local server agree on.
//
// The server's command line, as registered under LocalServer32 (COM appends
// " -Embedding" when it starts the server):
//
//   velmora_test_wallpaper_server <colour> <result> <log file>
//
// <colour> and <result> are hexadecimal: what the colour function stores and
// what it returns. The server appends one line to the log file for each of
// these events, in order: "started <process id>" once its class object is
// registered, "colour" for every call of the colour function, "released" when
// the last reference to its object goes, and "ended" as it exits.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velmora::test {

// The shell's desktop-wallpaper class, which the server registers, and the
// interface of it that the tool asks for.
constexpr CLSID kWallpaperClass = {0xC2CF3110, 0x460E, 0x4FC1, {0xB9, 0xD0, 0x8A, 0x1C, 0x0C, 0x9C, 0xC4, 0xBD}};
constexpr IID kWallpaperColourInterface = {
    0xC182461F, 0xDFAC, 0x4375, {0xAB, 0x6E, 0x4C, 0xC4, 0x5A, 0xA7, 0xF9, 0xCC}};

constexpr wchar_t kWallpaperClassKey[] = L"Software\\Classes\\CLSID\\{C2CF3110-460E-4FC1-B9D0-8A1C0C9CC4BD}";
constexpr wchar_t kWallpaperInterfaceKey[] = L"Software\\Classes\\Interface\\{C182461F-DFAC-4375-AB6E-4CC45AA7F9CC}";
// The proxy/stub module's class: widl's module names its factory after the
// first interface it carries.
constexpr wchar_t kWallpaperProxyClass[] = L"{C182461F-DFAC-4375-AB6E-4CC45AA7F9CC}";
constexpr wchar_t kWallpaperProxyClassKey[] = L"Software\\Classes\\CLSID\\{C182461F-DFAC-4375-AB6E-4CC45AA7F9CC}";

constexpr wchar_t kWallpaperServerProgram[] = L"velmora_test_wallpaper_server.exe";
constexpr wchar_t kWallpaperProxyModule[] = L"wallpaper_colour_ps.dll";

// How long the server waits for its one activation before it gives up and
// exits, so that a test that never asks leaves no process behind.
constexpr DWORD kWallpaperServerIdleMs = 60000;

} // namespace velmora::test
