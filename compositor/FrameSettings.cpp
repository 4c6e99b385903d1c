#include "compositor/FrameSettings.h"

#include "app/ControlIds.h"
#include "platform/Compositor.h"
#include "platform/RegistryKey.h"
#include "settings/SettingDescriptors.h"
#include "settings/ThemeTransparency.h"

#include <glib.h>

#include <algorithm>

namespace velmora::compositor {

namespace {

using platform::RegistryKey;

// The keys a setting row is read from, in the tool's order of precedence.
class Stores {
public:
    Stores()
        : user(RegistryKey::Hive::CurrentUser, kMainKeyPath), machine(RegistryKey::Hive::LocalMachine, kMainKeyPath)
    {
    }

    // The stored value of a main-key row: the user's, else the machine-wide one.
    bool Query(const SettingDescriptor& row, int32_t& value) const
    {
        const std::string name = row.valueName.utf8_string();
        return user.QueryValue(name, value) || machine.QueryValue(name, value);
    }

    // Text must be valid UTF-8 to count as stored, as the tool can show no other.
    bool Query(const StringSettingDescriptor& row, std::string& value) const
    {
        const std::string name = row.valueName.utf8_string();
        std::string text;
        if (!(Query(user, name, text) || Query(machine, name, text)))
            return false;
        value = text;
        return true;
    }

    int32_t Number(int controlId) const
    {
        const SettingDescriptor& row = *FindSetting(controlId);
        int32_t value = row.defaultValue;
        Query(row, value);
        return value;
    }

    std::string Text(int controlId) const
    {
        const StringSettingDescriptor& row = *FindStringSetting(controlId);
        std::string value = row.defaultValue.utf8_string();
        Query(row, value);
        return value;
    }

private:
    static bool Query(const RegistryKey& key, const std::string& name, std::string& value)
    {
        return key.QueryValue(name, value) && g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr);
    }

    RegistryKey user, machine;
};

} // namespace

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

    const Stores stores;
    s.blurDeviation = stores.Number(ID_BLUR_RADIUS_SLIDER);
    s.reflectionIntensity = stores.Number(ID_REFLECTION_INTENSITY_SLIDER);
    s.cornerRadius = stores.Number(ID_CORNER_RADIUS_SPIN);
    s.glowMode = stores.Number(ID_GLOW_MODE_COMBO);
    s.captionColour = static_cast<uint32_t>(stores.Number(ID_CAPTION_COLOUR_PICKER));
    s.inactiveBlurBalance = stores.Number(ID_THEME_TRANSPARENCY_CHECK);
    s.disableGlassOnBattery = stores.Number(ID_DISABLE_ON_BATTERY_CHECK) != 0;
    s.logging = stores.Number(ID_LOGGING_CHECK) != 0;
    s.atlasImage = stores.Text(ID_ATLAS_PICKER);
    s.reflectionImage = stores.Text(ID_REFLECTION_PICKER);

    // The two rows whose defaults the tool works out when it loads: inactive
    // frames take the main colour, and a balance derived from the main one.
    int32_t inactive = static_cast<int32_t>(s.parameters.color);
    stores.Query(*FindSetting(ID_INACTIVE_COLOUR_BUTTON), inactive);
    s.inactiveColour = static_cast<uint32_t>(inactive);
    // The main balance as the tool's balance slider (0 to 100) shows it.
    const int32_t mainBalance = std::clamp(static_cast<int32_t>(s.parameters.colorBalance), 0, 100);
    int32_t balance = static_cast<int32_t>(static_cast<float>(mainBalance) * ThemeTransparencyFactor());
    stores.Query(*FindSetting(ID_INACTIVE_BALANCE_SLIDER), balance);
    s.inactiveColourBalance = balance;
    return s;
}

int GlowSize(int32_t glowMode)
{
    switch (glowMode & 0xFFFF) {
    case 0:
        return 0;
    case 1: // from the theme atlas
        return 8;
    case 2: // from the atlas and the theme
        return 12;
    case 3: // the stored size, as the size control allows it
        return std::clamp(glowMode >> 16, 0, 30);
    default:
        return 8;
    }
}

} // namespace velmora::compositor
