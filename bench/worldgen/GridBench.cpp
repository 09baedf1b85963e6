// Grid operations on 4096 x 4096 cells, on one thread and on all, with OpenCV's box filter and
// bilinear resize on the same data in the same run as the yardstick. Counters: ns per cell.
// OpenCV's workers (TBB) sleep when idle; ours do too, as the program starts them with the passive
// wait policy unless OMP_WAIT_POLICY or GOMP_SPINCOUNT says otherwise, so the rows on all cores
// compare the work rather than the waiting.
#include "worldgen/Grid.h"

#include "FixedTeams.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>

namespace {

constexpr int32_t kSize = 4096;
constexpr int32_t kBlurRadius = 8;

const FloatGrid& sourceGrid()
{
    static const FloatGrid grid = [] {
        FloatGrid g(kSize, kSize);
        std::mt19937 random(1);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int64_t i = 0; i < g.cellCount(); ++i)
            g.cells()[i] = unit(random);
        return g;
    }();
    return grid;
}

// Threads: the argument, 0 meaning every processor.
int threadsOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0));
}

// The row's threads, fixed; the counter shows the team really formed.
void setThreads(benchmark::State& state)
{
    const int threads = threadsOf(state);
    state.counters["threads"] = fixTeams(threads);
    cv::setNumThreads(threads);
}

void perCell(benchmark::State& state, int64_t cells)
{
    state.counters["time/cell"] =
        benchmark::Counter(double(cells), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BoxBlur(benchmark::State& state)
{
    setThreads(state);
    FloatGrid grid = sourceGrid(), scratch(kSize, kSize);
    for (auto _ : state) {
        grid.boxBlur(scratch, kBlurRadius);
        benchmark::DoNotOptimize(grid.cells());
    }
    perCell(state, grid.cellCount());
}

void BM_OpenCvBlur(benchmark::State& state)
{
    setThreads(state);
    FloatGrid grid = sourceGrid();
    cv::Mat in(kSize, kSize, CV_32F, grid.cells()), out(kSize, kSize, CV_32F);
    for (auto _ : state) {
        cv::blur(in, out, cv::Size(2 * kBlurRadius + 1, 2 * kBlurRadius + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    perCell(state, int64_t(kSize) * kSize);
}

// Upsampling 2048 x 2048 to 4096 x 4096.
const FloatGrid& halfGrid()
{
    static const FloatGrid grid = [] {
        FloatGrid g(kSize / 2, kSize / 2);
        g.downsampleFrom(sourceGrid());
        return g;
    }();
    return grid;
}

void BM_Resample(benchmark::State& state)
{
    setThreads(state);
    FloatGrid target(kSize, kSize);
    for (auto _ : state) {
        target.resampleFrom(halfGrid());
        benchmark::DoNotOptimize(target.cells());
    }
    perCell(state, target.cellCount());
}

void BM_OpenCvResize(benchmark::State& state)
{
    setThreads(state);
    FloatGrid half = halfGrid();
    cv::Mat in(kSize / 2, kSize / 2, CV_32F, half.cells()), out(kSize, kSize, CV_32F);
    for (auto _ : state) {
        cv::resize(in, out, cv::Size(kSize, kSize), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(out.data);
    }
    perCell(state, int64_t(kSize) * kSize);
}

// A 2896-cell brush turned by 30 degrees: its footprint (4095 cells square) covers the grid.
void BM_StampFreeAngle(benchmark::State& state)
{
    setThreads(state);
    FloatGrid brush(2896, 2896);
    brush.resampleFrom(sourceGrid());
    FloatGrid grid(kSize, kSize, 0.25f);
    StampRotation rotation;
    rotation.freeAngle = true;
    rotation.angleDegrees = 30.0f;
    for (auto _ : state) {
        grid.stamp(brush, nullptr, 0, 1.0f, 0.0f, {kSize / 2.0f, kSize / 2.0f}, StampBlendMode::Max, rotation);
        benchmark::DoNotOptimize(grid.cells());
    }
    perCell(state, grid.cellCount());
}

// The whole grid stamped under a quarter turn.
void BM_StampQuarterTurn(benchmark::State& state)
{
    setThreads(state);
    const FloatGrid& brush = sourceGrid();
    FloatGrid grid(kSize, kSize, 0.25f);
    for (auto _ : state) {
        grid.stamp(brush, nullptr, 0, 1.0f, 0.0f, {kSize / 2.0f, kSize / 2.0f}, StampBlendMode::Lerp, {});
        benchmark::DoNotOptimize(grid.cells());
    }
    perCell(state, grid.cellCount());
}

void threadCounts(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_BoxBlur)->Apply(threadCounts);
BENCHMARK(BM_OpenCvBlur)->Apply(threadCounts);
BENCHMARK(BM_Resample)->Apply(threadCounts);
BENCHMARK(BM_OpenCvResize)->Apply(threadCounts);
BENCHMARK(BM_StampFreeAngle)->Apply(threadCounts);
BENCHMARK(BM_StampQuarterTurn)->Apply(threadCounts);

} // namespace
