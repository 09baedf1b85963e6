// The terrain and foliage pass on the null device: what each pass draws and empties, the depth
// pre-pass of the nearest tiles, the frame parity and shadow-pass counter, the terrain block's
// weather tint, the foliage and water materials and the named resources they need.
#include "MeshRendererFixture.h"

#include "data/components/EnvironmentComponents.h"
#include "engine/core/Exception.h"
#include "engine/render/Camera.h"
#include "renderer/Terrain.h"
#include "world/render/WorldUniforms.h"

#include <functional>
#include <string>

namespace {

using namespace renderertest;

// Runs the call and hands back the full text of the kj::Exception it throws, so that a test can
// compare the whole message. If nothing is thrown, the fixed string comes back and the comparison
// shows it. An exception of another type passes through and fails the test.
std::string exceptionText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const kj::Exception& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

class GroundPassTest : public MeshRendererTest {
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        m_renderer->init(&m_config, kj::String("Test"), 256.0f, 256.0f, 10.0f);
        m_camera.position = {0.0f, 0.0f, 10.0f};
        m_camera.target = {100.0f, 0.0f, 10.0f};
        m_camera.updateView();
        for (const char* name : {"SimplexNoiseTexture", "WorldBlendTexture", "BiomeImportColor", "TerrainBlurMaskTexture",
                                 "blueNoiseTextureArray", "WorldHeight",
                                 "Mods/Trevinor/Textures/CompressedAtlases/Foliage-Albedo-Atlas",
                                 "Mods/Trevinor/Textures/CompressedAtlases/Foliage-Normal-Atlas",
                                 "Mods/Trevinor/Textures/CompressedAtlases/Foliage-Roughness-Atlas",
                                 "Mods/Trevinor/Textures/CompressedAtlases/Foliage-Alpha-Atlas"})
            texture(name);
        // texture(name) also registers a Texture2D, so these four names exist under both types. A
        // lookup goes by name and type together, as the error texts below show.
        for (const char* name : {"null texture", "PreviousDepth", "TerrainCover", "TerrainColor"})
            kj::registerResource<kj::SubTexture2D>(
                name, kj::makeShared<kj::SubTexture2D>(texture(name), kj::String(name), 1, 1, kj::Vector4<float>{1, 1, 0, 0}));
    }

    void TearDown() override
    {
        // The water's geometry goes before the device.
        m_water = WaterTerrainRenderData{};
        MeshRendererTest::TearDown();
    }

    // The returned raw pointer stays valid after the local shared pointer is gone because the
    // registry keeps its own reference. Clearing the Texture2D registry gives that reference up.
    kj::Texture2D* texture(const char* name)
    {
        auto texture = kj::makeShared<kj::Texture2D>();
        texture->m_baseWidth = 16;
        texture->m_baseHeight = 8;
        kj::registerResource<kj::Texture2D>(name, texture);
        return texture.get();
    }

    // Not part of SetUp, because other tests need these effects to be absent: either to show that
    // a pass does not look them up, or to get the error that names them.
    void registerGroundEffects()
    {
        for (const char* name : {"Render_DepthPassTerrain", "Render_GBufferPassFoliageAnimated", "Render_GBufferPassTerrain",
                                 "Render_GBufferWaterTerrain"})
            registerStandInEffect(name);
    }

    // Lists of tiles and foliage geometries (any geometry: the stand-in effects draw nothing).
    TerrainRenderLists lists(int32_t tiles, int32_t foliage)
    {
        TerrainRenderLists out;
        for (int32_t i = 0; i < tiles; ++i)
            out.terrain.append(m_renderer->fullScreenTriangle().get());
        for (int32_t i = 0; i < foliage; ++i)
            out.foliage.append(m_renderer->fullScreenTriangle().get());
        out.invTileScale = 0.5f;
        return out;
    }

    PerspectiveCamera m_camera;
    // Has no geometry except in the water test, so the other passes skip the water and do not need
    // its effect.
    WaterTerrainRenderData m_water;
};

