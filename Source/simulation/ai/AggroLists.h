#pragma once
// The aggro lists of AI characters: the entities an AI has noticed, most recent first, which it
// may threaten, fight or flee from and in the end forgets. Sight, masters, dialogue, death and
// theft put entities on a list (addToAggroList), the combat rule reports hits (reportHit), the AI
// rule prunes every list once per tick before any AI decides (pruneAggroLists) and asks the list
// for the nearest aggroed enemy, its attack actions and whether to flee.
//
//   if (addToAggroList(*ai, label, action, interaction, inventory, dialogue, playerId, playerFactions, true))
//       ...                                   // the alert has just played
//   GameSystems::reportHit(victimId, *ai, *faction, label, action, interaction, inventory, dialogue,
//                          dealerId, dealerFactions, false);
//
// Main thread, inside the world tick.
#include "data/components/ComponentTypes.h"
#include "engine/core/Array.h"
#include "engine/core/BitSet.h"
#include "engine/math/Vector.h"
#include "simulation/TickViews.h"

#include <cstdint>

class EntityFactory;

// The entities an aggro list can name: a transform and an instance, with health, actions and an
// inventory when they have them.
struct EnemyViewCursor {
    TransformComponent* transform;
    InstanceComponent* instance;
    HealthComponent* health;
    ActionComponent* action;
    InventoryComponent* inventory;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        instance = kj::requiredComponent<InstanceComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, InstanceComponent, HealthComponent, ActionComponent,
                                    InventoryComponent>;
};
using EnemyViewType = tick::RequiringView<EnemyViewCursor, TransformComponent, InstanceComponent>;
EnemyViewType& enemyView();

// Seconds an entry stays once nothing renews it, and that a first hit from a non-hostile entity
// is threatened.
inline constexpr float kAggroRemovalSeconds = 2.0f;
inline constexpr float kThreatenSeconds = 6.0f;

// Notes entityId on the AI's list: an entry found is moved to the front only when aggro is set;
// a new one goes to the front (noticed, not aggroed, isPlayer when it is the player). The front
// entry's removal timer is renewed. With aggro, a front entry not yet aggroed becomes aggroed and
// the alert follows (label timer, the "Alert" action, the interaction's focus, the far texts of a
// dialogue that allows them in aggro); true only then. Any of the five pointers may be null.
bool addToAggroList(AIControlComponent& ai, LabelComponent* label, ActionComponent* action,
                    InteractionComponent* interaction, InventoryComponent* inventory, DialogueComponent* dialogue,
                    int32_t entityId, const kj::BitSet<320>& factions, bool aggro);

namespace GameSystems {
// A hit from attackerId landed on the AI (hitEntityId is not used): the attacker is noted and its
// hits counted; a hostile attacker is aggroed at once (alerting the AI's defence point), a second
// hit or forceAggro aggroes any attacker, and a first hit from another makes the AI threaten it
// for six seconds. Logs "Requested aggro list item not found" when the entry cannot be found.
void reportHit(int32_t hitEntityId, AIControlComponent& ai, FactionComponent& faction, LabelComponent* label,
               ActionComponent* action, InteractionComponent* interaction, InventoryComponent* inventory,
               DialogueComponent* dialogue, int32_t attackerId, const kj::BitSet<320>& attackerFactions,
               bool forceAggro);
} // namespace GameSystems

// Drops, in list order, the entries of every AI of the shared AI view whose entity is -1, has no
// live spawn record in the factory, is dead, or is neither threatened nor renewed: the removal
// timer runs down by dt only while the threatening timer is out.
void pruneAggroLists(float dt, const EntityFactory& factory);

// An entity's horizontal radius: scale times the larger horizontal half extent of its box (0
// without an instance). The edge distance of two entities: the distance of their positions less
// both radii, never below 0 (the creature rules' entityGap).
float horizontalRadius(const TransformComponent& transform, const InstanceComponent* instance) noexcept;
float distanceBetweenEntities(const TransformComponent& a, const InstanceComponent* aInstance,
                              const TransformComponent& b, const InstanceComponent* bInstance) noexcept;

// The first aggroed entry, from the front, whose entity is in the enemy view and whose horizontal
// edge distance (negative when they overlap) is at most maxDistance; outDelta and outDistance (may
// be null) get the values of the last entry measured.
const EnemyViewCursor* findAggroedEnemy(const kj::Array<AggroListItem>& list, const TransformComponent& transform,
                                        const InstanceComponent& instance, float maxDistance,
                                        kj::Vector3<float>* outDelta, float* outDistance);

// The first action used with the right hand whose slot holds a live item with damage or bullets
// (any right-hand action without an inventory), or named "AttackPrimary"; null for none.
ActionDesc* findPrimaryAttack(ActionComponent& action, InventoryComponent* inventory);
// The first action named "AttackSecondary", or null.
ActionDesc* findSecondaryAttack(ActionComponent& action);

// While the motion is aggroed: true for an AI that cannot attack (no attack action, no mage), and
// for one that aggroes an entity of a faction it flees from (which may ask for a flee jump and
// re-arms the flee timer); false otherwise.
bool evaluateFleeing(AIControlComponent& ai, CharacterMotionComponent& motion, FactionComponent* faction,
                     ActionComponent* action, InventoryComponent* inventory, MageComponent* mage);
