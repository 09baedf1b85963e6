#pragma once
// What an AI sees and how it fights, three steps of the AI rule run for every active AI after its
// origin was decided: sight turns the entities its sight sensor overlaps into aggro (hostiles,
// those it flees from, the player a friend is fighting), the threat keeps one threatened entity
// and turns the AI and its head towards it, and aggression makes an aggroed AI run away or close
// in, aim and start its attack actions.
//
//   updateAISight(row, physics);
//   updateAIThreaten(dt, fleeing, row);
//   updateAIAggression(dt, fleeing, row, physics);
//
// Main thread, inside the world tick; every random draw comes from the AI generator (AIControl.h).
#include "data/components/ComponentTypes.h"
#include "engine/core/Array.h"
#include "engine/math/Vector.h"

class ActionComponent;
class ActionDesc;
class AIControlStatus;
class AnimationDesc;
namespace kj {
class PhysicsContext;
}
namespace shared {
struct AIViewCursor;
}

// Position plus the centre of mass turned by the orientation.
kj::Vector3<float> focusPoint(const TransformComponent& transform) noexcept;

// The first entity in sight that the AI should aggro, if any: one of a faction it flees from, a
// hostile, or the player whom a friend is fighting. Beyond alwaysInSightDistance an entity must
// lie in the field of view and one jittered ray over the static world must reach it.
void updateAISight(const shared::AIViewCursor& ai, kj::PhysicsContext& physics);

// Keeps only the first threatening entry threatening, counts its timer down (a fleeing AI ends
// the threat) and turns the AI, and its head when the "Threaten" animation allows, towards it.
void updateAIThreaten(float dt, bool fleeing, const shared::AIViewCursor& ai);

// An aggroed AI runs from the nearest aggroed enemy when fleeing, else faces it, aims while the
// attack's accuracy window lasts, and starts the secondary attack up close or the primary within
// its range once it faces the enemy.
void updateAIAggression(float dt, bool fleeing, const shared::AIViewCursor& ai, kj::PhysicsContext& physics);

// Turns the wanted yaw halfway towards the line from the weapon point to the enemy's focus point,
// and the pitch halfway between the two pitches; refused when that line and the direction to the
// enemy are more than 90 degrees apart.
void aimAtEnemy(const kj::Vector3<float>& enemyFocus, const kj::Vector3<float>& weaponPoint,
                const kj::Vector3<float>& enemyOffset, AIControlStatus& status);

// The action plays and is short of fraction of its clip's length (a clip below 1 fps counts as
// no length).
bool isAnimationBefore(const ActionDesc& action, float fraction) noexcept;

// The sequence under "Threaten", or null.
kj::Array<AnimationDesc>* findThreatenAnimationSequence(ActionComponent& action);
