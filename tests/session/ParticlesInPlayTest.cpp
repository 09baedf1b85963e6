// The particle effects of the game's own content in the installed continent, played as the
// player plays: the dust the wanderer's sensor raises when he runs over sand, the motes of the
// ash spear's swing while the spear is in use, and the campfire's light on the ground at night.
#include "data/EquipOp.h"
#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "effects/WeatherSystem.h"
#include "engine/app/InputEvent.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/physics/TerrainHeightField.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "renderer/LightingBlocks.h"
#include "renderer/LightingSources.h"
#include "session/PlayedWorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/player/PlayerTeleports.h"
#include "worldgen/WorldMap.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 30.0f;

class ParticlesInPlayTest : public kjtest::PlayedWorldTest {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        installPlayerControls({{InputConfigAction::MoveForward, kj::KeyCode::W},
                               {InputConfigAction::Sprint, kj::KeyCode::Shift},
                               {InputConfigAction::UseRightHand, kj::KeyCode::F}});
        prepare("Worlds/World-Trevinor.txt");
        {
            kjtest::StderrCapture quiet;
            startNewGame();
        }
        ASSERT_FALSE(registeredView(shared::playerView).isEmpty());
        // The new game's fade-in takes the controls for its first seconds.
        kjtest::StderrCapture quiet;
        for (int i = 0; i < 150; ++i)
            world->update(kFrame);
    }
    WorldBubble::Impl& live() { return impl().bubble->impl(); }
    // One frame of the world with the keys held (pressed in the first frame that holds them).
    // Nothing is drawn: the wanderer counts as seen, as the mesh pass marks him in the game, so
    // that his actions' clips run.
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
        if (InstanceComponent* figure = player().entity->getComponent<InstanceComponent>())
            figure->isCulled = false;
        world->update(kFrame);
    }
    // Puts the player on the level sand nearest the start with sand all about it, above the sea,
    // and lets him stand a moment.
    void goToTheSand()
    {
        const kj::TerrainSource& terrain = *live().terrain;
        const float cell = terrain.extentX / float(terrain.biomeColumns);
        const auto isSand = [&](int32_t x, int32_t y) {
            const uint16_t id = terrain.biomeAt(x, y);
            for (const kj::TerrainBiome& biome : terrain.biomes)
                if (biome.id == id)
                    return biome.materialName == "Sand";
            return false;
        };
        const kj::Vector3<float> start = player().transform->position;
        kj::Vector3<float> sand;
        float nearest = 1e9f;
        constexpr int32_t kAround = 6;
        for (int32_t y = kAround; y < terrain.biomeRows - kAround; ++y)
            for (int32_t x = kAround; x < terrain.biomeColumns - kAround; ++x) {
                const kj::Vector2<float> at{(float(x) + 0.5f) * cell, (float(y) + 0.5f) * cell};
                const float distance = std::hypot(at.x - start.x, at.y - start.y);
                const float z = terrainHeightAt(&terrain, at.x, at.y);
                if (distance >= nearest || z < live().waterLevel + 0.5f)
                    continue;
                // Level for a sprint's length about it: on a bank he would slide, off the ground
                // or on after he stops.
                bool level = true;
                for (int32_t step = 1; step <= 3 && level; ++step)
                    for (int32_t way = 0; way < 8 && level; ++way) {
                        const float r = 2.0f * float(step), angle = float(way) * 0.785398f;
                        const float h = terrainHeightAt(&terrain, at.x + r * std::cos(angle), at.y + r * std::sin(angle));
                        level = std::fabs(h - z) < 0.15f * r;
                    }
                if (!level)
                    continue;
                bool all = true;
                for (int32_t dy = -kAround; dy <= kAround && all; ++dy)
                    for (int32_t dx = -kAround; dx <= kAround && all; ++dx)
                        all = isSand(x + dx, y + dy);
                if (all) {
                    nearest = distance;
                    sand = {at.x, at.y, z};
                }
            }
        ASSERT_LT(nearest, 1e9f) << "the continent has sand";
        ASSERT_TRUE(teleportPlayer(live(), {sand.x, sand.y, sand.z + 0.2f}, false, kj::Quaternion(), false));
        for (int i = 0; i < 20; ++i)
            frame();
        ASSERT_EQ(player().physics->groundMaterialName, "Sand");
    }
    // The particle effect of the first entity attached to parentId that has one, or null.
    static ParticleComponent* attachedEffect(int32_t parentId)
    {
        for (const shared::ParticleViewCursor& row : registeredView(shared::particleView))
            if (const AttachmentComponent* attachment = row.entity->getComponent<AttachmentComponent>())
                if (attachment->parentEntityId == parentId)
                    return row.particle;
        return nullptr;
    }

private:
    std::vector<kj::KeyCode> m_held;
};

