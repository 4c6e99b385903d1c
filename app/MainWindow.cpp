#include "app/MainWindow.h"

#include "app/ControlIds.h"
#include "colorization/ColorizationBridge.h"
#include "platform/Accessibility.h"
#include "platform/StockButtons.h"
#include "platform/TabRow.h"
#include "settings/SettingDescriptors.h"

#include <wx/button.h>
#include <wx/clrpicker.h>
#include <wx/display.h>
#include <wx/filepicker.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>

using velmora::platform::RegistryKey;

namespace {

// A button that shows the window's own text even where that text is also the
// toolkit's translated stock label for its identifier, as "Сохранить" and
// "Отмена" are once the toolkit's Russian catalog is loaded.
wxButton* NewTextButton(wxWindow* parent, int id, const wxString& text)
{
    wxButton* button = new wxButton(parent, id, text);
    velmora::platform::ShowOwnButtonText(button->GetHandle(), text.utf8_string());
    button->SetInitialSize(); // measured again with the text it now shows
    return button;
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MainWindow, wxFrame)
    EVT_SLIDER(ID_BLUR_RADIUS_SLIDER, MainWindow::OnBlurRadiusSlider)
    EVT_CHECKBOX(ID_ATLAS_CHECK, MainWindow::OnAtlasCheck)
    EVT_FILEPICKER_CHANGED(ID_ATLAS_PICKER, MainWindow::OnAtlasFileChanged)
    EVT_CHECKBOX(ID_REFLECTION_CHECK, MainWindow::OnReflectionCheck)
    EVT_FILEPICKER_CHANGED(ID_REFLECTION_PICKER, MainWindow::OnReflectionFileChanged)
    EVT_SLIDER(ID_REFLECTION_INTENSITY_SLIDER, MainWindow::OnReflectionIntensitySlider)
    EVT_COMBOBOX(ID_CORNER_STYLE_COMBO, MainWindow::OnCornerStyleCombo)
    EVT_SPINCTRL(ID_CORNER_RADIUS_SPIN, MainWindow::OnCornerRadiusSpin)
    EVT_COMBOBOX(ID_GLOW_MODE_COMBO, MainWindow::OnGlowModeCombo)
    EVT_SPINCTRL(ID_GLOW_SIZE_SPIN, MainWindow::OnGlowSizeSpin)
    EVT_COLOURPICKER_CHANGED(ID_CAPTION_COLOUR_PICKER, MainWindow::OnCaptionColourChanged)
    EVT_COLOURPICKER_CHANGED(ID_MAIN_COLOUR_BUTTON, MainWindow::OnMainColourChanged)
    EVT_SLIDER(ID_TRANSPARENCY_SLIDER, MainWindow::OnTransparencySlider)
    EVT_SLIDER(ID_BALANCE_SLIDER, MainWindow::OnBalanceSlider)
    EVT_CHECKBOX(ID_AUTO_COLOUR_CHECK, MainWindow::OnAutoColourCheck)
    EVT_COLOURPICKER_CHANGED(ID_INACTIVE_COLOUR_BUTTON, MainWindow::OnInactiveColourChanged)
    EVT_SLIDER(ID_INACTIVE_TRANSPARENCY_SLIDER, MainWindow::OnInactiveTransparencySlider)
    EVT_CHECKBOX(ID_THEME_TRANSPARENCY_CHECK, MainWindow::OnThemeTransparencyCheck)
    EVT_SLIDER(ID_INACTIVE_BALANCE_SLIDER, MainWindow::OnInactiveBalanceSlider)
    EVT_CHECKBOX(ID_INACTIVE_BALANCE_CHECK, MainWindow::OnInactiveBalanceCheck)
    EVT_CHECKBOX(ID_USE_MAIN_COLOUR_CHECK, MainWindow::OnUseMainColourCheck)
    EVT_CHECKBOX(ID_DISABLE_ON_BATTERY_CHECK, MainWindow::OnDisableOnBatteryCheck)
    EVT_CHECKBOX(ID_LOGGING_CHECK, MainWindow::OnLoggingCheck)
    EVT_BUTTON(wxID_SAVE, MainWindow::OnSaveButton)
    EVT_BUTTON(wxID_CANCEL, MainWindow::OnCancelButton)
    EVT_CLOSE(MainWindow::OnFrameClose)
    EVT_NOTEBOOK_PAGE_CHANGED(wxID_ANY, MainWindow::OnPageChanged)
wxEND_EVENT_TABLE()
    // clang-format on

