// The mesh renderer over the graphics hub with the game's effect files: built at every graphics
// preset with the real mesh effects, and a named full-screen copy drawn on OpenGL (llvmpipe), read
// back and compared with the kept reference picture.
#include "GameGraphicsFixture.h"
#include "ReferenceImage.h"

#include "renderer/MeshRenderer.h"
#include "world/render/WorldResources.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace graphicstest;

// The parameter is the preset's name, which goes to loadPreset as it is.
class MeshRendererPresetTest : public GameGraphicsTest, public testing::WithParamInterface<const char*> {};

TEST_P(MeshRendererPresetTest, BuildsWithTheGamesMeshEffects)
{
    loadPreset(GetParam());
    // The capture spans the hub's init, so a problem that is only printed to stderr, with init
    // still returning 0, fails the test as well.
    StderrCapture capture;
    ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0) << capture.take();
    const std::string log = capture.take();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    {
        // The inner scope destroys the renderer before the hub that owns its targets is shut down.
        MeshRenderer renderer;
        renderer.init(&m_config, kj::String("Marsh"), 1024.0f, 1024.0f, 300.0f);
        using P = MeshRenderer::Pass;
        // The arguments show up in the name: Rim as RimShading, 4 as BoneCount4, true as AlphaTest
        // and the fade of 0.5 as LodFade.
        const kj::RenderEffect* skinned = renderer.chooseEffect(P::GBuffer, SpecialShader::Rim, 4, true, 0.5f);
        ASSERT_NE(skinned, nullptr);
        EXPECT_EQ(skinned->name, "Render_GBufferRimShadingBoneCount4AlphaTestLodFade");
        EXPECT_NE(skinned->program.get(), nullptr);
        // A caster with no bones and a fade of 1. Only its existence and its program are checked,
        // not the name chosen.
        const kj::RenderEffect* caster = renderer.chooseEffect(P::ShadowMap, SpecialShader::Leaves, 0, true, 1.0f);
        ASSERT_NE(caster, nullptr);
        EXPECT_NE(caster->program.get(), nullptr);
        // The hub's surfaces are the renderer's targets.
        EXPECT_NE(findFrameBuffer("GBuffer"), nullptr);
        // Compares addresses: the renderer must hand out the hub's own frame buffer, not one of
        // its own with the same name.
        EXPECT_EQ(&renderer.setRenderTarget("HDR1"), findFrameBuffer("HDR1")->get());
    }
    m_graphics->shutdown();
    EXPECT_EQ(findFrameBuffer("HDR1"), nullptr) << "the hub's shutdown empties the table";
}

