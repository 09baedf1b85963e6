// The mesh renderer on the null device: what construction builds, the mesh effect choice, the
// frame clock and its wraps, the texture slots, and the mip-dirty list of render targets.
#include "MeshRendererFixture.h"

#include "engine/core/Exception.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/Texture.h"
#include "world/render/WorldUniforms.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using namespace renderertest;

// Turns a call's outcome into text, so one EXPECT_EQ checks both that it threw and what it said.
// When nothing is thrown the fixed text comes back, which matches no expected message and so fails
// the comparison readably. Other exception types are not caught here and reach the test framework.
kj::String exceptionText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const kj::Exception& error) {
        return kj::String(error.what());
    }
    return kj::String("(nothing thrown)");
}

TEST_F(MeshRendererTest, BuildsOneBufferPerBlockOfItsSizeAndKind)
{
    struct Case {
        const kj::RTTIType* type;
        int32_t bytes;
        int32_t kind;
    };
    const int32_t constant = kj::UniformBufferBase::kConstantBuffer;
    const int32_t texture = kj::UniformBufferBase::kTextureBuffer;
    // The sizes are written as numbers rather than taken from sizeof, so a block and its buffer
    // that change together still fail here. 0x400000 is 4194304 bytes and 0x8000 is 32768.
    const Case cases[] = {
        {kj::typeOf<TransformsTextureBuffer>(), 0x400000, texture},
        {kj::typeOf<MeshOpacitiesTextureBuffer>(), 0x8000, texture},
        {kj::typeOf<PerObjectUniforms>(), 64, constant},
        {kj::typeOf<InstancingInfoUniforms>(), 16, constant},
        {kj::typeOf<CameraUniforms>(), 1136, constant},
        {kj::typeOf<FogUniforms>(), 160, constant},
        {kj::typeOf<WeatherUniforms>(), 48, constant},
        {kj::typeOf<ForwardRendererUniforms>(), 1552, constant},
        {kj::typeOf<PostProcessUniforms>(), 112, constant},
        {kj::typeOf<LightUniforms>(), 112, constant},
        {kj::typeOf<PointLightUniforms>(), 48, constant},
        {kj::typeOf<CascadeShadowUniforms>(), 560, constant},
        {kj::typeOf<MaterialUniforms>(), 16, constant},
        {kj::typeOf<TextureUniforms>(), 16, constant},
        {kj::typeOf<TerrainUniforms>(), 96, constant},
    };
    for (const Case& c : cases) {
        const kj::SharedCell<kj::UniformBufferBase>& cell = m_renderer->uniformBuffer(*c.type);
        // Both the cell and the buffer inside it must exist, because the next checks dereference
        // through both. The ASSERT ends the test rather than letting them follow a null.
        ASSERT_TRUE(cell && *cell) << c.type->name;
        EXPECT_EQ((*cell)->size, c.bytes) << c.type->name;
        EXPECT_EQ((*cell)->kind, c.kind) << c.type->name;
    }
    // The texture-slot records, each a buffer of its own laid out as the record.
    const kj::RTTIType* const slots[] = {
        kj::typeOf<TextureArray0Resource>(), kj::typeOf<Texture0Resource>(),  kj::typeOf<Texture5Resource>(),
        kj::typeOf<Texture12Resource>(),     kj::typeOf<GBufferResource>(),   kj::typeOf<MaterialResource>(),
        kj::typeOf<TerrainMaterialResource>()};
    for (const kj::RTTIType* type : slots) {
        const kj::SharedCell<kj::ResourceBufferBase>& cell = m_renderer->resourceBuffer(*type);
        ASSERT_TRUE(cell && *cell) << type->name;
        // The expected size comes from the record's reflection data. The cast holds only for class
        // types, so nothing else may be added to the list above.
        EXPECT_EQ((*cell)->size, int32_t(static_cast<const kj::RTTITypeClass*>(type)->size)) << type->name;
    }
    // Two slots sharing one buffer would let a bind to slot 1 overwrite the texture of slot 0.
    EXPECT_NE(m_renderer->resourceBuffer(*kj::typeOf<Texture0Resource>()).get(),
              m_renderer->resourceBuffer(*kj::typeOf<Texture1Resource>()).get());
    // The two lookups are separate: this record has a resource buffer, as the loop above showed,
    // yet asking for it as a uniform block throws.
    EXPECT_THROW(m_renderer->uniformBuffer(*kj::typeOf<GBufferResource>()), kj::Exception);

    EXPECT_TRUE(m_renderer->fullScreenTriangle());
    EXPECT_TRUE(m_renderer->trailGeometry());
    ASSERT_TRUE(m_renderer->trailVertices());
    EXPECT_EQ(m_renderer->trailVertices()->size, 2049 * 28);
    EXPECT_NE(m_renderer->lightGeometry(), nullptr);
    // The capacity is -1 until quads are first asked for, so this check has to come before
    // quadList(8).
    EXPECT_EQ(m_renderer->quadCapacity(), -1);
    EXPECT_TRUE(m_renderer->quadList(8));
    EXPECT_EQ(m_renderer->quadCapacity(), 8);
}

