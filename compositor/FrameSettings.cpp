#include "compositor/FrameSettings.h"

#include "app/ControlIds.h"
#include "platform/Compositor.h"
#include "platform/RegistryKey.h"
#include "settings/SettingDescriptors.h"
#include "settings/StoredSettings.h"

#include <algorithm>

namespace velmora::compositor {

bool operator==(const FrameSettings& a, const FrameSettings& b)
{
    const ColorizationParameters &p = a.parameters, &q = b.parameters;
    return p.color == q.color && p.afterglowColor == q.afterglowColor && p.colorBalance == q.colorBalance &&
           p.afterglowBalance == q.afterglowBalance && p.blurBalance == q.blurBalance &&
           p.sixthParameter == q.sixthParameter && p.seventhParameter == q.seventhParameter &&
           a.blurDeviation == b.blurDeviation && a.reflectionIntensity == b.reflectionIntensity &&
           a.atlasImage == b.atlasImage && a.reflectionImage == b.reflectionImage && a.cornerRadius == b.cornerRadius &&
           a.glowMode == b.glowMode && a.captionColour == b.captionColour && a.inactiveColour == b.inactiveColour &&
           a.inactiveColourBalance == b.inactiveColourBalance && a.inactiveBlurBalance == b.inactiveBlurBalance &&
           a.disableGlassOnBattery == b.disableGlassOnBattery && a.logging == b.logging;
}

FrameSettings ReadFrameSettings()
{
    // Every store once per redraw, however many values are read from it.
    const platform::RegistryReadBatch batch;
    FrameSettings s;
    const platform::ColorizationEntryPoints entryPoints = platform::ResolveColorizationEntryPoints();
    if (entryPoints.get)
        entryPoints.get(&s.parameters);

    // The tool's stores, read by the tool's own rule of precedence: one walk
    // over its tables, each row into the field it sets.
    using platform::RegistryKey;
    const RegistryKey user(RegistryKey::Hive::CurrentUser, kMainKeyPath);
    const RegistryKey machine(RegistryKey::Hive::LocalMachine, kMainKeyPath);
    for (const SettingDescriptor& row : settingTable) {
        if (row.controlId == ID_AUTO_COLOUR_CHECK)
            continue; // the automatic colour is the tool's alone
        // The two rows whose defaults the tool works out when it loads:
        // inactive frames take the main colour, and a balance derived from the
        // main one (as the tool's balance slider, 0 to 100, shows it).
        int32_t value = row.defaultValue;
        if (row.controlId == ID_INACTIVE_COLOUR_BUTTON)
            value = static_cast<int32_t>(s.parameters.color);
        else if (row.controlId == ID_INACTIVE_BALANCE_SLIDER)
            value =
                settings::InactiveBalanceDefault(std::clamp(static_cast<int32_t>(s.parameters.colorBalance), 0, 100),
                                                 settings::ThemeTransparencyFactor());
        settings::ReadStored(row, user, machine, value);
        switch (row.controlId) {
        case ID_BLUR_RADIUS_SLIDER:
            s.blurDeviation = value;
            break;
        case ID_REFLECTION_INTENSITY_SLIDER:
            s.reflectionIntensity = value;
            break;
        case ID_CORNER_RADIUS_SPIN:
            s.cornerRadius = value;
            break;
        case ID_GLOW_MODE_COMBO:
            s.glowMode = value;
            break;
        case ID_CAPTION_COLOUR_PICKER:
            s.captionColour = static_cast<uint32_t>(value);
            break;
        case ID_INACTIVE_COLOUR_BUTTON:
            s.inactiveColour = static_cast<uint32_t>(value);
            break;
        case ID_INACTIVE_BALANCE_SLIDER:
            s.inactiveColourBalance = value;
            break;
        case ID_THEME_TRANSPARENCY_CHECK:
            s.inactiveBlurBalance = value;
            break;
        case ID_DISABLE_ON_BATTERY_CHECK:
            s.disableGlassOnBattery = value != 0;
            break;
        case ID_LOGGING_CHECK:
            s.logging = value != 0;
            break;
        default:
            break;
        }
    }
    for (const StringSettingDescriptor& row : stringSettingTable) {
        std::string text = row.defaultValue;
        settings::ReadStored(row, user, machine, text);
        if (row.controlId == ID_ATLAS_PICKER)
            s.atlasImage = text;
        else if (row.controlId == ID_REFLECTION_PICKER)
            s.reflectionImage = text;
    }
    return s;
}

int GlowSize(int32_t glowMode)
{
    switch (settings::GlowModeOf(glowMode)) {
    case 0:
        return 0;
    case 1: // from the theme atlas
        return 8;
    case 2: // from the atlas and the theme
        return 12;
    case settings::kGlowModeWithSize: // the stored size, as the size control allows it
        return std::clamp(settings::GlowSizeOf(glowMode), 0, 30);
    default:
        return 8;
    }
}

} // namespace velmora::compositor
