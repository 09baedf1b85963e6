// Mages, healers, spawners, mines, eaters, the gold pull, stomped plants and debug motion.
#include "simulation/creatures/Abilities.h"

#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/animation/Actions.h"
#include "simulation/creatures/CreatureRules.h"
#include "world/StoryGenerator.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// Gives mages, healers, mines, eaters, stompers, coins and debug bodies their behaviour for one
// tick, mostly through slots of TickRules. The update functions walk views whose cursors point
// straight at an entity's components, so a write there is seen by the next rule at once, while
// spawns, removals and added components go through the entity transaction and coin pushes wait in
// the physics queue. What must last from tick to tick, such as timers, target ids and the links
// between mines and seekers, is kept in the components. installAbilityRules has to run after the
// rules it wraps are in their slots; updateSpawners is not among the rules it installs and is
// called from elsewhere.
constexpr float kPi = 3.14159265f;
// The player comes this near (squared) before a seeker is sent to a mine.
constexpr float kMineSeekerReachSquared = 100.0f;

// ---- Views

struct MageViewCursor {
    TransformComponent* transform;
    AIControlComponent* aiControl;
    MageComponent* mage;
    // Null for a mage without character motion; cast then leaves its orientation alone.
    CharacterMotionComponent* characterMotion;
    ActionComponent* action;
    HeadTrackingComponent* headTracking;
    InstanceComponent* instance;
    // Not set by fetch. startCast reads the mage's id through it.
    kj::Entity* entity;
    // The three components fetched as required are the same three that MageViewType lists; the two
    // lists have to stay in step. The others may be null.
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        aiControl = kj::requiredComponent<AIControlComponent>(e);
        mage = kj::requiredComponent<MageComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, AIControlComponent, MageComponent, CharacterMotionComponent,
                                    ActionComponent, HeadTrackingComponent, InstanceComponent>;
};
using MageViewType = tick::RequiringView<MageViewCursor, TransformComponent, AIControlComponent, MageComponent>;

// The instance may be null and is handed on to entityGap as it is. The defence point is reached by
// pointer, so a respawn point used up by one mage is gone for the next mage in the same tick.
struct DefensePointViewCursor {
    DefensePointComponent* defensePoint;
    TransformComponent* transform;
    InstanceComponent* instance;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        defensePoint = kj::requiredComponent<DefensePointComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
    }
    using Fields = kj::CursorFields<DefensePointComponent, TransformComponent, InstanceComponent>;
};
using DefensePointViewType = tick::RequiringView<DefensePointViewCursor, DefensePointComponent, TransformComponent>;

// Stamina and action are optional and their absence changes the rule: without stamina healing
// costs nothing, without actions the heal is applied in the same tick.
struct HealerViewCursor {
    TransformComponent* transform;
    AIControlComponent* aiControl;
    FactionComponent* faction;
    HealerComponent* healer;
    StaminaComponent* stamina;
    ActionComponent* action;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        aiControl = kj::requiredComponent<AIControlComponent>(e);
        faction = kj::requiredComponent<FactionComponent>(e);
        healer = kj::requiredComponent<HealerComponent>(e);
        stamina = kj::optionalComponent<StaminaComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, AIControlComponent, FactionComponent, HealerComponent,
                                    StaminaComponent, ActionComponent>;
};
using HealerViewType = tick::RequiringView<HealerViewCursor, TransformComponent, AIControlComponent, FactionComponent,
                                           HealerComponent>;

// Healers look for targets here both by walking the view and by id, so an entity lacking health or
// a faction can be neither chosen nor healed.
struct HealTargetViewCursor {
    TransformComponent* transform;
    HealthComponent* health;
    FactionComponent* faction;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        health = kj::requiredComponent<HealthComponent>(e);
        faction = kj::requiredComponent<FactionComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, HealthComponent, FactionComponent>;
};
using HealTargetViewType =
    tick::RequiringView<HealTargetViewCursor, TransformComponent, HealthComponent, FactionComponent>;

// The transform is optional, so a spawner without a place in the world still runs; runSpawner gets
// the pointer, null or not.
struct SpawnerViewCursor {
    SpawnerComponent* spawner;
    TransformComponent* transform;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        spawner = kj::requiredComponent<SpawnerComponent>(e);
        transform = kj::optionalComponent<TransformComponent>(e);
    }
    using Fields = kj::CursorFields<SpawnerComponent, TransformComponent>;
};
using SpawnerViewType = tick::RequiringView<SpawnerViewCursor, SpawnerComponent>;

