/*
 * Advances the slow per-tick values of entities: stamina, the displayed damage and its timers,
 * player armor, and the countdown to expiration. Each update walks views whose cursors hold
 * pointers to the components of one entity, and changes those components in place; removals go
 * through the transaction or the factory. An expired entity passes through fadeAndEnd on each tick
 * until nothing holds it back, and then is either given fatal damage or removed.
 * installVitalsRules hooks the stamina and expiration updates into the tick.
 */
#include "simulation/combat/Vitals.h"

#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Random.h"
#include "data/PersistentEntityData.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/combat/HealthChanges.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

struct StaminaViewCursor {
    StaminaComponent* stamina;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { stamina = kj::requiredComponent<StaminaComponent>(e); }
    using Fields = kj::CursorFields<StaminaComponent>;
};

// Only the expiration is required; the other components are null where the entity lacks them, so
// each use tests its pointer first.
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

// Used to find the children of an expiring entity by comparing attachment->parentEntityId. The
// view spans all attachments, so the loops filter it themselves.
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

// The inventory is optional, and updateHealth passes over a player without one.
struct PlayerArmorViewCursor {
    HealthComponent* health;
    PlayerControlComponent* playerControl;
    InventoryComponent* inventory;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        health = kj::requiredComponent<HealthComponent>(e);
        playerControl = kj::requiredComponent<PlayerControlComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
    }
    using Fields = kj::CursorFields<HealthComponent, PlayerControlComponent, InventoryComponent>;
};

using PlayerArmorViewType = tick::RequiringView<PlayerArmorViewCursor, HealthComponent, PlayerControlComponent>;
using StaminaViewType = tick::RequiringView<StaminaViewCursor, StaminaComponent>;
using ExpirationViewType = tick::RequiringView<ExpirationViewCursor, ExpirationComponent>;
using ExpiredAttachmentViewType = tick::RequiringView<ExpiredAttachmentViewCursor, AttachmentComponent>;

// The shown damage moves towards the real one by at most a full bar in a second.
void followDamage(HealthComponent& health, float dt)
{
    // With health 100 and dt 0.1 the step is 10, so a gap of 25 closes in three ticks: 10, 10,
    // then the last 5 by plain assignment. That assignment keeps the bar from swinging around its
    // goal.
    const float gap = health.healthDamageTaken - health.healthDamageTakenVisualization;
    const float most = dt * health.health;
    if (std::fabs(gap) <= most)
        health.healthDamageTakenVisualization = health.healthDamageTaken;
    else
        health.healthDamageTakenVisualization += gap > 0.0f ? most : -most;
}

void ageHealthChanges(HealthComponent& health, float dt)
{
    kj::Array<HealthChangeDisplayInfo>& changes = health.lastHealthChanges;
    for (int32_t i = 0; i < changes.count();) {
        HealthChangeDisplayInfo& change = changes[i];
        // Counted before the test, so an entry that starts at 0 keeps accumulating for five ticks
        // and stops on the sixth, while its display lasts until half a second has passed.
        ++change.frameCount;
        change.isAccumulating = change.frameCount <= 5;
        change.timer += dt;
        if (change.timer >= 0.5f)
            changes.removeAt(i);
        else
            ++i;
    }
    health.armorHitTimer = std::max(health.armorHitTimer - dt, 0.0f);
    kj::Array<HitCounter>& counters = health.hitCounters;
    for (int32_t i = 0; i < counters.count();) {
        counters[i].timer += dt;
        // A counter lasts three seconds from its last timer reset, and the index advances only
        // when nothing was taken out.
        if (counters[i].timer >= 3.0f)
            counters.takeAt(i);
        else
            ++i;
    }
}

// Repair stops at zero: damage 3 mended by 5 leaves 0, not a surplus.
void mend(float& damage, float amount) { damage = std::max(damage - amount, 0.0f); }

// False for an empty list, which is why updateExpiration tests for emptiness before asking.
bool anyFlagSet(const kj::Array<kj::String>& names, const kj::Set<kj::String>& flags)
{
    return std::any_of(names.begin(), names.end(), [&](const kj::String& name) { return flags.contains(name); });
}

