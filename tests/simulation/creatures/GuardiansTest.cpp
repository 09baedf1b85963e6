// Defence points ending retaliations and recruiting friendly fighters, the stagger after a
// critical hit, the eldest king: waking near a teleport stone, its speed by the distance to its
// goal, and its turn; and the Snow Peak freed once its ghouls are dead.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "simulation/WorldTick.h"

#include "CreatureSupport.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Checks the rules for defence points, the stagger after a critical hit, the eldest king and the
// Snow Peak by building the few entities each one needs, running one update with a chosen time
// step and reading back what changed. Sight is faked by reporting overlaps with a sensor, and the
// king's movement is read from the commands queued for its body. Tables of cases put values on
// either side of a limit, so they fix whether the limit itself counts. The Snow Peak test works on
// quest flags and the log instead of entities.
int32_t occurrences(const std::string& text, const std::string& line)
{
    int32_t count = 0;
    // Searching on from at + 1 instead of past the match also counts overlapping matches: "aa"
    // occurs twice in "aaa".
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

class DefendedPoints : public kjtest::CreatureTest {
protected:
    void SetUp() override
    {
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{&shared::transformView, &shared::aiView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        CreatureTest::SetUp();
    }
    // The sensor is needed for recruiting, which goes by the overlaps reported for it; retaliation
    // uses positions only.
    kj::Entity* addPoint(const kj::Vector3<float>& position)
    {
        kj::Entity* point = commitEntity({DefensePointComponent::s_typeId, TransformComponent::s_typeId,
                                          SightComponent::s_typeId, FactionComponent::s_typeId});
        component<TransformComponent>(point).position = position;
        setFactions(component<FactionComponent>(point), {"Watch"});
        giveSensor(point);
        return point;
    }
    // Friendship is declared on the guard's side: its friend factions are matched with the point's
    // own faction, and the point names no friends itself.
    kj::Entity* addGuard(const kj::Vector3<float>& position, const char* friendFaction)
    {
        kj::Entity* guard = commitBall(position, false,
                                       {CharacterMotionComponent::s_typeId, AIControlComponent::s_typeId,
                                        AnimationComponent::s_typeId, InstanceComponent::s_typeId,
                                        SightComponent::s_typeId, FactionComponent::s_typeId});
        setFactions(component<FactionComponent>(guard), {"Guard"}, {}, {friendFaction});
        return guard;
    }
    static AIControlStatus& statusOf(kj::Entity* guard) { return component<AIControlComponent>(guard).s; }
};

TEST_F(DefendedPoints, ARetaliationEndsWhenItsTargetComesWithinNineOrItsTimeRunsOut)
{
    const struct {
        float distance, timer;
        // Distance must be below 9, so 9.0 goes on. The cases at 30 test the timer alone: 0.1 -
        // 0.1 = 0 ends the retaliation, while 0.2 leaves 0.1 and does not.
        bool hasEnded;
    } cases[] = {{8.9f, 5.0f, true}, {9.0f, 5.0f, false}, {30.0f, 0.1f, true}, {30.0f, 0.2f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " " << c.timer);
        kj::EntityDatabase::clear();
        kj::Entity* point = addPoint({0, 0, 0});
        kj::Entity* attacker = commitEntity({TransformComponent::s_typeId});
        component<TransformComponent>(attacker).position = kj::Vector3<float>(c.distance, 0, 0);
        DefensePointComponent& defence = component<DefensePointComponent>(point);
        defence.retaliationTargetId = attacker->m_id;
        defence.retaliationStartTimer = c.timer;
        defence.retaliatorCount = 4;
        updateDefendedPoints(0.1f, &physics);
        EXPECT_EQ(defence.retaliationTargetId, c.hasEnded ? -1 : attacker->m_id);
        EXPECT_EQ(defence.retaliatorCount, c.hasEnded ? 0 : 4);
        // The timer is counted down in either case and is not reset with the target and the count:
        // the case at 8.9 ends with 4.9 left.
        EXPECT_FLOAT_EQ(defence.retaliationStartTimer, c.timer - 0.1f);
    }
}

TEST_F(DefendedPoints, FriendlyFightersInSightJoinTheNearerPoint)
{
    kj::Entity* far = addPoint({20, 0, 0});
    kj::Entity* near = addPoint({2, 0, 0});
    kj::Entity* loyal = addGuard({0, 0, 0}, "Watch");
    kj::Entity* stranger = addGuard({0, 0, 0}, "Bandits");
    kj::Entity* orphan = addGuard({0, 0, 0}, "Watch");
    kj::Entity* deserter = addGuard({0, 0, 0}, "Watch");
    statusOf(loyal).masterEntity = near->m_id;
    statusOf(orphan).masterEntity = 999; // gone
    statusOf(deserter).hasLeftDefensePoint = true;
    for (kj::Entity* guard : {loyal, stranger, orphan, deserter}) {
        // The far point is created and reported first, so a guard ending up with the near one owes
        // it to distance, 2 against 20, and not to order.
        overlap(component<SightComponent>(far).sensorShape.get(), guard);
        overlap(component<SightComponent>(near).sensorShape.get(), guard);
    }
    updateDefendedPoints(0.1f, &physics);
    EXPECT_EQ(statusOf(loyal).masterEntity, near->m_id) << "the nearer point it had";
    EXPECT_EQ(statusOf(stranger).masterEntity, -1) << "no friend of the watch";
    EXPECT_EQ(statusOf(orphan).masterEntity, near->m_id);
    // The deserter is friendly and in sight of both points; the flag alone keeps it from being
    // recruited again.
    EXPECT_EQ(statusOf(deserter).masterEntity, -1);

    statusOf(orphan).masterEntity = 999;
    // Now only the far point sees the orphan. It joins that one although the near point is closer,
    // so being seen comes before distance.
    physics.triggerOverlaps.clear();
    overlap(component<SightComponent>(far).sensorShape.get(), orphan);
    updateDefendedPoints(0.1f, &physics);
    EXPECT_EQ(statusOf(orphan).masterEntity, far->m_id) << "the first friendly point that sees it";
}

class CriticalHits : public kjtest::CreatureTest {};

TEST_F(CriticalHits, TheStaggerRunsDownOnlyOnTheFeetAndIsAskedForWhileItLasts)
{
    kj::Entity* fighter = commitEntity({CharacterMotionComponent::s_typeId, ActionComponent::s_typeId});
    ActionDesc& stagger = component<ActionComponent>(fighter).actions.emplace();
    stagger.name = "CriticalHit";
    CharacterMotionComponent& motion = component<CharacterMotionComponent>(fighter);
    // Enough for one full step of 0.1 and part of a second: 0.15, then 0.05, then 0 rather than
    // -0.05.
    motion.criticallyHitTimer = 0.15f;
    motion.feetContact = false;
    updateCriticalHits(0.1f);
    EXPECT_EQ(motion.criticallyHitTimer, 0.15f) << "in the air it keeps its timer";
    EXPECT_TRUE(stagger.isUseRequested);
    // Cleared by hand between updates, so that the next check proves a new request and not a
    // leftover one.
    stagger.isUseRequested = false;
    motion.feetContact = true;
    updateCriticalHits(0.1f);
    EXPECT_FLOAT_EQ(motion.criticallyHitTimer, 0.05f);
    EXPECT_TRUE(stagger.isUseRequested);
    stagger.isUseRequested = false;
    updateCriticalHits(0.1f);
    EXPECT_EQ(motion.criticallyHitTimer, 0.0f);
    // The countdown comes before the request, so the step that brings the timer to 0 no longer
    // asks for the stagger.
    EXPECT_FALSE(stagger.isUseRequested);
}

class EldestKing : public kjtest::CreatureTest {
protected:
    void SetUp() override
    {
        if (shared::playerView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::playerView);
        CreatureTest::SetUp();
        player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                               TransformComponent::s_typeId, InteractionComponent::s_typeId});
        component<TransformComponent>(player).position = kj::Vector3<float>(50, 50, 0);
    }
    kj::Entity* addKing(const kj::Vector3<float>& position, bool isAbleToWakeUp)
    {
        kj::Entity* king = commitBall(position, false,
                                      {EldestKingComponent::s_typeId, DialogueComponent::s_typeId,
                                       ItemComponent::s_typeId});
        component<EldestKingComponent>(king).speed = 5.0f;
        component<EldestKingComponent>(king).isAbleToWakeUp = isAbleToWakeUp;
        DialogueComponent& dialogue = component<DialogueComponent>(king);
        dialogue.farTextSets.emplace().farTextSetId = "";
        // Placed second, so index 1 in the waking test shows a real choice by id and not just the
        // first set.
        dialogue.farTextSets.emplace().farTextSetId = "BloodLust";
        return king;
    }
    kj::Entity* addStone(const kj::Vector3<float>& position, float reach)
    {
        kj::Entity* stone = commitEntity({TeleportComponent::s_typeId, TransformComponent::s_typeId});
        component<TransformComponent>(stone).position = position;
        component<TeleportComponent>(stone).eldestKingActivationDistance = reach;
        return stone;
    }
    // The king must already be committed with the components its view needs, since the cursor
    // found for it is dereferenced without a check.
    bool update(kj::Entity* king, float dt = 0.1f)
    {
        return updateEldestKing(*registeredKing(king), dt, &physics);
    }
    static const tick::EldestKingViewCursor* registeredKing(kj::Entity* king)
    {
        return tick::eldestKingView().find(king->m_id);
    }
    bool isWoundVisible() { return component<PlayerControlComponent>(player).isUnhealedWoundVisible; }

    kj::Entity* player = nullptr;
};

