// The deferred lighting pass.
#include "renderer/LightingPass.h"

#include "engine/core/Exception.h"
#include "engine/math/Geometry.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/Geometry.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/VertexLayout.h"
#include "engine/render/RenderResources.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/shader/ShaderProgram.h"
#include "data/components/EnvironmentComponents.h"
#include "game/GameConfig.h"
#include "renderer/LightingBlocks.h"
#include "renderer/MeshRenderer.h"
#include "renderer/MeshRendererBlocks.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstring>

namespace {

// Written by drawPointLightVolumes and read back through lastDrawnLightVolumes. It is a single
// counter shared by the whole program, so after several calls just the latest result can be read.
int32_t g_drawnVolumes = 0;

// Treats v as a row vector and multiplies it by the upper 3x3 part of m. The translation row m(3,
// ...) is left out, so a direction is turned by the view matrix but not shifted by the camera's
// position.
kj::Vector3<float> rotate(const kj::Vector3<float>& v, const kj::Matrix44& m) noexcept
{
    return {v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0), v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1),
            v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2)};
}

// A vector of length zero comes back unchanged instead of being divided by zero, so a black light
// colour or a zero direction stays (0, 0, 0) and does not put NaN into a uniform block.
kj::Vector3<float> unit(kj::Vector3<float> v) noexcept
{
    const float length = v.length();
    return length > 0.0f ? v / length : v;
}

// Gives the whole texture that contains the named sub-texture; the region the sub-texture covers
// within it is not passed on.
kj::Texture2D* subTexture(const char* name)
{
    return kj::getResource<kj::SubTexture2D>(name)->container;
}

// A sky layer's texture; the null texture when the layer has none.
kj::Texture2D* layerTexture(const kj::Handle<kj::SubTexture2D>& layer)
{
    // The handle may be empty and a sub-texture may have no container; both cases take the
    // fallback.
    const kj::SubTexture2D* sub = layer.get();
    return sub && sub->container ? sub->container : subTexture("null texture");
}

// A cloud-shadow texture; the null texture without one.
kj::Texture2D* cookieTexture(const kj::SubTexture2D* cookie)
{
    return cookie && cookie->container ? cookie->container : subTexture("null texture");
}

// The geometry-buffer record; with ssao the reprojected colour stands in for the albedo.
void fillGBuffer(MeshRenderer& renderer, bool screenSpace, bool ssao)
{
    kj::ResourceBufferBase& buffer = **renderer.resourceBuffer(*kj::typeOf<GBufferResource>());
    // The record is put together in local memory and copied in one go, so the texture pointers
    // change together.
    GBufferResource record;
    record.color = subTexture(ssao ? "Reprojection" : "AlbedoBuffer");
    record.normal = subTexture("NormalBuffer");
    record.depth = subTexture("LinearDepthBuffer");
    record.id = subTexture("IdBuffer");
    // The slot gets a texture even without screen-space effects, so no pointer in the record is
    // left unset.
    record.motionVectors = subTexture(screenSpace ? "MotionVectors" : "null texture");
    if (void* bytes = buffer.map(0, int32_t(sizeof(record))))
        std::memcpy(bytes, &record, sizeof(record));
    buffer.unmap(0, int32_t(sizeof(record)));
}

// Undoes what fillGBuffer did with ssao set. The copy covers one pointer at offset 0, so color has
// to stay the first member of GBufferResource; with another member in front, that one would
// receive the albedo texture instead.
void restoreGBufferAlbedo(MeshRenderer& renderer)
{
    kj::ResourceBufferBase& buffer = **renderer.resourceBuffer(*kj::typeOf<GBufferResource>());
    kj::Texture2D* albedo = subTexture("AlbedoBuffer");
    if (void* bytes = buffer.map(0, int32_t(sizeof(albedo))))
        std::memcpy(bytes, &albedo, sizeof(albedo));
    buffer.unmap(0, int32_t(sizeof(albedo)));
}

void clearTarget(kj::FrameBuffer& frame, float r, float g, float b, float a)
{
    // One row per colour target: the number of rows and the count of 1 passed below have to agree.
    const float colour[1][4] = {{r, g, b, a}};
    RendererD3D11::clearColorBuffers(frame, 1, colour);
}

