// The block fills of the lighting pass and the terrain bakes: the forward block keeps the 32
// nearest lights, the light-volume radius and blocks, particle light weights, the terrain bake
// block and the map triangle the camera sees.
#include "renderer/LightingBlocks.h"

#include "engine/render/Camera.h"
#include "world/render/WorldUniforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A camera at (100, 200, 10) looking along +x, 60 degrees, far 1000.
PerspectiveCamera lookingEast()
{
    PerspectiveCamera camera;
    // The viewport is 64 by 32 and the near distance is 1. The far distance of 1000 is also the
    // length that the map coverage below is measured against.
    camera.setPerspective(0, 0, 64, 32, 1.0f, 1000.0f, 60.0f);
    camera.position = {100.0f, 200.0f, 10.0f};
    camera.target = {200.0f, 200.0f, 10.0f};
    // The view matrix is worked out from position and target, so this has to come after both are
    // set.
    camera.updateView();
    return camera;
}

TEST(LightingBlocks, TheForwardBlockHoldsThe32NearestAndTheListKeepsAll)
{
    const PerspectiveCamera camera = lookingEast();
    // 40 lights ahead of the camera at shuffled distances 1 to 40.
    std::vector<LightRecord> lights;
    // Light i stands i + 1 units ahead and carries i as its id. Once the list is sorted, index, id
    // and distance can all be checked against each other: entry 7 must be id 7 at distance 8.
    for (int32_t i = 0; i < 40; ++i) {
        LightRecord& light = lights.emplace_back();
        light.worldPosition = {100.0f + float(i + 1), 200.0f, 10.0f};
        light.color = {float(i) / 40.0f, 0.5f, 0.25f};
        light.isParticleLightingEnabled = uint8_t(i % 2);
        light.entityId = i;
    }
    std::shuffle(lights.begin(), lights.end(), std::mt19937(3));
    // Fills each light's view position and distance and sorts the list. The block fill reads the
    // view positions and takes the first 32 entries as they stand, so it has to come second.
    finishLightList(lights.data(), int32_t(lights.size()), camera.view);

    ForwardRendererUniforms block;
    fillForwardLightUniforms(block, lights.data(), int32_t(lights.size()));
    EXPECT_EQ(block.pointLightCount, 32);
    ASSERT_EQ(lights.size(), 40u);
    for (int32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(lights[size_t(i)].entityId, i) << "nearest first";
        EXPECT_NEAR(lights[size_t(i)].distance, float(i + 1), 1e-3f);
        EXPECT_NEAR(lights[size_t(i)].viewPosition.length(), float(i + 1), 1e-3f);
    }
    for (int32_t i = 0; i < 32; ++i) {
        const LightRecord& light = lights[size_t(i)];
        EXPECT_EQ(block.pointLightPositions[i].x, light.viewPosition.x) << i;
        EXPECT_EQ(block.pointLightPositions[i].z, light.viewPosition.z) << i;
        EXPECT_EQ(block.pointLightPositions[i].w, 1.0f);
        EXPECT_EQ(block.pointLightColors[i].x, light.color.r) << i;
        EXPECT_EQ(block.pointLightColors[i].w, 1.0f);
        // The byte flag becomes a float in x, so odd ids read 1 and even ids read 0.
        EXPECT_EQ(block.isPointLightParticleLightingEnabled[i].x, float(i % 2)) << i;
    }

    // A shorter list writes only its own entries.
    std::vector<LightRecord> few(lights.end() - 3, lights.end());
    // These are the three farthest lights, 38 to 40 units away, now written to slots 0 to 2.
    fillForwardLightUniforms(block, few.data(), 3);
    EXPECT_EQ(block.pointLightCount, 3);
    EXPECT_EQ(block.pointLightPositions[0].x, few[0].viewPosition.x);
    // Slot 3 still holds the fourth light of the earlier fill. Whoever reads the block must stop
    // at pointLightCount, because the slots after it are not cleared.
    EXPECT_EQ(block.pointLightPositions[3].x, lights[3].viewPosition.x);
    // An empty list may come as a null pointer and still has to reset the count.
    fillForwardLightUniforms(block, nullptr, 0);
    EXPECT_EQ(block.pointLightCount, 0);
}

TEST(LightingBlocks, BrightnessGivesTheLightVolumeRadius)
{
    struct Case {
        kj::Color colour;
        float intensity;
        float multiplier;
        float radius;
    };
    // Both lit rows have a colour of length 1 (0.36 + 0.64 = 1 in the second), so only intensity
    // times multiplier differs: 3 gives a radius of 5 and 12 gives 10. Four times the brightness
    // doubles the reach. A black colour, no intensity or a zero multiplier each give a radius of
    // exactly 0.
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, 3.0f, 1.0f, 5.0f},
        {{0.0f, 0.6f, 0.8f}, 1.0f, 12.0f, 10.0f},
        {{0.0f, 0.0f, 0.0f}, 5.0f, 1.0f, 0.0f},
        {{1.0f, 1.0f, 1.0f}, 0.0f, 1.0f, 0.0f},
        {{1.0f, 1.0f, 1.0f}, 2.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        LightRecord light;
        light.color = c.colour;
        light.intensity = c.intensity;
        const float b = pointLightBrightness(light, c.multiplier);
        EXPECT_NEAR(pointLightRadius(b), c.radius, 1e-5f) << c.intensity << " " << c.multiplier;
    }
}

