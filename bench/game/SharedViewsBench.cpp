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
//   same additions and removals on entities without a database.
#include "game/SharedViews.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The textures components take by name when they are made (the graphics layer registers them).
const bool s_textures = [] {
    kj::SharedPtr<kj::Texture2D> texture = kj::makeShared<kj::Texture2D>();
    kj::registerResource(kj::kNullTextureName, texture);
    kj::SharedPtr<kj::SubTexture2D> sub = kj::makeShared<kj::SubTexture2D>();
    sub->container = texture.get();
    sub->name = kj::kNullTextureName;
    kj::registerResource(kj::kNullTextureName, sub);
    kj::registerResource("WeaponTrail-01", kj::makeShared<kj::SubTexture2D>());
    return true;
}();

// ---- The population ------------------------------------------------------------------------

template <class... T>
void add(kj::Entity* entity)
{
    (entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new T())), ...);
}

struct Kind {
    int count;
    void (*make)(kj::Entity*);
};

const Kind kKinds[] = {
    {1500, add<TransformComponent, PhysicsComponent, SightComponent, AIControlComponent, HealthComponent,
               StaminaComponent, HideComponent, SpawnBoundingBoxComponent, FactionComponent, CharacterMotionComponent,
               InstanceComponent, AnimationComponent>}, // sheep
    {500, add<TransformComponent, PhysicsComponent, SightComponent, AIControlComponent, HealthComponent,
              StaminaComponent, HideComponent, SpawnBoundingBoxComponent, FactionComponent, StompComponent, EatComponent,
              CharacterMotionComponent, InstanceComponent, AnimationComponent>}, // wolves
    {500, add<TransformComponent, CharacterMotionComponent, AnimationComponent, ActionComponent, EventSoundComponent,
              SensorSoundComponent, InstanceComponent, PhysicsComponent>}, // hares
    {1500, add<TransformComponent, ItemComponent, LootDropComponent, InstanceComponent, PhysicsComponent,
               InteractionComponent>}, // items
    {500, add<TransformComponent, MoneyComponent, InstanceComponent, PhysicsComponent>}, // coins
    {500, add<TransformComponent, InstanceComponent, StaticInstanceComponent, PointLightComponent, MapSplatComponent,
              MapMarkerComponent>}, // lanterns
    {2500, add<TransformComponent, InstanceComponent, StaticInstanceComponent, WaveAnimationComponent>}, // reeds
    {500, add<TransformComponent, ParticleComponent, ParticleLocalForceComponent>}, // particle effects
    {300, add<TransformComponent, NameComponent, DialogueComponent, QuestComponent, InteractionComponent,
              InstanceComponent, PhysicsComponent, LabelComponent, CharacterMotionComponent, HealthComponent>}, // villagers
    {500, add<TransformComponent, SoundComponent>}, // ambient sounds
    {100, add<TransformComponent, DigSpotComponent, NameComponent>}, // dig spots
    {100, add<TransformComponent, ExitPortalComponent, InteractionComponent, PhysicsComponent, InstanceComponent>},
    {1000, add<TransformComponent, AttachmentComponent, InstanceComponent>}, // pouches, torches
    {1, add<TransformComponent, CameraFollowComponent, InteractionCameraComponent, PlayerComponent,
            PlayerConfigComponent, PlayerControlComponent, PickUpThrowComponent, HeadTrackingComponent,
            InteractionComponent, InventoryComponent, HealthComponent, StaminaComponent, PhysicsComponent,
            CharacterMotionComponent, InstanceComponent, AnimationComponent, QuestComponent>}, // the player
    {1, add<TransformComponent, CameraComponent, ThirdPersonCameraComponent, FirstPersonCameraComponent>},
    {1, add<HUDComponent, CrosshairComponent, DisplayMessageComponent>},
    {1, add<WeatherComponent, PostProcessConfigComponent, FogComponent, DirectionalLightComponent,
            CascadeShadowComponent, ParticleGlobalForceComponent, ScreenTransitionComponent>},
};

// Kinds interleaved, as a streamed-in world spawns them.
std::vector<void (*)(kj::Entity*)> population()
{
    std::vector<void (*)(kj::Entity*)> order;
    std::vector<int> left;
    for (const Kind& kind : kKinds)
        left.push_back(kind.count);
    for (bool more = true; more;) {
        more = false;
        for (std::size_t k = 0; k < std::size(kKinds); ++k) {
            for (int n = 0; n < 4 && left[k] > 0; ++n, --left[k])
                order.push_back(kKinds[k].make);
            more = more || left[k] > 0;
        }
    }
    return order;
}

const std::vector<void (*)(kj::Entity*)>& kinds()
{
    static const std::vector<void (*)(kj::Entity*)> order = population();
    return order;
}

std::vector<kj::Entity*> createPopulation(kj::EntityTransaction& transaction)
{
    std::vector<kj::Entity*> created;
    created.reserve(kinds().size());
    for (std::size_t i = 0; i < kinds().size(); ++i) {
        kj::Entity* entity = transaction.createEntity(int32_t(i), nullptr);
        kinds()[i](entity);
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
        kinds()[i](entities.back().get());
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

void BM_AddRemoveLabelSharedViews(benchmark::State& state)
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
    kj::EntityDatabase::clear();
}
BENCHMARK(BM_AddRemoveLabelSharedViews)->Unit(benchmark::kMillisecond);

// Yardstick: the same additions and removals on entities without a database.
void BM_AddRemoveLabelWithoutDatabase(benchmark::State& state)
{
    std::vector<std::unique_ptr<kj::Entity>> entities;
    for (std::size_t i = 0; i < kinds().size(); ++i) {
        entities.emplace_back(new kj::Entity(int32_t(i), nullptr));
        kinds()[i](entities.back().get());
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

} // namespace