// The coverage triangle for the camera up to depth fraction f, drawn with effect into the bound
// target.
void drawCoverageTriangle(const Camera& camera, const kj::Vector3<float>& worldSize, float fraction, bool pushCamera,
                          const char* effect)
{
    DefaultVertex corners[3];
    buildCoverageTriangle(camera, worldSize, fraction, pushCamera, corners);
    const uint16_t triangle[3] = {0, 1, 2};
    // The corners depend on the camera and the fraction, so the geometry is built anew on each
    // call, and this reference to it is dropped on return.
    const kj::SharedPtr<kj::GeometryBase> geometry = createTriangleGeometry(triangle, corners);
    kj::RenderEffect& drawn = *kj::getResource<kj::RenderEffect>(effect).get();
    // The effect's states have to be in place before the draw. If the effect has no program or the
    // geometry could not be made, the states are still applied but nothing is drawn.
    RendererD3D11::applyRenderStates(drawn);
    if (drawn.program && geometry)
        kj::ShaderProgramD3D11::draw(static_cast<kj::ShaderProgramD3D11&>(*drawn.program),
                                     static_cast<kj::GeometryD3D11&>(*geometry), -1, -1);
}

RenderTargetViewport viewportOf(const Camera& camera)
{
    return {camera.viewport.x, camera.viewport.y, camera.viewport.width, camera.viewport.height};
}

} // namespace

void fillCascadeShadowUniforms(CascadeShadowUniforms& block, const LightingSetup& setup, const kj::Matrix44& view)
{
    // The setup's arrays hold 4 entries, so a larger count is cut to 4 and a negative one becomes
    // 0. Entries of the block from count upward are not written here.
    const int32_t count = std::clamp(setup.cascadeCount, 0, 4);
    for (int32_t i = 0; i < count; ++i) {
        block.viewToShadowMap[i] = setup.viewToShadowMap[i];
        block.shadowCameraSize[i] = setup.shadowCameraSizes[i];
    }
    block.cookieIntensity = setup.cookieIntensity;
    block.cookieBlend = setup.cookieBlend;
    block.viewToCookie = setup.viewToCookie;
    block.viewToCookieBlend = setup.viewToCookieBlend;
    block.viewToCookieAmbient = setup.viewToCookieAmbient;
    block.shadowMaxRange = setup.shadowRange;
    // The direction is turned into view space to match the shadow-map matrices, which also start
    // from view space.
    block.direction = unit(rotate(setup.sunDirection, view));
    // Entry 0 of the splits is not passed on, since the first cascade needs no start depth. With
    // count 2 and splits {0, 12, 40, 90} the result is {12, 0, 0}: values beyond the count are
    // dropped even if the setup holds them.
    block.cascadeSplitDepths = {count > 1 ? setup.shadowSplits[1] : 0.0f, count > 2 ? setup.shadowSplits[2] : 0.0f,
                                count > 3 ? setup.shadowSplits[3] : 0.0f};
}

void fillViewLightUniforms(LightUniforms& block, const LightingSetup& setup, const kj::Matrix44& view)
{
    block.ambientLightDirection = unit(rotate(setup.ambientDirection, view));
    block.lightDirection = unit(rotate(setup.sunDirection, view));
    block.ambientLightColor = unit(setup.ambientColor);
    block.lightColor = unit(setup.sunColor);
    // The colour's length moves into the intensity because lightColor is stored at unit length.
    // Colour (1, 1, 1) with intensity 2 becomes about 0.577 per channel and an intensity of about
    // 3.46, whose product is again 2 per channel.
    block.lightIntensity = setup.sunColor.length() * setup.sunIntensity;
    block.invSunVertical = setup.invSunVertical;
    block.cloudColor = setup.cloudColor;
}

