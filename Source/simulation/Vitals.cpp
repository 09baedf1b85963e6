/*
 * Implements two rules of the tick, stamina regeneration and the end of entities with an
 * expiration, and installs them in their slots. Both walk views private to this code, which are
 * obtained through localView. An expiring entity first waits for its quest flags, then counts
 * down, and once its time is below zero fadeAndEnd runs for it each tick until nothing of it holds
 * it back. Component and entity removals go through the caller's transaction, while lights,
 * particles and health are changed directly.
 */
#include "simulation/Vitals.h"

#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Random.h"
#include "game/RegisteredView.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"

#include <algorithm>
#include <utility>

namespace {

// Stamina is the one required component, so its pointer can be used without a test.
struct StaminaViewCursor {
    StaminaComponent* stamina;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { stamina = kj::requiredComponent<StaminaComponent>(e); }
    using Fields = kj::CursorFields<StaminaComponent>;
};

// Everything except the expiration is optional; the helpers below take null pointers and treat a
// missing part as already faded.
struct ExpirationViewCursor {
    ExpirationComponent* expiration;
    HealthComponent* health;
    ParticleComponent* particle;
    InstanceComponent* instance;
    PointLightComponent* light;
    SoundComponent* sound;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        expiration = kj::requiredComponent<ExpirationComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        particle = kj::optionalComponent<ParticleComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        light = kj::optionalComponent<PointLightComponent>(e);
        sound = kj::optionalComponent<SoundComponent>(e);
    }
    using Fields = kj::CursorFields<ExpirationComponent, HealthComponent, ParticleComponent, InstanceComponent,
                                    PointLightComponent, SoundComponent>;
};

// Lists every attachment in the world, not just those of expired entities. fadeAndEnd picks out
// the children by comparing parentEntityId.
struct ExpiredAttachmentViewCursor {
    AttachmentComponent* attachment;
    ParticleComponent* particle;
    InstanceComponent* instance;
    PointLightComponent* light;
    SoundComponent* sound;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        attachment = kj::requiredComponent<AttachmentComponent>(e);
        particle = kj::optionalComponent<ParticleComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        light = kj::optionalComponent<PointLightComponent>(e);
        sound = kj::optionalComponent<SoundComponent>(e);
    }
    using Fields =
        kj::CursorFields<AttachmentComponent, ParticleComponent, InstanceComponent, PointLightComponent, SoundComponent>;
};

using StaminaViewType = tick::RequiringView<StaminaViewCursor, StaminaComponent>;
using ExpirationViewType = tick::RequiringView<ExpirationViewCursor, ExpirationComponent>;
using ExpiredAttachmentViewType = tick::RequiringView<ExpiredAttachmentViewCursor, AttachmentComponent>;

// False for an empty list of names, so a caller for whom an empty list means no condition has to
// test for that first.
bool anyFlagSet(const kj::Array<kj::String>& names, const kj::Set<kj::String>& flags)
{
    return std::any_of(names.begin(), names.end(), [&](const kj::String& name) { return flags.contains(name); });
}

// True for an empty list of names, so no separate test is needed for it.
bool allFlagsSet(const kj::Array<kj::String>& names, const kj::Set<kj::String>& flags)
{
    return std::all_of(names.begin(), names.end(), [&](const kj::String& name) { return flags.contains(name); });
}

// The light goes out; true once it is dark.
bool putOut(PointLightComponent* light)
{
    // No light counts as dark, so an entity without one does not hold up its particles.
    if (!light)
        return true;
    // Only the wanted intensity is set here. currentIntensity is read but not changed, so the
    // result may stay false for several ticks while the light dims.
    light->intensity = 0.0f;
    return light->currentIntensity <= 0.0f;
}

void dropOneShotSound(kj::EntityTransaction& transaction, kj::Entity* entity, const SoundComponent* sound)
{
    // Looping sounds are kept and last as long as their entity.
    if (sound && !sound->looping)
        transaction.removeComponent(entity, SoundComponent::s_typeId);
}

// Something of the entity can still be seen: live particles, or, when it waits to be culled, a
// shown instance or a visible light.
bool isStillSeen(const ParticleComponent* particle, const InstanceComponent* instance, const PointLightComponent* light,
                 bool waitsForCulling)
{
    if (particle && !particle->particles.isEmpty())
        return true;
    // Without removeOnlyWhenCulled only live particles delay the end; the instance and the light
    // are not looked at.
    if (!waitsForCulling)
        return false;
    return (instance && !instance->isCulled && !instance->isHidden) || (light && light->isVisible);
}

