// The toolkit's floor: a 580 x 520 frame with a four-page notebook and
// nothing else.

#include "StartupProbe.h"

#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

namespace {

class FloorApp : public wxApp {
public:
    bool OnInit() override
    {
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "floor");
        wxNotebook* notebook = new wxNotebook(frame, wxID_ANY);
        for (const char* title : {"one", "two", "three", "four"})
            notebook->AddPage(new wxWindow(notebook, wxID_ANY), title, false);
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(notebook, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetSize(580, 520);
        frame->Show(true);
        velmora::bench::ReportShownAndExit(frame);
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(FloorApp);
