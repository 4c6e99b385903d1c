#include "compositor/PreviewWindow.h"

#include "compositor/Renderer.h"
#include "platform/linux/CompositorProtocol.h"
#include "platform/linux/DesktopBackground.h"
#include "platform/linux/StoreFile.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/sizer.h>

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

namespace velmora::compositor {

// The window's one child: shows the last picture drawn, pixel for pixel.
class PreviewCanvas : public wxWindow {
public:
    PreviewCanvas(PreviewWindow* owner, const wxSize& size)
        : wxWindow(owner, wxID_ANY, wxDefaultPosition, size, wxFULL_REPAINT_ON_RESIZE), owner(owner)
    {
        SetMinSize(size);
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &PreviewCanvas::OnPaint, this);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            this->owner->Resized(event.GetSize());
            event.Skip();
        });
    }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        if (!owner->frame)
            return;
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
        if (!cr)
            return;
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, owner->frame, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }

    PreviewWindow* owner;
};

namespace {

void OnFileChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer window)
{
    if (event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT || event == G_FILE_MONITOR_EVENT_CREATED ||
        event == G_FILE_MONITOR_EVENT_DELETED || event == G_FILE_MONITOR_EVENT_MOVED_IN ||
        event == G_FILE_MONITOR_EVENT_RENAMED || event == G_FILE_MONITOR_EVENT_CHANGED)
        static_cast<PreviewWindow*>(window)->ScheduleRedraw("store changed");
}

constexpr char kWatchIndex[] = "velmora-watch-index";

std::string Basename(GFile* file)
{
    if (!file)
        return {};
    gchar* name = g_file_get_basename(file);
    std::string result = name ? name : "";
    g_free(name);
    return result;
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder to watch for `file`: its own, or the nearest above it that exists.
std::string NearestFolder(const std::string& file)
{
    std::string folder = ParentOf(file);
    while (folder != "/" && !IsFolder(folder))
        folder = ParentOf(folder);
    return folder;
}

// The name under `folder` on the way down to `file`.
std::string NextName(const std::string& folder, const std::string& file)
{
    const size_t start = folder == "/" ? 1 : folder.size() + 1;
    const size_t end = file.find('/', start);
    return file.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

void PreviewWindow::OnFolderEvent(GFileMonitor* monitor, GFile* file, GFile* other, int, void* window)
{
    auto* self = static_cast<PreviewWindow*>(window);
    const size_t index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(monitor), kWatchIndex));
    if (index >= self->folderWatches.size())
        return;
    // Only what concerns the way down to the store file: the folder itself,
    // the next folder below it, or the file.
    const FolderWatch& watch = self->folderWatches[index];
    const std::string next = NextName(watch.folder, watch.file);
    gchar* changed = file ? g_file_get_path(file) : nullptr;
    const bool itself = changed && watch.folder == changed;
    g_free(changed);
    if (itself || Basename(file) == next || Basename(other) == next)
        self->FolderChanged(index);
}

PreviewWindow::PreviewWindow(const wxPoint& position, const wxSize& previewSize)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Velmora — предпросмотр"), position),
      power([this] { ScheduleRedraw("power changed"); }),
      // A new desktop background is drawn at once.
      background([this] { CallAfter(&PreviewWindow::RebuildDesktop); }), log(StateLogPath()),
      atlas([this] { CallAfter(&PreviewWindow::PictureDecoded); }),
      reflection([this] { CallAfter(&PreviewWindow::PictureDecoded); }),
      picture([this] { CallAfter(&PreviewWindow::PictureDecoded); })
{
    pacing.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Redraw(); });
    canvas = new PreviewCanvas(this, previewSize);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(canvas, 1, wxEXPAND);
    SetSizerAndFit(sizer);

    // The tool announces most of its writes, but not all (the logging and
    // battery switches send nothing), and people edit the files by hand: the
    // store files themselves are watched too. A file that does not exist yet
    // is seen the moment it appears only when its folder exists, so the two
    // per-user folders are made as the tool makes them (mode 0700).
    for (const std::string& path : {store::UserStorePath(), protocol::StateFilePath()}) {
        MakeParentFolders(path);
        WatchFile(path);
    }
    // Machine-wide files are read from the first of these folders that holds
    // one, and any of them may gain or lose one while the preview runs.
    for (const std::string& path : store::MachineStoreCandidates())
        WatchFolderOf(path);

    Resized(canvas->GetClientSize());
}

