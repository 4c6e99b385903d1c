// The desktop background's colour on Linux: the dominant colour of a picture,
// the background settings read through GIO, and the pictures decoded again
// only while they may still change.

#include "platform/linux/DominantColour.h"
#include "platform/Wallpaper.h"
#include "tests/support/FileOpens.h"
#include "tests/support/TempStore.h"
#include "tests/support/TestClock.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test {
namespace {

using std::chrono::milliseconds;

// Eight bits per channel, in the order the pictures store them; Pack puts red in the high byte of
// a 24-bit value, so {0x3A, 0x8C, 0xD2} becomes 0x3A8CD2.
struct Rgb {
    uint8_t r, g, b;
};

uint32_t Pack(Rgb c)
{
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// Rounded per-channel means, computed in floating point.
class Mean {
public:
    // Sums stay in doubles, so a few thousand pixels cannot overflow them.
    void Add(Rgb c)
    {
        r += c.r;
        g += c.g;
        b += c.b;
        ++n;
    }
    // std::lround rounds halves away from zero, which for these non-negative sums means half up:
    // 0xC0 and 0xC1 average 192.5 and give 0xC1, while two 0xC0 and one 0xC1 average 192.33 and
    // give 0xC0. With no pixel added, n is zero and the division is not meaningful.
    uint32_t Rounded() const
    {
        auto channel = [this](double sum) { return uint32_t(std::lround(sum / n)); };
        return channel(r) << 16 | channel(g) << 8 | channel(b);
    }

private:
    // Per-channel sums and the pixel count, read only by Rounded.
    double r = 0, g = 0, b = 0;
    long n = 0;
};

// Lays `pixels` out in rows of `width`, `channels` bytes each, with `padding`
// bytes of bright green after each row; alpha runs through every value.
std::vector<uint8_t> Layout(const std::vector<Rgb>& pixels, int width, int channels, int padding)
{
    // Each row takes width * channels bytes plus the padding; for one pixel a row with four
    // channels and padding 5 the stride is 9. The row count truncates, so pixels beyond a whole
    // number of rows are not given rows; every caller passes a width of 1 or the whole pixel
    // count.
    const size_t stride = size_t(width) * channels + padding;
    const size_t rows = pixels.size() / width;
    std::vector<uint8_t> bytes(rows * stride, 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
        uint8_t* p = &bytes[(i / width) * stride + (i % width) * channels];
        p[0] = pixels[i].r;
        p[1] = pixels[i].g;
        p[2] = pixels[i].b;
        // With four channels the alpha byte is i * 37 truncated to eight bits, so it takes many
        // values across the picture; the colour must not depend on it.
        if (channels == 4)
            p[3] = uint8_t(i * 37);
    }
    // Padding bytes repeat 00 FF 00, so a reader that strays into them reads a strongly green,
    // very colourful pixel that would win a bin of its own.
    for (size_t row = 0; row < rows; ++row)
        for (int k = 0; k < padding; ++k)
            bytes[row * stride + size_t(width) * channels + k] = k % 3 == 1 ? 0xFF : 0x00;
    return bytes;
}

// Expands (count, colour) runs in order, e.g. {{2, A}, {1, B}} gives A, A, B.
std::vector<Rgb> Repeat(std::initializer_list<std::pair<int, Rgb>> runs)
{
    std::vector<Rgb> pixels;
    for (const auto& [count, colour] : runs)
        pixels.insert(pixels.end(), size_t(count), colour);
    return pixels;
}

TEST(DominantColourTest, PicksTheBinWithMostColourfulPixels)
{
    struct Case {
        const char* name;
        std::vector<Rgb> pixels;
        uint32_t expected;
    };
    // Traces of the expected values, reading each bin as the high nibble of each channel: in the
    // mixed-bin case, bin (2,2,4) has two pixels of chroma 0x2F against one red pixel in (A,0,0),
    // so it wins, and its mean over all three pixels is red (0x20 * 2 + 0x2F) / 3 = 37 = 0x25 and
    // blue (0x4F * 2 + 0x40) / 3 = 74 = 0x4A. In the grey case every chroma is at most 31, so all
    // four pixels average: red (16 + 256 + 255) / 4 = 131.75, rounding to 0x84.
    const Case cases[] = {
        {"colourful beats more numerous dull pixels", Repeat({{10, {0x20, 0x20, 0x3F}}, {1, {0xF0, 0x00, 0x00}}}),
         0xF00000},
        {"chroma 32 counts, 31 does not", Repeat({{3, {0x40, 0x40, 0x5F}}, {1, {0x00, 0x00, 0x20}}}), 0x000020},
        {"a tie goes to the lower bin, red weighing most", Repeat({{2, {0x40, 0x00, 0x10}}, {2, {0x00, 0x30, 0x80}}}),
         0x003080},
        {"a tie between bins that differ in blue", Repeat({{2, {0x80, 0x10, 0x30}}, {2, {0x80, 0x10, 0x20}}}),
         0x801020},
        {"the mean rounds half up", Repeat({{1, {0xC0, 0x40, 0x10}}, {1, {0xC1, 0x41, 0x11}}}), 0xC14111},
        {"the mean rounds a third down", Repeat({{2, {0xC0, 0x40, 0x10}}, {1, {0xC1, 0x41, 0x11}}}), 0xC04010},
        // Bin (2,2,4) holds colourful and dull pixels; its mean takes them all.
        {"the winning bin's dull pixels join its mean",
         Repeat({{2, {0x20, 0x20, 0x4F}}, {1, {0x2F, 0x2F, 0x40}}, {1, {0xA0, 0x00, 0x00}}}), 0x25254A},
        {"a grey picture gives the mean of all pixels",
         Repeat({{1, {0x10, 0x10, 0x10}}, {2, {0x80, 0x90, 0x9F}}, {1, {0xFF, 0xF0, 0xE1}}}), 0x84888C},
    };
    for (const Case& c : cases) {
        for (const int channels : {3, 4}) {
            for (const int padding : {0, 5}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " channels, padding " << padding);
                const int width = 1; // one pixel a row makes the padding count the most
                const auto bytes = Layout(c.pixels, width, channels, padding);
                // Each case runs in two layouts, with the stride always passed explicitly: one
                // pixel per row, then below, all pixels in a single row.
                EXPECT_EQ(platform::DominantColour(bytes.data(), width, int(c.pixels.size()),
                                                   size_t(width * channels + padding), channels),
                          c.expected);
                // In one long row the padding comes once, at the end, so only a reader that
                // ignores the stride across rows would be caught by the first layout and not by
                // this one.
                const auto oneRow = Layout(c.pixels, int(c.pixels.size()), channels, padding);
                EXPECT_EQ(platform::DominantColour(oneRow.data(), int(c.pixels.size()), 1,
                                                   c.pixels.size() * channels + padding, channels),
                          c.expected);
            }
        }
    }
}

// A zero width, a zero height or null data each give 0, even though the single pixel is pure red.
TEST(DominantColourTest, EmptyImageIsBlack)
{
    const uint8_t pixel[3] = {0xFF, 0x00, 0x00};
    EXPECT_EQ(platform::DominantColour(pixel, 0, 1, 3, 3), 0u);
    EXPECT_EQ(platform::DominantColour(pixel, 1, 0, 3, 3), 0u);
    EXPECT_EQ(platform::DominantColour(nullptr, 1, 1, 3, 3), 0u);
}

// ---------------------------------------------------------------------------
// The desktop background

constexpr char kBackgroundSchema[] = "org.gnome.desktop.background";

// Looked up recursively through the default source before any GSettings object is made, because
// g_settings_new on a schema that is not installed aborts the process instead of failing.
bool BackgroundSchemaInstalled()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kBackgroundSchema, TRUE) : nullptr;
    if (schema)
        g_settings_schema_unref(schema);
    return schema != nullptr;
}

