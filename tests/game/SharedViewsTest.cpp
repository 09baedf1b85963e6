// The shared views: each view's filter, cursor fields and registration place against the table
// of views, random commit scripts against a fresh recomputation of every view, growth, unknown
// entities, the slots of type ids at word boundaries and the concurrently read views.
#include "game/SharedViews.h"

#include "data/components/PhysicsActor.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsShape.h"
#include "support/CaptureSupport.h"
#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The result is a compile-time constant, so the table below can list component types by name while
// the tests work with plain numbers that index masks and vectors.
template <class T>
constexpr uint32_t id()
{
    return T::s_typeId;
}

// One shared view as the table describes it, with access to its rows as raw pointers (the
// component pointers in field order, then the entity).
struct ViewRow {
    const char* name;
    // Base-class handle to the same object the function pointers below read. It serves what needs
    // no cursor type: the filter, the registration index and the change notices.
    kj::EntityView* view;
    // Counts component pointers only, without the entity pointer that ends each cursor. It is
    // written by hand in the table, so it can be checked against both the component lists and the
    // cursor's size.
    int pointers;
    // The filter is expected to ask for exactly these types. An empty list, as dummyView has,
    // accepts an entity with no components at all.
    std::vector<uint32_t> required;
    std::vector<uint32_t> optional;
    // Size in bytes of the view's cursor type, kept here because the type itself is lost once the
    // row is built. It should equal one pointer per field plus one for the entity.
    std::size_t cursorSize;
    int (*count)();
    // Hands back a copy of the row's pointers, so a vector taken before a commit does not follow
    // the row afterwards and has to be read again.
    std::vector<const void*> (*rowAt)(int row);
    // Gives -1 for an entity without a row, so a result must be checked before it is used as an
    // index.
    int (*findRow)(int32_t id);
    int32_t (*capacity)();
    int32_t (*mapCapacity)();

    // Required fields come first in every cursor.
    std::vector<uint32_t> fields() const
    {
        // The order matters as much as the content: index k here is compared with pointer k of a
        // raw row, and erasing an index below required.size() removes a required type. For
        // pointLightView, indices 0 and 1 are required and 2 to 4 optional.
        std::vector<uint32_t> all = required;
        all.insert(all.end(), optional.begin(), optional.end());
        return all;
    }
};

// The view is a template argument rather than a function argument, so the lambdas below can name
// it without capturing anything. Only captureless lambdas convert to the plain function pointers
// that ViewRow stores.
template <auto& View>
ViewRow describe(const char* name, int pointers, std::initializer_list<uint32_t> required,
                 std::initializer_list<uint32_t> optional)
{
    using Cursor = typename std::remove_reference_t<decltype(View)>::Cursor;
    // Aggregate initialisation: the values are matched to ViewRow's members by position, so
    // reordering those members means reordering this list too.
    return ViewRow{name,
                   &View,
                   pointers,
                   required,
                   optional,
                   sizeof(Cursor),
                   [] { return View.count(); },
                   [](int row) {
                       // Reads the cursor as a bare array of pointers, which holds only while a
                       // cursor consists of nothing but pointers. A cursor with 5 component fields
                       // yields 6 elements, the entity at index 5. A field of another kind would
                       // shift or corrupt what the tests compare, and the size check in
                       // FiltersCursorsAndRegistrationFollowTheTable guards against that.
                       std::vector<const void*> raw(sizeof(Cursor) / sizeof(void*));
                       std::memcpy(raw.data(), &View[row], sizeof(Cursor));
                       return raw;
                   },
                   [](int32_t entityId) { return View.findRow(entityId); },
                   [] { return View.cursors().capacity(); },
                   [] { return View.rows().capacity(); }};
}

