// The AI rule over factory-built characters: what a wolf sees, how it threatens, closes in,
// bites and flees; followers in their slots and a leader waiting for them; recruiting by a
// carried item; a wanderer on a road, in its lane, turning round at the end; roads that name no
// point. Every draw comes from the AI generator, reset to its start for each test, so the traces
// are exact.
#include "simulation/ai/AIControl.h"

#include "data/AssetData.h"
#include "engine/math/Angle.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsShape.h"
#include "game/factory/Formations.h"
#include "simulation/ai/AIPerception.h"
#include "simulation/ai/AggroLists.h"
#include "simulation/ai/Following.h"
#include "worldgen/WorldMap.h"

#include "../CombatSupport.h"

#include "support/CaptureSupport.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Seconds per tick. At full control speed the fixture's movement covers 5 * 0.1 = 0.5 units in one
// tick.
constexpr float kDt = 0.1f;

// Builds characters from the templates below and runs the AI rule on them without the rest of the
// world tick. What the AI senses is mostly written by hand into the physics context's overlaps and
// contacts, so a test decides exactly who is seen or touched.
class AIControlTest : public kjtest::CombatTest {
protected:
    std::string extraTemplates() const override
    {
        // Wolfish is the base of the other AI templates; Sheepish takes away its enemies and
        // Leader adds a formation of two slots. Target, Bear and Owner have no AI of their own.
        // The order of the actions matters: the tests address the bite as index 0 and the growl as
        // index 1. Equal bounds in cooldownRange leave no spread in the cooldown.
        return R"(
Wolfish {
    TransformComponent {}
    PhysicsComponent { isDynamic = true mass = 30 shapes = { 'Body' : { type = Sphere radius = 0.5 } } }
    CharacterMotionComponent {}
    AnimationComponent {}
    InstanceComponent {}
    HeadTrackingComponent {}
    SightComponent { sensor = { type = Sphere radius = 30 } }
    FactionComponent { ownFactions = ['Wolves'] hostileFactions = ['Hero'] fleeFromFactions = ['Bears'] }
    AIControlComponent {
        aggroDistance = 20 sightFOV = 120 alwaysInSightDistance = 2 attackPrimaryRange = (1, 2)
        wander = false weaponPosition = (0.5, 0, 0.5)
    }
    ActionComponent {
        animationSequences = {
            "Bite" : [ { animationName = "Bite" } ]
            "Growl" : [ { animationName = "Growl" } ]
            "Threaten" : [ { animationName = "Threaten" } ]
        }
        actions = [
            { name = "AttackPrimary" defaultAnimationSequence = "Bite" cooldownRange = (1, 1) }
            { name = "Alert" defaultAnimationSequence = "Growl" }
        ]
    }
}
Sheepish : Wolfish {
    FactionComponent { ownFactions = ['Sheep'] hostileFactions = [] fleeFromFactions = [] }
    NameComponent { name = 'Dolly' }
}
Leader : Sheepish {
    FormationComponent { angularSpeed = 0 slots = [ { positionOffset = (-2, 0) } { positionOffset = (-2, 2) } ] }
}
Target {
    TransformComponent {}
    PhysicsComponent { isDynamic = true mass = 20 shapes = { 'Body' : { type = Sphere radius = 0.5 } } }
    InstanceComponent {}
    InteractionComponent {}
    FactionComponent { ownFactions = ['Hero'] }
    HealthComponent { health = 100 }
}
Bear : Target { FactionComponent { ownFactions = ['Bears'] } }
Wall { TransformComponent {} PhysicsComponent { shapes = { 'Body' : { type = Box boxExtents = (0.2, 4, 4) } } } }
Owner { TransformComponent {} CharacterMotionComponent {} }
Crook {
    TransformComponent {}
    PhysicsComponent { shapes = { 'Body' : { type = Sphere radius = 0.1 } } }
    ItemComponent {}
    FollowComponent { maxFollowers = 10 factions = ['Sheep'] sensor = { type = Sphere radius = 5 } }
}
Messages { DisplayMessageComponent {} }
)";
    }
    void SetUp() override
    {
        // The base class comes first, since the views are registered on what it sets up. The
        // generator is reset last, so no test depends on the draws of the one before.
        CombatTest::SetUp();
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::factionView, &shared::followerView, &shared::masterView, &shared::followView,
                 &shared::displayMessageView})
            registeredView(*view);
        resetAIRandom();
    }

    // A character of the template, set up as a new AI, its factions as the equipment rule sets
    // them, its size (the centre-of-mass height) R.
    int32_t character(const char* templateName, const kj::Vector3<float>& at, float size = 0.5f)
    {
        const int32_t id = spawn(templateName, at);
        // Not every template has factions or an instance, hence the null tests here and below; a
        // transform is required.
        if (FactionComponent* faction = get<FactionComponent>(id))
            faction->factionBits = faction->ownFactionBits;
        get<TransformComponent>(id)->centerOfMassOffset = kj::Vector3<float>(0.0f, 0.0f, size);
        // Half a unit wide: an edge distance is the distance less 1.
        if (InstanceComponent* instance = get<InstanceComponent>(id))
            instance->aabb.halfExtents = kj::Vector3<float>(0.5f, 0.5f, 0.5f);
        // The facing has to be set before the AI is initialised, because the AI takes its first
        // heading from it.
        initCharacterDirectionsOf(id);
        // Goes over all AIs but sets up only new ones, so characters made earlier keep their
        // state.
        initAIControlStatus();
        return id;
    }
    static void initCharacterDirectionsOf(int32_t id)
    {
        if (CharacterMotionComponent* motion = get<CharacterMotionComponent>(id))
            motion->faceDirection = kj::Vector3<float>(1.0f, 0.0f, 0.0f);
    }
    // These helpers dereference without a test, so the id must own the component: a Target, for
    // example, has no AI status to ask for.
    static AIControlStatus& status(int32_t id) { return get<AIControlComponent>(id)->s; }
    static CharacterMotionComponent& motion(int32_t id) { return *get<CharacterMotionComponent>(id); }
    static ActionDesc& action(int32_t id, int32_t index) { return get<ActionComponent>(id)->actions[index]; }
    static const shared::AIViewCursor& row(int32_t id) { return *registeredView(shared::aiView).find(id); }

    // Reports the other entity's body as touching the AI's sight sensor.
    void sees(int32_t ai, int32_t other)
    {
        // Overlaps are filed under the sensor's shape. The entry stays until a test clears the
        // overlaps, so one call is enough for many ticks.
        kj::PhysicsShape* sensor = get<SightComponent>(ai)->sensorShape.get();
        ASSERT_NE(sensor, nullptr);
        kj::PhysicsContext::OverlapInfo info;
        info.shape = sensor;
        info.otherActor = get<PhysicsComponent>(other)->body.get();
        physics.triggerOverlaps.emplace(sensor, info);
    }

    // One tick of the AI rule; then every character moves as the motion rule would, at 5 units a
    // second times its control speed, turning to face where it moves.
    void tick(const kj::Array<WorldMapRoad>& roads = {})
    {
        // The rule decides first and the characters move afterwards, so a target computed in this
        // tick refers to the positions before the move. Tests that need everyone to stay put call
        // updateAIControl directly.
        updateAIControl(kDt, *factory, physics, roads);
        for (const shared::AIViewCursor& ai : registeredView(shared::aiView)) {
            CharacterMotionComponent& m = *ai.characterMotion;
            if (m.controlSpeed > 0.0f)
                m.faceDirection = m.moveDirection;
            ai.transform->position += m.moveDirection * (m.controlSpeed * 5.0f * kDt);
        }
    }
    static float gap(int32_t a, int32_t b)
    {
        // Measured between centres on the ground plane, height left out. For two bodies of half
        // width 0.5 the edge distance is this less 1.
        const kj::Vector3<float> d = get<TransformComponent>(a)->position - get<TransformComponent>(b)->position;
        return std::hypot(d.x, d.y);
    }
};

