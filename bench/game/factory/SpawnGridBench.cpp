// One streaming update of the entity factory over 100,000 waiting descriptions in a 256 x 256
// grid, the player moving 4 units an update along a circle, the frame's spawns (at most 40)
// despawned and filed again by the next update; against a plain sort of the same descriptions by
// their distance from the player, in the same run.
#include "game/factory/EntityFactory.h"

#include "data/components/CharacterComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/math/Random.h"
#include "game/GameConfig.h"
#include "world/WorldParams.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int kDescriptions = 100000;
constexpr float kWorldSize = 256.0f * 32.0f; // 256 cells of 32 units each way

// Spawned entities go back to the grid at the next update.
class StreamingFactory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;

    kj::Entity* spawnEntity(kj::EntityTransaction&, const SpawnEntityInfo&, int32_t entityId) override
    {
        spawned.push_back(entityId);
        ++spawnedThisFrame;
        return nullptr;
    }
    SpawnEntityInfo* despawnEntity(kj::EntityTransaction&, const int32_t& entityId, bool) override
    {
        return getSpawnEntityInfo(entityId);
    }

    std::vector<int32_t> spawned;
};

struct World {
    World()
    {
        kj::EntityDatabase::clear();
        for (const char* name : {"Tree", "Wolf"}) {
            kj::AutoPtr<kj::EntityTemplate> made(new kj::EntityTemplate(name));
            kj::EntityTemplate::ComponentEntry hide;
            hide.type = kj::typeOf<HideComponent>();
            hide.prototype.reset(new HideComponent());
            made->addComponent(hide);
            if (name[0] == 'W') {
                kj::EntityTemplate::ComponentEntry motion;
                motion.type = kj::typeOf<CharacterMotionComponent>();
                motion.prototype.reset(new CharacterMotionComponent());
                made->addComponent(motion);
            }
            library.add(std::move(made));
        }
        factory.reset(new StreamingFactory(&library, &config, &params, {kWorldSize, kWorldSize}));
        kj::Random random;
        random.seed(1234);
        const auto fraction = [&random] { return random.nextUnit(); };
        for (int i = 0; i < kDescriptions; ++i) {
            kj::SharedPtr<SpawnEntityInfo> info(new SpawnEntityInfo());
            info->entityId = i;
            info->templateName = i % 4 == 0 ? "Wolf" : "Tree";
            info->position = {fraction() * kWorldSize, fraction() * kWorldSize, 0.0f};
            factory->spawnInfos.append(info);
            factory->addToSpawnGrid(info.get(), i);
        }
    }

    // The player's position after step updates.
    static kj::Vector3<float> playerAt(int64_t step)
    {
        const float angle = float(step % 3142) * (4.0f / 2000.0f);
        return {kWorldSize / 2 + 2000.0f * std::cos(angle), kWorldSize / 2 + 2000.0f * std::sin(angle), 0.0f};
    }

    kj::EntityTemplateLibrary library;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<StreamingFactory> factory;
};

void BM_StreamingUpdate(benchmark::State& state)
{
    World world;
    StreamingFactory& factory = *world.factory;
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    int64_t step = 0;
    int64_t spawns = 0;
    for (auto _ : state) {
        const kj::Vector3<float> player = World::playerAt(step++);
        for (int32_t id : factory.spawned)
            factory.despawnQueue.append(id);
        spawns += int64_t(factory.spawned.size());
        factory.spawned.clear();
        factory.update(transaction, &player, false);
    }
    state.counters["spawns/update"] = benchmark::Counter(double(spawns) / double(std::max<int64_t>(step, 1)));
}
BENCHMARK(BM_StreamingUpdate)->Unit(benchmark::kMicrosecond);

// The yardstick: every description sorted by its distance from the player.
void BM_SortByDistance(benchmark::State& state)
{
    World world;
    std::vector<std::pair<float, int32_t>> order(kDescriptions);
    int64_t step = 0;
    for (auto _ : state) {
        const kj::Vector3<float> player = World::playerAt(step++);
        for (int32_t i = 0; i < kDescriptions; ++i) {
            const kj::Vector3<float> d = world.factory->spawnInfos[i]->position - player;
            order[std::size_t(i)] = {d.x * d.x + d.y * d.y + d.z * d.z, i};
        }
        std::sort(order.begin(), order.end());
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_SortByDistance)->Unit(benchmark::kMicrosecond);

} // namespace
