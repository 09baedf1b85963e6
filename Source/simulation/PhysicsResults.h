#pragma once
// What the live world does with a collected physics step (WorldBubble::Impl::
// updatePhysicsAfterSimulationResults): attached bodies follow their attachment, simulated poses
// go back to the transforms (the previous pose kept for interpolation; an item found half a metre
// or more under the terrain's surface is put back over the ground, at rest), levitation areas
// lift their bodies (characters near an item floating on an area pass through it, so that
// nothing that walks carries it off), the world's gravity is applied by hand (the scene's own is
// off for dynamic bodies), impact timers run down and bodies that fell asleep stop interpolating.
// WorldBubble::Impl::settlePhysics runs the same in fixed steps of 1/60 s until every loose body
// rests, 5 s of simulated time (300 steps) at most.
#include "engine/math/Vector.h"

#include <cstdint>

class InstanceComponent;
class PhysicsComponent;
class TransformComponent;
struct WorldMapArea;
namespace kj {
class PhysicsContext;
}

// Steps of settling: the fixed step and the simulated time after which it gives up.
inline constexpr float kSettleStep = 1.0f / 60.0f;
inline constexpr float kSettleTimeLimit = 5.0f;

// The lift of a plain levitation area at a point of the ground plane: 1 at the centre (the mean
// of the outline's points), falling linearly to 0 at the farthest point of the outline.
float levitationFactor(const WorldMapArea& area, const kj::Vector2<float>& point) noexcept;
// The lift that a player-weight area gives a player carrying itemCount items: 3 with the ghost
// flute, else 1 - clamp(itemCount / 3, 0, 1).
float playerWeightLevitation(int32_t itemCount, bool hasGhostFlute) noexcept;
// The vertical speed that takes a floating body towards its target height, with a slow bob.
float levitationSpeed(const kj::Vector3<float>& position, float targetHeight, double elapsedTime) noexcept;
// How much of the body's box lies under the water level, 0 to 1; a ground hit on a water body
// ("Water" in its material's name) raises the level to the hit.
float computeSubmergedFraction(const TransformComponent& transform, const PhysicsComponent& physics,
                               const InstanceComponent& instance, float waterLevel) noexcept;

// Every character within reach of an item that floats on an area passes through it in the next
// steps. Run after a collected step and again just before a step starts, with the positions the
// frame left (a character put somewhere in one go, by a teleport or a load, is then let through
// in the very step that finds him there).
void letWalkersPassFloatingItems(kj::PhysicsContext& physics);
