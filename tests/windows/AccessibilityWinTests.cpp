// Accessible names on the toolkit's own controls, made as the tool's pages
// make them, with a stand-in for the system's annotation service that records
// what reaches it. The status line's change event is heard the way a screen
// reader hears it, through a system event hook.
#include "platform/Accessibility.h"
#include "tests/windows/helpers/UnownedComObject.h"

#include "colorization/GlassButton.h"

#include "tests/windows/helpers/WinTestSupport.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>

#include <objbase.h>
#include <oleacc.h>

#include <memory>
#include <string>
#include <vector>

using velmora::platform::SetAccessibleName;
using velmora::platform::SetAccessibleStatus;
using velmora::test::Utf8;

namespace {

using velmora::test::UnownedComObject;

constexpr CLSID kServiceClass = {0xB5F8350B, 0x0548, 0x48B1, {0xA6, 0xEE, 0x88, 0xBD, 0x00, 0xB4, 0xA5, 0xE7}};
constexpr IID kServiceInterface = {0x6E26E776, 0x04F0, 0x495D, {0x80, 0xE4, 0x33, 0x30, 0x35, 0x2E, 0x31, 0x69}};
constexpr MSAAPROPID kName = {0x608D3DF8, 0x8128, 0x4AA7, {0xA4, 0x28, 0xF5, 0x5E, 0x49, 0x26, 0x72, 0x91}};
constexpr MSAAPROPID kRole = {0xCB905FF2, 0x7BD1, 0x4C05, {0xB3, 0xC8, 0xE6, 0xC2, 0x41, 0x36, 0x4D, 0x70}};

// One property that reached the service.
struct Annotation {
    HWND window;
    DWORD object, child;
    bool isName;       // else the role
    std::wstring text; // the name
    LONG role = 0;     // the role, a number

    // Every field takes part, including the one unused by the annotation's kind, which Name and
    // Role leave as empty text or role 0, so a name and a role on the same window never compare
    // equal.
    bool operator==(const Annotation& o) const
    {
        return window == o.window && object == o.object && child == o.child && isName == o.isName && text == o.text &&
               role == o.role;
    }
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages; the
// window class name shows which child window actually received the annotation.
void PrintTo(const Annotation& a, std::ostream* out)
{
    wchar_t className[64] = L"";
    GetClassNameW(a.window, className, 64);
    *out << "{" << a.window << " (" << Utf8(className) << ") " << static_cast<long>(a.object) << "/" << a.child << " "
         << (a.isName ? "name \"" + Utf8(a.text) + "\"" : "role " + std::to_string(a.role)) << "}";
}

// The form a name is expected to arrive in: on the window's client object itself (OBJID_CLIENT,
// CHILDID_SELF), with role left at 0.
Annotation Name(HWND window, const std::wstring& text)
{
    return {window, static_cast<DWORD>(OBJID_CLIENT), static_cast<DWORD>(CHILDID_SELF), true, text};
}

// The matching form for a role, with empty text so it compares only against role annotations.
Annotation Role(HWND window, LONG role)
{
    return {window, static_cast<DWORD>(OBJID_CLIENT), static_cast<DWORD>(CHILDID_SELF), false, L"", role};
}

// The stand-in service: the two functions the platform uses record what they
// get; the rest are never expected.
class RecordingService : public UnownedComObject<IAccPropServices, kServiceInterface> {
public:
    std::vector<Annotation> annotations;
    HRESULT result = S_OK; // what the recording functions answer

    // Records the name and then answers with result, so a test can make the service refuse while
    // still seeing what was sent; a null text is stored as "(null)" rather than being used to
    // build a wstring.
    HRESULT __stdcall SetHwndPropStr(HWND window, DWORD object, DWORD child, MSAAPROPID property, LPCWSTR text) override
    {
        if (property != kName)
            return Unexpected();
        annotations.push_back({window, object, child, true, text ? text : L"(null)"});
        return result;
    }
    // Only a VT_I4 variant is read, through lVal; any other variant type is treated as an
    // unexpected call.
    HRESULT __stdcall SetHwndProp(HWND window, DWORD object, DWORD child, MSAAPROPID property, VARIANT value) override
    {
        if (property != kRole || value.vt != VT_I4)
            return Unexpected();
        annotations.push_back({window, object, child, false, L"", value.lVal});
        return result;
    }

