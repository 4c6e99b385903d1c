#include "compositor/Renderer.h"

#include "compositor/Blur.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace velmora::compositor {

namespace {

constexpr char kFont[] = "DejaVu Sans";
constexpr double kCaptionFontSize = 13.0;
constexpr double kStatusFontSize = 11.5;
// The stored deviation the preview draws at most: twice what the tool's
// slider reaches, so that a hand-edited value still looks like a blur.
constexpr int32_t kMaxBlurDeviation = 100;
// How strongly a theme atlas shows through the glass it textures.
constexpr double kAtlasOpacity = 0.55;

struct Rgb {
    double r, g, b;
};

Rgb FromArgb(uint32_t word)
{
    return {(word >> 16 & 0xFF) / 255.0, (word >> 8 & 0xFF) / 255.0, (word & 0xFF) / 255.0};
}

// The caption colour is stored red first.
Rgb FromRgbOrder(uint32_t word)
{
    return {(word & 0xFF) / 255.0, (word >> 8 & 0xFF) / 255.0, (word >> 16 & 0xFF) / 255.0};
}

int Percent(int32_t value)
{
    return std::clamp(value, 0, 100);
}

// A rectangle with its top corners rounded by `top` and its bottom ones by
// `bottom` (each at most half the shorter side); a plain rectangle when
// neither is rounded.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double top, double bottom)
{
    top = std::clamp(top, 0.0, std::min(w, h) / 2.0);
    bottom = std::clamp(bottom, 0.0, std::min(w, h) / 2.0);
    if (top <= 0 && bottom <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - top, y + top, top, -M_PI / 2, 0);
    cairo_arc(cr, x + w - bottom, y + h - bottom, bottom, 0, M_PI / 2);
    cairo_arc(cr, x + bottom, y + h - bottom, bottom, M_PI / 2, M_PI);
    cairo_arc(cr, x + top, y + top, top, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    RoundedRect(cr, x, y, w, h, r, r);
}

// Paints `image` stretched over the rectangle.
void PaintStretched(cairo_t* cr, cairo_surface_t* image, const Rect& r, double alpha)
{
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    if (w <= 0 || h <= 0)
        return;
    cairo_save(cr);
    cairo_translate(cr, r.x, r.y);
    cairo_scale(cr, double(r.width) / w, double(r.height) / h);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// The glass: the blurred desktop, and over it the colours mixed by their
// balances, at the colour's opacity. Mixing the blurred desktop B, colour C
// and afterglow A by weights b, c, a and laying the mix over B at opacity o
// is the same as laying (cC + aA) / (c + a) over B at opacity o(c + a)/(b + c + a).
// Opaque glass (on battery) leaves the desktop out and the colours whole.
void PaintGlass(cairo_t* cr, const GlassColour& glass, cairo_surface_t* blurred, bool opaque)
{
    const double c = Percent(glass.colourBalance), a = Percent(glass.afterglowBalance), b = Percent(glass.blurBalance);
    const Rgb colour = FromArgb(glass.colour), afterglow = FromArgb(glass.afterglow);
    Rgb mix = colour;
    if (c + a > 0)
        mix = {(c * colour.r + a * afterglow.r) / (c + a), (c * colour.g + a * afterglow.g) / (c + a),
               (c * colour.b + a * afterglow.b) / (c + a)};
    if (opaque) {
        cairo_set_source_rgb(cr, mix.r, mix.g, mix.b);
        cairo_paint(cr);
        return;
    }
    cairo_set_source_surface(cr, blurred, 0, 0);
    cairo_paint(cr);
    const double opacity = (glass.colour >> 24) / 255.0;
    const double total = a + b + c;
    if (total > 0 && c + a > 0) {
        cairo_set_source_rgba(cr, mix.r, mix.g, mix.b, opacity * (c + a) / total);
        cairo_paint(cr);
    }
}

// The default reflection: two soft diagonal streaks of light across the frame.
void PaintDefaultReflection(cairo_t* cr, const Rect& r, double alpha)
{
    cairo_pattern_t* streak = cairo_pattern_create_linear(r.x, r.y, r.x + r.width * 0.6, r.y + r.height);
    const double stops[][2] = {{0.00, 0.0}, {0.18, 0.0},  {0.24, 0.85}, {0.30, 0.0},
                               {0.36, 0.0}, {0.39, 0.55}, {0.42, 0.0},  {1.00, 0.0}};
    for (const auto& stop : stops)
        cairo_pattern_add_color_stop_rgba(streak, stop[0], 1, 1, 1, stop[1]);
    cairo_set_source(cr, streak);
    cairo_paint_with_alpha(cr, alpha);
    cairo_pattern_destroy(streak);
}

void SelectFont(cairo_t* cr, double size, bool bold)
{
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// The caption text with its halo: the text drawn in white on an image of its
// own, blurred to the glow's size and laid under the text twice, so the halo
// is bright next to the letters and fades out at its size.
void PaintCaption(cairo_t* cr, const std::string& text, double x, double baseline, const FrameSettings& settings)
{
    SelectFont(cr, kCaptionFontSize, false);
    const int glow = GlowSize(settings.glowMode);
    if (glow > 0) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        const int margin = glow * 2 + 2;
        const int w = static_cast<int>(std::ceil(extents.width)) + 2 * margin;
        const int h = static_cast<int>(std::ceil(extents.height)) + 2 * margin;
        cairo_surface_t* halo = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* hc = cairo_create(halo);
        SelectFont(hc, kCaptionFontSize, false);
        cairo_set_source_rgb(hc, 1, 1, 1);
        const double ox = margin - extents.x_bearing, oy = margin - extents.y_bearing;
        cairo_move_to(hc, ox, oy);
        cairo_text_path(hc, text.c_str());
        cairo_set_line_width(hc, std::min(glow, 6) / 2.0);
        cairo_stroke_preserve(hc);
        cairo_fill(hc);
        cairo_destroy(hc);
        cairo_surface_flush(halo);
        GaussianBlur(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(halo)), w, h,
                     cairo_image_surface_get_stride(halo) / 4, glow / 2.5);
        cairo_surface_mark_dirty(halo);
        cairo_save(cr);
        cairo_set_source_surface(cr, halo, x - ox, baseline - oy);
        cairo_paint(cr);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(halo);
    }
    const Rgb colour = FromRgbOrder(settings.captionColour);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, text.c_str());
}

// The window's content, in the path already set: a light page with a few
// lines of grey "text".
void PaintContent(cairo_t* cr, const Rect& content, bool active)
{
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.98);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, active ? 0.72 : 0.80, active ? 0.74 : 0.80, active ? 0.78 : 0.82);
    for (int line = 0; line * 18 + 40 < content.height; ++line) {
        const double length = (content.width - 40) * (line % 3 == 2 ? 0.55 : 0.9);
        cairo_rectangle(cr, content.x + 20, content.y + 20 + line * 18, length, 7);
    }
    cairo_fill(cr);
}

