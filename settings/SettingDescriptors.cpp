/*
 * Defines the tables of numeric and text settings and finds a row by the control bound to it,
 * returning the first match in table order. Every row starts with isDefault true and baseline zero
 * or empty. Every row has an empty subKey, meaning the main key, except AutoColorization.
 */
#include "settings/SettingDescriptors.h"

#include "app/ControlIds.h"

const char* const kMainKeyPath = "SOFTWARE\\Microsoft\\Windows\\DWM";

// Fields run: value name, default, isDefault, control id, sub-key, baseline. Fewer initializers
// than kSettingCount would leave zeroed rows with control id 0.
SettingDescriptor settingTable[kSettingCount] = {
    {"ColorizationGlassReflectionIntensity", 0, true, ID_REFLECTION_INTENSITY_SLIDER, "", 0},
    {"BlurDeviation", 30, true, ID_BLUR_RADIUS_SLIDER, "", 0},
    {"RoundRectRadius", 0, true, ID_CORNER_RADIUS_SPIN, "", 0},
    {"TextGlowMode", 1, true, ID_GLOW_MODE_COMBO, "", 0},
    {"AutoColorization", -1, true, ID_AUTO_COLOUR_CHECK, "Control Panel\\Desktop", 0},
    {"ColorizationColorInactive", -1, true, ID_INACTIVE_COLOUR_BUTTON, "", 0},
    {"ColorizationColorBalanceInactive", -1, true, ID_INACTIVE_BALANCE_SLIDER, "", 0},
    {"ColorizationBlurBalanceInactive", 100, true, ID_THEME_TRANSPARENCY_CHECK, "", 0},
    {"ColorizationColorCaption", 0, true, ID_CAPTION_COLOUR_PICKER, "", 0},
    {"EnableLogging", 0, true, ID_LOGGING_CHECK, "", 0},
    {"DisableGlassOnBattery", 1, true, ID_DISABLE_ON_BATTERY_CHECK, "", 0},
};

StringSettingDescriptor stringSettingTable[kStringSettingCount] = {
    {"CustomThemeAtlas", "", true, ID_ATLAS_PICKER, "", ""},
    {"CustomThemeReflection", "", true, ID_REFLECTION_PICKER, "", ""},
};

// This is a linear scan over eleven rows. A second row bound to the same control would never be
// found.
SettingDescriptor* FindSetting(int controlId)
{
    for (SettingDescriptor& row : settingTable)
        if (row.controlId == controlId)
            return &row;
    return nullptr;
}

StringSettingDescriptor* FindStringSetting(int controlId)
{
    for (StringSettingDescriptor& row : stringSettingTable)
        if (row.controlId == controlId)
            return &row;
    return nullptr;
}
