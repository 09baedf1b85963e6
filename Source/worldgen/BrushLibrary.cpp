/*
 * Turns brush image files into float grids and keeps them by name. TIFF bytes pass readLayout,
 * which reads the directory by hand and refuses unsupported layouts, before decodeStrip hands them
 * to libtiff; decodeTiff then keeps one 16-bit sample per pixel and brushFromTiff scales and flips
 * the rows. Other formats go through kj::Image and brushFromImage, which yields the same kind of
 * grid. BrushLibrary::loadBrush tries the extensions in turn and stores the result in m_brushes,
 * where findBrush looks it up.
 */
#include "worldgen/BrushLibrary.h"

#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/Stream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/render/Image.h"
#include "worldgen/FileBytes.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// 1 / 65535, so that the largest 16-bit sample maps to 1.
constexpr float kFromU16 = 1.5259022e-05f;
// Deflate expands at most about 1032 to 1 and PackBits 64 to 1: a strip that claims more cannot
// hold the image.
constexpr int64_t kMaxDeflateRatio = 1032;
constexpr int64_t kMaxPackBitsRatio = 64;

[[noreturn]] void fail(const char* message)
{
    throw kj::Exception(message);
}

uint16_t u16At(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

uint32_t u32At(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// The directory's rules, read before libtiff sees the file.
struct TiffLayout {
    int64_t width = 0;
    int64_t height = 0;
    // This and the next two defaults are the values TIFF prescribes when the tag is absent. A file
    // without a bit depth therefore counts as 1-bit and is refused by decodeTiff.
    uint32_t bitsPerSample = 1;
    uint32_t compression = 1;
    uint32_t samplesPerPixel = 1;
    // -1 marks a missing entry, since a value read from the file is unsigned and cannot be
    // negative.
    int64_t stripOffset = -1;
    int64_t stripLength = -1;
};

// A one-valued SHORT or LONG entry keeps its value in the first bytes of the value field.
uint32_t entryValue(const uint8_t* entry)
{
    // Type 3 is SHORT, which fills two of the four value bytes; the other two are left unread
    // because they need not be zero.
    return u16At(entry + 2) == 3 ? u16At(entry + 8) : u32At(entry + 8);
}

// The first value of an entry whose values lie at an offset when they do not fit the field.
int64_t firstLong(const uint8_t* entry, const uint8_t* bytes, int64_t count)
{
    const uint32_t values = u32At(entry + 4);
    if (values <= 1)
        return u32At(entry + 8);
    // Held in 64 bits so that adding 4 to an offset near 4 GiB cannot wrap past the bounds check.
    const int64_t at = u32At(entry + 8);
    if (at + 4 > count)
        fail("TIFF: Strip table lies outside the file!");
    return u32At(bytes + at);
}

bool readLayout(const uint8_t* bytes, int64_t count, TiffLayout& layout)
{
    // The length test stands first because the header bytes are read right after it; the same
    // order is kept before each later read.
    if (count < 4 || bytes[0] != 'I' || bytes[1] != 'I')
        fail("TIFF:  Not a tiff or big-endian tiff which is not supported!");
    if (u16At(bytes + 2) != 42)
        fail("TIFF:  Unsupported tiff version!");
    if (count < 8)
        fail("TIFF: The file is cut short!");
    const int64_t directory = u32At(bytes + 4);
    // Returning false lets decodeTiff leave its image untouched. A default TiffImage then becomes
    // an empty grid in brushFromTiff.
    if (directory == 0)
        return false;
    if (directory + 2 > count)
        fail("TIFF: The directory lies outside the file!");
    const int64_t entries = u16At(bytes + directory);
    // A directory is a 2-byte count, 12 bytes per entry and a 4-byte offset of the next directory.
    // With 13 entries at offset 8 the file must hold at least 8 + 2 + 156 + 4 = 170 bytes.
    if (directory + 2 + entries * 12 + 4 > count)
        fail("TIFF: The directory lies outside the file!");
    if (u32At(bytes + directory + 2 + entries * 12) != 0)
        fail("TIFF: Multiple subfiles are not supported!");
    if (entries < 13)
        fail("TIFF: Only baseline tiffs supported!");

    for (int64_t i = 0; i < entries; ++i) {
        const uint8_t* entry = bytes + directory + 2 + i * 12;
        const uint16_t tag = u16At(entry);
        const uint16_t type = u16At(entry + 2);
        switch (tag) {
        case 256: layout.width = entryValue(entry); break;
        case 257: layout.height = entryValue(entry); break;
        case 258: layout.bitsPerSample = entryValue(entry); break;
        case 259: layout.compression = entryValue(entry); break;
        case 262:
            if (entryValue(entry) != 1)
                fail("TIFF: Only B&W format (black == 0) is supported!");
            break;
        case 266:
            if (entryValue(entry) != 1)
                fail("TIFF: Only baseline FillOrder (BitOrder) is supported!");
            break;
        case 273:
            // firstLong reads four bytes per value, so a table of SHORT values would be misread.
            if (type != 4)
                fail("TIFF: Strip offsets must be of type Long!");
            layout.stripOffset = firstLong(entry, bytes, count);
            break;
        case 277: layout.samplesPerPixel = entryValue(entry); break;
        case 278:
            // One strip must cover all rows. The comparison needs the height already read, which
            // holds because TIFF sorts its entries by ascending tag and 257 comes before 278.
            if (int64_t(entryValue(entry)) != layout.height)
                fail("TIFF: Multiple strips/chunks are not supported!");
            break;
        case 279:
            if (type != 4)
                fail("TIFF: Strip byte counts must be of type Long!");
            layout.stripLength = firstLong(entry, bytes, count);
            break;
        case 284:
            if (entryValue(entry) != 1)
                fail("TIFF: Planar formats are not supported!");
            break;
        default: break;
        }
    }
    return true;
}

// libtiff reads the bytes in memory through these.
struct MemoryFile {
    // The bytes are borrowed from the caller of decodeTiff. position may lie past count after a
    // seek, and error stays empty until libtiff reports something.
    const uint8_t* bytes;
    int64_t count;
    int64_t position;
    kj::String error;
};

tmsize_t memoryRead(thandle_t handle, void* destination, tmsize_t size)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    // Clamped to 0 because a seek may have moved past the end; libtiff then sees a short read
    // instead of a negative size.
    const int64_t available = std::max<int64_t>(0, file.count - file.position);
    const int64_t n = std::min<int64_t>(available, size);
    if (n > 0)
        std::memcpy(destination, file.bytes + file.position, std::size_t(n));
    file.position += n;
    return tmsize_t(n);
}

tmsize_t memoryWrite(thandle_t, void*, tmsize_t)
{
    // Writing nothing is enough, as the file is opened for reading.
    return 0;
}

toff_t memorySeek(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    int64_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.count : 0;
    // A negative relative offset arrives as a huge unsigned toff_t; the cast to a signed type
    // restores it.
    const int64_t target = base + int64_t(offset);
    if (target < 0)
        return toff_t(-1);
    file.position = target;
    return toff_t(target);
}

int memoryClose(thandle_t)
{
    // The bytes belong to the caller, so there is nothing to release.
    return 0;
}

toff_t memorySize(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile*>(handle)->count);
}

