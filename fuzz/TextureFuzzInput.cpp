/*
 * Uses the first two input bytes to choose a route and a number of mip levels to skip, and treats
 * the rest as a texture file. The file is either read from memory by the DDS or PVR reader, or
 * written to a temporary folder and opened by the 2D loader. An IOException counts as a proper
 * refusal; other exceptions escape, and a result that breaks a rule aborts.
 */
#include "TextureFuzzInput.h"

#include "FuzzSeed.h"

#include "engine/core/Exception.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/render/PixelConvert.h"
#include "engine/render/TextureData.h"
#include "engine/render/TextureFile.h"
#include "engine/render/TextureReader.h"

#include "engine/render/TextureFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kj::fuzz {

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "texture fuzz: %s\n", what);
    std::abort();
}

void readAll(TextureReader& reader, int64_t fileSize)
{
    const TexFormat format = reader.getFormat();
    if (reader.getWidth() < 1 || reader.getHeight() < 1 || reader.getMipLevelCount() < 1 ||
        reader.getMipLevelCount() > TextureData::kMaxMipLevels)
        broken("a reader kept a size or level count it cannot hold");
    // Checked before the pixel memory is made: a header can claim a huge size, but the first kept
    // level has to fit in the bytes given, which limits the allocation below.
    if (detail::textureLevelBytes(reader.getWidth(), reader.getHeight(), format) > fileSize)
        broken("a reader kept a level longer than the file");
    TextureData data(reader.getWidth(), reader.getHeight(), reader.getMipLevelCount(), format,
                     TextureDataPolicy::CreateMemory, nullptr, reader.getFaceCount() == 6);
    TexFormatConverter converter;
    // Equal source and destination formats ask for the levels in the format of the file.
    converter.source = converter.destination = format;
    reader.readLevels(data, converter);
}

void runReader(const uint8_t* data, std::size_t size, bool pvr, int32_t skip)
{
    // Reading uses up the stream, so each pass makes its own stream and reader. The first pass
    // checks the sizes and reads the format as stored; the second is reached only if that
    // succeeded, and converts uncompressed formats to R8G8B8A8.
    for (bool convert : {false, true}) {
        MemoryInStream in(data, int32_t(size));
        std::unique_ptr<TextureReader> reader;
        if (pvr)
            reader = std::make_unique<TextureReaderPVR>(in, skip);
        else
            reader = std::make_unique<TextureReaderDDS>(in, skip);
        const TexFormatInfo* info = texFormatInfo(reader->getFormat());
        if (!info)
            broken("a reader kept a format without a table row");
        if (!convert) {
            readAll(*reader, int64_t(size));
        } else if (!info->compressed) {
            TextureData target(reader->getWidth(), reader->getHeight(), reader->getMipLevelCount(),
                               TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr,
                               reader->getFaceCount() == 6);
            TexFormatConverter converter;
            converter.source = reader->getFormat();
            reader->readLevels(target, converter);
        }
    }
}

void runLoader(const uint8_t* data, std::size_t size, const char* extension, int32_t skip)
{
    // The process id in the name keeps fuzzers that run side by side from overwriting each other's
    // file.
    static const std::string folder =
        (std::filesystem::temp_directory_path() / ("kj_texture_fuzz_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::string base = folder + "/T";
    // The loader gets the base name without an extension, so a file left over from an earlier
    // input could be picked instead. One is left whenever the loader throws, as the removal at the
    // end is then passed over.
    for (const char* other : {".dds", ".pvr", ".png"})
        std::filesystem::remove(base + other);
    {
        // The enclosing block closes the stream, so the bytes are written out before the loader
        // opens the file.
        std::ofstream out(base + extension, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    WinFileSystem files;
    TextureLoadParams params;
    params.skipMipLevels = skip;
    params.srgb = (skip & 1) != 0;
    const SharedPtr<TextureData> loaded = loadTexture2DFile(files, base.c_str(), params);
    if (!loaded.get() || loaded->faces != 1)
        broken("the 2D loader made other than one face");
    std::filesystem::remove(base + extension);
}

} // namespace

void runTextureInput(const uint8_t* data, std::size_t size)
{
    if (size < 2 || size > std::size_t(INT32_MAX))
        return;
    // The bytes 7 and 9, for example, give mode 2 and skip 1: the rest is loaded as a .dds file
    // with one level skipped and, because skip is odd, with srgb set.
    const uint8_t mode = data[0] % 5;
    const int32_t skip = data[1] % 8;
    data += 2;
    size -= 2;
    try {
        switch (mode) {
        case 0:
            runReader(data, size, false, skip);
            break;
        case 1:
            runReader(data, size, true, skip);
            break;
        case 2:
            runLoader(data, size, ".dds", skip);
            break;
        case 3:
            runLoader(data, size, ".pvr", skip);
            break;
        default:
            runLoader(data, size, ".png", skip);
            break;
        }
    } catch (const IOException&) {
    }
}

void writeTextureSeeds(const char* folder)
{
    using namespace kjtest;
    auto seed = [folder](const char* name, uint8_t mode, std::vector<uint8_t> file) {
        // The file is taken by value, so the same bytes can be passed again for another mode. The
        // 1 after the mode becomes the skip count.
        file.insert(file.begin(), {mode, 1});
        writeSeed(folder, name, file.data(), int32_t(file.size()));
    };
    DdsSpec dxt5;
    dxt5.width = dxt5.height = 16;
    dxt5.mipCount = 3;
    std::vector<uint8_t> dds = ddsHeader(dxt5);
    // DXT5 stores 16 bytes per block of 4 by 4 pixels: 16 blocks for the 16 by 16 level, 4 for 8
    // by 8 and 1 for 4 by 4.
    appendCounter(dds, 256 + 64 + 16);
    seed("seed-dds-dxt5", 0, dds);
    seed("seed-load-dds-dxt5", 2, dds);

    DdsSpec cube;
    cube.width = cube.height = 4;
    cube.rgb = true;
    cube.cube = true;
    std::vector<uint8_t> cubeFile = ddsHeader(cube);
    // 4 by 4 pixels of 4 bytes for six faces, 384 bytes in all.
    appendCounter(cubeFile, 4 * 4 * 4 * 6);
    seed("seed-dds-cube-bgra", 0, cubeFile);

    PvrSpec rgba4;
    rgba4.width = rgba4.height = 4;
    rgba4.mipCount = 2;
    rgba4.metadata = 8;
    rgba4.pixelFormat = pvrChannels("rgba", 4, 4, 4, 4);
    rgba4.channelType = 4;
    std::vector<uint8_t> pvr = pvrHeader(rgba4);
    // Four channels of 4 bits make 2 bytes per pixel: 32 bytes for the 4 by 4 level and 8 for the
    // 2 by 2 one.
    appendCounter(pvr, 32 + 8);
    seed("seed-pvr-rgba4444", 1, pvr);
    seed("seed-load-pvr-rgba4444", 3, pvr);
}

} // namespace kj::fuzz