TEST_F(AIControlTest, TheRandomGeneratorStartsFromItsFixedState)
{
    kj::Random expected;
    expected.setState(0x2cb7f56bu, 0xfe3abf33u, 0x7cdd78a5u, 0x30c7168bu);
    const uint32_t first = expected.nextU32();
    EXPECT_EQ(aiRandom().nextU32(), first);
    // One more draw moves the generator on, so that the reset has something to undo.
    aiRandom().nextU32();
    resetAIRandom();
    EXPECT_EQ(aiRandom().nextU32(), first);
}

TEST_F(AIControlTest, ANewAITakesItsHeadingOriginAndFacing)
{
    // Uses spawn and not character, which would initialise the AI before the test has turned it to
    // face along y. That facing gives a heading of a quarter turn, 1.5707964.
    const int32_t wolf = spawn("Wolfish", {3, 4, 0});
    motion(wolf).faceDirection = kj::Vector3<float>(0.0f, 1.0f, 0.0f);
    initAIControlStatus();
    const AIControlStatus& s = status(wolf);
    EXPECT_TRUE(s.isInited);
    EXPECT_FLOAT_EQ(s.currentAngle.x, 1.5707964f);
    EXPECT_FLOAT_EQ(s.targetAngle.x, 1.5707964f);
    EXPECT_EQ(s.origin, kj::Vector2<float>(3, 4));
    EXPECT_TRUE(s.isOriginFinalDestination);
    // A second initialisation must not touch an AI that is already set up, so this made-up origin
    // has to survive it.
    status(wolf).origin = kj::Vector2<float>(9, 9);
    initAIControlStatus();
    EXPECT_EQ(status(wolf).origin, kj::Vector2<float>(9, 9)) << "set up once";
}

