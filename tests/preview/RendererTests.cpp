// Tests of the preview compositor's drawing: the renderer as a function from
// settings to pixels, the blur under it, and the reading of the settings with
// the tool's precedence.

#include "compositor/Blur.h"
#include "compositor/FrameSettings.h"
#include "compositor/PreviewWindow.h"
#include "compositor/Renderer.h"
#include "platform/linux/StoreFile.h"
#include "tests/support/FileOpens.h"
#include "tests/support/TempStore.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace velmora::compositor;
using velmora::test::FileOpens;
using velmora::test::TempStore;

// Treats the preview renderer as a pure function. Each case builds PreviewInputs from Plain()
// settings and a synthetic desktop surface, renders into a fresh 800x600 ARGB32 image with
// RenderPreview, and compares chosen pixels with expected colours or with another render. Points
// come from LayoutFor's rectangles for the active and inactive windows, so they land on frame
// glass away from text and edges. Further cases call the blur functions directly on pixel buffers
// against PixmanGaussianBlur. The last ones read registry-style store files written into a
// TempStore, checking the precedence of user over machine over default, derived values, and which
// files are found and opened.
constexpr int kWidth = 800, kHeight = 600;

// An image owned by the test.
struct Image {
    cairo_surface_t* surface;
    explicit Image(cairo_surface_t* s) : surface(s) {}
    Image(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
    ~Image() { cairo_surface_destroy(surface); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Flushes pending drawing before reading, then returns the raw 32-bit pixel. In ARGB32 that is
    // premultiplied alpha in bits 31-24 and red, green, blue in 23-16, 15-8, 7-0. Rows lie stride
    // bytes apart, which can be more than width times 4; x and y must lie inside the surface.
    uint32_t At(int x, int y) const
    {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        return reinterpret_cast<const uint32_t*>(data +
                                                 static_cast<size_t>(y) * cairo_image_surface_get_stride(surface))[x];
    }
    // Walks this image's size and stops at the first difference; other must be at least as large.
    bool SameAs(const Image& other) const
    {
        const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) != other.At(x, y))
                    return false;
        return true;
    }
};

// For the pixel layout above, shift 0 gives blue, 8 green, 16 red and 24 alpha.
int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>(pixel >> shift & 0xFF);
}

// Largest difference of the red, green and blue channels.
int Distance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
    return most;
}

// Desktops whose pixels tell the frames from the desktop.
enum class Desktop { Checker, OtherChecker, HorizontalEdge };

// HorizontalEdge paints black above edgeY and white from edgeY down. The checker kinds paint a
// base colour with 6x6 squares of a second colour. OtherChecker's red differs from Checker's in
// both the base and the squares, so the two differ at every pixel.
std::unique_ptr<Image> MakeDesktop(Desktop kind, int edgeY = kHeight / 2)
{
    auto image = std::make_unique<Image>(kWidth, kHeight);
    cairo_t* cr = cairo_create(image->surface);
    if (kind == Desktop::HorizontalEdge) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_rectangle(cr, 0, edgeY, kWidth, kHeight - edgeY);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
    } else {
        const bool other = kind == Desktop::OtherChecker;
        cairo_set_source_rgb(cr, other ? 0.9 : 0.1, other ? 0.2 : 0.7, 0.3);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, other ? 0.1 : 0.8, other ? 0.9 : 0.2, 0.6);
        for (int y = 0; y < kHeight; y += 6)
            for (int x = (y / 6) % 2 * 6; x < kWidth; x += 12)
                cairo_rectangle(cr, x, y, 6, 6);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return image;
}

// A frame colour that stands apart from every test desktop.
constexpr uint32_t kOrange = 0xFFE08010;
// A second frame colour, used where a result must be told apart from kOrange.
constexpr uint32_t kGreen = 0xFF10C020;

// Opaque orange glass at colour balance 100 with no blur balance, so an untouched frame pixel is
// kOrange whatever the desktop shows; inactive frames are set up the same way.
FrameSettings Plain()
{
    FrameSettings s;
    s.parameters = {kOrange, kOrange, 100, 0, 0, 1, 0};
    s.inactiveColour = kOrange;
    s.inactiveColourBalance = 100;
    s.inactiveBlurBalance = 0;
    s.blurDeviation = 30;
    s.glowMode = 0;
    return s;
}

// Starts as a Checker desktop with Plain settings; tests edit inputs or replace desktop before
// calling Render. Render sets inputs.desktop on every call, so a desktop replaced between renders
// takes effect, and each call returns a new image.
struct Scene {
    std::unique_ptr<Image> desktop = MakeDesktop(Desktop::Checker);
    PreviewInputs inputs;
    Scene() { inputs.settings = Plain(); }

    std::unique_ptr<Image> Render()
    {
        inputs.desktop = desktop->surface;
        auto out = std::make_unique<Image>(kWidth, kHeight);
        RenderPreview(inputs, out->surface);
        return out;
    }
};

// Computed once for the test size; every point and box below assumes the renderer places the
// windows by this layout.
const PreviewLayout kLayout = LayoutFor(kWidth, kHeight);

struct Point {
    int x, y;
};