// Health is required because it tells whether the mine is still live: exploding is done by using
// up that health.
struct MineViewCursor {
    TransformComponent* transform;
    MineComponent* mine;
    HealthComponent* health;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        mine = kj::requiredComponent<MineComponent>(e);
        health = kj::requiredComponent<HealthComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, MineComponent, HealthComponent>;
};
using MineViewType = tick::RequiringView<MineViewCursor, TransformComponent, MineComponent, HealthComponent>;

// The seeker's side of the link to a mine. Its mineId is -1 while it is free.
struct MineSeekerViewCursor {
    TransformComponent* transform;
    MineSeekerComponent* mineSeeker;
    AIControlComponent* aiControl;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        mineSeeker = kj::requiredComponent<MineSeekerComponent>(e);
        aiControl = kj::requiredComponent<AIControlComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, MineSeekerComponent, AIControlComponent>;
};
using MineSeekerViewType =
    tick::RequiringView<MineSeekerViewCursor, TransformComponent, MineSeekerComponent, AIControlComponent>;

// Health is optional: an eater without it still removes bodies and restarts its timer, but gains
// nothing from them.
struct EatViewCursor {
    TransformComponent* transform;
    PhysicsComponent* physics;
    EatComponent* eat;
    HealthComponent* health;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        physics = kj::requiredComponent<PhysicsComponent>(e);
        eat = kj::requiredComponent<EatComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, PhysicsComponent, EatComponent, HealthComponent>;
};
using EatViewType = tick::RequiringView<EatViewCursor, TransformComponent, PhysicsComponent, EatComponent>;

// A coin without a physics component is not in this view and so cannot be pulled.
struct MoneyViewCursor {
    TransformComponent* transform;
    PhysicsComponent* physics;
    MoneyComponent* money;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        physics = kj::requiredComponent<PhysicsComponent>(e);
        money = kj::requiredComponent<MoneyComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, PhysicsComponent, MoneyComponent>;
};
using MoneyViewType = tick::RequiringView<MoneyViewCursor, TransformComponent, PhysicsComponent, MoneyComponent>;

// The instance is required because updateStomp reads its culled and hidden flags without a null
// check.
struct StompViewCursor {
    InstanceComponent* instance;
    StompComponent* stomp;
    TransformComponent* transform;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        instance = kj::requiredComponent<InstanceComponent>(e);
        stomp = kj::requiredComponent<StompComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
    }
    using Fields = kj::CursorFields<InstanceComponent, StompComponent, TransformComponent>;
};
using StompViewType = tick::RequiringView<StompViewCursor, InstanceComponent, StompComponent, TransformComponent>;

// Looked up by the entity id of a physics overlap, which filters out whatever else the sensor
// touches.
struct WaveableViewCursor {
    WaveAnimationComponent* waveAnimation;
    TransformComponent* transform;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        waveAnimation = kj::requiredComponent<WaveAnimationComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
    }
    using Fields = kj::CursorFields<WaveAnimationComponent, TransformComponent>;
};
using WaveableViewType = tick::RequiringView<WaveableViewCursor, WaveAnimationComponent, TransformComponent>;

// ---- Helpers

bool isRemovalQueued(const kj::EntityTransaction& transaction, int32_t entityId)
{
    // Scans the whole edit list, so the cost grows with the edits of the tick. Other kinds of edit
    // on the same entity do not count as a removal.
    for (const kj::EntityTransaction::Edit& edit : transaction.edits())
        if (edit.code == kj::EntityTransaction::RemoveEntity && edit.entityId == entityId)
            return true;
    return false;
}

// The entity whose body the overlap reports, or -1.
int32_t overlappingEntity(const kj::PhysicsContext::OverlapInfo& overlap)
{
    // The other actor may be null, and -1 serves as the id of no entity, as it does for mine,
    // seeker and heal target ids.
    return overlap.otherActor ? kj::getPhysicsId(*overlap.otherActor) : -1;
}

// The health that is left, not a yes or no: 100 health with 30 damage taken gives 70. Callers
// compare it with 0.
float alive(const HealthComponent& health) noexcept { return health.health - health.healthDamageTaken; }