    // Each remaining function fails the test through Unexpected and answers E_NOTIMPL.
    HRESULT __stdcall SetPropValue(const BYTE*, DWORD, MSAAPROPID, VARIANT) override { return Unexpected(); }
    HRESULT __stdcall SetPropServer(const BYTE*, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override
    {
        return Unexpected();
    }
    HRESULT __stdcall ClearProps(const BYTE*, DWORD, const MSAAPROPID*, int) override { return Unexpected(); }
    HRESULT __stdcall SetHwndPropServer(HWND, DWORD, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override
    {
        return Unexpected();
    }
    HRESULT __stdcall ClearHwndProps(HWND, DWORD, DWORD, const MSAAPROPID*, int) override { return Unexpected(); }
    HRESULT __stdcall ComposeHwndIdentityString(HWND, DWORD, DWORD, BYTE**, DWORD*) override { return Unexpected(); }
    HRESULT __stdcall DecomposeHwndIdentityString(const BYTE*, DWORD, HWND*, DWORD*, DWORD*) override
    {
        return Unexpected();
    }
    HRESULT __stdcall SetHmenuProp(HMENU, DWORD, MSAAPROPID, VARIANT) override { return Unexpected(); }
    HRESULT __stdcall SetHmenuPropStr(HMENU, DWORD, MSAAPROPID, LPCWSTR) override { return Unexpected(); }
    HRESULT __stdcall SetHmenuPropServer(HMENU, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override
    {
        return Unexpected();
    }
    HRESULT __stdcall ClearHmenuProps(HMENU, DWORD, const MSAAPROPID*, int) override { return Unexpected(); }
    HRESULT __stdcall ComposeHmenuIdentityString(HMENU, DWORD, BYTE**, DWORD*) override { return Unexpected(); }
    HRESULT __stdcall DecomposeHmenuIdentityString(const BYTE*, DWORD, HMENU*, DWORD*) override { return Unexpected(); }

private:
    // ADD_FAILURE records the failure but lets the test go on, so the caller still receives an
    // error result.
    HRESULT Unexpected()
    {
        ADD_FAILURE() << "a function of the annotation service that the platform does not use was called";
        return E_NOTIMPL;
    }
};

// Hands out the recording service, or refuses as a system without the service
// does.
class ServiceClass : public UnownedComObject<IClassFactory, IID_IClassFactory> {
public:
    // Given null, the factory acts as a system without the service and refuses every creation.
    explicit ServiceClass(RecordingService* service) : service(service) {}

    HRESULT __stdcall CreateInstance(IUnknown*, REFIID interfaceId, void** out) override
    {
        *out = nullptr;
        if (!service)
            return REGDB_E_CLASSNOTREG;
        return service->QueryInterface(interfaceId, out);
    }
    HRESULT __stdcall LockServer(BOOL) override { return S_OK; }

private:
    RecordingService* service;
};

// Name changes announced to screen readers, as an event hook outside the
// announcing code hears them.
std::vector<Annotation> g_nameChanges;

// Only name-change events are kept; the event carries no text, so each entry has empty text and
// records just which window, object and child changed, cast to DWORD to compare with Annotation.
void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (event != EVENT_OBJECT_NAMECHANGE)
        return;
    Annotation change = Name(window, L"");
    change.object = static_cast<DWORD>(object);
    change.child = static_cast<DWORD>(child);
    g_nameChanges.push_back(change);
}

// Out-of-context event hooks are delivered through the message queue of the thread that set them,
// so OnWinEvent runs only while this loop pumps; every test calls it before checking
// g_nameChanges.
void DeliverEvents()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, L"Velmora для Win8.x");
        wxPanel* page = new wxPanel(frame);
        slider =
            new wxSlider(page, wxID_ANY, 0, 0, 15, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL | wxSL_AUTOTICKS);
        const wxString styles[] = {L"Стиль Win7", L"Стиль Win8", L"Произвольно"};
        combo = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, WXSIZEOF(styles),
                               styles, wxCB_READONLY | wxCB_DROPDOWN);
        spin = new wxSpinCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxSP_ARROW_KEYS | wxALIGN_RIGHT, 0, 25, 0);
        filePicker = new wxFilePickerCtrl(page, wxID_ANY, wxEmptyString, "Select a file",
                                          L"Изображения PNG (*.png)|*.png", wxDefaultPosition, wxDefaultSize,
                                          wxFLP_OPEN | wxFLP_FILE_MUST_EXIST | wxFLP_USE_TEXTCTRL);
        colourPicker = new wxColourPickerCtrl(page, wxID_ANY, *wxBLACK);
        swatch = new wxGlassButton(page, wxID_ANY);
        statusBar = frame->CreateStatusBar();
        frame->Show();