// Right and bottom edges are exclusive: a rect at x 10 with width 5 covers x 10 to 14.
bool Inside(const Point& p, const Rect& r)
{
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

// Points on a window's frame away from the caption text, the close button,
// the frame's edge lines and the other window: the left border half-way
// down, the caption's blank stretch before the close button, the bottom
// border near the left.
std::vector<Point> FramePoints(const Rect& r)
{
    return {{r.x + 5, r.y + r.height / 2}, {r.x + r.width - 70, r.y + 8}, {r.x + 30, r.y + r.height - 4}};
}

// ---------------------------------------------------------------------------
// What the glass is mixed from

struct MixCase {
    const char* name;
    // Signed, so a case can give an out-of-range value such as -30; it is cast to uint32_t when
    // stored in the parameters.
    int32_t colourBalance, afterglowBalance, blurBalance;
    uint32_t colour, afterglow;
    // The expected frame pixel from the colour and the blurred desktop pixel.
    std::function<uint32_t(uint32_t blurred)> expected;
};

// Mixes each colour channel with rounding to the nearest value and always sets opaque alpha: t 0
// gives a, t 1 gives b. For example, channels 0x00 and 0xE0 at t 0.5 give 0x70.
uint32_t Lerp(uint32_t a, uint32_t b, double t)
{
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16})
        out |= static_cast<uint32_t>(std::lround(Channel(a, shift) * (1 - t) + Channel(b, shift) * t)) << shift;
    return out;
}

// The blurred desktop is computed once, with the scene's deviation, and reused, because only the
// mixing changes between cases; each expected pixel may be off by 2 per channel.
TEST(PreviewGlass, MixesTheBlurredDesktopAndTheColoursByTheirBalances)
{
    const MixCase cases[] = {
        {"colour balance 100, opaque: the colour", 100, 0, 0, kOrange, kOrange, [](uint32_t) { return kOrange; }},
        {"blur balance 100: the blurred desktop", 0, 0, 100, kOrange, kOrange, [](uint32_t b) { return b; }},
        {"colour and blur half each", 50, 0, 50, kOrange, kOrange, [](uint32_t b) { return Lerp(b, kOrange, 0.5); }},
        {"afterglow balance 100: the afterglow colour", 0, 100, 0, kOrange, kGreen, [](uint32_t) { return kGreen; }},
        {"colour at opacity 0: the blurred desktop", 100, 0, 0, 0x00E08010, kOrange, [](uint32_t b) { return b; }},
        {"colour at opacity 128 over the blur", 100, 0, 0, 0x80E08010, kOrange,
         [](uint32_t b) { return Lerp(b, kOrange, 128 / 255.0); }},
        {"balances out of range are clamped", 130, 0, -30, kOrange, kOrange, [](uint32_t) { return kOrange; }},
    };
    Scene scene;
    const Image blurred(BlurredCopy(scene.desktop->surface, scene.inputs.settings.blurDeviation));
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        scene.inputs.settings.parameters.color = c.colour;
        scene.inputs.settings.parameters.afterglowColor = c.afterglow;
        scene.inputs.settings.parameters.colorBalance = static_cast<uint32_t>(c.colourBalance);
        scene.inputs.settings.parameters.afterglowBalance = static_cast<uint32_t>(c.afterglowBalance);
        scene.inputs.settings.parameters.blurBalance = static_cast<uint32_t>(c.blurBalance);
        const auto out = scene.Render();
        for (const Point& p : FramePoints(kLayout.active))
            EXPECT_LE(Distance(out->At(p.x, p.y), c.expected(blurred.At(p.x, p.y))), 2) << "at " << p.x << "," << p.y;
    }
}

// The inactive frame's colour and balances must apply to it alone, leaving the active frame
// orange.
TEST(PreviewGlass, InactiveFrameTakesTheInactiveColourAndBalances)
{
    Scene scene;
    scene.inputs.settings.inactiveColour = kGreen;
    auto out = scene.Render();
    for (const Point& p : FramePoints(kLayout.inactive))
        EXPECT_LE(Distance(out->At(p.x, p.y), kGreen), 2) << "inactive at " << p.x << "," << p.y;
    for (const Point& p : FramePoints(kLayout.active))
        EXPECT_LE(Distance(out->At(p.x, p.y), kOrange), 2) << "active at " << p.x << "," << p.y;

    // Its own blur balance: all blur shows the blurred desktop there only.
    scene.inputs.settings.inactiveColourBalance = 0;
    scene.inputs.settings.inactiveBlurBalance = 100;
    // Blurred at Plain's deviation of 30, the same one the render uses.
    const Image blurred(BlurredCopy(scene.desktop->surface, scene.inputs.settings.blurDeviation));
    out = scene.Render();
    for (const Point& p : FramePoints(kLayout.inactive))
        EXPECT_LE(Distance(out->At(p.x, p.y), blurred.At(p.x, p.y)), 2);
    for (const Point& p : FramePoints(kLayout.active))
        EXPECT_LE(Distance(out->At(p.x, p.y), kOrange), 2);
}

