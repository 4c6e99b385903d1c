// The tool's own start-up, through its application object, reporting the
// moment the window is shown with every setting loaded.

#include "StartupProbe.h"

#include "app/VelmoraApp.h"

#include <wx/toplevel.h>

namespace {

class StartupApp : public VelmoraGUI {
public:
    bool OnInit() override
    {
        if (!VelmoraGUI::OnInit())
            return false;
        velmora::bench::ReportShownAndExit(static_cast<wxTopLevelWindow*>(GetTopWindow()));
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(StartupApp);
