#pragma once
// The post-processing chain of one drawn frame: from the scene the volumetric pass left in "HDR2"
// to the displayed image in the output frame buffer (null: the back buffer). Temporal
// anti-aliasing or a copy into "HDR1", bloom with exposure or an exposure copy into "HDR2" (and
// "PingA", which the next frame's lighting reads), depth of field, motion blur or a copy into
// "HDR1", tone mapping with film grain and vignette into "PostProcessing", then the final filter.
// It ends the frame: the camera matrices and jitter become the next frame's previous ones.
//
//   const PostProcessStages stages = choosePostProcessStages(config.graphicsConfig, dofWanted, false, true);
//   renderPostProcessing(renderer, camera, "Textures", nullptr);   // the weather's first row
//
// Every stage that is switched off is replaced by at most a copy. A missing effect, target or
// texture throws kj::Exception "Resource \"%s\" (of type %s) not found"; a missing "DofDownsample"
// only switches depth of field off. Main thread only.
#include "engine/math/Random.h"

#include <cstdint>

class Camera;
class FogComponent;
class MeshRenderer;
class PostProcessConfigComponent;
class ScreenTransitionComponent;
struct GraphicsConfig;
struct PostProcessUniforms;
struct TextureUniforms;

namespace shared {
struct WeatherViewCursor;
}

namespace kj {
class FrameBuffer;
class SubTexture2D;
} // namespace kj

// Which stages of the chain run, and with which effect.
struct PostProcessStages {
    bool temporalAA = false;
    bool bloom = false;
    bool depthOfField = false;
    bool motionBlur = false;
    // The tone-mapping effect: "Render_TonemapChromatic" or "Render_Tonemap".
    const char* tonemap = "Render_Tonemap";
    // The final filter into the output: "Render_NoFiltering", "Render_FXAA" or "Render_PassThrough".
    const char* output = "Render_PassThrough";
};

// The stages for the settings: temporal anti-aliasing, bloom, motion blur and chromatic aberration
// only with screen-space effects; depth of field when it is wanted (or an output frame buffer is
// given) and the "DofDownsample" target exists; below a back-buffer scale of 0.58 no filtering,
// else FXAA when enabled.
PostProcessStages choosePostProcessStages(const GraphicsConfig& settings, bool dofWanted, bool hasOutput,
                                          bool hasDofTarget) noexcept;

// What fillPostProcessUniforms tells the chain.
struct PostProcessFlags {
    bool depthOfField = false;
    bool interior = false;
};

// All 21 fields of the block from the weather's post-processing, fog and screen transition, the
// film-grain switch and the last time step.
PostProcessFlags fillPostProcessUniforms(PostProcessUniforms& out, const PostProcessConfigComponent& config,
                                         const FogComponent& fog, const ScreenTransitionComponent& transition,
                                         bool filmGrain, float timeStep) noexcept;

// A random texel offset of the film grain in texSize (two draws of random), its reciprocal size in
// invTexSize.
void uploadFilmGrainOffset(TextureUniforms& out, const kj::SubTexture2D& grain, kj::Random& random) noexcept;

// The chain with the first row of the shared weather view; without a weather entity the weather's
// values are left out (the blocks keep their last values, no depth of field, no vignette).
void renderPostProcessing(MeshRenderer& renderer, const Camera& camera, const char* directory,
                          kj::FrameBuffer* output);
// The same with a given weather row (or null).
void renderPostProcessing(MeshRenderer& renderer, const Camera& camera, const char* directory,
                          kj::FrameBuffer* output, const shared::WeatherViewCursor* weather);

// The chain stage by stage, in its order, with the blocks and slots bound as the chain binds
// them; each writes the targets named in the header.
bool hasDofTarget() noexcept;
void runAntiAliasing(MeshRenderer& renderer, const Camera& camera, const PostProcessStages& stages);
void runBloom(MeshRenderer& renderer, const Camera& camera, const PostProcessStages& stages, bool interior);
void runDepthOfField(MeshRenderer& renderer, const char* directory);
void runMotionBlur(MeshRenderer& renderer, const PostProcessStages& stages);
void runTonemap(MeshRenderer& renderer, const PostProcessStages& stages, const char* directory,
                const PostProcessConfigComponent* config);
void runOutputFilter(MeshRenderer& renderer, const PostProcessStages& stages, kj::FrameBuffer* output);

// The stages the last renderPostProcessing ran.
const PostProcessStages& lastPostProcessStages() noexcept;