// Frames must not depend on the desktop at all when they are opaque.
TEST(PreviewGlass, BatteryWithTheSwitchSetMakesTheFramesOpaque)
{
    // Only battery power with the switch set makes frames opaque. Each case renders over two
    // desktops that differ at every pixel. A frame pixel that stays the same cannot be showing the
    // desktop, and one that changes must be.
    struct Case {
        bool onBattery, switchSet, opaque;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "battery " << c.onBattery << ", switch " << c.switchSet);
        Scene scene;
        scene.inputs.settings.parameters.colorBalance = 40; // glass that shows the desktop
        scene.inputs.settings.parameters.blurBalance = 60;
        scene.inputs.settings.inactiveColourBalance = 40;
        scene.inputs.settings.inactiveBlurBalance = 60;
        scene.inputs.settings.disableGlassOnBattery = c.switchSet;
        scene.inputs.onBattery = c.onBattery;
        const auto first = scene.Render();
        scene.desktop = MakeDesktop(Desktop::OtherChecker);
        const auto second = scene.Render();
        for (const Rect& r : {kLayout.active, kLayout.inactive})
            for (const Point& p : FramePoints(r)) {
                EXPECT_EQ(first->At(p.x, p.y) == second->At(p.x, p.y), c.opaque) << "at " << p.x << "," << p.y;
                if (c.opaque) {
                    // Opaque frames show the colour alone; both frames are orange in Plain, so the
                    // balances of 40 and 60 set above no longer count.
                    EXPECT_LE(Distance(first->At(p.x, p.y), kOrange), 2);
                }
            }
    }
}

// ---------------------------------------------------------------------------
// Shape, blur, reflection, texture

TEST(PreviewShape, PixelsOutsideARoundedCornerAreTheDesktops)
{
    // For a circular corner, a pixel at inset i lies (r - i - 0.5) × √2 from the arc's centre
    // along the diagonal. With r 12 and i 1 that is 14.8, beyond 12 and so outside; with i 5 it is
    // 9.2, inside. With r 25, inset 3 gives 30.4, outside, and inset 8 gives 23.3, inside. Radius
    // 0 keeps even inset 1 on the frame.
    struct Case {
        int32_t radius;
        int inset;    // the pixel (x+inset, y+inset) from each window's top left corner
        bool desktop; // whether it shows the desktop
    } cases[] = {{0, 1, false}, {0, 3, false}, {12, 1, true}, {12, 5, false}, {25, 3, true}, {25, 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "radius " << c.radius << ", inset " << c.inset);
        Scene scene;
        scene.inputs.settings.cornerRadius = c.radius;
        const auto out = scene.Render();
        for (const Rect& r : {kLayout.active, kLayout.inactive}) {
            // Every corner: top left, top right, bottom left, bottom right.
            const Point corners[] = {{r.x + c.inset, r.y + c.inset},
                                     {r.x + r.width - 1 - c.inset, r.y + c.inset},
                                     {r.x + c.inset, r.y + r.height - 1 - c.inset},
                                     {r.x + r.width - 1 - c.inset, r.y + r.height - 1 - c.inset}};
            // The windows overlap, so a corner of one may sit over the other window instead of the
            // desktop.
            const Rect& other = r.x == kLayout.active.x ? kLayout.inactive : kLayout.active;
            for (const Point& p : corners) {
                if (Inside(p, other))
                    continue; // the other window, not the desktop, is behind this corner
                EXPECT_EQ(out->At(p.x, p.y) == scene.desktop->At(p.x, p.y), c.desktop) << "at " << p.x << "," << p.y;
            }
        }
    }
}

// Black above the edge and white below it, with the edge crossing the active window's left border
// at x + 5. With all blur and no colour, the green channel 3 px above the edge must be 0 at
// deviation 0 and grow with each wider deviation. 40 px away on either side must stay pure black
// or pure white.
TEST(PreviewBlur, AWiderRadiusSpreadsASharpEdgeFurther)
{
    // A black desktop over white, the edge across the active window's left border.
    const int edge = kLayout.active.y + kLayout.active.height / 2;
    const int x = kLayout.active.x + 5;
    const int32_t deviations[] = {0, 20, 30, 40, 50};
    // Starts at -1, so the first case, deviation 0, only sets the baseline of 0 for the next.
    int previous = -1;
    for (int32_t deviation : deviations) {
        SCOPED_TRACE(::testing::Message() << "deviation " << deviation);
        Scene scene;
        scene.desktop = MakeDesktop(Desktop::HorizontalEdge, edge);
        scene.inputs.settings.parameters.colorBalance = 0;
        scene.inputs.settings.parameters.blurBalance = 100;
        scene.inputs.settings.blurDeviation = deviation;
        const auto out = scene.Render();
        // Light reaches into the black above the edge further the wider the blur.
        const int light = Channel(out->At(x, edge - 3), 8);
        if (deviation == 0)
            EXPECT_EQ(light, 0);
        else
            EXPECT_GT(light, previous);
        previous = light;
        // Far from the edge both sides keep their own.
        EXPECT_EQ(Channel(out->At(x, edge - 40), 8), 0);
        EXPECT_EQ(Channel(out->At(x, edge + 40), 8), 255);
    }
}

