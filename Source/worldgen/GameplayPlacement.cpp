/*
 * Places named gameplay objects on randomly drawn cells of one area and hands back those that fit.
 * Each name runs a ground-snapped spawner, whose objects are gathered into a batch with their
 * bounds, tested against the height range and the occupation grid, and then kept or dropped
 * together. Kept batches mark their cells in the shared occupation grid, so names later in the
 * list are tested against earlier ones. The order of names and of random draws therefore decides
 * the result.
 */
#include "worldgen/GameplayPlacement.h"

#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "worldgen/FootprintTests.h"
#include "worldgen/GenRandom.h"
#include "worldgen/MapObject.h"
#include "worldgen/MapObjectServices.h"
#include "worldgen/SpawnGround.h"
#include "worldgen/Spawners.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>

// The const_cast lets a copy take the object out of a const source, which keeps its bounds and
// area but no longer owns an object. Do not use a record's object after copying the record.
PlacedMapObject::PlacedMapObject(const PlacedMapObject& other)
    : object(std::move(const_cast<PlacedMapObject&>(other).object)), bounds(other.bounds),
      footprintArea(other.footprintArea)
{
}

PlacedMapObject& PlacedMapObject::operator=(const PlacedMapObject& other)
{
    if (this != &other) {
        object = std::move(const_cast<PlacedMapObject&>(other).object);
        bounds = other.bounds;
        footprintArea = other.footprintArea;
    }
    return *this;
}

kj::Array<PlacedMapObject> placeGameplayObjects(const kj::Array<kj::String>& names,
                                                const kj::Array<kj::Vector2<float>>& heightDiffRanges,
                                                kj::Array<kj::Vector2<int32_t>>& candidateTiles, kj::Random& random,
                                                EntityFactory& factory, WorldGenContext& context, const Terrain&)
{
    kj::Array<PlacedMapObject> placed;
    const SpawnGround ground = SpawnGround::ofContext(context);
    const float ts = context.tileScale;
    const float k = 1.0f / ts;
    const MapObjectServices& services = mapObjectServices();
    // One cell is used up per turn, so names left over when the cells run out are not tried.
    for (int32_t i = 0; i < names.count() && !candidateTiles.isEmpty(); ++i) {
        SpawnerObject spawner;
        spawner.name = names[i];
        spawner.terrainAngleWeight = 1.0f;
        spawner.snapMode = SpawnerSnapMode::Ground;
        spawner.decorationType = DecorationType::Wilderness;

        const uint32_t d = drawIndex(random, uint32_t(candidateTiles.count()));
        const kj::Vector2<int32_t> tile = candidateTiles[int32_t(d)];
        const kj::Vector3<float> position(float(tile.x) * ts, float(tile.y) * ts, 0.0f);
        print_message("Gameplay object \"%s\" at (%.2f, %.2f)\n", names[i].cStr(), double(position.x),
                      double(position.y));
        SpawnResult result;
        spawner.spawn(result, factory, context, position, kj::Quaternion(), ground, SpawnAccept(), random);

        if (result) {
            // Names beyond the end of heightDiffRanges get -1, which skips the ground test below.
            const kj::Vector2<float> range =
                i < heightDiffRanges.count() ? heightDiffRanges[i] : kj::Vector2<float>(-1.0f, -1.0f);
            kj::Array<PlacedMapObject> batch;
            bool fits = true;
            for (kj::AutoPtr<MapObjectBase>& object : *result) {
                PlacedMapObject record;
                record.bounds = services.spawnBoundsOf(*object, factory);
                // One object on unsuitable ground rejects the whole spawn. The objects already
                // moved into the batch are destroyed with it at the end of this block.
                if (range.x >= 0.0f && !footprintHeightDiffInRange(range, ground, record.bounds)) {
                    fits = false;
                    break;
                }
                const kj::OrientedBox& b = record.bounds;
                // With unit axes, half extents of 2 and 3 give 6, a quarter of the full
                // rectangle's 24.
                record.footprintArea = b.halfExtents.x * b.halfExtents.y * b.axisX.length() * b.axisY.length();
                record.object = std::move(object);
                batch.append(std::move(record));
            }
            Grid16* occupation = context.worldMap ? &context.worldMap->occupation : nullptr;
            // Without a world map there is no grid to test or mark, so nothing is kept.
            if (fits && !batch.isEmpty() && occupation) {
                float minX = 3.4028235e38f, minY = 3.4028235e38f, maxX = -3.4028235e38f, maxY = -3.4028235e38f;
                for (const PlacedMapObject& record : batch) {
                    // The larger half extent times the square root of 2 reaches the corners at any
                    // rotation: 3 and 1 give about 4.24, where the true half diagonal is about
                    // 3.16.
                    const float r = std::max(record.bounds.halfExtents.x, record.bounds.halfExtents.y) * 1.4142135f;
                    minX = std::min(minX, record.bounds.center.x - r);
                    minY = std::min(minY, record.bounds.center.y - r);
                    maxX = std::max(maxX, record.bounds.center.x + r);
                    maxY = std::max(maxY, record.bounds.center.y + r);
                }
                // Converts to cells, rounding outwards and adding one neighbour cell per side.
                // With a tile scale of 2, a centre at 10 and r of 4.24, x runs from 5.76 to 14.24
                // and gives cells 1 to 9.
                const int32_t xa = int32_t(std::floor(minX * k)) - 1;
                const int32_t ya = int32_t(std::floor(minY * k)) - 1;
                const int32_t xb = int32_t(std::ceil(maxX * k)) + 1;
                const int32_t yb = int32_t(std::ceil(maxY * k)) + 1;
                // Clipping keeps at() inside the grid; cells beyond the edge are neither tested
                // nor marked.
                const int32_t x0 = std::max(xa, 0), x1 = std::min(xb, occupation->width() - 1);
                const int32_t y0 = std::max(ya, 0), y1 = std::min(yb, occupation->height() - 1);
                bool free = true;
                for (int32_t y = y0; y <= y1 && free; ++y)
                    for (int32_t x = x0; x <= x1 && free; ++x)
                        free = occupation->at(x, y) == 0;
                if (free) {
                    for (PlacedMapObject& record : batch)
                        placed.append(std::move(record));
                    // Marking waits until the whole batch has passed, so its own objects cannot
                    // block each other.
                    for (int32_t y = y0; y <= y1; ++y)
                        for (int32_t x = x0; x <= x1; ++x)
                            occupation->at(x, y) = kGameplayOccupation;
                }
            }
        }
        // The last cell fills the gap, which makes removal cheap but reorders the list that later
        // draws index into.
        candidateTiles[int32_t(d)] = candidateTiles[candidateTiles.count() - 1];
        candidateTiles.removeAt(candidateTiles.count() - 1);
    }
    candidateTiles.clear();
    return placed;
}