TEST_F(MeshRendererTest, StartsWithTheDocumentedClockHistoryAndCounters)
{
    const MeshRenderer& r = *m_renderer;
    EXPECT_FALSE(r.frameParity);
    EXPECT_EQ(r.totalTime(), 0.0);
    EXPECT_EQ(r.wrap01(), 0.0f);
    EXPECT_EQ(r.wrapTau(), 0.0f);
    EXPECT_EQ(r.shadowPassCounter, 1);
    EXPECT_EQ(r.performanceMarkerBalance, 0);
    EXPECT_EQ(r.foliageRenderDistance(), 0.0f);
    EXPECT_EQ(r.worldSize(), kj::Vector3<float>(1.0f, 1.0f, 1.0f));
    const kj::Matrix44 identity;
    // Compares bytes, not values: a -0.0 in place of a 0.0 would fail here although the two
    // compare equal as floats.
    EXPECT_EQ(std::memcmp(&r.previousViewProjection, &identity, sizeof(identity)), 0);
    EXPECT_EQ(r.config(), nullptr);
    EXPECT_EQ(r.mipDirtyList().count(), 0);
}

TEST_F(MeshRendererTest, InitKeepsTheWorldAndLeavesTheClockAndHistoryRunning)
{
    // Set before updateClock, since the wraps move only on flagged frames. With it clear, wrapTau
    // would stay 0 and the check for 2.0 below would fail. All this state is given non-default
    // values before init, so that a reset inside init would show.
    m_renderer->frameParity = true;
    m_renderer->updateClock(2.0f, 40.0f);
    m_renderer->previousJitter = {0.25f, 0.5f};
    m_renderer->init(&m_config, kj::String("Marsh"), 4096.0f, 2048.0f, 600.0f);
    EXPECT_EQ(m_renderer->config(), &m_config);
    EXPECT_EQ(m_renderer->worldName(), "Marsh");
    EXPECT_EQ(m_renderer->worldSize(), kj::Vector3<float>(4096.0f, 2048.0f, 600.0f));
    EXPECT_EQ(m_renderer->totalTime(), 2.0);
    // Exact equality works because 2.0 is below 2 pi, so the wrap has taken nothing off yet.
    EXPECT_EQ(m_renderer->wrapTau(), 2.0f);
    EXPECT_EQ(m_renderer->previousJitter, kj::Vector2<float>(0.25f, 0.5f));
}

TEST_F(MeshRendererTest, AMissingMeshEffectFailsConstructionWithItsName)
{
    // The fixture's own renderer goes first, so it is not alive while the effects are cleared and
    // a second renderer is constructed.
    m_renderer.reset();
    kj::clearResources<kj::RenderEffect>();
    // Every mesh effect but one is put back, so the message can name only that one, whatever order
    // the constructor looks them up in.
    for (const std::string& name : meshEffectNames())
        if (name != "Render_GBufferLeavesAlphaTestLodFade")
            registerStandInEffect(name);
    EXPECT_EQ(exceptionText([] { MeshRenderer renderer; }),
              "Resource \"Render_GBufferLeavesAlphaTestLodFade\" (of type RenderEffect) not found");
}

