// The entity database with the 41 shared views and a game-like population of 10,000 entities
// (creatures, items, coins, lanterns, foliage, particles, villagers, sounds, dig spots, portals,
// attachments, and the player, camera, HUD and weather).
//
// - Commit: the 10,000 new entities committed with the shared views registered, against the same
//   additions by hand: for each view an entity passes, the cursor's component pointers pushed
//   into a std::vector and the entity id mapped to its row in a std::unordered_map.
// - Iteration: every view walked row by row, against the same rows copied into plain
//   std::vectors and walked the same way.
// - Change: a label added to every entity and committed, then removed and committed, against the
//   same additions and removals on entities without a database, and in a sparse-set registry
//   with a non-owning group per view; then the same with 109 rule-local views beside the shared
//   ones (150 in all), registered for the rest of the run, so those cases come last.
#include "game/SharedViews.h"

#include "BenchViews.h"
#include "SparseSetRegistry.h"

#include "engine/entity/EntityDatabase.h"
#include "game/EntityTemplateFiles.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The textures components take by name when they are made.
const bool s_textures = (registerStartupTextures(), true);

// ---- The population ------------------------------------------------------------------------

template <class... T>
void add(kj::Entity* entity)
{
    (entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new T())), ...);
}

// The same components in the sparse-set registry.
template <class... T>
void place(bench::Registry& registry, bench::EntityId entity)
{
    (registry.emplace<T>(entity), ...);
}

struct Kind {
    int count;
    void (*make)(kj::Entity*);
    void (*place)(bench::Registry&, bench::EntityId);
};

template <class... T>
Kind kind(int count)
{
    return Kind{count, add<T...>, place<T...>};
}

const Kind kKinds[] = {
    kind<TransformComponent, PhysicsComponent, SightComponent, AIControlComponent, HealthComponent,
               StaminaComponent, HideComponent, SpawnBoundingBoxComponent, FactionComponent, CharacterMotionComponent,
               InstanceComponent, AnimationComponent>(1500), // sheep
    kind<TransformComponent, PhysicsComponent, SightComponent, AIControlComponent, HealthComponent,
              StaminaComponent, HideComponent, SpawnBoundingBoxComponent, FactionComponent, StompComponent, EatComponent,
              CharacterMotionComponent, InstanceComponent, AnimationComponent>(500), // wolves
    kind<TransformComponent, CharacterMotionComponent, AnimationComponent, ActionComponent, EventSoundComponent,
              SensorSoundComponent, InstanceComponent, PhysicsComponent>(500), // hares
    kind<TransformComponent, ItemComponent, LootDropComponent, InstanceComponent, PhysicsComponent,
               InteractionComponent>(1500), // items
    kind<TransformComponent, MoneyComponent, InstanceComponent, PhysicsComponent>(500), // coins
    kind<TransformComponent, InstanceComponent, StaticInstanceComponent, PointLightComponent, MapSplatComponent,
              MapMarkerComponent>(500), // lanterns
    kind<TransformComponent, InstanceComponent, StaticInstanceComponent, WaveAnimationComponent>(2500), // reeds
    kind<TransformComponent, ParticleComponent, ParticleLocalForceComponent>(500), // particle effects
    kind<TransformComponent, NameComponent, DialogueComponent, QuestComponent, InteractionComponent,
              InstanceComponent, PhysicsComponent, LabelComponent, CharacterMotionComponent, HealthComponent>(300), // villagers
    kind<TransformComponent, SoundComponent>(500), // ambient sounds
    kind<TransformComponent, DigSpotComponent, NameComponent>(100), // dig spots
    kind<TransformComponent, ExitPortalComponent, InteractionComponent, PhysicsComponent, InstanceComponent>(100),
    kind<TransformComponent, AttachmentComponent, InstanceComponent>(1000), // pouches, torches
    kind<TransformComponent, CameraFollowComponent, InteractionCameraComponent, PlayerComponent,
            PlayerConfigComponent, PlayerControlComponent, PickUpThrowComponent, HeadTrackingComponent,
            InteractionComponent, InventoryComponent, HealthComponent, StaminaComponent, PhysicsComponent,
            CharacterMotionComponent, InstanceComponent, AnimationComponent, QuestComponent>(1), // the player
    kind<TransformComponent, CameraComponent, ThirdPersonCameraComponent, FirstPersonCameraComponent>(1),
    kind<HUDComponent, CrosshairComponent, DisplayMessageComponent>(1),
    kind<WeatherComponent, PostProcessConfigComponent, FogComponent, DirectionalLightComponent,
            CascadeShadowComponent, ParticleGlobalForceComponent, ScreenTransitionComponent>(1),
};

