#pragma once

// The settings as the stores hold them, apart from any window: the order in
// which a row's value is read, the value a change or a revert is measured
// against, and the encodings that more than one reader needs. The tool and
// the preview compositor both read through here.

#include "platform/RegistryKey.h"
#include "settings/SettingDescriptors.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace velmora::settings {

using platform::RegistryKey;

// A row's stored value: the user's, else the machine-wide one for a main-key
// row; a sub-key row is read per user only (the machine-wide key has none of
// it). False when no key holds it, and `value` is then left as it was. A text
// that is not valid UTF-8 counts as not stored: no reader can show it.
bool ReadStored(const SettingDescriptor& row, const RegistryKey& user, const RegistryKey& machine, int32_t& value);
bool ReadStored(const StringSettingDescriptor& row, const RegistryKey& user, const RegistryKey& machine,
                std::string& value);

// Reads a row's stored value into its baseline, its default where none is
// stored, and says which of the two it is in `isDefault`.
void ReadBaseline(SettingDescriptor& row, const RegistryKey& user, const RegistryKey& machine);
void ReadBaseline(StringSettingDescriptor& row, const RegistryKey& user, const RegistryKey& machine);

// What a user value is measured against when a change or a revert is stored:
// the machine-wide value, else the default, for a main-key row; the default
// alone for a sub-key row. A user value equal to it is deleted rather than
// stored.
int32_t Reference(const SettingDescriptor& row, const RegistryKey& machine);
std::string Reference(const StringSettingDescriptor& row, const RegistryKey& machine);

// One value of `key` as a row of that kind reads it: a number, or a text;
// false for an absent value, one of the other kind, and a text that is not
// valid UTF-8. `value` is left as it was when false.
bool QueryStored(const RegistryKey& key, const std::string& name, int32_t& value);
bool QueryStored(const RegistryKey& key, const std::string& name, std::string& value);

// The visual style's colorization opacity as a factor from 0 to 1. A style
// that stores none, or stores a number outside 0..100 (which is no
// percentage), counts as opaque: every reader scales by the factor or shows
// it as a percentage, so nothing outside 0..1 may come from here.
float ThemeTransparencyFactor();

// The colour balance of inactive frames while none is stored: the main
// balance (0 to 100, as the balance slider shows it) scaled by the theme's
// transparency factor, in single precision and truncated toward zero.
int32_t InactiveBalanceDefault(int32_t mainBalance, float themeFactor);

// The caption glow (TextGlowMode): the mode in bits 15-0 and, for the one
// mode that carries it, the size in bits 31-16, taken with its sign.
constexpr int32_t kGlowModeWithSize = 3;
inline int32_t GlowModeOf(int32_t stored)
{
    return static_cast<int32_t>(static_cast<uint32_t>(stored) & 0xFFFFu);
}
inline int32_t GlowSizeOf(int32_t stored)
{
    return stored >> 16;
}
// The stored form of a mode and size: the size is kept only with the mode
// that carries it.
inline int32_t GlowStored(int32_t mode, int32_t size)
{
    if (mode != kGlowModeWithSize)
        return mode;
    return static_cast<int32_t>((static_cast<uint32_t>(size) << 16) + static_cast<uint32_t>(kGlowModeWithSize));
}

// The blur (BlurDeviation) is stored in tenths of a pixel and shown on a
// slider in thirds of a pixel: the position rounds half up, the stored value
// is truncated, both in single precision.
inline int32_t BlurSliderPosition(int32_t deviation)
{
    return static_cast<int32_t>(std::floor(static_cast<float>(deviation) / 10.0f * 3.0f + 0.5f));
}
inline int32_t BlurDeviationOf(int32_t position)
{
    return static_cast<int32_t>(static_cast<float>(position) / 3.0f * 10.0f);
}

} // namespace velmora::settings
