// The "Тема и оформление" page: theme images, reflection, blur, corners,
// caption glow and caption colour.

#include "app/AccessibleName.h"
#include "app/ControlIds.h"
#include "app/MainWindow.h"
#include "app/PageRowsSizer.h"
#include "app/RowFlags.h"
#include "settings/PercentText.h"
#include "settings/StoredSettings.h"

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/filepicker.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

const long kSliderStyle = wxSL_HORIZONTAL | wxSL_AUTOTICKS;
const long kComboStyle = wxCB_READONLY | wxCB_DROPDOWN;
const long kSpinStyle = wxSP_ARROW_KEYS | wxALIGN_RIGHT;
// The picker opens only existing files and shows an editable text field; ApplyImagePath filters
// that field's per-keystroke changes.
const long kPickerStyle = wxFLP_OPEN | wxFLP_FILE_MUST_EXIST | wxFLP_USE_TEXTCTRL;
const wxString kPngWildcard = L"Изображения PNG (*.png)|*.png";

// Two columns, label and control, with only the control column growing when the box widens.
wxFlexGridSizer* NewTwoColumnGrid()
{
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(1, 1);
    return grid;
}

wxFilePickerCtrl* NewPngPicker(wxWindow* parent, int id)
{
    return new wxFilePickerCtrl(parent, id, wxEmptyString, "Select a file", kPngWildcard, wxDefaultPosition,
                                wxDefaultSize, kPickerStyle);
}

void AddLabel(wxFlexGridSizer* grid, wxWindow* parent, const wxString& text)
{
    grid->Add(new wxStaticText(parent, wxID_ANY, text), RowFlags(parent));
}

} // namespace

