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
    static const shared::AIViewCursor* wolf()
    {
        for (const shared::AIViewCursor& row : registeredView(shared::aiView))
            if (row.entity->m_name == "OakfordLaneWolf")
                return &row;
        return nullptr;
    }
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