PreviewWindow::~PreviewWindow()
{
    pacing.Stop();
    // No decode reports to a window that is going.
    for (CachedImage* image : {&atlas, &reflection, &picture})
        image->Stop();
    for (FolderWatch& watch : folderWatches)
        if (watch.monitor) {
            g_signal_handlers_disconnect_by_data(watch.monitor, this);
            g_file_monitor_cancel(watch.monitor);
            g_object_unref(watch.monitor);
        }
    for (GFileMonitor* monitor : monitors) {
        g_signal_handlers_disconnect_by_data(monitor, this);
        g_file_monitor_cancel(monitor);
        g_object_unref(monitor);
    }
    for (cairo_surface_t* s : {desktop, blurred, frame})
        if (s)
            cairo_surface_destroy(s);
}

void PreviewWindow::WatchFile(const std::string& path)
{
    if (path.empty())
        return;
    GFile* file = g_file_new_for_path(path.c_str());
    GFileMonitor* monitor = g_file_monitor_file(file, G_FILE_MONITOR_NONE, nullptr, nullptr);
    g_object_unref(file);
    if (!monitor) {
        std::fprintf(stderr, "velmora-compositor: cannot watch %s; changes there show at the next message\n",
                     path.c_str());
        return;
    }
    g_file_monitor_set_rate_limit(monitor, 0);
    g_signal_connect(monitor, "changed", G_CALLBACK(OnFileChanged), this);
    monitors.push_back(monitor);
}

void PreviewWindow::WatchFolderOf(const std::string& path)
{
    folderWatches.push_back({path, "", nullptr});
    FolderChanged(folderWatches.size() - 1);
}

void PreviewWindow::FolderChanged(size_t index)
{
    FolderWatch& watch = folderWatches[index];
    const std::string folder = NearestFolder(watch.file);
    if (folder != watch.folder || !watch.monitor) {
        if (watch.monitor) {
            g_signal_handlers_disconnect_by_data(watch.monitor, this);
            g_file_monitor_cancel(watch.monitor);
            g_object_unref(watch.monitor);
            watch.monitor = nullptr;
        }
        watch.folder = folder;
        GFile* dir = g_file_new_for_path(folder.c_str());
        watch.monitor = g_file_monitor_directory(dir, G_FILE_MONITOR_NONE, nullptr, nullptr);
        g_object_unref(dir);
        if (!watch.monitor) {
            std::fprintf(stderr, "velmora-compositor: cannot watch %s; changes to %s show at the next message\n",
                         folder.c_str(), watch.file.c_str());
        } else {
            g_file_monitor_set_rate_limit(watch.monitor, 0);
            g_object_set_data(G_OBJECT(watch.monitor), kWatchIndex, GSIZE_TO_POINTER(index));
            g_signal_connect(watch.monitor, "changed", G_CALLBACK(OnFolderEvent), this);
        }
    }
    // At start there is nothing to draw from yet.
    if (desktop)
        ScheduleRedraw("store changed");
}

void PreviewWindow::PictureDecoded()
{
    if (picture.Collect())
        RebuildDesktop();
    const bool atlasChanged = atlas.Collect();
    if (reflection.Collect() || atlasChanged)
        ScheduleRedraw("picture decoded");
}

void PreviewWindow::OnMessage(uint32_t message)
{
    // The message is logged as the settings stood when it came in; the redraw
    // it sets off rereads them.
    if (settings.logging)
        Log("message " + MessageName(message));
    ScheduleRedraw("message");
}

void PreviewWindow::ScheduleRedraw(const char* reason)
{
    if (redrawPending)
        return;
    redrawPending = true;
    pendingReason = reason;
    const auto since = std::chrono::steady_clock::now() - lastRedraw;
    const int waitMs =
        kFrameMs - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    if (waitMs > 0)
        pacing.StartOnce(waitMs);
    else
        CallAfter(&PreviewWindow::Redraw);
}

void PreviewWindow::RebuildDesktop()
{
    if (!desktop)
        return;
    const wxSize size(cairo_image_surface_get_width(desktop), cairo_image_surface_get_height(desktop));
    cairo_surface_destroy(desktop);
    desktop = nullptr;
    Resized(size);
}

