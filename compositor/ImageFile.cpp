#include "compositor/ImageFile.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::compositor {

namespace {

// Pictures with more pixels are not decoded: the decoded form alone would
// take hundreds of megabytes.
constexpr long long kMaxPixels = 32LL * 1024 * 1024;
// Nor files larger than this: no picture the preview can use takes more.
constexpr long long kMaxFileBytes = 64LL * 1024 * 1024;
// What the decoder is given at a time; between two pieces it can be
// abandoned. Small, as a few kilobytes of a compressed picture can hold
// millions of pixels.
constexpr size_t kChunkBytes = 4 * 1024;

std::string Identity(const struct stat& st)
{
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

// The loader a file's first bytes call for, of the formats asked for; null
// when they show none of them. Vector formats are never among them: drawing
// one can take minutes and gigabytes whatever its file's size.
const char* LoaderFor(const unsigned char* head, size_t size, PictureFormats formats)
{
    auto starts = [&](const char* bytes, size_t n, size_t at = 0) {
        return size >= at + n && std::memcmp(head + at, bytes, n) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return "png";
    if (formats == PictureFormats::Png)
        return nullptr;
    if (starts("\xff\xd8\xff", 3))
        return "jpeg";
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return "gif";
    if (starts("BM", 2))
        return "bmp";
    if (starts("II*\0", 4) || starts("MM\0*", 4))
        return "tiff";
    if (starts("RIFF", 4) && starts("WEBP", 4, 8))
        return "webp";
    return nullptr;
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
};

struct Sizing {
    const PictureRequest* request;
};

// Asks the decoder for the picture at the size it is drawn: never larger
// than the box (or than covering it takes), never enlarged.
void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
    const PictureRequest& r = *static_cast<Sizing*>(data)->request;
    if (width <= 0 || height <= 0 || r.width <= 0 || r.height <= 0)
        return;
    int w = width, h = height;
    if (r.cover) {
        const double scale = std::max(double(r.width) / width, double(r.height) / height);
        if (scale < 1) {
            w = std::max(1, static_cast<int>(std::ceil(width * scale)));
            h = std::max(1, static_cast<int>(std::ceil(height * scale)));
        }
    } else {
        w = std::min(width, r.width);
        h = std::min(height, r.height);
    }
    if (w != width || h != height)
        gdk_pixbuf_loader_set_size(loader, w, h);
}

cairo_surface_t* ToSurface(GdkPixbuf* pixbuf, const std::string& path, std::string& problem)
{
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) {
        problem = path + ": unsupported pixel format";
        return nullptr;
    }
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        problem = path + ": out of memory";
        return nullptr;
    }
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(image);
    const int targetStride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height; ++y) {
        const guchar* in = source + static_cast<size_t>(y) * sourceStride;
        auto* out = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            const uint32_t a = channels == 4 ? in[3] : 255;
            auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
            out[x] = a << 24 | premultiply(in[0]) << 16 | premultiply(in[1]) << 8 | premultiply(in[2]);
        }
    }
    cairo_surface_mark_dirty(image);
    problem.clear();
    return image;
}

} // namespace

bool operator==(const PictureRequest& a, const PictureRequest& b)
{
    return a.path == b.path && a.formats == b.formats && a.width == b.width && a.height == b.height &&
           a.cover == b.cover;
}

cairo_surface_t* LoadImage(const PictureRequest& request, std::string& problem, const std::atomic<bool>* abandon)
{
    const std::string& path = request.path;
    // Opened without waiting on a FIFO or a device, and read only as a file.
    Fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = path + ": not a file";
        return nullptr;
    }
    if (st.st_size > kMaxFileBytes) {
        problem = path + ": too large";
        return nullptr;
    }
    unsigned char head[16] = {};
    const ssize_t headSize = pread(file.fd, head, sizeof head, 0);
    const char* type = LoaderFor(head, headSize > 0 ? static_cast<size_t>(headSize) : 0, request.formats);
    if (!type) {
        problem = path + (request.formats == PictureFormats::Png ? ": not a PNG file" : ": not a raster picture");
        return nullptr;
    }
    // A PNG ends with its end chunk; the decoder would otherwise give a cut
    // file's missing rows as blank ones.
    unsigned char tail[8] = {};
    if (std::strcmp(type, "png") == 0 && (st.st_size < 8 || pread(file.fd, tail, sizeof tail, st.st_size - 8) != 8 ||
                                          std::memcmp(tail, "IEND\xae\x42\x60\x82", 8) != 0)) {
        problem = path + ": truncated";
        return nullptr;
    }
    // The size, from the header alone, before anything is decoded (the file
    // read through the descriptor already open, so the one checked above).
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    int width = 0, height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(self.c_str(), &width, &height);
    gchar* formatName = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    const bool asExpected = formatName && std::strcmp(formatName, type) == 0;
    g_free(formatName);
    if (!asExpected || width <= 0 || height <= 0) {
        problem = path + ": not a picture";
        return nullptr;
    }
    if (static_cast<long long>(width) * height > kMaxPixels) {
        problem = path + ": too large";
        return nullptr;
    }

    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
    if (!loader) {
        problem = path + ": " + (error ? error->message : "no loader for its format");
        if (error)
            g_error_free(error);
        return nullptr;
    }
    Sizing sizing{&request};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &sizing);
    std::vector<unsigned char> chunk(kChunkBytes);
    off_t at = 0;
    bool fed = true;
    for (;;) {
        if (abandon && abandon->load()) {
            gdk_pixbuf_loader_close(loader, nullptr);
            g_object_unref(loader);
            problem.clear();
            return nullptr;
        }
        const ssize_t n = pread(file.fd, chunk.data(), chunk.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fed = n == 0;
            break;
        }
        at += n;
        if (!gdk_pixbuf_loader_write(loader, chunk.data(), static_cast<gsize>(n), &error)) {
            fed = false;
            break;
        }
    }
    // Closing finishes the picture, scaled to the size asked for.
    const bool closed = gdk_pixbuf_loader_close(loader, error ? nullptr : &error);
    GdkPixbuf* pixbuf = fed && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    cairo_surface_t* image = nullptr;
    if (!pixbuf)
        problem = path + ": " + (error ? error->message : "does not load");
    else
        image = ToSurface(pixbuf, path, problem);
    if (error)
        g_error_free(error);
    g_object_unref(loader);
    return image;
}