TEST(LightingBlocks, ParticleLightsFadeInAndOut)
{
    EXPECT_EQ(particleLightWeight(0.0f, 10.0f, 1.0f, 1.0f, 0.7f), 0.0f) << "age 0 gives no light";
    // Halfway through its life a particle is past the fade-in and not yet in the fade-out, so the
    // last argument, the full weight, comes back unchanged.
    EXPECT_FLOAT_EQ(particleLightWeight(5.0f, 10.0f, 1.0f, 1.0f, 0.7f), 0.7f);
    // Fading in over 2 seconds, age 0.5 gives 0.5 / 2 = 0.25.
    EXPECT_FLOAT_EQ(particleLightWeight(0.5f, 10.0f, 2.0f, 1.0f, 1.0f), 0.25f);
    // Fading out over 2 seconds, the 0.5 seconds left of 10 give 0.5 / 2 = 0.25.
    EXPECT_FLOAT_EQ(particleLightWeight(9.5f, 10.0f, 1.0f, 2.0f, 1.0f), 0.25f);
    // The result is allowed to fall below zero here, so a caller has to treat zero and less as no
    // light.
    EXPECT_LE(particleLightWeight(10.0f, 10.0f, 1.0f, 1.0f, 1.0f), 0.0f) << "at the end of life";
}

TEST(LightingBlocks, PointLightBlocksPlaceTheLightAndItsSphere)
{
    const PerspectiveCamera camera = lookingEast();
    kj::Matrix44 viewProj;
    // The biased matrix puts visible points in the range 0 to 1 instead of -1 to 1, which is why
    // the screen centre is 0.5 below.
    camera.getBiasedViewProjection(viewProj);
    LightRecord light;
    light.worldPosition = {150.0f, 200.0f, 10.0f};
    // This colour has length 5, since 9 + 16 = 25. The block gets it divided by that length, (0,
    // 0.6, 0.8), and the brightness of 2 x 5 = 10 is passed in separately.
    light.color = {0.0f, 3.0f, 4.0f};
    light.intensity = 2.0f;
    // Needed even for a single light, as it sets the view position that the block copies.
    finishLightList(&light, 1, camera.view);

    PointLightUniforms block;
    block.isPointLightParticleLightingEnabled = 0.5f;
    fillPointLightUniforms(block, light, viewProj, 10.0f);
    EXPECT_NEAR(block.pointLightPositionProjected.x, 0.5f, 1e-5f) << "straight ahead: the screen centre";
    EXPECT_NEAR(block.pointLightPositionProjected.y, 0.5f, 1e-5f);
    EXPECT_GT(block.pointLightPositionProjected.z, 0.0f);
    EXPECT_LT(block.pointLightPositionProjected.z, 1.0f);
    EXPECT_NEAR(block.pointLightColor.y, 0.6f, 1e-6f);
    EXPECT_NEAR(block.pointLightColor.z, 0.8f, 1e-6f);
    EXPECT_EQ(block.pointLightIntensity, 10.0f);
    EXPECT_EQ(block.pointLightPosition, light.viewPosition);
    EXPECT_EQ(block.isPointLightParticleLightingEnabled, 0.5f) << "not written";

    // The sphere mesh's corner at (1/1.13) x 1.13 r lands 1.13 r from the light on each axis.
    const kj::Vector3<float> fit{1.13f / 2.0f, 1.13f / 2.0f, 1.13f / 2.0f};
    PerObjectUniforms volume;
    fillLightVolumeTransform(volume, viewProj, light, 4.0f, fit);
    // The corner at 2 is scaled by the fit and the radius: 2 x 0.565 x 4 = 4.52 units from the
    // light on each axis.
    const kj::Vector4<float> got = transformPoint({2.0f, 2.0f, 2.0f}, volume.objectToClip);
    const kj::Vector4<float> want = transformPoint({150.0f + 4.52f, 204.52f, 14.52f}, viewProj);
    // Compared after the divide by w, as on the screen. The w check below adds the distance, which
    // the divide takes out.
    EXPECT_NEAR(got.x / got.w, want.x / want.w, 1e-4f);
    EXPECT_NEAR(got.y / got.w, want.y / want.w, 1e-4f);
    EXPECT_NEAR(got.w, want.w, 1e-3f);
}

