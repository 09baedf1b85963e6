// The scene passes on the mesh renderer: the shadow cascades are fitted against the world's
// terrain.
#include "session/ScenePasses.h"

#include "data/components/ComponentTypes.h"
#include "engine/app/BackgroundJobQueue.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "renderer/MeshRenderer.h"
#include "renderer/Terrain.h"
#include "renderer/TerrainParams.h"
#include "session/GameContext.h"
#include "world/WorldParams.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/Grid.h"

#include "support/EntitySupport.h"
#include "support/NullRendererSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class MeshScenePasses : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but gtest still runs TearDown.
        ASSERT_EQ(kjtest::startNullRenderer(), nullptr);
        kjtest::registerStandInMeshEffects();
        // The weather's textures default to the null texture.
        kj::registerResource<kj::Texture2D>(kj::kNullTextureName, m_white);
        // The sub-texture is built on the raw pointer of m_white, which the fixture holds as a
        // member until after TearDown.
        kj::registerResource<kj::SubTexture2D>(
            kj::kNullTextureName, kj::makeShared<kj::SubTexture2D>(m_white.get(), kj::String(kj::kNullTextureName), 1, 1,
                                                                   kj::Vector4<float>{1, 1, 0, 0}));
        kj::EntityDatabase::clear();
        // A negative index means the view is not registered yet. Without the check, a second test
        // in the same process would register the same view again.
        if (shared::weatherView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::weatherView);
    }
    void TearDown() override
    {
        // Entities go first, then the resources, and the renderer is released last, the reverse of
        // the order in SetUp.
        kj::EntityDatabase::clear();
        kj::clearResources<kj::RenderEffect>();
        kj::clearResources<kj::SubTexture2D>();
        kj::clearResources<kj::Texture2D>();
        RendererD3D11::release();
    }

    kj::SharedPtr<kj::Texture2D> m_white = kj::makeShared<kj::Texture2D>();
};

TEST_F(MeshScenePasses, ShadowCascadesAreCutAtTheTerrainsLowestGroundInView)
{
    // 64 x 64 cells of 2 units, flat at height 8 (raw 0.5 of 16), over water at -50.
    WorldParams worldParams;
    worldParams.regionSize = {4, 4};
    worldParams.tileScale = 2.0f;
    FloatGrid heights(64, 64);
    Grid16 biomeIds(64, 64);
    // The grid holds heights as fractions of the terrain's vertical size, so 0.5 * 16 gives ground
    // at 8 in every cell.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            heights.at(x, y) = 0.5f;
    BiomeParams biomes;
    biomes.biomes.emplace().name = "Grass";
    const kj::SharedPtr<BiomeTable> table(BiomeTable::create(biomes).detach());
    GraphicsConfig graphics;
    TerrainParams terrainParams;
    BackgroundJobQueue jobs;
    Terrain terrain({128.0f, 128.0f, 16.0f}, worldParams, graphics, heights, biomeIds, table, terrainParams, &jobs);
    // The passes are given the addresses of these two pointers, not the pointers themselves. Both
    // variables, like the terrain and the renderer, are declared before the passes and so are
    // destroyed after them.
    Terrain* terrainSlot = &terrain;
    ParticleSystem* noParticles = nullptr;

    GameConfig config;
    config.graphicsConfig.cascadeCount = 2;
    config.graphicsConfig.cascadeOrientationFit = false;
    MeshRenderer renderer;
    renderer.init(&config, kj::String("World"), 128.0f, 128.0f, 16.0f);
    GameContext context;
    context.meshRenderer = &renderer;
    const kj::AutoPtr<ScenePasses> passes = makeMeshScenePasses(context, &terrainSlot, &noParticles);
    ASSERT_NE(passes.get(), nullptr);

    kj::Entity* weather = kj::EntityDatabase::getTransaction().createEntity(1, "Weather");
    // All seven components go onto one entity, and the view is read only after the commit. The
    // count of 1 below shows that this set is enough for the weather view to match.
    for (uint32_t type : {WeatherComponent::s_typeId, PostProcessConfigComponent::s_typeId, FogComponent::s_typeId,
                          DirectionalLightComponent::s_typeId, CascadeShadowComponent::s_typeId,
                          ParticleGlobalForceComponent::s_typeId, ScreenTransitionComponent::s_typeId})
        weather->addComponent(kjtest::makeComponent(type));
    kj::EntityDatabase::getTransaction().commit();
    ASSERT_EQ(shared::weatherView.count(), 1);
    CascadeShadowComponent& cascades = *shared::weatherView[0].cascadeShadow;
    // A bias of 1 gives the uniform spacing that the split formula below relies on; any
    // logarithmic share would move split 1.
    cascades.splitBias = 1.0f;
    shared::weatherView[0].directionalLight->direction = {0.0f, -0.6f, -0.8f};

    // Looking down 60 degrees from the middle of the world: with two uniform cascades the second
    // starts halfway along the depth D where the view meets the ground, split 1 = 1 + (D - 1) / 2.
    PerspectiveCamera camera;
    camera.position = {64.0f, 64.0f, 30.0f};
    // The offset has length 1 (0.25 + 0.75), and its downward part is the sine of 60 degrees.
    camera.target = camera.position + kj::Vector3<float>{0.5f, 0.0f, -0.8660254f};
    camera.setPerspective(0, 0, 100, 100, 1.0f, 100.0f, 60.0f);
    // Turns the cut's fraction of the far distance into a depth: with the far plane at 100, a
    // fraction of 0.25 means depth 25.
    const auto depthAtPlane = [&](float height) {
        Frustum cut;
        float fraction = 1.0f;
        camera.cutFrustumAtPlane({0.0f, 0.0f, 1.0f}, height, cut, &fraction);
        return camera.farPlane * fraction;
    };
    // The bounds reach 100 units, the shadow range, to each side of the camera at 64, hence -36 to
    // 164.
    passes->fitShadowCameras(camera, 100.0f, {-36.0f, -36.0f}, {164.0f, 164.0f}, -50.0f);
    ASSERT_EQ(cascades.shadowSplits.count(), 2);
    // This is the split formula solved for D: a depth of 25 would put split 1 at 13, and 2 * 13 -
    // 1 is 25 again.
    EXPECT_NEAR(2.0f * cascades.shadowSplits[1] - 1.0f, depthAtPlane(8.0f), 1e-3f);
    // Keeps the check above meaningful. The camera is 22 units over the ground but 30 over height
    // 0, so the two depths differ by far more than the 1e-3 tolerance, and a fit against height 0
    // would fail.
    EXPECT_LT(depthAtPlane(8.0f), depthAtPlane(0.0f) - 1.0f) << "the ground stands above height 0";
}

} // namespace
