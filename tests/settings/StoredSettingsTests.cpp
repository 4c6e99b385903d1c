// The settings as the stores hold them, read apart from any window: which
// store a row's value comes from, what a change is measured against, and the
// encodings shared by the tool and the preview.

#include "settings/StoredSettings.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora::test {
namespace {

using platform::RegistryKey;

// Header every store file below starts with; written alone, it gives a user file with no sections
// at all.
const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";

// Builds a whole store file with one section, the main key under `hive`, holding the value lines
// as given; with empty `lines` the section is there but holds no values.
std::string MainKeyFile(const std::string& hive, const std::string& lines)
{
    return kHeader + "[" + hive + "\\SOFTWARE\\Microsoft\\Windows\\DWM]\n" + lines;
}

// The stores as a row's reader sees them: the user's and the machine-wide
// file, each holding the main key with `lines`, and the main key of each.
struct Stores {
    Stores(const std::string& userLines, const std::string& machineLines)
    {
        files.WriteUserFile(MainKeyFile("HKEY_CURRENT_USER", userLines));
        files.WriteMachineFile(MainKeyFile("HKEY_LOCAL_MACHINE", machineLines));
    }
    // Declared before the keys, but the files are only written in the constructor body, after
    // every member is built; this works because a key reads its store at each query, not when it
    // is made.
    TempStore files;
    const RegistryKey user{RegistryKey::Hive::CurrentUser, kMainKeyPath};
    const RegistryKey machine{RegistryKey::Hive::LocalMachine, kMainKeyPath};
};

// Each case builds fresh stores, so nothing carries over. The reference column shows the rule: it
// is the machine's value when there is one, else the default 30, whatever the user holds, so 'user
// only' stores 5 but is measured against 30.
TEST(StoredSettings, ANumberComesFromTheUserThenTheMachineThenTheDefault)
{
    struct Case {
        const char* name;
        std::string user, machine;
        std::optional<int32_t> stored; // what the stores hold for the row, if anything
        int32_t reference;             // what a change is measured against
    } cases[] = {
        {"neither", "", "", std::nullopt, 30},
        {"machine only", "", "\"BlurDeviation\"=dword:00000014\n", 20, 20},
        {"user only", "\"BlurDeviation\"=dword:00000005\n", "", 5, 30},
        {"both: the user's wins", "\"BlurDeviation\"=dword:00000005\n", "\"BlurDeviation\"=dword:00000014\n", 5, 20},
        {"a text where a number belongs is none", "\"BlurDeviation\"=\"5\"\n", "\"BlurDeviation\"=dword:00000014\n", 20,
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stores stores(c.user, c.machine);
        const RegistryKey& user = stores.user;
        const RegistryKey& machine = stores.machine;
        // The second field, 30, is what the cases expect when nothing is stored; the empty path
        // means the main key, unlike the sub-key row further down.
        SettingDescriptor row{"BlurDeviation", 30, false, 0, "", -1};

        // -7 is no stored value in any case, so it shows whether ReadStored wrote to `value` at
        // all.
        int32_t value = -7;
        EXPECT_EQ(settings::ReadStored(row, user, machine, value), c.stored.has_value());
        EXPECT_EQ(value, c.stored.value_or(-7)) << "left as it was when nothing is stored";
        // ReadBaseline writes into the row itself: baseline becomes the stored value or the
        // default, and isDefault records whether nothing was stored.
        settings::ReadBaseline(row, user, machine);
        EXPECT_EQ(row.baseline, c.stored.value_or(30));
        EXPECT_EQ(row.isDefault, !c.stored.has_value());
        EXPECT_EQ(settings::Reference(row, machine), c.reference);
    }
}

// A user text that fails to decode counts as if the user held nothing, so the machine's text is
// read instead; with no machine text the read reports nothing stored and leaves `value` as it was.
TEST(StoredSettings, ATextThatIsNotUtf8CountsAsNotStored)
{
    struct Case {
        const char* name;
        std::string user, machine;
        std::optional<std::string> stored;
    } cases[] = {
        {"the user's text", "\"CustomThemeAtlas\"=\"/home/a/\xd0\xb0.png\"\n", "", "/home/a/\xd0\xb0.png"},
        {"a broken user text gives way to the machine's", "\"CustomThemeAtlas\"=\"/home/\xff.png\"\n",
         "\"CustomThemeAtlas\"=\"/usr/m.png\"\n", "/usr/m.png"},
        {"an overlong form is no text", "\"CustomThemeAtlas\"=\"/\xc0\xaf\"\n", "", std::nullopt},
        {"a lone surrogate is no text", "\"CustomThemeAtlas\"=\"/\xed\xa0\x80\"\n", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stores stores(c.user, c.machine);
        const RegistryKey& user = stores.user;
        const RegistryKey& machine = stores.machine;
        const StringSettingDescriptor row{"CustomThemeAtlas", "", false, 0, "", ""};
        std::string value = "untouched";
        EXPECT_EQ(settings::ReadStored(row, user, machine, value), c.stored.has_value());
        EXPECT_EQ(value, c.stored.value_or("untouched"));
    }
}

// Both files carry a section for the sub-key, yet only the user's counts, and the machine's
// main-key Flag of 2 is not the reference either; the reference falls back to the row's default 9.
TEST(StoredSettings, ASubKeyRowIsReadPerUserAndMeasuredAgainstItsDefault)
{
    Stores stores("", "\"Flag\"=dword:00000002\n");
    // Replaces the user file the Stores constructor wrote, so the user now holds the sub-key
    // section and no main key.
    stores.files.WriteUserFile(kHeader + "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"Flag\"=dword:00000001\n");
    stores.files.WriteMachineFile(MainKeyFile("HKEY_LOCAL_MACHINE", "\"Flag\"=dword:00000002\n") +
                                  "[HKEY_LOCAL_MACHINE\\Control Panel\\Desktop]\n\"Flag\"=dword:00000003\n");
    const RegistryKey& user = stores.user;
    const RegistryKey& machine = stores.machine;
    const SettingDescriptor row{"Flag", 9, false, 0, "Control Panel\\Desktop", 0};
    int32_t value = 0;
    EXPECT_TRUE(settings::ReadStored(row, user, machine, value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(settings::Reference(row, machine), 9) << "no machine-wide value stands for a sub-key row";

    // A header with no sections: the user holds nothing, and the machine's 3 under the same
    // sub-key is not read in its place.
    stores.files.WriteUserFile(kHeader);
    EXPECT_FALSE(settings::ReadStored(row, user, machine, value)) << "the machine-wide key holds none of it";
}

TEST(StoredSettings, TheInactiveBalanceDefaultIsTheMainBalanceScaledAndTruncated)
{
    struct Case {
        int32_t main;
        float factor;
        int32_t expected;
    } cases[] = {{71, 1.0f, 71}, {71, 0.0f, 0}, {50, 0.55f, 27}, {100, 0.4f, 40}, {99, 0.5f, 49}, {0, 0.7f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(settings::InactiveBalanceDefault(c.main, c.factor), c.expected) << c.main << " x " << c.factor;
}

TEST(StoredSettings, TheGlowKeepsItsSizeOnlyWithTheModeThatCarriesIt)
{
    // The expected word holds the size 12 (0xC) in its upper 16 bits and the mode in its lower 16;
    // any other mode drops the size, so mode 2 with size 12 stores just 2.
    EXPECT_EQ(settings::GlowStored(settings::kGlowModeWithSize, 12), 0x000C0003);
    EXPECT_EQ(settings::GlowStored(2, 12), 2);
    EXPECT_EQ(settings::GlowStored(0, 0), 0);
    // Size -1 sits in the upper half as 0xFFFF and must read back as -1, so the upper half is
    // taken as a signed number.
    for (int32_t size : {0, 1, 12, 30, -1}) {
        const int32_t stored = settings::GlowStored(settings::kGlowModeWithSize, size);
        EXPECT_EQ(settings::GlowModeOf(stored), settings::kGlowModeWithSize) << size;
        EXPECT_EQ(settings::GlowSizeOf(stored), size) << "the size keeps its sign";
    }
    // Only the lower 16 bits decide the mode; the upper 0x7FFF plays no part.
    EXPECT_EQ(settings::GlowModeOf(0x7FFF0001), 1);
}

TEST(StoredSettings, TheBlurSliderAndTheStoredDeviationAgree)
{
    // Tenths of a pixel against thirds: the position rounds half up, the
    // deviation is truncated, and every position comes back from its own
    // deviation.
    EXPECT_EQ(settings::BlurSliderPosition(30), 9);
    EXPECT_EQ(settings::BlurSliderPosition(35), 11) << "10.5 rounds up";
    EXPECT_EQ(settings::BlurSliderPosition(34), 10);
    // Position 11 is 11/3 = 3.67 px, truncated to 36 tenths; position 1 is 3.33 px, truncated to
    // 3.
    EXPECT_EQ(settings::BlurDeviationOf(11), 36);
    EXPECT_EQ(settings::BlurDeviationOf(1), 3);
    // For example 11 -> 36 -> 36 x 3 / 10 = 10.8 -> 11: truncation loses less than a tenth, which
    // is less than half a third, so rounding always lands back on the same position.
    for (int32_t position = 0; position <= 300; ++position)
        EXPECT_EQ(settings::BlurSliderPosition(settings::BlurDeviationOf(position)), position);
}

} // namespace
} // namespace velmora::test