// ---- The mage

// The first defence point with a respawn point left within the mage's casting distance.
DefensePointComponent* findDefensePoint(const MageViewCursor& row)
{
    // Takes the first match in view order, which need not be the nearest. Points that are used up
    // are skipped before the distance is worked out.
    for (const DefensePointViewCursor& point : localView<DefensePointViewType>()) {
        if (point.defensePoint->respawnPoints.isEmpty())
            continue;
        if (entityGap(*row.transform, row.instance, *point.transform, point.instance) <= row.mage->castingDistance)
            return point.defensePoint;
    }
    return nullptr;
}

// Needs at least one respawn point, which findDefensePoint has checked. Takes that point, spawns
// the effects there and starts the casting clock; endCast later uses the stored destination and
// effect ids.
void startCast(kj::EntityTransaction& transaction, const MageViewCursor& row, DefensePointComponent& point,
               EntityFactory& factory)
{
    MageComponent& mage = *row.mage;
    kj::Array<kj::Vector3<float>>& points = point.respawnPoints;
    mage.castingDestination = points[0];
    // Removes the first point without shifting the rest, at the price of their order: A, B, C
    // becomes C, B. With a single point it is copied onto itself and then removed, which leaves
    // the list empty.
    points[0] = points[points.count() - 1];
    points.removeLast();

    const int32_t mageId = row.entity->m_id;
    for (const SpawnEntityInfo& effect : mage.castingSpawnsAtDestination) {
        // Works on a copy, so that the mage's own effect list keeps no originator or position from
        // this cast.
        SpawnEntityInfo copy(effect);
        copy.physicalOriginatorId = mageId;
        copy.logicalOriginatorId = mageId;
        copy.physicalOriginatorPosition = row.transform->position;
        copy.logicalOriginatorPosition = row.transform->position;
        copy.logicalOriginatorFactions = kj::BitSet<320>();
        copy.position = mage.castingDestination;
        copy.isPersistentDataRequested = true;
        // A spawn may yield null; the id is kept just for entities that came into being, as
        // endCast needs it to find them again.
        if (kj::Entity* spawned = factory.spawn(transaction, copy))
            mage.castingSpawnIds.append(spawned->m_id);
    }
    mage.castingTimer = 0.0f;
    mage.isCasting = true;
}

// Ends the effects startCast recorded, summons the spawn at the stored destination and restarts
// the interval.
void endCast(kj::EntityTransaction& transaction, MageComponent& mage, EntityFactory& factory)
{
    // The expiration rule removes the casting effects.
    for (int32_t id : mage.castingSpawnIds) {
        kj::Entity* entity = kj::EntityDatabase::findEntity(id);
        // An effect may be gone by now, or may have its own countdown, which is left to run
        // instead of being cut short or given a second component.
        if (!entity || entity->getComponent<ExpirationComponent>())
            continue;
        auto* expiration = new ExpirationComponent();
        // Zero seconds leaves no time to count down, so the effect is due as soon as the
        // expiration rule sees the component.
        expiration->seconds = 0.0f;
        transaction.addComponent(entity, kj::AutoPtr<kj::ComponentBase>(expiration));
    }
    mage.castingSpawnIds.removeAll();

    // Without a template name the cast ends with no summons, but the timers below are still reset
    // and the respawn point stays used.
    if (!mage.spawn.templateName.isEmpty()) {
        SpawnEntityInfo copy(mage.spawn);
        copy.position = mage.castingDestination;
        copy.performReviveAction = true;
        copy.isPersistentDataRequested = true;
        // The name is resolved from the mage's own record and written to the copy, so the next
        // cast starts again from the unresolved name.
        ResolvedTemplateAndForm resolved = factory.resolveTemplateName(mage.spawn.templateName);
        copy.templateName = std::move(resolved.templateName);
        copy.formName = std::move(resolved.formName);
        factory.spawn(transaction, copy);
    }
    // The interval is counted from the end of the cast: with an interval of 10 s and a casting
    // duration of 3 s, a mage that finds a point at once summons about every 13 s.
    mage.spawnTimer = 0.0f;
    mage.isCasting = false;
}