TEST_F(GroundPassTest, TheGeometryPassDrawsTheNearestEightTilesTwiceAndEmptiesTheLists)
{
    registerGroundEffects();
    struct Case {
        int32_t tiles, foliage, depthTiles;
    };
    // The depth pre-pass takes at most eight tiles, so 20 tiles give 8 and 5 give 5. The main pass
    // still draws every tile, those eight included. The empty row shows that a pass with nothing
    // to draw still flips the parity.
    const Case cases[] = {{0, 0, 0}, {5, 2, 5}, {20, 3, 8}};
    // The starting value is read from the renderer instead of being assumed; the loop then expects
    // one flip for each geometry pass.
    bool parity = m_renderer->frameParity;
    for (const Case& c : cases) {
        // Built anew for each case, since the pass empties the lists it is given.
        TerrainRenderLists l = lists(c.tiles, c.foliage);
        m_renderer->renderTerrainAndFoliage(m_camera, l, m_water, MeshRenderer::Pass::GBuffer);
        EXPECT_EQ(m_renderer->groundDrawCounts().depthTiles, c.depthTiles) << c.tiles;
        EXPECT_EQ(m_renderer->groundDrawCounts().tiles, c.tiles);
        EXPECT_EQ(m_renderer->groundDrawCounts().foliage, c.foliage);
        EXPECT_TRUE(l.terrain.isEmpty() && l.foliage.isEmpty());
        parity = !parity;
        EXPECT_EQ(m_renderer->frameParity, parity);
    }
    // Three geometry passes leave the counter at 1, while the single shadow pass of the next test
    // brings it to 2.
    EXPECT_EQ(m_renderer->shadowPassCounter, 1);
}

TEST_F(GroundPassTest, AShadowPassDrawsMeshesOnlyAndStillEmptiesEveryList)
{
    // No ground effect is registered: a shadow pass must not need one.
    InstanceComponent instance;
    auto part = kj::makeShared<AssetData>();
    part->aabb.halfExtents = {1, 1, 1};
    part->skinningInfo.boneIds.append(0);
    // The instance refers to the asset both through the registry handle and through a raw pointer,
    // so the asset must stay alive until the draw is done.
    kj::registerResource<AssetData>("Caster", part);
    instance.asset = kj::getResource<AssetData>("Caster");
    instance.resolvedAssets.append(part.get());
    instance.dynamicSkeleton.modelPoses.append(BonePose{});
    // The bone sits 40 units along +x at the camera's height, straight ahead of a camera that
    // looks from x = 0 towards x = 100, so the instance is not culled.
    instance.dynamicSkeleton.modelPoses[0].translation = {40, 0, 10};
    m_renderer->beginMeshes(m_camera, nullptr);
    m_renderer->addInstance(instance, nullptr, nullptr, nullptr);
    // Stops here if the instance was culled or rejected. Otherwise the checks on the draw records
    // below would fail for a reason that has nothing to do with the shadow pass.
    ASSERT_EQ(m_renderer->drawItems().count(), 1);

    TerrainRenderLists l = lists(4, 4);
    const bool parity = m_renderer->frameParity;
    m_renderer->renderTerrainAndFoliage(m_camera, l, m_water, MeshRenderer::Pass::ShadowMap);
    EXPECT_TRUE(l.terrain.isEmpty() && l.foliage.isEmpty());
    // The pass uses up the mesh entries as well as the ground lists, so a following pass has to
    // collect its instances again.
    EXPECT_TRUE(m_renderer->opaqueEntries().isEmpty() && m_renderer->alphaTestedEntries().isEmpty());
    ASSERT_EQ(m_renderer->instancedDrawRecords().count(), 1);
    EXPECT_STREQ(m_renderer->instancedDrawRecords()[0].effect->name.cStr(), "Render_ShadowMap");
    EXPECT_EQ(m_renderer->shadowPassCounter, 2);
    EXPECT_EQ(m_renderer->frameParity, parity);
    // The registry outlives the test body, so the asset is taken out again before another test can
    // find it.
    kj::clearResources<AssetData>();
}

