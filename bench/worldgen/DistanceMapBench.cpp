// The distance map of landmark placement on its 588 x 588 reduction of the world, a mask of many
// taken places (about 12,000 seeds), against the map made seed by seed as its rule states it (every
// free cell against every seed) and against OpenCV's exact Euclidean transform (cv::distanceTransform,
// DIST_L2 with DIST_MASK_PRECISE) on the mask framed by one ring whose corners are the outer seeds.
// The three results are checked to be equal, cell for cell, before timing.
#include "worldgen/Grid.h"
#include "worldgen/LandmarkPlacement.h"

#include "FixedTeams.h"
#include "worldgen/SeedDistances.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using kjtest::distancesBySeeds;
using kjtest::seedsOf;

constexpr int32_t kSize = kCandidateGridSize;

// Taken places: squares, a coast and a road, as a world map's mask reduced to 588 cells.
const FloatGrid& sampleMask()
{
    static const FloatGrid mask = [] {
        FloatGrid m(kSize, kSize, 0.0f);
        std::mt19937 random(11);
        for (int i = 0; i < 120; ++i) {
            const int32_t x = int32_t(random() % kSize), y = int32_t(random() % kSize);
            const int32_t s = 3 + int32_t(random() % 14);
            m.fillRect(1.0f, x, y, s, s);
        }
        for (int32_t y = 0; y < kSize; ++y) {
            const int32_t coast = 60 + int32_t(25.0 * std::sin(double(y) / 40.0));
            m.fillRect(1.0f, 0, y, coast, 1);
            m.fillRect(0.4f, 300 + int32_t(12.0 * std::sin(double(y) / 25.0)), y, 3, 1);
        }
        return m;
    }();
    return mask;
}

// OpenCV measures to the nearest zero pixel: the seeds are 0 in a frame one cell wider.
void distancesByOpenCv(const FloatGrid& mask, FloatGrid& out, cv::Mat& framed, cv::Mat& result,
                       const std::vector<int32_t>& open)
{
    const int32_t w = mask.width(), h = mask.height();
    framed.create(h + 2, w + 2, CV_8U);
    framed.setTo(1);
    framed.at<uint8_t>(0, 0) = framed.at<uint8_t>(0, w + 1) = 0;
    framed.at<uint8_t>(h + 1, 0) = framed.at<uint8_t>(h + 1, w + 1) = 0;
    for (int32_t y = 1; y + 1 < h; ++y)
        for (int32_t x = 1; x + 1 < w; ++x) {
            const float v = mask.at(x, y);
            bool seed = false;
            for (int32_t dy = -1; dy <= 1 && !seed; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    seed = seed || mask.at(x + dx, y + dy) != v;
            if (seed)
                framed.at<uint8_t>(y + 1, x + 1) = 0;
        }
    cv::distanceTransform(framed, result, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    if (out.width() != w || out.height() != h)
        out = FloatGrid(w, h, 0.0f);
    else
        out.fill(0.0f);
    for (int32_t cell : open)
        out.cells()[cell] = result.at<float>(cell / w + 1, cell % w + 1);
}

int64_t differingCells(const FloatGrid& a, const FloatGrid& b)
{
    int64_t n = 0;
    for (int64_t i = 0; i < a.cellCount(); ++i)
        n += a.cells()[i] != b.cells()[i] ? 1 : 0;
    return n;
}

// Once: the three maps are the same, cell for cell.
void checkEqual()
{
    static const bool checked = [] {
        const FloatGrid& mask = sampleMask();
        FloatGrid ours, bySeeds, byOpenCv;
        mask.distanceMap(ours);
        distancesBySeeds(mask, bySeeds);
        std::vector<float> sx, sy;
        std::vector<int32_t> open;
        seedsOf(mask, sx, sy, open);
        cv::Mat framed, result;
        distancesByOpenCv(mask, byOpenCv, framed, result, open);
        const int64_t a = differingCells(ours, bySeeds), b = differingCells(ours, byOpenCv);
        std::fprintf(stderr, "distance map: %zu seeds, %zu free cells; %lld cells differ from the seed-by-seed map, %lld from OpenCV's\n",
                     sx.size(), open.size(), (long long)a, (long long)b);
        if (a != 0 || b != 0)
            std::abort();
        return true;
    }();
    (void)checked;
}

void BM_DistanceMap(benchmark::State& state)
{
    checkEqual();
    const int threads = fixTeams(int(state.range(0)));
    const FloatGrid& mask = sampleMask();
    FloatGrid out;
    for (auto _ : state) {
        mask.distanceMap(out);
        benchmark::DoNotOptimize(out.cells());
    }
    state.counters["threads"] = threads;
}

void BM_DistanceMapSeedBySeed(benchmark::State& state)
{
    checkEqual();
    const int threads = fixTeams(int(state.range(0)));
    const FloatGrid& mask = sampleMask();
    FloatGrid out;
    for (auto _ : state) {
        distancesBySeeds(mask, out);
        benchmark::DoNotOptimize(out.cells());
    }
    state.counters["threads"] = threads;
}

void BM_DistanceMapOpenCv(benchmark::State& state)
{
    checkEqual();
    cv::setNumThreads(int(state.range(0)));
    const FloatGrid& mask = sampleMask();
    std::vector<float> sx, sy;
    std::vector<int32_t> open;
    seedsOf(mask, sx, sy, open);
    FloatGrid out;
    cv::Mat framed, result;
    for (auto _ : state) {
        distancesByOpenCv(mask, out, framed, result, open);
        benchmark::DoNotOptimize(out.cells());
    }
    state.counters["threads"] = int(state.range(0));
}

} // namespace

BENCHMARK(BM_DistanceMap)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceMapOpenCv)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceMapSeedBySeed)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