// The 41 views in registration order: pointer count, required and optional components in cursor
// field order.
const std::vector<ViewRow>& views()
{
    // Built on the first call and kept for the process, so references to its rows stay valid. The
    // order of the entries is part of what is tested: SetUp registers the views in this order and
    // the registration indices must rise along it. Within an entry, the component order must match
    // the cursor's field order, since fields are compared by position.
    static const std::vector<ViewRow> table = {
    describe<shared::pointLightView>("pointLightView", 5,
             {id<TransformComponent>(), id<PointLightComponent>()},
             {id<AttachmentComponent>(), id<HideComponent>(), id<InstanceComponent>()}),
    describe<shared::dummyView>("dummyView", 4,
             {},
             {id<TransformComponent>(), id<AttachmentComponent>(), id<ItemComponent>(),
              id<CharacterMotionComponent>()}),
    describe<shared::weaponTrailView>("weaponTrailView", 4,
             {id<TransformComponent>(), id<ItemComponent>(), id<WeaponTrailComponent>()},
             {id<FactionComponent>()}),
    describe<shared::cameraView>("cameraView", 3,
             {id<CameraComponent>()},
             {id<ThirdPersonCameraComponent>(), id<FirstPersonCameraComponent>()}),
    describe<shared::transformView>("transformView", 27,
             {id<TransformComponent>()},
             {id<InventoryComponent>(), id<PlayerControlComponent>(), id<CameraFollowComponent>(),
              id<PhysicsComponent>(), id<GrowthComponent>(), id<HealthComponent>(), id<InstanceComponent>(),
              id<NameComponent>(), id<AIControlComponent>(), id<ItemComponent>(), id<FollowComponent>(),
              id<LabelComponent>(), id<ExperienceComponent>(), id<CollisionDamageComponent>(), id<QuestComponent>(),
              id<HideComponent>(), id<DialogueComponent>(), id<FormationComponent>(), id<ActionComponent>(),
              id<InteractionComponent>(), id<ExitPortalComponent>(), id<StaticInstanceComponent>(),
              id<WaveAnimationComponent>(), id<SleepComponent>(), id<FactionComponent>(), id<ParticleComponent>()}),
    describe<shared::cameraFollowView>("cameraFollowView", 6,
             {id<CameraFollowComponent>(), id<TransformComponent>()},
             {id<InteractionCameraComponent>(), id<CharacterMotionComponent>(), id<InteractionComponent>(),
              id<PlayerControlComponent>()}),
    describe<shared::firstPersonCameraView>("firstPersonCameraView", 2,
             {id<CameraComponent>(), id<FirstPersonCameraComponent>()},
             {}),
    describe<shared::thirdPersonCameraView>("thirdPersonCameraView", 2,
             {id<CameraComponent>(), id<ThirdPersonCameraComponent>()},
             {}),
    describe<shared::playerView>("playerView", 28,
             {id<PlayerComponent>(), id<PlayerControlComponent>(), id<TransformComponent>(),
              id<InteractionComponent>()},
             {id<InventoryComponent>(), id<HealthComponent>(), id<StaminaComponent>(), id<StatComponent>(),
              id<LevelUpComponent>(), id<CharacterMotionComponent>(), id<ActionComponent>(),
              id<HeadTrackingComponent>(), id<InstanceComponent>(), id<FactionComponent>(), id<PhysicsComponent>(),
              id<DebugMotionComponent>(), id<CrosshairComponent>(), id<CharacterUndoTransformationComponent>(),
              id<PickUpThrowComponent>(), id<HealthChangeComponent>(), id<AnimationComponent>(),
              id<AttachmentComponent>(), id<QuestComponent>(), id<CinematicCameraComponent>(),
              id<InteractionCameraComponent>(), id<SightComponent>(), id<SoundComponent>(),
              id<CameraFollowComponent>()}),
    describe<shared::playerConfigView>("playerConfigView", 1,
             {id<PlayerConfigComponent>()},
             {}),
    describe<shared::healthView>("healthView", 34,
             {id<HealthComponent>(), id<TransformComponent>()},
             {id<PickUpThrowComponent>(), id<PhysicsComponent>(), id<PointLightComponent>(),
              id<AIControlComponent>(), id<PlayerControlComponent>(), id<CameraFollowComponent>(),
              id<HealthChangeComponent>(), id<LabelComponent>(), id<ParticleComponent>(),
              id<CharacterMotionComponent>(), id<InventoryComponent>(), id<StompComponent>(),
              id<AnimationComponent>(), id<EatComponent>(), id<CollisionDamageComponent>(), id<ActionComponent>(),
              id<HeadTrackingComponent>(), id<FollowComponent>(), id<ItemComponent>(), id<LevelUpComponent>(),
              id<FactionComponent>(), id<SightComponent>(), id<InteractionComponent>(), id<FocusBoneComponent>(),
              id<InstanceComponent>(), id<PlayerComponent>(), id<LootDropComponent>(), id<NameComponent>(),
              id<CycleComponent>(), id<GrowthComponent>(), id<StaminaComponent>(), id<QuestComponent>()}),
    describe<shared::itemView>("itemView", 10,
             {id<ItemComponent>(), id<TransformComponent>()},
             {id<InstanceComponent>(), id<HealthComponent>(), id<NameComponent>(), id<InventoryComponent>(),
              id<FollowComponent>(), id<HealthChangeComponent>(), id<CollisionDamageComponent>(),
              id<FactionComponent>()}),
    describe<shared::attachmentView>("attachmentView", 5,
             {id<AttachmentComponent>()},
             {id<TransformComponent>(), id<InstanceComponent>(), id<StaticInstanceComponent>(), id<HideComponent>()}),
    describe<shared::factionView>("factionView", 7,
             {id<TransformComponent>(), id<FactionComponent>()},
             {id<AIControlComponent>(), id<InventoryComponent>(), id<HealthComponent>(), id<InstanceComponent>(),
              id<DefensePointComponent>()}),
    describe<shared::interactionView>("interactionView", 29,
             {id<InteractionComponent>(), id<TransformComponent>(), id<PhysicsComponent>()},
             {id<LabelComponent>(), id<QuestComponent>(), id<DialogueComponent>(), id<HealthComponent>(),
              id<AIControlComponent>(), id<PlayerControlComponent>(), id<PlayerComponent>(),
              id<InventoryComponent>(), id<HeadTrackingComponent>(), id<ExitPortalComponent>(),
              id<ActionComponent>(), id<SleepComponent>(), id<ItemComponent>(), id<NameComponent>(),
              id<FactionComponent>(), id<CinematicCameraComponent>(), id<CharacterTransformationComponent>(),
              id<AttachmentComponent>(), id<CharacterMotionComponent>(), id<CategoryComponent>(),
              id<InstanceComponent>(), id<SightComponent>(), id<MineSeekerComponent>(), id<MineComponent>(),
              id<StaminaComponent>(), id<MoneyComponent>()}),
    describe<shared::physicsView>("physicsView", 28,
             {id<TransformComponent>(), id<PhysicsComponent>()},
             {id<HealthComponent>(), id<CharacterMotionComponent>(), id<AIControlComponent>(),
              id<StaminaComponent>(), id<WaveAnimationComponent>(), id<ActionComponent>(),
              id<HeadTrackingComponent>(), id<ExperienceComponent>(), id<LabelComponent>(), id<InventoryComponent>(),
              id<AttachmentComponent>(), id<InteractionComponent>(), id<DialogueComponent>(),
              id<InstanceComponent>(), id<QuestComponent>(), id<AnimationComponent>(), id<HealthChangeComponent>(),
              id<CollisionDamageComponent>(), id<MoneyComponent>(), id<ItemComponent>(), id<EldestKingComponent>(),
              id<EventSoundComponent>(), id<FactionComponent>(), id<PlayerControlComponent>(),
              id<LootDropComponent>(), id<ProjectileComponent>()}),
    describe<shared::hudView>("hudView", 1,
             {id<HUDComponent>()},
             {}),
    describe<shared::weatherView>("weatherView", 7,
             {id<WeatherComponent>(), id<PostProcessConfigComponent>(), id<FogComponent>(),
              id<DirectionalLightComponent>(), id<CascadeShadowComponent>(), id<ParticleGlobalForceComponent>(),
              id<ScreenTransitionComponent>()},
             {}),
    describe<shared::waterView>("waterView", 1,
             {id<WaterComponent>()},
             {}),
    describe<shared::sensorParticleView>("sensorParticleView", 5,
             {id<SensorParticleComponent>(), id<ParticleComponent>(), id<AttachmentComponent>()},
             {id<TransformComponent>(), id<InstanceComponent>()}),
    describe<shared::particleView>("particleView", 3,
             {id<ParticleComponent>()},
             {id<TransformComponent>(), id<PointLightComponent>()}),
    describe<shared::masterView>("masterView", 2,
             {id<TransformComponent>(), id<FormationComponent>()},
             {}),
    describe<shared::followerView>("followerView", 10,
             {id<FactionComponent>(), id<TransformComponent>(), id<CharacterMotionComponent>(),
              id<AIControlComponent>()},
             {id<ActionComponent>(), id<InventoryComponent>(), id<MageComponent>(), id<NameComponent>(),
              id<FormationComponent>(), id<FollowComponent>()}),
    describe<shared::displayMessageView>("displayMessageView", 1,
             {id<DisplayMessageComponent>()},
             {}),
    describe<shared::equipperView>("equipperView", 8,
             {id<InventoryComponent>(), id<TransformComponent>()},
             {id<FactionComponent>(), id<PickUpThrowComponent>(), id<ActionComponent>(), id<AnimationComponent>(),
              id<CharacterMotionComponent>(), id<HeadTrackingComponent>()}),
    describe<shared::objectBoundsView>("objectBoundsView", 4,
             {id<TransformComponent>(), id<InstanceComponent>()},
             {id<SpawnBoundingBoxComponent>(), id<CategoryComponent>()}),
    describe<shared::aiView>("aiView", 17,
             {id<TransformComponent>(), id<CharacterMotionComponent>(), id<AIControlComponent>(),
              id<PhysicsComponent>(), id<AnimationComponent>(), id<InstanceComponent>(), id<SightComponent>()},
             {id<ActionComponent>(), id<FactionComponent>(), id<InteractionComponent>(), id<InventoryComponent>(),
              id<MageComponent>(), id<MineSeekerComponent>(), id<HeadTrackingComponent>(), id<LabelComponent>(),
              id<FormationComponent>(), id<DialogueComponent>()}),
    describe<shared::labelView>("labelView", 20,
             {id<LabelComponent>(), id<TransformComponent>()},
             {id<NameComponent>(), id<QuestComponent>(), id<DialogueComponent>(), id<AnimationComponent>(),
              id<InteractionComponent>(), id<InstanceComponent>(), id<HealthComponent>(), id<StaminaComponent>(),
              id<ItemComponent>(), id<CharacterMotionComponent>(), id<InventoryComponent>(),
              id<PlayerControlComponent>(), id<AIControlComponent>(), id<SleepComponent>(), id<MineComponent>(),
              id<ExitPortalComponent>(), id<CinematicCameraComponent>(), id<CharacterTransformationComponent>()}),
    describe<shared::followView>("followView", 7,
             {id<TransformComponent>(), id<PhysicsComponent>(), id<ItemComponent>(), id<FollowComponent>()},
             {id<FormationComponent>(), id<CharacterMotionComponent>(), id<LureComponent>()}),
    describe<shared::instanceView>("instanceView", 4,
             {id<InstanceComponent>()},
             {id<StaticInstanceComponent>(), id<HeadTrackingComponent>(), id<HideComponent>()}),
    describe<shared::characterMotionView>("characterMotionView", 22,
             {id<TransformComponent>(), id<InstanceComponent>(), id<CharacterMotionComponent>(),
              id<PhysicsComponent>()},
             {id<StaminaComponent>(), id<HeadTrackingComponent>(), id<HealthComponent>(), id<InteractionComponent>(),
              id<InventoryComponent>(), id<ActionComponent>(), id<AnimationComponent>(),
              id<CharacterUndoTransformationComponent>(), id<QuestComponent>(), id<EventSoundComponent>(),
              id<SightComponent>(), id<PlayerComponent>(), id<PlayerControlComponent>(), id<AIControlComponent>(),
              id<FactionComponent>(), id<PickUpThrowComponent>(), id<CharacterTransformationComponent>(),
              id<AttachmentComponent>()}),
    describe<shared::questView>("questView", 4,
             {id<TransformComponent>(), id<QuestComponent>()},
             {id<AttachmentComponent>(), id<PlayerComponent>()}),
    describe<shared::transformationView>("transformationView", 10,
             {id<CharacterTransformationComponent>()},
             {id<TransformComponent>(), id<CycleComponent>(), id<QuestComponent>(), id<NameComponent>(),
              id<SleepComponent>(), id<ParticleComponent>(), id<PointLightComponent>(), id<ExitPortalComponent>(),
              id<AttachmentComponent>()}),
    describe<shared::digSpotView>("digSpotView", 7,
             {id<DigSpotComponent>(), id<TransformComponent>()},
             {id<NameComponent>(), id<GrowthComponent>(), id<LabelComponent>(), id<InteractionComponent>(),
              id<HealthComponent>()}),
    describe<shared::transitionView>("transitionView", 1,
             {id<ScreenTransitionComponent>()},
             {}),
    describe<shared::dialogueView>("dialogueView", 1,
             {id<DialogueComponent>()},
             {}),
    describe<shared::inventoryView>("inventoryView", 11,
             {id<InventoryComponent>()},
             {id<TransformComponent>(), id<PhysicsComponent>(), id<InstanceComponent>(), id<FactionComponent>(),
              id<PlayerControlComponent>(), id<PickUpThrowComponent>(), id<ActionComponent>(), id<HealthComponent>(),
              id<StaminaComponent>(), id<LevelUpComponent>()}),
    describe<shared::debugMotionView>("debugMotionView", 3,
             {id<TransformComponent>(), id<DebugMotionComponent>()},
             {id<PhysicsComponent>()}),
    describe<shared::portalView>("portalView", 4,
             {id<ExitPortalComponent>(), id<TransformComponent>()},
             {id<ItemComponent>(), id<DialogueComponent>()}),
    describe<shared::entrancePortalView>("entrancePortalView", 3,
             {id<EntrancePortalComponent>(), id<TransformComponent>(), id<NameComponent>()},
             {}),
    describe<shared::nameView>("nameView", 1,
             {id<NameComponent>()},
             {}),
    };
    return table;
}

