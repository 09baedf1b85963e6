// The sample continent node list at 2048 x 2048 on the game's biome file (the node list logs each
// node's time to stderr) and the erosion node per million cell iterations, on one thread and on
// all, against a plain single-threaded loop of the same steps: one generator, every cell walk in
// a shuffled order. A node run's teams have the row's size, fixed; on a busy machine
// OMP_WAIT_POLICY=passive keeps the workers waiting at a barrier from spinning on the cores the
// others need.
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldGenContext.h"

#include "engine/io/WinFileSystem.h"
#include "engine/math/Random.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ConfigParser.h"
#include "engine/text/ReflectParser.h"

#include "FixedTeams.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The row's threads (0: every processor), fixed; the counter shows the team really formed.
int setThreads(benchmark::State& state)
{
    const int threads = state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0));
    // The counter takes what fixTeams returned, while the caller gets the number asked for.
    state.counters["threads"] = fixTeams(threads);
    return threads;
}

std::string continentText()
{
    // A file that fails to open gives an empty string here, not an error.
    std::ifstream file(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Terrain-Continent.txt");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void BM_Continent2048(benchmark::State& state)
{
    // The node list text and the biome table are loaded once, outside the timed loop, so parsing
    // that text and running the nodes are what gets measured.
    const int threads = setThreads(state);
    const std::string text = continentText();
    kj::Vector3<float> worldSize{4096.0f, 4096.0f, 100.0f};
    WorldGenContext world;
    // Holds the address of the local above, which has to stay in place while world is used.
    world.worldSize = &worldSize;
    world.waterLevel = 20.0f;
    BiomeParams biomes;
    kj::WinFileSystem disk;
    ConfigParser biomeFile(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-Biome.txt", &disk);
    biomeFile.parse(&biomes);
    world.biomeTable = BiomeTable::create(biomes);
    for (auto _ : state) {
        GenTerrainParams terrain;
        kj::ReflectParser parser;
        parser.setSource("Terrain-Continent.txt", text.c_str());
        parser.parseValue(&terrain, kj::typeOf<GenTerrainParams>());
        // Nodes that already have a resolution get the benchmark size; the rest stay without one.
        for (kj::AutoPtr<GenNode>& node : terrain.nodes)
            if (node->resolution)
                node->resolution = kj::Vector2<int32_t>(2048, 2048);
        GenNodeContext context(&world);
        context.setThreadCount(threads);
        WorldMap map;
        runGenNodes(context, terrain.nodes, 42, map);
        benchmark::DoNotOptimize(map.heights.cells());
    }
}
// Arg(1) is the single-threaded row and Arg(0) the one on every processor; each makes one timed
// pass.
BENCHMARK(BM_Continent2048)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// Defines "out" as a copy of the grid.
class Given : public GenNode {
public:
    // The resolution comes from the grid itself, so the size the node declares matches the data it
    // hands out.
    explicit Given(const FloatGrid& grid) : m_grid(grid) { resolution = kj::Vector2<int32_t>(grid.width(), grid.height()); }
    void run(GenNodeContext& context, uint32_t, WorldMap&) override { *context.createFloatOutput("out") = m_grid; }

private:
    FloatGrid m_grid;
};

constexpr int32_t kErosionSize = 512;
constexpr int32_t kErosionIterations = 8;

// A ramp along the diagonal, from 0 at (0, 0) through 0.25 at (256, 256) to about 0.499 at (511,
// 511). Both erosion benchmarks start from it, which keeps their times comparable.
FloatGrid erosionTerrain()
{
    FloatGrid terrain(kErosionSize, kErosionSize, 0.0f);
    for (int32_t y = 0; y < kErosionSize; ++y)
        for (int32_t x = 0; x < kErosionSize; ++x)
            terrain.at(x, y) = 0.5f * float(x + y) / float(2 * kErosionSize);
    return terrain;
}

void setErosionCounter(benchmark::State& state)
{
    const double cellIterations = double(kErosionSize) * kErosionSize * kErosionIterations;
    // The inverted rate reads as seconds per million: 512 * 512 * 8 is about 2.097 million cell
    // iterations, so a pass timed at one second shows about 0.477.
    state.counters["s_per_million"] =
        benchmark::Counter(cellIterations / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ErosionPerMillionCellIterations(benchmark::State& state)
{
    const int threads = setThreads(state);
    constexpr int32_t kSize = kErosionSize;
    constexpr int32_t kIterations = kErosionIterations;
    const FloatGrid terrain = erosionTerrain();
    for (auto _ : state) {
        kj::Array<kj::AutoPtr<GenNode>> nodes;
        for (const char* port : {"heightLayerFirst", "softnessLayerFirst", "heightLayerSecond", "softnessLayerSecond",
                                 "water", "sediment", "sedimentSoftness"}) {
            // Only the first height layer carries the ramp; the other six inputs are flat at 0.1,
            // the same start that ReferenceErosion's constructor sets up.
            GenNode* given = new Given(port == std::string("heightLayerFirst") ? terrain : FloatGrid(kSize, kSize, 0.1f));
            // The name given here is the one the erosion node's input table below has to ask for.
            given->output.insert(kj::String("out"), kj::String(port));
            nodes.append(kj::AutoPtr<GenNode>(given));
        }
        auto* erosion = new FilterErosion();
        for (const char* port : {"heightLayerFirst", "softnessLayerFirst", "heightLayerSecond", "softnessLayerSecond",
                                 "water", "sediment", "sedimentSoftness"})
            erosion->input.insert(kj::String(port), kj::String(port));
        erosion->output.insert(kj::String("heightMap"), kj::String("eroded"));
        // The suffix keeps results apart from inputs: water comes in as "water" and goes out as
        // "waterOut".
        for (const char* port : {"heightLayerFirst", "softnessLayerFirst", "heightLayerSecond", "softnessLayerSecond",
                                 "water", "sediment", "sedimentSoftness"})
            erosion->output.insert(kj::String(port), kj::String((std::string(port) + "Out").c_str()));
        erosion->waterErosionParams.iterations = kIterations;
        // Has to agree with the 0.5 to 1 drawn in ReferenceErosion::rain, or the two benchmarks no
        // longer do the same work. The duration below equals the iteration count, so it spans all
        // 8 iterations.
        erosion->waterErosionParams.rainAmountRange = {0.5f, 1.0f};
        erosion->waterErosionParams.rainDurationInIterations = kIterations;
        nodes.append(kj::AutoPtr<GenNode>(erosion));
        GenNodeContext context;
        context.setThreadCount(threads);
        WorldMap map;
        runGenNodes(context, nodes, 3, map);
    }
    setErosionCounter(state);
}
BENCHMARK(BM_ErosionPerMillionCellIterations)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// The yardstick: the same inputs and parameters (defaults, rain of 0.5 to 1 in every iteration,
// no rivers), stepped by one thread through flow, rain, dissolving and deposition, sediment
// transport, evaporation and the thermal pass, each cell walk but the last three in a fresh
// shuffled order drawn from one generator.
class ReferenceErosion {
public:
    // The grids are sized from m_n, so m_n must stay declared before them: members are initialised
    // in declaration order.
    ReferenceErosion(const FloatGrid& terrain, uint32_t seed)
        : m_n(kErosionSize), m_top(terrain), m_bottom(m_n, m_n, 0.1f), m_topSoft(m_n, m_n, 0.1f),
          m_bottomSoft(m_n, m_n, 0.1f), m_water(m_n, m_n, 0.1f), m_sediment(m_n, m_n, 0.1f),
          m_sedimentSoft(m_n, m_n, 0.1f), m_height(m_n, m_n, 0.0f), m_vx(m_n, m_n, 0.0f), m_vy(m_n, m_n, 0.0f),
          m_scratch(m_n, m_n, 0.0f)
    {
        for (FloatGrid& f : m_flux)
            f = FloatGrid(m_n, m_n, 0.0f);
        for (int32_t y = 0; y < m_n; ++y)
            for (int32_t x = 0; x < m_n; ++x)
                m_height.at(x, y) = m_top.at(x, y) + m_bottom.at(x, y);
        m_random.seed(seed);
        shuffle();
    }

    void run()
    {
        // The order matters: flow sets the velocities that erode and transport read, and erode
        // changes the sediment that transport then moves.
        for (int32_t i = 0; i < kErosionIterations; ++i) {
            flow();
            rain();
            erode();
            transport();
            evaporate();
            thermal();
        }
    }

    const FloatGrid& height() const { return m_height; }

private:
    // Left, right, up in y, down in y. The velocity formulas in flow use these positions as
    // literal flux indices, so reordering the rows would break them.
    static constexpr int32_t kDirs[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    static constexpr float kDt = 0.01f;

    // Refills the list with each cell once and then only swaps entries, so every walk still visits
    // each cell exactly once. It takes one draw per cell from m_random, which rain shares, so an
    // added or dropped call shifts all later draws.
    void shuffle()
    {
        m_order.clear();
        for (int32_t y = 0; y < m_n; ++y)
            for (int32_t x = 0; x < m_n; ++x)
                m_order.emplace_back(x, y);
        const uint32_t n = uint32_t(m_order.size());
        for (uint32_t i = 0; i < n; ++i)
            std::swap(m_order[i], m_order[m_random.nextU32() % n]);
    }

    bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_n && y < m_n; }
    float surface(int32_t x, int32_t y) const { return m_water.at(x, y) + m_height.at(x, y) + m_sediment.at(x, y); }
    // Reads as 0 beyond the border, which lets flow ask for neighbours without its own checks.
    float flux(int32_t k, int32_t x, int32_t y) const { return inside(x, y) ? m_flux[k].at(x, y) : 0.0f; }

    // Works in two passes, because all outflows must be final before any water moves. Neither pass
    // reads a value that another cell's visit in that pass changes, so the shuffled order affects
    // the memory access pattern but not the result.
    void flow()
    {
        shuffle();
        for (auto [x, y] : m_order) {
            float total = 0.0f;
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t qx = x + kDirs[k][0], qy = y + kDirs[k][1];
                float& f = m_flux[k].at(x, y);
                // A surface 0.5 higher than the neighbour's adds 0.005 to the flow. Flow over the
                // border is held at 0, so no water leaves the grid.
                f = inside(qx, qy) ? std::max(0.0f, f + (surface(x, y) - surface(qx, qy)) * kDt) : 0.0f;
                total += f;
            }
            // Scales the four flows down when together they would take more than the cell holds:
            // with water 0.1 and a total of 20, one step would take 0.2, so each is halved.
            if (total * kDt > 0.0f)
                for (FloatGrid& f : m_flux)
                    f.at(x, y) *= std::min(1.0f, m_water.at(x, y) / (total * kDt));
        }
        for (auto [x, y] : m_order) {
            // Inflow in direction k comes from the cell one step against it: for k = 1 that is the
            // left neighbour's flow to the right.
            float in = 0.0f, out = 0.0f;
            for (int32_t k = 0; k < 4; ++k) {
                in += flux(k, x - kDirs[k][0], y - kDirs[k][1]);
                out += m_flux[k].at(x, y);
            }
            const float w0 = m_water.at(x, y);
            const float w1 = std::clamp(w0 + (in - out) * kDt, 0.0f, 1.0f);
            m_water.at(x, y) = w1;
            // Half the sum of the net flows through two opposite edges: 0.4 to the right across
            // both, with nothing coming back, gives a vx of 0.4. A cell empty before and after the
            // step gets no velocity.
            const bool dry = (w0 + w1) * 0.5f == 0.0f;
            m_vx.at(x, y) = dry ? 0.0f : 0.5f * (flux(1, x - 1, y) - flux(0, x, y) - flux(0, x + 1, y) + flux(1, x, y));
            m_vy.at(x, y) = dry ? 0.0f : 0.5f * (flux(2, x, y - 1) - flux(3, x, y) - flux(3, x, y + 1) + flux(2, x, y));
        }
    }

    void rain()
    {
        for (int32_t y = 0; y < m_n; ++y)
            for (int32_t x = 0; x < m_n; ++x) {
                // Adds 0.005 to 0.01 of water per cell and step, with a separate draw for each
                // cell.
                const float r = 0.5f + m_random.nextUnit() * 0.5f;
                m_water.at(x, y) = std::clamp(m_water.at(x, y) + r * kDt, 0.0f, 1.0f);
            }
    }

    // Unlike in flow, the walk order shapes the result here: slopes read neighbouring heights that
    // cells visited earlier in the same walk may have changed.
    void erode()
    {
        shuffle();
        FloatGrid* layers[2] = {&m_top, &m_bottom};
        FloatGrid* soft[2] = {&m_topSoft, &m_bottomSoft};
        for (auto [x, y] : m_order) {
            const float vx = m_vx.at(x, y), vy = m_vy.at(x, y);
            // Differences span two cells and are not divided by that distance. At the border the
            // index is clamped, so the span there is one cell.
            const float gx = m_height.at(std::min(x + 1, m_n - 1), y) - m_height.at(std::max(x - 1, 0), y);
            const float gy = m_height.at(x, std::min(y + 1, m_n - 1)) - m_height.at(x, std::max(y - 1, 0));
            const float nl = std::sqrt(gx * gx + gy * gy + 1.0f);
            const float l1 = std::sqrt(1.0f + gx * gx), l2 = std::sqrt(1.0f + gy * gy);
            const float d1 = vx / l1, d2 = vy / l2;
            const float px = d1 / l1, py = d2 / l2, pz = d1 * gx / l1 + d2 * gy / l2;
            const float pp = px * px + py * py + pz * pz;
            const float speed = std::sqrt(vx * vx + vy * vy);
            const float dot = pp > 1e-5f ? (-px * gx - py * gy + pz) / nl * speed / std::sqrt(pp) : 0.0f;
            const float w = m_water.at(x, y);
            // Falls from 1 for a dry cell to 0 at a water level of 1; a level of 0.25 gives 0.75.
            const float depth = w <= 0.0f ? 1.0f : w >= 1.0f ? 0.0f : 1.0f - w;
            const float cap = speed * std::max(std::min(-dot, 1.0f), 0.0f) * depth;
            float s = m_sediment.at(x, y);
            if (cap > s) {
                // The top layer gives first, and the bottom one is reached only while the sediment
                // is still below capacity.
                for (int32_t i = 0; i < 2 && s < cap; ++i) {
                    float& l = layers[i]->at(x, y);
                    // Bounded by both the layer's thickness and the remaining gap, so the layer
                    // can't go negative and the sediment can't overshoot cap.
                    const float amount = l > 0.0f ? std::min(soft[i]->at(x, y) * 0.01f * (cap - s) * kDt, std::min(l, cap - s)) : 0.0f;
                    if (!(amount > 0.0f))
                        continue;
                    l -= amount;
                    m_height.at(x, y) = m_top.at(x, y) + m_bottom.at(x, y);
                    s += amount;
                    m_sediment.at(x, y) = s;
                    // s has just grown by a positive amount, so the division is defined. Softness
                    // mixes by share: if a quarter of the load is new, 0.2 carried and 0.6
                    // dissolved give 0.3.
                    const float f = amount / s;
                    m_sedimentSoft.at(x, y) = std::min(1.0f, (1.0f - f) * m_sedimentSoft.at(x, y) + soft[i]->at(x, y) * f);
                }
            } else if (cap < s) {
                const int32_t top = m_top.at(x, y) > 0.0f ? 0 : 1;
                const float carried = m_sedimentSoft.at(x, y);
                // Deposits go to the top layer unless it is empty and its softness exceeds that of
                // the sediment. With an empty top of softness 0.1, sediment of 0.3 settles on top
                // and sediment of 0.05 on the bottom layer.
                const int32_t k = top == 1 && !(soft[0]->at(x, y) <= carried) ? 1 : 0;
                const float amount = std::min(0.01f * carried * (s - cap) * kDt, s);
                float& l = layers[k]->at(x, y);
                l += amount;
                m_height.at(x, y) += amount;
                // An empty layer that received nothing would otherwise divide 0 by 0.
                if (l != 0.0f) {
                    const float f = amount / l;
                    soft[k]->at(x, y) = std::min(1.0f, (1.0f - f) * soft[k]->at(x, y) + f * carried);
                }
                m_sediment.at(x, y) = s - amount;
            }
        }
    }

    void transport()
    {
        // Each cell fetches sediment from where its velocity points back to: a vx of 2 looks 0.02
        // cells to the left. Results go to a second grid so that later cells still sample the old
        // values.
        for (int32_t y = 0; y < m_n; ++y)
            for (int32_t x = 0; x < m_n; ++x)
                m_scratch.at(x, y) = m_sediment.sampleBilinear(float(x) - m_vx.at(x, y) * kDt, float(y) - m_vy.at(x, y) * kDt);
        std::swap(m_sediment, m_scratch);
    }

    void evaporate()
    {
        for (int64_t i = 0; i < m_water.cellCount(); ++i)
            m_water.cells()[i] = std::max(0.0f, m_water.cells()[i]);
    }

    void thermal()
    {
        static constexpr int32_t kNeighbours[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
        for (int32_t y = 0; y < m_n; ++y)
            for (int32_t x = 0; x < m_n; ++x) {
                float lowest = m_height.at(x, y);
                int32_t lx = x, ly = y;
                for (const auto& d : kNeighbours) {
                    // Clamping turns an off-grid neighbour into a border cell, possibly the cell
                    // itself, which is never strictly lower and so can't be chosen.
                    const int32_t nx = std::clamp(x + d[0], 0, m_n - 1), ny = std::clamp(y + d[1], 0, m_n - 1);
                    if (m_height.at(nx, ny) < lowest) {
                        lowest = m_height.at(nx, ny);
                        lx = nx;
                        ly = ny;
                    }
                }
                const float drop = m_height.at(x, y) - lowest;
                // A quarter of the drop moves to the lowest neighbour: 0.9 beside 0.3 becomes 0.75
                // and 0.45. Heights change in place, so cells later in the row order see the
                // result.
                if ((lx != x || ly != y) && drop > 0.5f) {
                    m_height.at(x, y) = std::clamp(m_height.at(x, y) - drop * 0.25f, 0.0f, 1.0f);
                    m_height.at(lx, ly) = std::clamp(m_height.at(lx, ly) + drop * 0.25f, 0.0f, 1.0f);
                }
            }
    }

    int32_t m_n;
    FloatGrid m_top, m_bottom, m_topSoft, m_bottomSoft, m_water, m_sediment, m_sedimentSoft, m_height;
    FloatGrid m_vx, m_vy, m_scratch;
    // One grid per row of kDirs, holding each cell's outflow in that direction; the values carry
    // over from one iteration to the next.
    FloatGrid m_flux[4];
    kj::Random m_random;
    std::vector<std::pair<int32_t, int32_t>> m_order;
};

void BM_ErosionReferenceLoop(benchmark::State& state)
{
    const FloatGrid terrain = erosionTerrain();
    // Construction, with its grid allocations and first shuffle, falls inside the timing, as
    // building the nodes does in the benchmark above.
    for (auto _ : state) {
        ReferenceErosion erosion(terrain, 3);
        erosion.run();
        benchmark::DoNotOptimize(erosion.height().cells());
    }
    setErosionCounter(state);
}
BENCHMARK(BM_ErosionReferenceLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

