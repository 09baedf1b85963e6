// The whole sample continent ("Worlds/World-Trevinor.txt" on the game's data: maps, forests, population and
// world files) on one thread, eight and all, the one-thread row being the yardstick of the
// parallel ones. The world's steps run on teams of the row's size, fixed. KJ_CONTINENT_2048=1 adds the same
// continent grown to 2048 x 2048 cells (its node list at that resolution); it takes a while, so
// the test suite's short run leaves it out. On a busy machine OMP_WAIT_POLICY=passive keeps the
// workers waiting at a barrier from spinning on the cores the others need. KJ_CONTINENT_STEPS=1
// leaves the generator's log, with the time of each step, on standard error.
#include "engine/core/AutoPtr.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/io/FileSystem.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/text/ConfigParser.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/StoryGenerator.h"
#include "world/WorldParams.h"
#include "world/WorldRoadSettings.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/BrushLibrary.h"
#include "worldgen/GenNode.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/MapObject.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include "FixedTeams.h"
#include "QuietStderr.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <string>

namespace {

const char kTemplates[] = R"(
EntrancePortal { TransformComponent {} NameComponent {} SpawnBoundingBoxComponent { type = Box halfExtents = (1, 1, 1) } }
Well { TransformComponent {} }
Haystack { TransformComponent {} }
CryptHatch { TransformComponent {} }
Rock { TransformComponent {} }
Boulder { TransformComponent {} }
OakTree { TransformComponent {} }
HazelBush { TransformComponent {} }
BirchTree { TransformComponent {} }
SpruceTree { TransformComponent {} }
Shrine { TransformComponent {} }
GraveDigSpot { TransformComponent {} }
)";

class NamedText : public kj::MemoryInStream {
public:
    explicit NamedText(const char* text) : kj::MemoryInStream(text, int32_t(std::strlen(text))), m_name("bench.txt") {}
    const kj::String& getName() const override { return m_name; }

private:
    kj::String m_name;
};

// The game's data folder as the files below it, as the data archive gives them.
class DataFolder : public kj::FileSystem {
public:
    void addDirectoryListener(const char*, kj::DirectoryListener*) override {}
    void removeDirectoryListener(const char*, kj::DirectoryListener*) override {}
    bool exists(const char* path) override { return disk().exists(full(path).c_str()); }
    int64_t getFileSize(const char* path) override { return disk().getFileSize(full(path).c_str()); }
    uint64_t getModificationTime(const char* path) override { return disk().getModificationTime(full(path).c_str()); }
    kj::FileDate getModificationDate(const char* path) override
    {
        return disk().getModificationDate(full(path).c_str());
    }
    kj::Array<kj::String> listFiles(const char* directory, bool recursive) override
    {
        return disk().listFiles(full(directory).c_str(), recursive);
    }
    kj::AutoPtr<kj::InStream> openRead(const char* path) override { return disk().openRead(full(path).c_str()); }
    kj::AutoPtr<kj::OutStream> openWrite(const char*) override { throw kj::IOException("read only"); }
    bool copyFile(const char*, const char*) override { return false; }
    bool deleteFile(const char*) override { return false; }
    bool unimplemented12() override { return false; }

private:
    static kj::WinFileSystem& disk() { return kj::WinFileSystem::instance(); }
    static std::string full(const char* path) { return std::string(KJ_DATA_SOURCE_DIR "/") + path; }
};

