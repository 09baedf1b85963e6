// Dungeons: the layout grown from door candidates, its rasterisation into heights and biomes, the
// dungeon commands on small hand-made layouts, room population from room files, the node and the
// dungeon world.
#include "NodeRunSupport.h"
#include "RecordText.h"

#include "engine/core/Exception.h"
#include "engine/io/WinFileSystem.h"
#include "engine/text/ConfigParser.h"
#include "engine/text/ReflectParser.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/BspDungeonGenerator.h"
#include "worldgen/GenDungeonParams.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/GenerateBspDungeon.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/Grid.h"
#include "worldgen/LoadingProgress.h"
#include "worldgen/Spawners.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using kjtest::parse;

// Builds a table from names alone; the other biome fields keep their defaults, which is enough
// where only ids are looked up.
kj::AutoPtr<BiomeTable> tableOf(std::initializer_list<const char*> names)
{
    BiomeParams params;
    for (const char* biomeName : names) {
        GenBiome biome;
        biome.name = biomeName;
        params.biomes.append(biome);
    }
    return BiomeTable::create(params);
}

// Feeds the eight bytes of v into the hash, lowest first, with the FNV-1a step: exclusive or, then
// multiply. Shifting instead of reading memory makes the result independent of the machine's byte
// order, which the kept hashes need.
uint64_t mix(uint64_t h, uint64_t v)
{
    for (int b = 0; b < 8; ++b)
        h = (h ^ ((v >> (8 * b)) & 255u)) * 1099511628211ull;
    return h;
}

// Hashes the exact bit pattern, so even a difference in the last bit shows, and 0.0 and -0.0 count
// as different.
uint64_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// The count goes in first, so a list and its prefix do not share a state. Passing an earlier hash
// as h chains several lists into one value.
uint64_t rectsHash(const kj::Array<kj::Rect2i>& rects, uint64_t h = 1469598103934665603ull)
{
    h = mix(h, uint64_t(rects.count()));
    // The casts to uint32_t give a negative coordinate a fixed 32-bit form before it is widened.
    for (const kj::Rect2i& r : rects)
        h = mix(mix(mix(mix(h, uint32_t(r.x)), uint32_t(r.y)), uint32_t(r.width)), uint32_t(r.height));
    return h;
}

// Covers the ids row by row but not the grid's size; callers that care about the size check it
// separately.
uint64_t biomeHash(const Grid16& grid)
{
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < grid.height(); ++y)
        for (int32_t x = 0; x < grid.width(); ++x)
            h = mix(h, grid.at(x, y));
    return h;
}

// Order matters here as well as content. A group adds its position and member count but not its
// members, and a spawner of another kind counts only in the total.
uint64_t spawnersHash(const kj::Array<kj::SharedPtr<GenSpawner>>& spawners)
{
    uint64_t h = mix(1469598103934665603ull, uint64_t(spawners.count()));
    for (const kj::SharedPtr<GenSpawner>& spawner : spawners) {
        if (const auto* object = dynamic_cast<const SpawnerObject*>(spawner.get())) {
            for (char c : std::string(object->name.cStr()))
                h = mix(h, uint8_t(c));
            for (float f : {object->position.x, object->position.y, object->position.z, object->orientation.x,
                            object->orientation.y, object->orientation.z, object->orientation.w})
                h = mix(h, floatBits(f));
            h = mix(h, uint64_t(object->snapMode));
        } else if (const auto* group = dynamic_cast<const SpawnerGroup*>(spawner.get())) {
            for (float f : {group->position.x, group->position.y, group->position.z})
                h = mix(h, floatBits(f));
            h = mix(h, uint64_t(group->spawners.count()));
        }
    }
    return h;
}

// The far edges are open, so rectangles that merely touch do not overlap: with x from 0 to 4 and
// from 4 to 8, the test 4 < 4 fails.
bool overlaps(const kj::Rect2i& a, const kj::Rect2i& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Several plain descriptions and one with a biome: enough rooms for corridors, dead ends and
// pools.
const char* kHalls = R"({
    roomFloorHeight = 0.25 corridorFloorHeight = 0.125 corridorMaxLen = 10 poolChance = 100
    roomDescs = [ { countRange = (1, 1) minSize = (8, 8) maxSize = (12, 10) biome = 'Moss' }
                  { countRange = (6, 9) minSize = (4, 4) maxSize = (7, 6) } ] })";

// ---- Layout ------------------------------------------------------------------------------------

TEST(DungeonLayout, OneDefaultRoomLiesInTheCentralHalfScaledToOutputCells)
{
    for (uint32_t seed : {1u, 7u, 12345u, 0xdeadbeefu}) {
        SCOPED_TRACE(seed);
        BspDungeonGenerator dungeon;
        dungeon.params.roomDescs.emplace();
        ASSERT_EQ(dungeon.generate(seed, kj::Vector2<int32_t>(128, 96)), 0);
        // One layout cell is 4 output cells here, so 128 x 96 becomes 32 x 24.
        EXPECT_EQ(dungeon.cellGridSize, kj::Vector2<int32_t>(32, 24));
        ASSERT_EQ(dungeon.rooms.count(), 1);
        EXPECT_TRUE(dungeon.corridors.isEmpty());
        const kj::Rect2i room = dungeon.rooms[0];
        EXPECT_EQ(room.width, 16);
        EXPECT_EQ(room.height, 16);
        EXPECT_EQ(room.x % 4, 0);
        EXPECT_EQ(room.y % 4, 0);
        // The central half of 128 runs from 32 to 96, and that of 96 from 24 to 72.
        EXPECT_GE(room.x, 32);
        EXPECT_LE(room.x + room.width, 96);
        EXPECT_GE(room.y, 24);
        EXPECT_LE(room.y + room.height, 72);
        EXPECT_EQ(dungeon.roomDescIndices, kj::Array<int32_t>({0}));
    }
}

