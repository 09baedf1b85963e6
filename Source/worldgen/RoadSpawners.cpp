/*
 * Cuts the map's roads into stretches, each covered by its own copy of the road type's spawner,
 * and fills in the landmarks' default road biome. The random draws follow the order of the roads
 * and their points, so changing that order changes the lengths drawn.
 */
#include "worldgen/RoadSpawners.h"

#include "engine/math/Random.h"
#include "worldgen/DisposableEntitySpawner.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/GenRandom.h"
#include "worldgen/WorldMap.h"

void placeRoadSegmentSpawners(const kj::Hash<kj::String, DisposableEntitySpawner>& roadSpawners, WorldMap& worldMap,
                              kj::Random& random)
{
    for (const WorldMapRoad& road : worldMap.roads) {
        const DisposableEntitySpawner* type = roadSpawners.find(road.name);
        const int32_t pointCount = road.points.count();
        if (!type || pointCount < 2)
            continue;
        DisposableEntitySpawner* current = nullptr;
        float covered = 0.0f;
        float target = 0.0f;
        int32_t count = 0;
        for (int32_t j = 0; j + 1 < pointCount; ++j) {
            // With points 10 apart and a target of 15, the first spawner takes points 0 and 1, its
            // covered length reaches 20, and the next one starts at point 2.
            if (!current || (covered >= target && count > 1)) {
                current = &worldMap.roadSegmentSpawners.emplace();
                *current = *type;
                covered = 0.0f;
                target = drawFloat(random, type->lineSegmentLengthRange.x, type->lineSegmentLengthRange.y);
                count = 0;
            }
            const kj::Vector3<float> a = road.points[j].position;
            covered += (road.points[j + 1].position - a).length();
            current->linePoints.append(kj::Vector2<float>(a.x, a.y));
            ++count;
        }
        const kj::Vector3<float> last = road.points[pointCount - 1].position;
        // Two points or more mean the loop ran, so current is set.
        current->linePoints.append(kj::Vector2<float>(last.x, last.y));
    }
}

void setDefaultRoadBiome(kj::Array<GenLandmarkParams>& landmarks)
{
    for (GenLandmarkParams& landmark : landmarks)
        if (landmark.roadBiome.isEmpty())
            landmark.roadBiome = "Road";
}
