// The sea round Oakford on the continent as a new game makes it, for the program tests' seed and
// a few more. The shores are found from the world's own data: rays out from the village's centre
// to where the drawn ground first goes under the drawn water. At each of them the water the game
// draws is the one the simulation uses and the ground the player meets under it is the drawn
// ground; and a player who walks in from the beach with W and Shift held wades while the water is
// shallower than half his height, and swims wherever it is deeper than he is tall.
#include "data/components/ComponentTypes.h"
#include "engine/app/InputEvent.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/SpawnBounds.h"
#include "renderer/Terrain.h"
#include "session/PlayedWorldFixture.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/player/PlayerTeleports.h"
#include "worldgen/WorldMap.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

using V3 = kj::Vector3<float>;

constexpr float kFrame = 1.0f / 30.0f;
// The bearings the shores are looked for on, evenly round the village.
constexpr int kRays = 24;
// What the player stands on: the environment and the objects.
constexpr uint32_t kGroundMask = uint32_t(kj::CollisionFilter::Environment) | uint32_t(kj::CollisionFilter::Objects);

struct Shore {
    float bearing = 0.0f;       // degrees, anticlockwise from +x
    kj::Vector2<float> along;   // the ray's direction
    kj::Vector2<float> edge;    // where the drawn ground first goes under the water
    kj::Vector2<float> deep;    // where the water is first deeper than the player is tall
    bool hasShallows = false;   // a metre or more of it shallower than half his height
};

std::string where(const Shore& shore)
{
    char text[120];
    std::snprintf(text, sizeof text, "the shore at (%.1f, %.1f), bearing %.0f degrees from Oakford", shore.edge.x,
                  shore.edge.y, shore.bearing);
    return text;
}

class SeaShoresTest : public kjtest::PlayedWorldTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        installPlayerControls({{InputConfigAction::MoveForward, kj::KeyCode::W},
                               {InputConfigAction::Sprint, kj::KeyCode::Shift}});
        prepare("Worlds/World-Trevinor.txt");
        {
            // The seed a new game takes, fixed as the program tests fix it.
            kjtest::StderrCapture quiet;
            setenv("TREVINOR_WORLD_SEED", GetParam(), 1);
            startNewGame();
            unsetenv("TREVINOR_WORLD_SEED");
        }
        ASSERT_FALSE(registeredView(shared::playerView).isEmpty());
        kjtest::StderrCapture quiet;
        for (int i = 0; i < 150; ++i)
            world->update(kFrame);
    }
    void TearDown() override
    {
        unsetenv("TREVINOR_WORLD_SEED");
        PlayedWorldTest::TearDown();
    }

    WorldBubble::Impl& bubble() { return impl().bubble->impl(); }
    // The height the water plane is drawn at.
    float drawnWater() { return impl().worldDescription->generatorParams.waterLevel; }
    float drawnGround(float x, float y)
    {
        V3 normal;
        return impl().terrain->getHeight(x, y, normal);
    }
    float drawnDepth(float x, float y) { return drawnWater() - drawnGround(x, y); }
    // The player standing: his figure's box stood up on his feet.
    static float playerHeight()
    {
        return 2.0f * computeModelBounds(*player().transform, *player().entity->getComponent<InstanceComponent>())
                          .halfExtents.z;
    }

    // Out from Oakford's centre along kRays bearings: each ray that leaves the land for the water
    // (six metres of land before it) and meets water deeper than the player is tall within 200 m.
    std::vector<Shore> shoresRoundOakford(float height)
    {
        std::vector<Shore> shores;
        const WorldMapLandmark* oakford = nullptr;
        for (const WorldMapLandmark& landmark : bubble().worldMap->landmarks)
            if (landmark.params && landmark.params->name == "Oakford")
                oakford = &landmark;
        EXPECT_NE(oakford, nullptr) << "the continent has Oakford";
        if (!oakford)
            return shores;
        const kj::Vector2<float> centre(oakford->areaWU.x + oakford->areaWU.width / 2.0f,
                                        oakford->areaWU.y + oakford->areaWU.height / 2.0f);
        const V3& size = impl().worldDescription->generatorParams.worldSize;
        for (int k = 0; k < kRays; ++k) {
            Shore shore;
            shore.bearing = 360.0f * float(k) / float(kRays);
            const float a = shore.bearing * std::numbers::pi_v<float> / 180.0f;
            shore.along = {std::cos(a), std::sin(a)};
            float land = 0.0f, edge = -1.0f, shallows = 0.0f;
            for (float t = 0.0f;; t += 0.5f) {
                const kj::Vector2<float> p = centre + shore.along * t;
                if (p.x < 2.0f || p.y < 2.0f || p.x > size.x - 2.0f || p.y > size.y - 2.0f)
                    break;
                const float depth = drawnDepth(p.x, p.y);
                if (edge < 0.0f) {
                    if (depth <= 0.0f)
                        land += 0.5f;
                    else if (land >= 6.0f)
                        edge = t;
                    else
                        land = 0.0f;
                    if (edge >= 0.0f)
                        shore.edge = p;
                } else if (t - edge > 200.0f) {
                    break;
                } else if (depth > 0.1f && depth < 0.4f * height) {
                    shallows += 0.5f;
                } else if (depth > height) {
                    shore.deep = p;
                    shore.hasShallows = shallows >= 1.0f;
                    if (isLaneFree(shore))
                        shores.push_back(shore);
                    break;
                }
            }
        }
        return shores;
    }

    // No drawn thing (an entity's body: a rock, a wall) stands on the lane a player walks from
    // four metres up the beach out to the deep water, a metre wide.
    bool isLaneFree(const Shore& shore)
    {
        const kj::Vector2<float> side(-shore.along.y, shore.along.x);
        const float length = std::hypot(shore.deep.x - shore.edge.x, shore.deep.y - shore.edge.y) + 4.0f;
        for (float t = 0.0f; t <= length; t += 0.25f)
            for (float s : {-0.5f, 0.0f, 0.5f}) {
                const kj::Vector2<float> p = shore.edge - shore.along * 4.0f + shore.along * t + side * s;
                kj::PhysicsContext::CollisionInfo hit;
                if (bubble().physics->raycastImpl({p.x, p.y, drawnGround(p.x, p.y) + 3.0f}, {0.0f, 0.0f, -4.0f},
                                                  true, true, kGroundMask, &hit, nullptr, nullptr, 0) &&
                    hit.otherActor && kj::getPhysicsId(*hit.otherActor) != -1 &&
                    kj::getPhysicsId(*hit.otherActor) != player().entity->m_id)
                    return false;
            }
        return true;
    }

    // One frame with the keys held (pressed in the first frame that holds them).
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