// A linear search by the name given in the table. The reference it returns points into the static
// table and can be kept for the whole test.
const ViewRow& viewNamed(const std::string& name)
{
    for (const ViewRow& row : views())
        if (name == row.name)
            return row;
    // A misspelt name ends the test with a message that names it, instead of leaving the caller
    // with a reference to nothing.
    throw std::runtime_error("no view " + name);
}

// The complete object, as a cursor's typed pointer addresses it.
const void* addressOf(const kj::ComponentBase* component)
{
    // Casting to void pointer yields the start of the most derived object, which can differ from
    // the address of its ComponentBase part. Raw cursor bytes hold the typed address, so comparing
    // them with the base pointer could fail for a correct row. An absent component becomes null,
    // the value an unfilled optional field has.
    return component ? dynamic_cast<const void*>(component) : nullptr;
}

// The views' reserved storage before any test of the process ran: a test that fills a view past
// its reservation grows it, and shuffled runs put such tests first.
struct StartUpCapacity {
    // Capacity of the view's cursor array, not the number of rows in use.
    int32_t rows;
    // Capacity of the map from entity id to row.
    int32_t buckets;
};
std::vector<StartUpCapacity>& startUpCapacities()
{
    // Empty until the environment below has run. Entry i then belongs to views()[i], because both
    // are walked in table order.
    static std::vector<StartUpCapacity> capacities;
    return capacities;
}