// One row of the choice table: the arguments of chooseEffect and the name of the effect it must
// return. In the rows, bones runs from 0 (no bone suffix) to 4.
struct ChoiceCase {
    MeshRenderer::Pass pass;
    SpecialShader shader;
    int32_t bones;
    bool alpha;
    float opacity;
    const char* effect;
};

// For the plain shader, S::Last, the name is built from pass, bone count and variant: 4 bones,
// alpha and opacity 0.5 give Render_GBufferPass + BoneCount4 + AlphaTestLodFade. Special shaders
// drop the parts they have no variants for: Leaves with 2 bones is still
// Render_GBufferLeavesAlphaTest, and Glow tells only bones from no bones. In the shadow pass Rim
// and Water use the plain family, while Ghost has its own effect without bones but takes the plain
// one with 2.
TEST_F(MeshRendererTest, ChoosesTheMeshEffectByPassShaderBonesAlphaAndOpacity)
{
    using P = MeshRenderer::Pass;
    using S = SpecialShader;
    const ChoiceCase cases[] = {
        {P::GBuffer, S::Last, 0, false, 1.0f, "Render_GBufferPass"},
        {P::GBuffer, S::Last, 0, true, 1.0f, "Render_GBufferPassAlphaTest"},
        {P::GBuffer, S::Last, 3, true, 1.0f, "Render_GBufferPassBoneCount3AlphaTest"},
        // Fading takes the third variant with or without an alpha texture; exactly 1 does not fade.
        {P::GBuffer, S::Last, 0, false, 0.999f, "Render_GBufferPassAlphaTestLodFade"},
        {P::GBuffer, S::Last, 4, true, 0.5f, "Render_GBufferPassBoneCount4AlphaTestLodFade"},
        {P::GBuffer, S::Rim, 2, false, 1.0f, "Render_GBufferRimShadingBoneCount2"},
        {P::GBuffer, S::Rim, 1, false, 0.2f, "Render_GBufferRimShadingBoneCount1AlphaTestLodFade"},
        {P::GBuffer, S::Ghost, 0, true, 1.0f, "Render_GBufferGhostShadingAlphaTest"},
        {P::GBuffer, S::Ghost, 4, false, 1.0f, "Render_GBufferGhostShadingBoneCount4"},
        {P::GBuffer, S::Leaves, 2, true, 1.0f, "Render_GBufferLeavesAlphaTest"},
        {P::GBuffer, S::Leaves, 0, false, 0.5f, "Render_GBufferLeavesAlphaTestLodFade"},
        {P::GBuffer, S::Glow, 0, true, 0.5f, "Render_GBufferGlow"},
        {P::GBuffer, S::Glow, 2, false, 1.0f, "Render_GBufferGlowWithBone"},
        {P::GBuffer, S::Eyes, 0, false, 1.0f, "Render_GBufferEyes"},
        {P::GBuffer, S::Eyes, 1, false, 1.0f, "Render_GBufferEyesWithBone"},
        {P::GBuffer, S::Water, 3, true, 0.5f, "Render_GBufferWater"},
        {P::GBuffer, S::LightingDisabled, 0, false, 1.0f, "Render_GBufferLightingDisabled"},
        {P::GBuffer, S::GlassRefraction, 0, false, 1.0f, "Render_GBufferGlassRefraction"},
        {P::GBuffer, S::Cloud, 0, false, 1.0f, "Render_GBufferCloud"},
        {P::GBuffer, S::Snow, 2, false, 1.0f, "Render_GBufferSnow"},
        {P::GBuffer, S::Smoke, 0, true, 1.0f, "Render_GBufferSmoke"},
        {P::GBuffer, S::Last, 1, false, 1.0f, "Render_GBufferPassBoneCount1"},
        // The shadow pass ignores opacity: it has no fading variants.
        {P::ShadowMap, S::Last, 0, false, 0.5f, "Render_ShadowMap"},
        {P::ShadowMap, S::Last, 0, true, 0.1f, "Render_ShadowMapAlphaTest"},
        {P::ShadowMap, S::Rim, 4, true, 0.999f, "Render_ShadowMapBoneCount4AlphaTest"},
        {P::ShadowMap, S::Water, 2, false, 1.0f, "Render_ShadowMapBoneCount2"},
        {P::ShadowMap, S::Leaves, 0, false, 1.0f, "Render_ShadowMapLeaves"},
        {P::ShadowMap, S::Leaves, 3, true, 1.0f, "Render_ShadowMapLeavesAlphaTest"},
        {P::ShadowMap, S::Smoke, 1, true, 1.0f, "Render_ShadowMapSmoke"},
        {P::ShadowMap, S::Ghost, 0, true, 1.0f, "Render_ShadowMapGhostShading"},
        {P::ShadowMap, S::Ghost, 2, true, 1.0f, "Render_ShadowMapBoneCount2AlphaTest"},
    };
    for (const ChoiceCase& c : cases) {
        const kj::RenderEffect* effect = m_renderer->chooseEffect(c.pass, c.shader, c.bones, c.alpha, c.opacity);
        ASSERT_NE(effect, nullptr) << c.effect;
        EXPECT_EQ(effect->name, c.effect) << "shader " << int32_t(c.shader) << ", " << c.bones << " bones, alpha "
                                          << c.alpha << ", opacity " << c.opacity;
    }
}

