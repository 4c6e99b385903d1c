// The preview compositor's redraw after a message at 800 × 600 with the blur
// at its largest, beside one unblurred draw of the same scene; a redraw with
// large theme pictures; and the blur alone, pixman's true Gaussian beside the
// box blurs the preview uses.

#include "compositor/Blur.h"
#include "compositor/FrameSettings.h"
#include "compositor/ImageFile.h"
#include "compositor/Renderer.h"
#include "tests/support/TempStore.h"

#include "BesideFloor.h"
#include "LargeStore.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace velmora::compositor;
using velmora::test::TempStore;
using velmora::bench::Clock;
using velmora::bench::Median;
using velmora::bench::Since;

constexpr int kWidth = 800, kHeight = 600;

// A redraw beside its floor, both in milliseconds.
template <typename Redraw, typename Floor> void TimeBesideFloor(benchmark::State& state, Redraw redraw, Floor floor)
{
    const auto timed = [](auto& draw) {
        return [&draw] {
            const Clock::time_point start = Clock::now();
            draw();
            return Since(start, 1e3);
        };
    };
    velmora::bench::TimeBesideFloor(state, 1e3, "redraw_ms", "floor_ms", timed(redraw), timed(floor));
}

// The stores as the tool leaves them with the blur slider at 15 (stored 50),
// a reflection and a caption glow, so that every layer is drawn.
void WriteStores(const TempStore& store, int32_t blurDeviation)
{
    char dword[16];
    std::snprintf(dword, sizeof dword, "%08x", static_cast<unsigned>(blurDeviation));
    store.WriteUserFile(std::string("Windows Registry Editor Version 5.00\n\n"
                                    "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n"
                                    "\"BlurDeviation\"=dword:") +
                        dword +
                        "\n\"ColorizationGlassReflectionIntensity\"=dword:00000032\n"
                        "\"RoundRectRadius\"=dword:0000000c\n\"TextGlowMode\"=dword:000a0003\n");
}