// Builds two boxed groups on themePage, one for theme images and one for the look settings, with
// each control parented to its box's wxStaticBox. Several controls start disabled: both pickers
// until their check box is ticked, the corner radius spin while a fixed preset is selected, and
// the glow size spin until OnGlowModeCombo enables it.
void MainWindow::CreateThemePage()
{
    wxBoxSizer* pageSizer = new PageRowsSizer();
    wxStaticBoxSizer* themeBox = new wxStaticBoxSizer(wxVERTICAL, themePage, L"Тема");
    wxStaticBoxSizer* lookBox = new wxStaticBoxSizer(wxVERTICAL, themePage, L"Оформление");
    wxStaticBox* themeParent = themeBox->GetStaticBox();
    wxStaticBox* lookParent = lookBox->GetStaticBox();

    wxFlexGridSizer* themeGrid = NewTwoColumnGrid();
    atlasCheck = new wxCheckBox(themeParent, ID_ATLAS_CHECK, L"Изображение карты темы");
    themeGrid->Add(atlasCheck, RowFlags(this));
    atlasPicker = NewPngPicker(themeParent, ID_ATLAS_PICKER);
    themeGrid->Add(atlasPicker, ControlFlags(this).Proportion(1));
    reflectionCheck = new wxCheckBox(themeParent, ID_REFLECTION_CHECK, L"Изображение бликов");
    themeGrid->Add(reflectionCheck, RowFlags(this));
    reflectionPicker = NewPngPicker(themeParent, ID_REFLECTION_PICKER);
    themeGrid->Add(reflectionPicker, ControlFlags(this).Proportion(1));
    AddLabel(themeGrid, themeParent, L"Интенсивность бликов");
    // The intensity runs from 0 to 100, and OnReflectionIntensitySlider shows it as a percentage
    // in the tooltip.
    reflectionIntensitySlider = new wxSlider(themeParent, ID_REFLECTION_INTENSITY_SLIDER, 0, 0, 100, wxDefaultPosition,
                                             wxDefaultSize, kSliderStyle);
    themeGrid->Add(reflectionIntensitySlider, ControlFlags(this));

    // The pickers start disabled and painted with the button-face colour; OnAtlasCheck and
    // OnReflectionCheck enable them.
    for (wxFilePickerCtrl* picker : {atlasPicker, reflectionPicker}) {
        picker->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        picker->Disable();
    }

    wxFlexGridSizer* lookGrid = NewTwoColumnGrid();
    AddLabel(lookGrid, lookParent, L"Радиус эффекта размытия");
    // The blur radius runs from 0 to 15, and OnBlurRadiusSlider shows the raw value as the
    // tooltip.
    blurRadiusSlider =
        new wxSlider(lookParent, ID_BLUR_RADIUS_SLIDER, 0, 0, 15, wxDefaultPosition, wxDefaultSize, kSliderStyle);
    lookGrid->Add(blurRadiusSlider, ControlFlags(this));

    AddLabel(lookGrid, lookParent, L"Радиус углов окон");
    wxBoxSizer* cornerRow = new wxBoxSizer(wxHORIZONTAL);
    const wxString cornerStyles[] = {L"Стиль Win7", L"Стиль Win8", L"Произвольно"};
    cornerStyleCombo = new wxComboBox(lookParent, ID_CORNER_STYLE_COMBO, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, WXSIZEOF(cornerStyles), cornerStyles, kComboStyle);
    cornerRow->Add(cornerStyleCombo, 0, wxEXPAND | wxRIGHT, FromDIP(2));
    // The corner radius runs from 0 to 25.
    cornerRadiusSpin = new wxSpinCtrl(lookParent, ID_CORNER_RADIUS_SPIN, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, kSpinStyle, 0, 25, 0);
    cornerRow->Add(cornerRadiusSpin, 1, wxEXPAND | wxLEFT, FromDIP(2));
    // Item 0 is a fixed preset, so the radius spin starts disabled; OnCornerStyleCombo enables it
    // only for item 2.
    cornerStyleCombo->SetSelection(0);
    cornerRadiusSpin->Disable();
    lookGrid->Add(cornerRow, ControlFlags(this));

    AddLabel(lookGrid, lookParent, L"Режим свечения заголовка");
    const wxString glowModes[] = {L"Без свечения", L"На основе карты", L"На основе карты и темы", L"На основе темы"};
    glowModeCombo = new wxComboBox(lookParent, ID_GLOW_MODE_COMBO, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   WXSIZEOF(glowModes), glowModes, kComboStyle);
    lookGrid->Add(glowModeCombo, ControlFlags(this).Proportion(1));

    // The glow's size on a row of its own under the mode it belongs to: beside
    // it, the mode's box had no room left for its longest item.
    AddLabel(lookGrid, lookParent, L"Размер");
    glowSizeSpin = new wxSpinCtrl(lookParent, ID_GLOW_SIZE_SPIN, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  kSpinStyle, 0, 30, 0);
    // Added with its own flags and no wxEXPAND, so the spin keeps its natural width instead of
    // filling the column.
    lookGrid->Add(glowSizeSpin, 0, wxALL, FromDIP(4));
    glowSizeSpin->Disable();

    AddLabel(lookGrid, lookParent, L"Цвет заголовка");
    // The colour picker is not kept in a member and starts black. Its handler reaches the setting
    // through ID_CAPTION_COLOUR_PICKER.
    wxColourPickerCtrl* captionPicker = new wxColourPickerCtrl(lookParent, ID_CAPTION_COLOUR_PICKER, *wxBLACK);
    lookGrid->Add(captionPicker, ControlFlags(this));

    // Names for screen readers of the controls that only a text beside them
    // labels. The pickers and the corner preset get names of their own so
    // that no two controls of the page sound alike.
    SetAccessibleName(atlasPicker, L"Файл изображения карты темы");
    SetAccessibleName(reflectionPicker, L"Файл изображения бликов");
    SetAccessibleName(reflectionIntensitySlider, L"Интенсивность бликов");
    SetAccessibleName(blurRadiusSlider, L"Радиус эффекта размытия");
    SetAccessibleName(cornerStyleCombo, L"Стиль углов окон");
    SetAccessibleName(cornerRadiusSpin, L"Радиус углов окон");
    SetAccessibleName(glowModeCombo, L"Режим свечения заголовка");
    SetAccessibleName(glowSizeSpin, L"Размер");
    SetAccessibleName(captionPicker, L"Цвет заголовка");

    themeBox->Add(themeGrid, 1, wxEXPAND, 0);
    lookBox->Add(lookGrid, 1, wxEXPAND, 0);
    pageSizer->Add(themeBox, GroupFlags(themePage, true));
    pageSizer->Add(lookBox, GroupFlags(themePage, false));
    themePage->SetSizer(pageSizer);
}

