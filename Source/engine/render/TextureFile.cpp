/*
 * Finds a texture's file from its base name, decodes it to a kj::TextureData in a format the
 * device can store, and makes the device texture from that. DDS and PVR containers go through a
 * reader and a format converter and may bring mip levels or six faces. Plain images give a single
 * level, with alpha optionally taken from a second image. A missing 2D texture throws, while a
 * missing cube map gives a null pointer.
 */
#include "engine/render/TextureFile.h"

#include "engine/core/AutoPtr.h"
#include "engine/core/Exception.h"
#include "engine/core/Memory.h"
#include "engine/core/String.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Stream.h"
#include "engine/render/Image.h"
#include "engine/render/PixelConvert.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureD3D11.h"
#include "engine/render/TextureData.h"
#include "engine/render/TextureReader.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kj {

namespace {

// Searched in this order: with both a .jpg and a .png present, the .jpg is used.
const char* const kImageExtensions[] = {".jpg", ".png", ".tga", ".bmp"};

// Closes the stream on every path out of a load.
struct OpenFile {
    explicit OpenFile(AutoPtr<InStream> opened) : stream(std::move(opened)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (stream.get())
            stream->close();
    }
    AutoPtr<InStream> stream;
};

std::unique_ptr<TextureReader> makeReader(InStream& stream, bool pvr, int32_t skip)
{
    // The caller picks the reader from the file extension, not from the file's contents.
    if (pvr)
        return std::make_unique<TextureReaderPVR>(stream, skip);
    return std::make_unique<TextureReaderDDS>(stream, skip);
}

// The format with the same bytes as an sRGB format.
TexFormat sameBytes(TexFormat format) noexcept
{
    switch (format) {
    case TexFormat::SRGB_R8G8B8A8:
        return TexFormat::R8G8B8A8;
    case TexFormat::SRGB_BC2:
        return TexFormat::BC2;
    case TexFormat::SRGB_BC3:
        return TexFormat::BC3;
    default:
        return format;
    }
}

// The storage format for a file of fileFormat when wanted is asked for; refuses what cannot be
// stored or converted.
TexFormat containerStorage(const char* baseName, TexFormat fileFormat, TexFormat wanted)
{
    // Works on the storage format, not the requested one, so a request for R8G8B8 is judged as
    // R8G8B8A8.
    const TexFormat storage = textureStorageFormat(wanted);
    const TexFormatInfo* from = texFormatInfo(fileFormat);
    const TexFormatInfo* to = texFormatInfo(storage);
    if (!from || !to)
        throw IOException(String::format("texture %s: format %d cannot be stored", baseName, int32_t(wanted)));
    // Compressed blocks can be copied but not converted: a BC3 file may be stored as SRGB_BC3,
    // whose bytes are the same, but not as R8G8B8A8. Two uncompressed formats pass this test.
    if (fileFormat != sameBytes(storage) && (from->compressed || to->compressed))
        throw IOException(String::format("texture %s: cannot convert format %d to %d", baseName,
                                         int32_t(fileFormat), int32_t(storage)));
    return storage;
}

SharedPtr<TextureData> readContainer(FileSystem& files, const String& path, bool pvr, const char* baseName,
                                     const TextureLoadParams& params, bool cube)
{
    // Declared before the reader, so the reader is destroyed first, while its stream is still
    // open.
    OpenFile file(files.openRead(path.cStr()));
    std::unique_ptr<TextureReader> reader = makeReader(*file.stream, pvr, params.skipMipLevels);
    // Both mismatches are refused: a cube map asked for as a 2D texture, and a file without six
    // faces asked for as a cube.
    if (cube != (reader->getFaceCount() == 6))
        throw IOException(String::format(cube ? "texture %s is not a cube map" : "texture %s is a cube map",
                                         baseName));
    TexFormat source = reader->getFormat();
    // This changes the name of the source format, not the pixels. It has an effect only when no
    // explicit format is requested, as the next choice prefers params.format.
    if (params.srgb && !cube) {
        if (source == TexFormat::R8G8B8A8)
            source = TexFormat::SRGB_R8G8B8A8;
        else if (source == TexFormat::BC2)
            source = TexFormat::SRGB_BC2;
        else if (source == TexFormat::BC3)
            source = TexFormat::SRGB_BC3;
        else
            print_message("No srgb variant found.\n");
    }
    const TexFormat wanted = params.format == TexFormat::DontCare ? source : params.format;
    const TexFormat storage = containerStorage(baseName, reader->getFormat(), wanted);
    // An sRGB format is read as the format of the same bytes, then named.
    auto data = makeShared<TextureData>(reader->getWidth(), reader->getHeight(), reader->getMipLevelCount(),
                                        sameBytes(storage), TextureDataPolicy::CreateMemory, nullptr, cube);
    TexFormatConverter converter;
    converter.source = reader->getFormat();
    converter.destination = sameBytes(storage);
    reader->readLevels(*data, converter);
    // Renamed after reading, so the converter never meets the sRGB name, while the device format
    // is later chosen from it. An R8G8B8A8 file with srgb set is read as R8G8B8A8 and ends as
    // SRGB_R8G8B8A8.
    data->format = storage;
    return data;
}

// Stops at the first file that exists; path is left unchanged when there is none.
bool findImage(FileSystem& files, const char* baseName, const char* suffix, String& path)
{
    for (const char* extension : kImageExtensions) {
        String candidate = String::format("%s%s%s", baseName, suffix, extension);
        if (files.exists(candidate.cStr())) {
            path = candidate;
            return true;
        }
    }
    return false;
}

void decode(FileSystem& files, const String& path, Image& image)
{
    OpenFile file(files.openRead(path.cStr()));
    image.load(*file.stream);
}

// Pairs the decoded block with the engine's own deallocate, as the destructor of kj::TextureData
// does; the default delete would not match the allocator.
struct FreeBlock {
    void operator()(RGBA* block) const noexcept { deallocate(block); }
};

// Whether every alpha byte is 255; a file without an alpha channel is not read.
bool opaque(const Image& image) noexcept
{
    if (!image.hasAlpha())
        return true;
    const int64_t count = int64_t(image.width()) * image.height();
    const uint8_t* texels = reinterpret_cast<const uint8_t*>(image.pixels());
    // One AND over whole texels, without an early exit in the loop.
    uint32_t all = 0xFFFFFFFFu;
    // A single alpha byte below 255 clears a bit that stays cleared: 255 and 254 combine to 254.
    // An image of no texels keeps all bits set and counts as opaque.
    for (int64_t i = 0; i < count; ++i) {
        uint32_t texel;
        std::memcpy(&texel, texels + 4 * i, 4);
        all &= texel;
    }
    // On a little-endian machine the fourth byte of a texel, its alpha, is the top byte of the
    // word.
    return all >> 24 == 255;
}

SharedPtr<TextureData> readImage(FileSystem& files, const char* baseName, const TextureLoadParams& params)
{
    String colourPath, alphaPath;
    const bool hasColour = findImage(files, baseName, "", colourPath);
    // For the base name Stone this looks for StoneAlpha.jpg, StoneAlpha.png and so on; either
    // image is enough on its own.
    bool hasAlphaImage = findImage(files, baseName, "Alpha", alphaPath);
    if (!hasColour && !hasAlphaImage)
        throw IOException(String::format("texture %s not found!", baseName));
    Image image;
    if (hasColour)
        decode(files, colourPath, image);
    if (hasAlphaImage) {
        Image alpha;
        decode(files, alphaPath, alpha);
        // Without a colour image the texture takes its size from the alpha image, so the size test
        // below compares equal extents.
        if (!hasColour)
            image.allocatePixels(alpha.width(), alpha.height());
        if (alpha.width() != image.width() || alpha.height() != image.height()) {
            print_message("alpha image %s is %dx%d, not %dx%d like %s; ignored\n", alphaPath.cStr(), alpha.width(),
                          alpha.height(), image.width(), image.height(), colourPath.cStr());
            // Cleared so that the 16-bit decision further down depends on the colour image's own
            // alpha again.
            hasAlphaImage = false;
        } else {
            const int64_t count = int64_t(image.width()) * image.height();
            // Alpha comes from the red channel, so the second image is expected to be greyscale;
            // its own alpha is not used.
            for (int64_t i = 0; i < count; ++i)
                image.pixels()[i].a = alpha.pixels()[i].r;
        }
    }
    const int32_t width = image.width(), height = image.height();
    TexFormat storage = textureStorageFormat(params.format);
    // Only a 16-bit request tells an opaque image from one with alpha: every other one keeps the
    // texels as 8-bit RGBA, whose alpha bytes an opaque image has at 255 already.
    if (!hasAlphaImage && storage == TexFormat::R5G6B5 && opaque(image)) {
        TexFormatConverter converter;
        converter.source = TexFormat::R8G8B8X8;
        converter.destination = TexFormat::R5G6B5;
        // Converts in place. The two-byte results fill half of the block: at 64 x 64, 8,192 of
        // 16,384 bytes. The block keeps its full size, which the adopting constructor allows.
        converter.convert(width * height, image.pixels(), image.pixels());
    } else {
        // Any other request ends here as well, including one for a block format: images are not
        // compressed on loading.
        storage = TexFormat::R8G8B8A8;
    }
    // The decoded block becomes the payload.
    std::unique_ptr<RGBA, FreeBlock> pixels(image.releasePixels());
    // The unique_ptr keeps the block until the constructor has succeeded, so a throw frees it.
    // Releasing it straight afterwards prevents a second free, since the data now owns it.
    auto data = makeShared<TextureData>(TextureData::AdoptBlock{}, width, height, storage, pixels.get());
    pixels.release();
    return data;
}

} // namespace