void PaintCloseButton(cairo_t* cr, const Rect& window, int border)
{
    const double w = 42, h = 19, x = window.x + window.width - border - w, y = window.y + 1;
    RoundedRect(cr, x, y, w, h, 3);
    cairo_set_source_rgb(cr, 0.78, 0.25, 0.22);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.3, 0.05, 0.05, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, x + w / 2 - 5, y + h / 2 - 5);
    cairo_line_to(cr, x + w / 2 + 5, y + h / 2 + 5);
    cairo_move_to(cr, x + w / 2 + 5, y + h / 2 - 5);
    cairo_line_to(cr, x + w / 2 - 5, y + h / 2 + 5);
    cairo_stroke(cr);
}

void PaintWindow(cairo_t* cr, const PreviewInputs& in, cairo_surface_t* blurred, const PreviewLayout& layout,
                 const Rect& r, const GlassColour& glass, bool active, const char* title)
{
    const FrameSettings& s = in.settings;
    const bool opaque = in.onBattery && s.disableGlassOnBattery;
    const double radius = std::max(0, s.cornerRadius);
    // The content keeps the frame's rounding where the corners reach into it.
    const Rect content{r.x + layout.border, r.y + layout.caption, r.width - 2 * layout.border,
                       r.height - layout.caption - layout.border};
    const double contentTop = std::max(0.0, radius - layout.caption);
    const double contentBottom = std::max(0.0, radius - layout.border);

    // The glass covers the frame only: the window less its content.
    cairo_save(cr);
    RoundedRect(cr, r.x, r.y, r.width, r.height, radius);
    RoundedRect(cr, content.x, content.y, content.width, content.height, contentTop, contentBottom);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    PaintGlass(cr, glass, blurred, opaque);
    if (in.atlas)
        PaintStretched(cr, in.atlas, r, kAtlasOpacity);
    const double reflection = Percent(s.reflectionIntensity) / 100.0;
    if (reflection > 0) {
        if (in.reflection)
            PaintStretched(cr, in.reflection, r, reflection);
        else
            PaintDefaultReflection(cr, r, reflection);
    }
    // A dark outer edge and a light inner one, as glass catches light.
    RoundedRect(cr, r.x + 0.5, r.y + 0.5, r.width - 1, r.height - 1, radius);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    RoundedRect(cr, r.x + 1.5, r.y + 1.5, r.width - 3, r.height - 3, radius - 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_stroke(cr);
    cairo_restore(cr);

    RoundedRect(cr, content.x, content.y, content.width, content.height, contentTop, contentBottom);
    PaintContent(cr, content, active);
    PaintCloseButton(cr, r, layout.border);
    // The halo stays within the caption: it lights the glass, not the
    // window's content or the desktop.
    cairo_save(cr);
    cairo_rectangle(cr, r.x, r.y, r.width - layout.border - 44, layout.caption);
    cairo_clip(cr);
    PaintCaption(cr, title, r.x + layout.border + 6, r.y + layout.caption - 10, s);
    cairo_restore(cr);
}

// What the frames cannot show: logging and the power state, shortest first,
// so that a narrow preview still shows them.
std::string StatusText(const PreviewInputs& in)
{
    std::string text = in.settings.logging ? "Журнал ведётся" : "Журнал выключен";
    text += in.onBattery ? " · от батареи" : " · от сети";
    if (in.settings.disableGlassOnBattery)
        text += in.onBattery ? ": прозрачность отключена" : " · на батарее без прозрачности";
    else
        text += " · на батарее с прозрачностью";
    if (!in.problem.empty())
        text += " · " + in.problem;
    return text;
}

void PaintStatus(cairo_t* cr, const PreviewInputs& in, int width, int height, const PreviewLayout& layout)
{
    cairo_rectangle(cr, 0, height - layout.statusHeight, width, layout.statusHeight);
    cairo_set_source_rgba(cr, 0.06, 0.08, 0.12, 0.82);
    cairo_fill(cr);
    SelectFont(cr, kStatusFontSize, false);
    cairo_set_source_rgb(cr, in.problem.empty() ? 0.92 : 1.0, in.problem.empty() ? 0.94 : 0.80,
                         in.problem.empty() ? 0.96 : 0.55);
    cairo_move_to(cr, 10, height - layout.statusHeight / 2.0 + 4);
    cairo_show_text(cr, StatusText(in).c_str());
}

uint32_t* Pixels(cairo_surface_t* image)
{
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
}

} // namespace

