// Road routing and drawing. The side-road search over a 500 x 500 grid (hills, landmarks, water
// and a drawn road to join) against a binary-heap A* written here with std::priority_queue that
// keeps the same cost model and tie-break (equal values in the order they were opened); the two
// paths are checked to be equal before timing. One road drawn into a 4096 x 4096 world and read
// back on the GPU (llvmpipe) against the CPU rasteriser of the tests on the same ribbon.
#include "worldgen/Noise.h"
#include "worldgen/RoadDrawing.h"
#include "worldgen/RoadGenerator.h"
#include "worldgen/RoadPassParams.h"
#include "worldgen/RoadRaster.h"
#include "worldgen/WorldGenContext.h"

#include "engine/gpu/Device.h"
#include "engine/gpu/gl/GlDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>
#include <vector>

namespace {

// Benchmarks two stages of road making, each against a plain counterpart on the same input. For
// routing, searchWorld() supplies one fixed query, samePaths() runs findRoadPath and yardstickPath
// on it and refuses to time them unless they agree, and then each is timed alone. For drawing,
// worldRoad() makes one ribbon mesh that goes to the GPU path and to the CPU rasteriser with the
// same size and depth arguments.
constexpr int32_t kSearchSize = 500;

// The query and the search grid point at this object's own members, so a copy would go on reading
// the original. searchWorld() therefore builds it in place and hands out a reference.
struct SearchWorld {
    SearchWorld() : heights(kSearchSize, kSearchSize), occupation(kSearchSize, kSearchSize)
    {
        for (int32_t y = 0; y < kSearchSize; ++y)
            for (int32_t x = 0; x < kSearchSize; ++x)
                heights.at(x, y) = 0.35f + 0.1f * simplexNoise2D(float(x) / 90.0f, float(y) / 90.0f) +
                                   0.02f * simplexNoise2D(float(x) / 17.0f, float(y) / 17.0f);
        // Landmarks, a lake and a drawn road along the far edge.
        occupation.fillRect(3, 120, 60, 60, 200);
        occupation.fillRect(4, 300, 250, 90, 90);
        occupation.fillRect(kWaterOccupation, 180, 330, 140, 80);
        occupation.fillRect(kRoadOccupation, 0, 470, 500, 3);
        grid.grid = &occupation;
        // The targets lie on the middle row of the drawn road, which fills rows 470 to 472.
        targets = {{250.0f, 471.0f, 0.35f}, {60.0f, 471.0f, 0.35f}, {430.0f, 471.0f, 0.35f}};
        query.start = kj::Vector3<float>(30.0f, 30.0f, heights.at(30, 30));
        query.startDirection = kj::Vector2<float>(0.7071f, 0.7071f);
        query.targets = targets.data();
        query.targetCount = int32_t(targets.size());
        query.heights = &heights;
        query.grid = &grid;
        query.worldHeight = 100.0f;
        query.waterLevel = 10.0f;
        query.waterCost = 2.0f;
        query.landmarkCost = 50.0f;
        query.turnCost = 3.0f;
        query.heightCostRange = kj::Vector2<float>(0.0f, 2.0f);
        query.maxInclination = 45.0f;
        query.maxTurn = 135.0f;
        query.roadCellsAreGoals = true;
    }