// Pixels run row by row, width * height of them; withAlpha asks SavePng for a fourth channel.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    bool withAlpha = false;
};

// Writes `picture` as a PNG; with alpha, the alpha runs through every value.
bool SavePng(const Picture& picture, const std::string& path)
{
    // A null pixbuf means gdk-pixbuf could not allocate the requested size.
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, picture.withAlpha, 8, picture.width, picture.height);
    if (!image)
        return false;
    const int channels = gdk_pixbuf_get_n_channels(image);
    // The pixbuf's rowstride can exceed width * channels, so each row is addressed through it
    // rather than packed.
    const int stride = gdk_pixbuf_get_rowstride(image);
    guchar* bytes = gdk_pixbuf_get_pixels(image);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const size_t i = size_t(y) * picture.width + x;
            guchar* p = bytes + size_t(y) * stride + size_t(x) * channels;
            p[0] = picture.pixels[i].r;
            p[1] = picture.pixels[i].g;
            p[2] = picture.pixels[i].b;
            // Alpha is i * 7 wrapped to eight bits, giving a different opacity to nearby pixels.
            if (channels == 4)
                p[3] = guchar(i * 7);
        }
    }
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(image, path.c_str(), "png", &error, nullptr);
    // A GError is reported as a test failure, yet the function still frees it and the pixbuf and
    // returns whether the save succeeded.
    if (error)
        ADD_FAILURE() << error->message;
    g_clear_error(&error);
    g_object_unref(image);
    return saved;
}