// BlurredUnderFrames must give, at every frame pixel, exactly what blurring the whole desktop
// gives. The frame here is the left, right and bottom border strips plus the caption of each
// window, with interiors skipped. More than 10000 pixels must be compared, so the check cannot
// pass empty.
TEST(PreviewBlur, BlurringUnderTheFramesOnlyGivesTheWholeDesktopsBlurThere)
{
    const auto desktop = MakeDesktop(Desktop::Checker);
    for (int32_t deviation : {0, 15, 30, 50, 100}) {
        SCOPED_TRACE(::testing::Message() << "deviation " << deviation);
        const Image whole(BlurredCopy(desktop->surface, deviation));
        const Image frames(BlurredUnderFrames(desktop->surface, deviation));
        int compared = 0, apart = 0;
        for (const Rect& r : {kLayout.active, kLayout.inactive})
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x) {
                    const bool frame = x < r.x + kLayout.border || x >= r.x + r.width - kLayout.border ||
                                       y < r.y + kLayout.caption || y >= r.y + r.height - kLayout.border;
                    if (!frame)
                        continue;
                    ++compared;
                    apart += whole.At(x, y) != frames.At(x, y);
                }
        EXPECT_GT(compared, 10000);
        EXPECT_EQ(apart, 0);
    }
}