PreviewLayout LayoutFor(int width, int height)
{
    PreviewLayout l{};
    l.border = 8;
    l.caption = 30;
    l.statusHeight = 26;
    l.inactive = {static_cast<int>(width * 0.07), static_cast<int>(height * 0.08), static_cast<int>(width * 0.52),
                  static_cast<int>(height * 0.48)};
    l.active = {static_cast<int>(width * 0.38), static_cast<int>(height * 0.33), static_cast<int>(width * 0.55),
                static_cast<int>(height * 0.52)};
    return l;
}

std::vector<Rect> SettingsRegions(int width, int height)
{
    const PreviewLayout l = LayoutFor(width, height);
    std::vector<Rect> regions;
    for (const Rect& r : {l.inactive, l.active}) {
        regions.push_back({r.x, r.y, r.width, l.caption});
        regions.push_back({r.x, r.y + r.height - l.border, r.width, l.border});
        regions.push_back({r.x, r.y, l.border, r.height});
        regions.push_back({r.x + r.width - l.border, r.y, l.border, r.height});
    }
    regions.push_back({0, height - l.statusHeight, width, l.statusHeight});
    return regions;
}

GlassColour ActiveGlass(const FrameSettings& s)
{
    const ColorizationParameters& p = s.parameters;
    return {p.color, p.afterglowColor & 0xFFFFFFu, static_cast<int32_t>(p.colorBalance),
            static_cast<int32_t>(p.afterglowBalance), static_cast<int32_t>(p.blurBalance)};
}