Picture Solid(int width, int height, Rgb colour)
{
    return {width, height, std::vector<Rgb>(size_t(width) * height, colour)};
}

std::string FileUri(const std::string& path)
{
    // g_filename_to_uri returns null for a relative path, which becomes the empty string here.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

// The bit-at-a-time reflected CRC-32 that a PNG chunk carries over its type and data bytes; the
// register starts all ones and is inverted at the end.
uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// Most significant byte first, as PNG lengths, dimensions and CRCs are stored.
std::string BigEndian(uint32_t word)
{
    return {char(word >> 24), char(word >> 16), char(word >> 8), char(word)};
}

// A PNG that declares `width` x `height` pixels and holds none.
std::string PngHeaderOnly(uint32_t width, uint32_t height)
{
    // The IHDR data is 13 bytes: width and height of four bytes each, then bit depth 8, colour
    // type 2 (truecolour), and zero compression, filter and interlace methods. The signature and
    // IHDR chunk are followed directly by an empty IEND chunk with no image data.
    const std::string ihdr = "IHDR" + BigEndian(width) + BigEndian(height) + std::string("\x08\x02\0\0\0", 5);
    const std::string iend = "IEND";
    return std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian(13) + ihdr + BigEndian(Crc32(ihdr)) + BigEndian(0) + iend +
           BigEndian(Crc32(iend));
}

// Each test starts from the schema's default picture-uri and primary-color, and gets a fresh
// wallpaper object with its colour entry point.
class WallpaperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip inside SetUp leaves settings and wallpaper null, which TearDown has to cope with.
        if (!BackgroundSchemaInstalled())
            GTEST_SKIP() << "the schema " << kBackgroundSchema << " is not installed here";
        settings = g_settings_new(kBackgroundSchema);
        g_settings_reset(settings, "picture-uri");
        g_settings_reset(settings, "primary-color");
        wallpaper = platform::CreateDesktopWallpaper();
        ASSERT_NE(wallpaper, nullptr);
        colourEntry = platform::WallpaperColorEntry(wallpaper);
        ASSERT_NE(colourEntry, nullptr);
    }

    void TearDown() override
    {
        // Called even when SetUp skipped; the null-object test shows this call accepts null.
        platform::ReleaseDesktopWallpaper(wallpaper);
        if (settings)
            g_object_unref(settings);
    }

    // An empty pictureUri sets no picture, so the result comes from primary alone.
    void SetBackground(const std::string& pictureUri, const std::string& primary = "#000000")
    {
        g_settings_set_string(settings, "picture-uri", pictureUri.c_str());
        g_settings_set_string(settings, "primary-color", primary.c_str());
    }

    uint32_t Colour()
    {
        // A seed value that a call returning success without writing its output would expose in
        // the comparisons.
        uint32_t colour = 0x5EED;
        EXPECT_EQ(colourEntry(wallpaper, &colour), 0);
        return colour;
    }

    // Every file lives in this test's own temporary folder.
    std::string Path(const std::string& name) const { return files.Root() + "/" + name; }

    // Saves `picture` under `name` and returns its file URI.
    std::string SavedUri(const Picture& picture, const std::string& name)
    {
        EXPECT_TRUE(SavePng(picture, Path(name)));
        return FileUri(Path(name));
    }

    // Declared first among the members, so it is destroyed last, after the other fields.
    TempStore files;
    GSettings* settings = nullptr;
    platform::DesktopWallpaper* wallpaper = nullptr;
    platform::GetWallpaperColorFn colourEntry = nullptr;
};

