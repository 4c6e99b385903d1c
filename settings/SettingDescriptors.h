#pragma once

#include <cstdint>
#include <string>

// One numeric setting: where it is stored, its default, the control that shows
// it and what the last load found. Names, paths and texts are UTF-8.
struct SettingDescriptor {
    std::string valueName;
    int32_t defaultValue;
    bool isDefault;
    int controlId;
    std::string subKey;
    int32_t baseline;
};

// One text setting; the fields mean the same as above.
struct StringSettingDescriptor {
    std::string valueName;
    std::string defaultValue;
    bool isDefault;
    int controlId;
    std::string subKey;
    std::string baseline;
};

constexpr int kSettingCount = 11;
constexpr int kStringSettingCount = 2;

// The one registry of the tool's persisted settings, in the order every
// operation walks them.
extern SettingDescriptor settingTable[kSettingCount];
extern StringSettingDescriptor stringSettingTable[kStringSettingCount];

// The key of the main-key settings, per user and machine-wide.
extern const char* const kMainKeyPath;

// First row bound to `controlId`, or null.
SettingDescriptor* FindSetting(int controlId);
StringSettingDescriptor* FindStringSetting(int controlId);
