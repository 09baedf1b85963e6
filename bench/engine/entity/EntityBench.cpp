// The entity database at game scale.
//
// - Commit: 32,768 new entities of 8 components each, while 150 views are registered (the 41
//   shared views with their required components and cursor sizes, and 109 rule-local views
//   over 1 to 3 components), against constructing the same components through their pools
//   without a database (and, for reference, the same entities with their components, and the
//   commit with no view registered).
// - Iteration: a view of 2 components over 1,000,000 entities, against a plain loop over a
//   std::vector of structs holding the same two components.
// - Change: adding one component to each of 10,000 live entities and committing, then
//   removing it again and committing, with the 150 views registered, against the same in a
//   sparse-set registry with a non-owning group per view.
//
// The 8 components are the four particle components (the classes with members so far) and
// transform, physics, instance and health.
#include "BenchViews.h"
#include "SparseSetRegistry.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityView.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

// ---- The 150 views -------------------------------------------------------------------------

using bench::ViewSpec;

// One shared view as data. Only the first requiredCount ids of required mean anything; the rest
// stay zero. The array has room for seven because the two longest lists in kShared name seven
// components, and an eighth would not compile.
struct SharedSpec {
    std::array<uint32_t, 7> required;
    int requiredCount;
    int pointers;
};

// Builds one table row from a list of component classes: the pack gives both the ids and their
// count, so the two cannot disagree. For example, shared<TransformComponent, ItemComponent,
// WeaponTrailComponent>(4) gives three ids, requiredCount 3 and pointers 4, while shared<>(4)
// requires nothing and has requiredCount 0.
template <class... T>
constexpr SharedSpec shared(int pointers)
{
    return SharedSpec{{T::s_typeId...}, int(sizeof...(T)), pointers};
}

// The shared views in registration order: required components and cursor pointer counts.
constexpr SharedSpec kShared[] = {
    shared<TransformComponent, PointLightComponent>(5),
    shared<>(4),
    shared<TransformComponent, ItemComponent, WeaponTrailComponent>(4),
    shared<CameraComponent>(3),
    shared<TransformComponent>(27),
    shared<CameraFollowComponent, TransformComponent>(6),
    shared<CameraComponent, FirstPersonCameraComponent>(2),
    shared<CameraComponent, ThirdPersonCameraComponent>(2),
    shared<PlayerComponent, PlayerControlComponent, TransformComponent, InteractionComponent>(28),
    shared<PlayerConfigComponent>(1),
    shared<HealthComponent, TransformComponent>(34),
    shared<ItemComponent, TransformComponent>(10),
    shared<AttachmentComponent>(5),
    shared<TransformComponent, FactionComponent>(7),
    shared<InteractionComponent, TransformComponent, PhysicsComponent>(29),
    shared<TransformComponent, PhysicsComponent>(28),
    shared<HUDComponent>(1),
    shared<WeatherComponent, PostProcessConfigComponent, FogComponent, DirectionalLightComponent,
           CascadeShadowComponent, ParticleGlobalForceComponent, ScreenTransitionComponent>(7),
    shared<WaterComponent>(1),
    shared<SensorParticleComponent, ParticleComponent, AttachmentComponent>(5),
    shared<ParticleComponent>(3),
    shared<TransformComponent, FormationComponent>(2),
    shared<FactionComponent, TransformComponent, CharacterMotionComponent, AIControlComponent>(10),
    shared<DisplayMessageComponent>(1),
    shared<InventoryComponent, TransformComponent>(8),
    shared<TransformComponent, InstanceComponent>(4),
    shared<TransformComponent, CharacterMotionComponent, AIControlComponent, PhysicsComponent,
           AnimationComponent, InstanceComponent, SightComponent>(17),
    shared<LabelComponent, TransformComponent>(20),
    shared<TransformComponent, PhysicsComponent, ItemComponent, FollowComponent>(7),
    shared<InstanceComponent>(4),
    shared<TransformComponent, InstanceComponent, CharacterMotionComponent, PhysicsComponent>(22),
    shared<TransformComponent, QuestComponent>(4),
    shared<CharacterTransformationComponent>(10),
    shared<DigSpotComponent, TransformComponent>(7),
    shared<ScreenTransitionComponent>(1),
    shared<DialogueComponent>(1),
    shared<InventoryComponent>(11),
    shared<TransformComponent, DebugMotionComponent>(3),
    shared<ExitPortalComponent, TransformComponent>(4),
    shared<EntrancePortalComponent, TransformComponent, NameComponent>(3),
    shared<NameComponent>(1),
};
constexpr int kSharedViews = int(std::size(kShared));
constexpr int kViews = 150;
// Ties the table to the count the benchmark is described with. Adding or dropping a row stops the
// build here, because it would also change how many of the 150 views are generated (150 - 41 =
// 109).
static_assert(kSharedViews == 41);

