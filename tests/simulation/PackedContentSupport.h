/*
 * Builds an entity template library and an entity factory for each test on top of the combat
 * fixture's physics scene. SetUp loads the library before the factory, which is constructed from
 * it. spawnGame then goes through that factory, and interactionContext hands the same factory,
 * scene and quest storage to the rules under test.
 */
#pragma once
// The game's own packed data over the combat fixture: its templates spawned with their bodies in
// the scene, and the interaction rules' context seen by a camera.
#include "engine/entity/EntityTemplate.h"
#include "engine/render/Camera.h"
#include "game/DataArchive.h"
#include "game/EntityTemplateFiles.h"
#include "simulation/interaction/Interactions.h"

#include "CombatSupport.h"

#include <cmath>

namespace kjtest {

class PackedContentTest : public CombatTest {
public:
    using V3 = kj::Vector3<float>;

    void SetUp() override
    {
        CombatTest::SetUp();
        game = loadEntityTemplates(*mountDataArchive(), nullptr);
        // A fatal failure here leaves gameFactory null; gtest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(game);
        gameFactory.reset(new EntityFactory(game.get(), &config, &params, {64.0f, 64.0f}));
        gameFactory->questStorage = &quests;
        gameFactory->physics = &physics;
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::interactionView, &shared::hudView, &shared::labelView, &shared::transformView,
                 &shared::inventoryView})
            registeredView(*view);
    }
    void TearDown() override
    {
        // The entities go first, while the factory that spawned them and the base fixture are
        // still up.
        kj::EntityDatabase::clear();
        gameFactory.reset();
        CombatTest::TearDown();
    }
    void writeArchive() override { dir.packGameData(); }

    // The interaction rules' context, seen by a camera from `from` to `to`.
    GameSystemContext interactionContext(PerspectiveCamera& camera, const V3& from, const V3& to)
    {
        camera.position = from;
        camera.target = to;
        camera.updateView();
        // The context keeps plain pointers to the camera and to members of the fixture, so it must
        // not outlive either.
        GameSystemContext context;
        context.entityFactory = gameFactory.get();
        context.physics = &physics;
        context.questStorage = &quests;
        context.camera = &camera;
        context.waterLevel = -100.0f;
        return context;
    }

    kj::Entity* spawnGame(const char* templateName, const V3& position = {}, float yawDegrees = 0.0f)
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        info.position = position;
        // Yaw turns about z, the vertical axis, and arrives in degrees: 90 becomes about 1.5708
        // radians.
        kj::Quaternion::fromAxisAngle(info.orientation, V3(0.0f, 0.0f, 1.0f), yawDegrees * 3.14159265f / 180.0f);
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = gameFactory->spawn(transaction, info);
        transaction.commit();
        // A failed spawn is reported without ending the test, so the caller may still receive
        // null.
        EXPECT_NE(entity, nullptr) << templateName;
        return entity;
    }

    // Declared before the factory so that, members being destroyed in reverse order, it outlives
    // the factory even without TearDown.
    kj::AutoPtr<kj::EntityTemplateLibrary> game;
    kj::AutoPtr<EntityFactory> gameFactory;
};

} // namespace kjtest
