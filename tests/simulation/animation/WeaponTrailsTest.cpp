// Weapon trails: the samples that follow a swung blade over an animation's sub-steps, the full
// trail that drops its oldest samples, a still blade, aging and the trail's effects made once;
// swings posed by the animation update that leave a full trail with one live sample.
#include "simulation/animation/WeaponTrails.h"

#include "AnimationTestSupport.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Quaternion.h"
#include "game/EntityTemplateFiles.h"
#include "game/SharedViews.h"
#include "simulation/animation/AnimationUpdate.h"

#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

// The blade turned about the x axis by degrees.
TransformComponent bladeAt(float degrees)
{
    TransformComponent transform;
    const float half = degrees * kPi / 360.0f;
    transform.orientation = kj::Quaternion(std::sin(half), 0.0f, 0.0f, std::cos(half));
    return transform;
}

TEST(WeaponTrails, ATrailFollowsABladeOverSixteenSubSteps)
{
    WeaponTrailComponent trail;   // edge from 0.2 - 0.45 to 0.2 + 0.45 along z
    const float frameTime = 1.0f / 60.0f;
    const float step = frameTime / 16.0f;
    float previousAngle = 0.0f;
    for (int32_t i = 0; i < 16; ++i) {
        addWeaponTrailSample(trail, bladeAt(5.0f * float(i)), step, frameTime);
        const WeaponTrail& w = trail.weaponTrail;
        ASSERT_EQ(w.sampleEnd, 2 * (i + 1));
        // The newest sample is the blade itself.
        const kj::Vector3<float>& tip = w.pointsB[w.sampleEnd - 1];
        const kj::Vector3<float>& base = w.pointsA[w.sampleEnd - 1];
        const float angle = 5.0f * float(i) * kPi / 180.0f;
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
        EXPECT_NEAR(std::sqrt(tip.y * tip.y + tip.z * tip.z), 0.65f, 0.65f * 0.002f);
        const float angle = std::atan2(tip.y, tip.z);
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
    for (int32_t i = 0; i < 255; ++i) {
        w.pointsA[i] = {float(i), 0.0f, 0.0f};
        w.pointsB[i] = {float(i), 1.0f, 0.0f};
        w.ages[i] = float(i);
    }
    w.sampleEnd = 255;
    w.hitTestedEnd = 100;
    addWeaponTrailSample(trail, bladeAt(90.0f), 0.001f, 0.016f);
    EXPECT_EQ(w.firstSample, 0);
    EXPECT_EQ(w.sampleEnd, 255);
    EXPECT_EQ(w.pointsA[0].x, 2.0f);
    EXPECT_EQ(w.ages[200], 202.0f);
    EXPECT_EQ(w.hitTestedEnd, 98);

    // Full again: two more go, and the blade that has not moved adds nothing.
    addWeaponTrailSample(trail, bladeAt(90.0f), 0.001f, 0.016f);
    EXPECT_EQ(w.sampleEnd, 253);
    EXPECT_EQ(w.pointsA[0].x, 4.0f);
}

TEST(WeaponTrails, AFullTrailWithOneLiveSampleStartsAgainAtIndexZero)
{
    WeaponTrailComponent trail;
    WeaponTrail& w = trail.weaponTrail;
    w.firstSample = 255;
    w.sampleEnd = 256;
    w.hitTestedEnd = 256;
    addWeaponTrailSample(trail, bladeAt(30.0f), 0.001f, 0.016f);
    EXPECT_EQ(w.firstSample, 0);
    EXPECT_EQ(w.sampleEnd, 2);
    EXPECT_EQ(w.hitTestedEnd, 0);
    EXPECT_NEAR(w.pointsB[1].z, 0.65f * std::cos(30.0f * kPi / 180.0f), 1e-5f);
}

TEST(WeaponTrails, AStillBladeAfterAMoveIsNotSampledAgain)
{
    WeaponTrailComponent trail;
    addWeaponTrailSample(trail, bladeAt(0.0f), 0.001f, 0.016f);
    addWeaponTrailSample(trail, bladeAt(10.0f), 0.001f, 0.016f);
    ASSERT_EQ(trail.weaponTrail.sampleEnd, 4);
    addWeaponTrailSample(trail, bladeAt(10.0f), 0.001f, 0.016f);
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
    updateWeaponTrailAnimation(0.1f);
    EXPECT_EQ(w.firstSample, 0);
    EXPECT_FLOAT_EQ(w.ages[0], 0.3f) << "limited to the duration";
    EXPECT_FLOAT_EQ(w.ages[3], 0.1f);
    // The two that reached the duration leave.
    updateWeaponTrailAnimation(0.1f);
    EXPECT_EQ(w.firstSample, 2);
    EXPECT_FLOAT_EQ(w.ages[3], 0.2f);
    updateWeaponTrailAnimation(0.15f);
    EXPECT_EQ(w.firstSample, 3);
    EXPECT_FLOAT_EQ(w.ages[3], 0.3f);
}

// A sword in the figure's hand, turned by a few degrees each time the animation update places
// it on its holder, as a swing does.
class SwungTrail : public kjtest::AnimationTest {
protected:
    using Hooks = GameSystems::AnimationTrailHooks;
    static inline float s_degrees = 0.0f;

    void SetUp() override
    {
        AnimationTest::SetUp();
        registerStartupTextures();
        s_degrees = 0.0f;
        Hooks::placeAttachment = [](const shared::AttachmentViewCursor& row) {
            s_degrees += 3.0f;
            row.transform->orientation = bladeAt(s_degrees).orientation;
        };
        Hooks::addWeaponTrailSample = [](WeaponTrailComponent& trail, TransformComponent& weapon, float step,
                                         float dt) { addWeaponTrailSample(trail, weapon, step, dt); };
        figure = commitFigure({InventoryComponent::s_typeId});
        sword = commitEntity({TransformComponent::s_typeId, ItemComponent::s_typeId, WeaponTrailComponent::s_typeId,
                              AttachmentComponent::s_typeId});
        ItemSlot& slot = get<InventoryComponent>(figure).itemSlots.emplace();
        slot.name = "Weapon_R";
        slot.entityId = sword->m_id;
    }
    void TearDown() override
    {
        Hooks::placeAttachment = nullptr;
        Hooks::addWeaponTrailSample = nullptr;
        AnimationTest::TearDown();
    }

    // Drawn frames of dt: the pose (sampling the trail while the sword is in use), then the aging.
    void frames(int32_t count, bool isInUse, float dt)
    {
        get<ItemComponent>(sword).isInUse = isInUse;
        for (int32_t i = 0; i < count; ++i) {
            GameSystems::updateAnimation(dt, 1.0f);
            updateWeaponTrailAnimation(dt);
        }
    }

    kj::Entity* figure = nullptr;
    kj::Entity* sword = nullptr;
};

TEST_F(SwungTrail, ASecondSwingAfterAPauseStaysInsideTheTrail)
{
    WeaponTrailComponent& trail = get<WeaponTrailComponent>(sword);
    trail.particleIds.append(77);
    const WeaponTrail& w = trail.weaponTrail;

    // A swing of 9 frames at 13 ms fills the trail; in the pause all but one sample age out.
    frames(9, true, 0.013f);
    frames(31, false, 0.013f);
    ASSERT_EQ(w.sampleEnd, WeaponTrail::kMaxSamples);
    ASSERT_EQ(w.firstSample, w.sampleEnd - 1);

    frames(1, true, 0.013f);
    EXPECT_GE(w.firstSample, 0);
    EXPECT_LE(w.firstSample, w.sampleEnd);
    EXPECT_LE(w.sampleEnd, WeaponTrail::kMaxSamples);
    EXPECT_EQ(w.sampleEnd, 32) << "the new swing's 16 sub-steps from index 0";
    ASSERT_EQ(trail.particleIds.count(), 1);
    EXPECT_EQ(trail.particleIds[0], 77);
    // The newest sample is the blade where the swing left it.
    const TransformComponent blade = bladeAt(s_degrees);
    EXPECT_NEAR(w.pointsB[w.sampleEnd - 1].z, kj::rotate(blade.orientation, {0.0f, 0.0f, 0.65f}).z, 1e-5f);
}

TEST_F(SwungTrail, TheTrailsEffectsEmitOnlyWhileTheWeaponIsInUse)
{
    kj::Entity* spark = commitEntity({ParticleComponent::s_typeId});
    ParticleComponent& effect = get<ParticleComponent>(spark);
    effect.emitters.append(makeParticleEmitter(ParticleEffectParams()));
    WeaponTrailComponent& trail = get<WeaponTrailComponent>(sword);
    trail.particleIds.append(9999); // gone: skipped
    trail.particleIds.append(spark->m_id);

    frames(1, false, 0.013f);
    EXPECT_FALSE(effect.emitters[0]->isEmitting());
    EXPECT_FALSE(effect.areEmittersActive) << "emitters built later start off too";
    frames(1, true, 0.013f);
    EXPECT_TRUE(effect.emitters[0]->isEmitting());
    EXPECT_TRUE(effect.isEmitterSwitchedOn);
    frames(1, false, 0.0f);
    EXPECT_TRUE(effect.emitters[0]->isEmitting()) << "a still frame changes nothing";
}

} // namespace