// A folder of its own as the working directory while it lives, for the world files and "Debug".
class ScratchFolder {
public:
    ScratchFolder()
        : m_previous(std::filesystem::current_path()),
          m_path(std::filesystem::temp_directory_path() / ("kj-continent-bench-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_path);
        std::filesystem::current_path(m_path);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder()
    {
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

// The continent reads its ground from the world map; the renderer's terrain is not used.
const Terrain& noTerrain()
{
    alignas(64) static unsigned char storage[64];
    return *reinterpret_cast<const Terrain*>(storage);
}

void BM_Continent(benchmark::State& state, int32_t cells)
{
    const int threads = state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0));
    state.counters["threads"] = fixTeams(threads);
    const char* error = nullptr;
    kj::gpu::Device* device = kj::gpu::createGlDevice(16, 16, &error);
    if (!device) {
        state.SkipWithError(error ? error : "no OpenGL device for the roads");
        return;
    }
    ScratchFolder scratch;
    // KJ_CONTINENT_STEPS=1 keeps the generator's log (the time of each step) on standard error.
    const char* steps = std::getenv("KJ_CONTINENT_STEPS");
    std::optional<QuietStderr> quiet;
    if (!(steps && std::strcmp(steps, "1") == 0))
        quiet.emplace();
    kj::WinFileSystem disk;
    DataFolder data;
    BiomeParams biomeParams;
    ConfigParser(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-Biome.txt", &disk).parse(&biomeParams);
    WorldParams worldParams;
    ConfigParser(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-World.txt", &disk).parse(&worldParams);
    NamedText text(kTemplates);
    kj::AutoPtr<kj::EntityTemplateLibrary> library = kj::EntityTemplateParser().loadLibrary(text);
    GameConfig config;
    int64_t objectCount = 0;

    for (auto _ : state) {
        state.PauseTiming();
        GeneratorParams description;
        ConfigParser(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Worlds/World-Trevinor.txt", &disk).parse(&description);
        auto* continent = dynamic_cast<GenWorldContinent*>(description.worldGen.get());
        if (!continent) {
            state.SkipWithError("the sample world is not a continent");
            break;
        }
        continent->threadCount = threads;
        kj::Vector3<float> worldSize = description.worldSize;
        if (cells != 0) {
            for (kj::AutoPtr<GenNode>& node : continent->terrain.nodes)
                if (node->resolution)
                    node->resolution = kj::Vector2<int32_t>(cells, cells);
            worldSize.x = worldSize.y = float(cells) * worldParams.tileScale;
        }
        EntityFactory factory(library.get(), &config, &worldParams, {worldSize.x, worldSize.y});
        BrushLibrary brushes(kj::String(KJ_DATA_SOURCE_DIR "/Brushes"));
        StoryGenerator story(7u);
        kj::Hash<kj::String, int32_t> portalCounts, instanceCounts;
        WorldMap map;
        WorldGenContext context;
        context.worldSize = &worldSize;
        context.worldMap = &map;
        context.worldId = WorldId("Trevinor");
        context.seed = 20240u;
        context.tileScale = worldParams.tileScale;
        context.waterLevel = description.waterLevel;
        context.worldParams = &worldParams;
        context.generatorParams = &description;
        context.biomeParams = &biomeParams;
        context.biomeTable = BiomeTable::create(biomeParams);
        context.brushLibrary = &brushes;
        context.storyGenerator = &story;
        context.portalCounts = &portalCounts;
        context.worldInstanceCounts = &instanceCounts;
        context.contentDirectory = "Mods/Trevinor";
        context.dataFiles = &data;
        context.roadDevice = device;
        context.roads = roadSettingsOf(worldParams);
        state.ResumeTiming();

        continent->generateMaps(context, kj::String(), map, false, true, false);
        kj::Array<kj::AutoPtr<MapObjectBase>> objects;
        continent->populate(objects, context, noTerrain(), factory);
        objectCount = objects.count();

        state.PauseTiming();
        objects.clear();
        state.ResumeTiming();
    }
    state.counters["objects"] = double(objectCount);
    delete device;
}

void BM_SampleContinent(benchmark::State& state)
{
    BM_Continent(state, 0);
}
BENCHMARK(BM_SampleContinent)->Arg(1)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

const bool g_large = [] {
    const char* large = std::getenv("KJ_CONTINENT_2048");
    if (large && std::strcmp(large, "1") == 0)
        benchmark::RegisterBenchmark("BM_Continent2048", [](benchmark::State& state) { BM_Continent(state, 2048); })
            ->Arg(1)
            ->Arg(8)
            ->Arg(0)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    return true;
}();

} // namespace
