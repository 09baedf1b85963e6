#pragma once
// The spawner run of the small worlds: every spawner of a list at one origin, in order.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/SharedPtr.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace kj {
class Random;
}
class EntityFactory;
class GenSpawner;
struct MapObjectBase;
struct WorldGenContext;

// Runs each spawner at origin and orientation, the ground of the context's world map
// and no acceptance test, appending the objects of every placement that was not rejected.
void spawnAllAt(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, const kj::Array<kj::SharedPtr<GenSpawner>>& spawners,
                EntityFactory& factory, WorldGenContext& context, const kj::Vector3<float>& origin,
                const kj::Quaternion& orientation, kj::Random& random);
