// The world map: the landmark found at a position, a landmark's area in cells, relinking placed
// landmarks to their parameters, the partial copy, the save's snapshot, and the fog of war's bit
// grid.
#include "engine/core/Exception.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/BinaryArchive.h"
#include "world/WorldParams.h"
#include "worldgen/WorldMap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An 8 x 8 occupation grid at 4 world units per cell, with two linked landmarks.
struct MapWithTwoLandmarks {
    // The landmarks of the map point at this member, so a copied or moved fixture would still
    // point at the params of the old one. Use it in place.
    WorldParams params;
    WorldMap map;
    MapWithTwoLandmarks()
    {
        // At this scale the 8 cells span 0 to 32 world units along each axis.
        params.tileScale = 4.0f;
        map.occupation = Grid16(8, 8);
        for (const char* id : {"Landmark-Oakford.txt-1-1", "Landmark-Crypt.txt-5-5"})
            map.landmarks.emplace().landmarkId = id;
        for (WorldMapLandmark& landmark : map.landmarks)
            landmark.worldParams = &params;
        // A cell holds the landmark's index plus one: 1 stands for landmarks[0], 2 for
        // landmarks[1], and 0 is a free cell.
        map.occupation.at(0, 0) = 1;
        map.occupation.at(1, 0) = 2;
        map.occupation.at(2, 0) = 3;      // above the landmark count
        map.occupation.at(3, 0) = 0x8001; // negative as a signed value
        map.occupation.at(4, 0) = 32764;  // a forest mark
        map.occupation.at(7, 7) = 2;
    }
};

TEST(WorldMap, TheLandmarkAtAPositionIsTheOneItsOccupationCellNames)
{
    MapWithTwoLandmarks world;
    struct Case {
        float x, y;
        int landmark; // -1: none
    };
    // The cell is the position divided by 4 and rounded down: 3.99 gives cell 0, 4.0 gives cell 1,
    // 31.9 gives cell 7 and 32.0 gives cell 8, the first one off the grid.
    const Case cases[] = {
        {0.0f, 0.0f, 0},    {3.99f, 3.99f, 0},  {4.0f, 0.0f, 1}, {31.9f, 31.9f, 1},
        {-0.01f, 0.0f, -1}, {0.0f, -0.01f, -1}, // a fraction below 0 is cell -1
        {8.0f, 0.0f, -1},   {12.0f, 0.0f, -1},  {16.0f, 0.0f, -1}, // above the count, negative, a mark
        {20.0f, 20.0f, -1}, // a free cell
        {32.0f, 0.0f, -1},  {0.0f, 1.0e9f, -1}, // off the grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        const WorldMapLandmark* found = world.map.findLandmarkAt({c.x, c.y});
        // Compares addresses, so the result must be the element inside the map's own array and not
        // a copy.
        EXPECT_EQ(found, c.landmark < 0 ? nullptr : &world.map.landmarks[c.landmark]);
    }

    // Has the same grid but no landmarks, so the 1 in cell (0, 0) has nothing to refer to.
    WorldMap empty;
    empty.occupation = world.map.occupation;
    EXPECT_EQ(empty.findLandmarkAt({0.0f, 0.0f}), nullptr) << "no landmarks, whatever the grid holds";
    world.map.landmarks[0].worldParams = nullptr;
    EXPECT_EQ(world.map.findLandmarkAt({0.0f, 0.0f}), nullptr) << "unlinked landmarks find nothing";
}

TEST(WorldMap, ALandmarksAreaInCellsRoundsThePositionDownAndTheExtentUp)
{
    WorldParams params;
    params.tileScale = 4.0f;
    WorldMapLandmark landmark;
    landmark.areaWU = {10.0f, 10.0f, 10.0f, 10.0f};
    // The cell size comes from the world params, so without them the area is an empty default
    // rectangle.
    EXPECT_EQ(landmark.areaInCells(), kj::Rect2i()) << "unlinked";
    landmark.worldParams = &params;
    const kj::Rect2i cells = landmark.areaInCells();
    // Position 10 / 4 = 2.5 becomes 2, while extent 10 / 4 = 2.5 becomes 3.
    EXPECT_EQ(cells.x, 2);
    EXPECT_EQ(cells.y, 2);
    EXPECT_EQ(cells.width, 3);
    EXPECT_EQ(cells.height, 3);
    landmark.areaWU = {-1.0f, 8.0f, 8.0f, 0.5f};
    // -1 / 4 = -0.25 rounds down to -1, not towards zero. The extents are rounded on their own,
    // whatever the position: 8 / 4 stays 2, and 0.5 / 4 becomes 1.
    EXPECT_EQ(landmark.areaInCells().x, -1);
    EXPECT_EQ(landmark.areaInCells().width, 2);
    EXPECT_EQ(landmark.areaInCells().height, 1);
}