    FloatGrid heights;
    Grid16 occupation;
    RoadSearchGrid grid;
    std::vector<kj::Vector3<float>> targets;
    RoadPathQuery query;
};

const SearchWorld& searchWorld()
{
    static const SearchWorld world;
    return world;
}

// ---- The yardstick: the same search on std::priority_queue -----------------------------------

struct YNode {
    float x, y, h, value;
    int32_t pred, target;
    uint32_t order;
    uint8_t state; // 0 unvisited, 1 open, 2 closed
};

// Value and order are copies made when the entry is pushed. The heap's ordering thus stays valid
// when the node itself changes later.
struct YEntry {
    float value;
    uint32_t order;
    int32_t node;
    // Reversed, because std::priority_queue puts the greatest entry on top: here that is the
    // smallest value and, among equals, the lowest order. Of two entries with value 5 and orders 2
    // and 7, order 2 comes out first.
    bool operator<(const YEntry& o) const { return value > o.value || (value == o.value && order > o.order); }
};

// Straight-line distance in cells to the nearest target, times horizontalCost. From the start at
// (30, 30) the nearest is (60, 471), about 442 cells away. Without targets the distance is
// infinite.
float yHeuristic(const RoadPathQuery& q, float x, float y)
{
    float best = std::numeric_limits<float>::infinity();
    for (int32_t t = 0; t < q.targetCount; ++t)
        best = std::min(best, std::hypot(q.targets[t].x - x, q.targets[t].y - y));
    return best * q.horizontalCost;
}

int32_t yCell(float v, int32_t n)
{
    // Truncates and clamps to 0..n - 1, so with n = 500 both 499.7 and 500 give 499. Negative
    // values and NaN fail the comparison and give 0.
    return v > 0.0f ? std::min(int32_t(v), n - 1) : 0;
}

// Takes the best open node off the heap, opens its neighbours, and repeats until a goal reaches
// the top. The path is then read back through pred, start first; it is empty if the heap runs out
// before a goal is reached.
std::vector<kj::Vector3<float>> yardstickPath(const RoadPathQuery& q)
{
    const Grid16& g = *q.grid->grid;
    const int32_t w = g.width(), h = g.height();
    const float Q = q.worldHeight, P = q.waterLevel, M = q.metersPerCell;
    // One node per grid cell, 250,000 here, made afresh on each call, so this setup is part of the
    // measured time. The vector does not grow afterwards, which keeps the references n and m
    // valid.
    std::vector<YNode> nodes(size_t(w) * h, YNode{0, 0, 0, std::numeric_limits<float>::infinity(), -1, -1, 0, 0});
    std::priority_queue<YEntry> open;
    uint32_t order = 0;
    const int32_t s = yCell(q.start.y, h) * w + yCell(q.start.x, w);
    nodes[s] = YNode{q.start.x, q.start.y, q.start.z, yHeuristic(q, q.start.x, q.start.y), -1, -1, order++, 1};
    open.push({nodes[s].value, nodes[s].order, s});
    // The sequence of neighbours decides the order numbers and with them the ties, so rearranging
    // it can change the path. len goes by the same index.
    const int dx[8] = {1, 0, -1, 0, 1, 1, -1, -1}, dy[8] = {0, 1, 0, -1, 1, -1, -1, 1};
    const float len[8] = {1, 1, 1, 1, 1.4142135f, 1.4142135f, 1.4142135f, 1.4142135f};
    int32_t last = -1;
    while (!open.empty()) {
        const YEntry e = open.top();
        // std::priority_queue cannot remove or update an entry, so outdated ones stay in it. An
        // entry counts only while its node is open and still has the order number it was pushed
        // with.
        if (nodes[e.node].state != 1 || nodes[e.node].order != e.order) {
            open.pop();
            continue;
        }
        last = e.node;
        YNode& n = nodes[e.node];
        // A goal ends the search when it reaches the top, not when it is opened, so another goal
        // with a lower value can still come first.
        if (n.target >= 0)
            break;
        n.state = 2;
        open.pop();
        // The direction of arrival, as a unit vector from the predecessor; the start node has none
        // and uses startDirection.
        float px = q.startDirection.x, py = q.startDirection.y;
        if (n.pred >= 0) {
            px = n.x - nodes[n.pred].x;
            py = n.y - nodes[n.pred].y;
            const float l = std::sqrt(px * px + py * py);
            if (l * l > 1e-5f) {
                px /= l;
                py /= l;
            }
        }
        const float sn = (n.x - q.start.x) * (n.x - q.start.x) + (n.y - q.start.y) * (n.y - q.start.y);
        for (int k = 0; k < 8; ++k) {
            float x = n.x + float(dx[k]), y = n.y + float(dy[k]);
            // Tested before the cell is computed, as yCell would otherwise fold outside positions
            // onto the border cells.
            if (!(x >= 0.0f && x < float(w) && y >= 0.0f && y < float(h)))
                continue;
            const float ss = (x - q.start.x) * (x - q.start.x) + (y - q.start.y) * (y - q.start.y);
            int32_t goal = -1;
            // A squared distance of 2 takes in the diagonal neighbours of a target. The first
            // target in range wins, and the node moves to its exact position and height, so the
            // path ends right on it.
            for (int32_t t = 0; t < q.targetCount && goal < 0; ++t)
                if ((q.targets[t].x - x) * (q.targets[t].x - x) + (q.targets[t].y - y) * (q.targets[t].y - y) <= 2.0f)
                    goal = t;
            float z;
            if (goal >= 0) {
                x = q.targets[goal].x;
                y = q.targets[goal].y;
                z = q.targets[goal].z;
            } else {
                // The height grid may have another resolution than the search grid; scale converts
                // between their cells.
                z = q.heights->at(yCell(x / q.grid->scale, q.heights->width()), yCell(y / q.grid->scale, q.heights->height()));
            }
            const int32_t cx = yCell(x, w), cy = yCell(y, h);
            // Read as signed, so values from 0x8000 up become negative and are not taken for
            // landmarks below.
            const int16_t v = int16_t(g.at(cx, cy));
            float c = 0.0f;
            if (q.roadCellsAreGoals && v == int16_t(kRoadOccupation)) {
                // Marks the node as an end of the search. The 0 does not mean that the first
                // target was reached: the node keeps its position unless a target was in range.
                goal = 0;
            } else if (v > 0) {
                // A landmark cell may be entered only when this node or the neighbour is within
                // about 1.41 cells of the start, or when the neighbour is a goal. This lets a road
                // leave or reach a landmark without cutting through others.
                if (!(ss <= 2.0f || sn <= 2.0f || goal >= 0))
                    continue;
                c = q.landmarkCost;
            }
            const float L = M * len[k], H0 = Q * n.h, H1 = Q * z, climb = std::fabs(H0 - H1);
            // The slope is measured over the step's length, so at 45 degrees a step may rise or
            // fall by no more than it is long.
            if (std::fabs(std::atan2(climb, L)) * 57.295776f > q.maxInclination)
                continue;
            // The water cost also applies to ground up to 2 above the water level: with a level of
            // 10, up to 12.
            if (H1 <= P + 2.0f)
                c += L * q.waterCost;
            c += L * q.horizontalCost;
            // Height cost is added per step, whatever its length, and rises linearly from the
            // water level to worldHeight. With levels 10 and 100 and a range of 0 to 2, height 55
            // adds 1. The H1 >= Q case also ensures P < Q in the other branch, which the clamp and
            // the division need.
            if (H1 > P)
                c += climb * q.verticalCost +
                     (H1 >= Q ? q.heightCostRange.y
                              : q.heightCostRange.x + (std::clamp(H1, P, Q) - P) / (Q - P) *
                                                          (q.heightCostRange.y - q.heightCostRange.x));
            // Used when there is no direction of arrival; 90 degrees adds no turn cost.
            float turn = 90.0f;
            if (px != 0.0f || py != 0.0f) {
                const float l = std::sqrt(float(dx[k] * dx[k] + dy[k] * dy[k]));
                // Rounding can push the dot product slightly past 1, where acos returns NaN, hence
                // the clamp. 0 degrees means straight on.
                turn = std::acos(std::clamp(px * (float(dx[k]) / l) + py * (float(dy[k]) / l), -1.0f, 1.0f)) * 57.295776f;
            }
            if (turn > q.maxTurn)
                continue;
            if (turn >= 180.0f)
                c += q.turnCost * L;
            else if (turn > 90.0f)
                c += (turn - 90.0f) * 0.011111111f * q.turnCost * L;
            const float value = n.value + c + yHeuristic(q, x, y);
            const int32_t mi = cy * w + cx;
            YNode& m = nodes[size_t(mi)];
            if (m.state == 0) {
                m = YNode{x, y, z, value, e.node, goal, order++, 1};
                open.push({value, m.order, mi});
            } else if (m.state == 1) {
                if (value < m.value)
                    m.state = 0;
            } else if (value < m.value) {
                m.state = 1;
                m.order = order++;
                open.push({m.value, m.order, mi});
            }
        }
    }
    std::vector<kj::Vector3<float>> path;
    // After the heap runs dry, last is simply the final node expanded, and its target of -1 tells
    // that no goal was reached.
    if (last < 0 || nodes[size_t(last)].target < 0)
        return path;
    for (int32_t i = last; i >= 0; i = nodes[size_t(i)].pred)
        path.push_back({nodes[size_t(i)].x, nodes[size_t(i)].y, nodes[size_t(i)].h});
    std::reverse(path.begin(), path.end());
    return path;
}

bool samePaths(benchmark::State& state)
{
    const SearchWorld& world = searchWorld();
    kj::Array<kj::Vector3<float>> ours;
    findRoadPath(ours, world.query);
    const std::vector<kj::Vector3<float>> theirs = yardstickPath(world.query);
    // Two empty paths count as a failure, since they would prove nothing. The lengths are compared
    // first because std::equal reads as many points from ours as theirs has.
    if (ours.isEmpty() || int32_t(theirs.size()) != ours.count() ||
        !std::equal(theirs.begin(), theirs.end(), ours.begin())) {
        state.SkipWithError("the two searches found different paths");
        return false;
    }
    state.counters["path"] = double(ours.count());
    return true;
}

void BM_SideRoadSearch(benchmark::State& state)
{
    if (!samePaths(state))
        return;
    const SearchWorld& world = searchWorld();
    kj::Array<kj::Vector3<float>> path;
    for (auto _ : state) {
        findRoadPath(path, world.query);
        benchmark::DoNotOptimize(path.begin());
    }
}
BENCHMARK(BM_SideRoadSearch)->Unit(benchmark::kMillisecond);

void BM_SideRoadSearchYardstick(benchmark::State& state)
{
    if (!samePaths(state))
        return;
    const SearchWorld& world = searchWorld();
    for (auto _ : state) {
        std::vector<kj::Vector3<float>> path = yardstickPath(world.query);
        benchmark::DoNotOptimize(path.data());
    }
}
BENCHMARK(BM_SideRoadSearchYardstick)->Unit(benchmark::kMillisecond);

// ---- One road on a 4096 x 4096 world ----------------------------------------------------------

constexpr int32_t kWorldCells = 4096;

MeshArrays worldRoad()
{
    kj::Array<WorldMapRoadPoint> points;
    for (int32_t i = 0; i <= 400; ++i) {
        const float t = float(i) / 400.0f;
        // The curve stays inside the world: x runs from 100 to 4000 and y between 1148 and 2948.
        points.emplace().position = kj::Vector3<float>(100.0f + 3900.0f * t, 2048.0f + 900.0f * std::sin(t * 9.0f),
                                                       0.3f + 0.1f * std::sin(t * 5.0f));
    }
    subdivideRoad(points, 2);
    MeshArrays mesh;
    buildRoadMesh(points, 6.0f, kWorldCells, kWorldCells, mesh);
    return mesh;
}

void BM_RoadDrawGpu(benchmark::State& state)
{
    const char* error = nullptr;
    kj::gpu::Device* device = kj::gpu::createGlDevice(16, 16, &error);
    if (!device) {
        state.SkipWithError(error);
        return;
    }
    {
        // The inner block destroys the generator, which was given the device, before the device is
        // deleted below.
        const MeshArrays mesh = worldRoad();
        GenRoadPassParams params;
        kj::Vector3<float> size{float(kWorldCells), float(kWorldCells), 100.0f};
        WorldGenContext context;
        context.worldSize = &size;
        RoadGenerator generator(params, context, 0.0f, device);
        FloatGrid depth;
        for (auto _ : state) {
            if (!drawRoadDepth(generator, mesh, kWorldCells, kWorldCells, 0.123f, depth, &error)) {
                state.SkipWithError(error);
                break;
            }
            benchmark::DoNotOptimize(depth.cells());
        }
        state.counters["triangles"] = double(mesh.triangles.count());
    }
    delete device;
}
BENCHMARK(BM_RoadDrawGpu)->Unit(benchmark::kMillisecond);

void BM_RoadDrawCpuRasteriser(benchmark::State& state)
{
    const MeshArrays mesh = worldRoad();
    FloatGrid depth;
    for (auto _ : state) {
        // Same mesh, size and 0.123f as in the GPU benchmark; a change to one must be made to both
        // to keep the times comparable.
        kjtest::rasterizeRoadMesh(mesh, kWorldCells, kWorldCells, 0.123f, depth);
        benchmark::DoNotOptimize(depth.cells());
    }
    state.counters["triangles"] = double(mesh.triangles.count());
}
BENCHMARK(BM_RoadDrawCpuRasteriser)->Unit(benchmark::kMillisecond);

} // namespace
