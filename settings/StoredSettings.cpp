/*
 * Reads setting rows from a per-user and a machine-wide registry key, and derives the values that
 * edits are measured against. A main-key row (empty subKey) is looked up in the user key and then
 * the machine key. A sub-key row opens its own current-user key and is looked up only there. A
 * text counts as stored only when IsText accepts it. ReadBaseline fills a row's baseline and
 * isDefault from that lookup, and Reference gives the value a user value is compared with. The
 * last two functions turn the theme's colorization opacity into a 0..1 factor and scale the main
 * balance by it.
 */
#include "settings/StoredSettings.h"

#include "platform/Compositor.h"

namespace velmora::settings {

namespace {

// Whether `s` is UTF-8 as RFC 3629 has it (no overlong forms, no surrogates,
// nothing past U+10FFFF) and holds no NUL, which ends a text in every store.
bool IsText(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // NUL is rejected even though UTF-8 allows it as a one-byte character.
        if (c == 0)
            return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        // Lead bytes E0, ED, F0 and F4 narrow the second byte's range: E0 and F0 exclude overlong
        // forms, ED excludes surrogates and F4 excludes anything past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            // C0, C1 and F5..FF never begin a valid sequence, and 80..BF are continuation bytes,
            // so any of them in lead position fails.
            return false;
        }
        // At least extra + 1 bytes must remain from i. For example, a three-byte lead with two
        // bytes left gives size - i = 2 <= 2 and fails.
        if (s.size() - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char b = static_cast<unsigned char>(s[i + k]);
            // Only the second byte uses the narrowed range; the third and fourth must be plain
            // continuation bytes 80..BF.
            if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

template <typename Row, typename T>
bool ReadRow(const Row& row, const RegistryKey& user, const RegistryKey& machine, T& value)
{
    if (row.subKey.empty())
        return QueryStored(user, row.valueName, value) || QueryStored(machine, row.valueName, value);
    const RegistryKey key(RegistryKey::Hive::CurrentUser, row.subKey);
    return QueryStored(key, row.valueName, value);
}

template <typename Row> void ReadRowBaseline(Row& row, const RegistryKey& user, const RegistryKey& machine)
{
    row.baseline = row.defaultValue;
    // baseline starts as the default, and a miss leaves it untouched, so a miss yields the default
    // with isDefault true.
    row.isDefault = !ReadRow(row, user, machine, row.baseline);
}

template <typename Row> auto RowReference(const Row& row, const RegistryKey& machine)
{
    auto reference = row.defaultValue;
    // A sub-key row is never looked up in the machine key, so its reference is the default alone.
    if (row.subKey.empty())
        QueryStored(machine, row.valueName, reference);
    return reference;
}

} // namespace

bool QueryStored(const RegistryKey& key, const std::string& name, int32_t& value)
{
    return key.QueryValue(name, value);
}

bool QueryStored(const RegistryKey& key, const std::string& name, std::string& value)
{
    std::string text;
    // Reading into a temporary keeps `value` unchanged when the text is absent or fails IsText.
    if (!key.QueryValue(name, text) || !IsText(text))
        return false;
    value = std::move(text);
    return true;
}

bool ReadStored(const SettingDescriptor& row, const RegistryKey& user, const RegistryKey& machine, int32_t& value)
{
    return ReadRow(row, user, machine, value);
}

bool ReadStored(const StringSettingDescriptor& row, const RegistryKey& user, const RegistryKey& machine,
                std::string& value)
{
    return ReadRow(row, user, machine, value);
}

void ReadBaseline(SettingDescriptor& row, const RegistryKey& user, const RegistryKey& machine)
{
    ReadRowBaseline(row, user, machine);
}

void ReadBaseline(StringSettingDescriptor& row, const RegistryKey& user, const RegistryKey& machine)
{
    ReadRowBaseline(row, user, machine);
}

int32_t Reference(const SettingDescriptor& row, const RegistryKey& machine)
{
    return RowReference(row, machine);
}

std::string Reference(const StringSettingDescriptor& row, const RegistryKey& machine)
{
    return RowReference(row, machine);
}

float ThemeTransparencyFactor()
{
    int32_t v = 100;
    // A missing opacity or one outside 0..100 gives 1.0, so the result always lies within 0..1.
    // For example, 43 gives 0.43.
    if (!platform::QueryThemeColorizationOpacity(v) || v < 0 || v > 100)
        return 1.0f;
    return static_cast<float>(v) / 100.0f;
}

int32_t InactiveBalanceDefault(int32_t mainBalance, float themeFactor)
{
    // The product is computed in float and truncated by the cast. For example, main balance 80
    // with factor 0.5 gives 40.
    return static_cast<int32_t>(static_cast<float>(mainBalance) * themeFactor);
}

} // namespace velmora::settings
