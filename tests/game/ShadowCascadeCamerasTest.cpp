// The frame's shadow cascades on the weather entity: the component's arrays follow the cascade
// count, each cascade's atlas matrix takes main-camera view space to its column of the shadow
// atlas, and the cloud-shadow projections are written whatever the count.
#include "game/ShadowCascadeCameras.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/render/ShadowCascades.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "support/EntitySupport.h"

#include <gtest/gtest.h>

namespace {

using Vec3 = kj::Vector3<float>;

kj::Vector4<float> transform(const kj::Matrix44& m, const Vec3& p)
{
    float r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = p.x * m(0, j) + p.y * m(1, j) + p.z * m(2, j) + m(3, j);
    return {r[0], r[1], r[2], r[3]};
}

class ShadowCascadeCameras : public testing::Test {
protected:
    void SetUp() override
    {
        if (shared::weatherView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::weatherView);
        kj::EntityDatabase::clear();
        // At (10, 0, 5) looking along +X: view (x, y, z) is world (10 - z, -x, 5 + y).
        camera.position = {10, 0, 5};
        camera.target = {20, 0, 5};
        camera.setPerspective(0, 0, 100, 100, 1.0f, 100.0f, 60.0f);
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    // The weather entity with every component the view requires.
    CascadeShadowComponent& addWeatherEntity()
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = transaction.createEntity(1, nullptr);
        for (uint32_t t : {WeatherComponent::s_typeId, PostProcessConfigComponent::s_typeId, FogComponent::s_typeId,
                           DirectionalLightComponent::s_typeId, CascadeShadowComponent::s_typeId,
                           ParticleGlobalForceComponent::s_typeId, ScreenTransitionComponent::s_typeId})
            entity->addComponent(kjtest::makeComponent(t));
        transaction.commit();
        EXPECT_EQ(shared::weatherView.count(), 1);
        shared::weatherView[0].directionalLight->direction = {-1, -1, 2}; // the light points down
        return *shared::weatherView[0].cascadeShadow;
    }

    void compute()
    {
        computeShadowCascadeCameras(camera, config, nullptr, {-50, -50}, {70, 50}, 60.0f, -10.0f);
    }

    PerspectiveCamera camera;
    GameConfig config;
};

TEST_F(ShadowCascadeCameras, NoWeatherEntityDoesNothing)
{
    compute();
    EXPECT_TRUE(shared::weatherView.isEmpty());
}

TEST_F(ShadowCascadeCameras, NoCascadesEmptiesTheArraysAndStillWritesTheCloudProjections)
{
    CascadeShadowComponent& shadow = addWeatherEntity();
    config.graphicsConfig.cascadeCount = 3;
    compute();
    EXPECT_EQ(shadow.shadowCameras.count(), 3);
    config.graphicsConfig.cascadeCount = 0;
    shadow.pos = {1, 2};
    shadow.scale = {0.05f, 0.1f};
    shadow.scaleBlend = {1, 0.5f};
    compute();
    EXPECT_EQ(shadow.shadowCameras.count(), 0);
    EXPECT_EQ(shadow.viewToShadowMap.count(), 0);
    EXPECT_EQ(shadow.shadowCameraSizes.count(), 0);
    EXPECT_EQ(shadow.shadowSplits.count(), 0);
    // View (2, 3, -5) is world (15, -2, 8): scaled and offset in x and y.
    const kj::Vector4<float> cookie = transform(shadow.viewToCookie, {2, 3, -5});
    EXPECT_NEAR(cookie.x, 15 * 0.05f + 1, 1e-4f);
    EXPECT_NEAR(cookie.y, -2 * 0.1f + 2, 1e-4f);
    EXPECT_NEAR(cookie.z, 8.0f, 1e-4f);
    const kj::Vector4<float> blend = transform(shadow.viewToCookieBlend, {2, 3, -5});
    EXPECT_NEAR(blend.x, 16.0f, 1e-4f);
    EXPECT_NEAR(blend.y, 1.0f, 1e-4f);
    EXPECT_EQ(shadow.viewToCookieAmbient, shadow.viewToCookieBlend);
}

TEST_F(ShadowCascadeCameras, CascadesSitSideBySideInTheAtlas)
{
    CascadeShadowComponent& shadow = addWeatherEntity();
    config.graphicsConfig.cascadeCount = 2;
    config.graphicsConfig.shadowMapSize = 1024;
    compute();
    ASSERT_EQ(shadow.shadowCameras.count(), 2);
    ASSERT_EQ(shadow.viewToShadowMap.count(), 2);
    ASSERT_EQ(shadow.shadowSplits.count(), 2);
    EXPECT_FLOAT_EQ(shadow.shadowSplits[0], 1.0f);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const OrthographicCamera& cascade = shadow.shadowCameras[i];
        EXPECT_EQ(cascade.viewport.x, i * 1024);
        EXPECT_EQ(cascade.viewport.width, 1024);
        EXPECT_EQ(cascade.viewport.height, 1024);
        EXPECT_FLOAT_EQ(cascade.aspect, 1.0f);
        EXPECT_GT(shadow.shadowCameraSizes[i].x, 0.0f);
        // The centre of the cascade's box, top-left corner and bottom-right corner on its near
        // plane, from the main camera's view space into the atlas.
        const kj::Matrix44 lightToWorld = cascade.view.inverse();
        struct Corner {
            float x, y, u, v;
        } corners[] = {{0.5f * (cascade.left + cascade.right), 0.5f * (cascade.bottom + cascade.top), 0.25f, 0.5f},
                       {cascade.left, cascade.top, 0.0f, 0.0f},
                       {cascade.right, cascade.bottom, 0.5f, 1.0f}};
        for (const Corner& c : corners) {
            const kj::Vector4<float> world = transform(lightToWorld, {c.x, c.y, -cascade.nearPlane});
            const kj::Vector4<float> view = transform(camera.view, {world.x, world.y, world.z});
            const kj::Vector4<float> atlas = transform(shadow.viewToShadowMap[i], {view.x, view.y, view.z});
            EXPECT_NEAR(atlas.x / atlas.w, c.u + 0.5f * float(i), 1e-4f);
            EXPECT_NEAR(atlas.y / atlas.w, c.v, 1e-4f);
            EXPECT_NEAR(atlas.z / atlas.w, 0.0f, 1e-4f); // the near plane is depth 0
        }
    }
}

} // namespace