// True for an empty list, so an entity that names no required flags is not held back.
bool allFlagsSet(const kj::Array<kj::String>& names, const kj::Set<kj::String>& flags)
{
    return std::all_of(names.begin(), names.end(), [&](const kj::String& name) { return flags.contains(name); });
}

// The light goes out; true once it is dark.
bool putOut(PointLightComponent* light)
{
    if (!light)
        return true;
    // Setting the intensity does not count as dark by itself: the answer rests on
    // currentIntensity, so the caller asks again on later ticks.
    light->intensity = 0.0f;
    return light->currentIntensity <= 0.0f;
}

void dropOneShotSound(kj::EntityTransaction& transaction, kj::Entity* entity, const SoundComponent* sound)
{
    // A looping sound is left on the entity and ends only with it.
    if (sound && !sound->looping)
        transaction.removeComponent(entity, SoundComponent::s_typeId);
}

// Something of the entity can still be seen: live particles, or, when it waits to be culled, a
// shown instance or a visible light.
bool isStillSeen(const ParticleComponent* particle, const InstanceComponent* instance, const PointLightComponent* light,
                 bool waitsForCulling)
{
    // Live particles hold the entity back whether or not it waits for culling.
    if (particle && particle->store.count > 0)
        return true;
    // Without the culling condition a shown instance or light does not delay the end, so the
    // entity may vanish in plain view.
    if (!waitsForCulling)
        return false;
    return (instance && !instance->isCulled && !instance->isHidden) || (light && light->isVisible);
}

// One tick of an expired entity: everything fades, and once nothing is seen it goes.
void fadeAndEnd(kj::EntityTransaction& transaction, const ExpirationViewCursor& row, EntityFactory& factory)
{
    // Runs in two passes over the children, because isDark is settled only after every light of
    // the group has been looked at, and the particles of parent and children depend on it.
    const int32_t id = row.entity->m_id;
    ExpiredAttachmentViewType& attachments = localView<ExpiredAttachmentViewType>();

    bool isDark = putOut(row.light);
    dropOneShotSound(transaction, row.entity, row.sound);
    for (const ExpiredAttachmentViewCursor& child : attachments) {
        if (child.attachment->parentEntityId != id)
            continue;
        if (child.light) {
            // Set outside the isDark test, so a child's light is turned down even when another one
            // is still lit.
            child.light->intensity = 0.0f;
            isDark = isDark && child.light->currentIntensity <= 0.0f;
        }
        dropOneShotSound(transaction, child.entity, child.sound);
    }
    // Emission stops only after the lights are out; particles already alive still count in
    // isStillSeen and keep the entity until they are gone.
    if (isDark && row.particle)
        row.particle->particleCountMultiplier = 0.0f;

    const bool waitsForCulling = row.expiration->removeOnlyWhenCulled;
    bool isRemovable = !isStillSeen(row.particle, row.instance, row.light, waitsForCulling);
    for (const ExpiredAttachmentViewCursor& child : attachments) {
        if (child.attachment->parentEntityId != id)
            continue;
        if (isDark && child.particle)
            child.particle->particleCountMultiplier = 0.0f;
        // One child still seen keeps the whole group, but the loop goes on so that the remaining
        // children get their particles stopped too.
        if (isStillSeen(child.particle, child.instance, child.light, waitsForCulling))
            isRemovable = false;
    }
    if (!isRemovable)
        return;
    // An entity with health is not removed here: its damage is set to its full health, which
    // leaves the end to the life rule with its death effects and loot. Invulnerability is cleared
    // along with it.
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
        // The tick that brings the delay to zero or below regenerates nothing yet; recovery begins
        // on the next one.
        if (stamina.regenerationDelay > 0.0f)
            stamina.regenerationDelay -= dt;
        else
            stamina.staminaSpent -= dt * stamina.regenerationPerSecond;
        // Spending beyond the maximum is kept up to what takes exhaustionDuration to come back.
        const float most = stamina.stamina + stamina.exhaustionDuration * stamina.regenerationPerSecond;
        // With stamina 100, exhaustionDuration 2 and 10 regenerated per second the cap is 120, so
        // after the worst overspending it takes two seconds to get back to 100. The lower bound
        // stops recovery at nothing spent.
        stamina.staminaSpent = std::max(std::min(stamina.staminaSpent, most), 0.0f);
        // The loss of maximum stamina recovers at its own rate and does not wait for
        // regenerationDelay.
        stamina.maxStaminaSpent = std::max(stamina.maxStaminaSpent - dt * stamina.maxStaminaRegenerationPerSecond, 0.0f);
    }
}

