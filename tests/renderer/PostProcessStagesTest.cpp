// The post-processing chain's choices: which stages run for each set of settings, and the block
// it fills from the weather.
#include "data/components/EnvironmentComponents.h"
#include "data/components/PortalComponents.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"
#include "game/GameConfig.h"
#include "renderer/PostProcess.h"
#include "world/render/WorldUniforms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The weather's components take the null texture when they are made.
class PostProcessWeatherTest : public testing::Test {
protected:
    // Runs before the test body, where the components are made. A null texture that is already
    // registered is kept; otherwise a 1 x 1 one without a container will do, as nothing here draws
    // with it.
    void SetUp() override
    {
        if (!kj::getOrNullResource<kj::SubTexture2D>(kj::kNullTextureName).hasValue())
            kj::registerResource<kj::SubTexture2D>(
                kj::kNullTextureName, kj::makeShared<kj::SubTexture2D>(nullptr, kj::String(kj::kNullTextureName), 1, 1,
                                                                       kj::Vector4<float>(1.0f, 1.0f, 0.0f, 0.0f)));
    }
    // Clears every SubTexture2D, so the next test's SetUp finds none and registers its own.
    void TearDown() override { kj::clearResources<kj::SubTexture2D>(); }
};

// The rows below fill this struct by position, and most members are bools, so a member added or
// moved here shifts the values of every row without a compile error.
struct StageCase {
    const char* name;
    bool screenSpace, temporalAA, bloom, motionBlur, chromatic, fxaa;
    float backbufferScale;
    // These three are passed to choosePostProcessStages beside the settings. In the rows, depth of
    // field runs when it is wanted or an output frame buffer exists, but not without its target.
    bool dofWanted, hasOutput, hasDofTarget;
    // Expected.
    bool runsTemporalAA, runsBloom, runsDof, runsMotionBlur;
    const char* tonemap;
    const char* output;
};

// The second row shows how far the screen-space switch reaches: it overrules temporal AA, bloom,
// motion blur and the chromatic tonemap, while FXAA still runs. The last two rows fix the scale
// limit: 0.57 selects Render_NoFiltering although FXAA is on, and 0.58 itself must not count as
// below the limit.
const StageCase kStageCases[] = {
    {"everything on", true, true, true, true, true, true, 1.0f, true, false, true,
     true, true, true, true, "Render_TonemapChromatic", "Render_FXAA"},
    {"screen-space effects off overrule their switches", false, true, true, true, true, true, 1.0f, false, false, true,
     false, false, false, false, "Render_Tonemap", "Render_FXAA"},
    {"each stage off by its own switch", true, false, false, false, false, false, 1.0f, false, false, true,
     false, false, false, false, "Render_Tonemap", "Render_PassThrough"},
    {"bloom alone", true, false, true, false, false, false, 1.0f, false, false, true,
     false, true, false, false, "Render_Tonemap", "Render_PassThrough"},
    {"an output frame buffer asks for depth of field", true, false, false, false, false, false, 1.0f, false, true, true,
     false, false, true, false, "Render_Tonemap", "Render_PassThrough"},
    {"depth of field wanted without its target", true, false, false, false, false, true, 1.0f, true, true, false,
     false, false, false, false, "Render_Tonemap", "Render_FXAA"},
    {"a scale of 0.57 drops filtering even with FXAA", true, false, false, false, false, true, 0.57f, false, false, false,
     false, false, false, false, "Render_Tonemap", "Render_NoFiltering"},
    {"a scale of exactly 0.58 keeps FXAA", false, false, false, false, false, true, 0.58f, false, false, false,
     false, false, false, false, "Render_Tonemap", "Render_FXAA"},
};

TEST(PostProcessStagesTest, SkipsStagesPerSettings)
{
    for (const StageCase& c : kStageCases) {
        // Names the row in each failure message, since all rows share the same expectations.
        SCOPED_TRACE(c.name);
        GraphicsConfig settings;
        settings.enableScreenSpaceEffects = c.screenSpace;
        settings.enableTemporalAA = c.temporalAA;
        settings.enableBloom = c.bloom;
        settings.enableMotionBlur = c.motionBlur;
        settings.enableChromaticAberration = c.chromatic;
        settings.enableFXAA = c.fxaa;
        settings.backbufferScale = c.backbufferScale;
        const PostProcessStages stages = choosePostProcessStages(settings, c.dofWanted, c.hasOutput, c.hasDofTarget);
        EXPECT_EQ(stages.temporalAA, c.runsTemporalAA);
        EXPECT_EQ(stages.bloom, c.runsBloom);
        EXPECT_EQ(stages.depthOfField, c.runsDof);
        EXPECT_EQ(stages.motionBlur, c.runsMotionBlur);
        EXPECT_STREQ(stages.tonemap, c.tonemap);
        EXPECT_STREQ(stages.output, c.output);
    }
}

struct UniformCase {
    const char* name;
    float masterIntensity, fadeStart, dreamExit, timeStep;
    float expectMaster, expectShutter;
};

