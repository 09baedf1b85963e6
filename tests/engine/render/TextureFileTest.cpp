// Loading texture files by base name from a folder on disk: which file is taken, formats and
// sRGB variants, the alpha companion image, and the files that are refused.
#include "engine/core/Exception.h"
#include "engine/gpu/Device.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/io/WinFileSystem.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TextureD3D11.h"
#include "engine/render/TextureData.h"
#include "engine/render/TextureFile.h"
#include "TextureFileWriter.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kjtest::pvrChannels;

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Binary mode matters on Windows, where text mode would write each byte 10 as 13, 10 and shift
    // the rest. The stream closes at the end of the function, so the file is complete before a
    // loader opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Uncompressed true-colour TGA, top row first, from RGBA texels.
std::vector<uint8_t> tga(int w, int h, const std::vector<uint8_t>& rgba)
{
    // The TGA header is 18 bytes and its unset fields stay 0: no image id, no colour map, origin
    // at 0.
    std::vector<uint8_t> out(18, 0);
    // Type 2 is uncompressed true colour, so the texels follow the header directly.
    out[2] = 2;
    // Width and height are 16-bit little-endian, low byte first: 300 is stored as 44, 1.
    out[12] = uint8_t(w);
    out[13] = uint8_t(w >> 8);
    out[14] = uint8_t(h);
    out[15] = uint8_t(h >> 8);
    out[16] = 32;
    // Bit 5 puts the first row at the top; without it the rows would be read bottom up. The low
    // four bits announce 8 alpha bits per texel.
    out[17] = 0x28;
    // TGA stores blue, green, red, alpha, so red and blue change places here. The bound drops an
    // incomplete last texel instead of reading past the input.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        out.push_back(rgba[i + 2]);
        out.push_back(rgba[i + 1]);
        out.push_back(rgba[i]);
        out.push_back(rgba[i + 3]);
    }
    return out;
}

// channels: 4 for RGBA texels, 3 for RGB, 2 for grey and alpha.
std::vector<uint8_t> png(int w, int h, const std::vector<uint8_t>& rgba, int channels = 4)
{
    std::vector<uint8_t> out;
    // stb hands its output to a callback, which lets the file be built without touching the disk.
    // The last argument is the row stride in bytes, so the rows must be tightly packed.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            // A lambda passed as a C function pointer cannot capture, so the output vector arrives
            // through the context pointer. Appending keeps the result right however many pieces
            // the data comes in.
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, w, h, channels, rgba.data(), w * channels);
    return out;
}

// The byte count is independent of the size in the header, so a caller can write a file that is
// shorter than it claims to be.
std::vector<uint8_t> ddsFile(kjtest::DdsSpec spec, size_t bytes)
{
    std::vector<uint8_t> file = kjtest::ddsHeader(spec);
    kjtest::appendCounter(file, bytes);
    return file;
}

// Gives each test an empty folder and loads from it by base name. The extension is left to the
// loader, so the files a test puts there decide which one is taken.
class TextureFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an aborted earlier run may have left. A stray Rock.dds would otherwise be
        // picked instead of the file under test.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Writing a name again replaces the old contents, which several tests use to swap the file
    // between two loads.
    void put(const char* name, const std::vector<uint8_t>& bytes) { writeFile(m_dir + "/" + name, bytes); }
    std::string base(const char* name = "Rock") const { return m_dir + "/" + name; }
    kj::SharedPtr<kj::TextureData> load(const kj::TextureLoadParams& params = {}, const char* name = "Rock")
    {
        return kj::loadTexture2DFile(m_files, base(name).c_str(), params);
    }

    // One folder per test: the tests run as parallel processes.
    std::string m_dir =
        std::string("texture_file_test_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    kj::WinFileSystem m_files;
};

// The spec stores the pointer, so the code must outlive it, as a string literal does. It needs at
// least four characters unless the caller sets rgb afterwards, since fourCC() reads four. The mip
// count stays 1 until changed.
kjtest::DdsSpec dxt(uint32_t w, uint32_t h, const char* code, bool cube = false)
{
    kjtest::DdsSpec s;
    s.width = w;
    s.height = h;
    s.fourCC = code;
    s.cube = cube;
    return s;
}

