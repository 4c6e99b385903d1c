#pragma once

// A main window over a throw-away store, with a stand-in compositor and every
// parameter set that reaches the compositor's entry point recorded.

#include "TestSandbox.h"

#include "app/ControlIds.h"
#include "app/MainWindow.h"
#include "colorization/ColorizationBridge.h"
#include "colorization/GlassButton.h"
#include "platform/RegistryKey.h"
#include "settings/SettingDescriptors.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/filepicker.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/tooltip.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

// Parameter sets sent to the compositor since the last Clear, forwarded to
// the window's real entry point so that the compositor takes them.
struct ParameterLog {
    static std::vector<ColorizationParameters>& Sets()
    {
        static std::vector<ColorizationParameters> sets;
        return sets;
    }
    static platform::SetColorizationParametersFn& Real()
    {
        static platform::SetColorizationParametersFn real = nullptr;
        return real;
    }
    static int32_t VELMORA_SYSCALL Record(ColorizationParameters* p, uint32_t reserved)
    {
        Sets().push_back(*p);
        return Real() ? Real()(p, reserved) : 0;
    }
};

inline const char* kRegHeader = "Windows Registry Editor Version 5.00\n\n";

// Store text (registry export) with one section for the main key and values
// given as lines.
inline std::string MainKeyFile(const std::string& hive, const std::vector<std::string>& lines)
{
    std::string text = std::string(kRegHeader) + "[" + hive + "\\SOFTWARE\\Microsoft\\Windows\\DWM]\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The tool's main window, opened and closed as the tool does, over whatever
// stores the process has, with every parameter set that reaches the
// compositor's entry point recorded.
class ToolWindowTest : public ::testing::Test {
protected:
    void TearDown() override { CloseWindow(); }

    void Open()
    {
        CloseWindow();
        window = new MainWindow();
        window->ApplyOpeningSize();
        window->Show(true);
        platform::ColorizationServices& services = window->GetColorizationServices();
        ParameterLog::Real() = services.setColorizationParameters;
        services.setColorizationParameters = &ParameterLog::Record;
        ParameterLog::Sets().clear();
    }

    void CloseWindow()
    {
        if (!window)
            return;
        window->Destroy();
        window = nullptr;
        wxTheApp->ProcessIdle();
    }

    template <typename T> T* Control(int id) const
    {
        T* control = dynamic_cast<T*>(window->FindWindow(id));
        EXPECT_NE(control, nullptr) << "no control " << id;
        return control;
    }

    static std::vector<ColorizationParameters>& SentSets() { return ParameterLog::Sets(); }

    MainWindow* window = nullptr;
};

// The main window over the sandbox's throw-away stores and stand-in
// compositor.
class WindowTest : public ToolWindowTest {
protected:
    // Opens the main window as the tool does, over whatever the files hold now.
    void Open()
    {
        ToolWindowTest::Open();
        sandbox.ClearMessages();
    }

    // A close request as the window manager sends it; the window goes away.
    void RequestClose()
    {
        window->Close(false);
        wxTheApp->ProcessIdle();
        window = nullptr;
    }

    // The window's notebook of four pages.
    wxNotebook* Notebook() const
    {
        for (wxWindow* child : window->GetChildren())
            if (wxNotebook* notebook = dynamic_cast<wxNotebook*>(child))
                return notebook;
        ADD_FAILURE() << "no notebook";
        return nullptr;
    }

    // The control's own event, raised as a user's action raises it.
    void Send(wxWindow* control, wxEvent& event)
    {
        event.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(event);
    }

    void Slide(int id, int value)
    {
        wxSlider* slider = Control<wxSlider>(id);
        slider->SetValue(value);
        wxCommandEvent event(wxEVT_SLIDER, id);
        event.SetInt(slider->GetValue());
        Send(slider, event);
    }

    void Check(int id, bool checked)
    {
        wxCheckBox* box = Control<wxCheckBox>(id);
        box->SetValue(checked);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetInt(checked ? 1 : 0);
        Send(box, event);
    }

    void Choose(int id, int item)
    {
        wxComboBox* combo = Control<wxComboBox>(id);
        combo->SetSelection(item);
        wxCommandEvent event(wxEVT_COMBOBOX, id);
        event.SetInt(item);
        Send(combo, event);
    }

    void Spin(int id, int value)
    {
        wxSpinCtrl* spin = Control<wxSpinCtrl>(id);
        spin->SetValue(value);
        wxSpinEvent event(wxEVT_SPINCTRL, id);
        event.SetPosition(spin->GetValue());
        Send(spin, event);
    }

    void PickFile(int id, const wxString& path)
    {
        wxFilePickerCtrl* picker = Control<wxFilePickerCtrl>(id);
        picker->SetPath(path);
        wxFileDirPickerEvent event(wxEVT_FILEPICKER_CHANGED, picker, id, path);
        Send(picker, event);
    }

    void PickCaptionColour(const wxColour& colour)
    {
        wxColourPickerCtrl* picker = Control<wxColourPickerCtrl>(ID_CAPTION_COLOUR_PICKER);
        picker->SetColour(colour);
        wxColourPickerEvent event(picker, ID_CAPTION_COLOUR_PICKER, colour);
        Send(picker, event);
    }

    // A swatch confirms a colour: it takes the colour and raises its event.
    void PickSwatchColour(int id, const wxColour& chosen)
    {
        wxGlassButton* swatch = Control<wxGlassButton>(id);
        swatch->SetColour((uint32_t(chosen.Alpha()) << 24) | (uint32_t(chosen.Red()) << 16) |
                          (uint32_t(chosen.Green()) << 8) | chosen.Blue());
        wxColourPickerEvent event(swatch, id, swatch->MatchPalette(chosen));
        Send(swatch, event);
    }

    void Save() { Button(wxID_SAVE); }
    void Cancel() { Button(wxID_CANCEL); }

    void Button(int id)
    {
        wxWindow* button = window->FindWindow(id);
        ASSERT_NE(button, nullptr);
        wxCommandEvent event(wxEVT_BUTTON, id);
        Send(button, event);
    }

    static wxString Tip(wxWindow* control)
    {
        wxToolTip* tip = control->GetToolTip();
        return tip ? tip->GetTip() : wxString();
    }

    // What the per-user and machine-wide stores hold now.
    static std::optional<int32_t> UserNumber(const std::string& name, const std::string& key = kMainKeyPath)
    {
        platform::RegistryKey reg(platform::RegistryKey::Hive::CurrentUser, key);
        int32_t value = 0;
        if (!reg.QueryValue(name, value))
            return std::nullopt;
        return value;
    }

    static std::optional<std::string> UserText(const std::string& name)
    {
        platform::RegistryKey reg(platform::RegistryKey::Hive::CurrentUser, kMainKeyPath);
        std::string value;
        if (!reg.QueryValue(name, value))
            return std::nullopt;
        return value;
    }

    static void SetUserNumber(const std::string& name, int32_t value, const std::string& key = kMainKeyPath)
    {
        platform::RegistryKey reg(platform::RegistryKey::Hive::CurrentUser, key);
        reg.SetValue(name, value);
    }

    TestSandbox sandbox;
};

inline constexpr const char* kDesktopKey = "Control Panel\\Desktop";

} // namespace velmora::test
