// Weapon trails: the samples that follow a swung blade over an animation's sub-steps, the full
// trail that drops its oldest samples, a still blade, aging and the trail's effects made once.
#include "simulation/WeaponTrails.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Quaternion.h"
#include "game/SharedViews.h"

#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

// The blade turned about the x axis by degrees.
TransformComponent bladeAt(float degrees)
{
    TransformComponent transform;
    // A quaternion takes half the angle, so degrees become radians by pi / 360 and not pi / 180.
    // For 90 degrees half is 0.785, giving x and w of about 0.707.
    const float half = degrees * kPi / 360.0f;
    transform.orientation = kj::Quaternion(std::sin(half), 0.0f, 0.0f, std::cos(half));
    return transform;
}

// Swings the blade by 5 degrees per sub-step, from 0 to 75, and checks the newest sample after
// each call and then the whole trail.
TEST(WeaponTrails, ATrailFollowsABladeOverSixteenSubSteps)
{
    WeaponTrailComponent trail;   // edge from 0.2 - 0.45 to 0.2 + 0.45 along z
    const float frameTime = 1.0f / 60.0f;
    const float step = frameTime / 16.0f;
    float previousAngle = 0.0f;
    for (int32_t i = 0; i < 16; ++i) {
        addWeaponTrailSample(trail, bladeAt(5.0f * float(i)), step, frameTime);
        const WeaponTrail& w = trail.weaponTrail;
        // Each call adds two samples, the first call included, so sixteen calls give 32. The
        // second of a pair is the blade's own position, the one before it fills the gap in
        // between.
        ASSERT_EQ(w.sampleEnd, 2 * (i + 1));
        // The newest sample is the blade itself.
        const kj::Vector3<float>& tip = w.pointsB[w.sampleEnd - 1];
        const kj::Vector3<float>& base = w.pointsA[w.sampleEnd - 1];
        const float angle = 5.0f * float(i) * kPi / 180.0f;
        // The edge ends at 0.2 + 0.45 = 0.65 and 0.2 - 0.45 = -0.25 along z. At 45 degrees the tip
        // therefore has y and z of about 0.46 in size. The sign of y depends on the sense of the
        // turn, so it is left out.
        EXPECT_NEAR(std::fabs(tip.y), 0.65f * std::sin(angle), 1e-5f);
        EXPECT_NEAR(tip.z, 0.65f * std::cos(angle), 1e-5f);
        EXPECT_NEAR(std::fabs(base.y), 0.25f * std::sin(angle), 1e-5f);
        EXPECT_NEAR(base.z, -0.25f * std::cos(angle), 1e-5f);
        previousAngle = angle;
    }
    const WeaponTrail& w = trail.weaponTrail;
    EXPECT_EQ(w.firstSample, 0);
    float direction = 0.0f;
    float lastAngle = 0.0f;
    for (int32_t i = 0; i < w.sampleEnd; ++i) {
        SCOPED_TRACE(i);
        // Ages fall by one sub-step from two frame times at the oldest.
        EXPECT_NEAR(w.ages[i], 2.0f * frameTime - float(i) * step, 1e-6f);
        // Every tip, smoothed or halfway, stays on the blade's circle and in swing order.
        const kj::Vector3<float>& tip = w.pointsB[i];
        EXPECT_EQ(tip.x, 0.0f);
        // The tolerance leaves room for points between two blade positions. Halfway along the
        // straight line between positions 5 degrees apart, the radius shrinks by cos(2.5 degrees),
        // about 0.1 percent, which is within the 0.2 allowed.
        EXPECT_NEAR(std::sqrt(tip.y * tip.y + tip.z * tip.z), 0.65f, 0.65f * 0.002f);
        const float angle = std::atan2(tip.y, tip.z);
        // The first change of angle settles the direction of the swing. Until then direction is 0
        // and the order check below holds for any angle.
        if (i > 0 && direction == 0.0f && angle != lastAngle)
            direction = angle > lastAngle ? 1.0f : -1.0f;
        if (i > 0) {
            EXPECT_GE((angle - lastAngle) * direction, -1e-6f);
        }
        lastAngle = angle;
    }
    EXPECT_NEAR(std::fabs(lastAngle), previousAngle, 1e-5f);
}