// Kinds interleaved, as a streamed-in world spawns them.
std::vector<const Kind*> population()
{
    std::vector<const Kind*> order;
    std::vector<int> left;
    for (const Kind& kind : kKinds)
        left.push_back(kind.count);
    for (bool more = true; more;) {
        more = false;
        for (std::size_t k = 0; k < std::size(kKinds); ++k) {
            for (int n = 0; n < 4 && left[k] > 0; ++n, --left[k])
                order.push_back(&kKinds[k]);
            more = more || left[k] > 0;
        }
    }
    return order;
}

const std::vector<const Kind*>& kinds()
{
    static const std::vector<const Kind*> order = population();
    return order;
}

std::vector<kj::Entity*> createPopulation(kj::EntityTransaction& transaction)
{
    std::vector<kj::Entity*> created;
    created.reserve(kinds().size());
    for (std::size_t i = 0; i < kinds().size(); ++i) {
        kj::Entity* entity = transaction.createEntity(int32_t(i), nullptr);
        kinds()[i]->make(entity);
        created.push_back(entity);
    }
    return created;
}

// ---- The views ------------------------------------------------------------------------------

// Every shared view, in registration order; fn(view) for each.
template <class F>
void forEachView(F&& fn)
{
    fn(shared::pointLightView), fn(shared::dummyView), fn(shared::weaponTrailView), fn(shared::cameraView);
    fn(shared::transformView), fn(shared::cameraFollowView), fn(shared::firstPersonCameraView);
    fn(shared::thirdPersonCameraView), fn(shared::playerView), fn(shared::playerConfigView), fn(shared::healthView);
    fn(shared::itemView), fn(shared::attachmentView), fn(shared::factionView), fn(shared::interactionView);
    fn(shared::physicsView), fn(shared::hudView), fn(shared::weatherView), fn(shared::waterView);
    fn(shared::sensorParticleView), fn(shared::particleView), fn(shared::masterView), fn(shared::followerView);
    fn(shared::displayMessageView), fn(shared::equipperView), fn(shared::objectBoundsView), fn(shared::aiView);
    fn(shared::labelView), fn(shared::followView), fn(shared::instanceView), fn(shared::characterMotionView);
    fn(shared::questView), fn(shared::transformationView), fn(shared::digSpotView), fn(shared::transitionView);
    fn(shared::dialogueView), fn(shared::inventoryView), fn(shared::debugMotionView), fn(shared::portalView);
    fn(shared::entrancePortalView), fn(shared::nameView);
}

// The shared views stay registered for the whole run; each benchmark starts from an empty
// database.
void startEmpty()
{
    kj::EntityDatabase::clear();
}

// ---- Commit ---------------------------------------------------------------------------------

void BM_CommitSharedViews(benchmark::State& state)
{
    startEmpty();
    for (auto _ : state) {
        state.PauseTiming();
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        createPopulation(transaction);
        state.ResumeTiming();

        transaction.commit();

        state.PauseTiming();
        kj::EntityDatabase::clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kinds().size()));
}
BENCHMARK(BM_CommitSharedViews)->Unit(benchmark::kMillisecond);

// A view's rows by hand: the cursors in a std::vector, the id-to-row map a std::unordered_map.
template <class Cursor>
struct HandView {
    kj::EntityFilter filter;
    std::vector<Cursor> rows;
    std::unordered_map<int32_t, int32_t> index;

    void add(kj::Entity* entity)
    {
        if (!filter.matches(entity->componentMask()))
            return;
        Cursor cursor;
        cursor.fetch(*entity);
        cursor.entity = entity;
        index.emplace(entity->m_id, int32_t(rows.size()));
        rows.push_back(cursor);
    }
};

