// The sample continent node list at 2048 x 2048 (the node list logs each node's time to stderr)
// and the erosion node per million cell iterations, on one thread and on all.
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldGenContext.h"

#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ReflectParser.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

void setThreads(benchmark::State& state)
{
    omp_set_num_threads(state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0)));
}

std::string continentText()
{
    std::ifstream file(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Terrain-Continent.txt");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void BM_Continent2048(benchmark::State& state)
{
    setThreads(state);
    const std::string text = continentText();
    kj::Vector3<float> worldSize{4096.0f, 4096.0f, 100.0f};
    WorldGenContext world;
    world.worldSize = &worldSize;
    world.waterLevel = 20.0f;
    BiomeParams biomes;
    for (const char* name : {"Sea", "Beach", "Tundra", "Snow", "Steppe", "Grass", "Forest", "Desert", "Savanna", "Jungle",
                             "Swamp"}) {
        GenBiome biome;
        biome.name = name;
        biomes.biomes.append(biome);
    }
    world.biomeTable = BiomeTable::create(biomes);
    for (auto _ : state) {
        GenTerrainParams terrain;
        kj::ReflectParser parser;
        parser.setSource("Terrain-Continent.txt", text.c_str());
        parser.parseValue(&terrain, kj::typeOf<GenTerrainParams>());
        for (kj::AutoPtr<GenNode>& node : terrain.nodes)
            if (node->resolution)
                node->resolution = kj::Vector2<int32_t>(2048, 2048);
        GenNodeContext context(&world);
        WorldMap map;
        runGenNodes(context, terrain.nodes, 42, map);
        benchmark::DoNotOptimize(map.heights.cells());
    }
}
BENCHMARK(BM_Continent2048)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// Defines "out" as a copy of the grid.
class Given : public GenNode {
public:
    explicit Given(const FloatGrid& grid) : m_grid(grid) { resolution = kj::Vector2<int32_t>(grid.width(), grid.height()); }
    void run(GenNodeContext& context, uint32_t, WorldMap&) override { *context.createFloatOutput("out") = m_grid; }

private:
    FloatGrid m_grid;
};

void BM_ErosionPerMillionCellIterations(benchmark::State& state)
{
    setThreads(state);
    constexpr int32_t kSize = 512;
    constexpr int32_t kIterations = 8;
    FloatGrid terrain(kSize, kSize, 0.0f);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
            terrain.at(x, y) = 0.5f * float(x + y) / float(2 * kSize);
    for (auto _ : state) {
        kj::Array<kj::AutoPtr<GenNode>> nodes;
        for (const char* port : {"heightLayerFirst", "softnessLayerFirst", "heightLayerSecond", "softnessLayerSecond",
                                 "water", "sediment", "sedimentSoftness"}) {
            GenNode* given = new Given(port == std::string("heightLayerFirst") ? terrain : FloatGrid(kSize, kSize, 0.1f));
            given->output.insert(kj::String("out"), kj::String(port));
            nodes.append(kj::AutoPtr<GenNode>(given));
        }
        auto* erosion = new FilterErosion();
        for (const char* port : {"heightLayerFirst", "softnessLayerFirst", "heightLayerSecond", "softnessLayerSecond",
                                 "water", "sediment", "sedimentSoftness"})
            erosion->input.insert(kj::String(port), kj::String(port));
        erosion->output.insert(kj::String("heightMap"), kj::String("eroded"));
        for (const char* port : {"heightLayerFirst", "softnessLayerFirst", "heightLayerSecond", "softnessLayerSecond",
                                 "water", "sediment", "sedimentSoftness"})
            erosion->output.insert(kj::String(port), kj::String((std::string(port) + "Out").c_str()));
        erosion->waterErosionParams.iterations = kIterations;
        erosion->waterErosionParams.rainAmountRange = {0.5f, 1.0f};
        erosion->waterErosionParams.rainDurationInIterations = kIterations;
        nodes.append(kj::AutoPtr<GenNode>(erosion));
        GenNodeContext context;
        WorldMap map;
        runGenNodes(context, nodes, 3, map);
    }
    const double cellIterations = double(kSize) * kSize * kIterations;
    state.counters["s_per_million"] =
        benchmark::Counter(cellIterations / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ErosionPerMillionCellIterations)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

