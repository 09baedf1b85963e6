// Populating 10,000 map objects from a spawner (names, jitter, angles, scale, entity data from the
// story generator, the objects themselves) and registering each with the entity factory's spawn
// grid, against pushing the same 10,000 spawn descriptions into a plain std::vector: the cost of
// placing and filing an object over storing its description. ns_per_object is the time of one
// object.
#include "data/SpawnEntityInfo.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/io/MemoryStream.h"
#include "engine/math/Random.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/StoryGenerator.h"
#include "world/WorldParams.h"
#include "worldgen/MapObject.h"
#include "worldgen/SpawnGround.h"
#include "worldgen/Spawners.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include "QuietStderr.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Both benchmarks start from a Population, which owns the factory, the story generator and a
// spawner set up to make a fixed number of objects. The registering one times populate and then
// each object's spawn into the factory; the plain one makes its objects once, before the loop,
// turns them into descriptions and times only the copying into a vector. Both seed their random
// generator with the same number and divide by the same object count, so their rows can be set
// side by side.
constexpr int32_t kObjects = 10000;

// The names here must match those in spawner.objects, which refers to the templates by name.
const char kTemplates[] = R"(
Wolf { TransformComponent {} }
Birch { TransformComponent {} HideComponent { hideMax = 40 } }
Rock { TransformComponent {} HideComponent { hideMax = 20 } }
)";

class NamedText : public kj::MemoryInStream {
public:
    explicit NamedText(const char* text) : kj::MemoryInStream(text, int32_t(std::strlen(text))), m_name("bench.txt") {}
    const kj::String& getName() const override { return m_name; }

private:
    kj::String m_name;
};

// The factory and the context hold addresses of other members, so a Population must stay where it
// was built: a copy or move would leave them pointing into the old one. Members are destroyed in
// reverse order, so the factory goes before the params, config and library it was given.
struct Population {
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<EntityFactory> factory;
    StoryGenerator story{7};
    kj::Hash<kj::String, int32_t> portalCounts;
    kj::Vector3<float> worldSize{1024.0f, 1024.0f, 100.0f};
    WorldMap worldMap;
    WorldGenContext context;
    SpawnerObject spawner;

    Population()
    {
        // Without a data archive beside the benchmark the factory warns that it has no inventory
        // configuration; the objects do not need one.
        QuietStderr quiet;
        NamedText text(kTemplates);
        kj::EntityTemplateParser parser;
        library = parser.loadLibrary(text);
        factory.reset(new EntityFactory(library.get(), &config, &params, {1024.0f, 1024.0f}));
        // 128 cells at a tileScale of 8 span 1024 units, the same as worldSize.
        worldMap.heights = FloatGrid(128, 128, 0.25f);
        context.worldSize = &worldSize;
        context.worldMap = &worldMap;
        context.tileScale = 8.0f;
        context.storyGenerator = &story;
        context.portalCounts = &portalCounts;
        spawner.objects = {kj::String("Wolf"), kj::String("Birch"), kj::String("Rock")};
        // Equal ends pin the count to kObjects, the number the per-object counters divide by.
        spawner.objectCountRange = kj::Vector2<int32_t>(kObjects, kObjects);
        // Around the centre of 512 that populate passes, this jitter gives 12 to 1012, inside the
        // 1024-unit world.
        spawner.positionJitterMin = kj::Vector3<float>(-500.0f, -500.0f, 0.0f);
        spawner.positionJitterMax = kj::Vector3<float>(500.0f, 500.0f, 0.0f);
        spawner.scaleRange = kj::Vector2<float>(0.8f, 1.2f);
    }

    kj::Array<kj::AutoPtr<MapObjectBase>> populate(kj::Random& random)
    {
        SpawnResult result;
        spawner.spawn(result, *factory, context, kj::Vector3<float>(512.0f, 512.0f, 0.0f), kj::Quaternion(),
                      SpawnGround::ofContext(context), SpawnAccept(), random);
        // Dereferencing gives an lvalue, so without the move the return would ask for a copy of an
        // array of owning pointers.
        return std::move(*result);
    }
};

// The description a map object's spawn hands to the factory.
SpawnEntityInfo descriptionOf(const MapObject& object)
{
    SpawnEntityInfo info;
    info.position = object.position;
    info.orientation = object.orientation;
    info.templateName = object.getName();
    info.putToSleepOnInit = true;
    info.persistentData = object.persistentData;
    info.scaleFactor = object.scale;
    info.snapMode = object.snapMode;
    return info;
}

void populateAndRegister(benchmark::State& state)
{
    Population world;
    kj::Random random;
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied outside the timing, so registrations don't pile up from one iteration to the
        // next.
        world.factory->clearSpawnInfos();
        // Restarts the same sequence of draws for each iteration; the story generator's own state
        // is not reset here.
        random.seed(99u);
        state.ResumeTiming();
        kj::Array<kj::AutoPtr<MapObjectBase>> objects = world.populate(random);
        for (kj::AutoPtr<MapObjectBase>& object : objects)
            benchmark::DoNotOptimize(object->spawn(nullptr, *world.factory, false, false, SpawnFilter()));
        state.PauseTiming();
        // Done while paused, as the objects would otherwise be destroyed at the end of the scope,
        // with the clock running.
        objects.clear();
        state.ResumeTiming();
    }
    // Rate and invert together give measured time over objects: 3 iterations in 0.06 s are 0.06 /
    // 30,000, or 2 microseconds each.
    state.counters["ns_per_object"] = benchmark::Counter(double(state.iterations()) * kObjects,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(populateAndRegister)->Unit(benchmark::kMillisecond);

void plainArray(benchmark::State& state)
{
    Population world;
    kj::Random random;
    random.seed(99u);
    std::vector<SpawnEntityInfo> descriptions;
    {
        // The inner scope frees the map objects before timing starts. The static_cast below is
        // unchecked and relies on the spawner yielding only MapObject instances.
        kj::Array<kj::AutoPtr<MapObjectBase>> objects = world.populate(random);
        for (const kj::AutoPtr<MapObjectBase>& object : objects)
            descriptions.push_back(descriptionOf(static_cast<const MapObject&>(*object)));
    }
    std::vector<SpawnEntityInfo> pushed;
    for (auto _ : state) {
        state.PauseTiming();
        // A new vector rather than clear(), which keeps the capacity: each timed run thus pays for
        // growing from nothing.
        pushed = std::vector<SpawnEntityInfo>();
        state.ResumeTiming();
        for (const SpawnEntityInfo& info : descriptions)
            pushed.push_back(info);
        benchmark::DoNotOptimize(pushed.data());
        state.PauseTiming();
        pushed.clear();
        state.ResumeTiming();
    }
    state.counters["ns_per_object"] = benchmark::Counter(double(state.iterations()) * kObjects,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(plainArray)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
