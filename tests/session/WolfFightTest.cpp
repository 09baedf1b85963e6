// The lane wolf of the installed continent against the player, the reeve's spear on his back as
// the road has it: it comes for him and fights at his side. Neither ever stands on the other
// (the wolf on his head, he on its back), and its bites keep landing, at any frame rate.
#include "data/components/ComponentTypes.h"
#include "engine/physics/PhysicsActor.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "session/PlayedWorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/items/Equipping.h"
#include "simulation/player/PlayerTeleports.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

class WolfFightTest : public kjtest::PlayedWorldTest {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        installPlayerControls({{InputConfigAction::MoveForward, kj::KeyCode::W}});
        prepare("Worlds/World-Trevinor.txt");
        kjtest::StderrCapture quiet;
        startNewGame();
        // The new game's fade-in takes the controls for its first seconds.
        for (int i = 0; i < 150; ++i)
            world->update(1.0f / 30.0f);
    }
    static const shared::AIViewCursor* wolf() { return laneWolf(); }
    // One frame of the world. Nothing is drawn here: the two are marked as in view, as the
    // renderer marks what it draws, so that their actions' clips run.
    void frame(float dt)
    {
        for (const shared::InstanceViewCursor& row : registeredView(shared::instanceView))
            if (row.entity == player().entity || (wolf() && row.entity == wolf()->entity))
                row.instance->isCulled = false;
        world->update(dt);
    }
};

TEST_F(WolfFightTest, TheLaneWolfFightsAtThePlayersSideAndNeitherStandsOnTheOther)
{
    const shared::AIViewCursor* found = wolf();
    ASSERT_NE(found, nullptr) << "the lane wolf is in the world";
    kjtest::StderrCapture capture;
    ASSERT_TRUE(equipAtOnce("AshSpear"));
    WorldBubble::Impl& bubble = impl().bubble->impl();
    // Six metres west of the wolf, facing it: it notices him and comes.
    const kj::Vector3<float> at = found->transform->position;
    ASSERT_TRUE(teleportPlayer(bubble, {at.x - 6.0f, at.y, at.z + 1.0f}, true, kj::Quaternion(), true));

    // A frame rate that the real window has, from a slow machine's to a fast screen's; each
    // for 10 s of the fight, the player made hardy enough to outlast them all.
    const int rates[] = {30, 60, 144};
    for (const int rate : rates) {
        SCOPED_TRACE(rate);
        const float dt = 1.0f / float(rate);
        ASSERT_FALSE(registeredView(shared::playerView).isEmpty());
        HealthComponent& hardy = *player().entity->getComponent<HealthComponent>();
        hardy.health = 1000.0f;
        hardy.healthDamageTaken = 0.0f;
        int bites = 0;
        // Frames in a row, and the most, of the wolf up on the player, and of him up on it.
        int wolfUp = 0, playerUp = 0, wolfUpMost = 0, playerUpMost = 0;
        float lastDamage = 0.0f;
        float closest = 1e9f;
        for (int i = 0; i < 10 * rate; ++i) {
            frame(dt);
            const shared::AIViewCursor* w = wolf();
            ASSERT_NE(w, nullptr) << "the wolf is still there: the player does not strike here";
            ASSERT_FALSE(registeredView(shared::playerView).isEmpty()) << "the player is alive";
            const HealthComponent& health = *player().entity->getComponent<HealthComponent>();
            if (health.healthDamageTaken > lastDamage)
                ++bites;
            lastDamage = health.healthDamageTaken;
            const kj::Vector3<float> p = player().transform->position;
            const kj::Vector3<float> q = w->transform->position;
            const float across = std::hypot(q.x - p.x, q.y - p.y);
            closest = std::min(closest, across);
            // Up on the other: over its middle and on its top, not falling past it.
            const float wolfSpeed = kj::getLinearVelocity(*w->physics->body).z;
            const float playerSpeed = kj::getLinearVelocity(*player().physics->body).z;
            wolfUp = across < 0.6f && q.z - p.z > 1.2f && std::fabs(wolfSpeed) < 0.5f ? wolfUp + 1 : 0;
            playerUp = across < 0.6f && p.z - q.z > 1.2f && std::fabs(playerSpeed) < 0.5f ? playerUp + 1 : 0;
            wolfUpMost = std::max(wolfUpMost, wolfUp);
            playerUpMost = std::max(playerUpMost, playerUp);
        }
        // Its snout at his surface: its middle 1.3 m from his.
        EXPECT_LT(closest, 1.5f) << "it came up to him";
        // One every two or three seconds (its cooldowns are drawn at random), the first ten
        // seconds with its run up to him; a wolf up on him, or he on it, bites once or not at all.
        EXPECT_GE(bites, 3) << "its bites kept coming";
        // Over a fifth of a second: longer than the top of a hop over the other lasts.
        EXPECT_LT(float(wolfUpMost) * dt, 0.2f) << "the wolf stood on the player's head";
        EXPECT_LT(float(playerUpMost) * dt, 0.2f) << "the player stood on the wolf's back";
    }
    const std::string log = capture.take();
    EXPECT_EQ(log.find("stands on"), std::string::npos) << log;
}

} // namespace