// GoogleTest sets up global environments before the first test, whatever the shuffle order, which
// makes this the one point where the untouched capacities can be recorded.
class StartUpCapacities : public testing::Environment {
public:
    void SetUp() override
    {
        for (const ViewRow& row : views())
            startUpCapacities().push_back({row.capacity(), row.mapCapacity()});
    }
};

// The variable exists for its initialiser: it registers the environment during static
// initialisation, before the tests are run. GoogleTest takes ownership of the object, so it is not
// deleted here.
const testing::Environment* const kStartUpCapacities = testing::AddGlobalTestEnvironment(new StartUpCapacities);

// Shared fixture for tests on the process-wide views and entity database. Neither belongs to a
// test, so each test starts and ends with a cleared database, and the helpers below build entities
// and compare the views with what is committed.
class SharedViews : public testing::Test {
protected:
    void SetUp() override
    {
        // A test that shut the database down made it forget the views: they register again, in
        // their order.
        bool registered = true;
        // A negative index marks a view that is not registered. One such view is enough to make
        // the whole set register again.
        for (const ViewRow& row : views())
            registered = registered && row.view->registrationIndex() >= 0;
        if (!registered) {
            // Everything is dropped before registering, even if only some views were missing.
            // Adding just the missing ones would give them later indices than views that follow
            // them in the table, and the order check would fail.
            kj::EntityDatabase::shutdown();
            for (const ViewRow& row : views())
                kj::EntityDatabase::registerView(row.view);
        }
        // Clears after the registration step, so the views are known to the database and a test
        // begins without entities left by an earlier one.
        kj::EntityDatabase::clear();
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    // Separate calls are expected to reach the same open transaction: the tests queue changes
    // through one call and commit them through another.
    static kj::EntityTransaction& transaction() { return kj::EntityDatabase::getTransaction(); }

    // Queues a new entity holding the given types; the views see it only after the caller commits.
    // The returned pointer stays in use after that commit, for instance to compare an entity's
    // components with its row.
    static kj::Entity* create(int32_t entityId, const std::vector<uint32_t>& typeIds)
    {
        kj::Entity* entity = transaction().createEntity(entityId, nullptr);
        // Lists may name a type twice, as with the random extras or the weather types added to a
        // fixed list. The second mention is skipped, so an entity gets one component per type.
        for (uint32_t t : typeIds)
            if (!entity->hasComponent(t))
                entity->addComponent(kjtest::makeComponent(t));
        return entity;
    }

    // The view as a fresh look at the committed entities gives it.
    static void expectFresh(const ViewRow& view, const std::string& step)
    {
        // The expected result is worked out from the entities alone, without asking the view's
        // filter, so an error in the filter or in the incremental updates shows up as a
        // difference. The trace adds the step and view name to failures inside this helper.
        SCOPED_TRACE(step + ", " + view.name);
        std::set<int32_t> expected;
        for (const auto& entry : kj::EntityDatabase::entities()) {
            const kj::Entity* entity = entry.value;
            if (std::all_of(view.required.begin(), view.required.end(),
                            [&](uint32_t t) { return entity->hasComponent(t); }))
                expected.insert(entity->m_id);
        }
        // Equal counts here, plus the two checks below that each row is expected and unique, prove
        // that the rows are exactly the expected set. With entities 1 and 2 expected, rows for 1
        // and 1 pass the count but fail the uniqueness check. A failure here is fatal only to this
        // helper, since ASSERT just returns from the function it stands in.
        ASSERT_EQ(view.count(), int(expected.size()));
        const std::vector<uint32_t> fields = view.fields();
        std::set<int32_t> seen;
        for (int row = 0; row < view.count(); ++row) {
            const std::vector<const void*> pointers = view.rowAt(row);
            // The entity is the last pointer of a cursor, after the component fields.
            const auto* entity = static_cast<const kj::Entity*>(pointers.back());
            ASSERT_NE(entity, nullptr);
            const int32_t entityId = entity->m_id;
            EXPECT_TRUE(expected.count(entityId)) << "entity " << entityId << " belongs to the view";
            // insert reports false in its second member when the id was already present, which
            // means an earlier row holds the same entity.
            EXPECT_TRUE(seen.insert(entityId).second) << "entity " << entityId << " has one row";
            // Checks the id-to-row map against the row actually being read, which catches a row
            // that was moved or removed without its map entry being updated.
            EXPECT_EQ(view.findRow(entityId), row);
            EXPECT_EQ(kj::EntityDatabase::findEntity(entityId), entity);
            // Compares addresses rather than mere presence, so a field that still points at a
            // replaced component, or at a neighbour of another type, fails. For a type the entity
            // lacks, both sides must be null.
            for (std::size_t k = 0; k < fields.size(); ++k)
                EXPECT_EQ(pointers[k], addressOf(entity->getComponent(fields[k])))
                    << "entity " << entityId << " field " << k << " (type id " << fields[k] << ")";
        }
    }

    // A fatal failure in one view leaves only that call of expectFresh, so the remaining views are
    // still compared for the same step.
    static void expectAllFresh(const std::string& step)
    {
        for (const ViewRow& view : views())
            expectFresh(view, step);
    }
};

TEST_F(SharedViews, FiltersCursorsAndRegistrationFollowTheTable)
{
    ASSERT_EQ(views().size(), 41u);
    // Starting below zero lets the first view have index 0. The comparison asks for rising
    // indices, not consecutive ones, so views outside the table may be registered in between.
    int32_t previous = -1;
    for (const ViewRow& row : views()) {
        SCOPED_TRACE(row.name);
        EXPECT_GT(row.view->registrationIndex(), previous) << "registered after the view before it";
        previous = row.view->registrationIndex();
        // The index must also lead back to this very view in the database's list, so a stale or
        // shared index is noticed.
        ASSERT_EQ(kj::EntityDatabase::views()[row.view->registrationIndex()], row.view);

        // Only required types go into the expected mask. An optional type that slipped into the
        // filter would keep out entities that merely lack it, and the comparison below would show
        // it.
        kj::EntityFilter::ComponentMask required;
        for (uint32_t t : row.required)
            required.set(int(t));
        EXPECT_EQ(row.view->m_filter.m_required, required);
        EXPECT_TRUE(row.view->m_filter.m_excluded.none());
        // These two checks tie the table to the real cursor: pointLightView has 2 required and 3
        // optional types, so 5 pointers, and its cursor must be the size of 6. They notice a
        // missing or extra field but not two swapped ones, which EachFieldHoldsItsOwnComponent
        // finds.
        EXPECT_EQ(int(row.fields().size()), row.pointers);
        EXPECT_EQ(row.cursorSize, std::size_t(row.pointers + 1) * sizeof(void*));
    }
}

TEST_F(SharedViews, EveryViewReservesRowsAndBucketsAtStartUp)
{
    // Must be fatal, because the loop indexes the recorded capacities with the table's index.
    ASSERT_EQ(startUpCapacities().size(), views().size());
    for (std::size_t i = 0; i < views().size(); ++i) {
        EXPECT_EQ(startUpCapacities()[i].rows, 1024) << views()[i].name;
        EXPECT_EQ(startUpCapacities()[i].buckets, 1024) << views()[i].name;
    }
}

// An entity with every component of a view fills each field with its own component, in order;
// with only the required ones every optional field is null; missing any required one keeps it
// out.
TEST_F(SharedViews, EachFieldHoldsItsOwnComponent)
{
    // The database is cleared for each view so that the same ids can be used again and the row
    // count concerns this view's entities alone.
    for (const ViewRow& row : views()) {
        SCOPED_TRACE(row.name);
        kj::EntityDatabase::clear();
        kj::Entity* full = create(1, row.fields());
        kj::Entity* bare = create(2, row.required);
        // One more entity for each required type, holding every field but that one. Required types
        // come first in fields(), so erasing index r drops required type r. followerView has 4
        // required types out of 10 and gets entities 10 to 13 with 9 components each. dummyView
        // requires nothing and gets none.
        for (std::size_t r = 0; r < row.required.size(); ++r) {
            std::vector<uint32_t> missing = row.fields();
            missing.erase(missing.begin() + std::ptrdiff_t(r));
            create(int32_t(10 + r), missing);
        }
        transaction().commit();

        // Only the full and the bare entity may have rows; a third would be one that lacks a
        // required type. For dummyView the bare entity has no components and still counts.
        ASSERT_EQ(row.count(), 2);
        const std::vector<uint32_t> fields = row.fields();
        std::vector<const void*> pointers = row.rowAt(row.findRow(1));
        for (std::size_t k = 0; k < fields.size(); ++k)
            EXPECT_EQ(pointers[k], addressOf(full->getComponent(fields[k]))) << "field " << k;
        EXPECT_EQ(pointers.back(), full);

        // The vector is read again for the second entity because rowAt returns a copy. Past the
        // required fields, null is demanded outright, which shows that an absent component does
        // not leave the field pointing at something else.
        pointers = row.rowAt(row.findRow(2));
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k < row.required.size())
                EXPECT_EQ(pointers[k], addressOf(bare->getComponent(fields[k]))) << "field " << k;
            else
                EXPECT_EQ(pointers[k], nullptr) << "field " << k;
        }
        EXPECT_EQ(pointers.back(), bare);
    }
}

