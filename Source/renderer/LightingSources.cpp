// The lighting pass's inputs from the weather entity, the point lights and the light sphere.
#include "renderer/LightingSources.h"

#include "data/AssetData.h"
#include "data/components/AttachmentComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/EnvironmentComponents.h"
#include "data/PersistentEntityData.h"
#include "data/components/InstanceComponents.h"
#include "data/components/InventoryComponent.h"
#include "data/components/ParticleComponents.h"
#include "data/components/PortalComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/math/Matrix.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Camera.h"
#include "game/SharedViews.h"
#include "renderer/LightingBlocks.h"
#include "renderer/MeshRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

// Maps each channel from 0 to 255 onto 0 to 1, so 255 gives 1 and 51 gives 0.2. Alpha is dropped.
kj::Vector3<float> colorOf(const kj::RGBA& c) noexcept
{
    return {float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f};
}

} // namespace

// The row has to carry the light, transition, fog, post-process and cascade components, as they
// are read without a test. The fog and the textures are borrowed as plain pointers, so the setup
// must not outlive them.
void fillLightingSetup(LightingSetup& setup, const shared::WeatherViewCursor& row, float shadowRange)
{
    const DirectionalLightComponent& light = *row.directionalLight;
    setup.sunDirection = light.direction;
    setup.sunColor = colorOf(light.color);
    setup.sunIntensity = light.intensity;
    setup.ambientDirection = light.ambientDirection;
    setup.ambientColor = colorOf(light.ambientColor);
    setup.atmosphereLight = light.atmosphereLight;
    setup.cloudColor = light.cloudColor;
    setup.invSunVertical = light.invSunVertical;

    const ScreenTransitionComponent& transition = *row.screenTransition;
    setup.directLightIntensity = transition.directLightIntensity;
    setup.ambientLightIntensity = transition.ambientLightIntensity;
    setup.pointLightIntensity = transition.pointLightIntensity;
    setup.particleIntensity = transition.particleIntensity;
    setup.fogIntensity = transition.fogIntensity;

    setup.fog = row.fog;
    setup.blueNoise = row.postProcessConfig->blueNoiseTexture.get();
    setup.pointLightMultiplier = row.fog->pointLightMultiplier;
    setup.shadowRange = shadowRange;

    const CascadeShadowComponent& cascades = *row.cascadeShadow;
    // The three lists may differ in length, and a cascade counts only if it has an entry in each;
    // the 4 is the size of the setup's arrays. With 4 cameras, 4 matrices and 3 sizes the count is
    // 3.
    const int32_t count = std::min({int32_t(cascades.shadowCameras.count()), int32_t(cascades.viewToShadowMap.count()),
                                    int32_t(cascades.shadowCameraSizes.count()), 4});
    setup.cascadeCount = count;
    for (int32_t i = 0; i < count; ++i) {
        setup.viewToShadowMap[i] = cascades.viewToShadowMap[i];
        setup.shadowCameraSizes[i] = cascades.shadowCameraSizes[i];
    }
    // Runs over the full array rather than count, so a short list leaves zeros and no old values.
    for (int32_t i = 0; i < 4; ++i)
        setup.shadowSplits[i] = i < cascades.shadowSplits.count() ? cascades.shadowSplits[i] : 0.0f;
    setup.cookieIntensity = cascades.cookieIntensity;
    setup.cookieBlend = cascades.cookieBlend;
    setup.viewToCookie = cascades.viewToCookie;
    setup.viewToCookieBlend = cascades.viewToCookieBlend;
    setup.viewToCookieAmbient = cascades.viewToCookieAmbient;
    setup.cookieTexture = cascades.cookieTexture.get();
    setup.cookieTextureBlend = cascades.cookieTextureBlend.get();
}

// Appends without clearing, so the caller empties the list first. View positions and distances are
// left for renderLighting to fill in.
void collectPointLights(kj::Array<LightRecord>& lights)
{
    for (const shared::PointLightViewCursor& row : shared::pointLightView) {
        const PointLightComponent& light = *row.pointLight;
        if (!light.isVisible)
            continue;
        // Hiding needs both components; a light that lacks either is kept and is not lowered.
        const bool hideable = row.hide && row.instance;
        if (hideable && row.instance->isHidden)
            continue;
        const TransformComponent& transform = *row.transform;
        kj::Matrix44 world;
        world.compose(transform.position, transform.orientation,
                      {transform.scale, transform.scale, transform.scale});
        const kj::Vector3<float>& o = light.offset;
        LightRecord record;
        // The offset is scaled and turned with the entity, then moved by row 3, the translation.
        // With no rotation, scale 2, position (10, 0, 0) and offset (0, 0, 1), the light lands at
        // (10, 0, 2).
        record.worldPosition = {o.x * world(0, 0) + o.y * world(1, 0) + o.z * world(2, 0) + world(3, 0),
                                o.x * world(0, 1) + o.y * world(1, 1) + o.z * world(2, 1) + world(3, 1),
                                o.x * world(0, 2) + o.y * world(1, 2) + o.z * world(2, 2) + world(3, 2)};
        // Applied after the transform, so the drop is along world z and is neither scaled nor
        // turned: a hideValue of 0.5 lowers the light by 0.5 at any scale.
        if (hideable)
            record.worldPosition.z -= row.hide->hideValue;
        const kj::Vector3<float> color = colorOf(light.color);
        record.color = kj::Color(color.x, color.y, color.z);
        record.intensity = light.animatedIntensity;
        record.isShadowEnabled = light.isShadowEnabled ? 1 : 0;
        record.isFogGlowEnabled = light.isFogGlowEnabled ? 1 : 0;
        record.isParticleLightingEnabled = light.isPointLightParticleLightingEnabled != 0.0f ? 1 : 0;
        lights.append(record);
    }
}