TEST_F(EldestKing, AKingThatCannotWakeFollowsThePlayerSlowingNearItsGoal)
{
    // The goal is 0.5 across, 1 along and 3 above the player (not turned).
    const kj::Vector3<float> goal(50.5f, 51.0f, 3.0f);
    // The speeds fit a ramp from 0 at distance 0.5 to the full 5 at distance 3: at 2 it is (2 -
    // 0.5) / (3 - 0.5) = 0.6 of full speed. Beyond 3 the speed stays at 5.
    const struct {
        float distance, speed;
    } cases[] = {{2.0f, 0.6f * 5.0f}, {4.0f, 5.0f}, {3.0f, 5.0f}, {0.5f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        physics.queues.actorCommands.clear();
        // Standing straight along -x from the goal puts the whole push on x, so that component
        // equals the speed and y stays near 0.
        kj::Entity* king = addKing(goal - kj::Vector3<float>(c.distance, 0, 0), false);
        addStone({50, 50, 0}, 30.0f); // ignored by a king that cannot wake
        EXPECT_FALSE(update(king));
        EXPECT_TRUE(component<EldestKingComponent>(king).isActive);
        EXPECT_FALSE(isWoundVisible());
        const std::vector<kj::PhysicsContext::ActorCommand> commands = commandsFor(king);
        // An impulse is queued even where the speed is 0, so the queue is not empty at distance
        // 0.5 either.
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands[0].code, int32_t(kj::ActorCommandCode::AddImpulse));
        EXPECT_FLOAT_EQ(commands[0].vector.x, c.speed);
        EXPECT_NEAR(commands[0].vector.y, 0.0f, 1e-5f);
        // The king goes before the next case adds its own; the stones pile up, which does no harm
        // as a king unable to wake ignores them.
        removeBall(king);
    }
}