// Fills all the specs at compile time. Views 0 to 40 copy their row of kShared, and views 41 to
// 149 get a generated filter. The seed is fixed, so each build measures the same set of views and
// results stay comparable between runs.
constexpr std::array<ViewSpec, kViews> makeSpecs()
{
    std::array<ViewSpec, kViews> specs{};
    uint32_t state = 12345;
    for (int v = 0; v < kViews; ++v) {
        ViewSpec& spec = specs[size_t(v)];
        int pointers;
        if (v < kSharedViews) {
            // Copied element by element, up to requiredCount, so the unused ids of the spec keep
            // the zeros they were initialised with.
            for (int i = 0; i < kShared[v].requiredCount; ++i)
                spec.required[i] = kShared[v].required[size_t(i)];
            spec.requiredCount = kShared[v].requiredCount;
            pointers = kShared[v].pointers;
        } else {
            pointers = bench::makeRuleFilter(spec, state);
        }
        // Runs last for each view, since it works on a spec whose required components are already
        // filled in and needs the pointer count chosen above.
        bench::makeOptional(spec, pointers, state);
    }
    return specs;
}

// Has to be a constexpr object with static storage, because BenchCursor takes it as a template
// argument. The sparse-set benchmark reads the same array, so both sides face the same filters.
constexpr std::array<ViewSpec, kViews> kSpecs = makeSpecs();

// Each index gives a cursor type of its own, so the 150 views are 150 different instantiations of
// EntityCursorView, not one type with varying data.
template <int V>
using BenchCursor = bench::BenchCursor<kSpecs, V>;
using bench::filterOf;

// The views of one benchmark run; the database forgets them when the run ends.
class World {
public:
    // The order matters: the database is emptied first, so nothing from an earlier benchmark is
    // left when the views register, and the hook goes in after the clear, as installHook requires.
    World()
    {
        kj::EntityDatabase::clear();
        makeViews(std::make_integer_sequence<int, kViews>());
        installHook();
    }
    // A destructor body runs before the members are destroyed, so the database is shut down while
    // the views in m_views still exist. BM_ViewIteration keeps the same order by hand.
    ~World() { kj::EntityDatabase::shutdown(); }

    // The one hook the game installs, after every clear.
    static void installHook()
    {
        // Registered for SoundComponent alone. The entities built in this file carry no such
        // component, so the hook is part of the setup without adding work of its own per entity.
        kj::EntityDatabase::installComponentHook(SoundComponent::s_typeId,
                                                 kj::ComponentHook([](kj::ComponentBase* c) { c->m_initialized = true; }));
    }

private:
    // The view's index must be a template argument, which a run-time loop cannot supply, so a fold
    // over the integer sequence creates the views. The comma operator evaluates left to right, so
    // they register in index order: the shared views first, then the rule-local ones.
    template <int... V>
    void makeViews(std::integer_sequence<int, V...>)
    {
        (m_views.push_back(std::make_unique<kj::EntityCursorView<BenchCursor<V>>>(filterOf(kSpecs[size_t(V)]))), ...);
    }

    // Owns the views. They are held through their common base because each has a different cursor
    // type.
    std::vector<std::unique_ptr<kj::EntityView>> m_views;
};

// ---- Commit ---------------------------------------------------------------------------------

constexpr int kCommitEntities = 32768;
// Must match the number of components made per entity in BM_ConstructComponents, whose pointer
// array is sized from it (32,768 * 8 = 262,144) and filled without a bounds check.
constexpr int kComponentsPerEntity = 8;

