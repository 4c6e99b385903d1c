// One slider event of each kind, from the event to the handler's return, on
// the real window, beside the bare durable write of the file that the
// handler writes. A compositor listens and answers, so notifications cost
// what they cost on a desktop: the tests' stand-in, or the preview compositor
// itself when VELMORA_BENCH_PREVIEW_COMPOSITOR names its executable.

#include "BesideFloor.h"
#include "DurableReplace.h"

#include "tests/support/FakeCompositor.h"
#include "tests/support/TempStore.h"
#include "app/ControlIds.h"
#include "app/MainWindow.h"
#include "platform/Compositor.h"
#include "platform/RegistryKey.h"
#include "platform/linux/CompositorProtocol.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/slider.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using velmora::test::FakeCompositor;
using velmora::test::TempStore;
using velmora::bench::Clock;
using velmora::bench::Median;
using velmora::bench::Since;
using velmora::bench::TimeBesideFloor;

// The preview compositor as a process of its own, over the same store files,
// from the moment its socket accepts until the object goes.
class PreviewCompositor {
public:
    PreviewCompositor(const std::string& program, const std::string& runtimeDir)
    {
        pid = fork();
        if (pid == 0) {
            execl(program.c_str(), program.c_str(), "--position", "600,0", static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string path = velmora::protocol::SocketPath(runtimeDir);
        for (int i = 0; i < 1000; ++i) {
            if (Accepts(path))
                return;
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            usleep(10000);
        }
        throw std::runtime_error("the preview compositor did not start listening: " + program);
    }
    ~PreviewCompositor()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    static bool Accepts(const std::string& path)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    }
    pid_t pid = -1;
};

// A window over temporary store files, opened once per benchmark.
struct Desk {
    TempStore store;
    std::unique_ptr<FakeCompositor> compositor;
    std::unique_ptr<PreviewCompositor> preview;
    MainWindow* window = nullptr;

    Desk()
    {
        if (const char* program = std::getenv("VELMORA_BENCH_PREVIEW_COMPOSITOR"))
            preview = std::make_unique<PreviewCompositor>(program, store.RuntimeDir());
        else
            compositor = std::make_unique<FakeCompositor>(store.RuntimeDir());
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

// One slider event and the bare durable write of the file it writes, both
// timed in every iteration, one right after the other and in turns first, so
// that both meet the disk in the same state. The slider alternates between two
// positions whose stored values differ, so that every event writes. The
// iteration time is the event's; the counters are the medians of both.
void SliderEvent(benchmark::State& state)
{
    const int id = static_cast<int>(state.range(0));
    Desk desk;
    int position = 3;
    desk.Slide(id, position); // the first event moves to 4
    const std::string path = WrittenFile(desk, id);
    TimeBesideFloor(
        state, 1e6, "event_us", "bare_us",
        [&] {
            position = position == 3 ? 4 : 3;
            const Clock::time_point start = Clock::now();
            desk.Slide(id, position);
            return Since(start, 1e6);
        },
        [&] {
            const std::string bytes = TempStore::ReadFile(path);
            const Clock::time_point start = Clock::now();
            if (!velmora::bench::DurableReplace(path, bytes))
                state.SkipWithError("replace failed");
            return Since(start, 1e6);
        });
}
BENCHMARK(SliderEvent)
    ->ArgName("slider")
    ->Arg(ID_BLUR_RADIUS_SLIDER)
    ->Arg(ID_REFLECTION_INTENSITY_SLIDER)
    ->Arg(ID_TRANSPARENCY_SLIDER)
    ->Arg(ID_BALANCE_SLIDER)
    ->Arg(ID_INACTIVE_TRANSPARENCY_SLIDER)
    ->Arg(ID_INACTIVE_BALANCE_SLIDER)
    ->UseManualTime()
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
BENCHMARK(SliderEventUnchanged)
    ->Arg(ID_BLUR_RADIUS_SLIDER)
    ->Arg(ID_INACTIVE_BALANCE_SLIDER)
    ->Unit(benchmark::kMicrosecond);

// What a slider event is made of, each part timed alone in every iteration
// over the same window and files: the slider's tooltip, the machine-wide
// value the stored one is measured against, the store's write of one value,
// the bare durable write under it, and the message with its answer.
void SliderEventParts(benchmark::State& state)
{
    using velmora::platform::RegistryKey;
    Desk desk;
    wxSlider* slider = static_cast<wxSlider*>(desk.window->FindWindow(ID_BLUR_RADIUS_SLIDER));
    RegistryKey user(RegistryKey::Hive::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\DWM");
    const RegistryKey machine(RegistryKey::Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\DWM");
    user.SetValue("BlurDeviation", 10);
    const std::string path = desk.store.UserFile();
    std::vector<double> tips, queries, writes, bares, messages;
    int32_t next = 13;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        slider->SetToolTip(next == 13 ? "4" : "3");
        tips.push_back(Since(start, 1e6));

        start = Clock::now();
        int32_t reference = 0;
        benchmark::DoNotOptimize(machine.QueryValue("BlurDeviation", reference));
        queries.push_back(Since(start, 1e6));

        start = Clock::now();
        if (user.SetValue("BlurDeviation", next) != velmora::platform::StoreStatus::Ok)
            state.SkipWithError("write failed");
        writes.push_back(Since(start, 1e6));
        next = next == 13 ? 10 : 13;

        const std::string bytes = TempStore::ReadFile(path);
        start = Clock::now();
        velmora::bench::DurableReplace(path, bytes);
        bares.push_back(Since(start, 1e6));

        start = Clock::now();
        velmora::platform::SendCompositorMessage(velmora::platform::kMessageColorizationChanged);
        messages.push_back(Since(start, 1e6));
    }
    if (!tips.empty()) {
        state.counters["tooltip_us"] = Median(tips);
        state.counters["query_us"] = Median(queries);
        state.counters["write_us"] = Median(writes);
        state.counters["bare_us"] = Median(bares);
        state.counters["message_us"] = Median(messages);
    }
}
BENCHMARK(SliderEventParts)->Unit(benchmark::kMicrosecond);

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