void collectParticleLights(kj::Array<LightRecord>& lights)
{
    for (const shared::ParticleViewCursor& row : shared::particleView) {
        const ParticleComponent& effect = *row.particle;
        // One light component serves the whole effect: its particles share the colour and flags
        // and differ in position and intensity.
        const PointLightComponent* light = effect.particleLight.get();
        if (!light || !light->isVisible || effect.isOutOfRange)
            continue;
        const kj::Vector3<float> color = colorOf(light->color);
        const ParticleStore& store = effect.store;
        for (int32_t i = 0; i < store.count; ++i) {
            // The count also covers slots whose byte is zero; these are passed over.
            if (!store.bytes()[i])
                continue;
            const float weight = particleLightWeight(store.floats(ParticleStore::kAge)[i],
                                                     store.floats(ParticleStore::kLifetime)[i], effect.scaleInTime,
                                                     effect.scaleOutTime, store.floats(ParticleStore::kLightFactor)[i]);
            // Written as a negated test so that a NaN weight is dropped together with zero and
            // negative ones.
            if (!(weight > 0.0f))
                continue;
            LightRecord record;
            // Taken without any transform, so the store's positions have to be in world space
            // already.
            record.worldPosition = {store.floats(ParticleStore::kPositionX)[i], store.floats(ParticleStore::kPositionY)[i],
                                    store.floats(ParticleStore::kPositionZ)[i]};
            record.color = kj::Color(color.x, color.y, color.z);
            // A weight of 0.5 on an animated intensity of 4 gives 2, so a light follows its
            // particle's fade.
            record.intensity = weight * light->animatedIntensity;
            record.isShadowEnabled = light->isShadowEnabled ? 1 : 0;
            record.isFogGlowEnabled = light->isFogGlowEnabled ? 1 : 0;
            record.isParticleLightingEnabled = 0;
            lights.append(record);
        }
    }
}

kj::Maybe<kj::Vector3<float>> torchShadowDirection(const kj::Vector3<float>& playerOrigin)
{
    // Just the first player is looked at. An empty result makes renderLighting fall back to the
    // ambient direction.
    if (shared::playerView.isEmpty() || !shared::playerView[0].inventory)
        return {};
    // The first slot holding an item named exactly Torch decides the result; later slots are not
    // searched, even when no light is attached to that torch.
    for (const ItemSlot& slot : shared::playerView[0].inventory->itemSlots) {
        if (!slot.item || slot.item->name != "Torch")
            continue;
        kj::Maybe<kj::Vector3<float>> direction;
        // There is no early exit, so if several lights are attached to the torch, the last one in
        // the view wins.
        for (const shared::PointLightViewCursor& row : shared::pointLightView) {
            if (!row.attachment || row.attachment->parentEntityId != slot.entityId)
                continue;
            const kj::Vector3<float> d = row.transform->position - playerOrigin;
            const float lengthSquared = d.x * d.x + d.y * d.y + d.z * d.z;
            // Points from the player to the light: a difference of (0, 3, 4) gives (0, 0.6, 0.8).
            // Closer than about 0.003 units the division is skipped and a default vector is
            // stored; the result still counts as set, so the ambient fallback does not apply.
            direction = lengthSquared > 0.00001f ? d / std::sqrt(lengthSquared) : kj::Vector3<float>();
        }
        return direction;
    }
    return {};
}

// Builds the setup afresh on each call, refills the light list and hands both to renderLighting.
void renderDeferredLighting(MeshRenderer& renderer, const Camera& camera, float shadowRange,
                            kj::Array<LightRecord>& lights)
{
    LightingSetup setup;
    setup.shadowRange = shadowRange;
    // Without a weather entity the setup keeps its defaults, among them no cascades and no fog;
    // the shadow range was set above for that case.
    if (!shared::weatherView.isEmpty())
        fillLightingSetup(setup, shared::weatherView[0], shadowRange);
    setup.softShadowDirection = torchShadowDirection(renderer.playerOrigin);
    // The setup borrows the geometry from this asset, so the handle is kept in a local that lasts
    // until the rendering call returns.
    const kj::Handle<AssetData> handle = kj::getResource<AssetData>("LightSphere-02");
    const AssetData& sphere = *handle.get();
    setup.lightSphere = sphere.geom.get();
    // The box's upper corner must not be zero on any axis, as it is a divisor. A corner at 2 gives
    // a fit of 0.565, and 2 * 0.565 = 1.13.
    const kj::Vector3<float> corner = sphere.aabb.center + sphere.aabb.halfExtents;
    setup.lightSphereFit = {1.13f / corner.x, 1.13f / corner.y, 1.13f / corner.z};
    // Both collectors append, so the previous frame's lights have to go first.
    lights.removeAll();
    collectPointLights(lights);
    collectParticleLights(lights);
    renderLighting(renderer, camera, setup, lights);
}
