// A player who walks into what stands about Oakford on the continent (the waystone beside the
// start, an oak, the well in the square, a haystack) is stopped against it, as a new game makes
// the world: from three metres off, facing its middle, he holds W for three seconds and never
// comes nearer its middle than its body's half width and a little of his own.
#include "data/components/ComponentTypes.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "session/PlayedWorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/player/PlayerTeleports.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using V3 = kj::Vector3<float>;

constexpr float kFrame = 1.0f / 30.0f;
// Of the player's capsule (0.35 m) how far a push may sink into what stops him.
constexpr float kPlayerReach = 0.25f;

struct StandingThing {
    const char* name;
    // The least half width of its body about its middle, across the ground.
    float halfWidth;
};

class WalkedIntoTest : public kjtest::PlayedWorldTest, public ::testing::WithParamInterface<StandingThing> {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        installPlayerControls({{InputConfigAction::MoveForward, kj::KeyCode::W}});
        kjtest::StderrCapture quiet;
        prepare("Worlds/World-Trevinor.txt");
        startNewGame();
        for (int i = 0; i < 30; ++i)
            world->update(kFrame);
    }
};

TEST_P(WalkedIntoTest, ThePlayerIsStoppedAgainstIt)
{
    const StandingThing& thing = GetParam();
    ASSERT_FALSE(registeredView(shared::playerView).isEmpty());
    const V3 start = player().transform->position;
    // The one of that name nearest the start.
    EntityFactory& factory = *impl().entityFactory;
    const kj::Entity* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (int32_t id = 0; id < factory.spawnInfos.count(); ++id) {
        const SpawnEntityInfo* info = factory.spawnInfos[id].get();
        if (!info || info->templateName != thing.name)
            continue;
        const kj::Entity* entity = kj::EntityDatabase::findEntity(id);
        if (!entity)
            continue;
        const V3 p = entity->getComponent<TransformComponent>()->position;
        const float d = std::hypot(p.x - start.x, p.y - start.y);
        if (d < best) {
            best = d;
            nearest = entity;
        }
    }
    ASSERT_NE(nearest, nullptr) << thing.name << " stands on the continent";
    const V3 middle = nearest->getComponent<TransformComponent>()->position;

    // Three metres off it on the side of the start, facing it.
    kj::Vector2<float> away(start.x - middle.x, start.y - middle.y);
    const float length = std::hypot(away.x, away.y);
    away = length > 0.01f ? away * (1.0f / length) : kj::Vector2<float>(1.0f, 0.0f);
    const V3 from(middle.x + away.x * 3.0f, middle.y + away.y * 3.0f, 0.0f);
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(teleportPlayer(impl().bubble->impl(), from, true, kj::Quaternion::lookRotation({-away.x, -away.y, 0.0f}),
                               true));
    float closest = std::numeric_limits<float>::max();
    bool held = false;
    for (int i = 0; i < 90; ++i) {
        holdKey(kj::KeyCode::W, held);
        world->update(kFrame);
        const V3& at = player().transform->position;
        closest = std::min(closest, std::hypot(at.x - middle.x, at.y - middle.y));
    }
    const V3& at = player().transform->position;
    EXPECT_GT(closest, thing.halfWidth + kPlayerReach)
        << thing.name << " at (" << middle.x << ", " << middle.y << ") walked through; he ends at (" << at.x << ", "
        << at.y << ")";
    EXPECT_LT(closest, thing.halfWidth + 1.0f) << "he walked up to it";
}

const StandingThing kStandingThings[] = {
    {"Waystone", 0.16f},
    {"OakTree", 0.3f},
    {"Well", 0.87f},
    {"Haystack", 1.04f},
};

INSTANTIATE_TEST_SUITE_P(AboutOakford, WalkedIntoTest, testing::ValuesIn(kStandingThings),
                         [](const testing::TestParamInfo<StandingThing>& thing) { return std::string(thing.param.name); });

} // namespace
