// The theme's check and radio marks drawn from raster copies: real GTK
// widgets on the virtual display, and the process's own map of loaded files
// telling whether the vector image renderer came in.
#include "platform/ThemeMarks.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool VectorRendererLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("librsvg") != std::string::npos)
            return true;
    return false;
}

void SetTheme(const char* name)
{
    g_object_set(gtk_settings_get_default(), "gtk-theme-name", name, nullptr);
    while (gtk_events_pending())
        gtk_main_iteration();
}

// A window with a checked check box, a checked radio button and a check box
// in between states, none with a label, shown on the display.
struct MarksWindow {
    MarksWindow()
    {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        check = gtk_check_button_new();
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
        GtkWidget* radio = gtk_radio_button_new(nullptr);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio), TRUE);
        GtkWidget* between = gtk_check_button_new();
        gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(between), TRUE);
        for (GtkWidget* widget : {check, radio, between})
            gtk_box_pack_start(GTK_BOX(box), widget, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(window), box);
        gtk_widget_show_all(window);
        while (!gtk_widget_get_mapped(window) || gtk_events_pending())
            gtk_main_iteration();
    }
    ~MarksWindow() { gtk_widget_destroy(window); }

    // Draws the checked check box on a transparent image and counts the
    // pixels of its mark: opaque and near white, on the box's blue.
    int CheckMarkPixels() const
    {
        const int width = gtk_widget_get_allocated_width(check);
        const int height = gtk_widget_get_allocated_height(check);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        gtk_widget_draw(check, cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        int count = 0;
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
                const unsigned alpha = pixel >> 24, red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF,
                               blue = pixel & 0xFF;
                if (alpha == 0xFF && red > 0xE0 && green > 0xE0 && blue > 0xE0)
                    ++count;
            }
        cairo_surface_destroy(surface);
        return count;
    }

    GtkWidget* window = nullptr;
    GtkWidget* check = nullptr;
};

int MonitorScale()
{
    GdkDisplay* display = gdk_display_get_default();
    return gdk_monitor_get_scale_factor(gdk_display_get_monitor(display, 0));
}

// One process, one story: the renderer, once loaded, stays, so the built-in
// theme comes first and the switch to another theme last.
TEST(ThemeMarks, RasterMarksUnderTheBuiltInThemeAndTheThemesOwnUnderAnother)
{
    ASSERT_EQ(MonitorScale(), 1);
    ASSERT_FALSE(VectorRendererLoaded());
    SetTheme("Adwaita");
    velmora::platform::UseRasterThemeMarks();
    velmora::platform::UseRasterThemeMarks(); // a second call adds nothing
    {
        MarksWindow marks;
        EXPECT_GT(marks.CheckMarkPixels(), 4) << "the check mark is drawn";
        EXPECT_FALSE(VectorRendererLoaded());
    }

    // Another theme has marks of its own: they are drawn as it says.
    SetTheme("HighContrast");
    {
        MarksWindow marks;
        EXPECT_GT(marks.CheckMarkPixels(), 4);
        EXPECT_TRUE(VectorRendererLoaded());
    }
}

// Run with the display at scale 2: the raster copies would look blurred, so
// the theme's vector marks stay.
TEST(ThemeMarks, ScaledDisplayKeepsTheVectorMarks)
{
    ASSERT_EQ(MonitorScale(), 2) << "run with GDK_SCALE=2";
    SetTheme("Adwaita");
    velmora::platform::UseRasterThemeMarks();
    MarksWindow marks;
    EXPECT_GT(marks.CheckMarkPixels(), 4);
    EXPECT_TRUE(VectorRendererLoaded());
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display to open\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