// Runs on each tick of a cast, the first and the last included, so that facing and head follow the
// destination even if the mage is moved.
void cast(const MageViewCursor& row, float dt)
{
    MageComponent& mage = *row.mage;
    if (CharacterMotionComponent* motion = row.characterMotion) {
        motion->orientation = OrientationType::LookDirection2D;
        kj::Vector3<float> direction = mage.castingDestination - row.transform->position;
        // A mage standing exactly on its destination has no direction to look in and keeps the one
        // it had.
        if (direction.normalize())
            motion->lookDirection = direction;
    }
    if (HeadTrackingComponent* head = row.headTracking) {
        head->targetPoint = mage.castingDestination;
        head->wantedSystemBlend = 1.0f;
    }
    // Asked for again on each tick of the cast. A mage without actions, or without one named
    // Summon, casts all the same, since the timer below decides the end.
    if (row.action)
        if (ActionDesc* summon = findActionDesc("Summon", *row.action))
            activateAction(*summon, nullptr);
    mage.castingTimer += dt;
}

// ---- The healer

// Whether an action before the healer's "Heal" is asked for or playing.
bool isHealerBusy(const ActionComponent& actions)
{
    // The order of the list is the order of priority. With Attack, Heal, Idle a playing Attack
    // blocks the heal and a playing Idle does not. If there is no Heal at all, any action in use
    // counts as busy.
    for (const ActionDesc& action : actions.actions) {
        if (action.name == "Heal")
            return false;
        if (action.isUseRequested || action.animationPlayback)
            return true;
    }
    return false;
}

// Tells whether this healer may start healing this target now: friendly faction, in reach, alive
// and hurt, no earlier action in the way, and enough stamina. It changes nothing; chooseHealTarget
// pays the cost.
bool canHeal(const HealerViewCursor& healer, const HealTargetViewCursor& target)
{
    const HealerComponent& heal = *healer.healer;
    // One shared bit is enough: a target of several factions is a friend if the healer befriends
    // any of them.
    if ((target.faction->factionBits & healer.faction->friendFactionBits).none())
        return false;
    if (!((target.transform->position - healer.transform->position).length() < heal.healingDistance))
        return false;
    const HealthComponent& health = *target.health;
    if (!(alive(health) > 0.0f && health.healthDamageTaken > 0.0f))
        return false;
    if (healer.action && isHealerBusy(*healer.action))
        return false;
    // Both kinds of spent stamina are taken off first. With 100 stamina, 20 of the maximum spent
    // and 50 spent, 30 is left, which just pays for a cost of 30.
    if (const StaminaComponent* stamina = healer.stamina)
        if (!(stamina->stamina - stamina->maxStaminaSpent - stamina->staminaSpent >= heal.healingStaminaCost))
            return false;
    return true;
}

// Starts at most one heal per call and takes the first target that passes, not the most hurt. The
// stamina is paid here, before the heal lands, and is not given back if applyHeal finds the target
// gone.
void chooseHealTarget(const HealerViewCursor& healer)
{
    HealerComponent& heal = *healer.healer;
    for (const HealTargetViewCursor& target : localView<HealTargetViewType>()) {
        if (!canHeal(healer, target))
            continue;
        if (StaminaComponent* stamina = healer.stamina; stamina && heal.healingStaminaCost > 0.0f) {
            stamina->staminaSpent += heal.healingStaminaCost;
            // The longer delay wins, so a heal can hold regeneration back but cannot shorten a
            // delay already running.
            stamina->regenerationDelay =
                std::max(stamina->regenerationDelay, heal.healingStaminaHoldRegenerationDuration);
        }
        if (healer.action) {
            if (ActionDesc* action = findActionDesc("Heal", *healer.action))
                activateAction(*action, nullptr);
        } else {
            // Without actions nothing else would raise the request, so it is raised here and
            // updateHealer applies the heal right after this call.
            heal.isUseRequested = true;
        }
        heal.healingTargetId = target.entity->m_id;
        return;
    }
}

