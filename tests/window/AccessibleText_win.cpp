/*
 * Asks Active Accessibility for a window's client object, reads its name and role for the object
 * itself, and releases each reference it obtains; a missing handle or a failed call yields an
 * empty name or false.
 */
#include "AccessibleText.h"

#include "tests/windows/helpers/WinTestSupport.h"

#include <wx/window.h>

#include <objbase.h>
#include <oleacc.h>

namespace {

// IAccessible's identifier, given here: the system libraries define it twice.
constexpr IID kAccessibleInterface = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The window's client object as a screen reader reaches it; null when there
// is none.
IAccessible* AccessibleOf(wxWindow* window)
{
    HWND handle = window ? static_cast<HWND>(window->GetHandle()) : nullptr;
    IAccessible* accessible = nullptr;
    if (!handle || FAILED(AccessibleObjectFromWindow(handle, static_cast<DWORD>(OBJID_CLIENT), kAccessibleInterface,
                                                     reinterpret_cast<void**>(&accessible))))
        return nullptr;
    return accessible;
}

// CHILDID_SELF asks about the object itself rather than one of its children.
VARIANT Self()
{
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

} // namespace

std::string AccessibleNameOf(wxWindow* window)
{
    IAccessible* accessible = AccessibleOf(window);
    if (!accessible)
        return "";
    BSTR name = nullptr;
    std::string text;
    // S_FALSE or a null name leaves the text empty; SysStringLen keeps any embedded NULs through
    // the conversion.
    if (accessible->get_accName(Self(), &name) == S_OK && name)
        text = velmora::test::Utf8(std::wstring(name, SysStringLen(name)));
    SysFreeString(name);
    accessible->Release();
    return text;
}

bool IsAccessibleStatusBar(wxWindow* window)
{
    IAccessible* accessible = AccessibleOf(window);
    if (!accessible)
        return false;
    VARIANT role;
    VariantInit(&role);
    const bool statusBar =
        accessible->get_accRole(Self(), &role) == S_OK && role.vt == VT_I4 && role.lVal == ROLE_SYSTEM_STATUSBAR;
    // Frees whatever the role call put into the VARIANT, whatever its type.
    VariantClear(&role);
    accessible->Release();
    return statusBar;
}