// Sight: the field of view, the wall that hides, and the distance within which nothing hides.
TEST_F(AIControlTest, AWolfSeesInItsFieldOfViewAndNotThroughAWall)
{
    // The template gives the limits: 120 degrees of view, so 60 to either side, an aggro distance
    // of 20 and a distance of 2 within which sight is certain. A hero 1.5 away is seen through a
    // wall or from behind, one 8 away is not, and one 25 away is too far even in front.
    const struct {
        const char* name;
        kj::Vector3<float> hero;
        bool wall;
        bool seen;
    } cases[] = {
        {"in front", {8, 0, 0}, false, true},
        {"behind a wall", {8, 0, 0}, true, false},
        {"behind a wall but close", {1.5f, 0, 0}, true, true},
        {"behind the wolf", {-8, 0, 0}, false, false},
        {"behind the wolf but close", {-1.5f, 0, 0}, false, true},
        {"out of aggro distance", {25, 0, 0}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the world by hand for each case, so no entity, aggro entry or overlap carries
        // over. The framework still tears down the last one.
        TearDown();
        SetUp();
        const int32_t wolf = character("Wolfish", {0, 0, 0});
        const int32_t hero = character("Target", c.hero);
        if (c.wall)
            spawn("Wall", {c.hero.x * 0.5f, 0, 0});
        // The step brings the bodies, the wall among them, into the physics scene. It also reports
        // overlaps of its own, which are dropped so that the only one left is the entry made by
        // hand.
        step();
        physics.triggerOverlaps.clear();
        sees(wolf, hero);
        updateAISight(row(wolf), physics);
        const kj::Array<AggroListItem>& list = status(wolf).aggroList;
        // Ends the test on a wrong count, because the first element is read right after.
        ASSERT_EQ(list.count(), c.seen ? 1 : 0);
        if (c.seen) {
            EXPECT_EQ(list[0].entityId, hero);
            EXPECT_TRUE(list[0].isAggroedAt);
            EXPECT_TRUE(status(wolf).wasAttacked);
            EXPECT_TRUE(action(wolf, 1).isUseRequested) << "the growl";
        }
    }
}

// Sight from the bone: its pose gives the eye and the look, in the skeleton the wolf has now (a
// new skeleton with the bones in another order, a bone renamed, a bone the skeleton lacks).
TEST_F(AIControlTest, AWolfSeesFromItsSightBoneInTheSkeletonItHasNow)
{
    const int32_t wolf = character("Wolfish", {0, 0, 0});
    // Straight behind the wolf, which faces along x. The face direction alone would never show
    // him, so being seen proves that the bone's pose was used.
    const int32_t hero = character("Target", {-8, 0, 0});
    step();
    physics.triggerOverlaps.clear();
    sees(wolf, hero);
    // The bone that looks back at the hero (its z turned to -x), and one that looks up.
    kj::Quaternion back;
    kj::Quaternion::fromAxisAngle(back, kj::Vector3<float>(0.0f, 1.0f, 0.0f), 1.5707964f);
    // Only the names and their order matter here, since they turn a bone's name into an index; the
    // poses themselves come from the instance.
    const auto skeleton = [](std::initializer_list<const char*> names) {
        kj::SharedPtr<kj::ResourceCell<AssetData>> cell(new kj::ResourceCell<AssetData>);
        cell->resource = kj::Handle<AssetData>::createNew();
        cell->resource->staticSkeleton = kj::SharedPtr<StaticSkeleton>(new StaticSkeleton);
        for (const char* name : names)
            cell->resource->staticSkeleton->boneNames.append(kj::String(name));
        return kj::Handle<AssetData>("wolf", cell);
    };
    // The same two bones in opposite order, so Head is index 1 in the first skeleton and index 0
    // in the second. An index remembered from the first would read the wrong pose in the second.
    const kj::Handle<AssetData> headSecond = skeleton({"Root", "Head"});
    const kj::Handle<AssetData> headFirst = skeleton({"Head", "Root"});
    const struct {
        const char* name;
        const kj::Handle<AssetData>* asset;
        const char* bone;
        // An index into the two poses, not a bone name. In the fourth case pose 1 looks back but
        // Head is now bone 0, so the hero is not seen; the stale index 1 would have seen him.
        int32_t lookingBack; // the pose that looks back
        bool seen;
    } cases[] = {
        {"the head looks back", &headSecond, "Head", 1, true},
        {"the head looks up", &headSecond, "Head", 0, false},
        {"the head looks back again", &headSecond, "Head", 1, true},
        {"a new skeleton: the head is its first bone, looking up", &headFirst, "Head", 1, false},
        {"a new skeleton: the head looks back", &headFirst, "Head", 0, true},
        {"another bone", &headFirst, "Root", 0, false},
        {"a bone the skeleton lacks: the face direction", &headFirst, "Tail", 0, false},
    };
    InstanceComponent& instance = *get<InstanceComponent>(wolf);
    instance.dynamicSkeleton.modelPoses.resize(2);
    // The cases run in this order on one and the same wolf, without a new world, because the
    // change from one skeleton or bone to the next is what is tested.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        instance.asset = *c.asset;
        get<AIControlComponent>(wolf)->sightBone = c.bone;
        for (int32_t i = 0; i < 2; ++i) {
            // The other pose keeps the identity rotation, which looks up and sees nobody.
            instance.dynamicSkeleton.modelPoses[i].rotation = i == c.lookingBack ? back : kj::Quaternion();
            instance.dynamicSkeleton.modelPoses[i].translation = kj::Vector3<float>(0.0f, 0.0f, 1.0f);
        }
        // Without this an entry from an earlier case would count as a sighting.
        status(wolf).aggroList.clear();
        updateAISight(row(wolf), physics);
        EXPECT_EQ(status(wolf).aggroList.count(), c.seen ? 1 : 0);
    }
}

