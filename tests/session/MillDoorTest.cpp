// The sample content's two worlds joined by portals: the door of Oakford's mill on the continent
// leads into the mill, and the mill's door leads back beside it, to the continent as it was left.
// The live world does not yet turn a portal's trigger into a change of world, so each door's
// request is made here as the live world will make it when the player steps into the trigger.
#include "data/WorldChangeRequest.h"
#include "data/components/PortalComponents.h"
#include "data/components/TransformComponents.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "session/InstalledWorldFixture.h"
#include "session/PlayerPlacement.h"
#include "session/WorldImpl.h"
#include "world/SaveData.h"
#include "worldgen/WorldMap.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using MillDoorTest = kjtest::InstalledWorldTest;

// The exit portal leading to the world of that file name, or null.
const kj::Entity* findDoor(const char* world, const ExitPortalComponent** portal)
{
    for (const auto& entry : kj::EntityDatabase::entities())
        if (const ExitPortalComponent* exit = entry.value->getComponent<ExitPortalComponent>())
            if (exit->world.filename == world) {
                *portal = exit;
                return entry.value;
            }
    return nullptr;
}

kj::Vector3<float> positionOf(const kj::Entity& entity)
{
    return entity.getComponent<TransformComponent>()->position;
}

float flatDistance(const kj::Vector3<float>& a, const kj::Vector3<float>& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

kj::Vector3<float> playerPosition()
{
    shared::PlayerViewType& players = registeredView(shared::playerView);
    return players.isEmpty() ? kj::Vector3<float>{1e9f, 1e9f, 1e9f} : players[0].transform->position;
}

// The player stands in the door's trigger: the request the door makes.
WorldChangeRequest enter(const kj::Entity& door, const ExitPortalComponent& portal)
{
    WorldChangeRequest request;
    request.world = portal.world;
    request.entrance = portal.entrance;
    request.entrancePosition = portal.entrancePosition;
    request.objectNameMappingType = portal.objectNameMappingType;
    request.compoundWorldDescs = portal.compoundWorldDescs;
    request.originatorPlayerPosition = positionOf(door);
    request.originatorEntrancePosition = positionOf(door);
    return request;
}

TEST_F(MillDoorTest, TheMillDoorLeadsInAndItsDoorBackBesideIt)
{
    kjtest::StderrCapture quiet;
    prepare("Worlds/World-Trevinor.txt");
    startNewGame();
    WorldMap* continent = impl().worldMap;
    const ExitPortalComponent* portal = nullptr;
    const kj::Entity* door = findDoor("Interior-Mill", &portal);
    ASSERT_NE(door, nullptr) << "Oakford's mill has a door";
    const kj::Vector3<float> doorAt = positionOf(*door);
    const kj::Array<const shared::EntrancePortalViewCursor*> outside = findEntrancesByName(kj::String("Mill Door"));
    ASSERT_EQ(outside.count(), 1);
    const kj::Vector3<float> besideDoor = outside[0]->transform->position;
    EXPECT_LT(flatDistance(besideDoor, doorAt), 4.0f);
    continent->timeOfDay = 10.0f;

    SaveHeaderAndData save;
    ASSERT_TRUE(collectSaveData(impl(), save));
    ASSERT_TRUE(world->startPortalTransition(enter(*door, *portal), save));
    install(JobState::PortalReady);
    EXPECT_STREQ(impl().worldId.filename.cStr(), "Interior-Mill");
    const kj::Array<const shared::EntrancePortalViewCursor*> inside = findEntrancesByName(kj::String("Mill Door"));
    ASSERT_EQ(inside.count(), 1);
    EXPECT_LT(flatDistance(playerPosition(), inside[0]->transform->position), 1.0f);

    const ExitPortalComponent* back = nullptr;
    const kj::Entity* exit = findDoor("World-Trevinor", &back);
    ASSERT_NE(exit, nullptr) << "the mill's door leads back to the continent";
    ASSERT_TRUE(collectSaveData(impl(), save));
    ASSERT_TRUE(world->startPortalTransition(enter(*exit, *back), save));
    install(JobState::PortalReady);
    EXPECT_STREQ(impl().worldId.filename.cStr(), "World-Trevinor");
    EXPECT_EQ(impl().worldMap, continent) << "the continent as it was left";
    EXPECT_LT(flatDistance(playerPosition(), besideDoor), 1.0f) << "beside the door";
    EXPECT_GE(impl().worldMap->timeOfDay, 10.0f);
}

} // namespace