// A small opaque image of one colour.
std::unique_ptr<Image> Solid(uint32_t argb)
{
    auto image = std::make_unique<Image>(6, 6);
    cairo_t* cr = cairo_create(image->surface);
    cairo_set_source_rgba(cr, (argb >> 16 & 0xFF) / 255.0, (argb >> 8 & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return image;
}

// At intensity 0, both the default streak and a reflection image must leave the render identical
// to one with no reflection settings. Then the summed rise of the blue channel over the active
// caption rows must be 0 at intensity 0, positive at 40 and larger at 100. Blue is measured
// because orange holds little of it (0x10), so white reflection raises it clearly.
TEST(PreviewReflection, IntensityZeroChangesNothingAndMoreShowsMore)
{
    Scene plain;
    const auto reference = plain.Render();
    const auto white = Solid(0xFFFFFFFF);
    for (bool withImage : {false, true}) {
        SCOPED_TRACE(withImage ? "reflection image" : "default streak");
        Scene scene;
        scene.inputs.reflection = withImage ? white->surface : nullptr;
        scene.inputs.settings.reflectionImage = withImage ? "/some/reflection.png" : "";
        scene.inputs.settings.reflectionIntensity = 0;
        EXPECT_TRUE(scene.Render()->SameAs(*reference));

        // The image reflects over the whole frame; the default streak only
        // where it crosses, so both are measured by how much lighter the
        // frames get in all.
        long lighter[3] = {0, 0, 0};
        const int32_t intensities[] = {0, 40, 100};
        for (int i = 0; i < 3; ++i) {
            scene.inputs.settings.reflectionIntensity = intensities[i];
            const auto out = scene.Render();
            for (int y = kLayout.active.y; y < kLayout.active.y + kLayout.caption; ++y)
                for (int x = kLayout.active.x; x < kLayout.active.x + kLayout.active.width; ++x)
                    lighter[i] += Channel(out->At(x, y), 0) - Channel(reference->At(x, y), 0);
        }
        EXPECT_EQ(lighter[0], 0);
        EXPECT_GT(lighter[1], 0);
        EXPECT_GT(lighter[2], lighter[1]);
        // The content of the window is no glass and reflects nothing.
        scene.inputs.settings.reflectionIntensity = 100;
        const auto out = scene.Render();
        const int cx = kLayout.active.x + kLayout.active.width / 2, cy = kLayout.active.y + kLayout.caption + 4;
        EXPECT_EQ(out->At(cx, cy), reference->At(cx, cy));
    }
}

// A magenta atlas must raise blue by more than 40 and lower green by more than 20 at frame points.
// The content centre and the desktop pixel at (2,2) must stay equal to the plain render.
TEST(PreviewTexture, TheAtlasTexturesTheGlassOnly)
{
    Scene plain;
    const auto reference = plain.Render();
    const auto magenta = Solid(0xFFFF00FF);
    Scene scene;
    scene.inputs.atlas = magenta->surface;
    const auto out = scene.Render();
    for (const Point& p : FramePoints(kLayout.active)) {
        const uint32_t pixel = out->At(p.x, p.y);
        // Orange glass moves towards magenta: more blue, less green.
        EXPECT_GT(Channel(pixel, 0), Channel(reference->At(p.x, p.y), 0) + 40);
        EXPECT_LT(Channel(pixel, 8), Channel(reference->At(p.x, p.y), 8) - 20);
    }
    const int cx = kLayout.active.x + kLayout.active.width / 2, cy = kLayout.active.y + kLayout.caption + 4;
    EXPECT_EQ(out->At(cx, cy), reference->At(cx, cy));
    // The desktop outside the windows is untouched.
    EXPECT_EQ(out->At(2, 2), reference->At(2, 2));
}

// ---------------------------------------------------------------------------
// Caption

// The caption's box on the active window: from the frame's left border to
// before the close button, the caption's height.
Rect CaptionBox()
{
    // Starts 8 px in and 3 px down and is 5 px shorter than the caption, so it keeps clear of the
    // frame's top edge.
    return {kLayout.active.x + 8, kLayout.active.y + 3, kLayout.active.width - 70, kLayout.caption - 5};
}

// Each true result from test adds 1 to the count.
int CountPixels(const Image& image, const Rect& box, const std::function<bool(uint32_t)>& test)
{
    int count = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x)
            count += test(image.At(x, y));
    return count;
}

// The stored value keeps red in its low byte: 0x000000FF shows as red 0xFF0000 and 0x00FF0000 as
// blue. Grey glass keeps each pure colour apart, and more than 30 caption pixels within 8 of it
// count as the text taking it.
TEST(PreviewCaption, TextTakesTheCaptionColourStoredRedFirst)
{
    struct Case {
        uint32_t stored; // red in bits 7-0
        uint32_t shown;  // 0xRRGGBB
    } cases[] = {{0x000000FF, 0xFF0000}, {0x00FF0000, 0x0000FF}, {0x0000FF00, 0x00FF00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.stored);
        Scene scene;
        scene.inputs.settings.parameters.color = 0xFF808080; // grey glass
        scene.inputs.settings.captionColour = c.stored;
        const auto out = scene.Render();
        const int matching = CountPixels(*out, CaptionBox(), [&](uint32_t p) { return Distance(p, c.shown) <= 8; });
        EXPECT_GT(matching, 30);
    }
}

// From the cases: mode 0 gives no glow, mode 1 gives 8 (still 8 with 10 in the high half), and
// mode 2 gives 12. Mode 3 takes the high 16 bits as the size, capped at 30, so 99 gives 30; a high
// half of 0 or 0xFFFF gives 0.
TEST(PreviewCaption, GlowFollowsTheModeAndTheStoredSize)
{
    struct Case {
        int32_t stored;
        int size;
    } sizes[] = {{0, 0},
                 {1, 8},
                 {2, 12},
                 {3, 0},
                 {(10 << 16) + 3, 10},
                 {(30 << 16) + 3, 30},
                 {(99 << 16) + 3, 30},
                 {(10 << 16) + 1, 8},
                 {static_cast<int32_t>(0xFFFF0003u), 0}};
    for (const Case& c : sizes)
        EXPECT_EQ(GlowSize(c.stored), c.size) << "stored " << std::hex << c.stored;

    // Black text on dark glass: the halo is the only light near the letters,
    // and a larger one lights more of the caption.
    auto litPixels = [](int32_t glowMode) {
        Scene scene;
        scene.inputs.settings.parameters.color = 0xFF202020;
        scene.inputs.settings.captionColour = 0;
        scene.inputs.settings.glowMode = glowMode;
        const auto out = scene.Render();
        return CountPixels(*out, CaptionBox(), [](uint32_t p) { return Channel(p, 8) > 0x50; });
    };
    // Sizes 4 and 16 in mode 3.
    const int none = litPixels(0), small = litPixels((4 << 16) + 3), large = litPixels((16 << 16) + 3);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(litPixels(3), none) << "mode 3 with size 0 has no halo";
    EXPECT_GT(small, 50);
    EXPECT_GT(large, small);
}

// Battery power and logging must each change the rendered image compared with neither.
TEST(PreviewStatus, TheStripShowsPowerAndLogging)
{
    auto strip = [](bool onBattery, bool logging) {
        Scene scene;
        scene.inputs.onBattery = onBattery;
        scene.inputs.settings.logging = logging;
        return scene.Render();
    };
    const auto base = strip(false, false);
    const Rect box{0, kHeight - kLayout.statusHeight, kWidth, kLayout.statusHeight};
    auto differs = [&](const Image& other) {
        return CountPixels(other, box, [](uint32_t) { return true; }) > 0 && !other.SameAs(*base);
    };
    EXPECT_TRUE(differs(*strip(true, false)));
    EXPECT_TRUE(differs(*strip(false, true)));
}

// The window repaints only these regions after a change of settings other
// than the corner radius: nothing may change outside them.
TEST(PreviewRegions, EveryChangeOfSettingsStaysInTheRegionsRepainted)
{
    const auto white = Solid(0xFFFFFFFF);
    // A changed pixel counts as covered when it lies inside any one region.
    const std::vector<Rect> regions = SettingsRegions(kWidth, kHeight);
    struct Case {
        const char* name;
        std::function<void(PreviewInputs&)> change;
    } cases[] = {
        {"blur",
         [](PreviewInputs& in) {
             in.settings.blurDeviation = 50;
             in.settings.parameters.blurBalance = 60;
         }},
        {"colour and balances",
         [](PreviewInputs& in) { in.settings.parameters = {0x80102030, 0x80405060, 30, 20, 50, 1, 0}; }},
        {"inactive frames",
         [](PreviewInputs& in) {
             in.settings.inactiveColour = 0x40FF0000;
             in.settings.inactiveBlurBalance = 70;
         }},
        {"reflection streak", [](PreviewInputs& in) { in.settings.reflectionIntensity = 100; }},
        {"reflection picture",
         [&](PreviewInputs& in) {
             in.settings.reflectionIntensity = 60;
             in.reflection = white->surface;
         }},
        {"atlas", [&](PreviewInputs& in) { in.atlas = white->surface; }},
        {"largest glow", [](PreviewInputs& in) { in.settings.glowMode = (30 << 16) + 3; }},
        {"caption colour", [](PreviewInputs& in) { in.settings.captionColour = 0xFFFFFF; }},
        {"battery",
         [](PreviewInputs& in) {
             in.onBattery = true;
             in.settings.disableGlassOnBattery = true;
         }},
        {"logging and a problem",
         [](PreviewInputs& in) {
             in.settings.logging = true;
             // A problem text in Cyrillic letters, so multi-byte UTF-8 text must also draw inside
             // the regions.
             in.problem = "журнал не записывается";
         }},
    };
    Scene plain;
    const auto before = plain.Render();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.change(scene.inputs);
        const auto after = scene.Render();
        int changed = 0, outside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (before->At(x, y) == after->At(x, y))
                    continue;
                ++changed;
                bool covered = false;
                for (const Rect& r : regions)
                    covered |= Inside({x, y}, r);
                outside += !covered;
            }
        // Requiring some change keeps a case from passing by changing nothing.
        EXPECT_GT(changed, 0) << "the change must show";
        EXPECT_EQ(outside, 0);
    }
}

