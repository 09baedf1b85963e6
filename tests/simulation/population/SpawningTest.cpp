// The live world's streaming: the tick's spawning step, and the spawning update on its own (as
// installation runs it), spawn the factory's descriptions within their hide distance of the first
// camera entity; a world without a camera entity streams nothing.
#include "data/components/CameraComponents.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/WorldParams.h"

#include "../LiveWorldSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

namespace {

// Spawns two trees from descriptions at x = 10 and x = 80, far enough apart that a camera near one
// is out of reach of the other. A test places the camera, runs the tick or the spawning update,
// and looks the trees up in the database by id. The template's hideMax of 10 sets how near the
// camera must be.
const char kTemplates[] = "Tree { TransformComponent {} HideComponent { hideMax = 10 } }\n";

class Streaming : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        kjtest::LiveWorldTest::SetUp();
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        // Well above the two descriptions, so the limit per frame never decides what spawns.
        config.maxEntitySpawnCountPerFrame = 40;
        library = kjtest::loadText(kTemplates);
        factory.reset(new EntityFactory(library.get(), &config, &params, {100.0f, 64.0f}));
        world.entityFactory = factory.get();
        // Entity ids of the descriptions start past those the fixture gives its entities.
        for (const kj::Vector3<float>& position : {kj::Vector3<float>{10, 10, 0}, kj::Vector3<float>{80, 10, 0}}) {
            kj::SharedPtr<SpawnEntityInfo> info(new SpawnEntityInfo());
            info->templateName = "Tree";
            info->position = position;
            // The count is taken before the append, so the ids are 0 and 1, matching the positions
            // in spawnInfos. The grid is given a raw pointer, while spawnInfos holds the shared
            // one.
            info->entityId = factory->spawnInfos.count();
            factory->spawnInfos.append(info);
            factory->addToSpawnGrid(info.get(), info->entityId);
        }
        // Keeps the camera entity's id clear of 0 and 1, which would otherwise make isSpawned true
        // without any spawning.
        nextId = 100;
    }
    void TearDown() override
    {
        kj::EntityDatabase::clear();
        world.entityFactory = nullptr;
        factory.reset();
        kjtest::LiveWorldTest::TearDown();
    }

    void placeCamera(const kj::Vector3<float>& position)
    {
        // The first call creates the camera entity and later calls move the same one. A test that
        // never calls this has no camera.
        if (!cameraEntity)
            cameraEntity = commitEntity({CameraComponent::s_typeId});
        cameraEntity->getComponent<CameraComponent>()->camera.position = position;
    }
    static bool isSpawned(int32_t id) { return kj::EntityDatabase::findEntity(id) != nullptr; }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
    kj::Entity* cameraEntity = nullptr;
};

TEST_F(Streaming, TheTickSpawnsWhatLiesNearTheCamera)
{
    placeCamera({12, 10, 0});
    tick();
    EXPECT_TRUE(isSpawned(0)) << "two units from the camera";
    EXPECT_FALSE(isSpawned(1)) << "68 units away";

    placeCamera({78, 10, 0});
    tick();
    EXPECT_TRUE(isSpawned(1));
}

TEST_F(Streaming, TheSpawningUpdateAloneSpawnsAroundTheCamera)
{
    // About 2.8 units from the tree at x = 80 and 72 from the other.
    placeCamera({82, 12, 0});
    world.updateSpawning(0.0f);
    EXPECT_TRUE(isSpawned(1));
    EXPECT_FALSE(isSpawned(0));
}

TEST_F(Streaming, WithoutACameraEntityNothingStreams)
{
    // Both ways into spawning are tried, with no camera placed.
    tick();
    world.updateSpawning(0.0f);
    EXPECT_FALSE(isSpawned(0));
    EXPECT_FALSE(isSpawned(1));
}

} // namespace
