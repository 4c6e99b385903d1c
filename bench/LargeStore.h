#pragma once

// A per-user store of about 1 MiB, the largest the tool still writes: the
// tool's own values first, then many keys of other programs, as a store that
// has gathered years of exported settings holds them.

#include <cstdio>
#include <string>

namespace velmora::bench {

inline std::string LargeStore(const std::string& toolValues, size_t size = 1000 * 1024)
{
    std::string text = "Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n" +
                       toolValues + "\n";
    char line[200];
    for (int key = 0; text.size() < size - 400; ++key) {
        std::snprintf(line, sizeof line, "[HKEY_CURRENT_USER\\SOFTWARE\\Vendor%03d\\Product\\Settings%d]\n", key % 300,
                      key);
        text += line;
        for (int value = 0; value < 12 && text.size() < size - 400; ++value) {
            if (value % 4 == 0)
                std::snprintf(line, sizeof line, "\"Path%02d\"=\"C:\\\\Program Files\\\\Vendor%03d\\\\data%02d.bin\"\n",
                              value, key % 300, value);
            else if (value % 4 == 1)
                std::snprintf(line, sizeof line, "\"Window%02d\"=hex:2c,00,00,00,02,00,00,00,%02x,00\n", value,
                              key & 0xFF);
            else
                std::snprintf(line, sizeof line, "\"Option%02d\"=dword:%08x\n", value, key * 31 + value);
            text += line;
        }
        text += "\n";
    }
    return text;
}

} // namespace velmora::bench
