// One region bake of 64 x 64 cells at levels of detail 0, 1 and 2 over gentle hills (every face
// takes the top-down projection, so nothing is split), without foliage, against a plain
// grid-mesh loop written here that makes the same vertices and indices: bilinear heights, summed
// face normals, the same three-octave albedo noise, top-down texture coordinates and tangents,
// six indices per cell. The bake with foliage (one candidate per grid vertex, a 24-vertex model)
// is reported apart. Each reports the time per bake and the vertices made.
#include "data/AssetData.h"
#include "data/Mesh.h"
#include "engine/reflection/Resource.h"
#include "game/GameConfig.h"
#include "renderer/Terrain.h"
#include "renderer/TerrainParams.h"
#include "renderer/TileBaker.h"
#include "world/WorldParams.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/Grid.h"
#include "worldgen/Noise.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

constexpr int32_t kSize = 64;
// The grids are 192 cells a side. The region baked is the middle one, from cell 64 to 128, so
// there is ground around it on every side.
constexpr int32_t kCells = 3 * kSize;
constexpr float kHeightScale = 32.0f;

// Three regions square of rolling ground, one biome growing one model.
struct BenchWorld {
    BenchWorld() : heights(kCells, kCells), biomeIds(kCells, kCells)
    {
        // Heights stay between 0.4 and 0.6, or 12.8 to 19.2 once scaled by 32. The slope is at
        // most about 0.35 along x and 0.22 along y, which keeps the faces close to level.
        for (int32_t y = 0; y < kCells; ++y)
            for (int32_t x = 0; x < kCells; ++x)
                heights.at(x, y) = 0.5f + 0.1f * std::sin(0.11f * float(x)) * std::cos(0.07f * float(y));
        worldParams.regionSize = {kSize, kSize};
        worldParams.tileScale = 1.0f;

        kj::SharedPtr<AssetData> asset = kj::makeShared<AssetData>();
        asset->mesh = kj::makeShared<Mesh>();
        Mesh& model = *asset->mesh;
        for (int32_t v = 0; v < 24; ++v) {
            // The angle advances by 15 degrees per vertex, so 24 vertices make one full turn, with
            // heights cycling through 0, 0.5 and 1.
            const float a = 0.2617994f * float(v);
            model.positions.append({0.3f * std::cos(a), 0.3f * std::sin(a), float(v % 3) * 0.5f});
            model.normals.append({std::cos(a), std::sin(a), 0.0f});
            model.tangents.append({-std::sin(a), std::cos(a), 0.0f});
            model.texCoords.append({float(v % 2), float(v % 3) * 0.5f});
        }
        // The start index runs over 0, 2, up to 20, which makes 11 triangles and 33 indices.
        for (uint32_t t = 0; t + 2 < 24; t += 2)
            for (uint32_t index : {t, t + 1, t + 2})
                model.indices.append(index);
        // The name has to match the assetName of the foliage spawn below.
        kj::registerResource("BenchTuft", asset);

        BiomeParams biomes;
        GenBiome& meadow = biomes.biomes.emplace();
        meadow.name = "Meadow";
        FoliageSpawn& spawn = meadow.foliageSpawns.emplace();
        spawn.assetName = "BenchTuft";
        spawn.coverage = 1.0f;
        spawn.slopeThresholdRange = {0.0f, 1.0f};
        table = kj::SharedPtr<BiomeTable>(BiomeTable::create(biomes).detach());
        // The id is looked up by name, since the table assigns it, and then written to every cell.
        const uint16_t id = table->findBiomeId("Meadow");
        for (int32_t i = 0; i < kCells * kCells; ++i)
            biomeIds.cells()[i] = id;
        foliageMask.resize(kCells * kCells);
        // The terrain is built last, when the heights, the biome ids and the table are filled.
        terrain = std::make_unique<Terrain>(kj::Vector3<float>{float(kCells), float(kCells), kHeightScale},
                                            worldParams, graphics, heights, biomeIds, table, terrainParams, nullptr);
    }

    FloatGrid heights;
    Grid16 biomeIds;
    WorldParams worldParams;
    GraphicsConfig graphics;
    kj::SharedPtr<BiomeTable> table;
    TerrainParams terrainParams;
    kj::Array<uint8_t> foliageMask;
    // Declared last, so that it is destroyed before the grids and parameters it was built from.
    std::unique_ptr<Terrain> terrain;
};

BenchWorld& world()
{
    static BenchWorld instance;
    return instance;
}

TerrainBakeParams levelParams(int32_t lodLevel, float foliageMultiplier)
{
    TerrainBakeParams params;
    params.lodLevel = lodLevel;
    params.clipThreshold = -1.0f;
    params.foliageMultiplier = foliageMultiplier;
    return params;
}

