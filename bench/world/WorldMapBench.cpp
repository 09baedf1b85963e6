// The world map's lookups over 10,000 ground positions on a map of 200 landmarks (20 x 10
// footprints of 40 x 40 cells at 4 world units per cell, a 1024 x 512 occupation grid), against a
// linear scan of the same landmarks' footprints. The scan gives the same answers, which each run
// checks before it is timed.
#include "world/WorldParams.h"
#include "worldgen/WorldMap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Lays out one synthetic map with a regular block of landmark footprints and times two ways of
// finding the landmark under a position, with and without reading its cell area afterwards.
// Fixture holds the map and the random positions, and fixture() builds it on first use, compares
// both ways on each position and hands the same constant object to the benchmarks. They call it
// before their timing loops, so neither building nor checking is measured.
constexpr int32_t kColumns = 20;
constexpr int32_t kRows = 10;
constexpr int32_t kFootprint = 40; // cells
// Must not be less than kFootprint, or footprints would overlap and the grid and the scan could
// name different landmarks. The last column ends before cell 2 + 19 * 51 + 40 = 1011 of 1024, the
// last row before 501 of 512.
constexpr int32_t kSpacing = 51;   // cells between footprint origins
constexpr int32_t kQueries = 10000;

struct Fixture {
    WorldParams params;
    WorldMap map;
    std::vector<kj::Vector2<float>> positions;

    Fixture()
    {
        params.tileScale = 4.0f;
        map.occupation = Grid16(1024, 512);
        for (int32_t row = 0; row < kRows; ++row) {
            for (int32_t column = 0; column < kColumns; ++column) {
                WorldMapLandmark& landmark = map.landmarks.emplace();
                landmark.worldParams = &params;
                const int32_t x = 2 + column * kSpacing;
                const int32_t y = 2 + row * kSpacing;
                landmark.areaWU = {float(x) * 4.0f, float(y) * 4.0f, float(kFootprint) * 4.0f, float(kFootprint) * 4.0f};
                // The count is read after emplace, so the first landmark writes 1 and the last
                // 200; no landmark is written as 0.
                map.occupation.fillRect(uint16_t(map.landmarks.count()), x, y, kFootprint, kFootprint);
            }
        }
        std::mt19937 random(7);
        // The range runs 8 world units, or two cells, past each edge, so positions outside the map
        // are looked up too.
        std::uniform_real_distribution<float> across(-8.0f, 1024.0f * 4.0f + 8.0f);
        std::uniform_real_distribution<float> down(-8.0f, 512.0f * 4.0f + 8.0f);
        for (int32_t i = 0; i < kQueries; ++i)
            positions.push_back({across(random), down(random)});
    }

    // The yardstick: the first landmark whose footprint holds the position.
    const WorldMapLandmark* scan(const kj::Vector2<float>& p) const
    {
        for (const WorldMapLandmark& landmark : map.landmarks) {
            const kj::Rect2f& a = landmark.areaWU;
            // Half-open, to match the filled cells: the first footprint covers cells 2 to 41,
            // which is world x from 8 up to but not including 168. A position in a gap costs all
            // 200 tests.
            if (p.x >= a.x && p.y >= a.y && p.x < a.x + a.width && p.y < a.y + a.height)
                return &landmark;
        }
        return nullptr;
    }
};

const Fixture& fixture()
{
    static const Fixture f = [] {
        Fixture made;
        for (const kj::Vector2<float>& p : made.positions) {
            // Compares addresses: both must name the same element of map.landmarks, or both
            // nullptr.
            if (made.map.findLandmarkAt(p) != made.scan(p)) {
                std::fprintf(stderr, "lookup and scan disagree at (%g, %g)\n", double(p.x), double(p.y));
                std::abort();
            }
        }
        return made;
    }();
    return f;
}

void BM_FindLandmarkAt(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        int32_t found = 0;
        for (const kj::Vector2<float>& p : f.positions)
            found += f.map.findLandmarkAt(p) != nullptr;
        // Using the count keeps the compiler from dropping the lookups as dead code.
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_FindLandmarkAt);

void BM_FindLandmarkByLinearScan(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        int32_t found = 0;
        for (const kj::Vector2<float>& p : f.positions)
            found += f.scan(p) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_FindLandmarkByLinearScan);

// The landmark under each position and its area in cells.
void BM_FindLandmarkAtThenAreaInCells(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        int32_t cells = 0;
        for (const kj::Vector2<float>& p : f.positions)
            if (const WorldMapLandmark* landmark = f.map.findLandmarkAt(p))
                cells += landmark->areaInCells().width;
        benchmark::DoNotOptimize(cells);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_FindLandmarkAtThenAreaInCells);

void BM_LinearScanThenAreaInCells(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        int32_t cells = 0;
        for (const kj::Vector2<float>& p : f.positions)
            if (const WorldMapLandmark* landmark = f.scan(p))
                cells += landmark->areaInCells().width;
        benchmark::DoNotOptimize(cells);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_LinearScanThenAreaInCells);

} // namespace
