// A tab control measures each of its tabs; the row needs them side by side,
// with the control's own margin on either side.
#include "platform/TabRow.h"

#include <windows.h>
#include <commctrl.h>

namespace velmora::platform {

int TabRowWidth(void* nativeNotebook)
{
    HWND tabs = static_cast<HWND>(nativeNotebook);
    if (!tabs || !IsWindow(tabs))
        return 0;
    const int count = TabCtrl_GetItemCount(tabs);
    int right = 0;
    for (int i = 0; i < count; ++i) {
        RECT item{};
        if (TabCtrl_GetItemRect(tabs, i, &item) && item.right > right)
            right = item.right;
    }
    if (right == 0)
        return 0;
    // The selected tab is drawn a little wider than its rectangle, and the
    // row keeps a margin at the right as at the left.
    return right + 2 * GetSystemMetrics(SM_CXEDGE) + 4;
}

} // namespace velmora::platform