// A friend in sight that fights the player draws the AI into its fight.
TEST_F(AIControlTest, AWolfJoinsAFriendsFightWithThePlayer)
{
    // The pal's fight is joined if it is with a player whose factions are not the wolf's own and
    // no retaliation countdown runs on it. Against its own factions the wolf joins only when the
    // pal belongs to its masters.
    const struct {
        const char* name;
        const char* fought;
        int32_t retaliation;
        bool friendIsMaster;
        bool joins;
    } cases[] = {
        {"the player", "Hero", 0, false, true},
        {"a theft of the friend's own", "Hero", 1, false, false},
        {"a player of the wolves' own factions", "Wolves", 0, false, false},
        {"... whom a master fights", "Wolves", 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const int32_t wolf = character("Wolfish", {0, 0, 0});
        const int32_t pal = character("Wolfish", {5, 0, 0});
        const int32_t hero = character("Target", {9, 0, 0});
        FactionComponent& own = *get<FactionComponent>(wolf);
        // The template names no friends, so the wolf learns here that other wolves are its
        // friends.
        own.friendFactionBits = bits({"Wolves"});
        if (c.friendIsMaster)
            own.masterFactionBits = bits({"Wolves"});
        AggroListItem fight;
        fight.entityId = hero;
        fight.factions = bits({c.fought});
        fight.isAggroedAt = true;
        fight.isPlayer = true;
        fight.retaliationCountdown = c.retaliation;
        // Written straight into the pal's list, so the fight exists without any hit or sighting.
        status(pal).aggroList.append(fight);
        // Only the pal is reported to the wolf's sensor. The hero can therefore enter its list by
        // way of the pal's fight alone.
        sees(wolf, pal);
        updateAISight(row(wolf), physics);
        const kj::Array<AggroListItem>& list = status(wolf).aggroList;
        ASSERT_EQ(list.count(), c.joins ? 1 : 0);
        if (c.joins) {
            EXPECT_EQ(list[0].entityId, hero);
            EXPECT_EQ(list[0].hitCount, 1);
            EXPECT_TRUE(list[0].isAggroedAt);
            EXPECT_TRUE(status(wolf).wasAttacked) << "it was not aggroed yet";
        }
    }
}

TEST_F(AIControlTest, TheSightSensorSeesTheHeroAfterAStep)
{
    const int32_t wolf = character("Wolfish", {0, 0, 0});
    const int32_t hero = character("Target", {8, 0, 0});
    // No overlap is written by hand in this test: the hero, 8 away, lies inside the sensor's
    // radius of 30, and the physics step has to report him.
    step();
    updateAISight(row(wolf), physics);
    ASSERT_EQ(status(wolf).aggroList.count(), 1);
    EXPECT_EQ(status(wolf).aggroList[0].entityId, hero);
}

// The whole chase: seen at once, a reaction delay, the run, the bite within range, and flight
// once a bear turns up.
TEST_F(AIControlTest, AWolfGrowlsRunsAtTheHeroBitesAndFleesFromABear)
{
    const int32_t wolf = character("Wolfish", {0, 0, 0});
    const int32_t hero = character("Target", {8, 0, 0});
    sees(wolf, hero);
    tick();
    // The first tick only notices the hero; the wolf must not move yet.
    ASSERT_TRUE(motion(wolf).controlSpeed == 0.0f);
    ASSERT_EQ(status(wolf).aggroList.count(), 1);
    EXPECT_TRUE(action(wolf, 1).isUseRequested) << "growls when it sees the hero";

    // -1 stands for not yet. The loop ends at the first bite, or after 59 ticks if none comes, and
    // then the exact checks below fail.
    int firstMove = -1, bite = -1;
    for (int t = 1; t < 60 && bite < 0; ++t) {
        tick();
        if (firstMove < 0 && motion(wolf).controlSpeed > 0.0f)
            firstMove = t;
        if (action(wolf, 0).isUseRequested)
            bite = t;
        EXPECT_EQ(status(wolf).origin, kj::Vector2<float>(8, 0)) << "runs at the hero, tick " << t;
    }
    // The sighting was tick 0, so the wolf sets off six ticks of 0.1 seconds later.
    EXPECT_EQ(firstMove, 6) << "after its reaction time";
    EXPECT_EQ(bite, 17);
    // From 8 units away the wolf has to come closer than 3, because 3 less the two half widths is
    // the edge distance of 2 at which its range ends.
    EXPECT_LT(gap(wolf, hero), 3.0f) << "within reach: an edge distance below 2";
    EXPECT_EQ(action(wolf, 0).targetId, hero);
    EXPECT_TRUE(motion(wolf).aggroed);

    // The hero out of sight, a bear in it, ahead.
    const kj::Vector3<float> seen = get<TransformComponent>(wolf)->position;
    // Five units from the wolf and about 37 degrees off the x direction it has been running in, so
    // well inside its view of 60 degrees to either side and its aggro distance.
    const int32_t bear = character("Bear", seen + kj::Vector3<float>(4, 3, 0));
    physics.triggerOverlaps.clear();
    sees(wolf, bear);
    tick();
    // The hero entered the list long before, yet the bear has to stand first: what the wolf flees
    // from takes precedence here.
    ASSERT_EQ(status(wolf).aggroList[0].entityId, bear) << "the bear is noticed";
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        // Read before the rule runs, and the rule is called without the movement, so the expected
        // point rests on the same position the rule used.
        const kj::Vector3<float> at = get<TransformComponent>(wolf)->position;
        const kj::Vector3<float> toBear = get<TransformComponent>(bear)->position - at;
        // A vector of length 1 pointing from the bear to the wolf. For a bear at an offset of (4,
        // 3), 5 away, it would be (-0.8, -0.6).
        const kj::Vector2<float> away = -kj::Vector2<float>(toBear.x, toBear.y) / std::hypot(toBear.x, toBear.y);
        updateAIControl(kDt, *factory, physics, {});
        EXPECT_NEAR(status(wolf).origin.x, at.x + away.x, 1e-4f) << "one unit straight away";
        EXPECT_NEAR(status(wolf).origin.y, at.y + away.y, 1e-4f);
        EXPECT_NEAR(status(wolf).targetAngle.x, std::atan2(away.y, away.x), 1e-4f) << "turned away";
        EXPECT_GT(status(wolf).secondsToWalk, 0.0f) << "and running";
    }
}