// Applies the heal to the target noted earlier. With an action, ticks may have passed since the
// choice, so the target is looked up by id and its health is tested again; distance, faction and
// stamina are not.
void applyHeal(const HealerViewCursor& healer)
{
    HealerComponent& heal = *healer.healer;
    if (const HealTargetViewCursor* target = localView<HealTargetViewType>().find(heal.healingTargetId)) {
        HealthComponent& health = *target->health;
        if (alive(health) > 0.0f && health.healthDamageTaken > 0.0f && heal.healingAmount > 0.0f) {
            if (!health.unhealable) {
                // Heals no more than the damage taken, which keeps it from going below 0: an
                // amount of 40 on 15 damage heals 15, and 15 is what gets recorded.
                const float amount = std::min(heal.healingAmount, health.healthDamageTaken);
                health.healthDamageTaken -= amount;
                health.recordHealthChange(amount, target->transform->position, false, healer.entity->m_id, false);
            }
            // Set outside the test above, so an unhealable target is still marked as healed
            // although its damage stays the same.
            health.isHealed = true;
            health.lastHealPosition = target->transform->position;
        }
    }
    // Cleared whether or not the heal took effect, so that one request is used up by one attempt.
    heal.healingTargetId = -1;
    heal.isUseRequested = false;
}

// ---- Mines

void assignSeeker(const MineViewCursor& mine)
{
    // Compares squared distances, which gives the same nearest seeker without square roots. On a
    // tie the earlier one in the view stays. With no free seeker the mine keeps -1 and is tried
    // again while the player is near.
    MineSeekerComponent* nearest = nullptr;
    int32_t nearestId = -1;
    float nearestSquared = 0.0f;
    for (const MineSeekerViewCursor& seeker : localView<MineSeekerViewType>()) {
        if (seeker.mineSeeker->mineId != -1)
            continue;
        const float squared = (seeker.transform->position - mine.transform->position).lengthSquared();
        if (!nearest || squared < nearestSquared) {
            nearest = seeker.mineSeeker;
            nearestId = seeker.entity->m_id;
            nearestSquared = squared;
        }
    }
    if (!nearest)
        return;
    // Both sides of the link are written together: the seeker's id keeps other mines from taking
    // it, the mine's id keeps it from asking for a second one.
    nearest->mineId = mine.entity->m_id;
    mine.mine->mineSeekerId = nearestId;
}

// Needs a character with health, which explode checks. Lowers the health and leaves the marks of a
// hit: the recorded change, the hit counter, the damaged flag and the position.
void damageCharacter(const shared::CharacterMotionViewCursor& character, const MineViewCursor& mine)
{
    HealthComponent& health = *character.health;
    const MineComponent& settings = *mine.mine;
    // The player loses a share of full health, not of what is left: 0.25 of 200 is 50, even when
    // just 60 remain. Other characters lose a fixed amount.
    const float damage = character.playerControl ? settings.playerDamagePercentage * health.health : settings.npcDamage;
    if (!(damage > 0.0f))
        return;
    const kj::Vector3<float>& at = mine.transform->position;
    const int32_t mineId = mine.entity->m_id;
    // Being invulnerable spares the health and the recorded change; the hit counter and the
    // damaged flag below are updated all the same.
    if (!health.invulnerable) {
        // Capped at full health, so the remaining health stops at 0. The change recorded next is
        // the whole damage, without the cap.
        health.healthDamageTaken = std::min(health.healthDamageTaken + damage, health.health);
        health.recordHealthChange(-damage, at, false, mineId, true);
    }
    // One counter per dealer: a repeated hit by the same mine raises its count and sets its age
    // back to 0 instead of adding an entry.
    auto counter = std::find_if(health.hitCounters.begin(), health.hitCounters.end(),
                                [mineId](const HitCounter& c) { return c.dealerId == mineId; });
    if (counter != health.hitCounters.end()) {
        counter->count += 1;
        counter->timer = 0.0f;
    } else {
        health.hitCounters.append(HitCounter{mineId, 0.0f, 1});
    }
    health.isDamaged = true;
    health.lastDamagePosition = at;
}

// The first character heavy enough on its feet within the mine's radius, or null.
std::optional<shared::CharacterMotionViewCursor> findTrigger(const MineViewCursor& mine)
{
    // Squared once here, so that the loop needs no square root. A character exactly on the radius
    // still sets the mine off.
    const float radiusSquared = mine.mine->radius * mine.mine->radius;
    for (const shared::CharacterMotionViewCursor& character : registeredView(shared::characterMotionView)) {
        // A mass equal to the limit is enough. A character in the air passes over the mine
        // unharmed.
        if (!(character.physics->mass >= mine.mine->massLimit) || !character.characterMotion->feetContact)
            continue;
        if ((character.transform->position - mine.transform->position).lengthSquared() <= radiusSquared)
            return character;
    }
    return std::nullopt;
}