// The water is drawn at the level the simulation floats bodies at, and from each beach out to
// where it is deeper than the player is tall, the ground under it that he stands on is the
// ground drawn there, neither higher nor lower.
TEST_P(SeaShoresTest, TheWaterAndTheGroundUnderItAreWhereTheyAreDrawn)
{
    kjtest::StderrCapture quiet;
    const float sea = drawnWater();
    EXPECT_FLOAT_EQ(bubble().waterLevel, sea) << "the live world's sea";
    ASSERT_FALSE(registeredView(shared::waterView).isEmpty());
    for (const shared::WaterViewCursor& row : registeredView(shared::waterView)) {
        EXPECT_FLOAT_EQ(row.water->waterLevel, sea) << "the water entity the bodies float by";
    }
    if (impl().waterPlane.mesh) {
        EXPECT_FLOAT_EQ(impl().waterPlane.height, sea) << "the water plane";
    }

    const std::vector<Shore> shores = shoresRoundOakford(playerHeight());
    EXPECT_GE(shores.size(), 3u) << "the sea is met on several sides of Oakford";
    for (const Shore& shore : shores) {
        SCOPED_TRACE(where(shore));
        const float length = std::hypot(shore.deep.x - shore.edge.x, shore.deep.y - shore.edge.y);
        for (float t = 0.0f; t <= length; t += 1.0f) {
            const kj::Vector2<float> p = shore.edge + shore.along * t;
            kj::PhysicsContext::CollisionInfo hit;
            ASSERT_TRUE(bubble().physics->raycastImpl({p.x, p.y, sea + 10.0f}, {0.0f, 0.0f, -60.0f}, true, true,
                                                      kGroundMask, &hit, nullptr, nullptr, 0))
                << "nothing under the water at " << p.x << ", " << p.y;
            // A drawn thing (an entity's body) may lie under the water; nothing else stands
            // above the drawn ground.
            if (hit.otherActor && kj::getPhysicsId(*hit.otherActor) != -1)
                continue;
            EXPECT_NEAR(hit.point.z, drawnGround(p.x, p.y), 0.05f) << "the ground under the water at " << p.x << ", "
                                                                   << p.y;
        }
    }
}

