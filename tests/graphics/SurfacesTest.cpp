/*
 * Starts the graphics hub at a quality preset, has it build its render surfaces for a chosen
 * window size, and checks the result through the resource registry, where each surface is looked
 * up by name. The settings in m_config decide which surfaces exist and how large they are, so a
 * test edits them after loading a preset and before the call that builds. The later tests follow
 * lifetimes: a rebuild replaces surfaces under their old names and repoints their sub-textures,
 * while a shutdown empties the sub-textures that are still held. The last test covers the split
 * between starting the hub on one thread and building the surfaces on the device's own.
 */
#include "GameGraphicsFixture.h"

#include "engine/render/FrameBuffer.h"
#include "engine/render/Texture.h"
#include "world/render/WorldResources.h"

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace graphicstest;

// Null when the registry has no entry of that name, which tests use to check that a surface was
// not made. The pointer is borrowed: look it up again after a rebuild or shutdown instead of
// keeping it.
kj::ColorBuffer* colorBuffer(const char* name)
{
    auto cell = kj::findResource<kj::ColorBuffer>(name);
    return cell ? cell->resource.get() : nullptr;
}

kj::FrameBuffer* frameBuffer(const char* name)
{
    auto cell = kj::findResource<kj::FrameBuffer>(name);
    return cell ? cell->resource.get() : nullptr;
}

class SurfacesTest : public GameGraphicsTest {
protected:
    // The hub started at the quality, its surfaces made again for a window of width x height.
    void start(const char* quality, int32_t width, int32_t height)
    {
        loadPreset(quality);
        m_config.windowSize = {64, 32};
        // A fatal failure in here returns from start() alone; the calling test still runs on.
        ASSERT_NO_FATAL_FAILURE(startHub());
        m_graphics->createSurfaces(width, height);
    }
};

struct QualityCase {
    const char* quality;
    int32_t particleDivisor; // 0: no particle buffer
    int32_t terrainSize;
    // Listed per preset because it does not follow from the size: 1024 expects 8 levels, yet 2048
    // expects 7.
    int32_t radianceLevels;
};

class SurfacesPerQualityTest : public SurfacesTest, public testing::WithParamInterface<QualityCase> {};

TEST_P(SurfacesPerQualityTest, QualityChoosesParticleAndTerrainSurfaces)
{
    const QualityCase& c = GetParam();
    start(c.quality, 1280, 720);
    const GraphicsConfig& settings = m_config.graphicsConfig;
    // The scaled size is cut to a whole number before the particle divisor is applied. At a scale
    // of 0.5 the window becomes 640 x 360, and a divisor of 4 then gives 160 x 90.
    const int32_t w = int32_t(1280 * settings.backbufferScale);
    const int32_t h = int32_t(720 * settings.backbufferScale);

    kj::ColorBuffer* particles = colorBuffer("ParticleBuffer");
    if (c.particleDivisor) {
        ASSERT_NE(particles, nullptr);
        EXPECT_EQ(particles->width, w / c.particleDivisor);
        EXPECT_EQ(particles->height, h / c.particleDivisor);
        EXPECT_TRUE(kj::findResource<kj::SubTexture2D>("ParticleBuffer"));
    } else {
        EXPECT_EQ(particles, nullptr);
    }
    kj::ColorBuffer* radiance = colorBuffer("TerrainRadiance");
    ASSERT_NE(radiance, nullptr);
    EXPECT_EQ(radiance->width, c.terrainSize);
    // levels() is reached through the D3D11 type, while the registry hands out the base type. The
    // cast is unchecked, so it relies on the hub making its colour buffers with that renderer.
    EXPECT_EQ(static_cast<kj::ColorBufferD3D11*>(radiance)->levels(), c.radianceLevels);

    // Screen-space effects add the motion vectors to the geometry buffer, and their targets.
    const bool screenSpace = settings.enableScreenSpaceEffects;
    // Comparing presence with the setting checks both directions: a target that is missing when
    // enabled fails, and so does one that is made when disabled.
    EXPECT_EQ(colorBuffer("MotionVectors") != nullptr, screenSpace);
    EXPECT_EQ(colorBuffer("SSAO1") != nullptr, screenSpace);
    EXPECT_EQ(colorBuffer("Godray2") != nullptr, screenSpace);
    ASSERT_NE(frameBuffer("GBuffer"), nullptr);
    EXPECT_EQ(frameBuffer("GBuffer")->colorBufferCount, screenSpace ? 4 : 3);
    EXPECT_EQ(frameBuffer("HdrAndMotion")->colorBufferCount, screenSpace ? 2 : 1);
    EXPECT_EQ(colorBuffer("NormalBuffer")->format,
              screenSpace ? kj::ColorBufferFormat::R16G16B16A16_SNORM : kj::ColorBufferFormat::R8G8B8A8_SNORM);
    EXPECT_EQ(colorBuffer("DofAtlas") != nullptr, settings.enableDof);
    EXPECT_EQ(colorBuffer("PingG") != nullptr, settings.enableBloom);
    // Compared by address: HDR1 must use the very buffer registered as DepthBuffer, not another of
    // the same size.
    EXPECT_EQ(frameBuffer("HDR1")->depthStencilBuffer, kj::findResource<kj::DepthStencilBuffer>("DepthBuffer")->resource.get());
    // The width grows with the number of cascades while one map's size stays the same: three
    // cascades of 2048 make 6144.
    EXPECT_EQ(frameBuffer("ShadowMap")->width, settings.shadowMapSize * settings.cascadeCount);
}