// Expands formats without a device counterpart to R8G8B8A8 and gives Invalid for the PVRTC and
// ETC1 formats, which Direct3D 11 cannot sample. Formats with an info entry pass through
// unchanged.
TexFormat textureStorageFormat(TexFormat format) noexcept
{
    switch (format) {
    case TexFormat::L8A8:
    case TexFormat::R4G4B4A4:
    case TexFormat::R8G8B8:
    case TexFormat::A8R8G8B8:
    case TexFormat::R8G8B8X8:
        return TexFormat::R8G8B8A8;
    case TexFormat::PVRTC2_RGB:
    case TexFormat::PVRTC2_RGBA:
    case TexFormat::PVRTC4_RGB:
    case TexFormat::PVRTC4_RGBA:
    case TexFormat::ETC1_RGB:
        return TexFormat::Invalid;
    default:
        return texFormatInfo(format) ? format : TexFormat::Invalid;
    }
}

// A container takes precedence over images, and DDS over PVR. Once a container exists its errors
// are thrown on; there is no fallback to the next kind of file.
SharedPtr<TextureData> loadTexture2DFile(FileSystem& files, const char* baseName, const TextureLoadParams& params)
{
    const String dds = String::format("%s.dds", baseName);
    if (files.exists(dds.cStr()))
        return readContainer(files, dds, false, baseName, params, false);
    const String pvr = String::format("%s.pvr", baseName);
    if (files.exists(pvr.cStr()))
        return readContainer(files, pvr, true, baseName, params, false);
    return readImage(files, baseName, params);
}