TEST_F(WallpaperTest, SolidPictureGivesItsColour)
{
    // The grey and the (0x40, 0x50, 0x5F) colours have chroma under 32, so they come through the
    // all-pixels mean rather than a winning bin; a result equal to the primary #123456 would fail
    // each case. Every result carries 0xA8 in its top byte.
    const Rgb colours[] = {{0x3A, 0x8C, 0xD2}, {0x80, 0x80, 0x80}, {0x40, 0x50, 0x5F}, {0xFF, 0, 0}};
    for (const Rgb colour : colours) {
        SCOPED_TRACE(Pack(colour));
        SetBackground(SavedUri(Solid(40, 30, colour), "solid.png"), "#123456");
        EXPECT_EQ(Colour(), 0xA8000000 | Pack(colour));
    }
}

TEST_F(WallpaperTest, PhotoGivesTheMeanOfItsCommonestHue)
{
    // A picture of 160 x 120: a quarter from one hue bin, a crowd of near-greys
    // in one bin, a second hue, three scattered hues and noise, all shuffled.
    std::mt19937 random(20240611);
    // near adds 0 to 15 to a base whose low nibble is zero, so each channel stays inside the
    // base's bin.
    auto near = [&](int base) { return uint8_t(base + int(random() % 16)); };
    std::vector<Rgb> pixels;
    Mean dominant;
    // 4800 pixels in bin (C,4,1), each with chroma above 0xA0; only these are fed to the expected
    // mean.
    for (int i = 0; i < 4800; ++i) {
        const Rgb p{near(0xC0), near(0x40), near(0x10)};
        dominant.Add(p);
        pixels.push_back(p);
    }
    for (int i = 0; i < 6400; ++i) { // chroma at most 15: in bin (8,8,8), never counted
        const uint8_t v = near(0x80);
        pixels.push_back(
            {v, uint8_t(std::min(v + int(random() % 8), 0x8F)), uint8_t(std::max(v - int(random() % 8), 0x80))});
    }
    // 3600 pixels of a second hue in bin (2,6,B), fewer than the 4800 of the dominant bin.
    for (int i = 0; i < 3600; ++i)
        pixels.push_back({near(0x20), near(0x60), near(0xB0)});
    for (const Rgb hue : {Rgb{0x80, 0xE0, 0x30}, Rgb{0x50, 0x10, 0x90}, Rgb{0xF0, 0xA0, 0xD0}})
        for (int i = 0; i < 800; ++i)
            pixels.push_back({near(hue.r), near(hue.g), near(hue.b)});
    // Random noise fills the picture up to 160 * 120 = 19200 pixels, but never lands in bin
    // (C,4,1), so the expected mean is exactly that of the 4800.
    while (pixels.size() < 160 * 120) {
        const Rgb p{uint8_t(random()), uint8_t(random()), uint8_t(random())};
        if (p.r >> 4 != 0xC || p.g >> 4 != 0x4 || p.b >> 4 != 0x1)
            pixels.push_back(p);
    }
    std::shuffle(pixels.begin(), pixels.end(), random);

    // The picture copies the pixels, so the translucent copy below shares them exactly.
    const Picture photo{160, 120, pixels};
    SetBackground(SavedUri(photo, "photo.png"), "#123456");
    EXPECT_EQ(Colour(), 0xA8000000 | dominant.Rounded());

    // The alpha channel of a picture plays no part.
    Picture translucent = photo;
    translucent.withAlpha = true;
    SetBackground(SavedUri(translucent, "translucent.png"), "#123456");
    EXPECT_EQ(Colour(), 0xA8000000 | dominant.Rounded());
}

