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

float MainWindow::GetThemeTransparency()
{
    int32_t v = 100;
    velmora::platform::QueryThemeColorizationOpacity(v);
    return static_cast<float>(v) / 100.0f;
}