// The same seed and parameters give the same dungeon; the rooms keep apart, corridors keep out
// of rooms and everything stays inside the grid; the forms grow differently.
TEST(DungeonLayout, AGrownDungeonIsReproducibleAndItsPiecesKeepApart)
{
    for (GenDungeonForm form : {GenDungeonForm::Cluster, GenDungeonForm::Tunnel}) {
        for (uint32_t seed : {3u, 99u, 2024u}) {
            SCOPED_TRACE(seed);
            BspDungeonGenerator a, b;
            a.params = parse<GenDungeonParams>(kHalls);
            a.params.form = form;
            // Copied after the form is set, so both generators start from equal parameters.
            b.params = a.params;
            kjtest::StderrCapture quiet;
            a.generate(seed, kj::Vector2<int32_t>(256, 256));
            b.generate(seed, kj::Vector2<int32_t>(256, 256));
            EXPECT_EQ(rectsHash(a.rooms), rectsHash(b.rooms));
            EXPECT_EQ(rectsHash(a.corridors), rectsHash(b.corridors));
            EXPECT_EQ(rectsHash(a.pools), rectsHash(b.pools));
            EXPECT_GE(a.rooms.count(), 3);
            EXPECT_GE(a.corridors.count(), 2);
            EXPECT_EQ(a.roomDescIndices.count(), a.rooms.count());
            for (int32_t i = 0; i < a.rooms.count(); ++i) {
                const kj::Rect2i& r = a.rooms[i];
                // 4 output cells are one layout cell, which has to stay free along the border of
                // the 256 x 256 grid.
                EXPECT_TRUE(r.x >= 4 && r.y >= 4 && r.x + r.width <= 252 && r.y + r.height <= 252);
                for (int32_t j = i + 1; j < a.rooms.count(); ++j) {
                    const kj::Rect2i& q = a.rooms[j];
                    // Grows one room by a layout cell on each side. If it ends at x = 40, a
                    // neighbour starting at 43 overlaps the grown rectangle, while one starting at
                    // 44 just clears it.
                    EXPECT_FALSE(overlaps(kj::Rect2i(r.x - 4, r.y - 4, r.width + 8, r.height + 8), q))
                        << "rooms " << i << " and " << j << " leave no wall between them";
                }
                for (const kj::Rect2i& c : a.corridors)
                    EXPECT_FALSE(overlaps(r, c));
            }
            for (const kj::Rect2i& c : a.corridors) {
                // 8 output cells are 2 layout cells. The other dimension is the corridor's length
                // and is left free.
                EXPECT_TRUE(c.width == 8 || c.height == 8) << "corridors are corridorWidth wide";
                EXPECT_TRUE(c.x >= 4 && c.y >= 4 && c.x + c.width <= 252 && c.y + c.height <= 252);
            }
        }
    }
    BspDungeonGenerator cluster, tunnel;
    cluster.params = parse<GenDungeonParams>(kHalls);
    tunnel.params = cluster.params;
    tunnel.params.form = GenDungeonForm::Tunnel;
    kjtest::StderrCapture quiet;
    cluster.generate(5, kj::Vector2<int32_t>(256, 256));
    tunnel.generate(5, kj::Vector2<int32_t>(256, 256));
    // The inner call hashes the corridors and the outer one continues with the rooms, so a
    // difference in either is enough.
    EXPECT_NE(rectsHash(cluster.rooms, rectsHash(cluster.corridors)), rectsHash(tunnel.rooms, rectsHash(tunnel.corridors)));
}