TEST_F(AIControlTest, AFirstHitFromANeutralIsThreatenedForSixSeconds)
{
    const int32_t wolf = character("Wolfish", {0, 0, 0});
    const int32_t stranger = character("Target", {0, 3, 0});
    // Strangers are in none of the wolf's faction lists, so only the hit reported next gives it a
    // reason to react.
    setFactions(stranger, {"Strangers"});
    GameSystems::reportHit(wolf, *get<AIControlComponent>(wolf), *get<FactionComponent>(wolf), nullptr, nullptr,
                           nullptr, nullptr, nullptr, stranger, bits({"Strangers"}), false);
    for (int t = 1; t <= 5; ++t) {
        // One second per call makes the timer easy to follow: 5 is left after the first call, 1
        // after the fifth, and the sixth brings it to 0.
        updateAIControl(1.0f, *factory, physics, {});
        SCOPED_TRACE(t);
        EXPECT_TRUE(motion(wolf).isThreatening);
        EXPECT_FLOAT_EQ(motion(wolf).controlSpeed, 0.0f) << "stands while it threatens";
        EXPECT_FLOAT_EQ(status(wolf).aggroList[0].threateningTimer, 6.0f - float(t));
        EXPECT_TRUE(status(wolf).isThreatenTurnedTowardsEnemy);
    }
    // The stranger stands a quarter turn to the left, 1.5708, and half of that is 0.7854. Turning
    // halfway again in the second call would already give 1.178, so the value shows that it
    // happened once.
    EXPECT_FLOAT_EQ(status(wolf).targetAngle.x, 0.78539819f)
        << "turned halfway towards the stranger once; then only its head follows";
    updateAIControl(1.0f, *factory, physics, {});
    EXPECT_FALSE(motion(wolf).isThreatening) << "the sixth second ends it";
    EXPECT_FLOAT_EQ(status(wolf).aggroList[0].threateningTimer, 0.0f);
}

TEST_F(AIControlTest, AttacksByDistanceAndFacing)
{
    const int32_t wolf = character("Wolfish", {0, 0, 0});
    const int32_t hero = character("Target", {3, 0, 0});
    // Puts the hero on the list directly, as no sighting takes place in this test.
    addToAggroList(*get<AIControlComponent>(wolf), nullptr, nullptr, nullptr, nullptr, nullptr, hero,
                   bits({"Hero"}), true);
    motion(wolf).aggroed = true;
    // The attack range (1, 2) is measured between edges. A distance of 2.5 gives 1.5 and allows
    // the bite, 3.0 gives exactly 2 and no longer does. The middle rows keep the good distance but
    // face sideways or have cooldown left.
    const struct {
        float distance;
        kj::Vector3<float> face;
        float cooldown;
        bool bites;
    } cases[] = {{2.5f, {1, 0, 0}, 0.0f, true}, // an edge distance of 1.5 (both are 0.5 wide)
                 {2.5f, {0, 1, 0}, 0.0f, false},
                 {2.5f, {1, 0, 0}, 0.5f, false},
                 {3.0f, {1, 0, 0}, 0.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " " << c.face.y << " " << c.cooldown);
        get<TransformComponent>(hero)->position = kj::Vector3<float>(c.distance, 0, 0);
        motion(wolf).faceDirection = c.face;
        // Nothing in this test uses up the request, so one from an earlier case has to be cleared
        // by hand.
        action(wolf, 0).isUseRequested = false;
        action(wolf, 0).cooldownTimer = c.cooldown;
        updateAIAggression(kDt, false, row(wolf), physics);
        EXPECT_EQ(action(wolf, 0).isUseRequested, c.bites);
    }
}