// Hurts the character first and then uses up the mine's own health. A character without health
// sets the mine off too.
void explode(const MineViewCursor& mine, const shared::CharacterMotionViewCursor& character)
{
    // Only a character with health is hurt, and only a hurt one shows it.
    if (character.health) {
        damageCharacter(character, mine);
        if (character.action)
            startActionByName("DamageMine", *character.action, character.inventory);
    }
    // The life rule lets it die: its death spawns are the blast.
    mine.health->healthDamageTaken = mine.health->health;
    // With its damage equal to its health the mine has 0 left, so updateMines skips it from the
    // next tick on and it cannot go off twice.
    mine.health->invulnerable = false;
}

// ---- Stomp

void stomp(const StompViewCursor& row, float dt, kj::PhysicsContext& physics)
{
    // A missing sensor counts as radius 0 and ends the call at the test below.
    const float radius = row.stomp->sensor ? row.stomp->sensor->radius : 0.0f;
    // A sensor without size would bend by infinity.
    if (!(radius > 0.0f))
        return;
    // Scales distances so that the edge of the sensor lies at 3: a radius of 1.5 gives 2, so a
    // plant 1 away counts as 2 away and bends by 1/4 radian.
    const float k = 3.0f / radius;
    const kj::Vector3<float>& p = row.transform->position;
    WaveableViewType& plants = localView<WaveableViewType>();
    const auto [first, last] = physics.findTriggerOverlaps(row.stomp->sensorShape.get());
    for (auto overlap = first; overlap != last; ++overlap) {
        const WaveableViewCursor* plant = plants.find(overlappingEntity(overlap->second));
        if (!plant)
            continue;
        WaveAnimationComponent& wave = *plant->waveAnimation;
        // The old bend fades by 5 radians a second while the plant is touched. Without this it
        // would keep its strongest bend, as the test below takes a new one just when it is no
        // smaller.
        wave.bendValue -= 5.0f * dt;
        const kj::Vector3<float> d = (plant->transform->position - p) * k;
        // The limit is given in degrees and turned into radians. It also catches a plant right at
        // the stomper's position, where the division gives infinity: a maxBend of 30 yields about
        // 0.52.
        const float bend = std::min(1.0f / d.lengthSquared(), wave.maxBend * kPi / 180.0f);
        if (!(bend >= wave.bendValue))
            continue;
        wave.bendValue = bend;
        // A horizontal axis at right angles to the offset. A plant straight above or below the
        // stomper has no such axis and takes the x axis instead.
        kj::Vector3<float> axis(d.y, -d.x, 0.0f);
        wave.bendAxis = axis.normalize() ? axis : kj::Vector3<float>(1.0f, 0.0f, 0.0f);
    }
}

} // namespace