void fillFogUniforms(FogUniforms& block, const FogComponent& fog, const Camera& camera,
                     const kj::Vector3<float>& atmosphereLight, float shadowRange, const kj::Vector3<float>& worldSize)
{
    block.density = fog.density;
    block.fogColorDay = fog.fogColorDay;
    block.heightDensity = fog.heightDensity;
    // Density halves for each 1 / heightDensity units the camera rises above playerAltitude. With
    // density 0.02, heightDensity 0.1 and a camera 10 units above, the exponent is -1 and the
    // result 0.01; a camera below that altitude gets more than the base density.
    block.densityAtCameraHeight = fog.density * std::exp2(-(camera.position.z - fog.playerAltitude) * fog.heightDensity);
    block.aerosolSizes = fog.aerosolSizes;
    // The two weights add up to 1, so aerosolWeight moves the mix from the first size to the
    // second without changing the total: 0.3 gives {0.7, 0.3}.
    block.aerosolWeights = {1.0f - fog.aerosolWeight, fog.aerosolWeight};
    block.atmosphereThickness = fog.atmosphereThickness;
    block.atmosphereLight = atmosphereLight;
    block.skyTextureBlend = fog.skyBlendWeight;
    block.frontCloudSpeed = fog.frontCloudSpeed;
    block.backCloudSpeed = fog.backCloudSpeed;
    block.frontCloudSpeedBlend = fog.frontCloudSpeedBlend;
    block.backCloudSpeedBlend = fog.backCloudSpeedBlend;
    block.godrayMaxRange = shadowRange;
    block.godrayWeight = fog.godrayWeight;
    block.interiorSkyWeight = fog.interiorSkyWeight;
    block.removeWaterPlane = fog.removeWaterPlane;
    block.interiorWeather = fog.interiorWeather;
    block.nightAmount = fog.nightAmount;
    block.dayAmount = fog.dayAmount;
    block.noiseOffset = fog.densityNoiseOffset;
    // The scale is multiplied by the world size because mapCameraPosition is divided by it. In a
    // world 512 wide, x = 128 becomes 0.25 and a noise scale of 0.01 becomes 5.12; their product,
    // 1.28, equals 128 * 0.01. Change both together or the noise no longer keeps its world-space
    // size.
    block.noiseScale = {worldSize.x * fog.densityNoiseScale.x, worldSize.y * fog.densityNoiseScale.y,
                        fog.densityNoiseScale.z};
    // The x and y world sizes must not be zero. Height stays in world units, as does the z part of
    // the noise scale.
    block.mapCameraPosition = {camera.position.x / worldSize.x, camera.position.y / worldSize.y, camera.position.z};
}

// The value stands until the next drawPointLightVolumes call resets it, so a frame that throws
// before the point lights still reports the earlier count.
int32_t lastDrawnLightVolumes() noexcept
{
    return g_drawnVolumes;
}

int32_t drawPointLightVolumes(MeshRenderer& renderer, const Camera& camera, const kj::Matrix44& viewProj,
                              const LightingSetup& setup, const kj::Array<LightRecord>& lights)
{
    // Reset ahead of the early return, so a call without a sphere, stream or batch also reports 0.
    g_drawnVolumes = 0;
    // Both effects are looked up before the list is read, so both have to exist even when no light
    // casts a shadow.
    const kj::Handle<kj::RenderEffect> plain = kj::getResource<kj::RenderEffect>("Render_PointLight");
    const kj::Handle<kj::RenderEffect> shadowed = kj::getResource<kj::RenderEffect>("Render_PointLightWithShadows");
    kj::VertexBufferBase* const stream = renderer.lightVolumeInstances();
    kj::BatchBase* const batch = renderer.lightVolumeBatch();
    if (!setup.lightSphere || !stream || !batch)
        return 0;
    // The cast needs lightSphere to be a Direct3D 11 geometry. The const is removed because
    // drawInstanced takes the geometry by non-const reference.
    auto& sphere = const_cast<kj::GeometryD3D11&>(static_cast<const kj::GeometryD3D11&>(*setup.lightSphere));
    // Runs of lights with the same effect, in list order, go out as one instanced draw each.
    PointLightVolumeInstance pending[kLightVolumesPerDraw];
    // Number of filled entries in pending. It stays between 0 and kLightVolumesPerDraw, and
    // drawRun sets it back to 0.
    int32_t count = 0;
    kj::RenderEffect* runEffect = nullptr;
    // Sends the pending run and empties it. The instance stream is shared by the runs, so each one
    // is uploaded and drawn before the next overwrites it.
    const auto drawRun = [&] {
        // Also covers the first accepted light, for which runEffect is still null, and a list in
        // which no light passed the tests.
        if (count == 0)
            return;
        const int32_t bytes = count * int32_t(sizeof(PointLightVolumeInstance));
        if (void* mapped = stream->map(0, bytes))
            std::memcpy(mapped, pending, size_t(bytes));
        stream->unmap(0, bytes);
        RendererD3D11::applyRenderStates(*runEffect);
        if (runEffect->program) {
            kj::ShaderProgramD3D11::drawInstanced(static_cast<kj::ShaderProgramD3D11&>(*runEffect->program), sphere,
                                                  -1, -1, static_cast<kj::BatchD3D11*>(batch), count);
            // Counted just when a draw was issued; a run whose effect has no program is dropped
            // without being counted.
            g_drawnVolumes += count;
        }
        count = 0;
    };
    for (const LightRecord& light : lights) {
        const float brightness = pointLightBrightness(light, setup.pointLightMultiplier);
        const float radius = pointLightRadius(brightness);
        // The negated comparison also rejects a NaN radius, which a plain radius <= 0.001f test
        // would let through. The frustum test runs only for lights that have a usable radius.
        if (!(radius > 0.001f) || !kj::sphereInFrustum(light.worldPosition, radius, camera.frustumPlanes))
            continue;
        kj::RenderEffect* const effect = (light.isShadowEnabled ? shadowed : plain).get();
        // A change of effect or a full array ends the run. Lights in the order plain, plain,
        // shadowed, plain give three draws of 2, 1 and 1 spheres, because the list is not
        // regrouped by effect.
        if (effect != runEffect || count == kLightVolumesPerDraw) {
            drawRun();
            runEffect = effect;
        }
        // The check above has just emptied a full array, so count is below kLightVolumesPerDraw
        // here and the write stays inside pending.
        fillPointLightVolumeInstance(pending[count++], viewProj, light, brightness, radius,
                                     setup.lightSphereFit);
    }
    // The last run has no following light to trigger it, so it is sent here.
    drawRun();
    return g_drawnVolumes;
}

