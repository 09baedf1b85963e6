// The post-processing chain.
#include "renderer/PostProcess.h"

#include "data/components/EnvironmentComponents.h"
#include "data/components/PortalComponents.h"
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/gpu/Device.h"
#include "engine/io/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/RenderResources.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/shader/ShaderProgram.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "renderer/MeshRenderer.h"
#include "renderer/MeshRendererBlocks.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Turns the lit scene in HDR2 into the final image through a fixed chain of full-screen passes.
// Anti-aliasing writes HDR1, bloom writes HDR2, depth of field works on HDR2 in place, motion blur
// writes HDR1, tonemapping writes PostProcessing, and the output filter writes the caller's frame
// buffer or the screen. Apart from depth of field, a disabled stage still copies its input across,
// so the next one finds its image where it expects it. The stages share the texture slots and one
// TextureUniforms block, so each must set what it reads. The last step saves this frame's matrices
// as the next frame's history.
PostProcessStages g_lastStages;

// Index k - 1 holds bloom level k, so PingA is level 1 and PingG level 7.
const char* const kPings[7] = {"PingA", "PingB", "PingC", "PingD", "PingE", "PingF", "PingG"};

// Gives access to a target's size without binding it, and throws the same error as setRenderTarget
// when it is absent.
kj::FrameBuffer& requireFrameBuffer(const char* name)
{
    kj::SharedPtr<kj::FrameBuffer>* found = findFrameBuffer(name);
    if (!found || !*found)
        throw kj::Exception(kj::String::format("Resource \"%s\" (of type %s) not found", name, "FrameBuffer"));
    return **found;
}

void clearTarget(kj::FrameBuffer& frame)
{
    const float colour[1][4] = {{0.0f, 0.0f, 0.0f, 0.0f}};
    RendererD3D11::clearColorBuffers(frame, 1, colour);
}

// TextureUniforms = frame's size scaled by 2^-level (level 1 to 7).
void uploadBloomLevelSize(MeshRenderer& renderer, const kj::FrameBuffer& frame, int32_t level)
{
    const kj::SharedPtr<kj::UniformBufferBase>& buffer = *renderer.uniformBuffer(*kj::typeOf<TextureUniforms>());
    // The divisor is a template argument and must be known at compile time, hence one case per
    // level. Level 3 divides by 8, so a 1920 by 1080 frame gives 240 by 135.
    switch (level) {
    case 1: uploadScaledFrameBufferTexSize<2>(buffer, frame); break;
    case 2: uploadScaledFrameBufferTexSize<4>(buffer, frame); break;
    case 3: uploadScaledFrameBufferTexSize<8>(buffer, frame); break;
    case 4: uploadScaledFrameBufferTexSize<16>(buffer, frame); break;
    case 5: uploadScaledFrameBufferTexSize<32>(buffer, frame); break;
    case 6: uploadScaledFrameBufferTexSize<64>(buffer, frame); break;
    default: uploadScaledFrameBufferTexSize<128>(buffer, frame); break;
    }
}

RenderTargetViewport viewportOf(const Camera& camera)
{
    return {camera.viewport.x, camera.viewport.y, camera.viewport.width, camera.viewport.height};
}

void bindContainer(MeshRenderer& renderer, int32_t slot, const kj::Handle<kj::SubTexture2D>& texture)
{
    // An empty handle binds the null texture instead of leaving the slot alone, because an earlier
    // pass may have left its own input there; temporal anti-aliasing puts the linear depth in slot
    // 3.
    if (texture.hasValue())
        renderer.bindTexture(slot, texture->container);
    else
        renderer.bindSubTextureByName(slot, kj::kNullTextureName);
}

} // namespace

PostProcessStages choosePostProcessStages(const GraphicsConfig& settings, bool dofWanted, bool hasOutput,
                                          bool hasDofTarget) noexcept
{
    // This switch gates temporal anti-aliasing, bloom, motion blur and chromatic aberration, but
    // not depth of field or FXAA.
    const bool screenSpace = settings.enableScreenSpaceEffects;
    PostProcessStages stages;
    stages.temporalAA = settings.enableTemporalAA && screenSpace;
    stages.bloom = settings.enableBloom && screenSpace;
    // An explicit output asks for depth of field even when the focal plane does not; either way
    // the target must exist, since runDepthOfField would throw without it.
    stages.depthOfField = (dofWanted || hasOutput) && hasDofTarget;
    stages.motionBlur = settings.enableMotionBlur && screenSpace;
    stages.tonemap = settings.enableChromaticAberration && screenSpace ? "Render_TonemapChromatic" : "Render_Tonemap";
    // The scale is tested first, so at 0.5 the result is unfiltered even with FXAA enabled, while
    // exactly 0.58f goes on to the FXAA test.
    stages.output = settings.backbufferScale < 0.58f ? "Render_NoFiltering"
                    : settings.enableFXAA            ? "Render_FXAA"
                                                     : "Render_PassThrough";
    return stages;
}