GlassColour InactiveGlass(const FrameSettings& s)
{
    return {s.inactiveColour, 0, s.inactiveColourBalance, 0, s.inactiveBlurBalance};
}

double BlurDeviationPixels(int32_t stored)
{
    return std::clamp(stored, 0, kMaxBlurDeviation) / 10.0;
}

cairo_surface_t* BlurredCopy(cairo_surface_t* desktop, int32_t blurDeviation)
{
    const int w = cairo_image_surface_get_width(desktop), h = cairo_image_surface_get_height(desktop);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, desktop, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    GaussianBlur(Pixels(copy), w, h, cairo_image_surface_get_stride(copy) / 4, BlurDeviationPixels(blurDeviation));
    cairo_surface_mark_dirty(copy);
    return copy;
}

cairo_surface_t* BlurredUnderFrames(cairo_surface_t* desktop, int32_t blurDeviation)
{
    const double deviation = BlurDeviationPixels(blurDeviation);
    if (deviation <= 0)
        return cairo_surface_reference(desktop);
    cairo_surface_flush(desktop);
    const int w = cairo_image_surface_get_width(desktop), h = cairo_image_surface_get_height(desktop);
    cairo_surface_t* result = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    const auto* source = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(desktop));
    uint32_t* target = Pixels(result);
    const int sourceStride = cairo_image_surface_get_stride(desktop) / 4;
    const int targetStride = cairo_image_surface_get_stride(result) / 4;
    // Beyond this margin nothing reaches into a strip, so a strip blurred on
    // its own equals the same place of the whole desktop blurred. The margin
    // starts at even coordinates, so that a halved blur samples the same
    // grid as it would on the whole desktop.
    const int margin = static_cast<int>(std::ceil(3 * deviation)) + 4;
    thread_local std::vector<uint32_t> strip;
    const PreviewLayout layout = LayoutFor(w, h);
    for (const Rect& r : {layout.inactive, layout.active}) {
        const Rect strips[] = {{r.x, r.y, r.width, layout.caption},
                               {r.x, r.y + r.height - layout.border, r.width, layout.border},
                               {r.x, r.y, layout.border, r.height},
                               {r.x + r.width - layout.border, r.y, layout.border, r.height}};
        for (const Rect& part : strips) {
            const int x0 = std::max(0, part.x - margin) & ~1, y0 = std::max(0, part.y - margin) & ~1;
            const int x1 = std::min(w, part.x + part.width + margin), y1 = std::min(h, part.y + part.height + margin);
            if (x1 <= x0 || y1 <= y0)
                continue;
            const int sw = x1 - x0, sh = y1 - y0;
            strip.resize(static_cast<size_t>(sw) * sh);
            for (int y = 0; y < sh; ++y) {
                const uint32_t* from = source + static_cast<size_t>(y0 + y) * sourceStride + x0;
                std::copy(from, from + sw, &strip[static_cast<size_t>(y) * sw]);
            }
            GaussianBlur(strip.data(), sw, sh, sw, deviation);
            const int px0 = std::max(part.x, 0), py0 = std::max(part.y, 0);
            const int px1 = std::min(part.x + part.width, w), py1 = std::min(part.y + part.height, h);
            for (int y = py0; y < py1; ++y) {
                const uint32_t* from = &strip[static_cast<size_t>(y - y0) * sw + (px0 - x0)];
                std::copy(from, from + (px1 - px0), target + static_cast<size_t>(y) * targetStride + px0);
            }
        }
    }
    cairo_surface_mark_dirty(result);
    return result;
}

