// Telling a running compositor to reread its settings, and the visual style's
// colorization opacity.

#include "app/MainWindow.h"
#include "platform/Compositor.h"
#include "settings/ThemeTransparency.h"

void MainWindow::NotifyThemeChanged()
{
    velmora::platform::SendCompositorMessage(velmora::platform::kMessageThemeChanged);
}

void MainWindow::NotifyColorizationChanged()
{
    velmora::platform::SendCompositorMessage(velmora::platform::kMessageColorizationChanged);
}

float ThemeTransparencyFactor()
{
    int32_t v = 100;
    if (!velmora::platform::QueryThemeColorizationOpacity(v) || v < 0 || v > 100)
        return 1.0f;
    return static_cast<float>(v) / 100.0f;
}

float MainWindow::GetThemeTransparency()
{
    return ThemeTransparencyFactor();
}
