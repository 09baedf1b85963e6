#pragma once
// What the player's rules act on: the character's components (the mount's while the player rides
// a character, else the player's own) and the tick's input of the player against the bindings.
//
//   const PlayerCharacter character = playerCharacter(player);
//   const PlayerInput input{player.playerControl->inputEvents, bindings};
//   if (input.pressed(InputConfigAction::Jump)) character.motion->jumpRequested = true;
#include "data/InputConfigAction.h"
#include "data/InputRecord.h"
#include "engine/core/Array.h"
#include "game/GameConfig.h"

class ActionComponent;
class AnimationComponent;
class CharacterMotionComponent;
class CharacterUndoTransformationComponent;
class HealthComponent;
class InventoryComponent;
class PhysicsComponent;
class QuestComponent;
class TransformComponent;
namespace shared {
struct PlayerViewCursor;
}

struct PlayerCharacter {
    TransformComponent* transform = nullptr;
    CharacterMotionComponent* motion = nullptr;
    PhysicsComponent* physics = nullptr;
    HealthComponent* health = nullptr;
    InventoryComponent* inventory = nullptr;
    ActionComponent* action = nullptr;
    AnimationComponent* animation = nullptr;
    CharacterUndoTransformationComponent* undoTransformation = nullptr;
    QuestComponent* quest = nullptr;
    // The player rides the character these belong to.
    bool isMount = false;
};

// The mount's components when the player's attachment parent is a character, else the player's.
PlayerCharacter playerCharacter(const shared::PlayerViewCursor& player);

struct PlayerInput {
    const kj::Array<InputRecord>& records;
    const kj::Array<InputConfigEntry>& bindings;

    // A bound key or button went down this tick.
    bool pressed(InputConfigAction action) const;
    // A bound key or button is down this tick.
    bool held(InputConfigAction action) const;
};
