// The player of the game's own template on the installed continent: the sprint spends his
// stamina, which comes back once he stops; out in the sea he swims with his head above the
// water while his breath lasts, then goes under and drowns.
#include "data/components/ComponentTypes.h"
#include "engine/app/InputEvent.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "session/PlayedWorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/player/PlayerTeleports.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 30.0f;

class SeaAndStaminaTest : public kjtest::PlayedWorldTest {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        installPlayerControls({{InputConfigAction::MoveForward, kj::KeyCode::W},
                               {InputConfigAction::Sprint, kj::KeyCode::Shift}});
        prepare("Worlds/World-Trevinor.txt");
        {
            kjtest::StderrCapture quiet;
            startNewGame();
        }
        ASSERT_FALSE(registeredView(shared::playerView).isEmpty());
        ASSERT_GT(player().entity->getComponent<InstanceComponent>()->aabb.halfExtents.y, 0.5f) << "the figure's box";
        // The new game's fade-in takes the controls for its first seconds.
        kjtest::StderrCapture quiet;
        for (int i = 0; i < 150; ++i)
            world->update(kFrame);
    }
    static StaminaComponent& stamina() { return *player().entity->getComponent<StaminaComponent>(); }
    // One frame of the world with the keys held (pressed in the first frame that holds them).
    void frame(std::initializer_list<kj::KeyCode> held = {})
    {
        for (kj::KeyCode code : held) {
            kj::InputEvent event;
            event.type = kj::kInputKey;
            event.keyPhase = kj::kKeyPressed;
            event.keyCode = code;
            const bool wasHeld = std::find(m_held.begin(), m_held.end(), code) != m_held.end();
            world->handleInput(event, wasHeld ? &event : nullptr);
        }
        m_held.assign(held.begin(), held.end());
        world->update(kFrame);
    }

private:
    std::vector<kj::KeyCode> m_held;
};

// The player's stamina is the template's: full, 100. Two seconds of W and Shift spend six a
// second and hold it from coming back; let go, after a short pause it comes back at twenty a
// second. The sprint carries him at some twice the walking pace.
TEST_F(SeaAndStaminaTest, TheSprintSpendsThePlayersStaminaAndItComesBack)
{
    kjtest::StderrCapture quiet;
    ASSERT_NE(player().entity->getComponent<StaminaComponent>(), nullptr) << "the template gives him stamina";
    EXPECT_FLOAT_EQ(stamina().stamina, 100.0f);
    EXPECT_FLOAT_EQ(stamina().staminaSpent, 0.0f);
    // The paces over the last half second of each, at full speed: the ground about the start
    // (drawn anew for each new game) may rise or fall under both alike.
    const auto across = [](const kj::Vector3<float>& a, const kj::Vector3<float>& b) {
        return std::hypot(b.x - a.x, b.y - a.y);
    };
    kj::Vector3<float> from;
    for (int i = 0; i < 30; ++i) {
        if (i == 15)
            from = player().transform->position;
        frame({kj::KeyCode::W});
    }
    const float walked = across(from, player().transform->position);
    for (int i = 0; i < 60; ++i) {
        if (i == 45)
            from = player().transform->position;
        frame({kj::KeyCode::W, kj::KeyCode::Shift});
    }
    const float sprinted = across(from, player().transform->position);
    EXPECT_TRUE(player().characterMotion->isSprinting);
    EXPECT_NEAR(stamina().staminaSpent, 12.0f, 1.0f) << "two seconds at six a second";
    EXPECT_GT(walked, 1.0f) << "he walked";
    // 6.5 m/s against 3; a slope takes more from the sprint.
    EXPECT_GT(sprinted, 1.8f * walked) << "some twice the walk";

    for (int i = 0; i < 10; ++i)
        frame({kj::KeyCode::W});
    EXPECT_NEAR(stamina().staminaSpent, 12.0f - 20.0f * (10.0f * kFrame - 0.1f), 1.0f) << "back at twenty a second";
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_FLOAT_EQ(stamina().staminaSpent, 0.0f) << "full again";
}