void RenderPreview(const PreviewInputs& in, cairo_surface_t* target)
{
    const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
    cairo_surface_t* blurred = in.blurredDesktop ? cairo_surface_reference(in.blurredDesktop)
                                                 : BlurredUnderFrames(in.desktop, in.settings.blurDeviation);
    const PreviewLayout layout = LayoutFor(w, h);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, in.desktop, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    PaintWindow(cr, in, blurred, layout, layout.inactive, InactiveGlass(in.settings), false, "Неактивное окно");
    PaintWindow(cr, in, blurred, layout, layout.active, ActiveGlass(in.settings), true, "Активное окно — Velmora");
    PaintStatus(cr, in, w, h, layout);
    cairo_destroy(cr);
    cairo_surface_destroy(blurred);
    cairo_surface_flush(target);
}

cairo_surface_t* MakeSampleDesktop(int width, int height, cairo_surface_t* picture)
{
    cairo_surface_t* desktop = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(desktop);
    const int pw = picture ? cairo_image_surface_get_width(picture) : 0;
    const int ph = picture ? cairo_image_surface_get_height(picture) : 0;
    if (pw > 0 && ph > 0) {
        // Scaled to cover the whole desktop, centred, the overhang cut off.
        const double scale = std::max(double(width) / pw, double(height) / ph);
        cairo_translate(cr, (width - pw * scale) / 2, (height - ph * scale) / 2);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(desktop);
        return desktop;
    }
    // A quiet gradient from dusk blue to teal, with a low hill and a column
    // of desktop icons whose edges show what the blur does.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, width * 0.3, height);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.16, 0.27, 0.45);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.20, 0.52, 0.55);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    cairo_move_to(cr, 0, height * 0.78);
    cairo_curve_to(cr, width * 0.3, height * 0.62, width * 0.6, height * 0.95, width, height * 0.70);
    cairo_line_to(cr, width, height);
    cairo_line_to(cr, 0, height);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.10, 0.22, 0.24, 0.85);
    cairo_fill(cr);
    const double icons[][3] = {{0.95, 0.77, 0.30}, {0.85, 0.40, 0.35}, {0.45, 0.72, 0.45}, {0.55, 0.55, 0.90}};
    const char* names[] = {"Документы", "Корзина", "Фото", "Музыка"};
    SelectFont(cr, 11, false);
    for (int i = 0; i < 4; ++i) {
        const double x = 22, y = 18 + i * 82;
        RoundedRect(cr, x, y, 44, 44, 6);
        cairo_set_source_rgb(cr, icons[i][0], icons[i][1], icons[i][2]);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_move_to(cr, x - 6, y + 60);
        cairo_show_text(cr, names[i]);
    }
    // A window-sized pane of light stripes high on the right, behind the frames' captions.
    for (int i = 0; i < 14; ++i) {
        cairo_rectangle(cr, width * 0.55 + i * 22, height * 0.12, 9, height * 0.42);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.10 + 0.02 * (i % 3));
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(desktop);
    return desktop;
}

} // namespace velmora::compositor