// Gives an entity its eight default-constructed components, each handed over in an AutoPtr. The
// database benchmarks call it on entities that are not yet committed, so the views first meet them
// complete. LabelComponent is deliberately absent from the set: the change benchmarks add and
// remove it.
void addEightComponents(kj::Entity* entity)
{
    entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new TransformComponent()));
    entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new PhysicsComponent()));
    entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new InstanceComponent()));
    entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new HealthComponent()));
    entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new ParticleGlobalForceComponent()));
    entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new ParticleLocalForceComponent()));
    entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new ParticleLineForceComponent()));
    entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new ParticleComponent()));
}

// Times only transaction.commit(). Creating the entities, clearing the database and reinstalling
// the hook happen while the clock is paused. The World lives outside the loop, so the same 150
// views serve every iteration.
void BM_Commit(benchmark::State& state)
{
    World world;
    int64_t joined = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        std::vector<kj::Entity*> created(kCommitEntities);
        for (int id = 0; id < kCommitEntities; ++id) {
            created[size_t(id)] = transaction.createEntity(id, nullptr);
            addEightComponents(created[size_t(id)]);
        }
        state.ResumeTiming();

        transaction.commit();

        state.PauseTiming();
        // Read before clear() empties the database. One entity speaks for all of them, because
        // they all carry the same eight components and so match the same filters.
        joined = created[0]->m_views.count();
        // The next iteration creates the ids 0 to 32,767 again, so the current entities have to go
        // first. The hook is then put back for the next commit.
        kj::EntityDatabase::clear();
        World::installHook();
        state.ResumeTiming();
    }
    // An item is an entity, not a component, here and in the other three commit and construction
    // benchmarks, so their rates can be compared directly.
    state.SetItemsProcessed(state.iterations() * kCommitEntities);
    state.counters["views_joined"] = double(joined);
}
BENCHMARK(BM_Commit)->Unit(benchmark::kMillisecond);

// For reference: the same commit with no view registered (the id table, the edits and the
// hook table alone).
void BM_CommitWithoutViews(benchmark::State& state)
{
    // There is no World here, since that would register the views, so the clear, the hook and the
    // final shutdown are written out.
    kj::EntityDatabase::clear();
    World::installHook();
    for (auto _ : state) {
        state.PauseTiming();
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        for (int id = 0; id < kCommitEntities; ++id)
            addEightComponents(transaction.createEntity(id, nullptr));
        state.ResumeTiming();

        transaction.commit();

        state.PauseTiming();
        kj::EntityDatabase::clear();
        World::installHook();
        state.ResumeTiming();
    }
    kj::EntityDatabase::shutdown();
    state.SetItemsProcessed(state.iterations() * kCommitEntities);
}
BENCHMARK(BM_CommitWithoutViews)->Unit(benchmark::kMillisecond);

// Yardstick: the same 8 components per entity, constructed through their pools.
void BM_ConstructComponents(benchmark::State& state)
{
    // Allocated once, outside the loop, so the timed part holds the constructions and the pointer
    // writes but not the growth of this array.
    std::vector<kj::ComponentBase*> made(size_t(kCommitEntities) * kComponentsPerEntity);
    for (auto _ : state) {
        kj::ComponentBase** out = made.data();
        for (int i = 0; i < kCommitEntities; ++i) {
            *out++ = new TransformComponent();
            *out++ = new PhysicsComponent();
            *out++ = new InstanceComponent();
            *out++ = new HealthComponent();
            *out++ = new ParticleGlobalForceComponent();
            *out++ = new ParticleLocalForceComponent();
            *out++ = new ParticleLineForceComponent();
            *out++ = new ParticleComponent();
        }
        // Makes the compiler treat the memory written so far as observed, so the constructions
        // cannot be optimised away or moved past the pause.
        benchmark::ClobberMemory();
        state.PauseTiming();
        // Destruction is left out of the time, because the commit benchmarks do not time it
        // either. It must still happen in each iteration, or the next one would overwrite the only
        // pointers to these components.
        for (kj::ComponentBase* c : made)
            delete c;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCommitEntities);
}
BENCHMARK(BM_ConstructComponents)->Unit(benchmark::kMillisecond);

