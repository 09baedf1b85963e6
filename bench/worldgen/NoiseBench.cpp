// Octave noise over 4096 x 4096 cells: the GenerateNoise node (2D simplex octaves) against
// libnoise's Perlin module (3D gradient octaves, standard quality) with the same octave count,
// frequency doubling and amplitude halving, in the same run, on one thread and on all.
// Counters: ns per cell.
#include "worldgen/GenNode.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/WorldGenContext.h"

#include "FixedTeams.h"

#include <benchmark/benchmark.h>
#include <libnoise/noise.h>
#include <omp.h>

#include <vector>

namespace {

constexpr int32_t kSize = 4096;
constexpr int32_t kOctaves = 6;
constexpr float kFirstScale = 256.0f; // cells per noise unit in the first octave

int threadsOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0));
}

void perCell(benchmark::State& state, int64_t cells)
{
    state.counters["time/cell"] =
        benchmark::Counter(double(cells), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One GenerateNoise node whose output a second, empty node reads, so the grid lives to the end.
void BM_GenerateNoise(benchmark::State& state)
{
    state.counters["threads"] = fixTeams(threadsOf(state));
    kj::Array<kj::AutoPtr<GenNode>> nodes;
    GenerateNoise* noise = new GenerateNoise();
    noise->output.insert(kj::String("out"), kj::String("n"));
    noise->resolution = kj::Vector2<int32_t>(kSize, kSize);
    noise->params.patternScale = {kFirstScale, kFirstScale};
    noise->params.iterations = kOctaves;
    nodes.append(kj::AutoPtr<GenNode>(noise));
    GenNode* reader = new GenNode();
    reader->input.insert(kj::String("in"), kj::String("n"));
    nodes.append(kj::AutoPtr<GenNode>(reader));
    WorldGenContext world;
    WorldMap map;
    for (auto _ : state) {
        GenNodeContext context(&world);
        context.setThreadCount(threadsOf(state));
        runGenNodes(context, nodes, 1, map);
        benchmark::ClobberMemory();
    }
    perCell(state, int64_t(kSize) * kSize);
}

void BM_LibnoisePerlin(benchmark::State& state)
{
    const int threads = threadsOf(state);
    state.counters["threads"] = fixTeams(threads);
    noise::module::Perlin perlin;
    perlin.SetOctaveCount(kOctaves);
    perlin.SetFrequency(1.0 / kFirstScale);
    perlin.SetLacunarity(2.0);
    perlin.SetPersistence(0.5);
    perlin.SetNoiseQuality(noise::QUALITY_STD);
    std::vector<float> grid(size_t(kSize) * kSize);
    for (auto _ : state) {
#pragma omp parallel for schedule(static) num_threads(threads)
        for (int32_t y = 0; y < kSize; ++y) {
            float* row = grid.data() + size_t(y) * kSize;
            for (int32_t x = 0; x < kSize; ++x)
                row[x] = float(perlin.GetValue(double(x), double(y), 0.5));
        }
        benchmark::DoNotOptimize(grid.data());
    }
    perCell(state, int64_t(kSize) * kSize);
}

void threadCounts(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_GenerateNoise)->Apply(threadCounts);
BENCHMARK(BM_LibnoisePerlin)->Apply(threadCounts);

} // namespace