void MainWindow::OnBlurRadiusSlider(wxCommandEvent& event)
{
    // The tooltip shows the raw slider position taken from the event, which is the new value.
    blurRadiusSlider->SetToolTip(wxString::Format("%u", static_cast<unsigned>(event.GetInt())));
    ApplySetting(event.GetId());
    NotifyColorizationChanged();
}

void MainWindow::OnReflectionIntensitySlider(wxCommandEvent& event)
{
    reflectionIntensitySlider->SetToolTip(PercentText(static_cast<unsigned>(event.GetInt())));
    ApplySetting(event.GetId());
    NotifyColorizationChanged();
}

void MainWindow::OnAtlasCheck(wxCommandEvent& event)
{
    // Unticking disables the picker and also clears its path. The setting is applied under the
    // picker's id rather than the check box's.
    atlasPicker->Enable(event.GetInt() == 1);
    if (event.GetInt() == 0)
        atlasPicker->SetPath(wxEmptyString);
    ApplySetting(ID_ATLAS_PICKER);
    NotifyThemeChanged();
}

void MainWindow::OnReflectionCheck(wxCommandEvent& event)
{
    reflectionPicker->Enable(event.GetInt() == 1);
    if (event.GetInt() == 0)
        reflectionPicker->SetPath(wxEmptyString);
    ApplySetting(ID_REFLECTION_PICKER);
    NotifyThemeChanged();
}

// The picker's text field raises a change for every key typed into it, so a
// path being typed passes through its folders and through prefixes of the
// file name. Only an empty field (no image) or the path of an existing
// regular file is stored and told to the compositor; any other text stays in
// the field and changes nothing.
void MainWindow::ApplyImagePath(wxFilePickerCtrl* picker)
{
    const wxString path = picker->GetPath();
    // For example, while C:\img\a.png is being typed, C:\img and C:\img\a.p store nothing; the
    // setting is stored once the full name matches an existing file.
    if (!path.empty() && !wxFileName::FileExists(path))
        return;
    ApplySetting(picker->GetId());
    NotifyThemeChanged();
}

void MainWindow::OnAtlasFileChanged(wxFileDirPickerEvent&)
{
    // Typed and browsed paths both go through ApplyImagePath, so they are filtered the same way.
    ApplyImagePath(atlasPicker);
}

void MainWindow::OnReflectionFileChanged(wxFileDirPickerEvent&)
{
    ApplyImagePath(reflectionPicker);
}

void MainWindow::OnCornerStyleCombo(wxCommandEvent& event)
{
    // Item 0 fixes the radius at 12 and item 1 at 0, both with the spin locked; item 2 unlocks the
    // spin and keeps its current value. wxSpinCtrl::SetValue raises no spin event, so this handler
    // applies the radius under the spin's id itself.
    switch (event.GetInt()) {
    case 0:
        cornerRadiusSpin->SetValue(12);
        cornerRadiusSpin->Disable();
        break;
    case 1:
        cornerRadiusSpin->SetValue(0);
        cornerRadiusSpin->Disable();
        break;
    case 2:
        cornerRadiusSpin->Enable();
        break;
    default:
        break;
    }
    ApplySetting(ID_CORNER_RADIUS_SPIN);
    NotifyColorizationChanged();
}

void MainWindow::OnCornerRadiusSpin(wxSpinEvent& event)
{
    ApplySetting(event.GetId());
    NotifyThemeChanged();
}

void MainWindow::OnGlowModeCombo(wxCommandEvent& event)
{
    // The size spin is usable only when the selected mode equals kGlowModeWithSize.
    glowSizeSpin->Enable(event.GetInt() == velmora::settings::kGlowModeWithSize);
    ApplySetting(event.GetId());
    NotifyThemeChanged();
    ApplyColorization(true);
}

void MainWindow::OnGlowSizeSpin(wxSpinEvent&)
{
    // A size change is applied through the glow mode combo's id, the same path a mode change
    // takes, and is followed by the same notifications and colorization.
    ApplySetting(ID_GLOW_MODE_COMBO);
    NotifyThemeChanged();
    ApplyColorization(true);
}

void MainWindow::OnCaptionColourChanged(wxColourPickerEvent&)
{
    // The picker's id is used because this handler does not read its event.
    ApplySetting(ID_CAPTION_COLOUR_PICKER);
    NotifyColorizationChanged();
    ApplyColorization(true);
}
