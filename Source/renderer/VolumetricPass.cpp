// The volumetric pass.
#include "renderer/VolumetricPass.h"

#include "data/components/EnvironmentComponents.h"
#include "data/components/WeaponTrailComponent.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityView.h"
#include "engine/math/Geometry.h"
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
#include "renderer/ParticleRenderer.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Reset at the start of each pass by the renderVolumetric overload that takes weather rows, and
// counted up as its stages run.
VolumetricCounts g_counts;

// Every entity with a weapon trail, whether or not it is an item.
struct TrailDrawCursor {
    WeaponTrailComponent* weaponTrail;
    kj::Entity* entity;
    // Sets weaponTrail only; entity is not touched here.
    void fetch(const kj::Entity& e) { weaponTrail = kj::requiredComponent<WeaponTrailComponent>(e); }
    using Fields = kj::CursorFields<WeaponTrailComponent>;
};

class TrailDrawViewType : public kj::EntityCursorView<TrailDrawCursor> {
public:
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<WeaponTrailComponent>(); }
    TrailDrawViewType() : EntityCursorView(makeFilter()) {}
};

// The view is built on the first call and kept for the life of the program. The registration test
// runs on every call, so get the view through here each time instead of keeping the reference
// across a change of world.
TrailDrawViewType& trailView()
{
    static TrailDrawViewType view;
    // A database emptied since (a new world) forgets its views.
    if (view.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&view);
    return view;
}

// Multiplies d as a row vector by the upper 3x3 of v, leaving out the translation row because d is
// a direction. The result has unit length, except that a zero vector comes back as zero instead of
// being divided by its length.
kj::Vector3<float> toView(const kj::Vector3<float>& d, const kj::Matrix44& v) noexcept
{
    kj::Vector3<float> r{d.x * v(0, 0) + d.y * v(1, 0) + d.z * v(2, 0), d.x * v(0, 1) + d.y * v(1, 1) + d.z * v(2, 1),
                         d.x * v(0, 2) + d.y * v(1, 2) + d.z * v(2, 2)};
    const float length = r.length();
    return length > 0.0f ? r / length : r;
}

// Maps bytes to 0..1 and then scales by intensity, so 255 at intensity 2 gives about 2.0; nothing
// is clamped. The colour's alpha is ignored.
kj::Vector3<float> colourOf(const kj::RGBA& c, float intensity) noexcept
{
    constexpr float k = 0.003921569f;
    return kj::Vector3<float>(float(c.r), float(c.g), float(c.b)) * k * intensity;
}

void clearTarget(kj::FrameBuffer& frame, float r, float g, float b, float a)
{
    const float colour[1][4] = {{r, g, b, a}};
    RendererD3D11::clearColorBuffers(frame, 1, colour);
}

// Gives the whole containing texture, so the sub-texture's own scale and offset are lost here; a
// user that needs them must pass them on separately.
kj::Texture2D* subTexture(const char* name)
{
    return kj::getResource<kj::SubTexture2D>(name)->container;
}

// An empty handle binds the null texture, so the slot does not keep what an earlier draw left in
// it.
void bindContainer(MeshRenderer& renderer, int32_t slot, const kj::Handle<kj::SubTexture2D>& texture)
{
    if (texture.hasValue())
        renderer.bindTexture(slot, texture->container);
    else
        renderer.bindSubTextureByName(slot, kj::kNullTextureName);
}

// Finds the buffer by the type R and copies the record into it byte for byte, so R must match the
// layout the shaders read. If the mapping yields no memory, the copy is skipped.
template <class R>
void writeResources(MeshRenderer& renderer, const R& record)
{
    kj::ResourceBufferBase& buffer = **renderer.resourceBuffer(*kj::typeOf<R>());
    if (void* bytes = buffer.map(0, int32_t(sizeof(R))))
        std::memcpy(bytes, &record, sizeof(R));
    buffer.unmap(0, int32_t(sizeof(R)));
}

// The caller names the depth: "LinearDepthBuffer" for god rays and fog, "PreviousDepth" for
// particles. Without screen-space effects the motion vectors are replaced by the null texture.
GBufferResource gbufferRecord(bool screenSpace, const char* depth)
{
    GBufferResource record;
    record.color = subTexture("AlbedoBuffer");
    record.normal = subTexture("NormalBuffer");
    record.depth = subTexture(depth);
    record.id = subTexture("IdBuffer");
    record.motionVectors = subTexture(screenSpace ? "MotionVectors" : kj::kNullTextureName);
    return record;
}