    MainWindow::MainWindow()
    : wxFrame(nullptr, wxID_ANY, L"Velmora для Win8.x", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN),
      userKey(RegistryKey::Hive::CurrentUser, kMainKeyPath, RegistryKey::View::Registry64),
      machineKey(RegistryKey::Hive::LocalMachine, kMainKeyPath, RegistryKey::View::Registry64)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    wxNotebook* notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    // The working pages scroll where the display is too small for them at
    // the present text size (see ApplyOpeningSize); until then they are
    // plain windows that never show a scroll bar.
    systemPage = new wxScrolled<wxWindow>(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
    themePage = new wxScrolled<wxWindow>(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
    coloursPage = new wxScrolled<wxWindow>(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
    donationPage = new wxWindow(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
    notebook->AddPage(systemPage, L"Системные", false);
    notebook->AddPage(themePage, L"Тема и оформление", false);
    notebook->AddPage(coloursPage, L"Цвета", false);
    notebook->AddPage(donationPage, L"Пожертвование", true);

    // Where the notebook has no themed page colour, the pages take the
    // notebook's own background so that they look like one surface with it.
    wxColour pageColour = notebook->GetThemeBackgroundColour();
    if (!pageColour.IsOk())
        pageColour = notebook->GetBackgroundColour();
    for (wxWindow* page : {systemPage, themePage, coloursPage, donationPage})
        page->SetBackgroundColour(pageColour);

    wxStdDialogButtonSizer* buttonRow = new wxStdDialogButtonSizer();
    buttonRow->SetAffirmativeButton(NewTextButton(this, wxID_SAVE, L"Сохранить"));
    buttonRow->SetCancelButton(NewTextButton(this, wxID_CANCEL, L"Отмена"));
    buttonRow->Realize();

    wxBoxSizer* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(notebook, 1, wxEXPAND | wxALL, FromDIP(6));
    frameSizer->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(6));
    SetSizer(frameSizer);

    CreateSystemPage();
    CreateThemePage();
    CreateColoursPage();

    SetMenuBar(nullptr);
    CreateStatusBar();

    LoadSettings();
}

void MainWindow::ApplyOpeningSize()
{
    // What every control needs at its best size, and the tabs side by side.
    wxSize need = GetSizer()->ComputeFittingWindowSize(this);
    const int tabRow = velmora::platform::TabRowWidth(systemPage->GetParent()->GetHandle());
    need.IncTo(ClientToWindowSize(wxSize(tabRow + 2 * FromDIP(6), 0)));

    const int display = wxDisplay::GetFromWindow(this);
    const wxSize area =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea().GetSize();
    wxSize size;
    bool scrollX = false;
    bool scrollY = false;
    // A display too small for the pages even so: they scroll in the
    // direction that does not fit, each control keeping its size; a scroll
    // bar takes room from the other direction, which may then not fit either.
    for (int pass = 0; pass < 2; ++pass) {
        size = FromDIP(wxSize(580, 520));
        size.IncTo(need);
        size.DecTo(area);
        if (!scrollX && size.x < need.x) {
            scrollX = true;
            need.y += wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
        }
        if (!scrollY && size.y < need.y) {
            scrollY = true;
            need.x += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
        }
    }
    for (wxWindow* page : {systemPage, themePage, coloursPage})
        if (wxScrollHelper* scrolled = dynamic_cast<wxScrollHelper*>(page))
            scrolled->SetScrollRate(scrollX ? FromDIP(8) : 0, scrollY ? FromDIP(8) : 0);
    SetSize(size);

    // Measured, the working pages' boxes wait hidden until each page is
    // first turned to: the window opens on the empty last page, and laying
    // out and showing forty controls nobody sees yet only delays it.
    for (wxWindow* page : {systemPage, themePage, coloursPage})
        for (wxWindow* child : page->GetChildren())
            child->Hide();
}

MainWindow::~MainWindow()
{
    machineKey.Close();
    userKey.Close();
}

void MainWindow::ReportStore(StoreSlot slot, const StoreOutcome& outcome, bool reading)
{
    wxString& problem = storeProblems[slot];
    if (outcome.status == velmora::platform::StoreStatus::Ok && problem.empty())
        return; // nothing was wrong and nothing is: the status bar is not touched
    const wxString text = StoreProblemText(outcome.status, outcome.location, reading);
    if (text == problem)
        return;
    problem = text;
    wxString shown = text;
    for (int other = 0; shown.empty() && other < storeSlotCount; ++other)
        shown = storeProblems[other];
    if (wxStatusBar* bar = GetStatusBar()) {
        bar->SetStatusText(shown);
        velmora::platform::SetAccessibleStatus(bar->GetHandle(), shown.utf8_string());
    }
}

void MainWindow::OnPageChanged(wxBookCtrlEvent& event)
{
    // The window opens on the last page; each working page's boxes, and the
    // Colours page's slider ticks, are made visible when a person first turns
    // to that page.
    if (wxBookCtrlBase* book = dynamic_cast<wxBookCtrlBase*>(event.GetEventObject()))
        if (event.GetSelection() != wxNOT_FOUND) {
            wxWindow* page = book->GetPage(static_cast<size_t>(event.GetSelection()));
            if (page == coloursPage)
                AddTransparencyTicks();
            ShowPageContents(page);
        }
    event.Skip();
}

void MainWindow::ShowPageContents(wxWindow* page)
{
    bool shown = false;
    for (wxWindow* child : page->GetChildren())
        if (!child->IsShown())
            shown |= child->Show();
    if (shown) {
        page->FitInside(); // a page that scrolls scrolls over its boxes again
        page->Layout();
    }
}

void MainWindow::OnSaveButton(wxCommandEvent&)
{
    LoadSettings();
}

void MainWindow::OnCancelButton(wxCommandEvent&)
{
    RevertSettings();
    NotifyThemeChanged();
    ApplyColorization(false);
}

void MainWindow::OnFrameClose(wxCloseEvent& event)
{
    Iconize(true);
    RevertSettings();
    NotifyThemeChanged();
    ApplyColorization(false);
    event.Skip();
}
