#pragma once
// What an action does to other entities: the entities it spawns when its use window opens
// (placed on the actor and marked with it as their originator), and the collisions of the solid
// objects a character holds at its forearms or nose, switched off during uses that ask it.
#include "simulation/animation/ActionViews.h"

#include <cstdint>

class ActionDesc;
class EntityFactory;
namespace kj {
class EntityTransaction;

}

// Spawns the action's useSpawns and useEffects (once per start: nothing when isSpawned) and sets
// isSpawned; the ids of the effects made are appended to useEffectIds.
void spawnActionUseSpawns(kj::EntityTransaction& transaction, ActionDesc& action,
                          const actions::ActorViewCursor& actor, EntityFactory& factory);

// The filter handed to the factory for each spawn of useSpawns: an AI's "AttackSecondary" damage
// sensor reaches as far as its primary attack range beyond both bodies. Always keeps the entity.
bool attackSecondarySpawnCallback(const actions::ActorViewCursor& actor, const ActionDesc& action,
                                  kj::Entity& spawned);

// Writes the filter words of every shape of the solid entities attached to entityId at
// "Forearm_L", "Forearm_R" or "Nose01": the mask the body was made with when enabled, else the
// mask of the entity's roles alone.
void enableShapeCollisionsAttachedToEntity(bool enable, int32_t entityId);