TEST(WorldMap, LinkingGivesEachLandmarkTheFirstParametersOfTheFileItsIdNames)
{
    WorldParams params;
    // The links are addresses of elements in this array, so it is filled completely before linking
    // and has to outlive the landmarks' use of them.
    kj::Array<GenLandmarkParams> descriptions;
    // The order is chosen to trip a loose match: "Farm" comes before "BigFarm" and "Oakford"
    // before "Landmark-Oakford.txt", so a search for the name anywhere in the id would stop too
    // early.
    for (const char* file : {"Farm", "Landmark-Crypt.txt", "BigFarm", "Oakford", "Landmark-Oakford.txt", "NoBar",
                             "Landmark-Crypt.txt"})
        descriptions.emplace().filename = file;
    struct Case {
        const char* id;
        int32_t description;
    };
    // The second number is the index in descriptions. The file name is what stands before the
    // position in the id, and it must match whole.
    const Case cases[] = {
        {"Landmark-Oakford.txt|1|1", 4}, // not "Oakford", which only occurs inside the name
        {"Landmark-Crypt.txt|5|5", 1},   // the first of two equal names
        {"BigFarm|3|4", 2},              // not "Farm"
        {"NoBar", 5},                    // an id without a position is all name
    };
    kj::Array<WorldMapLandmark> landmarks;
    for (const Case& c : cases)
        landmarks.emplace().landmarkId = c.id;
    WorldMap::linkLandmarkParams(landmarks, descriptions, &params);
    for (int32_t i = 0; i < landmarks.count(); ++i) {
        EXPECT_EQ(landmarks[i].params, &descriptions[cases[i].description]) << cases[i].id;
        EXPECT_EQ(landmarks[i].worldParams, &params) << cases[i].id;
    }

    // An empty file name names no landmark; neither does the name with its position.
    for (const char* file : {"", "Landmark-Crypt.txt|5|5", "Landmark-Crypt"}) {
        // One description and one landmark on each pass, so there is nothing else to match. The
        // failed link must also leave params null.
        kj::Array<GenLandmarkParams> other;
        other.emplace().filename = file;
        kj::Array<WorldMapLandmark> crypt;
        crypt.emplace().landmarkId = "Landmark-Crypt.txt|5|5";
        EXPECT_THROW(WorldMap::linkLandmarkParams(crypt, other, &params), kj::Exception) << '"' << file << '"';
        EXPECT_EQ(crypt[0].params, nullptr) << '"' << file << '"';
    }

    // Comes after four landmarks that can be linked, so the call below fails only at the last one.
    landmarks.emplace().landmarkId = "Landmark-Gone.txt|3|3";
    // Cleared because the earlier call already set it. Only then does the final check show that
    // this second call linked it before throwing.
    landmarks[0].params = nullptr;
    // Written as a try block and not EXPECT_THROW, so that the message can be compared, including
    // its closing line break.
    try {
        WorldMap::linkLandmarkParams(landmarks, descriptions, &params);
        ADD_FAILURE() << "a landmark without parameters was linked";
    } catch (const kj::Exception& e) {
        EXPECT_STREQ(e.what(), "Landmark \"Landmark-Gone.txt|3|3\" no longer defined in the world file!\n");
    }
    EXPECT_EQ(landmarks[0].params, &descriptions[4]) << "the landmarks before it stay linked";
}