// From a few steps up each beach the player runs into the sea with W and Shift held, as a player
// does. While the water under him is shallower than half his height he wades on the ground;
// wherever it is deeper than he is tall he swims: with breath left most of him under the surface
// and his head above it, "GroundWater" under him; out of breath (the sprint spent it) under the
// surface. Nowhere is he held up on the water where it is drawn deep.
TEST_P(SeaShoresTest, FromEveryShoreThePlayerWadesInAndSwimsWhereItIsDeeperThanHeIsTall)
{
    kjtest::StderrCapture quiet;
    const float sea = drawnWater();
    const float height = playerHeight();
    ASSERT_GT(height, 1.5f) << "the figure's box";
    const std::vector<Shore> shores = shoresRoundOakford(height);
    EXPECT_GE(shores.size(), 3u) << "the sea is met on several sides of Oakford";
    for (const Shore& shore : shores) {
        SCOPED_TRACE(where(shore));
        // Four metres up the beach, facing out along the ray, rested.
        const kj::Vector2<float> start = shore.edge - shore.along * 4.0f;
        ASSERT_TRUE(teleportPlayer(bubble(), {start.x, start.y, 0.0f}, true,
                                   kj::Quaternion::lookRotation({shore.along.x, shore.along.y, 0.0f}), true));
        PhysicsComponent& physics = *player().entity->getComponent<PhysicsComponent>();
        StaminaComponent& stamina = *player().entity->getComponent<StaminaComponent>();
        HealthComponent& health = *player().entity->getComponent<HealthComponent>();
        stamina.staminaSpent = stamina.maxStaminaSpent = 0.0f;
        health.isDrowning = false;
        health.drowningTime = 0.0f;
        for (int i = 0; i < 30; ++i)
            frame();
        ASSERT_FALSE(player().characterMotion->isSwimming) << "on the beach";

        bool waded = false, swam = false;
        int deepFrames = 0;
        kj::Vector2<float> headway(start);
        // Until he has been two seconds where it is deeper than he is tall, or two minutes.
        for (int i = 0; i < 30 * 120 && deepFrames < 60; ++i) {
            frame({kj::KeyCode::W, kj::KeyCode::Shift});
            const V3& at = player().transform->position;
            const CharacterMotionComponent& motion = *player().characterMotion;
            const float depth = drawnDepth(at.x, at.y);
            const bool breathing = stamina.stamina - stamina.maxStaminaSpent - stamina.staminaSpent > 0.0f;
            if (depth > 0.05f && depth < 0.5f * height) {
                waded = waded || (!motion.isSwimming && motion.feetContact);
                EXPECT_FALSE(motion.isSwimming && depth < 0.5f * height - 0.1f)
                    << "swims in " << depth << " m of water at " << at.x << ", " << at.y;
            }
            if (depth > height + 0.1f) {
                ++deepFrames;
                ASSERT_TRUE(motion.isSwimming) << "stands in " << depth << " m of water at (" << at.x << ", " << at.y
                                               << ", " << at.z << "), " << motion.submergedAmount * 100.0f
                                               << "% under, on " << physics.groundMaterialName.cStr();
                swam = true;
                if (breathing) {
                    EXPECT_STREQ(physics.groundMaterialName.cStr(), "GroundWater");
                    EXPECT_GT(motion.submergedAmount, 0.5f) << "in the water, not on it";
                    EXPECT_GT(at.z + height, sea) << "his head above it";
                }
            }
            // Out of breath (the sprint spent it) where he is out of his depth, he has no more
            // say: he goes under and drowns.
            if (motion.isSwimming && !breathing && depth > height - 0.1f) {
                swam = true;
                break;
            }
            // Stopped on the way (three seconds without a metre's headway), unless he sinks.
            if (i % 90 == 89) {
                if (!motion.isSwimming) {
                    ASSERT_GT(std::hypot(at.x - headway.x, at.y - headway.y), 1.0f)
                        << "stopped at " << at.x << ", " << at.y << " in " << depth << " m of water";
                }
                headway = {at.x, at.y};
            }
        }
        EXPECT_TRUE(waded || !shore.hasShallows) << "he wades in where it is shallow";
        EXPECT_TRUE(swam) << "he gets out to where it is deeper than he is tall, and swims there";
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeaShoresTest, ::testing::Values("7", "27", "101", "2024"));

} // namespace
