// The "Цвета" page: the main colour with its balance and transparency, the
// automatic colour switch, and the colours of inactive windows.

#include "app/AccessibleName.h"
#include "app/ControlIds.h"
#include "app/MainWindow.h"
#include "app/PageRowsSizer.h"
#include "app/RowFlags.h"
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

// What sets the page's two colour groups apart: their identifiers, the box
// above the panel, and how the balance row is labelled: a plain text for the
// main colour, a check box (whether a balance of its own is stored) for
// inactive windows.
struct ColourGroupSpec {
    const wchar_t* title;
    int swatchId;
    int balanceCheckId; // wxID_NONE: the balance has a plain label
    int balanceId;
    int transparencyId;
    int checkId;
    const wchar_t* checkText;
};

// The windows of one colour group.
struct ColourGroup {
    wxStaticBoxSizer* box;
    wxPanel* panel;
    wxGridBagSizer* grid;
    wxGlassButton* swatch;
    wxCheckBox* balanceCheck; // null for a plain label
    wxSlider* balance;
    wxSlider* transparency;
    wxCheckBox* check;
};

// One colour group of the page: a check box above a panel in which the swatch
// stands beside the balance (0..100) and transparency (0..255) rows. The
// panel is disabled as a whole while the check box says the colour is not
// chosen here.
ColourGroup AddColourGroup(wxWindow* page, const ColourGroupSpec& spec)
{
    ColourGroup g{};
    g.box = new wxStaticBoxSizer(wxVERTICAL, page, spec.title);
    wxStaticBox* box = g.box->GetStaticBox();

    g.panel = new wxPanel(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    g.grid = new wxGridBagSizer(0, 0);
    g.swatch = new wxGlassButton(g.panel, spec.swatchId, wxDefaultPosition, page->FromDIP(kSwatchSize), wxBU_AUTODRAW,
                                 wxDefaultValidator, "button");
    AddCell(g.grid, g.swatch, wxGBPosition(0, 0), wxSizerFlags().Border(wxALL, page->FromDIP(8)), wxGBSpan(2, 1));
    wxWindow* balanceLabel;
    if (spec.balanceCheckId == wxID_NONE) {
        balanceLabel = new wxStaticText(g.panel, wxID_ANY, L"Баланс цвета");
    } else {
        g.balanceCheck = new wxCheckBox(g.panel, spec.balanceCheckId, L"Баланс цвета", wxDefaultPosition, wxDefaultSize,
                                        0, wxDefaultValidator, "check");
        balanceLabel = g.balanceCheck;
    }
    AddCell(g.grid, balanceLabel, wxGBPosition(0, 1), RowFlags(page));
    g.balance = new wxSlider(g.panel, spec.balanceId, 100, 0, 100, wxDefaultPosition, wxDefaultSize, kSliderStyle);
    AddCell(g.grid, g.balance, wxGBPosition(0, 2), RowFlags(page));
    AddCell(g.grid, new wxStaticText(g.panel, wxID_ANY, L"Прозрачность"), wxGBPosition(1, 1), RowFlags(page));
    g.transparency =
        new wxSlider(g.panel, spec.transparencyId, 0, 0, 255, wxDefaultPosition, wxDefaultSize, kSliderStyle);
    AddCell(g.grid, g.transparency, wxGBPosition(1, 2), RowFlags(page));
    g.grid->AddGrowableCol(2);
    g.panel->SetSizer(g.grid);

    g.check = new wxCheckBox(box, spec.checkId, spec.checkText, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                             "check");
    // Made after the panel, the check box still comes first from the keyboard,
    // as it stands above the panel.
    g.check->MoveBeforeInTabOrder(g.panel);
    g.box->Add(g.check, RowFlags(page));
    g.box->Add(g.panel, RowFlags(page).Proportion(1));
    return g;
}

} // namespace

void MainWindow::CreateColoursPage()
{
    wxBoxSizer* pageSizer = new PageRowsSizer();

    const ColourGroup main = AddColourGroup(
        coloursPage, {L"Основной цвет", ID_MAIN_COLOUR_BUTTON, wxID_NONE, ID_BALANCE_SLIDER, ID_TRANSPARENCY_SLIDER,
                      ID_AUTO_COLOUR_CHECK, L"Автоматически вычислять на основе фона рабочего стола"});
    mainColourPanel = main.panel;
    mainColourButton = main.swatch;
    balanceSlider = main.balance;
    transparencySlider = main.transparency;
    autoColourCheck = main.check;

    const ColourGroup inactive =
        AddColourGroup(coloursPage, {L"Неактивные окна", ID_INACTIVE_COLOUR_BUTTON, ID_INACTIVE_BALANCE_CHECK,
                                     ID_INACTIVE_BALANCE_SLIDER, ID_INACTIVE_TRANSPARENCY_SLIDER,
                                     ID_USE_MAIN_COLOUR_CHECK, L"Использовать основной цвет для неактивных окон"});
    inactiveColourButton = inactive.swatch;
    inactiveBalanceCheck = inactive.balanceCheck;
    inactiveBalanceSlider = inactive.balance;
    inactiveTransparencySlider = inactive.transparency;
    useMainColourCheck = inactive.check;
    // Inactive windows have one row more: their transparency may follow the
    // theme's.
    themeTransparencyCheck = new wxCheckBox(inactive.panel, ID_THEME_TRANSPARENCY_CHECK,
                                            L"Подбирать прозрачность в зависимости от настроек темы", wxDefaultPosition,
                                            wxDefaultSize, 0, wxDefaultValidator, "check");
    AddCell(inactive.grid, themeTransparencyCheck, wxGBPosition(2, 1), RowFlags(coloursPage), wxGBSpan(1, 2));

    pageSizer->Add(main.box, GroupFlags(coloursPage, true));
    pageSizer->Add(inactive.box, GroupFlags(coloursPage, false));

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
    const bool followTheme = themeTransparencyCheck->GetValue();
    SetInactiveTransparencyTip(event.GetInt(), followTheme);
    // The theme transparency row is taken from this slider only while it does
    // not follow the theme; otherwise the slider leaves it as it is.
    if (followTheme)
        ApplySetting(ID_INACTIVE_COLOUR_BUTTON);
    else
        ApplySettings({ID_INACTIVE_COLOUR_BUTTON, ID_THEME_TRANSPARENCY_CHECK});
    NotifyColorizationChanged();
}

void MainWindow::OnThemeTransparencyCheck(wxCommandEvent&)
{
    const int v =
        useMainColourCheck->GetValue() ? transparencySlider->GetValue() : inactiveTransparencySlider->GetValue();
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