// Put in the sea where it is deep, the player swims: more than half of him under water and his
// head above it, the footing "GroundWater" under him. His breath goes in 25 s; the last of it
// brings the warning, then he sinks under the surface, his time under water runs and at five
// seconds under he dies (no rescue on the continent).
TEST_F(SeaAndStaminaTest, InTheSeaThePlayerSwimsUntilHisBreathEndsAndThenDrowns)
{
    kjtest::StderrCapture quiet;
    WorldBubble::Impl& bubble = impl().bubble->impl();
    const float sea = bubble.waterLevel;
    // The nearest place, by the start, with the sea three metres deep.
    const kj::Vector3<float> start = player().transform->position;
    kj::Vector3<float> deep;
    float nearest = 1e9f;
    for (int y = 0; y < 512; y += 4)
        for (int x = 0; x < 512; x += 4) {
            const float ground = terrainHeightAt(bubble.terrain, float(x), float(y));
            const float distance = std::hypot(float(x) - start.x, float(y) - start.y);
            if (ground >= 0.0f && ground < sea - 3.0f && distance < nearest) {
                nearest = distance;
                deep = {float(x), float(y), ground};
            }
        }
    ASSERT_LT(nearest, 1e9f) << "the continent has a sea about it";
    ASSERT_TRUE(teleportPlayer(bubble, {deep.x, deep.y, sea}, false, kj::Quaternion(), false));

    const DisplayMessageComponent* messages = registeredView(shared::displayMessageView).isEmpty()
                                                  ? nullptr
                                                  : registeredView(shared::displayMessageView)[0].displayMessage;
    const float height = 2.0f * player().entity->getComponent<InstanceComponent>()->aabb.halfExtents.y;
    bool warned = false, dead = false, drowning = false;
    float drowningTime = 0.0f, headHeight = 0.0f;
    float highestWhileBreathing = -1e9f, lowestWhileBreathing = 1e9f;
    float spentAtFive = 0.0f;
    int frames = 0;
    // Until the death takes the player away, or 40 s.
    for (; frames < 30 * 40 && !dead; ++frames) {
        frame();
        if (registeredView(shared::playerView).isEmpty()) {
            dead = true;
            break;
        }
        const CharacterMotionComponent& motion = *player().characterMotion;
        const HealthComponent& health = *player().entity->getComponent<HealthComponent>();
        const float left = stamina().stamina - stamina().staminaSpent;
        warned = warned || (messages && messages->message == "You can't stay afloat for much longer...");
        drowning = drowning || health.isDrowning;
        drowningTime = std::max(drowningTime, health.drowningTime);
        dead = health.healthDamageTaken >= health.health;
        headHeight = player().transform->position.z + height;
        // Afloat, once the plunge is over.
        if (frames >= 150 && left > 30.0f) {
            EXPECT_TRUE(motion.isSwimming) << frames;
            EXPECT_STREQ(player().entity->getComponent<PhysicsComponent>()->groundMaterialName.cStr(), "GroundWater")
                << frames;
            highestWhileBreathing = std::max(highestWhileBreathing, motion.submergedAmount);
            lowestWhileBreathing = std::min(lowestWhileBreathing, motion.submergedAmount);
        }
        if (frames == 30 * 5)
            spentAtFive = stamina().staminaSpent;
        if (frames == 30 * 10) {
            EXPECT_NEAR(stamina().staminaSpent - spentAtFive, 4.0f * 5.0f, 0.5f) << "a 25th of his breath a second";
        }
    }
    EXPECT_GT(lowestWhileBreathing, 0.5f) << "in the water, not on it";
    EXPECT_LT(highestWhileBreathing, 1.0f) << "his head above it";
    EXPECT_TRUE(warned);
    EXPECT_TRUE(drowning);
    EXPECT_TRUE(dead) << "drowned";
    EXPECT_GE(drowningTime, 5.0f - 2.0f * kFrame) << "after five seconds under water";
    EXPECT_LT(headHeight, sea) << "under the surface";
    // 25 s of breath, the sinking and 5 s under water.
    EXPECT_GT(frames, 30 * 30);
    EXPECT_LT(frames, 30 * 36);
}

} // namespace