TEST(LightingBlocks, TheBakeBlockFollowsTheWorldSize)
{
    struct Case {
        float sizeX, sizeY;
        float mipBias;
    };
    // The bias is log2(2048 / mean of the two sides), held between 0 and 4. A side of 256 gives
    // log2(8) = 3; 3000 and 1096 average 2048 and give 0; 4096 would give -1 and is held at 0; 100
    // and 50 average 75, which would give about 4.8 and is held at 4. The height plays no part.
    const Case cases[] = {{4096.0f, 4096.0f, 0.0f}, {2048.0f, 2048.0f, 0.0f}, {3000.0f, 1096.0f, 0.0f},
                          {256.0f, 256.0f, 3.0f},   {128.0f, 128.0f, 4.0f},   {100.0f, 50.0f, 4.0f},
                          {1024.0f, 1024.0f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(terrainRadianceMipBias({c.sizeX, c.sizeY, 100.0f}), c.mipBias, 1e-6f) << c.sizeX << " " << c.sizeY;

    TerrainUniforms block;
    // These three fields get marker values first, so that the checks at the end can tell whether
    // the fill touched them.
    block.tileScale = 3.0f;
    block.colorize = {1.0f, 2.0f, 3.0f, 4.0f};
    block.blendMapSize = {9.0f, 9.0f};
    fillBakeTerrainUniforms(block, {2048.0f, 1024.0f, 400.0f}, 512, 100.0f, 1024, 512);
    EXPECT_EQ(block.worldMapScale, kj::Vector3<float>(2048.0f, 1024.0f, 400.0f));
    EXPECT_FLOAT_EQ(block.invWorldMapScale.y, 1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(block.invWorldMapScale.z, 1.0f / 400.0f);
    // Worked out, this is 2048 / 204800 = 0.01.
    EXPECT_FLOAT_EQ(block.normalScale, 2048.0f / (512.0f * 400.0f));
    EXPECT_EQ(block.waterLevel, 100.0f);
    // The water level as a share of the world's height: 100 / 400.
    EXPECT_FLOAT_EQ(block.waterLevelScaled, 0.25f);
    EXPECT_EQ(block.heightFieldPenumbraSizeMapScale, 800.0f);
    EXPECT_EQ(block.invTerrainColorSize, kj::Vector2<float>(1.0f / 1024.0f, 1.0f / 512.0f));
    EXPECT_FLOAT_EQ(block.terrainRadianceMipBias, std::log2(2048.0f / 1536.0f));
    EXPECT_EQ(block.tileScale, 3.0f) << "fields the bake does not own keep their values";
    EXPECT_EQ(block.colorize.w, 4.0f);
    EXPECT_EQ(block.blendMapSize.x, 9.0f);
}

TEST(LightingBlocks, TheCoverageTriangleSpansWhatTheCameraSees)
{
    const PerspectiveCamera camera = lookingEast();
    const kj::Vector3<float> world{1000.0f, 1000.0f, 300.0f};
    // (900, 800) from the camera to the map's far corner, over the far distance of 1000.
    EXPECT_NEAR(mapCoverageFraction(camera, world), 1.0f, 1e-6f);
    // Here the far corner is (400, 400) away, about 566 units, so the fraction stays below the
    // limit at about 0.57.
    EXPECT_NEAR(mapCoverageFraction(lookingEast(), {500.0f, 600.0f, 1.0f}), std::hypot(400.0f, 400.0f) / 1000.0f, 1e-6f);

    DefaultVertex tight[3];
    buildCoverageTriangle(camera, world, 0.1f, false, tight);
    // The camera corner stays on the camera: u = 0.1, v = 0.2.
    EXPECT_NEAR(tight[0].texCoord0.x, 0.1f, 1e-6f);
    EXPECT_NEAR(tight[0].texCoord0.y, 0.2f, 1e-6f);
    // The position is the same point in clip space: x = 2 * 0.1 - 1 = -0.8 and y = 1 - 2 * 0.2 =
    // 0.6. Y is turned over because v runs downwards.
    EXPECT_NEAR(tight[0].position.x, -0.8f, 1e-5f);
    EXPECT_NEAR(tight[0].position.y, 0.6f, 1e-5f);
    EXPECT_EQ(tight[0].position.z, 1.0f);
    // The far corners lie ahead (east, larger u), on either side of the view line, pushed out.
    for (int i = 1; i < 3; ++i) {
        EXPECT_GT(tight[i].texCoord0.x, 0.1f + 0.09f) << i;
        EXPECT_EQ(tight[i].color.r, 255);
    }
    // The camera looks along +x, so the view line keeps v = 0.2 and the two far corners must
    // average to it.
    EXPECT_NEAR(tight[1].texCoord0.y + tight[2].texCoord0.y, 0.4f, 1e-4f) << "symmetric about the view line";
    // Guards against a triangle that has collapsed onto the view line, which would pass the
    // symmetry check.
    EXPECT_GT(std::fabs(tight[1].texCoord0.y - tight[2].texCoord0.y), 0.02f);

    DefaultVertex pushed[3];
    buildCoverageTriangle(camera, world, 0.1f, true, pushed);
    // The flag moves the corner at the camera back by at least 0.019, while the far corner checked
    // below it stays where it was. The triangle then also covers the ground just behind the
    // camera.
    EXPECT_LT(pushed[0].texCoord0.x, 0.1f - 0.019f) << "pushed away from the centroid, westwards";
    EXPECT_NEAR(pushed[1].texCoord0.x, tight[1].texCoord0.x, 1e-6f);
}

} // namespace