TEST_F(MeshRendererTest, AnEmptyGeometryVariantFallsBackToThePlainEffectOfItsBoneCount)
{
    // The name is registered but holds a null effect, so this differs from a missing name, which
    // makes construction throw.
    kj::registerResource<kj::RenderEffect>("Render_GBufferPassBoneCount2AlphaTest", kj::SharedPtr<kj::RenderEffect>());
    // The effects have to be looked up again: the renderer was constructed before the empty one
    // was registered.
    m_renderer->initGBufferEffects();
    const kj::RenderEffect* effect =
        m_renderer->chooseEffect(MeshRenderer::Pass::GBuffer, SpecialShader::Last, 2, true, 1.0f);
    ASSERT_NE(effect, nullptr);
    // The fallback drops the alpha test but keeps the bone count: it is BoneCount2, not the
    // boneless Render_GBufferPass.
    EXPECT_EQ(effect->name, "Render_GBufferPassBoneCount2");
}

TEST_F(MeshRendererTest, TheClockAdvancesEveryFrameAndItsWrapsOnlyOnFlaggedFramesThatMove)
{
    // parity and step go in; the other fields are what the clock must read after that frame. The
    // previousWrap01 column stays 0 on the frame with no time step, so the previous value is held
    // back along with the wrap itself.
    struct Step {
        bool parity;
        float step;
        double total;
        float wrap01;
        float previousWrap01;
        float wrapTau;
    };
    // 0-to-1 wrap: step x 60e-6 per flagged frame; the 2-pi wrap: step per flagged frame.
    const Step steps[] = {
        {false, 0.5f, 0.5, 0.0f, 0.0f, 0.0f},               // parity clear: the total alone
        {true, 0.5f, 1.0, 0.00003f, 0.0f, 0.5f},
        {true, 0.0f, 1.0, 0.00003f, 0.0f, 0.5f},            // no time passed: nothing wraps
        {true, 6.0f, 7.0, 0.00039f, 0.00003f, 0.21681452f}, // 6.5 wraps past 2 pi
        {true, 15000.0f, 15007.0, 0.90039f, 0.00039f, std::fmod(15000.0f + 0.21681452f, 6.2831855f)},
        {true, 2000.0f, 17007.0, 0.02039f, 0.90039f, std::fmod(2000.0f + std::fmod(15000.0f + 0.21681452f, 6.2831855f), 6.2831855f)},
    };
    int frame = 0;
    // Each row continues from the clock the one before left, so rows cannot be reordered or
    // removed alone. In the last, 2000 x 60e-6 = 0.12 takes 0.90039 to 1.02039, which wraps to
    // 0.02039. In the fourth, 0.5 + 6 = 6.5 less 6.2831855 leaves 0.2168145.
    for (const Step& s : steps) {
        m_renderer->frameParity = s.parity;
        // The distance differs on each frame, so a value left from the previous one would be
        // caught.
        m_renderer->updateClock(s.step, 10.0f + float(frame));
        EXPECT_DOUBLE_EQ(m_renderer->totalTime(), s.total) << "frame " << frame;
        EXPECT_EQ(m_renderer->lastTimeStep(), s.step) << "frame " << frame;
        EXPECT_EQ(m_renderer->foliageRenderDistance(), 10.0f + float(frame)) << "frame " << frame;
        // The tolerance allows for float rounding but stays well below the smallest advance in the
        // table, 0.00003, so a missed step still fails.
        EXPECT_NEAR(m_renderer->wrap01(), s.wrap01, 2e-6f) << "frame " << frame;
        EXPECT_NEAR(m_renderer->previousWrap01(), s.previousWrap01, 2e-6f) << "frame " << frame;
        // The last two rows compute their expected value in float, in the order of the additions.
        // Near 15000 neighbouring floats are about 0.001 apart, so a sum done in double could miss
        // by more than this tolerance.
        EXPECT_NEAR(m_renderer->wrapTau(), s.wrapTau, 1e-4f) << "frame " << frame;
        EXPECT_LT(m_renderer->wrap01(), 1.0f);
        EXPECT_LT(m_renderer->wrapTau(), 6.2831855f);
        ++frame;
    }
    // The total before the last step: 17007 - 2000.
    EXPECT_DOUBLE_EQ(m_renderer->previousTotalTime(), 15007.0);
}

