// WorldBubble::Impl::updateSpawning: keeps the world populated around the player and the camera.
#include "data/components/CameraComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Random.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/population/DisposableSpawns.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/WorldMap.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The id of the biome cell under the position, -1 off the grid.
int32_t biomeCellAt(const Grid16& biomes, const kj::Vector2<float>& position, float tileScale)
{
    const float k = 1.0f / tileScale;
    // Flooring comes before the range test because a plain cast would truncate toward zero. A
    // position just below the grid, say -0.3 cells, floors to -1 and is rejected, where a cast
    // would place it in cell 0.
    const float x = std::floor(position.x * k);
    const float y = std::floor(position.y * k);
    // Written as a negated conjunction, so that a NaN coordinate also ends at -1 instead of
    // reaching the integer casts.
    if (!(x >= 0.0f && y >= 0.0f && x < float(biomes.width()) && y < float(biomes.height())))
        return -1;
    return biomes.at(int32_t(x), int32_t(y));
}

// A road spawner whose pause has run out moves to a random place along its road, off it by a
// random angle and distance. Without a segment (fewer than two points) it stays where it is.
void moveAlongRoad(DisposableEntitySpawner& spawner, kj::Random& random)
{
    const kj::Array<kj::Vector2<float>>& points = spawner.linePoints;
    if (points.count() < 2)
        return;
    // n points make n - 1 segments, so points[i + 1] exists for every drawn i. Each segment is
    // equally likely whatever its length, so places on short segments come up more often per unit
    // of road.
    const int32_t i = int32_t(random.nextU32() % uint32_t(points.count() - 1));
    const float t = randomFraction(random);
    const kj::Vector2<float> onRoad = points[i] + (points[i + 1] - points[i]) * t;
    const float angle = randomFraction(random) * kTwoPi;
    const kj::Vector2<float>& offsets = spawner.lineSpawnOffsetRange;
    // With offsets (5, 15) and a fraction of 0.5 the new place lies 10 units from the point on the
    // road.
    const float distance = randomFraction(random) * (offsets.y - offsets.x) + offsets.x;
    spawner.lineSpawnPosition = onRoad + kj::Vector2<float>(std::cos(angle), std::sin(angle)) * distance;
}

// The spawner of a placed landmark: under its own id, else under the landmark's name (its file
// name without ".txt"), which is how the configuration names them.
DisposableEntitySpawner* findLandmarkSpawner(kj::Hash<kj::String, DisposableEntitySpawner>& spawners,
                                             const kj::String& landmarkId)
{
    // The full id is tried first, so an entry for one particular placement wins over the one for
    // its name.
    if (DisposableEntitySpawner* spawner = spawners.find(landmarkId))
        return spawner;
    // An id such as "mill.txt|12" is cut at the bar to "mill.txt" and then to "mill". An id
    // without a bar is used whole.
    const int32_t bar = landmarkId.find("|");
    kj::String name = bar < 0 ? landmarkId : landmarkId.substring(0, bar);
    if (name.endsWith(".txt"))
        name = name.substring(0, name.length() - 4);
    return spawners.find(name);
}

} // namespace

