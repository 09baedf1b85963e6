/*
 * Compares a rendered RGBA picture with a stored PNG and explains any mismatch in the assertion
 * result. A small share of pixels may be off, which absorbs slight rendering differences. When the
 * comparison fails, the picture is written beside the test run for inspection. Setting
 * KJ_UPDATE_REFERENCE to 1 stores the picture as the new reference instead of comparing it.
 */
#include "ReferenceImage.h"

#include "engine/core/Exception.h"
#include "engine/io/FileStream.h"
#include "engine/render/Image.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace graphicstest {

namespace {

// Expects four bytes a pixel and rows without padding, hence the stride of width * 4.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels)
{
    return stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
}

} // namespace

::testing::AssertionResult matchesReference(const std::string& name, int width, int height,
                                            const std::vector<uint8_t>& pixels, ReferenceTolerance tolerance)
{
    const std::string reference = std::string(KJ_GRAPHICS_REFERENCE_DIR) + "/" + name + ".png";
    // Checked first because the loops below index the pixels without a bounds check.
    if (pixels.size() != size_t(width) * size_t(height) * 4)
        return ::testing::AssertionFailure() << "the picture has " << pixels.size() << " bytes for " << width
                                             << " x " << height;
    const char* update = std::getenv("KJ_UPDATE_REFERENCE");
    // Only the exact value "1" overwrites the reference; an empty or other value compares as
    // usual.
    if (update && std::strcmp(update, "1") == 0) {
        if (!writePng(reference, width, height, pixels))
            return ::testing::AssertionFailure() << "cannot write the reference " << reference;
        return ::testing::AssertionSuccess() << "reference written: " << reference;
    }

    // Lies in the current directory, made absolute so that the message can be followed from
    // anywhere.
    const std::string actual = std::filesystem::absolute(name + ".actual.png").string();
    kj::Image expected;
    try {
        kj::FileInStream file(reference.c_str());
        expected.load(file);
    } catch (const kj::Exception& error) {
        writePng(actual, width, height, pixels);
        return ::testing::AssertionFailure() << "no reference " << reference << " (" << error.what()
                                             << "); the picture is in " << actual
                                             << " (KJ_UPDATE_REFERENCE=1 makes it the reference)";
    }
    // The loops read both pictures with the same coordinates, so their sizes must agree first.
    if (expected.width() != width || expected.height() != height) {
        writePng(actual, width, height, pixels);
        return ::testing::AssertionFailure() << "the reference is " << expected.width() << " x " << expected.height()
                                             << ", the picture " << width << " x " << height << "; see " << actual;
    }
    int64_t off = 0;
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const kj::RGBA& want = expected.pixel(x, y);
            const uint8_t* got = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const int channels[4] = {want.r, want.g, want.b, want.a};
            // A pixel's difference is that of its worst channel, alpha included, so it counts once
            // however many channels are off.
            int difference = 0;
            for (int c = 0; c < 4; ++c)
                difference = std::max(difference, std::abs(int(got[c]) - channels[c]));
            // Adds one only above the tolerance: with 2 allowed, a difference of 2 passes and 3
            // counts.
            off += difference > tolerance.channel;
            // On a tie the first pixel in row order is kept.
            if (difference > worst) {
                worst = difference;
                worstX = x;
                worstY = y;
            }
        }
    }
    // With a share of 0.002 allowed, a 160 x 96 picture of 15360 pixels passes with 30 off and
    // fails with 31.
    const double fraction = double(off) / double(int64_t(width) * height);
    if (fraction <= tolerance.offFraction)
        return ::testing::AssertionSuccess();
    writePng(actual, width, height, pixels);
    return ::testing::AssertionFailure() << off << " pixels (" << fraction * 100.0 << "%) differ from " << reference
                                         << " by more than " << tolerance.channel << "; the worst by " << worst
                                         << " at (" << worstX << ", " << worstY << "); the picture is in " << actual;
}

} // namespace graphicstest
