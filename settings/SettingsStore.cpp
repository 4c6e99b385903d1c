// Moving settings between the registry and the controls: load, apply, revert
// and the conversions between stored values and what the controls show.

#include "app/ControlIds.h"
#include "app/MainWindow.h"
#include "colorization/GlassButton.h"
#include "settings/PercentText.h"
#include "settings/SettingDescriptors.h"

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/filepicker.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

#include <algorithm>
#include <cmath>

using velmora::platform::RegistryKey;

namespace {

// The seam between the toolkit's text and the store's UTF-8. A stored text
// that is not valid UTF-8 cannot be shown and counts as no stored value.
bool Query(const RegistryKey& key, const wxString& name, wxString& value)
{
    std::string bytes;
    if (!key.QueryValue(name.utf8_string(), bytes))
        return false;
    wxString text = wxString::FromUTF8(bytes);
    if (text.empty() && !bytes.empty())
        return false;
    value = text;
    return true;
}

bool Query(const RegistryKey& key, const wxString& name, int32_t& value)
{
    return key.QueryValue(name.utf8_string(), value);
}

void Store(RegistryKey& key, const wxString& name, int32_t value)
{
    key.SetValue(name.utf8_string(), value);
}

void Store(RegistryKey& key, const wxString& name, const wxString& value)
{
    key.SetValue(name.utf8_string(), value.utf8_string());
}

// Stores a user value only where it differs from what would be read without it.
template <typename T>
void WriteOrDelete(RegistryKey& key, const wxString& name, const T& value, const T& reference)
{
    if (value == reference)
        key.DeleteValue(name.utf8_string());
    else
        Store(key, name, value);
}

// Makes `key` read as `baseline` again. A baseline equal to the default is
// deleted, except where the key already holds exactly the baseline, or where
// a machine-wide value would then show through in its place; a value this
// tool cannot read (another type, undecodable text) is never deleted.
template <typename T>
void RevertValue(RegistryKey& key, const RegistryKey* machine, const wxString& name, const T& baseline,
                 const T& defaultValue)
{
    T current;
    const bool stored = Query(key, name, current);
    if (stored && current == baseline)
        return;
    T machineValue;
    const bool machineDiffers = machine && Query(*machine, name, machineValue) && machineValue != baseline;
    if (baseline != defaultValue || machineDiffers)
        Store(key, name, baseline);
    else if (stored)
        key.DeleteValue(name.utf8_string());
}

// Reads a row's stored value into its baseline: the user's value, else the
// machine-wide one for a main-key row; a sub-key row is read per user only.
template <typename Row>
void ReadBaseline(Row& row, const RegistryKey& user, const RegistryKey& machine)
{
    row.baseline = row.defaultValue;
    if (row.subKey.empty()) {
        row.isDefault = !Query(user, row.valueName, row.baseline) && !Query(machine, row.valueName, row.baseline);
    } else {
        const RegistryKey key(RegistryKey::Hive::CurrentUser, row.subKey.utf8_string());
        row.isDefault = !Query(key, row.valueName, row.baseline);
    }
}

// Stores a value taken from a row's control, against the machine-wide value
// (else the default) for a main-key row and the default for a sub-key row.
template <typename Row, typename T>
void StoreFromControl(const Row& row, const T& value, RegistryKey& user, const RegistryKey& machine)
{
    if (row.subKey.empty()) {
        T reference = row.defaultValue;
        Query(machine, row.valueName, reference);
        WriteOrDelete(user, row.valueName, value, reference);
    } else {
        RegistryKey key(RegistryKey::Hive::CurrentUser, row.subKey.utf8_string());
        WriteOrDelete(key, row.valueName, value, row.defaultValue);
    }
}

// Puts a row's baseline back into its key.
template <typename Row>
void StoreBaseline(Row& row, RegistryKey& user, const RegistryKey& machine)
{
    if (row.isDefault)
        row.baseline = row.defaultValue;
    if (row.subKey.empty()) {
        RevertValue(user, &machine, row.valueName, row.baseline, row.defaultValue);
    } else {
        RegistryKey key(RegistryKey::Hive::CurrentUser, row.subKey.utf8_string());
        RevertValue(key, nullptr, row.valueName, row.baseline, row.defaultValue);
    }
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
        const int32_t s = static_cast<int32_t>(std::floor(static_cast<float>(v) / 10.0f * 3.0f + 0.5f));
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
        const uint32_t mode = static_cast<uint32_t>(v) & 0xFFFFu;
        if (glowSizeSpin) {
            const int size = v >> 16; // the size is taken with its sign
            glowSizeSpin->SetValue(Clamp(size, glowSizeSpin->GetMin(), glowSizeSpin->GetMax()));
            glowSizeSpin->Enable(mode == 3);
        }
        return static_cast<int32_t>(mode);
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
            const int alpha = row.isDefault && transparencySlider
                                  ? transparencySlider->GetValue()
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
        const int32_t d = static_cast<int32_t>(static_cast<float>(balance) * GetThemeTransparency());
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
        return static_cast<int32_t>(static_cast<float>(cv) / 3.0f * 10.0f);
    case ID_GLOW_MODE_COMBO:
        if (cv == 3 && glowSizeSpin)
            return static_cast<int32_t>((static_cast<uint32_t>(glowSizeSpin->GetValue()) << 16) + 3u);
        return cv;
    case ID_INACTIVE_COLOUR_BUTTON: {
        const uint32_t alpha = inactiveTransparencySlider ? static_cast<uint32_t>(inactiveTransparencySlider->GetValue()) : 0;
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
    return row.baseline;
}

void MainWindow::LoadSettings()
{
    wxLogNull noLog;

    LoadColorization();

    for (SettingDescriptor& row : settingTable) {
        ReadBaseline(row, userKey, machineKey);
        const int32_t v = ToControlValue(row);
        if (wxWindow* control = FindWindow(row.controlId))
            PutControlValue(control, v);
    }

    for (StringSettingDescriptor& row : stringSettingTable) {
        ReadBaseline(row, userKey, machineKey);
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
    wxLogNull noLog;

    wxWindow* control = FindWindow(id);
    if (!control)
        return;

    if (SettingDescriptor* row = FindSetting(id)) {
        int32_t cv;
        if (!ReadControlValue(control, cv))
            return;
        StoreFromControl(*row, FromControlValue(*row, cv), userKey, machineKey);
        return;
    }

    if (StringSettingDescriptor* row = FindStringSetting(id)) {
        wxFilePickerCtrl* picker = dynamic_cast<wxFilePickerCtrl*>(control);
        if (!picker)
            return;
        StoreFromControl(*row, picker->GetPath(), userKey, machineKey);
    }
}

void MainWindow::RevertSettings()
{
    wxLogNull noLog;

    for (SettingDescriptor& row : settingTable) {
        const int32_t v = ToControlValue(row);
        if (wxWindow* control = FindWindow(row.controlId))
            PutControlValue(control, v);
        StoreBaseline(row, userKey, machineKey);
    }

    for (StringSettingDescriptor& row : stringSettingTable) {
        const wxString t = ToControlText(row);
        if (wxFilePickerCtrl* picker = dynamic_cast<wxFilePickerCtrl*>(FindWindow(row.controlId)))
            picker->SetPath(t);
        StoreBaseline(row, userKey, machineKey);
    }

    ShowColorization();

    if (inactiveTransparencySlider)
        SetInactiveTransparencyTip(inactiveTransparencySlider->GetValue(),
                                   themeTransparencyCheck && themeTransparencyCheck->GetValue());
}
