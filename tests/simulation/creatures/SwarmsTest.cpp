// Swarm targets wandering about their base, and swarms: their homes and ties, the foreign target
// within 7 of a home, the switch on a timer that every swarm of a home shares, removal once the
// home is gone, steering along the distance band (also a band without width) and the light.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "simulation/WorldTick.h"

#include "CreatureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Gives the draw a home hands to its swarms: a fresh generator seeded with the entity id, first
// number. The timers expected below rest on the simulation seeding with the home's id in the same
// way.
float firstDrawOf(int32_t seed)
{
    kj::Random random;
    random.seed(uint32_t(seed));
    return random.nextUnit();
}

bool isFinite(const kj::Vector3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class Swarms : public kjtest::CreatureTest {
protected:
    // The view outlives a single test, so it is registered while its index is still negative and
    // later tests in the process skip the step.
    void SetUp() override
    {
        if (shared::transformView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::transformView);
        CreatureTest::SetUp();
        random.seed(5);
    }
    kj::Entity* addTarget(const kj::Vector3<float>& position, bool isHome, kj::Vector2<float> interval = {0, 0})
    {
        kj::Entity* target = commitEntity({TransformComponent::s_typeId, SwarmTargetComponent::s_typeId});
        component<TransformComponent>(target).position = position;
        SwarmTargetComponent& swarmTarget = component<SwarmTargetComponent>(target);
        swarmTarget.isHome = isHome;
        swarmTarget.swarmTargetChangeIntervalRange = interval;
        swarmTarget.distRange = {0, 0}; // still unless a test moves it
        return target;
    }
    kj::Entity* addSwarm(const kj::Vector3<float>& position, bool hasLight = false)
    {
        kj::Entity* swarm = hasLight ? commitEntity({SwarmComponent::s_typeId, TransformComponent::s_typeId,
                                                     PointLightComponent::s_typeId})
                                     : commitEntity({SwarmComponent::s_typeId, TransformComponent::s_typeId});
        component<TransformComponent>(swarm).position = position;
        return swarm;
    }
    // Runs one swarm update in its own transaction, so a test can look up removed entities right
    // after it. The step of 0.1 lets a timer of 0.05 run out in one call.
    void fly(float dt = 0.1f)
    {
        kj::EntityDatabase::transact(
            [&](kj::EntityTransaction& transaction) { updateSwarms(transaction, dt, nullptr, random); });
    }
    static SwarmComponent& swarmOf(kj::Entity* entity) { return component<SwarmComponent>(entity); }
};

// Both homes are 10 away, so distance does not decide and the one added first has to win. The
// target at 5 would win if isHome were not looked at.
TEST_F(Swarms, ANewSwarmTakesTheNearestHomeAndTheEarlierRowOnATie)
{
    addTarget({0, 5, 0}, false); // nearer, but no home
    kj::Entity* first = addTarget({10, 0, 0}, true, {20, 40});
    addTarget({-10, 0, 0}, true, {20, 40});
    kj::Entity* swarm = addSwarm({0, 0, 0});
    fly();
    EXPECT_EQ(swarmOf(swarm).parentId, first->m_id);
    EXPECT_EQ(swarmOf(swarm).targetId, first->m_id);
    EXPECT_EQ(swarmOf(swarm).target, kj::Vector3<float>(10, 0, 0));
    // The first value is the draw times the upper end of {20, 40}, not a value between the ends: a
    // draw of 0.25 starts the timer at 10.
    EXPECT_EQ(swarmOf(swarm).overallTargetChangeTimer, firstDrawOf(first->m_id) * 40.0f);
}

TEST_F(Swarms, WithoutAHomeASwarmRedrawsOnItsTimerAndIsNeverRemoved)
{
    kj::Entity* swarm = addSwarm({0, 0, 0});
    SwarmComponent& s = swarmOf(swarm);
    s.updateTargetIntervalRange = {1, 1};
    s.maxAccelerationRange = {3, 3};
    fly();
    EXPECT_EQ(s.parentId, -1);
    EXPECT_EQ(s.maxAcceleration, 3.0f);
    EXPECT_FLOAT_EQ(s.updateTargetTimer, 1.0f);
    fly();
    EXPECT_FLOAT_EQ(s.updateTargetTimer, 0.9f) << "only the timer runs while it is positive";
    EXPECT_TRUE(kj::EntityDatabase::findEntity(swarm->m_id));
}

// With both ends infinite, low + u * (high - low) would subtract infinity from infinity and give a
// NaN. An infinite timer stays infinite when the step is taken off it.
TEST_F(Swarms, TheDefaultTimerNeverRunsOut)
{
    kj::Entity* swarm = addSwarm({0, 0, 0});
    fly();
    EXPECT_EQ(swarmOf(swarm).updateTargetTimer, kInfinity) << "an infinite range draws infinity, not a NaN";
}

// The limit is strict: 6.9 is taken and 7.0 is not. The home lies at the origin, so x is the
// foreign target's distance from it.
TEST_F(Swarms, AHomeThatNeverSwitchesSendsItsSwarmsToAForeignTargetWithinSeven)
{
    const struct {
        float distance;
        bool isForeignTaken;
    } cases[] = {{6.9f, true}, {7.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        kj::EntityDatabase::clear();
        kj::Entity* home = addTarget({0, 0, 0}, true, {0, 0});
        kj::Entity* flowers = addTarget({c.distance, 0, 0}, false);
        kj::Entity* swarm = addSwarm({0, 1, 0});
        // The first update sets the timer to 0.05, the second takes 0.1 off it, and so the swarm
        // chooses anew.
        swarmOf(swarm).updateTargetIntervalRange = {0.05f, 0.05f};
        fly(); // takes the home
        fly(); // chooses again
        EXPECT_EQ(swarmOf(swarm).targetId, c.isForeignTaken ? flowers->m_id : home->m_id);
        EXPECT_EQ(swarmOf(swarm).target.x, c.isForeignTaken ? c.distance : 0.0f);
    }
}

// The limit of 7 does not apply to a home with an interval: the target at 20 is taken, and the one
// at 30 is there to lose against it.
TEST_F(Swarms, AHomeWithAnIntervalSwitchesItsSwarmsTogetherBetweenHomeAndTarget)
{
    kj::Entity* home = addTarget({0, 0, 0}, true, {2, 4});
    kj::Entity* flowers = addTarget({20, 0, 0}, false);
    addTarget({30, 0, 0}, false);
    kj::Entity* a = addSwarm({0, 1, 0});
    kj::Entity* b = addSwarm({0, -3, 0});
    fly();
    for (kj::Entity* swarm : {a, b}) {
        // 0.05 expires in the next step, while 100 keeps the swarm's own timer out of play, so the
        // change of target comes from the shared timer alone.
        swarmOf(swarm).overallTargetChangeTimer = 0.05f;
        swarmOf(swarm).updateTargetTimer = 100.0f;
    }
    // The range {2, 4} becomes 2 + u * 2, so a draw of 0.25 gives 2.5. The draw depends on the
    // home's id and not on the swarm, which keeps a and b in step although both store their own
    // copy.
    const float shared = 2.0f + firstDrawOf(home->m_id) * 2.0f;
    fly();
    for (kj::Entity* swarm : {a, b}) {
        EXPECT_EQ(swarmOf(swarm).targetId, flowers->m_id);
        EXPECT_EQ(swarmOf(swarm).target, kj::Vector3<float>(20, 0, 0));
        EXPECT_EQ(swarmOf(swarm).overallTargetChangeTimer, shared) << "one timer for every swarm of the home";
        swarmOf(swarm).overallTargetChangeTimer = 0.05f;
    }
    component<TransformComponent>(flowers).position = kj::Vector3<float>(21, 0, 0);
    // Swarm a chooses again because its own timer is negative. Its shared timer at 0 does not
    // count as an expiry, so it stays with the flowers and picks up their new position; b still
    // has the 0.05 set above and switches.
    swarmOf(a).updateTargetTimer = -1.0f;
    swarmOf(a).overallTargetChangeTimer = 0.0f;
    fly();
    EXPECT_EQ(swarmOf(a).target, kj::Vector3<float>(21, 0, 0)) << "a foreign target is followed as it moves";
    EXPECT_EQ(swarmOf(b).targetId, home->m_id) << "the next expiry sends it home";
}

// The tie is to the entity of the home, held by its id in parentId, so losing the target component
// must leave b and its parentId as they are.
TEST_F(Swarms, SwarmsLeaveWithTheirHomeButNotWithItsTargetComponent)
{
    kj::Entity* home = addTarget({0, 0, 0}, true, {20, 40});
    kj::Entity* other = addTarget({50, 0, 0}, true, {20, 40});
    kj::Entity* a = addSwarm({1, 0, 0});
    kj::Entity* b = addSwarm({49, 0, 0});
    kj::Entity* homeless = addSwarm({1, 0, 0});
    fly();
    swarmOf(homeless).parentId = -1;
    removeComponent(other, SwarmTargetComponent::s_typeId);
    // An expired timer sends b through choosing a target while its home has no target component.
    swarmOf(b).updateTargetTimer = -1.0f;
    fly();
    EXPECT_TRUE(kj::EntityDatabase::findEntity(b->m_id)) << "its home lives on without its target component";
    EXPECT_EQ(swarmOf(b).parentId, other->m_id);
    // The id is copied first because a may point to a removed entity after the update.
    const int32_t aId = a->m_id;
    removeEntity(home);
    fly();
    EXPECT_FALSE(kj::EntityDatabase::findEntity(aId));
    EXPECT_TRUE(kj::EntityDatabase::findEntity(homeless->m_id));
}

// Acceleration and speed limit are interpolated by where the distance lies in the band: 3 in 1 to
// 5 is t = 0.5, so 1 + 0.5 * 4 = 3 and 1 + 0.5 * 2 = 2. With equal ends that t would divide by
// zero, hence the rows for a band of 2 to 2.
TEST_F(Swarms, SteeringFollowsTheDistanceBandAndABandWithoutWidthTakesItsEnds)
{
    const struct {
        float minDistance, maxDistance, distance, acceleration, speedLimit;
    } cases[] = {
        {1, 5, 3, 3, 2},  // halfway between (1, 5) and (1, 3)
        {1, 5, 1, 1, 1}, {1, 5, 5, 5, 3},
        {2, 2, 2, 1, 1},  // without width: the near values up to minDistance,
        {2, 2, 3, 5, 3},  // the far ones beyond it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minDistance << " to " << c.maxDistance << " at " << c.distance);
        kj::EntityDatabase::clear();
        kj::Entity* swarm = addSwarm({0, 0, 0});
        SwarmComponent& s = swarmOf(swarm);
        s.minDistance = c.minDistance;
        s.maxDistance = c.maxDistance;
        s.minAcceleration = 1;
        s.maxAcceleration = 5;
        s.maxSpeedAtMinDistance = 1;
        s.maxSpeedAtMaxDistance = 3;
        s.updateTargetTimer = 100.0f;
        s.target = kj::Vector3<float>(0, c.distance, 0);
        fly(0.1f);
        EXPECT_FLOAT_EQ(s.velocity.y, c.acceleration * 0.1f);
        // The velocity changes first and the new one moves the swarm: acceleration 3 gives 0.3 and
        // then a step of 0.03.
        EXPECT_FLOAT_EQ(component<TransformComponent>(swarm).position.y, c.acceleration * 0.01f);
        EXPECT_TRUE(isFinite(component<TransformComponent>(swarm).position));
        EXPECT_TRUE(std::isfinite(component<TransformComponent>(swarm).orientation.w));
        // Far above the limit, and from the starting place again so that the distance of the table
        // holds, the velocity must be cut to speedLimit.
        s.velocity = kj::Vector3<float>(0, 100, 0);
        component<TransformComponent>(swarm).position = kj::Vector3<float>();
        fly(0.1f);
        EXPECT_FLOAT_EQ(s.velocity.length(), c.speedLimit);
    }
}

// Position and target coincide, so there is no direction to steer in; the update must leave the
// swarm there despite its velocity of 1.
TEST_F(Swarms, ASwarmAtItsTargetStaysAndItsLightHolds)
{
    kj::Entity* home = addTarget({9, 9, 0}, true);
    kj::Entity* flowers = addTarget({3, 0, 0}, false);
    kj::Entity* swarm = addSwarm({1, 1, 1}, true);
    SwarmComponent& s = swarmOf(swarm);
    s.parentId = home->m_id;
    s.targetId = flowers->m_id;
    s.target = kj::Vector3<float>(1, 1, 1);
    s.updateTargetTimer = 100.0f;
    s.velocity = kj::Vector3<float>(1, 0, 0);
    component<PointLightComponent>(swarm).currentIntensity = 0.3f;
    fly();
    EXPECT_EQ(component<TransformComponent>(swarm).position, kj::Vector3<float>(1, 1, 1));
    EXPECT_EQ(component<PointLightComponent>(swarm).currentIntensity, 0.3f);
}

// The wanted light falls from 0.5 at distance 0.5 to 0 at 7; at 3.75, the middle, it is 0.25. The
// light then moves by the gap times the step, with the gap cut to 1: 0.2 - 0.02 = 0.18, and 3 -
// 0.1 = 2.9.
TEST_F(Swarms, TheLightFadesByTheDistanceToAForeignTargetAtMostItsSpeedASecond)
{
    const struct {
        float distance, intensity, target, expected;
    } cases[] = {
        {0.5f, 0.0f, 0.5f, 0.05f}, {3.75f, 0.0f, 0.25f, 0.025f}, {7.0f, 0.2f, 0.0f, 0.18f},
        {9.0f, 3.0f, 0.0f, 2.9f}, // a gap of 3 moves by the speed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        kj::EntityDatabase::clear();
        kj::Entity* home = addTarget({-9, 0, 0}, true);
        kj::Entity* flowers = addTarget({c.distance, 0, 0}, false);
        kj::Entity* swarm = addSwarm({0, 0, 0}, true);
        SwarmComponent& s = swarmOf(swarm);
        s.parentId = home->m_id;
        s.targetId = flowers->m_id;
        s.target = kj::Vector3<float>(c.distance, 0, 0);
        s.updateTargetTimer = 100.0f;
        s.maxSpeedAtMinDistance = 0.0f; // it turns but stays where it is
        s.maxSpeedAtMaxDistance = 0.0f;
        component<PointLightComponent>(swarm).currentIntensity = c.intensity;
        fly(0.1f);
        EXPECT_FLOAT_EQ(s.pointLightIntensityTarget, c.target);
        EXPECT_FLOAT_EQ(component<PointLightComponent>(swarm).currentIntensity, c.expected);
    }
}

// With targetId equal to parentId the distance does not matter: a foreign target 5 away would
// still ask for some light, while here the wanted value is 0 and 0.5 fades by 0.05.
TEST_F(Swarms, FlyingHomeTheLightGoesOut)
{
    kj::Entity* home = addTarget({5, 0, 0}, true);
    kj::Entity* swarm = addSwarm({0, 0, 0}, true);
    SwarmComponent& s = swarmOf(swarm);
    s.parentId = home->m_id;
    s.targetId = home->m_id;
    s.target = kj::Vector3<float>(5, 0, 0);
    s.updateTargetTimer = 100.0f;
    s.pointLightIntensityTarget = 0.5f;
    component<PointLightComponent>(swarm).currentIntensity = 0.5f;
    fly(0.1f);
    EXPECT_EQ(s.pointLightIntensityTarget, 0.0f);
    EXPECT_FLOAT_EQ(component<PointLightComponent>(swarm).currentIntensity, 0.45f);
}

class SwarmTargets : public Swarms {};

TEST_F(SwarmTargets, ATargetWandersAboutItsBaseWithinItsRangeAndRisesOnlyFarOut)
{
    kj::Entity* still = addTarget({0, 0, 0}, false);
    kj::Entity* meadow = addTarget({10, 10, 2}, false);
    SwarmTargetComponent& target = component<SwarmTargetComponent>(meadow);
    target.distRange = {1, 4};
    target.positionUpdateIntervalRange = {2, 5};
    target.maxOffsetZ = 1.5f;
    random.seed(11);
    // A second generator with the same seed foretells the numbers. The order of the draws is part
    // of the test: wait, radius, angle, height. Another order in the simulation, or a draw made
    // before them, breaks it.
    kj::Random draws;
    draws.seed(11);
    const float wait = 2.0f + draws.nextUnit() * 3.0f;
    const float radius = 1.0f + draws.nextUnit() * 3.0f;
    const float angle = draws.nextUnit() * (2.0f * std::numbers::pi_v<float>);
    const float height = -1.5f + draws.nextUnit() * 3.0f;
    updateSwarmTargets(0.1f, random);
    EXPECT_EQ(component<TransformComponent>(still).position, kj::Vector3<float>()) << "a range up to 0 never moves";
    EXPECT_EQ(target.positionBase.value(), kj::Vector3<float>(10, 10, 2));
    EXPECT_EQ(target.timer, wait);
    const kj::Vector3<float> moved = component<TransformComponent>(meadow).position;
    EXPECT_FLOAT_EQ(moved.x, 10.0f + radius * std::cos(angle));
    EXPECT_FLOAT_EQ(moved.y, 10.0f + radius * std::sin(angle));
    // The height is scaled by how far out the radius lies in 1 to 4: none at 1, half at 2.5, full
    // at 4.
    EXPECT_FLOAT_EQ(moved.z, 2.0f + height * (radius - 1.0f) / 3.0f);
    updateSwarmTargets(0.1f, random);
    EXPECT_EQ(component<TransformComponent>(meadow).position, moved) << "then it waits";
}

// One whole tick has to tie the swarm to the home and also bring it some way towards x = 4.
TEST_F(Swarms, TheTickFliesTheSwarmsAfterMovingTheirTargets)
{
    kj::Entity* home = addTarget({4, 0, 0}, true);
    kj::Entity* swarm = addSwarm({0, 0, 0});
    swarmOf(swarm).maxAccelerationRange = {2, 2};
    tick(0.1f);
    EXPECT_EQ(swarmOf(swarm).parentId, home->m_id);
    EXPECT_GT(component<TransformComponent>(swarm).position.x, 0.0f);
}

} // namespace