TEST_F(TextureFileTest, PrefersDdsThenPvrThenImagesInOrder)
{
    kjtest::PvrSpec p;
    p.pixelFormat = pvrChannels("rgba", 8, 8, 8, 8);
    std::vector<uint8_t> pvrBytes = kjtest::pvrHeader(p);
    // The default spec is 4 x 4, and 16 texels of 4 bytes are 64.
    kjtest::appendCounter(pvrBytes, 64);
    put("Rock.pvr", pvrBytes);
    put("Rock.dds", ddsFile(dxt(4, 4, "DXT5"), 16));
    EXPECT_EQ(load()->format, TexFormat::BC3);
    // Both files were present for the first load. With the DDS gone the same base name has to lead
    // to the PVR, and the different formats tell which file was read.
    std::filesystem::remove(base() + ".dds");
    EXPECT_EQ(load()->format, TexFormat::R8G8B8A8);

    // A PNG comes before a TGA of the same name.
    put("Stone.png", png(1, 1, {10, 20, 30, 255}));
    put("Stone.tga", tga(1, 1, {90, 90, 90, 255}));
    const auto stone = load({}, "Stone");
    // Red is 10 in the PNG and 90 in the TGA, so the first byte identifies the source.
    EXPECT_EQ(stone->data[0], 10);
}

TEST_F(TextureFileTest, DecidesTheFormatOfAnImage)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> rgba;
        TexFormat requested;
        TexFormat format;
        std::vector<uint8_t> bytes;
        int channels = 4;
    };
    // R5G6B5 texels are 16-bit little-endian: pure red is 0xF800, stored as 00 F8, and pure blue
    // 0x001F, stored as 1F 00. The request is honoured when all texels are opaque; a single alpha
    // of 254 is enough to keep R8G8B8A8. Sources without an alpha channel count as opaque and are
    // filled with 255, and grey is spread over red, green and blue.
    const Case cases[] = {
        {"opaque", {1, 2, 3, 255, 4, 5, 6, 255}, TexFormat::DontCare, TexFormat::R8G8B8A8,
         {1, 2, 3, 255, 4, 5, 6, 255}},
        {"one alpha 254 kept", {1, 2, 3, 255, 4, 5, 6, 254}, TexFormat::DontCare, TexFormat::R8G8B8A8,
         {1, 2, 3, 255, 4, 5, 6, 254}},
        {"opaque to R5G6B5", {255, 0, 0, 255, 0, 0, 255, 255}, TexFormat::R5G6B5, TexFormat::R5G6B5,
         {0x00, 0xF8, 0x1F, 0x00}},
        {"one alpha 254 not to R5G6B5", {255, 0, 0, 255, 0, 0, 255, 254}, TexFormat::R5G6B5, TexFormat::R8G8B8A8,
         {255, 0, 0, 255, 0, 0, 255, 254}},
        {"no alpha channel to R5G6B5", {255, 0, 0, 0, 0, 255}, TexFormat::R5G6B5, TexFormat::R5G6B5,
         {0x00, 0xF8, 0x1F, 0x00}, 3},
        {"no alpha channel", {1, 2, 3, 4, 5, 6}, TexFormat::DontCare, TexFormat::R8G8B8A8,
         {1, 2, 3, 255, 4, 5, 6, 255}, 3},
        {"grey and alpha to R5G6B5", {0, 255, 255, 128}, TexFormat::R5G6B5, TexFormat::R8G8B8A8,
         {0, 0, 0, 255, 255, 255, 255, 128}, 2},
    };
    // Each case overwrites the same Rock.png, so no other extension may be left in the folder to
    // compete with it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("Rock.png", png(2, 1, c.rgba, c.channels));
        kj::TextureLoadParams params;
        params.format = c.requested;
        params.srgb = true;   // no effect on images
        const auto data = load(params);
        EXPECT_EQ(data->format, c.format);
        // Compares as many bytes as the case lists: 8 for two RGBA texels, 4 for two R5G6B5 ones.
        EXPECT_EQ(std::vector<uint8_t>(data->data, data->data + c.bytes.size()), c.bytes);
    }
}