// The first loop serves everything with health, the second only players with an inventory. Armor
// is mended before the totals are updated, so they take in this tick's repair.
void updateHealth(float dt)
{
    for (const shared::HealthViewCursor& row : registeredView(shared::healthView)) {
        followDamage(*row.health, dt);
        ageHealthChanges(*row.health, dt);
    }
    tick::ArmorItemViewType& armorItems = registeredView(tick::armorItemView());
    for (const PlayerArmorViewCursor& row : localView<PlayerArmorViewType>()) {
        if (!row.inventory)
            continue;
        InventoryComponent& inventory = *row.inventory;
        const float amount = dt * row.playerControl->armorRegenerationPerSecond;
        // Mends the saved records, worn or not. The live entities of worn items hold their own
        // armor damage and get the same amount in the next loop.
        for (const kj::SharedPtr<PersistentEntityData>& item : inventory.items)
            if (item)
                mend(item->armorDamageTaken, amount);
        for (const ItemSlot& slot : inventory.itemSlots)
            if (const tick::ArmorItemViewCursor* worn = armorItems.find(slot.entityId))
                mend(worn->health->armorDamageTaken, amount);
        if (!inventory.itemSlots.isEmpty())
            updateArmorTotals(*row.health, inventory);
    }
}

// The flags are tested anew on each tick, so an entity whose flags are no longer set stops where
// it is, in its countdown or its fading, and resumes once they are set again.
void updateExpiration(kj::EntityTransaction& transaction, float dt, EntityFactory& factory, QuestStorage& quests)
{
    static kj::Random random;
    const kj::Set<kj::String>& flags = quests.questFlags;
    for (const ExpirationViewCursor& row : localView<ExpirationViewType>()) {
        ExpirationComponent& expiration = *row.expiration;
        if (!expiration.startExpirationAnyFlag.isEmpty() && !anyFlagSet(expiration.startExpirationAnyFlag, flags))
            continue;
        if (!allFlagsSet(expiration.startExpirationAllFlags, flags))
            continue;
        // Drawn once, when the flags first allow the countdown; clearing the switch keeps later
        // ticks from drawing again. A range of 2 to 4 with a draw of 0.25 gives 2.5 seconds.
        if (expiration.isSecondsRangeEnabled) {
            const kj::Vector2<float> range = expiration.secondsRange;
            expiration.seconds = range.x + random.nextUnit() * (range.y - range.x);
            expiration.isSecondsRangeEnabled = false;
        }
        // Tested before the subtraction: 0.5 seconds at dt 0.25 runs 0.25, 0, -0.25, and the
        // fading starts on the fourth tick. The value then stays negative, which brings fadeAndEnd
        // back each tick.
        if (expiration.seconds < 0.0f)
            fadeAndEnd(transaction, row, factory);
        expiration.seconds -= dt;
    }
}

} // namespace GameSystems

void installVitalsRules(TickRules& rules)
{
    // Takes the slot's present rule out and wraps it, so it must already be installed when this
    // runs; assigning the slot afterwards would drop the stamina update.
    TickRules::Rule groundAndWater = std::move(rules[TickRule::GroundWaterAndStamina]);
    rules[TickRule::GroundWaterAndStamina] = [groundAndWater](TickContext& tick) {
        // The slot may have been empty. The earlier rule runs first, so stamina it spends is
        // already counted in this tick's update.
        if (groundAndWater)
            groundAndWater(tick);
        GameSystems::updateStamina(tick.dt);
    };
    // Unlike the slot above, this one is simply replaced. The rule does nothing while the tick has
    // no transaction or the world lacks its factory or quest storage.
    rules[TickRule::Expiration] = [](TickContext& tick) {
        if (tick.transaction && tick.world.entityFactory && tick.world.questStorage)
            GameSystems::updateExpiration(*tick.transaction, tick.dt, *tick.world.entityFactory,
                                          *tick.world.questStorage);
    };
}
