// velmora-compositor: the compositor's part on Linux. Listens on the message
// socket and shows a live preview of glass window frames drawn from the
// settings the tool edits.

#include "compositor/MessageListener.h"
#include "compositor/PreviewWindow.h"
#include "compositor/Shutdown.h"

#include <wx/app.h>
#include <wx/cmdline.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {

// What the program ends with when it stops before its window opens; -1 while
// it has not.
int earlyExit = -1;

using velmora::compositor::MessageListener;
using velmora::compositor::PreviewWindow;

class CompositorApp : public wxApp {
public:
    void OnInitCmdLine(wxCmdLineParser& parser) override
    {
        static const wxCmdLineEntryDesc options[] = {
            {wxCMD_LINE_SWITCH, "h", "help", "show this help", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
            {wxCMD_LINE_OPTION, nullptr, "position", "where the window opens: X,Y", wxCMD_LINE_VAL_STRING, 0},
            {wxCMD_LINE_OPTION, nullptr, "size", "size of the preview: WIDTHxHEIGHT (default 800x600)",
             wxCMD_LINE_VAL_STRING, 0},
            {wxCMD_LINE_SWITCH, nullptr, "if-absent", "exit quietly when a compositor already listens",
             wxCMD_LINE_VAL_NONE, 0},
            wxCMD_LINE_DESC_END};
        parser.SetDesc(options);
    }

    bool OnCmdLineParsed(wxCmdLineParser& parser) override
    {
        wxString text;
        long x = 0, y = 0;
        if (parser.Found("position", &text) && !(text.BeforeFirst(',').ToLong(&x) && text.AfterFirst(',').ToLong(&y))) {
            std::fprintf(stderr, "velmora-compositor: --position takes X,Y\n");
            return false;
        }
        if (parser.Found("position"))
            position = wxPoint(static_cast<int>(x), static_cast<int>(y));
        long w = 0, h = 0;
        if (parser.Found("size", &text)) {
            if (!(text.BeforeFirst('x').ToLong(&w) && text.AfterFirst('x').ToLong(&h)) || w < 200 || h < 150 ||
                w > 4096 || h > 4096) {
                std::fprintf(stderr, "velmora-compositor: --size takes WIDTHxHEIGHT, 200x150 to 4096x4096\n");
                return false;
            }
            size = wxSize(static_cast<int>(w), static_cast<int>(h));
        }
        quietWhenTaken = parser.Found("if-absent");
        return true;
    }

    bool OnInit() override
    {
        if (!wxApp::OnInit())
            return false;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string problem;
        // The window exists before the first message can arrive; messages
        // reach it on this thread.
        window = new PreviewWindow(position, size);
        listener = MessageListener::Start(
            runtime ? runtime : "",
            [this](uint32_t message) {
                CallAfter([this, message] {
                    if (window)
                        window->OnMessage(message);
                });
            },
            problem, geteuid());
        if (!listener && (!runtime || !*runtime)) {
            // Nothing can reach a socket without a runtime folder; the
            // preview still follows the store files.
            std::fprintf(stderr, "velmora-compositor: %s; the preview follows the store files only\n", problem.c_str());
            window->SetListenerProblem("нет сокета сообщений (XDG_RUNTIME_DIR не задан)");
        } else if (!listener) {
            const bool taken = problem.rfind("another compositor", 0) == 0;
            if (!(taken && quietWhenTaken))
                std::fprintf(stderr, "velmora-compositor: %s\n", problem.c_str());
            earlyExit = taken && quietWhenTaken ? 0 : 1;
            window->Destroy();
            window = nullptr;
            return false;
        }
        window->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == window)
                window = nullptr;
            event.Skip();
        });
        window->Show();
        return true;
    }

    int OnExit() override
    {
        listener.reset(); // no message is handed on after this
        return wxApp::OnExit();
    }

private:
    wxPoint position = wxDefaultPosition;
    wxSize size{800, 600};
    bool quietWhenTaken = false;
    PreviewWindow* window = nullptr;
    std::unique_ptr<MessageListener> listener;
};

} // namespace

wxDECLARE_APP(CompositorApp);
wxIMPLEMENT_APP_NO_MAIN(CompositorApp);

int main(int argc, char** argv)
{
    // Asked to end (by scripts/run.sh when the tool closes, or by the
    // session), the program ends as when its window closes, and takes its
    // socket with it; within a second in any case, whatever it is doing.
    // Set up before any other thread starts, so that none of them takes the
    // signals.
    velmora::compositor::EndOnSignals([] {
        if (wxTheApp)
            wxTheApp->ExitMainLoop();
    });
    const int status = wxEntry(argc, argv);
    return earlyExit >= 0 ? earlyExit : status;
}
