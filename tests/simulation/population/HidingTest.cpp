// Distance hiding: the fade with distance from the camera and the render distance multiplier,
// hidden entities left alone while they stay far, what stays hidden instead of streaming out
// (formation leaders, held items), disposable members removed for good, far transformations, and
// the physics switch with its list of switched-off bodies.
#include "data/components/CameraComponents.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "simulation/population/Hiding.h"
#include "world/WorldParams.h"

#include "../LiveWorldSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Places entities at chosen x distances from a camera at the origin, runs the hide update, and
// reads the result from the components, the factory's despawn queue and the physics lists. SetUp
// commits the camera entity and gives the world a factory, whose queue shows which entities are
// streamed out. An update depends on what the previous one left behind, so the calls inside a test
// have to keep their order. The entity database and the render distance multiplier are shared by
// the whole process, which is why TearDown resets both.
class Hiding : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        // A negative index means the view is not registered yet. The check keeps a view that is
        // already listed from being registered a second time when several tests run in one
        // process.
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::dummyView, &shared::transformationView, &shared::transformView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        kjtest::LiveWorldTest::SetUp();
        hideView();
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        factory.reset(new EntityFactory(&library, &config, &params, {400.0f, 400.0f}));
        world.entityFactory = factory.get();
        commitEntity({CameraComponent::s_typeId});
    }
    void TearDown() override
    {
        // Some tests raise this global, and a leftover 2 would double the distances of whatever
        // test runs next.
        g_objectRenderDistanceMultiplier = 1.0f;
        kj::EntityDatabase::clear();
        // The world holds only a raw pointer, so it is cleared before the factory is freed.
        world.entityFactory = nullptr;
        factory.reset();
        kjtest::LiveWorldTest::TearDown();
    }

    // An entity fading between 10 and 20 units, at distance along x from the camera at the origin.
    kj::Entity* hidden(float distance, std::initializer_list<uint32_t> extra = {})
    {
        std::vector<uint32_t> types{HideComponent::s_typeId, TransformComponent::s_typeId, InstanceComponent::s_typeId};
        types.insert(types.end(), extra.begin(), extra.end());
        kj::Entity* entity = commitEntity(types);
        HideComponent& hide = component<HideComponent>(entity);
        hide.hideMin = 10.0f;
        hide.hideMax = 20.0f;
        component<TransformComponent>(entity).position = kj::Vector3<float>(distance, 0.0f, 0.0f);
        return entity;
    }
    static void moveTo(kj::Entity* entity, float distance)
    {
        component<TransformComponent>(entity).position = kj::Vector3<float>(distance, 0.0f, 0.0f);
    }
    // Streamed out means here that the id waits in the despawn queue. The entity itself still
    // exists, so its components can be read afterwards.
    bool isStreamedOut(const kj::Entity* entity) const { return factory->despawnQueue.contains(entity->m_id); }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::EntityTemplateLibrary library;
    kj::AutoPtr<EntityFactory> factory;
};

// One row of the fade table: the two inputs, then the fade value and hidden flag expected after
// one update.
struct FadeCase {
    float multiplier;
    float distance;
    float hideValue;
    bool isHidden;
};

TEST_F(Hiding, EntitiesFadeWithDistanceAndHideBeyondTheFarDistancePlusTen)
{
    // The multiplier scales both fade bounds but not the extra 10. With 2 the fade runs from 20 to
    // 40, so distance 30 gives (30 - 20) / 20 = 0.5 and 49 gives 1.45, while 50 reaches 40 + 10
    // and hides. The value is held at 0 below the near bound, may pass 1 before the entity hides,
    // and is exactly 1 once hidden.
    const FadeCase cases[] = {
        {1, 5, 0.0f, false},  {1, 15, 0.5f, false}, {1, 25, 1.5f, false}, {1, 30, 1.0f, true},
        {1, 45, 1.0f, true},  {2, 30, 0.5f, false}, {2, 49, 1.45f, false}, {2, 50, 1.0f, true},
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "multiplier " << c.multiplier << ", distance " << c.distance);
        g_objectRenderDistanceMultiplier = c.multiplier;
        kj::Entity* entity = hidden(c.distance);
        world.updateHide();
        EXPECT_FLOAT_EQ(component<HideComponent>(entity).hideValue, c.hideValue);
        EXPECT_EQ(component<InstanceComponent>(entity).isHidden, c.isHidden);
        EXPECT_EQ(isStreamedOut(entity), c.isHidden);
        // Without this the entity would take part in the updates of the following cases, under
        // their multipliers. The queue is emptied as well, so each case starts with no ids in it.
        removeEntity(entity);
        factory->despawnQueue.removeAll();
    }
}

