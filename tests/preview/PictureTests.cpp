// Tests of the preview's pictures from files: which formats each picture
// takes (whatever its name), the size it is kept at, and the decoding off the
// caller's thread, where only the last picture asked for counts.

#include "compositor/ImageFile.h"
#include "tests/support/HeavySvg.h"
#include "tests/support/TempStore.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace velmora::compositor;
using velmora::test::kHeavySvg;
using velmora::test::TempStore;

// A picture of `width` × `height` pixels of one colour saved as `type`.
std::string Save(const TempStore& store, const std::string& name, const char* type, int width, int height)
{
    // The contents follow `type` and not the name's extension, which is how jpeg.png ends up
    // holding JPEG data.
    const std::string path = store.Root() + "/" + name;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3070B0FF);
    GError* error = nullptr;
    // The trailing nullptr ends the option list, so no save options are passed. EXPECT rather than
    // ASSERT is used because gtest's ASSERT macros only work in functions returning void.
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), type, &error, nullptr);
    g_object_unref(pixbuf);
    EXPECT_TRUE(saved) << (error ? error->message : "");
    // The error is freed only when gdk_pixbuf_save set one.
    if (error)
        g_error_free(error);
    return path;
}

struct Size {
    int width, height;
};

Size SizeOf(cairo_surface_t* image)
{
    return {cairo_image_surface_get_width(image), cairo_image_surface_get_height(image)};
}

TEST(PreviewPictures, EachPictureTakesItsFormatsOnlyAndIsKeptAtTheSizeDrawn)
{
    TempStore store;
    // A 3000 × 400 picture, 7.5 times as wide as tall, so stretching and covering give different
    // sizes.
    const std::string png = Save(store, "wide.png", "png", 3000, 400);
    const std::string photo = Save(store, "photo.jpg", "jpeg", 2000, 1500);
    const std::string small = Save(store, "small.png", "png", 50, 40);
    const std::string jpegNamedPng = Save(store, "jpeg.png", "jpeg", 64, 64);
    // The SVG text goes under a .png name, so only the file's contents can get it refused.
    const std::string svg = store.Root() + "/atlas.png";
    TempStore::WriteFile(svg, kHeavySvg);
    const std::string truncated = store.Root() + "/truncated.png";
    // The first 200 bytes of a valid PNG keep its signature but cut off its data, so it fails in
    // decoding rather than in format detection.
    TempStore::WriteFile(truncated, TempStore::ReadFile(png).substr(0, 200));
    const std::string fifo = store.Root() + "/fifo.png";
    // No writer ever opens this FIFO, so a blocking open for reading would hang the test; the case
    // expects it refused as "not a file".
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        PictureRequest request;
        int width, height;   // of the picture kept; 0 when none is
        const char* problem; // what the problem says, when none is kept
    } cases[] = {
        {"a wide PNG stretched over a window", {png, PictureFormats::Png, 220, 156, false}, 220, 156, nullptr},
        {"a photo covering the desktop", {photo, PictureFormats::Raster, 400, 300, true}, 400, 300, nullptr},
        {"a wide PNG covering the desktop keeps its shape",
         {png, PictureFormats::Raster, 400, 300, true},
         2250,
         300,
         nullptr},
        {"a small picture is never enlarged", {small, PictureFormats::Png, 220, 156, false}, 50, 40, nullptr},
        {"a JPEG is no theme picture", {photo, PictureFormats::Png, 220, 156, false}, 0, 0, "not a PNG file"},
        {"nor is a JPEG named .png", {jpegNamedPng, PictureFormats::Png, 220, 156, false}, 0, 0, "not a PNG file"},
        {"an SVG named .png is no theme picture", {svg, PictureFormats::Png, 220, 156, false}, 0, 0, "not a PNG file"},
        {"nor a desktop background", {svg, PictureFormats::Raster, 400, 300, true}, 0, 0, "not a raster picture"},
        {"a truncated PNG", {truncated, PictureFormats::Png, 220, 156, false}, 0, 0, "truncated.png: "},
        {"a FIFO is not waited on", {fifo, PictureFormats::Png, 220, 156, false}, 0, 0, "not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-empty start value lets the success check prove that LoadImage clears the problem,
        // rather than merely leaving it alone.
        std::string problem = "untouched";
        // The "covering" cases keep the aspect by scaling with the larger ratio: for the wide PNG
        // into 400 × 300 that is max(400/3000, 300/400) = 0.75, giving 2250 × 300. For the 2000 ×
        // 1500 photo it is max(0.2, 0.2) = 0.2, giving exactly 400 × 300.
        cairo_surface_t* image = LoadImage(c.request, problem);
        if (c.width) {
            ASSERT_TRUE(image) << problem;
            EXPECT_EQ(SizeOf(image).width, c.width);
            EXPECT_EQ(SizeOf(image).height, c.height);
            EXPECT_EQ(problem, "");
            // The returned surface is the caller's to destroy.
            cairo_surface_destroy(image);
        } else {
            EXPECT_FALSE(image);
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            // rfind with position 0 tests that the problem text starts with the requested path.
            EXPECT_EQ(problem.rfind(c.request.path, 0), 0u) << "the problem names the file: " << problem;
        }
    }
}