// Ticks the landmark spawners, then the one of the player's biome, then those of the roads, within
// the caller's transaction. A new point is drawn for each call, even while the spawner is pausing,
// so members that appear one by one are scattered instead of stacked on one spot.
void WorldBubble::Impl::updateDisposableSpawns(kj::EntityTransaction& transaction, const kj::Vector2<float>& player,
                                               float dt)
{
    kj::Random& random = spawningRandom();

    if (worldMap)
        for (const WorldMapLandmark& landmark : worldMap->landmarks) {
            DisposableEntitySpawner* spawner = findLandmarkSpawner(landmarkEntitySpawners, landmark.landmarkId);
            if (!spawner)
                continue;
            const kj::Rect2f& area = landmark.areaWU;
            // The area is half open: its left and top limits belong to it, the opposite ones do
            // not, so a player on the shared edge of two adjoining areas is in one of them only.
            if (!(player.x >= area.x && player.x < area.x + area.width && player.y >= area.y &&
                  player.y < area.y + area.height))
                continue;
            // The range is a fraction of half the shorter side. For an area of 200 by 100, r is
            // 50; a range of (0.2, 0.8) gives inner 10 and span 30, so the point lies 10 to 40
            // units from the centre on each axis. An upper fraction of at most 1 keeps it inside
            // the area.
            const float r = std::min(area.width, area.height) * 0.5f;
            const float inner = r * spawner->spawnRangeLandmark.x;
            const float span = r * spawner->spawnRangeLandmark.y - inner;
            const float s1 = randomSign(random), s2 = randomSign(random);
            const float f1 = randomFraction(random), f2 = randomFraction(random);
            const kj::Vector2<float> point(area.x + area.width / 2.0f + s1 * (f1 * span + inner),
                                           area.y + area.height / 2.0f + s2 * (f2 * span + inner));
            updateDisposableSpawner(*this, transaction, dt, *spawner, point);
        }

    // The tileScale test protects the division in biomeCellAt.
    if (worldMap && biomeTable && tileScale > 0.0f) {
        const int32_t id = biomeCellAt(worldMap->biomes, player, tileScale);
        // Only the first biome of the table with the id counts.
        const int32_t index = id < 0 ? -1 : biomeTable->ids.indexOf(uint16_t(id));
        // The names are a separate array from the ids, so the index is checked against their count
        // too.
        if (index >= 0 && index < biomeTable->names.count())
            if (DisposableEntitySpawner* spawner = biomeEntitySpawners.find(biomeTable->names[index])) {
                // Unlike the landmark range, this one is in world units around the player. A range
                // of (20, 60) with f = 0.25 gives an offset of 30. Both axes keep the lower limit,
                // so the point is at least 20 x sqrt(2), about 28, away.
                const kj::Vector2<float>& range = spawner->spawnRangeBiome;
                kj::Vector2<float> point;
                for (int axis = 0; axis < 2; ++axis) {
                    const float sign = randomSign(random);
                    const float f = randomFraction(random);
                    (axis == 0 ? point.x : point.y) =
                        (axis == 0 ? player.x : player.y) + sign * (f * (range.y - range.x) + range.x);
                }
                updateDisposableSpawner(*this, transaction, dt, *spawner, point);
            }
    }

    if (worldMap)
        for (DisposableEntitySpawner& spawner : worldMap->roadSegmentSpawners) {
            // No area test here: each road spawner is ticked wherever the player is. The point
            // lies in a ring around lineSpawnPosition, which changes only when the pause runs out,
            // so a group gathers round one place.
            const float angle = randomFraction(random) * kTwoPi;
            const kj::Vector2<float>& cluster = spawner.lineSpawnClusterRadiusRange;
            const float distance = randomFraction(random) * (cluster.y - cluster.x) + cluster.x;
            const kj::Vector2<float> point =
                spawner.lineSpawnPosition + kj::Vector2<float>(std::cos(angle), std::sin(angle)) * distance;
            if (updateDisposableSpawner(*this, transaction, dt, spawner, point))
                moveAlongRoad(spawner, random);
        }
}

// Disposable spawns follow the player, while streaming follows the camera. Each runs in its own
// transaction, and the first has ended before the second begins.
void WorldBubble::Impl::updateSpawning(float dt)
{
    const kj::Vector2<float> player(playerPosition.x, playerPosition.y);
    kj::EntityDatabase::transact(
        [&](kj::EntityTransaction& transaction) { updateDisposableSpawns(transaction, player, dt); });
    // Streaming follows the first camera entity; a world without one streams nothing.
    if (entityFactory && !shared::cameraView.isEmpty()) {
        // A copy, so the pointer given to the factory does not point into the camera's component
        // while entities change.
        const kj::Vector3<float> position = shared::cameraView[0].camera->camera.position;
        kj::EntityDatabase::transact(
            [&](kj::EntityTransaction& transaction) { entityFactory->update(transaction, &position, false); });
    }
    // Comes after both transactions, and runs also when nothing was streamed.
    syncEntityState();
}

void WorldBubble::updateSpawning(float dt) { m_impl->updateSpawning(dt); }
