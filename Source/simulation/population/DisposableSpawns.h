#pragma once
// Disposable spawners: short-lived groups near the player (animals, travellers, a boss with its
// followers) that are no part of the lasting world. A spawner chooses a group by the hour, spawns
// it one member at a time while the player is near, drops members as they die or leave, and
// chooses again after its replenish pause. The spawning update hands every spawner that applies
// at the player's position a spawn point once a tick:
//
//   if (updateDisposableSpawner(world, transaction, dt, spawner, point))
//       ...; // the pause has just run out: a road spawner moves on
//
// Members are ordinary entities of the world's factory; the spawner lists their ids in
// spawnedEntities, entry i made from activeSpawns[i]. The hiding rule removes a far member with
// removeFromDisposableSpawn.
#include "engine/math/Vector.h"
#include "simulation/WorldBubble.h"

#include <cstdint>

class CameraComponent;
class DisposableEntitySpawnDesc;
class DisposableEntitySpawner;
namespace kj {
class EntityTransaction;
class Random;
}

// The generator of the spawning update and of the spawn placement: seeded from the clock on its
// first use and shared by both for the rest of the process.
kj::Random& spawningRandom();
// A random sign, +1 when a drawn value modulo 100 is below 50, else -1; and a fraction in [0, 1),
// the low 28 bits of a drawn value over 2^28.
float randomSign(kj::Random& random) noexcept;
float randomFraction(kj::Random& random) noexcept;

// The hour windows of a group, for the hour modulo 24 (taken positive). Its members stay while
// the hour is in [start, end), which wraps past midnight when end < start. A group starts only in
// the same window ended half an hour earlier (end - 0.5 modulo 24); one shorter than half an
// hour never starts.
bool isInKeepWindow(const DisposableEntitySpawnDesc& spawn, float hour) noexcept;
bool isInStartWindow(const DisposableEntitySpawnDesc& spawn, float hour) noexcept;

// The bosses of a group of count members: (0.1 + 0.2 u) x count rounded, from 1 to 4; u a
// fraction in [0, 1).
int32_t bossCountOf(int32_t count, float u) noexcept;

// Whether the position projects into the camera's viewport with its depth in [0, 1]; false
// without a camera.
bool isOnScreen(const kj::Vector3<float>& position, const CameraComponent* camera) noexcept;

// One tick of the spawner with the spawn point (x, y in world units): drops its dead members,
// counts its replenish pause down while it has no group, chooses a group when the hour allows
// and spawns the next member within reach of the player, pacing them over spawnDuration. Once the
// group's hours are over, members out of view are removed and none is added. True only on the
// call at which an empty spawner's pause runs out.
bool updateDisposableSpawner(WorldBubble::Impl& world, kj::EntityTransaction& transaction, float dt,
                             DisposableEntitySpawner& spawner, const kj::Vector2<float>& point);

// When the id is one of the spawner's members: removes the entity for good and the id from
// spawnedEntities (later ids move down), and returns true. Its activeSpawns entry stays, so the
// member is spawned anew while the group's hours last.
bool removeFromDisposableSpawn(WorldBubble::Impl& world, kj::EntityTransaction& transaction,
                               DisposableEntitySpawner& spawner, int32_t entityId);