// The steps hand results to each other through named targets, so their order matters: a texture is
// drawn before a later step binds it. Texture slots are shared state too; a slot keeps its binding
// until the next bind to the same number, and several slots are reused for different textures
// along the way.
void renderLighting(MeshRenderer& renderer, const Camera& camera, const LightingSetup& setup,
                    kj::Array<LightRecord>& lights)
{
    // A missing config counts as screen-space effects off, and further down it selects the
    // high-quality terrain radiance.
    const GameConfig* config = renderer.config();
    const bool screenSpace = config && config->graphicsConfig.enableScreenSpaceEffects;
    kj::Matrix44 viewProj;
    // Fills viewProj, which the point-light volumes use later to place their spheres.
    renderer.setupCameraUniforms(viewProj, camera, MeshRenderer::kLightingPass);

    // The light list and the world light fields.
    writeUniforms<LightUniforms>(renderer, [&](LightUniforms& block) {
        // This direction stays in world space, unlike the sun and ambient directions that
        // fillViewLightUniforms turns into view space. The light block is filled in two writes,
        // and the two set different fields.
        block.playerSoftShadowDirection = setup.softShadowDirection.hasValue() ? setup.softShadowDirection.value()
                                                                              : unit(setup.ambientDirection);
        block.masterDirectLightIntensity = setup.directLightIntensity;
        block.masterAmbientLightIntensity = setup.ambientLightIntensity;
        block.masterPointLightIntensity = setup.pointLightIntensity;
        block.masterParticleIntensity = setup.particleIntensity;
        block.masterFogIntensity = setup.fogIntensity;
    });
    // Has to run before the forward block is filled, since that block is built from the finished,
    // sorted list. The point-light volumes walk the same order later.
    finishLightList(lights.data(), lights.count(), camera.view);
    writeUniforms<ForwardRendererUniforms>(renderer, [&](ForwardRendererUniforms& block) {
        fillForwardLightUniforms(block, lights.data(), lights.count());
    });

    clearTarget(renderer.setRenderTarget("HdrAndMotion"), 0.0f, 0.0f, 0.0f, 0.0f);
    bindUniforms<CameraUniforms>(renderer);
    bindUniforms<FogUniforms>(renderer);
    bindUniforms<LightUniforms>(renderer);
    bindResources<Texture0Resource>(renderer);
    bindResources<Texture1Resource>(renderer);
    bindResources<Texture2Resource>(renderer);
    bindResources<Texture3Resource>(renderer);
    bindResources<Texture4Resource>(renderer);
    bindResources<Texture5Resource>(renderer);
    bindResources<Texture8Resource>(renderer);
    bindResources<TextureArray0Resource>(renderer);
    renderer.bindSubTextureByName(8, "TerrainAO");
    // Steps through 0 to 5 and wraps: 4 becomes 5, and 5 becomes 0 because 5 + 1 reaches 6.
    renderer.blueNoiseIndex = renderer.blueNoiseIndex + 1 >= 6 ? 0 : renderer.blueNoiseIndex + 1;
    writeUniforms<LightUniforms>(renderer, [&](LightUniforms& block) { fillViewLightUniforms(block, setup, camera.view); });
    if (setup.fog) {
        const FogComponent& fog = *setup.fog;
        writeUniforms<FogUniforms>(renderer, [&](FogUniforms& block) {
            fillFogUniforms(block, fog, camera, setup.atmosphereLight, setup.shadowRange, renderer.worldSize());
        });
        renderer.bindTexture(0, layerTexture(fog.skyFrontTexture));
        renderer.bindTexture(1, layerTexture(fog.skyFrontTextureBlend));
        renderer.bindTexture(2, layerTexture(fog.skyBackTexture));
        renderer.bindTexture(3, layerTexture(fog.skyBackTextureBlend));
    } else {
        // Slots 0 to 3 are the sky layers; binding the null texture keeps the sky draw from
        // sampling whatever was bound there before.
        for (int32_t slot = 0; slot < 4; ++slot)
            renderer.bindSubTextureByName(slot, "null texture");
    }
    // The sky, where the depth buffer holds nothing nearer than the far plane.
    renderer.setRenderTarget("HdrAndMotion");
    renderer.drawFullScreenTriangle("Render_SkyCube");

    // Linear depth comes before the reprojection, the ambient occlusion and the copy for the next
    // frame, which read LinearDepthBuffer.
    renderer.drawFullScreen("Render_LinearDepth", "DepthBuffer", "LinearDepthBuffer");
    fillGBuffer(renderer, screenSpace, false);
    bindResources<GBufferResource>(renderer);

    // Last frame's colour seen from this frame, which the ambient occlusion reads as its colour.
    if (screenSpace) {
        renderer.setRenderTarget("Reprojection");
        // Copied from HDR1 at the end of the previous pass that ran with screen-space effects.
        renderer.bindSubTextureByName(0, "PreviousColorBeforeTransparent");
        renderer.bindSubTextureByName(1, "LinearDepthBuffer");
        // HDR1 is read here before this pass draws the sun into it, so it still holds earlier
        // contents.
        renderer.bindSubTextureByName(2, "HDR1");
        renderer.drawFullScreenTriangle("Render_Reprojection");
    }

    // The levels are built in rising order because each reads the level before it: i = 1 reads
    // MinifiedDepth0 and draws into DepthMinify1, and i = 4 reads MinifiedDepth3.
    for (int32_t i = 1; i <= 4; ++i) {
        renderer.setRenderTarget(kj::String::format("DepthMinify%d", i).cStr());
        renderer.bindSubTextureByName(0, kj::String::format("MinifiedDepth%d", i - 1).cStr());
        renderer.drawFullScreenTriangle("Render_Minify");
    }

    // Ambient occlusion into this frame's half of the pair; the other half is the history.
    const char* ssao = "null texture";
    if (screenSpace) {
        // With frameParity set, SSAO1 is drawn and SSAO2 read; otherwise the other way round. The
        // same choice is made for the target and, inverted, for the history, so a texture is not
        // read while it is drawn. The parity has to alternate between frames for the history to be
        // the previous result.
        ssao = renderer.frameParity ? "SSAO1" : "SSAO2";
        const RenderTargetViewport viewport = viewportOf(camera);
        kj::FrameBuffer& target = renderer.setRenderTarget(ssao, &viewport);
        renderer.bindSubTextureByName(0, renderer.frameParity ? "SSAO2" : "SSAO1");
        renderer.bindSubTextureByName(1, "PreviousDepth");
        renderer.bindTexture(7, setup.blueNoise && setup.blueNoise->container ? setup.blueNoise->container
                                                                               : subTexture("null texture"));
        // Swaps the reprojected colour into the record for this one draw; restoreGBufferAlbedo
        // below must follow before the lighting steps read the albedo again.
        fillGBuffer(renderer, screenSpace, true);
        clearTarget(target, 0.0f, 0.0f, 0.0f, 0.0f);
        renderer.drawFullScreenTriangle("Render_SSAO");
        restoreGBufferAlbedo(renderer);
    }

    // The screen shadow mask.
    bindUniforms<TextureUniforms>(renderer);
    renderer.bindTextureByName(4, "WorldHeight");
    renderer.bindSubTextureByName(3, ssao);
    renderer.bindTexture(1, cookieTexture(setup.cookieTexture));
    renderer.bindTexture(2, cookieTexture(setup.cookieTextureBlend));
    renderer.bindSubTextureByName(0, "ShadowMap");
    // TextureUniforms is one buffer used for several sizes in turn: the shadow map's size here,
    // the viewport's inverse size before the point lights, and the reflection buffer's size before
    // the ambient light. Each upload has to come after the draws that need the previous one.
    uploadSubTextureSize(*renderer.uniformBuffer(*kj::typeOf<TextureUniforms>()),
                         *kj::getResource<kj::SubTexture2D>("ShadowMap").get());
    writeUniforms<CascadeShadowUniforms>(renderer, [&](CascadeShadowUniforms& block) {
        fillCascadeShadowUniforms(block, setup, camera.view);
    });
    bindUniforms<TerrainUniforms>(renderer);

    // The terrain's own shadows over the part of the map the camera sees.
    renderer.setRenderTarget("HeightMapShadows");
    drawCoverageTriangle(camera, renderer.worldSize(), mapCoverageFraction(camera, renderer.worldSize()), true,
                         "Render_HeightMapShadows");

    bindUniforms<CascadeShadowUniforms>(renderer);
    // Pixels that the draw leaves untouched keep the value 1.
    clearTarget(renderer.setRenderTarget("ShadowHires"), 1.0f, 1.0f, 1.0f, 1.0f);
    // Slot 5 can be bound here because the terrain shadows were finished just above; the shadow
    // mask takes them in.
    renderer.bindSubTextureByName(5, "HeightMapShadows");
    renderer.drawFullScreenTriangle("Render_DeferredShadow");

    renderer.bindSubTextureByName(3, "TerrainColor");
    clearTarget(renderer.setRenderTarget("ShadowMapLowRes"), 1.0f, 1.0f, 1.0f, 1.0f);
    renderer.drawFullScreenTriangle("Render_MinifyMin");

    // The sun's light on the terrain: in full on one frame in ten, within the shadow range between.
    bindResources<Texture6Resource>(renderer);
    // Replaces the cascaded shadow map in slot 0 with the reduced mask that was drawn just before.
    renderer.bindSubTextureByName(0, "ShadowMapLowRes");
    renderer.bindSubTextureByName(6, "TerrainAO");
    kj::FrameBuffer& radiance = renderer.setRenderTarget("TerrainRadiance");
    if (setup.clearRadiance)
        clearTarget(radiance, setup.radianceClearColor.x, setup.radianceClearColor.y, setup.radianceClearColor.z,
                    setup.radianceClearColor.w);
    if (config && config->graphicsConfig.shaderDefine == "LOW_QUALITY") {
        renderer.drawFullScreenTriangle("Render_TerrainRadiance_LowQuality");
    } else {
        float fraction = mapCoverageFraction(camera, renderer.worldSize());
        // From 10, nine calls count down to 1 and use the short range; the tenth reaches 0, draws
        // in full and starts again at 10. With shadowRange 100, farPlane 1000 and a map fraction
        // of 0.6, the nine draw up to 0.1 and the tenth up to 0.6. The minimum keeps the smaller
        // fraction when the map's coverage ends sooner. The low-quality branch leaves the counter
        // alone.
        if (--renderer.radianceCountdown > 0)
            fraction = std::min(setup.shadowRange / camera.farPlane, fraction);
        else
            renderer.radianceCountdown = 10;
        // Bound for this one draw, which takes the light list from the forward block.
        bindUniforms<ForwardRendererUniforms>(renderer);
        drawCoverageTriangle(camera, renderer.worldSize(), fraction, false, "Render_TerrainRadiance_HighQuality");
        unbindUniforms<ForwardRendererUniforms>(renderer);
    }
    // Releases TerrainRadiance as a target. Direct3D 11 does not let a texture be output and
    // shader input at once, and the ambient light reads this one.
    RendererD3D11::setFrameBuffer(nullptr);
    unbindResources<Texture6Resource>(renderer);
    unbindUniforms<CascadeShadowUniforms>(renderer);
    unbindUniforms<TerrainUniforms>(renderer);
    unbindUniforms<TextureUniforms>(renderer);
    unbindResources<Texture3Resource>(renderer);
    unbindResources<Texture4Resource>(renderer);
    unbindResources<Texture5Resource>(renderer);

    // Needed by both the point lights and the reflections, so it is drawn ahead of them.
    renderer.setRenderTarget("ProjectionZ");
    renderer.drawFullScreenTriangle("Render_MinifyProjZ");

    // The sun.
    renderer.setRenderTarget("HDR1");
    bindUniforms<PointLightUniforms>(renderer);
    bindUniforms<TextureUniforms>(renderer);
    renderer.bindSubTextureByName(0, "ShadowHires");
    renderer.bindSubTextureByName(8, "PingA");
    renderer.drawFullScreenTriangle("Render_DirectionalLight");

    // One sphere per point light inside the frustum.
    renderer.bindSubTextureByName(0, "ProjectionZ");
    renderer.bindSubTextureByName(2, ssao);
    // Done after the sun's draw, which still sees the shadow map's size in this buffer.
    uploadViewportInvTexSize(*renderer.uniformBuffer(*kj::typeOf<TextureUniforms>()), camera);
    drawPointLightVolumes(renderer, camera, viewProj, setup, lights);
    unbindUniforms<FogUniforms>(renderer);
    unbindUniforms<LightUniforms>(renderer);
    unbindUniforms<PointLightUniforms>(renderer);
    unbindUniforms<TextureUniforms>(renderer);

    // The ambient light, darkened by the occlusion.
    bindResources<Texture4Resource>(renderer);
    renderer.bindSubTextureByName(0, ssao);
    renderer.bindSubTextureByName(1, screenSpace ? "Reprojection" : "null texture");
    const RenderTargetViewport viewport = viewportOf(camera);
    // Reflections of what the screen shows, which the ambient light adds.
    renderer.bindSubTextureByName(2, "ProjectionZ");
    if (screenSpace) {
        clearTarget(renderer.setRenderTarget("SSRbuffer", &viewport), 0.0f, 0.0f, 0.0f, 0.0f);
        renderer.drawFullScreenTriangle("Render_SSR");
        renderer.bindSubTextureByName(2, "SSRbuffer");
        // The buffer is not bound at this point; the upload changes its contents, and the bind
        // further down makes them visible to the ambient light. Without screen-space effects it
        // keeps the viewport's inverse size.
        uploadFrameBufferTexSize(*renderer.uniformBuffer(*kj::typeOf<TextureUniforms>()),
                                 *kj::getResource<kj::FrameBuffer>("SSRbuffer").get());
    } else {
        renderer.bindSubTextureByName(2, "null texture");
    }
    renderer.setRenderTarget("HDR1", &viewport);
    bindResources<Texture3Resource>(renderer);
    bindResources<Texture5Resource>(renderer);
    bindResources<Texture6Resource>(renderer);
    bindResources<Texture7Resource>(renderer);
    bindUniforms<CascadeShadowUniforms>(renderer);
    bindUniforms<FogUniforms>(renderer);
    bindUniforms<LightUniforms>(renderer);
    bindUniforms<TerrainUniforms>(renderer);
    bindUniforms<TextureUniforms>(renderer);
    renderer.bindSubTextureByName(3, "TerrainAO");
    renderer.bindSubTextureByName(4, "TerrainRadiance");
    renderer.bindTextureByName(5, "WorldHeight");
    renderer.bindTexture(6, cookieTexture(setup.cookieTexture));
    renderer.bindTexture(7, cookieTexture(setup.cookieTextureBlend));
    // Matches the text anywhere in the world's name and minds upper and lower case, so a name such
    // as DreamDesert2 also selects the special effect.
    const bool dreamDesert = std::strstr(renderer.worldName().cStr(), "DreamDesert") != nullptr;
    renderer.drawFullScreenTriangle(dreamDesert ? "Render_AmbientLight_DreamDesert" : "Render_AmbientLight");
    unbindUniforms<CascadeShadowUniforms>(renderer);
    unbindUniforms<FogUniforms>(renderer);
    unbindUniforms<LightUniforms>(renderer);
    unbindUniforms<TerrainUniforms>(renderer);
    unbindUniforms<TextureUniforms>(renderer);
    unbindResources<Texture3Resource>(renderer);
    unbindResources<Texture5Resource>(renderer);
    unbindResources<Texture6Resource>(renderer);
    unbindResources<Texture7Resource>(renderer);

    // Kept for the next frame.
    renderer.setRenderTarget("PreviousDepth", &viewport);
    renderer.bindSubTextureByName(1, "LinearDepthBuffer");
    renderer.drawFullScreenTriangle("Render_PreviousDepth");
    if (screenSpace) {
        // Taken once the sun, the point lights and the ambient light are in HDR1. The reprojection
        // reads it on the next frame, so it is skipped when that step is off.
        renderer.duplicateImage("HDR1", "PreviousColorBeforeTransparent");
    }

    unbindResources<GBufferResource>(renderer);
    unbindResources<Texture0Resource>(renderer);
    unbindResources<Texture1Resource>(renderer);
    unbindResources<Texture2Resource>(renderer);
    unbindResources<Texture4Resource>(renderer);
    unbindResources<Texture8Resource>(renderer);
    unbindUniforms<CameraUniforms>(renderer);
}

