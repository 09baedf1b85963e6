// Poisson-disk points over [-1, 1]^2 at a small half distance, against Bridson's algorithm
// ("Fast Poisson disk sampling in arbitrary dimensions", 2007) written here with the same random
// generator, 30 candidates per active point and the full minimum-distance test over a grid of
// cells of d / sqrt(2). Counter "points": how many points each places.
#include "worldgen/PoissonDisk.h"

#include "engine/math/Random.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Times samplePoissonDisk against bridson(), which grows a point set outward from one random start
// until no active point can find a neighbour. Both benchmarks seed their generator alike and work
// at the same minimum distance, 0.01. The point counts are reported beside the times because the
// two may fill the square differently, and time alone would not show that.
struct Point {
    float x;
    float y;
};

std::vector<Point> bridson(float minDistance, kj::Random& random)
{
    constexpr int kCandidates = 30;
    // A cell's diagonal equals minDistance, so two accepted points do not share a cell and one
    // index per cell is enough. For 0.01 the cell is about 0.00707 wide and side is 283.
    const float cellSize = minDistance / std::sqrt(2.0f);
    const int side = int(std::ceil(2.0f / cellSize));
    std::vector<int> grid(size_t(side) * size_t(side), -1);
    std::vector<Point> points;
    std::vector<int> active;
    const float d2 = minDistance * minDistance;
    // The upper clamp keeps v = 1 in the last cell even if the division rounds up to side.
    auto cellOf = [&](float v) { return std::min(side - 1, int((v + 1.0f) / cellSize)); };
    auto farEnough = [&](const Point& p) {
        const int cx = cellOf(p.x);
        const int cy = cellOf(p.y);
        // Points closer than minDistance are less than 1.42 cells apart on each axis, so looking
        // two cells each way finds every conflict.
        for (int y = std::max(0, cy - 2); y <= std::min(side - 1, cy + 2); ++y) {
            for (int x = std::max(0, cx - 2); x <= std::min(side - 1, cx + 2); ++x) {
                const int q = grid[size_t(y) * size_t(side) + size_t(x)];
                if (q < 0)
                    continue;
                const float dx = points[size_t(q)].x - p.x;
                const float dy = points[size_t(q)].y - p.y;
                if (dx * dx + dy * dy < d2)
                    return false;
            }
        }
        return true;
    };
    auto add = [&](const Point& p) {
        // The index is taken before push_back, while size() is still the new point's position.
        grid[size_t(cellOf(p.y)) * size_t(side) + size_t(cellOf(p.x))] = int(points.size());
        active.push_back(int(points.size()));
        points.push_back(p);
    };
    add({random.nextUnit() * 2.0f - 1.0f, random.nextUnit() * 2.0f - 1.0f});
    while (!active.empty()) {
        const size_t slot = random.nextU32() % active.size();
        const Point base = points[size_t(active[slot])];
        bool found = false;
        for (int k = 0; k < kCandidates && !found; ++k) {
            const float angle = random.nextUnit() * 6.2831855f;
            const float dist = minDistance + random.nextUnit() * minDistance;
            const Point e{base.x + dist * std::cos(angle), base.y + dist * std::sin(angle)};
            // The bounds test comes first, so farEnough and add see just points inside the square,
            // as cellOf expects.
            if (e.x < -1.0f || e.x > 1.0f || e.y < -1.0f || e.y > 1.0f || !farEnough(e))
                continue;
            add(e);
            found = true;
        }
        // A point that placed a neighbour stays active and may be drawn again. One whose 30
        // candidates all failed is replaced by the last entry, which is cheap and harmless since
        // slots are drawn at random.
        if (!found) {
            active[slot] = active.back();
            active.pop_back();
        }
    }
    return points;
}

// Half distance 0.005: a minimum distance of 1/100 of the square's side.
constexpr float kHalfDistance = 0.005f;

void BM_SamplePoissonDisk(benchmark::State& state)
{
    kj::Random random;
    // Seeded once, outside the loop: later iterations continue the sequence and place other sets,
    // and the counter shows the last one.
    random.seed(1);
    int64_t points = 0;
    for (auto _ : state) {
        kj::Array<kj::Vector2<float>> result = samplePoissonDisk(kHalfDistance, random);
        points = result.count();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["points"] = double(points);
}
BENCHMARK(BM_SamplePoissonDisk)->Unit(benchmark::kMillisecond);

void BM_BridsonYardstick(benchmark::State& state)
{
    kj::Random random;
    random.seed(1);
    int64_t points = 0;
    for (auto _ : state) {
        std::vector<Point> result = bridson(2.0f * kHalfDistance, random);
        points = int64_t(result.size());
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["points"] = double(points);
}
BENCHMARK(BM_BridsonYardstick)->Unit(benchmark::kMillisecond);

} // namespace