int keepError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    MemoryFile& file = *static_cast<MemoryFile*>(user);
    // The first message is kept because later ones tend to be consequences of it. Text beyond 255
    // characters is cut by vsnprintf.
    if (file.error.isEmpty()) {
        char text[256];
        vsnprintf(text, sizeof(text), format, args);
        file.error = kj::String::format("%s: %s", module ? module : "libtiff", text);
    }
    // A nonzero result tells libtiff that the message is handled, so its global handler stays out
    // of it.
    return 1;
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The strip decoded by libtiff, at least `needed` bytes of it.
kj::Array<uint8_t> decodeStrip(const uint8_t* bytes, int64_t count, int64_t stripBytes, int64_t needed, bool compressed)
{
    // libtiff keeps the address of this object as its file handle and for errors, so it has to
    // outlive the TIFFClose below.
    MemoryFile file{bytes, count, 0, {}};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, nullptr);
    // Caps a single libtiff allocation at the strip size plus 1 MiB, so that odd directory values
    // cannot ask for far more memory than the image takes.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(stripBytes) + (1 << 20));
    // "m": no mapping; "c": the strip stays whole instead of being chopped into pieces.
    TIFF* tiff = TIFFClientOpenExt("brush", "rmc", &file, memoryRead, memoryWrite, memorySeek, memoryClose, memorySize,
                                   nullptr, nullptr, options);
    TIFFOpenOptionsFree(options);
    if (!tiff)
        throw kj::Exception(kj::String::format("TIFF: %s", file.error.isEmpty() ? "unreadable file" : file.error.cStr()));
    kj::Array<uint8_t> strip;
    strip.resize(int32_t(stripBytes));
    const tmsize_t got = TIFFReadEncodedStrip(tiff, 0, strip.data(), tmsize_t(stripBytes));
    // Closed before the length check, so that the exceptions below do not leave the handle open.
    TIFFClose(tiff);
    if (got < 0 || int64_t(got) < needed) {
        if (compressed)
            fail("TIFF: Uncompression error!");
        fail("TIFF: The strip is shorter than the image!");
    }
    return strip;
}

} // namespace