TEST_F(WallpaperTest, GreyPictureGivesTheMeanOfAllPixels)
{
    std::mt19937 random(7);
    Picture grey{100, 80, {}};
    Mean all;
    for (int i = 0; i < grey.width * grey.height; ++i) {
        // v stays below 224 and green and blue add at most 31, so every channel fits in a byte and
        // every chroma is at most 31: no pixel counts as colourful.
        const int v = int(random() % 224);
        const Rgb p{uint8_t(v), uint8_t(v + int(random() % 32)), uint8_t(v + int(random() % 32))};
        all.Add(p);
        grey.pixels.push_back(p);
    }
    SetBackground(SavedUri(grey, "grey.png"), "#123456");
    EXPECT_EQ(Colour(), 0xA8000000 | all.Rounded());
}

TEST_F(WallpaperTest, LargePictureKeepsItsColours)
{
    // 1200 x 900: the top two thirds one colour, the rest another; sampled
    // down, the picture must still give the first colour exactly.
    const Rgb top{0x3A, 0x8C, 0xD2}, bottom{0xE0, 0x40, 0x40};
    // The first 1200 * 600 pixels are the top 600 rows; the bottom colour is filled in after them.
    Picture large = Solid(1200, 900, top);
    std::fill(large.pixels.begin() + 1200 * 600, large.pixels.end(), bottom);
    SetBackground(SavedUri(large, "large.png"), "#123456");
    EXPECT_EQ(Colour(), 0xA8000000 | Pack(top));

    // Stripes one pixel wide of two colours: sampling picks whole pixels, so
    // the colour is one of the two and never a blend of them.
    const Rgb red{0xE0, 0x20, 0x20}, blue{0x20, 0x20, 0xE0};
    Picture stripes = Solid(1200, 900, red);
    // Odd indices turn blue; with an even width of 1200 this makes alternating columns.
    for (size_t i = 1; i < stripes.pixels.size(); i += 2)
        stripes.pixels[i] = blue;
    SetBackground(SavedUri(stripes, "stripes.png"), "#123456");
    const uint32_t colour = Colour();
    // Either colour passes, since it depends on which pixels the sampling picks.
    EXPECT_TRUE(colour == (0xA8000000 | Pack(red)) || colour == (0xA8000000 | Pack(blue))) << std::hex << colour;
}

TEST_F(WallpaperTest, PictureIsNamedByFileUriOrPath)
{
    const Rgb colour{0x20, 0x90, 0x50};
    // The space in the name is percent-escaped in the URI form, so both escaped and plain names
    // must resolve.
    ASSERT_TRUE(SavePng(Solid(8, 8, colour), Path("my picture.png")));
    const std::string cases[] = {
        Path("my picture.png"),
        FileUri(Path("my picture.png")),
        "file://localhost" + FileUri(Path("my picture.png")).substr(7),
    };
    for (const std::string& uri : cases) {
        SCOPED_TRACE(uri);
        SetBackground(uri, "#123456");
        EXPECT_EQ(Colour(), 0xA8209050u);
    }
}

