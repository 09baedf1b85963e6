// The world tick over 100,000 entities, and its own views at work.
//
// - Tick: one tick with every rule slot empty, over 100,000 committed entities (every one with
//   a transform; some also with particles, growth, swarm targets, sleep or actions, so that the
//   tick's views are full), with the 41 shared views and the tick's 13 registered. A second run
//   has the tick's own steps ask their questions (every answer no), so that it walks the
//   particle, locator and king views. Target: under 1 ms.
// - Add and remove: a swarm target added to each of 10,000 live entities and committed, then
//   removed and committed, against the same in the sparse-set registry with a non-owning group
//   per registered view's filter.
// - Iteration: the swarm-target cursors of 100,000 entities read, against the registry's group
//   of the same filter with its components looked up. Target: within 2 times the registry.
#include "SparseSetRegistry.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/render/Camera.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kTickEntities = 100000;
constexpr int32_t kChangedEntities = 10000;

// Makes every tick view, so that each is registered before the entities come.
void makeTickViews()
{
    tick::farTextView();
    tick::transitionView();
    tick::removeSimpleParticleView();
    tick::dartingView();
    tick::treasureLocatorView();
    tick::growthView();
    tick::defendedView();
    tick::swarmTargetView();
    tick::swarmView();
    tick::criticalHitView();
    tick::eldestKingView();
    tick::sleepView();
    tick::actionView();
}

template <class T>
void add(kj::Entity* entity)
{
    entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new T()));
}

// Entities of the tick benchmark: a transform each, and one more kind in turn.
void commitWorld(int32_t count)
{
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    for (int32_t id = 0; id < count; ++id) {
        kj::Entity* e = transaction.createEntity(id, nullptr);
        add<TransformComponent>(e);
        switch (id % 8) {
        case 0: add<ParticleComponent>(e); break;
        case 1: add<GrowthComponent>(e); break;
        case 2: add<SwarmTargetComponent>(e); break;
        case 3: add<SleepComponent>(e); break;
        case 4: add<ActionComponent>(e); break;
        case 5: add<TreasureLocatorComponent>(e); break;
        default: add<PhysicsComponent>(e); break;
        }
    }
    transaction.commit();
}

void runTicks(benchmark::State& state, bool isAsking)
{
    kj::EntityDatabase::clear();
    makeTickViews();
    commitWorld(kTickEntities);
    WorldBubble::Impl world;
    if (isAsking) {
        world.tickRules.isParticleEffectFinished = [](const ParticleComponent&) { return false; };
        world.tickRules.hasLocatorFinished = [](TickContext&, const tick::TreasureLocatorViewCursor&) { return false; };
        world.tickRules.doesKingWake = [](TickContext&, const tick::EldestKingViewCursor&) { return false; };
    }
    PerspectiveCamera camera;
    for (auto _ : state)
        world.updateTick(0.016f, 0.016f, false, 1.0f, camera);
    state.counters["entities"] = double(kj::EntityDatabase::entities().count());
    kj::EntityDatabase::clear();
}

void BM_EmptyTick(benchmark::State& state) { runTicks(state, false); }
BENCHMARK(BM_EmptyTick)->Unit(benchmark::kMicrosecond);

void BM_EmptyTickAskingOwnSteps(benchmark::State& state) { runTicks(state, true); }
BENCHMARK(BM_EmptyTickAskingOwnSteps)->Unit(benchmark::kMicrosecond);

// ---- Add and remove -------------------------------------------------------------------------

void BM_TickCursorsAddRemove(benchmark::State& state)
{
    kj::EntityDatabase::clear();
    makeTickViews();
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    std::vector<kj::Entity*> entities(kChangedEntities);
    for (int32_t id = 0; id < kChangedEntities; ++id) {
        entities[std::size_t(id)] = transaction.createEntity(id, nullptr);
        add<TransformComponent>(entities[std::size_t(id)]);
    }
    transaction.commit();
    for (auto _ : state) {
        for (kj::Entity* e : entities)
            transaction.addComponent(e, kj::AutoPtr<kj::ComponentBase>(new SwarmTargetComponent()));
        transaction.commit();
        for (kj::Entity* e : entities)
            transaction.removeComponent(e, SwarmTargetComponent::s_typeId);
        transaction.commit();
    }
    if (tick::swarmTargetView().count() != 0)
        state.SkipWithError("swarm targets left behind");
    state.SetItemsProcessed(state.iterations() * kChangedEntities);
    state.counters["views"] = double(kj::EntityDatabase::views().count());
    kj::EntityDatabase::clear();
}
BENCHMARK(BM_TickCursorsAddRemove)->Unit(benchmark::kMillisecond);

// A group for each registered view's filter that requires something.
void makeGroups(bench::Registry& registry, std::size_t entityCount)
{
    for (const kj::EntityView* view : kj::EntityDatabase::views())
        if (view->m_filter.m_required.any())
            registry.group(view->m_filter, entityCount);
}

void BM_RegistryAddRemove(benchmark::State& state)
{
    makeTickViews();
    bench::Registry registry;
    for (bench::EntityId e = 0; e < bench::EntityId(kChangedEntities); ++e)
        registry.emplace<TransformComponent>(e);
    makeGroups(registry, kChangedEntities);
    for (auto _ : state) {
        for (bench::EntityId e = 0; e < bench::EntityId(kChangedEntities); ++e)
            registry.emplace<SwarmTargetComponent>(e);
        benchmark::ClobberMemory();
        for (bench::EntityId e = 0; e < bench::EntityId(kChangedEntities); ++e)
            registry.remove<SwarmTargetComponent>(e);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChangedEntities);
    state.counters["groups"] = double(registry.groupCount());
}
BENCHMARK(BM_RegistryAddRemove)->Unit(benchmark::kMillisecond);

// ---- Iteration ------------------------------------------------------------------------------

void BM_TickCursorIteration(benchmark::State& state)
{
    kj::EntityDatabase::clear();
    makeTickViews();
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    for (int32_t id = 0; id < kTickEntities; ++id) {
        kj::Entity* e = transaction.createEntity(id, nullptr);
        auto* transform = new TransformComponent();
        transform->position.x = float(id % 7);
        e->addComponent(kj::AutoPtr<kj::ComponentBase>(transform));
        auto* target = new SwarmTargetComponent();
        target->timer = 0.5f;
        e->addComponent(kj::AutoPtr<kj::ComponentBase>(target));
    }
    transaction.commit();
    const tick::SwarmTargetViewType& view = tick::swarmTargetView();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const tick::SwarmTargetViewType::Cursor& row : view)
            sum += row.transform->position.x * row.swarmTarget->timer;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * view.count());
    kj::EntityDatabase::clear();
}
BENCHMARK(BM_TickCursorIteration)->Unit(benchmark::kMicrosecond);

void BM_RegistryGroupIteration(benchmark::State& state)
{
    bench::Registry registry;
    for (bench::EntityId e = 0; e < bench::EntityId(kTickEntities); ++e) {
        registry.emplace<TransformComponent>(e).position.x = float(e % 7);
        registry.emplace<SwarmTargetComponent>(e).timer = 0.5f;
    }
    const bench::Group& group = registry.group(tick::SwarmTargetViewType::makeFilter(), kTickEntities);
    for (auto _ : state) {
        float sum = 0.0f;
        for (bench::EntityId e : group.entities().entities())
            sum += registry.get<TransformComponent>(e).position.x * registry.get<SwarmTargetComponent>(e).timer;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(group.entities().size()));
}
BENCHMARK(BM_RegistryGroupIteration)->Unit(benchmark::kMicrosecond);

} // namespace