// Draws nothing, without an error, when the effect has no program or the geometry is null. The
// casts are unchecked: both objects must be the D3D11 types. Render states are not set here, so
// callers apply them first.
void drawGeometry(const kj::RenderEffect& effect, const kj::GeometryBase* geometry, int32_t first, int32_t count)
{
    if (effect.program && geometry)
        kj::ShaderProgramD3D11::draw(static_cast<kj::ShaderProgramD3D11&>(*effect.program),
                                     const_cast<kj::GeometryD3D11&>(static_cast<const kj::GeometryD3D11&>(*geometry)),
                                     first, count);
}

// The effect is looked up even when no particles are prepared; only the draw depends on the
// preparation.
void drawParticles(ParticleRenderer& particles, const char* effectName)
{
    const kj::Handle<kj::RenderEffect> effect = kj::getResource<kj::RenderEffect>(effectName);
    if (particles.hasPreparation())
        particles.draw(*effect.get());
}

} // namespace

// Writes only these four fields, with directions in view space. directionalLightSpecialMultiplier
// is left alone; fillParticleLightUniforms sets it.
void fillVolumetricLightUniforms(LightUniforms& out, const kj::Matrix44& view, const DirectionalLightComponent& light)
{
    out.lightDirection = toView(light.direction, view);
    out.lightColor = colourOf(light.color, light.intensity);
    out.ambientLightDirection = toView(light.ambientDirection, view);
    out.ambientLightColor = colourOf(light.ambientColor, light.ambientIntensity);
}

// Takes the light before the view, the reverse of the function it calls.
void fillParticleLightUniforms(LightUniforms& out, const DirectionalLightComponent& light, const kj::Matrix44& view)
{
    out.directionalLightSpecialMultiplier = light.directionalLightSpecialMultiplier;
    fillVolumetricLightUniforms(out, view, light);
}

// Returns false with both outputs untouched when the light has no fog glow. Otherwise colour and
// radius are written even if the result is false, so use them only after true.
bool computeFogGlow(const LightRecord& light, const FogComponent& fog, const kj::Vector3<float>& camera,
                    kj::Vector3<float>& colour, float& radius) noexcept
{
    if (!light.isFogGlowEnabled)
        return false;
    const kj::Vector3<float> d = camera - light.worldPosition;
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The lower bound keeps the division by v below from hitting zero, and covers a camera level
    // with or below the light. There the factor (1 - 2^-v) / v stays near 0.693; at v = 1 it is
    // 0.5.
    const float v = std::max(d.z * fog.heightDensity, 0.001f);
    // The density equals fog.density at playerAltitude and halves with every 1 / heightDensity of
    // height: with heightDensity 0.1, a camera 10 units higher gets half.
    const float cameraFog = fog.density * std::exp2(-(camera.z - fog.playerAltitude) * fog.heightDensity);
    const float t = (1.0f - std::exp2(-v)) / v * distance * cameraFog;
    // Green and blue fade faster than red, so distant glows turn reddish: t = 1 leaves about 0.5
    // of red, 0.4 of green and 0.25 of blue.
    const float red = std::clamp(std::exp2(-t), 0.0f, 1.0f);
    const float green = std::clamp(std::exp2(-1.33f * t), 0.0f, 1.0f);
    const float blue = std::clamp(std::exp2(-2.0f * t), 0.0f, 1.0f);
    const float k = light.intensity * fog.scatteringCoef * fog.nightAmount;
    colour = kj::Vector3<float>(red * light.color.r, green * light.color.g, blue * light.color.b) * k;
    // The radius follows the strongest channel: 0.1 gives sqrt(4) = 2. A negative maximum gives
    // NaN, which fails the comparison below and so counts as no glow.
    radius = std::sqrt(std::max({colour.x, colour.y, colour.z}) * 40.0f);
    return radius >= 0.001f;
}

// The comparison is exact; any other define, an empty one included, sends particles through
// "ParticleBuffer".
bool drawsParticlesDirectly(const kj::String& shaderDefine) noexcept
{
    return shaderDefine == "ULTRA_QUALITY" || shaderDefine == "HIGH_QUALITY";
}