TEST_F(EldestKing, NearAStoneThatReachesThePlayerTheKingWakesAndStopsBeingAnItem)
{
    kj::Entity* king = addKing({10, 10, 0}, true);
    // About 42.4 from the player at (50, 50), beyond its reach of 30.
    addStone({80, 80, 0}, 30.0f); // out of reach
    EXPECT_FALSE(update(king));
    EXPECT_FALSE(component<EldestKingComponent>(king).isActive) << "left alone without a stone";
    EXPECT_TRUE(commandsFor(king).empty());

    // Exactly 10 from the player, so a stone's reach includes its limit. The king is about 64 from
    // this stone, which shows that the reach is measured to the player and not to the king.
    addStone({50, 60, 0}, 10.0f);
    tick();
    EXPECT_TRUE(isWoundVisible());
    EXPECT_EQ(component<DialogueComponent>(king).currentFarTextSetIndex, 1) << "its far texts turn to blood lust";
    EXPECT_FALSE(king->hasComponent<ItemComponent>());
    EXPECT_TRUE(component<EldestKingComponent>(king).isActive);
    const std::vector<kj::PhysicsContext::ActorCommand> commands = commandsFor(king);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].code, int32_t(kj::ActorCommandCode::SetRotation));
    // The turn is written to the transform, to its previous orientation and to the body, and the
    // three must agree.
    EXPECT_EQ(commands[1].rotation, component<TransformComponent>(king).orientation);
    EXPECT_EQ(component<TransformComponent>(king).previousOrientation, component<TransformComponent>(king).orientation);
}