// The pointer in slot n's resource buffer.
kj::Texture2D* slotTexture(MeshRenderer& renderer, const kj::RTTIType& type)
{
    kj::ResourceBufferBase& buffer = **renderer.resourceBuffer(type);
    kj::Texture2D* texture = nullptr;
    // Takes the texture pointer from the first 8 bytes of the slot's record. The mapped range and
    // sizeof(texture) agree only where pointers are 8 bytes wide. The copy is made before unmap,
    // and the mapping is not touched afterwards.
    std::memcpy(&texture, buffer.map(0, 8), sizeof(texture));
    buffer.unmap(0, 8);
    return texture;
}

TEST_F(MeshRendererTest, BindingWritesOnlySlotsZeroToTwelve)
{
    kj::Texture2D first(kj::String("First"), 4, 4, 1, TexFormat::R8G8B8A8, 0);
    kj::Texture2D last(kj::String("Last"), 4, 4, 1, TexFormat::R8G8B8A8, 0);
    m_renderer->bindTexture(0, &first);
    m_renderer->bindTexture(12, &last);
    EXPECT_EQ(slotTexture(*m_renderer, *kj::typeOf<Texture0Resource>()), &first);
    EXPECT_EQ(slotTexture(*m_renderer, *kj::typeOf<Texture12Resource>()), &last);
    // Each out-of-range bind passes the texture that its nearest valid slot does not hold. An
    // index clamped to 12 or 0 instead of ignored would therefore change what the next two checks
    // read.
    m_renderer->bindTexture(13, &first);
    m_renderer->bindTexture(-1, &last);
    EXPECT_EQ(slotTexture(*m_renderer, *kj::typeOf<Texture0Resource>()), &first);
    EXPECT_EQ(slotTexture(*m_renderer, *kj::typeOf<Texture12Resource>()), &last);
    // Texture array 0 has a buffer apart from slot 0, so binding slot 0 leaves it null.
    EXPECT_EQ(slotTexture(*m_renderer, *kj::typeOf<TextureArray0Resource>()), nullptr);
    // Binding null is how a slot is emptied: the null is written, not skipped.
    m_renderer->bindTexture(0, nullptr);
    EXPECT_EQ(slotTexture(*m_renderer, *kj::typeOf<Texture0Resource>()), nullptr);
}