TEST_F(WallpaperTest, PictureThatDoesNotLoadGivesThePrimaryColour)
{
    // Random pixels give a PNG large enough for the corruption and truncation cases to damage the
    // image data.
    const Picture noise = [] {
        std::mt19937 random(3);
        Picture p{64, 64, {}};
        for (int i = 0; i < 64 * 64; ++i)
            p.pixels.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
        return p;
    }();
    ASSERT_TRUE(SavePng(noise, Path("noise.png")));
    ASSERT_TRUE(SavePng(Solid(8, 8, {0xFF, 0, 0}), Path("red.png")));
    const std::string png = TempStore::ReadFile(Path("noise.png"));

    struct Case {
        const char* name;
        std::function<std::string()> uri;
    };
    // Each URI is produced lazily when the loop reaches its case, so the files are written just
    // before they are set.
    const Case cases[] = {
        {"no picture", [] { return std::string(); }},
        {"missing file", [&] { return FileUri(Path("missing.png")); }},
        {"empty file",
         [&] {
             TempStore::WriteFile(Path("empty.png"), "");
             return FileUri(Path("empty.png"));
         }},
        {"text named like a picture",
         [&] {
             TempStore::WriteFile(Path("text.png"), "just some words\n");
             return FileUri(Path("text.png"));
         }},
        {"corrupt picture",
         [&] {
             std::string bytes = png;
             // Every third byte from offset 40 is flipped, past the eight-byte signature and the
             // 25-byte IHDR chunk, so the header still reads as a PNG while the rest is damaged.
             for (size_t i = 40; i < bytes.size(); i += 3)
                 bytes[i] = char(bytes[i] ^ 0x5A);
             TempStore::WriteFile(Path("corrupt.png"), bytes);
             return FileUri(Path("corrupt.png"));
         }},
        {"truncated picture",
         [&] {
             TempStore::WriteFile(Path("truncated.png"), png.substr(0, png.size() / 2));
             return FileUri(Path("truncated.png"));
         }},
        {"picture of absurd size",
         [&] {
             // The header declares 200000 x 200000 pixels but holds no image data.
             TempStore::WriteFile(Path("huge.png"), PngHeaderOnly(200000, 200000));
             return FileUri(Path("huge.png"));
         }},
        {"a folder", [&] { return FileUri(files.Root()); }},
        {"a pipe",
         [&] {
             ::mkfifo(Path("pipe.png").c_str(), 0600);
             return FileUri(Path("pipe.png"));
         }},
        {"a file on another host", [&] { return "file://otherhost" + FileUri(Path("red.png")).substr(7); }},
        {"not a file URI", [] { return std::string("https://pictures.invalid/red.png"); }},
        {"a relative path", [] { return std::string("red.png"); }},
    };
    // Every case must fall back to the primary colour #123456.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBackground(c.uri(), "#123456");
        EXPECT_EQ(Colour(), 0xA8123456u);
    }
}