        ASSERT_EQ(
            CoRegisterClassObject(kServiceClass, &serviceClass, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &registration),
            S_OK);
        void* reached = nullptr;
        if (FAILED(CoCreateInstance(kServiceClass, nullptr, CLSCTX_INPROC_SERVER, kServiceInterface, &reached)) ||
            reached != static_cast<IAccPropServices*>(&service))
            GTEST_SKIP() << "the system's annotation service cannot be stood in for here";

        // Process id with thread 0 hears events from every thread of this process only.
        hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, OnWinEvent,
                               GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
        ASSERT_NE(hook, nullptr);
        // Events raised while the frame and controls were created and shown are pumped and
        // dropped, so each test starts with no name changes.
        DeliverEvents();
        g_nameChanges.clear();
    }

    // The hook and registration are released only when set, since a skipped SetUp or
    // WithoutTheServiceNothingHappens may leave them empty; ProcessIdle lets the toolkit delete
    // the destroyed frame before the next test.
    void TearDown() override
    {
        if (hook)
            UnhookWinEvent(hook);
        if (registration)
            CoRevokeClassObject(registration);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    static HWND Handle(wxWindow* window) { return static_cast<HWND>(window->GetHandle()); }

    // Declared before serviceClass, so the pointer serviceClass takes refers to a member already
    // constructed.
    RecordingService service;
    ServiceClass serviceClass{&service};
    DWORD registration = 0;
    HWINEVENTHOOK hook = nullptr;

    wxFrame* frame = nullptr;
    wxSlider* slider = nullptr;
    wxComboBox* combo = nullptr;
    wxSpinCtrl* spin = nullptr;
    wxFilePickerCtrl* filePicker = nullptr;
    wxColourPickerCtrl* colourPicker = nullptr;
    wxGlassButton* swatch = nullptr;
    wxStatusBar* statusBar = nullptr;
};

