// Opens the main window as the tool does and saves a picture of each notebook
// page, for looking at the tool on a machine without a display of its own.

#include "app/VelmoraApp.h"

#include <wx/utils.h>
#include <wx/notebook.h>

#include <cstdio>

namespace {

class ScreenshotApp : public VelmoraGUI {
public:
    bool OnInit() override
    {
        if (argc < 2) {
            std::fprintf(stderr, "usage: velmora_screenshots FOLDER\n");
            return false;
        }
        folder = argv[1];
        if (!VelmoraGUI::OnInit())
            return false;
        window = GetTopWindow();
        CallAfter(&ScreenshotApp::TakeNext);
        return true;
    }

private:
    void TakeNext()
    {
        wxNotebook* notebook = nullptr;
        for (wxWindow* child : window->GetChildren())
            if ((notebook = dynamic_cast<wxNotebook*>(child)))
                break;
        for (size_t page = 0; page < notebook->GetPageCount(); ++page) {
            notebook->SetSelection(page);
            window->Refresh();
            window->Update();
            // Let the display settle before reading it back.
            for (int i = 0; i < 20; ++i) {
                wxYield();
                wxMilliSleep(15);
            }
            // The display's own pixels, as a person would see them.
            const wxRect rect = window->GetScreenRect();
            const wxString path = wxString::Format("%s/page-%zu.png", folder, page + 1);
            wxExecute(wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s", rect.width,
                                       rect.height, rect.x, rect.y, path),
                      wxEXEC_SYNC);
            std::printf("%s  (%s)\n", static_cast<const char*>(path.utf8_str()),
                        static_cast<const char*>(notebook->GetPageText(page).utf8_str()));
        }
        std::fflush(stdout);
        window->Close(true);
    }

    wxString folder;
    wxWindow* window = nullptr;
};

} // namespace

wxIMPLEMENT_APP(ScreenshotApp);