TEST_F(WallpaperTest, PrimaryColourIsHexRgbOrBlack)
{
    struct Case {
        const char* text;
        uint32_t expected;
    };
    // Only # followed by exactly three or six hex digits, of either case, is accepted; three
    // digits double each one, so #abc gives 0xAABBCC. Anything else, including an empty string,
    // gives black.
    const Case cases[] = {
        {"#123456", 0x123456},
        {"#ABCDEF", 0xABCDEF},
        {"#abcdef", 0xABCDEF},
        {"#abc", 0xAABBCC},
        {"#0F0", 0x00FF00},
        {"", 0},
        {"red", 0},
        {"123456", 0},
        {"#12345", 0},
        {"#1234567", 0},
        {"#12345g", 0},
        {"#12 456", 0},
        {"#", 0},
        {"#-12345", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No picture is set, so only the primary colour matters.
        SetBackground("", c.text);
        EXPECT_EQ(Colour(), 0xA8000000 | c.expected);
    }
}

// A mix of picture changes, removal of the picture and a return to an earlier picture; each query
// must reflect the current settings.
TEST_F(WallpaperTest, EveryCallSeesTheBackgroundAsItIsNow)
{
    const std::string red = SavedUri(Solid(8, 8, {0xE0, 0x10, 0x10}), "red.png");
    const std::string blue = SavedUri(Solid(8, 8, {0x10, 0x10, 0xE0}), "blue.png");
    SetBackground(red, "#00FF00");
    EXPECT_EQ(Colour(), 0xA8E01010u);
    SetBackground(blue, "#00FF00");
    EXPECT_EQ(Colour(), 0xA81010E0u);
    SetBackground("", "#00FF00");
    EXPECT_EQ(Colour(), 0xA800FF00u);
    SetBackground(red, "#00FF00");
    EXPECT_EQ(Colour(), 0xA8E01010u);

    // A picture rewritten in place, long after it was last written, is seen anew.
    ASSERT_TRUE(SavePng(Solid(8, 8, {0x60, 0x70, 0x10}), Path("olive.png")));
    // The wait lets red.png fall more than two seconds behind the clock, so it counts as settled
    // before it is rewritten.
    std::this_thread::sleep_for(milliseconds(2100));
    EXPECT_EQ(Colour(), 0xA8E01010u);
    // red.png gets the olive PNG's bytes in place; the URI in the settings does not change.
    TempStore::WriteFile(Path("red.png"), TempStore::ReadFile(Path("olive.png")));
    EXPECT_EQ(Colour(), 0xA8607010u);
    ::unlink(Path("red.png").c_str());
    EXPECT_EQ(Colour(), 0xA800FF00u);
}

// The colour of a picture that has settled is decoded once and kept until the
// file changes; one changed within two seconds of the clock, either way, is
// decoded at every query, since it may change again unseen. A clock set back
// (the file's change time far ahead of it) is no reason to decode again.
TEST_F(WallpaperTest, APictureIsDecodedAgainOnlyWhileItMayStillChange)
{
    struct Case {
        const char* name;
        // A positive offset puts the clock ahead of the file's change time, as if the file were
        // written that long ago.
        std::chrono::seconds clock; // where the clock stands beside the file system's
        bool kept;
    };
    const Case cases[] = {
        {"written long ago", std::chrono::hours(1), true},
        {"clock set back an hour", -std::chrono::hours(1), true},
        {"written a moment ago", std::chrono::seconds(0), false},
        {"written a second ago", std::chrono::seconds(1), false},
        {"clock a second behind", -std::chrono::seconds(1), false},
    };
    const Rgb red{0xE0, 0x10, 0x10}, blue{0x10, 0x10, 0xE0};
    // Each case writes kept.png again and sets it, so it begins from a new file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string uri = SavedUri(Solid(64, 64, red), "kept.png");
        SetBackground(uri, "#00FF00");
        const ScopedClockOffset clock(c.clock);
        // Counts opens of kept.png; each Take returns the opens since the previous Take.
        FileOpens opens(Path("kept.png"));
        ASSERT_TRUE(opens.Watching());
        EXPECT_EQ(Colour(), 0xA8000000 | Pack(red));
        // The first query always opens the file.
        EXPECT_GT(opens.Take(), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Colour(), 0xA8000000 | Pack(red));
        // A settled picture is not opened by the three further queries; a picture within two
        // seconds of the clock is opened again.
        if (c.kept)
            EXPECT_EQ(opens.Take(), 0) << "decoded again";
        else
            EXPECT_GT(opens.Take(), 0) << "taken from before it settled";

        // A change is seen whatever the clock says: the picture rewritten in
        // place (a moment later, as the clock of a file written long ago is ahead).
        std::this_thread::sleep_for(milliseconds(30));
        ASSERT_TRUE(SavePng(Solid(64, 64, blue), Path("kept.png")));
        // The rewrite is seen in every case, including those whose first colour was kept.
        EXPECT_EQ(Colour(), 0xA8000000 | Pack(blue));
    }
}

