// The preview window on a real display: what it draws after messages, how it
// gathers a burst of them into one redraw, and what it logs.

#include "compositor/EventLog.h"
#include "compositor/FrameSettings.h"
#include "compositor/PreviewWindow.h"
#include "compositor/Renderer.h"
#include "platform/Compositor.h"
#include "tests/support/TempStore.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace velmora::compositor;
using velmora::test::TempStore;
using Clock = std::chrono::steady_clock;

// This size is used for the window, for the expected render and for the pixel comparison in Same.
constexpr int kWidth = 400, kHeight = 300;

// Lets the toolkit run (events, timers, file watches) for `ms` milliseconds.
void Pump(int ms)
{
    // The pump processes pending events, lets wxYield run timers and file watches, and sleeps 1 ms
    // between rounds, until `ms` milliseconds pass.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(1);
    }
}

std::string Dword(int32_t value)
{
    char text[16];
    // Eight lowercase hex digits, with negative values in two's complement through the unsigned
    // cast; for example, 50 becomes "00000032".
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

struct LogLine {
    long long ms; // since midnight
    std::string text;
};

std::vector<LogLine> ReadLog()
{
    std::vector<LogLine> lines;
    std::ifstream in(StateLogPath());
    for (std::string line; std::getline(in, line);) {
        int h = 0, m = 0, s = 0, ms = 0;
        // A time of day is read from character 11 and the text from character 25; shorter or
        // unparsable lines are skipped. For example, 12:34:56.789 gives
        // ((12·60+34)·60+56)·1000+789 = 45296789.
        if (line.size() > 25 && std::sscanf(line.c_str() + 11, "%d:%d:%d.%d", &h, &m, &s, &ms) == 4)
            lines.push_back({((h * 60LL + m) * 60 + s) * 1000 + ms, line.substr(25)});
    }
    return lines;
}

std::vector<LogLine> Starting(const std::vector<LogLine>& lines, const std::string& prefix)
{
    std::vector<LogLine> found;
    // rfind with position 0 is a starts-with test.
    for (const LogLine& line : lines)
        if (line.text.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are written before the window exists, so it starts from a known blur of 30.
        Store(30);
        window = new PreviewWindow(wxPoint(0, 0), wxSize(kWidth, kHeight));
        window->Show();
        // The pump lets the window show and draw first. The log is removed afterwards, so each
        // test counts only its own lines.
        Pump(200);
        std::remove(StateLogPath().c_str());
    }
    void TearDown() override
    {
        // Destroy deletes the window later, when the toolkit is idle, which the short pump allows.
        window->Destroy();
        Pump(20);
    }

    // The user's settings with logging on and the given blur.
    void Store(int32_t blurDeviation)
    {
        // Each call rewrites the whole user file, leaving logging on and only the given blur.
        store.WriteUserFile("Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n"
                            "\"EnableLogging\"=dword:00000001\n\"BlurDeviation\"=dword:" +
                            Dword(blurDeviation) + "\n");
    }

    // What the renderer makes of the stores as they are now, on the sample
    // desktop without a background picture.
    cairo_surface_t* Expected()
    {
        cairo_surface_t* desktop = MakeSampleDesktop(kWidth, kHeight, nullptr);
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        PreviewInputs inputs;
        inputs.settings = ReadFrameSettings();
        inputs.desktop = desktop;
        // The output surface is returned to the caller, who must destroy it.
        RenderPreview(inputs, out);
        cairo_surface_destroy(desktop);
        return out;
    }

    static bool Same(cairo_surface_t* a, cairo_surface_t* b)
    {
        // Surfaces are flushed before their bytes are read directly. Rows are compared one at a
        // time because each surface's stride may pad a row beyond kWidth × 4 bytes of ARGB32.
        cairo_surface_flush(a);
        cairo_surface_flush(b);
        for (int y = 0; y < kHeight; ++y)
            if (std::memcmp(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a),
                            cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b), kWidth * 4) != 0)
                return false;
        return true;
    }

    TempStore store;
    PreviewWindow* window = nullptr;
};

