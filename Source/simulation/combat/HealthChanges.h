#pragma once
// The application of one health change (a blow, a kick, a projectile, a blast or a heal) to an
// entity it touched: whether the entity is affected at all (the bearer of a struck item, the
// already affected, the faction gates, friends, a parry), then critical hits, knock-back, the
// damage shared between armour and health with the repeat-hit factor, healing, the marks the life
// rule acts on, the take-damage animation, the report to the victim's AI, the experience marks,
// item drops and the hit sounds. The health-change pass (HealthChangePass.h) calls it for every
// entity a health change touches; other rules may call it too.
//
//   if (applyHealthChange(transaction, targetId, row, hitPoint, factory, physics, audio, random))
//       hasHit = true;   // the victim is now in the change's affectedEntities
//
// Main thread, inside the world tick, on the world's transaction.
#include "data/components/ComponentTypes.h"
#include "engine/math/Vector.h"
#include "simulation/TickViews.h"

#include <cstdint>

class EntityFactory;
class GameAudio;
namespace kj {
class EntityTransaction;
class PhysicsContext;
class Random;
}

// The health changes: a health change and a transform, with the body, health, item, instance and
// weapon trail of its entity when it has them.
struct HealthChangeViewCursor {
    HealthChangeComponent* healthChange;
    TransformComponent* transform;
    PhysicsComponent* physics;
    HealthComponent* health;
    ItemComponent* item;
    InstanceComponent* instance;
    WeaponTrailComponent* weaponTrail;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        healthChange = kj::requiredComponent<HealthChangeComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        physics = kj::optionalComponent<PhysicsComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        item = kj::optionalComponent<ItemComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        weaponTrail = kj::optionalComponent<WeaponTrailComponent>(e);
    }
    using Fields = kj::CursorFields<HealthChangeComponent, TransformComponent, PhysicsComponent, HealthComponent,
                                    ItemComponent, InstanceComponent, WeaponTrailComponent>;
};
using HealthChangeViewType = tick::RequiringView<HealthChangeViewCursor, HealthChangeComponent, TransformComponent>;
HealthChangeViewType& healthChangeView();

// The entities that act: actions and an animation, with motion, head tracking and stats.
struct AttackerViewCursor {
    ActionComponent* action;
    AnimationComponent* animation;
    CharacterMotionComponent* characterMotion;
    HeadTrackingComponent* headTracking;
    StatComponent* stat;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        action = kj::requiredComponent<ActionComponent>(e);
        animation = kj::requiredComponent<AnimationComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
        stat = kj::optionalComponent<StatComponent>(e);
    }
    using Fields = kj::CursorFields<ActionComponent, AnimationComponent, CharacterMotionComponent,
                                    HeadTrackingComponent, StatComponent>;
};
using AttackerViewType = tick::RequiringView<AttackerViewCursor, ActionComponent, AnimationComponent>;
AttackerViewType& attackerView();

// The share of a blow that armour takes, and the factor of the dealer's quick series of hits
// (by its hit count: 1 to 6 hits 1, then 1.5, 2 from the 13th, 3 from the 19th).
inline constexpr float kArmorShare = 0.8f;
float repeatHitFactor(int32_t count) noexcept;

// Applies the change of source to targetId at hitPoint; true when the target counted as hit
// (its victim is then in the change's affectedEntities), false when it was not affected.
bool applyHealthChange(kj::EntityTransaction& transaction, int32_t targetId, const HealthChangeViewCursor& source,
                       const kj::Vector3<float>& hitPoint, EntityFactory& factory, kj::PhysicsContext& physics,
                       GameAudio& audio, kj::Random& random);

// The attacker behind a health change: the bearer of its item, else its own entity; null when
// that entity does not act.
const AttackerViewCursor* findAttacker(const HealthChangeViewCursor& source);

// The dealer's hit counter counts one more hit and starts again from 0 s; a new dealer gets one.
void countHit(HealthComponent& health, int32_t dealerId);

// The worn armour of an inventory: the live items of its slots that have health; an item is
// intact while its armour damage is below its armour.
int32_t countIntactArmorItems(const InventoryComponent& inventory);
// Spreads damage evenly over the intact armour items (marking each one hit) until it is used up
// or no item is intact, then sums the owner's armour; returns what the armour did not take.
float distributeArmorDamage(float damage, HealthComponent& owner, InventoryComponent& inventory);
// The owner's armour and armour damage are the sums over its worn armour (0 without any); the
// armour bar flashes when the damage grew.
void updateArmorTotals(HealthComponent& owner, const InventoryComponent& inventory);

// Plays the take-damage action with the highest threshold that damage reaches: the default
// sequence of every action of that name becomes the animation's random playback.
void playTakeDamageAction(float damage, ActionComponent& action, HealthComponent& health,
                          AnimationComponent& animation, InventoryComponent* inventory);