TEST_F(GroundPassTest, MissingGroundResourcesThrowWithTheirNames)
{
    // One tile is enough to make the pass look up its first ground effect, the one of the depth
    // pre-pass, and the error names that one.
    TerrainRenderLists l = lists(1, 1);
    EXPECT_EQ(exceptionText([&] { m_renderer->renderTerrainAndFoliage(m_camera, l, m_water, MeshRenderer::Pass::GBuffer); }),
              "Resource \"Render_DepthPassTerrain\" (of type RenderEffect) not found");
    MaterialResource material;
    // Removes the textures SetUp registered, so each fill below fails at its first texture lookup.
    // The expected names therefore also pin which texture is looked up first.
    kj::clearResources<kj::Texture2D>();
    EXPECT_EQ(exceptionText([&] { fillFoliageAtlasMaterial(material); }),
              "Resource \"Mods/Trevinor/Textures/CompressedAtlases/Foliage-Albedo-Atlas\" (of type Texture2D) not found");
    EXPECT_EQ(exceptionText([&] { fillWaterTerrainMaterial(m_water, material); }),
              "Resource \"WorldHeight\" (of type Texture2D) not found");
}

TEST_F(GroundPassTest, WaterTerrainIsDrawnOnlyWithGeometryAndNeedsItsEffect)
{
    // Without geometry the water is skipped, so its effect is not looked up. It is drawn after
    // the batches, in the slot they leave.
    m_renderer->drawInstanceBatches(m_camera.view, m_water);
    // Passes if nothing is thrown: the effect is not registered yet, so a lookup here would fail
    // the test.
    m_renderer->drawWaterTerrain(m_water);
    m_water.geometry = m_renderer->fullScreenTriangle();
    m_renderer->drawInstanceBatches(m_camera.view, m_water);
    EXPECT_EQ(exceptionText([&] { m_renderer->drawWaterTerrain(m_water); }),
              "Resource \"Render_GBufferWaterTerrain\" (of type RenderEffect) not found");
    // With the effect registered, the same call that threw above goes through.
    registerStandInEffect("Render_GBufferWaterTerrain");
    m_renderer->drawWaterTerrain(m_water);
}

TEST(TerrainUniforms, TheWeatherTintsTheTerrainBySnowAndDesert)
{
    struct Case {
        float snow, desert;
        kj::Vector4<float> colorize;
    };
    // Without snow the colour is the desert's, and w, the strength, is 0. Full snow or full desert
    // gives a strength of 0.5. In the last row the colour is halfway between the two, for example
    // (0.8 + 0.6) / 2 = 0.7 and (0.25 + 0.8) / 2 = 0.525, while w is 0.25 and not 0.5: the two
    // strengths do not add up.
    const Case cases[] = {
        {0.0f, 0.0f, {0.8f, 0.4f, 0.25f, 0.0f}},
        {1.0f, 0.0f, {0.6f, 0.6f, 0.8f, 0.5f}},
        {0.0f, 1.0f, {0.8f, 0.4f, 0.25f, 0.5f}},
        {0.5f, 0.5f, {0.7f, 0.5f, 0.525f, 0.25f}},
    };
    // Only the size of the blend map matters to the block, so a texture without a device or pixels
    // will do.
    kj::Texture2D blend;
    blend.m_baseWidth = 512;
    blend.m_baseHeight = 256;
    TerrainRenderLists lists;
    lists.invTileScale = 0.25f;
    for (const Case& c : cases) {
        WeatherComponent weather;
        weather.snowShaderStrength = c.snow;
        weather.desertShaderStrength = c.desert;
        TerrainUniforms block;
        block.waterLevel = 7.0f;
        fillTerrainUniforms(blend, lists, &weather, block);
        EXPECT_NEAR(block.colorize.x, c.colorize.x, 1e-6f);
        EXPECT_NEAR(block.colorize.y, c.colorize.y, 1e-6f);
        EXPECT_NEAR(block.colorize.z, c.colorize.z, 1e-6f);
        EXPECT_NEAR(block.colorize.w, c.colorize.w, 1e-6f);
        EXPECT_EQ(block.blendMapSize.x, 512.0f);
        EXPECT_EQ(block.invBlendMapSize.y, 1.0f / 256.0f);
        // The list's inverse scale is passed on unchanged: 0.25 stays 0.25 and does not become 4.
        EXPECT_EQ(block.tileScale, 0.25f);
        EXPECT_EQ(block.waterLevel, 7.0f) << "other fields are left as they are";
    }
    // Weather is optional. With a null pointer the tint already in the block stays.
    TerrainUniforms untinted;
    untinted.colorize = {1, 2, 3, 4};
    fillTerrainUniforms(blend, lists, nullptr, untinted);
    EXPECT_EQ(untinted.colorize.w, 4.0f);
}

} // namespace