// With a stone the king faces where it goes, the place beside the stone, not the stone itself.
TEST_F(EldestKing, AWokenKingFacesItsGoalBesideTheStone)
{
    addStone({50, 60, 0}, 15.0f);
    // The goal is (50.5, 61, 1.5): straight along +x from the king, which already faces +x.
    kj::Entity* king = addKing({40.5f, 61, 1.5f}, true);
    // A whole second allows up to a quarter turn, so a king that faced the stone would show it:
    // the stone lies about 0.105 radians off +x, well over the 0.01 accepted below.
    update(king, 1.0f);
    const kj::Quaternion turned = component<TransformComponent>(king).orientation;
    // For a unit quaternion w is the cosine of half the angle, so w = 0.7071 gives about 1.5708.
    // The absolute value is taken because a quaternion and its negative are the same turn, and the
    // limit of 1 keeps a rounding error out of acos.
    const float angle = 2.0f * std::acos(std::min(std::abs(turned.w), 1.0f));
    EXPECT_LT(angle, 0.01f) << "no turn toward the stone at (50, 60, 0)";
}

TEST_F(EldestKing, TheKingTurnsTowardsItsGoalByAtMostAQuarterTurnASecond)
{
    kj::Entity* king = addKing({50, 40, 0}, false);
    // The player's head is the facing point: straight along +y, a quarter turn from +x.
    update(king, 0.1f);
    const kj::Quaternion turned = component<TransformComponent>(king).orientation;
    const float angle = 2.0f * std::acos(std::min(std::abs(turned.w), 1.0f));
    // The full turn needed is 90 degrees, but 0.1 seconds allow only 9, about 0.157 radians.
    EXPECT_NEAR(angle, 0.1f * 3.14159265f / 2.0f, 1e-4f);
}

class SnowPeakGhouls : public kjtest::LiveWorldTest {};

TEST_F(SnowPeakGhouls, TheSnowPeakIsFreeOnceItsThreeGhoulsAreDead)
{
    const char* const ghouls[] = {"GhoulSnowPeak01Dead", "GhoulSnowPeak02Dead", "GhoulSnowPeak03Dead"};
    const struct {
        const char* name;
        const char* world;
        int32_t dead;
        bool expected;
    } cases[] = {
        {"all three in the open world", "World-Trevinor-001", 3, true},
        {"all three from a landmark", "World-Landmark-SnowPeak", 3, true},
        {"two of them", "World-Trevinor-001", 2, false},
        {"inside the castle", "Interior-SnowPeakCastle", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map.worldId = WorldId(c.world);
        // The flag set by an earlier case would otherwise still be there and make a case that
        // expects none fail.
        quests.questFlags.clear();
        // Adds the first c.dead flags in order, so with 2 the third ghoul is the one still alive.
        for (int32_t i = 0; i < c.dead; ++i)
            quests.questFlags.insert(kj::String(ghouls[i]));
        kjtest::StderrCapture log;
        updateSnowPeakGhouls(world);
        // The second call finds the flag already set and must not set it again, which the single
        // log line below confirms.
        updateSnowPeakGhouls(world);
        EXPECT_EQ(quests.questFlags.contains(kj::String("SnowPeakFreeOfForgottenFolk")), c.expected);
        EXPECT_EQ(occurrences(log.take(), "Set flag \"SnowPeakFreeOfForgottenFolk\".\n"), c.expected ? 1 : 0);
    }
}

} // namespace