// The decoding thread: takes the request asked for last, abandons it when
// another comes, and keeps only what the last request gave.
struct CachedImage::Worker {
    std::mutex mutex;
    std::condition_variable wake, done;
    PictureRequest wanted;
    unsigned asked = 0, taken = 0, finished = 0;
    bool stop = false;
    std::atomic<bool> abandon{false};
    cairo_surface_t* result = nullptr;
    std::string resultProblem;
    bool resultReady = false;
    std::function<void()> decoded;
    std::thread thread;

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || asked != taken; });
            if (stop)
                return;
            const PictureRequest request = wanted;
            const unsigned ticket = taken = asked;
            abandon = false;
            lock.unlock();
            std::string problem;
            cairo_surface_t* image = LoadImage(request, problem, &abandon);
            lock.lock();
            if (stop || ticket != asked) {
                if (image)
                    cairo_surface_destroy(image);
                continue;
            }
            if (result)
                cairo_surface_destroy(result);
            result = image;
            resultProblem = problem;
            resultReady = true;
            finished = ticket;
            done.notify_all();
            if (decoded)
                decoded();
        }
    }
};

CachedImage::CachedImage(std::function<void()> decoded) : decoded(std::move(decoded))
{}

CachedImage::~CachedImage()
{
    Stop();
    if (image)
        cairo_surface_destroy(image);
}

void CachedImage::Start()
{
    if (worker)
        return;
    worker = new Worker;
    worker->decoded = decoded;
    worker->thread = std::thread([w = worker] { w->Run(); });
}

void CachedImage::Stop()
{
    if (!worker)
        return;
    {
        std::lock_guard<std::mutex> lock(worker->mutex);
        worker->stop = true;
        worker->abandon = true;
        worker->wake.notify_all();
    }
    worker->thread.join();
    if (worker->result)
        cairo_surface_destroy(worker->result);
    delete worker;
    worker = nullptr;
    asked = false;
}

cairo_surface_t* CachedImage::Get(const PictureRequest& wanted)
{
    struct stat st {};
    const std::string newIdentity =
        !wanted.path.empty() && stat(wanted.path.c_str(), &st) == 0 ? Identity(st) : std::string();
    if (wanted == request && newIdentity == identity && generation > 0)
        return image;
    const bool sameFile = wanted.path == request.path && newIdentity == identity && generation > 0;
    request = wanted;
    identity = newIdentity;
    if (!sameFile) {
        // Another file: what showed before goes at once.
        if (image)
            cairo_surface_destroy(image);
        image = nullptr;
        problem.clear();
        ++generation;
    }
    asked = !request.path.empty();
    if (worker || asked) {
        Start();
        std::lock_guard<std::mutex> lock(worker->mutex);
        // An empty path asks for nothing, but still abandons what was asked.
        worker->abandon = true;
        if (asked) {
            worker->wanted = request;
            ++worker->asked;
            worker->wake.notify_all();
        } else {
            // What is being decoded now is for no one.
            worker->taken = ++worker->asked;
            worker->resultReady = false;
        }
    }
    return image;
}

bool CachedImage::Collect()
{
    if (!worker || !asked)
        return false;
    cairo_surface_t* result = nullptr;
    std::string resultProblem;
    {
        std::lock_guard<std::mutex> lock(worker->mutex);
        if (!worker->resultReady || worker->finished != worker->asked)
            return false;
        worker->resultReady = false;
        result = worker->result;
        worker->result = nullptr;
        resultProblem = std::move(worker->resultProblem);
    }
    asked = false;
    if (image)
        cairo_surface_destroy(image);
    image = result;
    problem = resultProblem;
    ++generation;
    return true;
}

bool CachedImage::WaitDecoded(int ms)
{
    if (!worker || !asked)
        return true;
    {
        std::unique_lock<std::mutex> lock(worker->mutex);
        worker->done.wait_for(lock, std::chrono::milliseconds(ms),
                              [this] { return worker->resultReady && worker->finished == worker->asked; });
    }
    Collect();
    return !asked;
}

} // namespace velmora::compositor