void PreviewWindow::Resized(const wxSize& size)
{
    if (size.x <= 0 || size.y <= 0)
        return;
    if (desktop && cairo_image_surface_get_width(desktop) == size.x &&
        cairo_image_surface_get_height(desktop) == size.y)
        return;
    for (cairo_surface_t** s : {&desktop, &blurred, &frame})
        if (*s) {
            cairo_surface_destroy(*s);
            *s = nullptr;
        }
    blurredAt = -1;
    // The desktop background, scaled to the new size; a gradient without one.
    const std::string picturePath = platform::DesktopBackgroundPicture();
    desktop =
        MakeSampleDesktop(size.x, size.y, picture.Get({picturePath, PictureFormats::Raster, size.x, size.y, true}));
    frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.x, size.y);
    wholeChanged = true;
    redrawPending = false;
    pendingReason = "resized";
    Redraw();
}

void PreviewWindow::Log(const std::string& text)
{
    // A log that cannot be written is said once on the terminal (and shown in
    // the status strip for as long as it lasts), not once a line.
    const bool written = log.Append(text);
    if (!written && log.Problem() != reportedLogProblem)
        std::fprintf(stderr, "velmora-compositor: cannot write %s (%s)\n", log.Path().c_str(), log.Problem().c_str());
    reportedLogProblem = log.Problem();
}

void PreviewWindow::SetListenerProblem(const std::string& problem)
{
    listenerProblem = problem;
    ScheduleRedraw("listener");
}

std::string PreviewWindow::Problems() const
{
    std::string text;
    auto add = [&text](const char* what, const std::string& problem) {
        if (!problem.empty())
            text += (text.empty() ? "" : " · ") + std::string(what) + problem;
    };
    add("", listenerProblem);
    add("карта темы не загружается: ", atlas.Problem());
    add("изображение бликов не загружается: ", reflection.Problem());
    // A background picture that is missing leaves the gradient, as no
    // background does; one that is there and cannot be shown is named.
    struct stat st {};
    if (!picture.Problem().empty() && stat(picture.Path().c_str(), &st) == 0)
        add("фон рабочего стола не загружается: ", picture.Problem());
    if (settings.logging)
        add("журнал не записывается: ", log.Problem());
    return text;
}

void PreviewWindow::Redraw()
{
    redrawPending = false;
    pacing.Stop();
    lastRedraw = std::chrono::steady_clock::now();
    if (!desktop)
        return;
    settings = ReadFrameSettings();
    PreviewInputs inputs;
    inputs.settings = settings;
    inputs.onBattery = power.OnBattery();
    inputs.desktop = desktop;
    // The theme's pictures are decoded at the size of the larger window they
    // are stretched over, so that drawing them scales little.
    const Rect box = LayoutFor(cairo_image_surface_get_width(frame), cairo_image_surface_get_height(frame)).active;
    inputs.atlas = atlas.Get({settings.atlasImage, PictureFormats::Png, box.width, box.height, false});
    inputs.reflection = reflection.Get({settings.reflectionImage, PictureFormats::Png, box.width, box.height, false});
    inputs.problem = Problems();
    // Nothing that the picture is drawn from has changed (a slider moved over
    // positions that store the same value, a file rewritten as it was): the
    // picture on the display stands.
    const bool same = !wholeChanged && drawnSettings && *drawnSettings == settings &&
                      drawnBattery == inputs.onBattery && drawnAtlas == atlas.Generation() &&
                      drawnReflection == reflection.Generation() && drawnProblem == inputs.problem;
    if (same)
        return;
    drawnSettings = settings;
    drawnBattery = inputs.onBattery;
    drawnAtlas = atlas.Generation();
    drawnReflection = reflection.Generation();
    drawnProblem = inputs.problem;
    if (settings.logging)
        Log(std::string("redraw (") + pendingReason + ")");
    // The blurred desktop is kept while the deviation stays.
    if (!blurred || blurredAt != settings.blurDeviation) {
        if (blurred)
            cairo_surface_destroy(blurred);
        blurred = BlurredUnderFrames(desktop, settings.blurDeviation);
        blurredAt = settings.blurDeviation;
    }
    inputs.blurredDesktop = blurred;
    RenderPreview(inputs, frame);
    // Only what the settings change goes to the display again: most of a
    // frame is desktop and window content that stay as they were.
    if (wholeChanged || settings.cornerRadius != drawnCornerRadius) {
        canvas->Refresh(false);
    } else {
        for (const Rect& r :
             SettingsRegions(cairo_image_surface_get_width(frame), cairo_image_surface_get_height(frame)))
            canvas->RefreshRect(wxRect(r.x, r.y, r.width, r.height), false);
    }
    wholeChanged = false;
    drawnCornerRadius = settings.cornerRadius;
    canvas->Update();
}

} // namespace velmora::compositor
