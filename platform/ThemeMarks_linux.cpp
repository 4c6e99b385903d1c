// Raster check and radio marks for GTK's built-in theme: a style provider
// names the PNG copies of the marks that GTK keeps in its resources beside
// the SVG ones. GTK loads the theme at the settings' priority; this provider
// sits just above it, below application and user style sheets.
#include "platform/ThemeMarks.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string>

namespace velmora::platform {

namespace {

constexpr char kBuiltinTheme[] = "Adwaita";
constexpr char kAssets[] = "/org/gtk/libgtk/theme/Adwaita/assets/";

// The theme's rules for the marks, each with the raster copy of its image.
struct Mark {
    const char* selector;
    const char* image;
};
constexpr Mark kMarks[] = {
    {"check:checked", "check-symbolic"},
    {"check:indeterminate", "dash-symbolic"},
    {"radio:checked", "bullet-symbolic"},
    {"radio:indeterminate", "dash-symbolic"},
};

GtkCssProvider* g_provider = nullptr;
bool g_installed = false;

// The style sheet naming the raster copies; empty when this GTK lacks any.
std::string RasterStyle()
{
    std::string style;
    for (const Mark& mark : kMarks) {
        const std::string path = std::string(kAssets) + mark.image + ".symbolic.png";
        if (!g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr))
            return {};
        style +=
            std::string(mark.selector) + " { -gtk-icon-source: -gtk-recolor(url(\"resource://" + path + "\")); }\n";
    }
    return style;
}

bool RasterLooksTheSame(GtkSettings* settings, GdkDisplay* display)
{
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    const bool builtin = theme && std::strcmp(theme, kBuiltinTheme) == 0;
    g_free(theme);
    if (!builtin)
        return false;
    for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor && gdk_monitor_get_scale_factor(monitor) > 1)
            return false;
    }
    return true;
}

void Update()
{
    GdkScreen* screen = gdk_screen_get_default();
    GtkSettings* settings = gtk_settings_get_default();
    if (!screen || !settings)
        return;
    const bool wanted = RasterLooksTheSame(settings, gdk_screen_get_display(screen));
    if (wanted == g_installed)
        return;
    if (wanted)
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(g_provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_SETTINGS + 1);
    else
        gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(g_provider));
    g_installed = wanted;
}

void OnThemeChanged(GObject*, GParamSpec*, gpointer)
{
    Update();
}
void OnMonitorsChanged(GdkDisplay*, GdkMonitor*, gpointer)
{
    Update();
}

} // namespace

void UseRasterThemeMarks()
{
    GdkDisplay* display = gdk_display_get_default();
    GtkSettings* settings = gtk_settings_get_default();
    if (g_provider || !display || !settings)
        return;
    const std::string style = RasterStyle();
    if (style.empty())
        return;
    g_provider = gtk_css_provider_new();
    if (!gtk_css_provider_load_from_data(g_provider, style.c_str(), -1, nullptr)) {
        g_clear_object(&g_provider);
        return;
    }
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(OnThemeChanged), nullptr);
    g_signal_connect(display, "monitor-added", G_CALLBACK(OnMonitorsChanged), nullptr);
    g_signal_connect(display, "monitor-removed", G_CALLBACK(OnMonitorsChanged), nullptr);
    Update();
}

} // namespace velmora::platform
