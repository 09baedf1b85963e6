/*
 * Checks upkeep that runs on live entities: item slots, the inventory focus timer, the flute,
 * drunkenness and the collision filters of shapes. Each test commits entities that carry the
 * components it needs, writes the starting state straight into them, runs a step and reads the
 * same components back. Some steps are called directly, while others are reached through tick() or
 * world.updateTick(). The table-driven tests reuse one entity for all their rows, so a row has to
 * set every field that the row before may have changed.
 */
#include "simulation/player/PlayerUpkeep.h"

#include "engine/physics/CollisionFilter.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

namespace {

class PlayerUpkeep : public kjtest::LiveWorldTest {
protected:
    // The upkeep functions take a time step and no entity, so the player has to be committed to
    // the world for them to find it.
    kj::Entity* addPlayer()
    {
        return commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId, TransformComponent::s_typeId,
                             InteractionComponent::s_typeId, InventoryComponent::s_typeId});
    }
};

TEST_F(PlayerUpkeep, SlotsWhoseItemEntityIsGoneAreDroppedInOrder)
{
    kj::Entity* sword = commitEntity({TransformComponent::s_typeId});
    kj::Entity* chest = commitEntity({InventoryComponent::s_typeId, TransformComponent::s_typeId});
    kj::Array<ItemSlot>& slots = component<InventoryComponent>(chest).itemSlots;
    // The two missing entities stand side by side at the front, so a removal loop that steps past
    // the element sliding into a freed index would leave AlsoGone behind. An id of -1 names no
    // entity and its slot goes too.
    const char* names[] = {"Gone", "AlsoGone", "Weapon_R", "Empty"};
    const int32_t ids[] = {900, 901, sword->m_id, -1};
    for (int i = 0; i < 4; ++i) {
        ItemSlot& slot = slots.emplace();
        slot.name = names[i];
        slot.entityId = ids[i];
    }
    tick();
    ASSERT_EQ(slots.count(), 1);
    EXPECT_EQ(slots[0].name, "Weapon_R");
}

TEST_F(PlayerUpkeep, TheFocusTimerOpensTheInventoryUnlessTheInventoryClosedFirst)
{
    // A timer of zero or more is running and -1 means idle. With 0.05 left and a step of 0.1 it
    // runs out, falls back to -1 and opens the inventory. If nothing is accessed any more (-1), it
    // still runs out, but clears the HUD focus instead of opening. The idle row keeps focus 7, so
    // an idle timer leaves the HUD alone, and the last row shows that exactly zero counts as run
    // out, even with no time passing.
    const struct {
        float timer, dt;
        int32_t accessed;
        float expectedTimer;
        bool expectedOpen;
        int32_t expectedHudFocus;
    } cases[] = {
        {0.05f, 0.1f, 7, -1.0f, true, 7},  {0.5f, 0.1f, 7, 0.4f, false, 7}, {0.05f, 0.1f, -1, -1.0f, false, -1},
        {-1.0f, 0.1f, -1, -1.0f, false, 7}, {0.0f, 0.0f, 7, -1.0f, true, 7},
    };
    kj::Entity* player = addPlayer();
    kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timer << " " << c.accessed);
        PlayerComponent& state = component<PlayerComponent>(player);
        state.inventoryFocusTimer = c.timer;
        state.isInventoryOpenRequested = false;
        component<InventoryComponent>(player).accessedEntity = c.accessed;
        component<HUDComponent>(hud).inventoryFocusedEntity = 7;
        updateInventoryFocusAndFlute(c.dt);
        EXPECT_NEAR(state.inventoryFocusTimer, c.expectedTimer, 1e-6f);
        EXPECT_EQ(state.isInventoryOpenRequested, c.expectedOpen);
        EXPECT_EQ(component<HUDComponent>(hud).inventoryFocusedEntity, c.expectedHudFocus);
    }
}

TEST_F(PlayerUpkeep, TheFluteFollowsATargetThatMustBeRaisedEveryTick)
{
    // The intensity moves by 3 per second: a step of 0.1 takes 0 to 0.3 and 1 to 0.7, while 0.9
    // stops at the target of 1 instead of reaching 1.2.
    const struct {
        float intensity, target, dt, expected;
    } cases[] = {{0.0f, 1.0f, 0.1f, 0.3f}, {0.9f, 1.0f, 0.1f, 1.0f}, {1.0f, 0.0f, 0.1f, 0.7f},
                 {1.0f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.1f, 0.5f}};
    kj::Entity* player = addPlayer();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.intensity << " " << c.target << " " << c.dt);
        PlayerComponent& state = component<PlayerComponent>(player);
        state.fluteIntensity = c.intensity;
        state.fluteIntensityTarget = c.target;
        updateInventoryFocusAndFlute(c.dt);
        EXPECT_NEAR(state.fluteIntensity, c.expected, 1e-6f);
        // The call uses up the target, so a note that is to keep sounding must set it again before
        // the next one.
        EXPECT_EQ(state.fluteIntensityTarget, 0.0f);
    }
}

