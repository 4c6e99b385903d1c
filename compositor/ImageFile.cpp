#include "compositor/ImageFile.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <sys/stat.h>

namespace velmora::compositor {

namespace {

// Pictures with more pixels are not decoded: the decoded form alone would
// take hundreds of megabytes.
constexpr long long kMaxPixels = 32LL * 1024 * 1024;

std::string Identity(const struct stat& st)
{
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

} // namespace

cairo_surface_t* LoadImage(const std::string& path, std::string& problem)
{
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = path + ": not a file";
        return nullptr;
    }
    int width = 0, height = 0;
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0) {
        problem = path + ": not a picture";
        return nullptr;
    }
    if (static_cast<long long>(width) * height > kMaxPixels) {
        problem = path + ": too large";
        return nullptr;
    }
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (!pixbuf) {
        problem = path + ": " + (error ? error->message : "does not load");
        if (error)
            g_error_free(error);
        return nullptr;
    }
    width = gdk_pixbuf_get_width(pixbuf);
    height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) {
        g_object_unref(pixbuf);
        problem = path + ": unsupported pixel format";
        return nullptr;
    }
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        g_object_unref(pixbuf);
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
    g_object_unref(pixbuf);
    problem.clear();
    return image;
}

CachedImage::~CachedImage()
{
    if (image)
        cairo_surface_destroy(image);
}

cairo_surface_t* CachedImage::Get(const std::string& newPath)
{
    struct stat st{};
    const std::string newIdentity = !newPath.empty() && stat(newPath.c_str(), &st) == 0 ? Identity(st) : std::string();
    if (newPath == path && newIdentity == identity && generation > 0)
        return image;
    if (image)
        cairo_surface_destroy(image);
    image = nullptr;
    path = newPath;
    identity = newIdentity;
    problem.clear();
    ++generation;
    if (!path.empty())
        image = LoadImage(path, problem);
    return image;
}

} // namespace velmora::compositor