TEST_F(PreviewWindowTest, ABurstOfMessagesIsLoggedInOrderAndDrawnOnceFromTheStores)
{
    // The blur changes from 30 to 50, so the stores really differ and at least one redraw is due.
    Store(50);
    const uint32_t burst[] = {velmora::platform::kMessageColorizationChanged, velmora::platform::kMessageThemeChanged,
                              velmora::platform::kMessageParametersWritten};
    for (int i = 0; i < 12; ++i)
        window->OnMessage(burst[i % 3]);
    Pump(150);

    const std::vector<LogLine> lines = ReadLog();
    const std::vector<LogLine> messages = Starting(lines, "message ");
    // ASSERT here keeps the indexing below within the twelve entries.
    ASSERT_EQ(messages.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(messages[i].text, "message " + MessageName(burst[i % 3]));
    // One redraw for the burst, and perhaps one more for the store file's
    // own change, seen apart from the messages.
    const std::vector<LogLine> redraws = Starting(lines, "redraw ");
    EXPECT_GE(redraws.size(), 1u);
    EXPECT_LE(redraws.size(), 2u);

    cairo_surface_t* expected = Expected();
    // The window's frame must match a fresh render of the current stores.
    EXPECT_TRUE(Same(window->Frame(), expected))
        << "the window shows what the renderer makes of the stores; problems: " << window->Problems();
    cairo_surface_destroy(expected);
}

TEST_F(PreviewWindowTest, RedrawsComeAtMostOnceAFrame)
{
    // A dragged slider: a new value and its message every 3 ms or so.
    const auto start = Clock::now();
    for (int i = 1; i <= 20; ++i) {
        // Blur values 5, 10, … 100, each stored before its message.
        Store(i * 5);
        window->OnMessage(velmora::platform::kMessageColorizationChanged);
        Pump(3);
    }
    const auto dragged = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    Pump(100);
    const std::vector<LogLine> redraws = Starting(ReadLog(), "redraw ");
    ASSERT_GE(redraws.size(), 2u);
    // Integer division: if dragging took 90 ms and kFrameMs were 20, up to 90/20 + 3 = 7 redraws
    // would pass.
    EXPECT_LE(static_cast<long long>(redraws.size()), dragged / PreviewWindow::kFrameMs + 3)
        << "one redraw a frame at most, over " << dragged << " ms of dragging";
    // A frame apart, give or take the reading of the stores before the log
    // line; without the pacing they would come with every message, 3 ms apart.
    for (size_t i = 1; i < redraws.size(); ++i)
        EXPECT_GE(redraws[i].ms - redraws[i - 1].ms, PreviewWindow::kFrameMs / 2) << "redraw " << i;
    // The last value is what shows.
    cairo_surface_t* expected = Expected();
    EXPECT_TRUE(Same(window->Frame(), expected));
    cairo_surface_destroy(expected);
}

TEST_F(PreviewWindowTest, MessagesThatChangeNothingDrawNothing)
{
    // The stores are untouched here, so the messages alone must trigger no redraw.
    for (int i = 0; i < 5; ++i)
        window->OnMessage(velmora::platform::kMessageThemeChanged);
    Pump(100);
    const std::vector<LogLine> lines = ReadLog();
    EXPECT_EQ(Starting(lines, "message ").size(), 5u);
    EXPECT_EQ(Starting(lines, "redraw ").size(), 0u);
}

TEST_F(PreviewWindowTest, TheStatusStripNamesWhatIsRefused)
{
    // Each case makes one thing unusable; the strip names it, after the file
    // watch or a message has the preview look again.
    const std::string root = StateLogPath().substr(0, StateLogPath().rfind("/state/"));
    const std::string svg = root + "/atlas.png", jpeg = root + "/reflection.png";
    struct Case {
        const char* name;
        std::string userLines; // beside logging on
        std::function<void()> make;
        std::string problem;
    } cases[] = {
        {"an SVG named .png as the atlas", "\"CustomThemeAtlas\"=\"" + svg + "\"\n",
         [&] { TempStore::WriteFile(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>"); },
         "карта темы не загружается: " + svg + ": not a PNG file"},
        {"a JPEG as the reflection",
         "\"CustomThemeReflection\"=\"" + jpeg + "\"\n\"ColorizationGlassReflectionIntensity\"=dword:00000032\n",
         [&] {
             GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
             gdk_pixbuf_fill(pixbuf, 0x808080FF);
             // JPEG data under a .png name, which the reflection setting must refuse.
             ASSERT_TRUE(gdk_pixbuf_save(pixbuf, jpeg.c_str(), "jpeg", nullptr, nullptr));
             g_object_unref(pixbuf);
         },
         "изображение бликов не загружается: " + jpeg + ": not a PNG file"},
        {"an SVG as the desktop background", "",
         [&] {
             TempStore::WriteFile(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
             // The background is set through GSettings, not the user file, and is reset after the
             // loop.
             GSettings* background = g_settings_new("org.gnome.desktop.background");
             g_settings_set_string(background, "picture-uri", ("file://" + svg).c_str());
             g_object_unref(background);
         },
         "фон рабочего стола не загружается: " + svg + ": not a raster picture"},
        {"debug.log a link", "",
         [&] {
             TempStore::WriteFile(root + "/elsewhere", "");
             // The log path becomes a link to an empty file; the check after each case confirms
             // that file stays empty.
             ASSERT_EQ(symlink((root + "/elsewhere").c_str(), StateLogPath().c_str()), 0);
         },
         "журнал не записывается: debug.log: is a link, not followed"},
        {"debug.log a FIFO", "", [&] { ASSERT_EQ(mkfifo(StateLogPath().c_str(), 0600), 0); },
         "журнал не записывается: debug.log: is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case prepares its file first, then rewrites the user file and sends a message, so
        // either the file watch or the message can prompt a new look.
        c.make();
        store.WriteUserFile("Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n"
                            "\"EnableLogging\"=dword:00000001\n" +
                            c.userLines);
        window->OnMessage(velmora::platform::kMessageThemeChanged);
        const auto end = Clock::now() + std::chrono::seconds(2);
        // The status strip is polled every 10 ms for up to two seconds, until it names the
        // expected problem.
        while (window->Problems().find(c.problem) == std::string::npos && Clock::now() < end)
            Pump(10);
        EXPECT_NE(window->Problems().find(c.problem), std::string::npos) << window->Problems();
        EXPECT_EQ(TempStore::ReadFile(root + "/elsewhere"), "") << "written through the link";
        // Removing whatever now sits at the log path (a log, link or FIFO) gives the next case a
        // fresh start.
        std::remove(StateLogPath().c_str());
    }
    GSettings* background = g_settings_new("org.gnome.desktop.background");
    // The background key is reset so the SVG URI does not outlast this test.
    g_settings_reset(background, "picture-uri");
    g_object_unref(background);
}

} // namespace
