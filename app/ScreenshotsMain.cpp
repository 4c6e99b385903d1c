// Opens the main window as the tool does and saves a picture of each notebook
// page, for looking at the tool on a machine without a display of its own.

#include "app/VelmoraApp.h"

#include <wx/notebook.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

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
        // No tooltip may stand over a page in a picture.
        wxToolTip::Enable(false);
        if (!VelmoraGUI::OnInit())
            return false;
        window = static_cast<wxTopLevelWindow*>(GetTopWindow());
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
        // The window first takes the focus, and the theme fades its look from
        // that of an inactive window for a moment after that.
        for (int i = 0; i < 200 && !window->IsActive(); ++i) {
            wxYield();
            wxMilliSleep(10);
        }
        Settle(60);
        // VELMORA_SCREENSHOT_AREA=WIDTHxHEIGHT: the window moves to the top
        // left corner and each picture takes that much of the screen from
        // there, so that what stands beside the window (the preview
        // compositor, in scripts/run.sh) is in it too.
        wxString area;
        long areaWidth = 0, areaHeight = 0;
        const bool wide = wxGetEnv("VELMORA_SCREENSHOT_AREA", &area) && area.BeforeFirst('x').ToLong(&areaWidth) &&
                          area.AfterFirst('x').ToLong(&areaHeight) && areaWidth > 0 && areaHeight > 0;
        if (wide) {
            window->Move(0, 0);
            Settle(20);
        }
        for (size_t page = 0; page < notebook->GetPageCount(); ++page) {
            // The page is reached as a person reaches it: a click on its tab,
            // then the pointer away so that no tab shows it hovering.
            ClickTab(notebook, static_cast<int>(page));
            Settle(20);
            // The display's own pixels, as a person would see them. The
            // window stays enabled while the capture runs: a disabled window
            // would be drawn greyed, in the picture too.
            const wxRect rect = wide ? wxRect(0, 0, static_cast<int>(areaWidth), static_cast<int>(areaHeight))
                                     : window->GetScreenRect();
            const wxString path = wxString::Format("%s/page-%zu.png", folder, page + 1);
            wxExecute(wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s", rect.width, rect.height,
                                       rect.x, rect.y, path),
                      wxEXEC_SYNC | wxEXEC_NODISABLE);
            std::printf("%s  (%s)\n", static_cast<const char*>(path.utf8_str()),
                        static_cast<const char*>(notebook->GetPageText(page).utf8_str()));
        }
        std::fflush(stdout);
        window->Close(true);
    }

    // Lets the display settle for `steps` turns of 15 ms before it is read back.
    static void Settle(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            wxYield();
            wxMilliSleep(15);
        }
    }

    // Clicks the middle of the tab of `page` and waits until the page shows.
    void ClickTab(wxNotebook* notebook, int page)
    {
        const wxSize size = notebook->GetSize();
        int first = -1, last = -1, row = -1;
        for (int y = 2; y < 40 && first < 0; y += 2) {
            for (int x = 0; x < size.x; ++x)
                if (notebook->HitTest(wxPoint(x, y)) == page) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            if (first >= 0)
                row = y;
        }
        if (first < 0) { // no tab found: select it as the keyboard would
            notebook->SetSelection(page);
            return;
        }
        wxUIActionSimulator simulator;
        simulator.MouseMove(notebook->ClientToScreen(wxPoint((first + last) / 2, row + 6)));
        simulator.MouseClick();
        for (int i = 0; i < 200 && notebook->GetSelection() != page; ++i) {
            wxYield();
            wxMilliSleep(5);
        }
        // Off the controls, onto the window's own status line: the pointer
        // hovers nothing there, and on a display without a window manager
        // the focus follows the pointer, so it must stay on the window.
        const wxRect screen = window->GetScreenRect();
        simulator.MouseMove(screen.GetLeft() + 4, screen.GetBottom() - 4);
        wxYield();
    }

    wxString folder;
    wxTopLevelWindow* window = nullptr;
};

} // namespace

wxIMPLEMENT_APP(ScreenshotApp);
