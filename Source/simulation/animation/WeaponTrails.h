#pragma once
// Weapon trails: the particle effects of each trail, made once; the blade's edge recorded as two
// points per animation sub-step (the newest pair smoothed into the ones before it); and the aging
// that lets the oldest samples go once they reach the trail's duration.
//
//   addWeaponTrailSample(*row.weaponTrail, *row.transform, subStep, frameDt);   // while posing
//   updateWeaponTrailAnimation(frameDt);                                       // after posing
#include <cstdint>

class EntityFactory;
class TransformComponent;
class WeaponTrailComponent;
namespace kj {
class EntityTransaction;
}

// Spawns the trail spawns of every weapon that still has them, placed on the weapon, and releases
// the lists; the ids made are kept in particleIds.
void spawnWeaponTrailEffects(kj::EntityTransaction& transaction, EntityFactory& factory);

// Records the blade of the weapon: its base and tip at startOffset -/+ length / 2 along its local
// z axis. step is the sub-step's time, frameTime the frame's. Allocates nothing.
void addWeaponTrailSample(WeaponTrailComponent& trail, const TransformComponent& weapon, float step, float frameTime);

// Ages every live sample by dt (up to the duration) and drops those that reached it; nothing at
// dt 0.
void updateWeaponTrailAnimation(float dt);