namespace {

// Where the player is put to walk into the wolf: the frame rate, and how far to one side of the
// wolf's middle he walks.
struct WalkInto {
    int rate;
    float aside;
};

std::string walkIntoName(const testing::TestParamInfo<WalkInto>& info)
{
    return std::to_string(info.param.rate) + "fps" + (info.param.aside == 0.0f ? "Straight" : "Aside");
}

// A player who walks into the wolf standing in his way, W held, straight at its middle or a
// little to one side: he stops against its head, in front of it, neither shoving it along nor
// slipping round it and past. Its mind is taken away, so that it stands.
class StandingWolfWalkedIntoTest : public WolfFightTest, public ::testing::WithParamInterface<WalkInto> {};

TEST_P(StandingWolfWalkedIntoTest, HeStopsAtItsHead)
{
    kj::Entity* standing = stillLaneWolf();
    ASSERT_NE(standing, nullptr) << "the lane wolf is in the world";
    kjtest::StderrCapture capture;
    ASSERT_TRUE(equipAtOnce("AshSpear"));
    WorldBubble::Impl& bubble = impl().bubble->impl();
    const float dt = 1.0f / float(GetParam().rate);
    const kj::Vector3<float> at = standing->getComponent<TransformComponent>()->position;
    // He five metres west of it, facing east; it faces him.
    ASSERT_TRUE(teleportPlayer(bubble, {at.x - 5.0f, at.y + GetParam().aside, at.z + 1.0f}, true, kj::Quaternion(), true));
    kj::Quaternion towards;
    kj::Quaternion::fromAxisAngle(towards, kj::Vector3<float>(0.0f, 0.0f, 1.0f), float(M_PI));
    CharacterMotionComponent& motion = *standing->getComponent<CharacterMotionComponent>();
    motion.controlSpeed = 0.0f;
    motion.forcedSpeed = 0.0f;
    placeCharacter(at, towards, *standing->getComponent<TransformComponent>(), &motion,
                   standing->getComponent<PhysicsComponent>(), nullptr, bubble);
    bool held = false;
    // Its snout 0.94 m ahead of its middle, his capsule's radius 0.35 m.
    float nearest = 1e9f;
    for (int i = 0; i < 4 * GetParam().rate; ++i) {
        holdKey(kj::KeyCode::W, held);
        frame(dt);
        const kj::Vector3<float> p = player().transform->position;
        const kj::Vector3<float> q = standing->getComponent<TransformComponent>()->position;
        // The first frames are the teleport's.
        if (i >= 5)
            nearest = std::min(nearest, q.x - p.x);
    }
    const kj::Vector3<float> p = player().transform->position;
    const kj::Vector3<float> q = standing->getComponent<TransformComponent>()->position;
    EXPECT_GT(nearest, 0.9f) << "he went into it or past it: he ends at (" << p.x - at.x << ", " << p.y - at.y << ")";
    EXPECT_LT(q.x - p.x, 1.5f) << "he walked up to it";
    // Pressed against it for three seconds, at a walk that would take him nine metres on.
    EXPECT_LT(std::hypot(q.x - at.x, q.y - at.y), 1.0f) << "he shoved it along";
    const kj::Vector3<float> facing = kj::rotate(player().transform->orientation, kj::Vector3<float>(1.0f, 0.0f, 0.0f));
    EXPECT_GT(((q.x - p.x) * facing.x + (q.y - p.y) * facing.y) / std::hypot(q.x - p.x, q.y - p.y), 0.85f)
        << "it stands in front of him";
}

INSTANTIATE_TEST_SUITE_P(LaneWolf, StandingWolfWalkedIntoTest,
                         testing::Values(WalkInto{30, 0.0f}, WalkInto{30, 0.2f}, WalkInto{144, 0.0f},
                                         WalkInto{144, -0.2f}),
                         walkIntoName);

// A player who walks into the lane wolf as it runs at him, W held: it meets him in front and
// stays there, biting, while he presses on; it neither runs on into him nor out behind him. A
// critical bite (one in twenty) throws him where it will: what follows one is not asked.
class RunningWolfWalkedIntoTest : public WolfFightTest, public ::testing::WithParamInterface<WalkInto> {};

TEST_P(RunningWolfWalkedIntoTest, ItMeetsHimInFront)
{
    ASSERT_NE(wolf(), nullptr) << "the lane wolf is in the world";
    kjtest::StderrCapture capture;
    ASSERT_TRUE(equipAtOnce("AshSpear"));
    WorldBubble::Impl& bubble = impl().bubble->impl();
    // It notices him close by, whichever way it looks; then he is eight metres ahead of it (a
    // little to one side), facing it, and it comes.
    const kj::Vector3<float> first = wolf()->transform->position;
    ASSERT_TRUE(teleportPlayer(bubble, {first.x - 2.5f, first.y, first.z + 1.0f}, true, kj::Quaternion(), true));
    for (int i = 0; i < 60 && !wolf()->characterMotion->aggroed; ++i)
        frame(1.0f / 30.0f);
    ASSERT_TRUE(wolf()->characterMotion->aggroed) << "it noticed him";
    const kj::Vector3<float> at = wolf()->transform->position;
    const kj::Vector3<float> ahead = kj::rotate(wolf()->transform->orientation, kj::Vector3<float>(1.0f, 0.0f, 0.0f));
    const float aside = GetParam().aside;
    ASSERT_TRUE(teleportPlayer(bubble,
                               {at.x + ahead.x * 8.0f - ahead.y * aside, at.y + ahead.y * 8.0f + ahead.x * aside, at.z + 1.0f},
                               true, kj::Quaternion::lookRotation({-ahead.x, -ahead.y, 0.0f}), true));
    HealthComponent& hardy = *player().entity->getComponent<HealthComponent>();
    hardy.health = 1000.0f;
    hardy.healthDamageTaken = 0.0f;
    const float dt = 1.0f / float(GetParam().rate);
    bool held = false;
    int bites = 0, close = 0;
    float last = 0.0f;
    for (int i = 0; i < 4 * GetParam().rate; ++i) {
        holdKey(kj::KeyCode::W, held);
        frame(dt);
        const shared::AIViewCursor* w = wolf();
        ASSERT_NE(w, nullptr);
        const float damage = hardy.healthDamageTaken - last;
        last = hardy.healthDamageTaken;
        if (damage > 0.0f)
            ++bites;
        if (damage > 12.5f)
            break;
        const kj::Vector3<float> p = player().transform->position;
        const kj::Vector3<float> q = w->transform->position;
        const kj::Vector3<float> facing = kj::rotate(player().transform->orientation, kj::Vector3<float>(1.0f, 0.0f, 0.0f));
        const float apart = std::hypot(q.x - p.x, q.y - p.y);
        if (apart >= 2.0f)
            continue;
        ++close;
        // Within 45 degrees of his facing.
        if (((q.x - p.x) * facing.x + (q.y - p.y) * facing.y) / apart <= 0.7f)
            ADD_FAILURE() << "at " << float(i) * dt << " s the wolf is " << apart << " m off his side or behind him";
    }
    EXPECT_GT(close, 0) << "it came up to him";
    EXPECT_GE(bites, 1) << "it bit him";
}

INSTANTIATE_TEST_SUITE_P(LaneWolf, RunningWolfWalkedIntoTest,
                         testing::Values(WalkInto{30, 0.0f}, WalkInto{30, 0.4f}, WalkInto{144, 0.0f},
                                         WalkInto{144, 0.4f}),
                         walkIntoName);

} // namespace
