#include "app/VelmoraApp.h"

#include "app/MainWindow.h"
#include "platform/ThemeMarks.h"

bool VelmoraGUI::OnInit()
{
    velmora::platform::UseRasterThemeMarks();
    MainWindow* window = new MainWindow();
    window->SetSize(580, 520);
    window->Show(true);
    return true;
}