// Each optional component of a view taken away and given back, one commit at a time, and each
// required one taken away: the entity's row follows every time.
TEST_F(SharedViews, EachFieldFollowsItsComponentAcrossCommits)
{
    // Entity 1 loses optional components and keeps its row throughout, while entity 2 loses
    // required ones and has its row taken away and given back. With two entities present, removing
    // a row also has to leave the other one reachable.
    for (const ViewRow& row : views()) {
        SCOPED_TRACE(row.name);
        kj::EntityDatabase::clear();
        create(1, row.fields());
        create(2, row.fields());
        transaction().commit();
        for (uint32_t t : row.optional) {
            // Losing a component does not remove the entity, so this pointer is still good for the
            // addition after the first commit.
            kj::Entity* entity = kj::EntityDatabase::findEntity(1);
            transaction().removeComponent(entity, t);
            transaction().commit();
            expectFresh(row, "without type id " + std::to_string(t));
            // This is a newly made object, not the one removed, so the row must take up a new
            // address and not merely turn non-null again.
            transaction().addComponent(entity, kjtest::makeComponent(t));
            transaction().commit();
            expectFresh(row, "with type id " + std::to_string(t) + " again");
        }
        for (uint32_t t : row.required) {
            // For a view with a single required type and no optional ones, such as hudView, this
            // leaves the entity with no components. It must stay in the database all the same,
            // since it is looked up again for the addition below.
            transaction().removeComponent(kj::EntityDatabase::findEntity(2), t);
            transaction().commit();
            expectFresh(row, "without required type id " + std::to_string(t));
            transaction().addComponent(kj::EntityDatabase::findEntity(2), kjtest::makeComponent(t));
            transaction().commit();
            expectFresh(row, "with required type id " + std::to_string(t) + " again");
        }
    }
}