namespace GameSystems {

// Drives the cast in stages over many ticks: wait for the interval, take a point, cast until the
// duration is reached, summon.
void updateMage(kj::EntityTransaction& transaction, float dt, EntityFactory& factory)
{
    for (const MageViewCursor& row : localView<MageViewType>()) {
        MageComponent& mage = *row.mage;
        mage.spawnTimer += dt;
        // The timer runs on during a cast and is reset by endCast, so a casting mage passes this
        // test on each tick. One that finds no point also stays past it and searches again next
        // tick.
        if (mage.spawnTimer < mage.spawnInterval)
            continue;
        if (!mage.isCasting) {
            DefensePointComponent* point = findDefensePoint(row);
            if (!point)
                continue;
            startCast(transaction, row, *point, factory);
        }
        // Also runs on the tick that started the cast, so that tick's dt already counts towards
        // the casting duration.
        cast(row, dt);
        if (mage.castingTimer >= mage.castingDuration)
            endCast(transaction, mage, factory);
    }
}

// Choosing comes before applying, so a healer without actions picks and heals in one tick. For one
// with actions, the heal waits until isUseRequested is set on its healer component.
void updateHealer()
{
    for (const HealerViewCursor& healer : localView<HealerViewType>()) {
        chooseHealTarget(healer);
        if (healer.healer->isUseRequested)
            applyHeal(healer);
    }
}

void updateSpawners(float dt, kj::EntityTransaction* transaction, EntityFactory& factory, kj::Set<kj::String>& flags)
{
    for (const SpawnerViewCursor& row : localView<SpawnerViewType>()) {
        for (SpawnerInfo& info : row.spawner->spawners) {
            info.timer += dt;
            // Runs after the timer has been advanced, for each record on each tick; runSpawner
            // gets the flags as earlier spawners in this loop have left them.
            factory.runSpawner(info, transaction, row.transform, flags);
        }
        // Logged once: setFlag logs only a flag it adds.
        setFlags(flags, row.spawner->setFlags);
    }
}

// Keeps the links between mines and seekers valid and sets mines off. The order matters: a mine
// first drops a vanished seeker, so that it can ask for a new one in the same tick.
void updateMines(EntityFactory& factory)
{
    const shared::PlayerViewType& players = registeredView(shared::playerView);
    // Just the first player counts for calling seekers. Without a player no seeker is assigned,
    // but mines still go off.
    const TransformComponent* player = players.isEmpty() ? nullptr : players[0].transform;
    for (const MineViewCursor& mine : localView<MineViewType>()) {
        if (!(alive(*mine.health) > 0.0f))
            continue;
        MineComponent& settings = *mine.mine;
        if (settings.mineSeekerId != -1 && !factory.getSpawnEntityInfo(settings.mineSeekerId))
            settings.mineSeekerId = -1;
        if (player && settings.mineSeekerId == -1 &&
            (player->position - mine.transform->position).lengthSquared() <= kMineSeekerReachSquared)
            assignSeeker(mine);
        if (const std::optional<shared::CharacterMotionViewCursor> character = findTrigger(mine))
            explode(mine, *character);
    }
    // A seeker lets go of a mine that is gone.
    for (const MineSeekerViewCursor& seeker : localView<MineSeekerViewType>()) {
        // Done after all mines have had their turn, so a seeker freed here can be assigned from
        // the next tick on.
        int32_t& mineId = seeker.mineSeeker->mineId;
        if (mineId != -1 && !factory.getSpawnEntityInfo(mineId))
            mineId = -1;
    }
}

void updateEating(kj::EntityTransaction& transaction, float dt, EntityFactory& factory, kj::PhysicsContext& physics)
{
    const shared::HealthViewType& bodies = registeredView(shared::healthView);
    for (const EatViewCursor& row : localView<EatViewType>()) {
        EatComponent& eat = *row.eat;
        if (kj::PhysicsShape* sensor = eat.physicsSensor.get()) {
            const auto [first, last] = physics.findTriggerOverlaps(sensor);
            for (auto overlap = first; overlap != last; ++overlap) {
                const int32_t id = overlappingEntity(overlap->second);
                // The lookup by id drops overlaps with things that have no health; of the rest,
                // those not yet dead are passed over.
                const shared::HealthViewCursor* body = bodies.find(id);
                // A body another eater took this tick is gone already.
                if (!body || !body->health->isNowDead || isRemovalQueued(transaction, id))
                    continue;
                // Both values are copied before the removal is asked for, so the gain below does
                // not depend on the body's component afterwards.
                const float health = body->health->health;
                const float drain = body->health->healthDrain;
                factory.removeEntity(transaction, id);
                eat.timer = eat.duration;
                if (HealthComponent* own = row.health) {
                    // The body's full health is taken off the eater's damage, stopping at 0: 80
                    // damage and a body of 50 leave 30, while 30 damage leaves 0.
                    own->healthDamageTaken = std::max(own->healthDamageTaken - health, 0.0f);
                    own->healthDrain += drain;
                }
                // One body per eater and tick; further bodies wait for later ticks.
                break;
            }
        }
        // Also counts on the tick of the meal: a duration of 2 s with a dt of 0.05 leaves 1.95.
        eat.timer = std::max(eat.timer - dt, 0.0f);
    }
}

// Queues one impulse per coin in range. As the strength is multiplied by dt, the pull over a
// second does not depend on the tick rate.
void updateGoldPull(float dt, kj::PhysicsContext& physics)
{
    for (const shared::PlayerViewCursor& player : registeredView(shared::playerView)) {
        const PlayerControlComponent& control = *player.playerControl;
        if (control.goldPullEnabled == 0.0f)
            continue;
        const kj::Vector3<float> pullPoint =
            player.transform->position + kj::Vector3<float>(0.0f, 0.0f, control.goldPullZOffset);
        for (const MoneyViewCursor& coin : localView<MoneyViewType>()) {
            if (!coin.money->isAutoCollectable || !coin.physics->isDynamic)
                continue;
            const kj::Vector3<float> v = pullPoint - coin.transform->position;
            const float d = v.length();
            // At the full range the pull would be 0 anyway. A coin exactly on the pull point has
            // no direction and would divide by 0 below.
            if (d >= control.goldPullRange || !(d > 0.0f))
                continue;
            // Falls off in a straight line with distance: with a range of 10, a strength of 40 and
            // a dt of 0.05, a coin 2.5 away gets 0.75 * 40 * 0.05 = 1.5.
            const float s = std::clamp(1.0f - d / control.goldPullRange, 0.0f, 1.0f) * control.goldPullMaxStrength * dt;
            kj::PhysicsContext::ActorCommand& command = physics.queues.actorCommands.emplace();
            command.code = int32_t(kj::ActorCommandCode::AddImpulse);
            command.actor = coin.physics->body.get();
            // Dividing by the distance turns the offset into a direction, so the impulse has
            // length s however far away the coin is.
            command.vector = v * (s / d);
        }
    }
}

void updateStomp(float dt, kj::PhysicsContext& physics)
{
    for (const StompViewCursor& row : localView<StompViewType>()) {
        // Spares the overlap search for stompers that are not seen, and keeps a missing shape from
        // reaching it.
        if (row.instance->isCulled || row.instance->isHidden || !row.stomp->sensorShape)
            continue;
        stomp(row, dt, physics);
    }
}

} // namespace GameSystems