TEST_F(Hiding, EveryChangeOfZoneAsksForAFreshPose)
{
    kj::Entity* entity = hidden(15);
    InstanceComponent& instance = component<InstanceComponent>(entity);
    // Clears the request before the update, so a true result can only come from this move and not
    // from an earlier one.
    const auto refreshedAt = [&](float distance) {
        moveTo(entity, distance);
        instance.isPoseUpdateRequested = false;
        world.updateHide();
        return instance.isPoseUpdateRequested;
    };
    // The steps build on each other. The zones are near (below 10), fading (10 up to 30) and far
    // (from 30), and a new entity counts as near, so its first update at 15 is already a change. A
    // move inside one zone, such as 35 to 36, requests nothing.
    EXPECT_TRUE(refreshedAt(15)) << "leaving the near zone";
    EXPECT_FALSE(refreshedAt(16)) << "still fading";
    EXPECT_TRUE(refreshedAt(5)) << "back near";
    EXPECT_FALSE(refreshedAt(6));
    EXPECT_TRUE(refreshedAt(35)) << "entering the far zone";
    EXPECT_FALSE(refreshedAt(36)) << "hidden and still far";
    EXPECT_TRUE(refreshedAt(15)) << "shown again";
}

TEST_F(Hiding, AHiddenEntityThatStaysFarIsNotTouchedAgain)
{
    withScene();
    // 31 lies just past the hiding limit of 20 + 10 and past physicsOff, so the first update both
    // hides the ball and switches its simulation off.
    kj::Entity* ball = commitBall({31, 0, 0}, false, {HideComponent::s_typeId, InstanceComponent::s_typeId});
    HideComponent& hide = component<HideComponent>(ball);
    hide.hideMin = 10.0f;
    hide.hideMax = 20.0f;
    hide.physicsOn = 10.0f;
    hide.physicsOff = 20.0f;
    world.updateHide();
    ASSERT_TRUE(component<InstanceComponent>(ball).isHidden);
    ASSERT_FALSE(component<PhysicsComponent>(ball).isSimulationOn);

    moveTo(ball, 50);
    // Both values are bait. At distance 50 a physicsOn of 60 would switch the body back on if it
    // were examined, and a recomputed fade would overwrite the 7.
    hide.physicsOn = 60.0f;
    hide.hideValue = 7.0f;
    world.updateHide();
    EXPECT_FALSE(component<PhysicsComponent>(ball).isSimulationOn) << "its physics is not looked at";
    EXPECT_EQ(hide.hideValue, 7.0f);
}

TEST_F(Hiding, AHiddenEntityIsShownAgainWhenTheRenderDistanceGrowsOrItComesNear)
{
    kj::Entity* entity = hidden(35);
    world.updateHide();
    ASSERT_TRUE(component<InstanceComponent>(entity).isHidden);
    // The limit moves from 30 to 2 * 20 + 10 = 50, so the entity at 35 is shown without having
    // moved.
    g_objectRenderDistanceMultiplier = 2.0f;
    world.updateHide();
    EXPECT_FALSE(component<InstanceComponent>(entity).isHidden) << "within 50 now";
    g_objectRenderDistanceMultiplier = 1.0f;
    world.updateHide();
    ASSERT_TRUE(component<InstanceComponent>(entity).isHidden);
    // One unit inside the limit is enough: hiding and showing use the same distance, with no gap
    // between them.
    moveTo(entity, 29);
    world.updateHide();
    EXPECT_FALSE(component<InstanceComponent>(entity).isHidden);
}