// Random scripts of creations, component additions and removals and entity removals, a few per
// commit; after each commit every view is what a fresh look at the entities gives.
TEST_F(SharedViews, RandomCommitsKeepEveryViewFresh)
{
    // The set drops the many types that views share and sorts the rest, so an index into the
    // vector below means the same type on each run.
    std::set<uint32_t> unionOfFields;
    for (const ViewRow& row : views())
        for (uint32_t t : row.fields())
            unionOfFields.insert(t);
    const std::vector<uint32_t> types(unionOfFields.begin(), unionOfFields.end());

    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        kj::EntityDatabase::clear();
        // Seeded per script, so a failing seed and step can be replayed. The database is cleared
        // first, which keeps each script independent of the one before it.
        std::mt19937 random(seed);
        // Gives 0 to n - 1. n must not be zero, which is why the removal branch below checks that
        // the entity has components before choosing one.
        auto below = [&](std::size_t n) { return std::size_t(random() % n); };
        auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
        // A small range of ids makes repeats frequent, so entities are changed, removed and
        // created again under the same id many times in one script.
        constexpr int32_t kIds = 40;

        // Most entities start as one view's kind, with a few fields dropped and a few extras.
        auto kind = [&] {
            // Purely random type lists would seldom satisfy views with many required types.
            // Starting from a view's own fields, each kept with probability 0.85, aiView's 7
            // required types all survive in about 32% of its cases, so both matches and near
            // misses occur. The list can also come out empty, which yields an entity without
            // components.
            std::vector<uint32_t> typeIds;
            if (chance(0.85)) {
                for (uint32_t t : views()[below(views().size())].fields())
                    if (chance(0.85))
                        typeIds.push_back(t);
            }
            // Adds 0 to 5 types, possibly ones already chosen; create skips the repeats.
            for (int extra = int(below(6)); extra > 0; --extra)
                typeIds.push_back(types[below(types.size())]);
            return typeIds;
        };

        for (int step = 0; step < 150; ++step) {
            std::set<int32_t> touched; // no id is created or removed twice in one transaction
            // Queues 1 to 8 operations per commit, so the views must cope with several changes
            // arriving together. Skipped ids use up an operation, and a commit may therefore carry
            // fewer.
            for (int op = 1 + int(below(8)); op > 0; --op) {
                const int32_t entityId = int32_t(below(kIds));
                // Decides between creating and changing: an id with no entity gets a new one, the
                // others draw one of the operations below.
                kj::Entity* live = kj::EntityDatabase::findEntity(entityId);
                if (touched.count(entityId))
                    continue;
                if (!live) {
                    create(entityId, kind());
                    touched.insert(entityId);
                    continue;
                }
                // Additions own two of the four outcomes, removing an entity and removing a
                // component one each.
                switch (below(4)) {
                case 0:
                    transaction().removeEntity(entityId);
                    touched.insert(entityId);
                    break;
                case 1:
                // Component changes do not mark the id as touched. The same entity can thus gain
                // or lose several components in one transaction, or be changed first and removed
                // by a later operation.
                case 2: {
                    const uint32_t t = types[below(types.size())];
                    // Passes over a type the entity already holds and an entity that is at its
                    // component limit, so the script itself issues only additions that can be
                    // carried out.
                    if (!live->hasComponent(t) && live->componentCount() < kj::Entity::kMaxComponents)
                        transaction().addComponent(live, kjtest::makeComponent(t));
                    break;
                }
                default:
                    // Guards the draw below from an empty list, where the remainder by zero would
                    // be undefined.
                    if (live->componentCount() > 0) {
                        std::vector<uint32_t> held;
                        for (uint32_t t = 0; t < kj::kComponentTypeCount; ++t)
                            if (live->hasComponent(t))
                                held.push_back(t);
                        transaction().removeComponent(live, held[below(held.size())]);
                    }
                    break;
                }
            }
            transaction().commit();
            expectAllFresh("step " + std::to_string(step));
            // Fatal assertions inside the helpers only return from the helpers. Stopping here
            // keeps the first broken step from being buried under failures of the steps that
            // follow it.
            if (HasFatalFailure())
                return;
        }
    }
}

// Past the 1,024 reserved rows the cursors and the map double; earlier rows keep their place.
TEST_F(SharedViews, GrowthPastTheReservedRowsKeepsEveryRow)
{
    // Its two required types are all that is needed to put an entity in this view, so rows and
    // created entities correspond one to one.
    const ViewRow& master = viewNamed("masterView");
    for (int32_t n = 0; n < 1024; ++n)
        create(n, {id<TransformComponent>(), id<FormationComponent>()});
    transaction().commit();
    std::map<int32_t, int> before;
    for (int32_t n = 0; n < 1024; ++n)
        before[n] = master.findRow(n);
    // Exactly 1,024 rows still fit the reservation, so growth must not happen before the next
    // entity arrives.
    EXPECT_EQ(master.capacity(), 1024);

    // Adds 476 more entities. The total of 1,500 lies between 1,024 and 2,048, so one doubling
    // must be enough for the cursors and for the map.
    for (int32_t n = 1024; n < 1500; ++n)
        create(n, {id<TransformComponent>(), id<FormationComponent>()});
    transaction().commit();
    EXPECT_EQ(master.count(), 1500);
    EXPECT_EQ(master.capacity(), 2048);
    EXPECT_EQ(master.mapCapacity(), 2048);
    // Looks each early id up again after the map has grown, which fails if an entry was lost or
    // given another row while the storage was replaced.
    for (const auto& [entityId, row] : before)
        EXPECT_EQ(master.findRow(entityId), row) << "entity " << entityId;
    expectFresh(master, "grown");
    // The same entities all carry a transform, so this view went past 1,024 rows in the same
    // commit and is compared in full too.
    expectFresh(viewNamed("transformView"), "grown");
}

