// A frame of 1,000 entities of the shipped templates spawned from their descriptions, committed,
// despawned back into their descriptions (state stored) and committed again. The time is per
// entity: one spawn and one despawn. spawnAndDespawnWithBodies does the same in a physics world,
// building and giving back the entities' bodies; the step that applies the queues between
// frames is not timed.
#include "game/factory/EntityFactory.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/WinFileSystem.h"
#include "engine/physics/PhysicsContext.h"
#include "game/GameConfig.h"
#include "game/EntityTemplateFiles.h"
#include "world/WorldParams.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

constexpr int kEntities = 1000;
const char* const kTemplates[] = {"Sheep", "Wolf", "Hare", "Reeds", "Forge", "SilverCoin"};

void run(benchmark::State& state, bool withBodies)
{
    if (chdir(KJ_DATA_SOURCE_DIR) != 0) {
        state.SkipWithError("no data directory");
        return;
    }
    kj::EntityDatabase::clear();
    kj::AutoPtr<kj::EntityTemplateLibrary> library = loadEntityTemplates(kj::WinFileSystem::instance(), nullptr);
    GameConfig config;
    WorldParams params;
    // Declared before the factory's entities are made: they give their bodies back to it.
    kj::PhysicsContext physics;
    EntityFactory factory(library.get(), &config, &params, {1024.0f, 1024.0f});
    if (withBodies) {
        physics.createScene({1024.0f, 1024.0f, 1024.0f}, {0.0f, 0.0f, -20.0f});
        factory.physics = &physics;
    }
    for (int i = 0; i < kEntities; ++i) {
        SpawnEntityInfo info;
        info.templateName = kTemplates[i % std::size(kTemplates)];
        if (!library->getTemplate(info.templateName.cStr())) {
            state.SkipWithError("a sample template is missing");
            return;
        }
        info.position = {float(i % 32) * 30.0f, float(i / 32) * 30.0f, 0.0f};
        factory.addSpawnInfo(info);
    }
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    for (auto _ : state) {
        for (int32_t id = 0; id < kEntities; ++id)
            factory.spawnEntity(transaction, *factory.spawnInfos[id], id);
        transaction.commit();
        for (int32_t id = 0; id < kEntities; ++id)
            benchmark::DoNotOptimize(factory.despawnEntity(transaction, id, true));
        transaction.commit();
        if (withBodies) {
            state.PauseTiming();
            physics.startSimulation(1.0f / 60.0f);
            physics.finishSimulation();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
    state.counters["ns_per_entity"] = benchmark::Counter(double(state.iterations()) * kEntities,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    kj::EntityDatabase::clear();
}

void spawnAndDespawn(benchmark::State& state) { run(state, false); }
void spawnAndDespawnWithBodies(benchmark::State& state) { run(state, true); }
BENCHMARK(spawnAndDespawn)->Unit(benchmark::kMillisecond);
BENCHMARK(spawnAndDespawnWithBodies)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
