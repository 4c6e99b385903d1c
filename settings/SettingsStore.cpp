// Moving settings between the registry and the controls: load, apply, revert
// and the conversions between stored values and what the controls show.

#include "app/ControlIds.h"
#include "app/MainWindow.h"
#include "colorization/GlassButton.h"
#include "settings/PercentText.h"
#include "settings/SettingDescriptors.h"
#include "settings/StoredSettings.h"

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/filepicker.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

#include <algorithm>
#include <string>

using velmora::platform::RegistryKey;
using velmora::platform::StoreStatus;

namespace {

namespace settings = velmora::settings;

StoreStatus Store(RegistryKey& key, const std::string& name, int32_t value)
{
    return key.SetValue(name, value);
}

StoreStatus Store(RegistryKey& key, const std::string& name, const std::string& value)
{
    return key.SetValue(name, value);
}

// What became of a write through `key`; the store's place only when it failed.
StoreOutcome OutcomeOf(StoreStatus status, const RegistryKey& key)
{
    return {status, status == StoreStatus::Ok ? std::string() : key.StoreLocation()};
}

// Runs a write on the per-user key a row is stored in: the main key, or its
// own sub-key.
template <typename Row, typename Operation>
StoreOutcome WithUserKey(const Row& row, RegistryKey& user, Operation operation)
{
    if (row.subKey.empty())
        return OutcomeOf(operation(user), user);
    RegistryKey key(RegistryKey::Hive::CurrentUser, row.subKey);
    return OutcomeOf(operation(key), key);
}

// What storing a number taken from a row's control asks of the user value:
// that value, or none (the user value deleted) where it equals the reference.
// The store itself leaves an equal number alone: a number has one form.
RegistryKey::NumberChange NumberFromControl(const SettingDescriptor& row, int32_t value, const RegistryKey& machine)
{
    if (value == settings::Reference(row, machine))
        return {row.valueName, std::nullopt};
    return {row.valueName, value};
}

// Stores a text taken from a row's control, or deletes the user value where
// it equals the reference. A user value that already reads as the control's
// is left as it is: a text stored as an expandable string reads as its
// expansion, and storing that as plain text would lose the reference it was
// written with.
StoreOutcome StoreFromControl(const StringSettingDescriptor& row, const std::string& value, RegistryKey& user,
                              const RegistryKey& machine)
{
    const std::string reference = settings::Reference(row, machine);
    return WithUserKey(row, user, [&](RegistryKey& key) {
        if (value == reference)
            return key.DeleteValue(row.valueName);
        std::string current;
        if (settings::QueryStored(key, row.valueName, current) && current == value)
            return StoreStatus::Ok;
        return key.SetValue(row.valueName, value);
    });
}

// Makes the row's key read as its baseline again, by the same rule as a
// change: the user value is deleted where the baseline equals the reference
// and holds the baseline otherwise. A user value that already holds the
// baseline is left alone, and one this tool cannot read (another type) is
// neither deleted nor overwritten, so a close without changes writes nothing.
template <typename Row> StoreOutcome StoreBaseline(Row& row, RegistryKey& user, const RegistryKey& machine)
{
    if (row.isDefault)
        row.baseline = row.defaultValue;
    const auto reference = settings::Reference(row, machine);
    return WithUserKey(row, user, [&](RegistryKey& key) {
        const std::string& name = row.valueName;
        auto current = row.baseline;
        const bool stored = settings::QueryStored(key, name, current);
        if (stored ? current == row.baseline : key.HasValue(name))
            return StoreStatus::Ok;
        if (row.baseline == reference)
            return stored ? key.DeleteValue(name) : StoreStatus::Ok;
        return Store(key, name, row.baseline);
    });
}

int Clamp(int v, int low, int high)
{
    return std::min(std::max(v, low), high);
}

// Puts a value into a control by its kind; kinds are tried in a fixed order.
void PutControlValue(wxWindow* control, int32_t v)
{
    if (wxSpinCtrl* spin = dynamic_cast<wxSpinCtrl*>(control)) {
        spin->SetValue(Clamp(v, spin->GetMin(), spin->GetMax()));
    } else if (wxComboBox* combo = dynamic_cast<wxComboBox*>(control)) {
        // A stored index the list does not have shows no item chosen.
        combo->SetSelection(v >= 0 && static_cast<unsigned>(v) < combo->GetCount() ? v : wxNOT_FOUND);
    } else if (wxSlider* slider = dynamic_cast<wxSlider*>(control)) {
        slider->SetValue(Clamp(v, slider->GetMin(), slider->GetMax()));
    } else if (wxGlassButton* swatch = dynamic_cast<wxGlassButton*>(control)) {
        swatch->SetColour(static_cast<uint32_t>(v));
    } else if (wxCheckBox* check = dynamic_cast<wxCheckBox*>(control)) {
        check->SetValue(v != 0);
    } else if (wxColourPickerCtrl* picker = dynamic_cast<wxColourPickerCtrl*>(control)) {
        const uint32_t rgb = static_cast<uint32_t>(v);
        picker->SetColour(wxColour(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    }
}

// Reads a control's value by its kind; false for a control of no known kind,
// and for a combo box with no item chosen, which has no value to store.
bool ReadControlValue(wxWindow* control, int32_t& v)
{
    if (wxSpinCtrl* spin = dynamic_cast<wxSpinCtrl*>(control)) {
        v = spin->GetValue();
    } else if (wxComboBox* combo = dynamic_cast<wxComboBox*>(control)) {
        v = combo->GetSelection();
        return v != wxNOT_FOUND;
    } else if (wxSlider* slider = dynamic_cast<wxSlider*>(control)) {
        v = slider->GetValue();
    } else if (wxGlassButton* swatch = dynamic_cast<wxGlassButton*>(control)) {
        v = static_cast<int32_t>(swatch->GetColour());
    } else if (wxCheckBox* check = dynamic_cast<wxCheckBox*>(control)) {
        v = check->GetValue() ? 1 : 0;
    } else if (wxColourPickerCtrl* picker = dynamic_cast<wxColourPickerCtrl*>(control)) {
        const wxColour c = picker->GetColour();
        v = static_cast<int32_t>(c.Red() + c.Green() * 256u + c.Blue() * 65536u);
    } else {
        return false;
    }
    return true;
}

} // namespace

void MainWindow::SetInactiveTransparencyTip(int v, bool followTheme)
{
    inactiveTransparencySlider->SetToolTip(TransparencyText(v, followTheme ? GetThemeTransparency() : 1.0f));
}

int32_t MainWindow::ToControlValue(SettingDescriptor& row)
{
    const int32_t v = row.baseline;
    switch (row.controlId) {
    case ID_BLUR_RADIUS_SLIDER: {
        const int32_t s = settings::BlurSliderPosition(v);
        if (blurRadiusSlider)
            blurRadiusSlider->SetToolTip(wxString::Format("%u", static_cast<unsigned>(s)));
        return s;
    }
    case ID_REFLECTION_INTENSITY_SLIDER:
        if (reflectionIntensitySlider)
            reflectionIntensitySlider->SetToolTip(PercentText(static_cast<unsigned>(v)));
        return v;
    case ID_CORNER_RADIUS_SPIN:
        if (cornerStyleCombo)
            cornerStyleCombo->SetSelection(v == 0 ? 1 : v == 12 ? 0 : 2);
        if (cornerRadiusSpin)
            cornerRadiusSpin->Enable(v != 0 && v != 12);
        return v;
    case ID_GLOW_MODE_COMBO: {
        const int32_t mode = settings::GlowModeOf(v);
        if (glowSizeSpin) {
            glowSizeSpin->SetValue(Clamp(settings::GlowSizeOf(v), glowSizeSpin->GetMin(), glowSizeSpin->GetMax()));
            glowSizeSpin->Enable(mode == settings::kGlowModeWithSize);
        }
        return mode;
    }
    case ID_AUTO_COLOUR_CHECK:
        if (mainColourPanel)
            mainColourPanel->Enable(v == 0);
        return v;
    case ID_INACTIVE_COLOUR_BUTTON:
        if (useMainColourCheck)
            useMainColourCheck->SetValue(row.isDefault);
        if (inactiveColourButton)
            inactiveColourButton->Enable(!row.isDefault);
        if (inactiveTransparencySlider) {
            inactiveTransparencySlider->Enable(!row.isDefault);
            const int alpha = row.isDefault && transparencySlider ? transparencySlider->GetValue()
                                                                  : static_cast<int>(static_cast<uint32_t>(v) >> 24);
            inactiveTransparencySlider->SetValue(alpha);
        }
        return v;
    case ID_THEME_TRANSPARENCY_CHECK:
        return row.isDefault ? 1 : 0;
    case ID_INACTIVE_BALANCE_SLIDER: {
        if (inactiveBalanceCheck)
            inactiveBalanceCheck->SetValue(!row.isDefault);
        if (inactiveBalanceSlider)
            inactiveBalanceSlider->Enable(!row.isDefault);
        if (inactiveBalanceCheck && inactiveBalanceCheck->GetValue()) {
            row.defaultValue = -1;
            return v;
        }
        const int balance = balanceSlider ? balanceSlider->GetValue() : 0;
        const int32_t d = settings::InactiveBalanceDefault(balance, GetThemeTransparency());
        row.defaultValue = d;
        return d;
    }
    default:
        return v;
    }
}

int32_t MainWindow::FromControlValue(const SettingDescriptor& row, int32_t cv)
{
    switch (row.controlId) {
    case ID_BLUR_RADIUS_SLIDER:
        return settings::BlurDeviationOf(cv);
    case ID_GLOW_MODE_COMBO:
        if (cv == settings::kGlowModeWithSize && glowSizeSpin)
            return settings::GlowStored(cv, glowSizeSpin->GetValue());
        return cv;
    case ID_INACTIVE_COLOUR_BUTTON: {
        const uint32_t alpha =
            inactiveTransparencySlider ? static_cast<uint32_t>(inactiveTransparencySlider->GetValue()) : 0;
        const uint32_t rgb = inactiveColourButton ? inactiveColourButton->GetColour() & 0xFFFFFFu : 0;
        return static_cast<int32_t>((alpha << 24) | rgb);
    }
    case ID_THEME_TRANSPARENCY_CHECK:
        if (cv != 0)
            return 100;
        return 100 - (inactiveTransparencySlider ? inactiveTransparencySlider->GetValue() : 0) * 100 / 255;
    default:
        return cv;
    }
}

wxString MainWindow::ToControlText(const StringSettingDescriptor& row)
{
    wxCheckBox* check = nullptr;
    wxFilePickerCtrl* picker = nullptr;
    if (row.controlId == ID_ATLAS_PICKER) {
        check = atlasCheck;
        picker = atlasPicker;
    } else if (row.controlId == ID_REFLECTION_PICKER) {
        check = reflectionCheck;
        picker = reflectionPicker;
    }
    if (check)
        check->SetValue(!row.isDefault);
    if (picker)
        picker->Enable(!row.isDefault);
    return wxString::FromUTF8(row.baseline);
}

void MainWindow::LoadSettings()
{
    wxLogNull noLog;
    // Each store is read once for all the rows, whatever its size.
    const velmora::platform::RegistryReadBatch batch;

    // A user store that is there but cannot be read shows every setting at
    // its default; say so rather than let that pass for the stored state.
    if (const StoreStatus readable = userKey.ReadStatus(); readable != StoreStatus::Ok)
        ReportStore(settingsStore, {readable, userKey.StoreLocation()}, true);

    LoadColorization();

    for (SettingDescriptor& row : settingTable) {
        settings::ReadBaseline(row, userKey, machineKey);
        const int32_t v = ToControlValue(row);
        if (wxWindow* control = FindWindow(row.controlId))
            PutControlValue(control, v);
    }

    for (StringSettingDescriptor& row : stringSettingTable) {
        settings::ReadBaseline(row, userKey, machineKey);
        const wxString t = ToControlText(row);
        if (wxFilePickerCtrl* picker = dynamic_cast<wxFilePickerCtrl*>(FindWindow(row.controlId)))
            picker->SetPath(t);
    }

    if (inactiveTransparencySlider)
        SetInactiveTransparencyTip(inactiveTransparencySlider->GetValue(),
                                   themeTransparencyCheck && themeTransparencyCheck->GetValue());
}

void MainWindow::ApplySetting(int id)
{
    ApplySettings({id});
}

void MainWindow::ApplySettings(std::initializer_list<int> ids)
{
    wxLogNull noLog;

    // The number rows of the main key go in one write; any other row in one
    // of its own.
    std::vector<RegistryKey::NumberChange> mainKeyNumbers;
    for (const int id : ids) {
        wxWindow* control = FindWindow(id);
        if (!control)
            continue;

        if (SettingDescriptor* row = FindSetting(id)) {
            int32_t cv;
            if (!ReadControlValue(control, cv))
                continue;
            const RegistryKey::NumberChange change = NumberFromControl(*row, FromControlValue(*row, cv), machineKey);
            if (row->subKey.empty())
                mainKeyNumbers.push_back(change);
            else
                ReportStore(settingsStore,
                            WithUserKey(*row, userKey, [&](RegistryKey& key) { return key.SetNumbers({change}); }));
            continue;
        }

        if (StringSettingDescriptor* row = FindStringSetting(id))
            if (wxFilePickerCtrl* picker = dynamic_cast<wxFilePickerCtrl*>(control))
                ReportStore(settingsStore,
                            StoreFromControl(*row, picker->GetPath().utf8_string(), userKey, machineKey));
    }
    if (!mainKeyNumbers.empty())
        ReportStore(settingsStore, OutcomeOf(userKey.SetNumbers(mainKeyNumbers), userKey));
}

void MainWindow::RevertSettings()
{
    wxLogNull noLog;
    // Each store is read once, and again only after a row's write.
    const velmora::platform::RegistryReadBatch batch;

    // The first failure is the one reported: a later row that needed no write
    // does not make the revert a success.
    StoreOutcome outcome;
    auto keep = [&outcome](const StoreOutcome& row) {
        if (outcome.status == StoreStatus::Ok)
            outcome = row;
    };

    for (SettingDescriptor& row : settingTable) {
        const int32_t v = ToControlValue(row);
        if (wxWindow* control = FindWindow(row.controlId))
            PutControlValue(control, v);
        keep(StoreBaseline(row, userKey, machineKey));
    }

    for (StringSettingDescriptor& row : stringSettingTable) {
        const wxString t = ToControlText(row);
        if (wxFilePickerCtrl* picker = dynamic_cast<wxFilePickerCtrl*>(FindWindow(row.controlId)))
            picker->SetPath(t);
        keep(StoreBaseline(row, userKey, machineKey));
    }
    ReportStore(settingsStore, outcome);

    ShowColorization();

    if (inactiveTransparencySlider)
        SetInactiveTransparencyTip(inactiveTransparencySlider->GetValue(),
                                   themeTransparencyCheck && themeTransparencyCheck->GetValue());
}
