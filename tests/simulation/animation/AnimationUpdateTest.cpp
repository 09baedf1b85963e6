// The per-frame pose of the sample figure: it walks, idles, dies and sways; static instances
// wave near the camera and not without one; culled characters only follow their transform;
// secondary playbacks blend by their frame weights and run on world time.
#include "simulation/animation/AnimationUpdate.h"

#include "AnimationTestSupport.h"

#include "data/QuestStorage.h"
#include "data/components/AttachmentComponents.h"
#include "data/components/CameraComponents.h"
#include "data/components/InventoryComponent.h"
#include "data/components/ItemComponents.h"
#include "data/components/WeaponTrailComponent.h"
#include "engine/math/Angle.h"
#include "game/EntityTemplateFiles.h"
#include "simulation/animation/AnimationSelection.h"

#include <cmath>
#include <vector>

namespace {

using kjtest::AnimationTest;
using kjtest::FigureBone;

// One row of the figure's clips lasts this long, so at speed 1 each drawn frame moves a playback
// by exactly one row and time * 30 gives the row.
constexpr float kFrame = 1.0f / 30.0f;

// The signed angle of a rotation about one axis (0 x, 1 y, 2 z).
float angleAbout(const kj::Quaternion& q, int axis)
{
    // Only a turn about the chosen axis alone gives a meaningful angle, which holds for the bones
    // read here because they are keyed about one axis.
    const float part = axis == 0 ? q.x : (axis == 1 ? q.y : q.z);
    // atan2 yields the half angle, so the doubled value can lie anywhere in -2 pi to 2 pi. The two
    // wraps below bring q and -q, the same rotation, to one answer: for a turn of 0.4 the negated
    // quaternion first gives about -5.88, and adding 2 pi returns 0.4.
    float angle = 2.0f * std::atan2(part, q.w);
    if (angle > kjtest::kFigurePi)
        angle -= 2.0f * kjtest::kFigurePi;
    if (angle < -kjtest::kFigurePi)
        angle += 2.0f * kjtest::kFigurePi;
    return angle;
}

// A keyed value at a fractional row of a clip of rows first..first+rows (looping over rows).
template <class Key>
float keyedAt(Key key, int32_t first, int32_t rows, float position)
{
    // After wrapping, the row is at most rows - 1, so the row + 1 read below stays within the
    // clip. Position 39 of the 16-row walk becomes 7, and 16 becomes 0.
    position = kj::positiveModulo(position, float(rows));
    const int32_t row = int32_t(std::floor(position));
    const float f = position - float(row);
    // Mixing the angles directly is enough because neighbouring rows turn about the same axis. The
    // fall at position 2.5 lies between 2/8 and 3/8 of a quarter turn, about 0.49 radians.
    return key(first + row) + (key(first + row + 1) - key(first + row)) * f;
}

class AnimationUpdate : public AnimationTest {
protected:
    // A figure with motion and health, so that the selector can walk it, idle it or let it die.
    // Each test sets only what differs from a living figure standing still.
    kj::Entity* commitCharacter()
    {
        kj::Entity* figure = commitFigure({CharacterMotionComponent::s_typeId, HealthComponent::s_typeId});
        get<CharacterMotionComponent>(figure).currentMaxSpeed = 4.0f;
        get<AnimationComponent>(figure).isSignatureAnimationEnabled = false;
        return figure;
    }
    // One tick's selection and one drawn frame.
    void frame()
    {
        // Selection goes first because it fills the primary queue that the update then samples. On
        // the first call the queue starts empty, and the new clip ends the frame one step in.
        AnimationSelector::update(nullptr, quests, false);
        GameSystems::updateAnimation(kFrame, 1.0f);
    }
    // The clock of the front primary playback, or -1 when nothing has been queued yet. The loops
    // below use the negative value to skip the frame that has no earlier time to compare with.
    static float frontTime(const AnimationComponent& animation)
    {
        const auto& items = animation.primaryAnimationPlaybackQueue.items;
        return items.isEmpty() ? -1.0f : items[0].time;
    }
    // Local poses are relative to the parent bone, as keyed. Model poses, read by the next helper,
    // also carry the parents' turns and the entity's transform, so a figure moved to x = 3 has its
    // hips there.
    const BonePose& local(kj::Entity* e, int32_t bone) { return get<InstanceComponent>(e).dynamicSkeleton.localPoses[bone]; }
    const BonePose& model(kj::Entity* e, int32_t bone) { return get<InstanceComponent>(e).dynamicSkeleton.modelPoses[bone]; }