PostProcessFlags fillPostProcessUniforms(PostProcessUniforms& out, const PostProcessConfigComponent& c,
                                         const FogComponent& fog, const ScreenTransitionComponent& s,
                                         bool filmGrain, float timeStep) noexcept
{
    // A cosine ease from 1 down to 0 as dreamExitValue goes from 0 to 1: 0 gives (1 - cos pi) / 2
    // = 1, 0.5 gives 0.5 and 1 gives 0.
    const float fade = (1.0f - std::cos((1.0f - s.dreamExitValue) * 3.1415927f)) / 2.0f;
    float master = 0.0f;
    // Rises linearly to 1 at the fade start point: an intensity of 0.2 with a start point of 0.5
    // gives 0.4. The division is reached only when the start point exceeds a positive intensity,
    // so it cannot be by zero.
    if (s.masterIntensity > 0.0f)
        master = s.masterIntensity >= s.masterIntensityFadeStartPoint ? 1.0f
                                                                      : s.masterIntensity / s.masterIntensityFadeStartPoint;
    // Scale and bias add up to 1 in each component: a configured 0.25 becomes a scale of 0.75 and
    // a bias of 0.25.
    out.vignetteColorScale = kj::Vector3<float>(1.0f, 1.0f, 1.0f) - c.vignetteColorScale;
    out.vignetteColorBias = c.vignetteColorScale;
    out.exposure = c.exposure;
    // Exposure is already multiplied in here, so a change of exposure changes the bloom strength
    // too.
    out.bloomIntensity = c.bloomIntensity * c.exposure;
    out.heatDistortIntensity = c.heatDistortIntensity;
    out.heatDistortSize = c.heatDistortSize;
    out.lensFlareIntensity = c.lensFlareIntensity;
    out.tonemapBlackCutoff = c.tonemapBlackCutoff;
    out.nightIntensity = c.nightIntensity;
    out.filmGrainMultiplierIntensity = filmGrain ? c.filmGrainMultiplierIntensity : 0.0f;
    out.filmGrainAdditiveIntensity = filmGrain ? c.filmGrainAdditiveIntensity : 0.0f;
    // Shortens motion vectors when a frame lasts longer than 1/30 second: a step of 1/15 gives
    // 0.5, while 1/60 would give 2 and is capped at 1. A zero or negative step also gives 1,
    // avoiding the division.
    out.motionVectorShutterTimeAdjust = timeStep > 0.0f ? std::min(1.0f / (30.0f * timeStep), 1.0f) : 1.0f;
    out.dofFocalPlane = c.dofFocalPlane;
    out.dofFocalLength = c.dofFocalLength;
    out.dofAperture = c.dofAperture;
    out.dofNearMaxCoc = c.dofNearMaxCoc;
    out.dofFarMaxCoc = c.dofFarMaxCoc;
    // The smaller of the two limits wins; they are not multiplied, so 0.4 and 0.5 give 0.4.
    out.masterIntensity = std::min(master, fade);
    out.sharpness = std::min(c.sharpness, fade);
    out.introMonochromaticity = c.introMonochromaticity;
    out.monochromaticity = c.monochromaticity;
    PostProcessFlags flags;
    // A focal plane of exactly zero means depth of field is not wanted; the caller passes this
    // flag on to choosePostProcessStages.
    flags.depthOfField = c.dofFocalPlane != 0.0f;
    flags.interior = fog.interiorWeather != 0;
    return flags;
}

void uploadFilmGrainOffset(TextureUniforms& out, const kj::SubTexture2D& grain, kj::Random& random) noexcept
{
    const float r1 = random.nextUnit();
    const float r2 = random.nextUnit();
    // For this pass texSize carries a random offset in texels, not the size; invTexSize keeps its
    // usual meaning. The first number drawn scales the height and the second the width, so
    // swapping the draws changes the sequence of offsets. The grain texture must have a nonzero
    // width and height.
    out.texSize = {r2 * float(grain.width), r1 * float(grain.height)};
    out.invTexSize = {1.0f / float(grain.width), 1.0f / float(grain.height)};
}

bool hasDofTarget() noexcept
{
    // A missing target is an answer here, not an error, so the chain can run without depth of
    // field.
    kj::SharedPtr<kj::FrameBuffer>* found = findFrameBuffer("DofDownsample");
    return found && *found;
}

