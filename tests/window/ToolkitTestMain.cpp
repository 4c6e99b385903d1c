// The entry point of every test program that needs the toolkit: GoogleTest
// run inside the toolkit's event loop, with the toolkit's assertions turned
// into test failures.

#include "TestProcess.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/image.h>

namespace {

class GuiTestApp : public wxApp {
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }

    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override
    {
        ADD_FAILURE_AT(wxString(file).utf8_str(), line) << "toolkit assertion in " << wxString(func).utf8_str() << ": "
                                                        << wxString(cond).utf8_str() << " " << wxString(msg).utf8_str();
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    velmora::test::PrepareWindowTestProcess();

    wxApp::SetInstance(new GuiTestApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 2;

    int result = 1;
    wxTheApp->CallAfter([&result] {
        result = RUN_ALL_TESTS();
        wxTheApp->ExitMainLoop();
    });
    // Keep the loop alive while the tests run even when no window exists.
    wxTheApp->SetExitOnFrameDelete(false);
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