TEST_F(PlayerUpkeep, DrunkennessEasesByATenthPerSecondAndItsTimerRunsWhileDrunk)
{
    // The rate applies to frameDt, not to the fixed 0.1 passed beside it: half a second gives
    // 0.05. From 0.04 the value stops at 0 instead of going negative, and the timer stays at 0
    // because nothing is left of the drunkenness.
    const struct {
        float drunkenness, target, frameDt, expected, expectedTimer;
    } cases[] = {{0.0f, 1.0f, 0.5f, 0.05f, 0.5f}, {0.04f, 0.0f, 0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f, 0.0f, 0.0f},
                 {0.5f, 0.0f, 1.0f, 0.4f, 1.0f}};
    kj::Entity* drinker = commitEntity({TransformComponent::s_typeId, InstanceComponent::s_typeId,
                                        CharacterMotionComponent::s_typeId, PhysicsComponent::s_typeId});
    // Set up already: the set-up would start the sway's timer at random.
    component<CharacterMotionComponent>(drinker).m_initialized = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drunkenness << " " << c.target);
        CharacterMotionComponent& motion = component<CharacterMotionComponent>(drinker);
        motion.drunkenness = c.drunkenness;
        motion.drunkennessTarget = c.target;
        motion.drunkennessTimer = 0.0f;
        world.updateTick(0.1f, c.frameDt, false, 1.0f, camera);
        EXPECT_NEAR(motion.drunkenness, c.expected, 1e-6f);
        EXPECT_EQ(motion.drunkennessTimer, c.expectedTimer);
    }
}

TEST_F(PlayerUpkeep, ShapesGetANewFilterOnlyWhenWhatDecidesItChangedAndTheDeadKeepTheirs)
{
    withScene();
    kj::Entity* crate = commitEntity({TransformComponent::s_typeId, PhysicsComponent::s_typeId, HealthComponent::s_typeId});
    PhysicsComponent& physicsComponent = component<PhysicsComponent>(crate);
    kj::SharedPtr<kj::PhysicsShape> body =
        kj::createShape(physics, kj::SphereGeometry(0.5f), kj::Vector3<float>(), kj::Quaternion(), nullptr, false);
    kj::SharedPtr<kj::PhysicsShape> arm =
        kj::createShape(physics, kj::SphereGeometry(0.2f), kj::Vector3<float>(), kj::Quaternion(), nullptr, false);
    physicsComponent.namedShapes.insert(kj::String("Body"), body);
    physicsComponent.namedShapes.insert(kj::String("Arm"), arm);
    // What the crate's build gave its shapes: a stale group, the sensed bit on the body alone.
    const uint32_t stale = 0x100u;
    physicsComponent.filterGroup = stale;
    physicsComponent.filterMask = 0x1u;
    physics.setShapeFilterData(body.get(), stale | kj::kCollisionSensed, 0x1u, uint32_t(crate->m_id), 5u);
    physics.setShapeFilterData(arm.get(), stale, 0x1u, uint32_t(crate->m_id), 5u);

    component<HealthComponent>(crate).isNowDead = true;
    updateCollisionFilters(&physics);
    EXPECT_EQ(physicsComponent.filterGroup, stale);
    EXPECT_EQ(body->simulationFilterData.word0, stale | kj::kCollisionSensed);

    // Alive again, the crate gets its group and mask worked out anew. Both shapes take them, but
    // the sensed bit stays with the body alone, and the last word keeps its 5.
    component<HealthComponent>(crate).isNowDead = false;
    updateCollisionFilters(&physics);
    const uint32_t group = physicsComponent.filterGroup, mask = physicsComponent.filterMask;
    ASSERT_NE(group, stale);
    EXPECT_EQ(body->simulationFilterData.word0, group | kj::kCollisionSensed);
    EXPECT_EQ(arm->simulationFilterData.word0, group);
    for (const kj::PhysicsShape* shape : {body.get(), arm.get()}) {
        EXPECT_EQ(shape->simulationFilterData.word1, mask);
        EXPECT_EQ(shape->simulationFilterData.word2, uint32_t(crate->m_id));
        EXPECT_EQ(shape->simulationFilterData.word3, 5u);
    }

    // Nothing changed: the shapes are left as they are.
    physics.setShapeFilterData(arm.get(), 0x77u, 0x77u, 0u, 0u);
    updateCollisionFilters(&physics);
    EXPECT_EQ(arm->simulationFilterData.word0, 0x77u);
    // Lets go of the crate's shared references, so that the component does not keep the shapes
    // alive beyond this test.
    physicsComponent.namedShapes.clear();
}

} // namespace
