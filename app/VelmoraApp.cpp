#include "app/VelmoraApp.h"

#include "app/MainWindow.h"

bool VelmoraGUI::OnInit()
{
    MainWindow* window = new MainWindow();
    window->SetSize(580, 520);
    window->Show(true);
    return true;
}

wxIMPLEMENT_APP(VelmoraGUI);