// The name lands on the window that takes the control's focus and carries its
// role: the control itself, the text field of a spin control and of a file
// picker, the button of a colour picker.
TEST_F(AccessibilityTest, NamesGoToTheWindowThatCarriesTheControlsRole)
{
    // Each case names the window the name must land on, which for composite controls is an inner
    // child rather than the handle passed to SetAccessibleName.
    const struct {
        const char* label;
        wxWindow* control;
        HWND expected;
        const wchar_t* name;
    } cases[] = {
        {"slider", slider, Handle(slider), L"Радиус эффекта размытия"},
        {"combo box", combo, Handle(combo), L"Стиль углов окон"},
        {"spin control", spin, static_cast<HWND>(spin->MSWGetFocusHWND()), L"Радиус углов окон"},
        {"file picker", filePicker, Handle(filePicker->GetTextCtrl()), L"Файл изображения карты темы"},
        {"colour picker", colourPicker, Handle(colourPicker->GetPickerCtrl()), L"Цвет заголовка"},
        {"swatch", swatch, Handle(swatch), L"Основной цвет"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A name that lands on the frame can never match, because every expected window must
        // differ from the frame's handle.
        ASSERT_NE(c.expected, Handle(frame));
        service.annotations.clear();
        // The control's own handle is passed; finding the inner window that receives the name is
        // up to SetAccessibleName.
        SetAccessibleName(c.control->GetHandle(), Utf8(c.name));
        EXPECT_EQ(service.annotations, std::vector<Annotation>{Name(c.expected, c.name)});
    }
    // The spin control's text field is where its number is typed.
    wchar_t className[16] = L"";
    // The buffer holds 15 characters plus the terminator, enough to read the "Edit" class.
    GetClassNameW(static_cast<HWND>(spin->MSWGetFocusHWND()), className, 16);
    EXPECT_EQ(lstrcmpiW(className, L"Edit"), 0);
}

TEST_F(AccessibilityTest, NoWindowOrNoNameNamesNothing)
{
    // A null window or an empty name must reach neither the service nor the event hook.
    SetAccessibleName(nullptr, "Имя");
    SetAccessibleName(slider->GetHandle(), "");
    SetAccessibleStatus(nullptr, "Строка");
    DeliverEvents();
    EXPECT_TRUE(service.annotations.empty());
    EXPECT_TRUE(g_nameChanges.empty());
}

// The status line becomes a status bar named after its text, and a screen
// reader hears of each new text; an empty text clears the name.
TEST_F(AccessibilityTest, TheStatusLineIsAStatusBarNamedAfterItsText)
{
    const HWND bar = Handle(statusBar);
    const std::wstring text = L"Не удалось сохранить HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM: "
                              L"нет прав на запись";
    // Run once with a long message and once with empty text, which must still set the role and an
    // empty name.
    for (const std::wstring& shown : {text, std::wstring()}) {
        SCOPED_TRACE(Utf8(shown));
        service.annotations.clear();
        g_nameChanges.clear();
        SetAccessibleStatus(bar, Utf8(shown));
        DeliverEvents();
        // The role is expected before the name, and exactly one of each.
        EXPECT_EQ(service.annotations, (std::vector<Annotation>{Role(bar, ROLE_SYSTEM_STATUSBAR), Name(bar, shown)}));
        // One name-change event on the bar's client object; its text is empty because the hook
        // records no text.
        EXPECT_EQ(g_nameChanges, std::vector<Annotation>{Name(bar, L"")});
    }
}

// Where the service refuses (Wine's own does) or is missing, nothing is
// announced and nothing fails.
TEST_F(AccessibilityTest, WithoutTheServiceNothingHappens)
{
    // The service still records but refuses, and a refusal must not lead to a name-change
    // announcement.
    service.result = E_NOTIMPL;
    SetAccessibleStatus(Handle(statusBar), "Строка");
    SetAccessibleName(slider->GetHandle(), "Имя");
    DeliverEvents();
    EXPECT_TRUE(g_nameChanges.empty());

    // Zeroing registration keeps TearDown from revoking it a second time; the factory registered
    // next refuses creation as a missing service does.
    CoRevokeClassObject(registration);
    registration = 0;
    ServiceClass missing(nullptr);
    DWORD missingRegistration = 0;
    ASSERT_EQ(
        CoRegisterClassObject(kServiceClass, &missing, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &missingRegistration),
        S_OK);
    // Cleared so that only calls made while the service is missing are checked.
    service.annotations.clear();
    SetAccessibleStatus(Handle(statusBar), "Строка");
    SetAccessibleName(slider->GetHandle(), "Имя");
    DeliverEvents();
    // The refusing factory is a local, so its registration ends before it goes out of scope at the
    // end of the test.
    CoRevokeClassObject(missingRegistration);
    EXPECT_TRUE(service.annotations.empty());
    EXPECT_TRUE(g_nameChanges.empty());
}

} // namespace