TEST_F(Hiding, FormationLeadersWithLiveFollowersAndHeldItemsStayHiddenWithoutStreamingOut)
{
    kj::Entity* follower = commitEntity({TransformComponent::s_typeId});
    kj::Entity* leader = hidden(40, {FormationComponent::s_typeId});
    FormationComponent& formation = component<FormationComponent>(leader);
    // The first slot does not count as a follower. The leader has itself there and a live follower
    // in the second slot, which keeps it from streaming out.
    formation.slots.emplace().assignedEntity = leader->m_id;
    formation.slots.emplace().assignedEntity = follower->m_id;
    kj::Entity* lonely = hidden(40, {FormationComponent::s_typeId});
    // The live entity sits in the first slot, where it is ignored, and 9999 is the id of no
    // entity, so this formation has no live follower left.
    component<FormationComponent>(lonely).slots.emplace().assignedEntity = follower->m_id;
    component<FormationComponent>(lonely).slots.emplace().assignedEntity = 9999;
    kj::Entity* held = hidden(40, {ItemComponent::s_typeId});
    component<ItemComponent>(held).parentId = follower->m_id;

    world.updateHide();
    for (kj::Entity* entity : {leader, held, lonely})
        EXPECT_TRUE(component<InstanceComponent>(entity).isHidden);
    EXPECT_FALSE(isStreamedOut(leader));
    EXPECT_FALSE(isStreamedOut(held));
    EXPECT_TRUE(isStreamedOut(lonely)) << "its only follower after the first slot is gone";
}

TEST_F(Hiding, AFarMemberOfADisposableSpawnIsRemovedForGood)
{
    kj::Entity* deer = hidden(40);
    kj::Entity* traveller = hidden(40);
    // The ids are read now because the update destroys both entities, after which their pointers
    // must not be used.
    const int32_t deerId = deer->m_id, travellerId = traveller->m_id;
    DisposableEntitySpawner spawner;
    spawner.activeSpawns.emplace();
    spawner.spawnedEntities.append(deerId);
    DisposableEntitySpawner* forest = world.biomeEntitySpawners.insert("Forest", spawner);
    // A road group's member too: streamed out, it would come back for good beside new ones.
    spawner.spawnedEntities[0] = travellerId;
    map.roadSegmentSpawners.append(spawner);

    world.updateHide();
    EXPECT_EQ(kj::EntityDatabase::findEntity(deerId), nullptr);
    EXPECT_EQ(kj::EntityDatabase::findEntity(travellerId), nullptr);
    EXPECT_TRUE(forest->spawnedEntities.isEmpty());
    EXPECT_TRUE(map.roadSegmentSpawners[0].spawnedEntities.isEmpty());
    // The members were removed directly, and their ids were dropped from both spawners, instead of
    // going through the queue.
    EXPECT_TRUE(factory->despawnQueue.isEmpty());
}

TEST_F(Hiding, AFarEntityThatTransformsStays)
{
    kj::Entity* changing = hidden(40, {CharacterTransformationComponent::s_typeId});
    kj::Entity* disabled = hidden(40, {CharacterTransformationComponent::s_typeId});
    for (kj::Entity* entity : {changing, disabled}) {
        kj::Array<CharacterTransformation>& list = component<CharacterTransformationComponent>(entity).transformations;
        list.emplace().isHidingRequired = true;
        list.emplace();
    }
    // A disabled transformation is skipped without calling the hook, so this entity goes on to its
    // second one, which does not require hiding.
    component<CharacterTransformationComponent>(disabled).transformations[0].isTransformationEnabled = false;
    int calls = 0;
    // Stands in for the real transformation step; the returned value tells the update whether the
    // transformation ran. The first entity gets true on its first call and stays. The other gets
    // false from its second transformation and streams out, which makes two calls in all.
    world.hooks.updateCharacterTransformation = [&](kj::EntityTransaction&, CharacterTransformation& transformation,
                                                    const shared::TransformationViewCursor&, double, bool transition,
                                                    bool sleeping, bool isHidden) {
        ++calls;
        EXPECT_FALSE(transition);
        EXPECT_FALSE(sleeping);
        EXPECT_TRUE(isHidden);
        return transformation.isHidingRequired;
    };
    world.updateHide();
    EXPECT_EQ(calls, 2) << "each stops at the first that runs";
    EXPECT_FALSE(isStreamedOut(changing));
    EXPECT_TRUE(isStreamedOut(disabled));
}

