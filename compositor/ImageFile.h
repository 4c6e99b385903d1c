#pragma once

#include <cairo.h>

#include <atomic>
#include <functional>
#include <string>

// Pictures from files, as the preview draws them: decoded off the window's
// thread, by the loader of the format their first bytes show (never by
// whichever loader claims the file), straight at the size they are drawn.
namespace velmora::compositor {

enum class PictureFormats {
    Png,    // the theme's pictures: the tool's pickers ask for PNG files
    Raster, // the desktop background: PNG, JPEG, GIF, BMP, TIFF or WebP
};

struct PictureRequest {
    std::string path;
    PictureFormats formats = PictureFormats::Png;
    // The box the picture is drawn in; it is decoded no larger than that.
    int width = 0, height = 0;
    // Drawn covering the box with its own shape (else stretched over it).
    bool cover = false;
};

bool operator==(const PictureRequest& a, const PictureRequest& b);
inline bool operator!=(const PictureRequest& a, const PictureRequest& b)
{
    return !(a == b);
}

// The picture of `request` as a premultiplied ARGB32 image no larger than
// the box (or, when it covers the box, no larger than covering it takes), or
// null when it is not a regular file, is not of the formats asked for, does
// not load, or is larger than the preview can use. The caller owns the
// result; `problem` says why there is none. Reading stops, and null comes
// back with no problem, as soon as `abandon` turns true.
cairo_surface_t* LoadImage(const PictureRequest& request, std::string& problem,
                           const std::atomic<bool>* abandon = nullptr);

// One picture file, decoded again only when the path, the file or the box
// changes, on a thread of its own: a picture that takes long to decode holds
// up nothing, and one asked for after it abandons it.
class CachedImage {
public:
    // `decoded` is called on the decoding thread when a picture asked for is
    // ready (or failed); the owner then calls Collect() on its own thread.
    explicit CachedImage(std::function<void()> decoded = nullptr);
    ~CachedImage();
    CachedImage(const CachedImage&) = delete;
    CachedImage& operator=(const CachedImage&) = delete;

    // The picture of `request` as far as it is decoded now: null for an empty
    // path, one that does not load or one not decoded yet (while only the box
    // changed, the picture decoded for the box before). Owned by the cache.
    cairo_surface_t* Get(const PictureRequest& request);
    // Takes a decode that has finished; true when it changed what Get gives.
    bool Collect();
    // Waits at most `ms` for the decode asked for last and takes it; true
    // when none is outstanding afterwards.
    bool WaitDecoded(int ms);
    // Abandons any decode and ends the thread; `decoded` is not called after.
    void Stop();

    // The last path given.
    const std::string& Path() const { return request.path; }
    // Why the last path given did not load; empty when it did, was empty or
    // is still being decoded.
    const std::string& Problem() const { return problem; }
    // Moves whenever Get comes to give another picture than before.
    unsigned Generation() const { return generation; }

private:
    struct Worker;
    void Start();

    PictureRequest request;
    std::string identity, problem;
    cairo_surface_t* image = nullptr;
    unsigned generation = 0;
    bool asked = false;
    std::function<void()> decoded;
    Worker* worker = nullptr;
};

} // namespace velmora::compositor