TEST_F(MeshRendererTest, BindingByNameFindsTheTextureOrTheSubTexturesContainer)
{
    auto page = kj::makeShared<kj::Texture2D>(kj::String("Page"), 8, 8, 1, TexFormat::R8G8B8A8, 0);
    kj::registerResource<kj::Texture2D>("Page", page);
    kj::registerResource<kj::SubTexture2D>(
        "Icon", kj::makeShared<kj::SubTexture2D>(page.get(), kj::String("Icon"), 2, 2, kj::Vector4<float>{}));
    m_renderer->bindTextureByName(3, "Page");
    EXPECT_EQ(slotTexture(*m_renderer, *kj::typeOf<Texture3Resource>()), page.get());
    m_renderer->bindSubTextureByName(4, "Icon");
    // The slot receives the page that contains the icon, not the sub-texture itself.
    EXPECT_EQ(slotTexture(*m_renderer, *kj::typeOf<Texture4Resource>()), page.get());
    // Names are looked up per resource type. Both names exist, but each only as the other type, so
    // both calls must throw.
    EXPECT_EQ(exceptionText([&] { m_renderer->bindTextureByName(3, "Icon"); }),
              "Resource \"Icon\" (of type Texture2D) not found");
    EXPECT_EQ(exceptionText([&] { m_renderer->bindSubTextureByName(3, "Page"); }),
              "Resource \"Page\" (of type SubTexture2D) not found");
}

// Render targets made the way the hub makes them: a colour buffer, its sub-texture and its frame
// buffer under one name.
class MeshRendererTargetsTest : public MeshRendererTest {
protected:
    // Registers the frame buffer, which setRenderTarget looks up, and the sub-texture, which
    // bindSubTextureByName looks up, under the same name. Returns the texture behind both as a
    // plain pointer, so tests can compare identity.
    kj::Texture2D* addTarget(const char* name, int32_t mips)
    {
        auto buffer = kj::SharedPtr<kj::ColorBuffer>(RendererD3D11::createColorBuffer(
            16, 16, mips, int32_t(kj::ColorBufferFormat::R8G8B8A8_UNORM), int32_t(kj::ColorBufferFormat::Same),
            int32_t(kj::ColorBufferFormat::Same)));
        kj::ColorBuffer* targets[] = {buffer.get()};
        kj::registerResource<kj::FrameBuffer>(name,
                                  kj::SharedPtr<kj::FrameBuffer>(RendererD3D11::createFrameBuffer(1, targets, nullptr, 0)));
        kj::Texture2D* texture = buffer->getTexture().get();
        kj::registerResource<kj::SubTexture2D>(
            name, kj::makeShared<kj::SubTexture2D>(texture, kj::String(name), 16, 16, kj::Vector4<float>{1, 1, 0, 0}));
        // Keeps the colour buffer alive until TearDown, since the frame buffer and sub-texture
        // were given only plain pointers to it and its texture.
        m_buffers.push_back(buffer);
        return texture;
    }

    // Reports the mark of the texture's entry. A texture that was never listed fails the test as
    // well as returning false, so an EXPECT_FALSE cannot pass merely because the entry is absent.
    bool needsMips(const kj::Texture2D* texture) const
    {
        for (const MipDirtyEntry& entry : m_renderer->mipDirtyList())
            if (entry.texture == texture)
                return entry.needsMips;
        ADD_FAILURE() << "not in the mip-dirty list";
        return false;
    }

    void TearDown() override
    {
        // The frame buffers go before the colour buffers they were made from, and the fixture's
        // own teardown comes last.
        kj::clearResources<kj::FrameBuffer>();
        m_buffers.clear();
        MeshRendererTest::TearDown();
    }

    std::vector<kj::SharedPtr<kj::ColorBuffer>> m_buffers;
};