// ---------------------------------------------------------------------------
// The blur

std::vector<uint32_t> Noise(int w, int h)
{
    // A linear congruential generator with a fixed seed gives the same noise on every run; the top
    // 24 bits of the state become opaque RGB.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    uint32_t state = 12345;
    for (uint32_t& p : pixels) {
        state = state * 1664525u + 1013904223u;
        p = 0xFF000000u | (state >> 8);
    }
    return pixels;
}

std::vector<uint32_t> Edge(int w, int h)
{
    // Blocks 37 wide and 29 tall alternate between black and white, so edges run both ways: pixel
    // (0,0) is black and (37,0) is white.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y) * w + x] = (x / 37 + y / 29) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    return pixels;
}

// Includes alpha; b must be at least as long as a.
int MostApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16, 24})
            most = std::max(most, std::abs(Channel(a[i], shift) - Channel(b[i], shift)));
    return most;
}

// PixmanGaussianBlur is the reference, and each fast blur must stay within its case's tolerance of
// it on the block pattern. The reference must move some channel by more than 100, so a blur that
// did nothing cannot pass. The fourth argument is given w, the row length in pixels.
TEST(PreviewBlur, TheFastBlursStayCloseToTheTrueGaussian)
{
    const int w = 160, h = 120;
    struct Case {
        const char* name;
        void (*blur)(uint32_t*, int, int, int, double);
        double deviation;
        int edgeTolerance;
    } cases[] = {{"boxes, 1.5", BoxGaussianBlur, 1.5, 6},
                 {"boxes, 5", BoxGaussianBlur, 5, 4},
                 {"full size below 4", GaussianBlur, 2, 8},
                 {"halved, 5", GaussianBlur, 5, 12},
                 {"halved, 10", GaussianBlur, 10, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> exact = Edge(w, h), fast = exact;
        PixmanGaussianBlur(exact.data(), w, h, w, c.deviation);
        c.blur(fast.data(), w, h, w, c.deviation);
        EXPECT_LE(MostApart(exact, fast), c.edgeTolerance);
        EXPECT_GT(MostApart(exact, Edge(w, h)), 100) << "the blur must have done something";
    }
}

// Deviation 0 must leave random noise bit for bit unchanged. A flat opaque colour blurred at
// deviation 4 must stay exactly that colour everywhere, border pixels included.
TEST(PreviewBlur, NoDeviationKeepsThePixelsAndEdgesKeepTheirBrightness)
{
    const int w = 64, h = 48;
    const std::vector<uint32_t> noise = Noise(w, h);
    for (auto blur : {BoxGaussianBlur, GaussianBlur, PixmanGaussianBlur}) {
        std::vector<uint32_t> pixels = noise;
        blur(pixels.data(), w, h, w, 0);
        EXPECT_EQ(pixels, noise);
        std::vector<uint32_t> flat(static_cast<size_t>(w) * h, 0xFF4080C0u);
        blur(flat.data(), w, h, w, 4);
        EXPECT_EQ(MostApart(flat, std::vector<uint32_t>(flat.size(), 0xFF4080C0u)), 0);
    }
}

// ---------------------------------------------------------------------------
// Reading the settings as the tool reads them

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
const std::string kDwm = "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n";
const std::string kMachineDwm = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\DWM]\n";
// Section of the compositor's state file, which supplies the colour parameters.
const std::string kCompositor = "[HKEY_CURRENT_USER\\Software\\Velmora\\Compositor]\n";

