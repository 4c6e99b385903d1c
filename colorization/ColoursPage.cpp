// The "Цвета" page: the main colour with its balance and transparency, the
// automatic colour switch, and the colours of inactive windows.

#include "app/AccessibleName.h"
#include "app/ControlIds.h"
#include "app/MainWindow.h"
#include "app/PageRowsSizer.h"
#include "colorization/ColorizationBridge.h"
#include "colorization/GlassButton.h"
#include "settings/PercentText.h"
#include "settings/SettingDescriptors.h"
#include "settings/StoredSettings.h"

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

const long kSliderStyle = wxSL_AUTOTICKS;
// The swatches' size in device-independent pixels.
const wxSize kSwatchSize(64, 64);

} // namespace

void MainWindow::CreateColoursPage()
{
    wxBoxSizer* pageSizer = new PageRowsSizer();
    wxStaticBoxSizer* mainGroup = new wxStaticBoxSizer(wxVERTICAL, coloursPage, L"Основной цвет");
    wxStaticBoxSizer* inactiveGroup = new wxStaticBoxSizer(wxVERTICAL, coloursPage, L"Неактивные окна");

    mainColourPanel = new wxPanel(mainGroup->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    wxGridBagSizer* mainGrid = new wxGridBagSizer(0, 0);
    mainColourButton = new wxGlassButton(mainColourPanel, ID_MAIN_COLOUR_BUTTON, wxDefaultPosition,
                                         FromDIP(kSwatchSize), wxBU_AUTODRAW, wxDefaultValidator, "button");
    mainGrid->Add(mainColourButton, wxGBPosition(0, 0), wxGBSpan(2, 1), wxALL, FromDIP(8));
    mainGrid->Add(new wxStaticText(mainColourPanel, wxID_ANY, L"Баланс цвета"), wxGBPosition(0, 1),
                  wxDefaultSpan, wxEXPAND | wxALL, FromDIP(8));
    balanceSlider = new wxSlider(mainColourPanel, ID_BALANCE_SLIDER, 100, 0, 100, wxDefaultPosition,
                                 wxDefaultSize, kSliderStyle);
    mainGrid->Add(balanceSlider, wxGBPosition(0, 2), wxDefaultSpan, wxEXPAND | wxALL, FromDIP(8));
    mainGrid->Add(new wxStaticText(mainColourPanel, wxID_ANY, L"Прозрачность"), wxGBPosition(1, 1),
                  wxDefaultSpan, wxEXPAND | wxALL, FromDIP(8));
    transparencySlider = new wxSlider(mainColourPanel, ID_TRANSPARENCY_SLIDER, 0, 0, 255,
                                      wxDefaultPosition, wxDefaultSize, kSliderStyle);
    mainGrid->Add(transparencySlider, wxGBPosition(1, 2), wxDefaultSpan, wxEXPAND | wxALL, FromDIP(8));
    mainGrid->AddGrowableCol(2);
    mainColourPanel->SetSizer(mainGrid);

    autoColourCheck = new wxCheckBox(mainGroup->GetStaticBox(), ID_AUTO_COLOUR_CHECK,
                                     L"Автоматически вычислять на основе фона рабочего стола",
                                     wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
    // Made after the panel, the check box still comes first from the keyboard,
    // as it stands above the panel.
    autoColourCheck->MoveBeforeInTabOrder(mainColourPanel);
    mainGroup->Add(autoColourCheck, 0, wxEXPAND | wxALL, FromDIP(8));
    mainGroup->Add(mainColourPanel, 1, wxEXPAND | wxALL, FromDIP(8));

    wxPanel* inactivePanel = new wxPanel(inactiveGroup->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                                         wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    wxGridBagSizer* inactiveGrid = new wxGridBagSizer(0, 0);
    inactiveColourButton = new wxGlassButton(inactivePanel, ID_INACTIVE_COLOUR_BUTTON, wxDefaultPosition,
                                             FromDIP(kSwatchSize), wxBU_AUTODRAW, wxDefaultValidator, "button");
    inactiveGrid->Add(inactiveColourButton, wxGBPosition(0, 0), wxGBSpan(2, 1), wxALL, FromDIP(8));
    inactiveBalanceCheck = new wxCheckBox(inactivePanel, ID_INACTIVE_BALANCE_CHECK, L"Баланс цвета",
                                          wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
    inactiveGrid->Add(inactiveBalanceCheck, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND | wxALL, FromDIP(8));
    inactiveBalanceSlider = new wxSlider(inactivePanel, ID_INACTIVE_BALANCE_SLIDER, 100, 0, 100,
                                         wxDefaultPosition, wxDefaultSize, kSliderStyle);
    inactiveGrid->Add(inactiveBalanceSlider, wxGBPosition(0, 2), wxDefaultSpan, wxEXPAND | wxALL, FromDIP(8));
    inactiveGrid->Add(new wxStaticText(inactivePanel, wxID_ANY, L"Прозрачность"), wxGBPosition(1, 1),
                      wxDefaultSpan, wxEXPAND | wxALL, FromDIP(8));
    inactiveTransparencySlider = new wxSlider(inactivePanel, ID_INACTIVE_TRANSPARENCY_SLIDER, 0, 0, 255,
                                              wxDefaultPosition, wxDefaultSize, kSliderStyle);
    inactiveGrid->Add(inactiveTransparencySlider, wxGBPosition(1, 2), wxDefaultSpan, wxEXPAND | wxALL, FromDIP(8));
    themeTransparencyCheck = new wxCheckBox(inactivePanel, ID_THEME_TRANSPARENCY_CHECK,
                                            L"Подбирать прозрачность в зависимости от настроек темы",
                                            wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
    inactiveGrid->Add(themeTransparencyCheck, wxGBPosition(2, 1), wxGBSpan(1, 2), wxEXPAND | wxALL, FromDIP(8));
    inactiveGrid->AddGrowableCol(2);
    inactivePanel->SetSizer(inactiveGrid);

    useMainColourCheck = new wxCheckBox(inactiveGroup->GetStaticBox(), ID_USE_MAIN_COLOUR_CHECK,
                                        L"Использовать основной цвет для неактивных окон",
                                        wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
    useMainColourCheck->MoveBeforeInTabOrder(inactivePanel);
    inactiveGroup->Add(useMainColourCheck, 0, wxEXPAND | wxALL, FromDIP(8));
    inactiveGroup->Add(inactivePanel, 1, wxEXPAND | wxALL, FromDIP(8));

    pageSizer->Add(mainGroup, 1, wxEXPAND | wxALL, FromDIP(6));
    pageSizer->Add(inactiveGroup, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(6));

    // Names for screen readers of the controls that have no label of their
    // own; the inactive group's sliders say which group they belong to.
    SetAccessibleName(mainColourButton, L"Основной цвет");
    SetAccessibleName(balanceSlider, L"Баланс цвета");
    SetAccessibleName(transparencySlider, L"Прозрачность");
    SetAccessibleName(inactiveColourButton, L"Неактивные окна");
    SetAccessibleName(inactiveBalanceSlider, L"Баланс цвета неактивных окон");
    SetAccessibleName(inactiveTransparencySlider, L"Прозрачность неактивных окон");

    const unsigned themePercent = static_cast<unsigned>(GetThemeTransparency() * 100.0f);
    themeTransparencyCheck->SetToolTip(wxString::Format(L"Текущие настройки темы: %u%%", themePercent));

    coloursPage->SetSizer(pageSizer);
}

// A tick every 5 on the two 0..255 sliders: a hundred marks, made when the
// page is first shown rather than at start-up, where nobody sees them.
void MainWindow::AddTransparencyTicks()
{
    if (transparencySlider->GetTickFreq() == 5)
        return;
    transparencySlider->SetTickFreq(5);
    inactiveTransparencySlider->SetTickFreq(5);
}

void MainWindow::OnMainColourChanged(wxColourPickerEvent& event)
{
    const wxColour c = event.GetColour();
    if (c.Alpha() != 0 && c.Alpha() != 255) {
        const ColorizationParameters r = ComputeBalances(static_cast<uint32_t>(c.Alpha()) << 24);
        balanceSlider->SetValue(static_cast<int>(r.colorBalance));
        transparencySlider->SetValue(static_cast<int>((100u - r.blurBalance) * 255u / 100u));
        transparencySlider->SetToolTip(TransparencyText(transparencySlider->GetValue()));
        balanceSlider->SetToolTip(PercentText(balanceSlider->GetValue()));
    }
    ApplyColorization(false);
}

void MainWindow::OnTransparencySlider(wxCommandEvent& event)
{
    transparencySlider->SetToolTip(TransparencyText(event.GetInt()));
    ApplyColorization(false);
}

void MainWindow::OnBalanceSlider(wxCommandEvent& event)
{
    balanceSlider->SetToolTip(PercentText(event.GetInt()));
    ApplyColorization(false);
}

void MainWindow::OnAutoColourCheck(wxCommandEvent& event)
{
    mainColourPanel->Enable(event.GetInt() == 0);
    ApplySetting(ID_AUTO_COLOUR_CHECK);
    ApplyColorization(false);
}

void MainWindow::OnInactiveColourChanged(wxColourPickerEvent&)
{
    ApplySetting(ID_INACTIVE_COLOUR_BUTTON);
    NotifyColorizationChanged();
}

void MainWindow::OnInactiveTransparencySlider(wxCommandEvent& event)
{
    SetInactiveTransparencyTip(event.GetInt(), themeTransparencyCheck->GetValue());
    ApplySetting(ID_INACTIVE_COLOUR_BUTTON);
    ApplySetting(ID_THEME_TRANSPARENCY_CHECK);
    NotifyColorizationChanged();
}

void MainWindow::OnThemeTransparencyCheck(wxCommandEvent&)
{
    const int v = useMainColourCheck->GetValue() ? transparencySlider->GetValue()
                                                 : inactiveTransparencySlider->GetValue();
    SetInactiveTransparencyTip(v, themeTransparencyCheck->GetValue());
    ApplySetting(ID_THEME_TRANSPARENCY_CHECK);
    NotifyColorizationChanged();
}

void MainWindow::OnInactiveBalanceSlider(wxCommandEvent& event)
{
    inactiveBalanceSlider->SetToolTip(PercentText(event.GetInt()));
    ApplySetting(ID_INACTIVE_BALANCE_SLIDER);
    NotifyColorizationChanged();
}

void MainWindow::OnInactiveBalanceCheck(wxCommandEvent& event)
{
    SettingDescriptor* row = FindSetting(ID_INACTIVE_BALANCE_SLIDER);
    inactiveBalanceSlider->Enable(event.GetInt() == 1);
    if (!inactiveBalanceCheck->GetValue()) {
        inactiveBalanceSlider->SetValue(
            velmora::settings::InactiveBalanceDefault(balanceSlider->GetValue(), GetThemeTransparency()));
        row->defaultValue = inactiveBalanceSlider->GetValue();
    } else {
        row->defaultValue = -1;
    }
    inactiveBalanceSlider->SetToolTip(PercentText(inactiveBalanceSlider->GetValue()));
    ApplySetting(ID_INACTIVE_BALANCE_SLIDER);
    NotifyColorizationChanged();
}

void MainWindow::OnUseMainColourCheck(wxCommandEvent& event)
{
    const bool useMain = event.GetInt() != 0;
    inactiveColourButton->Enable(!useMain);
    inactiveColourButton->SetColour(mainColourButton->GetColour());
    inactiveTransparencySlider->Enable(!useMain);
    inactiveTransparencySlider->SetValue(transparencySlider->GetValue());
    SetInactiveTransparencyTip(useMain ? inactiveTransparencySlider->GetValue() : transparencySlider->GetValue(),
                               themeTransparencyCheck->GetValue());
    ApplySetting(ID_INACTIVE_COLOUR_BUTTON);
    NotifyColorizationChanged();
}