// Returns the number of samples, not vertices: out must have room for five times that many. With
// fewer than two samples there is no ribbon, so it writes nothing and returns 0.
int32_t writeTrailVertices(const WeaponTrailComponent& trail, WeaponTrailVertex* out) noexcept
{
    const WeaponTrail& t = trail.weaponTrail;
    // The clamps keep the indices inside the sample arrays. renderVolumetric sizes its mapping
    // with the same arithmetic, so change both together.
    const int32_t first = std::max(t.firstSample, 0);
    const int32_t end = std::min(t.sampleEnd, WeaponTrail::kMaxSamples);
    const int32_t m = end - first;
    if (m < 2)
        return 0;
    const kj::SubTexture2D* texture = trail.texture.hasValue() ? trail.texture.get() : nullptr;
    const kj::Vector4<float> so = texture ? texture->scaleOffset : kj::Vector4<float>(1.0f, 1.0f, 0.0f, 0.0f);
    const float alpha = float(trail.color.a);
    const float q = trail.intensity * (1.0f / 255.0f);
    // A duration of zero or less becomes 1, since it is a divisor below.
    const float duration = trail.duration > 0.0f ? trail.duration : 1.0f;
    for (int32_t i = first; i < end; ++i) {
        const float age = std::max(t.ages[i], 0.0f);
        // Age runs along the texture's rectangle, reaching its far edge at the full duration:
        // scale 0.5, offset 0.25, duration 2 and age 1 give u = 0.5.
        const float u = age * (so.x / duration) + so.z;
        // Alpha falls linearly to zero over the duration: 200 at age 0.5 of 2 becomes 150. The
        // clamp matters for older samples, because converting a negative float to uint8_t is
        // undefined.
        const float a = std::max(alpha - age * (alpha / duration), 0.0f);
        kj::RGBA colour = trail.color;
        colour.a = uint8_t(a);
        for (int32_t k = 0; k < 5; ++k) {
            const float f = float(k) * 0.25f;
            const kj::Vector3<float> position = t.pointsB[i] + (t.pointsA[i] - t.pointsB[i]) * f;
            // Five points cross the ribbon, from pointsB at f = 0 to pointsA at f = 1. The last
            // value is a float and may pass 1, unlike the byte alpha: a = 153 at intensity 2 gives
            // 1.2.
            out[5 * (i - first) + k] = WeaponTrailVertex(position, colour, {u, so.w + f * so.y}, a * q);
        }
    }
    return m;
}

// Refers to the live counts, which the next pass overwrites; copy them to keep them.
const VolumetricCounts& lastVolumetricCounts() noexcept
{
    return g_counts;
}

void renderVolumetric(MeshRenderer& renderer, ParticleRenderer& particles, const Camera& camera,
                      const kj::Array<LightRecord>& lights, const VolumetricSetup& setup)
{
    // An empty view has no row 0 to point at, hence the null. The other overload indexes from this
    // pointer, so the view's rows must be contiguous.
    const shared::WeatherViewCursor* rows = shared::weatherView.isEmpty() ? nullptr : &shared::weatherView[0];
    renderVolumetric(renderer, particles, camera, lights, setup, rows, shared::weatherView.count());
}

