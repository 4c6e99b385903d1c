#pragma once

#include "platform/ColorizationParameters.h"
#include "platform/ColorizationServices.h"
#include "platform/RegistryKey.h"
#include "settings/StoreProblemText.h"

#include <wx/frame.h>

#include <initializer_list>

class wxCheckBox;
class wxComboBox;
class wxColourPickerEvent;
class wxFileDirPickerEvent;
class wxFilePickerCtrl;
class wxPanel;
class wxSlider;
class wxSpinCtrl;
class wxSpinEvent;
class wxGlassButton;
class wxBookCtrlEvent;
struct SettingDescriptor;
struct StringSettingDescriptor;

// The tool's one window: a notebook of four pages over a Save/Cancel row.
// Every control change is applied at once by its handler; Save takes the
// present state as the baseline, Cancel and closing put the baseline back.
class MainWindow : public wxFrame {
public:
    MainWindow();
    ~MainWindow() override;

    // Gives the window the size it opens at: 580 x 520 device-independent
    // pixels, or more where the controls and tabs need more at the present
    // text size and DPI, never more than the work area of its display (where
    // the pages then scroll). The working pages' contents are then hidden
    // until each page is first shown.
    void ApplyOpeningSize();

    // Settings store: registry <-> controls.
    void LoadSettings();
    void RevertSettings();
    void ApplySetting(int id);
    // Several rows that one control change moves together, in as few writes
    // as the store allows.
    void ApplySettings(std::initializer_list<int> ids);
    int32_t ToControlValue(SettingDescriptor& row);
    int32_t FromControlValue(const SettingDescriptor& row, int32_t cv);
    wxString ToControlText(const StringSettingDescriptor& row);

    // Compositor refresh and the visual style's opacity.
    void NotifyThemeChanged();
    void NotifyColorizationChanged();
    float GetThemeTransparency();

    // Compositor colour parameters.
    void ApplyColorization(bool forceRefresh);
    void LoadColorization();
    void ShowColorization();

    const ColorizationParameters& GetColorizationRecord() const { return colorizationRecord; }
    velmora::platform::DesktopWallpaper* GetDesktopWallpaper() const { return colorizationServices.desktopWallpaper; }
    // The entry points and wallpaper object this window calls; a test may put
    // its own in their place for as long as the window lives.
    velmora::platform::ColorizationServices& GetColorizationServices() { return colorizationServices; }

private:
    void CreateSystemPage();
    void CreateThemePage();
    void CreateColoursPage();

    // Tooltip of the inactive transparency slider for value v.
    void SetInactiveTransparencyTip(int v, bool followTheme);

    // The status bar's one use: a store that could not be written (or, with
    // `reading`, read) says so there, until a write to it succeeds. The
    // settings and the colour parameters are separate stores; the line shows
    // the latest problem of either.
    enum StoreSlot { settingsStore, colourParametersStore, storeSlotCount };
    void ReportStore(StoreSlot slot, const StoreOutcome& outcome, bool reading = false);

    void OnSaveButton(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);
    void OnFrameClose(wxCloseEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    // The ticks of the Colours page's two 0..255 sliders, made once.
    void AddTransparencyTicks();
    // Shows what a working page holds, the first time it is turned to.
    void ShowPageContents(wxWindow* page);

    // System page.
    void OnDisableOnBatteryCheck(wxCommandEvent& event);
    void OnLoggingCheck(wxCommandEvent& event);

    // Theme and appearance page.
    void OnBlurRadiusSlider(wxCommandEvent& event);
    void OnAtlasCheck(wxCommandEvent& event);
    void OnAtlasFileChanged(wxFileDirPickerEvent& event);
    void OnReflectionCheck(wxCommandEvent& event);
    void OnReflectionFileChanged(wxFileDirPickerEvent& event);
    // Stores and announces a picker's path when it is empty or names a file.
    void ApplyImagePath(wxFilePickerCtrl* picker);
    void OnReflectionIntensitySlider(wxCommandEvent& event);
    void OnCornerStyleCombo(wxCommandEvent& event);
    void OnCornerRadiusSpin(wxSpinEvent& event);
    void OnGlowModeCombo(wxCommandEvent& event);
    void OnGlowSizeSpin(wxSpinEvent& event);
    void OnCaptionColourChanged(wxColourPickerEvent& event);

    // Colours page.
    void OnMainColourChanged(wxColourPickerEvent& event);
    void OnTransparencySlider(wxCommandEvent& event);
    void OnBalanceSlider(wxCommandEvent& event);
    void OnAutoColourCheck(wxCommandEvent& event);
    void OnInactiveColourChanged(wxColourPickerEvent& event);
    void OnInactiveTransparencySlider(wxCommandEvent& event);
    void OnThemeTransparencyCheck(wxCommandEvent& event);
    void OnInactiveBalanceSlider(wxCommandEvent& event);
    void OnInactiveBalanceCheck(wxCommandEvent& event);
    void OnUseMainColourCheck(wxCommandEvent& event);

    wxWindow* systemPage = nullptr;
    wxWindow* themePage = nullptr;
    wxWindow* coloursPage = nullptr;
    wxWindow* donationPage = nullptr;

    wxFilePickerCtrl* atlasPicker = nullptr;
    wxFilePickerCtrl* reflectionPicker = nullptr;
    wxSpinCtrl* cornerRadiusSpin = nullptr;
    wxSpinCtrl* glowSizeSpin = nullptr;
    wxCheckBox* atlasCheck = nullptr;
    wxCheckBox* reflectionCheck = nullptr;
    wxSlider* reflectionIntensitySlider = nullptr;
    wxSlider* blurRadiusSlider = nullptr;
    wxComboBox* cornerStyleCombo = nullptr;
    wxComboBox* glowModeCombo = nullptr;

    wxSlider* balanceSlider = nullptr;
    wxSlider* transparencySlider = nullptr;
    wxPanel* mainColourPanel = nullptr;
    wxCheckBox* autoColourCheck = nullptr;
    wxGlassButton* mainColourButton = nullptr;
    wxSlider* inactiveBalanceSlider = nullptr;
    wxSlider* inactiveTransparencySlider = nullptr;
    wxCheckBox* useMainColourCheck = nullptr;
    wxCheckBox* inactiveBalanceCheck = nullptr;
    wxCheckBox* themeTransparencyCheck = nullptr;
    wxGlassButton* inactiveColourButton = nullptr;

    velmora::platform::RegistryKey userKey;
    velmora::platform::RegistryKey machineKey;
    ColorizationParameters colorizationRecord{};
    // The compositor's entry points and the desktop-wallpaper object, set up
    // with the window and given back when it goes.
    velmora::platform::ColorizationServices colorizationServices;

    wxString storeProblems[storeSlotCount];

    wxDECLARE_EVENT_TABLE();
};
