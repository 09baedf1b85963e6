#pragma once
// The physics of spawning that other rules call: the velocities a piece spawned from a dying or
// breaking entity flies on with.
//
//   copyOriginatorVelocity(pieceInfo, *originatorPhysics, physics);
namespace kj {
class PhysicsContext;
}
class PhysicsComponent;
class SpawnEntityInfo;

// Copies the originator's dynamic body's velocities (game axes) into the description's start
// velocities: the last linear velocity queued for the body this frame replaces its current
// one, the angular velocity changes queued add to its current one; a velocity that is not
// finite is zero. Nothing without a dynamic body.
void copyOriginatorVelocity(SpawnEntityInfo& info, const PhysicsComponent& originator,
                            const kj::PhysicsContext& context);
