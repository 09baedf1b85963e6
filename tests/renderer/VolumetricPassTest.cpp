// The volumetric pass's own computations: the fog glow of a point light, the particle path of
// each shader define and the ribbon vertices of a weapon trail.
#include "data/components/EnvironmentComponents.h"
#include "data/components/WeaponTrailComponent.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"
#include "renderer/VolumetricPass.h"
#include "world/render/WorldResources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class VolumetricPassTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {kj::kNullTextureName, "WeaponTrail-01"})
            kj::registerResource<kj::SubTexture2D>(
                name, kj::makeShared<kj::SubTexture2D>(nullptr, kj::String(name), 64, 16,
                                                       kj::Vector4<float>(0.5f, 0.25f, 0.5f, 0.25f)));
    }
    void TearDown() override { kj::clearResources<kj::SubTexture2D>(); }
};

LightRecord glowLight(const kj::Vector3<float>& at, float intensity)
{
    LightRecord light;
    light.worldPosition = at;
    light.color = {1.0f, 0.5f, 0.25f, 1.0f};
    light.intensity = intensity;
    light.isFogGlowEnabled = 1;
    return light;
}

TEST_F(VolumetricPassTest, FogGlowFollowsTheFogBetweenCameraAndLight)
{
    FogComponent fog;
    fog.density = 0.1f;
    fog.heightDensity = 0.2f;
    fog.scatteringCoef = 0.5f;
    fog.nightAmount = 1.0f;
    fog.playerAltitude = 0.0f;
    const kj::Vector3<float> camera{0.0f, 0.0f, 0.0f};

    // At the camera's height v is 0.001, for which (1 - 2^-v) / v is about ln 2.
    kj::Vector3<float> colour;
    float radius = 0.0f;
    ASSERT_TRUE(computeFogGlow(glowLight({10.0f, 0.0f, 0.0f}, 2.0f), fog, camera, colour, radius));
    const float t = 0.6931 * 10.0f * 0.1f;
    EXPECT_NEAR(colour.x, std::exp2(-t) * 1.0f * 2.0f * 0.5f, 1e-3f);
    EXPECT_NEAR(colour.y, std::exp2(-1.33f * t) * 0.5f * 2.0f * 0.5f, 1e-3f);
    EXPECT_NEAR(colour.z, std::exp2(-2.0f * t) * 0.25f * 2.0f * 0.5f, 1e-3f);
    EXPECT_NEAR(radius, std::sqrt(colour.x * 40.0f), 1e-4f);

    // A light above the camera (camera minus light pointing down) uses v = 0.001 as well; the
    // path down to one below the camera integrates thinner fog per unit of length.
    kj::Vector3<float> below, above;
    float r1 = 0.0f, r2 = 0.0f;
    ASSERT_TRUE(computeFogGlow(glowLight({10.0f, 0.0f, -5.0f}, 2.0f), fog, camera, below, r1));
    ASSERT_TRUE(computeFogGlow(glowLight({10.0f, 0.0f, 5.0f}, 2.0f), fog, camera, above, r2));
    const float tAbove = 0.6931f * std::sqrt(125.0f) * 0.1f;
    EXPECT_NEAR(above.x, std::exp2(-tAbove) * 2.0f * 0.5f, 1e-3f);
    EXPECT_GT(below.x, above.x);

    // No glow: not a fog-glow light, a black light, no night.
    LightRecord plain = glowLight({10.0f, 0.0f, 0.0f}, 100.0f);
    plain.isFogGlowEnabled = 0;
    EXPECT_FALSE(computeFogGlow(plain, fog, camera, colour, radius));
    LightRecord black = glowLight({10.0f, 0.0f, 0.0f}, 2.0f);
    black.color = {0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_FALSE(computeFogGlow(black, fog, camera, colour, radius));
    fog.nightAmount = 0.0f;
    EXPECT_FALSE(computeFogGlow(glowLight({10.0f, 0.0f, 0.0f}, 2.0f), fog, camera, colour, radius));
}

TEST_F(VolumetricPassTest, OnlyExactHighAndUltraDrawParticlesDirectly)
{
    EXPECT_TRUE(drawsParticlesDirectly(kj::String("HIGH_QUALITY")));
    EXPECT_TRUE(drawsParticlesDirectly(kj::String("ULTRA_QUALITY")));
    for (const char* other : {"LOW_QUALITY", "MEDIUM_QUALITY", "", "high_quality"})
        EXPECT_FALSE(drawsParticlesDirectly(kj::String(other))) << other;
}

TEST_F(VolumetricPassTest, TrailRibbonFadesWithAge)
{
    WeaponTrailComponent trail;
    trail.duration = 0.5f;
    trail.color = {200, 100, 50, 128};
    trail.intensity = 2.0f;
    WeaponTrail& t = trail.weaponTrail;
    t.firstSample = 4;
    t.sampleEnd = 6;
    t.pointsA[4] = {0.0f, 0.0f, 2.0f};
    t.pointsB[4] = {0.0f, 0.0f, 0.0f};
    t.ages[4] = 0.5f;
    t.pointsA[5] = {1.0f, 0.0f, 2.0f};
    t.pointsB[5] = {1.0f, 0.0f, 0.0f};
    t.ages[5] = 0.0f;

    std::vector<WeaponTrailVertex> out(5 * WeaponTrail::kMaxSamples, WeaponTrailVertex({}, {}, {}, 0.0f));
    ASSERT_EQ(writeTrailVertices(trail, out.data()), 2) << "two points: 10 vertices, 24 indices";
    // The oldest point has lived its duration: transparent, at the far end of the texture.
    EXPECT_EQ(out[0].color.a, 0);
    EXPECT_FLOAT_EQ(out[0].alpha, 0.0f);
    EXPECT_FLOAT_EQ(out[0].uv.x, 0.5f + 0.5f);
    // The newest keeps the colour's alpha and starts the texture; its five vertices run from
    // edge B to edge A.
    for (int k = 0; k < 5; ++k) {
        const WeaponTrailVertex& v = out[size_t(5 + k)];
        EXPECT_EQ(v.color.a, 128);
        EXPECT_EQ(v.color.r, 200);
        EXPECT_FLOAT_EQ(v.alpha, 128.0f * 2.0f / 255.0f);
        EXPECT_FLOAT_EQ(v.uv.x, 0.5f);
        EXPECT_FLOAT_EQ(v.uv.y, 0.25f + 0.25f * float(k) * 0.25f);
        EXPECT_FLOAT_EQ(v.position.z, 0.5f * float(k));
    }

    t.sampleEnd = 5;
    EXPECT_EQ(writeTrailVertices(trail, out.data()), 0) << "one point draws nothing";
    t.firstSample = 250;
    t.sampleEnd = 400;
    EXPECT_EQ(writeTrailVertices(trail, out.data()), 6) << "never past the recorded samples";
}

} // namespace
