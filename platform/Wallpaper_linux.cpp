// The desktop background on Linux comes from the desktop's background settings
// (GSettings schema org.gnome.desktop.background): the dominant colour of the
// picture when it is a local image that loads, else the primary colour.
#include "platform/Wallpaper.h"

#include "platform/linux/DesktopBackground.h"
#include "platform/linux/DominantColour.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>

namespace velmora::platform {

namespace {

constexpr char kSchemaId[] = "org.gnome.desktop.background";
constexpr char kPictureKey[] = "picture-uri";
constexpr char kPrimaryColourKey[] = "primary-color";

// The alpha that the reported colour always carries.
constexpr uint32_t kWallpaperAlpha = 0xA8000000;

// Larger pictures are sampled (nearest neighbour, so colours stay as they are)
// down to this size before the colour is computed.
constexpr int kSampleSize = 256;
// Pictures with more pixels are not decoded at all: their decoded form alone
// would take gigabytes.
constexpr long long kMaxDecodedPixels = 64LL * 1024 * 1024;

constexpr int32_t kBadPointer = static_cast<int32_t>(0x80004003u);

// A picture file as it was when decoded: which file it is, its size and its
// times. Any write moves its change time (which nobody can set by hand),
// unless two writes fall in one tick of the file system's clock.
struct ImageId {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;

    bool operator==(const ImageId& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

// How near the clock a file's change time must be for the file to count as
// still being written: a write in the same tick could follow unseen. Either
// way, so that a clock set back (every change time ahead of it) does not
// make every picture unsettled for good.
constexpr long long kUnsettledNs = 2'000'000'000LL;

bool Unsettled(const timespec& changed, const timespec& now)
{
    const long long delta =
        (static_cast<long long>(changed.tv_sec) - now.tv_sec) * 1'000'000'000LL + (changed.tv_nsec - now.tv_nsec);
    return delta > -kUnsettledNs && delta < kUnsettledNs;
}

bool HasStringKey(GSettingsSchema* schema, const char* name)
{
    if (!g_settings_schema_has_key(schema, name))
        return false;
    GSettingsSchemaKey* key = g_settings_schema_get_key(schema, name);
    const bool isString = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_STRING);
    g_settings_schema_key_unref(key);
    return isString;
}

std::string ReadString(GSettings* settings, const char* key)
{
    gchar* value = g_settings_get_string(settings, key);
    std::string result = value ? value : "";
    g_free(value);
    return result;
}

// The local file that `uri` names: a file URI on this host or an absolute path.
std::string LocalPath(const std::string& uri)
{
    if (uri.empty())
        return {};
    if (uri[0] == '/')
        return uri;
    gchar* scheme = g_uri_parse_scheme(uri.c_str());
    const bool isFile = scheme && g_ascii_strcasecmp(scheme, "file") == 0;
    g_free(scheme);
    if (!isFile)
        return {};
    gchar* host = nullptr;
    gchar* file = g_filename_from_uri(uri.c_str(), &host, nullptr);
    std::string path;
    if (file && (!host || g_ascii_strcasecmp(host, "localhost") == 0))
        path = file;
    g_free(file);
    g_free(host);
    return path;
}

// "#rrggbb" or "#rgb" as 0x00RRGGBB; anything else is black.
uint32_t ParseColour(const std::string& text)
{
    if (text.size() != 4 && text.size() != 7)
        return 0;
    if (text[0] != '#')
        return 0;
    uint32_t value = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const int digit = g_ascii_xdigit_value(text[i]);
        if (digit < 0)
            return 0;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    if (text.size() == 4) // each digit stands for two
        value = ((value >> 8) & 0xF) * 0x110000 | ((value >> 4) & 0xF) * 0x1100 | (value & 0xF) * 0x11;
    return value;
}

std::optional<uint32_t> DecodeImageColour(const std::string& path)
{
    int width = 0, height = 0;
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0 ||
        static_cast<long long>(width) * height > kMaxDecodedPixels)
        return std::nullopt;

    GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!image)
        return std::nullopt;
    width = gdk_pixbuf_get_width(image);
    height = gdk_pixbuf_get_height(image);
    if (width > kSampleSize || height > kSampleSize) {
        const double scale = std::min(double(kSampleSize) / width, double(kSampleSize) / height);
        const int w = std::clamp(int(std::lround(width * scale)), 1, kSampleSize);
        const int h = std::clamp(int(std::lround(height * scale)), 1, kSampleSize);
        GdkPixbuf* sampled = gdk_pixbuf_scale_simple(image, w, h, GDK_INTERP_NEAREST);
        g_object_unref(image);
        image = sampled;
        if (!image)
            return std::nullopt;
    }

    std::optional<uint32_t> colour;
    if (gdk_pixbuf_get_colorspace(image) == GDK_COLORSPACE_RGB && gdk_pixbuf_get_bits_per_sample(image) == 8 &&
        gdk_pixbuf_get_n_channels(image) >= 3) {
        colour =
            DominantColour(gdk_pixbuf_read_pixels(image), gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image),
                           static_cast<size_t>(gdk_pixbuf_get_rowstride(image)), gdk_pixbuf_get_n_channels(image));
    }
    g_object_unref(image);
    return colour;
}

} // namespace