TEST(PreviewSettings, NothingStoredGivesTheDefaults)
{
    // Created so the stores read from its empty sandbox; ReadFrameSettings takes no arguments and
    // finds the files itself.
    TempStore store;
    const FrameSettings s = ReadFrameSettings();
    EXPECT_EQ(s.parameters.color, 0xBF6BB7FAu);
    EXPECT_EQ(s.parameters.colorBalance, 71u);
    EXPECT_EQ(s.parameters.blurBalance, 29u);
    EXPECT_EQ(s.blurDeviation, 30);
    EXPECT_EQ(s.reflectionIntensity, 0);
    EXPECT_EQ(s.cornerRadius, 0);
    EXPECT_EQ(s.glowMode, 1);
    EXPECT_EQ(s.captionColour, 0u);
    EXPECT_EQ(s.inactiveColour, 0xBF6BB7FAu) << "inactive frames take the main colour";
    EXPECT_EQ(s.inactiveColourBalance, 71) << "derived from the main balance at theme opacity 1";
    EXPECT_EQ(s.inactiveBlurBalance, 100);
    EXPECT_TRUE(s.disableGlassOnBattery);
    EXPECT_FALSE(s.logging);
    EXPECT_EQ(s.atlasImage, "");
    EXPECT_EQ(s.reflectionImage, "");
}

// The machine store sets blur 50, radius 12, logging and an atlas. The user store sets blur 16,
// which wins over the machine's 50, along with the glow, caption colour, battery switch,
// reflection path, inactive colour and an intensity given as a string. The state file sets the
// colour and colour balance 0x28, that is 40, from which the inactive balance of 40 follows.
TEST(PreviewSettings, UserThenMachineThenDefault)
{
    TempStore store;
    store.WriteMachineFile(kHeader + kMachineDwm +
                           "\"BlurDeviation\"=dword:00000032\n\"RoundRectRadius\"=dword:0000000c\n"
                           "\"EnableLogging\"=dword:00000001\n\"CustomThemeAtlas\"=\"/machine/atlas.png\"\n");
    store.WriteUserFile(kHeader + kDwm +
                        "\"BlurDeviation\"=dword:00000010\n\"TextGlowMode\"=dword:000a0003\n"
                        "\"ColorizationColorCaption\"=dword:000000ff\n\"DisableGlassOnBattery\"=dword:00000000\n"
                        "\"CustomThemeReflection\"=hex(2):2f,00,72,00,2e,00,70,00,6e,00,67,00,00,00\n"
                        "\"ColorizationColorInactive\"=dword:80102030\n"
                        "\"ColorizationGlassReflectionIntensity\"=\"40\"\n");
    store.WriteCompositorStateFile(kHeader + kCompositor +
                                   "\"color\"=dword:c0a0b0c0\n\"colorBalance\"=dword:00000028\n");
    const FrameSettings s = ReadFrameSettings();
    EXPECT_EQ(s.blurDeviation, 16) << "the user's value over the machine's";
    EXPECT_EQ(s.cornerRadius, 12) << "the machine's value where the user has none";
    EXPECT_TRUE(s.logging);
    EXPECT_EQ(s.atlasImage, "/machine/atlas.png");
    EXPECT_EQ(s.reflectionImage, "/r.png") << "an expandable text reads as text";
    EXPECT_EQ(s.reflectionIntensity, 0) << "a value of another type is no value";
    EXPECT_EQ(s.glowMode, (10 << 16) + 3);
    EXPECT_EQ(s.captionColour, 0xFFu);
    EXPECT_FALSE(s.disableGlassOnBattery);
    EXPECT_EQ(s.inactiveColour, 0x80102030u);
    EXPECT_EQ(s.parameters.color, 0xC0A0B0C0u);
    EXPECT_EQ(s.parameters.afterglowColor, 0xBF6BB7FAu) << "words the state file lacks keep their defaults";
    EXPECT_EQ(s.inactiveColourBalance, 40) << "derived from the stored main balance";
}

// The inactive balance is the colour balance times the opacity over 100: 0x50 (80) at 0x46 (70)
// gives 56. An opacity of 150 or 0xFFFFFFFF is ignored, leaving 80. A balance of 0xFFFFFFF3 counts
// as 0. A balance of 0x78 (120) is taken as 100, so at opacity 50 it gives 50.
TEST(PreviewSettings, DerivedInactiveBalanceFollowsTheThemeOpacity)
{
    TempStore store;
    store.WriteCompositorStateFile(kHeader + kCompositor +
                                   "\"colorBalance\"=dword:00000050\n"
                                   "\"ColorizationOpacity\"=dword:00000046\n");
    EXPECT_EQ(ReadFrameSettings().inactiveColourBalance, 56) << "80 × 0.7 in single precision";
    // An opacity outside 0 to 100 is none; a balance outside 0 to 100 counts
    // as the tool's slider shows it.
    struct Case {
        const char* balance;
        const char* opacity;
        int32_t derived;
    } cases[] = {{"00000050", "00000096", 80},
                 {"00000050", "ffffffff", 80},
                 {"fffffff3", "00000032", 0},
                 {"00000078", "00000032", 50}};
    for (const Case& c : cases) {
        store.WriteCompositorStateFile(kHeader + kCompositor + "\"colorBalance\"=dword:" + c.balance +
                                       "\n\"ColorizationOpacity\"=dword:" + c.opacity + "\n");
        EXPECT_EQ(ReadFrameSettings().inactiveColourBalance, c.derived) << c.balance << " at " << c.opacity;
    }
    store.WriteUserFile(kHeader + kDwm + "\"ColorizationColorBalanceInactive\"=dword:00000011\n");
    // 0x11 stored in the user file gives 17, which replaces the derived value.
    EXPECT_EQ(ReadFrameSettings().inactiveColourBalance, 17) << "a stored balance wins";
}

