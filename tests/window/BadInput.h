#pragma once

// Stored data of every wrong kind: the window opens, shows what it can,
// writes only what the user changes and never destroys what it could not
// read. The cases of every platform are in BadInputTests.cpp, those about
// the store files' own format in BadInputTests_linux.cpp.

#include "WindowFixture.h"

#include <functional>
#include <string>

namespace velmora::test {

inline const char* kNumericNames[] = {"ColorizationGlassReflectionIntensity",
                                      "BlurDeviation",
                                      "RoundRectRadius",
                                      "TextGlowMode",
                                      "ColorizationColorInactive",
                                      "ColorizationColorBalanceInactive",
                                      "ColorizationBlurBalanceInactive",
                                      "ColorizationColorCaption",
                                      "EnableLogging",
                                      "DisableGlassOnBattery"};

inline std::string EveryNumeric(const std::string& value)
{
    std::string lines;
    for (const char* name : kNumericNames)
        lines += std::string("\"") + name + "\"=" + value + "\n";
    return lines;
}

inline std::string UserFileWith(const std::string& dwmLines, const std::string& desktopLines = "")
{
    std::string text = std::string(kRegHeader) + "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n" + dwmLines;
    if (!desktopLines.empty())
        text += "\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n" + desktopLines;
    return text;
}

enum class Change {
    Lands,    // the store then holds the new value line, and every other line as it was
    Refused,  // the store cannot be written or understood, and stays as it was
    NewFile,  // the file had nothing: it gets the header, the section and the value
    AfterCut, // the new line follows a last line that had no end
};

struct BadInput {
    const char* name;
    std::function<void(TestSandbox&)> prepare;
    // What checking "Сохранять все события в файл debug.log" does to the store.
    Change change;
};

inline const std::string kLoggingLine = "\"EnableLogging\"=dword:00000001\n";

// The store's text without its EnableLogging lines.
inline std::string WithoutLogging(const std::string& text)
{
    std::string rest;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (line.rfind("\"EnableLogging\"=", 0) != 0)
            rest += line;
        start = end;
    }
    return rest;
}

class BadInputTest : public WindowTest, public ::testing::WithParamInterface<BadInput> {};

inline std::string BadInputName(const ::testing::TestParamInfo<BadInput>& info)
{
    return info.param.name;
}

} // namespace velmora::test