void report(benchmark::State& state, int32_t vertices)
{
    state.counters["vertices"] = double(vertices);
    state.counters["per_bake"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The benchmark's argument is the level of detail. The baker is built ahead of the loop, so its
// construction is not timed, and the two meshes are reused by all iterations.
void bakeRegion(benchmark::State& state, float foliageMultiplier)
{
    BenchWorld& w = world();
    const TileBaker baker(levelParams(int32_t(state.range(0)), foliageMultiplier), kSize);
    Mesh ground, foliage;
    for (auto _ : state) {
        // The origin is given in cells: (64, 64) is the corner of the middle region, where the
        // yardstick's positions start too.
        baker.bakeTile({kSize, kSize}, 1.0f, *w.terrain, w.foliageMask, ground, foliage);
        benchmark::DoNotOptimize(ground.positions.data());
        benchmark::DoNotOptimize(foliage.positions.data());
    }
    const int32_t n = baker.getGrid().verticesPerSide;
    // The comparison holds only for equal vertex counts. At level 0 the yardstick makes 65 * 65 =
    // 4225 vertices; a split vertex would push the bake above its own n * n, and the run is then
    // marked as an error.
    if (ground.positions.count() != n * n)
        state.SkipWithError("the bake split vertices: the yardstick would make fewer");
    report(state, ground.positions.count() + foliage.positions.count());
}

void BM_BakeRegion(benchmark::State& state) { bakeRegion(state, 0.0f); }
void BM_BakeRegionWithFoliage(benchmark::State& state) { bakeRegion(state, 1.0f); }

// The yardstick: the same vertices and indices from one straightforward pass per channel.
void BM_GridMeshLoop(benchmark::State& state)
{
    BenchWorld& w = world();
    // Levels 0, 1 and 2 give 64, 32 and 16 cells a side, 65, 33 and 17 vertices a side, and steps
    // of 1, 2 and 4.
    const int32_t k = kSize >> state.range(0);
    const int32_t n = k + 1;
    const float step = float(kSize) / float(k);
    const float noiseScale = 0.032f;
    // Texture coordinates grow by 1/16 per unit, so they span 4 across the region.
    const float r = 4.0f / float(kSize);
    Mesh mesh;
    for (auto _ : state) {
        // The mesh is emptied first, because the indices are appended and the normals and tangents
        // are summed; contents left from the last iteration would add to them.
        mesh.reset();
        mesh.positions.resize(n * n);
        mesh.normals.resize(n * n);
        mesh.tangents.resize(n * n);
        mesh.texCoords.resize(n * n);
        mesh.normalW.resize(n * n);
        mesh.tangentW.resize(n * n);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) {
                // Here i runs along x and j along y, and the index i * n + j makes neighbours in y
                // adjacent in memory.
                const float cx = float(kSize) + float(i) * step;
                const float cy = float(kSize) + float(j) * step;
                mesh.positions[i * n + j] = {cx, cy, kHeightScale * w.heights.sampleBilinear(cx, cy)};
            }
        for (int32_t i = 0; i < k; ++i)
            for (int32_t j = 0; j < k; ++j) {
                const uint32_t a = uint32_t(i * n + j), b = uint32_t((i + 1) * n + j);
                // Both triangles of a cell wind counter-clockwise seen from above, so their
                // normals point up. The first cell at level 0 gives 0, 65, 66 and 0, 66, 1.
                for (uint32_t index : {a, b, b + 1, a, b + 1, a + 1})
                    mesh.indices.append(index);
            }
        for (int32_t t = 0; t < mesh.indices.count(); t += 3) {
            const uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
            const kj::Vector3<float> p0 = mesh.positions[i0];
            // The cross product is not normalised: its length is twice the face's area, so larger
            // faces weigh more in the sums.
            const kj::Vector3<float> f = kj::cross(mesh.positions[i1] - p0, mesh.positions[i2] - p0);
            mesh.normals[i0] += f;
            mesh.normals[i1] += f;
            mesh.normals[i2] += f;
        }
        for (int32_t v = 0; v < n * n; ++v) {
            kj::Vector3<float>& normal = mesh.normals[v];
            // The length cannot be zero, since each face adds a positive z.
            normal /= normal.length();
            const kj::Vector3<float>& p = mesh.positions[v];
            const float ax = noiseScale * p.x, ay = noiseScale * p.y, az = 3.0f * noiseScale * p.z;
            // The three weights add up to 1, so the sum stays within the range of a single octave.
            // Each octave has about twice the frequency of the one before, and the result is
            // stored in tangentW.
            mesh.tangentW[v] = 0.6111f * simplexNoise3D(ax, ay, az) +
                               0.2511f * simplexNoise3D(2.151f * ax, 2.311f * ay, 2.213f * az) +
                               0.1378f * simplexNoise3D(4.125f * ax, 4.311f * ay, 4.113f * az);
            mesh.texCoords[v] = {p.x * r, p.y * r};
            mesh.normalW[v] = 1.0f;
        }
        // The tangents need a second walk over the triangles, because the texture coordinates are
        // complete only after the loop above.
        for (int32_t t = 0; t < mesh.indices.count(); t += 3) {
            const uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
            const kj::Vector3<float> e1 = mesh.positions[i1] - mesh.positions[i0];
            const kj::Vector3<float> e2 = mesh.positions[i2] - mesh.positions[i0];
            const kj::Vector2<float> d1 = mesh.texCoords[i1] - mesh.texCoords[i0];
            const kj::Vector2<float> d2 = mesh.texCoords[i2] - mesh.texCoords[i0];
            // The divisor is the determinant of the texture edges. With top-down coordinates it
            // equals (step * r) squared for both triangles of a cell, 1/256 at level 0, so it is
            // never zero.
            const kj::Vector3<float> tangent = (1.0f / (d2.y * d1.x - d1.y * d2.x)) * (d2.y * e1 - d1.y * e2);
            mesh.tangents[i0] += tangent;
            mesh.tangents[i1] += tangent;
            mesh.tangents[i2] += tangent;
        }
        for (int32_t v = 0; v < n * n; ++v) {
            kj::Vector3<float>& tangent = mesh.tangents[v];
            const kj::Vector3<float>& normal = mesh.normals[v];
            // Takes out the part of the tangent that lies along the normal and leaves it
            // perpendicular. This relies on the normals having been brought to unit length above.
            tangent -= kj::dot(normal, tangent) * normal;
            tangent /= tangent.length();
        }
        benchmark::DoNotOptimize(mesh.positions.data());
    }
    report(state, mesh.positions.count());
}

} // namespace

// The three benchmarks share the arguments 0 to 2, so their rows can be compared level by level.
BENCHMARK(BM_GridMeshLoop)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BakeRegion)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BakeRegionWithFoliage)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