void runAntiAliasing(MeshRenderer& renderer, const Camera& camera, const PostProcessStages& stages)
{
    const RenderTargetViewport viewport = viewportOf(camera);
    // The flag is cleared only at the end of renderPostProcessing, so it is still set when this
    // test reads it.
    if (stages.temporalAA && renderer.isHistoryDropped) {
        // Nothing of the last frame's view belongs to this one: this frame is the new history.
        renderer.duplicateImage("HDR2", "HDR1");
        renderer.duplicateImage("HDR1", "PreviousColor");
    } else if (stages.temporalAA) {
        renderer.setRenderTarget("HDR1", &viewport);
        renderer.bindSubTextureByName(0, "PreviousColor");
        renderer.bindSubTextureByName(1, "HDR2");
        renderer.bindSubTextureByName(2, "PreviousDepth");
        renderer.bindSubTextureByName(3, "LinearDepthBuffer");
        renderer.drawFullScreenTriangle("Render_TemporalAA");
        // The blended result, not the raw frame, becomes the history, so earlier frames keep
        // contributing through it.
        renderer.duplicateImage("HDR1", "PreviousColor");
    } else {
        // Bloom reads HDR1 whether or not anti-aliasing ran. PreviousColor is not updated on this
        // path.
        renderer.duplicateImage("HDR2", "HDR1");
    }
}

void runBloom(MeshRenderer& renderer, const Camera& camera, const PostProcessStages& stages, bool interior)
{
    const RenderTargetViewport viewport = viewportOf(camera);
    if (stages.bloom) {
        const kj::FrameBuffer& hdr = requireFrameBuffer("HDR1");
        // Shrinks step by step: k = 1 draws HDR1 into PingA, k = 2 PingA into PingB, and k = 7
        // PingF into PingG. The uploaded size is that of the level being written, always derived
        // from HDR1.
        for (int32_t k = 1; k <= 7; ++k) {
            uploadBloomLevelSize(renderer, hdr, k);
            renderer.drawFullScreen("Render_MinifyBloom", k == 1 ? "HDR1" : kPings[k - 2], kPings[k - 1]);
        }
        // Walks back up from PingG into PingF at k = 6 to PingB into PingA at k = 1. Starting at 6
        // keeps kPings[k] within the array's seven names.
        for (int32_t k = 6; k >= 1; --k) {
            uploadBloomLevelSize(renderer, hdr, k);
            renderer.drawFullScreen("Render_BloomUpscale", kPings[k], kPings[k - 1]);
        }
        // The loops leave the block at level 1's size, so the full size has to be restored for the
        // composite.
        uploadFrameBufferTexSize(*renderer.uniformBuffer(*kj::typeOf<TextureUniforms>()), hdr);
        renderer.setRenderTarget("HDR2", &viewport);
        renderer.bindSubTextureByName(0, "PingA");
        renderer.bindSubTextureByName(1, "HDR1");
        renderer.drawFullScreenTriangle(interior ? "Render_BloomUpscaleAndHdrCompositeNoBlur"
                                                 : "Render_BloomUpscaleAndHdrComposite");
    } else {
        renderer.setRenderTarget("HDR2", &viewport);
        renderer.bindSubTextureByName(0, "HDR1");
        renderer.drawFullScreenTriangle("Render_DuplicateImage_SetExposure");
        // PingA is written on this path as well, so it does not keep an image from an earlier
        // frame.
        renderer.drawFullScreen("Render_DuplicateImage_SetExposure", "HDR1", "PingA");
    }
}