void updateDebugMotion(float dt)
{
    for (const shared::DebugMotionViewCursor& row : registeredView(shared::debugMotionView)) {
        TransformComponent& transform = *row.transform;
        // Saved before the move; the other way round both positions would be equal and the step of
        // this tick would be lost.
        transform.previousPosition = transform.position;
        transform.position = transform.position + row.debugMotion->moveDirection * (row.debugMotion->defaultSpeed * dt);
    }
}

// Wraps two slots and replaces two. Call it once and after the wrapped rules are installed: a
// second call would wrap its own rules, so that stomp, gold pull, mines and healers ran twice a
// tick.
void installAbilityRules(TickRules& rules)
{
    // The old rule is moved out before the slot is refilled and lives on in the new rule's
    // capture. It may be empty, hence the test before it is called.
    TickRules::Rule cameraCollision = std::move(rules[TickRule::HealthAndControl]);
    rules[TickRule::HealthAndControl] = [cameraCollision](TickContext& tick) {
        // Debug bodies move first, so that stomp, gold pull and the old rule see their new
        // positions. They need no physics and move without it.
        updateDebugMotion(tick.dt);
        if (kj::PhysicsContext* physics = tick.world.physics) {
            GameSystems::updateStomp(tick.dt, *physics);
            GameSystems::updateGoldPull(tick.dt, *physics);
        }
        if (cameraCollision)
            cameraCollision(tick);
    };
    // Replaces whatever the slot held. Without a transaction or a factory, mages stand still for
    // the tick and their timers do not advance.
    rules[TickRule::Mage] = [](TickContext& tick) {
        if (tick.transaction && tick.world.entityFactory)
            GameSystems::updateMage(*tick.transaction, tick.dt, *tick.world.entityFactory);
    };
    TickRules::Rule pickUp = std::move(rules[TickRule::MinesHealerAndPickUp]);
    rules[TickRule::MinesHealerAndPickUp] = [pickUp](TickContext& tick) {
        // Mines come before healers, so a character hurt by a mine can be chosen for healing in
        // the same tick. Healers need no factory and run without one.
        if (tick.world.entityFactory)
            GameSystems::updateMines(*tick.world.entityFactory);
        GameSystems::updateHealer();
        if (pickUp)
            pickUp(tick);
    };
    // Replaces the slot as well. If any of the three is missing the tick is left out, and the
    // eaters' timers wait with it.
    rules[TickRule::Eating] = [](TickContext& tick) {
        if (tick.transaction && tick.world.entityFactory && tick.world.physics)
            GameSystems::updateEating(*tick.transaction, tick.dt, *tick.world.entityFactory, *tick.world.physics);
    };
}