// A notice about an entity a view does not hold logs "Entity not found" and changes nothing.
TEST_F(SharedViews, AnUnknownEntityIsLoggedAndChangesNothing)
{
    create(1, {id<HealthComponent>(), id<TransformComponent>()});
    transaction().commit();
    // Lives on the stack and is never handed to the database, so no view has a row for id 9.
    kj::Entity stranger(9, "stranger");
    stranger.addComponent(kjtest::makeComponent(id<HealthComponent>()));
    stranger.addComponent(kjtest::makeComponent(id<TransformComponent>()));

    // The stranger has the components healthView requires but none of weatherView's. The answer
    // must be the same for both: a matching filter alone does not earn an unknown entity a row. It
    // also covers one view with a row and one that is empty.
    for (const char* name : {"healthView", "weatherView"}) {
        const ViewRow& view = viewNamed(name);
        for (bool removal : {false, true}) {
            SCOPED_TRACE(std::string(name) + (removal ? " removed" : " changed"));
            const int before = view.count();
            // Capturing has to begin before the notice is sent. Each round has its own capture, so
            // the text compared below comes from a single notice.
            kjtest::StderrCapture capture;
            if (removal)
                view.view->onEntityRemoved(&stranger);
            else
                view.view->onEntityChanged(&stranger);
            // The whole captured text is compared, so an extra message, a second copy or a line
            // break would fail as well.
            EXPECT_EQ(capture.take(), "Entity not found");
            EXPECT_EQ(view.count(), before);
            EXPECT_EQ(view.findRow(9), -1);
        }
    }
    expectAllFresh("after the strangers");
}

// The slot of a type id counts every component below it: at the word boundaries 32, 64 and 96,
// all of the lower words and none of its own.
TEST_F(SharedViews, TypeIdsAtWordBoundariesFindTheirComponents)
{
    // The numeric ids used below mean something only while these types have these values. Should
    // the numbering change, the test stops here instead of passing without touching a boundary.
    // With 32 bits to a word, id 32 is bit 0 of word 1, 64 of word 2 and 96 of word 3.
    ASSERT_EQ(id<HeadTrackingComponent>(), 32u);
    ASSERT_EQ(id<ExitPortalComponent>(), 64u);
    ASSERT_EQ(id<ParticleLocalForceComponent>(), 96u);
    ASSERT_EQ(id<TransformComponent>(), 0u);
    // Components on both sides of each boundary, with the weather entity's seven.
    std::vector<uint32_t> typeIds = {0, 1, 5, id<PhysicsComponent>(), 31, 32, 33, 63, 64, 65, 95, 96, 97, 98};
    // Makes the entity match weatherView as well. Types already in the list above are left out by
    // create.
    for (uint32_t t : viewNamed("weatherView").fields())
        typeIds.push_back(t);
    kj::Entity* entity = create(5, typeIds);
    transaction().commit();
    // Must be fatal: the lookups below use findRow's result directly as an index, and -1 is not a
    // row.
    for (const char* name : {"transformView", "portalView", "physicsView", "weatherView", "particleView"})
        ASSERT_GE(viewNamed(name).findRow(5), 0) << name;

    // Reads the fields by name through the real cursor type, unlike the raw comparison elsewhere,
    // so the names are checked against the component types too.
    const auto& transform = shared::transformView[shared::transformView.findRow(5)];
    EXPECT_EQ(transform.transform, entity->getComponent<TransformComponent>());
    EXPECT_EQ(transform.exitPortal, entity->getComponent<ExitPortalComponent>());
    // Equality alone would also hold if both sides were null, so this shows that the component at
    // id 64 was really found. The head tracking check below does the same for id 32.
    EXPECT_NE(transform.exitPortal, nullptr);
    const auto& portal = shared::portalView[shared::portalView.findRow(5)];
    EXPECT_EQ(portal.exitPortal, entity->getComponent<ExitPortalComponent>());
    const auto& physics = shared::physicsView[shared::physicsView.findRow(5)];
    EXPECT_EQ(physics.headTracking, entity->getComponent<HeadTrackingComponent>());
    EXPECT_NE(physics.headTracking, nullptr);
    const auto& weather = shared::weatherView[shared::weatherView.findRow(5)];
    EXPECT_EQ(weather.postProcessConfig, entity->getComponent<PostProcessConfigComponent>());
    EXPECT_EQ(weather.particleGlobalForce, entity->getComponent<ParticleGlobalForceComponent>());
    const auto& particle = shared::particleView[shared::particleView.findRow(5)];
    EXPECT_EQ(particle.particle, entity->getComponent<ParticleComponent>());
    expectAllFresh("boundaries");

    // Taking the component at 32 out moves every slot above it; the cursors follow.
    transaction().removeComponent(entity, 32);
    transaction().commit();
    // Component 64 is still held but now has one fewer below it, so a slot remembered from before
    // the removal would give its neighbour. The physics view's head tracking field must now be
    // null.
    expectAllFresh("without 32");
}

// While another thread reads the physics or particle view, a notice to it is refused and the
// view stays as it was; once the read ends, commits reach it again.
TEST_F(SharedViews, ConcurrentlyReadViewsRefuseNoticesWhileRead)
{
    // One entity in both concurrently read views, so the same notice can be refused by one and
    // accepted by the other.
    create(1, {id<TransformComponent>(), id<PhysicsComponent>(), id<ParticleComponent>()});
    transaction().commit();
    {
        // The read lasts as long as this object. The inner block ends it, and the counter is
        // expected to be 1 inside and 0 after.
        shared::ConcurrentRead reading(shared::physicsView);
        EXPECT_EQ(shared::physicsView.concurrentReads(), 1);
        kj::Entity* entity = kj::EntityDatabase::findEntity(1);
        // Notices are sent to the view directly, not through a commit, so the exception can be
        // tied to this view and this call.
        EXPECT_THROW(shared::physicsView.onEntityChanged(entity), kj::Exception);
        EXPECT_THROW(shared::physicsView.onEntityRemoved(entity), kj::Exception);
        // The refusal must come before anything is altered: even the removal notice leaves the row
        // in place with its entity.
        EXPECT_EQ(shared::physicsView.count(), 1);
        EXPECT_EQ(shared::physicsView[0].entity, entity);
        // The particle view is not being read.
        shared::particleView.onEntityChanged(entity);
    }
    EXPECT_EQ(shared::physicsView.concurrentReads(), 0);
    // Committed only after the block has ended, because a commit that creates a matching entity
    // has to notify the physics view, which refuses notices during a read.
    create(2, {id<TransformComponent>(), id<PhysicsComponent>()});
    transaction().commit();
    EXPECT_EQ(shared::physicsView.count(), 2);
    expectAllFresh("after the read");
}

