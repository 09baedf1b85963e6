// Road-side spawners laid along the roads: which points each covers, the draws, the roads that
// get none; and the default road biome.
#include "worldgen/DisposableEntitySpawner.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/RoadSpawners.h"
#include "worldgen/WorldMap.h"

#include "engine/math/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A road along x through the given x coordinates.
WorldMapRoad roadThrough(const char* name, std::initializer_list<float> xs)
{
    // With y and z constant, the distance along the road is the difference in x, so the lengths in
    // the cases can be read straight off the coordinates.
    WorldMapRoad road;
    road.name = name;
    for (float x : xs)
        road.points.emplace().position = kj::Vector3<float>(x, 2.0f, 0.0f);
    return road;
}

// One inner list per spawner, in the order they stand in the map. The x coordinate is enough to
// tell the points apart, as y is the same for all.
std::vector<std::vector<float>> coveredXs(const WorldMap& map)
{
    std::vector<std::vector<float>> result;
    for (const DisposableEntitySpawner& spawner : map.roadSegmentSpawners) {
        std::vector<float> xs;
        for (const kj::Vector2<float>& point : spawner.linePoints)
            xs.push_back(point.x);
        result.push_back(xs);
    }
    return result;
}

TEST(RoadSpawners, SpawnersCoverTheirStretchesOfRoad)
{
    struct Case {
        const char* label;
        kj::Vector2<float> lengthRange;
        std::initializer_list<float> xs;
        std::vector<std::vector<float>> covered;
    };
    // Each range has equal ends, which fixes the length whatever is drawn. With length 10 the
    // first spawner takes 0, 4 and 8; 12 is past its reach and starts the second, which reaches to
    // 22 but also takes 24 because that is the last point.
    const Case cases[] = {
        {"two points, one spawner", {100.0f, 100.0f}, {0, 5}, {{0, 5}}},
        {"shorter than the first length", {100.0f, 100.0f}, {0, 5, 10, 20}, {{0, 5, 10, 20}}},
        // Each holds two points before the next starts; the last point goes to the last.
        {"length 0", {0.0f, 0.0f}, {0, 1, 2, 3, 4}, {{0, 1}, {2, 3, 4}}},
        {"length 10", {10.0f, 10.0f}, {0, 4, 8, 12, 16, 20, 24}, {{0, 4, 8}, {12, 16, 20, 24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kj::Hash<kj::String, DisposableEntitySpawner> types;
        DisposableEntitySpawner* type = types.insert(kj::String("Main"), DisposableEntitySpawner());
        type->lineSegmentLengthRange = c.lengthRange;
        type->spawnDuration = 3.0f;
        WorldMap map;
        // The road's name is the key under which its spawner type is looked up.
        map.roads.append(roadThrough("Main", c.xs));
        kj::Random random;
        random.seed(5);
        placeRoadSegmentSpawners(types, map, random);
        EXPECT_EQ(coveredXs(map), c.covered);
        for (const DisposableEntitySpawner& spawner : map.roadSegmentSpawners)
            EXPECT_EQ(spawner.spawnDuration, 3.0f) << "the road type's settings are copied";
        // A second generator with the same seed is moved on by one draw per expected spawner. If
        // both then give the same next number, placing the spawners used exactly that many draws,
        // even though a range with equal ends leaves nothing to choose.
        kj::Random expected;
        expected.seed(5);
        for (size_t i = 0; i < c.covered.size(); ++i)
            expected.nextU32();
        EXPECT_EQ(random.nextU32(), expected.nextU32()) << "one draw per spawner";
    }
}

TEST(RoadSpawners, RoadsWithoutATypeOrWithOnePointGetNoneAndDrawNothing)
{
    kj::Hash<kj::String, DisposableEntitySpawner> types;
    types.insert(kj::String("Main"), DisposableEntitySpawner());
    WorldMap map;
    map.roads.append(roadThrough("Side", {0, 5, 10}));
    // This road has a type, but a single point gives no stretch to cover. The road before it has
    // enough points but no type under its name.
    map.roads.append(roadThrough("Main", {3}));
    map.roadSegmentSpawners.emplace().spawnIndex = 7;
    kj::Random random;
    random.seed(9);
    placeRoadSegmentSpawners(types, map, random);
    ASSERT_EQ(map.roadSegmentSpawners.count(), 1) << "the spawners already laid stay";
    EXPECT_EQ(map.roadSegmentSpawners[0].spawnIndex, 7);
    // The reference generator is not moved on, so equal next numbers mean that skipped roads leave
    // the random sequence untouched for whatever draws after them.
    kj::Random expected;
    expected.seed(9);
    EXPECT_EQ(random.nextU32(), expected.nextU32());
}

TEST(RoadSpawners, LandmarksWithoutARoadBiomeTakeRoad)
{
    kj::Array<GenLandmarkParams> landmarks;
    // The first landmark is left as constructed and gets the default; the second already names a
    // biome and keeps it.
    landmarks.emplace();
    landmarks.emplace().roadBiome = "Cobbles";
    setDefaultRoadBiome(landmarks);
    EXPECT_EQ(landmarks[0].roadBiome, kj::String("Road"));
    EXPECT_EQ(landmarks[1].roadBiome, kj::String("Cobbles"));
}

} // namespace
