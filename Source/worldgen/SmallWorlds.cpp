/*
 * Holds the steps for building a small world: sizing its grid, naming its map, spawning what its
 * landmarks and decorations ask for, and finishing the object list. The spawning functions append
 * to the caller's list and draw from the caller's random generator, so the order of the calls
 * affects the result. finishSmallWorld belongs after them, since its last step works on the list
 * as gathered so far.
 */
#include "worldgen/SmallWorlds.h"

#include "engine/core/Exception.h"
#include "worldgen/BackgroundPlacement.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/MapObject.h"
#include "worldgen/SpawnAll.h"
#include "worldgen/MapObjectServices.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <cmath>

namespace {

int32_t cellsOver(float extent, float perUnit)
{
    // Rounds up so that a partly covered cell still counts: 100 units at a scale of 0.3 give 334
    // cells. The range test runs before the conversion to int32_t and, being negated, refuses NaN
    // as well.
    const float cells = std::ceil(extent * perUnit);
    if (!(cells >= 0.0f && cells <= 16384.0f))
        throw kj::Exception(kj::String::format("A world of %g world units in cells of %g gives no grid",
                                               double(extent), double(1.0f / perUnit)));
    return int32_t(cells);
}

} // namespace

kj::Vector2<int32_t> smallWorldCells(const WorldGenContext& context)
{
    if (!context.worldSize || !(context.tileScale > 0.0f))
        throw kj::Exception("A world needs a size and a tile scale above 0");
    const float perUnit = 1.0f / context.tileScale;
    return {cellsOver(context.worldSize->x, perUnit), cellsOver(context.worldSize->y, perUnit)};
}

void nameWorldMap(const WorldGenContext& context, WorldMap& worldMap, const kj::String& displayName,
                  const kj::String& descriptionShort, const kj::String& weatherName)
{
    worldMap.worldId = context.worldId;
    worldMap.displayName = displayName;
    worldMap.descriptionShort = descriptionShort;
    worldMap.weatherName = weatherName;
}

void spawnLandmarkSpawners(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, const WorldMap& worldMap,
                           EntityFactory& factory, WorldGenContext& context, kj::Random& random)
{
    for (const WorldMapLandmark& landmark : worldMap.landmarks) {
        if (!landmark.params)
            continue;
        const kj::Rect2f& area = landmark.areaWU;
        const float z = landmark.baseObjectZ ? *landmark.baseObjectZ : 0.0f;
        const kj::Vector3<float> position(area.x + area.width * 0.5f, area.y + area.height * 0.5f, z);
        kj::Quaternion orientation;
        // Rotation 0 already means a quarter turn, as the angle is (rotation + 1) times half pi.
        kj::Quaternion::fromAxisAngle(orientation, kj::Vector3<float>(0.0f, 0.0f, -1.0f),
                                      float(int32_t(landmark.rotation) + 1) * 1.5707964f);
        spawnAllAt(objects, landmark.params->spawners, factory, context, position, orientation, random);
    }
}

void spawnDecorationsAtCentre(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, const GenLandmarkParams& decorations,
                              EntityFactory& factory, WorldGenContext& context, kj::Random& random)
{
    // The centre comes from the height grid's size times the cell size; without a world map it
    // falls to the origin.
    const FloatGrid* heights = context.worldMap ? &context.worldMap->heights : nullptr;
    const float width = heights ? float(heights->width()) : 0.0f;
    const float height = heights ? float(heights->height()) : 0.0f;
    const kj::Vector3<float> centre(width * 0.5f * context.tileScale, height * 0.5f * context.tileScale, 0.0f);
    spawnAllAt(objects, decorations.spawners, factory, context, centre, kj::Quaternion(), random);
}

void finishSmallWorld(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, WorldGenContext& context,
                      const Terrain& terrain, EntityFactory& factory, kj::Random& random)
{
    // The objects are moved out of the returned list, so objects becomes their owner.
    for (kj::AutoPtr<MapObjectBase>& object : placeBackgroundObjects(context, terrain, factory, random))
        objects.append(std::move(object));
    if (context.worldMap && context.worldSize)
        context.clearForestsUnderWater();
    // Runs after the background objects have joined the list, so they are part of what it is
    // given.
    mapObjectServices().removeCrowdedGraves(objects, factory);
}