TEST_F(MeshRendererTargetsTest, RenderingIntoAMipMappedTargetMarksItOnceUntilItIsSampled)
{
    kj::Texture2D* mipped = addTarget("Reprojection", 4);
    // With a single level the target would never be listed, and the checks below would fail for
    // the wrong reason.
    ASSERT_GT(mipped->m_numMipLevels, 1);
    m_renderer->setRenderTarget("Reprojection");
    m_renderer->setRenderTarget("Reprojection");
    ASSERT_EQ(m_renderer->mipDirtyList().count(), 1);
    EXPECT_TRUE(needsMips(mipped));

    // Sampling it regenerates the chain and clears the mark; the entry stays for the next time.
    m_renderer->bindSubTextureByName(2, "Reprojection");
    EXPECT_FALSE(needsMips(mipped));
    m_renderer->bindSubTextureByName(2, "Reprojection");
    EXPECT_FALSE(needsMips(mipped));
    // Rendering again sets the mark on the existing entry; the count stays 1 rather than growing
    // with each pass.
    m_renderer->setRenderTarget("Reprojection");
    EXPECT_EQ(m_renderer->mipDirtyList().count(), 1);
    EXPECT_TRUE(needsMips(mipped));
}

TEST_F(MeshRendererTargetsTest, LinearDepthAndSingleLevelTargetsAreNeverListed)
{
    // This target has 5 levels, so only its name can keep it off the list; HDR1 below stays off
    // because it has one level.
    addTarget("LinearDepthBuffer", 5);
    addTarget("HDR1", 1);
    kj::Texture2D* mipped = addTarget("TerrainRadiance", 3);
    m_renderer->setRenderTarget("LinearDepthBuffer");
    m_renderer->setRenderTarget("HDR1");
    EXPECT_EQ(m_renderer->mipDirtyList().count(), 0);
    m_renderer->setRenderTarget("TerrainRadiance");
    ASSERT_EQ(m_renderer->mipDirtyList().count(), 1);
    EXPECT_EQ(m_renderer->mipDirtyList()[0].texture, mipped);
}

TEST_F(MeshRendererTargetsTest, SetsTheTargetAndAWholeOrGivenViewport)
{
    addTarget("HDR1", 1);
    kj::FrameBuffer& frame = m_renderer->setRenderTarget("HDR1");
    EXPECT_EQ(RendererD3D11::state()->currentFrameBuffer, &frame);
    const RenderTargetViewport part{2, 3, 8, 4};
    EXPECT_EQ(&m_renderer->setRenderTarget("HDR1", &part), &frame);
}

TEST_F(MeshRendererTargetsTest, MissingTargetsSourcesAndEffectsThrowWithTheirType)
{
    addTarget("HDR1", 1);
    addTarget("HDR2", 1);
    registerStandInEffect("Render_DuplicateImage");
    EXPECT_EQ(exceptionText([&] { m_renderer->setRenderTarget("Nowhere"); }),
              "Resource \"Nowhere\" (of type FrameBuffer) not found");
    // drawFullScreen takes the effect, the source and the target. Each call here gets exactly one
    // of them wrong, so the message shows which type that argument is looked up as, and the order
    // of the lookups does not matter.
    EXPECT_EQ(exceptionText([&] { m_renderer->drawFullScreen("Render_DuplicateImage", "HDR1", "Nowhere"); }),
              "Resource \"Nowhere\" (of type FrameBuffer) not found");
    EXPECT_EQ(exceptionText([&] { m_renderer->drawFullScreen("Render_DuplicateImage", "Nothing", "HDR2"); }),
              "Resource \"Nothing\" (of type SubTexture2D) not found");
    EXPECT_EQ(exceptionText([&] { m_renderer->drawFullScreen("Render_Missing", "HDR1", "HDR2"); }),
              "Resource \"Render_Missing\" (of type RenderEffect) not found");
    // A stand-in without a program draws nothing and does not fail.
    m_renderer->drawFullScreen("Render_DuplicateImage", "HDR1", "HDR2");
    // Even with nothing drawn, the source has been bound: slot 0 holds the texture that contains
    // HDR1's sub-texture.
    EXPECT_EQ(slotTexture(*m_renderer, *kj::typeOf<Texture0Resource>()),
              kj::getResource<kj::SubTexture2D>("HDR1")->container);
}

} // namespace