TEST(WorldMap, WhereLandmarkAreasOverlapTheOccupationGridDecides)
{
    MapWithTwoLandmarks world;
    // Both footprints cover cells (1, 1) to (2, 2); the grid gives (1, 1) to the first and
    // (2, 2) to the second.
    world.map.landmarks[0].areaWU = {4.0f, 4.0f, 8.0f, 8.0f};
    // At 4 units per cell the first area is 8 / 4 = 2 cells wide and this one 12 / 4 = 3, both
    // starting at cell 1.
    world.map.landmarks[1].areaWU = {4.0f, 4.0f, 12.0f, 12.0f};
    world.map.occupation.at(1, 1) = 1;
    world.map.occupation.at(2, 2) = 2;
    EXPECT_EQ(world.map.findLandmarkAt({5.0f, 5.0f}), &world.map.landmarks[0]);
    EXPECT_EQ(world.map.findLandmarkAt({11.99f, 11.99f}), &world.map.landmarks[1]);
    // (8, 5) falls in cell (2, 1), which the grid leaves at 0. Lying within a landmark's area is
    // not enough to be found.
    EXPECT_EQ(world.map.findLandmarkAt({8.0f, 5.0f}), nullptr) << "inside both footprints, on a free cell";
    // The areas come from areaWU alone, so they still overlap whatever the grid says.
    const kj::Rect2i first = world.map.landmarks[0].areaInCells();
    const kj::Rect2i second = world.map.landmarks[1].areaInCells();
    EXPECT_EQ(first.x, 1);
    EXPECT_EQ(first.width, 2);
    EXPECT_EQ(second.x, 1);
    EXPECT_EQ(second.width, 3);
}

TEST(WorldMap, TheSaveStateIsASnapshotThatLaterChangesDoNotReach)
{
    WorldMap map;
    map.landmarks.emplace().landmarkId = "Landmark-Crypt.txt|5|5";
    map.displayName = "The Mill";
    map.timeOfDay = 20.0f;
    map.dayIndex = 3;
    map.fogOfWar.setSize(10, 4);
    map.fogOfWar.fill(true);

    // Also writes to the live map: its version is set to the current one as part of taking the
    // state.
    const WorldMapSaveState state = map.takeSaveState();
    EXPECT_EQ(map.version, kWorldMapVersion) << "the map is marked current";
    // The grids are not copied. The state only points back to the map, which therefore has to
    // outlive any use of this pointer.
    EXPECT_EQ(state.grids, &map);

    // The main thread goes on: the clock runs, fog lifts, the weather changes.
    map.timeOfDay = 21.5f;
    map.dayIndex = 4;
    map.weatherNameOverride = "Rain";
    map.fogOfWar.set(3, 2, false);

    // Unlike those grids the fog is copied, so the cell cleared in the live map is still set here.
    EXPECT_TRUE(state.fogOfWar.get(3, 2));
    EXPECT_EQ(state.fogOfWar.width(), 10);
    WorldMap saved;
    // The stream is given a pointer into the state's data, so the state must stay alive while the
    // reader runs.
    kj::MemoryInStream stream(state.data.data(), state.data.count());
    kj::BinaryInArchiver reader(stream);
    reader.readObject(kj::typeOf<WorldMap>(), &saved);
    EXPECT_EQ(saved.version, kWorldMapVersion);
    // The values from before the snapshot: 20 and day 3, not 21.5 and day 4. The weather name was
    // set only afterwards, so it reads back empty.
    EXPECT_EQ(saved.timeOfDay, 20.0f);
    EXPECT_EQ(saved.dayIndex, 3);
    EXPECT_EQ(saved.weatherNameOverride, "");
    EXPECT_EQ(saved.displayName, "The Mill");
    ASSERT_EQ(saved.landmarks.count(), 1);
    EXPECT_EQ(saved.landmarks[0].landmarkId, "Landmark-Crypt.txt|5|5");
}

