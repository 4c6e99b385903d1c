// One slider event of each kind, from the event to the handler's return, on
// the real window, beside the bare durable write of the file that the
// handler writes. A compositor listens and answers, so notifications cost
// what they cost on a desktop.

#include "DurableReplace.h"

#include "tests/FakeCompositor.h"
#include "tests/TempStore.h"
#include "app/ControlIds.h"
#include "app/MainWindow.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/slider.h>

#include <cstdlib>
#include <memory>

namespace {

using velmora::test::FakeCompositor;
using velmora::test::TempStore;

// A window over temporary store files, opened once per benchmark.
struct Desk {
    TempStore store;
    FakeCompositor compositor{store.RuntimeDir()};
    MainWindow* window = nullptr;

    Desk()
    {
        // Manual colour: the main sliders push the controls' colour.
        store.WriteUserFile("Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
                            "\"AutoColorization\"=dword:00000000\n\n"
                            "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n"
                            "\"ColorizationColorInactive\"=dword:80102030\n"
                            "\"ColorizationColorBalanceInactive\"=dword:00000028\n");
        window = new MainWindow();
        window->SetSize(580, 520);
        window->Show(true);
    }
    ~Desk()
    {
        window->Destroy();
        wxTheApp->ProcessIdle();
    }

    void Slide(int id, int value)
    {
        wxSlider* slider = static_cast<wxSlider*>(window->FindWindow(id));
        slider->SetValue(value);
        wxCommandEvent event(wxEVT_SLIDER, id);
        event.SetInt(value);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
    }
};

// Alternates between two positions whose stored values differ, so that every
// event writes.
void SliderEvent(benchmark::State& state)
{
    const int id = static_cast<int>(state.range(0));
    Desk desk;
    int position = 0;
    for (auto _ : state) {
        position ^= 1;
        desk.Slide(id, 3 + position);
    }
    state.SetLabel(wxString::Format("slider %d", id).utf8_string());
}
BENCHMARK(SliderEvent)
    ->Arg(ID_BLUR_RADIUS_SLIDER)
    ->Arg(ID_REFLECTION_INTENSITY_SLIDER)
    ->Arg(ID_TRANSPARENCY_SLIDER)
    ->Arg(ID_BALANCE_SLIDER)
    ->Arg(ID_INACTIVE_TRANSPARENCY_SLIDER)
    ->Arg(ID_INACTIVE_BALANCE_SLIDER)
    ->Unit(benchmark::kMicrosecond);

// The same slider position again and again: nothing changes, nothing is written.
void SliderEventUnchanged(benchmark::State& state)
{
    const int id = static_cast<int>(state.range(0));
    Desk desk;
    desk.Slide(id, 4);
    for (auto _ : state)
        desk.Slide(id, 4);
}
BENCHMARK(SliderEventUnchanged)->Arg(ID_BLUR_RADIUS_SLIDER)->Arg(ID_INACTIVE_BALANCE_SLIDER)->Unit(benchmark::kMicrosecond);

// The bare durable write of the store file and of the compositor's state file,
// each at the size the window's writes give it.
void BareDurableWrite(benchmark::State& state)
{
    const bool compositorFile = state.range(0) != 0;
    Desk desk;
    desk.Slide(compositorFile ? ID_TRANSPARENCY_SLIDER : ID_BLUR_RADIUS_SLIDER, 5);
    const std::string path = compositorFile ? desk.store.CompositorStateFile() : desk.store.UserFile();
    const std::string bytes = TempStore::ReadFile(path);
    for (auto _ : state)
        if (!velmora::bench::DurableReplace(path, bytes))
            state.SkipWithError("replace failed");
    state.SetLabel(compositorFile ? "compositor.reg" : "user.reg");
}
BENCHMARK(BareDurableWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    wxApp::SetInstance(new BenchApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 2;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
