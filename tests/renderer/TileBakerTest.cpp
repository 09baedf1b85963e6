// Tile bakes over a small world: the grid, heights, normals, texture projections and their
// splits, tangents, clipping, the seams between levels, and the foliage with its generators.
#include "renderer/TileBaker.h"

#include "BakeWorldSupport.h"
#include "data/Mesh.h"
#include "engine/core/Exception.h"
#include "engine/math/Quaternion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

void expectNear(const kj::Vector3<float>& actual, const kj::Vector3<float>& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class TileBakerTest : public testing::Test {
protected:
    // Bakes region (rx, ry) with a baker of the given parameters.
    void bake(const TerrainBakeParams& params, int32_t rx, int32_t ry, float density = 1.0f)
    {
        TileBaker baker(params, 8);
        n = baker.getGrid().verticesPerSide;
        ASSERT_TRUE(baker.bakeTile({rx * 8, ry * 8}, density, world.terrain(), world.foliageMask, ground, foliage));
    }

    static TerrainBakeParams level(int32_t lodLevel, float foliageMultiplier = 0.0f)
    {
        TerrainBakeParams params;
        params.lodLevel = lodLevel;
        params.clipThreshold = -1000.0f;
        params.foliageMultiplier = foliageMultiplier;
        return params;
    }

    kjtest::BakeWorld world;
    Mesh ground;
    Mesh foliage;
    int32_t n = 0;
};

TEST(TileGrid, VerticesOnTheUnitSquareAndTwoCounterClockwiseTrianglesPerCell)
{
    struct Case {
        int32_t lodLevel, size, n;
    };
    for (const Case& c : {Case{0, 64, 65}, Case{2, 64, 17}, Case{1, 8, 5}, Case{4, 8, 2}}) {
        SCOPED_TRACE(c.lodLevel);
        const TileGrid grid = makeTileGrid(c.lodLevel, c.size);
        const int32_t k = c.n - 1;
        ASSERT_EQ(grid.verticesPerSide, c.n);
        ASSERT_EQ(grid.mesh.positions.count(), c.n * c.n);
        ASSERT_EQ(grid.mesh.indices.count(), 6 * k * k);
        // Vertex i * n + j lies at (i, j) / k.
        EXPECT_EQ(grid.mesh.positions[1].y, 1.0f / float(k));
        EXPECT_EQ(grid.mesh.positions[c.n].x, 1.0f / float(k));
        EXPECT_EQ(grid.mesh.positions.last().x, 1.0f);
        EXPECT_EQ(grid.mesh.positions.last().y, 1.0f);
        for (int32_t t = 0; t < grid.mesh.indices.count(); t += 3) {
            const kj::Vector3<float>& p0 = grid.mesh.positions[grid.mesh.indices[t]];
            const kj::Vector3<float>& p1 = grid.mesh.positions[grid.mesh.indices[t + 1]];
            const kj::Vector3<float>& p2 = grid.mesh.positions[grid.mesh.indices[t + 2]];
            ASSERT_GT(kj::cross(p1 - p0, p2 - p0).z, 0.0f);
        }
    }
    // 64 at level 0: 8192 triangles.
    EXPECT_EQ(makeTileGrid(0, 64).mesh.indices.count(), 3 * 8192);
    // A level that leaves no cell still gets one.
    EXPECT_EQ(makeTileGrid(9, 8).verticesPerSide, 2);
}

TEST_F(TileBakerTest, FlatTileKeepsItsGridWithUpNormalsXTangentsAndTopDownCoordinates)
{
    for (int32_t lodLevel : {0, 1, 2}) {
        SCOPED_TRACE(lodLevel);
        bake(level(lodLevel), 1, 1);
        const int32_t count = n * n;
        EXPECT_EQ(n, (8 >> lodLevel) + 1);
        ASSERT_EQ(ground.positions.count(), count);
        for (const auto* channelCount : {&ground.normals, &ground.tangents})
            EXPECT_EQ(channelCount->count(), count);
        EXPECT_EQ(ground.texCoords.count(), count);
        EXPECT_EQ(ground.normalW.count(), count);
        EXPECT_EQ(ground.tangentW.count(), count);
        EXPECT_EQ(ground.indices.count(), 6 * (n - 1) * (n - 1));
        for (int32_t v = 0; v < count; ++v) {
            const kj::Vector3<float>& p = ground.positions[v];
            // Vertex i * n + j at cell (8 + i * step, 8 + j * step).
            const float step = 8.0f / float(n - 1);
            ASSERT_FLOAT_EQ(p.x, 8.0f + float(v / n) * step);
            ASSERT_FLOAT_EQ(p.y, 8.0f + float(v % n) * step);
            ASSERT_FLOAT_EQ(p.z, 20.0f);
            ASSERT_EQ(ground.normals[v], (kj::Vector3<float>{0.0f, 0.0f, 1.0f}));
            expectNear(ground.tangents[v], {1.0f, 0.0f, 0.0f});
            // textureRepeat 4 over 8 cells.
            ASSERT_FLOAT_EQ(ground.texCoords[v].x, p.x * 0.5f);
            ASSERT_FLOAT_EQ(ground.texCoords[v].y, p.y * 0.5f);
            ASSERT_EQ(ground.normalW[v], 1.0f);
            ASSERT_LT(std::fabs(ground.tangentW[v]), 1.0f);
        }
        EXPECT_TRUE(foliage.positions.isEmpty());
    }
}

TEST_F(TileBakerTest, VerticesOutsideTheHeightfieldSinkToMinusTheHeightScale)
{
    // Region (2, 2) ends on cell 24, one past the heightfield.
    bake(level(0), 2, 2);
    EXPECT_FLOAT_EQ(ground.positions[0].z, 20.0f);
    EXPECT_FLOAT_EQ(ground.positions[n - 1].z, -40.0f);
    EXPECT_FLOAT_EQ(ground.positions[(n - 1) * n].z, -40.0f);
}

TEST_F(TileBakerTest, AStepRidgeSplitsItsVerticesOncePerTriangleOfTheOtherFace)
{
    // Raw height rises by 0.05 per cell (2 world units) towards x = 12 and falls beyond: the faces
    // on either side take the X projection with opposite tags, so each ridge vertex keeps its
    // first face's coordinate and every triangle of the far face makes its own copy: 3k in all.
    world.shape([](int32_t x, int32_t) { return 0.6f - 0.05f * float(std::abs(x - 12)); });
    struct Case {
        int32_t lodLevel, ridgeColumn, splits;
    };
    for (const Case& c : {Case{0, 4, 24}, Case{1, 2, 12}}) {
        SCOPED_TRACE(c.lodLevel);
        bake(level(c.lodLevel), 1, 1);
        const int32_t gridCount = n * n;
        ASSERT_EQ(ground.positions.count(), gridCount + c.splits);
        for (int32_t v = gridCount; v < ground.positions.count(); ++v) {
            // A copy stands on a ridge vertex, facing +x: coordinate (y r, z r).
            const kj::Vector3<float>& p = ground.positions[v];
            ASSERT_FLOAT_EQ(p.x, 12.0f);
            ASSERT_FLOAT_EQ(ground.texCoords[v].x, p.y * 0.5f);
            ASSERT_FLOAT_EQ(ground.texCoords[v].y, p.z * 0.5f);
            ASSERT_EQ(ground.normalW[v], 1.0f);
        }
        const int32_t ridge = c.ridgeColumn * n + 3;
        // The ridge vertex itself keeps the coordinate of the first face, facing -x.
        EXPECT_FLOAT_EQ(ground.texCoords[ridge].x, -ground.positions[ridge].y * 0.5f);
        for (uint32_t index : ground.indices)
            ASSERT_LT(int32_t(index), ground.positions.count());
        for (const kj::Vector3<float>& tangent : ground.tangents)
            ASSERT_NEAR(tangent.length(), 1.0f, 1e-4f);
    }
}

TEST_F(TileBakerTest, TrianglesWhollyAtOrBelowTheClipHeightAreDropped)
{
    struct Case {
        float clip;
        bool kept;
    };
    for (const Case& c : {Case{20.0f, false}, Case{std::nextafter(20.0f, 0.0f), true}, Case{25.0f, false}}) {
        SCOPED_TRACE(c.clip);
        TerrainBakeParams params = level(0);
        params.clipThreshold = c.clip;
        bake(params, 1, 1);
        EXPECT_EQ(ground.indices.count(), c.kept ? 6 * 64 : 0);
        EXPECT_EQ(ground.positions.count(), 81); // vertices stay
    }
    // A tile half under: only triangles with a corner above stay, in their order.
    world.shape([](int32_t x, int32_t) { return x < 12 ? 0.25f : 0.5f; });
    TerrainBakeParams params = level(0);
    params.clipThreshold = 10.0f;
    bake(params, 1, 1);
    EXPECT_EQ(ground.indices.count(), 6 * 8 * 5);
    for (int32_t t = 0; t < ground.indices.count(); t += 3) {
        float top = -1000.0f;
        for (int32_t k = 0; k < 3; ++k)
            top = std::max(top, ground.positions[ground.indices[t + k]].z);
        ASSERT_GT(top, 10.0f);
    }
}

TEST_F(TileBakerTest, NeighbouringTilesOfDifferentLevelsShareEdgeHeightsAndNormals)
{
    world.shape([](int32_t x, int32_t y) { return 0.5f + 0.1f * std::sin(0.7f * float(x)) * std::cos(0.9f * float(y)); });
    bake(level(0), 1, 1);
    const Mesh fine = ground;
    const int32_t fineN = n;
    bake(level(1), 2, 1);
    // The fine tile's last column is the coarse tile's first, every second vertex.
    for (int32_t j = 0; j < n; ++j) {
        SCOPED_TRACE(j);
        const int32_t a = (fineN - 1) * fineN + 2 * j;
        EXPECT_EQ(fine.positions[a], ground.positions[j]);
        EXPECT_EQ(fine.normals[a], ground.normals[j]);
    }
    // An edge normal is the terrain's cell normal, here of cell (16, 8 + 2 * 2).
    EXPECT_EQ(ground.normals[2], world.terrain().getCellNormal(16, 12));
}

TEST_F(TileBakerTest, FoliageIsTheSameOnEveryBakeAndAShrunkCountIsAPrefix)
{
    world.shape([](int32_t x, int32_t y) { return 0.5f + 0.01f * float(x) + 0.02f * float(y); });
    bake(level(0, 1.0f), 1, 1, 0.5f);
    const Mesh first = foliage;
    // floor(0.5 * 81 + 0.5) candidates, every one grows (coverage 1, any slope): 3 vertices each.
    ASSERT_EQ(first.positions.count(), 3 * 41);
    ASSERT_EQ(first.indices.count(), 3 * 41);

    bake(level(0, 1.0f), 1, 1, 0.5f);
    EXPECT_EQ(foliage.positions, first.positions);
    EXPECT_EQ(foliage.normals, first.normals);

    bake(level(0, 1.0f), 1, 1, 0.25f);
    ASSERT_EQ(foliage.positions.count(), 3 * 20);
    for (int32_t v = 0; v < foliage.positions.count(); ++v)
        ASSERT_EQ(foliage.positions[v], first.positions[v]);

    // Plants stand inside the tile on the ground.
    for (int32_t v = 0; v < first.positions.count(); v += 3) {
        const kj::Vector3<float>& root = first.positions[v];
        ASSERT_GE(root.x, 8.0f);
        ASSERT_LT(root.x, 16.0f);
        ASSERT_GE(root.y, 8.0f);
        ASSERT_LT(root.y, 16.0f);
        kj::Vector3<float> normal;
        ASSERT_FLOAT_EQ(root.z, world.terrain().getHeight(root.x, root.y, normal));
    }

    // Another tile grows other plants.
    bake(level(0, 1.0f), 0, 1, 0.5f);
    EXPECT_NE(foliage.positions[0].x - 8.0f, first.positions[0].x);
}

// In squares the bake holds the same plants, grouped by the square of the tile their root stands
// in (row by row, each square in the generator's order), each square's run of indices listed with
// the box of its vertices.
TEST_F(TileBakerTest, FoliageInSquaresHoldsTheSamePlantsGroupedBySquare)
{
    world.shape([](int32_t x, int32_t y) { return 0.5f + 0.01f * float(x) + 0.02f * float(y); });
    bake(level(0, 1.0f), 1, 1, 0.5f);
    const Mesh whole = foliage;
    TileBaker baker(level(0, 1.0f), 8);
    kj::Array<FoliageChunk> chunks;
    chunks.append(FoliageChunk{});
    const kj::Array<uint8_t>& mask = world.foliageMask;
    ASSERT_TRUE(baker.bakeTile({8, 8}, 0.5f, world.terrain(), mask, ground, foliage, &chunks));
    ASSERT_EQ(foliage.positions.count(), whole.positions.count());
    ASSERT_EQ(foliage.indices.count(), whole.indices.count());

    // The square of a plant's root: 2 cells a side in a tile of 8 from cell 8.
    auto square = [](const kj::Vector3<float>& root) {
        return int32_t((root.x - 8.0f) / 2.0f) + 4 * int32_t((root.y - 8.0f) / 2.0f);
    };
    ASSERT_GT(chunks.count(), 4);
    int32_t next = 0, lastSquare = -1;
    for (const FoliageChunk& chunk : chunks) {
        ASSERT_EQ(chunk.firstIndex, next);
        ASSERT_GT(chunk.indexCount, 0);
        next += chunk.indexCount;
        // One plant is three vertices and three indices, the indices in the plant's own order.
        const int32_t firstPlant = chunk.firstIndex / 3;
        const int32_t s = square(foliage.positions[3 * firstPlant]);
        EXPECT_GT(s, lastSquare);
        lastSquare = s;
        kj::Vector3<float> lo = foliage.positions[3 * firstPlant], hi = lo;
        std::vector<int32_t> plants;
        for (int32_t p = firstPlant; p < firstPlant + chunk.indexCount / 3; ++p) {
            EXPECT_EQ(square(foliage.positions[3 * p]), s);
            for (int32_t k = 0; k < 3; ++k) {
                EXPECT_EQ(foliage.indices[3 * p + k] - 3 * uint32_t(p), whole.indices[k]);
                const kj::Vector3<float>& v = foliage.positions[3 * p + k];
                lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
                hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
            }
            plants.push_back(p);
        }
        EXPECT_EQ(chunk.lo, lo);
        EXPECT_EQ(chunk.hi, hi);
        // The square's plants of the whole bake, in their order.
        std::vector<int32_t> expected;
        for (int32_t p = 0; p < whole.positions.count() / 3; ++p)
            if (square(whole.positions[3 * p]) == s)
                expected.push_back(p);
        ASSERT_EQ(expected.size(), plants.size());
        for (size_t i = 0; i < plants.size(); ++i)
            for (int32_t k = 0; k < 3; ++k)
                EXPECT_EQ(foliage.positions[3 * plants[i] + k],
                          whole.positions[3 * expected[i] + k]);
    }
    EXPECT_EQ(next, foliage.indices.count());

    // Without plants the list is emptied.
    ASSERT_TRUE(baker.bakeTile({8, 8}, 0.0f, world.terrain(), mask, ground, foliage, &chunks));
    EXPECT_TRUE(chunks.isEmpty());
}

TEST_F(TileBakerTest, WithoutTiltAPlantsUpAxisFollowsTheGroundNormal)
{
    world.shape([](int32_t x, int32_t y) { return 0.2f + 0.01f * float(x) + 0.004f * float(y * y) / 8.0f; });
    bake(level(0, 1.0f), 1, 1, 0.2f);
    ASSERT_FALSE(foliage.positions.isEmpty());
    ASSERT_EQ(foliage.normals.count(), foliage.positions.count());
    for (int32_t v = 0; v < foliage.positions.count(); v += 3) {
        kj::Vector3<float> ground;
        world.terrain().getHeight(foliage.positions[v].x, foliage.positions[v].y, ground);
        expectNear(foliage.normals[v], ground);
        // The model's normalW travels in the tangent's z; the tangent's sign in normalW.
        EXPECT_EQ(foliage.tangents[v].z, 0.5f);
        EXPECT_EQ(std::fabs(foliage.normalW[v]), 1.0f);
    }
}

TEST_F(TileBakerTest, PlantsTakeTheGroundsNoiseAndDarkenTheInnerVertexNearestThem)
{
    // One candidate: floor(81 / 81 + 0.5).
    bake(level(0, 1.0f), 1, 1, 1.0f / 81.0f);
    ASSERT_EQ(foliage.positions.count(), 3);
    const kj::Vector3<float>& root = foliage.positions[0];
    const int32_t a = std::clamp(int32_t(std::floor(root.x - 8.0f + 0.5f)), 1, 7);
    const int32_t b = std::clamp(int32_t(std::floor(root.y - 8.0f + 0.5f)), 1, 7);
    const int32_t nearestToRoot = int32_t(std::floor(root.x - 8.0f + 0.5f)) * 9 + int32_t(std::floor(root.y - 8.0f + 0.5f));
    EXPECT_EQ(foliage.tangentW[0], ground.tangentW[nearestToRoot]);
    for (int32_t v = 0; v < ground.normalW.count(); ++v)
        ASSERT_EQ(ground.normalW[v], v == a * 9 + b ? 0.85f : 1.0f) << v;
}

TEST_F(TileBakerTest, NoFoliageWithoutCandidatesOrWhereTheMaskOrTheSlopeForbidsIt)
{
    struct Case {
        const char* name;
        float density, multiplier;
        uint8_t mask;
        float slopeMax;
    };
    const Case cases[] = {
        {"no quality", 0.0f, 1.0f, 0, 1.0f},
        {"level without foliage", 1.0f, 0.0f, 0, 1.0f},
        {"masked", 1.0f, 1.0f, 1, 1.0f},
        {"too steep", 1.0f, 1.0f, 0, 0.001f},
    };
    world.shape([](int32_t x, int32_t) { return 0.2f + 0.01f * float(x); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t& cell : world.foliageMask)
            cell = c.mask;
        world.foliageRules()[0].slopeThresholdRange = {0.0f, c.slopeMax};
        bake(level(0, c.multiplier), 1, 1, c.density);
        EXPECT_TRUE(foliage.positions.isEmpty());
        EXPECT_TRUE(foliage.indices.isEmpty());
        for (float w : ground.normalW)
            ASSERT_EQ(w, 1.0f);
    }
}

TEST_F(TileBakerTest, RulesAreChosenByTheirRunningCoverage)
{
    // 4 * 81 candidates.
    world.foliageRules()[0].coverage = 0.3f;
    bake(level(0, 1.0f), 1, 1, 4.0f);
    const int32_t grown = foliage.positions.count() / 3;
    EXPECT_GT(grown, 324 * 2 / 10);
    EXPECT_LT(grown, 324 * 4 / 10);

    // A rule after coverage 1 is never reached, so its unregistered model never matters.
    world.foliageRules()[0].coverage = 1.0f;
    FoliageSpawn& late = world.foliageRules().emplace();
    late.assetName = "NoSuchTuft";
    bake(level(0, 1.0f), 1, 1, 4.0f);
    EXPECT_EQ(foliage.positions.count(), 3 * 324);
}

TEST_F(TileBakerTest, AnUnregisteredModelStopsTheBakeWithItsName)
{
    world.foliageRules()[0].assetName = "NoSuchTuft";
    TileBaker baker(level(0, 1.0f), 8);
    try {
        baker.bakeTile({8, 8}, 1.0f, world.terrain(), world.foliageMask, ground, foliage);
        FAIL() << "no exception";
    } catch (const kj::Exception& error) {
        EXPECT_STREQ(error.what(), "Resource \"NoSuchTuft\" (of type AssetData) not found");
    }
    EXPECT_TRUE(foliage.positions.isEmpty());
    EXPECT_EQ(ground.positions.count(), 81);
}

TEST(RotationBetween, TurnsTheFirstVectorOntoTheSecond)
{
    const kj::Vector3<float> cases[][2] = {
        {{0.0f, 0.0f, 1.0f}, {0.6f, 0.0f, 0.8f}},
        {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},
        {{1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}},
        {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}}, // opposite
        {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        const kj::Quaternion q = rotationBetween(c[0], c[1]);
        EXPECT_NEAR(std::sqrt(kj::dot(q, q)), 1.0f, 1e-6f);
        expectNear(kj::rotate(q, c[0]), c[1] / c[1].length());
    }
}

TEST(FoliageSeed, HashesTheBitPatternsOfBothCoordinates)
{
    EXPECT_EQ(foliageSeed(0.0f, 0.0f), kj::hashInt32(kj::hashInt32(0)) + kj::hashInt32(0));
    EXPECT_EQ(foliageSeed(1.0f, 2.0f),
              kj::hashInt32(kj::hashInt32(0x3f800000u)) + kj::hashInt32(0x40000000u));
    EXPECT_NE(foliageSeed(1.0f, 2.0f), foliageSeed(2.0f, 1.0f));
}

} // namespace