void runDepthOfField(MeshRenderer& renderer, const char* directory)
{
    kj::FrameBuffer& downsample = renderer.setRenderTarget("DofDownsample");
    clearTarget(downsample);
    // One quad for each pixel of the downsampled image: 960 by 540 takes 518400. They are drawn
    // further down, by the sprite pass.
    const kj::SharedPtr<kj::GeometryBase>& quads = renderer.quadList(downsample.width * downsample.height);
    renderer.bindSubTextureByName(0, "HDR2");
    renderer.bindSubTextureByName(1, "PreviousDepth");
    uploadFrameBufferTexSizePrecise(*renderer.uniformBuffer(*kj::typeOf<TextureUniforms>()), downsample);
    renderer.drawFullScreenTriangle("Render_DofDownsample");
    // Moving the output to DofAtlas releases DofDownsample, which the next line binds as a source.
    clearTarget(renderer.setRenderTarget("DofAtlas"));
    renderer.bindSubTextureByName(0, "DofDownsample");
    // With every pixel in focus no quad is drawn and the compose leaves HDR2 as it is: the count
    // of out-of-focus pixels gates both on the device.
    kj::gpu::DeviceContext* context = RendererD3D11::device() ? &RendererD3D11::device()->immediateContext() : nullptr;
    // Without a device the predicate calls are skipped, here and below.
    if (context)
        context->beginPredicate();
    renderer.drawFullScreenTriangle("Render_DofOutOfFocus");
    if (context)
        context->endPredicate();
    // Replaces PreviousDepth in slot 1, so it must come after the out-of-focus draw, which runs
    // with the depth still bound.
    renderer.bindSubTextureByName(1, kj::joinPath(directory, "DepthOfField-Octagon-01-Albedo").cStr());
    const kj::Handle<kj::RenderEffect> sprites = kj::getResource<kj::RenderEffect>("Render_DofSprites");
    RendererD3D11::applyRenderStates(*sprites.get());
    // Predication surrounds just the one draw. Left on, it would let the device skip later passes
    // as well.
    if (context)
        context->setPredicated(true);
    if (sprites->program && quads)
        kj::ShaderProgramD3D11::draw(static_cast<kj::ShaderProgramD3D11&>(*sprites->program),
                                     static_cast<kj::GeometryD3D11&>(*quads), -1, -1);
    if (context)
        context->setPredicated(false);
    // HDR2 can become the target again because slot 0 has held DofDownsample since the atlas pass.
    renderer.setRenderTarget("HDR2");
    renderer.bindSubTextureByName(0, "DofAtlas");
    renderer.bindSubTextureByName(1, "LinearDepthBuffer");
    renderer.bindSubTextureByName(2, "DofDownsample");
    if (context)
        context->setPredicated(true);
    renderer.drawFullScreenTriangle("Render_DofCompose");
    if (context)
        context->setPredicated(false);
}

void runMotionBlur(MeshRenderer& renderer, const PostProcessStages& stages)
{
    if (stages.motionBlur) {
        renderer.setRenderTarget("HDR1");
        renderer.bindSubTextureByName(0, "HDR2");
        renderer.bindSubTextureByName(2, "PreviousDepth");
        renderer.drawFullScreenTriangle("Render_MotionBlur");
    } else {
        // Tonemapping reads HDR1, so the image has to be moved there even without blur.
        renderer.duplicateImage("HDR2", "HDR1");
    }
}

void runTonemap(MeshRenderer& renderer, const PostProcessStages& stages, const char* directory,
                const PostProcessConfigComponent* config)
{
    renderer.setRenderTarget("PostProcessing");
    renderer.bindSubTextureByName(0, "HDR1");
    const kj::Handle<kj::SubTexture2D> grain =
        kj::getResource<kj::SubTexture2D>(kj::joinPath(directory, "FilmGrain-DoubleChannel").cStr());
    renderer.bindTexture(1, grain->container);
    if (config) {
        bindContainer(renderer, 3, config->vignetteTexture);
        bindContainer(renderer, 4, config->vignetteNightTexture);
    } else {
        // With no configuration both vignette slots still get a defined texture instead of an
        // earlier pass's input.
        renderer.bindSubTextureByName(3, kj::kNullTextureName);
        renderer.bindSubTextureByName(4, kj::kNullTextureName);
    }
    // Static so that the sequence continues from call to call; a generator created here each time
    // could repeat the same offset and make the grain stand still.
    static kj::Random filmGrainRandom;
    // Overwrites the texture size in the shared block, which is why runOutputFilter uploads its
    // own size afterwards.
    writeUniforms<TextureUniforms>(renderer,
                                   [&](TextureUniforms& block) { uploadFilmGrainOffset(block, *grain.get(), filmGrainRandom); });
    renderer.drawFullScreenTriangle(stages.tonemap);
    // Slots 1 to 4 are finished with here. Slot 0 stays bound for the output filter and is
    // released at the end of renderPostProcessing.
    unbindResources<Texture1Resource>(renderer);
    unbindResources<Texture2Resource>(renderer);
    unbindResources<Texture3Resource>(renderer);
    unbindResources<Texture4Resource>(renderer);
}

void runOutputFilter(MeshRenderer& renderer, const PostProcessStages& stages, kj::FrameBuffer* output)
{
    RendererD3D11::setFrameBuffer(static_cast<kj::FrameBufferD3D11*>(output));
    const CameraClientSize& screen = cameraClientSize();
    // A null output has no size of its own, so the viewport comes from the camera's client size.
    RendererD3D11::setViewport(0, 0, output ? output->width : screen.width, output ? output->height : screen.height);
    const kj::Handle<kj::SubTexture2D> scene = kj::getResource<kj::SubTexture2D>("PostProcessing");
    uploadSubTextureSize(*renderer.uniformBuffer(*kj::typeOf<TextureUniforms>()), *scene.get());
    renderer.bindTexture(0, scene->container);
    renderer.drawFullScreenTriangle(stages.output);
}