// The wanderer is spawned with the running dust at his feet. Where he sprints over sand it rises
// behind him; when he stops it stops rising, and the dust already out settles.
TEST_F(ParticlesInPlayTest, ASprintOverSandRaisesTheDustOfTheWanderersSensor)
{
    kjtest::StderrCapture quiet;
    const int32_t playerId = player().entity->m_id;
    ParticleComponent* dust = nullptr;
    for (const shared::SensorParticleViewCursor& row : registeredView(shared::sensorParticleView))
        if (row.attachment->parentEntityId == playerId && row.entity->m_name == "RunningDust")
            dust = row.particle;
    ASSERT_NE(dust, nullptr) << "the wanderer's running dust";
    EXPECT_EQ(dust->store.count, 0) << "still on the lane";

    ASSERT_NO_FATAL_FAILURE(goToTheSand());
    EXPECT_EQ(dust->store.count, 0) << "standing still raises nothing";

    int32_t raised = 0;
    for (int i = 0; i < 20; ++i) {
        frame({kj::KeyCode::W, kj::KeyCode::Shift});
        raised = std::max(raised, dust->store.count);
    }
    EXPECT_EQ(player().physics->groundMaterialName, "Sand");
    EXPECT_GT(raised, 3) << "the sprint raises dust";
    ASSERT_FALSE(dust->emitters.isEmpty());
    for (int i = 0; i < 45; ++i)
        frame();
    EXPECT_FALSE(dust->emitters[0]->isEmitting()) << "stopped, the dust stops rising";
    EXPECT_EQ(dust->store.count, 0) << "and what rose has settled";
}

// The ash spear in the wanderer's right hand, drawn as a wolf comes near, carries its trail's
// motes at the blade. They come only while a swing uses the spear, and are gone soon after it.
TEST_F(ParticlesInPlayTest, ASpearSwingEmitsTheTrailsMotesWhileTheSpearIsInUse)
{
    kjtest::StderrCapture quiet;
    ASSERT_NO_FATAL_FAILURE(goToTheSand());
    // Given the spear and asked to take it in the right hand, as the inventory screen asks.
    const int32_t spearId = takeInRightHand("AshSpear", [this] { frame(); });
    ASSERT_NE(spearId, -1) << "the spear is in the hand";
    // A wolf comes near: the wanderer draws his spear.
    SpawnEntityInfo wolf;
    wolf.templateName = "Wolf";
    wolf.position = player().transform->position + kj::Vector3<float>(0.0f, 8.0f, 0.5f);
    kj::EntityDatabase::transact(
        [&](kj::EntityTransaction& transaction) { ASSERT_NE(impl().entityFactory->spawn(transaction, wolf), nullptr); });
    frame();
    ParticleComponent* motes = attachedEffect(spearId);
    ASSERT_NE(motes, nullptr) << "the trail's effect, carried by the spear";
    kj::Entity* spearEntity = kj::EntityDatabase::findEntity(spearId);
    ASSERT_NE(spearEntity, nullptr);
    const ItemComponent& item = *spearEntity->getComponent<ItemComponent>();
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_TRUE(player().characterMotion->aggroed) << "the spear is drawn";
    EXPECT_EQ(motes->store.count, 0) << "the spear held still";

    int32_t inUse = 0;
    int32_t emitted = 0;
    for (int i = 0; i < 30; ++i) {
        frame(i < 3 ? std::initializer_list<kj::KeyCode>{kj::KeyCode::F} : std::initializer_list<kj::KeyCode>{});
        inUse += item.isInUse ? 1 : 0;
        emitted = std::max(emitted, motes->store.count);
    }
    EXPECT_GT(inUse, 0) << "the swing uses the spear";
    EXPECT_GT(emitted, 5) << "its motes fly";
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_FALSE(item.isInUse);
    EXPECT_EQ(motes->store.count, 0) << "after the swing the motes are gone";
}

// A campfire lit beside the wanderer at night: its flames' particles are lights of the lighting
// pass's list, warm, about the fire and near the ground.
TEST_F(ParticlesInPlayTest, ACampfireAtNightAddsItsFlamesToTheLightingPassesLights)
{
    kjtest::StderrCapture quiet;
    impl().worldMap->timeOfDay = 23.0f;
    const kj::Vector3<float> at = player().transform->position + kj::Vector3<float>(2.0f, 0.0f, 0.0f);
    SpawnEntityInfo info;
    info.templateName = "Campfire";
    info.position = at;
    kj::EntityDatabase::transact(
        [&](kj::EntityTransaction& transaction) { ASSERT_NE(impl().entityFactory->spawn(transaction, info), nullptr); });
    for (int i = 0; i < 30; ++i)
        frame();
    ASSERT_NE(impl().weather.get(), nullptr);
    EXPECT_GT(impl().weather->nightFactor(), 0.9f) << "night";

    kj::Array<LightRecord> lights;
    collectParticleLights(lights);
    ASSERT_GE(lights.count(), 1);
    for (const LightRecord& light : lights) {
        EXPECT_LT(std::hypot(light.worldPosition.x - at.x, light.worldPosition.y - at.y), 1.0f);
        EXPECT_LT(light.worldPosition.z - at.z, 2.0f);
        EXPECT_GT(light.intensity, 0.0f);
        EXPECT_GT(light.color.r, light.color.b) << "warm";
        EXPECT_EQ(light.isShadowEnabled, 0);
    }
}

} // namespace