void decodeTiff(const uint8_t* bytes, int64_t count, TiffImage& image)
{
    TiffLayout layout;
    if (!readLayout(bytes, count, layout))
        return;
    if (layout.bitsPerSample != 16)
        throw kj::Exception(kj::String::format("TIFF: %d-bit formats are not supported!", int32_t(layout.bitsPerSample)));
    const uint32_t compression = layout.compression;
    // 8 and 32946 are the two deflate codes and 32773 is PackBits; 1 means uncompressed.
    const bool compressed = compression == 8 || compression == 32946 || compression == 32773;
    if (compression != 1 && !compressed)
        fail("TIFF: Unsupported compression!");
    if (layout.stripOffset < 0 || layout.stripLength < 0)
        fail("TIFF: Strip offsets and byte counts are required!");
    if (layout.stripOffset + layout.stripLength > count)
        fail("TIFF: The strip lies outside the file!");
    if (layout.samplesPerPixel < 1 || layout.samplesPerPixel > 64)
        fail("TIFF: Unsupported samples per pixel!");
    // With these limits the byte count below is at most 2^20 * 2^20 * 2 * 64 = 2^47, which fits 64
    // bits.
    if (layout.width > (1 << 20) || layout.height > (1 << 20))
        fail("TIFF: The image is too large!");

    const int32_t bytesPerPixel = 2;
    const int64_t pixelBytes = layout.width * layout.height * bytesPerPixel;
    const int64_t samples = layout.samplesPerPixel;
    const int64_t stripBytes = pixelBytes * samples;
    const int64_t ratio = compression == 1 ? 1 : compression == 32773 ? kMaxPackBitsRatio : kMaxDeflateRatio;
    const int64_t needed = stripBytes;
    // Checked before anything is allocated. A 1024 x 1024 image of one sample needs 2097152 bytes:
    // uncompressed the strip must be that long, with PackBits at least 32768 bytes and with
    // deflate at least 2033. The second test is there because array sizes are 32-bit.
    if (needed > layout.stripLength * ratio || stripBytes > std::numeric_limits<int32_t>::max())
        fail("TIFF: The strip cannot hold the image!");

    kj::Array<uint8_t> pixels;
    pixels.resize(int32_t(pixelBytes));
    // An image without pixels skips libtiff and ends with an empty pixel array.
    if (pixelBytes > 0) {
        const kj::Array<uint8_t> strip = decodeStrip(bytes, count, stripBytes, needed, compressed);
        // Each pixel keeps its first sample, whether the strip was compressed or not.
        if (samples == 1) {
            std::memcpy(pixels.data(), strip.data(), std::size_t(pixelBytes));
        } else {
            // With 4 samples per pixel the stride is 8 bytes, so bytes 0-1, 8-9, 16-17 and so on
            // are kept.
            const int64_t stride = samples * bytesPerPixel;
            for (int64_t i = 0; i < pixelBytes / bytesPerPixel; ++i)
                std::memcpy(pixels.data() + i * bytesPerPixel, strip.data() + i * stride, bytesPerPixel);
        }
    }
    // The image is written after every check has passed, so a throw leaves the caller's image as
    // it was.
    image.pixels = std::move(pixels);
    image.bytesPerPixel = bytesPerPixel;
    image.width = int32_t(layout.width);
    image.height = int32_t(layout.height);
    image.compressed = compressed;
}

void readTiff(const char* path, TiffImage& image, kj::FileSystem* files)
{
    kj::AutoPtr<kj::InStream> stream = (files ? *files : kj::WinFileSystem::instance()).openRead(path);
    const kj::Array<uint8_t> bytes = readStreamBytes(*stream);
    // Closed before decoding, so the file is not held open while a malformed TIFF is being
    // refused.
    stream->close();
    decodeTiff(bytes.data(), bytes.count(), image);
}

FloatGrid brushFromTiff(const TiffImage& image)
{
    const int32_t w = image.width;
    const int32_t h = image.height;
    FloatGrid grid(w, h);
    // The loop reads two bytes per cell whatever bytesPerPixel says. If the pixels are too few,
    // the grid goes back as constructed.
    if (grid.isEmpty() || image.pixels.count() < int64_t(w) * h * 2)
        return grid;
    const uint8_t* pixels = image.pixels.data();
    const bool srgb = image.compressed;
#pragma omp parallel for schedule(static) if (grid.cellCount() >= kParallelCheapCells / 4)
    for (int32_t y = 0; y < h; ++y) {
        // TIFF rows start at the top, so grid row 0 takes the last image row. Each iteration
        // writes its own row, which lets the loop run in parallel.
        const uint8_t* in = pixels + int64_t(h - 1 - y) * w * 2;
        float* out = grid.row(y);
        for (int32_t x = 0; x < w; ++x) {
            float v = float(u16At(in + x * 2)) * kFromU16;
            // The sRGB curve back to linear. Sample 32768 gives v of about 0.5, which becomes
            // about 0.214 for a compressed file and stays 0.5 for an uncompressed one.
            if (srgb)
                v = v <= 0.04045f ? v * 0.07739938f : std::pow(v * 0.94786733f + 0.052132703f, 2.4f);
            // Keeps rounding in the scale or in pow from leaving the 0 to 1 range.
            out[x] = std::max(std::min(v, 1.0f), 0.0f);
        }
    }
    return grid;
}