// One tick of an expired entity: everything fades, and once nothing is seen it goes.
void fadeAndEnd(kj::EntityTransaction& transaction, const ExpirationViewCursor& row, EntityFactory& factory)
{
    const int32_t id = row.entity->m_id;
    ExpiredAttachmentViewType& attachments = localView<ExpiredAttachmentViewType>();

    // Darkness is gathered over the entity and all its attachments before any particle count is
    // touched, which is why the attachments are walked twice. If the entity is dark but one
    // child's light still has a currentIntensity of 0.3, no particles are turned down this tick.
    bool isDark = putOut(row.light);
    dropOneShotSound(transaction, row.entity, row.sound);
    for (const ExpiredAttachmentViewCursor& child : attachments) {
        if (child.attachment->parentEntityId != id)
            continue;
        if (child.light) {
            child.light->intensity = 0.0f;
            isDark = isDark && child.light->currentIntensity <= 0.0f;
        }
        dropOneShotSound(transaction, child.entity, child.sound);
    }
    if (isDark && row.particle)
        row.particle->particleCountMultiplier = 0.0f;

    // The parent's setting also applies to its attachments: one child still on show keeps the
    // whole group.
    const bool waitsForCulling = row.expiration->removeOnlyWhenCulled;
    bool isRemovable = !isStillSeen(row.particle, row.instance, row.light, waitsForCulling);
    for (const ExpiredAttachmentViewCursor& child : attachments) {
        if (child.attachment->parentEntityId != id)
            continue;
        if (isDark && child.particle)
            child.particle->particleCountMultiplier = 0.0f;
        if (isStillSeen(child.particle, child.instance, child.light, waitsForCulling))
            isRemovable = false;
    }
    if (!isRemovable)
        return;
    // An entity with health is not removed here. Its damage is set equal to its health, and
    // invulnerability is taken away so that it cannot keep the entity alive.
    if (HealthComponent* health = row.health) {
        health->healthDamageTaken = health->health;
        health->invulnerable = false;
    } else {
        factory.removeEntity(transaction, id);
    }
}

} // namespace

namespace GameSystems {

void updateStamina(float dt)
{
    for (const StaminaViewCursor& row : localView<StaminaViewType>()) {
        StaminaComponent& stamina = *row.stamina;
        // A tick either shortens the delay or regenerates, never both. The tick in which the delay
        // runs out gives nothing back.
        if (stamina.regenerationDelay > 0.0f)
            stamina.regenerationDelay -= dt;
        else
            stamina.staminaSpent -= dt * stamina.regenerationPerSecond;
        // Spending beyond the maximum is kept up to what takes exhaustionDuration to come back.
        const float most = stamina.stamina + stamina.exhaustionDuration * stamina.regenerationPerSecond;
        // With 100 stamina, an exhaustion of 2 seconds and 10 regenerated per second, most is 120.
        // A spending of 150 is cut to 120 and needs 2 seconds to fall to 100, where stamina is
        // available again. The lower bound stops regeneration at nothing spent.
        stamina.staminaSpent = std::max(std::min(stamina.staminaSpent, most), 0.0f);
        // Comes back at its own rate and does not wait for regenerationDelay.
        stamina.maxStaminaSpent = std::max(stamina.maxStaminaSpent - dt * stamina.maxStaminaRegenerationPerSecond, 0.0f);
    }
}

void updateExpiration(kj::EntityTransaction& transaction, float dt, EntityFactory& factory, QuestStorage& quests)
{
    // Shared by all calls, so the random sequence carries on from tick to tick.
    static kj::Random random;
    const kj::Set<kj::String>& flags = quests.questFlags;
    for (const ExpirationViewCursor& row : localView<ExpirationViewType>()) {
        ExpirationComponent& expiration = *row.expiration;
        // An empty list sets no condition; without the isEmpty test anyFlagSet would return false
        // and such an entity would never expire. The flags are tested on every tick, so the
        // countdown pauses if they are cleared again.
        if (!expiration.startExpirationAnyFlag.isEmpty() && !anyFlagSet(expiration.startExpirationAnyFlag, flags))
            continue;
        if (!allFlagsSet(expiration.startExpirationAllFlags, flags))
            continue;
        // The time is drawn once, on the first tick the flags allow, and clearing the switch
        // prevents a new draw each tick. A range from 2 to 6 with a draw of 0.25 gives 3 seconds.
        if (expiration.isSecondsRangeEnabled) {
            const kj::Vector2<float> range = expiration.secondsRange;
            expiration.seconds = range.x + random.nextUnit() * (range.y - range.x);
            expiration.isSecondsRangeEnabled = false;
        }
        // Tested before the subtraction, so with 0.5 seconds and a dt of 0.25 the values are 0.5,
        // 0.25, 0 and -0.25, and fading starts on the fourth tick. The time keeps falling
        // afterwards, which keeps the fade running until the entity goes.
        if (expiration.seconds < 0.0f)
            fadeAndEnd(transaction, row, factory);
        expiration.seconds -= dt;
    }
}

} // namespace GameSystems

// Call it once for a set of rules, after the ground and water rule is in place. A second call
// would wrap the already combined rule and regenerate stamina twice per tick.
void installVitalsRules(TickRules& rules)
{
    TickRules::Rule groundAndWater = std::move(rules[TickRule::GroundWaterAndStamina]);
    rules[TickRule::GroundWaterAndStamina] = [groundAndWater](TickContext& tick) {
        // The slot may have been empty when this was installed; stamina is then updated on its
        // own.
        if (groundAndWater)
            groundAndWater(tick);
        GameSystems::updateStamina(tick.dt);
    };
    // Replaces whatever the slot held. If the tick has no transaction, or the world lacks its
    // factory or quest storage, nothing counts down in that tick.
    rules[TickRule::Expiration] = [](TickContext& tick) {
        if (tick.transaction && tick.world.entityFactory && tick.world.questStorage)
            GameSystems::updateExpiration(*tick.transaction, tick.dt, *tick.world.entityFactory,
                                          *tick.world.questStorage);
    };
}