TEST_F(WallpaperTest, ColourEntryToleratesNullArguments)
{
    // A null output pointer and a null object each give a nonzero status; with a null object the
    // output is left unchanged.
    EXPECT_NE(colourEntry(wallpaper, nullptr), 0);
    uint32_t colour = 0x5EED;
    EXPECT_NE(colourEntry(nullptr, &colour), 0);
    EXPECT_EQ(colour, 0x5EEDu);
}

TEST(WallpaperObjectTest, NullObjectHasNoColourEntry)
{
    EXPECT_EQ(platform::WallpaperColorEntry(nullptr), nullptr);
    platform::ReleaseDesktopWallpaper(nullptr);
}

// Runs CreateDesktopWallpaper in a fresh process whose schema folders are
// replaced by `dataDirs` and `schemaDir`, and expects no object. A fresh
// process, since GSettings reads its schema folders once.
void ExpectNoObjectWithSchemas(const TempStore& files, const std::string& dataDirs,
                               const std::optional<std::string>& schemaDir)
{
    // Runs only in the child process; the parent checks its exit code.
    const auto createInChild = [&] {
        // XDG_DATA_DIRS and XDG_DATA_HOME both point to the given folder, so the default schema
        // source can find only what it holds.
        g_setenv("XDG_DATA_DIRS", dataDirs.c_str(), TRUE);
        g_setenv("XDG_DATA_HOME", dataDirs.c_str(), TRUE);
        if (schemaDir)
            g_setenv("GSETTINGS_SCHEMA_DIR", schemaDir->c_str(), TRUE);
        else
            g_unsetenv("GSETTINGS_SCHEMA_DIR");
        const bool absent = platform::CreateDesktopWallpaper() == nullptr;
        // std::_Exit runs no destructors, so the child removes its own temporary folder before
        // exiting.
        std::filesystem::remove_all(files.Root()); // the child's own copy of the folder
        std::_Exit(absent ? 0 : 1);
    };
    // The threadsafe style runs the child as a fresh run of the test binary, so GSettings reads
    // the environment set in createInChild.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 means CreateDesktopWallpaper returned null; any other exit fails the test.
    EXPECT_EXIT(createInChild(), ::testing::ExitedWithCode(0), "");
}

TEST(WallpaperObjectTest, AbsentWithoutAnySchemas)
{
    TempStore files;
    // An empty folder gives no schemas at all.
    TempStore::MakeDirs(files.Root() + "/empty", 0700);
    ExpectNoObjectWithSchemas(files, files.Root() + "/empty", std::nullopt);
}

TEST(WallpaperObjectTest, AbsentWhenTheSchemasLackTheBackground)
{
    gchar* compiler = g_find_program_in_path("glib-compile-schemas");
    if (!compiler)
        GTEST_SKIP() << "glib-compile-schemas is not installed";
    TempStore files;
    const std::string dir = files.Root() + "/schemas";
    // A valid, unrelated schema is compiled, so a schema source exists, but it lacks the
    // background schema.
    TempStore::WriteFile(dir + "/org.velmora.unrelated.gschema.xml",
                         "<schemalist><schema id='org.velmora.unrelated' path='/org/velmora/unrelated/'>"
                         "<key name='flag' type='b'><default>false</default></key>"
                         "</schema></schemalist>\n");
    // The folder is quoted so paths with spaces reach the compiler as a single argument.
    const std::string command = std::string(compiler) + " '" + dir + "'";
    g_free(compiler);
    ASSERT_EQ(std::system(command.c_str()), 0);
    // glib-compile-schemas writes gschemas.compiled into the folder it was given; the check
    // confirms the schema source is really present.
    ASSERT_TRUE(TempStore::Exists(dir + "/gschemas.compiled"));
    TempStore::MakeDirs(files.Root() + "/empty", 0700);
    ExpectNoObjectWithSchemas(files, files.Root() + "/empty", dir);
}

} // namespace
} // namespace velmora::test