// The quality doubles as the test's name suffix, so it must be unique and made only of letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Presets, SurfacesPerQualityTest,
                         testing::Values(QualityCase{"Low", 4, 512, 7}, QualityCase{"Medium", 2, 768, 7},
                                         QualityCase{"High", 0, 1024, 8}, QualityCase{"Ultra", 0, 2048, 7}),
                         [](const testing::TestParamInfo<QualityCase>& param) { return std::string(param.param.quality); });

TEST_F(SurfacesTest, SizesFollowTheScaleAndTheirDivisors)
{
    loadPreset("High");
    m_config.graphicsConfig.backbufferScale = 0.5f;
    m_config.graphicsConfig.shadowMapSize = 2048;
    m_config.graphicsConfig.cascadeCount = 3;
    m_config.graphicsConfig.enableBloom = true;
    m_config.windowSize = {64, 32};
    ASSERT_NO_FATAL_FAILURE(startHub());
    m_graphics->createSurfaces(1920, 1080);
    EXPECT_EQ(colorBuffer("HDR1")->width, 960);
    EXPECT_EQ(colorBuffer("PingA")->width, 480);
    EXPECT_EQ(colorBuffer("PingA")->height, 270);
    // PingG is 1/128 of the scaled 960 x 540, rounded down: 7.5 gives 7 and 4.2 gives 4.
    EXPECT_EQ(colorBuffer("PingG")->width, 7);
    EXPECT_EQ(colorBuffer("PingG")->height, 4);
    // Level 4 divides by 2^4 = 16: 960 / 16 = 60, and 540 / 16 = 33.75 is cut to 33.
    EXPECT_EQ(frameBuffer("DepthMinify4")->width, 60);
    EXPECT_EQ(frameBuffer("DepthMinify4")->height, 33);
    EXPECT_EQ(frameBuffer("DepthMinify4")->mipLevel, 4);
    EXPECT_TRUE(kj::findResource<kj::SubTexture2D>("MinifiedDepth4"));
    EXPECT_EQ(frameBuffer("ShadowMap")->width, 6144);
    EXPECT_EQ(frameBuffer("ShadowMap")->height, 2048);
    // A quarter of the full shadow map in each direction: 6144 / 4 and 2048 / 4.
    EXPECT_EQ(colorBuffer("ShadowMapLowRes")->width, 1536);
    EXPECT_EQ(colorBuffer("ShadowMapLowRes")->height, 512);

    // Depth-of-field sizes round up.
    m_config.graphicsConfig.backbufferScale = 1.0f;
    // The rebuild reads the settings as they are at the call, so no restart is needed. Odd sizes
    // show the rounding: 1001 * 0.5 = 500.5 becomes 501 and 701 * 0.5 = 350.5 becomes 351. The
    // atlas is two rounded widths across, 2 * 501 = 1002.
    m_config.graphicsConfig.dofScale = {0.5f, 0.5f};
    m_config.graphicsConfig.enableDof = true;
    m_graphics->createSurfaces(1001, 701);
    EXPECT_EQ(colorBuffer("DofDownsample")->width, 501);
    EXPECT_EQ(colorBuffer("DofDownsample")->height, 351);
    EXPECT_EQ(colorBuffer("DofAtlas")->width, 1002);
    EXPECT_EQ(colorBuffer("DofAtlas")->height, 351);
}

TEST_F(SurfacesTest, RebuildKeepsOneEntryPerNameAndRepointsSubTextures)
{
    start("Medium", 320, 200);
    const int32_t colorCount = kj::resourceCount<kj::ColorBuffer>();
    const int32_t frameCount = kj::resourceCount<kj::FrameBuffer>();
    kj::Handle<kj::SubTexture2D> hdr = kj::getResource<kj::SubTexture2D>("HDR1");
    kj::Handle<kj::SubTexture2D> particles = kj::getResource<kj::SubTexture2D>("ParticleBuffer");
    kj::Texture2D* oldParticles = particles->container;
    // Held, so that the rebuild's texture cannot take the freed one's address.
    const auto heldParticles = colorBuffer("ParticleBuffer")->getTexture();

    m_graphics->createSurfaces(640, 400);
    // Equal counts mean the rebuild replaced the entries under their names; adding second ones
    // would raise them.
    EXPECT_EQ(kj::resourceCount<kj::ColorBuffer>(), colorCount);
    EXPECT_EQ(kj::resourceCount<kj::FrameBuffer>(), frameCount);
    // The handle was taken before the rebuild, so this holds only if the same sub-texture object
    // is repointed in place, its size included.
    EXPECT_EQ(hdr->container, colorBuffer("HDR1")->getTexture().get());
    EXPECT_EQ(hdr->width, colorBuffer("HDR1")->width);
    EXPECT_NE(particles->container, oldParticles);

    // At high quality no particle buffer is made; its texture went with its buffer, so its
    // sub-texture is left empty rather than naming a freed texture.
    m_config.graphicsConfig.shaderDefine = "HIGH_QUALITY";
    m_graphics->createSurfaces(640, 400);
    EXPECT_EQ(colorBuffer("ParticleBuffer"), nullptr);
    EXPECT_EQ(particles->container, nullptr);
    EXPECT_EQ(hdr->container, colorBuffer("HDR1")->getTexture().get());
}