// The redraw after a message (the settings reread, the desktop blurred at the
// stored deviation, the scene drawn) beside its floor (the same scene drawn
// over the unblurred desktop, nothing reread).
void RedrawAfterMessage(benchmark::State& state)
{
    const int32_t deviation = static_cast<int32_t>(state.range(0));
    TempStore store;
    WriteStores(store, deviation);
    cairo_surface_t* desktop = MakeSampleDesktop(kWidth, kHeight, nullptr);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    PreviewInputs floor;
    floor.settings = ReadFrameSettings();
    floor.desktop = desktop;
    floor.blurredDesktop = desktop;
    TimeBesideFloor(
        state,
        [&] {
            PreviewInputs inputs;
            inputs.settings = ReadFrameSettings();
            inputs.desktop = desktop; // no blurred copy kept: blurred now
            RenderPreview(inputs, target);
        },
        [&] { RenderPreview(floor, target); });
    cairo_surface_destroy(target);
    cairo_surface_destroy(desktop);
}
BENCHMARK(RedrawAfterMessage)->ArgName("deviation")->Arg(50)->Arg(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// A redraw with the theme atlas and the reflection taken from a PNG of
// side × side pixels, as the preview keeps them (decoded at the size of the
// window they are stretched over) or, `whole`, at their full size, as they
// were once kept; beside the same redraw without pictures. The blurred
// desktop is kept, as between two redraws at one deviation.
void RedrawWithPictures(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const bool whole = state.range(1) != 0;
    TempStore store;
    WriteStores(store, 50);
    const std::string path = store.Root() + "/picture.png";
    {
        cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
        cairo_t* cr = cairo_create(picture);
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, side, side);
        cairo_pattern_add_color_stop_rgba(gradient, 0, 1, 1, 1, 0.2);
        cairo_pattern_add_color_stop_rgba(gradient, 1, 0.2, 0.4, 1, 0.8);
        cairo_set_source(cr, gradient);
        cairo_paint(cr);
        cairo_pattern_destroy(gradient);
        cairo_destroy(cr);
        cairo_surface_write_to_png(picture, path.c_str());
        cairo_surface_destroy(picture);
    }
    const Rect box = LayoutFor(kWidth, kHeight).active;
    std::string problem;
    cairo_surface_t* picture =
        LoadImage({path, PictureFormats::Png, whole ? 0 : box.width, whole ? 0 : box.height, false}, problem);
    if (!picture) {
        state.SkipWithError(problem.c_str());
        return;
    }
    cairo_surface_t* desktop = MakeSampleDesktop(kWidth, kHeight, nullptr);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    PreviewInputs plain;
    plain.settings = ReadFrameSettings();
    plain.desktop = desktop;
    plain.blurredDesktop = BlurredUnderFrames(desktop, plain.settings.blurDeviation);
    PreviewInputs pictured = plain;
    pictured.atlas = picture;
    pictured.reflection = picture;
    TimeBesideFloor(
        state, [&] { RenderPreview(pictured, target); }, [&] { RenderPreview(plain, target); });
    cairo_surface_destroy(plain.blurredDesktop);
    cairo_surface_destroy(target);
    cairo_surface_destroy(desktop);
    cairo_surface_destroy(picture);
}
BENCHMARK(RedrawWithPictures)
    ->ArgNames({"side", "whole"})
    ->Args({5792, 0})
    ->Args({5792, 1})
    ->Args({64, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The redraw after a message with a per-user store of about 1 MiB that
// changed before every redraw (the tool wrote a value and sent its message):
// the store is read and parsed again, once for the whole redraw.
void RedrawWithLargeStore(benchmark::State& state)
{
    TempStore store;
    const std::string values =
        "\"BlurDeviation\"=dword:00000032\n\"ColorizationGlassReflectionIntensity\"=dword:00000032\n"
        "\"RoundRectRadius\"=dword:0000000c\n\"TextGlowMode\"=dword:000a0003\n";
    const std::string original = velmora::bench::LargeStore(values);
    std::string changed = original;
    changed.replace(changed.find("dword:00000032"), 14, "dword:00000031");
    store.WriteUserFile(original);
    cairo_surface_t* desktop = MakeSampleDesktop(kWidth, kHeight, nullptr);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    std::vector<double> redraws;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        store.WriteUserFile(flip ? changed : original);
        const Clock::time_point start = Clock::now();
        PreviewInputs inputs;
        inputs.settings = ReadFrameSettings();
        inputs.desktop = desktop;
        RenderPreview(inputs, target);
        const double redraw = Since(start, 1e3);
        state.SetIterationTime(redraw / 1e3);
        redraws.push_back(redraw);
    }
    if (!redraws.empty())
        state.counters["redraw_ms"] = Median(redraws);
    state.counters["store_bytes"] = static_cast<double>(original.size());
    cairo_surface_destroy(target);
    cairo_surface_destroy(desktop);
}
BENCHMARK(RedrawWithLargeStore)->UseManualTime()->Unit(benchmark::kMillisecond);

// The blur alone on the sample desktop at 800 × 600, deviation 5 pixels (the
// slider's largest): the library's true Gaussian, the box blurs at full size,
// and halved as the preview draws it.
template <void (*Blur)(uint32_t*, int, int, int, double)> void BlurAlone(benchmark::State& state)
{
    cairo_surface_t* desktop = MakeSampleDesktop(kWidth, kHeight, nullptr);
    cairo_surface_flush(desktop);
    const auto* source = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(desktop));
    const int stride = cairo_image_surface_get_stride(desktop) / 4;
    std::vector<uint32_t> pixels(static_cast<size_t>(stride) * kHeight);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(source, source + pixels.size(), pixels.begin());
        state.ResumeTiming();
        Blur(pixels.data(), kWidth, kHeight, stride, BlurDeviationPixels(50));
        benchmark::DoNotOptimize(pixels.data());
    }
    cairo_surface_destroy(desktop);
}
BENCHMARK_TEMPLATE(BlurAlone, PixmanGaussianBlur)->Name("Blur/pixman")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BlurAlone, BoxGaussianBlur)->Name("Blur/boxes")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BlurAlone, GaussianBlur)->Name("Blur/boxes_halved")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