TEST(WeaponTrails, AFullTrailDropsItsTwoOldestAndAStillBladeAddsNothing)
{
    WeaponTrailComponent trail;
    WeaponTrail& w = trail.weaponTrail;
    // Each sample carries its own index as position and age, so a value read later tells which
    // sample it was.
    for (int32_t i = 0; i < 255; ++i) {
        w.pointsA[i] = {float(i), 0.0f, 0.0f};
        w.pointsB[i] = {float(i), 1.0f, 0.0f};
        w.ages[i] = float(i);
    }
    w.sampleEnd = 255;
    w.hitTestedEnd = 100;
    addWeaponTrailSample(trail, bladeAt(90.0f), 0.001f, 0.016f);
    // The samples are moved down to the front instead of advancing firstSample: two go, 253 stay
    // and two are added, which makes 255 again.
    EXPECT_EQ(w.firstSample, 0);
    EXPECT_EQ(w.sampleEnd, 255);
    EXPECT_EQ(w.pointsA[0].x, 2.0f);
    // Sample 202 now sits at 200 with its age unchanged, so adding a sample does not age the
    // others.
    EXPECT_EQ(w.ages[200], 202.0f);
    // The hit test mark counts samples from the front, so it moves down by the same two.
    EXPECT_EQ(w.hitTestedEnd, 98);

    // Full again: two more go, and the blade that has not moved adds nothing.
    addWeaponTrailSample(trail, bladeAt(90.0f), 0.001f, 0.016f);
    // Room is made before the blade's movement is looked at, so the count drops even though
    // nothing follows.
    EXPECT_EQ(w.sampleEnd, 253);
    EXPECT_EQ(w.pointsA[0].x, 4.0f);
}

TEST(WeaponTrails, AStillBladeAfterAMoveIsNotSampledAgain)
{
    WeaponTrailComponent trail;
    addWeaponTrailSample(trail, bladeAt(0.0f), 0.001f, 0.016f);
    addWeaponTrailSample(trail, bladeAt(10.0f), 0.001f, 0.016f);
    ASSERT_EQ(trail.weaponTrail.sampleEnd, 4);
    addWeaponTrailSample(trail, bladeAt(10.0f), 0.001f, 0.016f);
    // A turn of 0.1 degrees moves the tip by 0.65 * 0.00175, about 0.0011 units. The turn to 11
    // degrees below moves it about 0.011 from the last sample and counts.
    addWeaponTrailSample(trail, bladeAt(10.1f), 0.001f, 0.016f);
    EXPECT_EQ(trail.weaponTrail.sampleEnd, 4) << "moved less than 0.002 units";
    addWeaponTrailSample(trail, bladeAt(11.0f), 0.001f, 0.016f);
    EXPECT_EQ(trail.weaponTrail.sampleEnd, 6);
}

class WeaponTrailAging : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (shared::weaponTrailView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::weaponTrailView);
        kj::EntityDatabase::clear();
    }
    void TearDown() override { kj::EntityDatabase::clear(); }
};

TEST_F(WeaponTrailAging, SamplesAgeUpToTheDurationAndTheOldestLeaveFirst)
{
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    // The update takes no entity as argument, so the sword has to be committed with its components
    // for the update to come across its trail.
    kj::Entity* sword = transaction.createEntity(1, "Sword");
    for (uint32_t typeId : {TransformComponent::s_typeId, ItemComponent::s_typeId, WeaponTrailComponent::s_typeId})
        sword->addComponent(kjtest::makeComponent(typeId));
    transaction.commit();
    WeaponTrailComponent& trail = *sword->getComponent<WeaponTrailComponent>();
    WeaponTrail& w = trail.weaponTrail;
    w.sampleEnd = 4;
    const float ages[] = {0.25f, 0.2f, 0.1f, 0.0f};
    for (int32_t i = 0; i < 4; ++i)
        w.ages[i] = ages[i];

    updateWeaponTrailAnimation(0.0f);
    EXPECT_EQ(w.ages[0], 0.25f) << "dt 0 changes nothing";
    // The ages become 0.3, 0.3, 0.2 and 0.1: the first would be 0.35 and is held at the duration.
    // A sample that reaches the duration stays for this update and leaves in the next one.
    updateWeaponTrailAnimation(0.1f);
    EXPECT_EQ(w.firstSample, 0);
    EXPECT_FLOAT_EQ(w.ages[0], 0.3f) << "limited to the duration";
    EXPECT_FLOAT_EQ(w.ages[3], 0.1f);
    // The two that reached the duration leave.
    updateWeaponTrailAnimation(0.1f);
    EXPECT_EQ(w.firstSample, 2);
    EXPECT_FLOAT_EQ(w.ages[3], 0.2f);
    // Sample 2 reached 0.3 in the update before and leaves now. Sample 3 would be 0.35, is held at
    // 0.3 and is still in the trail.
    updateWeaponTrailAnimation(0.15f);
    EXPECT_EQ(w.firstSample, 3);
    EXPECT_FLOAT_EQ(w.ages[3], 0.3f);
}

} // namespace