// The stages build on each other: god rays feed the fog, the fog or a plain copy fills "HDR2", and
// glows, particles and trails are then drawn over it. Light and fog values come from the first
// weather row.
void renderVolumetric(MeshRenderer& renderer, ParticleRenderer& particles, const Camera& camera,
                      const kj::Array<LightRecord>& lights, const VolumetricSetup& setup,
                      const shared::WeatherViewCursor* weather, int32_t weatherCount)
{
    // Static because settings may refer to it for the whole call.
    static const GraphicsConfig kDefaults;
    const GraphicsConfig& settings = renderer.config() ? renderer.config()->graphicsConfig : kDefaults;
    const bool screenSpace = settings.enableScreenSpaceEffects;
    // A null pointer and a count of zero or less both become null here, so later stages need to
    // test only w.
    const shared::WeatherViewCursor* w = weather && weatherCount > 0 ? weather : nullptr;
    g_counts = VolumetricCounts();

    // Set-up.
    kj::Matrix44 viewProj;
    // Also fills viewProj, which places the glow spheres further down.
    renderer.setupCameraUniforms(viewProj, camera, MeshRenderer::kLightingPass);
    const kj::Matrix44 view = camera.view;
    bindUniforms<CameraUniforms>(renderer);
    writeResources(renderer, gbufferRecord(screenSpace, "LinearDepthBuffer"));
    bindResources<GBufferResource>(renderer);
    bindResources<Texture0Resource>(renderer);
    bindResources<Texture1Resource>(renderer);
    bindResources<Texture2Resource>(renderer);
    bindResources<Texture3Resource>(renderer);
    bindResources<Texture4Resource>(renderer);
    bindResources<Texture5Resource>(renderer);
    bindResources<Texture6Resource>(renderer);
    bindUniforms<LightUniforms>(renderer);
    bindUniforms<PointLightUniforms>(renderer);
    bindUniforms<FogUniforms>(renderer);

    // God rays, this frame's target with the other as history.
    if (screenSpace) {
        // The two targets swap roles with the parity, because a D3D11 texture cannot be read while
        // it is the render target.
        const char* current = renderer.frameParity ? "Godray1" : "Godray2";
        const char* previous = renderer.frameParity ? "Godray2" : "Godray1";
        clearTarget(renderer.setRenderTarget(current), 1.0f, 0.003921569f, 0.0f, 0.0f);
        renderer.bindSubTextureByName(0, "ShadowMapLowRes");
        bindUniforms<CascadeShadowUniforms>(renderer);
        bindUniforms<PerObjectUniforms>(renderer);
        bindUniforms<TerrainUniforms>(renderer);
        renderer.bindSubTextureByName(1, previous);
        renderer.bindSubTextureByName(2, "PreviousDepth");
        renderer.bindSubTextureByName(5, "HeightMapShadows");
        renderer.drawFullScreenTriangle("Render_Godrays");
        unbindUniforms<PerObjectUniforms>(renderer);
        unbindUniforms<CascadeShadowUniforms>(renderer);
        unbindUniforms<TerrainUniforms>(renderer);
        // Slot 0 held the shadow map for the god rays; the fog draw now finds their result there,
        // or the null texture when the effects are off.
        renderer.bindSubTextureByName(0, current);
        g_counts.godrays = true;
    } else {
        renderer.bindSubTextureByName(0, kj::kNullTextureName);
    }

    // Fog and atmosphere from "HDR1" into "HDR2"; without a weather, the scene as it is.
    renderer.setRenderTarget("HDR2");
    if (w) {
        bindUniforms<TerrainUniforms>(renderer);
        renderer.bindSubTextureByName(1, "HDR1");
        renderer.bindTextureByName(2, "SimplexNoiseTexture");
        renderer.bindSubTextureByName(3, "TerrainRadiance");
        renderer.bindTextureByName(4, "WorldHeight");
        writeUniforms<LightUniforms>(renderer,
                                     [&](LightUniforms& block) { fillVolumetricLightUniforms(block, view, *w->directionalLight); });
        // A case-sensitive substring test, so any world whose name contains the word gets this
        // variant.
        const bool dreamDesert = std::strstr(renderer.worldName().cStr(), "DreamDesert") != nullptr;
        renderer.drawFullScreenTriangle(dreamDesert ? "Render_Fog_DreamDesert" : "Render_Fog");
        unbindUniforms<TerrainUniforms>(renderer);
        g_counts.fog = true;
    } else {
        // The later stages draw over "HDR2", so it must hold the scene even when no fog is drawn.
        renderer.duplicateImage("HDR1", "HDR2");
    }

    // The glow of night-time point lights in the fog.
    if (w && w->fog->nightAmount > 0.0f) {
        const FogComponent& fog = *w->fog;
        const kj::Handle<kj::RenderEffect> effect = kj::getResource<kj::RenderEffect>("Render_PointLightScattering");
        // Applied once for the whole loop, as drawGeometry leaves the states alone.
        RendererD3D11::applyRenderStates(*effect.get());
        bindUniforms<PerObjectUniforms>(renderer);
        for (const LightRecord& light : lights) {
            kj::Vector3<float> glow;
            float radius = 0.0f;
            // computeFogGlow must come first: it sets the radius that the frustum test reads.
            if (!computeFogGlow(light, fog, camera.position, glow, radius) ||
                !kj::sphereInFrustum(light.worldPosition, radius, camera.frustumPlanes))
                continue;
            writeUniforms<PointLightUniforms>(renderer, [&](PointLightUniforms& block) {
                // The shader gets the light's view-space position, while the sphere is placed by
                // its world position.
                block.pointLightPosition = light.viewPosition;
                block.pointLightColor = glow;
            });
            writeUniforms<PerObjectUniforms>(renderer, [&](PerObjectUniforms& block) {
                kj::Matrix44 place;
                place.scaleTranslation(light.worldPosition, setup.lightSphereFit * radius);
                // Object to world comes first, then the projection, matching the row-vector order
                // used in toView.
                block.objectToClip = kj::multiply(place, viewProj);
            });
            drawGeometry(*effect.get(), setup.lightSphere, -1, -1);
            ++g_counts.glows;
        }
        unbindUniforms<PerObjectUniforms>(renderer);
    }
    unbindUniforms<PointLightUniforms>(renderer);

    // Particles.
    if (w) {
        // Each row binds to the same two slots, so the last row's cookies stay in place.
        for (int32_t row = 0; row < weatherCount; ++row) {
            bindContainer(renderer, 1, weather[row].cascadeShadow->cookieTexture);
            bindContainer(renderer, 2, weather[row].cascadeShadow->cookieTextureBlend);
        }
    } else {
        renderer.bindSubTextureByName(1, kj::kNullTextureName);
        renderer.bindSubTextureByName(2, kj::kNullTextureName);
    }
    const kj::Handle<kj::SubTexture2D> lowRes = kj::getResource<kj::SubTexture2D>("ShadowMapLowRes");
    renderer.bindTexture(0, lowRes->container);
    // The slot receives the containing texture, so the size of the sub-texture is uploaded
    // separately.
    uploadSubTextureSize(*renderer.uniformBuffer(*kj::typeOf<TextureUniforms>()), *lowRes.get());
    bindUniforms<TextureUniforms>(renderer);
    bindUniforms<CascadeShadowUniforms>(renderer);
    if (w)
        writeUniforms<LightUniforms>(renderer,
                                     [&](LightUniforms& block) { fillParticleLightUniforms(block, *w->directionalLight, view); });
    bindUniforms<ForwardRendererUniforms>(renderer);
    writeResources(renderer, gbufferRecord(screenSpace, "PreviousDepth"));
    renderer.bindTextureByName(3, "SimplexNoiseTexture");
    renderer.bindSubTextureByName(4, "TerrainRadiance");
    bindUniforms<TerrainUniforms>(renderer);
    // In the direct case "HDR2" is still the render target, so particles go straight into the
    // scene.
    if (drawsParticlesDirectly(settings.shaderDefine)) {
        drawParticles(particles, "Render_Particles_HighQuality");
    } else {
        clearTarget(renderer.setRenderTarget("ParticleBuffer"), 0.0f, 0.0f, 0.0f, 0.0f);
        drawParticles(particles, "Render_Particles_LowQuality");
        // The target must change back before "ParticleBuffer" is bound for reading, for the same
        // D3D11 reason as with the god rays.
        renderer.setRenderTarget("HDR2");
        renderer.bindSubTextureByName(6, "ParticleBuffer");
        renderer.drawFullScreenTriangle("Render_CompositeParticles");
    }
    unbindUniforms<TerrainUniforms>(renderer);
    unbindUniforms<ForwardRendererUniforms>(renderer);
    unbindUniforms<TextureUniforms>(renderer);
    unbindUniforms<CascadeShadowUniforms>(renderer);
    unbindUniforms<LightUniforms>(renderer);
    // Texture slot 0 and the camera uniforms stay bound, since the trails still use them.
    unbindResources<Texture1Resource>(renderer);
    unbindResources<Texture2Resource>(renderer);
    unbindResources<Texture3Resource>(renderer);
    unbindResources<Texture4Resource>(renderer);
    unbindResources<Texture5Resource>(renderer);
    unbindResources<Texture6Resource>(renderer);
    unbindResources<GBufferResource>(renderer);
    unbindUniforms<FogUniforms>(renderer);

    // Weapon trails, one ribbon each.
    TrailDrawViewType& trails = trailView();
    if (!trails.isEmpty() && renderer.trailVertices()) {
        const kj::Handle<kj::RenderEffect> effect = kj::getResource<kj::RenderEffect>("Render_Trail");
        RendererD3D11::applyRenderStates(*effect.get());
        for (int32_t row = 0; row < trails.count(); ++row) {
            const WeaponTrailComponent& trail = *trails[row].weaponTrail;
            const int32_t m = std::min(trail.weaponTrail.sampleEnd, WeaponTrail::kMaxSamples) -
                              std::max(trail.weaponTrail.firstSample, 0);
            // Also catches a negative m, before it could size the mapping.
            if (m < 2)
                continue;
            bindContainer(renderer, 0, trail.texture);
            int32_t written = 0;
            {
                // The block ends the range's life before the draw, as D3D11 does not allow drawing
                // from a mapped buffer. Each trail is written and drawn in turn through the same
                // buffer.
                kj::MappedRange<WeaponTrailVertex> range = mapWeaponTrailVertices(*renderer.trailVertices(), 5 * m);
                if (range.data)
                    written = writeTrailVertices(trail, range.data);
            }
            if (written >= 2) {
                // Two neighbouring samples of five points span four quads, or eight triangles with
                // 24 indices: three samples draw 48.
                drawGeometry(*effect.get(), renderer.trailGeometry().get(), 0, 24 * (written - 1));
                ++g_counts.trails;
            }
        }
    }
    unbindResources<Texture0Resource>(renderer);
    unbindUniforms<CameraUniforms>(renderer);
}