// Needs at least 1 ring and 1 segment, since both are divisors, and (rings + 1) * (segments + 1)
// may not exceed 65536, the reach of a 16-bit index. With 8 rings and 16 segments there are 9 * 17
// = 153 vertices and 8 * 16 * 6 = 768 indices.
kj::SharedPtr<kj::GeometryBase> makeLightSphereGeometry(int32_t rings, int32_t segments)
{
    std::vector<DefaultVertex> vertices;
    for (int32_t r = 0; r <= rings; ++r) {
        // Runs from 0 at the +z pole to pi at the -z pole, both included, which is why there is
        // one more row of vertices than rings.
        const float theta = 3.14159265f * float(r) / float(rings);
        // The last column repeats the position of the first, so the texture coordinate can reach 1
        // at the seam instead of jumping back to 0.
        for (int32_t s = 0; s <= segments; ++s) {
            const float phi = 6.2831853f * float(s) / float(segments);
            DefaultVertex& v = vertices.emplace_back();
            v.position = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            v.texCoord0 = {float(s) / float(segments), float(r) / float(rings)};
        }
    }
    std::vector<uint16_t> indices;
    const int32_t row = segments + 1;
    for (int32_t r = 0; r < rings; ++r)
        for (int32_t s = 0; s < segments; ++s) {
            // a and b lie on one ring, c and d below them on the next. With 16 segments row is 17,
            // so r = 1, s = 2 gives a = 19, b = 20, c = 36, d = 37 and the triangles 19, 36, 20
            // and 20, 36, 37. Reordering the indices would flip which side faces front. At the
            // poles one triangle of each quad collapses to no area.
            const uint16_t a = uint16_t(r * row + s), b = uint16_t(a + 1), c = uint16_t(a + row), d = uint16_t(c + 1);
            for (uint16_t i : {a, c, b, b, c, d})
                indices.push_back(i);
        }
    const kj::SharedPtr<kj::IndexBufferBase> indexBuffer = RendererD3D11::createIndexBuffer(
        int32_t(indices.size() * sizeof(uint16_t)), 0, indices.data());
    const kj::SharedPtr<kj::VertexBufferBase> vertexBuffer = RendererD3D11::createVertexBuffer(
        int32_t(vertices.size() * sizeof(DefaultVertex)), 0, vertices.data());
    // The batch type has to match the uint16_t indices, and the geometry type the DefaultVertex
    // layout written above.
    return RendererD3D11::createGeometry(kj::createBatch<TriangleU16>(), indexBuffer, kj::createGeometry<DefaultVertex>(),
                                         vertexBuffer);
}