// A wolf whose bite is cooling down walks on towards the hero it fights, but once its body
// touches his (the last step's contacts) it stands there: it does not press on towards his centre,
// shoving him along or climbing him. Touching another body does not stop it.
TEST_F(AIControlTest, AWolfThatHasComeUpAgainstItsEnemyStandsThere)
{
    const int32_t wolf = character("Wolfish", {0, 0, 0});
    const int32_t hero = character("Target", {1, 0, 0});
    const int32_t bystander = character("Target", {0, 1, 0});
    const struct {
        const char* what;
        // The entity whose body is in contact with the wolf, or -1 for none.
        int32_t touched;
        bool walks;
    } cases[] = {{"touching nothing", -1, true}, {"touching the hero", hero, false}, {"touching another", bystander, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Renewed: out of sight, the hero would be forgotten in two seconds.
        addToAggroList(*get<AIControlComponent>(wolf), nullptr, nullptr, nullptr, nullptr, nullptr, hero,
                       bits({"Hero"}), true);
        physics.contacts.clear();
        if (c.touched != -1) {
            // Stands in for what a physics step would have recorded: the wolf's body paired with
            // the other body it touches.
            kj::PhysicsContext::CollisionInfo contact;
            contact.otherActor = get<PhysicsComponent>(c.touched)->body.get();
            physics.contacts.emplace_back(get<PhysicsComponent>(wolf)->body.get(), contact);
        }
        // The highest speed over a whole second, so a start delayed by the reaction time still
        // counts as walking.
        float fastest = 0.0f;
        for (int t = 0; t < 10; ++t) {
            // Wound up again in every tick, so the bite never becomes ready and walking or
            // standing is all that is left to see.
            action(wolf, 0).cooldownTimer = 1.0f;
            // Without the fixture's movement the wolf stays one unit from the hero, and each case
            // starts from the same distance.
            updateAIControl(kDt, *factory, physics, {});
            fastest = std::max(fastest, motion(wolf).controlSpeed);
        }
        EXPECT_TRUE(motion(wolf).aggroed);
        EXPECT_EQ(fastest > 0.0f, c.walks);
    }
    physics.contacts.clear();
}

TEST_F(AIControlTest, AimingIsRefusedForAnEnemyBehindTheWeapon)
{
    AIControlStatus s;
    s.targetAngle = kj::Vector2<float>(1.0f, 0.0f);
    // The line runs from the second argument to the first, here (-2, 0, 0), against the direction
    // given third. The old angle has to stay as it was.
    aimAtEnemy({-1, 0, 0}, {1, 0, 0}, {1, 0, 0}, s);
    EXPECT_FLOAT_EQ(s.targetAngle.x, 1.0f) << "the weapon's line points back";
    // Now the line is (2, 0, 1): no turn sideways and a rise of 1 over 2. Both angles go halfway
    // from their old values, 1 and 0, to these.
    aimAtEnemy({3, 0, 1}, {1, 0, 0}, {3, 0, 0}, s);
    EXPECT_FLOAT_EQ(s.targetAngle.x, kj::angleMidpoint(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(s.targetAngle.y, kj::angleMidpoint(0.0f, std::atan2(1.0f, 2.0f)));
}

TEST_F(AIControlTest, FollowersTakeTheirSlotsAndTheLeaderWaitsForALaggard)
{
    const int32_t leader = character("Leader", {0, 0, 0});
    // Half a unit from the slot at (-2, 0) and 1.5 from the one at (-2, 2). The other sheep is
    // about 1.4 from the second slot and 3.2 from the first, so each has a clear nearest slot.
    const int32_t near = character("Sheepish", {-2, 0.5f, 0});
    const int32_t far = character("Sheepish", {-3, 3, 0});
    ASSERT_TRUE(assignToMasterFormation(leader, near));
    ASSERT_TRUE(assignToMasterFormation(leader, far));
    const FormationComponent& formation = *get<FormationComponent>(leader);
    EXPECT_EQ(formation.slots[0].assignedEntity, near) << "the nearest slot";
    EXPECT_EQ(formation.slots[1].assignedEntity, far);
    EXPECT_FALSE(assignToMasterFormation(leader, near)) << "already following";

    tick();
    EXPECT_EQ(status(near).origin, kj::Vector2<float>(-2, 0));
    EXPECT_EQ(status(far).origin, kj::Vector2<float>(-2, 2));

    // Seen from the slot at (-2, 2) the laggard is about 1.4, 3.2 and 8.1 away: the leader keeps
    // its pace, slows down, then stops.
    const struct {
        kj::Vector3<float> laggard;
        float multiplier;
        bool stands;
    } cases[] = {{{-1, 3, 0}, 1.0f, false}, {{-1, 5, 0}, 0.8f, false}, {{-1, 10, 0}, 0.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.laggard.y);
        // Gives the leader somewhere to go in each case, so that standing still comes from waiting
        // and not from having arrived.
        status(leader).origin = kj::Vector2<float>(1, 0);
        get<TransformComponent>(leader)->position = kj::Vector3<float>(0, 0, 0);
        get<TransformComponent>(far)->position = c.laggard;
        // Cleared first, so that a blend of 1 can only come from this case.
        get<HeadTrackingComponent>(leader)->wantedSystemBlend = 0.0f;
        updateAIControl(kDt, *factory, physics, {});
        updateAIControl(kDt, *factory, physics, {});
        EXPECT_FLOAT_EQ(status(leader).moveSpeedMultiplier, c.multiplier);
        if (c.stands) {
            EXPECT_FLOAT_EQ(motion(leader).controlSpeed, 0.0f);
            EXPECT_FLOAT_EQ(get<HeadTrackingComponent>(leader)->wantedSystemBlend, 1.0f) << "looks back";
            // The laggard's position raised by its centre-of-mass height of 0.5.
            EXPECT_EQ(get<HeadTrackingComponent>(leader)->targetPoint, kj::Vector3<float>(-1, 10, 0.5f));
        }
    }

    // A follower that fights its own master leaves the formation.
    addToAggroList(*get<AIControlComponent>(near), nullptr, nullptr, nullptr, nullptr, nullptr, leader, {}, true);
    tick();
    EXPECT_EQ(status(near).masterEntity, -1);
    EXPECT_EQ(formation.slots[0].assignedEntity, -1);
}

TEST_F(AIControlTest, AFormationTurnsAtItsAngularSpeedTheShortWay)
{
    const int32_t leader = character("Leader", {0, 0, 0});
    FormationComponent& formation = *get<FormationComponent>(leader);
    formation.angularSpeed = 90.0f;
    // Just short of half a turn, 179.9427 degrees. The small y decides the side: the short way is
    // forwards, since backwards would be 180.0573.
    status(leader).originOrientation = kj::Quaternion::lookRotation({-1, 0.001f, 0});
    // The first second turns the full 90 degrees. The second has only 89.94 left, so it stops on
    // the target without overshooting and is no longer turning, and the third changes nothing.
    const float expected[] = {90.0f, 179.94270f, 179.94270f};
    for (int t = 0; t < 3; ++t) {
        turnFormations(1.0f);
        SCOPED_TRACE(t);
        EXPECT_NEAR(formation.orientation.getYawDegrees(), expected[t], 1e-3f);
        EXPECT_EQ(formation.isTurning, t == 0);
    }
}

TEST_F(AIControlTest, ACarriedCrookRecruitsASheepIntoRings)
{
    const int32_t owner = spawn("Owner", {0, 0, 0});
    const int32_t crook = spawn("Crook", {0, 0, 0});
    // Makes the owner the crook's carrier. The owner starts without a formation; the follow rule
    // has to add one.
    get<ItemComponent>(crook)->parentId = owner;
    const int32_t messages = spawn("Messages");
    const int32_t sheep = character("Sheepish", {2, 0.2f, 0});
    const int32_t wolf = character("Wolfish", {0, 2, 0});
    // Both animals are in reach of the crook's sensor, so only the crook's factions can keep the
    // wolf out.
    for (int32_t candidate : {sheep, wolf}) {
        kj::PhysicsContext::OverlapInfo info;
        info.shape = get<FollowComponent>(crook)->sensorShape.get();
        info.otherActor = get<PhysicsComponent>(candidate)->body.get();
        ASSERT_NE(info.shape, nullptr);
        physics.triggerOverlaps.emplace(info.shape, info);
    }
    GameSystems::updateFollow(*factory, physics);
    const FormationComponent* formation = get<FormationComponent>(owner);
    ASSERT_NE(formation, nullptr) << "the owner leads a formation now";
    // As many slots as the crook's maxFollowers.
    ASSERT_EQ(formation->slots.count(), 10);
    // The first eight slots form a ring of radius 2, 45 degrees apart; the factor turns degrees
    // into radians. Slot 0 is at (2, 0), only 0.2 from the sheep.
    for (int32_t i = 0; i < 8; ++i) {
        const float a = float(i) * 45.0f * 0.017453292f;
        EXPECT_NEAR(formation->slots[i].positionOffset.x, 2.0f * std::cos(a), 1e-5f) << i;
        EXPECT_NEAR(formation->slots[i].positionOffset.y, 2.0f * std::sin(a), 1e-5f) << i;
    }
    // Past the eighth slot a wider ring follows, with radius 3; slot 9 lies 22.5 degrees round it.
    EXPECT_NEAR(formation->slots[9].positionOffset.x, 3.0f * std::cos(22.5f * 0.017453292f), 1e-5f);
    EXPECT_EQ(formation->slots[0].assignedEntity, sheep) << "the slot nearest the sheep";
    EXPECT_EQ(status(sheep).masterEntity, owner);
    EXPECT_EQ(status(wolf).masterEntity, -1) << "not of the crook's factions";
    EXPECT_EQ(get<DisplayMessageComponent>(messages)->message, "On the move, Dolly!");
}

// A road of 12 generated points along x, 4 apart and 4 wide.
kj::Array<WorldMapRoad> laneRoads(const char* name)
{
    kj::Array<WorldMapRoad> roads;
    WorldMapRoad& road = roads.emplace();
    road.name = name;
    road.width = 4.0f;
    road.isGenerated = true;
    // Point i lies at x = 4 * i, so point 10 is at 40 and the last one, point 11, at 44.
    for (int i = 0; i < 12; ++i)
        road.points.emplace().position = kj::Vector3<float>(4.0f * float(i), 0.0f, 0.0f);
    return roads;
}

TEST_F(AIControlTest, AWandererWalksItsLaneAndTurnsRoundAtTheEnd)
{
    for (const char* name : {"Lane", "Lane_NoModify"}) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        const kj::Array<WorldMapRoad> roads = laneRoads(name);
        // With the travelling offset of 0.5 set below, the lane on this road lies 0.9 beside the
        // centre line. The second road differs only in its name and is walked along the centre.
        const float lane = std::string(name) == "Lane" ? 0.9f : 0.0f;
        const int32_t walker = character("Sheepish", {40, 0, 0});
        get<AIControlComponent>(walker)->permittedRoads.append(kj::String(name));
        AIControlStatus& s = status(walker);
        // Road, point, direction and offset are fixed by hand, so no draw decides where the walk
        // begins.
        s.currentRoadIndex = 0;
        s.currentRoadPointIndex = 10;
        s.roadWalkingDirection = 1;
        s.currentRoadTravelingOffset = 0.5f;
        tick(roads);
        // Walking towards positive x, the right-hand side is negative y.
        EXPECT_EQ(s.origin, kj::Vector2<float>(44, -lane)) << "to point 11, on the right of the road";
        EXPECT_FALSE(s.isOriginFinalDestination);
        for (int t = 0; t < 8; ++t)
            tick(roads);
        EXPECT_GT(get<TransformComponent>(walker)->position.x, 41.0f) << "and walks there";

        // Placed on the end point to skip the rest of the way. The next three ticks each take one
        // step: arrival at point 11, the change of direction, then the new target.
        get<TransformComponent>(walker)->position = kj::Vector3<float>(44, -lane, 0);
        tick(roads);
        EXPECT_EQ(s.currentRoadPointIndex, 11);
        tick(roads);
        EXPECT_EQ(s.roadWalkingDirection, -1) << "turned round at the road's end";
        tick(roads);
        // Five points back from 11 is point 6, at x = 24. The walker now heads towards negative x,
        // so its right-hand side is positive y.
        EXPECT_EQ(s.origin, kj::Vector2<float>(24, lane)) << "back five points, on the other side";
    }
}

TEST_F(AIControlTest, RoadsThatNameNoPointAreSkippedAndLogged)
{
    kj::Array<WorldMapRoad> roads;
    WorldMapRoad& stub = roads.emplace();
    stub.name = "Stub";
    // The only point of this road, which makes it too short to walk. The walker later starts
    // exactly here, nearer to it than to any point of the other road.
    stub.points.emplace().position = kj::Vector3<float>(0.5f, 0, 0);
    WorldMapRoad& lane = roads.emplace();
    lane.name = "Lane";
    lane.isGenerated = false;
    for (int i = 0; i < 3; ++i)
        lane.points.emplace().position = kj::Vector3<float>(2.0f * float(i), 0.0f, 0.0f);
    // Three connections that lead nowhere: a road index beyond the two roads, a point index beyond
    // the three points, and a road that has a point 0 but cannot be walked.
    WorldMapRoadConnection& nowhere = lane.points[2].connections.emplace();
    nowhere.roadIndex = 7;
    WorldMapRoadConnection& noPoint = lane.points[2].connections.emplace();
    noPoint.roadIndex = 1;
    noPoint.pointIndex = 99;
    WorldMapRoadConnection& toStub = lane.points[2].connections.emplace();
    toStub.roadIndex = 0;

    // Has to exist before the call that logs, and is read only after it.
    kjtest::StderrCapture capture;
    logUnwalkableRoads(roads);
    const std::string log = capture.take();
    EXPECT_NE(log.find("Road \"Stub\" has fewer than two points; no one walks it."), std::string::npos) << log;
    EXPECT_NE(log.find("Road \"Lane\" point 2: the connection to road 7 point 0 names no point"), std::string::npos);
    EXPECT_NE(log.find("Road \"Lane\" point 2: the connection to road 1 point 99 names no point"), std::string::npos);
    EXPECT_NE(log.find("Road \"Lane\" point 2: the connection to road 0 point 0 names no point"), std::string::npos);

    const int32_t walker = character("Sheepish", {0.5f, 0, 0});
    get<AIControlComponent>(walker)->permittedRoads.append(kj::String("Stub"));
    get<AIControlComponent>(walker)->permittedRoads.append(kj::String("Lane"));
    AIControlStatus& s = status(walker);
    s.roadWalkingDirection = 1;
    tick(roads);
    EXPECT_EQ(s.currentRoadIndex, 1) << "the one-point road is never walked";
    for (int t = 0; t < 40; ++t) {
        // Sets the walker down on its target each tick, so it arrives every time and comes past
        // point 2 with its dead connections again and again.
        get<TransformComponent>(walker)->position = kj::Vector3<float>(s.origin.x, s.origin.y, 0);
        tick(roads);
        ASSERT_EQ(s.currentRoadIndex, 1) << "no connection leads off the road";
        ASSERT_GE(s.currentRoadPointIndex, 0);
        ASSERT_LT(s.currentRoadPointIndex, 3);
    }
}

} // namespace
