// Accessible names through the system's dynamic annotation service: the name
// (and, for the status line, the role) is attached to the control's window,
// and the system's accessibility server hands it to screen readers in place of
// what it would derive itself. Where the service is missing, nothing happens.
#include "platform/Accessibility.h"

#include "platform/win/Utf16.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <oleacc.h>

#include <string>

namespace velmora::platform {

namespace {

// The annotation service's class and interface, and the two properties set
// here. Defined here rather than taken from the toolchain's GUID library:
// that library also defines IID_IAccessible, as does the accessibility
// library that the toolkit links, and one program cannot link both.
constexpr CLSID kAnnotationServiceClass = {
    0xB5F8350B, 0x0548, 0x48B1, {0xA6, 0xEE, 0x88, 0xBD, 0x00, 0xB4, 0xA5, 0xE7}};
constexpr IID kAnnotationServiceInterface = {
    0x6E26E776, 0x04F0, 0x495D, {0x80, 0xE4, 0x33, 0x30, 0x35, 0x2E, 0x31, 0x69}};
constexpr MSAAPROPID kNameProperty = {0x608D3DF8, 0x8128, 0x4AA7, {0xA4, 0x28, 0xF5, 0x5E, 0x49, 0x26, 0x72, 0x91}};
constexpr MSAAPROPID kRoleProperty = {0xCB905FF2, 0x7BD1, 0x4C05, {0xB3, 0xC8, 0xE6, 0xC2, 0x41, 0x36, 0x4D, 0x70}};

// The accessible texts are the window's own; a bad byte shows as U+FFFD.
std::wstring Wide(const std::string& utf8)
{
    return win::Utf16(utf8, true).value_or(std::wstring());
}

bool ClassIs(HWND window, const wchar_t* name)
{
    wchar_t className[64];
    return GetClassNameW(window, className, static_cast<int>(sizeof className / sizeof *className)) > 0 &&
           lstrcmpiW(className, name) == 0;
}

// Windows that a screen reader presents as a control with a role of its own,
// in the order a composite control's parts are preferred: what holds the
// control's value (slider, text field, combo box, spin buttons) before a
// button beside it (the browse button of a file picker).
enum class Role { Value, Button, None };

Role RoleOf(HWND window)
{
    static const wchar_t* const kValueClasses[] = {TRACKBAR_CLASSW, WC_EDITW,       WC_COMBOBOXW,
                                                   UPDOWN_CLASSW,   L"RichEdit20W", L"RICHEDIT50W"};
    for (const wchar_t* name : kValueClasses)
        if (ClassIs(window, name))
            return Role::Value;
    return ClassIs(window, WC_BUTTONW) ? Role::Button : Role::None;
}

// The first window of `role` among `window` and its descendants, depth first
// in the order of the children; null when there is none.
HWND FindRole(HWND window, Role role)
{
    if (RoleOf(window) == role)
        return window;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (HWND found = FindRole(child, role))
            return found;
    return nullptr;
}

// The window of a control that carries its role: the control itself, or for a
// container (a picker) the part inside it that holds the value, else its
// button. A spin control's window is the pair of arrows; the number is typed
// into the text field it is attached to, which is where the focus goes.
HWND RoleWindow(HWND control)
{
    HWND found = FindRole(control, Role::Value);
    if (!found)
        found = FindRole(control, Role::Button);
    if (!found)
        found = control;
    if (ClassIs(found, UPDOWN_CLASSW)) {
        const HWND buddy = reinterpret_cast<HWND>(SendMessageW(found, UDM_GETBUDDY, 0, 0));
        if (buddy && IsWindow(buddy))
            return buddy;
    }
    return found;
}

// The annotation service for the span of one call; null where the system
// offers none. COM is started for the call where the thread has none running.
class AnnotationService {
public:
    AnnotationService() : startedCom(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    {
        if (FAILED(CoCreateInstance(kAnnotationServiceClass, nullptr, CLSCTX_INPROC_SERVER, kAnnotationServiceInterface,
                                    reinterpret_cast<void**>(&service))))
            service = nullptr;
    }
    ~AnnotationService()
    {
        if (service)
            service->Release();
        if (startedCom)
            CoUninitialize();
    }
    AnnotationService(const AnnotationService&) = delete;
    AnnotationService& operator=(const AnnotationService&) = delete;

    bool SetName(HWND window, const std::wstring& name) const
    {
        return service &&
               SUCCEEDED(service->SetHwndPropStr(window, static_cast<DWORD>(OBJID_CLIENT),
                                                 static_cast<DWORD>(CHILDID_SELF), kNameProperty, name.c_str()));
    }

    bool SetRole(HWND window, long role) const
    {
        if (!service)
            return false;
        VARIANT value;
        value.vt = VT_I4;
        value.lVal = role;
        return SUCCEEDED(service->SetHwndProp(window, static_cast<DWORD>(OBJID_CLIENT),
                                              static_cast<DWORD>(CHILDID_SELF), kRoleProperty, value));
    }

private:
    bool startedCom;
    IAccPropServices* service = nullptr;
};

} // namespace

void SetAccessibleName(void* nativeWidget, const std::string& utf8Name)
{
    const HWND control = static_cast<HWND>(nativeWidget);
    if (!control || utf8Name.empty() || !IsWindow(control))
        return;
    const std::wstring name = Wide(utf8Name);
    if (name.empty())
        return;
    AnnotationService().SetName(RoleWindow(control), name);
}

void SetAccessibleStatus(void* nativeWidget, const std::string& utf8Text)
{
    const HWND bar = static_cast<HWND>(nativeWidget);
    if (!bar || !IsWindow(bar))
        return;
    const AnnotationService service;
    service.SetRole(bar, ROLE_SYSTEM_STATUSBAR);
    // The name changes while the focus is elsewhere: a screen reader hears of
    // it only through the event.
    if (service.SetName(bar, Wide(utf8Text)))
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, bar, OBJID_CLIENT, CHILDID_SELF);
}

} // namespace velmora::platform