// For reference: the entities themselves as well, as a transaction creates them.
void BM_ConstructEntities(benchmark::State& state)
{
    // Differs from BM_ConstructComponents by the Entity objects and by attaching the components to
    // them. The gap between the two is the cost of building entities without a transaction.
    std::vector<kj::Entity*> made(kCommitEntities);
    for (auto _ : state) {
        for (int id = 0; id < kCommitEntities; ++id) {
            made[size_t(id)] = new kj::Entity(id, nullptr);
            addEightComponents(made[size_t(id)]);
        }
        benchmark::ClobberMemory();
        state.PauseTiming();
        // Only the entities are deleted; their components were handed to them in AutoPtrs by
        // addEightComponents.
        for (kj::Entity* e : made)
            delete e;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCommitEntities);
}
BENCHMARK(BM_ConstructEntities)->Unit(benchmark::kMillisecond);

// ---- Iteration ------------------------------------------------------------------------------

constexpr int kIterationEntities = 1000000;

// The row type of the iteration view. fetch looks up both components of an entity and stores the
// pointers for the loop body. It uses requiredComponent without a null check, so a view with this
// cursor must have a filter that requires both classes, as the one in BM_ViewIteration does.
struct PairCursor {
    ParticleComponent* particle;
    ParticleGlobalForceComponent* force;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        particle = kj::requiredComponent<ParticleComponent>(e);
        force = kj::requiredComponent<ParticleGlobalForceComponent>(e);
    }
};

void BM_ViewIteration(benchmark::State& state)
{
    kj::EntityDatabase::clear();
    {
        // Created before the commit, so the entities reach the view the way they do in the game,
        // by being committed while it is registered. All of this setup lies outside the timed
        // loop, which measures only the walk over the finished view.
        kj::EntityCursorView<PairCursor> view(kj::EntityFilter().require<ParticleComponent, ParticleGlobalForceComponent>());
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        for (int id = 0; id < kIterationEntities; ++id) {
            kj::Entity* e = transaction.createEntity(id, nullptr);
            auto* particle = new ParticleComponent();
            // The times cycle through 0 to 6 and the force is 0.5, so entity 9 adds 2 * 0.5 = 1 to
            // the sum. BM_PlainVectorIteration uses the same values; change them in both places or
            // the two loops no longer do the same arithmetic.
            particle->localTime = float(id % 7);
            auto* force = new ParticleGlobalForceComponent();
            force->globalForce = {0.5f, 0.0f, 0.0f};
            e->addComponent(kj::AutoPtr<kj::ComponentBase>(particle));
            e->addComponent(kj::AutoPtr<kj::ComponentBase>(force));
        }
        transaction.commit();

        for (auto _ : state) {
            float sum = 0;
            for (const PairCursor& row : view)
                sum += row.particle->localTime * row.force->globalForce.x;
            // Without a use of the sum the compiler could drop the whole loop.
            benchmark::DoNotOptimize(sum);
        }
        // Takes the count from the view itself, so the rate reflects the rows really visited. It
        // has to be read before the shutdown below.
        state.SetItemsProcessed(state.iterations() * view.count());
        kj::EntityDatabase::shutdown();
    }
}
BENCHMARK(BM_ViewIteration)->Unit(benchmark::kMicrosecond);

// Yardstick: the two components side by side in one contiguous array.
struct PlainPair {
    // Held by value, so each step of the loop advances by the full size of both components,
    // including members the sum does not read.
    ParticleComponent particle;
    ParticleGlobalForceComponent force;
};

void BM_PlainVectorIteration(benchmark::State& state)
{
    std::vector<PlainPair> pairs(kIterationEntities);
    for (int i = 0; i < kIterationEntities; ++i) {
        pairs[size_t(i)].particle.localTime = float(i % 7);
        pairs[size_t(i)].force.globalForce = {0.5f, 0.0f, 0.0f};
    }
    for (auto _ : state) {
        float sum = 0;
        for (const PlainPair& pair : pairs)
            sum += pair.particle.localTime * pair.force.globalForce.x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kIterationEntities);
}
BENCHMARK(BM_PlainVectorIteration)->Unit(benchmark::kMicrosecond);

// ---- Change ---------------------------------------------------------------------------------

constexpr int kChangedEntities = 10000;