namespace {

// Red channel only; row 0 is the image's bottom row.
FloatGrid brushFromImage(const kj::Image& image)
{
    const int32_t w = image.width();
    const int32_t h = image.height();
    FloatGrid grid(w, h);
    if (grid.isEmpty())
        return grid;
    const kj::RGBA* pixels = image.pixels();
#pragma omp parallel for schedule(static) if (grid.cellCount() >= kParallelCheapCells)
    for (int32_t y = 0; y < h; ++y) {
        const kj::RGBA* in = pixels + int64_t(h - 1 - y) * w;
        float* out = grid.row(y);
        // Scales by 1/255, with no sRGB step for these images. The rounded factor can put 255 a
        // hair above 1, hence the clamp.
        for (int32_t x = 0; x < w; ++x)
            out[x] = std::max(std::min(float(in[x].r) * 0.003921569f, 1.0f), 0.0f);
    }
    return grid;
}

bool isTiffPath(const char* path)
{
    // The name alone decides the decoder; the content is not looked at.
    const kj::String file(path);
    return file.endsWith(".tif") || file.endsWith(".tiff");
}

} // namespace

FloatGrid decodeBrushImage(const uint8_t* bytes, int64_t count, bool isTiff, const char* name)
{
    if (isTiff) {
        TiffImage image;
        decodeTiff(bytes, count, image);
        return brushFromTiff(image);
    }
    // MemoryInStream takes a 32-bit length, which a larger count would not survive.
    if (count > std::numeric_limits<int32_t>::max())
        throw kj::IOException(kj::String::format("unable to load image: %s", name));
    // Named by the file, so that a refusal names it.
    kj::MemoryInStream stream(bytes, int32_t(count), kj::String(name));
    kj::Image image;
    image.load(stream);
    return brushFromImage(image);
}

kj::AutoPtr<FloatGrid> loadBrushImage(const char* path, kj::FileSystem* files)
{
    kj::FileSystem& from = files ? *files : kj::WinFileSystem::instance();
    if (isTiffPath(path)) {
        TiffImage image;
        readTiff(path, image, &from);
        return kj::AutoPtr<FloatGrid>(new FloatGrid(brushFromTiff(image)));
    }
    // TIFF paths have returned by now, which is why isTiff is passed as false below.
    kj::AutoPtr<kj::InStream> stream = from.openRead(path);
    const kj::Array<uint8_t> bytes = readStreamBytes(*stream);
    stream->close();
    return kj::AutoPtr<FloatGrid>(new FloatGrid(decodeBrushImage(bytes.data(), bytes.count(), false, path)));
}

BrushLibrary::BrushLibrary(kj::String folder, kj::FileSystem* files) : m_folder(std::move(folder)), m_files(files) {}

const FloatGrid* BrushLibrary::findBrush(const char* name) const
{
    // The result points to the grid held by the table; it is no copy.
    return m_brushes.find(kj::String(name));
}

void BrushLibrary::addBrush(const char* name, FloatGrid grid)
{
    m_brushes.insert(kj::String(name), std::move(grid));
}

void BrushLibrary::loadBrush(const char* name)
{
    static const char* const kExtensions[] = {"tif", "tiff", "tga"};
    kj::String base = m_folder;
    // An empty folder gets no separator, so the name is then used as a relative path.
    if (!base.isEmpty() && !base.endsWith("/") && !base.endsWith("\\"))
        base += "/";
    base += name;
    kj::FileSystem& files = m_files ? *m_files : kj::WinFileSystem::instance();
    for (const char* extension : kExtensions) {
        const kj::String path = kj::String::format("%s.%s", base.cStr(), extension);
        if (!files.exists(path.cStr()))
            continue;
        kj::AutoPtr<FloatGrid> grid;
        try {
            grid = loadBrushImage(path.cStr(), &files);
        } catch (const kj::IOException& error) {
            kj::String reason = error.what();
            // Trailing newlines are cut because the log line adds its own.
            while (reason.endsWith("\n"))
                reason = reason.substring(0, reason.length() - 1);
            print_message("BrushLibrary: Could not read \"%s\": %s\n", path.cStr(), reason.cStr());
            // No further extension is tried: an unreadable Rock.tif hides a good Rock.tga beside
            // it.
            return;
        }
        m_brushes.insert(kj::String(name), std::move(*grid));
        return;
    }
    print_message("BrushLibrary: Could not find \"%s\" in \"%s\"\n", name, m_folder.cStr());
}