    QuestStorage quests;
};

TEST_F(AnimationUpdate, TheFigureWalksWithTheKeyedThighSwing)
{
    kj::Entity* figure = commitCharacter();
    CharacterMotionComponent& motion = get<CharacterMotionComponent>(figure);
    AnimationComponent& animation = get<AnimationComponent>(figure);
    motion.controlSpeed = 1.0f;
    // The speed of 4 equals the currentMaxSpeed set by commitCharacter, which is what the last
    // check relies on when it expects the walk at speed 1.
    motion.previousVelocity = {4, 0, 0};
    int checked = 0;
    for (int k = 0; k < 40; ++k) {
        // The update samples the pose first and advances the clock afterwards, so the drawn pose
        // belongs to the time read before the frame.
        const float before = frontTime(animation);
        frame();
        if (before < 0.0f)
            continue;
        for (bool left : {true, false}) {
            // At k = 4 the clock stands at row 4, a quarter of the cycle, where the left thigh is
            // keyed at 0.5 and the right at -0.5.
            const float expected =
                keyedAt([left](int32_t row) { return kjtest::figureThigh(row, left); }, 0, kjtest::kWalkRows, before * 30.0f);
            EXPECT_NEAR(angleAbout(local(figure, left ? kjtest::LeftUpLeg : kjtest::RightUpLeg).rotation, 1), expected, 2e-3f)
                << "frame " << k;
        }
        ++checked;
    }
    // Exactly one of the 40 frames, the first, has no earlier clock. The count also keeps the test
    // from passing when no pose was compared at all.
    EXPECT_EQ(checked, 39);
    // The clock is not wrapped at the loop: 40 rows is two and a half passes of the 16-row walk,
    // and the time keeps counting.
    EXPECT_NEAR(frontTime(animation), 40 * kFrame, 1e-4f) << "the walk runs at speed 1";
}

TEST_F(AnimationUpdate, TheFigureIdlesAndItsClockStopsWhenPlaybackIsHeld)
{
    kj::Entity* figure = commitCharacter();
    AnimationComponent& animation = get<AnimationComponent>(figure);
    // The idle spans 4 rows, so twelve frames take it through its loop more than once. The last
    // one samples position 11, which wraps to 3 and a breath of 0.15.
    for (int k = 0; k < 12; ++k) {
        const float before = frontTime(animation);
        frame();
        if (before < 0.0f)
            continue;
        EXPECT_NEAR(angleAbout(local(figure, kjtest::Spine).rotation, 0),
                    keyedAt(kjtest::figureBreath, kjtest::kIdleStart, kjtest::kIdleEnd - kjtest::kIdleStart,
                            before * 30.0f),
                    2e-3f)
            << "frame " << k;
    }
    const float held = frontTime(animation);
    animation.isAnimationAllowedToPlayback = false;
    // Only the update runs here, without the selector, so a changed time could come from nothing
    // but the playback clock.
    GameSystems::updateAnimation(kFrame, 1.0f);
    EXPECT_EQ(frontTime(animation), held) << "no clock moves while playback is held";
}

TEST_F(AnimationUpdate, TheFigureDiesAndStaysDown)
{
    kj::Entity* figure = commitCharacter();
    // The figure idles first, so that the death has a playback beneath it to replace.
    for (int k = 0; k < 10; ++k)
        frame();
    get<HealthComponent>(figure).healthDamageTaken = 100.0f;
    // Death has 8 rows and does not loop. Twenty frames carry it past its end, where it must hold
    // row 30, the full quarter turn.
    for (int k = 0; k < 20; ++k)
        frame();
    EXPECT_NEAR(angleAbout(local(figure, kjtest::Hips).rotation, 1), 0.5f * kjtest::kFigurePi, 1e-3f);
    EXPECT_EQ(get<AnimationComponent>(figure).primaryAnimationPlaybackQueue.items.count(), 1)
        << "the idle under it is dropped";

    // Restored dead, it shows its last pose from its first sampled frame.
    kj::Entity* restored = commitCharacter();
    get<HealthComponent>(restored).healthDamageTaken = 100.0f;
    // Two frames of an ordinary death would have reached only row 1, about 0.2 radians, so the
    // full quarter turn below shows that the fall was skipped.
    get<HealthComponent>(restored).isDeathAnimationSkipped = true;
    frame();
    frame();
    EXPECT_NEAR(angleAbout(local(restored, kjtest::Hips).rotation, 1), 0.5f * kjtest::kFigurePi, 1e-3f);
}

TEST_F(AnimationUpdate, ADrunkFigureSwaysItsSpineAndNeck)
{
    kj::Entity* figure = commitFigure({CharacterMotionComponent::s_typeId});
    CharacterMotionComponent& motion = get<CharacterMotionComponent>(figure);
    motion.drunkenness = 1.0f;
    // With a bobbing speed of 1 this is a quarter period: side and twist stand at the top of their
    // ranges, 5 and 8, while the nod stands in the middle of 10 to 20.
    motion.drunkennessTimer = 0.5f * kjtest::kFigurePi;
    motion.drunkennessBobbingSpeed = 1.0f;
    motion.drunkennessNodAngleRange = {10, 20};
    motion.drunkennessSideToSideAngleRange = {-5, 5};
    motion.drunkennessTwistAngleRange = {0, 8};
    motion.drunkennessNeckNodAngleOffset = 3;
    motion.drunkennessSpineSideToSideAndTwistAngleMultiplier = 2;
    GameSystems::updateAnimation(kFrame, 1.0f);

    const float d = 0.017453292f;
    using kjtest::about;
    // At a quarter period: nod 15, side 5, twist 8 degrees; Spine02 doubles side and twist, the
    // neck after it adds its offset to the nod and keeps the doubled side and twist.
    const kj::Quaternion spine = about({1, 0, 0}, 15 * d) * about({0, 1, 0}, 10 * d) * about({0, 0, 1}, 16 * d);
    // The sway is multiplied onto the right of the keyed turn, so it acts in the neck's own frame.
    // The nod is 15 + 3 = 18 degrees, and the neck adds no second doubling of side and twist.
    const kj::Quaternion neck =
        kjtest::lookForward() * about({1, 0, 0}, 18 * d) * about({0, 1, 0}, 10 * d) * about({0, 0, 1}, 16 * d);
    for (auto [bone, expected] : {std::pair{kjtest::Spine02, spine}, std::pair{kjtest::Neck, neck}}) {
        const kj::Quaternion& got = local(figure, bone).rotation;
        // The absolute value accepts q and -q alike, since both are the same rotation.
        EXPECT_NEAR(std::fabs(kj::dot(got, expected)), 1.0f, 1e-5f) << "bone " << bone;
    }
    EXPECT_EQ(local(figure, kjtest::Spine).rotation, kj::Quaternion()) << "\"Spine\" is not \"Spine02\"";
    EXPECT_EQ(local(figure, kjtest::Head).rotation, kj::Quaternion());
}

TEST_F(AnimationUpdate, StaticInstancesWaveOnlyNearTheCamera)
{
    struct Case {
        const char* what;
        bool hasCamera;
        float distance;
        bool isPosed;
        float bend;
    };
    // The plant stands at the origin, so the camera's x is the distance. The bend of 0.4 arrives
    // whole at the camera and halved at 10 units; at 25 units, or without a camera, the plant is
    // not posed a second time.
    const Case cases[] = {
        {"no camera", false, 0, false, 0},
        {"25 units away", true, 25, false, 0},
        {"10 units away", true, 10, true, 0.2f},
        {"at the camera", true, 0, true, 0.4f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case starts from an empty database; otherwise the camera of one case would still be
        // there for the next.
        kj::EntityDatabase::clear();
        if (test.hasCamera) {
            kj::Entity* camera = commitEntity({CameraComponent::s_typeId});
            get<CameraComponent>(camera).camera.position = {test.distance, 0, 0};
        }
        kj::Entity* plant = commitFigure({StaticInstanceComponent::s_typeId, WaveAnimationComponent::s_typeId});
        WaveAnimationComponent& wave = get<WaveAnimationComponent>(plant);
        // With no amplitude and no stiffness only the constant bend is left, so the expected angle
        // does not depend on the time.
        wave.amplitude = 0.0f;
        wave.stiffness = 0.0f;
        wave.bendValue = 0.4f;
        // The first update gives every plant its plain pose, even right at the camera, so the wave
        // can be checked only on the second.
        GameSystems::updateAnimation(kFrame, 1.0f);
        EXPECT_NEAR(angleAbout(model(plant, kjtest::Hips).rotation, 0), 0.0f, 1e-5f) << "first pose, no wave";
        EXPECT_TRUE(get<StaticInstanceComponent>(plant).isUpdated);

        InstanceComponent& instance = get<InstanceComponent>(plant);
        // The first update has raised this flag. Clearing it makes the check below tell whether
        // the second update posed the plant again.
        instance.isPoseUpdated = false;
        GameSystems::updateAnimation(kFrame, 1.0f);
        EXPECT_EQ(instance.isPoseUpdated, test.isPosed);
        EXPECT_EQ(get<StaticInstanceComponent>(plant).isDynamic, test.isPosed);
        if (test.isPosed) {
            EXPECT_NEAR(angleAbout(model(plant, kjtest::Hips).rotation, 0), test.bend, 1e-4f);
        }
    }
}

TEST_F(AnimationUpdate, ACulledCharacterOnlyFollowsItsTransform)
{
    kj::Entity* figure = commitCharacter();
    TransformComponent& transform = get<TransformComponent>(figure);
    transform.position = {5, 0, 0};
    // The factor 0.5 draws the figure between its previous position 0 and its current 5.
    GameSystems::updateAnimation(kFrame, 0.5f);
    EXPECT_NEAR(model(figure, kjtest::Hips).translation.x, 2.5f, 1e-5f) << "drawn half-way";

    InstanceComponent& instance = get<InstanceComponent>(figure);
    instance.isCulled = true;
    instance.isPoseUpdated = false;
    // No clip row sampled here holds this turn, so it works as a marker: it survives as long as
    // the local poses are left alone and vanishes once they are sampled.
    instance.dynamicSkeleton.localPoses[kjtest::Spine].rotation = kjtest::about({1, 0, 0}, 0.3f);
    GameSystems::updateAnimation(kFrame, 0.5f);
    // A culled figure is not interpolated: with the same factor of 0.5 it stands at 5 and not at
    // 2.5.
    EXPECT_NEAR(model(figure, kjtest::Hips).translation.x, 5.0f, 1e-5f) << "at its current transform";
    EXPECT_NEAR(angleAbout(local(figure, kjtest::Spine).rotation, 0), 0.3f, 1e-6f) << "local poses are kept";
    EXPECT_FALSE(instance.isPoseUpdated);

    // A request overrides culling for a single update and is used up by it, so whoever needs a
    // fresh pose must ask again.
    instance.isPoseUpdateRequested = true;
    GameSystems::updateAnimation(kFrame, 0.5f);
    EXPECT_TRUE(instance.isPoseUpdated);
    EXPECT_FALSE(instance.isPoseUpdateRequested);
    EXPECT_NEAR(angleAbout(local(figure, kjtest::Spine).rotation, 0), 0.0f, 1e-6f) << "sampled again";
}

// A new instance is culled until the mesh pass first draws it, and the mesh pass needs a pose to
// cull it by: it is posed once, then left alone while it stays culled.
TEST_F(AnimationUpdate, ANewInstanceIsPosedOnceBeforeItsFirstDraw)
{
    for (const bool isStatic : {true, false}) {
        SCOPED_TRACE(isStatic ? "static" : "dynamic");
        kj::EntityDatabase::clear();
        kj::Entity* figure =
            isStatic ? commitFigure({StaticInstanceComponent::s_typeId}) : commitFigure({});
        InstanceComponent& instance = get<InstanceComponent>(figure);
        instance.isCulled = true;
        // An empty pose array is what marks the instance as never posed.
        instance.dynamicSkeleton.modelPoses.clear();
        get<TransformComponent>(figure).position = {3, 0, 0};
        GameSystems::updateAnimation(kFrame, 1.0f);
        // This has to stop the test on failure, because the next line indexes the array.
        ASSERT_FALSE(instance.dynamicSkeleton.modelPoses.isEmpty());
        EXPECT_NEAR(model(figure, kjtest::Hips).translation.x, 3.0f, 1e-5f);
        EXPECT_TRUE(instance.isPoseUpdated);

        instance.isPoseUpdated = false;
        // The static flag is lowered too, so that it cannot be what keeps the instance from being
        // posed again.
        if (isStatic)
            get<StaticInstanceComponent>(figure).isUpdated = false;
        GameSystems::updateAnimation(kFrame, 1.0f);
        EXPECT_FALSE(instance.isPoseUpdated) << "posed already and still culled";
    }
}

TEST_F(AnimationUpdate, SecondaryPlaybacksBlendByTheirFrameWeights)
{
    kj::Entity* figure = commitFigure({});
    AnimationComponent& animation = get<AnimationComponent>(figure);
    AnimationInfo& death = (*animation.animations->find("Death"))[0];
    // The playback points at the clip inside the entity's own table, so the table must stay in
    // place while it runs. Nothing fills the primary queue here, and the base pose is row 0 with
    // upright hips.
    kj::SharedPtr<AnimationPlaybackInfo> playback = kj::makeShared<AnimationPlaybackInfo>(&death, *skeleton);
    animation.secondaryPlaybacks.append(playback);

    // Half of the 5 blend-in frames have passed, hence the weight 0.5: the fall is keyed at about
    // 0.49 radians here and the hips show about 0.245.
    playback->time = 2.5f * kFrame;
    GameSystems::updateAnimation(kFrame, 1.0f);
    const float sampled = keyedAt(kjtest::figureFall, kjtest::kDeathStart, 8, 2.5f);
    EXPECT_NEAR(angleAbout(local(figure, kjtest::Hips).rotation, 1), 0.5f * sampled, 1e-3f) << "weight 0.5";
    EXPECT_FLOAT_EQ(playback->time, 2.5f * kFrame) << "sampled at its own time, not advanced";

    // Asked to stop at frame 2, it fades out over its 5 interruption frames and 5 blend-out
    // frames: gone at frame 7.
    playback->stopTime = 2.0f * kFrame;
    // Half a frame before the end of the fade the playback must still hold its clip; at frame 7
    // the update itself lets go of it.
    playback->time = 6.5f * kFrame;
    GameSystems::updateAnimation(kFrame, 1.0f);
    EXPECT_NE(playback->animation, nullptr);
    playback->time = 7.0f * kFrame;
    GameSystems::updateAnimation(kFrame, 1.0f);
    EXPECT_EQ(playback->animation, nullptr);
    EXPECT_NEAR(angleAbout(local(figure, kjtest::Hips).rotation, 1), 0.0f, 1e-6f);
}

TEST_F(AnimationUpdate, SecondaryPlaybacksRunOnWorldTimeUpToTheirClipsEnd)
{
    // A stopTime of -1 means that no stop was asked for. There and back counts as one loop, so two
    // of them last 4 seconds instead of 2. A stop takes effect only at the end of the running
    // pass: asked for at 1.25, it lets time 1.75 play on and ends the playback at 2.0.
    const struct {
        const char* name;
        bool looping;
        int32_t loopCount;
        bool pingPong, manual;
        float speed, stopTime, startTime, dt, expectedTime;
        bool expectedEnded;
    } cases[] = {
        {"once, held at its end", false, 0, false, false, 1.0f, -1.0f, 0.0f, 1.5f, 1.0f, false},
        {"at its speed", false, 0, false, false, 2.0f, -1.0f, 0.0f, 0.25f, 0.5f, false},
        {"two loops", true, 2, false, false, 1.0f, -1.0f, 0.0f, 5.0f, 2.0f, false},
        {"two loops there and back", true, 2, true, false, 1.0f, -1.0f, 0.0f, 5.0f, 4.0f, false},
        {"endless loop", true, 0, false, false, 1.0f, -1.0f, 0.0f, 5.0f, 5.0f, false},
        {"moved by hand", false, 0, false, true, 1.0f, -1.0f, 0.25f, 0.5f, 0.25f, false},
        {"stopped, within its pass", true, 0, false, false, 1.0f, 1.25f, 1.5f, 0.25f, 1.75f, false},
        {"stopped, at the pass's end", true, 0, false, false, 1.0f, 1.25f, 1.5f, 0.5f, 2.0f, true},
    };
    kj::Entity* figure = commitFigure({});
    AnimationComponent& animation = get<AnimationComponent>(figure);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationInfo clip;
        clip.endFrame = 30; // one second at 30 fps
        clip.looping = c.looping;
        clip.loopCount = c.loopCount;
        clip.pingPong = c.pingPong;
        clip.advanceTimerManually = c.manual;
        kj::SharedPtr<AnimationPlaybackInfo> playback(new AnimationPlaybackInfo());
        playback->animation = &clip;
        playback->speed = c.speed;
        playback->stopTime = c.stopTime;
        playback->time = c.startTime;
        // The playback of the previous case still points at that case's clip, which is gone by
        // now, so it must leave the list before anything advances.
        animation.secondaryPlaybacks.clear();
        animation.secondaryPlaybacks.append(playback);
        GameSystems::advanceSecondaryAnimations(c.dt);
        EXPECT_FLOAT_EQ(playback->time, c.expectedTime);
        // The time before the step is kept even when the clock did not move, as in the case moved
        // by hand.
        EXPECT_FLOAT_EQ(playback->previousTime, c.startTime);
        EXPECT_EQ(playback->animation == nullptr, c.expectedEnded);
    }
    // The last clip went out of scope with the loop, while the entity lives on until TearDown.
    animation.secondaryPlaybacks.clear();
}

TEST_F(AnimationUpdate, SecondaryPlaybacksOfUnseenOrHeldEntitiesStand)
{
    AnimationInfo clip;
    clip.endFrame = 30;
    // Exactly one reason to stand applies per round: 0 is culled, 1 is hidden, 2 is held. Each
    // must stop the clock by itself.
    for (int32_t which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        kj::Entity* figure = commitFigure({});
        InstanceComponent& instance = get<InstanceComponent>(figure);
        AnimationComponent& animation = get<AnimationComponent>(figure);
        instance.isCulled = which == 0;
        instance.isHidden = which == 1;
        animation.isAnimationAllowedToPlayback = which != 2;
        kj::SharedPtr<AnimationPlaybackInfo> playback(new AnimationPlaybackInfo());
        playback->animation = &clip;
        animation.secondaryPlaybacks.append(playback);
        GameSystems::advanceSecondaryAnimations(0.5f);
        EXPECT_EQ(playback->time, 0.0f);
        // The entity outlives the local clip, so it must not keep a playback that points at it.
        animation.secondaryPlaybacks.clear();
    }
}

// The hook lambdas capture nothing and record their calls through these statics.
struct TrailLog {
    static inline int placed = 0;
    static inline std::vector<float> steps;
};

TEST_F(AnimationUpdate, ATrailWielderIsPosedInSixteenSubSteps)
{
    using Hooks = GameSystems::AnimationTrailHooks;
    Hooks::placeAttachment = [](const shared::AttachmentViewCursor&) { ++TrailLog::placed; };
    Hooks::addWeaponTrailSample = [](WeaponTrailComponent&, TransformComponent&, float step, float) {
        TrailLog::steps.push_back(step);
    };
    registerStartupTextures();
    kj::Entity* figure = commitFigure({InventoryComponent::s_typeId});
    kj::Entity* sword = commitEntity({TransformComponent::s_typeId, ItemComponent::s_typeId,
                                      WeaponTrailComponent::s_typeId, InstanceComponent::s_typeId,
                                      AttachmentComponent::s_typeId});
    // The box is a centre and half extents. The trail length is twice the half extent along z, 2 *
    // 0.5 = 1, and its start offset is the centre's z, 0.7; both are checked below.
    get<InstanceComponent>(sword).aabb = {{0, 0, 0.7f}, {0.1f, 0.1f, 0.5f}};
    ItemSlot& slot = get<InventoryComponent>(figure).itemSlots.emplace();
    slot.name = "Weapon_R";
    // The slot refers to the sword by entity id, which the update has to look up to find the item
    // and its trail.
    slot.entityId = sword->m_id;

    GameSystems::updateAnimation(kFrame, 1.0f);
    EXPECT_TRUE(TrailLog::steps.empty()) << "an item not in use draws no trail";

    get<ItemComponent>(sword).isInUse = true;
    GameSystems::updateAnimation(kFrame, 1.0f);
    // The frame is cut into 16 equal steps of 1/480 second. The sword is placed again in each, so
    // that every trail sample follows the hand's pose at that moment.
    EXPECT_EQ(TrailLog::placed, 16);
    ASSERT_EQ(TrailLog::steps.size(), 16u);
    EXPECT_FLOAT_EQ(TrailLog::steps[0], kFrame / 16);
    EXPECT_FLOAT_EQ(get<WeaponTrailComponent>(sword).length, 1.0f);
    EXPECT_FLOAT_EQ(get<WeaponTrailComponent>(sword).startOffset, 0.7f);

    get<AnimationComponent>(figure).isAnimationAllowedToPlayback = false;
    GameSystems::updateAnimation(kFrame, 1.0f);
    // The count stays at 16 instead of growing to 32.
    EXPECT_EQ(TrailLog::steps.size(), 16u) << "no trail sample while the clocks stand";
    // The hooks are shared by the whole program and would otherwise go on recording in later
    // tests.
    Hooks::placeAttachment = nullptr;
    Hooks::addWeaponTrailSample = nullptr;
}

TEST_F(AnimationUpdate, AHopComesToRestOnANeutralPhase)
{
    kj::Entity* figure = commitFigure({CharacterMotionComponent::s_typeId, HoppingAnimationComponent::s_typeId});
    HoppingAnimationComponent& hop = get<HoppingAnimationComponent>(figure);
    hop.duration = 1.0f;
    hop.angularRangeFront = 10.0f;
    // One step ahead is 0.23 + 0.033 = 0.263, which passes the quarter phase at 0.25. The figure
    // has no control speed, so the timer lands on the phase instead of running past it.
    hop.timer = 0.23f;
    GameSystems::updateAnimation(kFrame, 1.0f);
    EXPECT_FLOAT_EQ(hop.timer, 0.25f) << "jumps onto the phase a step ahead";
    GameSystems::updateAnimation(kFrame, 1.0f);
    EXPECT_FLOAT_EQ(hop.timer, 0.25f) << "and rests there";
    EXPECT_NEAR(angleAbout(model(figure, kjtest::Hips).rotation, 0), 0.0f, 1e-4f) << "half-way: no tilt";

    CharacterMotionComponent& motion = get<CharacterMotionComponent>(figure);
    motion.controlSpeed = 1.0f;
    motion.currentMaxSpeed = 4.0f;
    GameSystems::updateAnimation(kFrame, 1.0f);
    EXPECT_NEAR(hop.timer, 0.25f + kFrame, 1e-6f) << "moving, it hops on";

    // The phase is the timer measured against the duration, so a zero here could put a NaN into
    // the rotation, and from there into the bones below the hips.
    hop.duration = 0.0f;
    GameSystems::updateAnimation(kFrame, 1.0f);
    EXPECT_TRUE(std::isfinite(model(figure, kjtest::Hips).rotation.w)) << "a hop of no length does not turn";
}

TEST_F(AnimationUpdate, AnEntityWithoutAnimationShowsTheFallbackPose)
{
    kj::Entity* statue = commitEntity({TransformComponent::s_typeId, InstanceComponent::s_typeId});
    InstanceComponent& instance = get<InstanceComponent>(statue);
    instance.asset = asset;
    instance.isCulled = false;
    GameSystems::updateAnimation(kFrame, 1.0f);
    // The marker turn must be gone after the next update, which shows that the fallback is written
    // anew and not only when the instance is first posed.
    instance.dynamicSkeleton.localPoses[kjtest::Spine].rotation = kjtest::about({1, 0, 0}, 0.3f);
    GameSystems::updateAnimation(kFrame, 1.0f);
    EXPECT_EQ(local(statue, kjtest::Spine).rotation, kj::Quaternion()) << "row 0, every frame";
    // Row 0 is more than a set of identity turns: the neck keeps its keyed quarter turn.
    EXPECT_EQ(local(statue, kjtest::Neck).rotation, kjtest::lookForward());
}

TEST_F(AnimationUpdate, RagdollPosesBlendOutOverTheirLastPart)
{
    struct Case {
        float timer;
        float expectedX; // the hips' model x: the animated pose is at 0, the ragdoll's at 4
    };
    // The ragdoll lasts 1 second and fades over the last 0.5. At 0.25 it rules alone, x = 4; at
    // 0.75 it is half faded, x = 2; at 1.5 it is over and the animated x = 0 is back.
    for (const Case& test : {Case{0.25f, 4.0f}, Case{0.75f, 2.0f}, Case{1.5f, 0.0f}}) {
        SCOPED_TRACE(test.timer);
        kj::EntityDatabase::clear();
        kj::Entity* figure = commitFigure({PhysicsComponent::s_typeId});
        // This first update fills the pose arrays, so that the ragdoll has an existing skeleton to
        // override.
        GameSystems::updateAnimation(kFrame, 1.0f);
        PhysicsComponent& physics = get<PhysicsComponent>(figure);
        physics.ragDollDuration = 1.0f;
        physics.ragDollOutBlendDuration = 0.5f;
        physics.ragDollTimer = test.timer;
        BonePose lying;
        // The height matches the keyed hips, so the two poses differ in x alone.
        lying.translation = {4, 0, 1};
        physics.ragDollPoses.append(lying);
        physics.ragDollBoneIndices.append(uint8_t(kjtest::Hips));
        physics.ragDollPoses.append(lying);
        // The index lies beyond the figure's 7 bones, so this body must be passed over and not
        // used to address a pose.
        physics.ragDollBoneIndices.append(uint8_t(255)); // a body without a bone
        DynamicSkeleton& pose = get<InstanceComponent>(figure).dynamicSkeleton;
        pose.lockedBones.resize(kjtest::FigureBoneCount);
        for (uint8_t& locked : pose.lockedBones)
            locked = 0;
        // The lock marks the hips as driven by the ragdoll; all other bones stay animated.
        pose.lockedBones[kjtest::Hips] = 1;
        GameSystems::updateAnimation(kFrame, 1.0f);
        EXPECT_NEAR(model(figure, kjtest::Hips).translation.x, test.expectedX, 1e-5f);
        // The spine is not locked and sits straight above the hips, so it has the same x only if
        // its model pose is rebuilt from the blended hips.
        EXPECT_NEAR(model(figure, kjtest::Spine).translation.x, test.expectedX, 1e-5f) << "the child follows";
    }
}

} // namespace
