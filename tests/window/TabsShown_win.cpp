#include "TabsShown.h"

#include <windows.h>
#include <commctrl.h>
#include <wx/notebook.h>

// A tab control whose tabs do not fit shows an up-down control to scroll
// them; every tab's rectangle lies inside the control when they all fit.
bool EveryTabShown(wxNotebook* book)
{
    HWND tabs = static_cast<HWND>(book->GetHandle());
    HWND upDown = FindWindowExW(tabs, nullptr, UPDOWN_CLASSW, nullptr);
    if (upDown && IsWindowVisible(upDown))
        return false;
    RECT client{};
    GetClientRect(tabs, &client);
    for (int i = 0; i < TabCtrl_GetItemCount(tabs); ++i) {
        RECT item{};
        if (!TabCtrl_GetItemRect(tabs, i, &item) || item.left < client.left || item.right > client.right)
            return false;
    }
    return true;
}