SharedPtr<Texture2D> loadTexture2D(FileSystem& files, const char* baseName, const TextureLoadParams& params)
{
    // The pixels belong to this local pointer and are freed on return, after the renderer has made
    // the texture from them.
    const SharedPtr<TextureData> data = loadTexture2DFile(files, baseName, params);
    return SharedPtr<Texture2D>(
        RendererD3D11::createTexture2D(String(baseName), params.filterMode, *data, params.generateMips));
}

SharedPtr<TextureCube> loadTextureCubeFile(FileSystem& files, const char* baseName, const TextureLoadParams& params)
{
    const String pvr = String::format("%s.pvr", baseName);
    const String dds = String::format("%s.dds", baseName);
    // Here PVR comes before DDS, the reverse of the order for 2D textures.
    const bool isPvr = files.exists(pvr.cStr());
    if (!isPvr && !files.exists(dds.cStr())) {
        print_message("cubemap not found!\n");
        return SharedPtr<TextureCube>();
    }
    TextureLoadParams cubeParams = params;
    // Cube maps keep the format named in the file unless params.format asks for another. The flag
    // is cleared on a copy, as params belongs to the caller.
    cubeParams.srgb = false;
    const SharedPtr<TextureData> data = readContainer(files, isPvr ? pvr : dds, isPvr, baseName, cubeParams, true);
    // The width serves as edge length, and the constructor compares the height with it. Faces that
    // are not square therefore give a texture object without device storage, not a null pointer.
    return SharedPtr<TextureCube>(
        new TextureCube_D3D11(String(baseName), data->width, data->mipLevels, data->format, params.filterMode, *data));
}

} // namespace kj