// Returns a reference to the stored choice, so what a caller sees through it changes with the next
// render.
const PostProcessStages& lastPostProcessStages() noexcept
{
    return g_lastStages;
}

void renderPostProcessing(MeshRenderer& renderer, const Camera& camera, const char* directory,
                          kj::FrameBuffer* output)
{
    // Uses the first entry of the shared view; an empty view passes null, which the other overload
    // accepts.
    const shared::WeatherViewCursor* weather = !shared::weatherView.isEmpty() ? &shared::weatherView[0] : nullptr;
    renderPostProcessing(renderer, camera, directory, output, weather);
}

void renderPostProcessing(MeshRenderer& renderer, const Camera& camera, const char* directory,
                          kj::FrameBuffer* output, const shared::WeatherViewCursor* weather)
{
    static const GraphicsConfig kDefaults;
    const GraphicsConfig& settings = renderer.config() ? renderer.config()->graphicsConfig : kDefaults;

    bindUniforms<CameraUniforms>(renderer);
    bindUniforms<FogUniforms>(renderer);
    bindUniforms<LightUniforms>(renderer);
    bindUniforms<PostProcessUniforms>(renderer);
    bindResources<GBufferResource>(renderer);

    // Without weather these keep their defaults, and neither the fog nor the post-process block is
    // written in this call.
    PostProcessFlags flags;
    if (weather) {
        writeUniforms<FogUniforms>(renderer, [&](FogUniforms& block) { block.nightAmount = weather->fog->nightAmount; });
        // The callback also sets flags through its capture, so this has to come before the stages
        // are chosen.
        writeUniforms<PostProcessUniforms>(renderer, [&](PostProcessUniforms& block) {
            flags = fillPostProcessUniforms(block, *weather->postProcessConfig, *weather->fog, *weather->screenTransition,
                                            settings.enableFilmGrain, renderer.lastTimeStep());
        });
    }
    bindUniforms<TextureUniforms>(renderer);
    bindResources<Texture0Resource>(renderer);
    bindResources<Texture1Resource>(renderer);
    bindResources<Texture2Resource>(renderer);
    bindResources<Texture3Resource>(renderer);
    bindResources<Texture4Resource>(renderer);

    const PostProcessStages stages =
        choosePostProcessStages(settings, flags.depthOfField, output != nullptr, hasDofTarget());
    g_lastStages = stages;
    runAntiAliasing(renderer, camera, stages);
    runBloom(renderer, camera, stages, flags.interior);
    if (stages.depthOfField)
        runDepthOfField(renderer, directory);
    runMotionBlur(renderer, stages);
    runTonemap(renderer, stages, directory, weather ? weather->postProcessConfig : nullptr);
    runOutputFilter(renderer, stages, output);

    unbindResources<GBufferResource>(renderer);
    unbindResources<Texture0Resource>(renderer);
    unbindResources<TextureArray0Resource>(renderer);
    unbindUniforms<CameraUniforms>(renderer);
    unbindUniforms<FogUniforms>(renderer);
    unbindUniforms<LightUniforms>(renderer);
    unbindUniforms<PostProcessUniforms>(renderer);
    unbindUniforms<TextureUniforms>(renderer);

    // The end of the frame.
    renderer.previousJitter = renderer.jitter;
    // Cleared only now that anti-aliasing has acted on it; the next frame may blend with the
    // history again.
    renderer.isHistoryDropped = false;
    renderer.shadowPassCounter = 1;
    renderer.previousView = camera.view;
    // The depth range matrix is folded into the saved projection, so previousProjection is not
    // simply the camera's own.
    renderer.previousProjection = kj::multiply(camera.projection, depthRangeMatrix());
    // Built from the two values just saved, so it must follow them; the view is the left operand.
    renderer.previousViewProjection = kj::multiply(renderer.previousView, renderer.previousProjection);
    // Begin and end markers should cancel out to zero. A surplus of either kind is reported by its
    // size, then reset so that it does not carry over into the next frame.
    if (renderer.performanceMarkerBalance != 0)
        print_message("All performance markers don't have a matching begin or end pair. Count of failed markers: %i!\n",
                      std::abs(renderer.performanceMarkerBalance));
    renderer.performanceMarkerBalance = 0;
}