TEST_F(Hiding, FarBodiesAreSwitchedOffListedOnceAndWokenOnlyWhenNotKinematic)
{
    withScene();
    kj::Entity* ball = commitBall({50, 0, 0}, false, {HideComponent::s_typeId, SensorSoundComponent::s_typeId});
    kj::Entity* kinematic = commitBall({50, 0, 2}, true, {HideComponent::s_typeId});
    kj::Entity* touchy = commitBall({50, 0, 4}, false, {HideComponent::s_typeId});
    component<PhysicsComponent>(touchy).isDynamicOnTouch = true;
    for (kj::Entity* entity : {ball, kinematic, touchy})
        component<HideComponent>(entity).hideMax = 100.0f;
    step();
    kj::PhysicsBody* body = component<PhysicsComponent>(ball).body.get();
    // Puts the ball to sleep before it is switched off. Finding it awake at the end then proves
    // that switching on woke it. The command only takes effect in the following step.
    kj::PhysicsContext::ActorCommand sleep;
    sleep.code = int32_t(kj::ActorCommandCode::PutToSleep);
    sleep.actor = body;
    physics.queues.actorCommands.append(sleep);
    step();
    ASSERT_TRUE(kj::isSleeping(*body));
    // Listing the body beforehand shows that switching it off does not add a second entry; the
    // list ends with two bodies, the ball and the kinematic one.
    physics.disabledActors.append(body);

    world.updateHide();
    for (kj::Entity* entity : {ball, kinematic}) {
        EXPECT_FALSE(component<PhysicsComponent>(entity).isSimulationOn);
        EXPECT_TRUE(kj::isSimulationDisabled(*component<PhysicsComponent>(entity).body));
    }
    EXPECT_EQ(std::count(physics.disabledActors.begin(), physics.disabledActors.end(), body), 1);
    EXPECT_EQ(physics.disabledActors.count(), 2);
    EXPECT_TRUE(component<PhysicsComponent>(touchy).isSimulationOn) << "the player's touch makes it dynamic";

    // The bodies left at their default physics distances are off at 50 and on again at 30. The
    // third ball is not moved, as it was never switched off.
    for (kj::Entity* entity : {ball, kinematic})
        component<TransformComponent>(entity).position.x = 30.0f;
    world.updateHide();
    EXPECT_TRUE(physics.disabledActors.isEmpty());
    EXPECT_FALSE(kj::isSimulationDisabled(*body));
    EXPECT_FALSE(kj::isSleeping(*body)) << "woken";
    EXPECT_TRUE(kj::isKinematic(*component<PhysicsComponent>(kinematic).body));
    EXPECT_FALSE(kj::isSimulationDisabled(*component<PhysicsComponent>(kinematic).body));
    EXPECT_FALSE(component<SensorSoundComponent>(ball).isPlaybackPermitted) << "waking makes no sound";
    EXPECT_EQ(component<SensorSoundComponent>(ball).silenceTimer, 1.0f);
}

TEST_F(Hiding, TheTickHidesNearItsEnd)
{
    kj::Entity* entity = hidden(40);
    // The test never calls the hide update itself, so the flag can only have been set by the tick.
    tick();
    EXPECT_TRUE(component<InstanceComponent>(entity).isHidden);
}

TEST_F(Hiding, WithoutACameraNothingChanges)
{
    kj::Entity* entity = hidden(40);
    // At 40 the entity would be hidden if the camera made by SetUp were still there.
    removeEntity(shared::cameraView[0].entity);
    world.updateHide();
    EXPECT_FALSE(component<InstanceComponent>(entity).isHidden);
}

} // namespace
