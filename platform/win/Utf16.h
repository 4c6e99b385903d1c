#pragma once

// Text at the Windows layer's seam: the headers speak UTF-8, the system's
// wide functions UTF-16.

#include <optional>
#include <string>

namespace velmora::platform::win {

// The UTF-16 form of `utf8`. A text that is not valid UTF-8 has none, unless
// `replaceInvalid` asks for U+FFFD in place of each bad sequence.
std::optional<std::wstring> Utf16(const std::string& utf8, bool replaceInvalid = false);

// The UTF-8 form of `utf16`; none when it is not valid UTF-16.
std::optional<std::string> Utf8(const std::wstring& utf16);

} // namespace velmora::platform::win