struct DesktopWallpaper {
    // The settings object is made on the first colour asked for: making it
    // loads the settings backend (a bus connection on a desktop), which
    // start-up does not need while the colour is not used.
    GSettingsSchema* schema = nullptr;
    GSettings* settings = nullptr;
    bool hasPicture = false;
    bool hasPrimaryColour = false;

    // The last picture decoded and its colour (none when it did not load): the
    // colour is asked for on every change of the colour controls, and decoding
    // a large picture each time would stall them.
    std::optional<ImageId> lastImage;
    std::optional<uint32_t> lastImageColour;

    std::optional<uint32_t> ImageColour(const std::string& uri)
    {
        const std::string path = LocalPath(uri);
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        struct stat st {};
        // Only regular files: a pipe or a device would block or never end.
        if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        ImageId id{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        if (lastImage && *lastImage == id)
            return lastImageColour;
        lastImageColour = DecodeImageColour(path);
        // A file changed within the last two seconds may change again without
        // its change time moving, so it is only remembered once it has settled.
        if (!Unsettled(st.st_ctim, now))
            lastImage = std::move(id);
        else
            lastImage.reset();
        return lastImageColour;
    }

    uint32_t Colour()
    {
        if (!settings)
            settings = g_settings_new_full(schema, nullptr, nullptr);
        std::optional<uint32_t> colour;
        if (hasPicture)
            colour = ImageColour(ReadString(settings, kPictureKey));
        if (!colour)
            colour = hasPrimaryColour ? ParseColour(ReadString(settings, kPrimaryColourKey)) : 0;
        return kWallpaperAlpha | *colour;
    }
};

namespace {

int32_t VELMORA_SYSCALL GetWallpaperColor(DesktopWallpaper* wallpaper, uint32_t* colour)
{
    if (!wallpaper || !colour)
        return kBadPointer;
    *colour = wallpaper->Colour();
    return 0;
}

} // namespace

DesktopWallpaper* CreateDesktopWallpaper()
{
    // Looked up first: asking GSettings for a schema that is not installed aborts.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchemaId, TRUE);
    if (!schema)
        return nullptr;
    auto* wallpaper = new DesktopWallpaper;
    wallpaper->hasPicture = HasStringKey(schema, kPictureKey);
    wallpaper->hasPrimaryColour = HasStringKey(schema, kPrimaryColourKey);
    wallpaper->schema = schema;
    return wallpaper;
}

GetWallpaperColorFn WallpaperColorEntry(DesktopWallpaper* wallpaper)
{
    return wallpaper ? &GetWallpaperColor : nullptr;
}

std::string DesktopBackgroundPicture()
{
    DesktopWallpaper* wallpaper = CreateDesktopWallpaper();
    if (!wallpaper)
        return {};
    std::string path;
    if (wallpaper->hasPicture) {
        wallpaper->settings = g_settings_new_full(wallpaper->schema, nullptr, nullptr);
        path = LocalPath(ReadString(wallpaper->settings, kPictureKey));
    }
    ReleaseDesktopWallpaper(wallpaper);
    return path;
}

struct DesktopBackgroundWatch::State {
    DesktopWallpaper* wallpaper = nullptr;
    std::function<void()> changed;

    static void OnChanged(GSettings*, gchar*, gpointer self)
    {
        auto* state = static_cast<State*>(self);
        if (state->changed)
            state->changed();
    }
};

DesktopBackgroundWatch::DesktopBackgroundWatch(std::function<void()> changed) : state(new State)
{
    state->changed = std::move(changed);
    state->wallpaper = CreateDesktopWallpaper();
    if (!state->wallpaper)
        return;
    state->wallpaper->settings = g_settings_new_full(state->wallpaper->schema, nullptr, nullptr);
    g_signal_connect(state->wallpaper->settings, "changed", G_CALLBACK(State::OnChanged), state);
    // Some settings backends report changes only of keys that have been read.
    if (state->wallpaper->hasPicture)
        ReadString(state->wallpaper->settings, kPictureKey);
    if (state->wallpaper->hasPrimaryColour)
        ReadString(state->wallpaper->settings, kPrimaryColourKey);
}

DesktopBackgroundWatch::~DesktopBackgroundWatch()
{
    if (state->wallpaper && state->wallpaper->settings)
        g_signal_handlers_disconnect_by_data(state->wallpaper->settings, state);
    ReleaseDesktopWallpaper(state->wallpaper);
    delete state;
}

void ReleaseDesktopWallpaper(DesktopWallpaper* wallpaper)
{
    if (!wallpaper)
        return;
    if (wallpaper->settings)
        g_object_unref(wallpaper->settings);
    g_settings_schema_unref(wallpaper->schema);
    delete wallpaper;
}

} // namespace velmora::platform