// The physics step's kinematic bodies touched reach their components through the physics view:
// a body with mass asks to stay dynamic, unless it has none or turns dynamic on touch anyway; a
// body whose entity the view does not hold is passed over.
TEST_F(SharedViews, KinematicBodiesTouchedAnswerThroughThePhysicsView)
{
    // One platform and the answer expected from it. A request is due only if the mass is not zero
    // and the body does not turn dynamic on touch: mass 2 without the flag gives true, mass 0
    // gives false, mass 2 with the flag gives false.
    struct Case {
        const char* what;
        int32_t id;
        float mass;
        bool isDynamicOnTouch;
        bool expectRequest;
    };
    const Case cases[] = {
        {"mass 2", 10, 2.0f, false, true},
        {"no mass", 11, 0.0f, false, false},
        {"dynamic on touch", 12, 2.0f, true, false},
    };
    kj::PhysicsContext context;
    context.createScene(kj::Vector3<float>(1000, 1000, 1000), kj::Vector3<float>(0, 0, -20));
    // Connected before the first simulation step, so the touches produced in the loop below are
    // answered.
    shared::connectKinematicTouches(context);
    const uint32_t objects = uint32_t(kj::CollisionFilter::Objects) | kj::kCollisionSensed;
    const uint32_t all = uint32_t(kj::CollisionFilter::All);
    // Bodies that belong to no entity. Clearing the database does not reach them, so they are
    // collected here and queued for release by hand at the end.
    std::vector<kj::PhysicsBody*> loose;
    // Holds a reference to each ball's shape until the bodies have been queued for release.
    std::vector<kj::SharedPtr<kj::PhysicsShape>> shapes;
    // A falling ball above (x, 0), and a kinematic platform of no entity's at x = 40.
    auto ball = [&](float x, int32_t id) {
        kj::PhysicsBody* body = kj::createBody(context, true, kj::Vector3<float>(x, 0, 1.5f), kj::Quaternion(), id);
        kj::SharedPtr<kj::PhysicsShape> shape =
            kj::createShape(context, kj::SphereGeometry(0.5f), kj::Vector3<float>(), kj::Quaternion(), nullptr, false);
        context.setShapeFilterData(shape.get(), objects, all, uint32_t(id), uint32_t(-1));
        kj::attachShape(*body, shape);
        kj::setMassAndUpdateInertia(*body, 1.0f, false);
        // The body is only queued here, so it is also recorded in the two lists that the end of
        // the test works through.
        context.queues.actorsToAdd.append(body);
        loose.push_back(body);
        shapes.push_back(shape);
        return body;
    };
    // Platforms stand 10 apart at x = 0, 10 and 20, with the one without an entity at 40. The
    // balls have radius 0.5, so each one can meet only the platform beneath it.
    float x = 0.0f;
    for (const Case& c : cases) {
        kj::Entity* entity = create(c.id, {id<TransformComponent>(), id<PhysicsComponent>()});
        auto* transform = entity->getComponent<TransformComponent>();
        transform->position = {x, 0, 0};
        auto* physics = entity->getComponent<PhysicsComponent>();
        physics->isDynamic = true;
        physics->mass = c.mass;
        physics->isDynamicOnTouch = c.isDynamicOnTouch;
        // Filled in before createActor is called, together with the mass and the flags, since the
        // actor is created from this component.
        physics->shapes = kj::makeShared<kj::Hash<kj::String, CollisionShapeInfo, uint16_t>>();
        CollisionShapeInfo box;
        box.type = CollisionShapeType::Box;
        box.boxExtents = {1, 1, 0.5f};
        physics->shapes->insert(kj::String("Body"), box);
        physics->createActor(context, {}, *transform, *entity, c.id, -1);
        // Comes after createActor, which supplies the body used here. Although the component says
        // dynamic, the body is made kinematic, the state in which a touch can raise the request
        // being tested.
        kj::setKinematic(*physics->body, true);
        context.queues.actorsToAdd.append(physics->body.get());
        // Set by hand because this test queues the body for the scene itself.
        physics->isInScene = true;
        // Balls get ids 110 to 112, which match no entity, so only the platform of each pair can
        // be found in the physics view.
        ball(x, c.id + 100);
        x += 10.0f;
    }
    // The entities must be in the physics view before the simulation starts, because a touch looks
    // its components up there.
    transaction().commit();
    // Id 40 is never given to an entity, so a touch on this body finds no row. It has mass and is
    // kinematic like the first case, which leaves the missing entity as the difference. Nothing is
    // asserted about it; the run has to get through its touch without failing.
    kj::PhysicsBody* stranger = kj::createBody(context, true, kj::Vector3<float>(40, 0, 0), kj::Quaternion(), 40);
    kj::SharedPtr<kj::PhysicsShape> slab = kj::createShape(context, kj::BoxGeometry(kj::Vector3<float>(0.5f, 1, 1)),
                                                           kj::Vector3<float>(), kj::Quaternion(), nullptr, false);
    context.setShapeFilterData(slab.get(), objects, all, 40, uint32_t(-1));
    kj::attachShape(*stranger, slab);
    kj::setMassAndUpdateInertia(*stranger, 2.0f, false);
    kj::setKinematic(*stranger, true);
    context.queues.actorsToAdd.append(stranger);
    loose.push_back(stranger);
    ball(40.0f, 140);

    // Thirty steps of 1/60 make half a second. With a pull of 20 down the z axis, a free fall
    // covers 0.5 * 20 * 0.25 = 2.5, more than the 1.0 between a ball's underside and the
    // platform's centre, so contact occurs within the loop.
    for (int i = 0; i < 30; ++i) {
        context.startSimulation(1.0f / 60.0f);
        context.finishSimulation();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result of find is used without a null check because the three entities were
        // committed above and none has been removed.
        EXPECT_EQ(shared::physicsView.find(c.id)->physics->isKinematicDisabledRequested, c.expectRequest);
    }
    // The entities' bodies are queued for release before the context goes.
    kj::EntityDatabase::clear();
    // These bodies are queued after the entities' own, while the context that owns the queue still
    // exists.
    for (kj::PhysicsBody* body : loose)
        context.queues.actorsToRelease.append(body);
    // The test's references to the shapes are given up last, after the bodies using them are
    // queued and before the context goes out of scope.
    shapes.clear();
    slab = nullptr;
}

} // namespace
