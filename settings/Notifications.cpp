// Telling a running compositor to reread its settings, and the visual style's
// colorization opacity.

#include "app/MainWindow.h"
#include "platform/Compositor.h"

void MainWindow::NotifyThemeChanged()
{
    velmora::platform::SendCompositorMessage(velmora::platform::kMessageThemeChanged);
}

void MainWindow::NotifyColorizationChanged()
{
    velmora::platform::SendCompositorMessage(velmora::platform::kMessageColorizationChanged);
}

// The style's opacity as a factor from 0 to 1. A style that stores none, or
// stores a number outside 0..100 (which is no percentage), counts as opaque:
// every caller scales by the factor or shows it as a percentage, so nothing
// outside 0..1 may leave here.
float MainWindow::GetThemeTransparency()
{
    int32_t v = 100;
    if (!velmora::platform::QueryThemeColorizationOpacity(v) || v < 0 || v > 100)
        return 1.0f;
    return static_cast<float>(v) / 100.0f;
}