// Nearly every field of the source gets a value that a new map does not have, so a field that was
// not copied shows up in the target.
TEST(WorldMap, CopyAssignmentLeavesTheGridsTheParametersAndTheVisitFields)
{
    WorldMap source;
    source.heights = FloatGrid(2, 2, 0.5f);
    source.occupation = Grid16(2, 2);
    source.fogOfWar.setSize(4, 4);
    source.mainWorldLandmarks.emplace().landmarkId = "Main";
    source.landmarks.emplace().landmarkId = "Landmark-Crypt.txt-5-5";
    source.landmarkParamsArray.emplace().filename = "Landmark-Crypt.txt";
    source.roads.emplace().name = "Mill Road";
    source.areas.emplace().name = "Square";
    source.roadSegmentSpawners.emplace().spawnIndex = 3;
    source.worldId = WorldId("Interior-Mill");
    source.displayName = "The Mill";
    source.weatherNameOverride = "Rain";
    source.highestLandmarkHeight = 12.0f;
    source.timeOfDay = 20.0f;
    source.timeOfDayStepMultiplier = 2.0f;
    source.lastVisitedTimeOfDay = 3.0f;
    source.version = 34;
    source.dayIndex = 9;
    source.isTimeDisplayAllowed = false;

    WorldMap target;
    // A size and names unlike the source's, to tell a member that was kept from one that was
    // copied or cleared.
    target.heights = FloatGrid(3, 3, 0.25f);
    target.mainWorldLandmarks.emplace().landmarkId = "Kept";
    target.landmarkParamsArray.emplace().filename = "Kept.txt";
    // Goes through the copy operation registered for the type, with the target as the first
    // argument.
    kj::typeOf<WorldMap>()->ops.copy(&target, &source);

    EXPECT_EQ(target.landmarks[0].landmarkId, "Landmark-Crypt.txt-5-5");
    EXPECT_EQ(target.roads[0].name, "Mill Road");
    EXPECT_EQ(target.areas[0].name, "Square");
    EXPECT_EQ(target.roadSegmentSpawners[0].spawnIndex, 3);
    EXPECT_EQ(target.worldId.identifier, "Interior-Mill");
    EXPECT_EQ(target.displayName, "The Mill");
    EXPECT_EQ(target.weatherNameOverride, "Rain");
    EXPECT_EQ(target.highestLandmarkHeight, 12.0f);
    EXPECT_EQ(target.timeOfDay, 20.0f);
    EXPECT_EQ(target.timeOfDayStepMultiplier, 2.0f);

    EXPECT_EQ(target.heights.width(), 3) << "the grids stay";
    // The target never had these two grids, so a width of 0 means that the source's 2 and 4 did
    // not come across.
    EXPECT_EQ(target.occupation.width(), 0);
    EXPECT_EQ(target.fogOfWar.width(), 0);
    ASSERT_EQ(target.mainWorldLandmarks.count(), 1);
    EXPECT_EQ(target.mainWorldLandmarks[0].landmarkId, "Kept");
    ASSERT_EQ(target.landmarkParamsArray.count(), 1);
    EXPECT_EQ(target.landmarkParamsArray[0].filename, "Kept.txt");
    // The value of a newly made map; the source held 3. The version, the day and the time display
    // flag below also keep their initial values.
    EXPECT_EQ(target.lastVisitedTimeOfDay, 8.0f);
    EXPECT_EQ(target.version, 0u);
    EXPECT_EQ(target.dayIndex, 0);
    EXPECT_TRUE(target.isTimeDisplayAllowed);
}

TEST(BitGrid, BitsRunLowFirstInWordsThatHoldTheBytesTheCellsNeed)
{
    struct Case {
        int32_t width, height, words;
    };
    // Bits are rounded up to bytes and bytes to 4-byte words: 33 cells take 5 bytes and so 2
    // words, 8 x 9 takes 9 bytes and 3 words, and 100 x 100 takes 1250 bytes, or 312.5 words, and
    // so 313.
    const Case sizes[] = {{0, 0, 0}, {1, 1, 1}, {32, 1, 1}, {33, 1, 2}, {8, 9, 3}, {100, 100, 313}};
    for (const Case& c : sizes) {
        BitGrid grid;
        grid.setSize(c.width, c.height);
        EXPECT_EQ(grid.words().count(), c.words) << c.width << " x " << c.height;
    }

    BitGrid fog;
    fog.setSize(10, 4);
    // A cell's index is y * width + x, here 1, so bit 1 of word 0 is set and the word reads 2.
    fog.set(1, 0, true);
    fog.set(3, 3, true); // index 33: word 1, bit 1
    EXPECT_EQ(fog.words()[0], 2u);
    EXPECT_EQ(fog.words()[1], 2u);
    EXPECT_TRUE(fog.get(3, 3));
    EXPECT_FALSE(fog.get(2, 3));
    EXPECT_FALSE(fog.get(-1, 0));
    // x is checked against the width by itself. Index 10 exists in the grid, but it belongs to
    // cell (0, 1).
    EXPECT_FALSE(fog.get(10, 0));
    fog.set(10, 0, true); // off the grid: nothing
    fog.setSize(10, 4);
    EXPECT_TRUE(fog.get(3, 3)) << "the same size keeps the bits";
    // Still 40 cells, but the same index would now mean another cell, so a change of shape clears
    // the bits even when the count is equal.
    fog.setSize(4, 10);
    EXPECT_FALSE(fog.get(3, 3)) << "a new size starts clear";
    fog.fill(true);
    // The last cell: 9 * 4 + 3 = 39.
    EXPECT_TRUE(fog.get(3, 9));
    // The size is checked before anything is stored, so the grid stays usable with its old
    // dimensions after the exception.
    EXPECT_THROW(fog.setSize(-1, 4), kj::Exception);
    EXPECT_EQ(fog.width(), 4) << "a refused size changes nothing";
}

} // namespace