TEST(DungeonLayout, DoorCandidatesSitOnTheWallsTheMaskAllows)
{
    using Candidate = BspDungeonGenerator::DoorCandidate;
    struct Case {
        // Judging by the cases, bit 1 removes the walls facing along y, bit 2 those facing along
        // x, and 0 keeps all four.
        int32_t mask;
        // Where along the wall the door may lie, as fractions. Both ends are equal in these cases,
        // so exact positions can be expected without a seed: on the wall 8 long, 0 gives x = 11
        // and 0.5 gives x = 14.
        kj::Vector2<float> range;
        // Order counts: low y, high y, high x, low x. Doors on the high sides lie just past the
        // room, at y = 20 + 6 = 26 and x = 10 + 8 = 18.
        std::vector<std::pair<kj::Vector2<int32_t>, kj::Vector2<int32_t>>> expected; // position, direction
    };
    // A room of 8 x 6 at (10, 20); corridors 2 wide keep doors 1 cell from the corners.
    const Case cases[] = {
        {0, {0.5f, 0.5f}, {{{14, 20}, {0, -1}}, {{14, 26}, {0, 1}}, {{18, 23}, {1, 0}}, {{10, 23}, {-1, 0}}}},
        {1, {0.5f, 0.5f}, {{{18, 23}, {1, 0}}, {{10, 23}, {-1, 0}}}},
        {2, {0.5f, 0.5f}, {{{14, 20}, {0, -1}}, {{14, 26}, {0, 1}}}},
        {2, {0.0f, 0.0f}, {{{11, 20}, {0, -1}}, {{11, 26}, {0, 1}}}},
        {1, {1.0f, 1.0f}, {{{18, 24}, {1, 0}}, {{10, 24}, {-1, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        BspDungeonGenerator dungeon;
        kj::Array<Candidate> candidates;
        dungeon.addDoorCandidates(kj::Rect2i(10, 20, 8, 6), 3, -1, 100, c.range, c.mask, candidates);
        ASSERT_EQ(candidates.count(), int32_t(c.expected.size()));
        for (int32_t i = 0; i < candidates.count(); ++i) {
            EXPECT_EQ(candidates[i].position, c.expected[size_t(i)].first) << i;
            EXPECT_EQ(candidates[i].direction, c.expected[size_t(i)].second) << i;
            EXPECT_EQ(candidates[i].roomIndex, 3);
        }
    }
    // A side whose chance fails costs one draw and adds nothing.
    BspDungeonGenerator dungeon;
    // Seeds the dungeon like the reference generator below, so the number of draws can be read off
    // from the next value.
    dungeon.random.seed(5);
    kj::Array<Candidate> none;
    dungeon.addDoorCandidates(kj::Rect2i(10, 20, 8, 6), 0, -1, 0, kj::Vector2<float>(0.1f, 0.9f), 0, none);
    EXPECT_TRUE(none.isEmpty());
    kj::Random reference;
    reference.seed(5);
    // One draw for each of the four walls. If a failed side also drew a position, or drew nothing,
    // the two next values would differ.
    for (int i = 0; i < 4; ++i)
        reference.nextU32();
    EXPECT_EQ(dungeon.random.nextU32(), reference.nextU32());
}

TEST(DungeonLayout, PoolsComeOnlyToPlainRoomsAndSnapScaleOneScalesNothing)
{
    BspDungeonGenerator dungeon;
    dungeon.params = parse<GenDungeonParams>(R"({ snapScale = 1 poolChance = 101
        roomDescs = [ { minSize = (20, 10) maxSize = (20, 10) } ] })");
    dungeon.generate(1, kj::Vector2<int32_t>(64, 64));
    ASSERT_EQ(dungeon.rooms.count(), 1);
    const kj::Rect2i room = dungeon.rooms[0];
    EXPECT_EQ(room.width, 20);
    // Wide: inner area shrunk by trunc(0.2 * 20) = 4; the inner length 12 allows one pool only.
    ASSERT_EQ(dungeon.pools.count(), 1);
    // The inner area is 12 x 2 and starts 4 cells in. The single pool is 6 long and centred in it,
    // with 3 cells left at either end.
    EXPECT_EQ(dungeon.pools[0], kj::Rect2i(room.x + 4 + 3, room.y + 4, 6, 2));

    dungeon.params.roomDescs[0].contentFile = "Room.txt";
    // Runs on the same generator with the same seed, so the empty list also shows that the pools
    // of the previous run were dropped.
    dungeon.generate(1, kj::Vector2<int32_t>(64, 64));
    EXPECT_TRUE(dungeon.pools.isEmpty()) << "a room with contents gets no pools";
}

TEST(DungeonLayout, AFormOtherThanClusterOrTunnelFailsOnlyWhenACandidateIsTaken)
{
    // The first room is placed without a door candidate, so with a single room the form is not
    // looked at and generation succeeds.
    BspDungeonGenerator one;
    one.params.form = GenDungeonForm::Last;
    one.params.roomDescs.emplace();
    EXPECT_EQ(one.generate(1, kj::Vector2<int32_t>(128, 128)), 0);

    BspDungeonGenerator two;
    two.params.form = GenDungeonForm::Last;
    // A second room has to be attached through a candidate, which is where the form is needed.
    two.params.roomDescs.emplace().countRange = kj::Vector2<int32_t>(2, 2);
    try {
        two.generate(1, kj::Vector2<int32_t>(128, 128));
        ADD_FAILURE() << "generated";
    } catch (const kj::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid dungeon form!");
    }
}

// Parameters whose draws would divide by zero or wrap are refused before anything is drawn.
TEST(DungeonLayout, ParametersWithoutADrawRangeAreRefused)
{
    struct Case {
        const char* params;
        // Only a part of the message, enough to show that the intended check refused the
        // parameters.
        const char* message;
    };
    const Case cases[] = {
        {"{ roomDescs = [ ] }", "no room"},
        {"{ roomDescs = [ { countRange = (0, 0) } ] }", "no room"},
        {"{ snapScale = 0 roomDescs = [ { } ] }", "snapScale"},
        {"{ corridorMinLen = 5 corridorMaxLen = 4 roomDescs = [ { } ] }", "corridor lengths"},
        {"{ corridorWidth = 0 roomDescs = [ { } ] }", "corridorWidth"},
        {"{ roomDescs = [ { name = 'Big' minSize = (6, 6) maxSize = (5, 5) } ] }", "'Big'"},
        {"{ roomDescs = [ { minSize = (0, 4) maxSize = (4, 4) } ] }", "sizes"},
        // 16 layout cells: the central half holds 8; a 9-cell room would wrap the remainder.
        {"{ roomDescs = [ { minSize = (4, 9) maxSize = (4, 9) } ] }", "does not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        BspDungeonGenerator dungeon;
        dungeon.params = parse<GenDungeonParams>(c.params);
        try {
            dungeon.generate(1, kj::Vector2<int32_t>(64, 64));
            ADD_FAILURE() << "generated";
        } catch (const kj::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// ---- Rasterisation -----------------------------------------------------------------------------

TEST(DungeonRaster, RoomsCorridorsAndPoolsSinkIntoRockAndRoomsGetTheirBiomeAround)
{
    const kj::AutoPtr<BiomeTable> table = tableOf({"Rock", "Moss"});
    BspDungeonGenerator dungeon;
    dungeon.params.roomFloorHeight = 0.5f;
    dungeon.params.corridorFloorHeight = 0.25f;
    dungeon.params.roomDescs.emplace().biome = "Moss";
    dungeon.params.roomDescs.emplace();
    // Pieces are set by hand and not generated, so the expected cells follow from these numbers.
    // roomDescIndices pairs each room with its description by position.
    dungeon.rooms = {kj::Rect2i(0, 0, 8, 8), kj::Rect2i(12, 2, 6, 6)};
    dungeon.roomDescIndices = {0, 1};
    dungeon.corridors = {kj::Rect2i(8, 3, 4, 2)};
    dungeon.pools = {kj::Rect2i(12, 2, 6, 6)};
    // 7 is no valid result, so a cell that the rasterisation missed would stand out.
    FloatGrid heights(20, 10, 7.0f);
    Grid16 biomes(20, 10);
    const uint16_t rock = table->findBiomeId("Rock"), moss = table->findBiomeId("Moss");
    biomes.fill(rock);
    dungeon.rasterizeRooms(*table, heights, biomes);

    EXPECT_EQ(heights.at(19, 9), 1.0f) << "rock";
    EXPECT_EQ(heights.at(3, 3), 0.5f) << "room floor";
    EXPECT_EQ(heights.at(9, 3), 0.25f) << "corridor";
    EXPECT_EQ(heights.at(12, 2), 0.25f) << "pool rim: half the room floor";
    // The rim is 2 cells wide: across x = 12 to 17, cells 12 and 13 are rim, 14 and 15 are bottom,
    // 16 and 17 are rim again.
    EXPECT_EQ(heights.at(14, 4), 0.0f) << "pool inside its rim";
    EXPECT_EQ(heights.at(15, 5), 0.0f);
    EXPECT_EQ(heights.at(16, 4), 0.25f);
    // The first room's border reaches -1, outside the grid: clipped.
    EXPECT_EQ(biomes.at(0, 0), moss);
    // The border includes the diagonal neighbour: the room ends at cell 7 on both axes, so (8, 8)
    // still belongs to it and (9, 8) does not.
    EXPECT_EQ(biomes.at(8, 8), moss) << "one cell around the room";
    EXPECT_EQ(biomes.at(9, 8), rock);
    EXPECT_EQ(biomes.at(14, 4), rock) << "a room without a biome keeps the grid's";

    // The second room had no biome until now; a name that is missing from the table must throw and
    // not fall back to the grid's biome.
    dungeon.params.roomDescs[1].biome = "Lava";
    try {
        dungeon.rasterizeRooms(*table, heights, biomes);
        ADD_FAILURE() << "rasterised";
    } catch (const kj::Exception& e) {
        EXPECT_STREQ(e.what(), "Room description has invalid biome name 'Lava'!\n");
    }
}

// ---- Commands ----------------------------------------------------------------------------------

// A generator with the given rooms and corridors (output cells) on a 64 x 64 grid.
struct SmallLayout {
    BspDungeonGenerator dungeon;

    // The fixed seed makes commands with jitter place the same points on each run. No room
    // descriptions are set, as these commands work on the rectangles.
    SmallLayout(std::initializer_list<kj::Rect2i> rooms, std::initializer_list<kj::Rect2i> corridors = {})
    {
        dungeon.gridSize = kj::Vector2<int32_t>(64, 64);
        dungeon.rooms = rooms;
        dungeon.corridors = corridors;
        dungeon.random.seed(11);
    }

    // Replaces the parameters but not the dungeon, so socket lists and the blocking set carry over
    // from one call to the next. Needs at least one command and returns the list named by the last
    // one. The reference points into the dungeon, so the layout has to outlive it.
    const kj::Array<SocketPoint>& run(const char* commands)
    {
        dungeon.params = parse<GenDungeonParams>(std::string("{ socketCommands = [ ") + commands + " ] }");
        for (const kj::AutoPtr<GenDungeonCmd>& command : dungeon.params.socketCommands)
            command->run(dungeon);
        return list(dungeon.params.socketCommands.last()->m_name.cStr());
    }
    const kj::Array<SocketPoint>& list(const char* name) { return dungeon.getSocketList(name); }
};

float distance(const SocketPoint& a, const SocketPoint& b)
{
    return std::hypot(a.position.x - b.position.x, a.position.y - b.position.y);
}

TEST(DungeonCommands, RoomWallsStepAlongEveryWallFacingIntoTheRoom)
{
    SmallLayout layout({kj::Rect2i(10, 20, 16, 16)});
    // A wall of 16 with step 1 has 16 sections and a point at each inner boundary: 15 per wall, 60
    // in all.
    const kj::Array<SocketPoint>& points = layout.run("GenCmdRoomWalls { name = 'Torch' step = 1 }");
    ASSERT_EQ(points.count(), 60) << "15 per wall, corners excluded";
    EXPECT_EQ(points[0].position, kj::Vector2<float>(11.0f, 36.0f));
    EXPECT_EQ(points[0].normal, kj::Vector2<float>(0.0f, -1.0f));
    EXPECT_EQ(points[15].position, kj::Vector2<float>(26.0f, 35.0f));
    EXPECT_EQ(points[15].normal, kj::Vector2<float>(-1.0f, 0.0f));
    for (const SocketPoint& p : points) {
        const kj::Vector2<float> inward(18.0f - p.position.x, 28.0f - p.position.y);
        // The vector runs from the point to the room's centre (18, 28); a positive dot product
        // means that the normal faces inward.
        EXPECT_GT(inward.x * p.normal.x + inward.y * p.normal.y, 0.0f);
    }
    SmallLayout offset({kj::Rect2i(10, 20, 16, 16)});
    // 16 / 4 gives 4 sections and so 3 points per wall. The offset moves points off the wall into
    // the room, here from y = 36 to 35.5.
    const kj::Array<SocketPoint>& moved = offset.run("GenCmdRoomWalls { name = 'Torch' step = 4 offset = 0.5 }");
    ASSERT_EQ(moved.count(), 12);
    EXPECT_EQ(moved[0].position, kj::Vector2<float>(14.0f, 35.5f));
}

TEST(DungeonCommands, CorridorsGetDoorsAtBothEndsAndPointsAlongTheirLength)
{
    struct Case {
        const char* command;
        std::vector<SocketPoint> expected;
    };
    // Corridor coordinates run from the first to the last cell, here x = 10 to 19. With offset 1
    // the doors therefore stand at 9 and 20. For walls, 9 / 4 gives 2 sections with one point at
    // 10 + 4.5 = 14.5, while 9 / 5 gives a single section and no point.
    const Case cases[] = {
        {"GenCmdCorridorDoors { name = 'Door' offset = 1 radius = 0.5 }",
         {{{9.0f, 5.5f}, {-1.0f, 0.0f}, 0.5f}, {{20.0f, 5.5f}, {1.0f, 0.0f}, 0.5f},
          {{40.5f, 29.0f}, {0.0f, -1.0f}, 0.5f}, {{40.5f, 32.0f}, {0.0f, 1.0f}, 0.5f}}},
        // The walls run over the end cells, 9 long: step 4 halves them.
        {"GenCmdCorridorWalls { name = 'Torch' step = 4 }",
         {{{14.5f, 5.0f}, {0.0f, 1.0f}, 0.0f}, {{14.5f, 6.0f}, {0.0f, -1.0f}, 0.0f}}},
        {"GenCmdCorridorWalls { name = 'Torch' step = 5 }", {}},
        {"GenCmdCorridorCenter { name = 'Rug' step = 4 }", {{{14.5f, 5.5f}, {-1.0f, 0.0f}, 0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A horizontal corridor 10 long, and a square one that only gets doors.
        SmallLayout layout({}, {kj::Rect2i(10, 5, 10, 2), kj::Rect2i(40, 30, 2, 2)});
        const kj::Array<SocketPoint>& points = layout.run(c.command);
        // Fatal, because the loop indexes the expected points by the actual count.
        ASSERT_EQ(points.count(), int32_t(c.expected.size()));
        for (int32_t i = 0; i < points.count(); ++i) {
            EXPECT_EQ(points[i].position, c.expected[size_t(i)].position) << i;
            EXPECT_EQ(points[i].normal, c.expected[size_t(i)].normal) << i;
            EXPECT_EQ(points[i].value, c.expected[size_t(i)].value) << i;
        }
    }
}

TEST(DungeonCommands, CentreGridAndCornerPointsOfRooms)
{
    SmallLayout centre({kj::Rect2i(10, 10, 9, 6)});
    const kj::Array<SocketPoint>& middle = centre.run("GenCmdRoomCenter { name = 'Chest' radius = 2 }");
    ASSERT_EQ(middle.count(), 1);
    // The exact middle of the rectangle: 10 + 9 / 2 = 14.5 and 10 + 6 / 2 = 13.
    EXPECT_EQ(middle[0].position, kj::Vector2<float>(14.5f, 13.0f));
    // The command's radius travels in the socket's value, which the blocking tests rely on.
    EXPECT_EQ(middle[0].value, 2.0f);

    // gridMax 1: one point in the middle of the inset area.
    SmallLayout grid({kj::Rect2i(10, 10, 9, 6)});
    const kj::Array<SocketPoint>& cell = grid.run("GenCmdRoomGrid { name = 'Pillar' inset = 1 gridMax = 1 }");
    ASSERT_EQ(cell.count(), 1);
    EXPECT_EQ(cell[0].position, kj::Vector2<float>(14.5f, 13.5f));

    // Without jitter only the low corner lies inside the inner rectangle (its far edges are open).
    SmallLayout corners({kj::Rect2i(10, 10, 9, 6)});
    const kj::Array<SocketPoint>& urn = corners.run("GenCmdRoomCorners { name = 'Urn' count = 1 }");
    ASSERT_EQ(urn.count(), 1);
    EXPECT_EQ(urn[0].position, kj::Vector2<float>(11.0f, 11.0f));
    // The normal has unit length and points away from the low corner, into the room.
    EXPECT_NEAR(std::hypot(urn[0].normal.x, urn[0].normal.y), 1.0f, 1e-6f);
    EXPECT_GT(urn[0].normal.x, 0.0f);
    EXPECT_GT(urn[0].normal.y, 0.0f);

    // Jittered corners stay inside and a cluster stays within its radius of the centre.
    SmallLayout jitter({kj::Rect2i(10, 10, 12, 12)});
    for (const SocketPoint& p : jitter.run("GenCmdRoomCorners { name = 'Urn' count = 8 placementRadius = 2 }")) {
        // The room spans 10 to 22; one cell inside that is 11 to 21, with the far edge open.
        EXPECT_TRUE(p.position.x >= 11.0f && p.position.x < 21.0f && p.position.y >= 11.0f && p.position.y < 21.0f);
    }
    for (const SocketPoint& p :
         jitter.run("GenCmdRoomCenterCluster { name = 'Bones' selfBlocking = false count = 5 clusterRadius = 3 }")) {
        // The centre is 10 + 12 / 2 = 16, and the distance is checked on each axis separately.
        EXPECT_LE(std::abs(p.position.x - 16.0f), 3.0f);
        EXPECT_LE(std::abs(p.position.y - 16.0f), 3.0f);
    }
}

TEST(DungeonCommands, TheBlockingSetKeepsSocketsApart)
{
    // Self-blocking: no two of its points closer than twice the radius.
    SmallLayout apart({kj::Rect2i(10, 10, 20, 20)});
    // Forty tries of radius 1.5 cannot all fit, so some are dropped; those that stay must be at
    // least 1.5 + 1.5 = 3 apart.
    const kj::Array<SocketPoint>& spread =
        apart.run("GenCmdRoomCenterCluster { name = 'Bones' count = 40 clusterRadius = 8 radius = 1.5 }");
    // Guards the loop below, which would pass on an empty list.
    ASSERT_GE(spread.count(), 1);
    for (int32_t i = 0; i < spread.count(); ++i)
        for (int32_t j = i + 1; j < spread.count(); ++j)
            EXPECT_GE(distance(spread[i], spread[j]), 3.0f);

    // Not self-blocking: its own points may coincide, but a later command keeps clear of them.
    SmallLayout later({kj::Rect2i(10, 10, 8, 8), kj::Rect2i(30, 10, 8, 8)});
    // All three commands aim at the same two room centres. The first places two points, the second
    // finds them in the blocking set and adds none, and B is turned away as well.
    later.run("GenCmdRoomCenter { name = 'A' selfBlocking = false radius = 2 } "
              "GenCmdRoomCenter { name = 'A' selfBlocking = false radius = 2 } "
              "GenCmdRoomCenter { name = 'B' radius = 1 }");
    EXPECT_EQ(later.list("A").count(), 2) << "the second A command finds the first one's points in the set";
    EXPECT_EQ(later.list("B").count(), 0);

    SmallLayout twice({kj::Rect2i(10, 10, 8, 8)});
    // With one room and radius 0, both commands place a point at the same centre.
    twice.run("GenCmdRoomCenter { name = 'A' selfBlocking = false } GenCmdRoomCenter { name = 'A' selfBlocking = false }");
    EXPECT_EQ(twice.list("A").count(), 2) << "radius 0 blocks nothing";

    SmallLayout cleared({kj::Rect2i(10, 10, 8, 8)});
    // Clearing the set between the commands lets B take the centre that A already holds.
    cleared.run("GenCmdRoomCenter { name = 'A' radius = 2 } GenCmdClearSocketDependencies {} "
                "GenCmdRoomCenter { name = 'B' radius = 2 }");
    EXPECT_EQ(cleared.list("B").count(), 1);
    // Runs on the same dungeon, so the list A of the first run still exists. Clearing removes it
    // from the blocking set, naming it puts it back, and C finds the centre taken.
    cleared.run("GenCmdRoomCenter { name = 'A' radius = 2 } GenCmdClearSocketDependencies {} "
                "GenCmdAddSocketDependency { name = 'A' } GenCmdRoomCenter { name = 'C' radius = 2 }");
    EXPECT_EQ(cleared.list("C").count(), 0);

    // Content footprints block like sockets.
    SmallLayout content({kj::Rect2i(10, 10, 8, 8)});
    // Covers 13 to 15 on both axes and with that the room's centre at (14, 14). Even a point of
    // radius 0 is refused there.
    content.dungeon.contentRects = {kj::Rect2f(13.0f, 13.0f, 2.0f, 2.0f)};
    EXPECT_EQ(content.run("GenCmdRoomCenter { name = 'A' }").count(), 0);

    SmallLayout missing({kj::Rect2i(10, 10, 8, 8)});
    try {
        // A name without sockets is an error and not an empty dependency, so a misspelt name in a
        // dungeon file is noticed.
        missing.run("GenCmdAddSocketDependency { name = 'Ghost' }");
        ADD_FAILURE() << "ran";
    } catch (const kj::Exception& e) {
        EXPECT_STREQ(e.what(), "No sockets with name 'Ghost'. Couldn't add to block list.\n");
    }
}

TEST(DungeonCommands, RoofPointsStayOnlyNearRoomsAndCorridors)
{
    SmallLayout layout({kj::Rect2i(8, 8, 8, 8)}, {kj::Rect2i(16, 10, 24, 2)});
    layout.dungeon.contentRects = {kj::Rect2f(8.0f, 8.0f, 8.0f, 8.0f)};
    // A room centre far from everything, put in the roof list before the roof command prunes it.
    SmallLayout* run = &layout;
    run->dungeon.params = parse<GenDungeonParams>("{}");
    // Lies far from the room and the corridor. It has to disappear although the roof command did
    // not place it, which shows that the whole named list is pruned.
    run->dungeon.getSocketList("Roof").append(SocketPoint{{60.0f, 60.0f}, {1.0f, 0.0f}, 1.0f});
    GenCmdRoofGrid roof;
    roof.m_name = "Roof";
    roof.step = 8;
    roof.ignoreContentBlocking = true;
    // Called directly, because SmallLayout::run would replace the parameters and read the command
    // from text.
    roof.run(run->dungeon);
    const kj::Array<SocketPoint>& points = run->list("Roof");
    ASSERT_FALSE(points.isEmpty());
    bool overContent = false;
    for (const SocketPoint& p : points) {
        // The value is half the step, and the grid starts half a step in, at 4, 12, 20 and so on.
        EXPECT_EQ(p.value, 4.0f);
        EXPECT_EQ(std::fmod(p.position.x - 4.0f, 8.0f), 0.0f);
        // The room reaches y = 16 and the corridor x = 40; a margin of 6 is allowed beyond them.
        // The planted point at 60 would fail both checks.
        EXPECT_LE(p.position.y - 6.0f, 16.0f) << "near the room or the corridor";
        EXPECT_LE(p.position.x - 6.0f, 40.0f);
        // (12, 12) is the grid point in the middle of the content rectangle.
        overContent = overContent || (p.position.x == 12.0f && p.position.y == 12.0f);
    }
    EXPECT_TRUE(overContent) << "ignoreContentBlocking places over contents";

    SmallLayout blocked({kj::Rect2i(8, 8, 8, 8)});
    blocked.dungeon.contentRects = {kj::Rect2f(8.0f, 8.0f, 8.0f, 8.0f)};
    // The same room and contents without the flag: the point over the contents must now be
    // missing.
    for (const SocketPoint& p : blocked.run("GenCmdRoofGrid { name = 'Roof' step = 8 }"))
        EXPECT_FALSE(p.position.x == 12.0f && p.position.y == 12.0f);
}

// Counts and steps that would divide by zero are refused by name.
TEST(DungeonCommands, ZeroDivisorsAreRefusedNamingTheCommand)
{
    // The first three leave a count, a maximum or a step at its default, which is refused too. The
    // last one shows that negative steps are refused along with zero.
    const char* commands[] = {
        "GenCmdRoomCenterCluster { name = 'X' clusterRadius = 2 }",
        "GenCmdRoomGrid { name = 'X' inset = 1 }",
        "GenCmdRoofGrid { name = 'X' }",
        "GenCmdRoomWalls { name = 'X' step = 0 }",
        "GenCmdCorridorWalls { name = 'X' step = 0 }",
        "GenCmdCorridorCenter { name = 'X' step = -2 }",
    };
    for (const char* text : commands) {
        SCOPED_TRACE(text);
        // Has both a room and a corridor, so that each command finds something to work on.
        SmallLayout layout({kj::Rect2i(10, 10, 8, 8)}, {kj::Rect2i(18, 12, 6, 2)});
        const std::string className(text, std::strchr(text, ' '));
        try {
            layout.run(text);
            ADD_FAILURE() << "ran";
        } catch (const kj::Exception& e) {
            // rfind with position 0 only matches at the start, so the message has to begin with
            // the class name and the socket name.
            EXPECT_EQ(std::string(e.what()).rfind(className + " 'X': ", 0), 0u) << e.what();
        }
    }
}

// ---- Population --------------------------------------------------------------------------------

TEST(DungeonPopulation, SocketsBecomeObjectSpawnersAndRoomFilesBecomeGroups)
{
    kjtest::TempDir folder;
    std::filesystem::create_directories(folder.file("Worlds/Rooms"));
    kjtest::writeFile(folder.file("Worlds/Rooms/Shrine.txt"), R"(GenLandmarkParams {
        sizeWU = (4, 2, 0)
        spawners = [ SpawnerObject { name = 'Altar' } SpawnerObject { name = 'Candle' } ] })");
    kj::WinFileSystem disk;

    BspDungeonGenerator dungeon;
    dungeon.params = parse<GenDungeonParams>(R"({ roomFloorHeight = 0.5 roofHeight = 10
        roomDescs = [ { contentFile = 'Shrine.txt' } { } ]
        socketCommands = [ GenCmdRoofGrid { name = 'Beam' step = 10 ignoreContentBlocking = true }
                           GenCmdRoomCenter { name = 'Beam' }
                           GenCmdCorridorDoors { name = 'Door' } GenCmdRoomCenter { name = 'Chest' } ] })");
    dungeon.gridSize = kj::Vector2<int32_t>(20, 12);
    dungeon.rooms = {kj::Rect2i(0, 0, 20, 12), kj::Rect2i(6, 2, 8, 8)};
    // Both rooms use the first description, so the same room file is placed twice.
    dungeon.roomDescIndices = {0, 0};
    dungeon.corridors = {kj::Rect2i(9, 0, 2, 12)};
    kj::Array<kj::SharedPtr<GenSpawner>> out;
    // A leftover entry: populateRooms has to empty the list first, or the groups would not start
    // at index 0.
    out.append(kj::SharedPtr<GenSpawner>(new SpawnerObject()));
    dungeon.populateRooms(out, 4, kj::Vector3<float>(40.0f, 24.0f, 32.0f), 2.0f, folder.path().c_str(), disk);

    // Two rooms of the file: two groups, each with its own members, at the room centres.
    ASSERT_GE(out.count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const auto* group = dynamic_cast<const SpawnerGroup*>(out[i].get());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->spawners.count(), 2);
        // 0.5 * 32 = 16.
        EXPECT_EQ(group->position.z, 16.0f) << "roomFloorHeight times the world's height";
    }
    // The room's centre is cell (10, 6), and a cell is 2 world units wide.
    EXPECT_EQ(static_cast<const SpawnerGroup&>(*out[0]).position, kj::Vector3<float>(20.0f, 12.0f, 16.0f));
    // Centred on the second room's middle (10, 6): 10 - 4 / 2 = 8 and 6 - 2 / 2 = 5.
    EXPECT_EQ(dungeon.contentRects[1], kj::Rect2f(8.0f, 5.0f, 4.0f, 2.0f));
    // The centres lie in the contents: no chest; the roof command named first makes every 'Beam'
    // point a roof point, the door points are on the ground.
    EXPECT_TRUE(dungeon.getSocketList("Chest").isEmpty());
    int32_t beams = 0, doors = 0;
    for (int32_t i = 2; i < out.count(); ++i) {
        const auto* object = dynamic_cast<const SpawnerObject*>(out[i].get());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->angleJitterMax, kj::Vector3<float>(0.0f, 0.0f, 0.0f));
        if (object->name == "Beam") {
            ++beams;
            EXPECT_EQ(object->position.y, 10.0f);
            // Grid cells 5 and 15 times the cell size 2; y is 5 * 2 = 10 for both.
            EXPECT_TRUE(object->position.x == 10.0f || object->position.x == 30.0f) << object->position.x;
            EXPECT_EQ(object->position.z, 20.0f) << "roofHeight times the cell size";
            EXPECT_EQ(object->snapMode, SpawnerSnapMode::None);
        } else {
            ASSERT_EQ(object->name, "Door");
            ++doors;
            EXPECT_EQ(object->position.z, 0.0f);
            EXPECT_EQ(object->snapMode, SpawnerSnapMode::Ground);
            // Picks the door at the corridor's high end; the one at the low end has the opposite
            // normal and another rotation.
            if (object->position.y > 12.0f) {
                // Normal (0, 1): a quarter turn of -90 degrees about z.
                EXPECT_NEAR(object->orientation.z, -std::sqrt(0.5f), 1e-6f);
                EXPECT_NEAR(object->orientation.w, std::sqrt(0.5f), 1e-6f);
            }
        }
    }
    EXPECT_EQ(beams, 2) << "the grid's (5, 5) and (15, 5); the room centres lie in the contents";
    EXPECT_EQ(doors, 2);
    // Still shows the last of the four commands. Progress is given as the command's index over the
    // count, so 3 / 4 and not 1.
    const LoadingProgressState progress = LoadingProgress::instance().read();
    EXPECT_STREQ(progress.detailText, "GenCmdRoomCenter");
    EXPECT_EQ(progress.detailFraction, 0.75f);

    // A command of the base class does nothing and shows as "Unknown".
    dungeon.params.socketCommands.clear();
    // An instance of the base class itself, which places no sockets and has no name of its own to
    // show.
    dungeon.params.socketCommands.emplace().reset(new GenDungeonCmd());
    dungeon.populateRooms(out, 4, kj::Vector3<float>(40.0f, 24.0f, 32.0f), 2.0f, folder.path().c_str(), disk);
    // The spawners of the first call are gone, so populating twice does not add up.
    EXPECT_EQ(out.count(), 2) << "the groups alone";
    EXPECT_STREQ(LoadingProgress::instance().read().detailText, "Unknown");

    // Without contents and commands nothing comes out, and the socket state is reset.
    BspDungeonGenerator plain;
    plain.params.roomDescs.emplace();
    plain.rooms = {kj::Rect2i(0, 0, 4, 4)};
    plain.roomDescIndices = {0};
    // A socket list left from earlier use, which populateRooms must drop even when there is no
    // command to run.
    plain.getSocketList("Old").emplace();
    plain.populateRooms(out, 1, kj::Vector3<float>(16.0f, 16.0f, 8.0f), 1.0f, folder.path().c_str(), disk);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(plain.socketLists.count(), 0);

    // A missing room file is the file system's error.
    plain.params.roomDescs[0].contentFile = "Missing.txt";
    EXPECT_THROW(plain.populateRooms(out, 1, kj::Vector3<float>(16.0f, 16.0f, 8.0f), 1.0f, folder.path().c_str(),
                                     disk),
                 kj::Exception);
}

// ---- Node and world ----------------------------------------------------------------------------

struct DungeonResult {
    uint64_t heights = 0;
    uint64_t biomes = 0;
};

// Runs the node through the real node runner and captures both outputs. The grids are declared
// before the node list and so outlive the nodes that point to them.
DungeonResult runNode(int threads)
{
    kjtest::NodeRun run;
    run.world.biomeTable = tableOf({"Rock", "Moss"});
    auto* node = new GenerateBspDungeon();
    node->params = parse<GenDungeonParams>(kHalls);
    node->resolution = kj::Vector2<int32_t>(256, 192);
    FloatGrid heights;
    Grid16 biomes;
    kj::Array<kj::AutoPtr<GenNode>> nodes;
    // Connects ports by variable name: the node writes h and b, and the capture nodes appended
    // behind it read them.
    node->output.insert(kj::String("out"), kj::String("h"));
    node->output.insert(kj::String("outBiome"), kj::String("b"));
    nodes.append(kj::AutoPtr<GenNode>(node));
    nodes.append(kj::AutoPtr<GenNode>(new kjtest::CaptureGrid(&heights)));
    nodes.last()->input.insert(kj::String("in"), kj::String("h"));
    // Copies the biome grid out during the run, the counterpart for 16-bit grids of the capture
    // node used for the heights.
    struct CaptureBiomes : GenNode {
        Grid16* into = nullptr;
        void run(GenNodeContext& context, uint32_t, WorldMap&) override { *into = *context.getBiomeInput("in", false); }
        const char* name() const override { return "CaptureBiomes"; }
    };
    auto* capture = new CaptureBiomes();
    capture->into = &biomes;
    capture->input.insert(kj::String("in"), kj::String("b"));
    nodes.append(kj::AutoPtr<GenNode>(capture));
    kjtest::StderrCapture quiet;
    GenNodeContext context(&run.world);
    context.setThreadCount(threads);
    runGenNodes(context, nodes, 77, run.map);
    EXPECT_EQ(heights.width(), 256);
    return {kjtest::gridHash(heights), biomeHash(biomes)};
}

TEST(DungeonNode, AFixedSeedGivesTheKeptGridsAtOneAndFourThreads)
{
    const DungeonResult one = runNode(1);
    const DungeonResult four = runNode(4);
    EXPECT_EQ(one.heights, four.heights);
    EXPECT_EQ(one.biomes, four.biomes);
    // Kept values from a fixed seed. Any change to the order of random draws, the layout or the
    // rasterisation changes them; the actual hash is printed in hex on failure.
    EXPECT_EQ(one.heights, 0x05a3b609474b8283ull) << std::hex << one.heights;
    EXPECT_EQ(one.biomes, 0x415e9c3bfd2c8613ull) << std::hex << one.biomes;
}

TEST(DungeonNode, TheNodeKeepsItsCommandsAcrossRuns)
{
    auto* node = new GenerateBspDungeon();
    node->params = parse<GenDungeonParams>(R"({ roomDescs = [ { } ]
        socketCommands = [ GenCmdRoomCenter { name = 'Chest' } ] })");
    node->resolution = kj::Vector2<int32_t>(64, 64);
    node->output.insert(kj::String("out"), kj::String("h"));
    node->output.insert(kj::String("outBiome"), kj::String("b"));
    kj::Array<kj::AutoPtr<GenNode>> nodes;
    nodes.append(kj::AutoPtr<GenNode>(node));
    kjtest::StderrCapture quiet;
    // Runs the same node objects twice, each time with a fresh context and map, so only the node
    // itself could lose its commands.
    for (int i = 0; i < 2; ++i) {
        GenNodeContext context;
        WorldMap map;
        runGenNodes(context, nodes, 1, map);
        ASSERT_EQ(node->params.socketCommands.count(), 1);
        // The count alone would not notice a command that was moved out and left a null pointer
        // behind.
        ASSERT_TRUE(node->params.socketCommands[0]);
    }
}

// The catacombs of the data folder, built as a dungeon world: kept hashes of its grids and
// spawners, the same at one and four threads.
struct WorldResult {
    uint64_t heights = 0;
    uint64_t biomes = 0;
    uint64_t spawners = 0;
    int32_t groups = 0;
};

// Builds the world twice from one description and returns the hashes of the first build. The
// caller compares the results between thread counts.
WorldResult buildCatacombs(int threads)
{
    GeneratorParams description;
    {
        kj::WinFileSystem disk;
        ConfigParser parser(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Worlds/Dungeon-Catacombs.txt", &disk);
        parser.parse(&description);
    }
    // Relies on the data file describing a dungeon world; the cast is not checked at run time.
    auto& dungeon = static_cast<GenWorldDungeon&>(*description.worldGen);
    WorldGenContext context;
    kj::Vector3<float> worldSize = description.worldSize;
    // The context only points to the size, so the local variable has to live as long as the
    // context is used.
    context.worldSize = &worldSize;
    context.seed = 123;
    context.tileScale = 1.0f;
    context.contentDirectory = KJ_DATA_SOURCE_DIR "/Mods/Trevinor";
    context.biomeTable = tableOf({"Road", "CryptFloor"});
    WorldMap map;
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    kjtest::StderrCapture quiet;
    EXPECT_TRUE(dungeon.generateMaps(context, kj::String(), map, false, true, false));
    // Put back before the second build, which therefore runs at the process's own thread count and
    // must still match the hashes of the first.
    omp_set_num_threads(saved);
    EXPECT_EQ(map.heights.width(), 256);
    EXPECT_EQ(map.fogOfWar.width(), 256);
    EXPECT_EQ(dungeon.params.socketCommands.count(), 6) << "the world keeps its commands";
    EXPECT_TRUE(!dungeon.spawners.isEmpty() &&
                dynamic_cast<const SpawnerEntrancePortal*>(dungeon.spawners[0].get()) != nullptr)
        << "the description's own spawners come first";
    // The number of groups starts at 0 and is counted below.
    WorldResult result{kjtest::gridHash(map.heights), biomeHash(map.biomes), spawnersHash(dungeon.spawners), 0};
    // Building again gives the same maps and spawners, not the generated ones twice.
    const int32_t count = dungeon.spawners.count();
    WorldMap again;
    EXPECT_TRUE(dungeon.generateMaps(context, kj::String(), again, false, true, false));
    EXPECT_EQ(dungeon.spawners.count(), count);
    EXPECT_EQ(spawnersHash(dungeon.spawners), result.spawners);
    EXPECT_EQ(kjtest::gridHash(again.heights), result.heights);
    for (const kj::SharedPtr<GenSpawner>& spawner : dungeon.spawners)
        result.groups += dynamic_cast<const SpawnerGroup*>(spawner.get()) ? 1 : 0;
    return result;
}

TEST(DungeonWorld, TheCatacombsAreTheSameOnEveryRunAndAtOneAndFourThreads)
{
    const WorldResult one = buildCatacombs(1);
    const WorldResult four = buildCatacombs(4);
    EXPECT_EQ(one.heights, four.heights);
    EXPECT_EQ(one.biomes, four.biomes);
    EXPECT_EQ(one.spawners, four.spawners);
    // Spawner hashes could agree without any room contents, so at least one group from a room file
    // is required.
    EXPECT_GE(one.groups, 1) << "the altar room";
    EXPECT_EQ(one.heights, 0x92f2edcabb1caa03ull) << std::hex << one.heights;
    EXPECT_EQ(one.biomes, 0x1301953c4eb36623ull) << std::hex << one.biomes;
    EXPECT_EQ(one.spawners, 0x14794fe5c82e9905ull) << std::hex << one.spawners;
}

TEST(DungeonWorld, AnUnknownWorldBiomeIsRefused)
{
    GenWorldDungeon dungeon;
    // Not in the table below, which knows only Road; the build must stop with the name in the
    // message.
    dungeon.biome = "Nowhere";
    dungeon.params.roomDescs.emplace();
    WorldGenContext context;
    kj::Vector3<float> worldSize(64.0f, 64.0f, 8.0f);
    context.worldSize = &worldSize;
    context.biomeTable = tableOf({"Road"});
    WorldMap map;
    try {
        dungeon.generateMaps(context, kj::String(), map, false, true, false);
        ADD_FAILURE() << "built";
    } catch (const kj::Exception& e) {
        EXPECT_STREQ(e.what(), "Biome \"Nowhere\" not found!");
    }
}

} // namespace
