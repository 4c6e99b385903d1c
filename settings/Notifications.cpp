// Telling a running compositor to reread its settings, and the visual style's
// colorization opacity.

#include "app/MainWindow.h"
#include "platform/Compositor.h"
#include "settings/StoredSettings.h"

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
    return velmora::settings::ThemeTransparencyFactor();
}