// Yardstick: the same additions by hand, the views' filters and fetches reused.
void BM_CommitByHand(benchmark::State& state)
{
    startEmpty();
    std::vector<std::unique_ptr<kj::Entity>> entities;
    for (std::size_t i = 0; i < kinds().size(); ++i) {
        entities.emplace_back(new kj::Entity(int32_t(i), nullptr));
        kinds()[i]->make(entities.back().get());
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<void>> owned;
        forEachView([&](auto& view) {
            using Cursor = typename std::remove_reference_t<decltype(view)>::Cursor;
            auto hand = std::make_shared<HandView<Cursor>>();
            hand->filter = view.m_filter;
            hand->rows.reserve(1024);
            hand->index.reserve(1024);
            owned.push_back(hand);
        });
        state.ResumeTiming();

        for (auto& entity : entities) {
            std::size_t w = 0;
            forEachView([&](auto& view) {
                using Cursor = typename std::remove_reference_t<decltype(view)>::Cursor;
                (void)view;
                static_cast<HandView<Cursor>*>(owned[w++].get())->add(entity.get());
            });
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kinds().size()));
}
BENCHMARK(BM_CommitByHand)->Unit(benchmark::kMillisecond);

// ---- Iteration ------------------------------------------------------------------------------

// The pointer words of a cursor, summed.
template <class Cursor>
uintptr_t sumRow(const Cursor& cursor)
{
    uintptr_t words[sizeof(Cursor) / sizeof(uintptr_t)];
    std::memcpy(words, &cursor, sizeof(Cursor));
    uintptr_t sum = 0;
    for (uintptr_t w : words)
        sum += w;
    return sum;
}

