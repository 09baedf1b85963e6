// The main thread's part of a save of a world the size of the sample continent's maps (height,
// biome, landscape and occupation grids of 1024 x 1024, a fog of war of 256 x 256, an empty entity
// factory): the save file, the entity files, the fog of war and the "Data" cache serialised, the
// static-entity cache checked. The yardstick is the frame it must fit in, 16 ms.
//
// And the fog-of-war block of that world, against zlib's compress of the same bytes.
#include "engine/entity/EntityTemplate.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "session/NewWorld.h"
#include "session/SaveFiles.h"
#include "session/SaveWriter.h"
#include "world/WorldParams.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldMap.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int32_t kGrid = 1024;
constexpr int32_t kFog = 256;

// A fog of war revealed along a winding path, as a player leaves it.
BitGrid sampleFog()
{
    BitGrid fog;
    fog.setSize(kFog, kFog);
    fog.fill(true);
    uint32_t seed = 12345;
    int32_t x = kFog / 2;
    int32_t y = kFog / 2;
    for (int step = 0; step < 20000; ++step) {
        seed = seed * 1664525u + 1013904223u;
        x = std::clamp(x + int32_t(seed >> 30) - 1, 0, kFog - 1);
        y = std::clamp(y + int32_t((seed >> 28) & 3) - 1, 0, kFog - 1);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                fog.set(x + dx, y + dy, false);
    }
    return fog;
}

struct SampleWorld {
    SampleWorld()
    {
        char pattern[] = "/tmp/kj-save-bench-XXXXXX";
        folder = mkdtemp(pattern);
        record.worldMap = kj::SharedPtr<WorldMap>(new WorldMap);
        WorldMap& map = *record.worldMap;
        map.worldId = WorldId("World-Trevinor");
        map.displayName = "The River Country";
        map.version = currentSaveVersion;
        map.heights = FloatGrid(kGrid, kGrid);
        map.biomes = Grid16(kGrid, kGrid);
        map.landscape = Grid16(kGrid, kGrid);
        map.occupation = Grid16(kGrid, kGrid);
        for (int32_t y = 0; y < kGrid; ++y)
            for (int32_t x = 0; x < kGrid; ++x) {
                map.heights.at(x, y) = 0.5f + 0.25f * std::sin(x * 0.01f) * std::cos(y * 0.013f);
                map.biomes.at(x, y) = uint16_t((x / 64 + y / 48) % 9);
                map.landscape.at(x, y) = uint16_t((x / 32) % 5);
                map.occupation.at(x, y) = uint16_t(((x / 100) * (y / 100)) % 7);
            }
        map.fogOfWar = sampleFog();
        record.entityFactory =
            kj::SharedPtr<EntityFactory>(new EntityFactory(&library, &config, &params, {2048.0f, 2048.0f}));
    }
    ~SampleWorld() { std::filesystem::remove_all(folder); }

    std::string folder;
    kj::EntityTemplateLibrary library;
    GameConfig config;
    WorldParams params;
    NewWorld record;
};

void BM_SaveMainThreadStall(benchmark::State& state)
{
    SampleWorld world;
    const kj::String savePath = (world.folder + "/3").c_str();
    SaveHeaderAndData save;
    save.header.version = currentSaveVersion;
    for (auto _ : state) {
        SaveOperation operation;
        operation.savePath = savePath;
        operation.saveFile = encodeSaveFile(save);
        SaveWorldFiles& files = operation.worlds.emplace();
        files.paths = makeSavePaths(savePath, "World-Trevinor");
        serialiseSaveWorld(world.record, files);
        // The save thread's part, outside the stall.
        state.PauseTiming();
        kj::String error;
        if (!finishSaveFiles(operation, startSaveFiles(operation, &error)))
            state.SkipWithError("the save failed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveMainThreadStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_FogOfWarBlock(benchmark::State& state)
{
    const BitGrid fog = sampleFog();
    std::size_t bytes = 0;
    for (auto _ : state) {
        kj::Array<uint8_t> file = fog.encodeFile();
        bytes = std::size_t(file.size());
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FogOfWarBlock)->Unit(benchmark::kMicrosecond);

void BM_ZlibCompressFog(benchmark::State& state)
{
    const BitGrid fog = sampleFog();
    const uLong size = uLong(fog.words().count()) * 4;
    std::string out(compressBound(size), '\0');
    uLongf written = 0;
    for (auto _ : state) {
        written = uLongf(out.size());
        compress(reinterpret_cast<Bytef*>(out.data()), &written, reinterpret_cast<const Bytef*>(fog.words().data()),
                 size);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(written + 12);
}
BENCHMARK(BM_ZlibCompressFog)->Unit(benchmark::kMicrosecond);

} // namespace