TEST_F(TextureFileTest, TakesAlphaFromTheCompanionImage)
{
    // Alone: white, alpha from the companion's red.
    put("RockAlpha.tga", tga(2, 1, {7, 0, 0, 255, 200, 0, 0, 255}));
    auto data = load();
    EXPECT_EQ(data->format, TexFormat::R8G8B8A8);
    EXPECT_EQ(std::vector<uint8_t>(data->data, data->data + 8),
              (std::vector<uint8_t>{255, 255, 255, 7, 255, 255, 255, 200}));

    // With a colour image of another extension.
    put("Rock.png", png(2, 1, {1, 2, 3, 255, 4, 5, 6, 255}));
    // Colour now comes from the PNG, while its own alpha of 255 gives way to the companion's red
    // values 7 and 200.
    data = load();
    EXPECT_EQ(std::vector<uint8_t>(data->data, data->data + 8), (std::vector<uint8_t>{1, 2, 3, 7, 4, 5, 6, 200}));

    // Of another size: ignored with a log line, not read past either image.
    put("RockAlpha.tga", tga(1, 1, {9, 0, 0, 255}));
    // Begins just before the load whose message matters, so nothing logged earlier can satisfy the
    // search.
    kjtest::StderrCapture capture;
    data = load();
    EXPECT_NE(capture.take().find("ignored"), std::string::npos);
    // The image falls back to its own alpha, and the load still succeeds.
    EXPECT_EQ(std::vector<uint8_t>(data->data, data->data + 8), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST_F(TextureFileTest, AppliesSrgbAndConversionsToContainerFiles)
{
    kj::TextureLoadParams srgb;
    srgb.srgb = true;
    put("Rock.dds", ddsFile(dxt(4, 4, "DXT5"), 16));
    EXPECT_EQ(load(srgb)->format, TexFormat::SRGB_BC3);
    // Replaces the DXT5 file. One 4 x 4 ATI1 block is 8 bytes.
    put("Rock.dds", ddsFile(dxt(4, 4, "ATI1"), 8));
    kjtest::StderrCapture capture;
    // A format without an sRGB twin is loaded as it is, with a log line and no exception.
    EXPECT_EQ(load(srgb)->format, TexFormat::BC4_UNORM);
    EXPECT_NE(capture.take().find("No srgb variant found."), std::string::npos);

    kjtest::DdsSpec bgra = dxt(1, 1, "");
    // Selects the default masks of the spec. With red at 0x00FF0000 and blue at 0x000000FF, a
    // texel lies in the file as blue, green, red, alpha.
    bgra.rgb = true;
    std::vector<uint8_t> file = kjtest::ddsHeader(bgra);
    for (uint8_t b : {1, 2, 3, 4})
        file.push_back(b);
    put("Rock.dds", file);
    auto kept = load();
    // Without a requested format the file's own order is kept and no channel moves.
    EXPECT_EQ(kept->format, TexFormat::B8G8R8A8);
    EXPECT_EQ(std::vector<uint8_t>(kept->data, kept->data + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    kj::TextureLoadParams rgba;
    rgba.format = TexFormat::R8G8B8A8;
    // The same file with R8G8B8A8 requested: 1, 2, 3, 4 becomes 3, 2, 1, 4, with green and alpha
    // in place.
    auto swapped = load(rgba);
    EXPECT_EQ(swapped->format, TexFormat::R8G8B8A8);
    EXPECT_EQ(std::vector<uint8_t>(swapped->data, swapped->data + 4), (std::vector<uint8_t>{3, 2, 1, 4}));

    // R4G4B4A4 is stored as 8-bit RGBA with its colours, not white.
    kjtest::PvrSpec p;
    p.width = p.height = 1;
    p.pixelFormat = pvrChannels("rgba", 4, 4, 4, 4);
    p.channelType = 4;
    std::vector<uint8_t> pvrBytes = kjtest::pvrHeader(p);
    // The two bytes form 0x2C84, low byte first, with red in the top four bits: 2, C, 8, 4. Each
    // is widened by repeating its digit, so they become 22, CC, 88, 44.
    pvrBytes.push_back(0x84);
    pvrBytes.push_back(0x2C);
    // DDS files win over PVR files in the 2D loader, so the old one has to go first.
    std::filesystem::remove(base() + ".dds");
    put("Rock.pvr", pvrBytes);
    auto widened = load();
    EXPECT_EQ(widened->format, TexFormat::R8G8B8A8);
    EXPECT_EQ(std::vector<uint8_t>(widened->data, widened->data + 4), (std::vector<uint8_t>{0x22, 0xCC, 0x88, 0x44}));
}

TEST_F(TextureFileTest, RefusesWhatCannotBeLoaded)
{
    // A try block instead of EXPECT_THROW, because the message is checked as well as the type. It
    // must contain the base name as it was given.
    try {
        kj::loadTexture2DFile(m_files, "Textures/Rock", {});
        ADD_FAILURE() << "no exception";
    } catch (const kj::IOException& e) {
        EXPECT_STREQ(e.what(), "texture Textures/Rock not found!");
    }
    struct Case {
        const char* name;
        const char* file;
        std::vector<uint8_t> bytes;
        TexFormat requested;
    };
    kjtest::PvrSpec pvrtc;
    pvrtc.width = pvrtc.height = 8;
    // This value has no channel names in its low bytes; the PVR reader takes it for PVRTC4_RGBA.
    // At 4 bits per texel, 8 x 8 needs the 32 bytes appended below, so the file itself is complete
    // and it is the format that gets refused.
    pvrtc.pixelFormat = 3;
    std::vector<uint8_t> pvrtcBytes = kjtest::pvrHeader(pvrtc);
    kjtest::appendCounter(pvrtcBytes, 32);
    // In the cut-short row the header promises 16 x 16 blocks of 16 bytes, 4096 in all, and 100
    // follow. The other container rows carry all their texel bytes, so they fail for the reason in
    // their name.
    const Case cases[] = {
        // Six faces into the one of a 2D texture.
        {"cube map", "Rock.dds", ddsFile(dxt(4, 4, "DXT5", true), 16 * 6), TexFormat::DontCare},
        {"PVRTC cannot be stored", "Rock.pvr", pvrtcBytes, TexFormat::DontCare},
        {"block-compressed to RGBA", "Rock.dds", ddsFile(dxt(4, 4, "DXT5"), 16), TexFormat::R8G8B8A8},
        {"unsupported fourCC", "Rock.dds", ddsFile(dxt(4, 4, "DXT1"), 8), TexFormat::DontCare},
        {"cut short", "Rock.dds", ddsFile(dxt(64, 64, "DXT5"), 100), TexFormat::DontCare},
        {"not an image", "Rock.png", {1, 2, 3, 4, 5}, TexFormat::DontCare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the folder between cases. Otherwise a Rock.dds from an earlier case would be
        // found before the Rock.pvr or Rock.png of a later one, and the wrong file would be
        // refused.
        SetUp();
        put(c.file, c.bytes);
        kj::TextureLoadParams params;
        params.format = c.requested;
        // Keeps the expected error messages out of the test output.
        kjtest::StderrCapture capture;
        EXPECT_THROW(load(params), kj::IOException);
    }
}

// The same files onto the OpenGL device, read back level by level.
class TextureFileDeviceTest : public TextureFileTest {
protected:
    // Makes the folder first, then the device. Where no suitable context can be created, the tests
    // are skipped and do not fail.
    void SetUp() override
    {
        TextureFileTest::SetUp();
        // The factory has to be in place before initialize, which creates the device through it.
        RendererD3D11::setDeviceFactory(&kj::gpu::createGlDevice);
        // A null result means success; otherwise it is the text of the error.
        if (const char* error = RendererD3D11::initialize({64, 32}, 32, 1)) {
            // TearDown still runs after a skip in SetUp, so on this path release is called twice
            // and has to tolerate that.
            RendererD3D11::release();
            GTEST_SKIP() << "no OpenGL 4.5 core context: " << error;
        }
    }
    void TearDown() override
    {
        // The device goes before the folder, the reverse of the order in SetUp.
        RendererD3D11::release();
        TextureFileTest::TearDown();
    }

    // Level `level` of slice (or cube face) `slice`, as the device's bytes of the format.
    static std::vector<uint8_t> read(kj::gpu::Texture2D& texture, uint32_t level, uint32_t slice, uint32_t size)
    {
        std::vector<uint8_t> bytes(size);
        // A failed read is recorded without ending the test, and the caller then compares the
        // zero-filled buffer as well.
        EXPECT_TRUE(RendererD3D11::device()->immediateContext().readSubresource(texture, level, slice, bytes.data(),
                                                                                 size));
        return bytes;
    }
};

TEST_F(TextureFileDeviceTest, Loads2DTexturesWithEveryLevel)
{
    put("Rock.png", png(2, 1, {1, 2, 3, 255, 4, 5, 6, 77}));
    kj::TextureLoadParams params;
    params.filterMode = 1;
    const kj::SharedPtr<kj::Texture2D> image = kj::loadTexture2D(m_files, base().c_str(), params);
    ASSERT_TRUE(image.get());
    // The texture is named after the base path it was asked for, without the extension that was
    // found.
    EXPECT_EQ(std::string(image->m_name.cStr()), base());
    EXPECT_EQ(image->m_baseWidth, 2);
    EXPECT_EQ(image->m_baseHeight, 1);
    EXPECT_EQ(image->m_filterMode, kj::FilterMode::Bilinear);
    std::vector<uint8_t> texels(8);
    ASSERT_TRUE(kj::Texture2D_D3D11::readBack(static_cast<kj::Texture2D_D3D11&>(*image), texels.data()));
    EXPECT_EQ(texels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 77}));

    // Block-compressed levels 8x8, 4x4, 2x2 and 1x1 go to the device as the file has them.
    kjtest::DdsSpec spec = dxt(8, 8, "DXT5");
    // Must be set before ddsFile copies the spec. The chain is then 4 blocks for 8 x 8 and one
    // block for each smaller level: 64 + 3 x 16 = 112 bytes.
    spec.mipCount = 4;
    put("Stone.dds", ddsFile(spec, 64 + 16 * 3));
    const kj::SharedPtr<kj::Texture2D> blocks = kj::loadTexture2D(m_files, base("Stone").c_str(), {});
    ASSERT_TRUE(blocks.get());
    EXPECT_EQ(blocks->m_format, TexFormat::BC3);
    EXPECT_EQ(blocks->m_numMipLevels, 4);
    kj::gpu::Texture2D& device = *static_cast<kj::Texture2D_D3D11&>(*blocks).deviceTexture();
    std::vector<uint8_t> file;
    // Rebuilds the texel bytes without the header. The counter starts at 0 as in ddsFile, so
    // offsets here are offsets into the level data.
    kjtest::appendCounter(file, 64 + 16 * 3);
    const uint32_t offsets[] = {0, 64, 80, 96};
    for (uint32_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        const uint32_t size = level == 0 ? 64 : 16;
        // Compared as raw blocks, so a level that was decoded, recompressed or taken from another
        // offset would differ.
        EXPECT_EQ(read(device, level, 0, size),
                  std::vector<uint8_t>(file.begin() + offsets[level], file.begin() + offsets[level] + size));
    }
}

TEST_F(TextureFileDeviceTest, LoadsCubeMapsFaceByFace)
{
    // 2x2 BGRA faces of two levels: 16 + 4 bytes a face.
    kjtest::DdsSpec spec = dxt(2, 2, "", true);
    spec.rgb = true;
    spec.mipCount = 2;
    // A DDS cube keeps each face's whole chain together, so six runs of 20 bytes follow the
    // header.
    put("Sky.dds", ddsFile(spec, 6 * 20));
    kj::TextureLoadParams params;
    params.format = TexFormat::R8G8B8A8;
    params.srgb = true; // not for cube maps
    const kj::SharedPtr<kj::TextureCube> cube = kj::loadTextureCubeFile(m_files, base("Sky").c_str(), params);
    ASSERT_TRUE(cube.get());
    EXPECT_EQ(cube->m_format, TexFormat::R8G8B8A8);
    EXPECT_EQ(cube->m_baseEdgeLength, 2);
    EXPECT_EQ(cube->m_numMipLevels, 2);
    kj::gpu::Texture2D& device = *static_cast<kj::TextureCube_D3D11&>(*cube).deviceTexture();
    std::vector<uint8_t> file;
    kjtest::appendCounter(file, 6 * 20);
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < 2; ++level) {
            SCOPED_TRACE(testing::Message() << "face " << face << " level " << level);
            // Face 5, level 1 lies at 5 x 20 + 16 = 116. Its four bytes 116 to 119 come back as
            // 118, 117, 116, 119 after the swap to RGBA.
            const uint32_t at = face * 20 + (level ? 16 : 0), size = level ? 4 : 16;
            std::vector<uint8_t> want;
            for (uint32_t i = at; i < at + size; i += 4)
                want.insert(want.end(), {file[i + 2], file[i + 1], file[i], file[i + 3]});
            EXPECT_EQ(read(device, level, face, size), want);
        }
    }

    // A PVR file of the same name comes first.
    kjtest::PvrSpec pvr;
    pvr.width = pvr.height = 1;
    pvr.faces = 6;
    pvr.pixelFormat = pvrChannels("rgba", 8, 8, 8, 8);
    std::vector<uint8_t> pvrBytes = kjtest::pvrHeader(pvr);
    // Starting at 100 keeps these bytes apart from the DDS ones. Each face is one 4-byte texel, so
    // face 5 begins at 100 + 20 = 120.
    kjtest::appendCounter(pvrBytes, 6 * 4, 100);
    put("Sky.pvr", pvrBytes);
    const kj::SharedPtr<kj::TextureCube> fromPvr = kj::loadTextureCubeFile(m_files, base("Sky").c_str(), {});
    ASSERT_TRUE(fromPvr.get());
    // Sky.dds is still in the folder with an edge of 2; an edge of 1 shows that the PVR was
    // chosen. The 2D loader looks in the opposite order.
    EXPECT_EQ(fromPvr->m_baseEdgeLength, 1);
    kj::gpu::Texture2D& pvrDevice = *static_cast<kj::TextureCube_D3D11&>(*fromPvr).deviceTexture();
    EXPECT_EQ(read(pvrDevice, 0, 5, 4), (std::vector<uint8_t>{120, 121, 122, 123}));
}

TEST_F(TextureFileDeviceTest, AMissingCubeMapIsEmptyAndAFlatFileIsRefused)
{
    kjtest::StderrCapture capture;
    // A missing cube map gives an empty pointer and a log line, so callers must test the result.
    EXPECT_FALSE(kj::loadTextureCubeFile(m_files, base("Sky").c_str(), {}).get());
    EXPECT_NE(capture.take().find("cubemap not found!"), std::string::npos);

    put("Sky.dds", ddsFile(dxt(4, 4, "DXT5"), 16));
    // A file that exists but has one face is an error and not an empty result.
    EXPECT_THROW(kj::loadTextureCubeFile(m_files, base("Sky").c_str(), {}), kj::IOException);
    // The 2D loader, unlike the cube one, throws when no file is found.
    EXPECT_THROW(kj::loadTexture2D(m_files, base("Missing").c_str(), {}), kj::IOException);
}

} // namespace
