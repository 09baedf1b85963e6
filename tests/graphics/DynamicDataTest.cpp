/*
 * Starts the graphics hub with the medium preset and checks what init registers and how textures
 * are found by name. Results are looked up in the global resource tables, and addresses are
 * compared to tell a shared object from a second copy. The files are tiny uncompressed DDS
 * textures, each written before the lookup that needs it.
 */
#include "GameGraphicsFixture.h"

#include "engine/core/Exception.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureFile.h"
#include "engine/render/TextureFileWriter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace graphicstest;

// An uncompressed 32-bit 4 x 4 DDS file of one level.
std::string ddsTexture()
{
    kjtest::DdsSpec spec;
    spec.rgb = true;
    spec.fourCC = "";
    std::vector<uint8_t> file = kjtest::ddsHeader(spec);
    // One level of 4 x 4 texels at 4 bytes each, 64 bytes in total, has to follow the header.
    kjtest::appendCounter(file, 4 * 4 * 4);
    return std::string(file.begin(), file.end());
}

class DynamicDataTest : public GameGraphicsTest {
protected:
    void SetUp() override
    {
        GameGraphicsTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so the failure is checked
        // here before the hub is used.
        if (HasFatalFailure())
            return;
        loadPreset("Medium");
        std::filesystem::create_directories(m_dir.file("Textures"));
        StderrCapture capture;
        ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0) << capture.take();
    }
};

TEST_F(DynamicDataTest, InitMakesTheNullTextureAndTheWorldQuadGeometry)
{
    const kj::Handle<kj::SubTexture2D>& null = m_graphics->nullTexture();
    ASSERT_TRUE(null.hasValue());
    EXPECT_EQ(null->name, "null texture");
    EXPECT_EQ(null->width, 1);
    EXPECT_EQ(null->height, 1);
    EXPECT_EQ(kj::nullTexture().get(), null.get());
    ASSERT_TRUE(kj::findResource<kj::Texture2D>("null texture"));
    EXPECT_EQ(kj::findResource<kj::Texture2D>("null texture")->resource.get(), null->container);

    auto* geometry = static_cast<kj::GeometryD3D11*>(m_graphics->dynamicGeometry());
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(geometry->inputElements.size(), 4);
    EXPECT_EQ(geometry->vertexLayout->stride, 44);
    // The last attribute starts at byte 40 and its bytes fill the rest of the stride of 44. The
    // vertex buffer's 45056 bytes hold 1024 such vertices.
    EXPECT_EQ(geometry->vertexLayout->attributes[3].byteOffset, 40);
    EXPECT_EQ(geometry->vertexLayout->attributes[3].dataType, VertexDataType::UnsignedByte);
    EXPECT_EQ(geometry->vertexBuffer->size, 45056);
    EXPECT_EQ(geometry->indexBuffer->size, 3072);

    // Shutdown has to clear the global table as well, or the null texture's entry would outlive
    // the hub.
    m_graphics->shutdown();
    EXPECT_EQ(m_graphics->dynamicGeometry(), nullptr);
    EXPECT_FALSE(kj::findResource<kj::SubTexture2D>("null texture"));
}

TEST_F(DynamicDataTest, TexturesByNameLoadOnceUnderTheNameWithoutExtension)
{
    put("Textures/rock.dds", ddsTexture());
    put("Textures/rock.atlas", "atlas name=rock w=4 h=4 texeloffset=0\n  name=Pebble x=0 y=0 w=2 h=2\n");
    kj::TextureLoadParams options;
    StderrCapture capture;
    // The name asked for ends in .png and the file in .dds. The extension is dropped for the
    // resource name, so both spellings reach one texture and the count stays the same.
    kj::Handle<kj::Texture2D> rock = m_graphics->loadTexture("Textures/rock.png", options);
    EXPECT_EQ(rock.getName(), "Textures/rock");
    const int32_t count = kj::resourceCount<kj::Texture2D>();
    EXPECT_EQ(m_graphics->loadTexture("Textures/rock.dds", options).get(), rock.get());
    EXPECT_EQ(kj::resourceCount<kj::Texture2D>(), count);

    // An atlas entry comes back untouched, with its own scale-offset.
    kj::Handle<kj::SubTexture2D> pebble = m_graphics->getSubTexture("Pebble", options, 0);
    // Pebble is 2 texels wide on a page of 4, so its scale is 2 / 4 = 0.5.
    EXPECT_FLOAT_EQ(pebble->scaleOffset.x, 0.5f);

    // A plain texture gets a sub-texture over all of it.
    put("Textures/sand.dds", ddsTexture());
    kj::Handle<kj::SubTexture2D> sand = m_graphics->getSubTexture("Textures/sand.dds", options, 0);
    ASSERT_TRUE(sand.hasValue());
    EXPECT_EQ(sand->name, "Textures/sand");
    EXPECT_EQ(sand->width, 4);
    EXPECT_EQ(sand->container, kj::getResource<kj::Texture2D>("Textures/sand").get());
    EXPECT_EQ(m_graphics->getSubTexture("Textures/sand", options, 0).get(), sand.get());
    capture.take();

    // A missing file is logged and thrown on.
    StderrCapture missing;
    EXPECT_THROW(m_graphics->loadTexture("Textures/none.dds", options), kj::IOException);
    EXPECT_NE(missing.take().find("Error loading resource: "), std::string::npos);
}

} // namespace