void BM_IterateSharedViews(benchmark::State& state)
{
    startEmpty();
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    createPopulation(transaction);
    transaction.commit();
    int64_t rows = 0;
    forEachView([&](auto& view) { rows += view.count(); });
    for (auto _ : state) {
        uintptr_t sum = 0;
        forEachView([&](auto& view) {
            for (const auto& cursor : view)
                sum += sumRow(cursor);
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * rows);
    kj::EntityDatabase::clear();
}
BENCHMARK(BM_IterateSharedViews)->Unit(benchmark::kMicrosecond);

// Yardstick: copies of the same rows, each view's in a plain std::vector walked the same way.
void BM_IteratePlainPointers(benchmark::State& state)
{
    startEmpty();
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    createPopulation(transaction);
    transaction.commit();
    std::vector<std::function<uintptr_t()>> walks;
    std::vector<std::shared_ptr<void>> owned;
    int64_t rows = 0;
    forEachView([&](auto& view) {
        using Cursor = typename std::remove_reference_t<decltype(view)>::Cursor;
        auto plain = std::make_shared<std::vector<Cursor>>(view.begin(), view.end());
        owned.push_back(plain);
        walks.push_back([rows = plain.get()] {
            uintptr_t sum = 0;
            for (const Cursor& cursor : *rows)
                sum += sumRow(cursor);
            return sum;
        });
        rows += view.count();
    });
    kj::EntityDatabase::clear();
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const auto& walk : walks)
            sum += walk();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_IteratePlainPointers)->Unit(benchmark::kMicrosecond);

// ---- Change ---------------------------------------------------------------------------------

// A label added to every unlabelled entity and committed, then removed and committed, with the
// views registered so far.
void addRemoveLabels(benchmark::State& state)
{
    startEmpty();
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    std::vector<kj::Entity*> entities = createPopulation(transaction);
    transaction.commit();
    std::vector<kj::Entity*> unlabelled;
    for (kj::Entity* e : entities)
        if (!e->hasComponent<LabelComponent>())
            unlabelled.push_back(e);
    for (auto _ : state) {
        for (kj::Entity* e : unlabelled)
            transaction.addComponent(e, kj::AutoPtr<kj::ComponentBase>(new LabelComponent()));
        transaction.commit();
        for (kj::Entity* e : unlabelled)
            transaction.removeComponent(e, LabelComponent::s_typeId);
        transaction.commit();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(unlabelled.size()));
    state.counters["views"] = double(kj::EntityDatabase::views().count());
    kj::EntityDatabase::clear();
}

void BM_AddRemoveLabelSharedViews(benchmark::State& state)
{
    addRemoveLabels(state);
}
BENCHMARK(BM_AddRemoveLabelSharedViews)->Unit(benchmark::kMillisecond);

// Yardstick: the same additions and removals on entities without a database.
void BM_AddRemoveLabelWithoutDatabase(benchmark::State& state)
{
    std::vector<std::unique_ptr<kj::Entity>> entities;
    for (std::size_t i = 0; i < kinds().size(); ++i) {
        entities.emplace_back(new kj::Entity(int32_t(i), nullptr));
        kinds()[i]->make(entities.back().get());
    }
    std::vector<kj::Entity*> unlabelled;
    for (auto& e : entities)
        if (!e->hasComponent<LabelComponent>())
            unlabelled.push_back(e.get());
    for (auto _ : state) {
        for (kj::Entity* e : unlabelled)
            e->addComponent(kj::AutoPtr<kj::ComponentBase>(new LabelComponent()));
        benchmark::ClobberMemory();
        for (kj::Entity* e : unlabelled)
            e->removeComponent(LabelComponent::s_typeId);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(unlabelled.size()));
}
BENCHMARK(BM_AddRemoveLabelWithoutDatabase)->Unit(benchmark::kMillisecond);

// ---- Change against a sparse-set registry ---------------------------------------------------

// The views' filters as non-owning groups of a sparse-set registry holding the same population;
// the view that requires nothing has no group.
void addGroup(bench::Registry& registry, const kj::EntityFilter& filter)
{
    if (filter.m_required.any())
        registry.group(filter, kinds().size());
}

void fillRegistry(bench::Registry& registry)
{
    for (std::size_t i = 0; i < kinds().size(); ++i)
        kinds()[i]->place(registry, bench::EntityId(i));
}

// The same label additions and removals in the registry.
void addRemoveLabelsSparseSet(benchmark::State& state, bench::Registry& registry)
{
    std::vector<bench::EntityId> unlabelled;
    for (std::size_t i = 0; i < kinds().size(); ++i)
        if (!registry.has(bench::EntityId(i), LabelComponent::s_typeId))
            unlabelled.push_back(bench::EntityId(i));
    for (auto _ : state) {
        for (bench::EntityId e : unlabelled)
            registry.emplace<LabelComponent>(e);
        benchmark::ClobberMemory();
        for (bench::EntityId e : unlabelled)
            registry.remove<LabelComponent>(e);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(unlabelled.size()));
    state.counters["groups"] = double(registry.groupCount());
}

// Yardstick: a group per shared view.
void BM_AddRemoveLabelSparseSet(benchmark::State& state)
{
    bench::Registry registry;
    fillRegistry(registry);
    forEachView([&](auto& view) { addGroup(registry, view.m_filter); });
    addRemoveLabelsSparseSet(state, registry);
}
BENCHMARK(BM_AddRemoveLabelSparseSet)->Unit(benchmark::kMillisecond);

// ---- Change with 150 views ------------------------------------------------------------------

// 109 rule-local views beside the shared ones, as a grown game has.
constexpr int kRuleViews = 109;
constexpr std::array<bench::ViewSpec, kRuleViews> kRuleSpecs = bench::makeRuleSpecs<kRuleViews>(12345);

template <int... V>
void makeRuleViews(std::vector<std::unique_ptr<kj::EntityView>>& views, std::integer_sequence<int, V...>)
{
    (views.push_back(std::make_unique<kj::EntityCursorView<bench::BenchCursor<kRuleSpecs, V>>>(
         bench::filterOf(kRuleSpecs[std::size_t(V)]))),
     ...);
}

// Registered on first use and kept (views stay registered until the database shuts down), so
// the cases with them come last.
void registerRuleViews()
{
    static std::vector<std::unique_ptr<kj::EntityView>> views;
    if (views.empty())
        makeRuleViews(views, std::make_integer_sequence<int, kRuleViews>());
}

void BM_AddRemoveLabel150Views(benchmark::State& state)
{
    registerRuleViews();
    addRemoveLabels(state);
}
BENCHMARK(BM_AddRemoveLabel150Views)->Unit(benchmark::kMillisecond);

// Yardstick: a group per view of the 150.
void BM_AddRemoveLabelSparseSet150(benchmark::State& state)
{
    bench::Registry registry;
    fillRegistry(registry);
    forEachView([&](auto& view) { addGroup(registry, view.m_filter); });
    for (const bench::ViewSpec& spec : kRuleSpecs)
        addGroup(registry, bench::filterOf(spec));
    addRemoveLabelsSparseSet(state, registry);
}
BENCHMARK(BM_AddRemoveLabelSparseSet150)->Unit(benchmark::kMillisecond);

} // namespace