// One iteration adds a label to every entity (each joins the label view), commits, removes
// the labels and commits again.
void BM_AddRemoveComponent(benchmark::State& state)
{
    // Unlike the commit benchmarks, this one keeps its entities for the whole run: they are
    // created and committed once, untimed, and each iteration only changes them.
    World world;
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    // The pointers are kept across commits, so the benchmark relies on an entity staying at its
    // address once it is live.
    std::vector<kj::Entity*> entities(kChangedEntities);
    for (int id = 0; id < kChangedEntities; ++id) {
        entities[size_t(id)] = transaction.createEntity(id, nullptr);
        addEightComponents(entities[size_t(id)]);
    }
    transaction.commit();
    for (auto _ : state) {
        for (kj::Entity* e : entities)
            transaction.addComponent(e, kj::AutoPtr<kj::ComponentBase>(new LabelComponent()));
        // The additions need a commit of their own. With the removals in the same transaction, no
        // entity would be committed with its label, and joining the label view would not be
        // measured.
        transaction.commit();
        for (kj::Entity* e : entities)
            transaction.removeComponent(e, LabelComponent::s_typeId);
        // Takes the labels off again, so each iteration starts from entities with the same eight
        // components.
        transaction.commit();
    }
    // One item is an entity taken through both the addition and the removal. The two benchmarks
    // below count the same way.
    state.SetItemsProcessed(state.iterations() * kChangedEntities);
}
BENCHMARK(BM_AddRemoveComponent)->Unit(benchmark::kMillisecond);

// Yardstick: the same additions and removals in a sparse-set registry with a non-owning group
// for each of the 150 views' filters (but the one that requires nothing).
void BM_AddRemoveComponentSparseSet(benchmark::State& state)
{
    bench::Registry registry;
    for (bench::EntityId e = 0; e < bench::EntityId(kChangedEntities); ++e) {
        registry.emplace<TransformComponent>(e);
        registry.emplace<PhysicsComponent>(e);
        registry.emplace<InstanceComponent>(e);
        registry.emplace<HealthComponent>(e);
        registry.emplace<ParticleGlobalForceComponent>(e);
        registry.emplace<ParticleLocalForceComponent>(e);
        registry.emplace<ParticleLineForceComponent>(e);
        registry.emplace<ParticleComponent>(e);
    }
    // The groups are requested after the entities have their eight components, so that initial
    // fill is not part of the timed loop. The skipped spec is the one from shared<>, which leaves
    // 149 requests.
    for (const ViewSpec& spec : kSpecs)
        if (spec.requiredCount > 0)
            registry.group(filterOf(spec), kChangedEntities);
    for (auto _ : state) {
        for (bench::EntityId e = 0; e < bench::EntityId(kChangedEntities); ++e)
            registry.emplace<LabelComponent>(e);
        // There is no commit in the registry; this only keeps the compiler from merging or
        // dropping the additions and removals on either side of it.
        benchmark::ClobberMemory();
        for (bench::EntityId e = 0; e < bench::EntityId(kChangedEntities); ++e)
            registry.remove<LabelComponent>(e);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChangedEntities);
    state.counters["groups"] = double(registry.groupCount());
}
BENCHMARK(BM_AddRemoveComponentSparseSet)->Unit(benchmark::kMillisecond);

// For reference: the same additions and removals straight on the entities, with no database.
void BM_AddRemoveComponentWithoutDatabase(benchmark::State& state)
{
    // With no database to own them, the entities belong to this vector and are freed after the
    // timed loop. The time left when this result is taken from that of BM_AddRemoveComponent is
    // roughly the share of the transaction, the commits and the views.
    std::vector<std::unique_ptr<kj::Entity>> entities;
    for (int id = 0; id < kChangedEntities; ++id) {
        entities.emplace_back(new kj::Entity(id, nullptr));
        addEightComponents(entities.back().get());
    }
    for (auto _ : state) {
        for (auto& e : entities)
            e->addComponent(kj::AutoPtr<kj::ComponentBase>(new LabelComponent()));
        benchmark::ClobberMemory();
        for (auto& e : entities)
            e->removeComponent(LabelComponent::s_typeId);
    }
    state.SetItemsProcessed(state.iterations() * kChangedEntities);
}
BENCHMARK(BM_AddRemoveComponentWithoutDatabase)->Unit(benchmark::kMillisecond);

} // namespace
