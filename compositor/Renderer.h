#pragma once

#include "compositor/FrameSettings.h"

#include <cairo.h>

#include <string>
#include <vector>

// The preview as a function from settings to pixels: a sample desktop with an
// inactive and an active window, each in a glass frame drawn from the
// settings. Nothing here reads a file or asks the system anything.
namespace velmora::compositor {

struct Rect {
    int x, y, width, height;
};

// Where things are on a preview of the given size.
struct PreviewLayout {
    Rect inactive;    // the inactive window, frame included (drawn first, behind)
    Rect active;      // the active window, frame included
    int border;       // frame width on the sides and the bottom
    int caption;      // frame height above the window's content
    int statusHeight; // the status strip along the bottom edge
};
PreviewLayout LayoutFor(int width, int height);

// The parts of a preview that the settings change while its size and its
// desktop stay: the frames (caption strip and the three borders of each
// window) and the status strip. The windows' content changes only with the
// corner radius, where the corners reach into it.
std::vector<Rect> SettingsRegions(int width, int height);

// The frame's colour word and its three balances, weighed as the glass mixes them.
struct GlassColour {
    uint32_t colour;                                      // 0xAARRGGBB, the alpha its opacity
    uint32_t afterglow;                                   // 0x00RRGGBB
    int32_t colourBalance, afterglowBalance, blurBalance; // percent
};
GlassColour ActiveGlass(const FrameSettings& settings);
GlassColour InactiveGlass(const FrameSettings& settings);

// The blur's deviation in pixels for a stored deviation (tenths), within
// what the preview draws.
double BlurDeviationPixels(int32_t stored);

struct PreviewInputs {
    FrameSettings settings;
    bool onBattery = false;
    // The sample desktop, the preview's size (ARGB32). Not changed.
    cairo_surface_t* desktop = nullptr;
    // The desktop blurred at the settings' deviation, at least under the
    // frames, when the caller keeps one; made from `desktop` when null.
    cairo_surface_t* blurredDesktop = nullptr;
    // The theme's images, null when none is set or it did not load.
    cairo_surface_t* atlas = nullptr;
    cairo_surface_t* reflection = nullptr;
    // A problem to show in the status strip (empty when there is none).
    std::string problem;
};

// Draws the preview into `target`, an ARGB32 image of the desktop's size.
void RenderPreview(const PreviewInputs& inputs, cairo_surface_t* target);

// A copy of `desktop` blurred at a stored deviation (tenths of a pixel).
cairo_surface_t* BlurredCopy(cairo_surface_t* desktop, int32_t blurDeviation);
// The same, but blurred only where the frames of LayoutFor the desktop's size
// show it (elsewhere the pixels are undefined): what a redraw makes. Equal to
// BlurredCopy under the frames.
cairo_surface_t* BlurredUnderFrames(cairo_surface_t* desktop, int32_t blurDeviation);

// The sample desktop: `picture` scaled to fill and centred, or a quiet
// gradient with a few desktop icons when there is none.
cairo_surface_t* MakeSampleDesktop(int width, int height, cairo_surface_t* picture);

} // namespace velmora::compositor