// The world renderer finds the hub's render targets by name: the frame buffers the surfaces
// registered, the depth-of-field one where it is made, the same ones once the surfaces are
// rebuilt; none by a name of another case, and none after a shutdown.
TEST_F(SurfacesTest, TheWorldRendererFindsTheHubsFrameBuffers)
{
    struct Case {
        const char* quality;
        bool dof; // the preset's choice otherwise
        std::vector<const char*> names;
    };
    const Case cases[] = {
        {"High", false, {"GBuffer", "HDR1", "LinearDepthBuffer", "DepthMinify4", "ShadowMap", "PostProcessing"}},
        {"Medium", true, {"HDR1", "DofDownsample", "GBuffer", "PingA", "DepthMinify3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        loadPreset(c.quality);
        if (c.dof)
            m_config.graphicsConfig.enableDof = true;
        m_config.windowSize = {64, 32};
        ASSERT_NO_FATAL_FAILURE(startHub());
        // The first round checks the surfaces made by the start itself, the second those of a 640
        // x 400 rebuild.
        for (const int32_t rebuiltWidth : {0, 640}) {
            if (rebuiltWidth)
                m_graphics->createSurfaces(rebuiltWidth, 400);
            for (const char* name : c.names) {
                SCOPED_TRACE(name);
                kj::SharedPtr<kj::FrameBuffer>* found = findFrameBuffer(name);
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(found->get(), frameBuffer(name));
                EXPECT_NE(found->get(), nullptr);
            }
        }
        // The last rebuild asked for 640, which is also HDR1's width only while both presets keep
        // a backbufferScale of 1.
        EXPECT_EQ(findFrameBuffer("HDR1")->get()->width, 640);
        EXPECT_EQ(findFrameBuffer("hdr1"), nullptr);
        {
            StderrCapture capture;
            m_graphics->shutdown();
        }
        // The lookup itself gives null here, not a pointer to an empty shared pointer.
        EXPECT_EQ(findFrameBuffer("HDR1"), nullptr);
    }
}

// After a graphics shutdown, and across a restart, the surface sub-textures held outside the hub
// are empty rather than naming the freed surfaces' textures.
TEST_F(SurfacesTest, AShutdownEmptiesTheSurfaceSubTexturesHeldOutside)
{
    start("Medium", 320, 200);
    std::vector<kj::Handle<kj::SubTexture2D>> held;
    for (const char* name : {"HDR1", "DepthBuffer", "MinifiedDepth2", "ParticleBuffer"}) {
        held.push_back(kj::getResource<kj::SubTexture2D>(name));
        ASSERT_NE(held.back()->container, nullptr) << name;
    }
    {
        StderrCapture capture;
        m_graphics->shutdown();
    }
    for (const kj::Handle<kj::SubTexture2D>& sub : held) {
        EXPECT_EQ(sub->container, nullptr) << sub->name.cStr();
        EXPECT_EQ(sub->width, 0) << sub->name.cStr();
    }
    // Unlike a rebuild, a restart registers new sub-textures under the old names, so handles from
    // before it stay empty and must be fetched again.
    start("Medium", 320, 200);
    EXPECT_NE(kj::getResource<kj::SubTexture2D>("HDR1")->container, nullptr);
    for (const kj::Handle<kj::SubTexture2D>& sub : held)
        EXPECT_EQ(sub->container, nullptr) << sub->name.cStr();
}

// An init on another thread than the device's leaves the surfaces, which are cleared through the
// device's context, to initPendingSurfaces on the device's thread.
TEST_F(SurfacesTest, InitOffTheDeviceThreadLeavesTheSurfacesToItsThread)
{
    loadPreset("Low");
    // Starts as a failure value, so that only a finished init can make it 0. The join below comes
    // before the read, which keeps the two threads from racing on it.
    int32_t code = 1;
    {
        StderrCapture capture;
        std::thread other([&] { code = m_graphics->init(&m_config, &m_queue); });
        other.join();
    }
    ASSERT_EQ(code, 0);
    EXPECT_EQ(kj::findResource<kj::FrameBuffer>("GBuffer"), nullptr);
    m_graphics->initPendingSurfaces();
    EXPECT_NE(kj::findResource<kj::FrameBuffer>("GBuffer"), nullptr);
    m_graphics->initPendingSurfaces(); // once only: nothing more
}

} // namespace