// The expected master intensity fits masterIntensity / fadeStart capped at 1: 0.2 / 0.4 = 0.5. A
// fade start of 0 gives 1 instead of a division by zero, and a dream exit of 1 brings the result
// to 0. The shutter fits (1/30) / timeStep, also capped at 1: a step of 1/15 gives 0.5, 1/60 would
// give 2 and becomes 1, and a step of 0 gives 1.
const UniformCase kUniformCases[] = {
    {"a fading intensity", 0.2f, 0.4f, 0.0f, 1.0f / 60.0f, 0.5f, 1.0f},
    {"leaving a dream hides the frame", 0.2f, 0.4f, 1.0f, 1.0f / 15.0f, 0.0f, 0.5f},
    {"no fade start point", 0.3f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},
    {"no intensity", 0.0f, 0.4f, 0.0f, 1.0f / 30.0f, 0.0f, 1.0f},
};

TEST_F(PostProcessWeatherTest, FillsTheBlockFromTheWeather)
{
    for (const UniformCase& c : kUniformCases) {
        SCOPED_TRACE(c.name);
        PostProcessConfigComponent config;
        config.exposure = 2.0f;
        config.bloomIntensity = 0.25f;
        config.vignetteColorScale = {0.25f, 0.5f, 1.0f};
        config.sharpness = 0.75f;
        FogComponent fog;
        ScreenTransitionComponent transition;
        transition.masterIntensity = c.masterIntensity;
        transition.masterIntensityFadeStartPoint = c.fadeStart;
        transition.dreamExitValue = c.dreamExit;
        PostProcessUniforms block;
        const PostProcessFlags flags = fillPostProcessUniforms(block, config, fog, transition, true, c.timeStep);
        EXPECT_NEAR(block.masterIntensity, c.expectMaster, 1e-5f);
        EXPECT_NEAR(block.motionVectorShutterTimeAdjust, c.expectShutter, 1e-5f);
        // Exposure scales the bloom: 0.25 * 2.0 = 0.5.
        EXPECT_FLOAT_EQ(block.bloomIntensity, 0.5f);
        // The scale is the complement of the configured colour: 1 - 0.25 = 0.75.
        EXPECT_FLOAT_EQ(block.vignetteColorScale.x, 0.75f);
        EXPECT_FLOAT_EQ(block.vignetteColorBias.y, 0.5f);
        // Leaving a dream also takes the sharpness away: it stays 0.75 in the rows with a dream
        // exit of 0 and falls to 0 in the row with 1.
        EXPECT_NEAR(block.sharpness, std::min(0.75f, c.dreamExit == 0.0f ? 1.0f : 0.0f), 1e-5f);
        // Neither a focal plane nor an interior weather was set, so the components' defaults must
        // leave both flags off.
        EXPECT_FALSE(flags.depthOfField);
        EXPECT_FALSE(flags.interior);
    }
}

TEST_F(PostProcessWeatherTest, FilmGrainOffAndTheFlags)
{
    PostProcessConfigComponent config;
    config.dofFocalPlane = 0.5f;
    FogComponent fog;
    fog.interiorWeather = 3;
    ScreenTransitionComponent transition;
    PostProcessUniforms block;
    // A value other than zero beforehand proves that the call writes the zero, rather than leaving
    // a default in place.
    block.filmGrainAdditiveIntensity = 9.0f;
    // The false argument turns the grain off, whatever intensities the config holds.
    const PostProcessFlags flags = fillPostProcessUniforms(block, config, fog, transition, false, 0.0f);
    EXPECT_EQ(block.filmGrainMultiplierIntensity, 0.0f);
    EXPECT_EQ(block.filmGrainAdditiveIntensity, 0.0f);
    EXPECT_TRUE(flags.depthOfField);
    EXPECT_TRUE(flags.interior);
}

TEST(PostProcessStagesTest, FilmGrainMovesInsideTheTexture)
{
    // Width and height differ, so an offset or an inverse size taken from the wrong axis fails the
    // checks below.
    kj::SubTexture2D grain(nullptr, "FilmGrain-DoubleChannel", 256, 128, {1.0f, 1.0f, 0.0f, 0.0f});
    kj::Random random;
    TextureUniforms first, second;
    // Both calls draw from the same generator, so the second continues its sequence instead of
    // repeating the first offset.
    uploadFilmGrainOffset(first, grain, random);
    uploadFilmGrainOffset(second, grain, random);
    // Here texSize carries an offset in texels, not the size. It stays below the size, so
    // multiplied by invTexSize it lands in [0, 1): an offset of 64 in x gives 64 / 256 = 0.25.
    for (const TextureUniforms* block : {&first, &second}) {
        EXPECT_GE(block->texSize.x, 0.0f);
        EXPECT_LT(block->texSize.x, 256.0f);
        EXPECT_GE(block->texSize.y, 0.0f);
        EXPECT_LT(block->texSize.y, 128.0f);
        EXPECT_FLOAT_EQ(block->invTexSize.x, 1.0f / 256.0f);
        EXPECT_FLOAT_EQ(block->invTexSize.y, 1.0f / 128.0f);
    }
    // One equal coordinate is allowed by chance; only the same pair twice would leave the grain
    // standing still.
    EXPECT_FALSE(first.texSize.x == second.texSize.x && first.texSize.y == second.texSize.y);
}

} // namespace