// The invalid byte makes the user's text no value at all, so the machine's /m.png shows through
// instead of the default empty text.
TEST(PreviewSettings, ATextThatIsNotUtf8IsNoValue)
{
    TempStore store;
    store.WriteMachineFile(kHeader + kMachineDwm + "\"CustomThemeAtlas\"=\"/m.png\"\n");
    store.WriteUserFile(kHeader + kDwm + "\"CustomThemeAtlas\"=\"/bad\xff.png\"\n");
    EXPECT_EQ(ReadFrameSettings().atlasImage, "/m.png");
}

// Candidates are the same relative file under each absolute XDG_CONFIG_DIRS entry, in order.
// Relative and empty entries are skipped and trailing slashes trimmed, so "relative::b//:a/" gives
// b then a. Unset or empty falls back to /etc/xdg. MachineStorePath must be the first candidate
// that exists.
TEST(PreviewSettings, TheWatchedMachineFilesAreTheOnesTheStoresReadFrom)
{
    TempStore store;
    const std::string a = store.Root() + "/a", b = store.Root() + "/b";
    struct Case {
        const char* name;
        std::optional<std::string> dirs; // XDG_CONFIG_DIRS
        std::vector<std::string> candidates;
        std::vector<std::string> existing; // files made
    } cases[] = {
        {"unset", std::nullopt, {"/etc/xdg/velmora/machine.reg"}, {}},
        {"empty", std::string(), {"/etc/xdg/velmora/machine.reg"}, {}},
        {"two folders, the second holding one",
         a + ":" + b,
         {a + "/velmora/machine.reg", b + "/velmora/machine.reg"},
         {b + "/velmora/machine.reg"}},
        {"both holding one",
         a + ":" + b,
         {a + "/velmora/machine.reg", b + "/velmora/machine.reg"},
         {a + "/velmora/machine.reg", b + "/velmora/machine.reg"}},
        {"relative and empty entries skipped, slashes trimmed",
         "relative::" + b + "//:" + a + "/",
         {b + "/velmora/machine.reg", a + "/velmora/machine.reg"},
         {a + "/velmora/machine.reg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velmora::test::ScopedEnv dirs("XDG_CONFIG_DIRS", c.dirs);
        for (const std::string& file : c.existing)
            TempStore::WriteFile(file, kHeader);
        const std::vector<std::string> candidates = velmora::store::MachineStoreCandidates();
        EXPECT_EQ(candidates, c.candidates);
        // The stores read the first candidate that exists.
        std::string first;
        for (const std::string& path : candidates)
            if (TempStore::Exists(path) && first.empty())
                first = path;
        // Checked only with folders set, since the /etc/xdg fallback lies outside the sandbox,
        // where the test controls nothing.
        if (c.dirs && !c.dirs->empty()) {
            EXPECT_EQ(velmora::store::MachineStorePath(), first);
        }
        // Removes the files so the next case starts without them; the folders stay.
        for (const std::string& file : c.existing)
            std::remove(file.c_str());
    }
}

// A redraw reads each store once, however many values it takes from it, and
// still sees a store rewritten in place a moment after the last redraw.
TEST(PreviewSettings, ARedrawReadsEachStoreOnce)
{
    TempStore store;
    store.WriteMachineFile(kHeader + kMachineDwm + "\"RoundRectRadius\"=dword:0000000c\n");
    store.WriteUserFile(kHeader + kDwm + "\"BlurDeviation\"=dword:00000010\n");
    store.WriteCompositorStateFile(kHeader + kCompositor + "\"colorBalance\"=dword:00000028\n");
    // Counts opens of each store file while ReadFrameSettings runs.
    FileOpens user(store.UserFile()), machine(store.MachineFile()), state(store.CompositorStateFile());
    ASSERT_TRUE(user.Watching() && machine.Watching() && state.Watching());
    for (const int32_t blur : {0x10, 0x20}) {
        // Rewritten with blur 0x10 and then 0x20, so the second pass checks that a rewrite right
        // after a read is still seen.
        store.WriteUserFile(kHeader + kDwm + "\"BlurDeviation\"=dword:000000" + (blur == 0x10 ? "10" : "20") + "\n");
        // Taken once after the rewrite, so the next count covers only the read.
        user.Take();
        const FrameSettings s = ReadFrameSettings();
        EXPECT_EQ(s.blurDeviation, blur);
        EXPECT_EQ(s.cornerRadius, 12);
        EXPECT_EQ(s.inactiveColourBalance, 40);
        EXPECT_EQ(user.Take(), 1);
        // At most one open each for the machine and state files, however many values come from
        // them.
        EXPECT_LE(machine.Take(), 1);
        EXPECT_LE(state.Take(), 1);
    }
}

} // namespace
