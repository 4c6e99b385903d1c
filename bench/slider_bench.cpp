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

// The file that a slider's handler writes: the compositor's state for the main
// colour sliders, the store file for the others.
std::string WrittenFile(const Desk& desk, int id)
{
    return id == ID_TRANSPARENCY_SLIDER || id == ID_BALANCE_SLIDER ? desk.store.CompositorStateFile()
                                                                  : desk.store.UserFile();
}

// One slider event (range 1 = 1) or the bare durable write of the file it
// writes (range 1 = 0), the two taking turns in every iteration so that both
// meet the disk in the same state; only the one named is timed. The slider
// alternates between two positions whose stored values differ, so that every
// event writes.
void SliderEvent(benchmark::State& state)
{
    const int id = static_cast<int>(state.range(0));
    const bool timeEvent = state.range(1) != 0;
    Desk desk;
    desk.Slide(id, 4);
    const std::string path = WrittenFile(desk, id);
    int position = 0;
    for (auto _ : state) {
        position ^= 1;
        state.PauseTiming();
        if (timeEvent) {
            velmora::bench::DurableReplace(path, TempStore::ReadFile(path));
            state.ResumeTiming();
            desk.Slide(id, 3 + position);
        } else {
            desk.Slide(id, 3 + position);
            const std::string bytes = TempStore::ReadFile(path);
            state.ResumeTiming();
            if (!velmora::bench::DurableReplace(path, bytes))
                state.SkipWithError("replace failed");
        }
    }
    state.SetLabel(timeEvent ? "slider event" : "bare durable write");
}
BENCHMARK(SliderEvent)
    ->ArgsProduct({{ID_BLUR_RADIUS_SLIDER, ID_REFLECTION_INTENSITY_SLIDER, ID_TRANSPARENCY_SLIDER,
                    ID_BALANCE_SLIDER, ID_INACTIVE_TRANSPARENCY_SLIDER, ID_INACTIVE_BALANCE_SLIDER},
                   {1, 0}})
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
