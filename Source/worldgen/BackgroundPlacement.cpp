/*
 * Surrounds a world with scenery: for each background group it steps through evenly spaced angles,
 * draws a distance, has the group's spawner build objects there and tests their boxes against the
 * biome grid. The objects that pass leave in one array that owns them. All draws come from the
 * caller's random stream, so the order of groups, positions and draws decides the outcome.
 */
#include "worldgen/BackgroundPlacement.h"

#include "engine/io/Log.h"
#include "engine/math/Matrix.h"
#include "engine/math/Random.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenBackground.h"
#include "worldgen/GenRandom.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/MapObject.h"
#include "worldgen/SpawnGround.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <cmath>

namespace {

// Whether the object's box stands only over no biome, the sea or off the grid; logs the first
// cell that refuses it.
bool standsOverNoLand(const MapObjectBase& object, const kj::Vector3<float>& spawnPosition,
                      const WorldGenContext& context, uint16_t seaId)
{
    const Grid16& biomes = context.worldMap->biomes;
    const AABB box = object.getBounds();
    const float k = 1.0f / context.tileScale;
    // Floor on the low side and ceil on the exclusive high side take in each cell the box touches:
    // with a tile scale of 2, a box from 3.5 to 6.5 becomes 1.75 to 3.25 and covers cells 1, 2 and
    // 3.
    const int32_t x0 = int32_t(std::floor((box.center.x - box.halfExtents.x) * k));
    const int32_t y0 = int32_t(std::floor((box.center.y - box.halfExtents.y) * k));
    const int32_t x1 = int32_t(std::ceil((box.center.x + box.halfExtents.x) * k));
    const int32_t y1 = int32_t(std::ceil((box.center.y + box.halfExtents.y) * k));
    // Clipping to the grid lets a box wholly outside it pass, since the loops then have no cell to
    // visit.
    for (int32_t y = std::max(y0, 0); y < std::min(y1, biomes.height()); ++y) {
        for (int32_t x = std::max(x0, 0); x < std::min(x1, biomes.width()); ++x) {
            const uint16_t id = biomes.at(x, y);
            if (id == BiomeTable::kNoBiome || id == seaId)
                continue;
            const char* biomeName = "UNKNOWN";
            const BiomeTable& table = *context.biomeTable;
            for (int32_t i = 0; i < table.count(); ++i)
                if (table.ids[i] == id)
                    biomeName = table.names[i].cStr();
            print_message("Background object \"%s\" at world position (%.2f, %.2f) REJECTED due to biome \"%s\" at "
                          "tile (%i, %i) while traversing from (%i, %i) to (%i, %i)!\n",
                          object.getName().cStr(), double(spawnPosition.x), double(spawnPosition.y), biomeName, x, y,
                          x0, y0, x1, y1);
            return false;
        }
    }
    return true;
}

} // namespace

kj::Array<kj::AutoPtr<MapObjectBase>> placeBackgroundObjects(WorldGenContext& context, const Terrain&,
                                                             EntityFactory& factory, kj::Random& random)
{
    kj::Array<kj::AutoPtr<MapObjectBase>> placed;
    if (!context.generatorParams || !context.worldSize || !context.worldMap || !context.biomeTable)
        return placed;
    const SpawnGround ground = SpawnGround::ofContext(context);
    // Without a "Sea" entry this is kNoBiome, and only cells without a biome are accepted.
    const uint16_t seaId = context.biomeTable->findBiomeId("Sea");
    const float w = context.worldSize->x;
    const float h = context.worldSize->y;
    // A corner lies half a diagonal from the centre, so a whole one clears the world: 300 by 400
    // gives 500, and a distance range of 10 to 20 places objects 510 to 520 from (150, 200).
    const float diagonal = std::sqrt(w * w + h * h);
    for (const GenBackgroundGroup& group : context.generatorParams->background.groups) {
        if (!group.spawner || group.objectCount <= 0)
            continue;
        const float step = 360.0f / float(group.objectCount);
        for (int32_t k = 0; k < group.objectCount; ++k) {
            const float angle = float(k) * step;
            const float r = drawFloat(random, group.distanceRange.x, group.distanceRange.y) + diagonal;
            kj::Matrix44 turn;
            turn.rotationAxisAngle(kj::Vector3<float>(0.0f, 0.0f, 1.0f), angle);
            const kj::Vector3<float> position(r * turn.a[4] + w * 0.5f, r * turn.a[5] + h * 0.5f, r * turn.a[6]);
            kj::Quaternion orientation;
            // The matrix takes the angle in degrees, the quaternion in radians, hence the factor
            // of pi / 180, here with its sign reversed.
            kj::Quaternion::fromAxisAngle(orientation, kj::Vector3<float>(0.0f, 0.0f, 1.0f), angle * -0.017453292f);
            SpawnResult result;
            group.spawner->spawn(result, factory, context, position, orientation, ground, SpawnAccept(), random);
            if (!result)
                continue;
            bool kept = true;
            // The whole result is tested before its first object is moved, so a rejection leaves
            // nothing of it in placed.
            for (const kj::AutoPtr<MapObjectBase>& object : *result)
                if (!(kept = standsOverNoLand(*object, position, context, seaId)))
                    break;
            if (!kept)
                continue;
            for (kj::AutoPtr<MapObjectBase>& object : *result)
                placed.append(std::move(object));
        }
    }
    return placed;
}
