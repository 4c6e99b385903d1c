#pragma once

#include <cairo.h>

#include <string>

// Pictures from files, as the preview draws them.
namespace velmora::compositor {

// The picture at `path` as a premultiplied ARGB32 image, or null when it is
// not a regular file, does not load, or is larger than the preview can use.
// The caller owns the result. `problem` says why there is none.
cairo_surface_t* LoadImage(const std::string& path, std::string& problem);

// One picture file, decoded again only when the path or the file changes.
class CachedImage {
public:
    CachedImage() = default;
    ~CachedImage();
    CachedImage(const CachedImage&) = delete;
    CachedImage& operator=(const CachedImage&) = delete;

    // The picture at `path` now (null for an empty path or one that does not
    // load); owned by the cache.
    cairo_surface_t* Get(const std::string& path);
    // Why the last path given did not load; empty when it did or was empty.
    const std::string& Problem() const { return problem; }
    // Counts the pictures decoded (or found missing): it moves whenever Get
    // gives another picture than before.
    unsigned Generation() const { return generation; }

private:
    std::string path, identity, problem;
    cairo_surface_t* image = nullptr;
    unsigned generation = 0;
};

} // namespace velmora::compositor