TEST(PreviewPictures, DecodingLeavesTheCallerFreeAndTheLastPictureAskedForWins)
{
    TempStore store;
    // A large picture that takes a while, then a small one asked for before
    // the first is done: only the second ever shows.
    const std::string large = Save(store, "large.png", "png", 4000, 3000);
    const std::string small = Save(store, "small.png", "png", 30, 20);
    CachedImage cache;
    const auto start = std::chrono::steady_clock::now();
    // Get returns at once with nothing while decoding runs elsewhere.
    EXPECT_EQ(cache.Get({large, PictureFormats::Png, 200, 150, false}), nullptr) << "nothing before it is decoded";
    // Asked before the large decode is done, this request supersedes it.
    EXPECT_EQ(cache.Get({small, PictureFormats::Png, 200, 150, false}), nullptr);
    // This measures both Get calls only, before any waiting, so the 50 ms bound checks just the
    // asking.
    const auto returned = std::chrono::steady_clock::now() - start;
    // The generous limit allows for the 4000 × 3000 decode possibly still running before the small
    // one.
    ASSERT_TRUE(cache.WaitDecoded(20000));
    cairo_surface_t* image = cache.Get({small, PictureFormats::Png, 200, 150, false});
    ASSERT_TRUE(image);
    // A width of 30 shows that the small picture won, and that it was not enlarged to the
    // requested 200.
    EXPECT_EQ(SizeOf(image).width, 30);
    EXPECT_EQ(cache.Problem(), "");
    EXPECT_LT(returned, std::chrono::milliseconds(50)) << "asking decodes nothing on the caller's thread";

    // Asked again for the same, nothing is decoded; another file is.
    const unsigned generation = cache.Generation();
    EXPECT_EQ(cache.Get({small, PictureFormats::Png, 200, 150, false}), image);
    // A zero limit succeeding means no decode was started by the repeated request.
    EXPECT_TRUE(cache.WaitDecoded(0));
    EXPECT_EQ(cache.Generation(), generation);
    const std::string svg = store.Root() + "/atlas.png";
    TempStore::WriteFile(svg, kHeavySvg);
    EXPECT_EQ(cache.Get({svg, PictureFormats::Png, 200, 150, false}), nullptr);
    ASSERT_TRUE(cache.WaitDecoded(5000));
    // Once decoding finishes, the refused file still yields nothing, and the reason is kept in
    // Problem().
    EXPECT_EQ(cache.Get({svg, PictureFormats::Png, 200, 150, false}), nullptr);
    EXPECT_NE(cache.Problem().find("not a PNG file"), std::string::npos) << cache.Problem();
    // A failed decode still advances the generation.
    EXPECT_GT(cache.Generation(), generation);
}

} // namespace
