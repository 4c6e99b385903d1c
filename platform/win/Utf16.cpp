/*
 * Converts text between UTF-8 and UTF-16 with the Win32 conversion calls. Each direction works in
 * two passes: a call with no buffer measures the result, then a second call fills a string of
 * exactly that size. Empty input returns an empty string without calling the system, since a zero
 * result would otherwise read as failure.
 */
#include "platform/win/Utf16.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>

namespace velmora::platform::win {

std::optional<std::wstring> Utf16(const std::string& utf8, bool replaceInvalid)
{
    if (utf8.empty())
        return std::wstring();
    // The system calls take an int length, so longer input has no converted form.
    if (utf8.size() > static_cast<size_t>(INT_MAX))
        return std::nullopt;
    // Without MB_ERR_INVALID_CHARS, each invalid sequence becomes U+FFFD instead of failing the
    // call.
    const DWORD flags = replaceInvalid ? 0 : MB_ERR_INVALID_CHARS;
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    // The fill pass must write exactly the measured length, or the result is discarded.
    if (MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, wide.data(), length) != length)
        return std::nullopt;
    return wide;
}

std::optional<std::string> Utf8(const std::wstring& utf16)
{
    if (utf16.empty())
        return std::string();
    if (utf16.size() > static_cast<size_t>(INT_MAX))
        return std::nullopt;
    const int size = static_cast<int>(utf16.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::nullopt;
    std::string utf8(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, utf8.data(), length, nullptr, nullptr) !=
        length)
        return std::nullopt;
    return utf8;
}

} // namespace velmora::platform::win
