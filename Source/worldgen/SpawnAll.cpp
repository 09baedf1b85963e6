/*
 * Runs a list of spawners at one place and moves what they made into the caller's list. All of
 * them draw from the same random stream, so the order of the list affects the outcome.
 */
#include "worldgen/SpawnAll.h"

#include "worldgen/MapObject.h"
#include "worldgen/SpawnGround.h"
#include "worldgen/Spawners.h"

void spawnAllAt(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, const kj::Array<kj::SharedPtr<GenSpawner>>& spawners,
                EntityFactory& factory, WorldGenContext& context, const kj::Vector3<float>& origin,
                const kj::Quaternion& orientation, kj::Random& random)
{
    const SpawnGround ground = SpawnGround::ofContext(context);
    for (const kj::SharedPtr<GenSpawner>& spawner : spawners) {
        if (!spawner)
            continue;
        SpawnResult result;
        spawner->spawn(result, factory, context, origin, orientation, ground, SpawnAccept(), random);
        // An unset result is a rejected placement; a spawner that merely placed nothing gives an
        // empty array.
        if (!result)
            continue;
        for (kj::AutoPtr<MapObjectBase>& object : *result)
            objects.append(std::move(object));
    }
}
