#pragma once

#include "compositor/EventLog.h"
#include "compositor/FrameSettings.h"
#include "compositor/ImageFile.h"
#include "compositor/PowerState.h"
#include "platform/linux/DesktopBackground.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GFileMonitor GFileMonitor;
typedef struct _GFile GFile;

namespace velmora::compositor {

class PreviewCanvas;

// The preview window: the sample desktop with its two framed windows, redrawn
// from the settings as they are now whenever a message comes in, a store file
// changes or the power state does. Redraws asked for while one is pending are
// done once, and redraws come at most once a display frame (60 Hz): a slider
// dragged in the tool sends far more messages than a screen can show, and a
// redraw for each would take the processor from the tool itself.
class PreviewWindow : public wxFrame {
public:
    PreviewWindow(const wxPoint& position, const wxSize& previewSize);
    ~PreviewWindow() override;

    // A message from the socket, on the user-interface thread.
    void OnMessage(uint32_t message);
    // Asks for one redraw: after everything that is queued now, or, when the
    // last one was less than a frame ago, a frame after it.
    void ScheduleRedraw(const char* reason);

    // The shortest time between two redraws, in milliseconds.
    static constexpr int kFrameMs = 16;

    // Shown in the status strip from the next redraw on: why no message can
    // reach the preview.
    void SetListenerProblem(const std::string& problem);

    // The last picture drawn (for tests and the benchmark).
    cairo_surface_t* Frame() const { return frame; }

    // What the status strip names as going wrong now (empty when nothing).
    std::string Problems() const;

private:
    void Redraw();
    void Resized(const wxSize& size);
    // Makes the sample desktop again at the present size.
    void RebuildDesktop();
    void WatchFile(const std::string& path);
    // Watches the folder that holds `path`, or, while it is missing, the
    // nearest folder above it that exists, and moves down as folders appear.
    void WatchFolderOf(const std::string& path);
    void FolderChanged(size_t index);
    static void OnFolderEvent(GFileMonitor* monitor, GFile* file, GFile* other, int event, void* window);
    // A picture has been decoded: the desktop or the frames show it.
    void PictureDecoded();
    void Log(const std::string& text);

    PreviewCanvas* canvas = nullptr;
    FrameSettings settings;
    PowerState power;
    platform::DesktopBackgroundWatch background;
    EventLog log;
    // Decoded off this thread; each says when it is done.
    CachedImage atlas, reflection, picture;
    std::string listenerProblem;
    std::string reportedLogProblem;
    cairo_surface_t* desktop = nullptr;
    cairo_surface_t* blurred = nullptr;
    int32_t blurredAt = -1;
    cairo_surface_t* frame = nullptr;
    bool redrawPending = false;
    bool wholeChanged = true;
    // What the picture on the display was drawn from.
    std::optional<FrameSettings> drawnSettings;
    bool drawnBattery = false;
    unsigned drawnAtlas = 0, drawnReflection = 0; // the images' generations
    std::string drawnProblem;
    int32_t drawnCornerRadius = 0;
    wxTimer pacing;
    std::chrono::steady_clock::time_point lastRedraw{};
    std::string pendingReason;
    std::vector<GFileMonitor*> monitors;
    // The folders watched for machine-wide store files: the file, the folder
    // watched for it now, and its monitor.
    struct FolderWatch {
        std::string file, folder;
        GFileMonitor* monitor = nullptr;
    };
    std::vector<FolderWatch> folderWatches;

    friend class PreviewCanvas;
};

} // namespace velmora::compositor
