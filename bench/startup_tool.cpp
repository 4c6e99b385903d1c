// The tool's own start-up, as its application object does it, reporting the
// moment the window is shown with every setting loaded.

#include "StartupProbe.h"

#include "app/MainWindow.h"

namespace {

class StartupApp : public wxApp {
public:
    bool OnInit() override
    {
        MainWindow* window = new MainWindow();
        window->SetSize(580, 520);
        window->Show(true);
        velmora::bench::ReportShownAndExit(window);
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(StartupApp);