// The lambda names each case after its preset, so a failure reads as Low or Ultra and not as an
// index.
INSTANTIATE_TEST_SUITE_P(Presets, MeshRendererPresetTest, testing::Values("Low", "Medium", "High", "Ultra"),
                         [](const testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

// Width and height differ, so that swapping them cannot go unnoticed.
constexpr int32_t kWidth = 24;
constexpr int32_t kHeight = 16;

// Starts the hub on OpenGL, builds a renderer over it and registers a small target under a name,
// so that a test can draw into it with drawFullScreen and read the pixels back.
class MeshRendererCopyTest : public GameGraphicsGlTest {
protected:
    void SetUp() override
    {
        GameGraphicsGlTest::SetUp();
        // A skip in the base only leaves the base's SetUp, so this one has to stop by itself.
        if (IsSkipped())
            return;
        loadPreset("Low");
        // A fatal failure inside startHub returns only from startHub; the wrapper stops SetUp too.
        ASSERT_NO_FATAL_FAILURE(startHub());
        m_renderer = std::make_unique<MeshRenderer>();
        m_target.emplace(kWidth, kHeight);
        kj::registerResource<kj::FrameBuffer>("CopyTarget", m_target->shared());
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp skipped or failed, so the state and the hub may not exist.
        // The target is unbound before the table that shares it is cleared.
        if (RendererD3D11::state())
            RendererD3D11::setFrameBuffer(nullptr);
        kj::clearResources<kj::FrameBuffer>();
        m_renderer.reset();
        if (m_graphics && m_graphics->resourceManager())
            m_graphics->shutdown();
        m_target.reset();
        GameGraphicsGlTest::TearDown();
    }

    std::unique_ptr<MeshRenderer> m_renderer;
    // Optional because it is built in SetUp only after the skip check; TearDown releases it while
    // the base is still up.
    std::optional<kjtest::FrameTarget> m_target;
};

TEST_F(MeshRendererCopyTest, DuplicateImageCopiesTheSourceTexelForTexel)
{
    // Quadrants of four colours with a one-texel diagonal, so that a flip or a shift shows.
    std::vector<uint8_t> source(size_t(kWidth * kHeight * 4));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &source[(size_t(y) * kWidth + size_t(x)) * 4];
            const bool right = x >= kWidth / 2, bottom = y >= kHeight / 2;
            // Red tells left from right, green top from bottom, and blue rises by 8 a column to
            // 184 at most, so the diagonal's 255 stands out. Texel (12, 8) is (230, 200, 96, 255).
            p[0] = right ? 230 : 20;
            p[1] = bottom ? 200 : 40;
            p[2] = x == y ? 255 : uint8_t(8 * x);
            p[3] = 255;
        }
    kj::Handle<kj::SubTexture2D> texture = m_graphics->createUserTexture(kWidth, kHeight, source.data());
    // drawFullScreen finds its source by name, so a copy of the sub-texture is registered. The
    // handle itself is kept for the release at the end.
    kj::registerResource<kj::SubTexture2D>("CopySource", kj::makeShared<kj::SubTexture2D>(*texture.get()));
    const kj::RTTIType& slot = *kj::typeOf<Texture0Resource>();
    kj::ResourceBufferBase* slotBuffer = m_renderer->resourceBuffer(slot)->get();
    // The slot's buffer is bound by hand around the draw and unbound straight after it.
    RendererD3D11::bindResourceBuffer(slot, slotBuffer);
    m_renderer->drawFullScreen("Render_DuplicateImage", "CopySource", "CopyTarget");
    RendererD3D11::unbindResourceBuffer(slot, slotBuffer);

    std::vector<uint8_t> pixels;
    ASSERT_TRUE(m_target->readBack(pixels));
    int different = 0;
    // Counts differing bytes, alpha included, so a failure tells how much of the picture is wrong.
    for (size_t i = 0; i < pixels.size(); ++i)
        different += pixels[i] != source[i];
    EXPECT_EQ(different, 0) << "top-left texel " << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]);
    EXPECT_TRUE(matchesReference("DuplicateImage", kWidth, kHeight, pixels, {0, 0.0}));
    m_graphics->releaseUserTexture(texture);
}

// A mip-mapped target drawn into is sampled through its lower levels once it is bound again: the
// copy into a much smaller target reads a level far down the chain, which must hold level 0's
// colour.
TEST_F(MeshRendererCopyTest, ATargetsMipsAreRebuiltWhenItIsNextSampled)
{
    // Taking the target for drawing is what puts it on the mip dirty list, where it is the one
    // entry checked below.
    kj::FrameBuffer& radiance = m_renderer->setRenderTarget("TerrainRadiance");
    // Without a long enough chain the small copy would not reach a low level and the test would
    // prove nothing.
    ASSERT_GT(kj::getResource<kj::SubTexture2D>("TerrainRadiance")->container->m_numMipLevels, 4);
    const float colour[1][4] = {{1.0f, 0.5f, 0.25f, 1.0f}};
    RendererD3D11::clearColorBuffers(radiance, 1, colour);
    ASSERT_EQ(m_renderer->mipDirtyList().count(), 1);
    EXPECT_TRUE(m_renderer->mipDirtyList()[0].needsMips);

    const kj::RTTIType& slot = *kj::typeOf<Texture0Resource>();
    kj::ResourceBufferBase* slotBuffer = m_renderer->resourceBuffer(slot)->get();
    RendererD3D11::bindResourceBuffer(slot, slotBuffer);
    m_renderer->drawFullScreen("Render_DuplicateImage", "TerrainRadiance", "CopyTarget");
    RendererD3D11::unbindResourceBuffer(slot, slotBuffer);
    // The draw that samples the target rebuilds its levels and clears the mark; the entry itself
    // stays in the list.
    EXPECT_FALSE(m_renderer->mipDirtyList()[0].needsMips);

    std::vector<uint8_t> pixels;
    ASSERT_TRUE(m_target->readBack(pixels));
    // The first texel and index 197, which is row 8, column 5.
    for (const size_t at : {size_t(0), size_t(kWidth * kHeight / 2 + 5)}) {
        EXPECT_NEAR(pixels[at * 4 + 0], 255, 2) << at;
        // 0.5 is 127.5 in eight bits and 0.25 is 63.75, so the tolerance of 2 absorbs the
        // rounding.
        EXPECT_NEAR(pixels[at * 4 + 1], 128, 2) << at;
        EXPECT_NEAR(pixels[at * 4 + 2], 64, 2) << at;
    }
}

} // namespace
