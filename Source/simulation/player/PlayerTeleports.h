#pragma once
// Moving the player: the teleports other rules ask for through the player's control component
// (to an entrance, to an entity, to a map position, the map screen for a teleport), the wake-ups
// that go with some destinations (a campfire, a rescue from drowning, the dream desert) and the
// placement of one character at a pose, which the interactions use as well.
//
//   if (carryOutTeleportRequests(world, player))     // once a tick, from the player's rule
//       teleported = true;
//   placeCharacter(position, orientation, *transform, motion, physics, quest, world);
//
// Main thread, inside the world tick.
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "simulation/WorldBubble.h"

class CharacterMotionComponent;
class PhysicsComponent;
class QuestComponent;
class TransformComponent;
namespace kj {
struct TerrainSource;
}
namespace shared {
struct PlayerViewCursor;
}

// The dream type of a wake-up without a dream.
inline constexpr const char* kDreamDormantText = "<DREAM_DORMANT_TEXT>";

// The heading of the orientation's forward axis, as the third-person camera's yaw counts it.
float cameraYawOf(const kj::Quaternion& orientation);

// The terrain's height at (x, y), sampled bilinearly between its samples; -1 outside the grid
// or without terrain.
float terrainHeightAt(const kj::TerrainSource* terrain, float x, float y) noexcept;

// Puts one character at the pose: its directions, its transform (now and previous), its body
// (through the next step's commands) and its quest areas.
void placeCharacter(const kj::Vector3<float>& position, const kj::Quaternion& orientation, TransformComponent& transform,
                    CharacterMotionComponent* motion, PhysicsComponent* physics, QuestComponent* quest,
                    WorldBubble::Impl& world);

// Moves the first player (its mount while it rides) to the pose after streaming in what lies
// there; with snapToGround the height is that of the ground below (2000 units of ray from 1000
// above, else the terrain). False only without a player.
bool teleportPlayer(WorldBubble::Impl& world, kj::Vector3<float> position, bool snapToGround,
                    const kj::Quaternion& orientation, bool orientCamera);
// teleportPlayer to the entrance portal of that name, as it stands; false when there is none.
bool teleportToNamedEntrance(WorldBubble::Impl& world, const kj::String& name, bool orientCamera);
// Opens the map screen for a teleport of the type, unless the inventory is opening or a
// dialogue is open.
void openTeleportMap(WorldBubble::Impl& world, const kj::String& type);

// Carries out the first pending request of the player (entrance, entity, position, then the
// map); true when one of the first three was acted on.
bool carryOutTeleportRequests(WorldBubble::Impl& world, const shared::PlayerViewCursor& player);
// A pending revival starts the "Revive" action; the request is spent either way.
void carryOutRevivalRequest(const shared::PlayerViewCursor& player);
